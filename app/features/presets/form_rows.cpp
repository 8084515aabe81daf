// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/presets/form_rows.h"

#include <algorithm>
#include <utility>

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "abi/rip_field_bounds.h"
#include "core/numbers.h"

namespace vesk::presets {

using widgets::ColorRole;
using widgets::Theme;

// Supplies the building blocks of the preset forms: a title and value row, a scrolling column, a
// stacked page around such a column, and adapters from engine settings to dropdown and slider
// arguments. Widgets pass to Qt parents as they are put together, so the pointers in a FormColumn
// only refer to them. A ReadOnlyRow starts with empty labels and shows nothing until setTexts is
// called.
ReadOnlyRow::ReadOnlyRow(QWidget* parent)
    : QWidget(parent)
    , _title(new widgets::ThemedLabel(QString(), widgets::TextStyle::bodyLarge,
                                      ColorRole::onSurface, this))
    , _value(new widgets::ThemedLabel(QString(), widgets::TextStyle::bodyMedium,
                                      ColorRole::onSurfaceVariant, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    _value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The title wraps so a long one leaves the value its whole width.
    _title->setWordWrap(true);
    row->addWidget(_title, 1);
    row->addWidget(_value);
}

// Replaces both texts at once and may be called again, for instance after a change of language.
void ReadOnlyRow::setTexts(const QString& title, const QString& value) {
    _title->setText(title);
    _value->setText(value);
}

// The content starts without a parent and gets one when it joins the holder's layout; the scroll
// area then owns the holder. Callers add their fields to rows.
FormColumn::FormColumn(QWidget* parent)
    : scroll(new QScrollArea(parent)), content(new QWidget), rows(new QVBoxLayout(content)) {
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    content->setMaximumWidth(560);
    rows->setContentsMargins(24, 20, 24, 24);
    rows->setSpacing(12);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    // The content takes all width up to its maximum and the trailing stretch takes the rest: a
    // viewport of 900 gives 560 and 340 blank on the right, one of 400 gives all 400.
    line->addWidget(content, 1, Qt::AlignTop);
    line->addStretch(0);
    scroll->setWidget(holder);
}

// The page goes to the end of the stack, which becomes its owner. The returned struct is a copy of
// pointers, valid as long as the page lives.
FormColumn addFormPage(QStackedWidget* pages) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    FormColumn form(holder);
    layout->addWidget(form.scroll);
    pages->addWidget(holder);
    return form;
}

// Order and duplicates are kept as they come, and an empty list gives an empty one.
QList<widgets::DropdownItem> dropdownItems(const QList<records::PrintEngineOption>& options) {
    QList<widgets::DropdownItem> items;
    for (const records::PrintEngineOption& option : options) {
        items.push_back({option.value, option.label});
    }
    return items;
}

widgets::PanelSliderField::Arguments steppedSlider(QString label, double value,
                                                   const RipFieldBounds& bounds, QString unit) {
    // A negative count of decimals, such as -1, is treated as 0.
    const int decimals = std::max(bounds.decimals, 0);
    return {.label = std::move(label),
            .value = value,
            .min = bounds.lo,
            .max = bounds.hi,
            .divisions = bounds.steps(),
            .formatter =
                [decimals, unit = std::move(unit)](double shown) {
                    return core::formatFixed(shown, decimals) + QLatin1Char(' ') + unit;
                },
            .enabled = true};
}

}  // namespace vesk::presets
