// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "models/rip_preset_gateway.h"

#include <variant>

#include "ffi/rip_ffi_wrapper.h"

namespace vesk::models {

using records::PresetKind;
using records::PresetOrigin;
using records::PresetRef;

namespace {

int code(PresetKind kind) {
    return static_cast<int>(kind);
}

core::FormatException inconsistent(const char* message) {
    return core::FormatException(QLatin1String(message));
}

std::optional<PresetRef> optionalRef(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional(PresetRef::parse(text));
}

// The engine keeps, at offset 120 of its draft, the channels whose mapping may change; the
// application holds the complement, the channels that are locked. Both are 1-based positions
// among the draft's channels. An empty editable list locks every channel, so a draft the engine
// sends without the list can change nothing.
std::set<int> lockedFromEditable(const QList<int>& editable, qsizetype channelCount) {
    std::set<int> locked;
    for (int channel = 1; channel <= channelCount; ++channel) {
        if (!editable.contains(channel)) {
            locked.insert(channel);
        }
    }
    return locked;
}

QList<int> editableFromLocked(const std::set<int>& locked, qsizetype channelCount) {
    QList<int> editable;
    for (int channel = 1; channel <= channelCount; ++channel) {
        if (locked.count(channel) == 0) {
            editable.append(channel);
        }
    }
    return editable;
}

QString classOfDriver(const QList<records::NativeDriverProfile>& drivers, const QString& id) {
    for (const records::NativeDriverProfile& driver : drivers) {
        if (driver.id == id) {
            return driver.printerClass;
        }
    }
    return {};
}

records::InkCalibrationDraft calibrationFromNative(const records::NativeInkCalibrationDraft& row) {
    return records::InkCalibrationDraft{
        .driverId = row.driverId,
        .resolution = row.resolution,
        .iccPath = row.iccPath,
        .renderingIntent = row.renderingIntent,
        .blackPointCompensation = row.blackPointCompensation,
        .colorDensity = row.colorDensity,
        .whiteDensity = row.whiteDensity,
        .cyanDensity = row.cyanDensity,
        .magentaDensity = row.magentaDensity,
        .yellowDensity = row.yellowDensity,
        .blackDensity = row.blackDensity,
        .brightness = row.brightness,
        .contrast = row.contrast,
        .saturation = row.saturation,
        .gamma = row.gamma,
    };
}

records::NativeInkCalibrationDraft calibrationToNative(const records::InkCalibrationDraft& row) {
    return records::NativeInkCalibrationDraft{
        row.driverId,       row.resolution,      row.iccPath,
        row.colorDensity,   row.whiteDensity,    row.cyanDensity,
        row.magentaDensity, row.yellowDensity,   row.blackDensity,
        row.brightness,     row.contrast,        row.saturation,
        row.gamma,          row.renderingIntent, row.blackPointCompensation,
    };
}

records::PrinterPresetEditorDraft printerFromNative(
    const records::NativePresetEditorDraft& native, PresetRef ref,
    std::optional<PresetRef> sourceRef, const QList<records::NativeDriverProfile>& drivers) {
    QList<records::PrinterQualityOption> qualities;
    for (qsizetype i = 0; i < native.qualityIds.size(); ++i) {
        qualities.append({native.qualityIds[i], native.qualityNames.value(i)});
    }
    return records::PrinterPresetEditorDraft{
        .ref = std::move(ref),
        .name = native.name,
        .sourceRef = std::move(sourceRef),
        .driverRef = PresetRef::driver(native.driverId),
        .driverText = native.driverText,
        .supportedResolutions = native.supportedResolutions,
        .defaultPageWidthMm = native.defaultPageWidthMm,
        .defaultPageHeightMm = native.defaultPageHeightMm,
        .maxPageWidthMm = native.maxPageWidthMm,
        .channelMapping = native.channelMapping,
        .lockedChannels = lockedFromEditable(native.editableChannels, native.channelMapping.size()),
        .qualityOptions = qualities,
        .defaultQualityId = native.defaultQualityId,
        .printerClass = classOfDriver(drivers, native.driverId),
        .preferredResolution = native.preferredResolution,
        .inputSlot = native.inputSlot,
        .mediaType = native.printerTextA,
        .extraOption = native.printerTextB,
        .whiteMode = native.whiteMode,
        .mirrorHorizontal = native.mirrorHorizontal,
        .removeWhiteBackground = native.removeWhiteBackground,
        .whiteBackgroundThreshold = native.whiteBackgroundThreshold,
        .autoHeadCleanWhiteAreaMM2 = native.autoHeadCleanWhiteAreaMM2,
        .layerOrder = native.layerOrder,
        .allowAutoMirrorByLayerOrder = native.allowAutoMirrorByLayerOrder,
        .layerOrderOptions = native.layerOrders,
        // An unset connection reads as the usual raw printing port on this machine.
        .tcpHost = native.tcpHost.isEmpty() ? QStringLiteral("127.0.0.1") : native.tcpHost,
        .tcpPort = native.tcpPort == 0 ? 9100 : native.tcpPort,
    };
}

// What a saved draft carries in the fields its kind does not use.
records::NativePresetEditorDraft savedDefaults(PresetKind kind, const PresetRef& ref,
                                               const QString& name,
                                               const std::optional<PresetRef>& sourceRef) {
    records::NativePresetEditorDraft native;
    native.kind = code(kind);
    native.ref = ref.value();
    native.name = name;
    native.sourceRef = sourceRef ? sourceRef->value() : QString();
    native.origin = static_cast<int>(ref.origin());
    native.inputSlot = QStringLiteral("Rear");
    native.printerTextA = QStringLiteral("Plain");
    native.printerTextB = QStringLiteral("None");
    native.whiteMode = QStringLiteral("AnyColoredPixel");
    native.removeWhiteBackground = true;
    native.whiteBackgroundThreshold = 245;
    native.whiteChokeMM = 0.3;
    native.autoHeadCleanWhiteAreaMM2 = 1000000;
    native.layerOrder = QStringLiteral("WhiteOverColor");
    native.tcpHost = QStringLiteral("127.0.0.1");
    native.tcpPort = 9100;
    return native;
}

records::NativePresetEditorDraft toNative(const records::PrinterPresetEditorDraft& draft) {
    records::NativePresetEditorDraft native =
        savedDefaults(PresetKind::printer, draft.ref, draft.name, draft.sourceRef);
    native.driverId = draft.driverRef.id();
    native.driverText = draft.driverText;
    native.supportedResolutions = draft.supportedResolutions;
    native.defaultPageWidthMm = draft.defaultPageWidthMm;
    native.defaultPageHeightMm = draft.defaultPageHeightMm;
    native.maxPageWidthMm = draft.maxPageWidthMm;
    native.channelMapping = draft.channelMapping;
    native.editableChannels = editableFromLocked(draft.lockedChannels, draft.channelMapping.size());
    native.defaultQualityId = draft.defaultQualityId;
    for (const records::PrinterQualityOption& quality : draft.qualityOptions) {
        native.qualityIds.append(quality.id);
        native.qualityNames.append(quality.name);
    }
    native.inputSlot = draft.inputSlot;
    native.printerTextA = draft.mediaType;
    native.printerTextB = draft.extraOption;
    native.whiteMode = draft.whiteMode;
    native.mirrorHorizontal = draft.mirrorHorizontal;
    native.removeWhiteBackground = draft.removeWhiteBackground;
    native.whiteBackgroundThreshold = draft.whiteBackgroundThreshold;
    native.autoHeadCleanWhiteAreaMM2 = draft.autoHeadCleanWhiteAreaMM2;
    native.layerOrder = draft.layerOrder;
    native.allowAutoMirrorByLayerOrder = draft.allowAutoMirrorByLayerOrder;
    native.layerOrders = draft.layerOrderOptions;
    native.preferredResolution = draft.preferredResolution;
    native.tcpHost = draft.tcpHost;
    native.tcpPort = draft.tcpPort;
    return native;
}

records::NativePresetEditorDraft toNative(const records::InkPresetEditorDraft& draft) {
    records::NativePresetEditorDraft native =
        savedDefaults(PresetKind::ink, draft.ref, draft.name, draft.sourceRef);
    native.brand = draft.brand;
    native.inkText = draft.inkType;
    for (const records::InkCalibrationDraft& row : draft.calibrations) {
        native.calibrations.append(calibrationToNative(row));
    }
    native.whiteChokeMM = draft.whiteChokeMM;
    return native;
}

records::NativePresetEditorDraft toNative(const records::QualityPresetEditorDraft& draft) {
    records::NativePresetEditorDraft native =
        savedDefaults(PresetKind::quality, draft.ref, draft.name, draft.sourceRef);
    native.ownerRef = draft.printerRef.value();
    native.supportedResolutions = draft.supportedResolutions;
    native.resolution = draft.resolution;
    native.dither = draft.dither;
    native.weave = draft.weave;
    native.feather = draft.feather;
    native.bidirectionalPrinting = draft.bidirectionalPrinting;
    return native;
}

}  // namespace

PresetKind RipPresetGateway::kindFromCode(int kindCode) {
    if (kindCode < 0 || kindCode > code(PresetKind::driver)) {
        throw core::FormatException(QStringLiteral("Invalid native preset kind: %1").arg(kindCode));
    }
    return static_cast<PresetKind>(kindCode);
}

PresetOrigin RipPresetGateway::originFromCode(int originCode) {
    if (originCode < 0 || originCode > static_cast<int>(PresetOrigin::driver)) {
        throw core::FormatException(
            QStringLiteral("Invalid native preset origin: %1").arg(originCode));
    }
    return static_cast<PresetOrigin>(originCode);
}

// The reference parses and agrees with the origin code; the kind code is one the application
// knows.
PresetKind RipPresetGateway::checkedKind(const records::NativePresetEditorDraft& native) {
    if (originFromCode(native.origin) != PresetRef::parse(native.ref).origin()) {
        throw inconsistent("Native preset draft origin is inconsistent.");
    }
    return kindFromCode(native.kind);
}

records::PresetEditorDraft RipPresetGateway::draftFromNative(
    const records::NativePresetEditorDraft& native,
    const QList<records::NativeDriverProfile>& drivers) {
    const PresetKind kind = checkedKind(native);
    PresetRef ref = PresetRef::parse(native.ref);
    std::optional<PresetRef> sourceRef = optionalRef(native.sourceRef);
    switch (kind) {
        case PresetKind::printer:
            return printerFromNative(native, std::move(ref), std::move(sourceRef), drivers);
        case PresetKind::ink: {
            QList<records::InkCalibrationDraft> calibrations;
            for (const records::NativeInkCalibrationDraft& row : native.calibrations) {
                calibrations.append(calibrationFromNative(row));
            }
            return records::InkPresetEditorDraft{
                .ref = std::move(ref),
                .name = native.name,
                .sourceRef = std::move(sourceRef),
                .brand = native.brand,
                .inkType = native.inkText,
                .calibrations = calibrations,
                .whiteChokeMM = native.whiteChokeMM,
            };
        }
        case PresetKind::quality:
            return records::QualityPresetEditorDraft{
                .ref = std::move(ref),
                .name = native.name,
                .sourceRef = std::move(sourceRef),
                .printerRef = PresetRef::parse(native.ownerRef),
                .supportedResolutions = native.supportedResolutions,
                .resolution = native.resolution,
                .dither = native.dither,
                .weave = native.weave,
                .feather = native.feather,
                .bidirectionalPrinting = native.bidirectionalPrinting,
            };
        case PresetKind::driver:
            break;
    }
    throw PresetNativeException(QStringLiteral("Driver profiles are read-only."));
}

records::NativePresetEditorDraft RipPresetGateway::draftToNative(
    const records::PresetEditorDraft& draft) {
    return std::visit([](const auto& typed) { return toNative(typed); }, draft);
}

QList<records::NativePresetRow> RipPresetGateway::presets(PresetKind kind,
                                                          const std::optional<QString>& ownerRef) {
    return _wrapper->getTypedPresets(code(kind), ownerRef);
}

records::PresetEditorDraft RipPresetGateway::editorDraft(PresetKind kind, const QString& ref,
                                                         const std::optional<QString>& ownerRef) {
    const records::NativePresetEditorDraft native =
        _wrapper->getPresetEditorDraft(code(kind), ref, ownerRef);
    // Checked before the drivers are read, so an answer of another kind reads nothing more.
    if (checkedKind(native) != kind) {
        throw inconsistent("Native preset draft kind is inconsistent.");
    }
    const QList<records::NativeDriverProfile> drivers = kind == PresetKind::printer
                                                            ? _wrapper->getDriverProfiles()
                                                            : QList<records::NativeDriverProfile>();
    return draftFromNative(native, drivers);
}

QString RipPresetGateway::saveEditorDraft(const records::PresetEditorDraft& draft, bool saveAs) {
    return _wrapper->savePresetEditorDraft(draftToNative(draft), saveAs);
}

void RipPresetGateway::deletePreset(PresetKind kind, const QString& ref) {
    _wrapper->deleteTypedPreset(code(kind), ref);
}

void RipPresetGateway::select(PresetKind kind, const QString& ref) {
    _wrapper->selectTypedPreset(code(kind), ref);
}

records::NativePrintEngineOptions RipPresetGateway::engineOptions(const QString& printerRef,
                                                                  const QString& resolution) {
    return _wrapper->getPrintEngineOptions(printerRef, resolution);
}

QList<records::NativeDriverProfile> RipPresetGateway::drivers() {
    return _wrapper->getDriverProfiles();
}

QList<records::NativeSupportedPrinterQueue> RipPresetGateway::supportedPrinterQueues() {
    return _wrapper->getSupportedPrinterQueues();
}

bool RipPresetGateway::printerQueueLoading() {
    return _wrapper->printerQueueLoading();
}

void RipPresetGateway::refreshSupportedPrinterQueues() {
    _wrapper->refreshPrinterQueues();
}

QString RipPresetGateway::createPrinter(const records::NativePrinterCreateDraft& draft) {
    return _wrapper->createUserPrinter(draft);
}

records::NativeWorkspaceLocalState RipPresetGateway::workspaceLocalState() {
    return _wrapper->getWorkspaceLocalState();
}

void RipPresetGateway::saveWorkspaceLocalSettings(bool flag, double dockWidth) {
    _wrapper->saveWorkspaceLocalSettings(flag, dockWidth);
}

void RipPresetGateway::selectOutputTarget(const QString& printerRef,
                                          records::PresetOutputTarget target) {
    _wrapper->selectTypedOutputTarget(printerRef, static_cast<int>(target));
}

QList<records::NativeRecentProjectRow> RipPresetGateway::recentProjects() {
    return _wrapper->getTypedRecentProjects();
}

void RipPresetGateway::clearRecentProjects() {
    _wrapper->clearRecentProjects();
}

void RipPresetGateway::removeRecentProject(const QString& path) {
    _wrapper->removeRecentProject(path);
}

void RipPresetGateway::acceptCurrentProjectRemap() {
    const QString refusal = _wrapper->acceptCurrentProjectPresetRemap();
    if (!refusal.isEmpty()) {
        throw PresetNativeException(refusal);
    }
}

}  // namespace vesk::models
