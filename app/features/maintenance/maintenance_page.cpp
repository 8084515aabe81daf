// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/maintenance/maintenance_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "abi/rip_setting_choices.h"
#include "core/task.h"
#include "features/maintenance/delayed_tool_tip.h"
#include "features/maintenance/power_cleaning_dialog.h"
#include "l10n/app_strings.h"
#include "widgets/button.h"
#include "widgets/panel_number_field.h"
#include "widgets/snack_bar_host.h"
#include "widgets/themed_label.h"

namespace vesk::maintenance {

using widgets::ColorRole;
using widgets::TextStyle;
using widgets::ThemedLabel;

namespace {

// A scrolling page whose content sits at the top left, no wider than `width`.
QWidget* topLeftPage(const QString& name, int width, QVBoxLayout*& column, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    // Lets the holder follow the viewport's width, so that wrapped labels break at the visible
    // edge.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget(scroll);
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(32, 32, 32, 32);
    auto* content = new QWidget(holder);
    content->setObjectName(name);
    content->setMaximumWidth(width);
    // Handed back through the reference; callers reach the content widget with
    // column->parentWidget() and use it as the parent of what they add.
    column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The content takes the width there is up to its maximum; what is left stays empty at the
    // right and below.
    auto* row = new QHBoxLayout;
    row->addWidget(content, 1);
    row->addStretch(0);
    outer->addLayout(row);
    outer->addStretch(1);
    scroll->setWidget(holder);
    // Must come after setWidget, which turns the holder's background filling on. With both fills
    // off, what lies behind the scroll area shows through.
    holder->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

ThemedLabel* wrapped(const QString& name, TextStyle style, ColorRole role, QWidget* parent) {
    auto* label = new ThemedLabel(name, style, role, parent);
    label->setWordWrap(true);
    return label;
}

QString actionLabel(const l10n::AppStrings& texts, const QString& id) {
    // Any id other than the first two gets the power cleaning label, so a new action needs its own
    // branch here.
    return id == rip_choice::kNozzleCheck    ? texts.nozzleCheck()
           : id == rip_choice::kHeadCleaning ? texts.headCleaning()
                                             : texts.powerCleaning();
}

}  // namespace

MaintenancePage::MaintenancePage(core::Scheduler& scheduler, models::MaintenanceLock& lock,
                                 models::PrintSettingsModel* printSettings,
                                 models::AppState* appState, QWidget* parent)
    : QWidget(parent)
    , _scheduler(scheduler)
    , _model(lock, printSettings, appState)
    , _confirm([page = QPointer<QWidget>(this)]() -> QCoro::Task<bool> {
        // The guarded pointer turns null with the page, and a page that is gone answers no, so
        // power cleaning does not start.
        co_return page ? co_await confirmPowerCleaning(page) : false;
    }) {
    setObjectName(QStringLiteral("maintenance-page"));
    _stack = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);

    QVBoxLayout* gate = nullptr;
    _gatePage = topLeftPage(QStringLiteral("maintenance-risk-gate"), kGateWidth, gate, _stack);
    QWidget* gateContent = gate->parentWidget();
    _gateTitle = wrapped(QStringLiteral("maintenance-risk-title"), TextStyle::headlineSmall,
                         ColorRole::onSurface, gateContent);
    _gateMessage = wrapped(QStringLiteral("maintenance-risk-message"), TextStyle::bodyMedium,
                           ColorRole::onSurfaceVariant, gateContent);
    _unlock = new widgets::Button(QStringLiteral("maintenance-unlock"),
                                  widgets::ButtonStyle::filled, QString(), gateContent);
    _unlock->setGlyph(QStringLiteral("lock_open"));
    // Hidden once pressed: with the focus it would hand that on to whatever comes next.
    _unlock->setFocusPolicy(Qt::TabFocus);
    gate->addWidget(_gateTitle);
    gate->addWidget(_gateMessage);
    gate->addWidget(_unlock, 0, Qt::AlignLeft);
    // The stack is not switched here; sync does that when the model passes on the lock's change.
    connect(_unlock, &QPushButton::clicked, this, [this] { _model.unlockVisit(); });
    connect(_unlock, &QPushButton::pressed, this, [this] {
        // A press that ends, or leaves the button, before the time is up unlocks nothing.
        _longPress = _scheduler.after(kLongPress, [this] {
            if (_unlock->isDown()) {
                _model.unlockVisit();
            }
        });
    });
    // Qt also emits released when a held pointer slides off the button, and pressed again when it
    // slides back, so the time then starts anew.
    connect(_unlock, &QPushButton::released, this, [this] { _longPress.cancel(); });
    _stack->addWidget(_gatePage);

