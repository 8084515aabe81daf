// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Printing, print files, print progress, the engine's timing log and printer maintenance.
#include <chrono>

#include <QDebug>
#include <QRegularExpression>

#include "core/errors.h"
#include "ffi/native_memory.h"
#include "ffi/progress_stream_controller.h"
#include "ffi/rip_ffi_bindings.h"
#include "ffi/rip_ffi_wrapper.h"

namespace vesk::ffi {

namespace {

using namespace std::chrono_literals;

constexpr core::Duration kProgressPeriod = 200ms;
// The last reading of a run is taken this long after the first tick that finds the engine idle.
constexpr core::Duration kFinalProgressDelay = 300ms;
constexpr core::Duration kTimingLogPeriod = 100ms;
constexpr core::Duration kFinalTimingLogDelay = 300ms;
// 120'000'000 microseconds are the 120 s named in the warning text; change both together.
constexpr auto kProgressWarningAfter = std::chrono::microseconds(120'000'000);

// Diagnostics for whoever reads the debug output; the operator never sees them.
void consoleLine(const QString& line) {
    qDebug().noquote() << line;
}

}  // namespace

// Runs one output job for printPrn and savePrn. The timing log is emptied before the start, so
// that what is drained afterwards belongs to this run. If the start throws, no poll is started.
QString RipFfiWrapper::_startPrintRun(const std::function<char*(RipController*)>& start) {
    RipController* controller = _ensureController();
    _resetTimingLog();
    char* text = start(controller);
    // Both polls start whatever text came back, and before it is converted, so nothing in the text
    // can keep them from running. After a start that leaves the engine idle they end by
    // themselves.
    startProgressPolling();
    _startTimingLogPolling();
    return _stringToAppAndFree(text);
}

QString RipFfiWrapper::printPrn() {
    return _startPrintRun(
        [this](RipController* controller) { return _ffi->controllerPrintPrn(controller); });
}

QString RipFfiWrapper::savePrn(const QString& outputPath) {
    // Capturing the path by reference holds because _startPrintRun calls the lambda before it
    // returns.
    return _startPrintRun([this, &outputPath](RipController* controller) {
        const NativeUtf8 path(outputPath);
        return _ffi->controllerSavePrn(controller, path.get());
    });
}

QString RipFfiWrapper::defaultOutputFileName() {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->controllerDefaultPrnFileName(controller));
}

// --- Progress ---

void RipFfiWrapper::startProgressPolling() {
    // Also cancels the delayed last reading of the run before.
    _stopProgressPolling();
    // The callbacks keep this number by value. One that belongs to an earlier run finds that
    // _progressRun has moved on and does nothing.
    const std::uint64_t run = ++_progressRun;
    _progressStart = _scheduler.now();
    _progressWarned = false;
    _progressTimer = _scheduler.every(kProgressPeriod, [this, run] { _progressTick(run); });
}

// Leaves _progressRun as it is, so the last reading that _progressTick schedules after this call
// still passes its run check.
void RipFfiWrapper::_stopProgressPolling() {
    _progressTimer.cancel();
    _finalProgressTimer.cancel();
}

void RipFfiWrapper::_progressTick(std::uint64_t run) {
    if (run != _progressRun || !_ffi || _controller == nullptr) {
        return;
    }
    // Busy is read before the percentage: if the engine finishes between the two calls, the tick
    // still counts as busy and another one follows, so the end is not missed.
    const bool busy = _ffi->controllerIsBusy(_controller);
    _progressController->add(_ffi->controllerPrintProgressPercent(_controller));
    if (!busy) {
        _stopProgressPolling();
        // Must come after the stop above, which cancels this timer too; the other way round the
        // last reading would be lost.
        _finalProgressTimer = _scheduler.after(kFinalProgressDelay, [this, run] {
            _finalProgressTimer = {};
            if (run == _progressRun && _ffi && _controller != nullptr) {
                _progressController->add(_ffi->controllerPrintProgressPercent(_controller));
            }
        });
        return;
    }
    // Warns once per run and goes on polling. With exact 200 ms ticks, tick 600 falls on 120.0 s
    // and stays silent, and tick 601 at 120.2 s warns.
    if (!_progressWarned && _scheduler.now() - _progressStart > kProgressWarningAfter) {
        _progressWarned = true;
        consoleLine(QStringLiteral(
            "Print progress polling is still active after 120s; waiting for native completion."));
    }
}

// --- Timing log ---

