// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/home/logic/home_view_model.h"

#include <optional>
#include <vector>

#include "features/home/logic/recent_project_repository.h"

namespace vesk::home {

namespace {

// Every failure of the test, a missing test included, reads as unreachable. The test is held
// by value: the model may be gone before the answer comes.
QCoro::Task<RecentProject> restoreAvailability(HomeViewModel::ProjectExists projectExists,
                                               RecentProject project) {
    // Stays false when no test was given, so a missing test needs no branch of its own.
    bool reachable = false;
    try {
        if (projectExists) {
            reachable = co_await projectExists(project.path);
        }
    } catch (...) {
        reachable = false;
    }
    co_return project.withAvailable(reachable);
}

}  // namespace

HomeViewModel::HomeViewModel(RecentProjectRepository& repository, ProjectExists projectExists,
                             QObject* parent)
    : Observable(parent), _repository(repository), _projectExists(std::move(projectExists)) {}

// Hands over to a static coroutine with a QPointer: a member coroutine would keep a bare `this`
// across its waits and could not tell that the model is gone.
QCoro::Task<void> HomeViewModel::load() {
    return runLoad(QPointer<HomeViewModel>(this));
}

QCoro::Task<void> HomeViewModel::runLoad(QPointer<HomeViewModel> self) {
    if (!self || self->isDisposed()) {
        co_return;
    }
    // Taken before the first wait. If load 1 is still waiting when load 2 starts, the counter
    // reads 2, and load 1 finds its own number outdated when it ends.
    const int generation = ++self->_loadGeneration;
    self->_loading = true;
    self->_loadError = nullptr;
    self->notifyListeners();

    std::optional<QList<RecentProject>> loaded;
    std::exception_ptr failure;
    try {
        const QList<RecentProject> listed = self->_repository.load();
        // All tests start at once (tasks run eagerly up to their first wait); the results keep
        // the list's order.
        std::vector<QCoro::Task<RecentProject>> checks;
        checks.reserve(static_cast<std::size_t>(listed.size()));
        for (const RecentProject& project : listed) {
            checks.push_back(restoreAvailability(self->_projectExists, project));
        }
        QList<RecentProject> results;
        results.reserve(listed.size());
        for (QCoro::Task<RecentProject>& check : checks) {
            results.append(co_await std::move(check));
        }
        loaded = std::move(results);
    } catch (...) {
        // A repository failure becomes state, read through loadError(); whoever awaits load() does
        // not get it as an exception.
        failure = std::current_exception();
    }

    // The model may have been deleted, disposed or overtaken during the waits; the null check
    // comes first because the others read through the pointer. An overtaken load leaves _loading
    // alone, since that flag now belongs to the newer load.
    if (!self || self->isDisposed() || generation != self->_loadGeneration) {
        co_return;
    }
    if (loaded) {
        self->_projects = std::move(*loaded);
    } else {
        // The old list stays up while loading but not after a failure.
        self->_projects.clear();
        self->_loadError = failure;
    }
    self->_loading = false;
    // Comes after the list, error and flag are all set, so listeners read one consistent state.
    self->notifyListeners();
}

QCoro::Task<void> HomeViewModel::remove(QString path) {
    _repository.remove(path);
    // Nothing of the model is read after this wait, so the model may go while the load runs.
    co_await load();
}

QCoro::Task<void> HomeViewModel::clear() {
    _repository.clear();
    co_await load();
}

QCoro::Task<void> HomeViewModel::reloadAfterSave(QString path) {
    return runReloadAfterSave(QPointer<HomeViewModel>(this), std::move(path));
}

QCoro::Task<void> HomeViewModel::runReloadAfterSave(QPointer<HomeViewModel> self, QString path) {
    if (!self) {
        co_return;
    }
    // Read before load() replaces the list. With a.png before and b.png after, a.png is reported;
    // if the entry still names a.png, nothing is emitted.
    const QSet<QString> before = self->thumbnailPathsFor(path);
    co_await self->load();
    if (!self || self->isDisposed()) {
        co_return;
    }
    const QSet<QString> after = self->thumbnailPathsFor(path);
    QStringList replaced;
    for (const QString& thumbnail : before) {
        if (!after.contains(thumbnail)) {
            replaced.append(thumbnail);
        }
    }
    if (!replaced.isEmpty()) {
        // QSet has no fixed order; sorting gives the same signal for the same set of paths.
        replaced.sort();
        emit self->thumbnailsReplaced(replaced);
    }
}

QSet<QString> HomeViewModel::thumbnailPathsFor(const QString& path) const {
    QSet<QString> paths;
    for (const RecentProject& project : _projects) {
        if (project.path == path && !project.thumbnailPath.isEmpty()) {
            paths.insert(project.thumbnailPath);
        }
    }
    return paths;
}

void HomeViewModel::dispose() {
    // Makes the number held by a running load outdated.
    ++_loadGeneration;
    Observable::dispose();
}

}  // namespace vesk::home
