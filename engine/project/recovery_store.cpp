// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/recovery_store.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <system_error>

#include "base/engine_error.h"
#include "base/file_io.h"
#include "base/uuid.h"
#include "project/project_manifest.h"
#include "project/work_folder.h"

namespace vesk::engine {

namespace {

// Saves a snapshot of a project into a package folder named by its id, and turns such a package
// back into a document with its own working copies of the artwork. write() checks the limits,
// brings the page copies up to date, replaces state.toml and then drops stale copies. read()
// checks the description and every artwork file before it copies any into the work folder. Reading
// and discarding by path both go through packageFolder(), which decides what counts as a package.
constexpr const char* kStateFile = "state.toml";
constexpr const char* kPagesFolder = "pages";
constexpr const char* kProjectExtension = ".veskstudio";

// symlink_status does not follow links, so a link to a regular file is not plain; a missing file
// or a failed query gives false as well.
bool isPlainFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() ==
           std::filesystem::file_type::regular;
}

bool isPlainFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() ==
           std::filesystem::file_type::directory;
}

// The file a package names for its next Save: only an absolute path of a project file, so a
// package that was tampered with cannot have a Save write anywhere else.
std::string projectPathOf(const std::string& named) {
    const std::filesystem::path path(named);
    // The system's file calls stop at a NUL, so a name holding one could pass the extension test
    // and open another file. "/a/../b/p.veskstudio" comes back as "/b/p.veskstudio", while
    // "p.veskstudio" and "/b/p.txt" give "".
    if (named.find('\0') != std::string::npos || !path.is_absolute() ||
        path.extension() != kProjectExtension || path.filename() == kProjectExtension) {
        return {};
    }
    return path.lexically_normal().string();
}

}  // namespace

RecoveryStore::RecoveryStore(const std::filesystem::path& cacheRoot, const ProjectLimits& limits)
    : _folder(cacheRoot / "recovery"), _limits(limits) {}

std::filesystem::path RecoveryStore::statePath(const std::string& projectId) const {
    // The id becomes a folder name, and a UUID holds no separator or ".." that could lead out of
    // the recovery folder.
    if (!isUuid(projectId)) {
        throw EngineError("The project id is not a UUID.");
    }
    return _folder / projectId / kStateFile;
}

std::filesystem::path RecoveryStore::write(const ProjectDocument& document,
                                           const std::string& savedPath) const {
    std::filesystem::path state = statePath(document.id);
    const std::filesystem::path package = state.parent_path();
    // What read() would refuse is refused here, before anything of the package is written.
    constexpr const char* kRefused = "The recovery package cannot be written";
    _limits.checkPages(document, kRefused);
    toml::table manifest = ProjectManifest::toToml(document, kPagesFolder);
    manifest.insert_or_assign("path", savedPath);
    const std::string text = ProjectManifest::serialize(manifest);
    // The check needs the size of the finished text, which is why the manifest is serialized
    // before any folder exists.
    _limits.checkWritable(document, text.size(), 0, kRefused);

    std::error_code error;
    // Folders that already exist are no error, and neither is a link to a folder; only the
    // isPlainFolder tests below refuse the link.
    std::filesystem::create_directories(package / kPagesFolder, error);
    // Copies go into, and stale ones are removed from, the package's own folders only.
    if (error || !isPlainFolder(package) || !isPlainFolder(package / kPagesFolder)) {
        throw EngineError("The recovery package could not be created: " + package.string());
    }
    // If the package holds pages 1 and 2 and the document now has 2 and 3, then 2 is skipped, 3 is
    // copied, state.toml is replaced and 1 is removed last.
    std::set<std::filesystem::path> kept;
    for (const ProjectPage& page : document.pages) {
        const std::filesystem::path copy =
            package / ProjectManifest::artworkEntry(kPagesFolder, page);
        // Recorded before the skip below, or the cleanup at the end would remove copies that are
        // still current.
        kept.insert(copy.filename());
        // A page's artwork never changes under its id, so a copy already there is current.
        if (isPlainFile(copy)) {
            continue;
        }
        // Copied under another name and then renamed: a copy cut short under its final name would
        // pass the isPlainFile test above and be kept as current by the next write.
        const std::filesystem::path temporary = temporarySibling(copy);
        std::filesystem::copy_file(page.artworkFile, temporary, error);
        if (!error) {
            std::filesystem::rename(temporary, copy, error);
        }
        if (error) {
            std::filesystem::remove(temporary, error);
            throw EngineError("The recovery package could not be written: " + package.string());
        }
    }
    // Comes after the new copies and before the removals, so both the old and the new state.toml
    // find their artwork whenever the process stops.
    writeFileAtomically(state, text);

    // Artwork of pages removed since the last snapshot.
    for (const auto& entry : std::filesystem::directory_iterator(package / kPagesFolder, error)) {
        if (!kept.contains(entry.path().filename())) {
            std::error_code ignored;
            // A stale file that cannot be removed does no harm, since read() opens only the
            // artwork of pages named in state.toml.
            std::filesystem::remove(entry.path(), ignored);
        }
    }
    return state;
}

