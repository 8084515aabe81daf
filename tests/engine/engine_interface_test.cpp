// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <type_traits>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>

#include "engine_fixture.h"
#include "synthetic_files.h"

using namespace vesk;
using test::EngineTest;

namespace {

// Calls a function with a null or zero for every argument, releasing a returned text.
template <typename Result, typename... Args, typename Function>
void callNulls(const Function& function, ffi::RipFfi& engine) {
    // The result type picks the branch at compile time: a void result cannot be stored, and a
    // char* is a text the engine allocated, which has to go back through its own freeString.
    // Args{} makes a null of a pointer and a zero of a number.
    if constexpr (std::is_same_v<Result, char*>) {
        engine.freeString(function(Args{}...));
    } else if constexpr (std::is_void_v<Result>) {
        function(Args{}...);
    } else {
        // The value itself is not checked: the test passes when the call comes back at all.
        [[maybe_unused]] const Result result = function(Args{}...);
    }
}

// Two overloads, one for the table's wrapper and one for a plain function pointer, deduce the
// result and argument types from the binding. callNulls cannot deduce them from its Function
// parameter, so they are spelled out for it.
template <typename Result, typename... Args>
void callWithNulls(const ffi::RipFfiFunction<Result(Args...)>& function, ffi::RipFfi& engine) {
    callNulls<Result, Args...>(function, engine);
}

template <typename Result, typename... Args>
void callWithNulls(Result (*function)(Args...), ffi::RipFfi& engine) {
    callNulls<Result, Args...>(function, engine);
}

}  // namespace

// The version is asked for twice around a change of the environment: the second answer shows that
// the variable is looked up at the call, not fixed when the library was opened.
TEST_F(EngineTest, ReportsItsInterfaceVersionAndStructureSizes) {
    EXPECT_EQ(engine().abiVersion(), 34);
    environment.set("VESK_ENGINE_ABI_VERSION", "33");
    EXPECT_EQ(engine().abiVersion(), 33);

    // At most the capacity is written; the count is always 16.
    std::uint32_t sizes[4] = {0, 0, 0, 7};
    // With a capacity of 3 the fourth entry has to keep its 7, which shows that nothing is written
    // past the capacity.
    EXPECT_EQ(engine().abiStructSizes(sizes, 3), 16);
    EXPECT_EQ(sizes[0], 24u);
    EXPECT_EQ(sizes[2], 32u);
    EXPECT_EQ(sizes[3], 7u);
    EXPECT_EQ(engine().abiStructSizes(nullptr, 16), 16);
}

TEST_F(EngineTest, EveryFunctionToleratesNullArguments) {
// The included list expands to one call for each function it names, so a function added to the
// list is tested without a change here.
#define RIP_FFI_FUNCTION(number, Result, cName, binding, params) \
    callWithNulls(engine().binding, engine());
#include "abi/rip_ffi_functions.inc"
#undef RIP_FFI_FUNCTION
// An optional function may be missing from the library, leaving its binding null; the assertion
// ends the test before a null pointer is called.
#define RIP_FFI_OPTIONAL_FUNCTION(Result, cName, binding, params) \
    ASSERT_NE(engine().binding, nullptr);                         \
    callWithNulls(engine().binding, engine());
#include "abi/rip_ffi_optional_functions.inc"
#undef RIP_FFI_OPTIONAL_FUNCTION
}

