// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "models/rip_preset_gateway.h"

#include <variant>

#include "abi/rip_preset_draft_fields.h"
#include "abi/rip_setting_choices.h"
#include "ffi/rip_ffi_wrapper.h"

namespace vesk::models {

using records::PresetKind;
using records::PresetOrigin;
using records::PresetRef;

namespace {

// Converts between the engine's flat preset draft and the typed printer, ink and quality drafts,
// and passes the other requests on to the wrapper, with kinds and output targets turned into ints.
// Reading runs checkedKind before a typed draft is built, then draftFromNative picks the
// conversion by kind. Writing visits the typed draft, starts from savedDefaults and lays the
// fields of its kind over them. The gateway holds no state but the wrapper pointer, so a query
// asks the wrapper again on each call. Unknown codes and mismatches raise FormatException,
// refusals PresetNativeException.
int code(PresetKind kind) {
    return static_cast<int>(kind);
}

core::FormatException inconsistent(const char* message) {
    return core::FormatException(QLatin1String(message));
}

// Empty text is the engine's form of "no reference" and gives nullopt without parsing; any other
// text has to go through PresetRef::parse.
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
        // The loop walks the draft's own positions, so entries outside 1..channelCount have no
        // effect. With 4 channels and editable 2, 4 and 9, the result is 1 and 3.
        if (!editable.contains(channel)) {
            locked.insert(channel);
        }
    }
    return locked;
}

// The inverse of lockedFromEditable, which holds only if both get the same channel count. Locked 1
// and 3 of 4 channels gives 2 and 4, in ascending order whatever order the engine first sent.
QList<int> editableFromLocked(const std::set<int>& locked, qsizetype channelCount) {
    QList<int> editable;
    for (int channel = 1; channel <= channelCount; ++channel) {
        if (locked.count(channel) == 0) {
            editable.append(channel);
        }
    }
    return editable;
}

// The first profile with the id wins; an unknown id gives an empty class rather than an error, so
// a printer draft still opens when its driver is not in the list.
QString classOfDriver(const QList<records::NativeDriverProfile>& drivers, const QString& id) {
    for (const records::NativeDriverProfile& driver : drivers) {
        if (driver.id == id) {
            return driver.printerClass;
        }
    }
    return {};
}

// The values a kind's record and the native draft share, named alike in both.
#define VESK_COPY_VALUE(kind, name, engine, bounds) out.name = in.name;

records::InkCalibrationDraft calibrationFromNative(const records::NativeInkCalibrationDraft& in) {
    records::InkCalibrationDraft out;
    // The macro body assigns out.name from in.name, so a function that expands a value list must
    // have locals called exactly in and out.
    RIP_INK_CALIBRATION_VALUES(VESK_COPY_VALUE)
    return out;
}

records::NativeInkCalibrationDraft calibrationToNative(const records::InkCalibrationDraft& in) {
    records::NativeInkCalibrationDraft out;
    RIP_INK_CALIBRATION_VALUES(VESK_COPY_VALUE)
    return out;
}

records::PrinterPresetEditorDraft printerFromNative(
    const records::NativePresetEditorDraft& native, PresetRef ref,
    std::optional<PresetRef> sourceRef, const QList<records::NativeDriverProfile>& drivers) {
    QList<records::PrinterQualityOption> qualities;
    for (qsizetype i = 0; i < native.qualityIds.size(); ++i) {
        // Ids and names arrive as parallel lists and the ids decide the count. QList::value
        // returns an empty string past the end, so ids a, b with the single name x give b an empty
        // name instead of an out-of-range access.
        qualities.append({native.qualityIds[i], native.qualityNames.value(i)});
    }
    records::PrinterPresetEditorDraft out{
        .ref = std::move(ref),
        .name = native.name,
        .sourceRef = std::move(sourceRef),
        .driverRef = PresetRef::driver(native.driverId),
        .driverText = native.driverText,
        .supportedResolutions = native.supportedResolutions,
        .channelMapping = native.channelMapping,
        .lockedChannels = lockedFromEditable(native.editableChannels, native.channelMapping.size()),
        .qualityOptions = qualities,
        .printerClass = classOfDriver(drivers, native.driverId),
        .layerOrderOptions = native.layerOrders,
    };
    // Only an alias, because VESK_COPY_VALUE reads from a variable called in.
    const records::NativePresetEditorDraft& in = native;
    RIP_PRINTER_DRAFT_VALUES(VESK_COPY_VALUE)
    // An unset connection reads as the usual raw printing port on this machine.
    if (out.tcpHost.isEmpty()) {
        // Host and port are filled in separately: a draft with a host but port 0 keeps its host
        // and gets 9100. This has to follow the value copy above, which would otherwise overwrite
        // the defaults.
        out.tcpHost = QStringLiteral("127.0.0.1");
    }
    if (out.tcpPort == 0) {
        out.tcpPort = 9100;
    }
    return out;
}

