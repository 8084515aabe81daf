// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The repeat counts and the repeat overflow are worked out twice: by the application's layout
// record, for the count fields and the overflow warning the operator sees, and by the engine,
// for what it prints and the overflow it reports back. The same layouts go through both here,
// so the two cannot drift apart unnoticed.
#include <gtest/gtest.h>

#include "abi/rip_setting_choices.h"
#include "jobs/page_job_builder.h"
#include "records/layout_snapshot.h"
#include "records/print_settings.h"
#include "settings/page_settings.h"

using namespace vesk;

namespace {

struct Layout {
    const char* label;
    const char* mode;
    int columns;  // stored
    int rows;     // stored
    double pageWidthMM;
    double pageHeightMM;
    double xMM;
    double yMM;
    double cellWidthMM;
    double cellHeightMM;
    double spacingMM;
    // What the page really holds.
    int effectiveColumns;
    int effectiveRows;
    bool overflow;
};

struct Repeats {
    int columns;
    int rows;
    bool overflow;

    bool operator==(const Repeats&) const = default;
};

void PrintTo(const Repeats& r, std::ostream* out) {
    *out << r.columns << " x " << r.rows << (r.overflow ? ", past the page" : ", on the page");
}

// The fields have the same names on both sides.
template <typename Settings>
Settings settingsOf(const Layout& l) {
    Settings s;
    s.layoutRepeatMode = l.mode;
    s.layoutArrayColumns = l.columns;
    s.layoutArrayRows = l.rows;
    s.pageWidthMM = l.pageWidthMM;
    s.pageHeightMM = l.pageHeightMM;
    s.imageXMM = l.xMM;
    s.imageYMM = l.yMM;
    s.imageWidthMM = l.cellWidthMM;
    s.imageHeightMM = l.cellHeightMM;
    s.layoutArraySpacingMM = l.spacingMM;
    return s;
}

Repeats throughTheApplication(const Layout& l) {
    const records::LayoutSnapshot layout = settingsOf<records::PrintSettings>(l).layoutSnapshot();
    return {layout.effectiveLayoutColumns(), layout.effectiveLayoutRows(),
            layout.repeatExceedsPage()};
}

Repeats throughTheEngine(const Layout& l) {
    const engine::PageSettings applied =
        engine::withEngineFields(settingsOf<engine::PageSettings>(l), nullptr);
    const engine::PageJobBuilder builder(applied, {}, engine::ProjectLimits{});
    const auto& placement = builder.inputs().placement;
    return {placement.columns, placement.rows, applied.layoutRepeatOverflow};
}

TEST(LayoutAgreementTest, TheApplicationAndTheEngineCountTheSameRepeatsAndOverflow) {
    using namespace rip_choice;
    const Layout layouts[] = {
        {"single ignores its stored counts", kSingle, 3, 4, 300, 200, 0, 0, 500, 500, 5, 1, 1,
         false},
        {"an array that fits", kArray, 3, 2, 300, 200, 0, 0, 90, 90, 5, 3, 2, false},
        {"an array that just fits", kArray, 3, 2, 300, 200, 0, 0, 100, 100, 0, 3, 2, false},
        {"an array too wide", kArray, 4, 1, 300, 200, 0, 0, 80, 80, 10, 4, 1, true},
        {"an array pushed down past the page", kArray, 1, 2, 300, 200, 0, 30, 90, 90, 0, 1, 2,
         true},
        {"an array pulled back by negative spacing", kArray, 4, 1, 300, 200, 0, 0, 80, 80, -10, 4,
         1, false},
        {"fill takes what fits", kFill, 1, 1, 300, 200, 10, 0, 90, 60, 10, 3, 3, false},
        {"fill with no spacing", kFill, 9, 9, 300, 200, 0, 0, 100, 50, 0, 3, 4, false},
        {"fill with a cell larger than the page", kFill, 5, 5, 300, 200, 0, 0, 400, 300, 0, 1, 1,
         false},
        {"fill placed beyond the page", kFill, 1, 1, 300, 200, 350, 250, 50, 50, 5, 1, 1, false},
        {"fill reads negative spacing as none", kFill, 1, 1, 100, 100, 0, 0, 30, 30, -10, 3, 3,
         false},
        {"fill with a vanishing cell", kFill, 1, 1, 2, 3, 0, 0, 0, 0, 0, 200, 300, false},
    };
    for (const Layout& l : layouts) {
        const Repeats expected{l.effectiveColumns, l.effectiveRows, l.overflow};
        EXPECT_EQ(throughTheApplication(l), expected) << "application: " << l.label;
        EXPECT_EQ(throughTheEngine(l), expected) << "engine: " << l.label;
    }
}

}  // namespace
