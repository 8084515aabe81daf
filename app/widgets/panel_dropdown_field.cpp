// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/panel_dropdown_field.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include "core/scheduler.h"
#include "widgets/glyphs.h"
#include "widgets/panel_field_frame.h"
#include "widgets/state_layer.h"
#include "widgets/text_label.h"
#include "widgets/theme.h"

namespace vesk::widgets {

namespace {

// Shows the current option in a closed box and opens a popup of entries on a click or key.
// toggleMenu() builds a new menu from the current arguments each time, places it on the screen and
// tracks it in a QPointer, which clears itself when the closed menu is deleted. A clicked entry
// leads to choose(), which closes the menu and reports the value through the scheduler. The field
// does not change its own value: the shown text follows once the caller passes new arguments.
constexpr int kArrowSize = 20;
constexpr int kEntryWidth = 280;
constexpr int kEntryHeight = 40;
constexpr int kCheckSize = 18;
constexpr int kMenuPadding = 4;

// One entry of the menu: the option's label on one line and, for the chosen option, a check.
class MenuEntry : public QAbstractButton {
public:
    MenuEntry(const DropdownItem& item, bool chosen, QWidget* parent)
        : QAbstractButton(parent), _chosen(chosen) {
        setObjectName(QStringLiteral("panel_dropdown_item_") + item.value);
        setText(item.label);
        setCheckable(false);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(kEntryWidth, kEntryHeight);
        setFont(Theme::font(TextStyle::bodyLarge));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = Theme::current();
        QPainter painter(this);
        const QColor onSurface = theme.color(ColorRole::onSurface);
        StateLayer::paint(painter, rect(), onSurface, StateLayer::of(*this, true));
        const int checkRoom = kCheckSize + 12;
        // Leaves 12 pixels at each side, or 30 at the right for the check. In a 280-pixel entry
        // the text gets 256 pixels, or 238 when chosen; the check then spans 250 to 268.
        const QRect textBox = rect().adjusted(12, 0, -(_chosen ? checkRoom : 12), 0);
        painter.setPen(onSurface);
        painter.setFont(font());
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                         elidedFor(this, fontMetrics(), text(), textBox.width()));
        if (_chosen) {
            painter.setPen(theme.color(ColorRole::primary));
            painter.setFont(glyphFont(kCheckSize));
            painter.drawText(
                QRect(width() - checkRoom, (height() - kCheckSize) / 2, kCheckSize, kCheckSize),
                Qt::AlignCenter, glyphText(u"check"));
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    bool _chosen;
};

// The open menu: a popup column of entries that closes on any press outside it, without that
// press reaching what lies beneath (so pressing the field again only closes it).
class Menu : public QWidget {
public:
    explicit Menu(QWidget* owner) : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint) {
        setObjectName(QStringLiteral("panel_dropdown_menu"));
        setAttribute(Qt::WA_NoMouseReplay);
        // Each opening creates a new menu, so a closed one must delete itself or it would stay as
        // a child of the field.
        setAttribute(Qt::WA_DeleteOnClose);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, kMenuPadding, 0, kMenuPadding);
        column->setSpacing(0);
    }

    // The cast relies on the constructor having installed a QVBoxLayout.
    void add(MenuEntry* entry) { static_cast<QVBoxLayout*>(layout())->addWidget(entry); }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = Theme::current();
        QPainter painter(this);
        painter.fillRect(rect(), theme.color(ColorRole::surfaceContainer));
        painter.setPen(theme.color(ColorRole::outlineVariant));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size; the
        // adjustment keeps the right and bottom lines inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
            focusNextPrevChild(event->key() == Qt::Key_Down);
            return;
        }
        // The base class closes a popup on Escape.
        QWidget::keyPressEvent(event);
    }
};

}  // namespace

PanelDropdownField::PanelDropdownField(const QString& objectName, core::Scheduler& scheduler,
                                       Arguments arguments, QWidget* parent)
    : QAbstractButton(parent), _scheduler(scheduler) {
    setObjectName(objectName);
    setAttribute(Qt::WA_Hover);
    // Reached by Tab; a press opens the menu without leaving a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFont(Theme::font(TextStyle::bodyLarge));
    setArguments(std::move(arguments));
    connect(this, &QAbstractButton::clicked, this, &PanelDropdownField::toggleMenu);
}

PanelDropdownField::~PanelDropdownField() {
    // Deletes an open menu while the field is still whole, because the menu's destroyed signal
    // calls update() on it. Without a menu the pointer is null and nothing happens.
    delete _menu.data();
}

void PanelDropdownField::setArguments(Arguments arguments) {
    _arguments = std::move(arguments);
    setAccessibleName(_arguments.label);
    // Painting uses shownText() directly; the button's own text is kept equal for code that reads
    // text(), as the interface probe does.
    setText(shownText());
    setEnabled(_arguments.enabled);
    update();
}

QString PanelDropdownField::shownText() const {
    for (const DropdownItem& item : _arguments.items) {
        // The first match wins if two options share a value.
        if (item.value == _arguments.value) {
            return item.label;
        }
    }
    return _arguments.value.isEmpty() ? _arguments.label : _arguments.value;
}

