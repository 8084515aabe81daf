// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QCoroTask>
#include <QWidget>

#include "records/preset_ref.h"

class QLabel;
class QStackedLayout;

namespace vesk::core {
class Scheduler;
}
namespace vesk::models {
class AppContext;
class MaintenanceLock;
}  // namespace vesk::models
namespace vesk::projects {
class WorkspaceReplacementController;
}
namespace vesk::presets {
class PresetEditorPage;
}
namespace vesk::widgets {
class Button;
}

namespace vesk::workspace {

class WorkspacePane;
class WorkspaceDock;
class WorkspacePageController;
class WorkspaceSettingsPanel;

// The workspace destination of the main screen: the queue-rebind banner over the settings dock
// with its panel and the working pane, and the preset editor shown in their place while they
// stay built underneath, so the dock, the preview's zoom and every pending timer survive it.
class WorkspacePage : public QWidget {
    Q_OBJECT

public:
    struct Services {
        core::Scheduler* scheduler = nullptr;
        models::AppContext* models = nullptr;
        models::MaintenanceLock* maintenanceLock = nullptr;
        projects::WorkspaceReplacementController* replacement = nullptr;
        // The optional printer-setup wizard; the main screen refreshes the printers afterwards.
        std::function<QCoro::Task<void>()> addPrinter;
        std::function<void(const QString& path)> openRecentProject;
        // A project file dropped on the pane.
        std::function<void(const QString& path)> openPickedProject;
    };

    explicit WorkspacePage(Services services, QWidget* parent = nullptr);
    ~WorkspacePage() override;

    // R and Shift+R.
    void rotatePage(int degrees);
    // The Import command: the open dialog, then the import.
    QCoro::Task<void> importArtwork();
    // Imports one file as a new page, as the drop-size fine scan does with its export.
    QCoro::Task<void> importArtworkPath(QString path);
    // After the printer-setup wizard closed, and when the main screen refreshes the workspace.
    void refreshPrinterPresets();
    void retranslate();

    WorkspacePageController& controller() const noexcept { return *_controller; }
    WorkspaceDock* dock() const noexcept { return _dock; }
    WorkspacePane* pane() const noexcept { return _pane; }
    WorkspaceSettingsPanel* settingsPanel() const noexcept { return _panel; }
    presets::PresetEditorPage* editorPage() const noexcept { return _editorPage; }

private:
    void _sync();
    void _showEditor();
    QCoro::Task<void> _removePrinter(records::PresetRef ref);

    Services _services;
    WorkspacePageController* _controller;
    QWidget* _banner = nullptr;
    QLabel* _bannerText = nullptr;
    widgets::Button* _rebind = nullptr;
    WorkspaceDock* _dock = nullptr;
    WorkspaceSettingsPanel* _panel = nullptr;
    WorkspacePane* _pane = nullptr;
    QStackedLayout* _switcher = nullptr;
    presets::PresetEditorPage* _editorPage = nullptr;
};

}  // namespace vesk::workspace
