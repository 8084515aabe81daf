// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/settings_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "l10n/app_strings.h"
#include "widgets/button.h"
#include "widgets/dialog_surface.h"
#include "widgets/segment_button.h"
#include "widgets/theme.h"

namespace vesk::screens {

using widgets::Theme;

namespace {

// Builds the settings form and connects it to a store reached only through the functions of the
// Binding. A choice made by the operator calls the matching setter and then refresh(), which reads
// the settings back and updates the controls if they differ from _shown. SegmentedChoice maps its
// buttons to values by position, so the order of these lists also fixes the order of the labels
// passed in retranslate().
const QStringList kThemes = {QStringLiteral("system"), QStringLiteral("light"),
                             QStringLiteral("dark")};
const QStringList kUnits = {QStringLiteral("metric"), QStringLiteral("imperial")};

// The label has no text until retranslate() sets it; the parent owns it.
QLabel* rowLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(widgets::TextStyle::bodyLarge));
    return label;
}

}  // namespace

// Makes one button per value. For "settings_theme_mode" the value "dark" becomes the button
// "settings_theme_mode-dark" with id 2 and the last edge.
SegmentedChoice::SegmentedChoice(const QString& objectName, const QStringList& values,
                                 QWidget* parent)
    : QWidget(parent), _values(values), _group(new QButtonGroup(this)) {
    setObjectName(objectName);
    _group->setExclusive(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < values.size(); ++i) {
        // The first index is tested before the last, so a single value gets the first edge.
        const auto edge = i == 0                   ? widgets::SegmentEdge::first
                          : i == values.size() - 1 ? widgets::SegmentEdge::last
                                                   : widgets::SegmentEdge::middle;
        auto* segment =
            new widgets::SegmentButton(objectName + QLatin1Char('-') + values[i], edge, this);
        segment->setMinimumWidth(72);
        // The id is the index in _values; chosen(), setValue() and value() rely on this to get
        // from button to value and back.
        _group->addButton(segment, i);
        row->addWidget(segment);
    }
    // Only a click or key of the operator's: setValue() checks buttons without this signal.
    connect(_group, &QButtonGroup::idClicked, this,
            [this](int id) { emit chosen(_values.value(id)); });
}

// Pairs labels with values by position. Surplus labels are ignored, and a short list leaves the
// remaining buttons as they were.
void SegmentedChoice::setLabels(const QStringList& labels) {
    for (int i = 0; i < _values.size() && i < labels.size(); ++i) {
        _group->button(i)->setText(labels[i]);
        _group->button(i)->setAccessibleName(labels[i]);
    }
    updateGeometry();
}

// A value that is not in the list leaves the selection unchanged.
void SegmentedChoice::setValue(const QString& value) {
    const qsizetype index = _values.indexOf(value);
    if (index >= 0) {
        _group->button(static_cast<int>(index))->setChecked(true);
    }
}

// With nothing checked the id is -1, which is out of range and gives an empty string.
QString SegmentedChoice::value() const {
    return _values.value(_group->checkedId());
}

// Null for an unknown value, as no button has the id -1.
QAbstractButton* SegmentedChoice::button(const QString& value) const {
    return _group->button(static_cast<int>(_values.indexOf(value)));
}

