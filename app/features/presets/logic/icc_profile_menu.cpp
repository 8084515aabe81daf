// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/presets/logic/icc_profile_menu.h"

#include "core/paths.h"
#include "l10n/app_strings.h"

namespace vesk::presets {

namespace {

// Works out what a row's ICC selector offers and shows, using only the arguments it is given.
// group() makes one filtered and labelled list for each kind of profile, and build() then takes
// the selected entry and the closed label from those lists.
QString shortStem(const QString& path) {
    const QString name = core::fileNameOfPath(path);
    // Cuts at the first dot: "matte_paper.v2.icc" gives "matte_paper" and then, at eight
    // characters, "matte_pa".
    const qsizetype dot = name.indexOf(u'.');
    return (dot < 0 ? name : name.left(dot)).left(8);
}

QList<IccMenuEntry> group(const QList<records::IccProfileItem>& library, bool system,
                          const QString& iccPath) {
    QList<IccMenuEntry> entries;
    for (const records::IccProfileItem& profile : library) {
        const bool listed = system ? profile.isSystem : profile.isManaged && !profile.isSystem;
        if (listed) {
            entries.push_back({profile, profile.name, profile.path == iccPath});
        }
    }
    for (IccMenuEntry& entry : entries) {
        // The count includes the entry itself, so more than 1 means a shared name. It compares the
        // profile names, because this loop is already changing the display names.
        const auto sameName = std::count_if(entries.begin(), entries.end(), [&](const auto& e) {
            return e.profile.name == entry.profile.name;
        });
        if (sameName > 1) {
            entry.displayName =
                entry.profile.name + QStringLiteral(" (") + shortStem(entry.profile.path) + u')';
        }
    }
    return entries;
}

}  // namespace

IccProfileMenu IccProfileMenu::build(const QList<records::IccProfileItem>& library,
                                     const QString& iccPath, const l10n::AppStrings& strings) {
    IccProfileMenu menu;
    menu.builtIn = group(library, true, iccPath);
    menu.imported = group(library, false, iccPath);
    // The last match in library order, whichever group it is listed in.
    for (const records::IccProfileItem& profile : library) {
        const QList<IccMenuEntry>& entries = profile.isSystem ? menu.builtIn : menu.imported;
        for (const IccMenuEntry& entry : entries) {
            // No break here: a later match replaces an earlier one.
            if (entry.checked && entry.profile == profile) {
                menu.selected = entry;
            }
        }
    }
    if (menu.selected) {
        menu.currentLabel = menu.selected->displayName;
    } else if (!iccPath.isEmpty()) {
        // A path without a listed entry still shows its file name, as in "old.icc · " and the
        // legacy text.
        menu.legacy = true;
        menu.currentLabel =
            core::fileNameOfPath(iccPath) + QStringLiteral(" · ") + strings.iccLegacyProfile();
    } else {
        menu.currentLabel = strings.outputProfile();
    }
    return menu;
}

}  // namespace vesk::presets
