// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "main/startup_sequence.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>

#include "core/errors.h"
#include "diagnostics/console_log.h"
#include "diagnostics/trace_log.h"
#include "features/startup/startup_failure_page.h"
#include "features/startup/startup_host.h"
#include "ffi/dynamic_library.h"
#include "l10n/qstring_printer.h"
#include "main/fake_window_control.h"
#include "support/coro_test.h"
#include "support/fake_scheduler.h"

using namespace std::chrono_literals;
using vesk::startup::StartupFailurePage;
using vesk::startup::StartupSequence;

namespace {

// Drives the start-up sequence in fake time with a recording window control, an ICC access whose
// reply the test sets, and a loader for a built or a missing engine library. makeSequence wires
// these into the services and run steps the scheduler until the sequence has ended; the tests then
// read trace events, console lines, window calls and the page the host ended on. Hooks in the
// loader and the engine start take snapshots on the way, because what had been painted or built at
// that moment cannot be told afterwards. The last test checks the choice of the launch project by
// itself.
const QString kExecutable = QStringLiteral(VESK_BUILD_ROOT "/bin/vesk-studio");

class FakeIccFileAccess final : public vesk::startup::IccFileAccess {
public:
    // The list names what could not be restored: two entries appear in the trace as failed=2. The
    // default is an engaged, empty list, so access succeeds with no failures.
    std::optional<QStringList> reply = QStringList();  // none: the host call fails
    QCoro::Task<QStringList> restoreRememberedAccess() override {
        if (!reply) {
            // Thrown inside a coroutine, so it reaches the sequence through the awaited task. The
            // trace shows it as PlatformException(channel-error, no host).
            throw vesk::core::PlatformException("channel-error", "no host");
        }
        co_return *reply;
    }
};

class StartupSequenceTest : public testing::Test {
protected:
    // The built stand-in engine, found beside bin/ as the application finds it.
    static vesk::ffi::RipLibraryLoader builtEngine() {
        // The path of the built application is given instead of the running test program's, whose
        // own folder need not have the engine beside it.
        return {[] { return kExecutable; }, &vesk::ffi::openDynamicLibrary};
    }
    // A loader whose library is not there, failing with the loader's own words.
    static vesk::ffi::RipLibraryLoader missingEngine() {
        return {[] { return QString("/nowhere/bin/vesk-studio"); },
                [](const QString& name) -> vesk::ffi::SymbolLookup {
                    // The lambda only throws, so its return type is spelled out above; it would
                    // otherwise be deduced as void. The message begins with the name that was
                    // asked for, which is how the failure test can expect it to start with
                    // libvesk_rip_ffi.so.
                    throw vesk::core::NativeLibraryError(
                        name + ": cannot open shared object file: No such file or directory");
                }};
    }

    // Counts the paints of the start-up host's spinner page, whichever comes to be.
    struct SpinnerPaints final : QObject {
        // The filter sits on the application because the spinner page does not exist yet when the
        // fixture is built. It sees the events of every object in the main thread, hence the name
        // check below.
        SpinnerPaints() { QCoreApplication::instance()->installEventFilter(this); }
        ~SpinnerPaints() override { QCoreApplication::instance()->removeEventFilter(this); }
        bool eventFilter(QObject* watched, QEvent* event) override {
            // The condition adds 1 or 0, so only paints of objects whose name starts with
            // "startup-" count.
            count += event->type() == QEvent::Paint &&
                     watched->objectName().startsWith(QLatin1String("startup-"));
            // Returning true would swallow the event, and no widget would be painted at all.
            return false;
        }
        int count = 0;
    };

    // The built engine, noting what had been painted and built when it was opened.
    vesk::ffi::RipLibraryLoader builtEngineNoted() {
        vesk::ffi::RipLibraryLoader loader = builtEngine();
        // Replaces only the opening step and keeps the executable path. The snapshot is taken
        // before the real open, and a further attempt under another name would overwrite it.
        loader.open = [this](const QString& name) {
            spinnerPaintsAtOpen = spinnerPaints.count;
            rootBuiltAtOpen = rootBuilt;
            return vesk::ffi::openDynamicLibrary(name);
        };
        return loader;
    }

