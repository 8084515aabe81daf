// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include "features/presets/logic/preset_editor_view_model.h"
#include "features/presets/preset_editor_form.h"

class QStackedWidget;

namespace vesk::widgets {
class PanelDropdownField;
class SwitchRow;
}  // namespace vesk::widgets

namespace vesk::presets {

class PresetTextField;
class ReadOnlyRow;

// A quality's form: General (name, owner printer) and Print quality (resolution, dither, weave,
// and feathering and print direction where the printer offers a choice).
class QualityPresetEditor : public PresetEditorForm {
public:
    QualityPresetEditor(PresetEditorViewModel& model, core::Scheduler& scheduler,
                        QWidget* parent = nullptr);

    void sync() override;
    void retranslate() override;

private:
    struct Shown {
        PresetEditorCategory category;
        records::QualityPresetEditorDraft draft;
        records::PrintEngineOptionCapabilities options;
        QString printerClass;
        bool operator==(const Shown&) const = default;
    };

    std::optional<Shown> _shown;
    QStackedWidget* _pages;
    PresetTextField* _name;
    ReadOnlyRow* _owner;
    widgets::PanelDropdownField* _resolution;
    widgets::PanelDropdownField* _dither;
    widgets::PanelDropdownField* _weave;
    widgets::SwitchRow* _feather;
    widgets::SwitchRow* _bidirectional;
};

}  // namespace vesk::presets
