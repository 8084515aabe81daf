// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The 400 ms project-state poll over the fake engine: a tick with nothing changed, which must
// read only the dirty flag and the revision and notify no one, and a full poll after the
// revision moved. Built with the tests, run by hand:
//   build/test/tests/bin/app_state_poll_benchmark
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "fake_engine.h"
#include "fake_settings_sync.h"
#include "ffi/rip_ffi_wrapper.h"
#include "model_engine.h"
#include "models/app_state.h"
#include "support/coro_test.h"
#include "support/fake_scheduler.h"

using namespace vesk;
using namespace std::chrono_literals;
using models::AppState;

namespace {

constexpr const char* kFastPath[] = {"rip_project_is_dirty", "rip_project_revision"};

// An initialised state over the fake engine, listened to by one counting listener.
struct Bench {
    Bench() {
        test::drive(scheduler, wrapper.initialize());
        test::drive(scheduler, state.initialize("/res", "/user", "/cache", std::nullopt));
        QObject::connect(&state, &core::Observable::changed, [this] { ++notifications; });
    }
    ~Bench() { state.dispose(); }

    // Moves the clock, untimed, to 1 ms before the next status tick that no readiness poll
    // shares, so the timed millisecond runs the status tick alone.
    void approachTick(benchmark::State& timing) {
        timing.PauseTiming();
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.now());
        auto due = (now / AppState::kStatusPollInterval + 1) * AppState::kStatusPollInterval;
        while ((due % AppState::kReadinessPollInterval).count() == 0) {
            due += AppState::kStatusPollInterval;
        }
        scheduler.advance(due - now - 1ms);
        engine.calls.clear();
        timing.ResumeTiming();
    }

    int projectReads() const {
        int reads = 0;
        for (const auto& [name, count] : engine.calls) {
            reads += name.rfind("rip_project_", 0) == 0 ? count : 0;
        }
        return reads;
    }

    test::FakeEngine engine;
    test::ModelEngine model{engine};
    test::FakeScheduler scheduler;
    ffi::RipFfiWrapper wrapper{scheduler, nullptr, engine.loader()};
    test::FakeSettingsSync settings;
    AppState state{scheduler, wrapper, settings, std::nullopt};
    int notifications = 0;
};

void BM_StatePollTickUnchanged(benchmark::State& timing) {
    Bench bench;
    bench.notifications = 0;
    int projectReads = 0;
    int fastReads = 0;
    for (auto _ : timing) {
        (void)_;
        bench.approachTick(timing);
        bench.scheduler.advance(1ms);
        projectReads += bench.projectReads();
        for (const char* name : kFastPath) {
            fastReads += bench.engine.calls[name];
        }
    }
    const auto ticks = double(timing.iterations());
    timing.counters["project_reads_per_tick"] = projectReads / ticks;
    timing.counters["notifications"] = bench.notifications;
    if (bench.notifications != 0 || projectReads != fastReads || fastReads != 2 * ticks) {
        timing.SkipWithError("an unchanged tick notified or read more than the fast path");
    }
}
BENCHMARK(BM_StatePollTickUnchanged)->Unit(benchmark::kMicrosecond);

void BM_StatePollFull(benchmark::State& timing) {
    Bench bench;
    for (auto _ : timing) {
        (void)_;
        bench.approachTick(timing);
        ++bench.model.revision;
        bench.scheduler.advance(1ms);
    }
    timing.counters["project_reads_per_tick"] = bench.projectReads();
}
BENCHMARK(BM_StatePollFull)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
