// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "features/setup/setup_step_view.h"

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

private:
    widgets::ThemedLabel* _title;
    widgets::ThemedLabel* _message;
};

}  // namespace vesk::setup
