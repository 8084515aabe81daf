// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/errors.h"
#include "records/native_preset_records.h"
#include "records/native_print_engine_options.h"
#include "records/native_printer_records.h"
#include "records/native_recent_project_row.h"
#include "records/preset_editor_draft.h"
#include "records/preset_ref.h"

namespace vesk::ffi {
class RipFfiWrapper;
}

namespace vesk::models {

// An engine text the gateway raises as it is; the repository passes the message on.
class PresetNativeException : public core::Error {
public:
    using Error::Error;
    QString text() const override { return message(); }
};

// The repository's one road to the engine bridge. It speaks in engine terms (reference texts,
// engine rows) except for the editor drafts, which it turns into and from the typed drafts.
// Kinds and output targets travel as their codes.
class RipPresetGateway {
public:
    explicit RipPresetGateway(ffi::RipFfiWrapper& wrapper) : _wrapper(&wrapper) {}

    QList<records::NativePresetRow> presets(records::PresetKind kind,
                                            const std::optional<QString>& ownerRef);
    // The typed draft of the preset; a printer's class is read anew from the driver profiles.
    records::PresetEditorDraft editorDraft(records::PresetKind kind, const QString& ref,
                                           const std::optional<QString>& ownerRef);
    QString saveEditorDraft(const records::PresetEditorDraft& draft, bool saveAs);
    void deletePreset(records::PresetKind kind, const QString& ref);
    void select(records::PresetKind kind, const QString& ref);
    records::NativePrintEngineOptions engineOptions(const QString& printerRef,
                                                    const QString& resolution);
    QList<records::NativeDriverProfile> drivers();
    QList<records::NativeSupportedPrinterQueue> supportedPrinterQueues();
    bool printerQueueLoading();
    void refreshSupportedPrinterQueues();
    QString createPrinter(const records::NativePrinterCreateDraft& draft);
    records::NativeWorkspaceLocalState workspaceLocalState();
    void saveWorkspaceLocalSettings(bool flag, double dockWidth);
    void selectOutputTarget(const QString& printerRef, records::PresetOutputTarget target);
    QList<records::NativeRecentProjectRow> recentProjects();
    void clearRecentProjects();
    void removeRecentProject(const QString& path);
    // The engine's refusal text is raised as PresetNativeException.
    void acceptCurrentProjectRemap();

    // The conversions between the engine's flat draft and the typed drafts, 40 values each way.
    // Reading checks the reference, origin, kind and source; the owner of a quality must parse.
    // The fields a kind does not use are written with fixed values.
    static records::PresetEditorDraft draftFromNative(
        const records::NativePresetEditorDraft& native,
        const QList<records::NativeDriverProfile>& drivers);
    static records::NativePresetEditorDraft draftToNative(const records::PresetEditorDraft& draft);

    // FormatException "Invalid native preset kind: " / "Invalid native preset origin: " and the
    // code for one the application does not know.
    static records::PresetKind kindFromCode(int code);
    static records::PresetOrigin originFromCode(int code);

private:
    static records::PresetKind checkedKind(const records::NativePresetEditorDraft& native);

    ffi::RipFfiWrapper* _wrapper;
};

}  // namespace vesk::models
