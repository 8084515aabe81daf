// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "features/setup/setup_step_view.h"

class QVBoxLayout;

namespace vesk::widgets {
class ThemedLabel;
}

namespace vesk::setup {

// The ink source of each physical channel of the active printer; locked channels are shown
// but cannot be changed.
class RemapStep : public SetupStepView {
    Q_OBJECT

public:
    explicit RemapStep(PrinterSetupViewModel& model, QWidget* parent = nullptr);
    void sync() override;

private:
    void rebuildRows(qsizetype channels);

    widgets::ThemedLabel* _title;
    widgets::ThemedLabel* _hint;
    widgets::ThemedLabel* _unavailable;
    QWidget* _rows;
    QVBoxLayout* _rowLayout;
    qsizetype _rowCount = -1;
};

}  // namespace vesk::setup