    QVBoxLayout* actions = nullptr;
    _actionsPage =
        topLeftPage(QStringLiteral("maintenance-actions"), kActionsWidth, actions, _stack);
    QWidget* actionsContent = actions->parentWidget();
    _actionsTitle = new ThemedLabel(QStringLiteral("maintenance-title"), TextStyle::headlineSmall,
                                    ColorRole::onSurface, actionsContent);
    actions->addWidget(_actionsTitle);
    // The buttons have a layout of their own so that rebuildActions can empty it without touching
    // the title or the fields.
    _buttonColumn = new QVBoxLayout;
    _buttonColumn->setSpacing(12);
    actions->addLayout(_buttonColumn);

    // Each field sits in a holder that carries its hint, shown after the pointer rests on it.
    const auto hinted = [&](const QString& hint, widgets::PanelNumberField*& field,
                            const QString& fieldName, int decimals,
                            std::function<QString(double)> set, DelayedToolTip*& tip) {
        // The holder is what sync shows and hides, which takes the field and its hint along
        // together.
        auto* holder = new QWidget(actionsContent);
        holder->setObjectName(hint);
        auto* box = new QVBoxLayout(holder);
        box->setContentsMargins(0, 0, 0, 0);
        // The label stays empty here; sync fills it in together with the value, range and enabled
        // state.
        field =
            new widgets::PanelNumberField(fieldName, {.label = {}, .decimals = decimals}, holder);
        // An empty answer takes the value; any other is shown and refuses it.
        field->setOnValidatedChange([this, set = std::move(set)](double value) {
            const QString answer = set(value);
            if (!answer.isEmpty()) {
                showAnswer(answer);
            }
            return answer.isEmpty();
        });
        box->addWidget(field);
        // The holder becomes the tip's parent and deletes it, so the page keeps a plain pointer.
        // The text is set in retranslate.
        tip = new DelayedToolTip(*holder, _scheduler);
        actions->addWidget(holder);
        return holder;
    };
    _areaHint = hinted(
        QStringLiteral("auto-clean-disabled-hint"), _area, QStringLiteral("auto_clean_white_area"),
        2, [this](double value) { return _model.setWhiteArea(value); }, _areaTip);
    _hoursHint = hinted(
        QStringLiteral("timed-cleaning-hint"), _hours, QStringLiteral("timed_cleaning_hours"), 1,
        [this](double value) { return _model.setTimedCleaningHours(value); }, _hoursTip);
    _stack->addWidget(_actionsPage);

