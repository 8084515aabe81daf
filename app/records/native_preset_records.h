// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "records/draft_value.h"

namespace vesk::records {

// The engine's preset rows and editor drafts as the bridge copies them, field for field. Kinds
// and origins are the engine's codes and references their text form; the preset gateway turns
// them into the typed values.

// One row of a preset list (a RipPresetItem).
struct NativePresetRow {
    QString ref{};
    QString name{};
    QString detail{};
    QString sourceRef{};  // "" when none
    QString ownerRef{};   // owning printer of an ink or quality; "" when none
    int origin = 0;
    bool compatible = false;
    QString reason{};

    bool operator==(const NativePresetRow&) const = default;
};

// One calibration row of an ink (a RipInkCalibrationDraft).
struct NativeInkCalibrationDraft {
    RIP_INK_CALIBRATION_VALUES(VESK_DRAFT_MEMBER)

    bool operator==(const NativeInkCalibrationDraft&) const = default;
};

// The one flat editor draft of every kind (a RipPresetEditorDraft), its 40 values in the
// structure's order. Each kind uses some fields; the others travel with fixed values.
// `editableChannels` keeps the engine's meaning: the 1-based channels whose mapping may change.
struct NativePresetEditorDraft {
    int kind = 0;
    QString ref{};
    QString name{};
    QString sourceRef{};
    QString ownerRef{};
    int origin = 0;
    QString driverId{};
    QString driverText{};
    QStringList supportedResolutions{};
    double defaultPageWidthMm = 0;
    double defaultPageHeightMm = 0;
    double maxPageWidthMm = 0;
    QStringList channelMapping{};
    QList<int> editableChannels{};
    QString defaultQualityId{};
    QStringList qualityIds{};
    QStringList qualityNames{};
    QString brand{};
    QString inkType{};
    QList<NativeInkCalibrationDraft> calibrations{};
    QString resolution{};
    QString dither{};
    QString weave{};
    double feather = 0;
    bool bidirectionalPrinting = false;
    QString inputSlot{};
    QString mediaType{};
    QString extraOption{};
    QString whiteMode{};
    bool mirrorHorizontal = false;
    bool removeWhiteBackground = false;
    int whiteBackgroundThreshold = 0;
    double whiteChokeMM = 0;
    int autoHeadCleanWhiteAreaMM2 = 0;
    QString layerOrder{};
    bool allowAutoMirrorByLayerOrder = false;
    QStringList layerOrders{};
    QString preferredResolution{};
    QString tcpHost{};
    int tcpPort = 0;

    bool operator==(const NativePresetEditorDraft&) const = default;
};

}  // namespace vesk::records
