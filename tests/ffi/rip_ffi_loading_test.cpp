// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/errors.h"
#include "ffi/dynamic_library.h"
#include "ffi/rip_ffi_bindings.h"
#include "ffi/rip_ffi_wrapper.h"
#include "ffi_test_support.h"
#include "support/thrown.h"

using namespace vesk;
using vesk::test::WrapperTest;

namespace {

// The event names of a successful start, in order and without their details.
const QStringList kBindingTrace = {"ffi.library.open.begin", "ffi.library.open.complete",
                                   "ffi.symbol_binding.complete"};

// Returns the failure's text, or an empty string when initialization succeeds. The wrapper is
// passed in because several tests replace the fixture's own.
QString initializeError(test::FakeScheduler& scheduler, ffi::RipFfiWrapper& wrapper) {
    const auto outcome = test::drive(scheduler, wrapper.initialize());
    EXPECT_TRUE(outcome->done);
    return outcome->error ? outcome->errorText() : QString();
}

}  // namespace

using LibraryLoadingTest = WrapperTest;

TEST_F(LibraryLoadingTest, OpensTheLibraryBesideTheExecutableByFullPath) {
    QTemporaryDir install;
    ASSERT_TRUE(QDir(install.path()).mkpath("bin") && QDir(install.path()).mkpath("lib"));
    const QString library = install.path() + "/lib/libvesk_rip_ffi.so";
    // An empty file is enough: its existence decides the path, and the fake loader records that
    // path without loading the file.
    QFile(library).open(QIODevice::WriteOnly);
    // The executable's path comes with the loader, so the wrapper has to be rebuilt. From
    // <install>/bin/vesk-studio the library is expected at <install>/lib.
    wrapper = std::make_unique<ffi::RipFfiWrapper>(
        scheduler, nullptr, engine.loader(install.path() + "/bin/vesk-studio"));

    initialize();

    EXPECT_EQ(engine.openedPaths, std::vector<QString>{library});
    EXPECT_EQ(log.events(), kBindingTrace);
    EXPECT_EQ(log.events(3).first(), "ffi.library.open.begin | " + library);
    // Start-up resolves the two interface functions and looks for the optional one.
    const std::map<std::string, int> lookups = {{"rip_ffi_abi_version", 1},
                                                {"rip_ffi_abi_struct_sizes", 1},
                                                {"rip_controller_begin_import", 1}};
    EXPECT_EQ(engine.lookups, lookups);
}

TEST_F(LibraryLoadingTest, FallsBackToTheBareNameForTheLoadersSearch) {
    // Nothing exists beside this executable, so the plain file name is handed on and the system's
    // loader searches its own paths.
    wrapper = std::make_unique<ffi::RipFfiWrapper>(scheduler, nullptr,
                                                   engine.loader("/nowhere/bin/vesk-studio"));
    initialize();
    EXPECT_EQ(engine.openedPaths, std::vector<QString>{"libvesk_rip_ffi.so"});
    EXPECT_EQ(log.events(3).first(), "ffi.library.open.begin | libvesk_rip_ffi.so");
}

TEST_F(LibraryLoadingTest, AnotherInterfaceVersionIsRefusedBeforeAnyBinding) {
    engine.abiVersion = 33;

    EXPECT_EQ(initializeError(scheduler, *wrapper),
              "Unsupported operation: Vesk Studio native ABI 33 is incompatible; expected ABI 34.");
    // The version is checked before the structure sizes, so the size function must not even have
    // been looked up.
    EXPECT_EQ(engine.lookups.count("rip_ffi_abi_struct_sizes"), 0u);
    EXPECT_EQ(log.events(), (QStringList{"ffi.library.open.begin", "ffi.library.open.complete",
                                         "ffi.initialize.failed"}));
    EXPECT_TRUE(log.lastLine("ffi.initialize.failed")
                    .contains(" | error=Unsupported operation: Vesk Studio native ABI 33"));
    // A refused library leaves the wrapper without anything to call, even though the file itself
    // was opened.
    EXPECT_THROW(wrapper->status(), core::StateError);
}

