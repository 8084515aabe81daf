// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/preset_menu.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "l10n/app_strings.h"
#include "widgets/glyphs.h"
#include "widgets/state_layer.h"
#include "widgets/text_label.h"
#include "widgets/theme.h"
#include "widgets/themed_label.h"

namespace vesk::workspace {

using records::PresetItem;
using records::PresetOrigin;
using widgets::ColorRole;
using widgets::TextStyle;
using widgets::Theme;
using widgets::ThemedLabel;

namespace {

// Builds the dock's drop-down menus from QMenu actions that carry drawn widgets, and the outlined
// button that opens them. addMenuRow() and addMenuHeading() fill a menu, and popUpMenuBelow()
// creates one, has it filled and shows it without blocking. PresetMenu holds the items, the
// selected reference and the trailing entries; setItems() and setTrailingEntries() store them and
// end in sync(), which updates the button and refills a menu that is open. A click on a row
// triggers its action, which closes the menu and then runs the row's callback. Choosing a preset
// does not change the shown selection: the callback is told, and the owner brings the new
// selection back through setItems().
constexpr int kPresetEntryWidth = 300;

// The widget behind one menu row. It takes its content from the MenuRow once, in the constructor,
// so a changed row needs a new widget; PresetMenu::sync() clears and refills the menu for that
// reason.
class MenuRowWidget : public QWidget {
public:
    MenuRowWidget(const MenuRow& row, QWidget* parent) : QWidget(parent) {
        setObjectName(row.objectName);
        setToolTip(row.toolTip);
        setEnabled(row.enabled);
        setAttribute(Qt::WA_Hover);
        // A row with a second line is 48 px high instead of 36, which leaves 40 px for the two
        // texts after the 4 px margins above and below.
        setMinimumHeight(row.detail.isEmpty() ? 36 : 48);
        if (row.width > 0) {
            setFixedWidth(row.width);
        }
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(12, 4, 12, 4);
        line->setSpacing(8);
        // The glyph label is added even when leadingGlyph is empty, so that the texts of checked
        // and unchecked rows start at the same x.
        line->addWidget(ThemedLabel::glyph(
            row.objectName + QStringLiteral("_icon"), row.leadingGlyph, 18,
            row.leadingIsCheck ? ColorRole::primary : ColorRole::onSurfaceVariant, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = new ThemedLabel(row.objectName + QStringLiteral("_text"),
                                     TextStyle::bodyMedium, ColorRole::onSurface, this);
        name->setText(row.text);
        name->setElided(true);
        texts->addWidget(name);
        if (!row.detail.isEmpty()) {
            auto* detail = new ThemedLabel(row.objectName + QStringLiteral("_detail"),
                                           TextStyle::bodySmall, ColorRole::onSurfaceVariant, this);
            detail->setText(row.detail);
            detail->setElided(true);
            texts->addWidget(detail);
        }
        line->addLayout(texts, 1);
        if (!row.trailingCheckName.isEmpty()) {
            line->addWidget(ThemedLabel::glyph(row.trailingCheckName, QStringLiteral("check"), 18,
                                               ColorRole::primary, this));
        }
        if (row.width <= 0) {
            // Room for the whole text: an elided label asks for none by itself.
            setMinimumWidth(name->fontMetrics().horizontalAdvance(row.text) + 24 + 26 +
                            (row.trailingCheckName.isEmpty() ? 0 : 30) + 8);
        }
    }

    // Set by addMenuRow() right after construction and not owned here. It is null until then, so
    // the mouse handler tests it.
    QWidgetAction* action = nullptr;

protected:
    // Triggers the action only when the left button is released inside the row, so dragging off
    // the row before letting go chooses nothing. A disabled row does not get here, as Qt delivers
    // no mouse events to disabled widgets.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && action) {
            action->trigger();
        }
    }
    // Paints only the hover tint; the child labels draw themselves on top of it. The pressed
    // argument is a constant false, so a row looks the same while the button is held down.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        widgets::StateLayer::paint(painter, rect(), Theme::current().color(ColorRole::onSurface),
                                   widgets::StateLayer::opacity(isEnabled(), false, underMouse()));
    }
};