// Creates the controls without texts, then lets retranslate() fill them and takes the selections
// from a first read(). The binding must therefore be usable already during construction.
SettingsDialog::SettingsDialog(QWidget* parent, Binding binding)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , _binding(std::move(binding)) {
    setObjectName(QStringLiteral("settings-dialog"));
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("dialog-title"));
    _title->setTextFormat(Qt::PlainText);
    _title->setFont(Theme::font(widgets::TextStyle::headlineSmall));

    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("general-settings"));
    tab->setFixedWidth(kContentWidth);
    _appearance = rowLabel("settings-appearance-label", tab);
    _language = rowLabel("settings-language-label", tab);
    _unit = rowLabel("settings-unit-label", tab);
    _theme = new SegmentedChoice(QStringLiteral("settings_theme_mode"), kThemes, tab);
    _languageTag = new QComboBox(tab);
    _languageTag->setObjectName(QStringLiteral("settings_language_tag"));
    _languageTag->setMinimumWidth(200);
    // The tag serves as the text only until retranslate() replaces it; the item data keeps it for
    // lookups.
    for (const QString& tag : _binding.languageTags) {
        _languageTag->addItem(tag, tag);
    }
    _unitSystem = new SegmentedChoice(QStringLiteral("settings_unit_system"), kUnits, tab);
    auto* rows = new QGridLayout(tab);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setHorizontalSpacing(16);
    rows->setVerticalSpacing(20);
    rows->setColumnStretch(0, 1);
    rows->addWidget(_appearance, 0, 0);
    rows->addWidget(_theme, 0, 1, Qt::AlignRight);
    rows->addWidget(_language, 1, 0);
    rows->addWidget(_languageTag, 1, 1, Qt::AlignRight);
    rows->addWidget(_unit, 2, 0);
    rows->addWidget(_unitSystem, 2, 1, Qt::AlignRight);

    _close = new widgets::Button(QStringLiteral("settings-close"), widgets::ButtonStyle::text,
                                 QString(), this);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(_close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    layout->addWidget(_title);
    layout->addSpacing(20);
    layout->addWidget(tab);
    layout->addSpacing(24);
    layout->addLayout(actions);
    // Ties the dialog to its layout's size hint: it follows the labels when their length changes
    // with the language, and the operator cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(_close, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(_theme, &SegmentedChoice::chosen, this, [this](const QString& value) {
        _binding.setTheme(value);
        refresh();
    });
    connect(_unitSystem, &SegmentedChoice::chosen, this, [this](const QString& value) {
        _binding.setUnitSystem(value);
        refresh();
    });
    // activated comes only from the operator's choice, not from setCurrentIndex(), so showing a
    // stored tag does not write it back.
    connect(_languageTag, &QComboBox::activated, this, [this](int index) {
        const QString tag = _languageTag->itemData(index).toString();
        if (!tag.isEmpty()) {
            _binding.setLanguageTag(tag);
        }
        refresh();
    });

    retranslate();
    // Kept as the state that refresh() compares later reads with.
    _shown = _binding.read();
    _theme->setValue(_shown.theme);
    _unitSystem->setValue(_shown.unitSystem);
    // findData() gives -1 for a tag that is not listed, which leaves the drop-down without a
    // selection.
    _languageTag->setCurrentIndex(_languageTag->findData(_shown.languageTag));
}

void SettingsDialog::refresh() {
    const GeneralSettings now = _binding.read();
    if (now == _shown) {
        return;
    }
    _shown = now;
    // Keeps currentIndexChanged from other listeners while a stored value is shown. The segmented
    // choices need no blocker, since setValue() does not emit chosen().
    const QSignalBlocker block(_languageTag);
    _theme->setValue(now.theme);
    _unitSystem->setValue(now.unitSystem);
    _languageTag->setCurrentIndex(_languageTag->findData(now.languageTag));
}

// The window is frameless, so its surface has to be drawn here.
void SettingsDialog::paintEvent(QPaintEvent*) {
    widgets::paintDialogSurface(*this);
}

void SettingsDialog::retranslate() {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    setWindowTitle(strings.settings());
    _title->setText(strings.settings());
    _appearance->setText(strings.appearance());
    _language->setText(strings.language());
    _unit->setText(strings.unit());
    // The labels must stand in the order of kThemes, and those below in the order of kUnits;
    // otherwise a button would show one choice and store another.
    _theme->setLabels({strings.themeSystem(), strings.themeLight(), strings.themeDark()});
    _unitSystem->setLabels({strings.unitMm(), strings.unitInch()});
    for (int i = 0; i < _languageTag->count(); ++i) {
        // Only the text changes. The tag in the item data stays, so findData() works in each
        // language.
        _languageTag->setItemText(
            i, strings.languageLabelForTag(_languageTag->itemData(i).toString()));
    }
    _close->setText(strings.close());
}

}  // namespace vesk::screens
