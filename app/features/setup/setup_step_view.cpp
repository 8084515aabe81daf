// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/setup_step_view.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "features/setup/logic/printer_setup_texts.h"
#include "features/setup/logic/printer_setup_view_model.h"
#include "l10n/app_strings.h"
#include "widgets/themed_label.h"

namespace vesk::setup {

// Provides the parts that wizard steps share: an error line and a scrolling list of rows. The
// error line starts hidden, and syncErrorLine() shows it while the model reports an error.
// makeRowScroll() and clearRows() depend on one rule: the last layout item is a stretch, and rows
// are inserted before it.
widgets::ThemedLabel* SetupStepView::makeErrorLine(QWidget* parent) {
    auto* line =
        new widgets::ThemedLabel(QStringLiteral("setup_error"), widgets::TextStyle::bodyMedium,
                                 widgets::ColorRole::error, parent);
    line->setWordWrap(true);
    line->hide();
    return line;
}

void SetupStepView::syncErrorLine(widgets::ThemedLabel& line) const {
    const QString& error = _model.error();
    line.setVisible(!error.isEmpty());
    if (!error.isEmpty()) {
        line.setText(setupErrorText(l10n::AppStrings::current(), error));
    }
}

QScrollArea* SetupStepView::makeRowScroll(const QString& name, QVBoxLayout*& rows,
                                          QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Pushes the rows to the top when they do not fill the height.
    rows->addStretch(1);
    scroll->setWidget(content);
    // Rows sit on the dialog's own surface.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

void SetupStepView::clearRows(QVBoxLayout& rows) {
    // Stops at the closing stretch. takeAt() hands over the item but not its widget, so both are
    // deleted; three rows with two dividers take five passes.
    while (rows.count() > 1) {
        QLayoutItem* item = rows.takeAt(0);
        delete item->widget();
        delete item;
    }
}

}  // namespace vesk::setup