// What a saved draft carries in the fields its kind does not use.
records::NativePresetEditorDraft savedDefaults(PresetKind kind, const PresetRef& ref,
                                               const QString& name,
                                               const std::optional<PresetRef>& sourceRef) {
    records::NativePresetEditorDraft native;
    native.kind = code(kind);
    native.ref = ref.value();
    native.name = name;
    // No source is written as empty text, which optionalRef turns back into nullopt on reading.
    native.sourceRef = sourceRef ? sourceRef->value() : QString();
    // Taken from the reference itself, so the origin code and the reference agree, as checkedKind
    // demands when a draft is read.
    native.origin = static_cast<int>(ref.origin());
    native.inputSlot = QStringLiteral("Rear");
    native.mediaType = QStringLiteral("Plain");
    native.extraOption = QStringLiteral("None");
    native.whiteMode = rip_choice::kAnyColoredPixel;
    native.removeWhiteBackground = true;
    native.whiteBackgroundThreshold = 245;
    native.whiteChokeMM = 0.3;
    native.autoHeadCleanWhiteAreaMM2 = 1000000;
    native.layerOrder = rip_choice::kWhiteOverColor;
    native.tcpHost = QStringLiteral("127.0.0.1");
    native.tcpPort = 9100;
    return native;
}

records::NativePresetEditorDraft toNative(const records::PrinterPresetEditorDraft& in) {
    // The defaults come first and the printer's values are laid over them; in the other order the
    // fixed values would replace what the user edited.
    records::NativePresetEditorDraft out =
        savedDefaults(PresetKind::printer, in.ref, in.name, in.sourceRef);
    out.driverId = in.driverRef.id();
    out.driverText = in.driverText;
    out.supportedResolutions = in.supportedResolutions;
    out.channelMapping = in.channelMapping;
    // The count must be that of the mapping saved with it, since a channel beyond the count would
    // appear in neither the locked nor the editable set.
    out.editableChannels = editableFromLocked(in.lockedChannels, in.channelMapping.size());
    // Id and name are appended together so that equal indexes keep belonging to one quality, which
    // is how printerFromNative pairs them.
    for (const records::PrinterQualityOption& quality : in.qualityOptions) {
        out.qualityIds.append(quality.id);
        out.qualityNames.append(quality.name);
    }
    out.layerOrders = in.layerOrderOptions;
    RIP_PRINTER_DRAFT_VALUES(VESK_COPY_VALUE)
    return out;
}

records::NativePresetEditorDraft toNative(const records::InkPresetEditorDraft& in) {
    records::NativePresetEditorDraft out =
        savedDefaults(PresetKind::ink, in.ref, in.name, in.sourceRef);
    for (const records::InkCalibrationDraft& row : in.calibrations) {
        out.calibrations.append(calibrationToNative(row));
    }
    RIP_INK_DRAFT_VALUES(VESK_COPY_VALUE)
    return out;
}

