// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include <QString>

#include "core/trace_sink.h"

namespace vesk::diagnostics {

// Appends dotted start-up events to the startup log, one line each:
//   <local time> | <event> [| <detail>] [| error=<error text>] [| <stack trace>]
// Recording never fails: a log that cannot be written loses the event.
class StartupTrace {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static void record(const QString& event, const std::optional<QString>& detail = std::nullopt,
                       std::exception_ptr error = nullptr,
                       const std::optional<QString>& stackTrace = std::nullopt);
    // The error with the stack trace it carries (none for errors that carry none).
    static void recordFailure(const QString& event, std::exception_ptr error);

    // $XDG_STATE_HOME/Vesk Studio/startup.log, by default under <home>/.local/state, where home
    // is USERPROFILE, else HOME, else the current folder (empty variables count as unset).
    static QString logPath();
    static QString formatLine(std::chrono::system_clock::time_point time, const QString& event,
                              const std::optional<QString>& detail,
                              const std::optional<QString>& errorText,
                              const std::optional<QString>& stackTrace);
    // Replaces the clock of the time stamps; returns the previous one. Null restores the system
    // clock.
    static Clock setClock(Clock clock);
};

// Carries the trace events of the lower layers into the startup log.
class StartupTraceSink final : public core::TraceSink {
public:
    void record(const QString& event, const std::optional<QString>& detail) override {
        StartupTrace::record(event, detail);
    }
    void recordFailure(const QString& event, std::exception_ptr error) override {
        StartupTrace::recordFailure(event, std::move(error));
    }
};

}  // namespace vesk::diagnostics
