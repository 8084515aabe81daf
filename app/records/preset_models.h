// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "records/preset_ref.h"

namespace vesk::records {

// The application's copies of what the engine stores about printer configuration. Immutable
// values: a change builds a changed copy, and a list they hold is never changed in place.

// One row of a preset list.
struct PresetItem {
    PresetKind kind = PresetKind::printer;
    PresetRef ref;
    QString name{};
    QString detail{};
    bool compatible = false;
    QString reason{};  // why the engine finds the preset incompatible

    bool operator==(const PresetItem&) const = default;
};

// The printer classes the application decides by; every other class is a plain queue printer.
namespace printer_class {
inline const QString custom = QStringLiteral("custom");  // reached over a raw TCP connection
inline const QString withMaintenance = QStringLiteral("vesk_original");  // offers maintenance
}  // namespace printer_class

// A printer driver known to the engine; `printerClass` is one of the classes above or another.
struct DriverProfile {
    QString id{};
    QString name{};
    QString printerClass{};

    bool operator==(const DriverProfile&) const = default;
};

// What printer creation needs. `queueId` is "" for a custom TCP printer, `tcpHost` "" and
// `tcpPort` 0 unless custom.
struct PrinterCreateDraft {
    PresetRef driverRef;  // of origin driver
    QString name{};
    QString queueId{};
    QStringList channelMapping{};
    QString defaultQualityId{};
    QString tcpHost{};
    int tcpPort = 0;

    bool operator==(const PrinterCreateDraft&) const = default;
};

// An entry of the engine's ICC catalogue. Only a managed, non-system entry can be deleted.
struct IccProfileItem {
    QString path{};
    QString name{};
    bool isSystem = false;
    bool isManaged = false;

    bool operator==(const IccProfileItem&) const = default;
};

// For an input slot, `maxPageWidthMm` is the widest page it takes, used only when above 0.
struct PrintEngineOption {
    QString value{};
    QString label{};
    double maxPageWidthMm = 0;

    bool operator==(const PrintEngineOption&) const = default;
};

// What the engine offers for one printer at one resolution; direction values are
// "Bidirectional" and "Unidirectional". The default value is the empty one.
struct PrintEngineOptionCapabilities {
    QList<PrintEngineOption> inputSlots{};
    QList<PrintEngineOption> dithers{};
    QList<PrintEngineOption> weaves{};
    QList<PrintEngineOption> directions{};
    bool featherSupported = false;

    bool operator==(const PrintEngineOptionCapabilities&) const = default;
};

// A print queue ("cups://") or direct device ("usb://", "bonjour://") the engine discovered.
struct SupportedPrinterQueue {
    QString id{};
    QString displayName{};  // "" shows the id
    QString model{};
    PresetRef driverRef;  // of origin driver
    QString detail{};
    bool isDefault = false;
    bool bound = false;  // a user printer already uses it

    bool operator==(const SupportedPrinterQueue&) const = default;
};

// The workspace's stored selection.
struct WorkspacePresetLocalState {
    std::optional<PresetRef> printerRef{};
    std::optional<PresetRef> inkRef{};
    std::optional<PresetRef> qualityRef{};
    QString queueName{};
    PresetOutputTarget outputTarget = PresetOutputTarget::physicalQueue;
    // The queue is usable only when this is set and queueName is not empty.
    bool queueAvailable = false;
    bool localSettingsFlag = false;
    double dockWidth = 0;

    bool operator==(const WorkspacePresetLocalState&) const = default;
};

struct RecentProjectItem {
    QString path{};
    QString name{};
    QString lastOpenedAt{};
    QString thumbnailPath{};  // "" when none
    bool available = false;

    bool operator==(const RecentProjectItem&) const = default;
};

}  // namespace vesk::records
