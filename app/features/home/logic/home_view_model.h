// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <exception>
#include <functional>

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include "core/observable.h"
#include "features/home/logic/recent_project.h"

namespace vesk::home {

class RecentProjectRepository;

// Home's recent-project list: the repository's entries with Home's own test of whether each
// file can still be reached. Loads may overlap; each takes a new generation when it starts, and
// only the newest one that ends may change the model.
class HomeViewModel : public core::Observable {
    Q_OBJECT

public:
    // Whether the project file at the path can be reached; a failure counts as no.
    using ProjectExists = std::function<QCoro::Task<bool>(QString path)>;

    HomeViewModel(RecentProjectRepository& repository, ProjectExists projectExists,
                  QObject* parent = nullptr);

    const QList<RecentProject>& projects() const noexcept { return _projects; }
    bool loading() const noexcept { return _loading; }
    // The failure of the last completed load; null after a successful one.
    std::exception_ptr loadError() const noexcept { return _loadError; }

    // Notifies as it starts (loading, error cleared, the old list kept) and, unless a newer
    // load or dispose() overtook it, as it ends with the new list or the failure.
    QCoro::Task<void> load();
    // The repository's failure goes to the caller, and then nothing is reloaded.
    QCoro::Task<void> remove(QString path);
    QCoro::Task<void> clear();
    // load(), then thumbnailsReplaced() with the saved project's former thumbnail paths that
    // the new list no longer names.
    QCoro::Task<void> reloadAfterSave(QString path);

    // Ends notifications; a running load drops its result and later loads do nothing.
    void dispose() override;

signals:
    // Thumbnail files no longer shown: whoever caches their pictures drops them.
    void thumbnailsReplaced(const QStringList& paths);

private:
    static QCoro::Task<void> runLoad(QPointer<HomeViewModel> self);
    static QCoro::Task<void> runReloadAfterSave(QPointer<HomeViewModel> self, QString path);
    QSet<QString> thumbnailPathsFor(const QString& path) const;

    RecentProjectRepository& _repository;
    ProjectExists _projectExists;
    int _loadGeneration = 0;
    QList<RecentProject> _projects;
    bool _loading = false;
    std::exception_ptr _loadError;
};

}  // namespace vesk::home
