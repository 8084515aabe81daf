// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstddef>

#include <QString>
#include <QtGlobal>

#include "abi/rip_field_bounds.h"
#include "models/soft_proof_plane.h"
#include "records/print_settings.h"

namespace vesk::models {

// What a plane's texture shows: the print settings the field list marks as read by the soft
// proof. Each plane carries only the settings that change it (the others keep a fixed value),
// so a colour texture stays current across white-ink edits and a white texture across colour
// management edits.
struct SoftProofTextureSignature {
    models::SoftProofPlane plane = models::SoftProofPlane::color;
    qint64 revision = 0;
    qint64 sourcePageIndex = 0;
#define RIP_PRINT_SETTING(slot, name, offset, app, init, bounds, proof) \
    RIP_IF_PROOF_##proof(records::print_setting::app::Record name{};)
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
    // While the white plane is choked and its cell sits on the quarters, whether the cell repeats
    // across and down the sheet: the choke runs on across repeats that touch.
    bool repeatsAcross = false;
    bool repeatsDown = false;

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
