// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QList>

#include "features/setup/setup_step_view.h"
#include "records/ink_preset.h"

class QScrollArea;
class QVBoxLayout;

namespace vesk::widgets {
class ThemedLabel;
}

namespace vesk::setup {

class QualityGrid;

// The ink of the active printer, then its quality: the ink list takes a third of the height
// below the texts, the quality grid the rest.
class InkStep : public SetupStepView {
    Q_OBJECT

public:
    explicit InkStep(PrinterSetupViewModel& model, QWidget* parent = nullptr);
    void sync() override;

    QualityGrid* grid() const noexcept { return _grid; }

private:
    void rebuildInks();

    widgets::ThemedLabel* _title;
    widgets::ThemedLabel* _printer;
    widgets::ThemedLabel* _inkRequired;
    QVBoxLayout* _inkLayout;
    QWidget* _inkList;
    widgets::ThemedLabel* _qualityTitle;
    widgets::ThemedLabel* _qualityRequired;
    QScrollArea* _qualityScroll;
    QualityGrid* _grid;
    widgets::ThemedLabel* _error;
    QList<records::InkPreset> _shownInks;
};

}  // namespace vesk::setup
