// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "diagnostics/error_reporting.h"

#include <QPointer>
#include <QThread>

#include "core/errors.h"
#include "diagnostics/file_error_report_transport.h"
#include "diagnostics/http_error_report_transport.h"
#include "diagnostics/startup_trace.h"

namespace vesk::diagnostics {

namespace {

// Reports errors that escape the application or that nobody awaits, through a client whose reports
// carry the build's tags. The constructor tries to start the client, run() hooks into the
// process-wide unhandled-error sink and awaits the application, and the destructor restores the
// former sink. Both error paths meet in capture(), which moves to this object's thread before it
// touches the client. Without a client, run() leaves the sink alone and escaped errors are only
// logged.
const QString kStageTag = QStringLiteral("error_stage");

// What the application prints for an error nobody else takes.
void logUnhandled(std::exception_ptr error) {
    qCritical().noquote() << "Unhandled error:" << core::errorText(error);
}

}  // namespace

QString errorReportingRelease() {
    return QStringLiteral("vesk-studio@") + QStringLiteral(VESK_VERSION);
}

ErrorReportingOptions errorReportingOptions(const ErrorReportingConfig& config,
                                            const QUrl& serviceAddress) {
    ErrorReportingOptions options;
    options.serviceAddress = serviceAddress;
    options.release = errorReportingRelease();
    options.environment = config.environment;
    // The hook holds its own copy of the config because it is called after this function has
    // returned.
    options.beforeSend = [config](ErrorReport& report) {
        report.tags = reportTags(report.tags, config);
    };
    return options;
}

ReportTags reportTags(const ReportTags& own, const ErrorReportingConfig& config) {
    ReportTags tags = own;
    tags.insert(QStringLiteral("app_platform"), QStringLiteral("linux"));
    // The stage is looked up in the report's own tags, so "startup" stays "startup" and only a
    // report without a stage becomes "unhandled".
    tags.insert(kStageTag, own.value(kStageTag, QStringLiteral("unhandled")));
    tags.insert(QStringLiteral("distribution_channel"), config.distributionChannel);
    tags.insert(QStringLiteral("build_mode"), QStringLiteral("release"));
    if (config.buildId) {
        tags.insert(QStringLiteral("build_id"), *config.buildId);
    }
    return tags;
}

std::unique_ptr<ErrorReportingClient> startBuildErrorReportingClient(core::Scheduler& scheduler) {
    const QUrl address(QStringLiteral(VESK_ERROR_REPORTING_ADDRESS), QUrl::StrictMode);
    std::unique_ptr<ErrorReportTransport> transport;
    if (address.isEmpty()) {
        transport =
            std::make_unique<FileErrorReportTransport>(FileErrorReportTransport::defaultPath());
    } else {
        transport = std::make_unique<HttpErrorReportTransport>(address, scheduler);
    }
    return std::make_unique<ErrorReportingClient>(
        errorReportingOptions(ErrorReportingConfig::resolve(), address), std::move(transport),
        nullptr);
}

ErrorReporting::ErrorReporting(const ClientStarter& startClient, QObject* parent)
    : QObject(parent) {
    try {
        _client = startClient();
    } catch (...) {
        // _client stays null after a failed start, and that is what run() and capture() test to go
        // on without reporting.
        StartupTrace::recordFailure(QStringLiteral("error_reporting.initialize.failed"),
                                    std::current_exception());
    }
}

ErrorReporting::~ErrorReporting() {
    // Set only once run() has installed its hook; the kept sink may itself be empty, which
    // restores the default logging.
    if (_keptHook) {
        core::setUnhandledErrorSink(std::move(*_keptHook));
    }
}

QCoro::Task<void> ErrorReporting::run(std::function<QCoro::Task<void>()> appRunner) {
    // A second run() must not keep this object's own hook as the former one, or _onUnhandled()
    // would hand each error back to itself without end.
    if (_client && !_keptHook) {
        _keptHook = core::setUnhandledErrorSink(
            [guard = QPointer<ErrorReporting>(this)](std::exception_ptr error) {
                if (guard) {
                    guard->_onUnhandled(error);
                }
            });
    }
    // This object may be destroyed while the application runs, so after the await its members are
    // reached only through this pointer.
    const QPointer<ErrorReporting> self(this);
    std::exception_ptr escaped;
    try {
        co_await appRunner();
    } catch (...) {
        escaped = std::current_exception();
    }
    if (!escaped) {
        co_return;
    }
    if (self && self->_client) {
        self->capture(escaped, std::nullopt);
    } else {
        // With the object or its client gone, the log is the only place left for the error.
        logUnhandled(escaped);
    }
}

void ErrorReporting::_onUnhandled(std::exception_ptr error) {
    capture(error, QStringLiteral("trevane"));
    // The optional can hold an empty sink, which means default logging was in force before; the
    // error is then logged here, since the replaced hook no longer does it.
    if (_keptHook && *_keptHook) {
        (*_keptHook)(error);
    } else {
        logUnhandled(error);
    }
}

void ErrorReporting::reportStartupError(std::exception_ptr error) noexcept {
    capture(error, QStringLiteral("startup"));
}

void ErrorReporting::capture(std::exception_ptr error,
                             const std::optional<QString>& stage) noexcept {
    if (!_client) {
        return;
    }
    // From another thread the call is queued with copies of the error and the stage, and the
    // second pass finds the threads equal and goes on below.
    if (QThread::currentThread() != thread()) {
        // The client and its transport live on the event loop's thread.
        QMetaObject::invokeMethod(
            this, [this, error, stage] { capture(error, stage); }, Qt::QueuedConnection);
        return;
    }
    try {
        ErrorReport report{core::errorText(error), core::errorStackTrace(error), {}};
        // Without a stage the tag is left out, which lets reportTags() fill in "unhandled".
        if (stage) {
            report.tags.insert(kStageTag, *stage);
        }
        _client->capture(std::move(report));
    } catch (...) {
        qWarning().noquote() << "Vesk Studio error report could not be sent.";
    }
}

}  // namespace vesk::diagnostics
