// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "diagnostics/error_reporting_client.h"

#include <stdexcept>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include "core/wall_clock.h"

namespace vesk::diagnostics {

// Turns a captured error into compact JSON and hands it to the transport it owns. capture() runs
// the optional hook on the report, encode() joins it with the fixed options, the current time and
// a fresh id, and submit() takes the resulting bytes. The constructor refuses an empty release and
// a null transport, so capture() uses both unchecked; a null clock is replaced by a default
// WallClock.
ErrorReportingClient::ErrorReportingClient(ErrorReportingOptions options,
                                           std::unique_ptr<ErrorReportTransport> transport,
                                           std::shared_ptr<const core::WallClock> clock)
    : _options(std::move(options))
    , _transport(std::move(transport))
    , _clock(clock ? std::move(clock) : std::make_shared<core::WallClock>()) {
    // The checks read the members because the parameters have already been moved from.
    if (_options.release.isEmpty()) {
        throw std::invalid_argument("error reporting needs a release name");
    }
    if (!_transport) {
        throw std::invalid_argument("error reporting needs a transport");
    }
}

ErrorReportingClient::~ErrorReportingClient() = default;

void ErrorReportingClient::capture(ErrorReport report) {
    // The report came by value, so the hook changes this copy and not the caller's object. If the
    // hook throws, nothing is submitted.
    if (_options.beforeSend) {
        _options.beforeSend(report);
    }
    _transport->submit(encode(report, _options, _clock->now(),
                              QUuid::createUuid().toString(QUuid::WithoutBraces)));
}

QByteArray ErrorReportingClient::encode(const ErrorReport& report,
                                        const ErrorReportingOptions& options, const QDateTime& time,
                                        const QString& reportId) {
    QJsonObject tags;
    for (auto it = report.tags.cbegin(); it != report.tags.cend(); ++it) {
        tags.insert(it.key(), it.value());
    }
    QJsonObject error{{QStringLiteral("text"), report.errorText}};
    // Without a trace the member is left out altogether, whereas tags is written even when empty,
    // as {}.
    if (!report.stackTrace.isEmpty()) {
        error.insert(QStringLiteral("stack_trace"), report.stackTrace);
    }
    const QJsonObject body{
        {QStringLiteral("report_id"), reportId},
        {QStringLiteral("timestamp"), time.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("level"), QStringLiteral("error")},
        {QStringLiteral("release"), options.release},
        {QStringLiteral("environment"), options.environment},
        {QStringLiteral("error"), error},
        {QStringLiteral("tags"), tags},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

}  // namespace vesk::diagnostics
