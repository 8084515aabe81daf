// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "presets/icc_library.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <lcms2.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "base/file_io.h"
#include "base/thread_start.h"
#include "imaging/colour_management.h"
#include "text/engine_text.h"

namespace vesk::engine {

namespace {

// Lists, checks, imports and deletes the ICC profiles of two folders, one built in and one of
// managed copies. The folders are read afresh for each listing, so there is no cached catalogue to
// keep in step. An import runs importNow on a thread of its own; beginImport hands out its id and
// pollImport collects the result. The mutex guards the id counter and the table of imports, not
// the folders. Whether a path belongs to the library is decided from its text and then, where it
// matters, from the file itself.
constexpr const char* kNotCmyk = "The selected file is not a readable CMY or CMYK ICC profile.";
constexpr const char* kImportFailed = "Unable to import ICC profile: ";
constexpr size_t kMaxProfiles = 4096;

bool hasProfileExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".icc" || extension == ".icm";
}

// A managed copy is "<16 hex digits>.icc", the name the import gives it.
bool isManagedName(const std::string& name) {
    // The length check comes first, so begin() + 16 stays inside the name: 16 digits and the 4
    // characters of ".icc" make 20. Upper-case digits are refused.
    return name.size() == 20 && name.ends_with(".icc") &&
           std::all_of(name.begin(), name.begin() + 16,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Works on the text alone: "a/../b" becomes "b" without a look at the disk, and links are not
// resolved.
std::filesystem::path normal(const std::string& path) {
    return std::filesystem::path(path).lexically_normal();
}

// A file that cannot be read, does not open as a profile or carries no usable description is still
// listed, under its file name without the extension.
std::string description(const std::filesystem::path& file) {
    try {
        const std::vector<std::uint8_t> bytes = readFileBytes(file, imaging::kMaxProfileBytes);
        const imaging::Profile profile = imaging::openProfile(bytes);
        if (profile) {
            char text[256] = {};
            // The returned length includes the terminating zero, so 1 or less means there is no
            // text.
            if (cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", text,
                                       sizeof text) > 1 &&
                isValidUtf8(text)) {
                return displayName(text);
            }
        }
    } catch (const std::exception&) {
    }
    return displayName(file.stem().string());
}

void collect(const std::filesystem::path& folder, bool builtIn,
             std::vector<IccProfileEntry>& entries) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // A missing or unreadable folder sets the error at once and adds nothing. An error from
    // looking at one entry is overwritten by the increment before the condition reads it, so that
    // entry is skipped and the scan goes on.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        const bool ours =
            builtIn ? hasProfileExtension(path) : isManagedName(path.filename().string());
        if (ours && it->is_regular_file(error) && isValidUtf8(path.string())) {
            files.push_back(path);
        }
    }
    // Directory order is unspecified; sorting gives the same list each time.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& path : files) {
        // The limit spans both folders, since the same list is passed in for each: 4000 built-in
        // profiles leave room for 96 managed copies. Files past the limit are not opened.
        if (entries.size() == kMaxProfiles) {
            return;
        }
        entries.push_back({path.string(), description(path), builtIn, !builtIn});
    }
}

}  // namespace

// One running import, shared by the table and its thread. The thread fills in the result and sets
// finished under the library's mutex, so a poller that sees finished set also sees the path or
// error.
struct IccLibrary::Import {
    std::thread thread;
    bool finished = false;
    std::string path;
    std::string error;
};

// Both folders are made absolute and normal because isBuiltIn and managedFile compare them with
// the parent of a path as text.
IccLibrary::IccLibrary(std::filesystem::path builtInFolder, std::filesystem::path managedFolder)
    : _builtIn(std::filesystem::absolute(builtInFolder).lexically_normal())
    , _managed(std::filesystem::absolute(managedFolder).lexically_normal()) {}

