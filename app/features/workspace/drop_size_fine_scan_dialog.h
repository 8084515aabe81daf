// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <optional>

#include <QCoroTask>
#include <QDialog>

#include "core/scheduler.h"
#include "features/workspace/logic/drop_size_fine_scan.h"

class QLabel;
class QScrollArea;

namespace vesk::models {
class AppState;
class JobModel;
}  // namespace vesk::models

namespace vesk::widgets {
class Button;
class PanelDropdownField;
class PanelSlider;
class SegmentButton;
}  // namespace vesk::widgets

namespace vesk::workspace {

// The drop-size fine scan's choices over the engine's options: channel, comparison, N and
// density, with the drop sizes and the two derived readouts. Generate closes it with the
// request; Cancel, Escape or closing it leave no request.
class DropSizeFineScanDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kContentWidth = 420;

    DropSizeFineScanDialog(core::Scheduler& scheduler,
                           records::NativeDropSizeFineScanOptions options,
                           QWidget* parent = nullptr);

    const DropSizeFineScanChoice& choice() const noexcept { return _choice; }
    // Set by Generate.
    const std::optional<records::DropSizeFineScanExportRequest>& request() const noexcept {
        return _request;
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Shows the choice: every control, text and readout follows it.
    void refresh();
    void generate();

    DropSizeFineScanChoice _choice;
    std::optional<records::DropSizeFineScanExportRequest> _request;

    QScrollArea* _scroll = nullptr;
    widgets::PanelDropdownField* _channel = nullptr;
    QWidget* _compareSelector = nullptr;
    widgets::SegmentButton* _twoVsThree = nullptr;
    widgets::SegmentButton* _oneVsN = nullptr;
    QLabel* _compareText = nullptr;
    widgets::PanelDropdownField* _counterpart = nullptr;
    QLabel* _densityLabel = nullptr;
    widgets::PanelSlider* _density = nullptr;
    QLabel* _densityValue = nullptr;
    QList<QLabel*> _readoutValues;
    QLabel* _unavailable = nullptr;
    widgets::Button* _generate = nullptr;
};

// Opens the dialog over parent's window; the request, or none when the operator cancelled or
// the window went away. The dialog is gone afterwards.
QCoro::Task<std::optional<records::DropSizeFineScanExportRequest>> chooseDropSizeFineScan(
    QWidget* parent, core::Scheduler& scheduler, records::NativeDropSizeFineScanOptions options);

struct DropSizeFineScanServices {
    core::Scheduler& scheduler;
    models::AppState& appState;
    // Adds the exported image as a page of the open project: the workspace's import.
    std::function<QCoro::Task<void>(QString path)> importPath;
};

// The hidden fine-scan tool, from the engine's options to the imported page, over `context`;
// failures show as snack bars in its window. Nothing happens once `context` is gone.
QCoro::Task<void> openDropSizeFineScanDialog(QWidget* context, DropSizeFineScanServices services);

}  // namespace vesk::workspace
