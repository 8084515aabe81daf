// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <memory>

#include <QUrl>

#include "diagnostics/error_reporting_client.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace vesk::core {
class Scheduler;
}

namespace vesk::diagnostics {

// Posts each report as JSON to the reporting service over HTTPS, the issued key in a header.
// Sends at most a few reports at once and gives each 30 s; a report that fails is logged and
// dropped, never retried.
class HttpErrorReportTransport final : public ErrorReportTransport {
public:
    static constexpr int kMaxInFlight = 8;

    // Throws unless the address is https:// with a host and a key as its user name.
    HttpErrorReportTransport(const QUrl& serviceAddress, core::Scheduler& scheduler);
    ~HttpErrorReportTransport() override;

    void submit(const QByteArray& report) override;

private:
    QUrl _endpoint;
    QByteArray _key;
    core::Scheduler& _scheduler;
    std::unique_ptr<QNetworkAccessManager> _network;
    int _inFlight = 0;
};

}  // namespace vesk::diagnostics
