// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/presets/ink_preset_editor.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "abi/rip_field_bounds.h"
#include "core/numbers.h"
#include "features/presets/form_rows.h"
#include "features/presets/preset_text_field.h"
#include "l10n/app_strings.h"
#include "widgets/glyphs.h"
#include "widgets/panel_dropdown_field.h"
#include "widgets/panel_slider_field.h"
#include "widgets/state_layer.h"

namespace vesk::presets {

using records::InkCalibrationDraft;
using widgets::ColorRole;
using widgets::Theme;

namespace {

// Builds the ink form as two stacked pages, general fields and calibration cards, and keeps both
// in step with the view model. An edit goes from a field's callback into the model, and sync()
// brings the model's draft back into the widgets, skipping the full pass when nothing it shows has
// changed. Cards are reused by driver and resolution, and each one looks its row up in the draft
// again before writing to it. Text that is no number and the open state of each card live in the
// form, so they outlast a card that is deleted.
const QStringList kIntents = {"perceptual", "relative_colorimetric", "saturation",
                              "absolute_colorimetric"};

// Describes one number field so that a single callback and a single sync loop serve them all. The
// label is a function because the text is looked up at every sync, and the member pointer names
// the draft field that is read and written.
struct NumberSpec {
    const char* suffix;
    QString (*label)(const l10n::AppStrings&);
    double InkCalibrationDraft::*member;
};

// The order here is the order on screen. The size must equal that of _corrections, since grid()
// and syncNumbers() deduce one N from both arrays.
const std::array<NumberSpec, 4> kCorrections = {{
    {"_brightness", [](const l10n::AppStrings& s) { return s.brightness(); },
     &InkCalibrationDraft::brightness},
    {"_contrast", [](const l10n::AppStrings& s) { return s.contrast(); },
     &InkCalibrationDraft::contrast},
    {"_saturation", [](const l10n::AppStrings& s) { return s.saturation(); },
     &InkCalibrationDraft::saturation},
    {"_gamma", [](const l10n::AppStrings& s) { return s.gamma(); }, &InkCalibrationDraft::gamma},
}};

const std::array<NumberSpec, 6> kDensities = {{
    {"_color_density", [](const l10n::AppStrings& s) { return s.colorDensity(); },
     &InkCalibrationDraft::colorDensity},
    {"_white_density", [](const l10n::AppStrings& s) { return s.whiteDensity(); },
     &InkCalibrationDraft::whiteDensity},
    {"_c_density", [](const l10n::AppStrings& s) { return s.channelDensity("C"); },
     &InkCalibrationDraft::cyanDensity},
    {"_m_density", [](const l10n::AppStrings& s) { return s.channelDensity("M"); },
     &InkCalibrationDraft::magentaDensity},
    {"_y_density", [](const l10n::AppStrings& s) { return s.channelDensity("Y"); },
     &InkCalibrationDraft::yellowDensity},
    {"_k_density", [](const l10n::AppStrings& s) { return s.channelDensity("K"); },
     &InkCalibrationDraft::blackDensity},
}};

// The key of a card in _cards and the tail of its object names and expansion key. Driver "d1" at
// "720x1440" gives "d1_720x1440".
QString identityOf(const InkCalibrationDraft& row) {
    return row.driverId + u'_' + row.resolution;
}

// The open or closed head of a calibration card: its title and a chevron. A title too long for
// one line wraps, so the resolution at its end stays in view.
class TileHeader : public QAbstractButton {
public:
    // The checked state is the open state, so a click toggles the tile and the chevron follows.
    explicit TileHeader(QWidget* parent) : QAbstractButton(parent) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFont(Theme::font(widgets::TextStyle::titleMedium));
        // Tells the layout that the height depends on the width, so a title that wraps in a narrow
        // panel gets a taller row.
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }
    bool hasHeightForWidth() const override { return true; }
    // Measures the title in the width that paintEvent() leaves for it. At a width of 320 the text
    // has 320 - 16 - 48 = 256; two lines of 20 need 40 + 16 = 56, while one line stays at the
    // minimum of 52. The 1000 only gives wrapping room downwards, and the lower limit of 1 keeps
    // the width positive in a very narrow tile.
    int heightForWidth(int width) const override {
        const QRect room(0, 0, std::max(1, width - kTextLeft - kTextRight), 1000);
        return std::max(52, fontMetrics().boundingRect(room, Qt::TextWordWrap, text()).height() +
                                2 * kTextMargin);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 12, 12);
        // Keyboard focus gets the same state layer as the mouse, with the ring on top of it.
        widgets::StateLayer::paint(
            painter, card, theme.color(ColorRole::onSurface),
            widgets::StateLayer::opacity(true, false, underMouse() || hasFocus()));
        if (hasFocus()) {
            widgets::StateLayer::paintFocusRing(painter, QRectF(rect()), 12);
        }
        painter.setPen(theme.color(ColorRole::onSurface));
        painter.setFont(font());
        // The side margins must match those in heightForWidth(), or the title would wrap at
        // another place than the one measured.
        painter.drawText(rect().adjusted(kTextLeft, 0, -kTextRight, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
        painter.setPen(theme.color(ColorRole::onSurfaceVariant));
        painter.setFont(widgets::glyphFont(24));
        // The chevron's box starts 44 from the right edge and is 28 wide, so it ends 16 from the
        // edge and stays inside kTextRight.
        painter.drawText(QRect(width() - 44, 0, 28, height()), Qt::AlignCenter,
                         widgets::glyphText(isChecked() ? u"expand_less" : u"expand_more"));
    }

private:
    static constexpr int kTextLeft = 16;
    static constexpr int kTextRight = 48;  // the chevron's room
    static constexpr int kTextMargin = 8;
};

// A number typed as text: read on every keystroke, kept as typed while it is no number.
class NumberText : public PresetTextField {
public:
    using PresetTextField::PresetTextField;

