// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Recovery snapshots of a changed project, and finding, restoring and discarding them.
#include "ffi/rip_ffi_wrapper.h"
#include "models/app_state.h"

namespace vesk::models {

// Writes recovery snapshots and locates, restores and discards them. A snapshot first pushes
// waiting settings, then is written only if the engine calls the project dirty. Restoring replaces
// the open project and so follows the same steps as opening one, while both discards stop the
// scheduled snapshot before they reach the engine.
void AppState::_writeRecoverySnapshot() {
    if (!_isInitialized) {
        return;
    }
    // pushRuntimeSettings returns a refusal, so an empty result means the settings were taken.
    const bool pushed = !_settings.pushRuntimeSettings();
    if (_ffi.projectDirty()) {
        _ffi.writeProjectRecovery();
    }
    // Scheduling is off here, so a revision moved by the push does not ask for yet another
    // snapshot.
    _refreshProjectState(false, false);
    // Edits the engine has not taken are not in this snapshot: the next one tries again.
    if (!pushed) {
        _recoveryScheduler.markChanged();
    }
}

QString AppState::currentProjectRecoveryPath() const {
    if (_projectUuid.isEmpty()) {
        return {};
    }
    // A path listed by the engine wins. Otherwise the usual place is built from the cache root,
    // without a check that the file exists: root "/c/" and uuid "ab" give
    // "/c/recovery/ab/state.toml".
    QString listed = findProjectRecoveryPath(_projectUuid, _projectRecoveries);
    if (!listed.isEmpty()) {
        return listed;
    }
    if (_cacheRoot.isEmpty()) {
        return {};
    }
    QString root = _cacheRoot;
    if (root.endsWith(u'/')) {
        root.chop(1);
    }
    return root + QStringLiteral("/recovery/") + _projectUuid + QStringLiteral("/state.toml");
}

QString AppState::findProjectRecoveryPath(const QString& identifier, const QStringList& paths) {
    if (identifier.isEmpty()) {
        return {};
    }
    // The leading slash makes the whole folder name count: "ab" matches "/x/ab/state.toml" but not
    // "/x/cab/state.toml". Case and backslashes are folded for the comparison only; the path is
    // returned as it was listed.
    const QString suffix = u'/' + identifier.toLower() + QStringLiteral("/state.toml");
    for (const QString& path : paths) {
        QString folded = path.toLower();
        folded.replace(u'\\', u'/');
        if (folded.endsWith(suffix)) {
            return path;
        }
    }
    return {};
}

QString AppState::restoreRecovery(const QString& recoveryPath) {
    QString text = _ffi.restoreProjectRecovery(recoveryPath);
    if (text.isEmpty()) {
        _projectReplaced();
    }
    _afterProjectOperation();
    return text;
}

void AppState::discardRecovery(const std::optional<QString>& recoveryPath) {
    // Cancelled first, or a snapshot still scheduled could bring back what is being discarded.
    _recoveryScheduler.cancel();
    _ffi.discardProjectRecovery(recoveryPath);
    _afterProjectOperation();
}

void AppState::discardRecoveryPath(const QString& recoveryPath) {
    if (recoveryPath.isEmpty()) {
        return;
    }
    _recoveryScheduler.cancel();
    _ffi.discardProjectRecovery(recoveryPath);
    _afterProjectOperation();
}

}  // namespace vesk::models