    // The fixture owns the sequence and the caller gets a reference, valid until TearDown or the
    // next call. The services point at the fixture's scheduler, control and ICC access, so these
    // must outlive it.
    StartupSequence& makeSequence(vesk::ffi::RipLibraryLoader loader) {
        vesk::startup::StartupServices services;
        services.scheduler = &scheduler;
        services.windowControl = &control;
        services.iccFileAccess = &icc;
        services.libraryLoader = std::move(loader);
        services.buildRoot = [this](vesk::ffi::RipFfiWrapper&,
                                    const std::optional<QString>& launch) -> QWidget* {
            // Read when the root is built, so a test can set it before or after makeSequence. The
            // throw comes before rootBuilt is set, which leaves it false on failure.
            if (rootFails) {
                throw vesk::core::StateError("no root");
            }
            launchSeen = launch;
            rootBuilt = true;
            // Made without a parent, and the fixture keeps no pointer to it, so ownership goes to
            // the receiver. Tests recognise it by its object name.
            auto* root = new QLabel("root");
            root->setObjectName("root");
            return root;
        };
        services.reportStartupError = [this](std::exception_ptr error) {
            reported << vesk::core::errorText(error);
        };
        // Copies the events and the paint count at this instant, since both go on growing while
        // the run continues.
        services.startEngine = [this] {
            eventsAtEngineStart = log.events();
            spinnerPaintsAtEngineStart = spinnerPaints.count;
        };
        ownedSequence = std::make_unique<StartupSequence>(*window, std::move(services));
        return *ownedSequence;
    }

    // Runs the sequence to its end in steps of fake time.
    void run(StartupSequence& sequence, QStringList arguments = {}) {
        const auto outcome = vesk::test::drive(scheduler, sequence.run(std::move(arguments)), 50ms);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test's own
        // checks still run afterwards.
        ASSERT_TRUE(outcome->done);
        ASSERT_FALSE(outcome->error) << outcome->errorText().toStdString();
        // Steps started without waiting end too.
        vesk::test::drive(scheduler, sleep(10s), 50ms);
    }

    // Gives drive a task that ends after the wanted delay, which is how a test lets fake time
    // pass: 10 s in steps of 50 ms is 200 steps.
    QCoro::Task<void> sleep(vesk::core::Duration delay) { co_await scheduler.sleep(delay); }

    void TearDown() override {
        // Waits that outlive the window end with it.
        ownedSequence.reset();
        // The window goes after the sequence, which was built on a reference to it.
        window.reset();
        // Whatever is still queued runs now, while the scheduler, the control and the other
        // members are alive.
        QCoreApplication::processEvents();
    }

    QStringList eventsFrom(const QString& first) const {
        const QStringList all = log.events();
        // Starts at the first occurrence. If the event never came, indexOf gives -1 and mid
        // returns the full list, so the comparison fails with the whole trace in view.
        return all.mid(all.indexOf(first));
    }

