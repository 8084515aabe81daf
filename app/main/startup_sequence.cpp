// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "main/startup_sequence.h"

#include <QFileInfo>
#include <QMainWindow>

#include "core/errors.h"
#include "core/task.h"
#include "diagnostics/startup_trace.h"
#include "features/startup/startup_host.h"
#include "ffi/progress_stream_controller.h"
#include "main/bounded_wait.h"

namespace vesk::startup {

using diagnostics::StartupTrace;

namespace {

// Drives start-up as one coroutine: run() mounts the spinner host, takes the window through its
// steps, starts the engine, then swaps in the root from _createAppRoot() or the failure page.
// Window steps go through attemptStartupWindowOperation(), which turns an error or a timeout into
// a trace entry and a console line, so a stubborn window does not keep the engine from loading.
// Errors from the engine or the root end in _failed(). The sequence can be deleted while a
// co_await is pending, so both members that suspend check a QPointer to themselves before they
// touch members again.
constexpr core::Duration kWindowStepLimit = std::chrono::seconds(5);
constexpr core::Duration kFirstFrameLimit = std::chrono::seconds(2);

// noquote() keeps QDebug from quoting the text and escaping its newlines, which _failed() relies
// on for a multi-line stack trace.
void consoleLine(const QString& text) {
    qWarning().noquote() << text;
}

platform::WindowOptions normalWindowOptions() {
    platform::WindowOptions options;
    // fromRgba() keeps the alpha byte of the constant; the QColor constructor that takes a QRgb
    // would ignore it.
    options.backgroundColor = QColor::fromRgba(StartupHost::kBackground);
    options.skipTaskbar = false;
    options.titleBarStyle = platform::TitleBarStyle::hidden;
    return options;
}

}  // namespace

std::optional<QString> launchProjectPath(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        // The suffix is tested first, so the file system is asked only about likely arguments.
        // With "--verbose", "gone.veskstudio" (no such file) and "Job.VESKSTUDIO" (a file), the
        // answer is "Job.VESKSTUDIO", just as it was typed; a folder with that ending is passed
        // over.
        if (argument.endsWith(QLatin1String(".veskstudio"), Qt::CaseInsensitive) &&
            QFileInfo(argument).isFile()) {
            return argument;
        }
    }
    return std::nullopt;
}

// step and operation are taken by value so that they live in the coroutine's frame, since run()
// also spawns such tasks without waiting for them. The scheduler is held by reference and must
// outlive the task.
QCoro::Task<void> attemptStartupWindowOperation(core::Scheduler& scheduler, QString step,
                                                std::function<QCoro::Task<void>()> operation) {
    StartupTrace::record(step + QStringLiteral(".begin"));
    std::exception_ptr failure;
    try {
        // step is copied here, not moved, because the trace entries below still need it.
        auto bounded = awaitWithin(scheduler, kWindowStepLimit, step, std::move(operation));
        co_await std::move(bounded);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        StartupTrace::record(step + QStringLiteral(".complete"));
        co_return;
    }
    StartupTrace::recordFailure(step + QStringLiteral(".failed"), failure);
    // The two-argument arg() fills both places in one pass, so a "%1" inside the error text is
    // left as it is.
    consoleLine(QStringLiteral("Vesk Studio %1 failed: %2").arg(step, core::errorText(failure)));
}

StartupSequence::StartupSequence(QMainWindow& window, StartupServices services, QObject* parent)
    : QObject(parent), _window(&window), _services(std::move(services)) {}

StartupSequence::~StartupSequence() = default;

// Traces and prints before it calls the reporter, so the local record exists whatever the reporter
// does. The stack, when there is one, follows the error text on a new line.
void StartupSequence::_failed(const QString& event, std::exception_ptr error) {
    StartupTrace::recordFailure(event, error);
    QString line = QStringLiteral("Vesk Studio startup failed: ") + core::errorText(error);
    const QString stack = core::errorStackTrace(error);
    if (!stack.isEmpty()) {
        line += QLatin1Char('\n') + stack;
    }
    consoleLine(line);
    if (_services.reportStartupError) {
        _services.reportStartupError(error);
    }
}

