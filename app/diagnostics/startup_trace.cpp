// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "diagnostics/startup_trace.h"

#include <mutex>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "core/errors.h"
#include "diagnostics/state_folder.h"

namespace vesk::diagnostics {

namespace {

// Appends start-up events to a log file and swallows every failure on the way. record() takes the
// time from the replaceable clock, has formatLine() build the text and appends it; recordFailure()
// first extracts the error's stack trace and then goes through record(). One mutex guards both the
// clock and the append, so lines from several threads do not mix. Mutex and clock are
// function-local statics, created on first use, so an event may be recorded before other globals
// are set up.
std::mutex& traceMutex() {
    static std::mutex mutex;
    return mutex;
}

StartupTrace::Clock& clockSlot() {
    static StartupTrace::Clock clock;
    return clock;
}

QString timeStamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
    // Rounds down for times before 1970 too, which plain division would round towards zero. For -1
    // the result is -1 ms and 999 extra microseconds, so the remainder stays within 0 to 999.
    const auto millis = micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
    const auto extraMicros = micros - millis * 1000;
    QString stamp = QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime)
                        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Three more digits follow the milliseconds only when needed: 1234567 microseconds end in
    // .234567, while 1234000 end in .234.
    if (extraMicros != 0) {
        stamp += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    }
    return stamp;
}

}  // namespace

QString StartupTrace::logPath() {
    return stateFolder() + QStringLiteral("/startup.log");
}

QString StartupTrace::formatLine(std::chrono::system_clock::time_point time, const QString& event,
                                 const std::optional<QString>& detail,
                                 const std::optional<QString>& errorText,
                                 const std::optional<QString>& stackTrace) {
    // Absent parts leave no gap: an event with only an error gives time, event and error=. A
    // detail that is present but empty still takes up a field.
    QStringList fields{timeStamp(time), event};
    if (detail) {
        fields << *detail;
    }
    if (errorText) {
        fields << QStringLiteral("error=") + *errorText;
    }
    if (stackTrace) {
        fields << *stackTrace;
    }
    return fields.join(QStringLiteral(" | ")) + QLatin1Char('\n');
}

void StartupTrace::record(const QString& event, const std::optional<QString>& detail,
                          std::exception_ptr error, const std::optional<QString>& stackTrace) {
    try {
        const std::lock_guard lock(traceMutex());
        // The clock is called with the mutex held and the mutex is not recursive, so a clock must
        // not call record() or setClock().
        const auto now = clockSlot() ? clockSlot()() : std::chrono::system_clock::now();
        const std::optional<QString> errorText =
            error ? std::optional<QString>(core::errorText(error)) : std::nullopt;
        const QByteArray line = formatLine(now, event, detail, errorText, stackTrace).toUtf8();
        const QString path = logPath();
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            return;
        }
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            file.write(line);
            file.flush();
        }
    } catch (...) {
        // The trace is diagnostics only; losing an event must never stop start-up.
    }
}

void StartupTrace::recordFailure(const QString& event, std::exception_ptr error) {
    QString stackTrace;
    // If reading the trace throws, the failure is still recorded, just without a trace.
    try {
        stackTrace = core::errorStackTrace(error);
    } catch (...) {
    }
    record(event, std::nullopt, error,
           stackTrace.isEmpty() ? std::nullopt : std::optional<QString>(stackTrace));
}

StartupTrace::Clock StartupTrace::setClock(Clock clock) {
    const std::lock_guard lock(traceMutex());
    // Swapped under the mutex that record() holds while it uses the clock, so a clock is never
    // replaced in the middle of a call.
    return std::exchange(clockSlot(), std::move(clock));
}

}  // namespace vesk::diagnostics
