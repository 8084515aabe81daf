// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#if defined(VESK_CHANNEL_BUILDING)
// Keeps marked symbols exported even when the library is built with hidden visibility.
#define VESK_CHANNEL_EXPORT __attribute__((visibility("default")))
#else
#define VESK_CHANNEL_EXPORT
#endif
