// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include "page_settings.h"

namespace vesk::engine {

// The print settings a controller holds: one record per page of the open project, or one record
// of its own while there are no pages, plus the number of copies. Every change raises the
// revision and marks the store dirty, which the project counts as unsaved work. Thread-safe.
class SettingsStore {
public:
    static constexpr int kMinCopies = 1;
    static constexpr int kMaxCopies = 999;

    // Starts from the settings saved in the file, or from the defaults when there are none or
    // they cannot be read.
    explicit SettingsStore(std::filesystem::path savedFile);

    // The active page's settings, or the store's own record without pages.
    PageSettings current() const;
    // Stores a copy in place of current(); false (and nothing marked) when nothing changed.
    bool setCurrent(const PageSettings& settings);

    // Writes current() to the saved file, atomically; a later store over the same file starts
    // from it. False when it cannot be written.
    bool save();
    // The settings came from, or were written to, the saved file.
    bool hasSaved() const;

    // Pages, in project order. Without pages the store's own record is current.
    std::vector<PageSettings> pages() const;
    // Index of the active page; pages().size() when there are none.
    size_t activePage() const;
    // Replaces every page (an opened project); `active` is clamped to the pages.
    void replacePages(std::vector<PageSettings> pages, size_t active);
    // Appends a page and activates it; returns its index.
    size_t addPage(const PageSettings& settings);
    // Out-of-range indexes are ignored. Removing the active page activates its successor, or
    // the new last page.
    void removePage(size_t index);
    void activatePage(size_t index);

    int printCopies() const;
    // Clamped to kMinCopies..kMaxCopies.
    void setPrintCopies(int copies);

    uint64_t revision() const;
    bool dirty() const;
    // The project was saved or opened: what the store holds now is what is on disk.
    void markClean();

private:
    void changed();
    PageSettings& currentLocked();

    const std::filesystem::path _savedFile;
    mutable std::mutex _mutex;
    PageSettings _own;
    std::vector<PageSettings> _pages;
    size_t _active = 0;
    int _printCopies = kMinCopies;
    bool _hasSaved = false;
    bool _dirty = false;
    uint64_t _revision = 0;
};

}  // namespace vesk::engine
