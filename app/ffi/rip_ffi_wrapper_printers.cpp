// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The ICC library and ICC import, driver profiles, printer queues, user printer creation, the
// workspace's stored selection and a printer's output target.
#include <chrono>
#include <cstdint>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "abi/rip_ffi_types.h"
#include "core/errors.h"
#include "core/utf8.h"
#include "ffi/native_allocations.h"
#include "ffi/native_memory.h"
#include "ffi/rip_ffi_bindings.h"
#include "ffi/rip_ffi_conventions.h"
#include "ffi/rip_ffi_poll_tick.h"
#include "ffi/rip_ffi_wrapper.h"

namespace vesk::ffi {

using namespace std::chrono_literals;

namespace {

// Exactly 4096 entries are accepted; 4097 make the whole catalogue invalid.
constexpr int kMaxCatalogueEntries = 4096;
constexpr int kMaxProfileRows = 4096;
constexpr core::Duration kIccImportPollInterval = 20ms;
// At 20 ms per round this allows at most about 6000 polls.
constexpr core::Duration kIccImportTimeLimit = 120s;

// Makes an empty text count as absent, so that `value_or()` supplies the fallback message in both
// cases.
std::optional<QString> nonEmpty(std::optional<QString> text) {
    return text && !text->isEmpty() ? std::move(text) : std::nullopt;
}

// Reads all four fields first and judges them together. This works because a value that is not an
// object gives an empty object, and a missing key gives an undefined value that fails the type
// tests.
records::NativeIccProfileItem iccEntry(const QJsonValue& value) {
    const QJsonObject entry = value.toObject();
    const QJsonValue path = entry.value(u"path");
    const QJsonValue name = entry.value(u"name");
    const QJsonValue isSystem = entry.value(u"isSystem");
    const QJsonValue isManaged = entry.value(u"isManaged");
    // Types must match exactly: an `isSystem` of 1 instead of true is refused. Additional keys are
    // ignored.
    if (!value.isObject() || !path.isString() || !name.isString() || !isSystem.isBool() ||
        !isManaged.isBool()) {
        throw core::FormatException(QStringLiteral("Native ICC catalog entry is invalid."));
    }
    return {path.toString(), name.toString(), isSystem.toBool(), isManaged.toBool()};
}

// All or nothing: a single bad entry throws, and the entries read before it are dropped. An empty
// array is valid and gives an empty list.
QList<records::NativeIccProfileItem> iccCatalogue(const QString& json) {
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &parsed);
    if (parsed.error != QJsonParseError::NoError) {
        throw core::FormatException(parsed.errorString());
    }
    // The size is checked before any entry is converted.
    if (!document.isArray() || document.array().size() > kMaxCatalogueEntries) {
        throw core::FormatException(QStringLiteral("Native ICC catalog is invalid."));
    }
    const QJsonArray array = document.array();
    QList<records::NativeIccProfileItem> entries;
    for (const QJsonValue value : array) {
        entries.append(iccEntry(value));
    }
    return entries;
}

// Driver profiles and queues come as one array with its count: 0 rows without an array is an
// empty list, anything else outside 1..4096 rows, or rows without an array, is malformed. A
// malformed array still goes back, with its count when that is in range, else with 0.
template <typename Row, typename Release, typename Convert>
auto copyProfileRows(Row* rows, int count, const QString& invalid, Release&& release,
                     Convert&& convert) -> QList<std::invoke_result_t<Convert&, const Row&>> {
    // Only this exact pair is an empty list. A count of 0 with an array falls through to the check
    // below and is refused.
    if (count == 0 && rows == nullptr) {
        return {};
    }
    if (count < 1 || count > kMaxProfileRows || rows == nullptr) {
        if (rows != nullptr) {
            // An array reported with 5000 rows goes back with 0, one with 0 rows also with 0. A
            // count of 3 without an array has nothing to hand back and just throws.
            release(rows, count >= 1 && count <= kMaxProfileRows ? count : 0);
        }
        throw core::FormatException(invalid);
    }
    // From here `copyRows()` takes care of the release. The row index is dropped because the
    // converters do not use it.
    return copyRows(rows, count, "profile rows", release,
                    [&](const Row& row, int) { return convert(row); });
}

records::NativeDriverProfile driverProfileFromNative(const RipDriverProfile& row) {
    // A missing text array gives an empty list whatever its count says, unlike the preset draft
    // arrays, where that is an error.
    QStringList texts;
    if (row.engineTexts != nullptr) {
        // The engine's count is taken as given: the row arrays are bounded, this list is not.
        for (std::int32_t i = 0; i < row.engineTextCount; ++i) {
            texts.append(toAppStringSafe(row.engineTexts[i]));
        }
    }
    // Matched by position: two neighbouring texts swapped here would still compile and end up in
    // the wrong fields.
    return records::NativeDriverProfile{
        toAppStringSafe(row.id),
        toAppStringSafe(row.name),
        toAppStringSafe(row.engineText16),
        toAppStringSafe(row.engineText24),
        texts,
        toAppStringSafe(row.engineText56),
        toAppStringSafe(row.printerClass),
        toAppStringSafe(row.engineText64),
        readFlag(row.engineFlag72),
        readFlag(row.engineFlag73),
    };
}

records::NativeSupportedPrinterQueue supportedPrinterQueueFromNative(
    const RipSupportedPrinterQueue& row) {
    // Also filled by position, with the five texts first and then the two flags.
    return records::NativeSupportedPrinterQueue{
        toAppStringSafe(row.id),     toAppStringSafe(row.displayName),
        toAppStringSafe(row.model),  toAppStringSafe(row.driverRef),
        toAppStringSafe(row.detail), readFlag(row.isDefault),
        readFlag(row.bound),
    };
}

// A workspace reference text is required: the engine gives "" for none.
QString requiredStateText(const char* text, const char* field) {
    // Null is the only malformed case; an empty text is returned as it is.
    if (text == nullptr) {
        throw core::FormatException(
            QStringLiteral("Workspace local state has no %1.").arg(QLatin1String(field)));
    }
    return core::decodeUtf8Strict(text);
}

}  // namespace