void RipFfiWrapper::_startTimingLogPolling() {
    _stopTimingLogPolling();
    const std::uint64_t run = ++_timingLogRun;
    // Starting from idle makes a first busy tick count as a change, which drains the log, and a
    // first idle tick count as no change, which ends the poll.
    _timingLogLastBusy = false;
    _timingLogTimer = _scheduler.every(kTimingLogPeriod, [this, run] { _timingLogTick(run); });
    // Prints what the engine logged during the start itself without waiting for a change of busy.
    _drainTimingLog();
}

void RipFfiWrapper::_stopTimingLogPolling() {
    _timingLogTimer.cancel();
    _finalTimingLogTimer.cancel();
}

// Drains only when busy changes, not on each tick. For the readings busy, busy, idle it drains at
// the first and the third, then once more after kFinalTimingLogDelay.
void RipFfiWrapper::_timingLogTick(std::uint64_t run) {
    if (run != _timingLogRun) {
        return;
    }
    if (!_ffi || _controller == nullptr) {
        _stopTimingLogPolling();
        return;
    }
    const bool busy = _ffi->controllerIsBusy(_controller);
    // No change means either still working, so wait for the next tick, or still idle, so there is
    // nothing left to follow.
    if (busy == _timingLogLastBusy) {
        if (!busy) {
            _stopTimingLogPolling();
        }
        return;
    }
    _timingLogLastBusy = busy;
    _drainTimingLog();
    if (!busy) {
        // The last drain belongs to this run alone: the next output run's start, a stop or a
        // disposal cancels it, so it can neither cut a newer run's log short nor outlive the
        // wrapper.
        _timingLogTimer.cancel();
        _finalTimingLogTimer = _scheduler.after(kFinalTimingLogDelay, [this, run] {
            if (run == _timingLogRun) {
                _drainTimingLog();
                _stopTimingLogPolling();
            }
        });
    }
}

// With discard the text is still taken and freed, only not printed. A failure to read the log ends
// as a console line, so it breaks off neither a print start nor a timer tick.
void RipFfiWrapper::_drainTimingLog(bool discard) {
    if (!_ffi) {
        return;
    }
    try {
        const QString text = _stringToAppAndFree(_ffi->takePrintTimingLog());
        if (discard || text.isEmpty()) {
            return;
        }
        // Accepts both line endings; "a\r\nb\n" splits into "a", "b" and an empty rest, which is
        // skipped below.
        static const QRegularExpression lineEnd(QStringLiteral("\\r?\\n"));
        for (const QString& line : text.split(lineEnd)) {
            if (!line.isEmpty()) {
                consoleLine(line);
            }
        }
    } catch (...) {
        consoleLine(QStringLiteral("_drainTimingLog failed: ") +
                    core::errorText(std::current_exception()));
    }
}

void RipFfiWrapper::_resetTimingLog() {
    _stopTimingLogPolling();
    _drainTimingLog(true);
}

// --- Maintenance ---

int RipFfiWrapper::maintenanceActions() {
    // Asking does not go through _ensureController: without a controller the answer is 0 and the
    // engine is not called.
    if (!_ffi || _controller == nullptr) {
        return 0;
    }
    return _ffi->controllerMaintenanceActions(_controller);
}

bool RipFfiWrapper::checkTimedMaintenance() {
    // Not while the progress poll still follows an output run: the cleaning's start would restart
    // the poll and drop the run's last readings of busy, progress and status.
    if (!_ffi || _controller == nullptr || _progressTimer.isActive()) {
        return false;
    }
    const bool started = _ffi->controllerCheckTimedMaintenance(_controller);
    // The poll is started only for a cleaning that really began; otherwise there is no run to
    // follow.
    if (started) {
        startProgressPolling();
    }
    return started;
}

double RipFfiWrapper::timedCleaningHours() {
    if (!_ffi || _controller == nullptr) {
        return 0.0;
    }
    return _ffi->controllerTimedCleaningHours(_controller);
}

QString RipFfiWrapper::setTimedCleaningHours(double hours) {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->controllerSetTimedCleaningHours(controller, hours));
}

QString RipFfiWrapper::setAutoHeadCleanWhiteAreaMM2(int areaMM2) {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(
        _ffi->controllerSetAutoHeadCleanWhiteAreaMm2(controller, static_cast<int32_t>(areaMM2)));
}

QString RipFfiWrapper::runMaintenance(const QString& action) {
    RipController* controller = _ensureController();
    const NativeUtf8 name(action);
    QString text = _stringToAppAndFree(_ffi->controllerRunMaintenance(controller, name.get()));
    // Polls progress whatever the text says, but not the timing log, which only output runs
    // follow. A progress poll already running is replaced.
    startProgressPolling();
    return text;
}

}  // namespace vesk::ffi
