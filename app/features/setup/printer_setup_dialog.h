// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QDialog>
#include <QPointer>

#include "core/scheduler.h"
#include "features/setup/logic/printer_setup_view_model.h"

class QVBoxLayout;

namespace vesk::widgets {
class Button;
class ThemedLabel;
}  // namespace vesk::widgets

namespace vesk::setup {

class SetupStepView;
class StepIndicator;

// The add-printer wizard: a header with the step indicator, the screen of the current step and
// a footer with Back, Cancel and the step's primary button. It finishes Accepted after a
// successful finish and Rejected on Cancel. In required mode (the model's welcome screen) Escape
// and the window's close request do nothing; otherwise they count as Cancel.
class PrinterSetupDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 820;
    static constexpr int kMaxHeight = 620;

    PrinterSetupDialog(core::Scheduler& scheduler, QWidget* parent = nullptr);
    ~PrinterSetupDialog() override;

    // Disconnects the model shown before and shows this one.
    void setModel(PrinterSetupViewModel* model);
    PrinterSetupViewModel* model() const noexcept { return _model; }
    void retranslate();

    // The screen of the current step; none without a model.
    SetupStepView* stepView() const noexcept { return _stepView; }
    // Closes the dialog without a choice, whatever the mode.
    void cancel();
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onModelChanged();
    void showStep(PrinterSetupStep step);
    // Takes the current step's screen away; it is deleted once its events are handled.
    void dropStepView();
    void syncFooter();
    void primaryPressed();
    void fitToWindow();

    core::Scheduler& _scheduler;
    QPointer<PrinterSetupViewModel> _model;
    QMetaObject::Connection _modelConnection;
    QMetaObject::Connection _modelDestroyed;
    std::optional<PrinterSetupStep> _shownStep;
    StepIndicator* _indicator;
    widgets::ThemedLabel* _title;
    QVBoxLayout* _body;
    SetupStepView* _stepView = nullptr;
    widgets::Button* _back;
    widgets::Button* _cancel;
    widgets::Button* _primary;
    bool _cancelling = false;
};

}  // namespace vesk::setup
