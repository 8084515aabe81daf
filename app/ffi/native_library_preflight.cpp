// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/native_library_preflight.h"

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QProcess>

#include "core/errors.h"
#include "core/task.h"
#include "ffi/dynamic_library.h"

namespace vesk::ffi {

namespace {

// A worker answers once, with one line: a JSON array holding the message, which is the text
// "loaded" or the list [failure text, stack trace].
QByteArray answerLine(const QJsonValue& message) {
    // Compact output escapes line breaks inside the texts, so the one added here is the only one
    // and marks the end of the answer.
    return QJsonDocument(QJsonArray{message}).toJson(QJsonDocument::Compact) + '\n';
}

// More than any answer needs; a worker that writes this much without a line end is answering
// nonsense.
constexpr qint64 kMaxAnswerBytes = 1 << 20;
// Reaping a killed worker is immediate; the bound only keeps a wedged kernel from hanging us.
constexpr int kReapLimitMs = 10000;

// The default kind is timedOut, so the deadline completes with an empty WorkerAnswer. The bytes in
// line belong to Kind::line; detail explains ended and notStarted.
struct WorkerAnswer {
    enum class Kind { line, ended, notStarted, timedOut };
    Kind kind = Kind::timedOut;
    QByteArray line;
    QString detail;
};

[[noreturn]] void invalidResponse() {
    throw core::StateError(
        QStringLiteral("Native library preflight returned an invalid response."));
}

QString itemText(const QJsonValue& item) {
    // Through QVariant a number also becomes text, where QJsonValue::toString would give an empty
    // string.
    return item.toVariant().toString();
}

// Returns for an answer that says the library is loaded; throws what any other answer means.
void acceptAnswer(const WorkerAnswer& answer, core::Duration limit) {
    switch (answer.kind) {
        case WorkerAnswer::Kind::timedOut:
            // The limit is shown in seconds with its fraction: 1500 ms reads as 1.5 s.
            throw core::TimeoutException(
                QStringLiteral("Native library preflight did not answer within %1 s.")
                    .arg(std::chrono::duration<double>(limit).count()));
        case WorkerAnswer::Kind::notStarted:
            throw core::StateError(QStringLiteral("Native library preflight could not start: ") +
                                   answer.detail);
        case WorkerAnswer::Kind::ended:
            throw core::StateError(
                QStringLiteral("Native library preflight ended without an answer (%1).")
                    .arg(answer.detail));
        case WorkerAnswer::Kind::line:
            break;
    }
    const QJsonDocument document = QJsonDocument::fromJson(answer.line);
    // Text that does not parse gives a null document, which is not an array, so a cut-off line
    // ends here too.
    if (!document.isArray() || document.array().size() != 1) {
        invalidResponse();
    }
    const QJsonValue message = document.array().first();
    if (message.isString()) {
        return;
    }
    // toArray gives an empty array for any other type, so the checks below also cover numbers,
    // objects and null.
    const QJsonArray failure = message.toArray();
    if (!message.isArray() || failure.size() < 2) {
        invalidResponse();
    }
    throw core::StateError(QStringLiteral("Native library preflight failed: ") +
                           itemText(failure[0]) + QLatin1Char('\n') + itemText(failure[1]));
}

// Does nothing for a worker that never started or has already ended. Otherwise it blocks the
// calling thread until the process is gone or the limit passes.
void killAndReap(QProcess& worker) noexcept {
    if (worker.state() != QProcess::NotRunning) {
        worker.kill();
        worker.waitForFinished(kReapLimitMs);
    }
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written,
                                  static_cast<std::size_t>(bytes.size() - written));
        // A signal may interrupt the write before anything is written; that is retried. A short
        // write goes on from the bytes already taken.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += n;
    }
    return true;
}

}  // namespace

PreflightWorkerCommand PreflightWorkerCommand::ofExecutable(const QString& executable) {
    // The library's path is not included; open appends it as the last argument.
    return PreflightWorkerCommand{executable, {QString::fromLatin1(kNativeLibraryPreflightOption)}};
}

NativeLibraryPreflight::NativeLibraryPreflight(std::unique_ptr<QProcess> worker)
    : _worker(std::move(worker)) {}

NativeLibraryPreflight::~NativeLibraryPreflight() {
    release();
}

// May be called more than once: the pointer is cleared after the first call, and the destructor
// relies on that.
void NativeLibraryPreflight::release() noexcept {
    if (_worker) {
        killAndReap(*_worker);
        _worker.reset();
    }
}

