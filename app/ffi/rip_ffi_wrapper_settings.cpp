// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Print settings, copies, option lists, printers and the print-engine options of a printer.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include <QStringList>

#include "core/errors.h"
#include "ffi/native_memory.h"
#include "ffi/rip_ffi_bindings.h"
#include "ffi/rip_ffi_conventions.h"
#include "ffi/rip_ffi_wrapper.h"
#include "records/print_settings.h"

namespace vesk::ffi {

namespace {

namespace kind = records::print_setting;

// The limit holds for each list by itself: 256 rows are accepted, 257 are refused.
constexpr int32_t kMaxEngineOptions = 256;

core::FormatException invalidEngineOptions() {
    return core::FormatException(QStringLiteral("Native print engine options are invalid."));
}

// --- One slot of RipPrintSettings per field kind, written for an apply ---

void writeSlot(kind::Text, char*& slot, const QString& value) {
    // Allocates a new text and overwrites the slot without freeing what was there, so the slot
    // must be empty before. The block that holds the slot frees it later, in ~AppSettingsBlock.
    slot = newNativeUtf8(value);
}
void writeSlot(kind::Direction, char*& slot, bool bidirectional) {
    // A bool in the records but a text in the engine's block; readSlot turns it back with the
    // matching fromEngineText.
    slot = newNativeUtf8(kind::Direction::toEngineText(bidirectional));
}
void writeSlot(kind::Channels, char*& slot, const QStringList& names) {
    slot = newNativeUtf8(kind::Channels::toEngineText(names));
}
void writeSlot(kind::Flag, bool& slot, bool value) {
    slot = value;
}
// The engine's integers are 32-bit; a value beyond them travels as the nearest one it can hold
// rather than wrapping into a different, valid-looking number.
void writeSlot(kind::Integer, int32_t& slot, qint64 value) {
    // 3,000,000,000 is sent as 2,147,483,647; a plain cast would have made it -1,294,967,296.
    slot = static_cast<int32_t>(std::clamp<qint64>(value, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}
void writeSlot(kind::Real, double& slot, double value) {
    slot = value;
}
// The engine decides these; an apply leaves them 0.
void writeSlot(kind::Mirror, bool&, bool) {}
// The slot stays null, which ~AppSettingsBlock can pass to free, where null does nothing.
void writeSlot(kind::EngineText, char*&, const QString&) {}

// --- and read from the engine's copy ---

void readSlot(kind::Text, QString& field, const char* slot) {
    field = toAppStringSafe(slot);
}
void readSlot(kind::EngineText, QString& field, const char* slot) {
    // Read like any other text although writeSlot ignores this kind, so a changed value in the
    // records is not sent back by an apply.
    field = toAppStringSafe(slot);
}
void readSlot(kind::Direction, bool& field, const char* slot) {
    field = kind::Direction::fromEngineText(toAppStringSafe(slot));
}
void readSlot(kind::Channels, QStringList& field, const char* slot) {
    field = kind::Channels::fromEngineText(toAppStringSafe(slot));
}
void readSlot(kind::Flag, bool& field, const bool& slot) {
    field = readFlag(slot);
}
void readSlot(kind::Mirror, bool& field, const bool& slot) {
    field = readFlag(slot);
}
void readSlot(kind::Integer, qint64& field, int32_t slot) {
    // Widening from 32 to 64 bits loses nothing, so no limit is needed in this direction.
    field = slot;
}
void readSlot(kind::Real, double& field, double slot) {
    field = slot;
}

// Every text slot, the engine's own included.
template <typename Visit>
void forEachTextSlot(RipPrintSettings& block, Visit visit) {
    // Generic so that the branch for other field types is dropped at compile time; in a plain
    // function `visit(slot)` would have to compile for bool and double slots too. The slot is
    // passed by reference, which lets a visitor set it to null.
    const auto visitText = [&visit](auto& slot) {
        if constexpr (std::is_same_v<std::remove_reference_t<decltype(slot)>, char*>) {
            visit(slot);
        }
    };
// The field list expands to one visitText call per field. A text field added to the list is
// therefore visited, and so released, without a change here.
#define RIP_PRINT_SETTING(slot, name, offset, app, init, bounds, proof) visitText(block.name);
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
}

// The block of an apply. Its texts are the application's and go with it.
class AppSettingsBlock {
public:
    AppSettingsBlock() = default;
    // Two blocks with the same text pointers would free each text twice, so copying is ruled out.
    AppSettingsBlock(const AppSettingsBlock&) = delete;
    AppSettingsBlock& operator=(const AppSettingsBlock&) = delete;
    ~AppSettingsBlock() {
        // These texts come from newNativeUtf8 and go back through std::free, not through the
        // engine's freeString. If filling the block throws halfway, the texts written so far are
        // freed here and the untouched slots are still null. The block itself is a member and
        // outlives this body.
        forEachTextSlot(*_block, [](char*& text) { std::free(std::exchange(text, nullptr)); });
    }

    RipPrintSettings* get() const { return _block.get(); }

private:
    NativeBlock<RipPrintSettings> _block;
};

// The kind named in the field list picks the writeSlot overload at compile time, so a field of a
// kind without an overload does not build. A field must have the same name in the records and in
// the block.
void settingsToNative(const records::PrintSettings& settings, RipPrintSettings& block) {
#define RIP_PRINT_SETTING(slot, name, offset, app, init, bounds, proof) \
    writeSlot(kind::app{}, block.name, settings.name);
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
}

// Field by field in the list's order, as the engine decided them: the effective mirror is read,
// not derived from the user's mirror.
records::PrintSettings settingsFromNative(const RipPrintSettings& block) {
    // Copies only; the engine's texts stay in the block, and getSettings has them released
    // afterwards.
    records::PrintSettings settings;
#define RIP_PRINT_SETTING(slot, name, offset, app, init, bounds, proof) \
    readSlot(kind::app{}, settings.name, block.name);
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
    return settings;
}

using OptionListFunction = const RipFfiFunction<int(RipController*, RipOptionItem**)> RipFfi::*;

QList<records::OptionItem> getOptionList(RipFfi& ffi, RipController* controller,
                                         OptionListFunction function) {
    // Shared by the getters for resolutions, drivers, layer orders and both kinds of printer
    // profiles; they differ only in the member pointer that picks the engine function. The result
    // and the release take the same form for all of them.
    const NativeBlock<RipOptionItem*> out;
    const int count = (ffi.*function)(controller, out.get());
    return copyRows(
        *out, count, "option list",
        [&ffi](RipOptionItem* rows, int n) { ffi.freeOptionArray(rows, n); },
        [](const RipOptionItem& row, int) {
            // Stricter than copyOptions: a row without value or label fails the list.
            if (row.value == nullptr || row.label == nullptr) {
                throw core::FormatException(QStringLiteral("Native option text is missing."));
            }
            // The last member, the number, is set to 0 for these lists; only copyOptions fills it
            // from the row.
            return records::OptionItem{toAppStringSafe(row.value), toAppStringSafe(row.label), 0};
        });
}

// Rows of print-engine options read a missing text as "" and keep their number.
QList<records::OptionItem> copyOptions(const RipOptionItem* rows, int32_t count) {
    QList<records::OptionItem> items;
    // Relies on the checks in copyNativePrintEngineOptions: count is between 0 and
    // kMaxEngineOptions, and rows is not null unless count is 0, when the loop does not touch it.
    items.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        items.append(
            {toAppStringSafe(rows[i].value), toAppStringSafe(rows[i].label), rows[i].number});
    }
    return items;
}

records::NativePrintEngineOptions copyNativePrintEngineOptions(
    const RipPrintEngineOptions& native) {
    // Puts each pointer beside its own count, so both checks below cover the four lists alike. A
    // new list must be added here as well as to the result.
    const std::pair<const RipOptionItem*, int32_t> lists[] = {
        {native.inputSlots, native.inputSlotCount},
        {native.dithers, native.ditherCount},
        {native.weaves, native.weaveCount},
        {native.directions, native.directionCount},
    };
    // All lists are checked before the first row of any is read, so a bad count in the last list
    // stops the copy before it begins.
    for (const auto& [rows, count] : lists) {
        if (count < 0 || count > kMaxEngineOptions) {
            throw invalidEngineOptions();
        }
    }
    for (const auto& [rows, count] : lists) {
        // A null pointer with count 0 is an empty list and is accepted; null with count 3 is
        // refused.
        if (count > 0 && rows == nullptr) {
            throw invalidEngineOptions();
        }
    }
    // The members are filled by position. The four lists have the same type, so two of them
    // swapped would still compile.
    return records::NativePrintEngineOptions{
        copyOptions(native.inputSlots, native.inputSlotCount),
        copyOptions(native.dithers, native.ditherCount),
        copyOptions(native.weaves, native.weaveCount),
        copyOptions(native.directions, native.directionCount),
        readFlag(native.featherSupported),
    };
}

}  // namespace

// The engine fills the block with texts of its own. They are first copied into the records and
// then given back one by one through freeString, the opposite of an apply, whose texts the
// application allocates and frees.
records::PrintSettings RipFfiWrapper::getSettings() {
    RipController* controller = _ensureController();
    RipFfi& ffi = *_ffi;
    NativeBlock<RipPrintSettings> block;
    ffi.controllerGetSettings(controller, block.get());
    return readThenRelease([&] { return settingsFromNative(*block); },
                           [&] {
                               forEachTextSlot(*block, [&](char*& text) {
                                   // Empty slots are skipped, and each pointer is cleared as it is
                                   // handed over, so no slot keeps a freed text.
                                   if (text != nullptr) {
                                       ffi.freeString(std::exchange(text, nullptr));
                                   }
                               });
                           });
}

// The result is only ever true; a refused apply leaves as an exception built from the engine's
// error text. The block and its texts live until the method is left, so the engine can read them
// throughout the call.
bool RipFfiWrapper::applySettings(const records::PrintSettings& settings) {
    RipController* controller = _ensureController();
    AppSettingsBlock block;
    settingsToNative(settings, *block.get());
    NativeTextSlot error(*_ffi);
    // Here 0 is success, unlike the bool calls of this class, where false is the refusal.
    if (_ffi->controllerSetSettings(controller, block.get(), error.get()) != 0) {
        throw statusError(error.take(), QStringLiteral("native apply settings failed"));
    }
    return true;
}

// Takes no settings, so changes the caller has not yet passed to applySettings are not seen by
// this call.
bool RipFfiWrapper::saveSettings() {
    RipController* controller = _ensureController();
    return _ffi->controllerSaveSettings(controller);
}

QString RipFfiWrapper::presetCompatibilityError() {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->controllerPresetCompatibilityError(controller));
}

bool RipFfiWrapper::presetSelectionCompatible() {
    RipController* controller = _ensureController();
    return _ffi->controllerPresetSelectionCompatible(controller);
}

int RipFfiWrapper::printCopies() {
    RipController* controller = _ensureController();
    return _ffi->controllerPrintCopies(controller);
}

void RipFfiWrapper::setPrintCopies(int copies) {
    RipController* controller = _ensureController();
    // Nothing comes back from the engine here; printCopies reads the number it holds.
    _ffi->controllerSetPrintCopies(controller, copies);
}

QString RipFfiWrapper::settingsLevel() {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->controllerSettingsLevel(controller));
}