    // Shows a model value without disturbing the operator: a focused field is left alone, and kept
    // text wins over the number because the draft still holds the last value that could be read.
    void show(double value, const std::optional<QString>& kept) {
        if (editor()->hasFocus()) {
            return;
        }
        if (kept) {
            setValue(*kept);
            return;
        }
        // Compares numbers, not texts. With "1.50" in the field and 1.5 in the draft nothing is
        // rewritten; text that does not parse is replaced.
        const std::optional<double> shown = core::parseDouble(text());
        if (!shown || *shown != value) {
            setValue(core::formatShortest(value));
        }
    }
};

}  // namespace

// One calibration row: its ICC conversion, colour corrections and ink densities.
class CalibrationCard : public QWidget {
public:
    // Creates the widgets without texts or names; sync() supplies both and has to run before the
    // card is of use.
    CalibrationCard(InkPresetEditor& form, PresetEditorViewModel& model, core::Scheduler& scheduler,
                    QWidget* parent)
        : QWidget(parent)
        , _form(form)
        , _model(model)
        , _header(new TileHeader(this))
        , _body(new QWidget(this))
        , _iccTitle(section())
        , _icc(new IccProfileSelector(model, scheduler, _body))
        , _intent(new widgets::PanelDropdownField({}, scheduler, {}, _body))
        , _bpc(new widgets::SwitchRow({}, _body))
        , _correctionTitle(section())
        , _densityTitle(section()) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(4, 4, 4, 4);
        column->setSpacing(0);
        column->addWidget(_header);
        column->addWidget(_body);
        auto* body = new QVBoxLayout(_body);
        body->setContentsMargins(16, 4, 16, 16);
        body->setSpacing(12);
        body->addWidget(_iccTitle);
        body->addWidget(_icc);
        body->addWidget(_intent);
        body->addWidget(_bpc);
        body->addWidget(_correctionTitle);
        body->addLayout(grid(kCorrections, _corrections));
        body->addWidget(_densityTitle);
        body->addLayout(grid(kDensities, _densities));

        // clicked comes from the operator and not from setChecked(), so the open state that sync()
        // applies is not recorded as a choice. The key is read at the click, because a later sync
        // may have changed it.
        connect(_header, &QAbstractButton::clicked, this, [this](bool open) {
            _form.expansions()[_expansionKey] = open;
            _body->setVisible(open);
        });
        _intent->setOnChanged([this](const QString& intent) {
            change([&](InkCalibrationDraft& row) { row.renderingIntent = intent; });
        });
        // Listens to clicked and not toggled, so the setChecked() in sync() does not write back
        // into the draft.
        connect(_bpc->button(), &QAbstractButton::clicked, this, [this](bool on) {
            change([&](InkCalibrationDraft& row) { row.blackPointCompensation = on; });
        });
    }

