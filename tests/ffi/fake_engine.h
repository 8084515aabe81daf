// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// An engine made of C functions defined in the test, bound through the injected symbol lookup.
// It counts lookups and calls, hands out tracked texts and checks that each is released once.

#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>

#include "abi/rip_ffi_types.h"
#include "ffi/rip_ffi_wrapper.h"

namespace vesk::test {

// The address of a C function the fake engine hands out by name.
template <typename Function>
void* symbolAddress(Function* function) {
    return std::bit_cast<void*>(function);
}

class FakeEngine {
public:
    FakeEngine();
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;
    ~FakeEngine();

    static FakeEngine& current();

    // A loader over this engine's functions; the executable path decides full path or bare name.
    ffi::RipLibraryLoader loader(QString executablePath = {});
    ffi::SymbolLookup lookup();
    // Adds functions a test defines for its area, replacing any of the same name. Lookups find
    // them like the engine's own, so `missing`, `lookups` and bound wrappers cover them too.
    void define(const std::map<std::string, void*>& symbols);

    // A tracked malloc'd copy of the bytes (which need not be valid UTF-8).
    char* handOut(const std::string& bytes);
    char* handOut(const std::optional<std::string>& bytes) {
        return bytes ? handOut(*bytes) : nullptr;
    }
    std::size_t outstandingTexts() const { return _outstanding.size(); }
    static RipController* handle(int n);

    // What the engine answers.
    int abiVersion = 34;
    std::int32_t structCount = 16;
    std::vector<std::uint32_t> structSizes = {24,  32, 32, 80, 48,  64, 56, 120,
                                              352, 48, 64, 40, 480, 96, 32, 56};
    std::set<std::string> missing;
    std::uint64_t nextCreateId = 1;
    // Default: done at once with handle(1).
    std::function<std::int32_t(std::uint64_t, RipController**, char**)> pollCreate;
    std::int32_t readinessCode = 3;
    std::optional<std::string> readinessError;
    std::optional<std::string> status;
    std::map<std::string, std::optional<std::string>> preferences;
    bool busy = true;
    double progressPercent = 42.5;
    // Printing and maintenance: every start and setter answers `printAnswer`.
    std::optional<std::string> printAnswer = std::string();
    std::optional<std::string> defaultFileName;
    // Handed out whole, then emptied, by rip_take_print_timing_log (null while empty).
    std::string timingLog;
    int maintenanceActions = 0;
    bool timedMaintenanceAnswer = false;
    double timedCleaningHours = 0;

    // What the engine saw.
    std::vector<QString> openedPaths;
    std::map<std::string, int> lookups;
    std::map<std::string, int> calls;
    std::vector<std::vector<std::string>> createRoots;
    std::vector<std::uint64_t> cancelled;
    std::vector<RipController*> destroyed;
    std::vector<RipRuntimeReadinessCallback> registrations;
    std::map<std::string, std::string> stored;
    // Printing and maintenance calls in order, with their argument ("save_prn /out/a.prn").
    std::vector<std::string> outputCalls;
    int badFrees = 0;

private:
    std::map<std::string, void*> _symbols;
    std::set<char*> _outstanding;
    friend void releaseText(char* text);
};

}  // namespace vesk::test
