// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/presets/preset_editor_page.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

#include "core/task.h"
#include "features/presets/form_rows.h"
#include "features/presets/ink_preset_editor.h"
#include "features/presets/logic/preset_editor_texts.h"
#include "features/presets/preset_text_field.h"
#include "features/presets/printer_preset_editor.h"
#include "features/presets/quality_preset_editor.h"
#include "l10n/app_strings.h"
#include "widgets/button.h"
#include "widgets/choice_dialog.h"
#include "widgets/glyphs.h"
#include "widgets/state_layer.h"
#include "widgets/text_label.h"

namespace vesk::presets {

using records::PresetKind;
using widgets::ColorRole;
using widgets::Theme;

namespace {

// The category rail: its least width, its side margins and what an entry keeps beside its label.
constexpr int kRailWidth = 96;
constexpr int kRailMargin = 8;
constexpr int kLabelSlack = 4;

// The order is the order on the rail, and the first entry is the one shown when the model's
// category is not offered. A driver preset has no categories, so its rail stays empty.
QList<PresetEditorCategory> categoriesOf(PresetKind kind) {
    switch (kind) {
        case PresetKind::printer:
            return {PresetEditorCategory::general, PresetEditorCategory::hardware};
        case PresetKind::ink:
            return {PresetEditorCategory::general, PresetEditorCategory::calibration};
        case PresetKind::quality:
            return {PresetEditorCategory::general, PresetEditorCategory::quality};
        case PresetKind::driver:
            break;
    }
    return {};
}

// Names for object names, not for display, so they do not change with the language.
QString categoryName(PresetEditorCategory category) {
    switch (category) {
        case PresetEditorCategory::general:
            return QStringLiteral("general");
        case PresetEditorCategory::hardware:
            return QStringLiteral("hardware");
        case PresetEditorCategory::calibration:
            return QStringLiteral("calibration");
        case PresetEditorCategory::quality:
            return QStringLiteral("quality");
    }
    // The switch has no default, so a compiler can point out a category added later; this line
    // covers values outside the enumeration.
    return {};
}

QString categoryGlyph(PresetEditorCategory category) {
    switch (category) {
        case PresetEditorCategory::general:
            return QStringLiteral("tune");
        case PresetEditorCategory::hardware:
            return QStringLiteral("memory");
        case PresetEditorCategory::calibration:
            return QStringLiteral("science");
        case PresetEditorCategory::quality:
            return QStringLiteral("layers");
    }
    return {};
}

// The visible label, looked up in the strings passed in, so a change of language takes effect at
// the next call.
QString categoryLabel(PresetEditorCategory category, const l10n::AppStrings& s) {
    switch (category) {
        case PresetEditorCategory::general:
            return s.general();
        case PresetEditorCategory::hardware:
            return s.hardware();
        case PresetEditorCategory::calibration:
            return s.calibration();
        case PresetEditorCategory::quality:
            return s.quality();
    }
    return {};
}

// One entry of the rail: the category's glyph over its label, the glyph on a pill when chosen.
class RailEntry : public QAbstractButton {
public:
    RailEntry(PresetEditorCategory category, QWidget* parent)
        : QAbstractButton(parent), category(category) {
        setObjectName(QStringLiteral("preset_editor_category_") + categoryName(category));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // 80 wide is what the least rail width of 96 leaves between its two margins of 8.
    QSize sizeHint() const override { return {80, 64}; }
    // The width an entry needs to show `label` whole.
    static int labelWidth(const QString& label) {
        // Rounded up, and a pixel more: eliding measures with fractional advances.
        return int(std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(label))) + 1 +
               kLabelSlack;
    }
    const PresetEditorCategory category;

protected:
    // A label that fits, including one that fits exactly, goes on to the base class and gets no
    // special tip.
    bool event(QEvent* event) override {
        // The label is cut to the rail's width; the whole of it shows as a tool tip.
        if (event->type() == QEvent::ToolTip && labelWidth(text()) > width()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
            return true;
        }
        return QAbstractButton::event(event);
    }
    static QFont labelFont() { return Theme::font(widgets::TextStyle::labelMedium); }

