// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Projects, pages, recent projects and recovery.
#include <bit>
#include <chrono>
#include <utility>

#include "abi/rip_ffi_types.h"
#include "core/errors.h"
#include "core/utf8.h"
#include "ffi/native_memory.h"
#include "ffi/rip_ffi_bindings.h"
#include "ffi/rip_ffi_conventions.h"
#include "ffi/rip_ffi_poll_tick.h"
#include "ffi/rip_ffi_wrapper.h"

namespace vesk::ffi {

using namespace std::chrono_literals;

namespace {

constexpr core::Duration kDocumentLoadPollInterval = 16ms;
// Handed back as the result of a load, like an engine text, and not thrown.
const QString kControllerClosed = QStringLiteral("error: Document controller was closed.");

// A text the row must carry; null is malformed engine data.
QString requiredText(const char* text, int row, const char* field) {
    // Only null is refused; an empty text is a valid value and passes.
    if (text == nullptr) {
        throw core::FormatException(
            QStringLiteral("Recent project row %1 has no %2.").arg(row).arg(QLatin1String(field)));
    }
    return core::decodeUtf8Strict(text);
}

// Wraps a text that is already known in a task, so importFileAsync can return it the same way as a
// polled load. The text is taken by value because the coroutine frame must own it.
QCoro::Task<QString> readyText(QString text) {
    co_return text;
}

}  // namespace

// --- Project state ---

bool RipFfiWrapper::projectDirty() {
    RipController* controller = _ensureController();
    return _ffi->projectIsDirty(controller);
}

std::int64_t RipFfiWrapper::projectRevision() {
    RipController* controller = _ensureController();
    // Keeps the 64 bits unchanged, so two revisions are equal here exactly when they are equal in
    // the engine. An unsigned value with the top bit set comes out negative: 2^64 - 1 becomes -1.
    // Compare revisions for equality, not for order.
    return std::bit_cast<std::int64_t>(_ffi->projectRevision(controller));
}

QString RipFfiWrapper::projectPath() {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->projectPath(controller));
}

QString RipFfiWrapper::projectName() {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->projectName(controller));
}

QString RipFfiWrapper::projectUuid() {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->projectUuid(controller));
}

bool RipFfiWrapper::projectQueueBindingRequired() {
    RipController* controller = _ensureController();
    return _ffi->projectQueueBindingRequired(controller);
}

bool RipFfiWrapper::projectPresetRemapRequired() {
    RipController* controller = _ensureController();
    return _ffi->projectPresetRemapRequired(controller);
}

QString RipFfiWrapper::projectPresetRemapReason() {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->projectPresetRemapReason(controller));
}

QStringList RipFfiWrapper::projectRecoveries() {
    return _getStringList([](RipFfi& ffi, RipController* controller, char*** texts) {
        return ffi.projectGetRecoveries(controller, texts);
    });
}

QStringList RipFfiWrapper::recentProjects() {
    return _getStringList([](RipFfi& ffi, RipController* controller, char*** texts) {
        return ffi.projectGetRecentProjects(controller, texts);
    });
}

QStringList RipFfiWrapper::_getStringList(int (*read)(RipFfi&, RipController*, char***)) {
    // Shared by projectRecoveries and recentProjects. The reader is a plain function pointer, so
    // the lambdas passed in cannot capture and get the bindings and the controller as arguments.
    RipController* controller = _ensureController();
    const NativeBlock<char**> cell;
    const int count = read(*_ffi, controller, cell.get());
    // The engine's array goes to copyRows together with the call that frees it, which needs the
    // row count as well as the pointer.
    return copyRows(
        *cell, count, "text list", [this](char** texts, int n) { _ffi->freeStringArray(texts, n); },
        [](char* const& text, int i) {
            // One null entry fails the whole list; it is not skipped, so a caller never gets a
            // shortened list without knowing.
            if (text == nullptr) {
                throw core::FormatException(
                    QStringLiteral("Entry %1 of a text list is null.").arg(i));
            }
            return core::decodeUtf8Strict(text);
        });
}

// --- Project operations ---

QString RipFfiWrapper::_projectPathAction(PathAction action, const QString& path) {
    // Common path for engine calls that take one text and answer with one. The UTF-8 copy lives
    // until this method returns, so it covers the call and no more. The answer is turned into an
    // application string and the engine's text is freed.
    RipController* controller = _ensureController();
    const NativeUtf8 copy(path);
    return _stringToAppAndFree(action(*_ffi, controller, copy.get()));
}

QString RipFfiWrapper::writeProjectRecovery() {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->projectWriteRecovery(controller));
}

QString RipFfiWrapper::restoreProjectRecovery(const QString& recoveryPath) {
    return _projectPathAction(
        [](RipFfi& ffi, RipController* controller, char* path) {
            return ffi.projectRestoreRecovery(controller, path);
        },
        recoveryPath);
}

