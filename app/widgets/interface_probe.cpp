// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/interface_probe.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QtDebug>

#include "core/errors.h"
#include "core/save_file.h"

namespace vesk::widgets {

namespace {

// Serves JSON snapshots of the visible interface when a signal asks for one. The handler's byte
// wakes a socket notifier on the event loop, and drainSignals() then empties the pipe, has write()
// build and save the document, and emits the outcome. The pipe and the earlier signal action are
// globals because a signal handler is given no object to work on. A read end of -1 means that no
// probe is installed, so each path that closes the pipe must also reset it.
int signalPipe[2] = {-1, -1};
struct sigaction previousAction {};

extern "C" void onProbeSignal(int) {
    // write() may change errno, and the interrupted code may be just about to read its own value.
    const int saved = errno;
    const char byte = 1;
    // Nothing else is async-signal-safe enough to do here; a full pipe already holds a request.
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// "&Save" reads "Save"; "&&" stands for a literal ampersand.
QString withoutMnemonic(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the marker and appends the next character unexamined, so "A && B" gives "A & B".
        // An ampersand at the very end has nothing to mark and is kept.
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        }
        plain.append(text[i]);
    }
    return plain;
}

// The first matching type decides, and the window title is tried last. Null means the widget has
// no text of these kinds, which a reader can tell apart from an empty string.
QJsonValue textOf(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return withoutMnemonic(button->text());
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return edit->text();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->currentText();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        return group->title();
    }
    if (widget->isWindow()) {
        return widget->windowTitle();
    }
    return QJsonValue::Null;
}

QJsonValue checkedOf(const QWidget* widget) {
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (button && button->isCheckable()) {
        return button->isChecked();
    }
    // Null marks a widget that cannot be checked, as distinct from false for one that is
    // unchecked.
    return QJsonValue::Null;
}

QJsonObject describe(const QWidget* widget) {
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return {
        {QStringLiteral("name"), widget->objectName()},
        {QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className())},
        {QStringLiteral("rect"),
         QJsonArray{origin.x(), origin.y(), widget->width(), widget->height()}},
        {QStringLiteral("enabled"), widget->isEnabled()},
        {QStringLiteral("checked"), checkedOf(widget)},
        {QStringLiteral("text"), textOf(widget)},
    };
}

// Names Qt gives its own inner widgets are no keys of ours.
bool isListed(const QWidget* widget) {
    const QString name = widget->objectName();
    // isVisible() is also false when an ancestor is hidden, so widgets inside a hidden container
    // drop out here.
    return widget->isVisible() && !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

QJsonArray menusOf(const QWidget* window) {
    QJsonArray menus;
    const auto* mainWindow = qobject_cast<const QMainWindow*>(window);
    // menuBar() would create a bar the window does not have.
    const auto* bar = mainWindow ? qobject_cast<const QMenuBar*>(mainWindow->menuWidget())
                                 : window->findChild<const QMenuBar*>();
    if (bar == nullptr) {
        return menus;
    }
    for (const QAction* menuAction : bar->actions()) {
        const QMenu* menu = menuAction->menu();
        if (menu == nullptr || !menuAction->isVisible()) {
            continue;
        }
        QJsonArray items;
        // Submenus are not followed; an entry that opens one is listed by its own text.
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible()) {
                continue;
            }
            items.append(QJsonObject{
                {QStringLiteral("text"), withoutMnemonic(action->text())},
                {QStringLiteral("shortcut"),
                 action->shortcut().toString(QKeySequence::PortableText)},
                {QStringLiteral("enabled"), action->isEnabled()},
            });
        }
        menus.append(QJsonObject{{QStringLiteral("title"), withoutMnemonic(menuAction->text())},
                                 {QStringLiteral("items"), items}});
    }
    return menus;
}

}  // namespace

InterfaceProbe::InterfaceProbe(QString path, QWidget* window)
    : QObject(window), _path(std::move(path)), _window(window) {
    if (signalPipe[0] >= 0) {
        // The destructor does not run after a throw from the constructor, so the probe already
        // installed keeps its pipe and its signal.
        throw core::StateError(QStringLiteral("the UI probe is installed already"));
    }
    // Non-blocking matters at both ends: the handler must not stall on a full pipe, and the
    // reading loop must stop at an empty one. The pipe has to exist before the handler is
    // installed, since a signal may arrive at once.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw core::StateError(QStringLiteral("the UI probe has no pipe: %1")
                                   .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct sigaction action {};
    action.sa_handler = onProbeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGUSR1, &action, &previousAction) != 0) {
        // Kept before the close() calls, which may overwrite errno.
        const int error = errno;
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        // Back to the uninstalled state, so a later attempt is not refused as a second probe.
        signalPipe[0] = signalPipe[1] = -1;
        throw core::StateError(QStringLiteral("the UI probe cannot take SIGUSR1: %1")
                                   .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    _notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &InterfaceProbe::drainSignals);
}

// The order counts: the earlier signal action returns first, so that no new signal writes to a
// closed pipe, and the notifier goes before the descriptor it watches is closed.
InterfaceProbe::~InterfaceProbe() {
    ::sigaction(SIGUSR1, &previousAction, nullptr);
    delete _notifier;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void InterfaceProbe::drainSignals() {
    char buffer[64];
    // Emptying the pipe first merges requests: three signals that arrive before the event loop
    // gets here produce one document. A signal that comes after the loop leaves a new byte, which
    // wakes the notifier again.
    while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    emit written(write());
}

// Lists the given window first and then the other top-level windows, skipping the given one there
// so that it does not appear twice. A null window gives an empty title and no menus, but the other
// windows are still listed.
QJsonObject InterfaceProbe::snapshot(const QWidget* window) {
    QJsonArray widgets;
    const auto add = [&widgets](const QWidget* top) {
        if (!top->isVisible()) {
            return;
        }
        if (isListed(top)) {
            widgets.append(describe(top));
        }
        for (const QWidget* child : top->findChildren<QWidget*>()) {
            // Widgets of a dialog parented to this window are listed with the dialog.
            if (child->window() == top && isListed(child)) {
                widgets.append(describe(child));
            }
        }
    };
    if (window != nullptr) {
        add(window);
    }
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window) {
            add(top);
        }
    }
    return {
        {QStringLiteral("title"), window ? window->windowTitle() : QString()},
        {QStringLiteral("menus"), window ? menusOf(window) : QJsonArray()},
        {QStringLiteral("widgets"), widgets},
    };
}

bool InterfaceProbe::write() const {
    QSaveFile file(_path);
    const QByteArray document = QJsonDocument(snapshot(_window)).toJson(QJsonDocument::Compact);
    // When open() fails, commitWhole() is not called. A QSaveFile destroyed without a commit
    // leaves the existing target file as it was.
    if (!file.open(QIODevice::WriteOnly) || !core::commitWhole(file, document)) {
        qWarning().noquote() << "The UI probe could not write" << _path << ":"
                             << file.errorString();
        return false;
    }
    return true;
}

void installInterfaceProbeFromEnvironment(QWidget& window) {
    // An unset variable reads as an empty string, so unset and empty both mean no probe.
    const QString path = qEnvironmentVariable("VESK_UI_PROBE");
    if (path.isEmpty()) {
        return;
    }
    try {
        // No pointer is kept because the window, as QObject parent, deletes the probe. If the
        // constructor throws, the QObject base detaches from the window and new releases the
        // memory.
        new InterfaceProbe(path, &window);
    } catch (const core::Error& error) {
        // A check from outside cannot be served; the application itself is unaffected.
        qWarning().noquote() << error.what();
    }
}

}  // namespace vesk::widgets
