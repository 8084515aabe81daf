// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/about/about_dialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "core/task.h"
#include "features/about/open_source_licenses_page.h"
#include "features/updates/logic/update_service.h"
#include "features/updates/update_prompt.h"
#include "l10n/app_strings.h"
#include "widgets/button.h"
#include "widgets/dialog_await.h"
#include "widgets/dialog_surface.h"
#include "widgets/text_label.h"
#include "widgets/theme.h"

namespace vesk::about {

namespace {

using widgets::ColorRole;
using widgets::TextStyle;

// Builds and runs the About dialog. The constructor creates the widgets, mostly without text, and
// lays them out; applyColors() and retranslate() then fill in colours and texts, and can run again
// when the palette or the language changes. Presses on the logo reach logoTapped() through an
// event filter; when the click sequence is complete, it sets a flag and closes the dialog.
// showAboutDialog() waits for the close, reads that flag and then runs the caller's callback.
constexpr int kPadding = 24;
constexpr int kLogoSize = 64;
constexpr int kLabelColumn = 88;
constexpr int kLabelGap = 8;

QLabel* makeLabel(QWidget* parent, const QString& objectName, TextStyle style) {
    QLabel* label = widgets::makeTextLabel(parent, objectName, style);
    // Wrapping lets long translations grow downwards, as the dialog's width is fixed.
    label->setWordWrap(true);
    return label;
}

}  // namespace

// Given a parent, the dialog belongs to the parent's top-level window and is destroyed along with
// it. The scheduler and the prompt are kept as references and must outlive the dialog.
AboutDialog::AboutDialog(core::Scheduler& scheduler, updates::UpdatePrompt& prompt, QWidget* parent)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , _scheduler(scheduler)
    , _prompt(prompt)
    , _taps(scheduler) {
    setObjectName(QStringLiteral("about-dialog"));

    _title = makeLabel(this, QStringLiteral("about-title"), TextStyle::headlineSmall);
    _logo = new QLabel(this);
    _logo->setObjectName(QStringLiteral("about_logo"));
    _logo->setFixedSize(kLogoSize, kLogoSize);
    const QPixmap icon(QStringLiteral(":/assets/images/app-icon.png"));
    // Scaled to physical pixels for a sharp image: at a device pixel ratio of 2 the pixmap is 128
    // pixels wide. setScaledContents() then fits it into the 64 logical pixels of the label, which
    // would otherwise show only part of it.
    _logo->setPixmap(icon.scaled(kLogoSize * devicePixelRatio(), kLogoSize * devicePixelRatio(),
                                 Qt::KeepAspectRatio, Qt::SmoothTransformation));
    _logo->setScaledContents(true);
    // A QLabel has no clicked signal, so the dialog watches the logo's mouse events itself.
    _logo->installEventFilter(this);
    _name = makeLabel(this, QStringLiteral("about-product-name"), TextStyle::titleLarge);
    _description =
        makeLabel(this, QStringLiteral("about-product-description"), TextStyle::bodySmall);
    _divider = new QWidget(this);
    _divider->setObjectName(QStringLiteral("about-divider"));
    _divider->setFixedHeight(1);
    _divider->setAutoFillBackground(true);
    _versionLabel = makeLabel(this, QStringLiteral("about-version-label"), TextStyle::bodyMedium);
    _version = makeLabel(this, QStringLiteral("about-version"), TextStyle::bodyMedium);
    // Set once here, because the version does not depend on the language and retranslate() leaves
    // it alone.
    _version->setText(updates::UpdateService::currentApplicationVersion());
    _publisherLabel =
        makeLabel(this, QStringLiteral("about-publisher-label"), TextStyle::bodyMedium);
    _publisher = makeLabel(this, QStringLiteral("about-publisher"), TextStyle::bodyMedium);
    _notice = makeLabel(this, QStringLiteral("about-notice"), TextStyle::bodySmall);
    // The label column is 88 wide unless a language's label needs more; a label never wraps
    // or runs into its value.
    for (QLabel* label : {_versionLabel, _publisherLabel}) {
        // Undoes the wrapping that makeLabel() switched on.
        label->setWordWrap(false);
        label->setMinimumWidth(kLabelColumn);
        // The gap lies inside the label's width, so 80 of the 88 are left for text. This is why
        // the grid below has no horizontal spacing of its own.
        label->setContentsMargins(0, 0, kLabelGap, 0);
    }
    for (QLabel* label : {_version, _publisher}) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    using widgets::Button;
    using widgets::ButtonStyle;
    _checkForUpdates =
        new Button(QStringLiteral("about-check-updates"), ButtonStyle::text, QString(), this);
    _checkForUpdates->setGlyph(QStringLiteral("system_update"));
    _licenses = new Button(QStringLiteral("about-open-source-licenses"), ButtonStyle::text,
                           QString(), this);
    _licenses->setGlyph(QStringLiteral("description"));
    _close = new Button(QStringLiteral("about-close"), ButtonStyle::filled, QString(), this);
    // Makes Enter press Close.
    _close->setDefault(true);
    connect(_checkForUpdates, &QPushButton::clicked, this,
            [this] { core::spawn(_prompt.check(this, false)); });
    connect(_licenses, &QPushButton::clicked, this, &AboutDialog::openNotices);
    connect(_close, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The stretches above and below centre the two texts vertically beside the logo.
    texts->addStretch();
    texts->addWidget(_name);
    texts->addWidget(_description);
    texts->addStretch();
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    header->addWidget(_logo, 0, Qt::AlignTop);
    header->addLayout(texts, 1);

    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(0);
    rows->setVerticalSpacing(8);
    rows->addWidget(_versionLabel, 0, 0);
    rows->addWidget(_version, 0, 1);
    rows->addWidget(_publisherLabel, 1, 0);
    rows->addWidget(_publisher, 1, 1);
    // The value column takes up all the spare width, so the labels stay as narrow as they can.
    rows->setColumnStretch(1, 1);

    // The two actions one above the other, as wide labels run long in some languages; Close
    // last, at the end.
    auto* actions = new QVBoxLayout;
    actions->setSpacing(0);
    actions->addWidget(_checkForUpdates, 0, Qt::AlignLeft);
    actions->addWidget(_licenses, 0, Qt::AlignLeft);
    auto* closing = new QHBoxLayout;
    closing->addStretch();
    closing->addWidget(_close);
    actions->addSpacing(8);
    actions->addLayout(closing);

    // Passing this installs the layout on the dialog. retranslate() asks layout() for the height,
    // so it can only be called after this point.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);
    column->addWidget(_title);
    column->addSpacing(20);
    column->addLayout(header);
    column->addSpacing(16);
    column->addWidget(_divider);
    column->addSpacing(16);
    column->addLayout(rows);
    column->addSpacing(12);
    column->addWidget(_notice);
    column->addSpacing(16);
    column->addLayout(actions);

    applyColors();
    retranslate();
    setFixedWidth(kContentWidth + 2 * kPadding);
}

void AboutDialog::retranslate() {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    setWindowTitle(strings.aboutTitle());
    setAccessibleName(strings.aboutTitle());
    _title->setText(strings.aboutTitle());
    _logo->setAccessibleName(strings.productName());
    _name->setText(strings.productName());
    _description->setText(strings.productDescription());
    _versionLabel->setText(strings.licenseVersion());
    _publisherLabel->setText(strings.aboutPublisher());
    _publisher->setText(strings.publisherName());
    _notice->setText(strings.aboutCopyright());
    _checkForUpdates->setText(strings.checkForUpdates());
    _licenses->setText(strings.openSourceLicenses());
    _close->setText(strings.close());
    // Comes last because the height depends on how the new texts wrap. It is measured at the full
    // dialog width, 380 + 2 * 24 = 428, the same width that the constructor fixes.
    setFixedHeight(layout()->totalHeightForWidth(kContentWidth + 2 * kPadding));
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    // Of two quick presses the platform delivers the second as a double click: a tap too.
    if (watched == _logo &&
        (event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        logoTapped();
        // The press is consumed here; everything else, including other buttons and releases, goes
        // on to the base class.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AboutDialog::logoTapped() {
    if (_taps.registerClick() == AboutClickAction::triggerFineScan) {
        // Must be set before accept(), since closing lets showAboutDialog() continue and read it.
        _fineScan = true;
        accept();
    }
}

void AboutDialog::openNotices() {
    auto* page = new OpenSourceLicensesPage(_scheduler, this);
    // Each click creates a new page, so a closed one has to delete itself or it would stay until
    // the dialog goes.
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->open();
}

void AboutDialog::paintEvent(QPaintEvent*) {
    widgets::paintDialogSurface(*this);
}

void AboutDialog::changeEvent(QEvent* event) {
    // Colours are written into the child widgets, so they do not follow a new palette unless they
    // are applied again.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QDialog::changeEvent(event);
}

void AboutDialog::applyColors() {
    for (QLabel* label : {_title, _name, _version, _publisher}) {
        widgets::tintText(label, ColorRole::onSurface);
    }
    for (QLabel* label : {_description, _versionLabel, _publisherLabel, _notice}) {
        widgets::tintText(label, ColorRole::onSurfaceVariant);
    }
    QPalette line = _divider->palette();
    // The divider has no drawing of its own: its automatic background fill uses the Window role,
    // so changing that role colours the line.
    line.setColor(QPalette::Window, widgets::Theme::current().color(ColorRole::outlineVariant));
    _divider->setPalette(line);
}

QCoro::Task<void> showAboutDialog(QWidget* parent, core::Scheduler& scheduler,
                                  updates::UpdatePrompt& prompt, std::function<void()> onFineScan) {
    // The pointer turns null if the parent window is destroyed during the wait and takes the
    // dialog with it. In that case no fine scan is reported.
    QPointer<AboutDialog> dialog(new AboutDialog(scheduler, prompt, parent));
    co_await widgets::openAndAwait(dialog.data());
    // Copied out while the dialog is known to exist, so nothing after this needs it.
    const bool fineScan = dialog && dialog->fineScanRequested();
    if (dialog) {
        // Deferred to the event loop, as this coroutine may be resumed from within one of the
        // dialog's own signals.
        dialog->deleteLater();
    }
    // The callback was taken by value, so it lives in the coroutine across the wait. It may be
    // empty, and then the request is dropped.
    if (fineScan && onFineScan) {
        onFineScan();
    }
}

}  // namespace vesk::about
