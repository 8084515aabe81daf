// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QObject>

#include "core/task.h"
#include "diagnostics/error_reporting_client.h"
#include "diagnostics/error_reporting_config.h"

namespace vesk::core {
class Scheduler;
}

namespace vesk::diagnostics {

// "vesk-studio@<application version>"
QString errorReportingRelease();
// The client settings for a build: its release and environment, and the hook that gives every
// report the build's tags.
ErrorReportingOptions errorReportingOptions(const ErrorReportingConfig& config,
                                            const QUrl& serviceAddress);
// The report's own tags, then "app_platform", "error_stage" (the report's own, else
// "unhandled"), "distribution_channel", "build_mode" and, when the build has one, "build_id".
ReportTags reportTags(const ReportTags& own, const ErrorReportingConfig& config);

// This build's client: to its reporting service when it was built with one, else to the report
// file under the state folder. Throws when the client cannot be started.
std::unique_ptr<ErrorReportingClient> startBuildErrorReportingClient(core::Scheduler& scheduler);

// The error-reporting guard around the application. A client that cannot be started is traced
// as "error_reporting.initialize.failed" and the application runs without reports: diagnostics
// never stop the product.
class ErrorReporting : public QObject {
    Q_OBJECT

public:
    using ClientStarter = std::function<std::unique_ptr<ErrorReportingClient>()>;

    explicit ErrorReporting(const ClientStarter& startClient, QObject* parent = nullptr);
    // Puts back the error hook it replaced.
    ~ErrorReporting() override;

    bool isActive() const noexcept { return _client != nullptr; }

    // With a client: keeps the current unhandled-error hook, installs its own, which reports
    // with the stage "trevane" and then hands on to the kept one. Then awaits the runner; an
    // error escaping it is reported without a stage ("unhandled"). Never fails.
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> appRunner);

    // One report with the stage "startup". Never fails.
    void reportStartupError(std::exception_ptr error) noexcept;
    // One report; the stage, when given, becomes its "error_stage" tag. A report the client
    // cannot take writes "Vesk Studio error report could not be sent." Never fails.
    void capture(std::exception_ptr error, const std::optional<QString>& stage) noexcept;

private:
    void _onUnhandled(std::exception_ptr error);

    std::unique_ptr<ErrorReportingClient> _client;
    std::optional<core::UnhandledErrorSink> _keptHook;
};

}  // namespace vesk::diagnostics
