// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "presets/user_presets.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "base/file_io.h"
#include "base/uuid.h"
#include "text/engine_text.h"

namespace vesk::engine {

// Each file is a JSON object whose keys are the field names below.
void to_json(nlohmann::json& json, const PresetRef& ref) {
    json = ref.text();
}

// Anything but a string holding a user reference throws, which loadFolder() takes as a file to
// skip. nlohmann::json finds this pair by argument-dependent lookup, so it has to stay outside the
// anonymous namespace.
void from_json(const nlohmann::json& json, PresetRef& ref) {
    const std::optional<PresetRef> parsed = PresetRef::parse(json.get<std::string>());
    if (!parsed || parsed->origin != PresetOrigin::user) {
        throw std::runtime_error("not a user preset reference");
    }
    ref = *parsed;
}

// The member names are the JSON keys, and this macro variant throws on an absent key. Renaming or
// adding a member therefore makes files saved before unreadable to loadFolder(), which passes over
// them silently.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(InkCalibration, driverId, resolution, iccPath, colorDensity,
                                   whiteDensity, cyanDensity, magentaDensity, yellowDensity,
                                   blackDensity, brightness, contrast, saturation, gamma,
                                   renderingIntent, blackPointCompensation)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(InkPreset, ref, name, sourceRef, brand, inkType, whiteChokeMM,
                                   calibrations)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(QualityPreset, ref, name, sourceRef, ownerRef, resolution,
                                   dither, weave, feather, bidirectional)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(PrinterPreset, ref, name, sourceRef, driverId, queueId, tcpHost,
                                   tcpPort, channelMapping, defaultQualityId, defaultPageWidthMM,
                                   defaultPageHeightMM, maxPageWidthMM, inputSlot, mediaType,
                                   extraOption, whiteMode, mirrorHorizontal, removeWhiteBackground,
                                   whiteBackgroundThreshold, autoHeadCleanWhiteAreaMM2, layerOrder,
                                   allowAutoMirrorByLayerOrder, preferredResolution)

namespace {

// Written into each file by writePreset() and compared on load. A file with another number is
// skipped and left in place, so changing this hides the presets stored under the old one.
constexpr int kFormat = 1;
// A preset file is a few kilobytes; an ink with every calibration row stays well below this.
constexpr std::uintmax_t kMaxFileBytes = 4 << 20;

std::string_view folderName(PresetKind kind) {
    switch (kind) {
        case PresetKind::printer:
            return "printers";
        case PresetKind::ink:
            return "inks";
        case PresetKind::quality:
            return "qualities";
        case PresetKind::driver:
            break;
    }
    throw std::logic_error("driver profiles are not stored as user presets");
}

// A folder that does not exist sets error in the iterator's constructor, so the loop does not run
// and the list stays empty. The try block sits inside the loop, so a file that throws costs only
// itself.
template <typename Preset>
void loadFolder(const std::filesystem::path& folder, std::vector<Preset>& presets) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        if (path.extension() != ".json" || !isUuid(path.stem().string()) ||
            !it->is_regular_file(error)) {
            continue;
        }
        try {
            const std::vector<std::uint8_t> bytes = readFileBytes(path, kMaxFileBytes);
            const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end());
            if (json.at("format").get<int>() != kFormat) {
                continue;
            }
            Preset preset = json.at("preset").get<Preset>();
            // A file copied to another uuid still carries its old id and is dropped here, so one
            // folder yields no two presets with the same id.
            if (preset.ref.id == path.stem().string()) {
                // Saving refuses such names now; one stored before is offered in display form.
                preset.name = displayName(preset.name);
                presets.push_back(std::move(preset));
            }
        } catch (const std::exception&) {
            // Damaged or foreign: not a preset, and not ours to remove.
        }
    }
    // The directory gives its entries in no fixed order. The id settles equal names, so the same
    // files come out in the same order at every load.
    std::sort(presets.begin(), presets.end(), [](const Preset& a, const Preset& b) {
        return std::tie(a.name, a.ref.id) < std::tie(b.name, b.ref.id);
    });
}

}  // namespace

UserPresetFolder::UserPresetFolder(std::filesystem::path userRoot) : _root(userRoot / "presets") {}

UserPresets UserPresetFolder::load() const {
    UserPresets presets;
    loadFolder(_root / folderName(PresetKind::printer), presets.printers);
    loadFolder(_root / folderName(PresetKind::ink), presets.inks);
    loadFolder(_root / folderName(PresetKind::quality), presets.qualities);
    return presets;
}

// Every write and remove takes its path from here. A uuid holds no separator, so the path stays
// inside the folder of its kind, and a refused reference throws before the disk is touched.
std::filesystem::path UserPresetFolder::file(PresetKind kind, const PresetRef& ref) const {
    // Only what the engine made becomes a file name.
    if (ref.origin != PresetOrigin::user || !isUuid(ref.id)) {
        throw std::runtime_error("Only user presets are stored as files.");
    }
    return _root / folderName(kind) / (ref.id + ".json");
}

template <typename Preset>
void writePreset(const std::filesystem::path& target, const Preset& preset) {
    std::error_code error;
    // The error is not looked at: without the folder the write below fails and reports that.
    std::filesystem::create_directories(target.parent_path(), error);
    const nlohmann::json json = {{"format", kFormat}, {"preset", preset}};
    // dump() throws on strings that are not valid UTF-8; inside the try this reaches the caller
    // with the same opening words as a failed write.
    try {
        writeFileAtomically(target, json.dump(2) + "\n");
    } catch (const std::exception& failure) {
        throw std::runtime_error(std::string("The preset could not be saved: ") + failure.what());
    }
}

// The overload picks both the folder and the JSON shape. The reference must already hold its uuid,
// as none is made here; the same id goes to the same file again.
void UserPresetFolder::write(const PrinterPreset& printer) const {
    writePreset(file(PresetKind::printer, printer.ref), printer);
}

void UserPresetFolder::write(const InkPreset& ink) const {
    writePreset(file(PresetKind::ink, ink.ref), ink);
}

void UserPresetFolder::write(const QualityPreset& quality) const {
    writePreset(file(PresetKind::quality, quality.ref), quality);
}

bool UserPresetFolder::remove(PresetKind kind, const PresetRef& ref) const {
    std::error_code error;
    // The return value would also be false for a file that was not there, so the error code
    // decides the result. A reference that file() refuses still throws.
    std::filesystem::remove(file(kind, ref), error);
    return !error;
}

}  // namespace vesk::engine