bool RipFfiWrapper::printerSetupRequired() {
    RipController* controller = _ensureController();
    return _ffi->controllerPrinterSetupRequired(controller);
}

bool RipFfiWrapper::currentPrinterProfileIsSystem() {
    RipController* controller = _ensureController();
    return _ffi->controllerCurrentPrinterProfileIsSystem(controller);
}

QString RipFfiWrapper::printerProfileName() {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->controllerPrinterProfileName(controller));
}

QList<records::OptionItem> RipFfiWrapper::getResolutionOptions() {
    // The controller is obtained first, and only then is `_ffi` dereferenced; the other list
    // getters keep the same order.
    RipController* controller = _ensureController();
    return getOptionList(*_ffi, controller, &RipFfi::controllerGetResolutionOptions);
}

QList<records::OptionItem> RipFfiWrapper::getDriverOptions() {
    RipController* controller = _ensureController();
    return getOptionList(*_ffi, controller, &RipFfi::controllerGetDriverOptions);
}

QList<records::OptionItem> RipFfiWrapper::getLayerOrderOptions() {
    RipController* controller = _ensureController();
    return getOptionList(*_ffi, controller, &RipFfi::controllerGetLayerOrderOptions);
}

QList<records::OptionItem> RipFfiWrapper::getPrinterProfileOptions() {
    RipController* controller = _ensureController();
    return getOptionList(*_ffi, controller, &RipFfi::controllerGetPrinterProfileOptions);
}

