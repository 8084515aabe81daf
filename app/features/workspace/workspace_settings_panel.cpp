// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/workspace_settings_panel.h"

#include <cmath>
#include <exception>
#include <utility>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "abi/rip_field_bounds.h"
#include "abi/rip_setting_choices.h"
#include "core/errors.h"
#include "features/presets/form_rows.h"
#include "features/workspace/logic/artwork_sizing.h"
#include "l10n/app_strings.h"
#include "models/app_state.h"
#include "models/job_model.h"
#include "models/preset_repository.h"
#include "models/print_settings_model.h"
#include "records/layout_snapshot.h"
#include "records/option_item.h"
#include "widgets/button.h"
#include "widgets/display_units.h"
#include "widgets/glyphs.h"
#include "widgets/panel_dropdown_field.h"
#include "widgets/panel_field_frame.h"
#include "widgets/panel_number_field.h"
#include "widgets/panel_slider_field.h"
#include "widgets/snack_bar_host.h"
#include "widgets/switch_row.h"
#include "widgets/themed_label.h"

namespace vesk::workspace {

using widgets::ColorRole;
using widgets::DisplayUnits;
using widgets::DropdownItem;
using widgets::PanelDropdownField;
using widgets::PanelNumberField;
using widgets::SwitchRow;
using widgets::TextStyle;
using widgets::ThemedLabel;

namespace {

// Upper bound of the lengths that have no limit of their own, in either unit.
constexpr double kUnlimited = 99999;
constexpr int kPairGap = 8;
constexpr int kRowGap = 8;

// The engine's options as the dropdown offers them.
QList<DropdownItem> dropdownItems(const QList<records::OptionItem>& options) {
    QList<DropdownItem> items;
    for (const records::OptionItem& option : options) {
        items.append({option.value, option.label});
    }
    return items;
}

// No margins and no spacing: in the columns built on this, every gap is added explicitly or
// brought by the control itself.
QVBoxLayout* columnOf(QWidget* widget) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// Two controls side by side, each taking half the width.
QWidget* pairOf(QWidget* left, QWidget* right, QWidget* parent) {
    auto* pair = new QWidget(parent);
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kPairGap);
    for (QWidget* half : {left, right}) {
        half->setParent(pair);
        QSizePolicy policy = half->sizePolicy();
        // With its size hint ignored, each half is sized by the equal stretch alone. Otherwise the
        // control with the longer text could claim more than half.
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        half->setSizePolicy(policy);
        // A half whose height follows its width (a switch with a wrapping title) takes the row's
        // height: an aligned item would get the height of its unwrapped text and cut the rest.
        row->addWidget(half, 1, half->hasHeightForWidth() ? Qt::Alignment() : Qt::AlignTop);
    }
    return pair;
}

// The control with space below it, shown and hidden together. The number fields bring their
// own space; the dropdowns and the banner get it here.
QWidget* withSpaceBelow(QWidget* control, QWidget* parent, int space = kRowGap) {
    // The holder is what has to be shown or hidden. Hiding only the control would leave its space
    // behind, which is why syncWhiteInk() goes through parentWidget().
    auto* holder = new QWidget(parent);
    auto* column = columnOf(holder);
    control->setParent(holder);
    column->addWidget(control);
    column->addSpacing(space);
    return holder;
}

QString unitWord(const l10n::AppStrings& texts, const widgets::DisplayUnits& units) {
    return units.isImperial() ? texts.unitInch() : texts.unitMm();
}

}  // namespace

// The banner shown while the open project's presets must be mapped again: a warning, the
// reason, and the button that applies the mapping.
class PresetRemapBanner : public QWidget {
public:
    // The banner starts without its texts; sync() supplies them through setTexts() each time it
    // shows the banner.
    PresetRemapBanner(std::function<void()> onApply, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("preset_remap_banner"));
        auto* outer = columnOf(this);
        outer->setContentsMargins(12, 12, 12, 12);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(ThemedLabel::glyph(QString(), QStringLiteral("warning"), 20,
                                          ColorRole::onTertiaryContainer, this),
                       0, Qt::AlignTop);
        _text = new ThemedLabel(QStringLiteral("preset_remap_text"), TextStyle::bodyMedium,
                                ColorRole::onTertiaryContainer, this);
        _text->setWordWrap(true);
        row->addWidget(_text, 1, Qt::AlignTop);
        outer->addLayout(row);
        outer->addSpacing(8);
        _apply = new widgets::Button(QStringLiteral("apply_preset_remap"),
                                     widgets::ButtonStyle::tonal, QString(), this);
        outer->addWidget(_apply, 0, Qt::AlignRight);
        connect(_apply, &QPushButton::clicked, this, std::move(onApply));
    }

    void setTexts(const l10n::AppStrings& texts, const QString& reason) {
        _text->setText(texts.presetRemapRequired(reason));
        _apply->setText(texts.applyPresetRemap());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(widgets::Theme::current().color(ColorRole::tertiaryContainer));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    ThemedLabel* _text;
    widgets::Button* _apply;
};