std::vector<std::string> RecoveryStore::list() const {
    std::vector<std::string> paths;
    std::error_code error;
    // A recovery folder that does not exist yet sets the error and gives no entries, so the list
    // is empty.
    for (const auto& entry : std::filesystem::directory_iterator(_folder, error)) {
        const std::string name = entry.path().filename().string();
        // A package whose first write stopped before state.toml was made is not listed.
        if (isUuid(name) && isPlainFolder(entry.path()) && isPlainFile(entry.path() / kStateFile)) {
            paths.push_back((_folder / name / kStateFile).string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::filesystem::path RecoveryStore::packageFolder(const std::filesystem::path& path) const {
    std::error_code error;
    const std::filesystem::path named = path.filename() == kStateFile ? path.parent_path() : path;
    // The base is resolved like the named path; otherwise a cache root reached through a link
    // would never match.
    const std::filesystem::path base = std::filesystem::weakly_canonical(_folder, error);
    if (error) {
        return {};
    }
    std::filesystem::path resolved = std::filesystem::weakly_canonical(named, error);
    // "<recovery>/<id>" and its state.toml both pass; "<recovery>/<id>/pages" fails because its
    // parent is the package. weakly_canonical accepts paths that do not exist, so isPlainFolder
    // also rejects missing packages.
    if (error || resolved.parent_path() != base || !isUuid(resolved.filename().string()) ||
        !isPlainFolder(resolved)) {
        return {};
    }
    return resolved;
}

RecoveredProject RecoveryStore::read(const std::filesystem::path& statePath,
                                     WorkFolder& work) const {
    // packageFolder() accepts a bare folder too, so the file name is tested here.
    if (statePath.filename() != kStateFile) {
        throw EngineError("The recovery package path does not name a state.toml file.");
    }
    const std::filesystem::path package = packageFolder(statePath);
    if (package.empty() || !isPlainFile(package / kStateFile)) {
        throw EngineError("The recovery package does not exist: " + statePath.string());
    }
    const std::vector<std::uint8_t> bytes =
        readFileBytes(package / kStateFile, _limits.descriptionBytes);
    const toml::table manifest = ProjectManifest::parse(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    RecoveredProject recovered;
    recovered.document = ProjectManifest::fromToml(manifest, kPagesFolder, _limits);
    // The next write() goes to the folder of the document's id, so a mismatch would update another
    // project's package.
    if (recovered.document.id != package.filename().string()) {
        throw EngineError("The recovery package belongs to another project.");
    }
    // A missing or non-text entry becomes "", which is not absolute and so means no saved path.
    recovered.savedPath = projectPathOf(manifest["path"].value_or<std::string>(""));
    if (!isPlainFolder(package / kPagesFolder) && !recovered.document.pages.empty()) {
        throw EngineError("The recovery package is missing the artwork of its pages.");
    }

    // Every copy is checked before any is made.
    constexpr const char* kRefused = "The recovery package cannot be restored";
    std::uint64_t total = 0;
    for (const ProjectPage& page : recovered.document.pages) {
        const std::filesystem::path source =
            package / ProjectManifest::artworkEntry(kPagesFolder, page);
        std::error_code error;
        const std::uintmax_t bytes = std::filesystem::file_size(source, error);
        // file_size follows links, so a link to a file has a size and is refused only by
        // isPlainFile. After an error the size is meaningless and must not reach the total.
        if (!isPlainFile(source) || error) {
            throw EngineError("The recovery package is missing the artwork of page \"" + page.name +
                              "\".");
        }
        ProjectLimits::require(_limits.artworkReason(bytes), kRefused);
        total += bytes;
    }
    ProjectLimits::require(_limits.projectReason(total), kRefused);

    std::vector<std::filesystem::path> written;
    try {
        for (ProjectPage& page : recovered.document.pages) {
            const std::filesystem::path source =
                package / ProjectManifest::artworkEntry(kPagesFolder, page);
            page.artworkFile = work.newArtworkPath(page.artwork.format);
            // Listed before the copy starts, so a partly copied file is removed on failure too.
            written.push_back(page.artworkFile);
            std::error_code error;
            std::filesystem::copy_file(source, page.artworkFile, error);
            if (error) {
                throw EngineError("The recovered artwork could not be copied: " + source.string());
            }
            // Nothing here shows the copy holds the bytes the package's description was
            // written with: it is checked whole.
            page.artworkCrc.reset();
        }
    } catch (...) {
        removeQuietly(written);
        throw;
    }
    return recovered;
}

bool RecoveryStore::discard(const std::string& projectId) const {
    if (!isUuid(projectId)) {
        return false;
    }
    // Takes the path route so that an id whose folder is a link out of the recovery folder is
    // refused there.
    return discardPath(_folder / projectId);
}

bool RecoveryStore::discardPath(const std::filesystem::path& path) const {
    const std::filesystem::path package = packageFolder(path);
    if (package.empty()) {
        return false;
    }
    std::error_code error;
    std::filesystem::remove_all(package, error);
    // False can mean that part of the package is already gone.
    return !error;
}

}  // namespace vesk::engine
