// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "fake_engine.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>

#include "core/errors.h"

namespace vesk::test {

namespace {

// The entry points are plain C functions that cannot capture an object, so they find their fake
// through this pointer. The constructor sets it and the destructor clears it.
FakeEngine* g_current = nullptr;

FakeEngine& fake() {
    return FakeEngine::current();
}

void count(const char* name) {
    ++fake().calls[name];
}

// Leaves calls alone, unlike output. The text is a fresh copy that the caller gives back through
// rip_free_string.
char* preference(const char* key) {
    return fake().handOut(fake().preferences[key]);
}

// A null value is noted as "<null>", which tells it apart from an empty string.
void store(const char* key, const char* value) {
    fake().stored[key] = value ? value : "<null>";
}

// One printing or maintenance call: noted with its argument, answered with printAnswer.
char* output(const char* name, const char* argument) {
    // The count goes by the full symbol name, the log by the short one: save_prn with /tmp/a.prn
    // counts rip_controller_save_prn and logs "save_prn /tmp/a.prn". A null argument logs the name
    // alone.
    count((std::string("rip_controller_") + name).c_str());
    fake().outputCalls.push_back(std::string(name) + (argument ? std::string(" ") + argument : ""));
    return fake().handOut(fake().printAnswer);
}

// A start of a print or maintenance job, which makes the newest job.
}  // namespace

// Stands behind rip_free_string. Erasing from _outstanding first shows whether the pointer came
// from handOut and is still out; anything else, null included, is counted in badFrees and not
// freed, since a second free could corrupt the heap.
void releaseText(char* text) {
    FakeEngine& engine = fake();
    ++engine.calls["rip_free_string"];
    if (engine._outstanding.erase(text) == 0) {
        ++engine.badFrees;  // never handed out, or released twice
        return;
    }
    std::free(text);
}

FakeEngine::FakeEngine() {
    // Checked before g_current is touched: a constructor that throws runs no destructor, so the
    // first fake stays current.
    if (g_current != nullptr) {
        throw std::logic_error("one fake engine at a time");
    }
    g_current = this;
    // By default the first poll already succeeds with handle 1 and leaves the error pointer
    // untouched.
    pollCreate = [](std::uint64_t, RipController** controller, char**) {
        *controller = handle(1);
        return 1;
    };
    // The unary plus turns a captureless lambda into a function pointer. The lambdas read their
    // answers from fake() when called, so a value changed after the lookup still takes effect.
    _symbols = {
        {"rip_ffi_abi_version", symbolAddress(+[]() -> int {
             count("rip_ffi_abi_version");
             return fake().abiVersion;
         })},
        {"rip_ffi_abi_struct_sizes",
         symbolAddress(+[](std::uint32_t* sizes, std::int32_t capacity) {
             count("rip_ffi_abi_struct_sizes");
             // Stops at capacity, while the return value is structCount whatever was written: with
             // three sizes and a capacity of two, two are written.
             for (std::size_t i = 0; i < fake().structSizes.size() && i < std::size_t(capacity);
                  ++i) {
                 sizes[i] = fake().structSizes[i];
             }
             return fake().structCount;
         })},
        {"rip_controller_create_with_roots_async",
         symbolAddress(+[](char* resource, char* user, char* cache) -> std::uint64_t {
             count("rip_controller_create_with_roots_async");
             fake().createRoots.push_back({resource, user, cache});
             // The post-increment gives each create its own id: from 7, this call returns 7 and
             // the next one 8.
             return fake().nextCreateId++;
         })},
        {"rip_controller_poll_create",
         symbolAddress(+[](std::uint64_t id, RipController** controller, char** error) {
             count("rip_controller_poll_create");
             return fake().pollCreate(id, controller, error);
         })},
        {"rip_controller_cancel_create", symbolAddress(+[](std::uint64_t id) {
             count("rip_controller_cancel_create");
             fake().cancelled.push_back(id);
         })},
        {"rip_controller_destroy", symbolAddress(+[](RipController* controller) {
             count("rip_controller_destroy");
             // Only recorded, as handles point into a static array and own nothing; a second
             // destroy shows up as a second entry.
             fake().destroyed.push_back(controller);
         })},
        {"rip_controller_runtime_readiness", symbolAddress(+[](RipController*) {
             count("rip_controller_runtime_readiness");
             return fake().readinessCode;
         })},
        {"rip_controller_runtime_readiness_error", symbolAddress(+[](RipController*) {
             count("rip_controller_runtime_readiness_error");
             return fake().handOut(fake().readinessError);
         })},
        {"rip_controller_retry_runtime_initialization", symbolAddress(+[](RipController*) {
             count("rip_controller_retry_runtime_initialization");
         })},
        {"rip_controller_on_runtime_readiness_changed",
         symbolAddress(+[](RipController*, RipRuntimeReadinessCallback callback, void* userData) {
             count("rip_controller_on_runtime_readiness_changed");
             // A registration with other user data fails the running test but is still recorded.
             EXPECT_EQ(userData, nullptr);
             fake().registrations.push_back(callback);
         })},
        {"rip_controller_get_status", symbolAddress(+[](RipController*) {
             count("rip_controller_get_status");
             return fake().handOut(fake().status);
         })},
        {"rip_controller_is_busy", symbolAddress(+[](RipController*) {
             count("rip_controller_is_busy");
             return fake().busy;
         })},
        {"rip_controller_print_progress_percent", symbolAddress(+[](RipController*) {
             count("rip_controller_print_progress_percent");
             return fake().progressPercent;
         })},
        {"rip_controller_print_prn",
         symbolAddress(+[](RipController*) { return output("print_prn", nullptr); })},
        {"rip_controller_save_prn",
         symbolAddress(+[](RipController*, char* path) { return output("save_prn", path); })},
        {"rip_controller_run_maintenance", symbolAddress(+[](RipController*, char* action) {
             return output("run_maintenance", action);
         })},
        {"rip_controller_set_timed_cleaning_hours",
         symbolAddress(+[](RipController*, double hours) {
             // std::to_string writes a double with six decimals, so 2.5 hours are logged as
             // "set_timed_cleaning_hours 2.500000".
             return output("set_timed_cleaning_hours", std::to_string(hours).c_str());
         })},
        {"rip_controller_set_auto_head_clean_white_area_mm2",
         symbolAddress(+[](RipController*, std::int32_t area) {
             return output("set_auto_head_clean_white_area_mm2", std::to_string(area).c_str());
         })},
        {"rip_controller_default_prn_file_name", symbolAddress(+[](RipController*) {
             count("rip_controller_default_prn_file_name");
             return fake().handOut(fake().defaultFileName);
         })},
        {"rip_take_print_timing_log", symbolAddress(+[]() -> char* {
             count("rip_take_print_timing_log");
             fake().outputCalls.push_back("take_print_timing_log");
             // The exchange empties timingLog as it reads it, so a second call returns null until
             // the log is filled again.
             std::string text = std::exchange(fake().timingLog, {});
             return text.empty() ? nullptr : fake().handOut(text);
         })},
        {"rip_controller_maintenance_actions", symbolAddress(+[](RipController*) {
             count("rip_controller_maintenance_actions");
             return fake().maintenanceActions;
         })},
        {"rip_controller_check_timed_maintenance", symbolAddress(+[](RipController*) {
             count("rip_controller_check_timed_maintenance");
             return fake().timedMaintenanceAnswer;
         })},
        {"rip_controller_timed_cleaning_hours", symbolAddress(+[](RipController*) {
             count("rip_controller_timed_cleaning_hours");
             return fake().timedCleaningHours;
         })},
        {"rip_controller_theme_mode",
         symbolAddress(+[](RipController*) { return preference("theme"); })},
        {"rip_controller_language",
         symbolAddress(+[](RipController*) { return preference("language"); })},
        {"rip_controller_unit_system",
         symbolAddress(+[](RipController*) { return preference("unit"); })},
        {"rip_controller_set_theme_mode",
         symbolAddress(+[](RipController*, char* value) { store("theme", value); })},
        {"rip_controller_set_language",
         symbolAddress(+[](RipController*, char* value) { store("language", value); })},
        {"rip_controller_set_unit_system",
         symbolAddress(+[](RipController*, char* value) { store("unit", value); })},
        {"rip_free_string", symbolAddress(&releaseText)},
    };
}

FakeEngine::~FakeEngine() {
    // Texts that were not given back are freed here, without being reported.
    for (char* text : _outstanding) {
        std::free(text);
    }
    g_current = nullptr;
}

FakeEngine& FakeEngine::current() {
    if (g_current == nullptr) {
        throw std::logic_error("no fake engine");
    }
    return *g_current;
}

// The returned function holds this, so it must not be called after the fake is gone.
ffi::SymbolLookup FakeEngine::lookup() {
    return [this](const char* name) -> void* {
        // Counted before the check, so a failed lookup counts too. A name in missing hides a
        // symbol even though it is defined.
        ++lookups[name];
        const auto it = _symbols.find(name);
        if (it == _symbols.end() || missing.count(name) != 0) {
            throw core::NativeLibraryError(QStringLiteral("fake: undefined symbol: %1").arg(name));
        }
        return it->second;
    };
}

ffi::RipLibraryLoader FakeEngine::loader(QString executablePath) {
    return ffi::RipLibraryLoader{
        [executablePath] { return executablePath; },
        [this](const QString& path) {
            // No library is opened: the path is noted and whatever it names is answered with this
            // fake's symbols.
            openedPaths.push_back(path);
            return lookup();
        },
    };
}

// Replaces a symbol of the same name or adds a new one. A pointer looked up earlier still leads to
// the old function.
void FakeEngine::define(const std::map<std::string, void*>& symbols) {
    for (const auto& [name, function] : symbols) {
        _symbols[name] = function;
    }
}

// Uses malloc to match the std::free in releaseText and the destructor. The extra byte is the
// terminator: "ok" takes 3 bytes and an empty text 1, so an empty answer is still a pointer to
// give back.
char* FakeEngine::handOut(const std::string& bytes) {
    auto* text = static_cast<char*>(std::malloc(bytes.size() + 1));
    std::memcpy(text, bytes.c_str(), bytes.size() + 1);
    _outstanding.insert(text);
    return text;
}

// A distinct address for each n from 0 to 15, good for comparing only: no RipController lives
// there, so it must not be dereferenced. The array is static, so the same n gives the same handle
// in a later fake.
RipController* FakeEngine::handle(int n) {
    static char handles[16];
    return reinterpret_cast<RipController*>(&handles[n]);
}

}  // namespace vesk::test
