// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/drop_size_fine_scan_dialog.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ffi/rip_ffi_wrapper.h"
#include "l10n/app_strings.h"
#include "models/app_state.h"
#include "widgets/button.h"
#include "widgets/dialog_await.h"
#include "widgets/dialog_surface.h"
#include "widgets/panel_dropdown_field.h"
#include "widgets/panel_slider_field.h"
#include "widgets/segment_button.h"
#include "widgets/snack_bar_host.h"
#include "widgets/themed_label.h"

namespace vesk::workspace {

namespace {

using records::DropSizeFineScanExportRequest;
using widgets::ColorRole;
using widgets::TextStyle;

// Lets the operator set up a drop size fine scan and hands the settings on as an export request.
// The dialog keeps its state in one choice object: the controls write to it and then trigger a
// refresh, which derives the texts, visibility and enabled states from it, and accepting turns it
// into the request. One free coroutine opens the dialog and awaits that request; the other binds
// the dialog, the engine calls and the failure message into steps and leaves their order to the
// flow that runs them.
constexpr int kPadding = 24;
// Upper limit of the dialog's height in pixels; showEvent lowers it further when the parent window
// is small.
constexpr int kMaxHeight = 720;

// Word wrap lets a long translation grow downwards inside the fixed-width column instead of being
// cut off.
QLabel* textLabel(QWidget* parent, const QString& name, TextStyle style,
                  ColorRole role = ColorRole::onSurface) {
    auto* label = new widgets::ThemedLabel(name, style, role, parent);
    label->setWordWrap(true);
    return label;
}

// Rounds to a whole percent with halves going away from zero: 49.5 becomes "50%".
QString percentText(double percent) {
    return QString::number(std::lround(percent)) + QLatin1Char('%');
}

// Value and shown text are the same string, so what a dropdown reports back can be stored or
// parsed as it stands.
QList<widgets::DropdownItem> optionsOf(const QStringList& values) {
    QList<widgets::DropdownItem> items;
    for (const QString& value : values) {
        items.append({value, value});
    }
    return items;
}

}  // namespace

// Builds the widgets once; the refresh at the end gives them their first texts, visibility and
// enabled states, so it has to come after the last of them is created. The parent is resolved to
// its top-level window, which showEvent relies on when it centres the dialog.
DropSizeFineScanDialog::DropSizeFineScanDialog(core::Scheduler& scheduler,
                                               records::NativeDropSizeFineScanOptions options,
                                               QWidget* parent)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , _choice(std::move(options)) {
    setObjectName(QStringLiteral("drop_size_fine_scan_dialog"));
    const l10n::AppStrings texts = l10n::AppStrings::current();
    setWindowTitle(texts.dropSizeFineScanTitle());
    setAccessibleName(texts.dropSizeFineScanTitle());

    QLabel* title =
        textLabel(this, QStringLiteral("drop_size_fine_scan_title"), TextStyle::headlineSmall);
    title->setText(texts.dropSizeFineScanTitle());

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("drop_size_fine_scan_content"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(_scroll);
    content->setFixedWidth(kContentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    _channel = new widgets::PanelDropdownField(
        QStringLiteral("drop_size_fine_scan_channel"), scheduler,
        {texts.dropSizeFineScanChannel(), _choice.channel, optionsOf(_choice.options.channels)},
        content);
    // The choice is stored before the refresh because refresh writes _choice.channel back into
    // this field; the other order would put the previous channel back.
    _channel->setOnChanged([this](const QString& channel) {
        _choice.channel = channel;
        refresh();
    });
    column->addWidget(_channel);

    QLabel* compareLabel = textLabel(content, QStringLiteral("drop_size_fine_scan_compare_label"),
                                     TextStyle::labelMedium, ColorRole::onSurfaceVariant);
    compareLabel->setText(texts.dropSizeFineScanCompare());
    column->addWidget(compareLabel);
    _compareSelector = new QWidget(content);
    auto* segments = new QHBoxLayout(_compareSelector);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    _twoVsThree =
        widgets::SegmentButton::pillHalf(QStringLiteral("drop_size_fine_scan_two_vs_three"),
                                         widgets::SegmentEdge::first, _compareSelector);
    _twoVsThree->setText(texts.dropSizeFineScanTwoVsThree());
    _oneVsN = widgets::SegmentButton::pillHalf(QStringLiteral("drop_size_fine_scan_one_vs_n"),
                                               widgets::SegmentEdge::last, _compareSelector);
    _oneVsN->setText(texts.dropSizeFineScanOneVsN());
    segments->addWidget(_twoVsThree);
    segments->addWidget(_oneVsN);
    for (auto [segment, twoVsThree] : {std::pair{_twoVsThree, true}, std::pair{_oneVsN, false}}) {
        // Connected to clicked rather than toggled: refresh calls setChecked on both segments, and
        // Qt does not emit clicked for that, so a refresh cannot trigger another one here.
        connect(segment, &QAbstractButton::clicked, this, [this, choice = twoVsThree] {
            _choice.twoVsThree = choice;
            refresh();
        });
    }
    column->addWidget(_compareSelector);
    _compareText = textLabel(content, QStringLiteral("drop_size_fine_scan_compare_text"),
                             TextStyle::bodyMedium);
    column->addWidget(_compareText);

    // The list of counterparts is built once; refresh later replaces only the selected value and
    // the enabled state. The field starts with an empty value until the first refresh fills it in.
    QStringList counterparts;
    for (const int n : _choice.counterpartChoices()) {
        counterparts.append(QString::number(n));
    }
    _counterpart = new widgets::PanelDropdownField(
        QStringLiteral("drop_size_fine_scan_n"), scheduler,
        {texts.dropSizeFineScanCounterpart(), QString(), optionsOf(counterparts)}, content);
    _counterpart->setOnChanged([this](const QString& n) {
        // The entries were made with QString::number, so toInt reverses them exactly; text that is
        // not a number would give 0.
        _choice.counterpartN = n.toInt();
        refresh();
    });
    column->addWidget(_counterpart);

    _densityLabel = textLabel(content, QStringLiteral("drop_size_fine_scan_density_label"),
                              TextStyle::labelMedium, ColorRole::onSurfaceVariant);
    column->addWidget(_densityLabel);
    _density = new widgets::PanelSlider(content);
    _density->setObjectName(QStringLiteral("drop_size_fine_scan_density"));
    // The range comes before the value because a slider clamps to its current range. Qt's default
    // range ends at 99, so a density of 100 set first would end up as 99.
    _density->setRange(1, 100);
    // The slider holds whole percents. The value is set before the signal is connected, so the
    // rounding does not flow back: a density of 37.5 puts the slider at 38 while _choice keeps
    // 37.5 until the operator moves it.
    _density->setValue(static_cast<int>(std::lround(_choice.densityPercent)));
    connect(_density, &QAbstractSlider::valueChanged, this, [this](int percent) {
        _choice.densityPercent = percent;
        refresh();
    });
    column->addWidget(_density);
    _densityValue = textLabel(content, QStringLiteral("drop_size_fine_scan_density_value"),
                              TextStyle::bodyMedium);
    _densityValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(_densityValue);

    // These names, the labels below and the readouts array in refresh are matched by position. A
    // row added, removed or moved here needs the same change in both others; with more names than
    // readouts, refresh would read past the end of its array.
    const QStringList readoutNames = {
        QStringLiteral("drop_size_fine_scan_drop_size_1"),
        QStringLiteral("drop_size_fine_scan_drop_size_2"),
        QStringLiteral("drop_size_fine_scan_drop_size_3"),
        QStringLiteral("drop_size_fine_scan_crossover"),
        QStringLiteral("drop_size_fine_scan_gradient_center"),
    };
    const QStringList readoutLabels = {
        QStringLiteral("DropSize1"),
        QStringLiteral("DropSize2"),
        QStringLiteral("DropSize3"),
        texts.dropSizeFineScanCrossover(),
        texts.dropSizeFineScanGradientCenter(),
    };
    for (qsizetype i = 0; i < readoutNames.size(); ++i) {
        auto* row = new QHBoxLayout;
        QLabel* label =
            textLabel(content, readoutNames[i] + QStringLiteral("_label"), TextStyle::bodyMedium);
        label->setText(readoutLabels[i]);
        QLabel* value = textLabel(content, readoutNames[i], TextStyle::bodyMedium);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(label, 1);
        row->addWidget(value);
        column->addLayout(row);
        _readoutValues.append(value);
    }

    _unavailable = textLabel(content, QStringLiteral("drop_size_fine_scan_unavailable"),
                             TextStyle::bodyMedium, ColorRole::error);
    _unavailable->setText(texts.dropSizeFineScanUnavailable());
    column->addWidget(_unavailable);
    // Takes up spare height, so the rows stay together at the top when the column is shorter than
    // the viewport.
    column->addStretch(1);
    // The content already has its layout here, as QScrollArea requires: a layout added after
    // setWidget would leave the content invisible.
    _scroll->setWidget(content);
    _scroll->setFixedWidth(kContentWidth);
    // setWidget switches the content's background filling on, so it is switched off only
    // afterwards. With the viewport cleared too, the surface drawn in paintEvent shows through.
    content->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);

    using widgets::Button;
    using widgets::ButtonStyle;
    auto* cancel = new Button(QStringLiteral("drop_size_fine_scan_cancel"), ButtonStyle::text,
                              texts.cancel(), this);
    _generate = new Button(QStringLiteral("drop_size_fine_scan_generate"), ButtonStyle::filled,
                           texts.dropSizeFineScanGenerate(), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_generate, &QPushButton::clicked, this, &DropSizeFineScanDialog::generate);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(_generate);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    outer->setSpacing(16);
    outer->addWidget(title);
    outer->addWidget(_scroll, 1);
    outer->addLayout(actions);
    refresh();
}

// Brings the widgets in line with _choice without assigning to it. The slider's position is left
// alone, since the slider is where the density comes from; only its name, tooltip and the texts
// beside it are updated.
void DropSizeFineScanDialog::refresh() {
    const l10n::AppStrings texts = l10n::AppStrings::current();
    const records::NativeDropSizeFineScanOptions& options = _choice.options;

    _channel->setVisible(!options.channels.isEmpty());
    _channel->setArguments(
        {texts.dropSizeFineScanChannel(), _choice.channel, optionsOf(options.channels)});

    // The selector appears only when there is something to select; otherwise a plain text names
    // the one comparison. If neither is possible, the text falls back to one-versus-N and the
    // unavailable notice is what tells the operator.
    const bool both = _choice.canOneVsN() && _choice.canTwoVsThree();
    _compareSelector->setVisible(both);
    _twoVsThree->setChecked(_choice.twoVsThree);
    _oneVsN->setChecked(!_choice.twoVsThree);
    _compareText->setVisible(!both);
    _compareText->setText(_choice.canTwoVsThree() ? texts.dropSizeFineScanTwoVsThree()
                                                  : texts.dropSizeFineScanOneVsN());

    _counterpart->setVisible(_choice.showsCounterpartMenu());
    // Starts from the field's present arguments, so the label and options given in the constructor
    // are kept while value and enabled state change.
    widgets::PanelDropdownField::Arguments counterpart = _counterpart->arguments();
    counterpart.value = QString::number(_choice.counterpartN);
    counterpart.enabled = _choice.counterpartMenuEnabled();
    _counterpart->setArguments(counterpart);

    // The same slider sets a different density in each comparison, medium for two-versus-three and
    // small for one-versus-N, so its label has to follow the choice.
    _densityLabel->setText(_choice.twoVsThree ? texts.dropSizeFineScanMediumDensity()
                                              : texts.dropSizeFineScanSmallDensity());
    const QString percent = percentText(_choice.densityPercent);
    _density->setAccessibleName(_densityLabel->text());
    _density->setToolTip(percent);
    _densityValue->setText(percent);

    // Same order as readoutNames in the constructor. The three drop sizes come from the options as
    // given, while the last two are asked from _choice again on each refresh and so can follow its
    // settings.
    const double readouts[] = {options.dropSize1, options.dropSize2, options.dropSize3,
                               _choice.crossover(), _choice.gradientCenter()};
    for (qsizetype i = 0; i < _readoutValues.size(); ++i) {
        _readoutValues[i]->setText(formatFineScanDropSize(readouts[i]));
    }

    // The notice and the button are driven by the same test, so a disabled button comes with its
    // explanation.
    _unavailable->setVisible(!_choice.available());
    _generate->setEnabled(_choice.available());
}

// Tests availability again, so a call that does not come from the enabled button cannot produce a
// request. The request is stored before accept, because accept ends the wait in
// chooseDropSizeFineScan, which then reads it.
void DropSizeFineScanDialog::generate() {
    if (!_choice.available()) {
        return;
    }
    _request = _choice.request();
    accept();
}

// The window is frameless, so the dialog draws its own surface here, beneath its child widgets.
void DropSizeFineScanDialog::paintEvent(QPaintEvent*) {
    widgets::paintDialogSurface(*this);
}

// As tall as the content needs, up to what the window leaves room for; the column scrolls
// beyond that.
void DropSizeFineScanDialog::showEvent(QShowEvent* event) {
    const int width = kContentWidth + 2 * kPadding;
    // The layout's hint counts the scroll area at its own preferred height, so that part is
    // exchanged for the full height of the content. With a layout hint of 500, a scroll area hint
    // of 300 and content of 420, the dialog wants 620.
    const int wanted = layout()->sizeHint().height() - _scroll->sizeHint().height() +
                       _scroll->widget()->sizeHint().height();
    int height = std::min(wanted, kMaxHeight);
    if (QWidget* window = parentWidget()) {
        // Keeps 48 pixels of the window's height free, but does not push the limit below 240: a
        // window 600 high allows 552, one 200 high still allows 240.
        height = std::min(height, std::max(240, window->height() - 48));
        // The parent is a top-level window, so its geometry is in screen coordinates, as the
        // dialog's is, and the centre needs no mapping.
        const QRect area = window->geometry();
        setGeometry(QRect(area.center() - QPoint(width / 2, height / 2), QSize(width, height)));
    } else {
        // Without a parent there is nothing to centre on, so only the size is set and the position
        // is left to the window system.
        resize(width, height);
    }
    QDialog::showEvent(event);
}

// Gives the request of an accepted dialog, and no value when the dialog was rejected or destroyed
// while it was open.
QCoro::Task<std::optional<DropSizeFineScanExportRequest>> chooseDropSizeFineScan(
    QWidget* parent, core::Scheduler& scheduler, records::NativeDropSizeFineScanOptions options) {
    // Held weakly because a parent window owns the dialog and can delete it during the await.
    const QPointer<DropSizeFineScanDialog> dialog(
        new DropSizeFineScanDialog(scheduler, std::move(options), parent));
    const int result = co_await widgets::openAndAwait(dialog);
    std::optional<DropSizeFineScanExportRequest> request;
    if (dialog) {
        if (result == QDialog::Accepted) {
            request = dialog->request();
        }
        // The request has been copied out by now. Deletion is deferred to the event loop, since
        // this coroutine may have been resumed from within one of the dialog's own signals.
        dialog->deleteLater();
    }
    co_return request;
}

QCoro::Task<void> openDropSizeFineScanDialog(QWidget* context, DropSizeFineScanServices services) {
    const QPointer<QWidget> screen(context);
    // The steps capture the scheduler and the engine wrapper by reference, so both have to outlive
    // the whole flow; the screen is captured weakly and may go at any time.
    core::Scheduler& scheduler = services.scheduler;
    ffi::RipFfiWrapper& ffi = services.appState.ffi();
    DropSizeFineScanSteps steps;
    steps.readOptions = [&ffi] { return ffi.dropSizeFineScanOptions(); };
    steps.choose = [screen, &scheduler](records::NativeDropSizeFineScanOptions options) {
        return chooseDropSizeFineScan(screen, scheduler, std::move(options));
    };
    steps.exportScan = [&ffi](const DropSizeFineScanExportRequest& request) {
        return ffi.exportDropSizeFineScanAndImport(request);
    };
    steps.importPath = services.importPath;
    steps.showFailure = [screen, &scheduler](const QString& message) {
        // A failure that arrives after the screen has closed is dropped, as there is no window
        // left to show it in.
        if (screen) {
            widgets::SnackBarHost::install(screen->window(), scheduler)
                .show(message, widgets::SnackBarKind::failure);
        }
    };
    // Lets the flow find out between steps whether the screen still exists, since it can close
    // while a step is awaited.
    steps.mounted = [screen] { return !screen.isNull(); };
    co_await runDropSizeFineScan(std::move(steps));
}

}  // namespace vesk::workspace