// A heading cannot be chosen, so its action is disabled; it paints itself so that it does not
// look disabled too.
class MenuHeading : public QWidget {
public:
    MenuHeading(const QString& objectName, const QString& text, QWidget* parent)
        : QWidget(parent), _text(text) {
        setObjectName(objectName);
        QFont font = Theme::font(TextStyle::labelMedium);
        font.setWeight(QFont::DemiBold);
        // The font is set on the widget, not just used in painting, so that sizeHint() and
        // paintEvent() measure with the same weight.
        setFont(font);
    }
    QString text() const { return _text; }
    // The extra 24 and 12 match the insets in paintEvent(): 12 px on each side, 8 above and 4
    // below. With a font 16 px high the heading is 28 px high and the text box keeps exactly 16.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(_text) + 24, fontMetrics().height() + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(Theme::current().color(ColorRole::onSurfaceVariant));
        painter.setFont(font());
        painter.drawText(rect().adjusted(12, 8, -12, -4), Qt::AlignLeft | Qt::AlignVCenter,
                         widgets::elidedFor(this, fontMetrics(), _text, width() - 24));
    }

private:
    QString _text;
};

}  // namespace

// The menu is the action's parent and the action takes over the widget, so clearing or deleting
// the menu frees both. The row is enabled twice: the widget for the mouse and the look, the action
// for the menu's own keyboard handling.
QWidgetAction* addMenuRow(QMenu& menu, const MenuRow& row) {
    auto* widget = new MenuRowWidget(row, &menu);
    auto* action = new QWidgetAction(&menu);
    action->setObjectName(row.objectName + QStringLiteral("_action"));
    action->setDefaultWidget(widget);
    action->setEnabled(row.enabled);
    widget->action = action;
    // The callback is copied into the handler because the row is often a temporary that is gone by
    // the time something is chosen.
    QObject::connect(action, &QAction::triggered, &menu, [menu = &menu, onChosen = row.onChosen] {
        // The menu goes first: what the choice runs may rebuild its owner.
        menu->close();
        // close() hides the menu at once, but WA_DeleteOnClose deletes it later from the event
        // loop, so this handler's captures are still alive here. As the menu is hidden,
        // PresetMenu::menu() is already null and a sync() started by the callback does not clear
        // the actions while one of them is still running.
        if (onChosen) {
            onChosen();
        }
    });
    menu.addAction(action);
    return action;
}

QWidgetAction* addMenuHeading(QMenu& menu, const QString& objectName, const QString& text) {
    auto* action = new QWidgetAction(&menu);
    action->setDefaultWidget(new MenuHeading(objectName, text, &menu));
    action->setEnabled(false);
    menu.addAction(action);
    return action;
}

// The menu is filled before it is shown, so its size is known when it is placed. popup() returns
// immediately, unlike exec(), which lets the caller connect to the menu afterwards. Since the menu
// deletes itself, a caller that keeps the pointer should hold it in a QPointer.
QMenu* popUpMenuBelow(QWidget& owner, const QWidget& anchor, const QString& objectName,
                      const std::function<void(QMenu&)>& fill) {
    auto* menu = new QMenu(&owner);
    menu->setObjectName(objectName);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    fill(*menu);
    // The menu's top left corner goes to the anchor's bottom left: an anchor 36 px high at global
    // (100, 200) gives (100, 236).
    menu->popup(anchor.mapToGlobal(QPoint(0, anchor.height())));
    return menu;
}

// The outlined box the menu hangs from: the selected name on the left, the arrow on the right.
// A name longer than the box goes on over further lines, the box growing with them, so the
// narrow dock shows the long languages' placeholders whole; beyond three lines it is cut.
class PresetMenu::Button : public QAbstractButton {
public:
    explicit Button(QWidget* parent) : QAbstractButton(parent) {
        setAttribute(Qt::WA_Hover);
        // The click outside that closes the open menu must not reach the button and reopen it.
        setAttribute(Qt::WA_NoMouseReplay);
        setFont(Theme::font(TextStyle::labelLarge));
        // As tall as its lines need: a fixed height would stay at the one line's.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setCursor(Qt::PointingHandCursor);
    }

    // Set by toggleMenu() while the menu is up; it keeps the hover tint and the primary outline
    // although the pointer has moved to the menu.
    bool open = false;

