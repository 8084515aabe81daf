// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "models/soft_proof_signature.h"

#include <QHashFunctions>

#include "abi/rip_setting_choices.h"
#include "records/layout_snapshot.h"

namespace vesk::models {

namespace {

const QString kFillAll = rip_choice::kFillAll;

bool isGradient(const QString& mode) {
    return mode == rip_choice::kGradientNegative || mode == rip_choice::kGradientPositive;
}

}  // namespace

SoftProofTextureSignature SoftProofTextureSignature::fromSettings(
    const records::PrintSettings& settings, models::SoftProofPlane plane, qint64 sourcePageIndex,
    qint64 revision) {
    SoftProofTextureSignature s;
    s.plane = plane;
    s.revision = revision;
    s.sourcePageIndex = sourcePageIndex;
    const bool color = plane == models::SoftProofPlane::color;
    const auto reads = [color](RipProof planes) {
        return planes == RipProof::Both || planes == (color ? RipProof::Color : RipProof::White);
    };
#define RIP_PRINT_SETTING(slot, name, offset, app, init, bounds, proof) \
    RIP_IF_PROOF_##proof(if (reads(RipProof::proof)) { s.name = settings.name; })
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
    if (!color) {
        // The white plane is separated from the artwork, not converted through a profile.
        s.renderingIntent = QStringLiteral("perceptual");
        s.blackPointCompensation = true;
        s.removeWhiteBackground =
            settings.whitePlateMode != kFillAll && settings.removeWhiteBackground;
        // It reads the artwork's tones only where its mask depends on them.
        if (settings.whitePlateMode == kFillAll ||
            (!s.removeWhiteBackground && !isGradient(settings.whitePlateMode))) {
            s.brightness = s.contrast = s.saturation = s.gamma = 1.0;
        }
        // The cell's size on the sheet sets the choke's reach in the proof's pixels; a quarter
        // or three-quarter turn lays its width down the sheet, where the reach is measured.
        if (settings.whiteChokeMM > 0) {
            const qint64 turn = (s.imageRotationDegrees % 360 + 360) % 360;
            s.imageRotationDegrees = turn == 90 || turn == 270 ? 90 : 0;
            // The choke runs on where repeats touch, which only cells on the quarters do.
            if (turn % 90 == 0) {
                const records::LayoutSnapshot layout = settings.layoutSnapshot();
                s.repeatsAcross = layout.effectiveLayoutColumns() > 1;
                s.repeatsDown = layout.effectiveLayoutRows() > 1;
            }
            // The spacing is only ever between repeats.
            if (!s.repeatsAcross && !s.repeatsDown) {
                s.layoutArraySpacingMM = 0.0;
            }
        } else {
            s.imageWidthMM = s.imageHeightMM = s.layoutArraySpacingMM = 0.0;
            s.imageRotationDegrees = 0;
        }
    }
    if (!s.removeWhiteBackground) {
        s.whiteBackgroundThreshold = 0;
    }
    return s;
}

std::size_t qHash(const SoftProofTextureSignature& s, std::size_t seed) noexcept {
    std::size_t hash = qHashMulti(seed, static_cast<int>(s.plane), s.revision, s.sourcePageIndex);
#define RIP_PRINT_SETTING(slot, name, offset, app, init, bounds, proof) \
    RIP_IF_PROOF_##proof(hash = qHashMulti(hash, s.name);)
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
    return qHashMulti(hash, s.repeatsAcross, s.repeatsDown);
}

SoftProofTextureSignatures SoftProofTextureSignatures::fromSettings(
    const records::PrintSettings& settings, qint64 sourcePageIndex, qint64 revision) {
    return {SoftProofTextureSignature::fromSettings(settings, models::SoftProofPlane::color,
                                                    sourcePageIndex, revision),
            SoftProofTextureSignature::fromSettings(settings, models::SoftProofPlane::white,
                                                    sourcePageIndex, revision)};
}

}  // namespace vesk::models
