// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "models/job_model.h"

#include <optional>

#include <QPointer>

#include "ffi/rip_ffi_wrapper.h"
#include "l10n/app_strings.h"

namespace vesk::models {

// Mirrors the engine's page list into entries for display and forwards page operations to the
// engine. Import, activation and removal share one order: push the edited settings, stop if that
// is refused, call the engine, then rebuild the entries with refreshJobs. The entries are replaced
// as a whole, so indexes from before a refresh may name other pages after it. The scheduler,
// wrapper and settings are held by reference and must outlive the model.
JobModel::JobModel(core::Scheduler& scheduler, ffi::RipFfiWrapper& ffi, SettingsSync& settings,
                   QObject* parent)
    : core::Observable(parent), _scheduler(scheduler), _ffi(ffi), _settings(settings) {}

JobModel::~JobModel() = default;

void JobModel::refreshJobs() {
    // Both engine reads come before the first member is written, so an exception from either
    // leaves the old entries and active index in place.
    const QList<records::JobInfo> rows = _ffi.getJobs();
    const int active = _ffi.activeJobIndex();
    const l10n::AppStrings strings =
        l10n::AppStrings::fromLocale(_localeOverride.value_or(l10n::AppLocale::system()));
    _activeJobIndex = active;
    QList<JobEntry> entries;
    entries.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const records::JobInfo& row = rows[i];
        // The position counts from 1: an unnamed row at index 2 gets the default name followed by
        // " 3".
        const QString name = row.name.isEmpty()
                                 ? strings.defaultJobName() + u' ' + QString::number(i + 1)
                                 : row.name;
        entries.append(JobEntry{
            .sourceIccMissing = row.sourceIccMissing,
            .name = name,
            .subtitle = row.subtitle,
            .thumbnailPath = row.thumbnailPath,
            .active = row.active || i == active,
            .cacheKeyFirst = row.cacheKeyFirst,
            .cacheKeySecond = row.cacheKeySecond,
            .cacheKeyNumber = row.cacheKeyNumber,
        });
    }
    _entries = entries;
    notifyListeners();
}

QCoro::Task<QString> JobModel::importFileAsync(QString path, ImportCover cover) {
    // A value here is the refusal text; an empty optional means the settings were applied.
    if (std::optional<QString> refusal = _settings.pushRuntimeSettings()) {
        co_return *refusal;
    }
    // Never read again: the coroutine frame holds it, so the cover goes away when the import
    // returns or throws.
    const std::shared_ptr<void> covered = cover ? cover() : nullptr;
    // The model may be destroyed or disposed during the await, so members are reached only through
    // `self` afterwards.
    const QPointer<JobModel> self(this);
    const QString text = co_await _ffi.importFileAsync(path);
    if (self && !self->isDisposed()) {
        self->refreshJobs();
    }
    co_return text;
}

bool JobModel::activateJob(int index) {
    if (_settings.pushRuntimeSettings()) {
        return false;
    }
    _ffi.activateJob(index);
    refreshJobs();
    return true;
}

bool JobModel::removeJob(int index) {
    if (_settings.pushRuntimeSettings()) {
        return false;
    }
    // Copied before the engine call because the refresh replaces `_entries`. An index outside the
    // list still goes to the engine, but then no thumbnail is released.
    const std::optional<JobEntry> removed =
        index >= 0 && index < _entries.size() ? std::optional(_entries[index]) : std::nullopt;
    _ffi.removeJob(index);
    refreshJobs();
    if (removed) {
        // The strip still paints the old image in this frame.
        core::afterFrame(_scheduler, this,
                         [this, entry = *removed] { _thumbnails.release(entry); });
    }
    return true;
}

void JobModel::syncUiLocale(const std::optional<l10n::AppLocale>& localeOverride) {
    if (localeOverride == _localeOverride) {
        return;
    }
    // Stored before the refresh, which reads it to choose the language of the default names.
    _localeOverride = localeOverride;
    refreshJobs();
}

void JobModel::dispose() {
    _thumbnails.dispose();
    core::Observable::dispose();
}

}  // namespace vesk::models
