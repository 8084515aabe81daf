// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/workspace_file_dialogs.h"

#include <QFileDialog>

#include "features/workspace/logic/artwork_import_steps.h"
#include "l10n/app_strings.h"
#include "widgets/file_dialog.h"

namespace vesk::workspace {

namespace {

// "*.png *.jpg ...": the patterns are their own description in every language.
QString patternsOf(const QStringList& extensions) {
    // Extensions are expected without their dot: "png" and "jpg" become "*.png *.jpg". QFileDialog
    // takes a filter without parentheses as a list of patterns separated by spaces. An empty list
    // gives an empty string.
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns << QStringLiteral("*.") + extension;
    }
    return patterns.join(u' ');
}

const QString kDialogName = QStringLiteral("workspace_file_dialog");

// Holds no state of its own, so one instance can serve every caller. Both methods hand
// chooseFile() a function that sets up the dialog and then await its task.
class StandardWorkspaceFileDialogs final : public WorkspaceFileDialogs {
public:
    QCoro::Task<std::optional<QString>> chooseArtwork(QWidget* parent) override {
        auto choose = widgets::chooseFile(parent, kDialogName, [](QFileDialog& dialog) {
            dialog.setWindowTitle(l10n::AppStrings::current().importFile());
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setNameFilter(patternsOf(artworkFileExtensions()));
        });
        co_return co_await std::move(choose);
    }

    QCoro::Task<std::optional<QString>> choosePrintFile(QWidget* parent, QString title,
                                                        QString suggestedName) override {
        auto choose =
            widgets::chooseFile(parent, kDialogName, [&title, &suggestedName](QFileDialog& dialog) {
                dialog.setWindowTitle(title);
                dialog.setAcceptMode(QFileDialog::AcceptSave);
                dialog.setFileMode(QFileDialog::AnyFile);
                dialog.setNameFilter(patternsOf({QStringLiteral("prn")}));
                // Added when the operator types a name without an extension: "job" becomes
                // "job.prn".
                dialog.setDefaultSuffix(QStringLiteral("prn"));
                if (!suggestedName.isEmpty()) {
                    dialog.selectFile(suggestedName);
                }
            });
        co_return co_await std::move(choose);
    }
};

}  // namespace

WorkspaceFileDialogs& WorkspaceFileDialogs::standard() {
    // Created on the first call and kept until the program ends; callers borrow it and must not
    // delete it.
    static StandardWorkspaceFileDialogs dialogs;
    return dialogs;
}

}  // namespace vesk::workspace
