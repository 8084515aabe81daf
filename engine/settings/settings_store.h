// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>

#include "settings/page_settings.h"

namespace vesk::engine {

// The print settings a controller holds: the current page's record and the number of copies. The
// project store swaps each page's record in and out and reads the revision, which every real
// change raises, to count edits as unsaved work. Thread-safe.
class SettingsStore {
public:
    static constexpr int kMinCopies = 1;
    static constexpr int kMaxCopies = 999;

    // Starts from the settings saved in the file, or from the defaults when there are none or
    // they cannot be read.
    explicit SettingsStore(std::filesystem::path savedFile);

    PageSettings current() const;
    // Stores a copy in place of current(); false (and the revision kept) when nothing
    // changed.
    bool setCurrent(const PageSettings& settings);

    // Writes current() to the saved file, atomically; a later store over the same file starts
    // from it. False when it cannot be written.
    bool save();
    // The settings came from, or were written to, the saved file.
    bool hasSaved() const;

    int printCopies() const;
    // Clamped to kMinCopies..kMaxCopies.
    void setPrintCopies(int copies);

    uint64_t revision() const;

private:
    const std::filesystem::path _savedFile;
    mutable std::mutex _mutex;
    PageSettings _current;
    int _printCopies = kMinCopies;
    bool _hasSaved = false;
    uint64_t _revision = 0;
};

}  // namespace vesk::engine
