// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// The application library is built with hidden visibility; only what carries this mark is
// reachable from the host.
#define VESK_APP_EXPORT __attribute__((visibility("default")))