IccLibrary::~IccLibrary() {
    std::map<uint64_t, std::shared_ptr<Import>> imports;
    {
        std::lock_guard lock(_mutex);
        // The table is emptied under the lock but the threads are joined outside it: each one
        // takes the mutex to store its result, and joining with it held would deadlock. The join
        // has to happen in this body, while the members the threads use still exist.
        imports.swap(_imports);
    }
    for (auto& [id, import] : imports) {
        if (import->thread.joinable()) {
            import->thread.join();
        }
    }
}

std::string IccLibrary::profileProblem(std::span<const std::uint8_t> bytes) {
    const imaging::Profile profile = imaging::openProfile(bytes);
    // The profile must be of the output class and in an ink colour space; a display profile, for
    // instance, is refused.
    if (!profile || cmsGetDeviceClass(profile.get()) != cmsSigOutputClass ||
        !imaging::isInkSpace(cmsGetColorSpace(profile.get()))) {
        return kNotCmyk;
    }
    // Readable means usable: the engine prints sRGB artwork through it.
    const imaging::Profile srgb = imaging::srgbProfile();
    // A trial transform: a profile can have the right class and colour space in its header and
    // still lack the tables printing needs.
    const imaging::Transform transform =
        imaging::separationTransform(srgb.get(), TYPE_RGB_8, profile.get(), 0, false);
    return transform ? std::string{} : kNotCmyk;
}

