// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/updates/logic/update_service.h"

#include <array>
#include <memory>
#include <optional>

#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

namespace vesk::updates {

namespace {

using Settings = UpdateService::Settings;

// Asks a release server for its latest version and turns the ways the exchange can go into one
// status. `check` sorts out setups that cannot ask, `request` makes a single GET under a size and
// a time limit, and `judge` validates the JSON answer and compares versions. An answer that breaks
// a rule gives `failed`, while `unavailable` stands for a null release or a setup without a known
// platform or base URL.
UpdateResult outcome(UpdateStatus status) {
    return {status, {}, {}};
}

// Three dot-separated decimal numbers of one to five ASCII digits, and nothing around them: a
// plain "$" would still let a final line break through.
std::optional<std::array<int, 3>> versionParts(const QString& text) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{1,5})\\.([0-9]{1,5})\\.([0-9]{1,5})")));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // Five digits reach 99999 at most, so the conversion to int cannot overflow.
    return std::array<int, 3>{match.captured(1).toInt(), match.captured(2).toInt(),
                              match.captured(3).toInt()};
}

// An https page on the allowed host itself: no user, no port but 443, a path of its own.
bool allowedReleasePage(const QUrl& url, const QString& releaseHost) {
    // QUrl lowercases the host it parses, hence the lowered allowed host. The whole host is
    // compared, so a subdomain does not match. The port is -1 when the URL names none.
    return url.isValid() && url.scheme() == QLatin1String("https") && !releaseHost.isEmpty() &&
           url.host() == releaseHost.toLower() && url.userInfo().isEmpty() &&
           (url.port() == -1 || url.port() == 443) && !url.path().isEmpty() &&
           url.path() != QLatin1String("/");
}

// Works from the outside in: HTTP status and size, JSON syntax, the envelope, the release and last
// the versions. Each step relies on the one before it.
UpdateResult judge(const Settings& settings, int status, const QByteArray& body) {
    if (status != 200 || body.size() > UpdateService::kMaxBodyBytes) {
        return outcome(UpdateStatus::failed);
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return outcome(UpdateStatus::failed);
    }
    const QJsonObject answer = document.object();
    const QJsonValue ok = answer.value(QLatin1String("ok"));
    // A missing "ok" is not a bool and is refused. "release" has to be present even when it is
    // null: null means there is no release, a missing key means a broken answer.
    if (!ok.isBool() || !ok.toBool() || !answer.contains(QLatin1String("release"))) {
        return outcome(UpdateStatus::failed);
    }
    const QJsonValue releaseValue = answer.value(QLatin1String("release"));
    if (releaseValue.isNull()) {
        return outcome(UpdateStatus::unavailable);
    }
    if (!releaseValue.isObject()) {
        return outcome(UpdateStatus::failed);
    }
    const QJsonObject release = releaseValue.toObject();
    const QJsonValue platform = release.value(QLatin1String("platform"));
    const QJsonValue channel = release.value(QLatin1String("channel"));
    const QJsonValue version = release.value(QLatin1String("version"));
    const QJsonValue page = release.value(QLatin1String("url"));
    // The release must repeat the platform and channel that were asked for, in the same letter
    // case.
    if (!platform.isString() || platform.toString() != settings.platform || !channel.isString() ||
        channel.toString() != settings.channel || !version.isString() || !page.isString()) {
        return outcome(UpdateStatus::failed);
    }
    const auto offered = versionParts(version.toString());
    const auto running = versionParts(settings.currentVersion);
    // Strict parsing makes a malformed address invalid instead of repairing it, and
    // `allowedReleasePage` then refuses it.
    const QUrl url(page.toString(), QUrl::StrictMode);
    if (!offered || !running || !allowedReleasePage(url, settings.endpoint.releaseHost)) {
        return outcome(UpdateStatus::failed);
    }
    // The first part that differs decides.
    for (std::size_t i = 0; i < 3; ++i) {
        // For 1.10.0 offered against 1.9.5 the first parts tie and 10 beats 9, so the update is
        // available and the last parts are not looked at. Compared as text, "10" would come before
        // "9".
        if ((*offered)[i] != (*running)[i]) {
            return (*offered)[i] > (*running)[i]
                       ? UpdateResult{UpdateStatus::available, version.toString(), url}
                       : outcome(UpdateStatus::current);
        }
    }
    // Reached when the three parts are equal as numbers, so 1.02.0 counts as 1.2.0.
    return outcome(UpdateStatus::current);
}