// Failure takes one of two routes. A failure inside _createAppRoot() has been reported there and
// arrives as a null root, which only changes the page shown; an exception that reaches the outer
// handler still has to go through _failed().
QCoro::Task<void> StartupSequence::run(QStringList arguments) {
    const QPointer<StartupSequence> self(this);
    StartupTrace::record(QStringLiteral("startup.sequence.begin"));
    _wrapper = std::make_unique<ffi::RipFfiWrapper>(
        *_services.scheduler, std::make_shared<ffi::ProgressStreamController>(),
        _services.libraryLoader);
    // setCentralWidget() makes the window the owner of the host. The host can therefore go before
    // the sequence does, which is why _host is a QPointer and is tested separately from self.
    _host = new StartupHost(*_services.scheduler);
    _window->setCentralWidget(_host);
    StartupTrace::record(QStringLiteral("startup_host.mounted"));

    // The steps capture these local pointers instead of this, so a spawned step can still run
    // after the sequence has been deleted.
    platform::WindowControl* control = _services.windowControl;
    core::Scheduler* scheduler = _services.scheduler;
    // Each task is made before it is awaited: GCC 12 mishandles non-trivial temporaries inside
    // co_await expressions.
    const auto step = [scheduler](const char* name, std::function<QCoro::Task<void>()> operation) {
        return attemptStartupWindowOperation(*scheduler, QString::fromLatin1(name),
                                             std::move(operation));
    };
    std::exception_ptr failure;
    try {
        auto initialize =
            step("window.initialize", [control] { return control->ensureInitialized(); });
        co_await std::move(initialize);
        auto prepare = step("window.prepare", [control] {
            return platform::prepareWindow(*control, normalWindowOptions());
        });
        co_await std::move(prepare);
        // The first check can wait until here because the two steps above use only locals.
        if (!self || !_host) {
            co_return;
        }
        // Only a timeout is absorbed: after 2 s the window is shown even if no frame was painted.
        // Another error goes to the outer handler and ends in the failure page.
        try {
            auto frame =
                awaitWithin(*scheduler, kFirstFrameLimit, QStringLiteral("the first frame"),
                            [host = _host] { return host->firstFrame(); });
            co_await std::move(frame);
            StartupTrace::record(QStringLiteral("trevane.first_frame.complete"));
        } catch (const core::TimeoutException&) {
            StartupTrace::record(QStringLiteral("trevane.first_frame.timeout"), std::nullopt,
                                 std::current_exception());
        }
        auto show = step("window.show", [control] { return control->show(); });
        co_await std::move(show);
        if (!self) {
            co_return;
        }
        if (_services.startEngine) {
            _services.startEngine();
        }
        // Spawned, not awaited: focusing may use up its whole 5 s limit, and creating the root
        // would have to wait for it.
        core::spawn(step("window.focus", [control] { return control->focus(); }));

        auto createRoot = _createAppRoot(launchProjectPath(arguments));
        QWidget* root = co_await std::move(createRoot);
        // The root has not been handed to the host yet, so it would leak if it were not deleted
        // here. Deleting null does nothing.
        if (!self || !_host) {
            delete root;
            co_return;
        }
        StartupTrace::record(QStringLiteral("startup.root.ready"));
        if (root != nullptr) {
            _host->complete(root);
        } else {
            _host->completeWithFailure();
        }
        StartupTrace::record(QStringLiteral("startup.root.displayed"));
        if (root == nullptr) {
            // The window was prepared with a hidden title bar, so the normal one is brought back
            // when there is no root.
            core::spawn(step("window.failure_title_bar", [control] {
                return control->setTitleBarStyle(platform::TitleBarStyle::normal, true);
            }));
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    _failed(QStringLiteral("startup.failed"), failure);
    // An error can also arrive after the host has been completed; its page then stays as it is.
    if (_host && !_host->isCompleted()) {
        _host->completeWithFailure();
        StartupTrace::record(QStringLiteral("startup.failure_page.displayed"));
    }
    // The error may have come before window.show ran, and the failure page would then sit in a
    // hidden window.
    core::spawn(step("window.show_after_failure", [control] { return control->show(); }));
}

QCoro::Task<QWidget*> StartupSequence::_createAppRoot(std::optional<QString> launchProjectPath) {
    const QPointer<StartupSequence> self(this);
    try {
        // Losing ICC access does not stop start-up: paths that stay closed are only counted, two
        // of them giving "failed=2", and an exception is traced before the engine is tried anyway.
        auto restore = _services.iccFileAccess->restoreRememberedAccess();
        const QStringList unrestored = co_await std::move(restore);
        StartupTrace::record(QStringLiteral("icc_file_access.restore"),
                             QStringLiteral("failed=%1").arg(unrestored.size()));
    } catch (...) {
        StartupTrace::record(QStringLiteral("icc_file_access.restore.failed"), std::nullopt,
                             std::current_exception());
    }
    if (!self) {
        co_return nullptr;
    }
    std::exception_ptr failure;
    try {
        StartupTrace::record(QStringLiteral("ffi.initialize.begin"));
        // A failure in this optional step is handled like one of the library itself and ends as
        // ffi.initialize.failed.
        if (_services.prepareEngine) {
            auto prepare = _services.prepareEngine();
            co_await std::move(prepare);
            if (!self) {
                co_return nullptr;
            }
        }
        auto initialize = _wrapper->initialize();
        co_await std::move(initialize);
        if (!self) {
            co_return nullptr;
        }
        StartupTrace::record(QStringLiteral("ffi.initialize.complete"));
        // A throw from buildRoot reaches the handler below too, so ffi.initialize.failed can
        // follow ffi.initialize.complete in the trace.
        co_return _services.buildRoot(*_wrapper, launchProjectPath);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _failed(QStringLiteral("ffi.initialize.failed"), failure);
    }
    co_return nullptr;
}

}  // namespace vesk::startup