std::string IccLibrary::choiceRefusal(const std::string& path) const {
    // No profile and profiles of the library pass without being opened. Any other path must first
    // be a regular file, and is then read and checked like an import.
    if (path.empty() || contains(path)) {
        return {};
    }
    if (std::string why = notAFileReason(path, "The ICC profile does not exist"); !why.empty()) {
        return why;
    }
    try {
        if (profileProblem(readFileBytes(path, imaging::kMaxProfileBytes)).empty()) {
            return {};
        }
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "The file is not a readable CMY or CMYK ICC profile: " + path;
}

std::vector<IccProfileEntry> IccLibrary::profiles() const {
    std::vector<IccProfileEntry> entries;
    collect(_builtIn, true, entries);
    collect(_managed, false, entries);
    return entries;
}

// dump throws on text that is not UTF-8, so this relies on collect leaving out such paths. An
// empty library gives "[]".
std::string IccLibrary::catalogJson() const {
    nlohmann::json list = nlohmann::json::array();
    for (const IccProfileEntry& entry : profiles()) {
        list.push_back({{"path", entry.path},
                        {"name", entry.name},
                        {"isSystem", entry.isSystem},
                        {"isManaged", entry.isManaged}});
    }
    return list.dump();
}

bool IccLibrary::isBuiltIn(const std::string& path) const {
    const std::filesystem::path file = normal(path);
    // Judges the path alone, so the file need not exist. It must sit directly in the folder: a
    // profile in a subfolder does not count.
    return file.is_absolute() && file.parent_path() == _builtIn && hasProfileExtension(file);
}

// An empty result means the path is not a managed copy. As in isBuiltIn, existence is not checked;
// callers do that.
std::filesystem::path IccLibrary::managedFile(const std::string& path) const {
    std::filesystem::path file = normal(path);
    if (!file.is_absolute() || file.parent_path() != _managed ||
        !isManagedName(file.filename().string())) {
        return {};
    }
    return file;
}

bool IccLibrary::contains(const std::string& path) const {
    if (!isBuiltIn(path) && managedFile(path).empty()) {
        return false;
    }
    std::error_code error;
    // symlink_status does not follow links, so a link under a library name is not taken for a
    // profile. A missing file gives false as well.
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
}

// Runs on the import's thread without the mutex and reads no member but the managed folder, which
// is const. A source that is missing, unreadable or not a regular file gets the same answer as one
// that is not an ink profile.
std::string IccLibrary::importNow(const std::string& source) const {
    const std::filesystem::path from(source);
    std::error_code error;
    if (source.empty() || !std::filesystem::is_regular_file(from, error)) {
        throw std::runtime_error(kNotCmyk);
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readFileBytes(from, imaging::kMaxProfileBytes);
    } catch (const std::exception&) {
        throw std::runtime_error(kNotCmyk);
    }
    if (const std::string why = profileProblem(bytes); !why.empty()) {
        throw std::runtime_error(why);
    }
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The name follows from the content, so importing the same profile twice leads to the same
    // file. It has to match isManagedName, or the copy would be neither listed nor removable.
    const std::filesystem::path target = _managed / (hex64(fnv1a(content)) + ".icc");
    // The error is not looked at here; a folder that could not be made shows up when the file is
    // written.
    std::filesystem::create_directories(_managed, error);
    if (std::filesystem::exists(std::filesystem::symlink_status(target, error))) {
        // The same content was imported before: the copy there serves. Anything else under the
        // name stays untouched.
        std::vector<std::uint8_t> existing;
        // A file that cannot be read leaves this empty, which differs from the imported bytes and
        // so ends in the conflict below.
        try {
            existing = readFileBytes(target, imaging::kMaxProfileBytes);
        } catch (const std::exception&) {
        }
        // Whole contents are compared because different contents can share a hash.
        if (existing != bytes) {
            throw std::runtime_error("ICC import conflicts with an existing managed file.");
        }
        return target.string();
    }
    try {
        writeFileAtomically(target, std::span<const std::uint8_t>(bytes));
    } catch (const std::exception& failure) {
        throw std::runtime_error(kImportFailed + std::string(failure.what()));
    }
    return target.string();
}

uint64_t IccLibrary::beginImport(const std::string& source, std::string* refusal) {
    auto import = std::make_shared<Import>();
    // Held until the import is in the table. A thread that finishes early waits for the mutex to
    // store its result, so its entry and thread handle are in place by then.
    std::lock_guard lock(_mutex);
    // The first id is 1, which leaves 0 free to mean that nothing was started.
    const uint64_t id = ++_lastId;
    try {
        import->thread = startThread([this, import, source] {
            std::string path;
        std::string error;
        // An exception leaving a thread's function would end the program, so it is turned into the
        // error text here. The file work runs before the lock is taken, so polls are not held up
        // by it.
        try {
            path = importNow(source);
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        std::lock_guard done(_mutex);
        import->path = std::move(path);
        import->error = std::move(error);
        import->finished = true;
    });
}
catch (const std::exception& failure) {
    *refusal = kImportFailed + std::string(failure.what());
    return 0;
}
_imports.emplace(id, std::move(import));
return id;
}  // namespace vesk::engine

int32_t IccLibrary::pollImport(uint64_t id, std::string* path, std::string* error) {
    std::shared_ptr<Import> import;
    {
        std::lock_guard lock(_mutex);
        const auto found = _imports.find(id);
        if (found == _imports.end()) {
            *error = "Unknown ICC import request.";
            return failed;
        }
        if (!found->second->finished) {
            return pending;
        }
        import = found->second;
        // Taken out of the table under the lock, so no other poll can get the same import and join
        // its thread a second time. A later poll of this id gets the unknown request answer. The
        // join then waits outside the lock for a thread that has already stored its result.
        _imports.erase(found);
    }
    import->thread.join();
    if (!import->error.empty()) {
        *error = import->error;
        return failed;
    }
    *path = import->path;
    return done;
}

std::string IccLibrary::removeManaged(const std::string& path,
                                      const std::function<std::string(const std::string&)>& inUse) {
    if (isBuiltIn(path)) {
        return "Built-in ICC profiles cannot be deleted.";
    }
    const std::filesystem::path file = managedFile(path);
    std::error_code error;
    if (file.empty() ||
        !std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) {
        return "Only managed imported ICC profiles can be deleted.";
    }
    // Asked with the normalised path, the form in which the file is then removed, and without the
    // mutex held.
    if (std::string why = inUse(file.string()); !why.empty()) {
        return why;
    }
    // remove returns false without an error when the file is already gone, so both the result and
    // the error are checked, and the message tells the two cases apart.
    if (!std::filesystem::remove(file, error) || error) {
        return "Unable to delete imported ICC profile: " +
               (error ? error.message() : std::string("the file is gone"));
    }
    return {};
}

}  // namespace vesk::engine