    void setPicker(const IccFilePicker& picker) { _icc->setPicker(picker); }
    // The selector depends on the library, the import and every row of the draft.
    void syncSelector() { _icc->sync(_row, _prefix); }

    // Points the card at a row and refreshes everything it shows. It may be called again with
    // another position or expansion key for the same card.
    void sync(const InkCalibrationDraft& row, int position, const QString& expansionKey,
              bool openByDefault) {
        const l10n::AppStrings s = l10n::AppStrings::current();
        // Set before anything else, since syncNumbers() and syncSelector() read _row and _prefix.
        _row = row;
        // Position 0 with identity "d1_720x1440" gives "ink_0_d1_720x1440"; the field suffixes
        // bring their own underscore.
        _prefix = QStringLiteral("ink_%1_").arg(position) + identityOf(row);
        setObjectName(QStringLiteral("ink_calibration_") + identityOf(row));
        // The open state is applied only when the key changes, which includes the first sync.
        // Later syncs leave the tile as the operator set it.
        if (_expansionKey != expansionKey) {
            _expansionKey = expansionKey;
            const auto stored = _form.expansions().constFind(expansionKey);
            // A recorded choice wins over the default, also when it was to close the tile.
            const bool open = stored != _form.expansions().cend() ? *stored : openByDefault;
            _header->setChecked(open);
            _body->setVisible(open);
        }
        _header->setObjectName(expansionKey);
        // Every card shown is of the printer's driver, which the operator knows by its name.
        const QString& driver = _model.inkDriverName();
        _header->setText((driver.isEmpty() ? row.driverId : driver) + QStringLiteral(" · ") +
                         row.resolution);

        _iccTitle->setText(s.iccConversion());
        _icc->sync(row, _prefix);
        QList<widgets::DropdownItem> intents;
        // The untranslated intent is the value stored in the row; only the label beside it follows
        // the language.
        for (const QString& intent : kIntents) {
            intents.push_back({intent, s.renderingIntentLabel(intent)});
        }
        _intent->setObjectName(_prefix + QStringLiteral("_rendering_intent"));
        _intent->setArguments({s.renderingIntent(), row.renderingIntent, intents});
        const bool absolute = row.renderingIntent == u"absolute_colorimetric";
        _bpc->button()->setObjectName(_prefix + QStringLiteral("_black_point_compensation"));
        _bpc->setTexts(s.blackPointCompensation(), absolute ? s.blackPointCompensationAbsoluteHelp()
                                                            : s.blackPointCompensationV4Help());
        _bpc->button()->setChecked(row.blackPointCompensation);
        // Under the absolute intent the switch is disabled but keeps showing the stored value,
        // which comes back into use when another intent is chosen.
        _bpc->button()->setEnabled(!absolute);

        _correctionTitle->setText(s.colorAdjustments());
        _densityTitle->setText(s.inkDensity());
        syncNumbers(kCorrections, _corrections, s);
        syncNumbers(kDensities, _densities, s);
    }

private:
    // Creates one field per spec and fills `fields` in the same order, which syncNumbers() relies
    // on to match them by index.
    template <std::size_t N>
    QGridLayout* grid(const std::array<NumberSpec, N>& specs, std::array<NumberText*, N>& fields) {
        auto* layout = new QGridLayout;
        layout->setHorizontalSpacing(12);
        layout->setVerticalSpacing(12);
        for (std::size_t i = 0; i < N; ++i) {
            auto* field = new NumberText({}, _body);
            const NumberSpec spec = specs[i];
            field->setOnChanged([this, field, spec](const QString& text) {
                // Read at the time of the edit, because sync() renames the field when the row's
                // position changes.
                const QString id = field->objectName();
                if (const std::optional<double> value = core::parseDouble(text)) {
                    // The kept text goes before the error is cleared: setFieldError() can notify
                    // at once, and a sync running from there would still find the old text.
                    _form.keptTexts().remove(id);
                    _model.setFieldError(id, std::nullopt);
                    change([&](InkCalibrationDraft& row) { row.*spec.member = *value; });
                } else {
                    // The draft keeps its last readable number. setFieldError() also marks the
                    // model dirty, and that stops InkPresetEditor::sync() from clearing this text.
                    _form.keptTexts().insert(id, text);
                    _model.setFieldError(id, PresetEditorErrorCode::invalidNumber);
                }
            });
            fields[i] = field;
            // Two fields to a line: index 3 lands in row 1, column 1.
            layout->addWidget(field, int(i / 2), int(i % 2));
        }
        return layout;
    }

