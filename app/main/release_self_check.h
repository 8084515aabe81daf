// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include "main/app_export.h"

namespace vesk {

// Called first by the host, before any application object exists: runs the release self-check
// (or a preflight worker of it) when the command line asks for one and answers the process's
// exit code. Otherwise it answers nothing at once and the host starts normally. Needs no display.
VESK_APP_EXPORT std::optional<int> runReleaseSelfCheck(int argc, char** argv);

}  // namespace vesk
