// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstddef>

#include <QString>
#include <QtGlobal>

#include "models/soft_proof_plane.h"

namespace vesk::records {
class PrintSettings;
}

namespace vesk::models {

// What a plane's texture shows. Each plane carries only the settings that change it, so a
// colour texture stays current across white-ink edits and a white texture across colour
// management edits.
struct SoftProofTextureSignature {
    models::SoftProofPlane plane = models::SoftProofPlane::color;
    qint64 revision = 0;
    qint64 sourcePageIndex = 0;
    QString cmykProfilePath;
    QString effectiveCmykProfilePath;
    QString renderingIntent;
    bool blackPointCompensation = true;
    double brightness = 1.0;
    double contrast = 1.0;
    double saturation = 1.0;
    double gamma = 1.0;
    QString whitePlateMode;
    bool removeWhiteBackground = false;
    qint64 whiteBackgroundThreshold = 0;
    double whiteChokeMM = 0.0;
    QString printContentMode;
    // What else the engine renders the planes from: the mirror it applies, the ink densities
    // (the white one for the white plane) and, while the white plane is choked, the cell's size
    // on the sheet, which sets the choke's reach in the proof's pixels.
    bool mirrored = false;
    double colorDensity = 1.0;
    double cyanDensity = 1.0;
    double magentaDensity = 1.0;
    double yellowDensity = 1.0;
    double blackDensity = 1.0;
    double whiteDensity = 1.0;
    double cellWidthMM = 0.0;
    double cellHeightMM = 0.0;

    static SoftProofTextureSignature fromSettings(const records::PrintSettings& settings,
                                                  models::SoftProofPlane plane,
                                                  qint64 sourcePageIndex, qint64 revision);

    bool operator==(const SoftProofTextureSignature&) const = default;
};

std::size_t qHash(const SoftProofTextureSignature& signature, std::size_t seed = 0) noexcept;

// Both planes' signatures of one request.
struct SoftProofTextureSignatures {
    SoftProofTextureSignature color;
    SoftProofTextureSignature white;

    static SoftProofTextureSignatures fromSettings(const records::PrintSettings& settings,
                                                   qint64 sourcePageIndex, qint64 revision);

    const SoftProofTextureSignature& of(models::SoftProofPlane plane) const {
        return plane == models::SoftProofPlane::color ? color : white;
    }

    bool operator==(const SoftProofTextureSignatures&) const = default;
};

}  // namespace vesk::models
