// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/settings_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "l10n/app_strings.h"
#include "widgets/button.h"
#include "widgets/dialog_surface.h"
#include "widgets/theme.h"

namespace vesk::screens {

using widgets::ColorRole;
using widgets::Theme;

namespace {

const QStringList kThemes = {QStringLiteral("system"), QStringLiteral("light"),
                             QStringLiteral("dark")};
const QStringList kUnits = {QStringLiteral("metric"), QStringLiteral("imperial")};

// One segment: outlined, filled with the secondary container while selected. The outer ends
// are rounded.
class Segment final : public QAbstractButton {
public:
    enum class Edge { first, middle, last };

    Segment(const QString& objectName, Edge edge, QWidget* parent)
        : QAbstractButton(parent), _edge(edge) {
        setObjectName(objectName);
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(Theme::font(widgets::TextStyle::labelLarge));
    }

    QSize sizeHint() const override {
        return {std::max(72, fontMetrics().horizontalAdvance(text()) + 32), 36};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme& theme = Theme::current();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = box.height() / 2;
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        // Square off the inner sides.
        if (_edge != Edge::first) {
            QPainterPath left;
            left.addRect(box.adjusted(0, 0, -box.width() / 2, 0));
            shape = shape.united(left);
        }
        if (_edge != Edge::last) {
            QPainterPath right;
            right.addRect(box.adjusted(box.width() / 2, 0, 0, 0));
            shape = shape.united(right);
        }
        if (isChecked()) {
            painter.fillPath(shape, theme.color(ColorRole::secondaryContainer));
        } else if (underMouse()) {
            QColor hover = theme.color(ColorRole::onSurface);
            hover.setAlphaF(0.08f);
            painter.fillPath(shape, hover);
        }
        const bool ring = hasFocus() && _keyboardFocus;
        painter.setPen(
            QPen(theme.color(ring ? ColorRole::secondary : ColorRole::outline), ring ? 2 : 1));
        painter.drawPath(shape);
        painter.setPen(
            theme.color(isChecked() ? ColorRole::onSecondaryContainer : ColorRole::onSurface));
        painter.drawText(rect(), Qt::AlignCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, width() - 16));
    }

    void focusInEvent(QFocusEvent* event) override {
        _keyboardFocus =
            event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }

private:
    Edge _edge;
    bool _keyboardFocus = false;
};

QLabel* rowLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(widgets::TextStyle::bodyLarge));
    return label;
}

}  // namespace

SegmentedChoice::SegmentedChoice(const QString& objectName, const QStringList& values,
                                 QWidget* parent)
    : QWidget(parent), _values(values), _group(new QButtonGroup(this)) {
    setObjectName(objectName);
    _group->setExclusive(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < values.size(); ++i) {
        const auto edge = i == 0                   ? Segment::Edge::first
                          : i == values.size() - 1 ? Segment::Edge::last
                                                   : Segment::Edge::middle;
        auto* segment = new Segment(objectName + QLatin1Char('-') + values[i], edge, this);
        _group->addButton(segment, i);
        row->addWidget(segment);
    }
    // Only a click or key of the operator's: setValue() checks buttons without this signal.
    connect(_group, &QButtonGroup::idClicked, this,
            [this](int id) { emit chosen(_values.value(id)); });
}

void SegmentedChoice::setLabels(const QStringList& labels) {
    for (int i = 0; i < _values.size() && i < labels.size(); ++i) {
        _group->button(i)->setText(labels[i]);
        _group->button(i)->setAccessibleName(labels[i]);
    }
    updateGeometry();
}

void SegmentedChoice::setValue(const QString& value) {
    const qsizetype index = _values.indexOf(value);
    if (index >= 0) {
        _group->button(static_cast<int>(index))->setChecked(true);
    }
}

QString SegmentedChoice::value() const {
    return _values.value(_group->checkedId());
}

QAbstractButton* SegmentedChoice::button(const QString& value) const {
    return _group->button(static_cast<int>(_values.indexOf(value)));
}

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
    connect(_languageTag, &QComboBox::activated, this, [this](int index) {
        const QString tag = _languageTag->itemData(index).toString();
        if (!tag.isEmpty()) {
            _binding.setLanguageTag(tag);
        }
        refresh();
    });

    retranslate();
    _shown = _binding.read();
    _theme->setValue(_shown.theme);
    _unitSystem->setValue(_shown.unitSystem);
    _languageTag->setCurrentIndex(_languageTag->findData(_shown.languageTag));
}

void SettingsDialog::refresh() {
    const GeneralSettings now = _binding.read();
    if (now == _shown) {
        return;
    }
    _shown = now;
    const QSignalBlocker block(_languageTag);
    _theme->setValue(now.theme);
    _unitSystem->setValue(now.unitSystem);
    _languageTag->setCurrentIndex(_languageTag->findData(now.languageTag));
}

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
    _theme->setLabels({strings.themeSystem(), strings.themeLight(), strings.themeDark()});
    _unitSystem->setLabels({strings.unitMm(), strings.unitInch()});
    for (int i = 0; i < _languageTag->count(); ++i) {
        _languageTag->setItemText(
            i, strings.languageLabelForTag(_languageTag->itemData(i).toString()));
    }
    _close->setText(strings.close());
}

}  // namespace vesk::screens