TEST_F(LibraryLoadingTest, StructureSizeDifferencesFailWithTheFirstDifferingIndex) {
    struct Case {
        std::int32_t count;
        std::map<int, std::uint32_t> changed;
        QString error;
    };
    // The number of entries is checked first, then the sizes in index order. In the second case
    // indexes 5 and 12 both differ and only 5 is reported. The largest 32-bit value shows that
    // native sizes are printed as unsigned, not as -1.
    const std::vector<Case> cases = {
        {17, {}, "Bad state: Native FFI ABI layout descriptor has 17 entries; expected 16."},
        {16,
         {{5, 63}, {12, 1}},
         "Bad state: Native FFI struct layout mismatch at index 5: app=64, native=63."},
        {16,
         {{7, 4294967295u}},
         "Bad state: Native FFI struct layout mismatch at index 7: app=120, native=4294967295."},
    };
    const std::vector<std::uint32_t> sizes = engine.structSizes;
    for (const Case& c : cases) {
        engine.structCount = c.count;
        // Restored in each round, or the changes of one case would still be there in the next.
        engine.structSizes = sizes;
        for (const auto& [index, size] : c.changed) {
            engine.structSizes[index] = size;
        }
        EXPECT_EQ(initializeError(scheduler, *wrapper), c.error);
        EXPECT_EQ(log.events().last(), "ffi.initialize.failed");
        EXPECT_TRUE(log.lastLine("ffi.initialize.failed").contains("| error=" + c.error + " | #0"));
    }
    // Counted over all cases together: none of them may get as far as a completed binding.
    EXPECT_EQ(log.events().count("ffi.symbol_binding.complete"), 0);
}

TEST_F(LibraryLoadingTest, LoaderAndSymbolErrorsReachTheCallerUnchanged) {
    wrapper = std::make_unique<ffi::RipFfiWrapper>(
        scheduler, nullptr,
        ffi::RipLibraryLoader{[] { return QString(); },
                              [](const QString&) -> ffi::SymbolLookup {
                                  // Thrown from the loader itself, so the trace ends without an
                                  // open.complete event.
                                  throw core::NativeLibraryError("libvesk_rip_ffi.so: cannot open");
                              }});
    EXPECT_EQ(initializeError(scheduler, *wrapper), "libvesk_rip_ffi.so: cannot open");
    EXPECT_EQ(log.events(), (QStringList{"ffi.library.open.begin", "ffi.initialize.failed"}));

    wrapper = std::make_unique<ffi::RipFfiWrapper>(scheduler, nullptr, engine.loader());
    for (const char* symbol : {"rip_ffi_abi_version", "rip_ffi_abi_struct_sizes"}) {
        // Replaces the set instead of adding to it, so in the second round the version function is
        // found again and the start fails one step later.
        engine.missing = {symbol};
        EXPECT_EQ(initializeError(scheduler, *wrapper),
                  QStringLiteral("fake: undefined symbol: %1").arg(symbol));
    }
}

// Start-up opens the engine on a worker while the window comes up; what the open then answers
// must be what an open on the spot answers: the same library, or the loader's same words.
TEST(DynamicLibraryTest, AnOpenStartedOnAWorkerAnswersAsAnOpenOnTheSpot) {
    // This test opens the real built library, not the fake engine.
    const QString engine = QStringLiteral(VESK_BUILD_ROOT "/lib/libvesk_rip_ffi.so");
    ffi::startOpeningDynamicLibrary(engine);
    const ffi::SymbolLookup preloaded = ffi::openDynamicLibrary(engine);
    const ffi::SymbolLookup onTheSpot = ffi::openDynamicLibrary(engine);
    // The system loader maps a library once per process, so equal addresses show that both lookups
    // reached the same one.
    EXPECT_EQ(preloaded("rip_ffi_abi_version"), onTheSpot("rip_ffi_abi_version"));
    // Calling through the pointer shows that the preloaded library is usable, not merely found.
    EXPECT_EQ(reinterpret_cast<int (*)()>(preloaded("rip_ffi_abi_version"))(),
              ffi::kRipFfiAbiVersion);
    EXPECT_EQ(
        test::thrownText<core::NativeLibraryError>([&] { preloaded("rip_no_such_function"); }),
        test::thrownText<core::NativeLibraryError>([&] { onTheSpot("rip_no_such_function"); }));

    const QString missing = QStringLiteral("/nowhere/libvesk_rip_ffi.so");
    // Taken before any worker is started for this path, so it can serve as the reference for the
    // worker's error.
    const QString spotError =
        test::thrownText<core::NativeLibraryError>([&] { ffi::openDynamicLibrary(missing); });
    // Makes sure the reference holds a real loader message; otherwise two equally wrong texts
    // would pass the comparison below.
    EXPECT_TRUE(spotError.contains("No such file or directory")) << spotError.toStdString();
    ffi::startOpeningDynamicLibrary(missing);
    EXPECT_EQ(test::thrownText<core::NativeLibraryError>([&] { ffi::openDynamicLibrary(missing); }),
              spotError);
}

