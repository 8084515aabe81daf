// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/recovery_offer.h"

#include <algorithm>

#include <QFileInfo>

#include "l10n/app_strings.h"
#include "widgets/choice_dialog.h"

namespace vesk::screens {

// Supports the recovery question: one part picks the most recent of several paths, the other asks
// the user whether to restore or discard. The time lookup is passed in as a function, so the
// choice itself does not touch the disk; this one reads the file system and gives no time for a
// missing file or an invalid date.
ModificationTime fileModificationTime() {
    return [](const QString& path) -> std::optional<QDateTime> {
        const QFileInfo info(path);
        if (!info.exists()) {
            return std::nullopt;
        }
        const QDateTime time = info.lastModified();
        return time.isValid() ? std::optional(time) : std::nullopt;
    };
}

QString newestPath(const QStringList& paths, const ModificationTime& modified) {
    struct Entry {
        QString path;
        std::optional<QDateTime> time;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths) {
        entries.push_back({path, modified(path)});
    }
    // The comparison puts newer first, so the minimum is the newest. Dated paths beat undated
    // ones, and ties go to the greater path: with "a" and "b" both at 10:00 and "c" undated, "b"
    // wins.
    const auto it =
        std::min_element(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.time.has_value() != b.time.has_value()) {
                return a.time.has_value();
            }
            if (a.time && *a.time != *b.time) {
                return *a.time > *b.time;
            }
            return a.path > b.path;
        });
    // An empty list gives a null string.
    return it == entries.end() ? QString() : it->path;
}

QCoro::Task<std::optional<bool>> askRecovery(QWidget* parent) {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    auto ask = widgets::askChoice<bool>(
        parent,
        {strings.recoveryTitle(), strings.recoveryMessage(), QStringLiteral("recovery-dialog"),
         widgets::DismissPolicy::forced},
        {{false, strings.discard(), QStringLiteral("recovery-discard")},
         {true, strings.restore(), QStringLiteral("recovery-restore"),
          widgets::ChoiceEmphasis::filled}});
    co_return co_await std::move(ask);
}

}  // namespace vesk::screens
