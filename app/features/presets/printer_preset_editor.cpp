// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/presets/printer_preset_editor.h"

#include <cmath>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "abi/rip_field_bounds.h"
#include "abi/rip_setting_choices.h"
#include "core/numbers.h"
#include "features/presets/form_rows.h"
#include "features/presets/preset_text_field.h"
#include "l10n/app_strings.h"
#include "widgets/button.h"
#include "widgets/display_units.h"
#include "widgets/panel_dropdown_field.h"
#include "widgets/panel_number_field.h"

namespace vesk::presets {

using records::PrinterPresetEditorDraft;
using widgets::DropdownItem;
using widgets::PanelDropdownField;
using widgets::PanelNumberField;

namespace {

// Builds the General and Hardware fields once, then refills them from the model's draft. A field's
// callback sends a patch naming the one value it edits to updatePrinter(), and sync() carries the
// draft back into the fields through show(). sync() compares its inputs with those last shown and
// does nothing when they are equal; retranslate() drops that record to force a full pass. The
// channel dropdowns are not a fixed set: syncChannels() adds and deletes them to match the draft's
// mapping.
const QStringList kWhiteModes = {rip_choice::kAnyColoredPixel, rip_choice::kFillAll,
                                 rip_choice::kGradientNegative, rip_choice::kGradientPositive};

// Matches the stored value exactly, case included, and not the label. An empty list holds nothing.
bool holds(const QList<DropdownItem>& list, const QString& value) {
    return std::any_of(list.begin(), list.end(),
                       [&](const DropdownItem& item) { return item.value == value; });
}

// An order other than the two named here is shown by its raw value, so it still gets a label.
QString layerOrderText(const QString& value) {
    // These two are the engine's own names and read the same in every language.
    if (value == rip_choice::kWhiteOverColor) {
        return QStringLiteral("White Over Color");
    }
    if (value == rip_choice::kWhiteUnderColor) {
        return QStringLiteral("White Under Color");
    }
    return value;
}

}  // namespace

PrinterPresetEditor::PrinterPresetEditor(PresetEditorViewModel& model, core::Scheduler& scheduler,
                                         QWidget* parent)
    : PresetEditorForm(model, scheduler, parent)
    , _notice(new QWidget(this))
    , _noticeText(new widgets::ThemedLabel(QString(), widgets::TextStyle::bodyMedium,
                                           widgets::ColorRole::onTertiaryContainer, _notice))
    , _clearSlot(new widgets::Button(QStringLiteral("printer_clear_input_slot"),
                                     widgets::ButtonStyle::text, {}, _notice))
    , _pages(new QStackedWidget(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* noticeRow = new QHBoxLayout(_notice);
    noticeRow->setContentsMargins(24, 12, 24, 4);
    _noticeText->setWordWrap(true);
    noticeRow->addWidget(_noticeText, 1);
    noticeRow->addWidget(_clearSlot);
    _clearSlot->setGlyph(QStringLiteral("clear"));
    // The patch names the slot with an empty string, which is what clears it; the other fields are
    // left out.
    connect(_clearSlot, &QPushButton::clicked, this,
            [this] { _model.updatePrinter({.inputSlot = QString()}); });
    // Stays hidden if sync() below returns early for want of a draft.
    _notice->hide();
    column->addWidget(_notice);
    column->addWidget(_pages, 1);

    // General comes first and Hardware second, because show() picks the page by index, 0 or 1.
    buildGeneral(addFormPage(_pages));
    buildHardware(addFormPage(_pages));
    // Runs last because show() writes to the fields without null checks, so both build methods
    // must have created them.
    sync();
}

// Creates the fields without labels, values or ranges, which show() fills in later. The order of
// the list at the end is the order on screen.
void PrinterPresetEditor::buildGeneral(const FormColumn& form) {
    QWidget* c = form.content;

    _name = new PresetTextField(QStringLiteral("printer_preset_name_"), c);
    _name->setOnChanged([this](const QString& text) { _model.updatePrinter({.name = text}); });
    _defaultQuality =
        new PanelDropdownField(QStringLiteral("printer_default_quality"), _scheduler, {}, c);
    _defaultQuality->setOnChanged(
        [this](const QString& value) { _model.updatePrinter({.defaultQualityId = value}); });
    _whiteMode = new PanelDropdownField(QStringLiteral("printer_white_mode"), _scheduler, {}, c);
    _whiteMode->setOnChanged(
        [this](const QString& value) { _model.updatePrinter({.whiteMode = value}); });
    _mirror = new widgets::SwitchRow(QStringLiteral("printer_mirror_horizontal"), c);
    // clicked is not emitted by setChecked(), so show() can set the switch without sending a patch
    // back. The other switches rely on the same rule.
    connect(_mirror->button(), &QAbstractButton::clicked, this,
            [this](bool on) { _model.updatePrinter({.mirrorHorizontal = on}); });
    _removeWhite = new widgets::SwitchRow(QStringLiteral("printer_remove_white_background"), c);
    connect(_removeWhite->button(), &QAbstractButton::clicked, this,
            [this](bool on) { _model.updatePrinter({.removeWhiteBackground = on}); });
    _threshold = new PanelNumberField(QStringLiteral("printer_white_background_threshold"), {}, c);
    _threshold->setOnChanged([this](double value) {
        // The field hands over a double and the draft keeps a whole number, so 127.6 becomes 128
        // instead of being cut to 127.
        _model.updatePrinter({.whiteBackgroundThreshold = int(std::lround(value))});
    });
    _autoClean = new PanelNumberField(QStringLiteral("printer_auto_head_clean"), {}, c);
    // The operator types square metres or square feet and the draft keeps square millimetres: 0.5
    // in metric is stored as 500000. The factor is read at each edit, so a later change of unit
    // system is followed.
    _autoClean->setOnChanged([this](double value) {
        _model.updatePrinter(
            {.autoHeadCleanWhiteAreaMM2 = int(std::llround(value * areaFactor()))});
    });
    _autoMirror = new widgets::SwitchRow(QStringLiteral("printer_allow_auto_mirror"), c);
    connect(_autoMirror->button(), &QAbstractButton::clicked, this,
            [this](bool on) { _model.updatePrinter({.allowAutoMirrorByLayerOrder = on}); });
    _layerOrder = new PanelDropdownField(QStringLiteral("printer_layer_order"), _scheduler, {}, c);
    _layerOrder->setOnChanged(
        [this](const QString& value) { _model.updatePrinter({.layerOrder = value}); });

    for (QWidget* row :
         std::initializer_list<QWidget*>{_name, _defaultQuality, _whiteMode, _mirror, _removeWhite,
                                         _threshold, _autoClean, _autoMirror, _layerOrder}) {
        form.rows->addWidget(row);
    }
    form.rows->addStretch(1);
}

// Builds the fields of custom and other printers alike; show() decides which are visible. Channel
// dropdowns are left to syncChannels(), since their number depends on the draft.
void PrinterPresetEditor::buildHardware(const FormColumn& form) {
    QWidget* c = form.content;

    _driver = new ReadOnlyRow(c);
    _driver->setObjectName(QStringLiteral("printer_driver_read_only"));
    _resolutions = new ReadOnlyRow(c);
    _pageWidth = new PanelNumberField(QStringLiteral("printer_default_page_width"), {}, c);
    _pageWidth->setOnChanged(
        [this](double value) { _model.updatePrinter({.defaultPageWidthMm = value}); });
    _pageHeight = new PanelNumberField(QStringLiteral("printer_default_page_height"), {}, c);
    _pageHeight->setOnChanged(
        [this](double value) { _model.updatePrinter({.defaultPageHeightMm = value}); });
    _maxWidth = new ReadOnlyRow(c);
    _tcpHost = new PresetTextField(QStringLiteral("printer_tcp_host"), c);
    _tcpHost->setOnChanged(
        [this](const QString& text) { _model.updatePrinter({.tcpHost = text}); });
    _tcpPort = new PanelNumberField(QStringLiteral("printer_tcp_port"), {}, c);
    _tcpPort->setOnChanged(
        [this](double value) { _model.updatePrinter({.tcpPort = int(std::lround(value))}); });
    _inputSlot = new PanelDropdownField(QStringLiteral("printer_input_slot"), _scheduler, {}, c);
    _inputSlot->setOnChanged(
        [this](const QString& value) { _model.updatePrinter({.inputSlot = value}); });
    _channelHeading = new widgets::ThemedLabel(QString(), widgets::TextStyle::titleMedium,
                                               widgets::ColorRole::onSurface, c);
    // Has no parent yet; addLayout() below hands it to the page's layout, which then owns it.
    _channelRows = new QGridLayout;
    _channelRows->setHorizontalSpacing(12);
    _channelRows->setVerticalSpacing(12);

    for (QWidget* row :
         std::initializer_list<QWidget*>{_driver, _resolutions, _pageWidth, _pageHeight, _maxWidth,
                                         _tcpHost, _tcpPort, _inputSlot}) {
        form.rows->addWidget(row);
    }
    form.rows->addSpacing(8);
    form.rows->addWidget(_channelHeading);
    form.rows->addLayout(_channelRows);
    form.rows->addStretch(1);
}

// Anything but exactly "imperial" counts as metric. The unit is part of what sync() compares, so a
// real change refreshes the form and a repeated one does nothing.
void PrinterPresetEditor::setUnitSystem(const QString& unitSystem) {
    _unitSystem = unitSystem == u"imperial" ? QStringLiteral("imperial") : QStringLiteral("metric");
    sync();
}

// Gives the square millimetres in one displayed unit: divide by it to show a stored area, multiply
// by it to store a typed one.
double PrinterPresetEditor::areaFactor() const {
    // Square metres, or square feet for the imperial preference.
    return widgets::DisplayUnits(_unitSystem).isImperial() ? widgets::DisplayUnits::mm2PerFt2
                                                           : 1'000'000.0;
}

// The record of what was shown does not include the language, so sync() would see no change and
// keep the old texts. Dropping it also makes the next pass count as the first, which sets the host
// field from the draft again.
void PrinterPresetEditor::retranslate() {
    _shown.reset();
    sync();
}

void PrinterPresetEditor::sync() {
    const PrinterPresetEditorDraft* draft = _model.printerDraft();
    // Without a printer draft the fields keep what they last showed.
    if (!draft) {
        return;
    }
    Shown shown{_model.category(), *draft, _model.options(), _model.canClearCustomInputSlot(),
                _unitSystem};
    // An empty _shown equals no snapshot, so the first pass with a draft always goes through.
    if (_shown == shown) {
        return;
    }
    // Must be read before the assignment below, which makes _shown non-empty.
    const bool first = !_shown;
    // Stored before show(), so a nested sync() with the same inputs would stop at the comparison.
    // show() gets the local copy, which such a call cannot replace.
    _shown = shown;
    if (first) {
        // The host field shows the draft's host once; afterwards what the operator typed.
        _tcpHost->setValue(draft->tcpHost);
    }
    show(shown);
}

// Refills both pages, hidden fields included, so a field that becomes visible is already up to
// date. areaFactor() reads _unitSystem, the same value sync() put in the snapshot.
void PrinterPresetEditor::show(const Shown& shown) {
    const l10n::AppStrings s = l10n::AppStrings::current();
    const PrinterPresetEditorDraft& d = shown.draft;
    const bool custom = d.printerClass == records::printer_class::custom;

    _notice->setVisible(shown.canClearInputSlot);
    _noticeText->setText(s.customInputSlotConflict(d.inputSlot));
    _clearSlot->setText(s.clearUnusedInputSlot());
    _pages->setCurrentIndex(shown.category == PresetEditorCategory::hardware ? 1 : 0);

    // The object name carries the preset's reference and so changes with the preset shown.
    _name->setObjectName(QStringLiteral("printer_preset_name_") + d.ref.value());
    _name->setLabel(s.presetName());
    _name->setValue(d.name);

    QList<DropdownItem> qualities;
    for (const records::PrinterQualityOption& quality : d.qualityOptions) {
        qualities.push_back({quality.id, quality.name});
    }
    _defaultQuality->setArguments({s.defaultQuality(), d.defaultQualityId, qualities});
    // Labels are paired with kWhiteModes by position, and entry 0 is also the fallback below, so
    // reordering that list means reordering these.
    const QList<DropdownItem> whiteModes = {{kWhiteModes[0], s.underColor()},
                                            {kWhiteModes[1], s.fillAllArea()},
                                            {kWhiteModes[2], s.gradientNegative()},
                                            {kWhiteModes[3], s.gradientPositive()}};
    // An unknown mode is displayed as the first choice, but the draft keeps its own value until
    // the operator picks one.
    _whiteMode->setArguments({s.whiteMode(),
                              kWhiteModes.contains(d.whiteMode) ? d.whiteMode : kWhiteModes[0],
                              whiteModes});
    _mirror->setTexts(s.mirrorHorizontal());
    // While auto mirror is on, the switch shows the effective result and is disabled, so it cannot
    // be set by hand.
    _mirror->button()->setChecked(d.effectiveMirrorHorizontal());
    _mirror->button()->setEnabled(!d.allowAutoMirrorByLayerOrder);
    _removeWhite->setTexts(s.removeWhiteBackground());
    _removeWhite->button()->setChecked(d.removeWhiteBackground);
    const RipFieldBounds& threshold = rip_draft_bounds::printer::whiteBackgroundThreshold;
    _threshold->setArguments({s.whiteBackgroundThreshold(), double(d.whiteBackgroundThreshold),
                              threshold.lo, threshold.hi, threshold.decimals});
    const double factor = areaFactor();
    const bool imperial = widgets::DisplayUnits(_unitSystem).isImperial();
    _autoClean->setVisible(!custom);
    // Value and upper limit are divided by the same factor, so the limit is the same area in
    // either unit. In metric, 250000 mm² shows as 0.25, and two decimals make the finest step
    // 10000 mm².
    _autoClean->setArguments(
        {widgets::DisplayUnits::withUnit(s.autoCleanWhiteArea(),
                                         imperial ? QStringLiteral("ft²") : QStringLiteral("m²")),
         d.autoHeadCleanWhiteAreaMM2 / factor, 0,
         rip_draft_bounds::printer::autoHeadCleanWhiteAreaMM2.hi / factor, 2});
    _autoMirror->setTexts(s.autoMirrorByLayerOrder());
    _autoMirror->setToolTip(s.autoMirrorHelp());
    _autoMirror->button()->setChecked(d.allowAutoMirrorByLayerOrder);
    QList<DropdownItem> orders;
    // With no options the current order becomes the only entry, so orders.front() below always has
    // an element.
    for (const QString& order :
         d.layerOrderOptions.isEmpty() ? QStringList{d.layerOrder} : d.layerOrderOptions) {
        orders.push_back({order, layerOrderText(order)});
    }
    _layerOrder->setArguments({s.layerOrder(),
                               holds(orders, d.layerOrder) ? d.layerOrder : orders.front().value,
                               orders});

    // The driver's name as the operator knows it; its reference only when the engine gave none.
    _driver->setTexts(s.driverProfile(),
                      d.driverText.isEmpty() ? d.driverRef.value() : d.driverText);
    _resolutions->setTexts(s.supportedResolutions(), d.supportedResolutions.join(u", "));
    // A maximum of zero or less means no limit, and 99999 is used instead; a maximum of 1600
    // allows 1 to 1600. The read-only maximum below uses the same test.
    _pageWidth->setArguments({s.defaultPageWidth(), d.defaultPageWidthMm, 1,
                              d.maxPageWidthMm > 0 ? d.maxPageWidthMm : 99999, 1});
    _pageHeight->setArguments({s.defaultPageHeight(), d.defaultPageHeightMm, 1, 99999, 1});
    _maxWidth->setTexts(s.maximumPageWidth(),
                        d.maxPageWidthMm > 0
                            ? core::formatShortest(d.maxPageWidthMm) + QStringLiteral(" mm")
                            : s.unlimited());
    // Only visibility and label are set here; the host text is written by sync() on its first
    // pass.
    _tcpHost->setVisible(custom);
    _tcpHost->setLabel(s.tcpHost());
    _tcpPort->setVisible(custom);
    // Port numbers are 16 bits wide and 0 is not a usable port, hence 1 to 65535.
    _tcpPort->setArguments({s.tcpPort(), double(d.tcpPort), 1, 65535, 0});
    const QList<DropdownItem> inputSlots = dropdownItems(shown.options.inputSlots);
    // Hidden for custom printers, and for others when the options list no slots.
    _inputSlot->setVisible(!custom && !inputSlots.isEmpty());
    // A slot missing from the list shows as no selection, while the draft keeps it.
    _inputSlot->setArguments(
        {s.inputSlot(), holds(inputSlots, d.inputSlot) ? d.inputSlot : QString(), inputSlots});
    _channelHeading->setText(s.channelMapping());
    syncChannels(d);
}

// Keeps existing dropdowns and changes only the tail: going from six channels to four deletes
// indexes 5 and 4. Each callback holds its index, so the dropdown at position i must stay the one
// for mapping entry i.
void PrinterPresetEditor::syncChannels(const PrinterPresetEditorDraft& draft) {
    const l10n::AppStrings s = l10n::AppStrings::current();
    while (_channels.size() > std::size_t(draft.channelMapping.size())) {
        // Deleting the widget also takes it out of the grid; the pointer is popped at once so that
        // none is left dangling.
        delete _channels.back();
        _channels.pop_back();
    }
    QList<DropdownItem> inks;
    for (const QString& ink : records::channelInkChoices()) {
        inks.push_back({ink, ink});
    }
    for (qsizetype i = 0; i < draft.channelMapping.size(); ++i) {
        // i grows by one and each new field is appended, so _channels[i] exists by the time it is
        // used below.
        if (std::size_t(i) == _channels.size()) {
            auto* field = new PanelDropdownField(QStringLiteral("printer_channel_%1").arg(i),
                                                 _scheduler, {}, _channelHeading->parentWidget());
            // Reads the draft at the moment of the pick, since the mapping may have changed or
            // shrunk since the field was made. The patch replaces the whole list, so the other
            // channels are copied along.
            field->setOnChanged([this, i](const QString& ink) {
                if (const PrinterPresetEditorDraft* current = _model.printerDraft();
                    current && i < current->channelMapping.size()) {
                    QStringList mapping = current->channelMapping;
                    mapping[i] = ink;
                    _model.updatePrinter({.channelMapping = mapping});
                }
            });
            // Three to a row: six channels stay in view on one screen.
            _channelRows->addWidget(field, int(i / 3), int(i % 3));
            _channels.push_back(field);
        }
        // Labels and lockedChannels count from 1, the mapping and object names from 0: index 0 is
        // "printer_channel_0" and channel 1. The last argument is false for a locked channel.
        const int number = int(i) + 1;
        _channels[std::size_t(i)]->setArguments({s.channelNumber(number), draft.channelMapping[i],
                                                 inks, draft.lockedChannels.count(number) == 0});
    }
}

}  // namespace vesk::presets
