// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QCoroTask>
#include <QList>
#include <QString>

#include "records/preset_editor_draft.h"
#include "records/preset_models.h"
#include "records/preset_ref.h"

namespace vesk::models {

class SettingsSync;

// The one way the application reads and changes what the engine stores about printer
// configuration. It caches nothing: every call goes to the engine. Failures are
// core::PresetRepositoryException naming the operation, except where a member says otherwise;
// calls run synchronously on the event loop, except the ICC import.
//
// A change of what the engine applies to the print settings (selecting, saving, deleting or
// creating a preset, the output target, deleting an imported profile) first pushes the edits
// waiting in the print settings: the engine would otherwise read, and the next load replace,
// settings without them. A refused push stops the change with a core::StateError. A project's
// remap pushes nothing: like opening a project, it replaces the settings, edits included.
class PresetRepository {
public:
    PresetRepository() = default;
    PresetRepository(const PresetRepository&) = delete;
    PresetRepository& operator=(const PresetRepository&) = delete;
    virtual ~PresetRepository() = default;

    // The print settings whose waiting edits a change pushes first; the print settings model
    // built over this repository names itself here for its lifetime. None: nothing waits.
    void setPendingEdits(SettingsSync* settings) noexcept { _pendingEdits = settings; }
    SettingsSync* pendingEdits() const noexcept { return _pendingEdits; }
    // Pushes the waiting edits; throws core::StateError when the engine refuses them. Every change
    // listed above calls it, and so does anything that must not start over refused edits.
    void pushPendingEdits();

    // The user printers; "load printer".
    virtual QList<records::PresetItem> printers() = 0;
    // The inks and qualities of a printer; "load ink", "load quality".
    virtual QList<records::PresetItem> inks(const records::PresetRef& printerRef) = 0;
    virtual QList<records::PresetItem> qualities(const records::PresetRef& printerRef) = 0;
    // The qualities of a printer or a driver as `inkRef` prints them: one the ink cannot print
    // is not compatible, by the verdict the workspace reaches for the pair. "load quality".
    virtual QList<records::PresetItem> qualitiesForInk(const records::PresetRef& printerRef,
                                                       const records::PresetRef& inkRef) {
        static_cast<void>(inkRef);
        return qualities(printerRef);
    }
    // A quality needs its owner printer. "load <kind> editor".
    virtual records::PresetEditorDraft editorDraft(
        records::PresetKind kind, const records::PresetRef& ref,
        const std::optional<records::PresetRef>& printerRef = std::nullopt) = 0;
    // The stored preset, always a user one. "save <kind> editor".
    virtual records::PresetRef saveEditorDraft(const records::PresetEditorDraft& draft,
                                               bool saveAs) = 0;
    // Only user presets; "delete <kind>".
    virtual void deletePreset(records::PresetKind kind, const records::PresetRef& ref) = 0;
    // Only user printers, any ink or quality; "select <kind>".
    virtual void select(records::PresetKind kind, const records::PresetRef& ref) = 0;
    // "load print engine options"; the message says "not ready" while the driver data loads.
    virtual records::PrintEngineOptionCapabilities engineOptions(
        const records::PresetRef& printerRef, const QString& resolution) = 0;
    // The engine bridge's failures, unwrapped.
    virtual QList<records::IccProfileItem> iccProfiles() = 0;
    // The catalogue entry of the managed copy; "import ICC" (the catalogue read is unwrapped).
    virtual QCoro::Task<records::IccProfileItem> importIccProfile(QString sourcePath) = 0;
    // "delete ICC".
    virtual void deleteImportedIccProfile(const QString& path) = 0;
    // "load drivers".
    virtual QList<records::DriverProfile> drivers() = 0;
    // "load supported queues".
    virtual QList<records::SupportedPrinterQueue> supportedPrinterQueues() = 0;
    // The engine bridge's failures, unwrapped.
    virtual bool printerQueueLoading() = 0;
    // "refresh supported queues".
    virtual void refreshSupportedPrinterQueues() = 0;
    // The new user printer; "create printer".
    virtual records::PresetRef createPrinter(const records::PrinterCreateDraft& draft) = 0;
    // "load workspace local state".
    virtual records::WorkspacePresetLocalState workspaceLocalState() = 0;
    // "save workspace local settings".
    virtual void saveWorkspaceLocalSettings(bool flag, double dockWidth) = 0;
    // "select output target".
    virtual void selectOutputTarget(const records::PresetRef& printerRef,
                                    records::PresetOutputTarget target) = 0;
    // "load recent projects", "clear recent projects", "remove recent project".
    virtual QList<records::RecentProjectItem> recentProjects() = 0;
    virtual void clearRecentProjects() = 0;
    virtual void removeRecentProject(const QString& path) = 0;
    // "accept project preset remap", with the engine's refusal text.
    virtual void acceptCurrentProjectRemap() = 0;

private:
    SettingsSync* _pendingEdits = nullptr;
};

}  // namespace vesk::models
