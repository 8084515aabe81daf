// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>
#include <vector>
#include <zip.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "engine_fixture.h"
#include "synthetic_files.h"

using namespace vesk;
using test::EngineTest;

namespace {

constexpr std::int32_t kFailed = -1;
constexpr std::int32_t kPending = 0;
constexpr std::int32_t kDone = 1;
constexpr std::int32_t kReady = 3;
constexpr std::int32_t kDegraded = 4;

// What the readiness callback saw: the code at each call and whether it ran off the main thread.
struct Observer {
    static void callback(void* userData) {
        auto* self = static_cast<Observer*>(userData);
        const std::int32_t code = engine->controllerRuntimeReadiness(self->controller);
        const std::lock_guard lock(self->mutex);
        self->codes.push_back(code);
        self->offMainThread = self->offMainThread && std::this_thread::get_id() != self->mainThread;
    }

    std::vector<std::int32_t> seen() {
        const std::lock_guard lock(mutex);
        return codes;
    }

    static inline ffi::RipFfi* engine = nullptr;
    RipController* controller = nullptr;
    std::thread::id mainThread = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<std::int32_t> codes;
    bool offMainThread = true;
};

}  // namespace

class EngineCreationTest : public EngineTest {
protected:
    std::uint64_t begin() {
        const std::uint64_t id =
            engine().controllerCreateWithRootsAsync(resource.data(), user.data(), cache.data());
        EXPECT_NE(id, 0u);
        return id;
    }

    // Polls until the request concludes.
    std::int32_t conclude(std::uint64_t id, RipController*& controller, QString& error) {
        std::int32_t answer = kPending;
        eventually([&] {
            char* text = nullptr;
            answer = engine().controllerPollCreate(id, &controller, &text);
            error = takeText(text);
            return answer != kPending;
        });
        return answer;
    }
};

TEST_F(EngineCreationTest, APendingRequestWritesNothingAndADoneOneHandsOverOnce) {
    environment.set("VESK_ENGINE_CREATE_DELAY_MS", "150");
    const std::uint64_t id = begin();
    auto* const untouched = reinterpret_cast<RipController*>(0x1);
    RipController* controller = untouched;
    char* error = nullptr;
    EXPECT_EQ(engine().controllerPollCreate(id, &controller, &error), kPending);
    EXPECT_EQ(controller, untouched);
    EXPECT_EQ(error, nullptr);

    QString text;
    controller = nullptr;
    ASSERT_EQ(conclude(id, controller, text), kDone);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(QFileInfo(QString::fromUtf8(user)).isDir());
    EXPECT_TRUE(QFileInfo(QString::fromUtf8(cache)).isDir());

    RipController* again = nullptr;
    EXPECT_EQ(engine().controllerPollCreate(id, &again, &error), kFailed);
    EXPECT_EQ(again, nullptr);
    EXPECT_FALSE(takeText(error).isEmpty());
    engine().controllerDestroy(controller);
}

// The application never polls a request it cancelled, so the engine must not wait for a poll
// to join the request's thread: an unjoined thread keeps its whole stack mapped.
TEST_F(EngineCreationTest, CancelledRequestsLeaveNoThreadStacksBehindWithoutBeingPolled) {
    const auto mappedMiB = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        EXPECT_TRUE(status.open(QIODevice::ReadOnly));
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmSize:")) {
                return line.mid(7).trimmed().split(' ').first().toLongLong() / 1024;
            }
        }
        return -1LL;
    };
    environment.set("VESK_ENGINE_CREATE_DELAY_MS", "60000");
    engine();  // the engine and the libraries it links are mapped before the count starts
    const auto before = mappedMiB();
    constexpr int kRequests = 64;  // 8 MiB of stack each while unjoined
    for (int i = 0; i < kRequests; ++i) {
        engine().controllerCancelCreate(begin());
    }
    EXPECT_TRUE(eventually([&] {
        engine().controllerCancelCreate(0);  // any later call joins what has returned
        return mappedMiB() - before < kRequests * 8 / 4;
    })) << mappedMiB() - before
        << " MiB still mapped";
}