TEST_F(LibraryLoadingTest, AFailedSecondInitializeKeepsTheEarlierTable) {
    initialize();
    engine.abiVersion = 33;
    EXPECT_FALSE(initializeError(scheduler, *wrapper).isEmpty());
    // The message tells the two states apart: it complains of a missing controller, not of missing
    // bindings, so the first table is still in use.
    EXPECT_EQ(test::thrownMessage<core::StateError>([&] { wrapper->status(); }),
              "Controller not created");
}

TEST(BindingTableTest, ResolvesEachFunctionOnceAtItsFirstCallAndRetriesAFailedLookup) {
    test::FakeEngine engine;
    engine.status = "idle";
    engine.missing = {"rip_controller_is_busy", "rip_controller_begin_import"};
    ffi::RipFfi ffi(engine.lookup());
    // An optional function is looked for once, while the table is built; absent, it stays null.
    EXPECT_EQ(engine.lookups, (std::map<std::string, int>{{"rip_ffi_abi_struct_sizes", 1},
                                                          {"rip_controller_begin_import", 1}}));
    EXPECT_EQ(ffi.controllerBeginImport, nullptr);

    for (int i = 0; i < 2; ++i) {
        // Each status text belongs to the caller and is given back at once, which the count of
        // outstanding texts at the end relies on.
        ffi.freeString(ffi.controllerGetStatus(test::FakeEngine::handle(1)));
        EXPECT_THROW(ffi.controllerIsBusy(test::FakeEngine::handle(1)), core::NativeLibraryError);
    }
    // A function that was found is kept, so two calls cost one lookup. One that was missing is not
    // remembered as missing, so its two calls cost two.
    EXPECT_EQ(engine.lookups["rip_controller_get_status"], 1);
    EXPECT_EQ(engine.lookups["rip_controller_is_busy"], 2);

    engine.missing.clear();
    EXPECT_TRUE(ffi.controllerIsBusy(test::FakeEngine::handle(1)));
    // The third lookup finds the function, without the table having to be rebuilt.
    EXPECT_EQ(engine.lookups["rip_controller_is_busy"], 3);
    EXPECT_EQ(engine.outstandingTexts(), 0u);
}

TEST(AbiPreflightTest, BindsOnlyForTheAcceptedVersion) {
    int binds = 0;
    // Returns its own call count, so the 1 below shows both that it ran and that its result is
    // passed through.
    const auto bind = [&binds] { return ++binds; };
    EXPECT_EQ(ffi::bindAfterRipAbiPreflight(bind, [] { return 34; }), 1);
    // One below, one above and a negative number: the version must match exactly, a newer one is
    // refused as well.
    for (const int version : {33, 35, -1}) {
        EXPECT_EQ(test::thrownMessage<core::UnsupportedError>(
                      [&] { ffi::bindAfterRipAbiPreflight(bind, [version] { return version; }); }),
                  QStringLiteral("Vesk Studio native ABI %1 is incompatible; expected ABI 34.")
                      .arg(version));
    }
    EXPECT_EQ(binds, 1);
}