QList<records::OptionItem> RipFfiWrapper::getSystemPrinterProfileOptions() {
    RipController* controller = _ensureController();
    return getOptionList(*_ffi, controller, &RipFfi::controllerGetSystemPrinterProfileOptions);
}

QList<records::PrinterInfo> RipFfiWrapper::enumeratePrinters() {
    RipController* controller = _ensureController();
    RipFfi& ffi = *_ffi;
    const NativeBlock<RipPrinterInfo*> out;
    const int count = ffi.controllerEnumeratePrinters(controller, out.get());
    return copyRows(
        *out, count, "printer list",
        [&ffi](RipPrinterInfo* rows, int n) { ffi.freePrinterArray(rows, n); },
        [](const RipPrinterInfo&, int) { return records::PrinterInfo{}; });
}

records::NativePrintEngineOptions RipFfiWrapper::getPrintEngineOptions(const QString& printerRef,
                                                                       const QString& resolution) {
    RipController* controller = _ensureController();
    RipFfi& ffi = *_ffi;
    // Both texts are separate copies that stay alive until the method returns, across the engine
    // call and the reading of its answer.
    const NativeUtf8 ref(printerRef);
    const NativeUtf8 wanted(resolution);
    NativeBlock<RipPrintEngineOptions> block;
    NativeTextSlot error(ffi);
    // The slot's text, if any, is released by the slot; a refused block holds nothing to release.
    if (!ffi.controllerGetPrintEngineOptions(controller, ref.get(), wanted.get(), block.get(),
                                             error.get())) {
        throw refusalError(error.peek(), QStringLiteral("Print engine option load failed."));
    }
    // The result is a full copy and points to none of the engine's rows, so the lists can be freed
    // once it is built. One call frees all four lists of the block, where getSettings has to
    // release text by text.
    return readThenRelease([&] { return copyNativePrintEngineOptions(*block); },
                           [&] { ffi.freePrintEngineOptions(block.get()); });
}

}  // namespace vesk::ffi
