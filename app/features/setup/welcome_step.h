// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "features/setup/setup_step_view.h"

class QVBoxLayout;

namespace vesk::widgets {
class ThemedLabel;
}

namespace vesk::setup {

// The first screen of the required setup: what the wizard is about.
class WelcomeStep : public SetupStepView {
    Q_OBJECT

public:
    explicit WelcomeStep(PrinterSetupViewModel& model, QWidget* parent = nullptr);
    void sync() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QVBoxLayout* _outer;
    widgets::ThemedLabel* _title;
    widgets::ThemedLabel* _message;
};

}  // namespace vesk::setup
