// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "models/ffi_preset_repository.h"

#include <exception>
#include <utility>

#include "core/errors.h"
#include "ffi/rip_ffi_wrapper.h"

namespace vesk::models {

using records::PresetKind;
using records::PresetOrigin;
using records::PresetRef;

namespace {

// Turns the gateway's native rows into the application's records and checks them on the way:
// references are parsed, and origins, kinds and owners must agree or the call throws. wrapped
// gives failures one form, a PresetRepositoryException that names the operation; iccProfiles and
// printerQueueLoading let theirs pass as they are. Saving, deleting, creating or selecting a
// preset pushes pending edits before the gateway is called, and requests that can be refused from
// their arguments alone are refused before that push.
core::FormatException inconsistent(const char* message) {
    return core::FormatException(QLatin1String(message));
}

// Takes the exception as a pointer so that it serves wrapped, inside a handler, as well as
// _importIccProfile, which reports after its handler has ended.
core::PresetRepositoryException failure(const QString& operation, std::exception_ptr error) {
    // The engine's own words for its refusals (their text form is the message), the text form
    // of everything else.
    return core::PresetRepositoryException(operation, core::errorText(std::move(error)));
}

// Runs `call`; a failure leaves as a PresetRepositoryException of `operation`, one that already
// is one unchanged.
template <typename Call>
auto wrapped(const QString& operation, Call&& call) -> decltype(call()) {
    try {
        return call();
    } catch (const core::PresetRepositoryException&) {
        // This handler must stand before the catch-all, which would otherwise replace the inner
        // operation's name with this one.
        throw;
    } catch (...) {
        throw failure(operation, std::current_exception());
    }
}

QString kindName(PresetKind kind) {
    return records::presetKindName(kind);
}

QList<records::PrintEngineOption> engineOptionList(const QList<records::OptionItem>& options) {
    QList<records::PrintEngineOption> list;
    list.reserve(options.size());
    for (const records::OptionItem& option : options) {
        // The entries are filled by position: value, label, number.
        list.append({option.value, option.label, option.number});
    }
    return list;
}

records::IccProfileItem iccItem(const records::NativeIccProfileItem& entry) {
    return {entry.path, entry.name, entry.isSystem, entry.isManaged};
}

}  // namespace

// --- Presets ---

QList<records::PresetItem> FfiPresetRepository::_presets(PresetKind kind,
                                                         const std::optional<PresetRef>& printerRef,
                                                         const std::optional<PresetRef>& inkRef) {
    // Parsing and checks run inside the wrapped call too, so a malformed reference is reported as
    // a failed load of this kind.
    return wrapped(QStringLiteral("load ") + kindName(kind), [&] {
        std::optional<QString> owner;
        // An ink counts only together with a printer; without a printer the owner stays empty and
        // the engine is asked for the kind as a whole. Printer "p" with ink "i" asks for "p/i".
        if (printerRef) {
            // The engine reads the owner, "/" and the ink: no reference's id holds a "/".
            owner = inkRef ? printerRef->value() + QLatin1Char('/') + inkRef->value()
                           : printerRef->value();
        }
        const auto rows = _gateway.presets(kind, owner);
        QList<records::PresetItem> items;
        items.reserve(rows.size());
        for (const records::NativePresetRow& row : rows) {
            // One bad row fails the whole list; rows are not skipped.
            PresetRef ref = PresetRef::parse(row.ref);
            // The engine gives the origin twice, as a code and within the reference, and the two
            // must agree.
            if (RipPresetGateway::originFromCode(row.origin) != ref.origin()) {
                throw inconsistent("Native preset metadata is inconsistent.");
            }
            if (kind == PresetKind::printer && ref.origin() != PresetOrigin::user) {
                throw inconsistent("Native printer preset is not user-owned.");
            }
            // This owner is the row's and hides the outer one, which was the query text. A row
            // names the printer alone, so it is compared with printerRef even when an ink was part
            // of the query.
            const std::optional<PresetRef> owner =
                row.ownerRef.isEmpty() ? std::nullopt
                                       : std::optional(PresetRef::parse(row.ownerRef));
            // A row without an owner fails here as well when a printer was asked for, because an
            // empty optional differs from a set one. Without a printer the owner is only parsed.
            if (printerRef && owner != printerRef) {
                throw inconsistent("Native preset printer owner is inconsistent.");
            }
            if (!row.sourceRef.isEmpty()) {
                // Parsed for the check alone; the item has no place for the source, so the result
                // is dropped.
                PresetRef::parse(row.sourceRef);
            }
            // ref is moved from here, so any further check on it belongs above this line.
            items.append({kind, std::move(ref), row.name, row.detail, row.compatible, row.reason});
        }
        return items;
    });
}

QList<records::PresetItem> FfiPresetRepository::printers() {
    return _presets(PresetKind::printer, std::nullopt);
}

QList<records::PresetItem> FfiPresetRepository::inks(const PresetRef& printerRef) {
    return _presets(PresetKind::ink, printerRef);
}

QList<records::PresetItem> FfiPresetRepository::qualities(const PresetRef& printerRef) {
    return _presets(PresetKind::quality, printerRef);
}

QList<records::PresetItem> FfiPresetRepository::qualitiesForInk(const PresetRef& printerRef,
                                                                const PresetRef& inkRef) {
    return _presets(PresetKind::quality, printerRef, inkRef);
}

records::PresetEditorDraft FfiPresetRepository::editorDraft(
    PresetKind kind, const PresetRef& ref, const std::optional<PresetRef>& printerRef) {
    const QString operation = QStringLiteral("load ") + kindName(kind) + QStringLiteral(" editor");
    // Refused before the gateway is asked.
    if (kind == PresetKind::driver) {
        throw core::PresetRepositoryException(operation,
                                              QStringLiteral("Driver profiles are read-only."));
    }
    return wrapped(operation, [&] {
        records::PresetEditorDraft draft = _gateway.editorDraft(
            kind, ref.value(), printerRef ? std::optional(printerRef->value()) : std::nullopt);
        // The draft carries its own kind and reference; a mismatch would let an editor show, and
        // later save, a different preset than the one opened.
        if (records::draftKind(draft) != kind || records::draftRef(draft) != ref) {
            throw inconsistent("Native preset draft is inconsistent.");
        }
        // Only quality drafts name a printer. For them a call without printerRef fails here, after
        // the gateway has answered; the other kinds skip the test.
        if (const auto* quality = std::get_if<records::QualityPresetEditorDraft>(&draft);
            quality != nullptr && (!printerRef || quality->printerRef != *printerRef)) {
            throw inconsistent("Native quality owner is inconsistent.");
        }
        return draft;
    });
}

PresetRef FfiPresetRepository::saveEditorDraft(const records::PresetEditorDraft& draft,
                                               bool saveAs) {
    const QString operation =
        QStringLiteral("save ") + kindName(records::draftKind(draft)) + QStringLiteral(" editor");
    // Stands outside wrapped, so a failed push keeps its own form and the save does not start.
    pushPendingEdits();
    return wrapped(operation, [&] {
        PresetRef saved = PresetRef::parse(_gateway.saveEditorDraft(draft, saveAs));
        // Saving as a new preset may return a new reference, a plain save must return the draft's
        // own, and both must be user presets. The engine has already saved by now: a throw here
        // does not undo that.
        if (saved.origin() != PresetOrigin::user ||
            (!saveAs && saved != records::draftRef(draft))) {
            throw inconsistent("Native saved preset ref is inconsistent.");
        }
        return saved;
    });
}

void FfiPresetRepository::deletePreset(PresetKind kind, const PresetRef& ref) {
    const QString operation = QStringLiteral("delete ") + kindName(kind);
    // Tested before pushPendingEdits, so a refused request leaves the waiting edits where they
    // are.
    if (kind == PresetKind::driver || ref.origin() != PresetOrigin::user) {
        throw core::PresetRepositoryException(operation,
                                              QStringLiteral("Only user presets can be deleted."));
    }
    pushPendingEdits();
    // The lambda returns nothing; wrapped takes its return type from the call, and returning a
    // void expression is allowed.
    wrapped(operation, [&] { _gateway.deletePreset(kind, ref.value()); });
}

void FfiPresetRepository::select(PresetKind kind, const PresetRef& ref) {
    const QString operation = QStringLiteral("select ") + kindName(kind);
    // Printers must be user presets and drivers cannot be selected, while an ink or quality of any
    // origin passes.
    if (kind == PresetKind::driver ||
        (kind == PresetKind::printer && ref.origin() != PresetOrigin::user)) {
        throw core::PresetRepositoryException(
            operation, QStringLiteral("Only user printer references can be selected."));
    }
    pushPendingEdits();
    wrapped(operation, [&] { _gateway.select(kind, ref.value()); });
}

records::PrintEngineOptionCapabilities FfiPresetRepository::engineOptions(
    const PresetRef& printerRef, const QString& resolution) {
    return wrapped(QStringLiteral("load print engine options"), [&] {
        const records::NativePrintEngineOptions options =
            _gateway.engineOptions(printerRef.value(), resolution);
        // The four lists have the same type and are placed by position, so two swapped lines would
        // still compile and show one option list as another.
        return records::PrintEngineOptionCapabilities{
            engineOptionList(options.inputSlots),
            engineOptionList(options.dithers),
            engineOptionList(options.weaves),
            engineOptionList(options.directions),
            options.featherSupported,
        };
    });
}

// --- ICC library ---

QList<records::IccProfileItem> FfiPresetRepository::iccProfiles() {
    QList<records::IccProfileItem> items;
    // A fresh read of the engine's catalogue on each call; nothing is kept here between calls.
    for (const records::NativeIccProfileItem& entry : _wrapper->iccProfiles()) {
        items.append(iccItem(entry));
    }
    return items;
}

QCoro::Task<records::IccProfileItem> FfiPresetRepository::importIccProfile(QString sourcePath) {
    // Hands the coroutine its own copy of the pointer and the path, so that it needs no member
    // once it is suspended.
    return _importIccProfile(_wrapper, std::move(sourcePath));
}

// Static: the frame reaches nothing of the repository, which may be gone when the import ends.
QCoro::Task<records::IccProfileItem> FfiPresetRepository::_importIccProfile(
    QPointer<ffi::RipFfiWrapper> wrapper, QString sourcePath) {
    const QString operation = QStringLiteral("import ICC");
    QString imported;
    std::exception_ptr error;
    try {
        imported = co_await wrapper->importIccProfile(std::move(sourcePath));
    } catch (...) {
        // Only kept here; it is turned into the operation's failure below, once the handler has
        // ended.
        error = std::current_exception();
    }
    if (error) {
        throw failure(operation, error);
    }
    // The bridge may have been destroyed during the wait, so the pointer is tested again before
    // the catalogue is read through it.
    if (!wrapper) {
        throw core::PresetRepositoryException(
            operation, QStringLiteral("Bad state: the engine bridge is gone."));
    }
    // The catalogue read's own failures pass unwrapped.
    for (const records::NativeIccProfileItem& entry : wrapper->iccProfiles()) {
        // The import returns only a path, so the full entry is looked up in the catalogue. The
        // comparison is exact: a path spelled differently there counts as not found.
        if (entry.path == imported) {
            co_return iccItem(entry);
        }
    }
    // Reached when the engine reported an import but its catalogue does not list the path; the
    // import itself is not taken back.
    throw core::PresetRepositoryException(operation,
                                          QStringLiteral("Imported ICC is unavailable."));
}

void FfiPresetRepository::deleteImportedIccProfile(const QString& path) {
    // Pushed first, so the engine has the waiting edits before the profile goes.
    pushPendingEdits();
    wrapped(QStringLiteral("delete ICC"), [&] { _wrapper->deleteImportedIccProfile(path); });
}

// --- Drivers, queues and printers ---

QList<records::DriverProfile> FfiPresetRepository::drivers() {
    return wrapped(QStringLiteral("load drivers"), [&] {
        QList<records::DriverProfile> drivers;
        for (const records::NativeDriverProfile& profile : _gateway.drivers()) {
            drivers.append({profile.id, profile.name, profile.printerClass});
        }
        return drivers;
    });
}

QList<records::SupportedPrinterQueue> FfiPresetRepository::supportedPrinterQueues() {
    return wrapped(QStringLiteral("load supported queues"), [&] {
        QList<records::SupportedPrinterQueue> queues;
        for (const records::NativeSupportedPrinterQueue& queue :
             _gateway.supportedPrinterQueues()) {
            PresetRef driverRef = PresetRef::parse(queue.driverRef);
            // A queue must point to a driver profile, the same origin that createPrinter demands
            // of its draft. One wrong queue fails the whole list.
            if (driverRef.origin() != PresetOrigin::driver) {
                throw inconsistent("Native supported queue driver reference is inconsistent.");
            }
            // driverRef is moved from here, after its origin has been tested.
            queues.append({queue.id, queue.displayName, queue.model, std::move(driverRef),
                           queue.detail, queue.isDefault, queue.bound});
        }
        return queues;
    });
}

bool FfiPresetRepository::printerQueueLoading() {
    return _gateway.printerQueueLoading();
}

void FfiPresetRepository::refreshSupportedPrinterQueues() {
    wrapped(QStringLiteral("refresh supported queues"),
            [&] { _gateway.refreshSupportedPrinterQueues(); });
}

PresetRef FfiPresetRepository::createPrinter(const records::PrinterCreateDraft& draft) {
    const QString operation = QStringLiteral("create printer");
    // Checked before the push, so a draft with the wrong kind of reference changes nothing in the
    // engine.
    if (draft.driverRef.origin() != PresetOrigin::driver) {
        throw core::PresetRepositoryException(
            operation, QStringLiteral("A driver profile reference is required."));
    }
    pushPendingEdits();
    return wrapped(operation, [&] {
        // The values are placed by position, so their order must follow the fields of the
        // gateway's argument.
        PresetRef created = PresetRef::parse(_gateway.createPrinter({
            draft.driverRef.value(),
            draft.name,
            draft.queueId,
            draft.channelMapping,
            draft.defaultQualityId,
            draft.tcpHost,
            draft.tcpPort,
        }));
        // The printer already exists in the engine at this point; the test decides only whether
        // its reference is handed on.
        if (created.origin() != PresetOrigin::user) {
            throw inconsistent("Native printer ref is not user-owned.");
        }
        return created;
    });
}

// --- Workspace state ---

records::WorkspacePresetLocalState FfiPresetRepository::workspaceLocalState() {
    return wrapped(QStringLiteral("load workspace local state"), [&] {
        const records::NativeWorkspaceLocalState state = _gateway.workspaceLocalState();
        // An empty text means that nothing is selected and becomes an empty optional, while any
        // other text must parse.
        const auto ref = [](const QString& text) {
            return text.isEmpty() ? std::nullopt : std::optional(PresetRef::parse(text));
        };
        // Must come before the cast below, which would accept any number: a code of 2 would become
        // a target with no name. The RangeError leaves wrapped as a PresetRepositoryException with
        // this text.
        if (state.outputTarget != 0 && state.outputTarget != 1) {
            throw core::RangeError(
                QStringLiteral("Invalid output target code: %1").arg(state.outputTarget));
        }
        return records::WorkspacePresetLocalState{
            ref(state.printerRef),
            ref(state.inkRef),
            ref(state.qualityRef),
            state.queueName,
            static_cast<records::PresetOutputTarget>(state.outputTarget),
            state.queueBound,
            state.localSettingsSaved,
            state.dockWidth,
        };
    });
}

void FfiPresetRepository::saveWorkspaceLocalSettings(bool flag, double dockWidth) {
    wrapped(QStringLiteral("save workspace local settings"),
            [&] { _gateway.saveWorkspaceLocalSettings(flag, dockWidth); });
}

void FfiPresetRepository::selectOutputTarget(const PresetRef& printerRef,
                                             records::PresetOutputTarget target) {
    // Pushed before the switch, so waiting edits reach the engine while the earlier output target
    // is still selected.
    pushPendingEdits();
    wrapped(QStringLiteral("select output target"),
            [&] { _gateway.selectOutputTarget(printerRef.value(), target); });
}

// --- Recent projects and the project's preset remap ---

QList<records::RecentProjectItem> FfiPresetRepository::recentProjects() {
    return wrapped(QStringLiteral("load recent projects"), [&] {
        QList<records::RecentProjectItem> projects;
        for (const records::NativeRecentProjectRow& row : _gateway.recentProjects()) {
            // Rows are copied as reported; a project that is not available stays in the list with
            // its flag down, and is not filtered out here.
            projects.append(
                {row.path, row.name, row.lastOpenedAt, row.thumbnailPath, row.available});
        }
        return projects;
    });
}

void FfiPresetRepository::clearRecentProjects() {
    // Changes the engine's list only. AppState holds its own copy, which follows at its next
    // recent projects refresh.
    wrapped(QStringLiteral("clear recent projects"), [&] { _gateway.clearRecentProjects(); });
}

void FfiPresetRepository::removeRecentProject(const QString& path) {
    wrapped(QStringLiteral("remove recent project"), [&] { _gateway.removeRecentProject(path); });
}

void FfiPresetRepository::acceptCurrentProjectRemap() {
    // Tells the engine only; the remap flags AppState holds follow at its next full read of the
    // project state.
    wrapped(QStringLiteral("accept project preset remap"),
            [&] { _gateway.acceptCurrentProjectRemap(); });
}

}  // namespace vesk::models
