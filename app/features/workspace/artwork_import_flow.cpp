// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/artwork_import_flow.h"

#include <exception>
#include <memory>
#include <optional>

#include "core/errors.h"
#include "core/task.h"
#include "features/workspace/logic/artwork_import_steps.h"
#include "features/workspace/workspace_file_dialogs.h"
#include "l10n/app_strings.h"
#include "models/app_state.h"
#include "models/job_model.h"
#include "models/print_settings_model.h"
#include "widgets/document_loading.h"
#include "widgets/snack_bar_host.h"

namespace vesk::workspace {

namespace {

// Brings an artwork file from the file dialog or a drop into the open project and reports the
// outcome in a snack bar. The dialog flow obtains a path and awaits the path import; a dropped
// file starts the same import without waiting, unless it is a project file. The screen is held
// weakly and tested again after waits, because it can close while a dialog or an import is
// running.
void report(const QPointer<QWidget>& screen, const QString& text, widgets::SnackBarKind kind) {
    widgets::SnackBarHost::show(screen, text, kind);
}

void reportFailure(const QPointer<QWidget>& screen, const QString& text) {
    report(screen, l10n::AppStrings::current().importFailed() + QStringLiteral(": ") + text,
           widgets::SnackBarKind::failure);
}

}  // namespace

QCoro::Task<void> importArtworkPath(WorkspaceImportContext context, QString path) {
    std::exception_ptr failure;
    try {
        // The loading dialog comes up only for an import the pages model lets through.
        auto imported = context.jobs->importFileAsync(
            path, [scheduler = context.scheduler, screen = context.screen] {
                // The factory holds its own copies of the scheduler pointer and the weak screen
                // pointer, so it does not depend on this coroutine's context.
                return std::make_shared<widgets::DocumentLoading>(*scheduler, screen);
            });
        const QString result = co_await std::move(imported);
        // The model reports a refusal as its result text instead of throwing, so the text has to
        // be tested before the import counts as done.
        if (isImportRefusal(result)) {
            // Settings the model could not push say why, as a print's refusal does.
            const l10n::AppStrings texts = l10n::AppStrings::current();
            reportFailure(context.screen, result.startsWith(models::kSettingsNotAppliedError)
                                              ? texts.operationStatus(result)
                                              : texts.nativeStatus(result));
            co_return;
        }
        // The import has already succeeded here; without a screen only showing and announcing the
        // page are skipped.
        if (!context.screen) {
            co_return;
        }
        // The active index is read after the await, so it reflects the model as the import left
        // it.
        showActivePage(*context.state, *context.settings, context.jobs->activeJobIndex());
        report(context.screen, l10n::AppStrings::current().imported(),
               widgets::SnackBarKind::success);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportFailure(context.screen, core::errorText(failure));
    }
}

QCoro::Task<void> importArtworkFile(WorkspaceImportContext context) {
    std::exception_ptr failure;
    try {
        WorkspaceFileDialogs& dialogs =
            context.dialogs ? *context.dialogs : WorkspaceFileDialogs::standard();
        auto choose = dialogs.chooseArtwork(context.screen);
        const std::optional<QString> path = co_await std::move(choose);
        // No path means nothing was chosen, which ends the flow without a message.
        if (!path || !context.screen) {
            co_return;
        }
        // importArtworkPath reports import errors itself, so they do not reach the handler below
        // and are not shown twice.
        co_await importArtworkPath(context, *path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportFailure(context.screen, core::errorText(failure));
    }
}

void importDroppedFile(const WorkspaceImportContext& context, const QString& path,
                       const std::function<void(const QString&)>& openProject) {
    // Tested first, so a project file is not imported as artwork. Without an openProject callback
    // such a drop is ignored.
    if (models::AppState::isProjectFilePath(path)) {
        if (openProject) {
            openProject(path);
        }
        return;
    }
    // The coroutine takes context and path by value, so the spawned import does not refer to the
    // caller's arguments after this function returns.
    core::spawn(importArtworkPath(context, path));
}

}  // namespace vesk::workspace
