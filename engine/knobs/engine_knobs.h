// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Test knobs read from VESK_ENGINE_* environment variables (see README.md). Each is read when it
// is needed, so a test may change it between controllers.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vesk::engine {

// VESK_ENGINE_ABI_VERSION: the interface version to report instead of the real one.
std::optional<int32_t> reportedAbiVersion();

// VESK_ENGINE_MISREPORT_STRUCT_SIZE: the index of the one shared structure whose size is reported
// one byte larger than it is; none when unset or not an index below `count`.
std::optional<int32_t> misreportedStructIndex(int32_t count);

enum class ReadinessOutcome { ready, degraded, stuck };

struct ReadinessKnob {
    std::chrono::milliseconds stepDelay{20};
    ReadinessOutcome outcome = ReadinessOutcome::ready;
};

// VESK_ENGINE_READINESS: comma-separated tokens, a number (milliseconds per step) and/or
// "degraded" or "stuck".
ReadinessKnob readinessKnob();

// VESK_ENGINE_CREATE_DELAY_MS: how long an asynchronous creation stays pending.
std::chrono::milliseconds createDelay();

// VESK_ENGINE_DOCUMENT_LOAD_DELAY_MS: how long an import's document load (artwork, PDF) waits
// before it starts.
std::chrono::milliseconds documentLoadDelay();

// VESK_ENGINE_OUTPUT_DELAY_MS: how long a print or maintenance run waits on the output thread
// before it starts.
std::chrono::milliseconds outputDelay();

// VESK_ENGINE_MAX_PROJECT_PAGES, VESK_ENGINE_MAX_ARTWORK_PIXELS, VESK_ENGINE_MAX_PROJECT_BYTES:
// the project limits in place of the defaults; nullopt when unset or not a positive integer.
std::optional<std::uint64_t> maxProjectPages();
std::optional<std::uint64_t> maxArtworkPixels();
std::optional<std::uint64_t> maxProjectBytes();

// VESK_ENGINE_FREE_SPACE_BYTES: the free space of the work folder's file system in place of what
// the system reports; nullopt when unset or not a positive integer.
std::optional<std::uint64_t> freeSpaceBytes();

// VESK_ENGINE_THREAD_START=fail: every engine thread fails to start, as when the system has no
// threads left.
bool threadStartFails();

}  // namespace vesk::engine
