// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/logic/workspace_print_action.h"

#include <algorithm>

#include <QPointer>
#include <QRegularExpression>

#include "core/task.h"
#include "ffi/engine_answer.h"
#include "ffi/runtime_readiness.h"
#include "l10n/app_strings.h"
#include "models/app_state.h"
#include "models/print_settings_model.h"

namespace vesk::workspace {

namespace {

// Carries one press of Print through to a single optional result. WorkspacePrintAction::execute()
// chooses the engine's output or a file; unless the save dialog yields no path, both ways end in
// endOfRun(), which passes a refusal through or waits for the run. printRunOutcome() is such a
// wait: it watches the application state until the engine is idle and then reads its status. The
// other functions hold no state: they limit the copy count, shape file names, map a queue name to
// a target and choose the texts shown.
const QString kPrnSuffix = QStringLiteral(".prn");

// A start the engine took ends in what its run did; a refusal is the answer itself.
QCoro::Task<std::optional<QString>> endOfRun(QString started,
                                             WorkspacePrintAction::RunOutcome runOutcome) {
    // Without a runOutcome callback nothing can tell how the run ended, so the "" of an accepted
    // start is returned and reads as success.
    if (!started.isEmpty() || !runOutcome) {
        co_return started;
    }
    auto ending = runOutcome();
    co_return co_await std::move(ending);
}

// The callbacks are copied into the frame: the action that started it may be gone by the time
// the save dialog answers.
QCoro::Task<std::optional<QString>> printToFile(WorkspacePrintAction::PickSavePath pickSavePath,
                                                WorkspacePrintAction::SaveToFile saveToFile,
                                                WorkspacePrintAction::RunOutcome runOutcome,
                                                QString dialogTitle, QString name) {
    const std::optional<QString> path = co_await pickSavePath(dialogTitle, name);
    // A cancelled dialog and an empty path both leave before saveToFile is called, so no run is
    // started for them.
    if (!path || path->isEmpty()) {
        co_return std::nullopt;
    }
    const QString started = co_await saveToFile(*path);
    auto ending = endOfRun(started, std::move(runOutcome));
    co_return co_await std::move(ending);
}

}  // namespace

int committedCopies(const QString& text, int current) {
    const auto clamped = [](qint64 count) {
        return int(std::clamp<qint64>(count, kMinCopies, kMaxCopies));
    };
    // all_of is true for an empty text, so emptiness needs its own test. Anything but the ASCII
    // digits, such as "12a", keeps the current count, which is limited too: a current 0 comes back
    // as 1.
    if (text.isEmpty() ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return clamped(current);
    }
    // Past four significant digits the count is over the limit whatever follows.
    const QString significant = QString(text).remove(QRegularExpression(QStringLiteral("^0+")));
    // "0012" is cut to "12" and gives 12; "000" is cut to "", parses as 0 and is raised to 1;
    // "1500" parses and is lowered to 999. Five or more digits never reach the parser, so a pasted
    // number of any length cannot overflow it.
    return significant.size() > 4 ? kMaxCopies : clamped(significant.toLongLong());
}

QString prnSaveDialogName(const QString& suggestedFileName) {
    // The strict size comparison keeps a bare ".prn" from becoming an empty name: "job.PRN" gives
    // "job", while ".prn" is returned whole.
    if (suggestedFileName.size() > kPrnSuffix.size() &&
        suggestedFileName.endsWith(kPrnSuffix, Qt::CaseInsensitive)) {
        return suggestedFileName.chopped(kPrnSuffix.size());
    }
    return suggestedFileName;
}

WorkspaceOutputTarget outputTargetFromPrinterQueue(const QString& printerQueue) {
    // The comparison is exact, case included. Every other name, even an empty one, becomes a queue
    // target.
    if (printerQueue == kPrintToFileQueue) {
        return FileOutputTarget{};
    }
    return QueueOutputTarget{printerQueue};
}

QString printResultMessage(const l10n::AppStrings& texts, const QString& result,
                           const QString& fileName) {
    if (!result.isEmpty()) {
        return texts.operationStatus(result);
    }
    return fileName.isEmpty() ? texts.printJobSent()
                              : texts.printJobSent() + QStringLiteral(": ") + fileName;
}

QCoro::Task<std::optional<QString>> printRunOutcome(models::AppState& state) {
    const QPointer<models::AppState> watched(&state);
    // The pointer is tested first because the state may be gone when this runs. An engine that
    // went away counts as an end too, or the wait could outlast it.
    const auto ended = [watched] {
        return !watched || !watched->isInitialized() || !watched->busy();
    };
    // A run that is already over may send no further change, so waiting without this check could
    // hang.
    if (!ended()) {
        core::Completer<void> done;
        // The context object of both connections. It lives in the coroutine's frame and ends with
        // this block, which disconnects the handlers once the wait is over.
        QObject watch;
        QObject::connect(&state, &core::Observable::changed, &watch, [ended, done]() mutable {
            if (ended()) {
                done.complete();
            }
        });
        // A destroyed state sends no more changes, so its destruction has to end the wait. The
        // guarded pointer is null by then, and the result is none.
        QObject::connect(&state, &QObject::destroyed, &watch,
                         [done]() mutable { done.complete(); });
        co_await done.future();
    }
    if (!watched || !watched->isInitialized()) {
        co_return std::nullopt;
    }
    // The output's last word, set before it went idle, is how the run ended.
    const QString& outcome = watched->status();
    co_return ffi::isEngineError(outcome) ? outcome : QString();
}

// Takes a snapshot by value: later changes of the models show only after another read, and two
// snapshots can be compared for equality. Any readiness other than ready counts as not ready.
PrintButtonState PrintButtonState::read(const models::AppState& state,
                                        const models::PrintSettingsModel& settings) {
    return {
        .initialized = state.isInitialized(),
        .busy = state.busy(),
        .runtimeReady = state.runtimeReadiness() == ffi::RuntimeReadiness::ready,
        .compatible = settings.presetSelectionCompatible(),
        .presetRemapRequired = state.presetRemapRequired(),
        .queueRequired = state.needsQueueBinding(),
        .runtimeReadinessError = state.runtimeReadinessError(),
        .presetRemapReason = state.presetRemapReason(),
        .compatibilityError = settings.presetCompatibilityError(),
    };
}

// Gives one reason at a time, in a fixed order: the runtime's error, incompatible presets, a
// pending remap, the missing queue. Being busy is not a reason here, since readyToPrint() leaves
// it out.
QString PrintButtonState::tooltip(const l10n::AppStrings& texts) const {
    if (readyToPrint()) {
        return texts.print();
    }
    // With no error text to show, an engine that is not ready falls through to the later reasons
    // and may end at the plain "Print".
    if ((!initialized || !runtimeReady) && !runtimeReadinessError.isEmpty()) {
        return runtimeReadinessError;
    }
    if (compatible) {
        // The queue is mentioned only when no remap is pending. A remap without a reason text
        // gives "Print", even if a queue is required as well.
        if (!presetRemapRequired) {
            return queueRequired ? texts.queueBindingRequired() : texts.print();
        }
        if (!presetRemapReason.isEmpty()) {
            return presetRemapReason;
        }
    } else if (!compatibilityError.isEmpty()) {
        return texts.nativeStatus(compatibilityError);
    }
    return texts.print();
}

WorkspacePrintAction::WorkspacePrintAction(PickSavePath pickSavePath, SaveToFile saveToFile,
                                           PrintToTarget printToTarget, RunOutcome runOutcome)
    : _pickSavePath(std::move(pickSavePath))
    , _saveToFile(std::move(saveToFile))
    , _printToTarget(std::move(printToTarget))
    , _runOutcome(std::move(runOutcome)) {}

QCoro::Task<std::optional<QString>> WorkspacePrintAction::execute(
    QString defaultFileName, QString dialogTitle, WorkspaceOutputTarget target) const {
    // Only the file alternative opens a dialog; every other alternative of the target starts the
    // engine's output at once.
    if (!std::holds_alternative<FileOutputTarget>(target)) {
        // The target's kind only chooses between the engine's output and a file.
        auto ending = endOfRun(_printToTarget(), _runOutcome);
        co_return co_await std::move(ending);
    }
    auto saved = printToFile(_pickSavePath, _saveToFile, _runOutcome, std::move(dialogTitle),
                             prnSaveDialogName(defaultFileName));
    co_return co_await std::move(saved);
}

}  // namespace vesk::workspace
