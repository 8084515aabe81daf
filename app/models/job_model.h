// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QList>
#include <QString>

#include "core/observable.h"
#include "core/scheduler.h"
#include "l10n/app_locale.h"
#include "models/job_entry.h"
#include "models/page_thumbnail_repository.h"
#include "models/settings_sync.h"

namespace vesk::ffi {
class RipFfiWrapper;
}

namespace vesk::models {

// The pages of the open project as the page strip shows them, with their thumbnails. Engine
// failures reach the caller and leave the entries as they were. An import, an activation and a
// removal first push the edited print settings: the engine must not read a page or switch
// pages under edits it does not hold.
class JobModel : public core::Observable {
    Q_OBJECT

public:
    JobModel(core::Scheduler& scheduler, ffi::RipFfiWrapper& ffi, SettingsSync& settings,
             QObject* parent = nullptr);
    ~JobModel() override;

    // A copy of the entries, in engine order.
    QList<JobEntry> jobs() const { return _entries; }
    int activeJobIndex() const noexcept { return _activeJobIndex; }
    PageThumbnailRepository& thumbnails() noexcept { return _thumbnails; }
    const std::optional<l10n::AppLocale>& localeOverride() const noexcept {
        return _localeOverride;
    }

    // Rebuilds the entries from the engine; unnamed pages get the default name of the interface
    // locale. Notifies.
    void refreshJobs();
    // What stands over the window while an import runs (a loading dialog): made once the
    // settings are pushed, before the engine is asked, and dropped when the import ends.
    using ImportCover = std::function<std::shared_ptr<void>()>;
    // The engine's text unchanged ("error: ..." on failure), after a refresh. Settings that stay
    // pending import nothing, make no cover and answer the push's refusal
    // (kSettingsNotAppliedError...).
    QCoro::Task<QString> importFileAsync(QString path, ImportCover cover = {});
    // False, with nothing changed, when the edited settings stay pending.
    bool activateJob(int index);
    // Refreshes, then releases the removed page's thumbnail after the next frame. False, with
    // nothing changed, when the edited settings stay pending.
    bool removeJob(int index);
    // Refreshes when the locale differs from the last one given; otherwise does nothing.
    void syncUiLocale(const std::optional<l10n::AppLocale>& localeOverride);
    void dispose() override;

private:
    core::Scheduler& _scheduler;
    ffi::RipFfiWrapper& _ffi;
    SettingsSync& _settings;
    std::optional<l10n::AppLocale> _localeOverride;
    QList<JobEntry> _entries;
    int _activeJobIndex = -1;
    PageThumbnailRepository _thumbnails;
};

}  // namespace vesk::models