void RipFfiWrapper::discardProjectRecovery(const std::optional<QString>& recoveryPath) {
    RipController* controller = _ensureController();
    // No path and an empty path mean the same, the recovery discarded without naming a file. An
    // empty string therefore never reaches projectDiscardRecoveryPath.
    if (!recoveryPath || recoveryPath->isEmpty()) {
        _ffi->projectDiscardRecovery(controller);
        return;
    }
    const NativeUtf8 copy(*recoveryPath);
    _ffi->projectDiscardRecoveryPath(controller, copy.get());
}

// The text sent through the path helper is a project name here, not a path; the helper only
// converts and passes it on.
QString RipFfiWrapper::newProject() {
    return _projectPathAction([](RipFfi& ffi, RipController* controller,
                                 char* name) { return ffi.projectNew(controller, name); },
                              newProjectName());
}

QString RipFfiWrapper::saveProject() {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->projectSave(controller));
}

QString RipFfiWrapper::saveProjectAs(const QString& path) {
    return _projectPathAction([](RipFfi& ffi, RipController* controller,
                                 char* target) { return ffi.projectSaveAs(controller, target); },
                              path);
}

QString RipFfiWrapper::acceptCurrentProjectPresetRemap() {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->projectAcceptCurrentPresetRemap(controller));
}

// Not a coroutine itself: it hands `this` to _loadDocument, where it becomes a QPointer, and
// returns that task. A QCoro task runs at once up to its first wait, so the engine has been asked
// to begin before this method returns.
QCoro::Task<QString> RipFfiWrapper::openProjectAsync(QString path) {
    return _loadDocument(
        this,
        [](RipFfi& ffi, RipController* controller, char* file) {
            return ffi.projectBeginOpen(controller, file);
        },
        std::move(path));
}

// Static, with everything it needs passed by value: the frame may outlive the wrapper and
// reaches it only through `self`, checked after every wait.
QCoro::Task<QString> RipFfiWrapper::_loadDocument(QPointer<RipFfiWrapper> self, PathAction begin,
                                                  QString path) {
    // `self` needs no check yet, as nothing has been awaited. An empty answer means the load has
    // begun; any other text is the final result. A load refused here returns before it takes a
    // turn, so it counts neither as begun nor as ended.
    const QString started = self->_projectPathAction(begin, path);
    if (!started.isEmpty()) {
        co_return started;
    }
    // The load belongs to the controller that is current now; the generation moves on when it
    // is disposed or replaced.
    RipController* const controller = self->_controller;
    const std::uint64_t generation = self->_controllerGeneration;
    // The turn is the number of loads begun before this one. The first load gets 0 and polls at
    // once. A second one begun meanwhile gets 1 and keeps waiting while _documentLoadsEnded is 0;
    // when the first ends, the count becomes 1 and the second may poll.
    const std::uint64_t turn = self->_documentLoadsBegun++;
    // Counts the load as ended on every way out from here on: a result, a closed controller or an
    // exception. A load that left without being counted would keep all later ones waiting forever.
    // The wrapper may be gone by then, hence the check in the destructor.
    struct Ended {
        QPointer<RipFfiWrapper> self;
        ~Ended() {
            if (self) {
                ++self->_documentLoadsEnded;
            }
        }
    } const ended{self};
    for (;;) {
        const bool wrapperStays = co_await PollTick(*self, kDocumentLoadPollInterval);
        // The order of the tests matters: `self` must be known to be alive before its generation
        // is read. Once the generation matches, `controller` is still the current one, and nothing
        // is awaited between this test and the poll below.
        if (!wrapperStays || !self || self->_controllerGeneration != generation) {
            co_return kControllerClosed;
        }
        if (self->_documentLoadsEnded < turn) {
            continue;  // the answer polled now would be an earlier load's
        }
        // Null means the load is still running and leads to another wait. Any text ends it, an
        // empty one included, so the test must be for null and not for emptiness.
        char* const text = self->_ffi->controllerPollDocumentLoad(controller);
        if (text != nullptr) {
            co_return self->_stringToAppAndFree(text);
        }
    }
}

// --- Pages ---

QList<records::JobInfo> RipFfiWrapper::getJobs() {
    RipController* controller = _ensureController();
    const NativeBlock<RipJobInfo*> cell;
    const int count = _ffi->controllerGetJobs(controller, cell.get());
    // Frees the rows with the count the engine returned, once copyRows is done with them; the
    // records built below hold copies only.
    const auto release = [this](RipJobInfo* rows, int n) { _ffi->freeJobArray(rows, n); };
    return copyRows(*cell, count, "page list", release, [](const RipJobInfo& row, int) {
        records::JobInfo job;
        // A missing text does not fail the list here: toAppStringSafe reads null as an empty
        // string, unlike requiredText for the recent projects.
        job.name = toAppStringSafe(row.name);
        job.engineText8 = toAppStringSafe(row.engineText8);
        job.subtitle = toAppStringSafe(row.subtitle);
        job.engineText24 = toAppStringSafe(row.engineText24);
        job.engineText32 = toAppStringSafe(row.engineText32);
        job.engineText40 = toAppStringSafe(row.engineText40);
        toAppStringSafe(row.engineText48);  // checked like every engine text, not kept
        job.thumbnailPath = toAppStringSafe(row.thumbnailPath);
        job.active = readFlag(row.active);
        job.cacheKeyFirst = toAppStringSafe(row.cacheKeyFirst);
        job.cacheKeySecond = toAppStringSafe(row.cacheKeySecond);
        job.cacheKeyNumber = row.cacheKeyNumber;
        job.sourceIccMissing = readFlag(row.sourceIccMissing);
        return job;
    });
}