// --- ICC library ---

QList<records::NativeIccProfileItem> RipFfiWrapper::iccProfiles() {
    // The engine answers with JSON text, which is put straight into a slot so that it has an owner
    // on every way out, including a throw from the parser.
    RipController* controller = _ensureController();
    RipFfi& ffi = *_ffi;
    NativeTextSlot error(ffi);
    NativeTextSlot catalogue(ffi);
    *catalogue.get() = ffi.controllerIccProfiles(controller, error.get());
    const std::optional<QString> engineError = error.take();
    // Any error text, even an empty one, means the answer is not to be trusted.
    if (*catalogue.get() == nullptr || engineError) {
        // When the answer is null without an error text, `engineError` is empty and the fallback
        // message is used.
        throw statusError(engineError, QStringLiteral("Unable to read ICC library."));
    }
    // The optional can be dereferenced because a null answer has already thrown above.
    return iccCatalogue(*catalogue.take());
}

// A thin entry point: it moves the path into the frame of the static coroutine, which does the
// work.
QCoro::Task<QString> RipFfiWrapper::importIccProfile(QString sourcePath) {
    return _importIccProfile(this, std::move(sourcePath));
}

// Static, everything passed by value: the frame reaches the wrapper only through `self`,
// checked after every wait, and keeps the bindings its slots release through.
QCoro::Task<QString> RipFfiWrapper::_importIccProfile(QPointer<RipFfiWrapper> self,
                                                      QString sourcePath) {
    // Up to the first wait `self` is used without a check, so the caller must hold a live wrapper.
    RipController* const controller = self->_ensureController();
    const std::shared_ptr<RipFfi> ffi = self->_ffi;
    // The import belongs to the controller that is current now; the generation moves on when it
    // is disposed or replaced, and the engine's request is then left to itself.
    const std::uint64_t generation = self->_controllerGeneration;
    core::Scheduler& scheduler = self->_scheduler;
    // Kept in the frame for the whole import, so the encoded path stays valid across the waits,
    // unlike the paths of a controller creation.
    const NativeUtf8 source(sourcePath);
    // Both slots are declared after `ffi` and therefore destroyed before the frame gives up its
    // hold on the bindings.
    NativeTextSlot error(*ffi);
    NativeTextSlot imported(*ffi);
    const std::uint64_t id = ffi->controllerBeginIccImport(controller, source.get(), error.get());
    // Used only if no import was started. A text that comes with a valid id is dropped, and the
    // polls decide the outcome.
    const std::optional<QString> beginError = nonEmpty(error.take());
    if (id == 0) {
        throw core::FfiException(
            beginError.value_or(QStringLiteral("Unable to start ICC import.")));
    }
    // The time counts from here, after the request was accepted, and is tested before each wait.
    const core::TimePoint deadline = scheduler.now() + kIccImportTimeLimit;
    for (;;) {
        if (scheduler.now() >= deadline) {
            throw core::TimeoutException(QStringLiteral("ICC import timed out."));
        }
        const bool wrapperStays = co_await PollTick(*self, kIccImportPollInterval);
        // A closed controller is an error here, whereas the preview returns an empty result,
        // because the caller expects a path. The test must come before the poll, which would
        // otherwise use a destroyed controller.
        if (!wrapperStays || !self || self->_controllerGeneration != generation) {
            throw core::FfiException(QStringLiteral("ICC import controller was closed."));
        }
        const int status =
            ffi->controllerPollIccImport(controller, id, imported.get(), error.get());
        // Both slots are emptied on every round before the status is judged, so the next poll
        // starts with nothing left over.
        const std::optional<QString> pollError = nonEmpty(error.take());
        const std::optional<QString> path = nonEmpty(imported.take());
        if (status == 0) {
            continue;
        }
        // Success needs both the status and a path. Status 1 with an empty path falls through to
        // the error below, as does any status other than 0 and 1.
        if (status == 1 && path) {
            co_return *path;
        }
        throw core::FfiException(
            pollError.value_or(QStringLiteral("Unable to import ICC profile.")));
    }
}