    vesk::test::TraceLog log;
    vesk::test::ConsoleLog console;
    vesk::test::FakeScheduler scheduler;
    vesk::test::FakeWindowControl control;
    FakeIccFileAccess icc;
    // Held by pointer so that TearDown can end it before the other members. It is declared before
    // ownedSequence, so the default order of destruction would also end the sequence first.
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    std::unique_ptr<StartupSequence> ownedSequence;
    bool rootFails = false;
    bool rootBuilt = false;
    SpinnerPaints spinnerPaints;
    // Empty means the library was never opened, which a plain count of 0 could not tell from
    // opening before any paint.
    std::optional<int> spinnerPaintsAtOpen;
    std::optional<bool> rootBuiltAtOpen;
    std::optional<QStringList> eventsAtEngineStart;
    std::optional<int> spinnerPaintsAtEngineStart;
    std::optional<QString> launchSeen;
    QStringList reported;
};

TEST_F(StartupSequenceTest, StartsInTheWindowAndShowsTheRoot) {
    icc.reply = QStringList{"/a.icc", "/b.icc"};
    QTemporaryDir folder;
    const QString project = folder.filePath("A.VESKSTUDIO");
    // Leaves an empty file behind: the temporary QFile closes it at the end of the statement.
    // Existence and suffix are enough to be picked.
    QFile(project).open(QIODevice::WriteOnly);
    // The host program shows its window once the entry has returned.
    window->show();
    StartupSequence& sequence = makeSequence(builtEngine());
    // The flag and the missing file must be passed over, so launchSeen is the third argument,
    // whose suffix is in capitals.
    run(sequence, {"--flag", folder.filePath("missing.veskstudio"), project});

    EXPECT_EQ(sequence.host()->result()->objectName(), "root");
    EXPECT_EQ(window->centralWidget(), sequence.host());
    EXPECT_EQ(launchSeen, project);
    // Fields of a trace line are separated by " | "; the third holds the count of failures.
    EXPECT_EQ(log.lastLine("icc_file_access.restore").split(" | ").value(2), "failed=2");
    EXPECT_EQ(
        log.events(),
        (QStringList{"startup.sequence.begin", "startup_host.mounted", "window.initialize.begin",
                     "window.initialize.complete", "window.prepare.begin",
                     "window.prepare.complete", "trevane.first_frame.complete", "window.show.begin",
                     "window.show.complete", "window.focus.begin", "window.focus.complete",
                     "icc_file_access.restore", "ffi.initialize.begin", "ffi.library.open.begin",
                     "ffi.library.open.complete", "ffi.symbol_binding.complete",
                     "ffi.initialize.complete", "startup.root.ready", "startup.root.displayed"}))
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(control.calls.mid(0, 3), (QStringList{"initialize", "waitUntilReadyToShow",
                                                    "setTitleBarStyle(hidden,buttons)"}));
    EXPECT_TRUE(control.calls.contains("setBackgroundColor(#fff7f9fc)"));
    // Nothing may touch the window after the focus, so a title bar change meant for the failure
    // page would show up here.
    EXPECT_EQ(control.calls.mid(control.calls.size() - 2), (QStringList{"show", "focus"}));
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_TRUE(console.starting("Vesk Studio").isEmpty())
        << console.lines().join('\n').toStdString();
}

// The spinner is the window's first frame; the root, whose main screen tells the host it is
// ready, exists only over an engine library that has opened.
TEST_F(StartupSequenceTest, TheSpinnerIsPaintedBeforeTheEngineOpensAndTheRootIsBuiltAfterIt) {
    window->show();
    StartupSequence& sequence = makeSequence(builtEngineNoted());
    run(sequence);

    // Stops the test if the loader never ran, since the next line reads the value.
    ASSERT_TRUE(spinnerPaintsAtOpen.has_value());
    EXPECT_GT(*spinnerPaintsAtOpen, 0) << "the engine opened before the spinner was painted";
    ASSERT_TRUE(rootBuiltAtOpen.has_value());
    EXPECT_FALSE(*rootBuiltAtOpen) << "the root was built before the engine opened";
    EXPECT_EQ(sequence.host()->result()->objectName(), "root");
}

// The loader may start as soon as the spinner is up: giving the window the focus can wait on the
// display server, and the loader runs beside that wait.
TEST_F(StartupSequenceTest, TheEngineStartsLoadingOnceTheWindowIsShownAndBeforeItIsFocused) {
    window->show();
    StartupSequence& sequence = makeSequence(builtEngine());
    run(sequence);

    ASSERT_TRUE(eventsAtEngineStart.has_value());
    // These being the last two events shows that window.focus.begin had not been logged when the
    // engine started.
    EXPECT_EQ(eventsAtEngineStart->mid(eventsAtEngineStart->size() - 2),
              (QStringList{"window.show.begin", "window.show.complete"}));
    // The same hook sets this and eventsAtEngineStart, so the assertion above covers this read
    // too.
    EXPECT_GT(*spinnerPaintsAtEngineStart, 0)
        << "the engine started before the spinner was painted";
    EXPECT_EQ(sequence.host()->result()->objectName(), "root");
}

TEST_F(StartupSequenceTest, AMissingEngineLibraryEndsOnTheFailurePage) {
    // Makes the ICC step fail as well. The trace must still go on to ffi.initialize.begin, so that
    // failure does not stop the start-up.
    icc.reply.reset();
    window->show();
    StartupSequence& sequence = makeSequence(missingEngine());
    run(sequence);

    EXPECT_NE(qobject_cast<StartupFailurePage*>(sequence.host()->result()), nullptr);
    EXPECT_FALSE(rootBuilt) << "no root over a missing engine";
    // A library that does not open logs ffi.initialize.failed twice, while a root that cannot be
    // built logs it once, after ffi.initialize.complete. The root events follow in both cases,
    // because the failure page is shown in the root's place.
    EXPECT_EQ(eventsFrom("icc_file_access.restore.failed"),
              (QStringList{"icc_file_access.restore.failed", "ffi.initialize.begin",
                           "ffi.library.open.begin", "ffi.initialize.failed",
                           "ffi.initialize.failed", "startup.root.ready", "startup.root.displayed",
                           "window.failure_title_bar.begin", "window.failure_title_bar.complete"}))
        << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.lastLine("icc_file_access.restore.failed")
                    .endsWith("error=PlatformException(channel-error, no host)"));
    // The earlier preparation hid the title bar; the failure page brings the normal one back as
    // the last window call.
    EXPECT_EQ(control.calls.last(), "setTitleBarStyle(normal,buttons)");
    const QString loaderError =
        "libvesk_rip_ffi.so: cannot open shared object file: No such file or directory";
    EXPECT_EQ(reported, QStringList{loaderError});
    const QStringList lines = console.starting("Vesk Studio startup failed: ");
    // Must be exactly one line before lines[0] is read.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Vesk Studio startup failed: " + loaderError + "\n#0 "))
        << lines[0].toStdString();
}

