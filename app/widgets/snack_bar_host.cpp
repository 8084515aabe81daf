// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/snack_bar_host.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "widgets/theme.h"

namespace vesk::widgets {

namespace {

// Shows short messages one at a time at the foot of a window. install() gives a window its host,
// and the static show() finds the nearest one through of() and queues the message there.
// showNext() takes the front message, fills and places the bar and starts a timer, whose callback
// hides the bar and calls showNext() again until the queue is empty. That timer is also the state:
// isShowing() is true while it is active.
constexpr int margin = 12;
constexpr int narrowest = 288;
constexpr int widest = 600;

const QString kBarName = QStringLiteral("snack-bar");

ColorRole barRole(SnackBarTone tone) {
    return tone == SnackBarTone::error ? ColorRole::errorContainer : ColorRole::inverseSurface;
}

ColorRole barTextRole(SnackBarTone tone) {
    return tone == SnackBarTone::error ? ColorRole::onErrorContainer : ColorRole::onInverseSurface;
}

class SnackBar final : public QWidget {
public:
    explicit SnackBar(QWidget* parent) : QWidget(parent) {
        setObjectName(kBarName);
        // Covers the label too, so clicks on the bar reach whatever lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    void setTone(SnackBarTone tone) {
        _tone = tone;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(shape, Theme::current().color(barRole(_tone)));
    }

private:
    SnackBarTone _tone = SnackBarTone::neutral;
};

}  // namespace

core::Duration snackBarDuration(SnackBarKind kind) {
    switch (kind) {
        case SnackBarKind::success:
            return core::Duration(2000);
        case SnackBarKind::failure:
            return core::Duration(3000);
        case SnackBarKind::screenError:
            return core::Duration(5000);
        case SnackBarKind::standard:
            // Leaves the switch for the return below, which also serves a value outside the
            // enumerators.
            break;
    }
    return core::Duration(4000);
}

namespace {

SnackBarHost* hostOfWindow(const QWidget* window) {
    // Direct children only: a dialog can be a child of this window, and a deeper search would find
    // the dialog's host instead.
    return window->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

SnackBarHost& SnackBarHost::install(QWidget* window, core::Scheduler& scheduler) {
    // Any widget inside the window will do as the argument. If the window already has a host, that
    // one is returned with its own scheduler and the one passed here is not used.
    QWidget* top = window->window();
    if (SnackBarHost* existing = hostOfWindow(top)) {
        return *existing;
    }
    // The window is the host's QObject parent and deletes it, so callers must not.
    return *new SnackBarHost(top, scheduler);
}

SnackBarHost* SnackBarHost::of(const QWidget* widget) {
    // Climbs from window to parent window, so a dialog without a host of its own shows its
    // messages in the window that opened it. A null widget finds nothing.
    for (const QWidget* window = widget ? widget->window() : nullptr; window != nullptr;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (SnackBarHost* host = hostOfWindow(window)) {
            return host;
        }
    }
    return nullptr;
}

void SnackBarHost::show(const QWidget* widget, const QString& text, SnackBarKind kind,
                        SnackBarOptions options) {
    // Without a host anywhere up the chain the message is dropped.
    if (SnackBarHost* host = of(widget)) {
        host->show(text, kind, std::move(options));
    }
}

SnackBarHost::SnackBarHost(QWidget* window, core::Scheduler& scheduler)
    : QObject(window), _window(window), _scheduler(scheduler) {
    _bar = new SnackBar(window);
    _label = new QLabel(_bar);
    _label->setObjectName(QStringLiteral("snack-bar-text"));
    // Keeps a message that happens to contain markup from being rendered as rich text.
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    _label->setFont(Theme::font(TextStyle::bodyMedium));
    auto* layout = new QHBoxLayout(_bar);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(_label);
    applyColors();
    _bar->hide();
    window->installEventFilter(this);
}

SnackBarHost::~SnackBarHost() {
    // The timer's callback uses this host, so it must not run once the host is gone.
    _timer.cancel();
}

void SnackBarHost::show(const QString& text, SnackBarKind kind, SnackBarOptions options) {
    _queue.push_back({text, snackBarDuration(kind), std::move(options)});
    // While a message is up the new one just waits; the running timer's callback will fetch it.
    if (!isShowing()) {
        showNext();
    }
}

bool SnackBarHost::isShowing() const {
    return _timer.isActive();
}

QString SnackBarHost::currentText() const {
    return isShowing() ? _label->text() : QString();
}

QWidget* SnackBarHost::bar() const {
    return _bar;
}

void SnackBarHost::showNext() {
    if (_queue.empty() || !_bar) {
        return;
    }
    const Message message = std::move(_queue.front());
    _queue.pop_front();
    _tone = message.options.tone;
    static_cast<SnackBar*>(_bar.data())->setTone(_tone);
    _bar->setObjectName(message.options.objectName.isEmpty() ? kBarName
                                                             : message.options.objectName);
    applyColors();
    _label->setText(message.text);
    // Comes after setText() because the bar's width and its number of lines follow from the text.
    place();
    // Widgets added to the window after the bar would otherwise cover it.
    _bar->raise();
    _bar->show();
    // Started before shown() is emitted, so a slot that calls show() finds a message showing and
    // queues behind it instead of replacing it.
    _timer = _scheduler.after(message.duration, [this] {
        if (_bar) {
            _bar->hide();
            _bar->setObjectName(kBarName);
        }
        emit hidden();
        showNext();
    });
    emit shown(message.text);
}

// Centred at the foot of the window, as wide as the text needs within the usual bounds and
// never wider than the window allows.
void SnackBarHost::place() {
    if (!_bar) {
        return;
    }
    // A 300 px text in an 800 px window asks for 300 + 32 + 1 = 333, where 32 is the layout's two
    // side margins, and gets it. In a 200 px window available is 176 and wins even over the
    // narrowest width.
    const int available = std::max(0, _window->width() - 2 * margin);
    const int textWidth = _label->fontMetrics().horizontalAdvance(_label->text()) + 32 + 1;
    const int width = std::min({std::max(narrowest, textWidth), widest, available});
    // Text too long for the width wraps, so the height is asked for at the final width.
    const int height = std::max(48, _bar->layout()->totalHeightForWidth(width));
    _bar->setGeometry((_window->width() - width) / 2, _window->height() - margin - height, width,
                      height);
}

void SnackBarHost::applyColors() {
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, Theme::current().color(barTextRole(_tone)));
    _label->setPalette(palette);
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window) {
        // A hidden bar can wait, as showNext() places it before showing it.
        if (event->type() == QEvent::Resize && _bar && _bar->isVisible()) {
            place();
        } else if (event->type() == QEvent::PaletteChange) {
            // The bar looks up its colour at each paint, but the label's sits in its palette and
            // has to be set again.
            applyColors();
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vesk::widgets
