// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QString>

#include "core/observable.h"

namespace vesk::models {

// Refuses an operation that needs the engine to hold the edited print settings; followed by
// ": " and the engine's reason when it gave one, and shown through AppStrings::operationStatus.
inline const QString kSettingsNotAppliedError =
    QStringLiteral("error: print settings could not be applied");

// Whether the engine holds the print settings as they were edited. Edits wait in the print
// settings model, their one owner, until an operation that reads the engine's settings (saving,
// printing, a recovery snapshot, a soft proof, an import, a page change, a change of presets)
// pushes them. The application state, the pages model and the preview planes are given this
// when they are built; the preset repository is given it by the print settings model.
class SettingsSync : public core::Observable {
    Q_OBJECT

public:
    using core::Observable::Observable;

    // Edits are waiting for the engine.
    virtual bool runtimeSettingsPending() const = 0;
    // Pushes waiting edits. None when the engine then holds every edit (also when none waited);
    // otherwise the refusal as an operation's result: kSettingsNotAppliedError, with ": " and
    // the engine's reason when it gave one. Refused edits stay waiting.
    virtual std::optional<QString> pushRuntimeSettings() = 0;
    // A project just opened, made or restored replaced what the engine held: waiting edits
    // belonged to the one before and are never pushed.
    virtual void discardRuntimeSettings() = 0;

signals:
    // Each edit that leaves the settings waiting for the engine.
    void runtimeSettingsEdited();
    // Nothing waits any more: the edits were pushed, discarded or replaced by a load.
    void runtimeSettingsSettled();
};

}  // namespace vesk::models
