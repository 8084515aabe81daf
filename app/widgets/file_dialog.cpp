// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

#include "widgets/dialog_await.h"

namespace vesk::widgets {

// Asks for one file and answers its path, or none when the dialog is cancelled, destroyed or left
// without a selection.
QCoro::Task<std::optional<QString>> chooseFile(QWidget* parent, QString objectName,
                                               std::function<void(QFileDialog&)> setUp) {
    QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(objectName);
    // Not the folder the program happened to start in.
    dialog->setDirectory(QDir::homePath());
    // Runs after the defaults, so the caller can replace the name and the starting folder.
    setUp(*dialog);
    const int result = co_await openAndAwait(dialog);
    if (!dialog) {
        co_return std::nullopt;
    }
    // The selection is read while the dialog still exists; only its first entry is used.
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty() || files.first().isEmpty()) {
        co_return std::nullopt;
    }
    co_return files.first();
}

}  // namespace vesk::widgets
