// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <array>

#include <QWidget>

#include "models/preview_planes.h"

namespace vesk::widgets {
class SegmentButton;
class ThemedLabel;
}  // namespace vesk::widgets

namespace vesk::workspace {

// "Preview mode" and a segmented switch of Color, White and Overlay with exactly one selected.
// While it is not enabled the selection cannot change. Where the width is short it drops its
// label, then the segments' words, keeping their icons.
class WorkspacePreviewModeBar : public QWidget {
    Q_OBJECT

public:
    explicit WorkspacePreviewModeBar(QWidget* parent = nullptr);

    // Programmatic: raises nothing.
    void setMode(models::PreviewMode mode);
    models::PreviewMode mode() const { return _mode; }
    void setChoiceEnabled(bool enabled);
    void retranslate();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The operator chose another segment.
    void changed(models::PreviewMode mode);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int segmentsWidth(bool withWords) const;
    void fit();

    models::PreviewMode _mode = models::PreviewMode::color;
    widgets::ThemedLabel* _label;
    std::array<widgets::SegmentButton*, 3> _segments{};
};

}  // namespace vesk::workspace
