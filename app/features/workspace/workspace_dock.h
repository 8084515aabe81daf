// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "records/preset_ref.h"

namespace vesk::models {
class AppState;
}

namespace vesk::widgets {
class ThemedLabel;
}

namespace vesk::workspace {

class SettingsCategoryTabs;
class WorkspaceDockViewModel;
class WorkspacePresetHeader;

// The settings column on the left of the workspace and the pane beside it: the preset header,
// the category tabs, the scrolling settings panel and, while the model holds an error, the
// error box; then a 12 px handle that drags the column's width, then the pane. The dock shows
// the model's width and error; it neither creates nor disposes the model.
class WorkspaceDock : public QWidget {
    Q_OBJECT

public:
    static constexpr int kEdgeHandleWidth = 12;

    // `settingsPanel` and `workspace` are the creator's widgets, taken over by the dock; either
    // may be null. The remap flag of `appState` (when given) gates the preset header.
    WorkspaceDock(WorkspaceDockViewModel& model, models::AppState* appState, QWidget* settingsPanel,
                  QWidget* workspace, QWidget* parent = nullptr);

    // The page's answers to the preset header; read when the operator acts, so they may be set
    // after construction. An unset one does nothing.
    std::function<void()> onAddPrinter;
    std::function<void(const records::PresetRef&)> onRemovePrinter;
    std::function<void(records::PresetKind, const records::PresetRef&)> onEditPreset;

    WorkspaceDockViewModel& viewModel() const noexcept { return _model; }
    // While the open project's presets must be remapped the connection menu's entries are
    // disabled; the rest of the header stays usable.
    void setPresetRemapRequired(bool required);
    bool presetRemapRequired() const noexcept { return _remapRequired; }
    void retranslate();

protected:
    void changeEvent(QEvent* event) override;

private:
    class Column;
    class EdgeHandle;
    class ErrorBox;

    void sync();

    WorkspaceDockViewModel& _model;
    QPointer<models::AppState> _appState;
    Column* _column;
    WorkspacePresetHeader* _header;
    SettingsCategoryTabs* _tabs;
    ErrorBox* _errorBox;
    bool _remapRequired = false;
};

}  // namespace vesk::workspace
