// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Small file helpers of the project store; all throw EngineError.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <toml++/toml.h>
#include <vector>

namespace vesk::engine {

// A temporary file beside the target, written and flushed to disk, then renamed over the
// target: readers see the old file or the new one, never a half-written one.
void writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);
void writeFileAtomically(const std::filesystem::path& target, std::string_view text);
// The same without the flush to disk, for cache files: what a crash loses is made again.
void writeCacheFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// A name for a temporary file in the target's folder that no other writer uses. `room` is what a
// writer appends to it for a file of its own beside it, so that name too fits in a folder entry.
std::filesystem::path temporarySibling(const std::filesystem::path& target, std::size_t room = 0);

// Whether a save goes through a link at the target, to the file it names, or takes any link
// there for something other than a regular file (for names a tool chose itself).
enum class Links { follow, refuse };
// Whether a rename may put a file in the target's place: nothing is there, or a regular file
// (through a link when `links` follows them). A pipe, a device or a folder is never replaced.
bool replaceableByFile(const std::filesystem::path& target, Links links = Links::follow);
// A file that exists and may not be written: no one may, or this process may not. A save that
// would rename another file over it refuses instead.
bool isReadOnlyFile(const std::filesystem::path& file);
// The save rule in one: why a save may not replace the target ("is not a regular file", "is
// read-only", "cannot be inspected (…)"); "" when it may.
std::string replaceRefusal(const std::filesystem::path& target, Links links = Links::follow);
// The file a save replaces: the one a link names, so that the link stays; the target itself
// when it is no link to an existing file.
std::filesystem::path followedLink(const std::filesystem::path& target);
// Flushes a finished temporary file and renames it over the target, keeping the permissions of
// a file replaced; refuses a target that replaceableByFile() does not allow.
void commitTemporary(const std::filesystem::path& temporary, const std::filesystem::path& target,
                     Links links = Links::follow);
// Flushes a written file to disk.
void syncFile(const std::filesystem::path& file);

// Why the path cannot be read as a file ("The path is a folder, not a file: …", and likewise a
// device, a pipe, a socket), with `missing` and the path when nothing is there; "" for a regular
// file, directly or through a link.
std::string notAFileReason(const std::filesystem::path& path,
                           std::string_view missing = "The file does not exist");

// Removes files, ignoring failures: for clean-up on a way out that already failed.
void removeQuietly(const std::filesystem::path& file);
void removeQuietly(const std::vector<std::filesystem::path>& files);

// The file's bytes, read only from a regular file, which is opened without waiting (a pipe or a
// device is refused); files larger than maxBytes are refused.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& file, std::uintmax_t maxBytes);

// The settings and state files the engine keeps for itself take a few kilobytes: one far
// larger is none of them.
inline constexpr std::uintmax_t kMostStoredSettingsBytes = std::uintmax_t{1} << 20;

// A TOML document the engine reads (settings, state, lists, resources), bounded before anything
// parses it: a file is read only as a regular file of at most maxBytes (as readFileBytes), a
// text only when it is at most maxBytes. Throws EngineError when it cannot be read or is larger,
// toml::parse_error (with the file as its source) when it is no TOML.
toml::table readTomlFile(const std::filesystem::path& file, std::uintmax_t maxBytes);
toml::table parseBoundedToml(std::string_view text, std::uintmax_t maxBytes,
                             std::string_view source = {});

// FNV-1a, for cache keys and file names derived from texts.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t seed = 0xcbf29ce484222325ULL);
std::string hex64(std::uint64_t value);

// "2024-05-01T09:30:00Z".
std::string iso8601Utc(std::chrono::system_clock::time_point time);

}  // namespace vesk::engine
