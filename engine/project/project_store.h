// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "project/document_load.h"
#include "project/page_builder.h"
#include "project/page_settings_bridge.h"
#include "project/project_document.h"
#include "project/project_limits.h"
#include "project/recent_projects.h"
#include "project/recovery_store.h"
#include "project/work_folder.h"

namespace vesk::engine {

class PageSettingsBridge;

struct ProjectStoreOptions {
    // Whether the controller's print worker has started; projects open only then.
    std::function<bool()> runtimeReady;
    // How long an import's load waits before it starts (a test knob).
    std::chrono::milliseconds loadDelay{0};
    // What a project may hold; saving, opening, recovery and imports all keep to it.
    ProjectLimits limits;
    // Whether an artwork file is one the engine drew itself, whose page lays out as drawn.
    std::function<bool(const std::filesystem::path&)> drawnByEngine;
    // Runs on an import's load thread before its work, after the delay: a test's hold on the
    // load, which is to return once `cancelled` turns true.
    std::function<void(const std::atomic<bool>& cancelled)> holdLoad;
};

// One page as the page strip shows it.
struct JobRow {
    std::string name;
    std::string pageId;
    std::string subtitle;
    std::string artworkPath;
    std::string format;
    std::string thumbnailPath;
    bool active = false;
    std::string cacheKeyFirst;   // the page id
    std::string cacheKeySecond;  // digest of the artwork file and the page's settings
    int cacheKeyNumber = 0;      // the thumbnail's revision
    bool sourceIccMissing = false;
};

// The controller's open project: its pages and their settings, file, dirty flag and revision,
// recovery packages and the recent-project list. Every operation that reports to the operator
// answers a text: "" for success, "error: …" for a failure. Thread-safe; the getters only copy
// under a short lock, and long work (document loads) runs on a thread of its own.
class ProjectStore {
public:
    static constexpr const char* kUntitled = "Untitled";

    ProjectStore(const std::filesystem::path& userRoot, const std::filesystem::path& cacheRoot,
                 PageSettingsBridge& settings, ProjectStoreOptions options);
    ProjectStore(const ProjectStore&) = delete;
    ProjectStore& operator=(const ProjectStore&) = delete;
    ~ProjectStore();

    // What a project may hold, and what the jobs made of its pages may decode.
    const ProjectLimits& limits() const { return _options.limits; }

    std::string newProject(const std::string& name);
    std::string save();
    std::string saveAs(const std::string& path);

    // Asynchronous loads, finished through pollDocumentLoad, which answers them in the order
    // they began. An open begun while an import runs ends the import (its answer says the
    // project was replaced) and starts once that answer has been taken.
    std::string beginOpen(const std::string& path);
    std::string beginPdfImport(const std::string& path);
    // An artwork file as one page, decoded on the load's thread (importFile's road).
    std::string beginImport(const std::string& path);
    // nullopt while a load runs; then its final text, once.
    std::optional<std::string> pollDocumentLoad();

    // Runs on the caller's thread; stops within moments once stopImports() is called.
    std::string importFile(const std::string& path);
    // Stops the imports in flight (for the controller's end); later ones fail at once.
    void stopImports() { _stopping = true; }
    std::vector<JobRow> jobs() const;
    int activeIndex() const;
    int jobCount() const;
    void activate(int index);
    void remove(int index);
    // A copy of a page, for rendering it; nullopt outside the page list.
    std::optional<ProjectPage> page(int index) const;

    std::string writeRecovery();
    std::string restoreRecovery(const std::string& statePath);
    void discardRecovery();
    void discardRecoveryPath(const std::string& path);
    std::vector<std::string> recoveries() const;

    bool presetRemapRequired() const;
    std::string presetRemapReason() const;
    std::string acceptPresetRemap();
    // Chooses another printer through `select`; the pages set up for another driver follow it as
    // the active page does, so that the project prints on the one printer chosen and asks for
    // no remap.
    void followSelectedPrinter(const std::function<void()>& select);

    bool dirty() const;
    std::uint64_t revision() const;
    // Changes whenever another project takes the open one's place (new, open, recovery); never
    // blocks.
    std::uint64_t generation() const { return _generation.load(); }
    std::string path() const;
    std::string name() const;
    std::string uuid() const;

    RecentProjects& recent() { return _recent; }

private:
    // Everything below runs with _mutex held.
    void syncSettings() const;
    // Starts a document load; "" or why it did not start, `cannotStart` (when given) where no
    // thread could be started for it. Needs no lock.
    std::string beginLoad(DocumentLoad::Work work, DocumentLoad::Kind kind,
                          const char* cannotStart = nullptr);
    void captureActive();
    void restoreActive();
    void changed(bool makesDirty);
    void replaceDocument(ProjectDocument document);
    void checkPresets();
    // Throws EngineError when `path` names nothing or the project has no room for a page;
    // needs no lock.
    void requireRoomForImport(const std::string& path) const;
    // How a new page of `path` is laid out: as the engine drew it, or like the current page;
    // needs no lock.
    NewPageLayout layoutOf(const std::string& path) const;
    // Adds the pages, or discards their files and throws.
    void addOrDiscard(const std::vector<ProjectPage>& pages, NewPageLayout layout);
    // The end of a load that makes its pages with `make`: added when polled, unless the project
    // the load began in (generation `started`) was replaced meanwhile or an open began in its
    // place, which also ends the making (it stops once the load is cancelled). Needs no lock.
    DocumentLoad::Commit addWhenPolled(const std::function<std::vector<ProjectPage>()>& make,
                                       std::uint64_t started, NewPageLayout layout);
    // Throws EngineError, adding nothing, when the pages would take the project past its
    // limits.
    void addPages(std::vector<ProjectPage> pages,
                  NewPageLayout layout = NewPageLayout::likeCurrentPage);
    // Throws when a page's settings cannot be used; needs no lock.
    void checkSettings(const ProjectDocument& document) const;
    void completeSettings(ProjectDocument& document) const;
    // Puts a saved or opened project first in the recent list; needs no lock.
    void remember(const std::string& path, const std::string& name,
                  std::span<const std::uint8_t> thumbnail);

    PageSettingsBridge& _settings;
    ProjectStoreOptions _options;
    RecentProjects _recent;
    RecoveryStore _recovery;
    WorkFolder _work;
    PageBuilder _builder{_work, _options.limits};

    mutable std::mutex _mutex;
    ProjectDocument _document;
    std::string _path;
    mutable bool _dirty = false;
    mutable std::uint64_t _revision = 1;
    mutable std::uint64_t _seenSettingsRevision = 0;
    std::atomic<std::uint64_t> _generation{0};  // bumped whenever the document is replaced
    std::string _presetRemapReason;
    std::atomic<bool> _stopping{false};

    // Last, so it is destroyed first: its thread uses the members above.
    DocumentLoad _load;
};

}  // namespace vesk::engine
