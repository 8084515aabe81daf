// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/ink_step.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "features/setup/logic/printer_setup_view_model.h"
#include "features/setup/quality_grid.h"
#include "features/setup/setup_row.h"
#include "l10n/app_strings.h"
#include "widgets/glyphs.h"
#include "widgets/themed_label.h"

namespace vesk::setup {

using widgets::ColorRole;
using widgets::TextStyle;
using widgets::ThemedLabel;

// Builds the fixed frame once and leaves the labels without text. sync() fills them in, so a
// change of strings or printer needs no new widgets apart from the ink rows.
InkStep::InkStep(PrinterSetupViewModel& model, QWidget* parent) : SetupStepView(model, parent) {
    setObjectName(QStringLiteral("setup_ink_step"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    _title = new ThemedLabel(QStringLiteral("setup_ink_title"), TextStyle::titleMedium,
                             ColorRole::onSurface, this);
    _printer = new ThemedLabel(QStringLiteral("setup_ink_printer"), TextStyle::labelLarge,
                               ColorRole::primary, this);
    _printer->setElided(true);
    _printer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(_title);
    // The stretch hands the printer label the width the title leaves, which gives its right
    // alignment and its eliding something to work against.
    header->addWidget(_printer, 1);
    column->addLayout(header);
    _inkRequired = new ThemedLabel(QStringLiteral("setup_ink_required"), TextStyle::bodyMedium,
                                   ColorRole::onSurfaceVariant, this);
    _inkRequired->setWordWrap(true);
    column->addWidget(_inkRequired);

    // makeRowScroll() hands the row layout back through its second argument. The scrolled widget
    // is kept as well, because it is the parent of the rows and the place where sync() searches
    // for them.
    QScrollArea* inks = makeRowScroll(QStringLiteral("setup_ink_scroll"), _inkLayout, this);
    _inkList = inks->widget();
    column->addWidget(inks, 1);

    _qualityTitle = new ThemedLabel(QStringLiteral("setup_quality_title"), TextStyle::titleMedium,
                                    ColorRole::onSurface, this);
    _qualityRequired = new ThemedLabel(QStringLiteral("setup_quality_required"),
                                       TextStyle::bodySmall, ColorRole::onSurfaceVariant, this);
    _qualityRequired->setWordWrap(true);
    column->addSpacing(4);
    column->addWidget(_qualityTitle);
    column->addWidget(_qualityRequired);

    _grid = new QualityGrid;
    // A choice goes to the model alone. The grid gets its selected mark back from the model in
    // sync(), so a choice the model refuses is not marked there.
    connect(_grid, &QualityGrid::chosen, this,
            [this](const QString& ref) { this->model().selectQuality(ref); });
    QVBoxLayout* gridColumn = nullptr;
    _qualityScroll = makeRowScroll(QStringLiteral("setup_quality_scroll"), gridColumn, this);
    // Index 0 puts the grid ahead of anything the scroll's column already holds.
    gridColumn->insertWidget(0, _grid);
    column->addWidget(_qualityScroll, 2);

    // A quality list that could not be read has to say why Next stays disabled.
    _error = makeErrorLine(this);
    column->addWidget(_error);
}

// Takes the snapshot first and builds the rows from it, so that _shownInks and the rows describe
// the same list. sync() relies on this when it compares lists and looks rows up.
void InkStep::rebuildInks() {
    _shownInks = model().inks();
    clearRows(*_inkLayout);
    int position = 0;
    for (const records::InkPreset& ink : std::as_const(_shownInks)) {
        // The object name is the key by which sync() finds the row again: ref "abc" gives
        // "setup_ink_abc". Change both places together.
        auto* row = new SetupRow(QStringLiteral("setup_ink_") + ink.ref, _inkList);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(12);
        line->addWidget(ThemedLabel::glyph(QStringLiteral("setup_ink_icon"),
                                           QStringLiteral("water_drop"), 22,
                                           ColorRole::onSurfaceVariant, row));
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        auto* name = new ThemedLabel(QStringLiteral("setup_ink_name"), TextStyle::bodyLarge,
                                     ColorRole::onSurface, row);
        name->setText(ink.name);
        name->setElided(true);
        words->addWidget(name);
        // Without a detail no label is made, so the name does not sit above an empty line.
        if (!ink.detail.isEmpty()) {
            auto* detail = new ThemedLabel(QStringLiteral("setup_ink_detail"), TextStyle::bodySmall,
                                           ColorRole::onSurfaceVariant, row);
            detail->setText(ink.detail);
            detail->setElided(true);
            words->addWidget(detail);
        }
        line->addLayout(words, 1);
        // The mark starts without a glyph; sync() sets it right after the rebuild.
        line->addWidget(ThemedLabel::glyph(QStringLiteral("setup_ink_mark"), QString(), 20,
                                           ColorRole::primary, row));
        // The model takes compatible inks only; the others are shown dimmed.
        row->setEnabled(ink.compatible);
        // The ref is captured by value, since the handler outlives the loop and the snapshot that
        // `ink` refers to.
        connect(row, &SetupRow::clicked, this, [this, ref = ink.ref] { model().selectInk(ref); });
        _inkLayout->insertWidget(position++, row);
    }
}

void InkStep::sync() {
    const l10n::AppStrings texts = l10n::AppStrings::current();
    PrinterSetupViewModel& vm = model();
    _title->setText(texts.selectInkTitle());
    _printer->setText(vm.currentSetupPrinterLabel().value_or(QString()));
    _inkRequired->setText(texts.selectInkRequired());
    _qualityTitle->setText(texts.selectQualityTitle());
    _qualityRequired->setText(texts.selectQualityRequired());
    // The whole entries are compared, so a changed name or compatibility also rebuilds the rows.
    // Choosing an ink leaves the list equal, and the rows stay.
    if (vm.inks() != _shownInks) {
        rebuildInks();
    }
    // The marks are set on each sync, because the selection can change while the list stays the
    // same, for example between two printers with equal inks.
    for (const records::InkPreset& ink : std::as_const(_shownInks)) {
        auto* row = _inkList->findChild<SetupRow*>(QStringLiteral("setup_ink_") + ink.ref);
        const bool selected = ink.ref == vm.selectedInkId();
        row->setSelected(selected);
        row->findChild<ThemedLabel*>(QStringLiteral("setup_ink_mark"))
            ->setText(
                widgets::glyphText(selected ? u"radio_button_checked" : u"radio_button_unchecked"));
    }
    _grid->setQualities(vm.qualities(), vm.selectedQualityId(), texts.incompatibleMarker());
    syncErrorLine(*_error);
}

}  // namespace vesk::setup
