// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/workspace_pane.h"

#include <exception>
#include <memory>

#include <QPointer>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/paths.h"
#include "core/task.h"
#include "features/workspace/artwork_import_flow.h"
#include "features/workspace/logic/workspace_page_actions.h"
#include "features/workspace/logic/workspace_print_action.h"
#include "features/workspace/workspace_action_bar.h"
#include "features/workspace/workspace_file_dialogs.h"
#include "features/workspace/workspace_page_strip.h"
#include "features/workspace/workspace_preview_area.h"
#include "features/workspace/workspace_status_bar.h"
#include "features/workspace/workspace_zoom_view.h"
#include "ffi/engine_answer.h"
#include "l10n/app_strings.h"
#include "models/app_state.h"
#include "models/job_model.h"
#include "models/print_settings_model.h"
#include "records/print_settings.h"
#include "widgets/snack_bar_host.h"

namespace vesk::workspace {

namespace {

// Puts the action bar, preview, page strip and status bar in a column and connects them to the
// shared models. Model notifications go down as sync() calls; widget signals go up to the page
// actions, the import flows or print(). Imports and printing are coroutines that signal handlers
// start without waiting for them, and print() may still be suspended when the pane is destroyed,
// so it checks a guarded pointer before touching the pane again. Saving a print yields its text at
// once, and it is wrapped in a finished task here because the print action takes tasks.
QCoro::Task<QString> readyText(QString text) {
    co_return text;
}

// The save dialog of a print, answering none once the pane it was opened for is gone.
QCoro::Task<std::optional<QString>> choosePrintFile(QPointer<WorkspacePane> pane,
                                                    WorkspaceFileDialogs* dialogs, QString title,
                                                    QString name) {
    // Checked on both sides of the dialog: the print flow may get here after the pane has gone,
    // and the pane may also go while the dialog is open.
    if (!pane) {
        co_return std::nullopt;
    }
    auto choose = dialogs->choosePrintFile(pane, std::move(title), std::move(name));
    std::optional<QString> path = co_await std::move(choose);
    co_return pane ? path : std::nullopt;
}

}  // namespace

WorkspacePane::WorkspacePane(core::Scheduler& scheduler, models::AppState& state,
                             models::PrintSettingsModel& settings, models::JobModel& jobs,
                             QWidget* parent)
    : QWidget(parent)
    , _scheduler(scheduler)
    , _state(state)
    , _settings(settings)
    , _jobs(jobs)
    , _actionBar(new WorkspaceActionBar(state, settings))
    , _previewArea(new WorkspacePreviewArea(scheduler, state, settings, jobs))
    , _pageStrip(new WorkspacePageStrip(jobs))
    , _statusBar(new WorkspaceStatusBar(scheduler, state)) {
    setObjectName(QStringLiteral("workspace_pane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_actionBar);
    // The only stretch in the column, so extra height goes to the preview.
    column->addWidget(_previewArea, 1);
    column->addWidget(_pageStrip);
    column->addWidget(_statusBar);

    // This and the two connections below decide which parts refresh for which model. A part that
    // starts reading another model needs its sync() added to that model's handler. With the pane
    // as context object, the connections end with it, while the models live on.
    connect(&state, &core::Observable::changed, this, [this] {
        _actionBar->sync();
        _previewArea->sync();
        _statusBar->sync();
    });
    connect(&settings, &core::Observable::changed, this, [this] {
        _actionBar->sync();
        _previewArea->sync();
    });
    connect(&jobs, &core::Observable::changed, this, [this] {
        _previewArea->sync();
        _pageStrip->sync();
    });

    // A local, so the handlers below capture copies of it; a reference would dangle once the
    // constructor returns.
    const WorkspacePageActions actions{state, settings, jobs};
    connect(_actionBar, &WorkspaceActionBar::importRequested, this,
            [this] { core::spawn(importArtworkFile()); });
    connect(_previewArea, &WorkspacePreviewArea::importRequested, this,
            [this] { core::spawn(importArtworkFile()); });
    connect(_actionBar, &WorkspaceActionBar::printRequested, this,
            [this] { core::spawn(print()); });
    connect(_actionBar, &WorkspaceActionBar::previewModeChosen, this,
            [actions](models::PreviewMode mode) { actions.changePreviewMode(mode); });
    connect(_actionBar, &WorkspaceActionBar::copiesCommitted, this,
            [this](int copies) { _settings.setPrintCopies(copies); });
    connect(_previewArea, &WorkspacePreviewArea::fileDropped, this,
            &WorkspacePane::handleDroppedFile);
    connect(_pageStrip, &WorkspacePageStrip::activated, this,
            [actions](int index) { actions.activatePage(index); });
    connect(_pageStrip, &WorkspacePageStrip::removeRequested, this,
            [actions](int index) { actions.removePage(index); });
}

WorkspacePane::~WorkspacePane() = default;

LayoutPreviewCanvas* WorkspacePane::canvas() const {
    return _previewArea->canvas();
}

// Built anew for each import, so dialogs set later apply from the next one. A null pointer is
// passed on as it is.
WorkspaceImportContext WorkspacePane::importContext() {
    return {this, &_scheduler, &_state, &_settings, &_jobs, _dialogs};
}

QCoro::Task<void> WorkspacePane::importArtworkFile() {
    // The namespace is required: the unqualified name would find this method first and hide the
    // free function.
    return workspace::importArtworkFile(importContext());
}

QCoro::Task<void> WorkspacePane::importArtworkPath(QString path) {
    return workspace::importArtworkPath(importContext(), std::move(path));
}

void WorkspacePane::handleDroppedFile(const QString& path) {
    importDroppedFile(importContext(), path, _openPickedProject);
}

WorkspaceOutputTarget WorkspacePane::outputTarget() const {
    // The printer queue in the settings decides both when no source was set and when the source
    // answers none.
    if (_outputTarget) {
        if (std::optional<WorkspaceOutputTarget> chosen = _outputTarget()) {
            return *chosen;
        }
    }
    return outputTargetFromPrinterQueue(_settings.settings().printerQueue);
}

// Changes the flag and the action bar together, so the guard in print() and what the bar shows
// cannot drift apart.
void WorkspacePane::setPrinting(bool printing) {
    _printing = printing;
    _actionBar->setPrinting(printing);
}

QCoro::Task<void> WorkspacePane::print() {
    // Nothing suspends between this test and setPrinting(true), so a second request on the same
    // thread cannot slip in between.
    if (_printing) {
        co_return;
    }
    const QPointer<WorkspacePane> self(this);
    setPrinting(true);
    // The callbacks below capture this reference instead of the pane, so they stay valid if the
    // pane goes first; the models outlive it.
    models::AppState& state = _state;
    state.forgetEndedStatus();
    std::optional<QString> message;
    std::exception_ptr failure;
    try {
        // Read once before the first suspension, so choosing another output while the print runs
        // does not redirect it.
        const WorkspaceOutputTarget target = outputTarget();
        // Saving names the file actually written, so the message reports that one.
        const auto fileName = std::make_shared<QString>(state.defaultOutputFileName());
        // Resolved here because the callback below uses the pointer directly.
        WorkspaceFileDialogs* dialogs = _dialogs ? _dialogs : &WorkspaceFileDialogs::standard();
        const WorkspacePrintAction action(
            [self, dialogs](QString title, QString name) {
                return choosePrintFile(self, dialogs, std::move(title), std::move(name));
            },
            [&state, fileName](QString path) {
                *fileName = core::fileNameOfPath(path);
                return readyText(state.savePrn(path));
            },
            [&state] { return state.printPrn(); }, [&state] { return printRunOutcome(state); });
        // The action and its callbacks are locals of this coroutine, so they live until the
        // awaited task has finished. The default name goes in as the suggestion; if the user saves
        // as "b.prn" instead, the shared string holds that name by the time the message is built.
        auto printing = action.execute(*fileName, l10n::AppStrings::current().saveAs(), target);
        const std::optional<QString> result = co_await std::move(printing);
        // Without a result no message is set, and the flow ends without a snack bar.
        if (result) {
            message = printResultMessage(l10n::AppStrings::current(), *result, *fileName);
        }
    } catch (...) {
        // Kept for later rather than reported here, so that a failed print also passes the pane
        // check and has its printing flag cleared.
        failure = std::current_exception();
    }
    // From here on the pane is reached only through the guarded pointer, since `this` may have
    // been deleted during the wait.
    if (!self) {
        co_return;
    }
    self->setPrinting(false);
    if (failure) {
        widgets::SnackBarHost::show(self,
                                    l10n::AppStrings::current().printFailed() +
                                        QStringLiteral(": ") + core::errorText(failure),
                                    widgets::SnackBarKind::failure,
                                    {widgets::SnackBarTone::error, {}});
    } else if (message) {
        // An engine error can arrive as ordinary result text without an exception, so the tone is
        // chosen from the message itself.
        widgets::SnackBarHost::show(self, *message, widgets::SnackBarKind::success,
                                    {ffi::isEngineError(*message) ? widgets::SnackBarTone::error
                                                                  : widgets::SnackBarTone::neutral,
                                     QStringLiteral("workspace_output_snackbar")});
    }
}

}  // namespace vesk::workspace