// --- PageWidthLockField ---

PageWidthLockField::PageWidthLockField(const Arguments& arguments, QWidget* parent)
    : QWidget(parent)
    , _arguments(arguments)
    , _lock(new widgets::IconButton(QStringLiteral("page_width_lock"), QStringLiteral("lock"),
                                    QString(), widgets::ButtonStyle::text, this))
    , _field(new PanelNumberField(QStringLiteral("page_width_field"), {}, this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The lock's circle sits centred on the field's box, below the floating label.
    auto* lockColumn = new QVBoxLayout;
    // The top margin skips the label and then half of what the box is higher than the lock: a box
    // 48 high would add 8. The 32 here must stay equal to the lock's fixed size below.
    lockColumn->setContentsMargins(
        0, widgets::PanelFieldFrame::labelOverhang + (widgets::PanelFieldFrame::boxHeight - 32) / 2,
        0, 0);
    _lock->setFixedSize(32, 32);
    _lock->setGlyphSize(20);
    lockColumn->addWidget(_lock);
    lockColumn->addStretch(1);
    row->addLayout(lockColumn);
    row->addWidget(_field, 1);
    // Unlocking comes first, since it enables the field through showArguments() and a disabled
    // field cannot take the focus.
    connect(_lock, &QPushButton::clicked, this, [this] {
        setUnlocked(true);
        _field->setFocus(Qt::OtherFocusReason);
    });
    // Each value the field reports is passed on and locks the field again.
    _field->setOnChanged([this](double value) { commitPageWidth(value); });
    showArguments();
}

void PageWidthLockField::setOnCommitted(std::function<void()> onCommitted) {
    _field->setOnCommitted(std::move(onCommitted));
}

// New arguments arrive with every sync of the layout section, also when some other setting
// changed. An unlocked field therefore stays unlocked as long as the page, the project and the
// lock key are the same, and locks once one of them differs.
void PageWidthLockField::setArguments(const Arguments& arguments) {
    // Compared before _arguments is overwritten, since afterwards nothing would differ.
    const bool otherWidth = arguments.pageIndex != _arguments.pageIndex ||
                            arguments.projectPath != _arguments.projectPath ||
                            arguments.lockKey != _arguments.lockKey;
    _arguments = arguments;
    if (otherWidth) {
        _unlocked = false;
    }
    showArguments();
}

void PageWidthLockField::setUnlocked(bool unlocked) {
    if (unlocked != _unlocked) {
        _unlocked = unlocked;
        showArguments();
    }
}

// The value goes out before the field is locked. Locking writes _arguments.value into the field,
// and that is the new width only if the handler has already led to setArguments(). Without a
// handler the field just locks.
void PageWidthLockField::commitPageWidth(double value) {
    if (_onChanged) {
        _onChanged(value);
    }
    setUnlocked(false);
}

// The one place where the state reaches the two controls, so every change of _unlocked or
// _arguments has to end here.
void PageWidthLockField::showArguments() {
    _lock->setGlyph(_unlocked ? QStringLiteral("lock_open") : QStringLiteral("lock"));
    // The button only unlocks. The way back is a reported value or arguments for another width.
    _lock->setEnabled(!_unlocked);
    _lock->setAccessibleLabel(_arguments.label);
    _field->setArguments({.label = _arguments.label,
                          .value = _arguments.value,
                          .min = 0,
                          .max = _arguments.max,
                          .decimals = 1,
                          .enabled = _unlocked});
}

// --- WorkspaceSettingsPanel ---

WorkspaceSettingsPanel::WorkspaceSettingsPanel(core::Scheduler& scheduler,
                                               WorkspaceSettingsPanelModels models, QWidget* parent)
    : QWidget(parent), _scheduler(scheduler), _models(models) {
    setObjectName(QStringLiteral("workspace_settings_panel"));
    auto* column = columnOf(this);
    _banner = new PresetRemapBanner([this] { applyPresetRemap(); }, this);
    _bannerRow = withSpaceBelow(_banner, this, 12);
    column->addWidget(_bannerRow);
    // The order of these calls is the order on screen. All of them must run before retranslate(),
    // which writes to widgets of every part.
    buildMessages(column);
    buildWhiteInkSection(column);
    buildLayoutSection(column);
    column->addSpacing(12);
    column->addStretch(1);

    // Every change of the print settings leads to a full sync, while the app state and the jobs
    // pass through onWatchedChanged(), which first checks whether anything used here differs.
    connect(&_models.printSettings, &core::Observable::changed, this,
            &WorkspaceSettingsPanel::sync);
    connect(&_models.appState, &core::Observable::changed, this,
            &WorkspaceSettingsPanel::onWatchedChanged);
    // The job model is optional. Without it watched() reports page index -1.
    if (_models.jobs) {
        connect(_models.jobs, &core::Observable::changed, this,
                &WorkspaceSettingsPanel::onWatchedChanged);
    }
    // Ends in sync(), which gives the fields their first values.
    retranslate();
}

WorkspaceSettingsPanel::~WorkspaceSettingsPanel() = default;

void WorkspaceSettingsPanel::buildMessages(QVBoxLayout* column) {
    _messages = new QWidget(this);
    auto* lines = columnOf(_messages);
    lines->setSpacing(4);
    lines->setContentsMargins(0, 0, 0, kRowGap);
    _compatibilityError = new ThemedLabel(QStringLiteral("preset_mismatch_error"),
                                          TextStyle::bodyMedium, ColorRole::error, _messages);
    _engineOptionsMessage = new ThemedLabel(QStringLiteral("engine_options_message"),
                                            TextStyle::bodyMedium, ColorRole::error, _messages);
    for (ThemedLabel* label : {_compatibilityError, _engineOptionsMessage}) {
        label->setWordWrap(true);
        lines->addWidget(label);
    }
    // Holds the lines for the mismatches below the two fixed messages. It starts empty, and
    // syncMessages() adds lines as they are needed.
    _mismatchColumn = new QVBoxLayout;
    _mismatchColumn->setContentsMargins(0, 0, 0, 0);
    _mismatchColumn->setSpacing(4);
    lines->addLayout(_mismatchColumn);
    column->addWidget(_messages);
}

// The shared wiring of the plain number fields: a change is written to the model through `set`,
// and the preview is asked for only once the entry is committed.
PanelNumberField* WorkspaceSettingsPanel::numberField(const QString& key,
                                                      std::function<void(double)> set,
                                                      QWidget* parent) {
    auto* field = new PanelNumberField(key, {}, parent);
    field->setOnChanged(std::move(set));
    field->setOnCommitted([this] { refreshPreview(); });
    return field;
}

// The setter gets millimetres whatever the field displays. The unit system is read when a value
// arrives and not when the field is built, so a switch of units needs no new wiring.
PanelNumberField* WorkspaceSettingsPanel::lengthField(const QString& key,
                                                      std::function<void(double)> setMM,
                                                      QWidget* parent) {
    return numberField(
        key, [this, setMM = std::move(setMM)](double shown) { setMM(toMM(shown)); }, parent);
}

double WorkspaceSettingsPanel::toMM(double shown) const {
    return widgets::DisplayUnits(_models.appState.unitSystem()).lengthFromDisplay(shown);
}

void WorkspaceSettingsPanel::buildLayoutSection(QVBoxLayout* column) {
    // The handlers below capture this by reference. It names the model itself and not a local
    // copy, so it stays valid after this function returns, for as long as the model lives.
    models::PrintSettingsModel& settings = _models.printSettings;
    _layoutSection = new QWidget(this);
    _layoutSection->setObjectName(QStringLiteral("section_layout"));
    auto* rows = columnOf(_layoutSection);
    QWidget* s = _layoutSection;

    // Built with empty arguments, like the other fields here; syncLayout() fills them in.
    _pageWidth = new PageWidthLockField({}, s);
    // This field is not made by lengthField(), so the conversion to millimetres is done in its own
    // handler.
    _pageWidth->setOnChanged(
        [this](double shown) { _models.printSettings.setPageWidthMM(toMM(shown)); });
    _pageWidth->setOnCommitted([this] { refreshPreview(); });
    _pageHeight = lengthField(
        QStringLiteral("page_height_field"),
        [&settings](double mm) { settings.setPageHeightMM(mm); }, s);
    // One above the other: beside the lock, half the dock cuts the page's labels with their
    // unit words in most languages.
    rows->addWidget(_pageWidth);
    rows->addWidget(_pageHeight);

    rows->addSpacing(4);
    _positionHeading = new ThemedLabel(QStringLiteral("position_and_size_heading"),
                                       TextStyle::labelMedium, ColorRole::onSurface, s);
    rows->addWidget(_positionHeading);
    rows->addSpacing(8);

    _imageX = lengthField(
        QStringLiteral("image_x"), [&settings](double mm) { settings.setImageXMM(mm); }, s);
    _imageY = lengthField(
        QStringLiteral("image_y"), [&settings](double mm) { settings.setImageYMM(mm); }, s);
    // syncLayout() sets the largest X and Y that keep the image on the page. When a field had to
    // hold back a value, the operator is told why the number differs from the one entered.
    for (PanelNumberField* position : {_imageX, _imageY}) {
        position->setOnClamped([this] {
            widgets::SnackBarHost::show(this, l10n::AppStrings::current().imageKeptOnPage(),
                                        widgets::SnackBarKind::standard);
        });
    }
    rows->addWidget(pairOf(_imageX, _imageY, s));
    _imageWidth = lengthField(
        QStringLiteral("image_width"),
        [this](double mm) {
            // ArtworkSizing decides what an entered width means for the height. The aspect setting
            // is read at the time of the entry, so a switch made just before already counts.
            applyArtworkSize(
                sizing().widthEntered(mm, _models.printSettings.settings().keepAspectRatio));
        },
        s);
    _imageHeight = lengthField(
        QStringLiteral("image_height"),
        [this](double mm) {
            applyArtworkSize(
                sizing().heightEntered(mm, _models.printSettings.settings().keepAspectRatio));
        },
        s);
    rows->addWidget(pairOf(_imageWidth, _imageHeight, s));

    _lockAspect = new SwitchRow(QStringLiteral("lock_aspect_ratio"), s);
    _lockAspect->setTight();
    // The switches listen to clicked and not to toggled: syncLayout() calls setChecked() on them,
    // and that must not come back as an edit by the operator.
    connect(_lockAspect->button(), &QAbstractButton::clicked, this, [this](bool on) {
        _models.printSettings.setKeepAspectRatio(on);
        if (on) {
            // Only switching the lock on may resize the image. If there is nothing to restore, an
            // empty change is passed, and applyArtworkSize() does nothing with it.
            applyArtworkSize(sizing().withRestoredAspect().value_or(ArtworkSizeChange{}));
        }
        refreshPreview();
    });
    rows->addWidget(_lockAspect);
    rows->addSpacing(kRowGap);

    _rotation = new PanelDropdownField(QStringLiteral("rotation"), _scheduler, {}, s);
    _rotation->setOnChanged([this](const QString& value) {
        // The dropdown's values are the degrees written as text, as syncLayout() builds them, so
        // \"90\" comes back as 90.
        _models.printSettings.setImageRotationDegrees(value.toLongLong());
        refreshPreview();
    });
    _mirror = new SwitchRow(QStringLiteral("mirror_horizontal"), s);
    _mirror->setTight();
    connect(_mirror->button(), &QAbstractButton::clicked, this, [this](bool on) {
        _models.printSettings.setImageMirrorHorizontal(on);
        refreshPreview();
    });
    // The switch row takes the pair's height and centres its switch itself.
    QWidget* rotationRow = pairOf(_rotation, _mirror, s);
    rows->addWidget(withSpaceBelow(rotationRow, s));

    _repeat = new PanelDropdownField(QStringLiteral("layout_repeat_mode"), _scheduler, {}, s);
    _repeat->setOnChanged([this](const QString& mode) {
        _models.printSettings.setLayoutRepeatMode(mode);
        refreshPreview();
    });
    rows->addWidget(withSpaceBelow(_repeat, s));

    _overflowWarning = new QWidget(s);
    _overflowWarning->setObjectName(QStringLiteral("layout_overflow_warning"));
    auto* warning = new QHBoxLayout(_overflowWarning);
    warning->setContentsMargins(0, 0, 0, 8);
    warning->setSpacing(6);
    warning->addWidget(ThemedLabel::glyph(QString(), QStringLiteral("warning"), 16,
                                          ColorRole::error, _overflowWarning),
                       0, Qt::AlignTop);
    _overflowText =
        new ThemedLabel(QString(), TextStyle::bodySmall, ColorRole::error, _overflowWarning);
    _overflowText->setWordWrap(true);
    warning->addWidget(_overflowText, 1);
    rows->addWidget(_overflowWarning);

    // The field reports a double, while the model is given a whole number. Rounding instead of
    // cutting off turns 2.9999 into 3 and not 2.
    _columns = numberField(
        QStringLiteral("layout_columns"),
        [&settings](double count) { settings.setLayoutArrayColumns(std::llround(count)); }, s);
    _rows = numberField(
        QStringLiteral("layout_rows"),
        [&settings](double count) { settings.setLayoutArrayRows(std::llround(count)); }, s);
    _spacing = lengthField(
        QStringLiteral("layout_spacing"),
        [&settings](double mm) { settings.setLayoutArraySpacingMM(mm); }, s);
    // Columns, rows and spacing share one parent, so syncLayout() can hide all three at once when
    // the image is not repeated.
    _repeatCounts = new QWidget(s);
    auto* counts = columnOf(_repeatCounts);
    counts->addWidget(pairOf(_columns, _rows, _repeatCounts));
    // The spacing field was made as a child of the section and moves here so that it is hidden
    // along with the counts.
    _spacing->setParent(_repeatCounts);
    counts->addWidget(_spacing);
    rows->addWidget(_repeatCounts);

    column->addWidget(_layoutSection);
}

void WorkspaceSettingsPanel::buildWhiteInkSection(QVBoxLayout* column) {
    // As in the layout section, the setters keep a reference to the model itself, which outlives
    // this function.
    models::PrintSettingsModel& settings = _models.printSettings;
    _whiteSection = new QWidget(this);
    _whiteSection->setObjectName(QStringLiteral("section_process"));
    auto* body = new QWidget(_whiteSection);
    body->setObjectName(QStringLiteral("process_settings_body"));
    columnOf(_whiteSection)->addWidget(body);
    auto* rows = columnOf(body);

    // Every change reaches its setter, then the preview.
    const auto dropdown = [&](const QString& key, std::function<void(const QString&)> set) {
        auto* field = new PanelDropdownField(key, _scheduler, {}, body);
        // The builder around this uses the locals by reference, which is fine because it runs only
        // within this function. The stored handler outlives it and therefore owns its copy of the
        // setter.
        field->setOnChanged([this, set = std::move(set)](const QString& value) {
            set(value);
            refreshPreview();
        });
        rows->addWidget(withSpaceBelow(field, body));
        return field;
    };
    const auto toggle = [&](const QString& key, std::function<void(bool)> set) {
        auto* row = new SwitchRow(key, body);
        row->setTight();
        // Reacts to clicks only, so the setChecked() calls in syncWhiteInk() neither write to the
        // model nor ask for a preview.
        connect(row->button(), &QAbstractButton::clicked, this,
                [this, set = std::move(set)](bool on) {
                    set(on);
                    refreshPreview();
                });
        rows->addWidget(withSpaceBelow(row, body));
        return row;
    };

    _printContent =
        dropdown(QStringLiteral("print_content_mode"),
                 [&settings](const QString& mode) { settings.setPrintContentMode(mode); });
    _whiteMode = dropdown(QStringLiteral("white_plate_mode"),
                          [&settings](const QString& mode) { settings.setWhitePlateMode(mode); });
    _removeWhiteBackground =
        toggle(QStringLiteral("remove_white_background"),
               [&settings](bool on) { settings.setRemoveWhiteBackground(on); });
    _whiteChoke = new widgets::PanelSliderField(QStringLiteral("white_choke"), {}, body);
    // Each step of the slider is stored at once, but the preview waits for the end of the
    // movement, so a drag does not ask for one at every step.
    _whiteChoke->setOnChanged([&settings](double mm) { settings.setWhiteChokeMM(mm); });
    _whiteChoke->setOnChangeEnd([this](double) { refreshPreview(); });
    rows->addWidget(_whiteChoke);
    rows->addSpacing(kRowGap);
    _autoMirror = toggle(QStringLiteral("auto_mirror_by_layer_order"),
                         [&settings](bool on) { settings.setAutoMirrorByLayerOrder(on); });
    _layerOrder = dropdown(QStringLiteral("layer_order"),
                           [&settings](const QString& order) { settings.setLayerOrder(order); });

    column->addWidget(_whiteSection);
}

void WorkspaceSettingsPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

// Sets only the texts that no sync method writes. The labels of the number fields and dropdowns
// are part of their arguments, so the closing sync() brings those into the new language.
void WorkspaceSettingsPanel::retranslate() {
    const l10n::AppStrings texts = l10n::AppStrings::current();
    _positionHeading->setText(texts.positionAndSize());
    _lockAspect->setTexts(texts.lockAspectRatio());
    _mirror->setTexts(texts.mirrorHorizontal());
    _mirror->title()->setToolTip(texts.mirrorHorizontal());
    _repeat->setToolTip(texts.repeatsHelp());
    _overflowText->setText(texts.repeatedLayoutOverflow());
    _removeWhiteBackground->setTexts(texts.removeWhiteBackground());
    _autoMirror->setTexts(texts.autoMirrorByLayerOrder());
    _autoMirror->setToolTip(texts.autoMirrorHelp());
    sync();
}

void WorkspaceSettingsPanel::setCategory(WorkspaceSettingsCategory category) {
    // An unchanged category needs no work. A changed one needs a full sync, because the section
    // that was hidden has not been kept up to date.
    if (category != _category) {
        _category = category;
        sync();
    }
}

void WorkspaceSettingsPanel::setSelectedPrinterText(const QString& printerRefText) {
    if (printerRefText != _selectedPrinterText) {
        // The text becomes part of the lock key in syncLayout(), so choosing another printer locks
        // the page width again.
        _selectedPrinterText = printerRefText;
        sync();
    }
}

// Everything the panel uses from the app state and the jobs. A value used from there in addition
// must be added here, or its changes would not reach the panel through onWatchedChanged().
WorkspaceSettingsPanel::Watched WorkspaceSettingsPanel::watched() const {
    const models::AppState& state = _models.appState;
    return {.unitSystem = state.unitSystem(),
            .projectPath = state.projectPath(),
            .remapRequired = state.presetRemapRequired(),
            .remapReason = state.presetRemapReason(),
            .pageIndex = _models.jobs ? _models.jobs->activeJobIndex() : -1};
}

void WorkspaceSettingsPanel::onWatchedChanged() {
    // Before the first sync() _watched is empty and differs from any value. Later, notifications
    // that leave these values alone end here.
    if (watched() != _watched) {
        sync();
    }
}

void WorkspaceSettingsPanel::sync() {
    // Has to come first: syncLayout() takes the unit system, the page index and the project path
    // from here. It also records what onWatchedChanged() compares with next time.
    _watched = watched();
    const l10n::AppStrings texts = l10n::AppStrings::current();
    const bool remap = _watched->remapRequired;
    _bannerRow->setVisible(remap);
    if (remap) {
        _banner->setTexts(texts, _watched->remapReason);
        // While the presets must be mapped again the banner stands in for the messages, which are
        // then not updated either.
        _messages->hide();
    } else {
        syncMessages(texts);
    }
    const bool white = _category == WorkspaceSettingsCategory::white;
    // A pending remap hides the white ink section but not the layout. With the white category
    // chosen only the banner remains; with the other one the banner stands above the layout
    // controls.
    _whiteSection->setVisible(white && !remap);
    _layoutSection->setVisible(!white);
    // Shown, not edited, while the engine cannot take edits.
    const bool editable = _models.printSettings.engineEditable();
    _whiteSection->setEnabled(editable);
    _layoutSection->setEnabled(editable);
    // Only the section on screen is filled. The other can lag behind, since a change of the
    // category or of the remap state comes through here again before it is shown.
    if (white && !remap) {
        syncWhiteInk(texts);
    } else if (!white) {
        syncLayout(texts);
    }
}

void WorkspaceSettingsPanel::syncMessages(const l10n::AppStrings& texts) {
    const models::PrintSettingsModel& settings = _models.printSettings;
    const QString& compatibility = settings.presetCompatibilityError();
    _compatibilityError->setVisible(!compatibility.isEmpty());
    _compatibilityError->setText(texts.nativeStatus(compatibility));

    const QString& optionsError = settings.engineOptionsError();
    // Loading is reported only when it can be expected to end: no error so far, not finished, and
    // presets that fit together. With an incompatible selection this line stays away and the
    // message above it speaks alone.
    const bool loading = optionsError.isEmpty() && !settings.engineOptionsLoadFinished() &&
                         settings.presetSelectionCompatible();
    _engineOptionsMessage->setVisible(!optionsError.isEmpty() || loading);
    // One label serves both messages, so its colour has to be set each time, or a loading text
    // would keep the red of an earlier error.
    _engineOptionsMessage->setRole(loading ? ColorRole::onSurface : ColorRole::error);
    _engineOptionsMessage->setText(loading ? texts.runtimeLoadingMessage()
                                           : texts.nativeStatus(optionsError));

    const QList<models::SettingMismatch> mismatches = settings.engineMismatches();
    // Lines are added but never removed. After three mismatches and then one, the first line is
    // reused and the other two stay hidden for later.
    while (_mismatchLines.size() < mismatches.size()) {
        auto* line = new ThemedLabel(QString(), TextStyle::bodyMedium, ColorRole::error, _messages);
        line->setWordWrap(true);
        _mismatchColumn->addWidget(line);
        _mismatchLines.append(line);
    }
    for (qsizetype i = 0; i < _mismatchLines.size(); ++i) {
        ThemedLabel* line = _mismatchLines[i];
        const bool shown = i < mismatches.size();
        line->setVisible(shown);
        if (shown) {
            line->setObjectName(QStringLiteral("preset_mismatch_") + mismatches[i].key);
            line->setText(texts.presetMismatch(mismatches[i].key, mismatches[i].value));
        } else {
            // A hidden line gives up its name, so a search by object name cannot find a mismatch
            // that is gone.
            line->setObjectName(QString());
        }
    }
    // isVisibleTo() tells whether a label would show if _messages did. isVisible() would be false
    // for both labels while _messages itself is hidden, and an error could then not bring it back.
    _messages->setVisible(_compatibilityError->isVisibleTo(_messages) ||
                          _engineOptionsMessage->isVisibleTo(_messages) || !mismatches.isEmpty());
}

// Needs _watched, so it may run only after sync() has set it. Settings are kept in millimetres,
// and each length is converted to the display unit on its way into a field.
void WorkspaceSettingsPanel::syncLayout(const l10n::AppStrings& texts) {
    const models::PrintSettingsModel& model = _models.printSettings;
    const records::PrintSettings& s = model.settings();
    const widgets::DisplayUnits units(_watched->unitSystem);
    const QString unit = unitWord(texts, units);
    const auto shown = [&units](double mm) { return units.lengthToDisplay(mm); };
    // Taken from the current settings; it supplies the largest image width and height further
    // down.
    const ArtworkSizing room = sizing();

    // A maximum of 0 or less counts as no limit. The separator in the lock key keeps different
    // pairs apart: without it \"A\" with \"BC\" and \"AB\" with \"C\" would look the same, and the
    // field would stay unlocked.
    _pageWidth->setArguments(
        {.value = shown(s.pageWidthMM),
         .max = s.maxPageWidthMM > 0 ? shown(s.maxPageWidthMM) : kUnlimited,
         .label = DisplayUnits::withUnit(texts.pageWidth(), unit),
         .pageIndex = _watched->pageIndex,
         .projectPath = _watched->projectPath,
         .lockKey = s.driverProfileId + QLatin1Char('|') + _selectedPrinterText});
    // Takes the value in millimetres but the maximum already in the display unit, because
    // kUnlimited applies to either unit and must not be converted.
    const auto length = [&](PanelNumberField* field, const QString& label, double mm,
                            double maxShown) {
        field->setArguments({.label = label,
                             .value = shown(mm),
                             .min = 0,
                             .max = maxShown,
                             .decimals = 1,
                             .enabled = true});
    };
    length(_pageHeight, DisplayUnits::withUnit(texts.pageHeight(), unit), s.pageHeightMM,
           kUnlimited);
    // As far as keeps the image on the page: the field holds a value beyond at once.
    length(_imageX, DisplayUnits::withUnit(QStringLiteral("X"), unit), s.imageXMM,
           shown(std::max(0.0, s.pageWidthMM - s.imageWidthMM)));
    length(_imageY, DisplayUnits::withUnit(QStringLiteral("Y"), unit), s.imageYMM,
           shown(std::max(0.0, s.pageHeightMM - s.imageHeightMM)));
    length(_imageWidth, DisplayUnits::withUnit(QStringLiteral("W"), unit), s.imageWidthMM,
           shown(room.maxWidthMM()));
    length(_imageHeight, DisplayUnits::withUnit(QStringLiteral("H"), unit), s.imageHeightMM,
           shown(room.maxHeightMM()));

    _lockAspect->button()->setChecked(s.keepAspectRatio);

    QList<DropdownItem> rotations;
    // The text of the number is both the item's value and the form in which the current rotation
    // is passed, so the two match. The degree sign belongs to the label only.
    for (const int degrees : {0, 90, 180, 270}) {
        rotations.append({QString::number(degrees), QString::number(degrees) + texts.unitDegree()});
    }
    _rotation->setArguments({.label = texts.rotation(),
                             .value = QString::number(s.imageRotationDegrees),
                             .items = rotations});
    // While the mirroring is locked the switch shows the mirroring in effect and cannot be
    // clicked. The operator's own setting is not touched: if it is off while the effective one is
    // on, the switch shows on and returns to off when the lock ends.
    const bool mirrorLocked = model.layoutMirrorLocked();
    _mirror->button()->setChecked(mirrorLocked ? s.effectiveMirrorHorizontal
                                               : s.imageMirrorHorizontal);
    _mirror->button()->setEnabled(!mirrorLocked);

    _repeat->setArguments({.label = texts.repeatLayout(),
                           .value = s.layoutRepeatMode,
                           .items = {{rip_choice::kSingle, texts.single()},
                                     {rip_choice::kArray, texts.array()},
                                     {rip_choice::kFill, texts.fillPage()}}});
    _overflowWarning->setVisible(s.layoutRepeatOverflow);

    const bool repeated = s.layoutRepeatMode != rip_choice::kSingle;
    _repeatCounts->setVisible(repeated);
    if (repeated) {
        // When the page is filled the counts come from the layout and are shown but cannot be
        // edited. With 2 columns stored and 5 in effect, fill shows 5 and array shows 2 again, as
        // the stored number is kept.
        const bool fill = s.layoutRepeatMode == rip_choice::kFill;
        const records::LayoutSnapshot layout = s.layoutSnapshot();
        const auto count = [&](PanelNumberField* field, const QString& label, double value,
                               const RipFieldBounds& bounds) {
            field->setArguments({.label = label,
                                 .value = value,
                                 .min = bounds.lo,
                                 .max = bounds.hi,
                                 .decimals = 0,
                                 .enabled = !fill});
        };
        count(_columns, texts.columns(),
              double(fill ? layout.effectiveLayoutColumns() : s.layoutArrayColumns),
              rip_field_bounds::layoutArrayColumns);
        count(_rows, texts.rows(), double(fill ? layout.effectiveLayoutRows() : s.layoutArrayRows),
              rip_field_bounds::layoutArrayRows);
        // The spacing can be edited in both modes, unlike the counts.
        length(_spacing, DisplayUnits::withUnit(texts.spacing(), unit), s.layoutArraySpacingMM,
               kUnlimited);
    }
}

void WorkspaceSettingsPanel::syncWhiteInk(const l10n::AppStrings& texts) {
    const models::PrintSettingsModel& model = _models.printSettings;
    const records::PrintSettings& s = model.settings();
    // Decides about the two controls at the end: automatic mirroring and the layer order apply
    // only while white and colour are both printed.
    const bool whiteAndColor = s.printContentMode == rip_choice::kWhiteAndColor;
    _printContent->setArguments({.label = texts.printContent(),
                                 .value = s.printContentMode,
                                 .items = {{rip_choice::kWhiteAndColor, texts.whiteAndColor()},
                                           {rip_choice::kWhiteOnly, texts.whiteOnly()},
                                           {rip_choice::kColorOnly, texts.colorOnly()}}});
    _whiteMode->setArguments(
        {.label = texts.whiteMode(),
         .value = s.whitePlateMode,
         .items = {{rip_choice::kFillAll, texts.fillAllArea()},
                   {rip_choice::kAnyColoredPixel, texts.underColor()},
                   {rip_choice::kGradientNegative, texts.gradientNegative()},
                   {rip_choice::kGradientPositive, texts.gradientPositive()}}});
    _removeWhiteBackground->button()->setChecked(s.removeWhiteBackground);
    // Millimetres whatever the unit system: the choke is an ink setting, not a length of the
    // layout.
    _whiteChoke->setArguments(presets::steppedSlider(
        texts.whiteChoke(), s.whiteChokeMM, rip_field_bounds::whiteChokeMM, texts.unitMm()));
    // The parent is the holder from withSpaceBelow(), so the space below the switch goes with it.
    _autoMirror->parentWidget()->setVisible(whiteAndColor);
    _autoMirror->button()->setChecked(s.autoMirrorByLayerOrder);
    // Unlike the mirroring switch, the layer order stays in view and is only disabled when it does
    // not apply.
    _layerOrder->setArguments({.label = texts.layerOrder(),
                               .value = s.layerOrder,
                               .items = dropdownItems(model.layerOrderOptions()),
                               .enabled = whiteAndColor});
}

// Passes the settings as they stand now, so callers have to write their change to the model first.
void WorkspaceSettingsPanel::refreshPreview() {
    _models.appState.previewPlanes().generatePreview(_models.printSettings.settings());
}

void WorkspaceSettingsPanel::applyArtworkSize(const ArtworkSizeChange& change) {
    models::PrintSettingsModel& model = _models.printSettings;
    const records::PrintSettings& s = model.settings();
    // Both sides go to the model in one call with the position unchanged. Set one after the other,
    // 100 by 50 would first exist as 100 by the old height. A change with neither side does
    // nothing.
    if (change.widthMM && change.heightMM) {
        model.setImageRectMM(s.imageXMM, s.imageYMM, *change.widthMM, *change.heightMM);
    } else if (change.widthMM) {
        model.setImageWidthMM(*change.widthMM);
    } else if (change.heightMM) {
        model.setImageHeightMM(*change.heightMM);
    }
}

// Built anew from the current settings at each call. A kept one would go on working with the sizes
// from before the last edit.
ArtworkSizing WorkspaceSettingsPanel::sizing() const {
    return ArtworkSizing(_models.printSettings.settings().layoutSnapshot());
}

void WorkspaceSettingsPanel::applyPresetRemap() {
    const l10n::AppStrings texts = l10n::AppStrings::current();
    QString failure;
    try {
        // Each step needs the one before it: the mapping is accepted, the settings are read again,
        // and then the project is reported as changed. If a step throws, the rest are skipped and
        // the message at the end is shown.
        _models.presets.acceptCurrentProjectRemap();
        _models.printSettings.loadSettings();
        _models.appState.noteProjectChanged();
        // The reload is optional, and it runs only if the app state no longer asks for a remap
        // after the steps above.
        if (!_models.appState.presetRemapRequired() && _reloadForProjectReplacement) {
            _reloadForProjectReplacement();
        }
        // Success ends here without a message; what follows the handlers is reached only after a
        // failure.
        return;
    } catch (const core::PresetRepositoryException& error) {
        failure = error.message();
    } catch (...) {
        // This runs as a button's handler, and an exception must not pass through Qt's signal
        // delivery. An error of unknown type therefore gets a general text.
        failure = texts.presetRemapUnexpectedError();
    }
    widgets::SnackBarHost::show(this, texts.presetRemapFailed(failure),
                                widgets::SnackBarKind::failure);
}

}  // namespace vesk::workspace