    // Paints the whole button by hand. The pill takes y 4 to 36 and the label y 40 to 60 of the 64
    // pixels of height.
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF pill(width() / 2.0 - 28, 4, 56, 32);
        // The chosen look wins over hover, so pointing at the chosen entry does not change it.
        if (isChecked() || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(isChecked() ? theme.color(ColorRole::secondaryContainer)
                                         : widgets::blended(theme.color(ColorRole::surface),
                                                            theme.color(ColorRole::onSurface),
                                                            widgets::StateLayer::hovered));
            painter.drawRoundedRect(pill, 16, 16);
        }
        painter.setPen(theme.color(isChecked() ? ColorRole::onSecondaryContainer
                                               : ColorRole::onSurfaceVariant));
        painter.setFont(widgets::glyphFont(24));
        painter.drawText(pill, Qt::AlignCenter, widgets::glyphText(categoryGlyph(category)));
        painter.setFont(labelFont());
        painter.setPen(
            theme.color(isChecked() ? ColorRole::onSurface : ColorRole::onSurfaceVariant));
        painter.drawText(
            QRectF(0, 40, width(), 20), Qt::AlignHCenter | Qt::AlignTop,
            widgets::elidedFor(this, painter.fontMetrics(), text(), width() - kLabelSlack));
    }
};

}  // namespace

// The kind's categories, top to bottom; choosing one hands it to the model.
class CategoryRail : public QWidget {
public:
    // The stretch added here stays last in the column and holds the entries at the top.
    explicit CategoryRail(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this)) {
        _column->setContentsMargins(kRailMargin, 16, kRailMargin, 16);
        _column->setSpacing(8);
        _column->addStretch(1);
        setFixedWidth(kRailWidth);
    }

    // Brings the rail up to the model, and is called on every sync of a loaded preset. It takes
    // the place of QWidget::show() for this class and does not make the rail visible. Entries are
    // rebuilt only when the list of categories differs; otherwise the existing ones get their
    // check mark and label refreshed.
    void show(PresetEditorViewModel& model) {
        const QList<PresetEditorCategory> categories = categoriesOf(model.kind());
        if (_categories != categories) {
            qDeleteAll(_entries);
            _entries.clear();
            _categories = categories;
            for (const PresetEditorCategory category : categories) {
                auto* entry = new RailEntry(category, this);
                const QPointer<PresetEditorViewModel> target(&model);
                connect(entry, &QAbstractButton::clicked, this, [target, category] {
                    if (target) {
                        target->selectCategory(category);
                    }
                });
                // The index is the number of entries so far: the first goes in at 0, the second at
                // 1, and the stretch moves down behind them.
                _column->insertWidget(int(_entries.size()), entry);
                _entries.push_back(entry);
            }
        }
        // A category the kind does not offer shows the first.
        const qsizetype chosen = std::max<qsizetype>(0, categories.indexOf(model.category()));
        const l10n::AppStrings s = l10n::AppStrings::current();
        // The check marks are set from the model each time, so a category changed elsewhere shows
        // here as well.
        for (qsizetype i = 0; i < _entries.size(); ++i) {
            _entries[i]->setChecked(i == chosen);
            _entries[i]->setText(categoryLabel(_entries[i]->category, s));
            _entries[i]->update();
        }
        // As wide as the longest label needs, so that every language reads its labels whole.
        int widest = 0;
        for (const RailEntry* entry : _entries) {
            widest = std::max(widest, RailEntry::labelWidth(entry->text()));
        }
        // A widest entry of 100 gives 116. One of 76 would give 92, so the least width of 96
        // holds; an empty rail has that width too.
        setFixedWidth(std::max(kRailWidth, widest + 2 * kRailMargin));
    }

private:
    QVBoxLayout* _column;
    // The categories the present entries were built for, kept to tell whether a rebuild is needed.
    QList<PresetEditorCategory> _categories;
    QList<RailEntry*> _entries;
};

// Whether the preset is the engine's or the operator's: a lock or a person and the word.
class OriginChip : public QWidget {
public:
    explicit OriginChip(QWidget* parent) : QWidget(parent) {}