    QSize sizeHint() const override { return {160, kMinHeight}; }
    QSize minimumSizeHint() const override { return {64, kMinHeight}; }
    bool hasHeightForWidth() const override { return true; }
    // Uses the same line breaking as painting does, so the height fits what is drawn. With a line
    // spacing of 20 one line needs 20 + 16 = 36 px, two need 56 and three 76; kMinHeight is the
    // floor for smaller fonts.
    int heightForWidth(int width) const override {
        const qsizetype lines = shownLines(textWidth(width)).size();
        return std::max<int>(kMinHeight, int(lines) * fontMetrics().lineSpacing() + 2 * kPadding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme& theme = Theme::current();
        const QColor onSurface = theme.color(ColorRole::onSurface);
        const QColor surface = theme.color(ColorRole::surface);
        // Half a pixel inwards, so that the 1 px pen falls on whole pixels and is not clipped at
        // the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        widgets::StateLayer::paint(
            painter, shape, theme.color(ColorRole::primary),
            widgets::StateLayer::opacity(isEnabled(), isDown(), underMouse() || open));
        painter.setPen(QPen(
            isEnabled() ? theme.color(open || hasFocus() ? ColorRole::primary : ColorRole::outline)
                        : widgets::blended(surface, onSurface, 0.12),
            1));
        painter.drawPath(shape);
        const QColor ink = isEnabled() ? onSurface : widgets::blended(surface, onSurface, 0.38);
        painter.setPen(ink);
        painter.setFont(font());
        // This width must equal textWidth(width()), as heightForWidth() counts its lines with
        // that. Both take off 10 + 34 px, so a 200 px button has 156 px for text.
        const QRect textBox = rect().adjusted(kTextLeft, 0, -kTextRight, 0);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                         paintedLines(textBox.width()).join(u'\n'));
        painter.setFont(widgets::glyphFont(20));
        // The arrow's 24 px cell ends 8 px from the right edge and starts at width() - 32, which
        // leaves 2 px between it and the text box.
        painter.drawText(QRect(width() - 32, 0, 24, height()), Qt::AlignCenter,
                         widgets::glyphText(u"arrow_drop_down"));
    }

private:
    static constexpr int kMinHeight = 36;
    static constexpr int kPadding = 8;
    static constexpr int kTextLeft = 10;
    static constexpr int kTextRight = 34;
    static constexpr int kMaxLines = 3;

    // Never below 1, since a very narrow button would otherwise give a negative line width: 30 -
    // 44 = -14 becomes 1.
    static int textWidth(int width) { return std::max(1, width - kTextLeft - kTextRight); }

    // The text broken at word boundaries (inside a word only when it alone is too long), at most
    // kMaxLines lines, the last holding the rest.
    QStringList shownLines(int width) const {
        QTextLayout layout(text(), font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before textLength() is read, because this call is what lays
            // the line out and decides where it ends.
            line.setLineWidth(width);
            // The third line takes all the remaining text instead of its own part. A name that
            // would need five lines thus gives three strings, the last holding lines three to
            // five, and paintedLines() has something to cut with an ellipsis.
            if (lines.size() == kMaxLines - 1) {
                lines << text().mid(line.textStart()).trimmed();
                break;
            }
            lines << text().mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return lines;
    }

    // The lines as painted: the last one cut with an ellipsis when the rest does not fit it.
    QStringList paintedLines(int width) {
        QStringList lines = shownLines(width);
        // Keeps last() below from being called on an empty list.
        if (lines.isEmpty()) {
            lines << QString();
        }
        lines.last() = widgets::elidedFor(this, fontMetrics(), lines.last(), width);
        return lines;
    }
};