    // Names each field before showing its value, as the name is the key of its kept text and of
    // its error in the model.
    template <std::size_t N>
    void syncNumbers(const std::array<NumberSpec, N>& specs, std::array<NumberText*, N>& fields,
                     const l10n::AppStrings& s) {
        for (std::size_t i = 0; i < N; ++i) {
            const QString id = _prefix + QLatin1String(specs[i].suffix);
            fields[i]->setObjectName(id);
            fields[i]->setLabel(specs[i].label(s));
            const auto kept = _form.keptTexts().constFind(id);
            fields[i]->show(_row.*specs[i].member, kept != _form.keptTexts().cend()
                                                       ? std::optional<QString>(*kept)
                                                       : std::nullopt);
        }
    }

    // The row as the draft holds it now, with one field replaced.
    template <typename Edit>
    void change(Edit edit) {
        // Starts from the model's row and not from _row, which is only as new as the last sync; a
        // copy of _row could undo a later edit. The list is returned by value, so `current` stays
        // valid while the draft is replaced. Nothing happens when the row is gone.
        for (const InkCalibrationDraft& current : _model.visibleInkCalibrations()) {
            if (current.driverId == _row.driverId && current.resolution == _row.resolution) {
                InkCalibrationDraft copy = current;
                edit(copy);
                _model.replaceInkCalibration(copy);
                return;
            }
        }
    }

    // Parents the label to _body, so it may be called in the initialiser list only for members
    // declared after _body.
    widgets::ThemedLabel* section() {
        auto* label = new widgets::ThemedLabel(QString(), widgets::TextStyle::labelLarge,
                                               ColorRole::primary, _body);
        return label;
    }

    void paintEvent(QPaintEvent*) override {
        const Theme& theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.color(ColorRole::outlineVariant), 1));
        painter.setBrush(theme.color(ColorRole::surfaceContainerLow));
        // The inset of half a pixel puts the outline of width 1 fully inside the widget: at a
        // width of 200 it runs from 0.5 to 199.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

    InkPresetEditor& _form;
    PresetEditorViewModel& _model;
    // The row as of the last sync. It supplies the identity and the shown values; writes go
    // through change().
    InkCalibrationDraft _row;
    QString _prefix;
    // Empty until the first sync, so that sync always sets the tile open or closed.
    QString _expansionKey;
    TileHeader* _header;
    // Must stay declared before the widgets below: members are initialised in declaration order,
    // and they take _body as their parent.
    QWidget* _body;
    widgets::ThemedLabel* _iccTitle;
    IccProfileSelector* _icc;
    widgets::PanelDropdownField* _intent;
    widgets::SwitchRow* _bpc;
    widgets::ThemedLabel* _correctionTitle;
    std::array<NumberText*, 4> _corrections{};
    widgets::ThemedLabel* _densityTitle;
    std::array<NumberText*, 6> _densities{};
};

InkPresetEditor::InkPresetEditor(PresetEditorViewModel& model, core::Scheduler& scheduler,
                                 QWidget* parent)
    : PresetEditorForm(model, scheduler, parent)
    , _picker(&pickIccFile)
    , _pages(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_pages);

    // Added first, so it is page 0; the calibration page is page 1. sync() selects them by these
    // numbers.
    const FormColumn general = addFormPage(_pages);
    _name = new PresetTextField(QStringLiteral("ink_preset_name_"), general.content);
    _name->setOnChanged([this](const QString& text) { _model.updateInk({.name = text}); });
    _brand = new PresetTextField(QStringLiteral("ink_brand"), general.content);
    _brand->setOnChanged([this](const QString& text) { _model.updateInk({.brand = text}); });
    _whiteChoke =
        new widgets::PanelSliderField(QStringLiteral("ink_white_choke"), {}, general.content);
    _whiteChoke->setOnChanged([this](double value) { _model.updateInk({.whiteChokeMM = value}); });
    general.rows->addWidget(_name);
    general.rows->addWidget(_brand);
    general.rows->addWidget(_whiteChoke);
    general.rows->addStretch(1);

    const FormColumn calibration = addFormPage(_pages);
    _cardRows = calibration.rows;
    // This stretch stays the last item: syncCards() inserts cards by row index, always above it.
    _cardRows->addStretch(1);
    if (const records::InkPresetEditorDraft* draft = _model.inkDraft()) {
        _brand->setValue(draft->brand);
    }
    // Runs last, when every widget it touches exists. Inside a constructor the call resolves to
    // this class's own sync().
    sync();
}

