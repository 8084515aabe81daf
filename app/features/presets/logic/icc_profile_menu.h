// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "records/preset_models.h"

namespace vesk::l10n {
class AppStrings;
}

namespace vesk::presets {

struct IccMenuEntry {
    records::IccProfileItem profile;
    // The name, told apart by a short file stem where others of its group share it.
    QString displayName;
    bool checked = false;  // the row prints through it

    bool operator==(const IccMenuEntry&) const = default;
};

// What a calibration row's ICC selector lists for the library and the row's path: built-in
// profiles, then imported (managed) copies, each group in library order; entries that are
// neither are left out.
struct IccProfileMenu {
    QList<IccMenuEntry> builtIn;
    QList<IccMenuEntry> imported;
    // The last listed entry with the row's path.
    std::optional<IccMenuEntry> selected;
    // The row names a file that the library does not list.
    bool legacy = false;
    // What the closed selector shows.
    QString currentLabel;

    static IccProfileMenu build(const QList<records::IccProfileItem>& library,
                                const QString& iccPath, const l10n::AppStrings& strings);

    bool operator==(const IccProfileMenu&) const = default;
};

}  // namespace vesk::presets
