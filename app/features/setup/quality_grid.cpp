// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/quality_grid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "features/setup/logic/printer_setup_texts.h"
#include "features/setup/setup_row.h"
#include "widgets/glyphs.h"
#include "widgets/themed_label.h"

namespace vesk::setup {

using widgets::ColorRole;
using widgets::TextStyle;
using widgets::ThemedLabel;

namespace {

// The least widths for three and for two columns.
constexpr int kWide = 640;
constexpr int kMedium = 420;
constexpr int kCardHeight = 72;

QString cardName(const QString& ref) {
    return QStringLiteral("setup_quality_") + ref;
}

}  // namespace

QualityGrid::QualityGrid(QWidget* parent) : QWidget(parent), _grid(new QGridLayout(this)) {
    setObjectName(QStringLiteral("setup_quality_grid"));
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setSpacing(kSpacing);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Nothing to show yet; place() sets the real height.
    setFixedHeight(0);
}

// 640 gives three columns, 639 and 420 give two, 419 gives one.
int QualityGrid::columnsFor(int availableWidth) {
    return availableWidth >= kWide ? 3 : availableWidth >= kMedium ? 2 : 1;
}

// Rounds the rows up: five cards in three columns make (5 + 2) / 3 = 2 rows, so 144 plus one
// spacing. Without cards the result is 0, not a negative spacing.
int QualityGrid::heightFor(int width) const {
    const int columns = columnsFor(width);
    const auto rows = (_cards.size() + columns - 1) / columns;
    return rows == 0 ? 0 : int(rows) * kCardHeight + int(rows - 1) * kSpacing;
}

// Cards are rebuilt only when the list or the marker differs. A click that merely moves the
// selection therefore keeps the card it came from and only changes the marks below.
void QualityGrid::setQualities(const QList<records::QualityPreset>& qualities,
                               const QString& selectedRef, const QString& incompatibleMarker) {
    if (qualities != _qualities || incompatibleMarker != _marker) {
        _qualities = qualities;
        _marker = incompatibleMarker;
        // Deleting a card also takes it out of the layout, but the list would keep dangling
        // pointers without the clear().
        qDeleteAll(_cards);
        _cards.clear();
        for (const records::QualityPreset& quality : qualities) {
            auto* card = new SetupRow(cardName(quality.ref), this);
            card->setCard(true);
            card->setFixedHeight(kCardHeight);
            // The card's own width hint is ignored, so the columns share the width evenly and a
            // long name is elided instead of widening its column.
            card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            auto* line = new QHBoxLayout(card);
            line->setContentsMargins(12, 0, 12, 0);
            line->setSpacing(10);
            // Created empty; the loop at the end finds it by name and sets the glyph.
            line->addWidget(ThemedLabel::glyph(QStringLiteral("setup_quality_mark"), QString(), 20,
                                               ColorRole::primary, card),
                            0, Qt::AlignVCenter);
            auto* words = new QVBoxLayout;
            words->setSpacing(2);
            // Together with the stretch after the labels, this centres the text whether there are
            // one or two lines.
            words->addStretch(1);
            auto* name = new ThemedLabel(QStringLiteral("setup_quality_name"),
                                         TextStyle::titleMedium, ColorRole::onSurface, card);
            name->setText(quality.name);
            name->setElided(true);
            words->addWidget(name);
            const QString details = joinedNonEmpty(
                {quality.resolution, quality.compatible ? QString() : incompatibleMarker});
            if (!details.isEmpty()) {
                auto* detail =
                    new ThemedLabel(QStringLiteral("setup_quality_detail"), TextStyle::bodySmall,
                                    ColorRole::onSurfaceVariant, card);
                detail->setText(details);
                detail->setElided(true);
                words->addWidget(detail);
            }
            words->addStretch(1);
            line->addLayout(words, 1);
            if (quality.compatible) {
                // The reference is captured by value, because the list passed in may be gone by
                // the time of the click.
                connect(card, &SetupRow::clicked, this,
                        [this, ref = quality.ref] { emit chosen(ref); });
            } else {
                card->setEnabled(false);
            }
            _cards.append(card);
        }
        // New cards are in no cell yet, and place() returns early when the column count is
        // unchanged. No width gives 0 columns, so this never matches.
        _columns = 0;  // forces placing
        place();
    }
    for (int i = 0; i < _cards.size(); ++i) {
        // A reference that matches no quality leaves every card unselected.
        const bool selected = _qualities.at(i).ref == selectedRef;
        auto* card = static_cast<SetupRow*>(_cards.at(i));
        card->setSelected(selected);
        card->findChild<ThemedLabel*>(QStringLiteral("setup_quality_mark"))
            ->setText(
                widgets::glyphText(selected ? u"radio_button_checked" : u"radio_button_unchecked"));
    }
}

void QualityGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// The height follows from the width alone, so the grid sets it itself: the scroll area around
// it then scrolls once the cards are taller than the space.
void QualityGrid::place() {
    const int columns = columnsFor(width());
    // Changing the height causes another resize event, but the width stays the same, so the next
    // call finds the same height and column count and stops.
    setFixedHeight(heightFor(width()));
    if (columns == _columns) {
        return;
    }
    _columns = columns;
    for (QWidget* card : std::as_const(_cards)) {
        _grid->removeWidget(card);
    }
    // Unused columns go back to stretch 0; otherwise the third would keep its share of the width
    // after a change from three columns to two.
    for (int column = 0; column < 3; ++column) {
        _grid->setColumnStretch(column, column < columns ? 1 : 0);
    }
    // Fills row by row: with three columns, card 4 lands in row 1, column 1.
    for (int i = 0; i < _cards.size(); ++i) {
        _grid->addWidget(_cards.at(i), i / columns, i % columns);
    }
}

}  // namespace vesk::setup
