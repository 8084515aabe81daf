// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <map>
#include <optional>

#include <QHash>

#include "features/presets/icc_profile_selector.h"
#include "features/presets/logic/preset_editor_view_model.h"
#include "features/presets/preset_editor_form.h"

class QStackedWidget;
class QVBoxLayout;

namespace vesk::widgets {
class PanelSliderField;
class ThemedLabel;
}  // namespace vesk::widgets

namespace vesk::presets {

class CalibrationCard;
class PresetTextField;

// An ink's form: General (name, brand, white choke) and Calibration, one card per calibration
// row of the workspace printer's driver. Cards are kept by the row's identity, so a change of
// one field never rebuilds the card being typed in.
class InkPresetEditor : public PresetEditorForm {
public:
    InkPresetEditor(PresetEditorViewModel& model, core::Scheduler& scheduler,
                    QWidget* parent = nullptr);
    ~InkPresetEditor() override;

    void sync() override;
    void retranslate() override;
    void setIccPicker(IccFilePicker picker);

    // What the operator typed into a number field that does not read as a number, by field id.
    QHash<QString, QString>& keptTexts() { return _keptTexts; }
    // Whether a card's tile is open, by expansion key.
    QHash<QString, bool>& expansions() { return _expansions; }

private:
    struct Shown {
        QList<records::InkCalibrationDraft> calibrations;
        PresetEditorCategory category;
        records::InkPresetEditorDraft draft;
        bool operator==(const Shown&) const = default;
    };

    void syncCards(const QList<records::InkCalibrationDraft>& rows);

    std::optional<Shown> _shown;
    QHash<QString, QString> _keptTexts;
    QHash<QString, bool> _expansions;
    IccFilePicker _picker;

    QStackedWidget* _pages;
    PresetTextField* _name;
    PresetTextField* _brand;
    widgets::PanelSliderField* _whiteChoke;
    QVBoxLayout* _cardRows;
    // By "<driver>_<resolution>".
    std::map<QString, CalibrationCard*> _cards;
};

}  // namespace vesk::presets
