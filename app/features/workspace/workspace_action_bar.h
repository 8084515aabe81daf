// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QWidget>

#include "features/workspace/logic/workspace_print_action.h"
#include "models/preview_planes.h"

namespace vesk::models {
class AppState;
class JobModel;
class PrintSettingsModel;
}  // namespace vesk::models
namespace vesk::widgets {
class IconButton;
class ThemedLabel;
}  // namespace vesk::widgets

namespace vesk::workspace {

class WorkspaceCopiesInput;
class WorkspacePreviewModeBar;

// The bar at the top of the workspace: Import, the preview-mode switch, the copies and Print.
// Print is on only while the engine can take a print and no print flow runs; its tooltip says
// why it is off. Rebuilds only when what it shows changes.
class WorkspaceActionBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 56;

    WorkspaceActionBar(models::AppState& state, models::PrintSettingsModel& settings,
                       QWidget* parent = nullptr);

    // Reads the models; called on each of their notifications.
    void sync();
    void retranslate();
    // While a print flow runs Print stays off, so a second press cannot send a second print.
    void setPrinting(bool printing);

    WorkspacePreviewModeBar* previewModeBar() const { return _modes; }
    WorkspaceCopiesInput* copiesInput() const { return _copies; }

signals:
    void importRequested();
    void printRequested();
    void previewModeChosen(models::PreviewMode mode);
    void copiesCommitted(int copies);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Selected {
        PrintButtonState print;
        models::PreviewMode mode = models::PreviewMode::color;
        int copies = 1;
        bool printing = false;
        bool operator==(const Selected&) const = default;
    };

    void rebuild();

    models::AppState& _state;
    models::PrintSettingsModel& _settings;
    std::optional<Selected> _shown;
    bool _printing = false;
    widgets::IconButton* _import;
    WorkspacePreviewModeBar* _modes;
    widgets::ThemedLabel* _copiesLabel;
    WorkspaceCopiesInput* _copies;
    widgets::IconButton* _print;
};

}  // namespace vesk::workspace