records::NativePresetEditorDraft toNative(const records::QualityPresetEditorDraft& in) {
    records::NativePresetEditorDraft out =
        savedDefaults(PresetKind::quality, in.ref, in.name, in.sourceRef);
    // Only a quality names an owner, the printer it belongs to; draftFromNative parses this text
    // back into printerRef.
    out.ownerRef = in.printerRef.value();
    out.supportedResolutions = in.supportedResolutions;
    RIP_QUALITY_DRAFT_VALUES(VESK_COPY_VALUE)
    return out;
}

}  // namespace

PresetKind RipPresetGateway::kindFromCode(int kindCode) {
    // Checked before the cast, so no value outside the enumeration gets into a switch. The upper
    // bound is PresetKind::driver, so a kind with a higher value would be refused until this bound
    // is moved.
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
    // The kind code is looked at only once the origin agrees, so a draft wrong in both reports the
    // origin.
    if (originFromCode(native.origin) != PresetRef::parse(native.ref).origin()) {
        throw inconsistent("Native preset draft origin is inconsistent.");
    }
    return kindFromCode(native.kind);
}

records::PresetEditorDraft RipPresetGateway::draftFromNative(
    const records::NativePresetEditorDraft& native,
    const QList<records::NativeDriverProfile>& drivers) {
    // Repeated even when editorDraft has already checked, because this function is public and
    // static and can be called with a draft of its own.
    const PresetKind kind = checkedKind(native);
    PresetRef ref = PresetRef::parse(native.ref);
    std::optional<PresetRef> sourceRef = optionalRef(native.sourceRef);
    switch (kind) {
        case PresetKind::printer:
            // Only the printer conversion looks at the drivers; for ink and quality the list may
            // be empty.
            return printerFromNative(native, std::move(ref), std::move(sourceRef), drivers);
        case PresetKind::ink: {
            QList<records::InkCalibrationDraft> calibrations;
            for (const records::NativeInkCalibrationDraft& row : native.calibrations) {
                calibrations.append(calibrationFromNative(row));
            }
            records::InkPresetEditorDraft out{
                .ref = std::move(ref),
                .name = native.name,
                .sourceRef = std::move(sourceRef),
                .calibrations = calibrations,
            };
            const records::NativePresetEditorDraft& in = native;
            RIP_INK_DRAFT_VALUES(VESK_COPY_VALUE)
            return out;
        }
        case PresetKind::quality: {
            records::QualityPresetEditorDraft out{
                .ref = std::move(ref),
                .name = native.name,
                .sourceRef = std::move(sourceRef),
                .printerRef = PresetRef::parse(native.ownerRef),
                .supportedResolutions = native.supportedResolutions,
            };
            const records::NativePresetEditorDraft& in = native;
            RIP_QUALITY_DRAFT_VALUES(VESK_COPY_VALUE)
            return out;
        }
        // A driver code is a known kind and passes checkedKind, so it is refused here, by leaving
        // the switch for the throw below.
        case PresetKind::driver:
            break;
    }
    throw PresetNativeException(QStringLiteral("Driver profiles are read-only."));
}

records::NativePresetEditorDraft RipPresetGateway::draftToNative(
    const records::PresetEditorDraft& draft) {
    // Overload resolution picks the toNative for the alternative held, so a new kind of typed
    // draft needs its own overload above.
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
    // Drivers are fetched for printers alone, the one kind whose printerClass is looked up in
    // them. Asking for a driver draft gets as far as draftFromNative, which refuses it.
    const QList<records::NativeDriverProfile> drivers = kind == PresetKind::printer
                                                            ? _wrapper->getDriverProfiles()
                                                            : QList<records::NativeDriverProfile>();
    return draftFromNative(native, drivers);
}

QString RipPresetGateway::saveEditorDraft(const records::PresetEditorDraft& draft, bool saveAs) {
    // The conversion finishes before the wrapper is called, so an exception thrown while
    // converting leaves nothing half saved.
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
    // Empty text means the remap was accepted and the call returns normally; any other text
    // becomes the exception's message unchanged.
    if (!refusal.isEmpty()) {
        throw PresetNativeException(refusal);
    }
}

}  // namespace vesk::models
