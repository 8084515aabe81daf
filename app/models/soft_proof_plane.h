// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>

#include "abi/rip_setting_choices.h"

namespace vesk::models {

// A plane the engine renders; its name ("color", "white") is what the engine is asked for.
enum class SoftProofPlane { color = 0, white = 1 };
inline QString softProofPlaneName(SoftProofPlane plane) {
    return QString::fromLatin1(plane == SoftProofPlane::color ? rip_choice::kColorPlane
                                                              : rip_choice::kWhitePlane);
}

// Which soft-proof planes the workspace shows, and how the canvas combines them.
enum class PreviewMode { color = 0, white = 1, overlay = 2 };

// Counters of the soft-proof coordinator, never reset. The canvas counts its paints here.
struct SoftProofDiagnostics {
    // Requests asked of the coordinator, whether they render or not.
    int requests = 0;
    int requestedRenders = 0;
    int convertedRenders = 0;
    int discardedStaleRenders = 0;
    int paints = 0;
};

}  // namespace vesk::models
