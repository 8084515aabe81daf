// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>

#include "features/presets/logic/preset_editor_view_model.h"

namespace vesk::l10n {
class AppStrings;
}

namespace vesk::presets {

// The operator's text of an error code.
QString presetEditorErrorCodeText(PresetEditorErrorCode code, const l10n::AppStrings& strings);
// The error band's text: the code's text, then the failure's own message (engine texts
// translated) when there is one, inside "Preset operation failed: ".
QString presetEditorErrorText(const PresetEditorError& error, const l10n::AppStrings& strings);

// The name Save As offers: the trimmed name, and for a system preset " COPY" after it unless it
// already ends so, in any case.
QString saveAsProposal(const QString& name, bool systemPreset);

}  // namespace vesk::presets