// The engine's answer has three forms: null is a failure without a reason, an empty text is
// success, and any other text is the reason for a refusal.
void RipFfiWrapper::deleteImportedIccProfile(const QString& path) {
    RipController* controller = _ensureController();
    const NativeUtf8 copy(path);
    char* const answer = _ffi->controllerDeleteImportedIcc(controller, copy.get());
    // Null has to be caught before the conversion, since afterwards it could no longer be told
    // from the empty text that means success.
    if (answer == nullptr) {
        throw core::FfiException(QStringLiteral("Unable to delete imported ICC profile."));
    }
    const QString refusal = _stringToAppAndFree(answer);
    if (!refusal.isEmpty()) {
        throw core::FfiException(refusal);
    }
}

// --- Driver profiles and printer queues ---

QList<records::NativeDriverProfile> RipFfiWrapper::getDriverProfiles() {
    RipController* controller = _ensureController();
    RipFfi& ffi = *_ffi;
    const NativeBlock<RipDriverProfile*> cell;
    // The return value is the row count and the cell receives the array. Neither is used until
    // `copyProfileRows()` has checked them together.
    const int count = ffi.controllerGetDriverProfiles(controller, cell.get());
    return copyProfileRows(
        *cell, count, QStringLiteral("Native driver profile array is invalid."),
        [&ffi](RipDriverProfile* rows, int n) { ffi.freeDriverProfiles(rows, n); },
        driverProfileFromNative);
}

// Takes the same path as the driver profiles, but with its own release function: each kind of
// array must go back through the call that matches it.
QList<records::NativeSupportedPrinterQueue> RipFfiWrapper::getSupportedPrinterQueues() {
    RipController* controller = _ensureController();
    RipFfi& ffi = *_ffi;
    const NativeBlock<RipSupportedPrinterQueue*> cell;
    const int count = ffi.controllerGetSupportedPrinterQueues(controller, cell.get());
    return copyProfileRows(
        *cell, count, QStringLiteral("Native supported printer queue array is invalid."),
        [&ffi](RipSupportedPrinterQueue* rows, int n) { ffi.freeSupportedPrinterQueues(rows, n); },
        supportedPrinterQueueFromNative);
}

// Asks the engine each time; no loading state is kept in this method.
bool RipFfiWrapper::printerQueueLoading() {
    RipController* controller = _ensureController();
    return _ffi->controllerPrinterQueueLoading(controller);
}

