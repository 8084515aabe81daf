// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "records/preset_models.h"
#include "records/preset_ref.h"

class QWidgetAction;

namespace vesk::workspace {

// One entry of the dock's drop-down menus, drawn as a row: a leading glyph (or an empty 18 px
// slot), the text with an optional second line beneath it, and an optional trailing check mark
// that carries a name of its own. Choosing an enabled row closes the menu and runs onChosen.
struct MenuRow {
    QString objectName;
    QString leadingGlyph;  // "" leaves the slot empty
    QString text;
    QString detail{};  // the smaller second line; "" for none
    QString toolTip{};
    bool enabled = true;
    bool leadingIsCheck = false;  // the leading glyph is drawn in the primary colour
    QString trailingCheckName{};  // "" for no trailing check mark
    int width = 0;                // 0: as wide as the content needs
    std::function<void()> onChosen{};
};

// Adds the row to the menu; the menu owns it.
QWidgetAction* addMenuRow(QMenu& menu, const MenuRow& row);
// A heading that cannot be chosen, in weight 600.
QWidgetAction* addMenuHeading(QMenu& menu, const QString& objectName, const QString& text);
// Opens a menu of the owner's, filled by `fill`, below `anchor`; it deletes itself once closed.
QMenu* popUpMenuBelow(QWidget& owner, const QWidget& anchor, const QString& objectName,
                      const std::function<void(QMenu&)>& fill);

// A drop-down of the presets of one kind: the user presets, then the system ones (never for
// printers), each under its heading, then the caller's trailing entries below a divider.
// Presets of the driver origin are not offered. An incompatible preset is shown, with its
// reason, but cannot be chosen. The button shows the selected preset's name.
class PresetMenu : public QWidget {
    Q_OBJECT

public:
    explicit PresetMenu(records::PresetKind kind, QWidget* parent = nullptr);

    void setItems(const QList<records::PresetItem>& items,
                  const std::optional<records::PresetRef>& selectedRef);
    void setTrailingEntries(const QList<MenuRow>& entries);
    void setOnSelected(std::function<void(const records::PresetRef&)> onSelected) {
        _onSelected = std::move(onSelected);
    }

    // Opens the menu below the button, or closes it when it is open.
    void toggleMenu();
    // The open menu; null while closed.
    QMenu* menu() const { return _menu && _menu->isVisible() ? _menu.data() : nullptr; }
    QAbstractButton* button() const;
    // The name the button shows, or the "No preset selected" text.
    QString shownName() const;
    void retranslate();

protected:
    void changeEvent(QEvent* event) override;

private:
    class Button;

    void sync();
    void fillMenu(QMenu& menu) const;
    QList<records::PresetItem> shown(records::PresetOrigin origin) const;

    records::PresetKind _kind;
    QList<records::PresetItem> _items;
    std::optional<records::PresetRef> _selectedRef;
    QList<MenuRow> _trailing;
    std::function<void(const records::PresetRef&)> _onSelected;
    Button* _button;
    QPointer<QMenu> _menu;
};

}  // namespace vesk::workspace