TEST_F(StartupSequenceTest, ARootThatCannotBeBuiltEndsOnTheFailurePage) {
    rootFails = true;
    window->show();
    StartupSequence& sequence = makeSequence(builtEngine());
    run(sequence);

    EXPECT_NE(qobject_cast<StartupFailurePage*>(sequence.host()->result()), nullptr);
    // The engine itself opened, so initialisation completes first and the failure comes from
    // building the root.
    EXPECT_EQ(eventsFrom("ffi.initialize.complete"),
              (QStringList{"ffi.initialize.complete", "ffi.initialize.failed", "startup.root.ready",
                           "startup.root.displayed", "window.failure_title_bar.begin",
                           "window.failure_title_bar.complete"}))
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(reported, QStringList{"Bad state: no root"});
}

TEST_F(StartupSequenceTest, AWindowControlThatNeverAnswersDelaysStartUpByAtMost17Seconds) {
    control.answers = false;
    // Nothing shows the window, so no frame comes either.
    StartupSequence& sequence = makeSequence(builtEngine());
    // Called directly rather than through run, which lets another 10 s pass and would spoil the
    // time measured below.
    const auto outcome = vesk::test::drive(scheduler, sequence.run({}), 100ms);
    ASSERT_TRUE(outcome->done);
    // Three steps of 5 s and the first-frame wait of 2 s.
    EXPECT_GE(scheduler.now(), vesk::core::TimePoint(17000ms));
    // The limits add up to 3 x 5 s + 2 s = 17 s; the extra 100 ms allows for one step of the
    // driver.
    EXPECT_LE(scheduler.now(), vesk::core::TimePoint(17100ms));
    EXPECT_EQ(sequence.host()->result()->objectName(), "root");
    const QString prepareFailed = log.lastLine("window.prepare.failed");
    EXPECT_TRUE(prepareFailed.contains(
        "error=TimeoutException: window.prepare did not complete within 5000 ms"))
        << prepareFailed.toStdString();
    EXPECT_EQ(log.lastLine("trevane.first_frame.timeout").split(" | ").value(2),
              "error=TimeoutException: the first frame did not complete within 2000 ms");
    // Each step that was waited for reports its timeout once on the console, and the sequence
    // still reaches the root.
    for (const char* step : {"window.initialize", "window.prepare", "window.show"}) {
        EXPECT_EQ(
            console.starting(QString("Vesk Studio %1 failed: TimeoutException").arg(step)).size(),
            1)
            << step;
    }

    // Answers long after the steps gave up resume nothing: no step completes late.
    vesk::test::drive(scheduler, sleep(5s), 50ms);
    // Set before the late answers, so a step wrongly resumed would have its further calls answered
    // at once and reach its .complete event, which the loop below looks for.
    control.answers = true;
    control.answerLate();
    vesk::test::drive(scheduler, sleep(10s), 50ms);
    for (const QString& event : log.events()) {
        EXPECT_FALSE(event.endsWith(".complete") && event.startsWith("window."))
            << event.toStdString();
    }
    // The focus step times out as well, but the sequence does not wait for it, so its 5 s are not
    // part of the 17.
    EXPECT_TRUE(log.lastLine("window.focus.failed").contains("TimeoutException"));
}

TEST(LaunchProjectPathTest, TakesTheFirstArgumentNamingAnExistingProjectFile) {
    QTemporaryDir folder;
    const QString upper = folder.filePath("A.VESKSTUDIO");
    const QString lower = folder.filePath("b.veskstudio");
    const QString other = folder.filePath("c.txt");
    for (const QString& path : {upper, lower, other}) {
        QFile(path).open(QIODevice::WriteOnly);
    }
    // A folder with the right suffix, to show that the name alone is not enough.
    const QString directory = folder.filePath("d.veskstudio");
    QDir().mkdir(directory);
    struct Case {
        QStringList arguments;
        std::optional<QString> expected;
    };
    // The order of the arguments decides: the first row takes upper and the second takes lower,
    // because each comes first among the existing project files. The text file fails on its
    // suffix, the folder and the missing path in spite of theirs.
    const std::vector<Case> cases = {
        {{other, upper, lower}, upper},
        {{directory, folder.filePath("missing.veskstudio"), lower, upper}, lower},
        {{"--flag", other, directory}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vesk::startup::launchProjectPath(c.arguments), c.expected)
            << c.arguments.join(' ').toStdString();
    }
}

}  // namespace
