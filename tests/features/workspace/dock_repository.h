// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <map>
#include <optional>

#include <QStringList>

#include "core/errors.h"
#include "models/preset_repository.h"
#include "records/preset_editor_draft.h"

namespace vesk::test {

inline records::PresetRef userRef(const QString& id) {
    return {records::PresetOrigin::user, id};
}
inline records::PresetRef systemRef(const QString& id) {
    return {records::PresetOrigin::system, id};
}

// Compatible with no reason by default, so a test spells these out only for a row the dock should
// treat as incompatible.
inline records::PresetItem presetItem(records::PresetKind kind, records::PresetRef ref,
                                      QString name, bool compatible = true, QString reason = {}) {
    return {.kind = kind,
            .ref = std::move(ref),
            .name = std::move(name),
            .compatible = compatible,
            .reason = std::move(reason)};
}

// What the dock reads and writes of the engine's stores, kept in memory the way the engine keeps
// them: a selection or an output choice lands in the stored state it reads back. Each operation
// is logged by name; `failing` makes the named operation throw a repository failure instead.
class DockRepository : public models::PresetRepository {
public:
    // Returned as it stands by printers(). Tests may fill it directly or through addPrinter, which
    // also adds the matching driver and draft.
    QList<records::PresetItem> printerRows;
    std::map<QString, QList<records::PresetItem>> inkRows;        // by printer ref value
    std::map<QString, QList<records::PresetItem>> qualityRows;    // by printer ref value
    std::map<QString, records::PrinterPresetEditorDraft> drafts;  // by printer ref value
    QList<records::DriverProfile> driverRows;
    // The stored state that workspaceLocalState() returns. Selecting, choosing an output and
    // saving the local settings all write here, so a later read sees their effect.
    records::WorkspacePresetLocalState local;
    // Each printer keeps its own target; the stored state shows the selected printer's.
    std::map<QString, records::PresetOutputTarget> outputTargets;  // by printer ref value
    // Keyed by the bare operation name, without arguments. An entry stays in force until the test
    // removes it.
    std::map<QString, QString> failing;                            // operation -> message
    // Holds operations in call order, with their arguments where these matter. One stopped by
    // `failing` is not in it.
    QStringList log;

    // A user printer with its draft, reached through a driver of `printerClass`.
    void addPrinter(const QString& id, const QString& name, const QString& printerClass,
                    const QString& tcpHost = {}, int tcpPort = 0) {
        // The reference ties the three stores together: the row carries it, the draft is stored
        // under its value, and the draft points to the driver. For the id "a" the driver is
        // "drv-a". Adding the same id again replaces the draft but appends a second row and a
        // second driver.
        const records::PresetRef ref = userRef(id);
        printerRows.append(presetItem(records::PresetKind::printer, ref, name));
        const QString driverId = QStringLiteral("drv-") + id;
        driverRows.append({.id = driverId, .name = name, .printerClass = printerClass});
        drafts.insert_or_assign(ref.value(), records::PrinterPresetEditorDraft{
                                                 .ref = ref,
                                                 .name = name,
                                                 .driverRef = records::PresetRef(
                                                     records::PresetOrigin::driver, driverId),
                                                 .tcpHost = tcpHost,
                                                 .tcpPort = tcpPort});
    }

