// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <optional>

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "records/preset_models.h"
#include "records/preset_ref.h"

class QMenu;

namespace vesk::widgets {
class IconButton;
class ThemedLabel;
}  // namespace vesk::widgets

namespace vesk::workspace {

class PresetMenu;
class WorkspaceDockViewModel;
class WorkspaceSettingsSection;

// What the preset header asks of the page; an unset one does nothing.
struct PresetHeaderActions {
    std::function<void()> onAddPrinter;
    std::function<void(const records::PresetRef&)> onRemovePrinter;
    std::function<void(records::PresetKind, const records::PresetRef&)> onEditPreset;
};

// Where a print of the selected printer goes: an icon button showing the current target that
// opens a menu of the targets the printer offers. The menu's open state is the model's
// connection menu controller, so others can open it too. While disabled (the project's presets
// must be remapped) every entry is shown but none can be chosen.
class WorkspaceConnectionMenu : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceConnectionMenu(WorkspaceDockViewModel& model, QWidget* parent = nullptr);

    void setEntriesEnabled(bool enabled);
    // The open menu; null while closed.
    QMenu* menu() const;
    widgets::IconButton* button() const noexcept { return _button; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void followController();
    void fillMenu(QMenu& menu);

    QPointer<WorkspaceDockViewModel> _model;
    widgets::IconButton* _button;
    QPointer<QMenu> _menu;
    bool _entriesEnabled = true;
};

// One preset row: the kind's icon, its preset menu taking the free width, the connection menu
// (printers only), the selected preset's origin badge and the button that opens the editor.
class WorkspacePresetRow : public QWidget {
    Q_OBJECT

public:
    WorkspacePresetRow(records::PresetKind kind, const QString& glyphName,
                       WorkspaceConnectionMenu* connectionMenu, QWidget* parent = nullptr);

    PresetMenu* menu() const noexcept { return _menu; }
    // The label is the icon's tool tip; no onEdit disables the edit button.
    void sync(const QString& label, const std::optional<records::PresetItem>& selected,
              std::function<void()> onEdit);

private:
    records::PresetKind _kind;
    widgets::ThemedLabel* _icon;
    PresetMenu* _menu;
    widgets::ThemedLabel* _origin;
    widgets::IconButton* _edit;
    std::function<void()> _onEdit;
};

// The top of the dock: the Printer, Ink and Print quality sections with one preset row each.
// Rebuilt from the model on every notification.
class WorkspacePresetHeader : public QWidget {
    Q_OBJECT

public:
    WorkspacePresetHeader(WorkspaceDockViewModel& model, PresetHeaderActions actions,
                          QWidget* parent = nullptr);

    // False while the open project's presets must be remapped: only the connection menu's
    // entries are affected.
    void setConnectionEnabled(bool enabled);
    void retranslate();

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();

    QPointer<WorkspaceDockViewModel> _model;
    PresetHeaderActions _actions;
    WorkspaceConnectionMenu* _connection;
    WorkspaceSettingsSection* _printerSection;
    WorkspaceSettingsSection* _inkSection;
    WorkspaceSettingsSection* _qualitySection;
    WorkspacePresetRow* _printer;
    WorkspacePresetRow* _ink;
    WorkspacePresetRow* _quality;
};

// The edit action of a row: none for no reference, for driver profiles and for printers that
// are not the operator's own.
std::function<void()> presetEditAction(const PresetHeaderActions& actions, records::PresetKind kind,
                                       const std::optional<records::PresetRef>& ref);

// Asks for a new TCP endpoint of the selected custom printer and hands it to the model. A port
// that is not an integer closes the dialog without any change; the model reports anything else
// it refuses in its error.
QCoro::Task<void> editTcpEndpoint(QWidget* parent, QPointer<WorkspaceDockViewModel> model);

}  // namespace vesk::workspace
