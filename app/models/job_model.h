// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QCoroTask>
#include <QList>
#include <QString>

#include "core/observable.h"
#include "core/scheduler.h"
#include "l10n/app_locale.h"
#include "models/job_entry.h"
#include "models/page_thumbnail_repository.h"

namespace vesk::ffi {
class RipFfiWrapper;
}

namespace vesk::models {

// The pages of the open project as the page strip shows them, with their thumbnails. Engine
// failures reach the caller and leave the entries as they were.
class JobModel : public core::Observable {
    Q_OBJECT

public:
    JobModel(core::Scheduler& scheduler, ffi::RipFfiWrapper& ffi, QObject* parent = nullptr);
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
    // The engine's text unchanged ("error: ..." on failure), after a refresh.
    QCoro::Task<QString> importFileAsync(QString path);
    void activateJob(int index);
    // Refreshes, then releases the removed page's thumbnail after the next frame.
    void removeJob(int index);
    // Refreshes when the locale differs from the last one given; otherwise does nothing.
    void syncUiLocale(const std::optional<l10n::AppLocale>& localeOverride);
    void dispose() override;

private:
    core::Scheduler& _scheduler;
    ffi::RipFfiWrapper& _ffi;
    std::optional<l10n::AppLocale> _localeOverride;
    QList<JobEntry> _entries;
    int _activeJobIndex = -1;
    PageThumbnailRepository _thumbnails;
};

}  // namespace vesk::models
