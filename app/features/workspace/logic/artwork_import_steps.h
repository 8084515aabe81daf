// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>
#include <QStringList>

namespace vesk::models {
class AppState;
class PrintSettingsModel;
}  // namespace vesk::models

namespace vesk::workspace {

// The file types the open dialog offers for artwork; the engine decides what it can import.
const QStringList& artworkFileExtensions();

// The preview mode the settings' preview plane names: White for "white", else Color, never
// Overlay. Renders nothing.
void syncPreviewModeFromSettings(models::AppState& state,
                                 const models::PrintSettingsModel& settings);

// The engine's answer to an import (or an export it imports) that refused it.
bool isImportRefusal(const QString& result);
// Shows `page`, the page just made active: its settings and preview mode, and a new preview of
// it in place of the old one.
void showActivePage(models::AppState& state, models::PrintSettingsModel& settings, qint64 page);

}  // namespace vesk::workspace