// Loads the library in a separate process, so a crash while loading ends the worker and not the
// caller. Output, exit, a failed start and the deadline can each settle the answer this coroutine
// waits for. The path and command are taken by value because they must last across the wait; the
// scheduler is a reference and must outlive it.
QCoro::Task<std::unique_ptr<NativeLibraryPreflight>> NativeLibraryPreflight::open(
    QString path, PreflightWorkerCommand command, core::Scheduler& scheduler,
    core::Duration limit) {
    auto worker = std::make_unique<QProcess>();
    QProcess* process = worker.get();
    process->setProgram(command.program);
    process->setArguments(command.arguments << path);
    // Leaves standard output to the answer; what the worker writes to standard error appears on
    // this process's own.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A worker must not outlive a check that was killed itself.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });

    core::Completer<WorkerAnswer> answered;
    // Owns the connections' lifetime: declared after the worker, it is destroyed first, so no
    // handler runs while the process object is torn down.
    QObject listener;
    QObject::connect(
        process, &QProcess::readyReadStandardOutput, &listener, [process, answered]() mutable {
            // Output may arrive in pieces, so nothing is read until a whole line is there or the
            // size limit is passed.
            if (process->canReadLine() || process->bytesAvailable() > kMaxAnswerBytes) {
                answered.complete(
                    WorkerAnswer{WorkerAnswer::Kind::line, process->readLine(kMaxAnswerBytes), {}});
            }
        });
    QObject::connect(process, &QProcess::finished, &listener,
                     [process, answered](int code, QProcess::ExitStatus status) mutable {
                         const QByteArray rest = process->readAllStandardOutput();
                         // Unread output counts as the answer even without a line end, so a
                         // reported failure is not lost behind an exit code.
                         if (!rest.isEmpty()) {
                             answered.complete(WorkerAnswer{WorkerAnswer::Kind::line, rest, {}});
                             return;
                         }
                         // Crash status with code 11 reads "signal 11"; a normal exit with code 1
                         // reads "exit code 1".
                         answered.complete(WorkerAnswer{
                             WorkerAnswer::Kind::ended,
                             {},
                             (status == QProcess::CrashExit ? QStringLiteral("signal %1")
                                                            : QStringLiteral("exit code %1"))
                                 .arg(code)});
                     });
    QObject::connect(process, &QProcess::errorOccurred, &listener,
                     [process, answered](QProcess::ProcessError error) mutable {
                         // Other errors are left alone: after a crash finished follows, but after
                         // a failed start it does not.
                         if (error == QProcess::FailedToStart) {
                             answered.complete(WorkerAnswer{
                                 WorkerAnswer::Kind::notStarted, {}, process->errorString()});
                         }
                     });
    // Set before the start, so the time to launch the worker counts towards the limit.
    core::TimerHandle deadline =
        scheduler.after(limit, [answered]() mutable { answered.complete(WorkerAnswer{}); });

    process->start();
    const WorkerAnswer answer = co_await answered.future();
    deadline.cancel();
    // Must come before any kill, which would otherwise emit finished into these handlers.
    QObject::disconnect(process, nullptr, &listener, nullptr);
    try {
        acceptAnswer(answer, limit);
    } catch (...) {
        killAndReap(*process);
        throw;
    }
    // The worker keeps running, with the library loaded, until the returned object is released or
    // destroyed.
    co_return std::unique_ptr<NativeLibraryPreflight>(
        new NativeLibraryPreflight(std::move(worker)));
}

int runNativeLibraryPreflightWorker(const QString& path) {
    try {
        // The returned lookup is dropped, yet the library stays loaded because its handle is never
        // closed.
        openDynamicLibrary(path);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // The result is not checked, since the exit code is 1 either way.
        writeAll(STDOUT_FILENO,
                 answerLine(QJsonArray{core::errorText(failure), core::errorStackTrace(failure)}));
        return 1;
    }
    if (!writeAll(STDOUT_FILENO, answerLine(QStringLiteral("loaded")))) {
        return 1;
    }
    // The library stays open while the parent holds the other end of standard input.
    char buffer[256];
    for (;;) {
        // Input is read and discarded; what matters is end of file, which comes when the parent
        // closes its end or dies. An interrupted read is repeated.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR)) {
            return 0;
        }
    }
}

}  // namespace vesk::ffi
