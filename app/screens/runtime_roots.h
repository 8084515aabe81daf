// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>

namespace vesk::screens {

// The engine's three root folders.
struct RuntimeRoots {
    QString cache;
    QString resource;
    QString user;

    bool operator==(const RuntimeRoots&) const = default;
};

// The resource root is the first of <exe>/config, <exe>/../config and <exe>/../Resources/config
// that holds a catalog.toml; the user and cache roots are the data and cache folders of the
// XDG layout (not created here). Without a resource root throws projects::FileSystemError
// "Vesk Studio configuration is missing or incomplete." with the candidates joined by "; ".
RuntimeRoots runtimeRoots(const QString& executableFolder);

}  // namespace vesk::screens
