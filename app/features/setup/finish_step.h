// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QList>

#include "features/setup/logic/printer_setup_view_model.h"
#include "features/setup/setup_step_view.h"

class QVBoxLayout;

namespace vesk::widgets {
class ThemedLabel;
}

namespace vesk::setup {

// The summary of what Finish creates: one row per printer with its ink and quality.
class FinishStep : public SetupStepView {
    Q_OBJECT

public:
    explicit FinishStep(PrinterSetupViewModel& model, QWidget* parent = nullptr);
    void sync() override;

private:
    void rebuildRows();

    widgets::ThemedLabel* _title;
    widgets::ThemedLabel* _count;
    QWidget* _list;
    QVBoxLayout* _listLayout;
    widgets::ThemedLabel* _error;
    QList<PrinterSetupSummaryRow> _shown;
};

}  // namespace vesk::setup
