// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/runtime_roots.h"

#include "diagnostics/state_folder.h"
#include "ffi/install_layout.h"
#include "features/projects/logic/file_system_error.h"

namespace vesk::screens {

// Looks up the resource root first, so a failed search throws before the cache and data folders
// are asked for.
RuntimeRoots runtimeRoots(const QString& executableFolder) {
    const QString resource = ffi::firstResourceRoot(executableFolder);
    if (resource.isEmpty()) {
        throw projects::FileSystemError(
            QStringLiteral("Vesk Studio configuration is missing or incomplete."),
            ffi::resourceRootCandidates(executableFolder).join(QStringLiteral("; ")));
    }
    // Positional: the order must follow the fields cache, resource, user; all are strings, so a
    // swap would still compile.
    return {diagnostics::cacheFolder(), resource, diagnostics::dataFolder()};
}

}  // namespace vesk::screens