int RipFfiWrapper::activeJobIndex() {
    RipController* controller = _ensureController();
    return _ffi->controllerActiveJobIndex(controller);
}

void RipFfiWrapper::activateJob(int index) {
    RipController* controller = _ensureController();
    _ffi->controllerActivateJob(controller, index);
}

void RipFfiWrapper::removeJob(int index) {
    RipController* controller = _ensureController();
    _ffi->controllerRemoveJob(controller, index);
}

// Blocks until the engine has finished the import. importFileAsync falls back on it when the
// engine has no polled import.
QString RipFfiWrapper::importFile(const QString& path) {
    return _projectPathAction([](RipFfi& ffi, RipController* controller,
                                 char* file) { return ffi.controllerImportFile(controller, file); },
                              path);
}

QCoro::Task<QString> RipFfiWrapper::importFileAsync(QString path) {
    PathAction begin;
    // The ending is compared in lower case, so "Plan.PDF" takes the PDF route as well. Only the
    // ending decides; the file is not opened here.
    if (path.toLower().endsWith(QLatin1String(".pdf"))) {
        begin = [](RipFfi& ffi, RipController* controller, char* file) {
            return ffi.controllerBeginPdfImport(controller, file);
        };
    } else if (_ffi && _ffi->controllerBeginImport != nullptr) {
        // Polled like a PDF where the engine can: a large artwork decodes for minutes, and the
        // window goes on answering meanwhile, a quit request among the rest.
        begin = [](RipFfi& ffi, RipController* controller, char* file) {
            return ffi.controllerBeginImport(controller, file);
        };
    } else {
        // Here the whole import runs before the task is returned, so the caller gets a task that
        // is already finished.
        return readyText(importFile(path));
    }
    // `begin` holds one of the two engine calls chosen above; from here on both kinds of import
    // share the waiting, the turns and the closing rules of _loadDocument.
    return _loadDocument(this, begin, std::move(path));
}

// --- Recent projects ---

QList<records::NativeRecentProjectRow> RipFfiWrapper::getTypedRecentProjects() {
    RipController* controller = _ensureController();
    const NativeBlock<RipRecentProjectItem*> rowsCell;
    const NativeBlock<std::int32_t> countCell;
    // Holds an error text the engine may write and releases it when the method is left, on success
    // as well as on a throw.
    NativeTextSlot error(*_ffi);
    const std::int32_t status =
        _ffi->controllerGetRecentProjects(controller, rowsCell.get(), countCell.get(), error.get());
    // This call reports success as 0, whereas the clear and remove calls below report it as true.
    // Rows and count are looked at only after success.
    if (status != 0) {
        throw statusError(error.take(), QStringLiteral("native get recent projects failed"));
    }
    const auto release = [this](RipRecentProjectItem* rows, int n) {
        _ffi->freeRecentProjectItems(rows, n);
    };
    // Each of the four texts must be present in each row. A single null throws out of the row
    // function, so a list with a damaged row is refused as a whole.
    return copyRows(
        *rowsCell, *countCell, "recent projects", release,
        [](const RipRecentProjectItem& row, int i) {
            records::NativeRecentProjectRow project;
            project.path = requiredText(row.path, i, "path");
            project.name = requiredText(row.name, i, "name");
            project.lastOpenedAt = requiredText(row.lastOpenedAt, i, "last-opened time");
            project.thumbnailPath = requiredText(row.thumbnailPath, i, "thumbnail path");
            project.available = readFlag(row.available);
            return project;
        });
}

void RipFfiWrapper::clearRecentProjects() {
    RipController* controller = _ensureController();
    NativeTextSlot error(*_ffi);
    // False means refused. The engine's text gives the reason, and the sentence here is passed
    // along as the fallback.
    if (!_ffi->controllerClearRecentProjects(controller, error.get())) {
        throw refusalError(error.peek(), QStringLiteral("Recent projects clear failed."));
    }
}

void RipFfiWrapper::removeRecentProject(const QString& path) {
    RipController* controller = _ensureController();
    // The copy must stay alive across the engine call, which gets only a pointer into it.
    const NativeUtf8 copy(path);
    NativeTextSlot error(*_ffi);
    if (!_ffi->controllerRemoveRecentProject(controller, copy.get(), error.get())) {
        throw refusalError(error.peek(), QStringLiteral("Recent project removal failed."));
    }
}

}  // namespace vesk::ffi
