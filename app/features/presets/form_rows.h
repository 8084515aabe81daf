// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QLabel>
#include <QWidget>

#include "records/preset_models.h"
#include "widgets/panel_dropdown_field.h"
#include "widgets/panel_slider_field.h"
#include "widgets/switch_row.h"
#include "widgets/themed_label.h"

struct RipFieldBounds;

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vesk::presets {

// A dense row with a title and a value the operator can select and copy.
class ReadOnlyRow : public QWidget {
public:
    explicit ReadOnlyRow(QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& value);
    QLabel* value() const { return _value; }

private:
    widgets::ThemedLabel* _title;
    widgets::ThemedLabel* _value;
};

// A scrolling column of form rows, 560 pixels wide at most, at the top left of the page.
struct FormColumn {
    explicit FormColumn(QWidget* parent);
    QScrollArea* scroll;
    QWidget* content;
    QVBoxLayout* rows;
};

// A new page of `pages` holding a form column.
FormColumn addFormPage(QStackedWidget* pages);

// The engine's options of a setting as a dropdown offers them.
QList<widgets::DropdownItem> dropdownItems(const QList<records::PrintEngineOption>& options);

// A slider over a setting's stepped bounds, its value shown with their decimals, a blank and the
// unit.
widgets::PanelSliderField::Arguments steppedSlider(QString label, double value,
                                                   const RipFieldBounds& bounds, QString unit);

}  // namespace vesk::presets
