// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>
#include <QStringList>

namespace vesk::ffi {

// Where the program's own files lie around its executable, in the two shapes it runs from: the
// build tree (bin/, lib/, config/) and an install prefix (bin/, lib/vesk-studio/,
// share/vesk-studio/config/).

// The engine library's paths, in the order they are tried.
QStringList engineLibraryCandidates(const QString& executableFolder);

// The resource root's folders, in the order they are tried; the first holding a catalog.toml is
// the root.
QStringList resourceRootCandidates(const QString& executableFolder);

// The first candidate that exists (for resource roots: that holds catalog.toml), else "".
QString firstEngineLibrary(const QString& executableFolder);
QString firstResourceRoot(const QString& executableFolder);

}  // namespace vesk::ffi