PresetMenu::PresetMenu(records::PresetKind kind, QWidget* parent)
    : QWidget(parent), _kind(kind), _button(new Button(this)) {
    const QString kindName = records::presetKindName(kind);
    setObjectName(QStringLiteral("preset_") + kindName + QStringLiteral("_menu"));
    _button->setObjectName(QStringLiteral("preset_") + kindName + QStringLiteral("_menu_button"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(_button);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_button, &QAbstractButton::clicked, this, &PresetMenu::toggleMenu);
    // Run once with no items or entries, so a new menu starts disabled and shows the "no preset
    // selected" text.
    sync();
}

void PresetMenu::setItems(const QList<PresetItem>& items,
                          const std::optional<records::PresetRef>& selectedRef) {
    // Unchanged input is dropped here, so a repeated notification does not rebuild an open menu
    // under the pointer.
    if (items == _items && selectedRef == _selectedRef) {
        return;
    }
    _items = items;
    _selectedRef = selectedRef;
    sync();
}

// Unlike setItems() this does not compare first, since the rows hold std::function callbacks,
// which cannot be compared. Each call therefore refills an open menu.
void PresetMenu::setTrailingEntries(const QList<MenuRow>& entries) {
    _trailing = entries;
    sync();
}

QAbstractButton* PresetMenu::button() const {
    return _button;
}

// Searches all the items, not just the offered ones, so a selected driver preset still shows its
// name. A selected reference that is not among the items gives the same text as no selection.
QString PresetMenu::shownName() const {
    for (const PresetItem& item : _items) {
        if (_selectedRef && item.ref == *_selectedRef) {
            return item.name;
        }
    }
    return l10n::AppStrings::current().noPresetSelected();
}

// The items of one origin in their given order. sync() and fillMenu() both ask here, so the button
// is enabled by the same rule that fills the menu.
QList<PresetItem> PresetMenu::shown(PresetOrigin origin) const {
    QList<PresetItem> result;
    if (origin == PresetOrigin::system && _kind == records::PresetKind::printer) {
        return result;
    }
    for (const PresetItem& item : _items) {
        if (item.ref.origin() == origin) {
            result.append(item);
        }
    }
    return result;
}

void PresetMenu::sync() {
    _button->setText(shownName());
    _button->setToolTip(_button->text());
    _button->setAccessibleName(_button->text());
    // Enabled only if the menu would have something to list; items of the driver origin alone
    // leave the button disabled.
    _button->setEnabled(!shown(PresetOrigin::user).isEmpty() ||
                        !shown(PresetOrigin::system).isEmpty() || !_trailing.isEmpty());
    _button->update();
    // An open menu is refilled in place and stays up. clear() deletes the old actions with their
    // row widgets, because the menu owns them.
    if (QMenu* open = menu()) {
        open->clear();
        fillMenu(*open);
    }
}

void PresetMenu::toggleMenu() {
    if (_menu && _menu->isVisible()) {
        _menu->close();
        return;
    }
    if (!_button->isEnabled()) {
        return;
    }
    _menu = popUpMenuBelow(*this, *_button, objectName() + QStringLiteral("_popup"),
                           [this](QMenu& menu) { fillMenu(menu); });
    _button->open = true;
    // aboutToHide covers every way of closing: a choice, a click outside, Escape or toggleMenu()
    // itself. The pointer needs no reset, as the QPointer turns null when the menu is deleted.
    connect(_menu, &QMenu::aboutToHide, this, [this] {
        _button->open = false;
        _button->update();
    });
}

void PresetMenu::fillMenu(QMenu& menu) const {
    const l10n::AppStrings s = l10n::AppStrings::current();
    const QString kindName = records::presetKindName(_kind);
    // Adds one heading with its rows, or nothing at all when the origin has no items, so no
    // heading stands alone.
    const auto group = [&](PresetOrigin origin, const QString& headingName, const QString& title) {
        const QList<PresetItem> items = shown(origin);
        if (items.isEmpty()) {
            return;
        }
        addMenuHeading(menu, kindName + headingName, title);
        for (const PresetItem& item : items) {
            // The reason becomes the second line only for an incompatible preset that has one; an
            // incompatible preset without a reason is a disabled row of one line.
            const bool reasonShown = !item.compatible && !item.reason.isEmpty();
            const records::PresetRef ref = item.ref;
            addMenuRow(menu, {.objectName = kindName + QStringLiteral("_menu_item_") + ref.value(),
                              .leadingGlyph = _selectedRef && ref == *_selectedRef
                                                  ? QStringLiteral("check")
                                                  : QString(),
                              .text = item.name,
                              .detail = reasonShown ? item.reason : QString(),
                              .toolTip = item.compatible ? QString() : item.reason,
                              .enabled = item.compatible,
                              .leadingIsCheck = true,
                              .width = kPresetEntryWidth,
                              .onChosen = [onSelected = _onSelected, ref] {
                                  if (onSelected) {
                                      onSelected(ref);
                                  }
                              }});
        }
    };
    group(PresetOrigin::user, QStringLiteral("_user_presets_heading"), s.userPresets());
    group(PresetOrigin::system, QStringLiteral("_system_presets_heading"), s.systemPresets());
    if (!_trailing.isEmpty()) {
        menu.addSeparator();
        for (const MenuRow& entry : _trailing) {
            addMenuRow(menu, entry);
        }
    }
}

void PresetMenu::retranslate() {
    sync();
}

// The texts are fetched anew in sync(), so a language change also reaches the headings of an open
// menu.
void PresetMenu::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

}  // namespace vesk::workspace
