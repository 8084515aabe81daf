// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/logic/artwork_import_steps.h"

#include "ffi/engine_answer.h"
#include "models/app_state.h"
#include "models/print_settings_model.h"

namespace vesk::workspace {

// Reloading the settings comes first in showActivePage, because the preview mode and the new
// preview are both read from them; the file type list and the refusal test stand on their own.
const QStringList& artworkFileExtensions() {
    // Built on the first call and shared afterwards, so callers may hold on to the returned
    // reference.
    static const QStringList extensions{QStringLiteral("png"),  QStringLiteral("jpg"),
                                        QStringLiteral("jpeg"), QStringLiteral("tiff"),
                                        QStringLiteral("tif"),  QStringLiteral("webp"),
                                        QStringLiteral("pdf")};
    return extensions;
}

void syncPreviewModeFromSettings(models::AppState& state,
                                 const models::PrintSettingsModel& settings) {
    state.previewPlanes().setPreviewMode(
        models::previewModeOfPlane(settings.settings().previewPlane));
}

bool isImportRefusal(const QString& result) {
    return ffi::isEngineError(result);
}

void showActivePage(models::AppState& state, models::PrintSettingsModel& settings, qint64 page) {
    settings.loadSettings();
    syncPreviewModeFromSettings(state, settings);
    models::PreviewPlanes& planes = state.previewPlanes();
    // The page's old preview is dropped before the new one is asked for; in the opposite order the
    // fresh request would be the one invalidated.
    planes.invalidatePreview(page);
    planes.generatePreview(settings.settings(), false, page);
}

}  // namespace vesk::workspace
