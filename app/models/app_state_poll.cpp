// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The open project's state and the recent list as the engine reports them, polled, with the
// poll's error; and the dirty flag while print settings wait for the engine.
#include <QDebug>

#include "core/errors.h"
#include "ffi/rip_ffi_wrapper.h"
#include "models/app_state.h"

namespace vesk::models {

namespace {

// Copies the engine's project state and recent list into AppState's fields and notifies listeners
// when a copy differs. Both refreshes report to the same error: a read that works goes through
// _pollSucceeded, one that throws goes to _setPollError. Edits to settings take a shorter path:
// _onSettingsEdited raises the dirty flag before the engine has the edit, and _onSettingsSettled
// later takes the engine's own flag. The engine is not asked for anything until _isInitialized is
// set.
bool sameStrings(const QStringList& a, const QStringList& b) {
    return a == b;
}

void consoleLine(const QString& line) {
    qInfo().noquote() << line;
}

}  // namespace

void AppState::_refreshProjectState(bool force, bool scheduleRecovery) {
    if (!_isInitialized) {
        return;
    }
    // Forcing only defeats the early return below. _projectRevision keeps its old value, so
    // revisionChanged still compares with the last revision seen.
    if (force) {
        _projectStateKnown = false;
    }
    try {
        // Settings still waiting count as dirty even when the engine says clean, or a poll would
        // clear the flag that _onSettingsEdited raised.
        const bool dirty = _ffi.projectDirty() || _settings.runtimeSettingsPending();
        const std::int64_t revision = _ffi.projectRevision();
        // Revision and dirty flag stand for the whole state: while both match, the reads below are
        // skipped. A path or recovery list that changes without moving either is picked up only by
        // a forced refresh.
        if (_projectStateKnown && revision == _projectRevision && dirty == _projectDirty) {
            _pollSucceeded();
            return;
        }
        const bool remapRequired = _ffi.projectPresetRemapRequired();
        const QString remapReason = _ffi.projectPresetRemapReason();
        const bool queueBindingRequired = _ffi.projectQueueBindingRequired();
        const QString path = _ffi.projectPath();
        const QString name = _ffi.projectName();
        const QString uuid = _ffi.projectUuid();
        const QStringList recoveries = _ffi.projectRecoveries();
        // The preset remap comes first: with both required, needs is false until the remap is
        // settled.
        const bool needs = queueBindingRequired && !remapRequired;

        const bool revisionChanged = revision != _projectRevision;
        const bool changed =
            dirty != _projectDirty || revisionChanged || remapRequired != _presetRemapRequired ||
            remapReason != _presetRemapReason || queueBindingRequired != _queueBindingRequired ||
            needs != _needsQueueBinding || path != _projectPath || name != _projectName ||
            uuid != _projectUuid || !sameStrings(recoveries, _projectRecoveries);

        // The fields are written only after the last engine read, so a read that throws leaves the
        // earlier values together instead of mixing old and new.
        _projectDirty = dirty;
        _projectRevision = revision;
        _presetRemapRequired = remapRequired;
        _presetRemapReason = remapReason;
        _queueBindingRequired = queueBindingRequired;
        _projectPath = path;
        _projectName = name;
        _projectUuid = uuid;
        _projectRecoveries = recoveries;
        _needsQueueBinding = needs;
        _projectStateKnown = true;

        // The revision must have moved too. A dirty project polled twice at revision 7 marks a
        // change at most once, so an idle project does not keep asking for snapshots.
        if (scheduleRecovery && dirty && revisionChanged) {
            _recoveryScheduler.markChanged();
        }
        if (changed) {
            notifyListeners();
        }
        _pollSucceeded();
    } catch (...) {
        _setPollError(QStringLiteral("project/state refresh failed: ") +
                      core::errorText(std::current_exception()));
    }
}

void AppState::_setPollError(const QString& text) {
    // A failure restarts the count, so the successes that clear an error must come in a row.
    _pollSuccessCount = 0;
    _pollError = text;
    consoleLine(QStringLiteral("poll error at ") + _clock->now().toString(Qt::ISODateWithMs) +
                QStringLiteral(": ") + text);
    notifyListeners();
}

void AppState::_pollSucceeded() {
    if (!_pollError) {
        return;
    }
    // Counts only while an error stands: the first two successes leave it visible, the third
    // removes it. Successes of the project and recent list refreshes add to the same count.
    if (++_pollSuccessCount >= 3) {
        _pollSuccessCount = 0;
        _pollError.reset();
        notifyListeners();
    }
}

void AppState::_refreshRecentProjects() {
    if (!_isInitialized) {
        return;
    }
    try {
        const QStringList list = _ffi.recentProjects();
        if (!sameStrings(list, _recentProjects)) {
            _recentProjects = list;
            notifyListeners();
        }
        _pollSucceeded();
    } catch (...) {
        _setPollError(QStringLiteral("recent projects refresh failed: ") +
                      core::errorText(std::current_exception()));
    }
}

void AppState::_onSettingsEdited() {
    const bool wasDirty = _projectDirty;
    _projectDirty = true;
    // Marked on each edit, also when the project is already dirty; only the notification is
    // limited to the step from clean to dirty.
    _recoveryScheduler.markChanged();
    if (!wasDirty) {
        notifyListeners();
    }
}

void AppState::_onSettingsSettled() {
    if (!_isInitialized) {
        return;
    }
    try {
        const bool dirty = _ffi.projectDirty();
        if (dirty != _projectDirty) {
            _projectDirty = dirty;
            notifyListeners();
        }
    } catch (...) {
        // The next status poll reads the flag again.
    }
}

}  // namespace vesk::models
