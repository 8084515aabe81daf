// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/home/logic/recent_project_repository.h"

#include <QFileInfo>

#include "core/errors.h"
#include "ffi/rip_ffi_wrapper.h"

namespace vesk::home {

namespace {

// The engine's own words for its failures, the text form of anything else.
template <typename Call>
auto wrapped(const QString& operation, Call&& call) -> decltype(call()) {
    try {
        return call();
    } catch (const core::PresetRepositoryException&) {
        throw;
    } catch (const core::FfiException& error) {
        throw core::PresetRepositoryException(operation, error.message());
    } catch (const core::RipNativeOperationException& error) {
        throw core::PresetRepositoryException(operation, error.message());
    } catch (...) {
        throw core::PresetRepositoryException(operation, core::errorText(std::current_exception()));
    }
}

}  // namespace

QList<RecentProject> TypedRecentProjectRepository::load() {
    const QList<records::NativeRecentProjectRow> rows = wrapped(
        QStringLiteral("load recent projects"), [&] { return _wrapper.getTypedRecentProjects(); });
    QList<RecentProject> projects;
    projects.reserve(rows.size());
    for (const records::NativeRecentProjectRow& row : rows) {
        const bool thumbnail = !row.thumbnailPath.isEmpty() && QFileInfo::exists(row.thumbnailPath);
        projects.append(
            {row.path, row.name, row.lastOpenedAt, row.thumbnailPath, row.available, thumbnail});
    }
    return projects;
}

void TypedRecentProjectRepository::remove(const QString& path) {
    wrapped(QStringLiteral("remove recent project"), [&] { _wrapper.removeRecentProject(path); });
}

void TypedRecentProjectRepository::clear() {
    wrapped(QStringLiteral("clear recent projects"), [&] { _wrapper.clearRecentProjects(); });
}

}  // namespace vesk::home