// Returns neither a list nor a result; the queues are read with `getSupportedPrinterQueues()`.
void RipFfiWrapper::refreshPrinterQueues() {
    RipController* controller = _ensureController();
    _ffi->controllerRefreshPrinterQueues(controller);
}

// --- User printers ---

QString RipFfiWrapper::createUserPrinter(const records::NativePrinterCreateDraft& draft) {
    // Builds a native draft, has the engine create the printer and returns the new printer's
    // reference as the engine wrote it.
    RipController* controller = _ensureController();
    RipFfi& ffi = *_ffi;
    // Holds every text the block points to until the method returns, so the pointers are valid
    // during the engine call and not after it.
    NativeAllocations texts;
    NativeBlock<RipPrinterCreateDraft> block;
    block->driverRef = texts.text(draft.driverRef);
    block->name = texts.text(draft.name);
    block->queueId = texts.text(draft.queueId);
    block->channelMapping = texts.texts(draft.channelMapping);
    // As in the preset draft, the count is 0 whenever there is no array, whatever the list holds.
    block->channelMappingCount =
        block->channelMapping ? std::int32_t(draft.channelMapping.size()) : 0;
    block->defaultQualityId = texts.text(draft.defaultQualityId);
    block->tcpHost = texts.text(draft.tcpHost);
    // No range check: 9100 arrives as 9100, but the unsigned step keeps only the low 32 bits, so
    // 4294976396 would arrive as 9100 too.
    block->tcpPort = static_cast<std::int32_t>(static_cast<std::uint32_t>(draft.tcpPort));
    NativeTextSlot ref(ffi);
    NativeTextSlot error(ffi);
    if (!ffi.controllerCreateUserPrinter(controller, block.get(), ref.get(), error.get())) {
        // The engine's reason is used if it left one; the text here is the fallback.
        throw refusalError(error.peek(), QStringLiteral("Printer creation failed."));
    }
    return ref.peek();
}

// --- Workspace state and output target ---

records::NativeWorkspaceLocalState RipFfiWrapper::getWorkspaceLocalState() {
    RipController* controller = _ensureController();
    RipFfi& ffi = *_ffi;
    NativeBlock<RipWorkspaceLocalState> block;
    // The block goes back to the engine on every path, a refused read included.
    return readThenRelease(
        [&] {
            // The engine call sits inside the reader so that the release below also follows a
            // refusal.
            if (!ffi.controllerGetWorkspaceLocalState(controller, block.get())) {
                throw core::RipNativeOperationException(
                    QStringLiteral("Workspace local state could not be loaded."));
            }
            // A null in any of the four texts throws during the copy, and the block is still
            // released. The output target and the dock width are taken as they are.
            return records::NativeWorkspaceLocalState{
                requiredStateText(block->printerRef, "printer reference"),
                requiredStateText(block->inkRef, "ink reference"),
                requiredStateText(block->qualityRef, "quality reference"),
                requiredStateText(block->queueName, "queue name"),
                block->outputTarget,
                readFlag(block->queueBound),
                readFlag(block->localSettingsSaved),
                block->dockWidth,
            };
        },
        [&] { ffi.freeWorkspaceLocalState(block.get()); });
}

// Both values go to the engine unchecked, and a refusal arrives as an exception carrying its
// reason.
void RipFfiWrapper::saveWorkspaceLocalSettings(bool flag, double dockWidth) {
    RipController* controller = _ensureController();
    NativeTextSlot error(*_ffi);
    if (!_ffi->controllerSaveWorkspaceLocalSettings(controller, flag, dockWidth, error.get())) {
        throw refusalError(error.peek(), QStringLiteral("Local settings save failed."));
    }
}

// The target number is not validated here; the engine decides whether it suits the printer and
// refuses through the error slot.
void RipFfiWrapper::selectTypedOutputTarget(const QString& printerRef, int outputTarget) {
    RipController* controller = _ensureController();
    const NativeUtf8 ref(printerRef);
    NativeTextSlot error(*_ffi);
    if (!_ffi->controllerSelectOutputTarget(controller, ref.get(), outputTarget, error.get())) {
        throw refusalError(error.peek(), QStringLiteral("Output target selection failed."));
    }
}

}  // namespace vesk::ffi
