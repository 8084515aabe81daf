// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>
#include <QStringList>

namespace vesk::records {

// The engine's ICC catalogue entries, driver profiles, printer queues, printer description and
// workspace state as the bridge copies them.

struct NativeIccProfileItem {
    QString path{};
    QString name{};
    bool isSystem = false;
    bool isManaged = false;

    bool operator==(const NativeIccProfileItem&) const = default;
};

// A RipDriverProfile. Only id, name and printerClass mean something to the application; the
// rest is the engine's and is carried as read.
struct NativeDriverProfile {
    QString id{};
    QString name{};
    QString engineText16{};
    QString engineText24{};
    QStringList engineTexts{};
    QString engineText56{};
    QString printerClass{};
    QString engineText64{};
    bool engineFlag72 = false;
    bool engineFlag73 = false;

    bool operator==(const NativeDriverProfile&) const = default;
};

// A RipSupportedPrinterQueue.
struct NativeSupportedPrinterQueue {
    QString id{};
    QString displayName{};
    QString model{};
    QString driverRef{};
    QString detail{};
    bool isDefault = false;
    bool bound = false;

    bool operator==(const NativeSupportedPrinterQueue&) const = default;
};

// The description of a new user printer; only the low 32 bits of the port travel.
struct NativePrinterCreateDraft {
    QString driverRef{};
    QString name{};
    QString queueId{};
    QStringList channelMapping{};
    QString defaultQualityId{};
    QString tcpHost{};
    qint64 tcpPort = 0;

    bool operator==(const NativePrinterCreateDraft&) const = default;
};

// A RipWorkspaceLocalState; the references are "" for none.
struct NativeWorkspaceLocalState {
    QString printerRef{};
    QString inkRef{};
    QString qualityRef{};
    QString queueName{};
    int outputTarget = 0;
    bool queueBound = false;
    bool localSettingsSaved = false;
    double dockWidth = 0;

    bool operator==(const NativeWorkspaceLocalState&) const = default;
};

}  // namespace vesk::records