    // Sets state and text but not visibility, although it hides QWidget::show(); the page calls
    // setVisible() separately.
    void show(bool system, const l10n::AppStrings& s) {
        _system = system;
        // The object name follows the state, so a lookup by name also tells which kind of preset
        // is shown.
        setObjectName(system ? QStringLiteral("preset_editor_origin_system")
                             : QStringLiteral("preset_editor_origin_user"));
        _text = system ? s.systemPreset() : s.userPreset();
        setAccessibleName(_text);
        // The size hint depends on the text, so the layout has to be told when the text changes.
        updateGeometry();
        update();
    }
    QString text() const { return _text; }
    // Left margin 12, glyph 17, gap 6, the text and 14 on the right: a text 60 wide gives 109.
    // paintEvent() starts the text at 35, the sum of the first three, so the two must change
    // together.
    QSize sizeHint() const override {
        const QFontMetrics metrics(Theme::font(widgets::TextStyle::labelLarge));
        return {12 + 17 + 6 + metrics.horizontalAdvance(_text) + 14, 32};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(theme.color(ColorRole::outlineVariant), 1));
        painter.setBrush(_system ? theme.color(ColorRole::surfaceContainerHigh)
                                 : theme.color(ColorRole::secondaryContainer));
        painter.drawRoundedRect(box, 8, 8);
        const QColor ink =
            theme.color(_system ? ColorRole::onSurfaceVariant : ColorRole::onSecondaryContainer);
        painter.setPen(ink);
        painter.setFont(widgets::glyphFont(17));
        painter.drawText(QRectF(12, 0, 17, height()), Qt::AlignCenter,
                         widgets::glyphText(_system ? u"lock" : u"person"));
        painter.setFont(Theme::font(widgets::TextStyle::labelLarge));
        painter.drawText(QRectF(35, 0, width() - 35, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         _text);
    }

private:
    bool _system = false;
    QString _text;
};

// The full-width band that shows what went wrong, in the error container's colours.
class ErrorBand : public widgets::ThemedLabel {
public:
    // Starts without text; syncToolbar() fills it and decides when it is seen.
    explicit ErrorBand(QWidget* parent)
        : ThemedLabel(QString(), widgets::TextStyle::bodyMedium, ColorRole::onErrorContainer,
                      parent) {
        setObjectName(QStringLiteral("preset_editor_error"));
        setWordWrap(true);
        setContentsMargins(24, 10, 24, 10);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

protected:
    // The background goes first, and its painter is ended before the label draws, because a widget
    // can have only one active painter at a time.
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::current().color(ColorRole::errorContainer));
        painter.end();
        ThemedLabel::paintEvent(event);
    }
};

