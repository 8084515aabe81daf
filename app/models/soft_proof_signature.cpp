// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "models/soft_proof_signature.h"

#include <QHashFunctions>

#include "records/print_settings.h"

namespace vesk::models {

namespace {

const QString kFillAll = QStringLiteral("FillAll");

bool isGradient(const QString& mode) {
    return mode == u"GradientNegative" || mode == u"GradientPositive";
}

}  // namespace

SoftProofTextureSignature SoftProofTextureSignature::fromSettings(
    const records::PrintSettings& settings, models::SoftProofPlane plane, qint64 sourcePageIndex,
    qint64 revision) {
    SoftProofTextureSignature s;
    s.plane = plane;
    s.revision = revision;
    s.sourcePageIndex = sourcePageIndex;
    s.printContentMode = settings.printContentMode;
    s.mirrored = settings.effectiveMirrorHorizontal;
    if (plane == models::SoftProofPlane::color) {
        s.colorDensity = settings.colorDensity;
        s.cyanDensity = settings.cyanDensity;
        s.magentaDensity = settings.magentaDensity;
        s.yellowDensity = settings.yellowDensity;
        s.blackDensity = settings.blackDensity;
        s.cmykProfilePath = settings.cmykProfilePath;
        s.effectiveCmykProfilePath = settings.effectiveCmykProfilePath;
        s.renderingIntent = settings.renderingIntent;
        s.blackPointCompensation = settings.blackPointCompensation;
        s.brightness = settings.brightness;
        s.contrast = settings.contrast;
        s.saturation = settings.saturation;
        s.gamma = settings.gamma;
        s.removeWhiteBackground = settings.removeWhiteBackground;
    } else {
        s.renderingIntent = QStringLiteral("perceptual");
        s.blackPointCompensation = true;
        s.whitePlateMode = settings.whitePlateMode;
        s.removeWhiteBackground =
            settings.whitePlateMode != kFillAll && settings.removeWhiteBackground;
        // The white plane reads the artwork's tones only where its mask depends on them.
        if (settings.whitePlateMode != kFillAll &&
            (s.removeWhiteBackground || isGradient(settings.whitePlateMode))) {
            s.brightness = settings.brightness;
            s.contrast = settings.contrast;
            s.saturation = settings.saturation;
            s.gamma = settings.gamma;
        }
        s.whiteChokeMM = settings.whiteChokeMM;
        s.whiteDensity = settings.whiteDensity;
        if (settings.whiteChokeMM > 0) {
            s.cellWidthMM = settings.imageWidthMM;
            s.cellHeightMM = settings.imageHeightMM;
        }
    }
    s.whiteBackgroundThreshold = s.removeWhiteBackground ? settings.whiteBackgroundThreshold : 0;
    return s;
}

std::size_t qHash(const SoftProofTextureSignature& s, std::size_t seed) noexcept {
    return qHashMulti(seed, static_cast<int>(s.plane), s.revision, s.sourcePageIndex,
                      s.cmykProfilePath, s.effectiveCmykProfilePath, s.renderingIntent,
                      s.blackPointCompensation, s.brightness, s.contrast, s.saturation, s.gamma,
                      s.whitePlateMode, s.removeWhiteBackground, s.whiteBackgroundThreshold,
                      s.whiteChokeMM, s.printContentMode, s.mirrored, s.colorDensity, s.cyanDensity,
                      s.magentaDensity, s.yellowDensity, s.blackDensity, s.whiteDensity,
                      s.cellWidthMM, s.cellHeightMM);
}

SoftProofTextureSignatures SoftProofTextureSignatures::fromSettings(
    const records::PrintSettings& settings, qint64 sourcePageIndex, qint64 revision) {
    return {SoftProofTextureSignature::fromSettings(settings, models::SoftProofPlane::color,
                                                    sourcePageIndex, revision),
            SoftProofTextureSignature::fromSettings(settings, models::SoftProofPlane::white,
                                                    sourcePageIndex, revision)};
}

}  // namespace vesk::models
