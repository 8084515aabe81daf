// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/printer_setup_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "features/setup/finish_step.h"
#include "features/setup/ink_step.h"
#include "features/setup/queue_step.h"
#include "features/setup/remap_step.h"
#include "features/setup/step_indicator.h"
#include "features/setup/welcome_step.h"
#include "l10n/app_strings.h"
#include "widgets/button.h"
#include "widgets/dialog_surface.h"
#include "widgets/themed_label.h"

namespace vesk::setup {

using widgets::ButtonStyle;
using widgets::ColorRole;
using widgets::TextStyle;
using widgets::ThemedLabel;

namespace {

// Kept free around the dialog when the window is smaller than the dialog's largest size.
constexpr int kWindowInsetX = 40;
// Both insets count per side, so fitToWindow() takes each off twice.
constexpr int kWindowInsetY = 24;

// The button starts without text: retranslate() fills Back and Cancel, syncFooter() the primary
// button.
widgets::Button* footerButton(const QString& name, ButtonStyle style, QWidget* parent) {
    auto* button = new widgets::Button(name, style, QString(), parent);
    // Return in a text field must not press a footer button.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// Builds only the frame. The body stays empty until setModel() brings a model and showStep() makes
// the first screen. The parent is the top-level window and not the widget passed in, because
// fitToWindow() measures and centres over that window.
PrinterSetupDialog::PrinterSetupDialog(core::Scheduler& scheduler, QWidget* parent)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , _scheduler(scheduler) {
    setObjectName(QStringLiteral("setup_dialog"));
    resize(kMaxWidth, kMaxHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 16, 24, 16);
    header->setSpacing(12);
    header->addWidget(ThemedLabel::glyph(QStringLiteral("setup_header_icon"),
                                         QStringLiteral("print"), 28, ColorRole::primary, this));
    _title = new ThemedLabel(QStringLiteral("setup_title"), TextStyle::titleLarge,
                             ColorRole::onSurface, this);
    header->addWidget(_title, 1);
    _indicator = new StepIndicator(this);
    header->addWidget(_indicator);
    column->addLayout(header);
    column->addWidget(new widgets::Divider(this));

    _body = new QVBoxLayout;
    _body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_body, 1);
    column->addWidget(new widgets::Divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 12, 24, 12);
    footer->setSpacing(8);
    _back = footerButton(QStringLiteral("setup_back"), ButtonStyle::text, this);
    _back->setGlyph(QStringLiteral("arrow_back"));
    _cancel = footerButton(QStringLiteral("setup_cancel"), ButtonStyle::text, this);
    _primary = footerButton(QStringLiteral("setup_next"), ButtonStyle::filled, this);
    footer->addWidget(_back);
    footer->addStretch(1);
    footer->addWidget(_cancel);
    footer->addWidget(_primary);
    column->addLayout(footer);

    // `_model` turns null by itself when the model is destroyed, so each press tests it again.
    connect(_back, &QPushButton::clicked, this, [this] {
        if (_model) {
            _model->back();
        }
    });
    connect(_cancel, &QPushButton::clicked, this, &PrinterSetupDialog::cancel);
    connect(_primary, &QPushButton::clicked, this, &PrinterSetupDialog::primaryPressed);
    // Has to come last: it writes to the title and all three buttons, and through syncFooter() it
    // also sets the state shown without a model.
    retranslate();
}

// Ends both connections while the members their handlers use still exist. Qt would drop them by
// itself only in the QObject base destructor, after those members are gone.
PrinterSetupDialog::~PrinterSetupDialog() {
    disconnect(_modelConnection);
    disconnect(_modelDestroyed);
}

void PrinterSetupDialog::setModel(PrinterSetupViewModel* model) {
    disconnect(_modelConnection);
    disconnect(_modelDestroyed);
    // A step holds its model by reference, so it never outlives the model it was made for.
    dropStepView();
    _model = model;
    // Without the reset, a new model standing on the same step as the old one would only lead to a
    // sync(), and no screen would be built for it.
    _shownStep.reset();
    if (_model) {
        _modelConnection =
            connect(_model, &core::Observable::changed, this, &PrinterSetupDialog::onModelChanged);
        // Qt clears `_model` before it emits destroyed(), so only the step's screen and the
        // remembered step are left to drop.
        _modelDestroyed = connect(_model, &QObject::destroyed, this, [this] {
            _shownStep.reset();
            dropStepView();
        });
    }
    onModelChanged();
}

// Hiding takes the old screen out of the layout's space at once, while deleteLater() waits for the
// event loop. The pointer is cleared right away, so no later sync() reaches the old screen.
void PrinterSetupDialog::dropStepView() {
    if (_stepView) {
        // A step may be replaced from inside one of its own handlers.
        _stepView->hide();
        _stepView->deleteLater();
        _stepView = nullptr;
    }
}

// Runs on each model notification. A changed step gets a new screen; on the same step the existing
// widgets stay and are only synced.
void PrinterSetupDialog::onModelChanged() {
    if (!_model) {
        return;
    }
    // An empty `_shownStep` differs from every step, so the first call after setModel() always
    // builds a screen, even for welcome.
    if (_shownStep != _model->step()) {
        showStep(_model->step());
    } else if (_stepView) {
        _stepView->sync();
    }
    _indicator->setCurrent(static_cast<int>(_model->step()));
    syncFooter();
}

// Dereferences the model in every case, so the caller must have checked it, as onModelChanged()
// does.
void PrinterSetupDialog::showStep(PrinterSetupStep step) {
    dropStepView();
    switch (step) {
        case PrinterSetupStep::welcome:
            _stepView = new WelcomeStep(*_model, this);
            break;
        case PrinterSetupStep::queue:
            _stepView = new QueueStep(*_model, _scheduler, this);
            break;
        case PrinterSetupStep::remap:
            _stepView = new RemapStep(*_model, this);
            break;
        case PrinterSetupStep::ink:
            _stepView = new InkStep(*_model, this);
            break;
        case PrinterSetupStep::finish:
            _stepView = new FinishStep(*_model, this);
            break;
    }
    // Set before sync(), so a notification raised during it would find the step already shown and
    // not build a second screen.
    _shownStep = step;
    _stepView->sync();
    _body->addWidget(_stepView);
    _stepView->show();
}

// Also works without a model: it then acts as on the welcome step, with Back hidden and the
// primary button disabled.
void PrinterSetupDialog::syncFooter() {
    const l10n::AppStrings texts = l10n::AppStrings::current();
    const PrinterSetupStep step = _model ? _model->step() : PrinterSetupStep::welcome;
    const bool required = _model && _model->showWelcome();
    // Back needs an earlier step to go to. Only the required mode has welcome before queue, so on
    // queue the button shows there and is hidden in the optional wizard; from remap on it shows in
    // both.
    _back->setVisible(step != PrinterSetupStep::welcome &&
                      (step != PrinterSetupStep::queue || required));
    const bool finishing = step == PrinterSetupStep::finish;
    // One button serves all steps, and its object name changes with its role, so a lookup by name
    // must use the one for the current step.
    _primary->setObjectName(finishing ? QStringLiteral("setup_finish")
                                      : QStringLiteral("setup_next"));
    _primary->setText(step == PrinterSetupStep::welcome ? texts.start()
                      : finishing                       ? texts.finish()
                                                        : texts.next());
    _primary->setGlyph(finishing ? QStringLiteral("check") : QStringLiteral("arrow_forward"));
    _primary->setEnabled(_model && _model->canContinue());
}

void PrinterSetupDialog::primaryPressed() {
    if (!_model) {
        return;
    }
    if (_model->step() != PrinterSetupStep::finish) {
        // The screen is not changed here; the model's notification brings the new step through
        // onModelChanged().
        _model->next();
        return;
    }
    // A failed finish stays open: the error line says why.
    if (_model->finish()) {
        accept();
    }
}

void PrinterSetupDialog::retranslate() {
    const l10n::AppStrings texts = l10n::AppStrings::current();
    _title->setText(texts.addPrinter());
    setWindowTitle(texts.addPrinter());
    _back->setText(texts.back());
    _cancel->setText(texts.cancel());
    if (_stepView) {
        // This is the only call a step gets on a language change, so its sync() has to renew its
        // texts as well.
        _stepView->sync();
    }
    syncFooter();
}

// Calls the base version directly and so passes by the refusal in reject(). The flag covers the
// case that closing leads back into reject() before the base call returns.
void PrinterSetupDialog::cancel() {
    _cancelling = true;
    QDialog::reject();
    _cancelling = false;
}

void PrinterSetupDialog::reject() {
    // Escape and the window's close request land here; the required setup ignores both.
    if (!_cancelling && _model && _model->showWelcome()) {
        // Returning without the base call is what keeps the dialog open. With no model set the
        // condition fails and the dialog closes normally.
        return;
    }
    QDialog::reject();
}

void PrinterSetupDialog::paintEvent(QPaintEvent*) {
    widgets::paintDialogSurface(*this);
}

void PrinterSetupDialog::showEvent(QShowEvent* event) {
    // Fitted on every show, since the window may have changed its size since the last one.
    fitToWindow();
    QDialog::showEvent(event);
}

void PrinterSetupDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QDialog::changeEvent(event);
}

// As large as the window leaves room for, up to the dialog's largest size, centred over it.
void PrinterSetupDialog::fitToWindow() {
    QWidget* window = parentWidget();
    if (window == nullptr) {
        return;
    }
    const QRect area = window->geometry();
    // The lower bound is applied first, then the upper. An 800 by 600 window gives 720 by 552, and
    // 1920 by 1080 gives the full 820 by 620. A window 300 wide gives 320, so the dialog is then
    // wider than the window.
    const int width = std::min(kMaxWidth, std::max(320, area.width() - 2 * kWindowInsetX));
    const int height = std::min(kMaxHeight, std::max(360, area.height() - 2 * kWindowInsetY));
    setGeometry(QRect(area.center() - QPoint(width / 2, height / 2), QSize(width, height)));
}

}  // namespace vesk::setup
