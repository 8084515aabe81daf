// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/presets/quality_preset_editor.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "features/presets/form_rows.h"
#include "features/presets/preset_text_field.h"
#include "l10n/app_strings.h"
#include "records/feather_metrics.h"
#include "records/print_settings.h"
#include "widgets/panel_dropdown_field.h"

namespace vesk::presets {

using records::PrintEngineOption;
using widgets::DropdownItem;
using widgets::PanelDropdownField;

namespace {

// Feathering switched on: the engine's finest edge.
constexpr double kFeatherOn = 1.0 / 19.0;

// Two or more entries, or a single one other than what the draft holds.
bool offersChoice(const QList<PrintEngineOption>& options, const QString& current) {
    // An empty list gives false. The size test before && keeps front() from being read on an empty
    // list. With the draft holding "A", the list [A] gives false, while [B] and [A, B] give true.
    return options.size() >= 2 || (options.size() == 1 && options.front().value != current);
}

// Gives an empty text for a draft value the engine does not list, so the dropdown doesn't present
// it as a valid choice. Only what is shown changes; the draft keeps its value.
QString shownValue(const QList<PrintEngineOption>& options, const QString& value) {
    const bool offered = std::any_of(options.begin(), options.end(),
                                     [&](const PrintEngineOption& o) { return o.value == value; });
    return offered ? value : QString();
}

}  // namespace

// Builds both pages and their rows once; sync() later refills these same widgets and never creates
// new ones. The callbacks write edits to the view model and don't touch the form themselves.
QualityPresetEditor::QualityPresetEditor(PresetEditorViewModel& model, core::Scheduler& scheduler,
                                         QWidget* parent)
    : PresetEditorForm(model, scheduler, parent), _pages(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_pages);

    // The General page is added first and Print quality second. sync() picks them by index 0 and
    // 1, so the order here and the index there must change together.
    const FormColumn general = addFormPage(_pages);
    QWidget* g = general.content;
    // The object name is only a prefix here; sync() completes it with the draft's reference.
    _name = new PresetTextField(QStringLiteral("quality_preset_name_"), g);
    _name->setOnChanged([this](const QString& text) { _model.updateQuality({.name = text}); });
    _owner = new ReadOnlyRow(g);
    _owner->setObjectName(QStringLiteral("quality_owner_read_only"));
    general.rows->addWidget(_name);
    general.rows->addWidget(_owner);
    general.rows->addStretch(1);

    const FormColumn fields = addFormPage(_pages);
    QWidget* q = fields.content;
    _resolution = new PanelDropdownField(QStringLiteral("quality_resolution"), _scheduler, {}, q);
    // Each callback names just the field its row edits, so one row's edit carries no values from
    // the others.
    _resolution->setOnChanged(
        [this](const QString& value) { _model.updateQuality({.resolution = value}); });
    _dither = new PanelDropdownField(QStringLiteral("quality_dither"), _scheduler, {}, q);
    _dither->setOnChanged(
        [this](const QString& value) { _model.updateQuality({.dither = value}); });
    _weave = new PanelDropdownField(QStringLiteral("quality_weave"), _scheduler, {}, q);
    _weave->setOnChanged([this](const QString& value) { _model.updateQuality({.weave = value}); });
    _feather = new widgets::SwitchRow(QStringLiteral("quality_feather"), q);
    // clicked comes from the user's action and not from setChecked(), so filling the switch in
    // sync() does not write back to the draft. On stores 1/19 (about 0.053) and off stores 1.0, so
    // the larger number is the one without feathering.
    connect(_feather->button(), &QAbstractButton::clicked, this,
            [this](bool on) { _model.updateQuality({.feather = on ? kFeatherOn : 1.0}); });
    _bidirectional = new widgets::SwitchRow(QStringLiteral("quality_bidirectional"), q);
    connect(_bidirectional->button(), &QAbstractButton::clicked, this,
            [this](bool on) { _model.updateQuality({.bidirectionalPrinting = on}); });
    // The list type is spelled out because the rows have two different pointer types, from which a
    // plain braced list could not deduce one.
    for (QWidget* row :
         std::initializer_list<QWidget*>{_resolution, _dither, _weave, _feather, _bidirectional}) {
        fields.rows->addWidget(row);
    }
    fields.rows->addStretch(1);
    // Has to come last, since sync() uses every widget made above. Without a draft the rows stay
    // unfilled until a later sync() finds one.
    sync();
}

// The remembered state holds no language, so after a language change it would still compare equal
// and sync() would return early. Dropping it forces a full refill with the new texts.
void QualityPresetEditor::retranslate() {
    _shown.reset();
    sync();
}

void QualityPresetEditor::sync() {
    // Without a quality draft the form keeps its last contents, and the remembered state stays as
    // it is.
    const records::QualityPresetEditorDraft* draft = _model.qualityDraft();
    if (!draft) {
        return;
    }
    // Holds copies, not pointers into the model, so a later change in the model shows up as a
    // difference. Anything new that the form displays must be added to Shown, or a change to it
    // alone would not refresh the form.
    const Shown shown{_model.category(), *draft, _model.options(), _model.printerClass()};
    // An empty optional equals no value, so the first call with a draft and the call after
    // retranslate() always go on to fill the form.
    if (_shown == shown) {
        return;
    }
    // Stored before the widgets are touched, so a sync() reached from one of the setters below
    // returns at the comparison if the model is unchanged.
    _shown = shown;
    const l10n::AppStrings s = l10n::AppStrings::current();
    const records::QualityPresetEditorDraft& d = shown.draft;
    const records::PrintEngineOptionCapabilities& o = shown.options;
    const bool custom = shown.printerClass == records::printer_class::custom;

    _pages->setCurrentIndex(shown.category == PresetEditorCategory::quality ? 1 : 0);
    _name->setObjectName(QStringLiteral("quality_preset_name_") + d.ref.value());
    _name->setLabel(s.presetName());
    _name->setValue(d.name);
    _owner->setTexts(s.ownerPrinter(), d.printerRef.value());

    // The resolutions come from the draft itself and not from the engine options, and the same
    // text serves as value and label. The draft's resolution is passed as it is, without the
    // shownValue() check.
    QList<DropdownItem> resolutions;
    for (const QString& resolution : d.supportedResolutions) {
        resolutions.push_back({resolution, resolution});
    }
    _resolution->setArguments({s.resolution(), d.resolution, resolutions});
    // With the draft holding "A" and the engine offering only "B", the field shows no value and
    // offersChoice() is true, because "B" would still be a change. With only "A" offered it shows
    // "A" and passes false.
    _dither->setArguments({s.dither(), shownValue(o.dithers, d.dither), dropdownItems(o.dithers),
                           offersChoice(o.dithers, d.dither)});
    _weave->setArguments({s.weave(), shownValue(o.weaves, d.weave), dropdownItems(o.weaves),
                          offersChoice(o.weaves, d.weave)});
    // A custom printer hides this row and the direction row whatever its options say.
    _feather->setVisible(!custom && o.featherSupported);
    _feather->setTexts(s.feather());
    _feather->button()->setChecked(records::FeatherMetrics::isEnabled(d.feather));
    // The draft keeps the direction as a bool while the options hold engine texts, so it is
    // converted before offersChoice() can compare the two.
    const QString direction =
        records::print_setting::Direction::toEngineText(d.bidirectionalPrinting);
    _bidirectional->setVisible(!custom && offersChoice(o.directions, direction));
    _bidirectional->setTexts(s.bidirectionalPrinting());
    _bidirectional->button()->setChecked(d.bidirectionalPrinting);
}

}  // namespace vesk::presets
