// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUrl>

namespace vesk::core {
class WallClock;
}

namespace vesk::diagnostics {

using ReportTags = QMap<QString, QString>;

struct ErrorReport {
    QString errorText;
    QString stackTrace;
    ReportTags tags;
};

// The client's fixed settings. Every captured report is sent; the client records no
// breadcrumbs, console output or performance traces, and logs its own trouble only as warnings.
struct ErrorReportingOptions {
    // The reporting service, its issued key as the user name; empty in development and test
    // builds, whose reports go to a file instead.
    QUrl serviceAddress;
    QString release;
    QString environment;
    // Runs on every report before it is encoded; it may change anything but cannot drop it.
    std::function<void(ErrorReport&)> beforeSend;
};

// Where encoded reports go. submit() only takes the report; delivery happens in the background.
class ErrorReportTransport {
public:
    virtual ~ErrorReportTransport() = default;
    // Throws when the report cannot be taken.
    virtual void submit(const QByteArray& report) = 0;
};

class ErrorReportingClient {
public:
    // Throws when the options cannot work: no release, or no transport.
    ErrorReportingClient(ErrorReportingOptions options,
                         std::unique_ptr<ErrorReportTransport> transport,
                         std::shared_ptr<const core::WallClock> clock);
    ~ErrorReportingClient();

    // Applies the hook before sending, encodes the report and hands it to the transport.
    // Throws when the transport refuses it.
    void capture(ErrorReport report);

    // One report as one line of compact JSON.
    static QByteArray encode(const ErrorReport& report, const ErrorReportingOptions& options,
                             const QDateTime& time, const QString& reportId);

private:
    ErrorReportingOptions _options;
    std::unique_ptr<ErrorReportTransport> _transport;
    std::shared_ptr<const core::WallClock> _clock;
};

}  // namespace vesk::diagnostics