TEST_F(EngineCreationTest, CancelledUnknownAndFailedRequestsAnswerWithAFailure) {
    environment.set("VESK_ENGINE_CREATE_DELAY_MS", "60000");
    const std::uint64_t id = begin();
    engine().controllerCancelCreate(id);
    RipController* controller = nullptr;
    QString error;
    EXPECT_EQ(conclude(id, controller, error), kFailed);
    EXPECT_EQ(error, "Controller creation was cancelled.");
    EXPECT_EQ(conclude(id + 1000, controller, error), kFailed);
    EXPECT_EQ(error, "Unknown controller creation request.");

    environment.set("VESK_ENGINE_CREATE_DELAY_MS", "0");
    QFile blocker(QString::fromUtf8(user));  // a file where the user folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(conclude(begin(), controller, error), kFailed);
    EXPECT_TRUE(error.contains("user root folder")) << error.toStdString();
    EXPECT_EQ(controller, nullptr);
    EXPECT_EQ(engine().controllerCreateWithRoots(resource.data(), user.data(), cache.data()),
              nullptr);
}

class EngineReadinessTest : public EngineTest {
protected:
    void SetUp() override { Observer::engine = &engine(); }

    RipController* start(const char* readiness) {
        environment.set("VESK_ENGINE_READINESS", readiness);
        RipController* controller = createController();
        observer.controller = controller;
        engine().controllerOnRuntimeReadinessChanged(controller, &Observer::callback, &observer);
        engine().controllerInitialize(controller);
        return controller;
    }

    std::int32_t readiness(RipController* controller) {
        return engine().controllerRuntimeReadiness(controller);
    }

    Observer observer;
};

TEST_F(EngineReadinessTest, MovesThroughItsStepsToReadyCallingBackFromItsOwnThread) {
    RipController* controller = start("5");
    ASSERT_TRUE(eventually([&] { return readiness(controller) == kReady; }));
    ASSERT_TRUE(eventually([&] { return observer.seen().size() == 3; }));
    EXPECT_EQ(observer.seen(), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_TRUE(observer.offMainThread);
    EXPECT_EQ(takeText(engine().controllerRuntimeReadinessError(controller)), "");
    engine().controllerDestroy(controller);
}

TEST_F(EngineReadinessTest, ADegradedStartCarriesATextAndARetryRunsTheStepsAgain) {
    RipController* controller = start("degraded,5");
    ASSERT_TRUE(eventually([&] { return readiness(controller) == kDegraded; }));
    EXPECT_EQ(takeText(engine().controllerRuntimeReadinessError(controller)),
              "Driver catalogue could not be loaded.");

    engine().controllerRetryRuntimeInitialization(controller);
    ASSERT_TRUE(eventually([&] { return observer.seen().size() == 7; }));
    EXPECT_EQ(observer.seen(), (std::vector<std::int32_t>{1, 2, 4, 0, 1, 2, 4}));
    EXPECT_EQ(readiness(controller), kDegraded);
    engine().controllerDestroy(controller);
}

TEST_F(EngineReadinessTest, AStuckStartNeverLeavesTheDriverCatalogue) {
    RipController* controller = start("stuck,5");
    ASSERT_TRUE(eventually([&] { return readiness(controller) == 2; }));
    QTest::qWait(100);
    EXPECT_EQ(readiness(controller), 2);
    engine().controllerDestroy(controller);  // joins the thread that is waiting
}

TEST_F(EngineReadinessTest, UnregisteringWaitsForACallInFlightAndNoneRunsAfter) {
    struct Slow {
        static void callback(void* userData) {
            auto* self = static_cast<Slow*>(userData);
            self->entered = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            self->left = true;
            ++self->calls;
        }
        std::atomic<bool> entered{false};
        std::atomic<bool> left{false};
        std::atomic<int> calls{0};
    } slow;
    environment.set("VESK_ENGINE_READINESS", "5");
    RipController* controller = createController();
    engine().controllerOnRuntimeReadinessChanged(controller, &Slow::callback, &slow);
    engine().controllerInitialize(controller);
    ASSERT_TRUE(eventually([&] { return slow.entered.load(); }));

    engine().controllerOnRuntimeReadinessChanged(controller, nullptr, nullptr);
    EXPECT_TRUE(slow.left);
    const int calls = slow.calls;
    engine().controllerRetryRuntimeInitialization(controller);
    QTest::qWait(100);
    EXPECT_EQ(slow.calls, calls);
    engine().controllerDestroy(controller);
}

namespace {

// A project file of two pages whose artworks each take seconds to decode: 30000 × 30000 grey
// pixels in under a megabyte.
QByteArray writeSlowProject(const QString& folder) {
    const std::string pageIds[] = {"1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f",
                                   "2d3e4f5a-6b7c-4d8e-9f0a-1b2c3d4e5f60"};
    const std::filesystem::path artwork =
        test::writeFlatPng((folder + "/big.png").toStdString(), 30000, 30000);
    std::string manifest =
        "format = 1\nid = \"0b5e7a8c-52f4-4c1e-9d7a-3f1c2b6e8a90\"\nname = \"big\"\n";
    for (const std::string& pageId : pageIds) {
        manifest += "[[pages]]\nid = \"" + pageId +
                    "\"\nname = \"big\"\nformat = \"png\"\nwidth = 30000\n"
                    "height = 30000\nartwork = \"artwork/" +
                    pageId + ".png\"\n";
    }
    QByteArray file = (folder + "/big.veskstudio").toUtf8();
    int error = 0;
    zip_t* zip = zip_open(file.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_file_add(zip, "project.toml", zip_source_buffer(zip, manifest.data(), manifest.size(), 0),
                 0);
    for (const std::string& pageId : pageIds) {
        const zip_int64_t entry = zip_file_add(zip, ("artwork/" + pageId + ".png").c_str(),
                                               zip_source_file(zip, artwork.c_str(), 0, -1), 0);
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(entry), ZIP_CM_STORE, 0);
    }
    EXPECT_EQ(zip_close(zip), 0);
    return file;
}

// The processor time on `clock` (a thread's, or every thread's of this process): what a wait
// costs in work, which a loaded machine stretches far less than it stretches the wait itself.
// Nothing when the clock's thread has ended.
std::optional<std::chrono::microseconds> cpuTime(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

std::chrono::milliseconds processCpuTime() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        *cpuTime(CLOCK_PROCESS_CPUTIME_ID));
}

}  // namespace

