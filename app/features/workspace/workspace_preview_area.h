// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include "core/scheduler.h"
#include "models/preview_planes.h"
#include "records/layout_snapshot.h"

class QStackedLayout;

namespace vesk::models {
class AppState;
class JobModel;
class PrintSettingsModel;
}  // namespace vesk::models
namespace vesk::widgets {
class Button;
class ProgressSpinner;
class ThemedLabel;
}  // namespace vesk::widgets

namespace vesk::workspace {

class LayoutPreviewCanvas;
class WorkspaceZoomView;

// The middle of the workspace: the empty state while the project has no pages, else the soft
// proof of the active page on the layout preview inside the zoom view, or, while there is no
// plane to show, why not. An earlier plane stays on screen while a new one renders or after a
// render failed. The whole area takes dropped files and shows that it would while a drag is
// over it. Rebuilds only when what it shows changes.
class WorkspacePreviewArea : public QWidget {
    Q_OBJECT

public:
    enum class Content { empty, loading, error, noPreview, canvas };

    static constexpr core::Duration kDecorationAnimation{200};

    WorkspacePreviewArea(core::Scheduler& scheduler, models::AppState& state,
                         models::PrintSettingsModel& settings, models::JobModel& jobs,
                         QWidget* parent = nullptr);

    // Reads the models; called on each of their notifications.
    void sync();
    void retranslate();

    Content content() const { return _content; }
    bool dragging() const { return _dragging; }
    // The drop highlight as drawn now, from 0 (none) to 1 (full).
    double decoration() const { return _decoration; }
    WorkspaceZoomView* zoomView() const { return _zoomView; }
    LayoutPreviewCanvas* canvas() const;
    // Whether the small spinner over the canvas shows.
    bool renderingOverCanvas() const;

signals:
    void importRequested();
    // A drop that carried at least one local file: the first of them.
    void fileDropped(const QString& path);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Selected {
        qint64 colorKey = -1;
        qint64 whiteKey = -1;
        std::optional<QString> error;
        bool loading = false;
        models::PreviewMode mode = models::PreviewMode::color;
        QString unitSystem;
        int activeIndex = -1;
        qsizetype count = 0;
        records::LayoutSnapshot layout{records::LayoutSnapshot::Values{}};
        bool operator==(const Selected&) const = default;
    };

    Selected select() const;
    void rebuild();
    void setDragging(bool dragging);
    void animateDecoration();
    void generate(bool force);

    core::Scheduler& _scheduler;
    models::AppState& _state;
    models::PrintSettingsModel& _settings;
    models::JobModel& _jobs;
    std::optional<Selected> _shown;
    Content _content = Content::empty;

    QStackedLayout* _pages;
    QWidget* _emptyPage;
    QWidget* _loadingPage;
    QWidget* _errorPage;
    QWidget* _noPreviewPage;
    QWidget* _canvasPage;
    widgets::ThemedLabel* _emptyTitle;
    widgets::ThemedLabel* _emptyHint;
    widgets::Button* _emptyImport;
    widgets::ThemedLabel* _loadingText;
    widgets::ThemedLabel* _errorText;
    widgets::Button* _retry;
    widgets::ThemedLabel* _noPreviewText;
    widgets::Button* _generate;
    WorkspaceZoomView* _zoomView;
    widgets::ProgressSpinner* _canvasSpinner;
    QWidget* _highlight;

    bool _dragging = false;
    double _decoration = 0;
    double _decorationFrom = 0;
    core::TimePoint _decorationStart{};
    core::TimerHandle _decorationFrames;
};

}  // namespace vesk::workspace
