// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstddef>

#include <QString>
#include <QtGlobal>

#include "models/preview_planes.h"

namespace vesk::records {
class PrintSettings;
}

namespace vesk::workspace {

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
    // The engine reflects both planes' artwork when the print is mirrored.
    bool mirrored = false;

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

}  // namespace vesk::workspace