QWidget* PanelDropdownField::menu() const {
    // A closed menu can remain in _menu until its deferred deletion, so visibility decides whether
    // it counts as open.
    return _menu && _menu->isVisible() ? _menu.data() : nullptr;
}

void PanelDropdownField::toggleMenu() {
    if (menu()) {
        _menu->close();
        return;
    }
    // A disabled button emits no clicks, but this method is public and can be called directly.
    if (!isEnabled() || _arguments.items.isEmpty()) {
        return;
    }
    auto* popup = new Menu(this);
    MenuEntry* focus = nullptr;
    for (const DropdownItem& item : _arguments.items) {
        const bool chosen = item.value == _arguments.value;
        auto* entry = new MenuEntry(item, chosen, popup);
        // The entry holds its own copy, since setArguments() may replace the options while the
        // menu is open.
        const QString value = item.value;
        connect(entry, &QAbstractButton::clicked, this, [this, value] { choose(value); });
        popup->add(entry);
        // The first entry is the fallback until a chosen one turns up: with options a, b and c and
        // the value c, focus starts at a and ends at c.
        if (chosen || !focus) {
            focus = entry;
        }
    }
    // Sizes the popup now, because the placement below needs its width and height before it is
    // shown.
    popup->adjustSize();
    // Below the box, or above it where the screen ends first.
    QPoint at = mapToGlobal(QPoint(0, PanelFieldFrame::box(width()).bottom() + 1));
    if (const QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        // Example: a field at y 900 puts the menu at 947, and three entries make it 128 high. With
        // the room ending at 1039, 1075 is too low, so the menu moves to 779 and ends at 907,
        // where the box starts. If there is too little room above as well, it stays below.
        if (at.y() + popup->height() > room.bottom() &&
            mapToGlobal(QPoint()).y() > popup->height()) {
            at.setY(mapToGlobal(QPoint(0, PanelFieldFrame::labelOverhang)).y() - popup->height());
        }
        // Keeps the menu within the screen's width. The inner max() keeps the upper bound from
        // falling under the lower one, which std::clamp does not allow; on a screen narrower than
        // the menu, the left edge wins.
        at.setX(
            std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - popup->width())));
    }
    popup->move(at);
    // Repaints the field once the menu is gone, since its frame is drawn as focused while a menu
    // is open.
    connect(popup, &QObject::destroyed, this, [this] { update(); });
    _menu = popup;
    popup->show();
    focus->setFocus(Qt::PopupFocusReason);
    update();
}

void PanelDropdownField::choose(const QString& value) {
    if (_menu) {
        // Closing only schedules the deletion, so the entry whose click led here outlives its own
        // signal.
        _menu->close();
    }
    // After the current event, and only while the field still exists.
    core::afterFrame(_scheduler, this, [this, value] {
        if (_onChanged) {
            _onChanged(value);
        }
    });
}

void PanelDropdownField::keyPressEvent(QKeyEvent* event) {
    // These keys are consumed even with the menu open, so they can open it but do not close it.
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        if (!menu()) {
            toggleMenu();
        }
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QSize PanelDropdownField::sizeHint() const {
    return {180, PanelFieldFrame::labelOverhang + PanelFieldFrame::boxHeight};
}

QSize PanelDropdownField::minimumSizeHint() const {
    return {80, sizeHint().height()};
}

bool PanelDropdownField::event(QEvent* event) {
    // The cut label comes first; once it is shown, the base class does not get the tool-tip event.
    return PanelFieldFrame::showCutLabel(*this, _arguments.label, event) ||
           QAbstractButton::event(event);
}

void PanelDropdownField::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    QPainter painter(this);
    const QRect box = PanelFieldFrame::box(width());
    PanelFieldFrame frame;
    frame.label = _arguments.label;
    frame.floated = true;
    // An open popup takes the keyboard, so the menu is checked as well to keep the frame
    // highlighted.
    frame.focused = menu() != nullptr || hasFocus();
    frame.hovered = underMouse();
    frame.enabled = isEnabled();
    frame.paint(painter, box);

    const QColor content = isEnabled() ? theme.color(ColorRole::onSurface)
                                       : withOpacity(theme.color(ColorRole::onSurface), 0.38);
    const int arrowLeft = box.right() - 8 - kArrowSize;
    // Ends 4 pixels before the arrow. In a field 180 wide the arrow starts at 151 and the text
    // runs from 12 for 135 pixels; max() stops a very narrow field from giving a negative width.
    const QRect textBox(box.left() + PanelFieldFrame::paddingX, box.top(),
                        std::max(0, arrowLeft - 4 - box.left() - PanelFieldFrame::paddingX),
                        box.height());
    painter.setPen(content);
    painter.setFont(font());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     elidedFor(this, fontMetrics(), shownText(), textBox.width()));
    painter.setPen(isEnabled() ? theme.color(ColorRole::onSurfaceVariant) : content);
    painter.setFont(glyphFont(kArrowSize));
    painter.drawText(
        QRect(arrowLeft, box.top() + (box.height() - kArrowSize) / 2, kArrowSize, kArrowSize),
        Qt::AlignCenter, glyphText(u"arrow_drop_down"));
}

}  // namespace vesk::widgets
