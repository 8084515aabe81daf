// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <memory>

#include "imaging/artwork_imaging.h"
#include "preview/soft_proof_job.h"

namespace vesk::engine {

// The profiles and the last colour transform one renderer reuses from render to render; the
// output profile is read again when its file changes. Not thread-safe: one per thread.
class SoftProofProfiles {
public:
    SoftProofProfiles();
    SoftProofProfiles(const SoftProofProfiles&) = delete;
    SoftProofProfiles& operator=(const SoftProofProfiles&) = delete;
    ~SoftProofProfiles();

    struct State;
    State& state() { return *_state; }

private:
    std::unique_ptr<State> _state;
};

// The largest side of a soft proof in pixels; artwork is scaled down to it, never up.
inline constexpr int kSoftProofMaxSide = ArtworkImaging::kProofSide;

// The white plate is drawn in this colour, its coverage as the alpha, so that it shows on a
// white sheet: #607DA0.
inline constexpr unsigned char kWhitePlateTint[3] = {0x60, 0x7d, 0xa0};

// Renders one plane of the job's artwork cell, mirrored when the job says so; the rotation is
// the canvas's. The artwork is taken as the print takes it: RGB with its own profile, else sRGB,
// CMYK converted to sRGB first. Colour: the tone corrections, then the separation through the
// CMY or CMYK output profile with the job's intent and black point compensation, the ink
// densities, and the inks shown back in sRGB; the artwork's alpha is kept. White: the white
// mode's coverage times the white density, choked at the preview's scale (running on across
// edges where the layout's repeats touch), in kWhitePlateTint. The artwork streams through: of
// its own size only a few rows at a time are held, and the plane is made on libvips' threads as
// they come. Where the page's import kept the artwork's proof input (job.artworkCrc), the plane
// is made from that and the artwork is not decoded again. Throws SoftProofError; an output profile
// that cannot be read or holds no such inks gives "Native soft-proof rendering failed.".
SoftProofImage renderSoftProof(const SoftProofJob& job, SoftProofProfiles& profiles);

}  // namespace vesk::engine
