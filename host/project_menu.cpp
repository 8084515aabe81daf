// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/project_menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "channel/method_channel.h"

namespace vesk::host {

namespace {

// The id serves three times: as the key of the label in "items", as the action's data and as the
// argument of "invoke". An empty shortcut means the command has none.
struct Command {
    const char* id;
    QKeySequence shortcut;
};

// Menu order; a separator precedes "exit".
const Command kCommands[] = {
    {"new", QKeySequence(Qt::CTRL | Qt::Key_N)},
    {"open", QKeySequence(Qt::CTRL | Qt::Key_O)},
    {"save", QKeySequence(Qt::CTRL | Qt::Key_S)},
    {"saveAs", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
    {"import", QKeySequence(Qt::CTRL | Qt::Key_I)},
    {"exit", QKeySequence()},
};

// Menu texts treat "&" as the mnemonic marker; the user interface's labels mean it literally.
QString literal(QString label) {
    // "Cut & Paste" becomes "Cut && Paste", which the menu shows with a single ampersand.
    return label.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

}  // namespace

ProjectMenu::ProjectMenu(QMenuBar& menuBar, channel::MethodChannel& channel, QObject* parent)
    : QObject(parent), _menuBar(&menuBar), _channel(&channel) {
    // The channel keeps the handler, which may be called after this object is gone, so it holds a
    // guarded pointer instead of this.
    QPointer<ProjectMenu> self(this);
    channel.setMethodCallHandler(
        [self](const channel::MethodCall& call, const channel::MethodReply& reply) {
            // Without a menu object there is nothing left to configure or remove, so the call
            // counts as done.
            if (!self) {
                reply.success();
            } else if (call.method == QLatin1String("configure")) {
                if (self->configure(call.arguments)) {
                    reply.success();
                } else {
                    reply.error(QStringLiteral("invalid_menu"),
                                QStringLiteral("Invalid project menu configuration"));
                }
            } else if (call.method == QLatin1String("remove")) {
                self->remove();
                reply.success();
            } else {
                reply.notImplemented();
            }
        });
}

// The handler goes first so that no call can rebuild the menu. The menu belongs to the menu bar
// and would outlive this object if it were not removed here.
ProjectMenu::~ProjectMenu() {
    if (_channel) {
        _channel->setMethodCallHandler({});
    }
    remove();
}

bool ProjectMenu::configure(const QVariant& arguments) {
    if (arguments.typeId() != QMetaType::QVariantMap || !_menuBar) {
        return false;
    }
    const QVariantMap map = arguments.toMap();
    const QVariant title = map.value(QStringLiteral("title"));
    const QVariant enabled = map.value(QStringLiteral("enabled"));
    const QVariant items = map.value(QStringLiteral("items"));
    // Types must match exactly, with no conversion: a number or the text "true" is refused for
    // "enabled". A missing key gives an invalid value and fails the same test.
    if (!isText(title) || enabled.typeId() != QMetaType::Bool ||
        items.typeId() != QMetaType::QVariantMap) {
        return false;
    }
    const QVariantMap labels = items.toMap();
    // Labels for unknown ids are ignored later, but they must be texts too.
    if (!std::all_of(labels.cbegin(), labels.cend(), isText)) {
        return false;
    }
    for (const Command& command : kCommands) {
        if (!labels.contains(QLatin1String(command.id))) {
            return false;
        }
    }

    // Everything has been checked by now, so a refused call leaves the present menu as it was.
    auto* menu = new QMenu(literal(title.toString()), _menuBar);
    for (const Command& command : kCommands) {
        const QString id = QLatin1String(command.id);
        const bool isExit = id == QLatin1String("exit");
        if (isExit) {
            menu->addSeparator();
        }
        QAction* action = menu->addAction(literal(labels.value(id).toString()));
        action->setShortcut(command.shortcut);
        action->setData(id);
        // "exit" stays available while the other commands are disabled.
        action->setEnabled(isExit || enabled.toBool());
        // With this as the context, the connection ends with this object, even if the menu is
        // still waiting for its deletion.
        connect(action, &QAction::triggered, this, [this, action] { invoke(action); });
    }

    // The entry keeps its place: right after the first menu, or first in an empty bar.
    const QList<QAction*> bar = _menuBar->actions();
    QAction* before = nullptr;
    // The neighbour must be found before the old entry is removed. In File, Project, Help the new
    // menu goes before Help; if the old one was last, a null position appends.
    if (_menu) {
        const qsizetype at = bar.indexOf(_menu->menuAction());
        before = at + 1 < bar.size() ? bar.at(at + 1) : nullptr;
        _menuBar->removeAction(_menu->menuAction());
        // Deletion waits for the event loop, so a handler still running in the old menu can
        // finish.
        _menu->deleteLater();
    } else {
        // With File and View the menu goes before View; with one entry or none it is appended.
        before = bar.size() > 1 ? bar.at(1) : nullptr;
    }
    _menuBar->insertMenu(before, menu);
    _menu = menu;
    return true;
}

void ProjectMenu::remove() {
    if (!_menu) {
        return;
    }
    if (_menuBar) {
        _menuBar->removeAction(_menu->menuAction());
    }
    _menu->deleteLater();
    // deleteLater leaves the object alive for now, so the pointer is cleared by hand; otherwise
    // menuAction would still return the old entry.
    _menu = nullptr;
}

QAction* ProjectMenu::menuAction() const {
    return _menu ? _menu->menuAction() : nullptr;
}

void ProjectMenu::invoke(QAction* action) {
    if (!action->isEnabled() || action->data().typeId() != QMetaType::QString || !_channel) {
        return;
    }
    _channel->invokeMethod(QStringLiteral("invoke"), action->data().toString());
}

}  // namespace vesk::host