    // Connected after both pages are built, since sync reaches into the widgets of each.
    connect(&_model, &core::Observable::changed, this, &MaintenancePage::sync);
    connect(&_model, &MaintenanceViewModel::runEnded, this, &MaintenancePage::showAnswer);
    // Sets the texts for the first time and, through sync, picks the page to start on.
    retranslate();
}

void MaintenancePage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void MaintenancePage::retranslate() {
    const l10n::AppStrings texts = l10n::AppStrings::current();
    _gateTitle->setText(texts.maintenanceRiskTitle());
    _gateMessage->setText(texts.maintenanceRiskMessage());
    _unlock->setText(texts.maintenanceUnlock());
    _actionsTitle->setText(texts.maintenance());
    _areaTip->setText(texts.autoCleanDisabledHint());
    _hoursTip->setText(texts.timedCleaningHint());
    _shownActions.clear();  // the buttons take the new labels
    // While the visit is locked, sync stops at the gate; the cleared list then leaves the
    // relabelling to a later sync that finds the visit unlocked.
    sync();
}

void MaintenancePage::sync() {
    // Runs on every change of the model, so it has to be cheap and repeatable. Behind the gate the
    // actions page is left as it was and catches up on the first sync after unlocking.
    if (!_model.unlocked()) {
        _stack->setCurrentWidget(_gatePage);
        return;
    }
    _stack->setCurrentWidget(_actionsPage);
    const QList<MaintenanceAction> actions = _model.actions();
    // Rebuilding deletes buttons at once, and MaintenanceViewModel::run notifies while a button's
    // clicked signal is still being delivered. Rebuilding on every change would delete the sender
    // in the middle of its own signal.
    if (actions != _shownActions) {
        rebuildActions(actions);
    }
    // False while the application is busy and also while an action is on its way, such as during
    // the power cleaning question. The fields depend on busy alone and stay editable during that
    // question.
    const bool enabled = _model.actionsEnabled();
    for (const MaintenanceAction& action : std::as_const(_shownActions)) {
        // Buttons are found by the action id they were made with, so no separate list of pointers
        // has to be kept valid across rebuilds.
        if (auto* button = findChild<QWidget*>(action.id)) {
            button->setEnabled(enabled);
        }
    }
    const bool fields = _model.showsCleaningFields();
    _areaHint->setVisible(fields);
    _hoursHint->setVisible(fields);
    // Hidden fields keep their old arguments; they are refreshed in the same pass that shows them
    // again.
    if (fields) {
        const l10n::AppStrings texts = l10n::AppStrings::current();
        const AreaUnit unit = _model.areaUnit();
        // Symbol, value and maximum all have to use the same unit. The limit of 100000000 mm²
        // reads as 100 in square metres and about 1076.39 in square feet.
        _area->setArguments({
            .label = texts.autoCleanWhiteArea() + QStringLiteral(" (") + unit.symbol +
                     QStringLiteral(")"),
            .value = _model.whiteArea(),
            .min = 0,
            .max = _model.whiteAreaMaximum(),
            .decimals = 2,
            .enabled = _model.fieldsEnabled(),
        });
        _hours->setArguments({
            .label = texts.timedCleaningHours(),
            .value = _model.timedCleaningHours(),
            .min = 0,
            .max = MaintenanceViewModel::kMaxTimedCleaningHours,
            .decimals = 1,
            .enabled = _model.fieldsEnabled(),
        });
    }
}

void MaintenancePage::rebuildActions(const QList<MaintenanceAction>& actions) {
    _shownActions = actions;
    while (QLayoutItem* item = _buttonColumn->takeAt(0)) {
        // takeAt only removes the item from the layout; the button would stay a visible child of
        // the page if it were not deleted too.
        delete item->widget();
        delete item;
    }
    const l10n::AppStrings texts = l10n::AppStrings::current();
    for (const MaintenanceAction& action : actions) {
        // The nested layout has no widget of its own, so parentWidget gives the content widget
        // that holds the outer column. New buttons start enabled, and sync sets their real state
        // right after this returns.
        auto* button =
            new widgets::Button(action.id, widgets::ButtonStyle::outlined,
                                actionLabel(texts, action.id), _buttonColumn->parentWidget());
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A click does not take the focus: the button is disabled while its action runs, and
        // the focus would jump on to whatever comes next and mark it.
        button->setFocusPolicy(Qt::TabFocus);
        // The id is copied into the lambda, as the loop's reference is gone by the time of a
        // click.
        connect(button, &QPushButton::clicked, this,
                [this, id = action.id] { core::spawn(runAction(id)); });
        _buttonColumn->addWidget(button);
    }
}

// The id is taken by value because the coroutine can be suspended for as long as the power
// cleaning question is open, and a rebuild may delete the button and its lambda meanwhile.
QCoro::Task<void> MaintenancePage::runAction(QString actionId) {
    const QPointer<MaintenancePage> self(this);
    // Made before it is awaited: GCC 12 destroys temporaries of a co_await expression twice.
    auto run = _model.run(actionId, _confirm);
    const std::optional<QString> answer = co_await std::move(run);
    // Nothing is shown for a page that went while the question was open.
    if (self && answer) {
        showAnswer(*answer);
    }
}

void MaintenancePage::showAnswer(const QString& answer) {
    // Shown whatever it is, an empty answer included: the page does not judge the engine.
    const QString shown = l10n::AppStrings::current().nativeStatus(answer);
    // Refused field values, answers to a press and the outcome of an ended run all come through
    // here, so they look the same to the operator.
    widgets::SnackBarHost::show(this, shown, widgets::SnackBarKind::standard);
}

}  // namespace vesk::maintenance
