// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/presets/logic/preset_editor_texts.h"

#include "l10n/app_strings.h"

namespace vesk::presets {

// Turns the editor's error codes and a preset's name into texts for the operator.
// presetEditorErrorText() builds on the plain text of a code, while saveAsProposal() stands apart
// and looks only at the name.
QString presetEditorErrorCodeText(PresetEditorErrorCode code, const l10n::AppStrings& strings) {
    using Code = PresetEditorErrorCode;
    // There is no default case, so a compiler can warn about a code that has no text yet.
    switch (code) {
        case Code::loadFailed:
            return strings.presetLoadFailed();
        case Code::saveFailed:
            return strings.presetSaveFailed();
        case Code::selectionFailed:
            return strings.presetSelectionFailed();
        case Code::deleteFailed:
            return strings.presetDeleteFailed();
        case Code::nameRequired:
            return strings.presetNameRequired();
        case Code::qualityOwnerImmutable:
            return strings.qualityOwnerImmutable();
        case Code::qualityOwnerMustBeUser:
            // PresetEditorViewModel::saveAs() raises this code when the quality's printer is not a
            // user preset, hence the text about saving the printer first.
            return strings.savePrinterBeforeQuality();
        case Code::printerFieldsRequired:
            return strings.printerPresetFieldsRequired();
        case Code::printerDefaultQualityInvalid:
            return strings.printerDefaultQualityInvalid();
        case Code::inkFieldsRequired:
            return strings.inkFieldsRequired();
        case Code::inkCalibrationIdentityRequired:
            return strings.inkCalibrationIdentityRequired();
        case Code::inkDensityRange:
            return strings.inkDensityRange();
        case Code::inkCorrectionRange:
            return strings.inkCorrectionRange();
        case Code::inkRenderingIntentInvalid:
            return strings.inkRenderingIntentInvalid();
        case Code::qualityResolutionUnsupported:
            return strings.qualityResolutionUnsupported();
        case Code::qualityFieldsRequired:
            return strings.qualityFieldsRequired();
        case Code::qualityFeatherRange:
            return strings.qualityFeatherRange();
        case Code::invalidNumber:
            return strings.invalidNumber();
        case Code::iccMustStayInUserProfiles:
            return strings.iccMustStayInUserProfiles();
        case Code::iccImportFailed:
            return strings.iccImportFailed();
        case Code::iccDeleteFailed:
            return strings.iccDeleteFailed();
        case Code::iccProfileInUse:
            return strings.iccProfileInUse();
    }
    // Reached only by a value that has no case; the caller then gets an empty text.
    return {};
}

QString presetEditorErrorText(const PresetEditorError& error, const l10n::AppStrings& strings) {
    QString text = presetEditorErrorCodeText(error.code, strings);
    if (!error.message.isEmpty()) {
        // Code text "A" with message "B" becomes "A B" before it is wrapped. Without a message no
        // trailing space is added.
        text += u' ' + strings.nativeStatus(error.message);
    }
    return strings.presetEditorError(text);
}

QString saveAsProposal(const QString& name, bool systemPreset) {
    QString proposal = name.trimmed();
    // For a system preset "  Matte " gives "Matte COPY", and "Matte copy" stays as it is. The
    // space is part of the test, so a preset named just "COPY" becomes "COPY COPY".
    if (systemPreset && !proposal.toUpper().endsWith(QStringLiteral(" COPY"))) {
        proposal += QStringLiteral(" COPY");
    }
    return proposal;
}

}  // namespace vesk::presets