TEST_F(EngineTest, FunctionsOfLaterWorkAnswerInTheirFailureForm) {
    RipController* controller = createController();
    EXPECT_TRUE(takeText(engine().controllerPrintPrn(controller)).startsWith("error: "));
    EXPECT_EQ(takeText(engine().controllerPollDocumentLoad(controller)),
              "error: No document is loading.");

    char* error = nullptr;
    RipPrintSettings settings{};
    EXPECT_NE(engine().controllerSetSettings(controller, &settings, &error), 0);
    EXPECT_FALSE(takeText(error).isEmpty());

    // The pointer and the count start as values the engine must overwrite, so the null and 0 found
    // afterwards can only come from the call. The pointer is never read through.
    RipPresetItem* rows = reinterpret_cast<RipPresetItem*>(&settings);
    std::int32_t count = 5;
    // takeText has already freed the earlier message; without the reset, a call that left the
    // pointer alone would have it freed a second time.
    error = nullptr;
    EXPECT_NE(engine().controllerGetPresets(controller, 0, nullptr, &rows, &count, &error), 0);
    EXPECT_EQ(rows, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(takeText(error).isEmpty());

    RipOptionItem* options = nullptr;
    EXPECT_EQ(engine().controllerGetResolutionOptions(controller, &options), 0);
    EXPECT_EQ(options, nullptr);
    engine().controllerDestroy(controller);
}

TEST_F(EngineTest, StatusBusyAndProgressStartIdle) {
    RipController* controller = createController();
    EXPECT_EQ(takeText(engine().controllerGetStatus(controller)), "");
    EXPECT_FALSE(engine().controllerIsBusy(controller));
    EXPECT_EQ(engine().controllerPrintProgressPercent(controller), 0.0);
    engine().controllerDestroy(controller);
}

// Both controllers get the same roots, and the first is destroyed before the second is created, so
// the values read back have to come from what was kept on disk.
TEST_F(EngineTest, PreferencesAreKeptInTheUserRootForTheNextController) {
    RipController* first = createController();
    EXPECT_EQ(takeText(engine().controllerThemeMode(first)), "system");
    EXPECT_EQ(takeText(engine().controllerLanguage(first)), "system");
    EXPECT_EQ(takeText(engine().controllerUnitSystem(first)), "");
    QByteArray dark = "dark", language = "zh-TW", imperial = "imperial";
    engine().controllerSetThemeMode(first, dark.data());
    engine().controllerSetLanguage(first, language.data());
    engine().controllerSetUnitSystem(first, imperial.data());
    engine().controllerDestroy(first);

    RipController* second = createController();
    EXPECT_EQ(takeText(engine().controllerThemeMode(second)), "dark");
    EXPECT_EQ(takeText(engine().controllerLanguage(second)), "zh-TW");
    EXPECT_EQ(takeText(engine().controllerUnitSystem(second)), "imperial");
    engine().controllerDestroy(second);
}

// Preferences take a few lines: a file far larger, or no regular file, is none the engine kept,
// and the next controller starts from the defaults instead of reading it.
TEST_F(EngineTest, APreferencesFileThatIsNoneOfOursIsPassedOver) {
    const QString file = QString::fromUtf8(user) + "/preferences.txt";
    // No controller has run yet in this test, so the folder has to be made before a file can be
    // put into it.
    ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(user)));
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"far larger",
         [&] {
             QFile out(file);
             ASSERT_TRUE(out.open(QIODevice::WriteOnly));
             // The file opens with a valid setting, so a theme of "system" shows that the whole
             // file was passed over, not just the 2 MiB of filler after this line.
             out.write("theme_mode=dark\n");
             out.write(QByteArray(2 << 20, 'x'));
         }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        // mkfifo fails on a path that exists, so the file of the case before has to go first.
        // Opening a pipe that has no writer for reading would block, and the controller would
        // never be created.
        QFile::remove(file);
        make();
        RipController* controller = createController();
        EXPECT_EQ(takeText(engine().controllerThemeMode(controller)), "system");
        engine().controllerDestroy(controller);
    }
}

// A text the application hands in is taken as it is or refused, never stored to come back
// changed.
TEST_F(EngineTest, HandedInTextsThatCannotBeKeptAsTheyAreAreRefused) {
    RipController* controller = createController();
    QByteArray broken = "Po\xC3\x28ster";  // a lead byte without its continuation
    // Valid UTF-8, but the preferences are kept one to a line, so a line break inside a value
    // could not be read back as it was.
    QByteArray twoLines = "dark\nlight";
    EXPECT_EQ(takeText(engine().projectNew(controller, broken.data())),
              "error: The text handed in is not valid UTF-8.");
    EXPECT_EQ(takeText(engine().projectName(controller)), "Untitled");
    EXPECT_EQ(takeText(engine().controllerImportFile(controller, broken.data())),
              "error: The text handed in is not valid UTF-8.");
    // The setters are not asked for an error here; a refusal shows in the defaults still being
    // there when the values are read back.
    engine().controllerSetThemeMode(controller, broken.data());
    engine().controllerSetLanguage(controller, twoLines.data());
    EXPECT_EQ(takeText(engine().controllerThemeMode(controller)), "system");
    EXPECT_EQ(takeText(engine().controllerLanguage(controller)), "system");
    engine().controllerDestroy(controller);
}

// The project limits are engine settings: each knob lowers its limit for the next controller.
TEST_F(EngineTest, TheProjectLimitsFollowTheirKnobs) {
    // 64 by 32 is 2048 pixels, above the limit of 1000 in the second case.
    QByteArray artwork = QByteArray::fromStdString(
        test::writeFlatPng((roots.path() + "/grey.png").toStdString(), 64, 32).string());
    const struct {
        const char* knob;
        const char* value;
        const char* refusal;
    } cases[] = {
        {"VESK_ENGINE_MAX_PROJECT_PAGES", "1", "2 pages are more than the 1"},
        {"VESK_ENGINE_MAX_ARTWORK_PIXELS", "1000", "has 2048 pixels"},
        {"VESK_ENGINE_MAX_PROJECT_BYTES", "100", "more than the 100 a project may have"},
    };
    for (const auto& [knob, value, refusal] : cases) {
        // Set before the controller is created, since a controller takes its limits from the
        // settings it starts with.
        environment.set(knob, value);
        RipController* controller = createController();
        const QString first = takeText(engine().controllerImportFile(controller, artwork.data()));
        // The page limit of 1 lets the first import through and is only passed by the second. The
        // other limits can refuse the first one already, so the refusal is looked for in both
        // answers together.
        const QString second = takeText(engine().controllerImportFile(controller, artwork.data()));
        EXPECT_TRUE((first + second).contains(refusal))
            << knob << ": " << first.toStdString() << " / " << second.toStdString();
        engine().controllerDestroy(controller);
        // Taken back so that the next case meets its own limit alone.
        environment.set(knob, std::nullopt);
    }
}
