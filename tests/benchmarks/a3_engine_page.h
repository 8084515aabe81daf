// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The A3 page of the print benchmarks laid out through the engine's C interface: the imported
// artwork across the page's width, in its middle.
#pragma once

#include <string>

#include "a3_page.h"
#include "../engine/engine_settings_edit.h"
#include "ffi_engine.h"

namespace vesk::test::a3 {

// "" once the engine took the layout, else its reason.
inline std::string layOutPage(FfiEngine& engine) {
    return editSettings(engine.table(), engine.controller(), [](engine::PageSettings& page) {
        page.pageWidthMM = kPageWidthMM;
        page.pageHeightMM = kPageHeightMM;
        page.imageXMM = 0;
        page.imageYMM = (kPageHeightMM - kImageHeightMM) / 2;
        page.imageWidthMM = kImageWidthMM;
        page.imageHeightMM = kImageHeightMM;
    });
}

}  // namespace vesk::test::a3
