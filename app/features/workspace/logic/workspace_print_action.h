// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QCoroTask>
#include <QString>

#include "abi/rip_ffi_types.h"
#include "features/workspace/logic/workspace_dock_types.h"

namespace vesk::l10n {
class AppStrings;
}
namespace vesk::models {
class AppState;
class PrintSettingsModel;
}  // namespace vesk::models

namespace vesk::workspace {

// The printer queue name in the print settings that stands for output to a file.
inline const QString kPrintToFileQueue = QStringLiteral(RIP_PRINT_TO_FILE_QUEUE);

// The name the save dialog offers for the engine's suggestion: without a trailing ".prn" (any
// case), unless that is all there is.
QString prnSaveDialogName(const QString& suggestedFileName);
// Where a print goes when the dock offers no target: the print settings' queue.
WorkspaceOutputTarget outputTargetFromPrinterQueue(const QString& printerQueue);
// What the workspace shows after a print: a non-empty result as it was returned (a refusal keeps
// its "error: " prefix), but for the refusal of print settings the engine would not take, in the
// interface language; else that the print was sent, naming the file when there is one.
QString printResultMessage(const l10n::AppStrings& texts, const QString& result,
                           const QString& fileName);

// The number of copies a print asks for, 1 to 999.
inline constexpr int kMinCopies = 1;
inline constexpr int kMaxCopies = 999;
// The count the copies field commits for its text, which holds digits only: the current count
// when it holds none, and a number of any length limited to the range.
int committedCopies(const QString& text, int current);

// What the print button is built from, read from the application state and the print settings.
struct PrintButtonState {
    bool initialized = false;
    bool busy = false;
    bool runtimeReady = false;
    bool compatible = false;
    bool presetRemapRequired = false;
    bool queueRequired = false;
    QString runtimeReadinessError;
    QString presetRemapReason;
    QString compatibilityError;

    static PrintButtonState read(const models::AppState& state,
                                 const models::PrintSettingsModel& settings);

    bool enabled() const { return !busy && readyToPrint(); }
    // Why printing is off, or "Print" when it is on (or only busy).
    QString tooltip(const l10n::AppStrings& texts) const;

    bool operator==(const PrintButtonState&) const = default;

private:
    bool readyToPrint() const {
        return initialized && runtimeReady && compatible && !presetRemapRequired && !queueRequired;
    }
};

// How the output run the engine just took ended, whatever changed while it ran: once the engine is
// no longer busy, "" when it finished, its status when it ended in an error ("error: …"); none when
// the controller went first.
QCoro::Task<std::optional<QString>> printRunOutcome(models::AppState& state);

// One press of Print: a file target asks for a path and writes the print file there; every other
// target hands the print to the engine, which sends it to the output stored for the printer. The
// engine answers a start at once and carries out the run afterwards, so a start it took ends in
// what the run did. Holds nothing but its callbacks.
class WorkspacePrintAction {
public:
    // None when the operator cancels.
    using PickSavePath = std::function<QCoro::Task<std::optional<QString>>(
        QString dialogTitle, QString defaultFileName)>;
    using SaveToFile = std::function<QCoro::Task<QString>(QString path)>;
    using PrintToTarget = std::function<QString()>;
    // Awaited after a start the engine took (""): how the run ended, none when unknown.
    using RunOutcome = std::function<QCoro::Task<std::optional<QString>>()>;

    WorkspacePrintAction(PickSavePath pickSavePath, SaveToFile saveToFile,
                         PrintToTarget printToTarget, RunOutcome runOutcome);

    // The refusal of the start or how the run ended ("" is success), or none when the save
    // dialog was cancelled or answered an empty path, or the run's end is unknown.
    QCoro::Task<std::optional<QString>> execute(QString defaultFileName, QString dialogTitle,
                                                WorkspaceOutputTarget target) const;

private:
    PickSavePath _pickSavePath;
    SaveToFile _saveToFile;
    PrintToTarget _printToTarget;
    RunOutcome _runOutcome;
};

}  // namespace vesk::workspace