InkPresetEditor::~InkPresetEditor() = default;

// Remembers the picker for cards created later and hands it to those that already exist.
void InkPresetEditor::setIccPicker(IccFilePicker picker) {
    _picker = std::move(picker);
    for (auto& [identity, card] : _cards) {
        card->setPicker(_picker);
    }
}

void InkPresetEditor::retranslate() {
    // With no snapshot the comparison in sync() fails, so every label is written again although
    // the draft is the same.
    _shown.reset();
    sync();
}

// Brings the form up to date with the model. It does nothing while the model holds no ink draft.
void InkPresetEditor::sync() {
    const records::InkPresetEditorDraft* draft = _model.inkDraft();
    if (!draft) {
        return;
    }
    if (!_model.dirty()) {
        // Loaded, saved or discarded: nothing typed is pending any more.
        _keptTexts.clear();
    }
    // Everything the full pass depends on. The visible rows are held beside the draft because they
    // also depend on the printer's driver.
    const Shown shown{_model.visibleInkCalibrations(), _model.category(), *draft};
    if (_shown == shown) {
        // The profile library and a running import are not part of the snapshot, so the selectors
        // are refreshed even when it is equal.
        for (auto& [identity, card] : _cards) {
            card->syncSelector();
        }
        return;
    }
    _shown = shown;
    const l10n::AppStrings s = l10n::AppStrings::current();
    _pages->setCurrentIndex(shown.category == PresetEditorCategory::calibration ? 1 : 0);
    _name->setObjectName(QStringLiteral("ink_preset_name_") + draft->ref.value());
    _name->setLabel(s.presetName());
    _name->setValue(draft->name);
    _brand->setLabel(s.inkBrand());
    // The slider takes its limits from the same bounds that the model's validation checks.
    _whiteChoke->setArguments(steppedSlider(s.whiteChoke(), draft->whiteChokeMM,
                                            rip_draft_bounds::ink::whiteChokeMM, s.unitMm()));
    syncCards(shown.calibrations);
}

// Matches the cards to the rows. A card that is still needed moves from _cards to `kept`, so what
// remains in _cards at the end belongs to no row.
void InkPresetEditor::syncCards(const QList<InkCalibrationDraft>& rows) {
    std::map<QString, CalibrationCard*> kept;
    const std::optional<QString> openFirst = _model.initiallyExpandedInkResolution();
    const QString reference = _model.effectiveRef().value();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString identity = identityOf(rows[i]);
        CalibrationCard* card = nullptr;
        if (auto found = _cards.find(identity); found != _cards.end()) {
            card = found->second;
            _cards.erase(found);
        } else {
            card = new CalibrationCard(*this, _model, _scheduler, _cardRows->parentWidget());
            card->setPicker(_picker);
        }
        // In draft order, above the closing stretch.
        if (_cardRows->indexOf(card) != int(i)) {
            // A new card has index -1 and is inserted; a card already in place is not touched.
            // When cards B, A must become A, B, A moves from 1 to 0, which puts B at 1, so B needs
            // no move.
            _cardRows->removeWidget(card);
            _cardRows->insertWidget(int(i), card);
        }
        // The preset's reference is part of the key, so each preset remembers its own open tiles.
        card->sync(rows[i], int(i), reference + u'_' + identity,
                   openFirst && rows[i].resolution == *openFirst);
        kept.emplace(identity, card);
    }
    for (auto& [identity, card] : _cards) {
        // Deleting a widget also takes it out of its layout and its parent.
        delete card;
    }
    _cards = std::move(kept);
}

}  // namespace vesk::presets
