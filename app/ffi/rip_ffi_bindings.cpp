// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/rip_ffi_bindings.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QString>

#include "core/errors.h"

namespace vesk::ffi {

namespace {

// The application's side of the layout contract, written out rather than taken from sizeof of
// the shared header, so a header edit cannot silently agree with itself.
constexpr std::array<std::uint32_t, 16> kExpectedStructSizes = {
    24,   // RipImageData
    32,   // RipPrinterInfo
    32,   // RipOptionItem
    80,   // RipDriverProfile
    48,   // RipSupportedPrinterQueue
    64,   // RipPrinterCreateDraft
    56,   // RipPresetItem
    120,  // RipInkCalibrationDraft
    352,  // RipPresetEditorDraft
    48,   // RipWorkspaceLocalState
    64,   // RipPrintEngineOptions
    40,   // RipRecentProjectItem
    480,  // RipPrintSettings
    96,   // RipJobInfo
    32,   // RipDropSizeFineScanRequest
    56,   // RipDropSizeFineScanOptions
};

// The address of an optional function, null where the engine does not export it.
template <typename Function>
Function optionalFunction(const SymbolLookup& lookup, const char* name) {
    try {
        return std::bit_cast<Function>(resolveSymbol(lookup, name));
    } catch (const core::NativeLibraryError&) {
        return nullptr;
    }
}

struct CFree {
    void operator()(void* block) const noexcept { std::free(block); }
};

}  // namespace

RipFfi::RipFfi(SymbolLookup lookup)
    : _generated(std::make_unique<RipFfiGenerated>(lookup))
#define RIP_FFI_FUNCTION(number, Result, cName, binding, params) \
    , binding(*_generated,                                       \
              [](RipFfiGenerated& generated, auto... args) { return generated.binding(args...); })
#include "abi/rip_ffi_functions.inc"
#undef RIP_FFI_FUNCTION
#define RIP_FFI_OPTIONAL_FUNCTION(Result, cName, binding, params) \
    , binding(optionalFunction<Result(*) params>(lookup, #cName))
#include "abi/rip_ffi_optional_functions.inc"
#undef RIP_FFI_OPTIONAL_FUNCTION
{
    _validateAbiStructSizes();
}

void RipFfi::_validateAbiStructSizes() {
    constexpr auto count = static_cast<std::int32_t>(kExpectedStructSizes.size());
    const std::unique_ptr<std::uint32_t, CFree> descriptor(static_cast<std::uint32_t*>(
        std::calloc(kExpectedStructSizes.size(), sizeof(std::uint32_t))));
    if (!descriptor) {
        throw std::bad_alloc();
    }
    const std::int32_t reported = abiStructSizes(descriptor.get(), count);
    if (reported != count) {
        throw core::StateError(
            QStringLiteral("Native FFI ABI layout descriptor has %1 entries; expected %2.")
                .arg(reported)
                .arg(count));
    }
    for (std::size_t i = 0; i < kExpectedStructSizes.size(); ++i) {
        const std::uint32_t native = descriptor.get()[i];
        if (native != kExpectedStructSizes[i]) {
            throw core::StateError(
                QStringLiteral("Native FFI struct layout mismatch at index %1: app=%2, native=%3.")
                    .arg(i)
                    .arg(kExpectedStructSizes[i])
                    .arg(native));
        }
    }
}

}  // namespace vesk::ffi
