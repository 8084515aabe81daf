// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>
#include <set>
#include <variant>

#include <QList>
#include <QString>
#include <QStringList>

#include "records/draft_value.h"
#include "records/preset_ref.h"

namespace vesk::records {

// The editable copies of engine presets. The forms never change one in place: each control
// builds a copy with copyWith(), naming only the fields it replaces; the fields a Changes struct
// lacks are carried over and cannot be replaced.

// A (source reference, reference) pair replacing a draft's identity: the copy takes `ref`, or
// keeps its own when the pair holds none, and takes `sourceRef` as it is.
struct DraftIdentity {
    std::optional<PresetRef> sourceRef{};
    std::optional<PresetRef> ref{};
};

// One calibration row of an ink, identified by (driverId, resolution).
struct InkCalibrationDraft {
    RIP_INK_CALIBRATION_VALUES(VESK_DRAFT_MEMBER)

    // What a copy may replace: everything but the key.
    struct Changes {
        RIP_INK_CALIBRATION_SETTINGS(VESK_DRAFT_CHANGE)
    };
    InkCalibrationDraft copyWith(const Changes& changes) const;

    bool operator==(const InkCalibrationDraft&) const = default;
};

// A built-in quality of a driver.
struct PrinterQualityOption {
    QString id{};
    QString name{};

    bool operator==(const PrinterQualityOption&) const = default;
};

// A user printer.
// What a printer channel can take, in the order the editors offer it: C, M, Y, K, W and "Off".
const QStringList& channelInkChoices();

struct PrinterPresetEditorDraft {
    PresetRef ref;
    QString name{};
    std::optional<PresetRef> sourceRef{};
    PresetRef driverRef;   // of origin driver
    QString driverText{};  // the engine's, written back unchanged
    QStringList supportedResolutions{};
    double defaultPageWidthMm = 0;
    double defaultPageHeightMm = 0;
    double maxPageWidthMm = 0;       // 0 or less: no limit
    QStringList channelMapping{};    // per channel: "C", "M", "Y", "K", "W" or "Off"
    std::set<int> lockedChannels{};  // 1-based positions whose mapping cannot change
    QList<PrinterQualityOption> qualityOptions{};
    QString defaultQualityId{};
    QString printerClass{};  // of the driver profile; "" when it is unknown
    QString preferredResolution{};
    QString inputSlot{};
    QString mediaType{};    // written back unchanged
    QString extraOption{};  // written back unchanged
    QString whiteMode{};
    bool mirrorHorizontal = false;
    bool removeWhiteBackground = false;
    int whiteBackgroundThreshold = 0;
    int autoHeadCleanWhiteAreaMM2 = 0;
    QString layerOrder{};
    bool allowAutoMirrorByLayerOrder = false;
    QStringList layerOrderOptions{};
    QString tcpHost{};
    int tcpPort = 0;

    // With the automatic mirror, the print is mirrored exactly for white over colour.
    bool effectiveMirrorHorizontal() const;

    struct Changes {
        std::optional<QString> name{};
        std::optional<DraftIdentity> identity{};
        std::optional<double> defaultPageWidthMm{};
        std::optional<double> defaultPageHeightMm{};
        std::optional<double> maxPageWidthMm{};
        std::optional<QStringList> channelMapping{};
        std::optional<QString> defaultQualityId{};
        std::optional<QString> inputSlot{};
        std::optional<QString> whiteMode{};
        std::optional<bool> mirrorHorizontal{};
        std::optional<bool> removeWhiteBackground{};
        std::optional<int> whiteBackgroundThreshold{};
        std::optional<int> autoHeadCleanWhiteAreaMM2{};
        std::optional<QString> layerOrder{};
        std::optional<bool> allowAutoMirrorByLayerOrder{};
        std::optional<QString> tcpHost{};
        std::optional<int> tcpPort{};
    };
    PrinterPresetEditorDraft copyWith(const Changes& changes) const;

    bool operator==(const PrinterPresetEditorDraft&) const = default;
};

struct InkPresetEditorDraft {
    PresetRef ref;
    QString name{};
    std::optional<PresetRef> sourceRef{};
    QString brand{};
    QString inkType{};  // written back unchanged
    QList<InkCalibrationDraft> calibrations{};
    double whiteChokeMM = 0;

    struct Changes {
        std::optional<QString> brand{};
        std::optional<QList<InkCalibrationDraft>> calibrations{};
        std::optional<DraftIdentity> identity{};
        std::optional<QString> name{};
        std::optional<double> whiteChokeMM{};
    };
    InkPresetEditorDraft copyWith(const Changes& changes) const;

    bool operator==(const InkPresetEditorDraft&) const = default;
};

// A print quality, owned by one printer.
struct QualityPresetEditorDraft {
    PresetRef ref;
    QString name{};
    std::optional<PresetRef> sourceRef{};
    PresetRef printerRef;
    QStringList supportedResolutions{};  // of the owner printer
    QString resolution{};
    QString dither{};
    QString weave{};
    double feather = 0;  // below 0.999 feathering is in use
    bool bidirectionalPrinting = false;

    struct Changes {
        std::optional<bool> bidirectionalPrinting{};
        std::optional<QString> dither{};
        std::optional<double> feather{};
        std::optional<DraftIdentity> identity{};
        std::optional<QString> name{};
        std::optional<QString> resolution{};
        std::optional<QString> weave{};
    };
    QualityPresetEditorDraft copyWith(const Changes& changes) const;

    bool operator==(const QualityPresetEditorDraft&) const = default;
};

using PresetEditorDraft =
    std::variant<PrinterPresetEditorDraft, InkPresetEditorDraft, QualityPresetEditorDraft>;

PresetKind draftKind(const PresetEditorDraft& draft);
const PresetRef& draftRef(const PresetEditorDraft& draft);

}  // namespace vesk::records
