// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QPointer>

#include "ffi/rip_ffi_wrapper.h"
#include "models/preset_repository.h"
#include "models/rip_preset_gateway.h"

namespace vesk::models {

// The repository over the engine: ICC operations go to the wrapper, everything else through the
// gateway. It checks that what the engine answers fits what was asked, and refuses deleting or
// selecting what may not be, before any engine call.
class FfiPresetRepository final : public PresetRepository {
public:
    // The gateway is taken by value and kept as this object's own copy, while of the wrapper only
    // the address is stored. The wrapper therefore has to outlive the repository.
    FfiPresetRepository(RipPresetGateway gateway, ffi::RipFfiWrapper& wrapper)
        : _gateway(gateway), _wrapper(&wrapper) {}

    QList<records::PresetItem> printers() override;
    QList<records::PresetItem> inks(const records::PresetRef& printerRef) override;
    QList<records::PresetItem> qualities(const records::PresetRef& printerRef) override;
    // Overridden because the base version drops `inkRef` and returns the printer's plain
    // qualities, so nothing would be marked for the ink.
    QList<records::PresetItem> qualitiesForInk(const records::PresetRef& printerRef,
                                               const records::PresetRef& inkRef) override;
    // Default arguments follow the static type of the call, not the override that runs. This
    // default must stay equal to the one in PresetRepository, or the same call would mean
    // different things through the two types.
    records::PresetEditorDraft editorDraft(
        records::PresetKind kind, const records::PresetRef& ref,
        const std::optional<records::PresetRef>& printerRef = std::nullopt) override;
    // The base contract wants pushPendingEdits() called before this change reaches the engine. The
    // base method is pure virtual and cannot do it, so that duty falls to the override, as it does
    // for the other changes the contract lists.
    records::PresetRef saveEditorDraft(const records::PresetEditorDraft& draft,
                                       bool saveAs) override;
    void deletePreset(records::PresetKind kind, const records::PresetRef& ref) override;
    void select(records::PresetKind kind, const records::PresetRef& ref) override;
    records::PrintEngineOptionCapabilities engineOptions(const records::PresetRef& printerRef,
                                                         const QString& resolution) override;
    QList<records::IccProfileItem> iccProfiles() override;
    // The path comes by value because a coroutine keeps its parameters in its frame. A reference
    // could dangle once the import suspends.
    QCoro::Task<records::IccProfileItem> importIccProfile(QString sourcePath) override;
    void deleteImportedIccProfile(const QString& path) override;
    QList<records::DriverProfile> drivers() override;
    QList<records::SupportedPrinterQueue> supportedPrinterQueues() override;
    bool printerQueueLoading() override;
    void refreshSupportedPrinterQueues() override;
    records::PresetRef createPrinter(const records::PrinterCreateDraft& draft) override;
    records::WorkspacePresetLocalState workspaceLocalState() override;
    void saveWorkspaceLocalSettings(bool flag, double dockWidth) override;
    void selectOutputTarget(const records::PresetRef& printerRef,
                            records::PresetOutputTarget target) override;
    QList<records::RecentProjectItem> recentProjects() override;
    void clearRecentProjects() override;
    void removeRecentProject(const QString& path) override;
    void acceptCurrentProjectRemap() override;

private:
    // With `inkRef`, the engine is asked for the rows as that ink prints them.
    QList<records::PresetItem> _presets(records::PresetKind kind,
                                        const std::optional<records::PresetRef>& printerRef,
                                        const std::optional<records::PresetRef>& inkRef = {});
    // Static, so the coroutine frame holds no `this` and a suspended import does not depend on the
    // repository's lifetime. The QPointer turns null when the wrapper is destroyed, so it has to
    // be tested again after each suspension.
    static QCoro::Task<records::IccProfileItem> _importIccProfile(
        QPointer<ffi::RipFfiWrapper> wrapper, QString sourcePath);

    RipPresetGateway _gateway;
    // Borrowed, never null after construction, since it is set from a reference.
    ffi::RipFfiWrapper* _wrapper;
};

}  // namespace vesk::models
