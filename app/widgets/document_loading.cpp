// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/document_loading.h"

#include <QVBoxLayout>

#include "widgets/dialog_surface.h"
#include "widgets/progress_spinner.h"

namespace vesk::widgets {

DocumentLoadingDialog::DocumentLoadingDialog(core::Scheduler& scheduler, QWidget* parent)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("document-loading-dialog"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(96, 96);
    auto* spinner = new ProgressSpinner(scheduler, this);
    spinner->setFixedSize(32, 32);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
}

void DocumentLoadingDialog::finish() {
    done(QDialog::Accepted);
}

void DocumentLoadingDialog::paintEvent(QPaintEvent*) {
    paintDialogSurface(*this);
}

DocumentLoading::DocumentLoading(core::Scheduler& scheduler, QWidget* parent)
    : _dialog(new DocumentLoadingDialog(scheduler, parent)) {
    _dialog->show();
}

DocumentLoading::~DocumentLoading() {
    if (_dialog) {
        _dialog->finish();
        _dialog->deleteLater();
    }
}

}  // namespace vesk::widgets