    QList<records::PresetItem> printers() override {
        enter("printers");
        return printerRows;
    }
    QList<records::PresetItem> inks(const records::PresetRef& printerRef) override {
        enter("inks");
        // A printer without an entry gets an empty list, which the lookup also stores in the map.
        return inkRows[printerRef.value()];
    }
    QList<records::PresetItem> qualities(const records::PresetRef& printerRef) override {
        enter("qualities");
        return qualityRows[printerRef.value()];
    }
    records::PresetEditorDraft editorDraft(records::PresetKind, const records::PresetRef& ref,
                                           const std::optional<records::PresetRef>&) override {
        // The draft is found by reference alone; the kind and the third argument are ignored.
        enter("editorDraft");
        const auto it = drafts.find(ref.value());
        if (it == drafts.end()) {
            // What the engine hands back for a preset it does not know as a printer.
            return records::InkPresetEditorDraft{.ref = ref};
        }
        return it->second;
    }
    records::PresetRef saveEditorDraft(const records::PresetEditorDraft& draft,
                                       bool saveAs) override {
        // Saving as a copy differs only in the log entry. The draft is stored under its own
        // reference in both cases and that reference is returned, so no new preset appears.
        enter(saveAs ? "saveEditorDraft as copy" : "saveEditorDraft");
        // Expects a printer draft; any other kind makes std::get throw, after the call has been
        // logged. The printer rows are not touched, so a changed name shows in the draft and not
        // in the list.
        const auto& printer = std::get<records::PrinterPresetEditorDraft>(draft);
        drafts.insert_or_assign(printer.ref.value(), printer);
        return printer.ref;
    }
    void select(records::PresetKind kind, const records::PresetRef& ref) override {
        // Runs before the state is written, so a selection that is made to fail leaves the
        // previous one in place.
        enter("select " + records::presetKindName(kind) + " " + ref.value());
        switch (kind) {
            case records::PresetKind::printer:
                local.printerRef = ref;
                // Brings back the target last chosen for this printer, or the physical queue if it
                // has none. After choosing file output for A, selecting B shows the physical queue
                // and returning to A shows file again.
                local.outputTarget = outputTargets.contains(ref.value())
                                         ? outputTargets.at(ref.value())
                                         : records::PresetOutputTarget::physicalQueue;
                break;
            case records::PresetKind::ink:
                local.inkRef = ref;
                break;
            case records::PresetKind::quality:
                local.qualityRef = ref;
                break;
            // A driver has no place in the stored state, so selecting one leaves a log entry and
            // nothing else.
            case records::PresetKind::driver:
                break;
        }
    }
    QList<records::DriverProfile> drivers() override {
        enter("drivers");
        return driverRows;
    }
    QList<records::SupportedPrinterQueue> supportedPrinterQueues() override {
        // Always an empty list, so printers shown in a test come from the rows it set up.
        enter("supportedPrinterQueues");
        return {};
    }
    records::WorkspacePresetLocalState workspaceLocalState() override {
        enter("workspaceLocalState");
        // Returned by value: a caller keeps the state as it was at the time of the call and has to
        // read again to see later changes.
        return local;
    }
    void saveWorkspaceLocalSettings(bool flag, double dockWidth) override {
        // Both arguments go into the log text, so true and a width of 320 are logged as
        // "saveWorkspaceLocalSettings true 320".
        enter(QStringLiteral("saveWorkspaceLocalSettings %1 %2")
                  .arg(flag ? "true" : "false")
                  .arg(dockWidth));
        local.localSettingsFlag = flag;
        local.dockWidth = dockWidth;
    }
    void selectOutputTarget(const records::PresetRef& printerRef,
                            records::PresetOutputTarget target) override {
        const bool file = target == records::PresetOutputTarget::printToFile;
        enter("selectOutputTarget " + printerRef.value() + (file ? " file" : " physical"));
        // Remembered for the named printer even when another one is selected. The stored state
        // changes only if the printer is the selected one; otherwise the choice shows up once
        // select() reaches that printer.
        outputTargets[printerRef.value()] = target;
        if (local.printerRef == printerRef) {
            local.outputTarget = target;
        }
    }

    // The operations the dock never uses.
    [[noreturn]] static void unused() {
        // Throws instead of returning a default, so an unexpected call surfaces in the test.
        // Because the function is marked as not returning, overrides with a result can call it
        // without a return statement.
        throw core::UnsupportedError(QStringLiteral("not used by the dock"));
    }
    // Only the page removes printers; it fails with `deleteFailure` when one is set.
    void deletePreset(records::PresetKind, const records::PresetRef& ref) override {
        // The call is logged before `deleteFailure` is looked at, so a delete refused that way
        // appears in the log, while one refused through `failing` does not.
        enter("deletePreset " + ref.value());
        if (deleteFailure) {
            throw core::PresetRepositoryException(QStringLiteral("delete preset"), *deleteFailure);
        }
        // Removes the row only. The draft, the driver and a selection that names this printer stay
        // as they were.
        printerRows.removeIf([&](const records::PresetItem& item) { return item.ref == ref; });
    }
    // The message of the failure to throw; while it is empty, deleting works. It stays set until
    // the test clears it.
    std::optional<QString> deleteFailure;
    records::PrintEngineOptionCapabilities engineOptions(const records::PresetRef&,
                                                         const QString&) override {
        unused();
    }
    QList<records::IccProfileItem> iccProfiles() override { unused(); }
    // A plain function that returns a task, not a coroutine, so the exception leaves at the call
    // itself and not when the task is awaited.
    QCoro::Task<records::IccProfileItem> importIccProfile(QString) override { unused(); }
    void deleteImportedIccProfile(const QString&) override { unused(); }
    bool printerQueueLoading() override { unused(); }
    void refreshSupportedPrinterQueues() override { unused(); }
    records::PresetRef createPrinter(const records::PrinterCreateDraft&) override { unused(); }
    QList<records::RecentProjectItem> recentProjects() override { unused(); }
    void clearRecentProjects() override { unused(); }
    void removeRecentProject(const QString&) override { unused(); }
    void acceptCurrentProjectRemap() override { unused(); }

private:
    // Has to come first in an operation: it throws before anything is changed, and it adds the log
    // entry only once the operation is allowed to go on.
    void enter(const QString& operation) {
        // Failures are keyed by the first word, so "select" fails every selection.
        const QString name = operation.section(QLatin1Char(' '), 0, 0);
        if (const auto it = failing.find(name); it != failing.end()) {
            // The exception carries the bare name as its operation and the text the test set as
            // its message.
            throw core::PresetRepositoryException(name, it->second);
        }
        log.append(operation);
    }
};

}  // namespace vesk::test