// A load stops within moments of the controller's end, also in the middle of a page. Left to
// run, either load costs many seconds of processor time (the open about 12, the import about
// 60, poppler's open of a damaged PDF of a gigabyte, which reads all of it, over 30); stopped, a
// few hundred milliseconds for each page being made (an import makes several side by side, and each
// ends the step it is in). The processor time the destruction takes tells the two apart on a loaded
// machine too, where its length in wall time grows with the load (5.5 s was seen with every core
// busy); the wall-time limit is there for an engine that stops working but waits.
TEST_F(EngineTest, DestroyingTheControllerEndsALongLoadWithinMoments) {
    using std::chrono::milliseconds;
    environment.set("VESK_ENGINE_READINESS", "0");
    const QString folder = roots.path() + "/files";
    ASSERT_TRUE(QDir().mkpath(folder));
    QByteArray project = writeSlowProject(folder);
    // Two pages that each take seconds to render and store.
    QByteArray pdf = QByteArray::fromStdString(
        test::writePdf((folder + "/posters.pdf").toStdString(), 2, 4000, 4000).string());
    // A PDF's first line and nothing else, as large as artwork may be (sparse).
    QByteArray damaged = (folder + "/damaged.pdf").toUtf8();
    {
        QFile file(QString::fromUtf8(damaged));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
        ASSERT_TRUE(file.resize(std::int64_t{1} << 30));
    }

    const std::vector<std::pair<const char*, std::function<char*(RipController*)>>> loads = {
        {"open", [&](RipController* c) { return engine().projectBeginOpen(c, project.data()); }},
        {"PDF import",
         [&](RipController* c) { return engine().controllerBeginPdfImport(c, pdf.data()); }},
        {"damaged PDF's open",
         [&](RipController* c) { return engine().controllerBeginPdfImport(c, damaged.data()); }},
    };
    for (const auto& [name, begin] : loads) {
        RipController* controller = createController();
        engine().controllerInitialize(controller);
        ASSERT_TRUE(
            eventually([&] { return engine().controllerRuntimeReadiness(controller) == kReady; }));
        // Under way: the load has spent a few hundred milliseconds of processor time, which a
        // busy machine stretches in wall time but not in processor time.
        const milliseconds cpuAtBegin = processCpuTime();
        ASSERT_EQ(takeText(begin(controller)), "") << name;
        ASSERT_TRUE(eventually([&] { return processCpuTime() - cpuAtBegin >= milliseconds(300); }))
            << name;
        char* early = engine().controllerPollDocumentLoad(controller);
        ASSERT_EQ(early, nullptr) << name << " ended first: " << takeText(early).toStdString();

        const auto wallBefore = std::chrono::steady_clock::now();
        const milliseconds cpuBefore = processCpuTime();
        engine().controllerDestroy(controller);
        const milliseconds cpu = processCpuTime() - cpuBefore;
        const auto wall = std::chrono::steady_clock::now() - wallBefore;
        EXPECT_LT(cpu, milliseconds(4000)) << name;
        EXPECT_LT(wall, milliseconds(15000)) << name;
    }
}

