// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>
#include <vector>

#include "features/presets/logic/preset_editor_view_model.h"
#include "features/presets/preset_editor_form.h"

// Declares a form that mirrors one printer draft. The build methods create the fields once, then
// sync() takes a snapshot of the model and passes it to show() if it differs from the last. Edits
// travel the other way, from field callbacks to the model.
class QLabel;
class QStackedWidget;
class QGridLayout;

namespace vesk::widgets {
class Button;
class PanelDropdownField;
class PanelNumberField;
class SwitchRow;
class ThemedLabel;
}  // namespace vesk::widgets

namespace vesk::presets {

struct FormColumn;
class PresetTextField;
class ReadOnlyRow;

// A printer's form: General (name, default quality, white plate and mirror settings) and
// Hardware (driver facts, page sizes, the TCP endpoint of a custom printer or the input slot
// of any other, and the channel mapping).
class PrinterPresetEditor : public PresetEditorForm {
public:
    PrinterPresetEditor(PresetEditorViewModel& model, core::Scheduler& scheduler,
                        QWidget* parent = nullptr);

    void sync() override;
    void retranslate() override;
    void setUnitSystem(const QString& unitSystem) override;

private:
    // Holds what show() depends on, apart from the language. A new input must be added here, or a
    // change to it alone will not refresh the form. sync() fills the members by position, so their
    // order matters.
    struct Shown {
        PresetEditorCategory category;
        records::PrinterPresetEditorDraft draft;
        records::PrintEngineOptionCapabilities options;
        bool canClearInputSlot;
        QString unitSystem;
        bool operator==(const Shown&) const = default;
    };

    void buildGeneral(const FormColumn& form);
    void buildHardware(const FormColumn& form);
    void show(const Shown& shown);
    void syncChannels(const records::PrinterPresetEditorDraft& draft);
    double areaFactor() const;

    QString _unitSystem = QStringLiteral("metric");
    // Empty before the first pass with a draft and again after retranslate(); empty forces a full
    // refresh.
    std::optional<Shown> _shown;

    QWidget* _notice;
    QLabel* _noticeText;
    widgets::Button* _clearSlot;
    QStackedWidget* _pages;

    // The fields from here on are set by the build methods, not the initializer list, so nothing
    // may use them earlier.
    PresetTextField* _name;
    widgets::PanelDropdownField* _defaultQuality;
    widgets::PanelDropdownField* _whiteMode;
    widgets::SwitchRow* _mirror;
    widgets::SwitchRow* _removeWhite;
    widgets::PanelNumberField* _threshold;
    widgets::PanelNumberField* _autoClean;
    widgets::SwitchRow* _autoMirror;
    widgets::PanelDropdownField* _layerOrder;

    ReadOnlyRow* _driver;
    ReadOnlyRow* _resolutions;
    widgets::PanelNumberField* _pageWidth;
    widgets::PanelNumberField* _pageHeight;
    ReadOnlyRow* _maxWidth;
    PresetTextField* _tcpHost;
    widgets::PanelNumberField* _tcpPort;
    widgets::PanelDropdownField* _inputSlot;
    widgets::ThemedLabel* _channelHeading;
    QGridLayout* _channelRows;
    // Entry i edits mapping entry i, shown as channel i + 1.
    std::vector<widgets::PanelDropdownField*> _channels;
};

}  // namespace vesk::presets