QUrl requestUrl(const Settings& settings) {
    QUrl url = settings.endpoint.baseUrl;
    QString path = url.path();
    // A base path of "/app//" becomes "/app", so the path appended below does not follow a double
    // slash.
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    url.setPath(path + QStringLiteral("/api/releases/latest"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("platform"), settings.platform);
    query.addQueryItem(QStringLiteral("channel"), settings.channel);
    url.setQuery(query);
    return url;
}

// Leaves the deletion to the event loop. The coroutine can resume inside the reply's `finished`
// signal, where deleting the reply directly would destroy the sender during its own emission.
struct LaterDelete {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Everything it reads is its own copy: the service may go while the request runs.
QCoro::Task<UpdateResult> request(Settings settings, core::Scheduler& scheduler) {
    // A client for this check alone, gone with it on every outcome.
    std::unique_ptr<QNetworkAccessManager, LaterDelete> client(new QNetworkAccessManager);
    QNetworkRequest get(requestUrl(settings));
    // A redirect is not followed: its 3xx status reaches `judge`, which accepts only 200.
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply, LaterDelete> reply(client->get(get));
    // Turns null once the reply is deleted, so the callbacks below do not touch a dead object.
    QPointer<QNetworkReply> watched(reply.get());

    // The reply and its connections last until the event loop deletes them, which can be after
    // this frame has gone. The flag is therefore shared and not captured by reference.
    auto tooLarge = std::make_shared<bool>(false);
    const auto refuseBeyond = [watched, tooLarge](qint64 bytes) {
        // A body of exactly the limit is still accepted.
        if (bytes > UpdateService::kMaxBodyBytes && watched) {
            *tooLarge = true;
            watched->abort();
        }
    };
    QObject::connect(
        reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [watched, refuseBeyond] {
            // A declared length over the limit ends the request early. The header can be absent,
            // so the bytes received are counted as well.
            const QVariant length = watched->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid()) {
                refuseBeyond(length.toLongLong());
            }
        });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [refuseBeyond](qint64 received, qint64) { refuseBeyond(received); });
    // Aborting makes the reply finish with an error, which ends the wait below and gives `failed`.
    const core::TimerHandle limit = scheduler.after(UpdateService::kTimeLimit, [watched] {
        if (watched) {
            watched->abort();
        }
    });

    // A reply that has already finished does not emit `finished` again, so waiting for it would
    // not end.
    if (!reply->isFinished()) {
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    }
    if (*tooLarge || reply->error() != QNetworkReply::NoError) {
        co_return outcome(UpdateStatus::failed);
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // One byte more than the limit is enough for `judge` to tell an oversized body from one that
    // just fits.
    co_return judge(settings, status, reply->read(UpdateService::kMaxBodyBytes + 1));
}

}  // namespace

UpdateEndpoint UpdateEndpoint::fromBuild() {
    const QString base = QStringLiteral(VESK_UPDATE_BASE_URL);
    // An empty base gives an empty URL, for which `check` answers `unavailable` without sending a
    // request.
    return {base.isEmpty() ? QUrl() : QUrl(base, QUrl::StrictMode),
            QStringLiteral(VESK_UPDATE_RELEASE_HOST)};
}

UpdateService::UpdateService(core::Scheduler& scheduler, UpdateEndpoint endpoint, QString platform,
                             QString channel, QString currentVersion)
    : _scheduler(scheduler)
    , _settings{std::move(endpoint), std::move(platform), std::move(channel),
                std::move(currentVersion)} {}

QString UpdateService::currentApplicationVersion() {
    return QStringLiteral(VESK_VERSION);
}

QCoro::Task<UpdateResult> UpdateService::check() {
    static const QStringList platforms{QStringLiteral("windows"), QStringLiteral("macos"),
                                       QStringLiteral("linux")};
    if (!platforms.contains(_settings.platform) || _settings.endpoint.baseUrl.isEmpty()) {
        co_return outcome(UpdateStatus::unavailable);
    }
    try {
        // Awaiting inside the try matters: an exception from the request is rethrown here, and the
        // handler below turns it into a status.
        co_return co_await request(_settings, _scheduler);
    } catch (...) {
        co_return outcome(UpdateStatus::failed);
    }
}

}  // namespace vesk::updates