// An import runs on the caller's thread. Destroying the controller from another thread stops it
// and waits for it: nothing of the controller is in use once the destruction has returned. Left
// to run, the import costs seconds of processor time (3.6 s were seen); stopped, moments. The
// processor time the destruction takes tells the two apart also where load stretches its wall
// time. The call's end and its return to the caller are two events: a loaded machine may run the
// destruction to its end between them, so the importing thread's own processor time shows what
// it still did once the destruction had returned, which is only that return. (A call the
// destruction did not wait for would also end on the freed controller, which the sanitizers
// report.)
TEST_F(EngineTest, DestroyingTheControllerStopsAnImportOnAnotherThreadAndWaitsForIt) {
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    const QString folder = roots.path() + "/files";
    ASSERT_TRUE(QDir().mkpath(folder));
    // Seconds to decode whole.
    const QByteArray big = QByteArray::fromStdString(
        test::writeFlatPng((folder + "/big.png").toStdString(), 30000, 30000).string());
    RipController* controller = createController();
    std::atomic<bool> returned{false};
    std::optional<microseconds> cpuAtReturn;
    char* answered = nullptr;
    std::thread importing([&] {
        answered = engine().controllerImportFile(controller, const_cast<char*>(big.data()));
        cpuAtReturn = cpuTime(CLOCK_THREAD_CPUTIME_ID);
        returned = true;
    });
    clockid_t importClock{};
    const bool clockKnown = pthread_getcpuclockid(importing.native_handle(), &importClock) == 0;
    EXPECT_TRUE(clockKnown);
    // The artwork's copy in the work folder: the import is under way.
    const QString work = QString::fromUtf8(cache) + "/work";
    const auto copied = [&] {
        for (const QFileInfo& session :
             QDir(work).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (!QDir(session.filePath()).entryList({"*.png"}, QDir::Files).isEmpty()) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(eventually(copied, 120000));
    EXPECT_FALSE(returned.load()) << "the import ended first";

    const milliseconds cpuBefore = processCpuTime();
    engine().controllerDestroy(controller);
    const std::optional<microseconds> cpuAtDestroyed =
        returned || !clockKnown ? std::nullopt : cpuTime(importClock);
    const milliseconds cpu = processCpuTime() - cpuBefore;
    importing.join();
    const QString answer = takeText(answered);
    if (cpuAtDestroyed) {
        ASSERT_TRUE(cpuAtReturn);
        EXPECT_LT(*cpuAtReturn - *cpuAtDestroyed, milliseconds(10))
            << "the destruction returned while the import still ran";
    }
    EXPECT_LT(cpu, milliseconds(1500)) << "the import was stopped, not waited out";
    EXPECT_TRUE(answer.startsWith("error: ")) << answer.toStdString();
    EXPECT_TRUE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// No thread to start is a failure the engine answers with, never an exception into C.
TEST_F(EngineTest, AThreadThatCannotStartIsAFailureNotAnException) {
    environment.set("VESK_ENGINE_READINESS", "0");
    environment.set("VESK_ENGINE_THREAD_START", "fail");
    RipController* controller = createController();
    EXPECT_NO_THROW(engine().controllerInitialize(controller));
    EXPECT_EQ(engine().controllerRuntimeReadiness(controller), kDegraded);
    EXPECT_TRUE(takeText(engine().controllerRuntimeReadinessError(controller))
                    .startsWith("The print worker could not be started: "));
    EXPECT_EQ(engine().controllerCreateWithRootsAsync(resource.data(), user.data(), cache.data()),
              0u);
    QByteArray pdf = QByteArray::fromStdString(
        test::writePdf((roots.path() + "/one.pdf").toStdString(), 1).string());
    EXPECT_EQ(takeText(engine().controllerBeginPdfImport(controller, pdf.data())),
              "error: Unable to start PDF import.");

    // Nothing was left half started: with threads again, both run.
    environment.set("VESK_ENGINE_THREAD_START", std::nullopt);
    engine().controllerRetryRuntimeInitialization(controller);
    EXPECT_TRUE(
        eventually([&] { return engine().controllerRuntimeReadiness(controller) == kReady; }));
    ASSERT_EQ(takeText(engine().controllerBeginPdfImport(controller, pdf.data())), "");
    QString loaded;
    EXPECT_TRUE(eventually([&] {
        char* text = engine().controllerPollDocumentLoad(controller);
        loaded = takeText(text);
        return text != nullptr;
    }));
    EXPECT_EQ(loaded, "");
    engine().controllerDestroy(controller);
}
