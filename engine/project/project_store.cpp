// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/project_store.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <system_error>

#include "base/engine_error.h"
#include "base/file_io.h"
#include "base/uuid.h"
#include "imaging/artwork_imaging.h"
#include "imaging/image_library.h"
#include "imaging/png_chunk_filter.h"
#include "project/page_settings_bridge.h"
#include "project/project_archive.h"
#include "project/project_manifest.h"
#include "project/stored_settings_toml.h"
#include "text/engine_text.h"

namespace vesk::engine {

namespace {

// Holds the one open project and runs the operations on it: creating, opening, saving, importing,
// editing pages and recovery. The document is changed under _mutex, while slow work runs outside
// it on a snapshot or on pages not yet added, and its result is committed under the lock. The live
// settings of the active page are in the settings bridge, so captureActive() has to run before the
// document is copied or the active index moves, and restoreActive() after a move. _revision counts
// changes for observers, while _generation counts replaced projects and tells a running import
// that its project is gone. Operations run through answer() return an empty text on success.
constexpr int kThumbnailSide = 512;
constexpr int kPreviewSide = 2048;
constexpr int kPlaceholderSide = 256;

// Runs an operation that answers a text, turning any failure into an "error: " text.
template <typename Operation>
std::string answer(Operation&& operation) {
    // The operations throw to fail. A lock taken inside one is released by the unwinding before
    // the text is made here.
    try {
        return operation();
    } catch (const std::exception& error) {
        return errorResult(error);
    }
}

PreviewImages renderPreviews(const ProjectDocument& document) {
    // A project without pages still gets both previews, as the same blank picture. Otherwise they
    // show the first page, whichever page is active.
    if (document.pages.empty()) {
        std::vector<std::uint8_t> blank = ArtworkImaging::placeholderPng(kPlaceholderSide);
        return PreviewImages{blank, blank};
    }
    const std::filesystem::path& first = document.pages.front().artworkFile;
    return PreviewImages{ArtworkImaging::renderPng(first, kThumbnailSide, imaging::neverStopped()),
                         ArtworkImaging::renderPng(first, kPreviewSide, imaging::neverStopped())};
}

// A stored thumbnail is only passed on when it is a PNG that starts as one should and declares
// no more than a thumbnail's size: the cache and whoever draws from it decode what it declares.
std::vector<std::uint8_t> checkedThumbnail(std::vector<std::uint8_t> png) {
    const std::vector<std::string> chunks = pngChunkTypes(png);
    if (chunks.empty() || chunks.front() != "IHDR") {
        return {};
    }
    const auto size = ArtworkImaging::pngSize(png);
    constexpr auto kMost = static_cast<std::uint32_t>(kThumbnailSide);
    // 512 × 512 passes, while 513 × 10 or a side of 0 does not. A refused thumbnail comes back
    // empty, which costs the recent list its picture but does not stop the project from opening.
    const bool sized = size && size->first >= 1 && size->second >= 1 && size->first <= kMost &&
                       size->second <= kMost;
    return sized ? png : std::vector<std::uint8_t>{};
}

// Where a project file is, as the recent list and later saves need it whatever the working
// folder is then.
std::string absolutePath(const std::string& path) {
    std::error_code error;
    // The path is tidied as text, so the file need not exist: "/a/b/../c" becomes "/a/c". If no
    // absolute path can be made, the given one is kept.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

void discardPages(const std::vector<ProjectPage>& pages) {
    for (const ProjectPage& page : pages) {
        PageBuilder::discard(page);
    }
}

std::string projectNameOf(const std::filesystem::path& file) {
    // Only the last extension is cut, so "Poster.v2.x" gives "Poster.v2". The empty check comes
    // after displayName(), which may leave nothing of the stem.
    const std::string stem = displayName(file.stem().string());
    return stem.empty() ? ProjectStore::kUntitled : stem;
}

}  // namespace

// `options` is moved from, so later members have to take the limits from _options. This also
// requires _options to be declared before _recovery in the class, as members are initialised in
// declaration order.
ProjectStore::ProjectStore(const std::filesystem::path& userRoot,
                           const std::filesystem::path& cacheRoot, PageSettingsBridge& settings,
                           ProjectStoreOptions options)
    : _settings(settings)
    , _options(std::move(options))
    , _recent(userRoot, cacheRoot)
    , _recovery(cacheRoot, _options.limits)
    , _work(cacheRoot) {
    _document = ProjectDocument{newUuid(), kUntitled, -1, {}};
    // What the bridge went through before the store existed is not an edit of this project.
    _seenSettingsRevision = _settings.revision();
}

ProjectStore::~ProjectStore() = default;

// ---- bookkeeping (with _mutex held) ----

void ProjectStore::syncSettings() const {
    // Settings changes are noticed by comparing revisions, so they count only once a method calls
    // this. Several changes between two calls raise _revision by one.
    const std::uint64_t current = _settings.revision();
    if (current != _seenSettingsRevision) {
        _seenSettingsRevision = current;
        ++_revision;
        // Without an active page the settings belong to no page, so the change is announced but
        // leaves nothing to save.
        if (_document.activeIndex >= 0) {
            _dirty = true;
        }
    }
}

void ProjectStore::captureActive() {
    // A pending settings edit must be counted before anything else: a later restoreActive() moves
    // the seen revision forward and would swallow the edit, leaving the project looking saved.
    syncSettings();
    if (_document.activeIndex >= 0) {
        _document.pages[static_cast<std::size_t>(_document.activeIndex)].settings =
            _settings.capture();
    }
}

void ProjectStore::restoreActive() {
    // This overwrites the live settings, so edits to a page being left are lost unless
    // captureActive() ran first.
    if (_document.activeIndex >= 0) {
        _settings.restore(
            _document.pages[static_cast<std::size_t>(_document.activeIndex)].settings);
    }
    // Swapping a page's own settings in is no edit.
    _seenSettingsRevision = _settings.revision();
}

void ProjectStore::changed(bool makesDirty) {
    ++_revision;
    if (makesDirty) {
        _dirty = true;
    }
}

// Takes over a document whose pages are complete, as the old pages are discarded first and there
// is no way back. The caller sets _path and _dirty afterwards, because a new, an opened and a
// recovered project differ in them.
void ProjectStore::replaceDocument(ProjectDocument document) {
    discardPages(_document.pages);
    _document = std::move(document);
    // What the last project's imports and proofs freed goes back to the system.
    imaging::giveBackFreedMemory();
    _presetRemapReason.clear();
    // An import started for the old project compares this number before adding its pages, and
    // gives up when it has moved.
    ++_generation;
    _load.projectReplaced();
    restoreActive();
    changed(false);
}

void ProjectStore::checkPresets() {
    _presetRemapReason.clear();
    // The first page with a reason is enough; the text stays empty when no page has one.
    for (const ProjectPage& page : _document.pages) {
        _presetRemapReason = _settings.presetRemapReason(page.settings);
        if (!_presetRemapReason.empty()) {
            return;
        }
    }
}

void ProjectStore::addPages(std::vector<ProjectPage> pages, NewPageLayout layout) {
    if (pages.empty()) {
        return;
    }
    constexpr const char* kRefused = "The artwork cannot be added";
    // The pages are taken together or not at all: at the default limit, 3998 held and 3 new make
    // 4001 and none is added. Both limit checks precede the first change, so a refusal leaves the
    // document as it was.
    ProjectLimits::require(_options.limits.pagesReason(_document.pages.size() + pages.size()),
                           kRefused);
    // Measuring the files throws when one is missing, even that of a page already held.
    ProjectLimits::require(
        _options.limits.projectReason(artworkBytesOf(_document.pages) + artworkBytesOf(pages)),
        kRefused);
    captureActive();
    const int first = static_cast<int>(_document.pages.size());
    for (ProjectPage& page : pages) {
        page.settings = _settings.settingsForArtwork(page.extent, layout);
        _document.pages.push_back(std::move(page));
    }
    // The first of the new pages becomes the active one: with 3 pages held and 2 added, the index
    // is 3.
    _document.activeIndex = first;
    restoreActive();
    changed(true);
}

void ProjectStore::checkSettings(const ProjectDocument& document) const {
    for (const ProjectPage& page : document.pages) {
        const std::string reason = _settings.invalidReason(page.settings);
        if (!reason.empty()) {
            throw EngineError("The settings of page \"" + page.name +
                              "\" cannot be used: " + reason);
        }
    }
}

void ProjectStore::completeSettings(ProjectDocument& document) const {
    // Filling in what an older file left 0 is no edit: the pages read as the engine lays them out.
    for (ProjectPage& page : document.pages) {
        page.settings = _settings.completedSettings(page.settings, page.extent);
    }
}

// Called after _mutex is released, so writing the recent list does not hold up the getters.
void ProjectStore::remember(const std::string& path, const std::string& name,
                            std::span<const std::uint8_t> thumbnail) {
    // The project is saved or open by now; a recent list that cannot be written must not make
    // that read as a failure.
    try {
        _recent.touch(path, name, thumbnail, std::chrono::system_clock::now());
    } catch (const std::exception&) {
    }
}

// ---- project file ----

std::string ProjectStore::newProject(const std::string& name) {
    return answer([&] {
        // Checked before the document is touched, so a refused name leaves the open project in
        // place.
        ProjectLimits::require(_options.limits.nameReason(name), "The project cannot be created");
        std::lock_guard lock(_mutex);
        replaceDocument(ProjectDocument{newUuid(), name.empty() ? kUntitled : name, -1, {}});
        // A new project prints on the printer the workspace has selected, whatever the page
        // shown before it was set up for; that is no edit.
        _settings.takeSelection();
        // replaceDocument() recorded the revision before takeSelection() ran, so it has to be read
        // again, or the next syncSettings() would take the selection for an edit.
        _seenSettingsRevision = _settings.revision();
        _path.clear();
        _dirty = false;
        return std::string();
    });
}

std::string ProjectStore::save() {
    std::string target;
    {
        // saveAs() locks _mutex itself, so the path is copied and the lock released before the
        // call.
        std::lock_guard lock(_mutex);
        target = _path;
    }
    if (target.empty()) {
        return "error: The project has not been saved to a file yet; choose where to save it.";
    }
    return saveAs(target);
}

std::string ProjectStore::saveAs(const std::string& given) {
    return answer([&] {
        if (given.empty()) {
            throw EngineError("No file was given to save the project to.");
        }
        const std::string path = absolutePath(given);
        const std::filesystem::path target(path);
        std::error_code error;
        // The parent is empty only for a bare file name that could not be made absolute; it then
        // stands for the current folder.
        if (!std::filesystem::is_directory(
                target.parent_path().empty() ? "." : target.parent_path(), error)) {
            throw EngineError("The folder does not exist: " + target.parent_path().string());
        }
        if (const std::string why = replaceRefusal(target); !why.empty()) {
            throw EngineError("The project cannot be saved: " + path + " " + why + ".");
        }
        ProjectDocument snapshot;
        std::uint64_t revisionAtSnapshot = 0;
        {
            std::lock_guard lock(_mutex);
            // Brings the live settings into the document before it is copied. It can also raise
            // _revision, so the revision is noted only after it.
            captureActive();
            snapshot = _document;
            revisionAtSnapshot = _revision;
        }
        snapshot.name = projectNameOf(target);
        // Rendering and writing run without the lock, so the getters stay free meanwhile.
        const PreviewImages previews = renderPreviews(snapshot);
        ProjectArchive::write(snapshot, previews, target, _options.limits);
        {
            std::lock_guard lock(_mutex);
            // Settings edited during the write have to be counted before the revisions are
            // compared.
            syncSettings();
            // Another project may have been opened during the write. The file is then complete,
            // but the path, name and dirty state of the new project must stay as they are.
            if (_document.id == snapshot.id) {
                // Edits made while the file was written keep the project dirty.
                if (_revision == revisionAtSnapshot) {
                    _dirty = false;
                }
                _path = path;
                _document.name = snapshot.name;
                // The file now holds what the recovery package was kept for.
                _recovery.discard(_document.id);
                // Raises _revision for the new path and name, so it has to follow the comparison
                // above.
                changed(false);
            }
        }
        remember(path, snapshot.name, previews.thumbnail);
        return std::string();
    });
}

std::string ProjectStore::beginOpen(const std::string& given) {
    // An empty path is kept empty, so the check further down still sees that none was given.
    const std::string path = given.empty() ? given : absolutePath(given);
    // Without a runtimeReady callback the worker counts as ready.
    if (_options.runtimeReady && !_options.runtimeReady()) {
        return "error: The print worker is not ready yet; the project can be opened once it has "
               "started.";
    }
    if (path.empty()) {
        return "error: No project file was given.";
    }
    if (const std::string why = notAFileReason(path, "The project file does not exist");
        !why.empty()) {
        return "error: " + why;
    }
    // The work reads and checks the file without _mutex, leaving the open project untouched if it
    // fails. The commit it returns takes the lock and swaps the document in.
    return beginLoad(
        [this, path](const std::atomic<bool>& cancelled) {
            // Shared, so the commit can keep the document and its thumbnail until it runs.
            auto loaded = std::make_shared<LoadedProject>(
                ProjectArchive::read(path, _work, _options.limits, cancelled));
            try {
                // The artwork is already extracted by now, so a failure in either step has to
                // discard those files before it is passed on.
                checkSettings(loaded->document);
                _builder.adoptAll(loaded->document.pages, cancelled);
            } catch (...) {
                discardPages(loaded->document.pages);
                throw;
            }
            return DocumentLoad::Commit([this, path, loaded] {
                // Copied now, because the document is moved away before the name is needed for the
                // recent list.
                const std::string name = loaded->document.name;
                {
                    std::lock_guard lock(_mutex);
                    completeSettings(loaded->document);
                    replaceDocument(std::move(loaded->document));
                    _path = path;
                    _dirty = false;
                    // Must follow replaceDocument(), which clears the remap reason.
                    checkPresets();
                }
                remember(path, name, checkedThumbnail(std::move(loaded->thumbnail)));
                return std::string();
            });
        },
        DocumentLoad::Kind::replacesProject, "Unable to start project open.");
}

// ---- pages ----

std::string ProjectStore::beginPdfImport(const std::string& path) {
    if (path.empty()) {
        return "error: No file was given to import.";
    }
    if (const std::string why = notAFileReason(path); !why.empty()) {
        return "error: " + why;
    }
    // These figures let the import stop early when the project has no room. They may be outdated
    // by the time the pages are ready, so addPages() counts again.
    std::uint64_t generation = 0;
    std::size_t pagesHeld = 0;
    std::uint64_t bytesHeld = 0;
    {
        std::lock_guard lock(_mutex);
        generation = _generation;
        pagesHeld = _document.pages.size();
        try {
            bytesHeld = artworkBytesOf(_document.pages);
        } catch (const EngineError&) {
            // A page whose file went missing: addPages() has the last word.
        }
    }
    return beginLoad(
        [this, path, generation, pagesHeld, bytesHeld](const std::atomic<bool>& cancelled) {
            return addWhenPolled(
                [&] { return _builder.importPdf(path, pagesHeld, cancelled, bytesHeld); },
                generation, NewPageLayout::likeCurrentPage);
        },
        DocumentLoad::Kind::addsToProject, "Unable to start PDF import.");
}

std::string ProjectStore::beginLoad(DocumentLoad::Work work, DocumentLoad::Kind kind,
                                    const char* cannotStart) {
    return answer([&] {
        // The wait stands for an import that runs for minutes; an open does not wait.
        const bool adds = kind == DocumentLoad::Kind::addsToProject;
        const auto delay = adds ? _options.loadDelay : std::chrono::milliseconds(0);
        if (adds && _options.holdLoad) {
            // The original work is moved into the wrapper before the wrapper is assigned to
            // `work`, so the wrapper calls the original and not itself. `hold` gets the cancel
            // flag too, so it can end early.
            work = [hold = _options.holdLoad,
                    work = std::move(work)](const std::atomic<bool>& cancelled) {
                hold(cancelled);
                return work(cancelled);
            };
        }
        bool begun = false;
        try {
            begun = _load.begin(std::move(work), kind, delay);
        } catch (const std::system_error&) {
            // Without a text of its own for this case, the exception goes on to answer(), which
            // reports it.
            if (cannotStart == nullptr) {
                throw;
            }
            return "error: " + std::string(cannotStart);  // no thread to load on
        }
        return begun ? std::string() : std::string("error: A document is already loading.");
    });
}

std::optional<std::string> ProjectStore::pollDocumentLoad() {
    return _load.poll();
}

void ProjectStore::requireRoomForImport(const std::string& path) const {
    if (path.empty()) {
        throw EngineError("No file was given to import.");
    }
    // Refused before the artwork is looked at; addPages() has the last word.
    ProjectLimits::require(_options.limits.pagesReason(jobCount() + 1),
                           "The artwork cannot be added");
}

NewPageLayout ProjectStore::layoutOf(const std::string& path) const {
    return _options.drawnByEngine && _options.drawnByEngine(path) ? NewPageLayout::asDrawn
                                                                  : NewPageLayout::likeCurrentPage;
}

void ProjectStore::addOrDiscard(const std::vector<ProjectPage>& pages, NewPageLayout layout) {
    try {
        // addPages() takes its pages by value and works on a copy, so `pages` still names the
        // files to discard if it throws.
        addPages(pages, layout);
    } catch (...) {
        discardPages(pages);
        throw;
    }
}

// Runs `make` at once and returns a commit that adds its pages later. `started` is the generation
// the import was begun for, and it is compared at both points.
DocumentLoad::Commit ProjectStore::addWhenPolled(
    const std::function<std::vector<ProjectPage>()>& make, std::uint64_t started,
    NewPageLayout layout) {
    std::string replaced = "Project changed while the document was loading.";
    std::vector<ProjectPage> made;
    try {
        made = make();
    } catch (const std::exception&) {
        // If the project was replaced meanwhile, that is reported instead of whatever error the
        // import ended with.
        if (_generation != started || _load.superseded()) {
            throw EngineError(replaced);
        }
        throw;
    }
    auto pages = std::make_shared<const std::vector<ProjectPage>>(std::move(made));
    return [this, pages, started, replaced = std::move(replaced), layout] {
        std::lock_guard lock(_mutex);
        // Checked again under the lock, since the project can be replaced between making the pages
        // and committing them. The pages then belong to no document and are discarded.
        if (_generation != started || _load.superseded()) {
            discardPages(*pages);
            return "error: " + replaced;
        }
        addOrDiscard(*pages, layout);
        return std::string();
    };
}

std::string ProjectStore::importFile(const std::string& path) {
    return answer([&] {
        requireRoomForImport(path);
        // The image is imported before the lock is taken, so the getters do not wait for it.
        const std::vector<ProjectPage> pages{_builder.importImage(path, _stopping)};
        std::lock_guard lock(_mutex);
        addOrDiscard(pages, layoutOf(path));
        return std::string();
    });
}

std::string ProjectStore::beginImport(const std::string& path) {
    return answer([&] {
        requireRoomForImport(path);
        // Noted before the load begins, so a project replaced at any later moment is noticed.
        const std::uint64_t started = generation();
        return beginLoad(
            [this, path, started](const std::atomic<bool>& cancelled) {
                return addWhenPolled(
                    [&] { return std::vector<ProjectPage>{_builder.importImage(path, cancelled)}; },
                    started, layoutOf(path));
            },
            DocumentLoad::Kind::addsToProject);
    });
}

std::vector<JobRow> ProjectStore::jobs() const {
    std::lock_guard lock(_mutex);
    syncSettings();
    std::vector<JobRow> rows;
    rows.reserve(_document.pages.size());
    for (std::size_t i = 0; i < _document.pages.size(); ++i) {
        const ProjectPage& page = _document.pages[i];
        const bool active = static_cast<int>(i) == _document.activeIndex;
        // The document's copy of the active page's settings may be stale, so the live ones are
        // used for its digest.
        const StoredSettings settings = active ? _settings.capture() : page.settings;
        // The hash of the file path goes into the hash of the settings text, so the digest follows
        // a change in either.
        const std::uint64_t digest =
            fnv1a(ProjectManifest::serialize(tomlOf(settings)), fnv1a(page.artworkFile.string()));
        // The row is filled by position, so this order has to match the fields of JobRow.
        rows.push_back(JobRow{
            page.name,
            page.id,
            // Upright: a picture stored on its side is laid out, and named, turned.
            std::to_string(page.extent.width) + " × " + std::to_string(page.extent.height) + " px",
            page.artworkFile.string(),
            page.artwork.format,
            page.thumbnailFile.string(),
            active,
            page.id,
            hex64(digest),
            page.thumbnailRevision,
            false,
        });
    }
    return rows;
}

int ProjectStore::activeIndex() const {
    std::lock_guard lock(_mutex);
    return _document.activeIndex;
}

int ProjectStore::jobCount() const {
    std::lock_guard lock(_mutex);
    return static_cast<int>(_document.pages.size());
}

void ProjectStore::activate(int index) {
    std::lock_guard lock(_mutex);
    // An index out of range or already active changes nothing, not even the revision.
    if (index < 0 || index >= static_cast<int>(_document.pages.size()) ||
        index == _document.activeIndex) {
        return;
    }
    captureActive();
    _document.activeIndex = index;
    restoreActive();
    // Which page is shown is no edit, so switching raises the revision but does not make the
    // project dirty.
    changed(false);
}

void ProjectStore::remove(int index) {
    std::lock_guard lock(_mutex);
    const int count = static_cast<int>(_document.pages.size());
    if (index < 0 || index >= count) {
        return;
    }
    // Run before the erase, while the active index still points at the page the live settings
    // belong to.
    captureActive();
    const bool wasActive = index == _document.activeIndex;
    PageBuilder::discard(_document.pages[static_cast<std::size_t>(index)]);
    _document.pages.erase(_document.pages.begin() + index);
    if (_document.pages.empty()) {
        _document.activeIndex = -1;
    } else if (wasActive) {
        // `count` is from before the erase, so count - 2 is the last index left. Of 3 pages,
        // removing active page 2 activates 1, while removing active page 0 keeps 0, where the next
        // page has moved up.
        _document.activeIndex = std::min(index, count - 2);
        restoreActive();
    } else if (index < _document.activeIndex) {
        // The same page stays active one place lower: with page 2 active, removing page 0 makes it
        // 1. The bridge already holds its settings, so nothing is restored.
        --_document.activeIndex;
    }
    changed(true);
}

std::optional<ProjectPage> ProjectStore::page(int index) const {
    std::lock_guard lock(_mutex);
    if (index < 0 || index >= static_cast<int>(_document.pages.size())) {
        return std::nullopt;
    }
    ProjectPage copy = _document.pages[static_cast<std::size_t>(index)];
    if (index == _document.activeIndex) {
        // Only the copy gets the live settings; the document stays as it is.
        copy.settings = _settings.capture();
    }
    return copy;
}

// ---- recovery ----

std::string ProjectStore::writeRecovery() {
    return answer([&] {
        ProjectDocument snapshot;
        std::string savedPath;
        {
            std::lock_guard lock(_mutex);
            captureActive();
            snapshot = _document;
            savedPath = _path;
        }
        std::error_code error;
        // Asked before the write, which creates the file. Only a package that was not there before
        // raises the revision; overwriting an existing one does not.
        const bool existed = std::filesystem::exists(_recovery.statePath(snapshot.id), error);
        _recovery.write(snapshot, savedPath);
        if (!existed) {
            std::lock_guard lock(_mutex);
            changed(false);
        }
        return std::string();
    });
}

std::string ProjectStore::restoreRecovery(const std::string& statePath) {
    return answer([&] {
        if (statePath.empty()) {
            throw EngineError("No recovery package was given.");
        }
        // Follows the same steps as opening a file, but within this call and without a way to
        // cancel. The current project is not touched until the recovered one has passed its
        // checks.
        RecoveredProject recovered = _recovery.read(statePath, _work);
        try {
            checkSettings(recovered.document);
            _builder.adoptAll(recovered.document.pages, imaging::neverStopped());
        } catch (...) {
            discardPages(recovered.document.pages);
            throw;
        }
        std::lock_guard lock(_mutex);
        completeSettings(recovered.document);
        replaceDocument(std::move(recovered.document));
        // A later save() goes to the file the project came from; if this is empty, save() asks for
        // a place.
        _path = recovered.savedPath;
        // The restored state is what was never saved.
        _dirty = true;
        checkPresets();
        return std::string();
    });
}

void ProjectStore::discardRecovery() {
    std::lock_guard lock(_mutex);
    if (_recovery.discard(_document.id)) {
        changed(false);
    }
}

void ProjectStore::discardRecoveryPath(const std::string& path) {
    if (path.empty()) {
        // discardRecovery() takes the lock itself, so it is called before the one below.
        discardRecovery();
        return;
    }
    std::lock_guard lock(_mutex);
    if (_recovery.discardPath(path)) {
        changed(false);
    }
}

std::vector<std::string> ProjectStore::recoveries() const {
    return _recovery.list();
}

// ---- presets ----

bool ProjectStore::presetRemapRequired() const {
    std::lock_guard lock(_mutex);
    return !_presetRemapReason.empty();
}

std::string ProjectStore::presetRemapReason() const {
    std::lock_guard lock(_mutex);
    return _presetRemapReason;
}

std::string ProjectStore::acceptPresetRemap() {
    return answer([&] {
        std::lock_guard lock(_mutex);
        // With nothing to remap, the call succeeds without making the project dirty.
        if (_presetRemapReason.empty()) {
            return std::string();
        }
        // The active page is remapped through the document like the others: its live settings are
        // captured first and the remapped ones restored after the loop.
        captureActive();
        for (ProjectPage& page : _document.pages) {
            page.settings = _settings.remapPresets(page.settings);
        }
        restoreActive();
        _presetRemapReason.clear();
        changed(true);
        return std::string();
    });
}

void ProjectStore::followSelectedPrinter(const std::function<void()>& select) {
    StoredSettings before;
    {
        std::lock_guard lock(_mutex);
        // Has to be read before select() runs, because followSelection() needs the selection as it
        // was.
        before = _settings.selectionOverCurrent();
    }
    // Called without _mutex, so the callback may use the store's own methods. The document can
    // change meanwhile, so the pages are looked at only after locking again.
    select();
    std::lock_guard lock(_mutex);
    captureActive();
    bool moved = false;
    for (ProjectPage& page : _document.pages) {
        // Pages whose presets need no remapping keep their settings, and if no page moves, the
        // project is not marked dirty here.
        if (!_settings.presetRemapReason(page.settings).empty()) {
            page.settings = _settings.followSelection(page.settings, before);
            moved = true;
        }
    }
    restoreActive();
    // Worked out afresh, since a page may still have a reason after following the selection.
    checkPresets();
    if (moved) {
        changed(true);
    }
}

// ---- state ----

bool ProjectStore::dirty() const {
    std::lock_guard lock(_mutex);
    // Without this, a settings edit made since the last call would not show in the answer yet.
    syncSettings();
    return _dirty;
}

std::uint64_t ProjectStore::revision() const {
    std::lock_guard lock(_mutex);
    syncSettings();
    return _revision;
}

std::string ProjectStore::path() const {
    std::lock_guard lock(_mutex);
    return _path;
}

std::string ProjectStore::name() const {
    std::lock_guard lock(_mutex);
    return _document.name;
}

std::string ProjectStore::uuid() const {
    std::lock_guard lock(_mutex);
    return _document.id;
}

}  // namespace vesk::engine
