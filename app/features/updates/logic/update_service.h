// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include "core/scheduler.h"

namespace vesk::updates {

enum class UpdateStatus { available, current, unavailable, failed };

struct UpdateResult {
    UpdateStatus status = UpdateStatus::failed;
    QString version;  // the newer version as the endpoint wrote it; set only when available
    QUrl url;         // its release page; set only when available

    bool operator==(const UpdateResult&) const = default;
};

// Where releases are announced: the base of "/api/releases/latest" and the one host a release
// page may be on. An empty base makes no request at all.
struct UpdateEndpoint {
    QUrl baseUrl;
    QString releaseHost;

    // The build's settings (VESK_UPDATE_BASE_URL, VESK_UPDATE_RELEASE_HOST); empty unless set.
    static UpdateEndpoint fromBuild();
};

// Asks the endpoint once whether a newer release exists for this platform and channel, and
// judges the answer strictly. One request per check, with its own client: no redirects, at most
// 16 KiB of body and 10 seconds for the whole of it.
class UpdateService {
public:
    static constexpr qint64 kMaxBodyBytes = 16384;
    static constexpr core::Duration kTimeLimit = std::chrono::seconds(10);

    UpdateService(core::Scheduler& scheduler, UpdateEndpoint endpoint,
                  QString platform = QStringLiteral("linux"),
                  QString channel = QStringLiteral("direct"),
                  QString currentVersion = currentApplicationVersion());
    virtual ~UpdateService() = default;

    // Never fails: every failure is UpdateStatus::failed. A platform that is not one of
    // "windows", "macos" and "linux", or no endpoint, is unavailable without a request.
    virtual QCoro::Task<UpdateResult> check();

    static QString currentApplicationVersion();

    struct Settings {
        UpdateEndpoint endpoint;
        QString platform;
        QString channel;
        QString currentVersion;
    };

private:
    core::Scheduler& _scheduler;
    Settings _settings;
};

}  // namespace vesk::updates