// Builds the toolbar, the error band and the body with its rail; the form itself is made later by
// syncBody(), when a loaded model tells which kind is needed. The English button labels given here
// last only until retranslate() runs at the end.
PresetEditorPage::PresetEditorPage(core::Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
    , _scheduler(scheduler)
    , _picker(&pickIccFile)
    , _back(new widgets::IconButton(QStringLiteral("preset_editor_back"),
                                    QStringLiteral("arrow_back"), QStringLiteral("Back"),
                                    widgets::ButtonStyle::text, this))
    , _title(new widgets::ThemedLabel(QString(), widgets::TextStyle::titleLarge,
                                      ColorRole::onSurface, this))
    , _chip(new OriginChip(this))
    , _save(new widgets::IconButton(QStringLiteral("preset_editor_save"), QStringLiteral("save"),
                                    QStringLiteral("Save"), widgets::ButtonStyle::tonal, this))
    , _saveAs(new widgets::IconButton(QStringLiteral("preset_editor_save_as"),
                                      QStringLiteral("content_copy"), QStringLiteral("Save As"),
                                      widgets::ButtonStyle::text, this))
    , _delete(new widgets::IconButton(QStringLiteral("preset_editor_delete"),
                                      QStringLiteral("delete"), QStringLiteral("Delete preset"),
                                      widgets::ButtonStyle::text, this))
    , _errorBand(new ErrorBand(this))
    , _body(new QWidget(this))
    , _bodyRow(new QHBoxLayout(_body))
    , _rail(new CategoryRail(_body))
    , _railDivider(new QWidget(_body)) {
    setObjectName(QStringLiteral("preset_editor_page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QWidget(this);
    toolbar->setFixedHeight(58);
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(12, 0, 16, 0);
    row->setSpacing(8);
    row->addWidget(_back);
    row->addSpacing(4);
    row->addWidget(_title);
    row->addSpacing(8);
    row->addWidget(_chip, 0, Qt::AlignVCenter);
    // The stretch keeps the title and the chip on the left and pushes the three actions to the
    // right edge.
    row->addStretch(1);
    row->addWidget(_save);
    row->addWidget(_saveAs);
    row->addWidget(_delete);
    column->addWidget(toolbar);
    column->addWidget(_errorBand);
    _errorBand->hide();

    // A plain widget that only reserves a line of space; the page's paintEvent() finds it by its
    // object name and draws it.
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("preset_editor_divider"));
    column->addWidget(divider);
    column->addWidget(_body, 1);
    _bodyRow->setContentsMargins(0, 0, 0, 0);
    _bodyRow->setSpacing(0);
    _bodyRow->addWidget(_rail);
    _railDivider->setFixedWidth(1);
    _bodyRow->addWidget(_railDivider);
    // Stays hidden until a model is set and has loaded.
    _body->hide();

    // Closing, saving as and deleting may have to wait for a dialog, so they run as coroutines
    // that the click starts and leaves; a plain save asks nothing and goes straight to the model.
    connect(_back, &QPushButton::clicked, this, [this] { core::spawn(closeFlow()); });
    connect(_save, &QPushButton::clicked, this, [this] {
        if (_model) {
            _model->save();
        }
    });
    connect(_saveAs, &QPushButton::clicked, this, [this] { core::spawn(saveAsFlow()); });
    connect(_delete, &QPushButton::clicked, this, [this] { core::spawn(deleteFlow()); });
    // Comes last because it touches the widgets built above. It also does the first sync, which
    // without a model hides the chip and Save and disables Save As and Delete.
    retranslate();
}

PresetEditorPage::~PresetEditorPage() = default;

// Switches the page to another model, or to none with null. The old form goes at once, since it
// holds the old model by reference, and the last sync() builds a new one if the new model has
// loaded. The page never deletes the model.
void PresetEditorPage::setModel(PresetEditorViewModel* model) {
    if (_model == model) {
        return;
    }
    // Without this a model that is no longer shown would still trigger syncs, and its destruction
    // would delete the form of its successor.
    disconnect(_modelChanged);
    disconnect(_modelDestroyed);
    delete _form;
    _form = nullptr;
    // Forgets the last toolbar state, so the next sync writes the toolbar even if the new model's
    // state happens to be equal.
    _toolbarState.reset();
    _model = model;
    if (model) {
        // Every change of the model leads to a full sync; the parts below decide for themselves
        // what needs work.
        _modelChanged = connect(model, &core::Observable::changed, this, [this] { sync(); });
        // The form holds the model by reference: it goes with it.
        _modelDestroyed = connect(model, &QObject::destroyed, this, [this] {
            delete _form;
            _form = nullptr;
            _toolbarState.reset();
            sync();
        });
    }
    sync();
}

// Remembered as well as passed on, because the form may not exist yet; syncBody() hands the stored
// value to a new form.
void PresetEditorPage::setUnitSystem(const QString& unitSystem) {
    _unitSystem = unitSystem;
    if (_form) {
        _form->setUnitSystem(unitSystem);
    }
}

// Only the ink form uses a picker. With another form, or none, the cast gives null and the picker
// just waits in _picker for the next ink form.
void PresetEditorPage::setIccPicker(IccFilePicker picker) {
    _picker = std::move(picker);
    if (auto* ink = dynamic_cast<InkPresetEditor*>(_form)) {
        ink->setIccPicker(_picker);
    }
}

// Re-reads the texts in the current language and ends with a sync, which renews the labels that
// depend on the model, such as those of the rail.
void PresetEditorPage::retranslate() {
    const l10n::AppStrings s = l10n::AppStrings::current();
    _back->setAccessibleLabel(s.back());
    _title->setText(s.presetEditor());
    _save->setAccessibleLabel(s.save());
    _saveAs->setAccessibleLabel(s.saveAs());
    _delete->setAccessibleLabel(s.deletePreset());
    // The state carries no language. Without the reset an unchanged state would make syncToolbar()
    // return early and leave the chip and the error in the old language.
    _toolbarState.reset();
    if (_form) {
        _form->retranslate();
    }
    sync();
}

void PresetEditorPage::sync() {
    syncToolbar();
    syncBody();
}

// Takes a snapshot of what the toolbar depends on and compares it with the last one, so frequent
// model changes, such as typing, do not rewrite widgets that would look the same.
void PresetEditorPage::syncToolbar() {
    const PresetEditorViewModel* m = _model;
    // The values are matched by position, so their order has to follow the members of
    // ToolbarState.
    const ToolbarState state = m ? ToolbarState{m->canDelete(),    m->dirty(),  m->error(),
                                                m->importingIcc(), m->loaded(), m->isSystem()}
                                 : ToolbarState{false, false, std::nullopt, false, false, false};
    if (_toolbarState == state) {
        return;
    }
    _toolbarState = state;
    const l10n::AppStrings s = l10n::AppStrings::current();
    _chip->setVisible(m != nullptr);
    _chip->show(state.system, s);
    // A system preset is stored only as a copy.
    _save->setVisible(m && !state.system);
    // Save needs something to store and no profile import under way. A loaded user preset without
    // edits therefore has Save greyed out while Save As stays available.
    _save->setEnabled(state.loaded && state.dirty && !state.importing);
    _saveAs->setEnabled(state.loaded && !state.importing);
    _delete->setEnabled(state.canDelete);
    _errorBand->setVisible(state.error.has_value());
    // Cleared when there is no error, so an old message is not left behind in the hidden band.
    _errorBand->setText(state.error ? presetEditorErrorText(*state.error, s) : QString());
}

// Shows the body for a loaded model and creates the form on the first sync that finds one. When
// the same model is not loaded for a while, the body is only hidden and the form is kept for
// later.
void PresetEditorPage::syncBody() {
    const bool loaded = _model && _model->loaded();
    _body->setVisible(loaded);
    if (!loaded) {
        return;
    }
    // The kind is read once per form; a different kind needs a new model through setModel(), which
    // drops the form.
    if (!_form) {
        switch (_model->kind()) {
            case PresetKind::printer:
                _form = new PrinterPresetEditor(*_model, _scheduler, _body);
                break;
            case PresetKind::ink: {
                auto* ink = new InkPresetEditor(*_model, _scheduler, _body);
                // A picker set before this form existed reaches it here.
                ink->setIccPicker(_picker);
                _form = ink;
                break;
            }
            case PresetKind::quality:
                _form = new QualityPresetEditor(*_model, _scheduler, _body);
                break;
            // A driver preset has no form. The body then shows just the empty rail, and the null
            // checks below skip the rest.
            case PresetKind::driver:
                break;
        }
        if (_form) {
            // Given before the first sync(), so the form fills its controls in the right unit from
            // the start.
            _form->setUnitSystem(_unitSystem);
            _bodyRow->addWidget(_form, 1);
        }
    }
    // Runs on each sync, because the category can change while the form stays the same.
    _rail->show(*_model);
    if (_form) {
        _form->sync();
    }
}

// Asked after each dialog, since the page may have moved on while it was open: the model may be
// destroyed, replaced or disposed. It is a member, so callers check first that the page itself
// still exists.
bool PresetEditorPage::stillShows(const QPointer<PresetEditorViewModel>& model) const {
    return model && _model == model && !model->disposed();
}

// Answers whether the draft may be dropped, asking the user only if there are unsaved changes.
// With no model or a clean one the answer is yes without a dialog. On consent it cancels the
// model's edits itself, so the caller has only to close.
QCoro::Task<bool> PresetEditorPage::confirmDiscard() {
    // Guarded copies live in the coroutine's frame, so they can still be tested after the wait,
    // when the page or the model may be gone.
    const QPointer<PresetEditorPage> self(this);
    const QPointer<PresetEditorViewModel> model = _model;
    if (!model || !model->dirty()) {
        co_return true;
    }
    const l10n::AppStrings s = l10n::AppStrings::current();
    // Built before the co_await: GCC 12 mishandles temporaries inside its expression.
    widgets::ChoiceRequest request{s.unsavedPresetTitle(), s.unsavedPresetMessage(),
                                   QStringLiteral("preset_editor_unsaved_dialog"),
                                   widgets::DismissPolicy::outsideClick};
    std::vector<widgets::Choice<bool>> choices{
        {false, s.cancel(), QStringLiteral("preset_editor_keep")},
        {true, s.discardChanges(), QStringLiteral("preset_editor_discard"),
         widgets::ChoiceEmphasis::filled}};
    QCoro::Task<std::optional<bool>> asking =
        widgets::askChoice<bool>(this, std::move(request), std::move(choices));
    const std::optional<bool> discard = co_await std::move(asking);
    // Dismissing the dialog gives an empty optional, which differs from true and so counts as
    // keeping the draft.
    if (!self || !self->stillShows(model) || discard != true) {
        co_return false;
    }
    model->cancel();
    co_return true;
}

// Asks once, however many callers want the page closed. The first caller opens the question and
// leaves a completer in _discardAnswer; anyone who comes while it is open waits for that answer
// and gets the same result. Only the first caller emits closeRequested(), so one question closes
// the page at most once.
QCoro::Task<bool> PresetEditorPage::discardAndClose() {
    if (_discardAnswer) {
        auto answer = _discardAnswer->future();
        co_return co_await std::move(answer);
    }
    const QPointer<PresetEditorPage> self(this);
    // Kept as a local too, because the member goes with the page and the waiting callers still
    // need an answer.
    core::Completer<bool> answer;
    _discardAnswer = answer;
    auto confirm = confirmDiscard();
    const bool discarded = co_await std::move(confirm);
    if (self) {
        // Cleared before the answer goes out, so a caller that resumes and asks again starts a new
        // question and does not join the finished one.
        self->_discardAnswer.reset();
    }
    // Waiting callers hear no if the page is gone, even if the user agreed to discard.
    answer.complete(discarded && self);
    // The page is tested again after complete(), since code that was waiting for the answer may
    // have run and removed it.
    if (!discarded || !self) {
        co_return false;
    }
    emit self->closeRequested();
    co_return true;
}

// The back button's path. A clean page closes without a question; otherwise discardAndClose() asks
// and emits the signal itself, so its result is not needed here.
QCoro::Task<void> PresetEditorPage::closeFlow() {
    if (!_model || !_model->dirty()) {
        emit closeRequested();
        co_return;
    }
    auto close = discardAndClose();
    co_await std::move(close);
}

// Lets a caller ask whether the draft can be let go. A clean page answers yes and stays open,
// unlike in closeFlow(); if a changed draft is discarded, closeRequested() is emitted as well as
// the answer given.
QCoro::Task<bool> PresetEditorPage::releaseDraft() {
    if (!_model || !_model->dirty()) {
        co_return true;
    }
    auto release = discardAndClose();
    co_return co_await std::move(release);
}

// Asks for a name and saves the draft under it. Needs a draft, but no unsaved changes. The name is
// kept outside the dialog while the user types, because the dialog and its field may be gone when
// the wait ends.
QCoro::Task<void> PresetEditorPage::saveAsFlow() {
    const QPointer<PresetEditorPage> self(this);
    const QPointer<PresetEditorViewModel> model = _model;
    if (!model || !model->draft()) {
        co_return;
    }
    const l10n::AppStrings s = l10n::AppStrings::current();
    auto* dialog =
        new widgets::ChoiceDialog(this,
                                  {s.savePresetAs(),
                                   {},
                                   QStringLiteral("preset_editor_save_as_dialog"),
                                   widgets::DismissPolicy::outsideClick},
                                  {{s.cancel(), QStringLiteral("preset_editor_save_as_cancel")},
                                   {s.saveAs(), QStringLiteral("preset_editor_save_as_confirm"),
                                    widgets::ChoiceEmphasis::filled}});
    // The key sits on the line that holds the proposal, so whoever reads the key reads the name.
    auto* name = new PresetTextField(QString());
    name->editor()->setObjectName(QStringLiteral("preset_editor_save_as_name"));
    name->setLabel(s.presetName());
    // The proposal depends on whether the preset is a system one. It is selected below, so typing
    // replaces it at once.
    name->setValue(saveAsProposal(model->draftName(), model->isSystem()));
    name->setMinimumWidth(320);
    dialog->setContent(name);
    name->editor()->selectAll();
    name->editor()->setFocus();
    const QPointer<QLineEdit> field(name->editor());
    // Read when the dialog ends, before it is deleted.
    auto typed = std::make_shared<QString>(name->text());
    // The string starts out as the proposal, so confirming without typing saves under that name.
    // The lambda shares ownership of it, and the dialog as context ends the connection with the
    // dialog.
    connect(field, &QLineEdit::textChanged, dialog,
            [typed](const QString& text) { *typed = text; });
    QCoro::Task<std::optional<int>> asking = widgets::runChoiceDialog(dialog);
    const std::optional<int> chosen = co_await std::move(asking);
    // The result is the index of the button: 0 is cancel and 1 is Save As, in the order given
    // above. An empty result from a dismissed dialog also fails the test, so reordering the
    // buttons means changing this number.
    if (!self || !self->stillShows(model) || chosen != 1) {
        co_return;
    }
    model->saveAs(*typed);
}

// Asks before deleting and tells the owner through deleted() when the model reports success. If
// deletePreset() returns false no signal goes out and the page stays as it is.
QCoro::Task<void> PresetEditorPage::deleteFlow() {
    const QPointer<PresetEditorPage> self(this);
    const QPointer<PresetEditorViewModel> model = _model;
    // Tested here as well as on the button, since the flow acts on the model's state and not on
    // how the button looks.
    if (!model || !model->canDelete()) {
        co_return;
    }
    const l10n::AppStrings s = l10n::AppStrings::current();
    widgets::ChoiceRequest request{s.deletePresetTitle(), s.deletePresetMessage(),
                                   QStringLiteral("preset_editor_delete_dialog"),
                                   widgets::DismissPolicy::outsideClick};
    std::vector<widgets::Choice<bool>> choices{
        {false, s.cancel(), QStringLiteral("preset_editor_delete_cancel")},
        {true, s.deletePreset(), QStringLiteral("preset_editor_delete_confirm"),
         widgets::ChoiceEmphasis::destructive}};
    QCoro::Task<std::optional<bool>> asking =
        widgets::askChoice<bool>(this, std::move(request), std::move(choices));
    const std::optional<bool> confirmed = co_await std::move(asking);
    // Checked before the model is touched: the confirmation was for this model, so it must not
    // fall on another one shown in the meantime.
    if (!self || !self->stillShows(model) || confirmed != true) {
        co_return;
    }
    const bool removed = model->deletePreset();
    // Deleting can set off listeners that remove the page, so it is tested once more before the
    // signal.
    if (removed && self) {
        emit self->deleted();
    }
}

// Fills the background and draws both dividers. They are plain widgets that paint nothing
// themselves, so what the page draws beneath them shows through.
void PresetEditorPage::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    QPainter painter(this);
    painter.fillRect(rect(), theme.color(ColorRole::surface));
    const QColor line = theme.color(ColorRole::outlineVariant);
    for (const QWidget* divider :
         {findChild<QWidget*>(QStringLiteral("preset_editor_divider")), _railDivider}) {
        // The rail's divider counts as invisible while the body is hidden, so no stray line is
        // left on an empty page.
        if (divider && divider->isVisible()) {
            // The rail's divider sits inside the body, so its position has to be translated into
            // the page's coordinates.
            painter.fillRect(QRect(divider->mapTo(this, QPoint()), divider->size()), line);
        }
    }
}

}  // namespace vesk::presets
