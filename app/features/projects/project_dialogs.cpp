// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/projects/project_dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "l10n/app_strings.h"
#include "widgets/choice_dialog.h"
#include "widgets/file_dialog.h"

namespace vesk::projects {

namespace {

// Builds the two questions and the two file pickers that the project flows wait on, as coroutines
// that end with the operator's answer. The questions go through widgets::askChoice and turn a
// missing answer into the one that keeps things as they are, cancel or false. The pickers give
// widgets::chooseFile a function that sets up the dialog, and pass its optional path on as it
// comes. Both pickers use this dialog name and the name filter below.
const QString kDialogName = QStringLiteral("project-file-dialog");

// Built from the current strings at each call. A product name of "Studio" would give "Studio
// (*.veskstudio)", where Qt takes the pattern from the parentheses.
QString projectNameFilter() {
    return QStringLiteral("%1 (*.veskstudio)").arg(l10n::AppStrings::current().productName());
}

}  // namespace

QCoro::Task<DirtyDocumentChoice> chooseDirtyDocument(QWidget* parent) {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    auto ask = widgets::askChoice<DirtyDocumentChoice>(
        parent,
        {strings.unsavedTitle(), strings.unsavedMessage(), QStringLiteral("unsaved-dialog"),
         widgets::DismissPolicy::dismissible},
        {{DirtyDocumentChoice::cancel, strings.cancel(), QStringLiteral("unsaved-cancel")},
         {DirtyDocumentChoice::discard, strings.discard(), QStringLiteral("unsaved-discard")},
         {DirtyDocumentChoice::save, strings.save(), QStringLiteral("unsaved-save"),
          widgets::ChoiceEmphasis::filled}});
    const std::optional<DirtyDocumentChoice> choice = co_await std::move(ask);
    co_return choice.value_or(DirtyDocumentChoice::cancel);
}

// Only asks: the caller finds out whether the file exists and does the writing. The message names
// the file without its folder, so "/work/plan.veskstudio" is asked about as "plan.veskstudio".
QCoro::Task<bool> confirmReplaceFile(QWidget* parent, QString path) {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    // Qt's own wording, translated with the stock dialogs' catalogue.
    const QString message =
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
            .arg(QDir::toNativeSeparators(QFileInfo(path).fileName()));
    auto ask =
        widgets::askChoice<bool>(parent,
                                 {strings.saveAs(), message, QStringLiteral("replace-file-dialog"),
                                  widgets::DismissPolicy::dismissible},
                                 {{false, strings.cancel(), QStringLiteral("replace-file-cancel")},
                                  {true, strings.save(), QStringLiteral("replace-file-confirm"),
                                   widgets::ChoiceEmphasis::destructive}});
    const std::optional<bool> replace = co_await std::move(ask);
    co_return replace.value_or(false);
}

QCoro::Task<std::optional<QString>> StandardProjectFileDialogs::chooseProjectToOpen(
    QWidget* parent) {
    auto choose = widgets::chooseFile(parent, kDialogName, [](QFileDialog& dialog) {
        dialog.setNameFilter(projectNameFilter());
        dialog.setWindowTitle(l10n::AppStrings::current().openProject());
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    });
    co_return co_await std::move(choose);
}

QCoro::Task<std::optional<QString>> StandardProjectFileDialogs::chooseSavePath(
    QWidget* parent, QString suggestedFileName) {
    auto choose =
        widgets::chooseFile(parent, kDialogName, [suggestedFileName](QFileDialog& dialog) {
            dialog.setNameFilter(projectNameFilter());
            dialog.setWindowTitle(l10n::AppStrings::current().saveAs());
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            // AnyFile accepts a name that does not exist yet, which ExistingFile in the open
            // dialog would refuse.
            dialog.setFileMode(QFileDialog::AnyFile);
            // A suggestion that carries a folder also moves the dialog there; saveProjectAs()
            // relies on this to start beside the current file.
            dialog.selectFile(suggestedFileName);
        });
    co_return co_await std::move(choose);
}

}  // namespace vesk::projects
