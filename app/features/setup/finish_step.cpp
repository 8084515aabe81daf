// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/finish_step.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/app_strings.h"
#include "widgets/themed_label.h"

namespace vesk::setup {

using widgets::ColorRole;
using widgets::TextStyle;
using widgets::ThemedLabel;

// Shows the closing summary of the setup: a title, a printer count, a scrolling list and an error
// line. The constructor only builds the fixed parts; sync() fills in the texts and rows from the
// model. The rows last built are kept in _shown, so rebuildRows() runs only when the summary has
// changed.
FinishStep::FinishStep(PrinterSetupViewModel& model, QWidget* parent)
    : SetupStepView(model, parent) {
    setObjectName(QStringLiteral("setup_finish_step"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(8);
    _title = new ThemedLabel(QStringLiteral("setup_finish_title"), TextStyle::titleMedium,
                             ColorRole::onSurface, this);
    _count = new ThemedLabel(QStringLiteral("setup_finish_count"), TextStyle::bodyMedium,
                             ColorRole::onSurfaceVariant, this);
    column->addWidget(_title);
    column->addWidget(_count);
    column->addSpacing(4);

    QScrollArea* scroll = makeRowScroll(QStringLiteral("setup_finish_scroll"), _listLayout, this);
    _list = scroll->widget();
    column->addWidget(scroll, 1);

    _error = makeErrorLine(this);
    column->addWidget(_error);
}

void FinishStep::rebuildRows() {
    clearRows(*_listLayout);
    int position = 0;
    // std::as_const keeps the loop from detaching the shared list, which would copy it.
    for (const PrinterSetupSummaryRow& summary : std::as_const(_shown)) {
        auto* row = new QWidget(_list);
        row->setObjectName(QStringLiteral("setup_finish_printer_") + summary.key);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 10, 4, 10);
        line->setSpacing(16);
        line->addWidget(ThemedLabel::glyph(QStringLiteral("setup_finish_icon"),
                                           QStringLiteral("print"), 24, ColorRole::onSurfaceVariant,
                                           row));
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        auto* title = new ThemedLabel(QStringLiteral("setup_finish_name"), TextStyle::bodyLarge,
                                      ColorRole::onSurface, row);
        title->setText(summary.title);
        title->setElided(true);
        words->addWidget(title);
        auto* subtitle = new ThemedLabel(QStringLiteral("setup_finish_detail"),
                                         TextStyle::bodySmall, ColorRole::onSurfaceVariant, row);
        subtitle->setText(summary.subtitle);
        subtitle->setElided(true);
        // A hidden label takes no room in the layout, so a printer without details gets no blank
        // second line.
        subtitle->setVisible(!summary.subtitle.isEmpty());
        words->addWidget(subtitle);
        line->addLayout(words, 1);
        // Each printer takes two places, its row and a divider: the first gets 0 and 1, the second
        // 2 and 3. Inserting by position keeps them ahead of anything clearRows() leaves in the
        // layout.
        _listLayout->insertWidget(position++, row);
        _listLayout->insertWidget(position++, new widgets::Divider(_list));
    }
}

void FinishStep::sync() {
    const l10n::AppStrings texts = l10n::AppStrings::current();
    // Texts are set at every sync, so a changed language shows even when the rows stay the same.
    _title->setText(texts.setupSummary());
    _count->setText(texts.addedPrintersCount(model().selectedPrinterCount()));
    const QList<PrinterSetupSummaryRow> rows = model().finishSummary();
    if (rows != _shown) {
        // Stored before the rebuild, which reads its rows from _shown and not from an argument.
        _shown = rows;
        rebuildRows();
    }
    syncErrorLine(*_error);
}

}  // namespace vesk::setup
