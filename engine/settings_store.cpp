// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "settings_store.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vesk::engine {

namespace {

// Holds the print settings of a set of pages, one of them active, and a separate record that
// stands in while there are no pages. Reads and edits of the current settings go to whichever of
// the two applies, and edits to settings or pages raise the revision and set the dirty flag
// through changed(). The saved file seeds only the separate record at construction, and save
// writes the current settings back to it. Public methods lock the mutex; the two private helpers
// expect it to be held.
constexpr const char* kSettingsTable = "settings";

std::optional<PageSettings> readSaved(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    try {
        const toml::table root = toml::parse_file(file.string());
        const toml::table* table = root[kSettingsTable].as_table();
        if (table == nullptr) {
            return std::nullopt;
        }
        PageSettings settings = pageSettingsFromToml(*table);
        // Well-formed TOML can still carry values the engine refuses, and then the file is treated
        // as absent.
        if (!invalidReason(settings).empty()) {
            return std::nullopt;
        }
        return settings;
    } catch (const std::exception&) {
        return std::nullopt;  // a damaged file is no saved settings
    }
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path savedFile) : _savedFile(std::move(savedFile)) {
    if (std::optional<PageSettings> saved = readSaved(_savedFile)) {
        _own = std::move(*saved);
        _hasSaved = true;
    }
}

PageSettings SettingsStore::current() const {
    std::lock_guard lock(_mutex);
    return _pages.empty() ? _own : _pages[_active];
}

bool SettingsStore::setCurrent(const PageSettings& settings) {
    std::lock_guard lock(_mutex);
    // The reference points into the guarded state, so it must not be used after the lock ends.
    PageSettings& target = currentLocked();
    if (target == settings) {
        return false;
    }
    target = settings;
    changed();
    return true;
}

// Stores the current settings only, not the other pages, and leaves the dirty flag alone.
bool SettingsStore::save() {
    const PageSettings settings = current();
    toml::table root;
    root.insert(kSettingsTable, toToml(settings));
    std::ostringstream text;
    text << "# Print settings saved by the engine; new sessions start from them.\n" << root << "\n";

    std::error_code error;
    std::filesystem::create_directories(_savedFile.parent_path(), error);
    std::filesystem::path temporary = _savedFile;
    // The temporary file sits beside the real one, so the rename stays within one directory and a
    // failed write leaves the earlier file untouched.
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text.str();
        // Flushing before the check brings out write errors still hidden in the buffer. The
        // enclosing block then closes the stream before the rename.
        out.flush();
        if (!out) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, _savedFile, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::lock_guard lock(_mutex);
    _hasSaved = true;
    return true;
}

bool SettingsStore::hasSaved() const {
    std::lock_guard lock(_mutex);
    return _hasSaved;
}

std::vector<PageSettings> SettingsStore::pages() const {
    std::lock_guard lock(_mutex);
    return _pages;
}

size_t SettingsStore::activePage() const {
    std::lock_guard lock(_mutex);
    return _pages.empty() ? 0 : _active;
}

// Counts as a change even if the new pages equal the old. With an empty list the separate record
// becomes current again.
void SettingsStore::replacePages(std::vector<PageSettings> pages, size_t active) {
    std::lock_guard lock(_mutex);
    _pages = std::move(pages);
    // Emptiness is tested first because size() - 1 would wrap around to a huge index.
    _active = _pages.empty() ? 0 : std::min(active, _pages.size() - 1);
    changed();
}

size_t SettingsStore::addPage(const PageSettings& settings) {
    std::lock_guard lock(_mutex);
    _pages.push_back(settings);
    _active = _pages.size() - 1;
    changed();
    return _active;
}

void SettingsStore::removePage(size_t index) {
    std::lock_guard lock(_mutex);
    if (index >= _pages.size()) {
        return;
    }
    _pages.erase(_pages.begin() + static_cast<std::ptrdiff_t>(index));
    // Keeps the same page active when an earlier one goes: with page 2 of three active, removing
    // page 0 moves it to 1.
    if (_active > index) {
        --_active;
    }
    // If the active page itself was removed, the next one takes its index, or the new last page if
    // there is none.
    _active = _pages.empty() ? 0 : std::min(_active, _pages.size() - 1);
    changed();
}

void SettingsStore::activatePage(size_t index) {
    std::lock_guard lock(_mutex);
    // An invalid or already active index changes nothing, so the revision stays put.
    if (index >= _pages.size() || index == _active) {
        return;
    }
    _active = index;
    changed();
}

int SettingsStore::printCopies() const {
    std::lock_guard lock(_mutex);
    return _printCopies;
}

void SettingsStore::setPrintCopies(int copies) {
    std::lock_guard lock(_mutex);
    _printCopies = std::clamp(copies, kMinCopies, kMaxCopies);
}

uint64_t SettingsStore::revision() const {
    std::lock_guard lock(_mutex);
    return _revision;
}

bool SettingsStore::dirty() const {
    std::lock_guard lock(_mutex);
    return _dirty;
}

void SettingsStore::markClean() {
    std::lock_guard lock(_mutex);
    // The revision is kept, so it still counts up across saves.
    _dirty = false;
}

void SettingsStore::changed() {
    ++_revision;
    _dirty = true;
}

// Call with the mutex held. It relies on _active being a valid index whenever there are pages,
// which the page methods restore after each edit.
PageSettings& SettingsStore::currentLocked() {
    return _pages.empty() ? _own : _pages[_active];
}

}  // namespace vesk::engine
