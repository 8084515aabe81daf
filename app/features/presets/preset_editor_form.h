// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QWidget>

namespace vesk::core {
class Scheduler;
}

namespace vesk::presets {

class PresetEditorViewModel;

// The form of one preset kind inside the editor page. It reads the page's model and hands every
// change to it; sync() brings the controls up to the model (cheap when nothing it shows
// changed), retranslate() re-reads every text.
class PresetEditorForm : public QWidget {
public:
    PresetEditorForm(PresetEditorViewModel& model, core::Scheduler& scheduler,
                     QWidget* parent = nullptr)
        : QWidget(parent), _model(model), _scheduler(scheduler) {}

    virtual void sync() = 0;
    virtual void retranslate() = 0;
    // "metric" or "imperial"; only forms that show areas or lengths care.
    virtual void setUnitSystem(const QString&) {}

protected:
    PresetEditorViewModel& _model;
    core::Scheduler& _scheduler;
};

}  // namespace vesk::presets
