// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "diagnostics/http_error_report_transport.h"

#include <stdexcept>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include "core/scheduler.h"

namespace vesk::diagnostics {

namespace {

// Posts encoded reports over HTTPS without waiting for the answer. The constructor splits the
// service address into key and endpoint; submit() starts a post, counts it and sets a time limit.
// Answer, network error and time limit all end in the reply's finished handler, which lowers the
// count again. A refused report throws from submit(), but a failed delivery comes after submit()
// has returned and is only logged.
constexpr std::chrono::seconds kDeliveryLimit{30};

}  // namespace

HttpErrorReportTransport::HttpErrorReportTransport(const QUrl& serviceAddress,
                                                   core::Scheduler& scheduler)
    : _scheduler(scheduler) {
    if (!serviceAddress.isValid() || serviceAddress.scheme() != QLatin1String("https") ||
        serviceAddress.host().isEmpty() || serviceAddress.userName().isEmpty()) {
        throw std::invalid_argument(
            "the error-reporting address must be https:// with the issued key as user name");
    }
    _key = serviceAddress.userName().toUtf8();
    // The key travels in the header alone, so it is taken out of the URL that is requested.
    _endpoint = serviceAddress.adjusted(QUrl::RemoveUserInfo);
    _network = std::make_unique<QNetworkAccessManager>();
    // Redirects are followed, but never from https down to http.
    _network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpErrorReportTransport::~HttpErrorReportTransport() = default;

void HttpErrorReportTransport::submit(const QByteArray& report) {
    // With 8 posts unfinished the ninth report is refused before a request is made. The count has
    // no lock, so submit() belongs on the thread that owns _network.
    if (_inFlight >= kMaxInFlight) {
        throw std::runtime_error("too many error reports are being sent");
    }
    QNetworkRequest request(_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("X-Vesk-Report-Key"), _key);
    QNetworkReply* reply = _network->post(request, report);
    ++_inFlight;
    // The reply may be gone when the timer fires, hence the guarded pointer. abort() makes the
    // reply emit finished, so a timeout is cleaned up by the handler below.
    auto limit = std::make_shared<core::TimerHandle>(
        _scheduler.after(kDeliveryLimit, [guard = QPointer<QNetworkReply>(reply)] {
            if (guard) {
                guard->abort();
            }
        }));
    // With _network as context the handler is disconnected when the transport is destroyed, so it
    // cannot run on a dead this.
    QObject::connect(reply, &QNetworkReply::finished, _network.get(), [this, reply, limit] {
        limit->cancel();
        --_inFlight;
        if (reply->error() != QNetworkReply::NoError) {
            qWarning().noquote() << "Vesk Studio error report delivery failed:"
                                 << reply->errorString();
        }
        reply->deleteLater();
    });
}

}  // namespace vesk::diagnostics
