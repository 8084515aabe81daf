// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/maintenance/power_cleaning_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/app_strings.h"
#include "widgets/dialog_await.h"
#include "widgets/state_layer.h"
#include "widgets/theme.h"

namespace vesk::maintenance {

namespace {

// Asks the user to confirm a power cleaning in a modal-style warning and turns the answer into a
// bool. confirmPowerCleaning creates the dialog, waits for it to finish, and compares its result
// with Accepted. The constructor lays out a title, a scrolling text area and two buttons wired to
// reject and accept. Size and position are settled only in showEvent, from the parent window as it
// is at that moment. Text and buttons draw in white or in kBackground, so they rely on the dialog
// painting its own red plate.
constexpr int kPadding = 24;
const QColor kText = Qt::white;

// The dialog's own buttons: the theme's would be blue on red.
class WarningButton : public QPushButton {
public:
    // Auto-default is off so that QDialog does not pick one of these buttons as the one Enter
    // presses. WA_Hover makes Qt repaint on entering and leaving, which the state layer in
    // paintEvent needs.
    WarningButton(const QString& name, const QString& text, bool filled, QWidget* parent)
        : QPushButton(text, parent), _filled(filled) {
        setObjectName(name);
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFont(widgets::Theme::font(widgets::TextStyle::labelLarge));
    }

    QSize sizeHint() const override {
        // The filled pill gets 24 pixels of padding a side, the plain one 12, and neither goes
        // below 64. A text 50 wide gives 98 filled and 74 plain; one 30 wide gives 54 plain,
        // raised to 64.
        return {std::max(64, fontMetrics().horizontalAdvance(text()) + (_filled ? 48 : 24)), 40};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps antialiased edges inside the widget: at 40 pixels high the
        // box is 39 and its corner radius 19.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
        if (_filled) {
            painter.fillPath(shape, kText);
        }
        // The layer takes the text's colour, red on the white pill and white on the bare plate, so
        // it shows on both.
        widgets::StateLayer::paint(painter, shape,
                                   _filled ? QColor(PowerCleaningDialog::kBackground) : kText,
                                   widgets::StateLayer::of(*this, true));
        // A white ring on the red plate, a red one inside it on the white pill: the faint state
        // layer alone leaves it unclear which button Space presses.
        if (hasFocus()) {
            widgets::StateLayer::paintFocusRing(painter, box, box.height() / 2, kText,
                                                QColor(PowerCleaningDialog::kBackground));
        }
        painter.setPen(_filled ? QColor(PowerCleaningDialog::kBackground) : kText);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool _filled;
};

QLabel* whiteText(const QString& name, const QString& text, widgets::TextStyle style,
                  QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Plain text keeps QLabel from reading markup into a translation that contains angle brackets.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(widgets::Theme::font(style));
    // Only this label's palette copy changes; without it the theme's text colour would stand on
    // the red.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kText);
    label->setPalette(palette);
    return label;
}

}  // namespace

// The dialog is parented to the top-level window, not to the widget passed in, because showEvent
// centres on the parent's geometry, which is in screen coordinates only for a window. A null
// parent is allowed.
PowerCleaningDialog::PowerCleaningDialog(QWidget* parent)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("power-cleaning-confirmation"));
    const l10n::AppStrings texts = l10n::AppStrings::current();
    setWindowTitle(texts.maintenanceWarningTitle());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(16);
    column->addWidget(whiteText(QStringLiteral("power-cleaning-title"),
                                texts.maintenanceWarningTitle(), widgets::TextStyle::headlineSmall,
                                this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("power-cleaning-content"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* words = new QVBoxLayout(content);
    // The 8 pixels on the right keep the words off the vertical scroll bar.
    words->setContentsMargins(0, 0, 8, 0);
    words->setSpacing(12);
    QLabel* warning =
        whiteText(QStringLiteral("power-cleaning-damage-warning"),
                  texts.powerCleaningDamageWarning(), widgets::TextStyle::bodyLarge, content);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    words->addWidget(warning);
    words->addWidget(whiteText(QStringLiteral("power-cleaning-guidance"),
                               texts.powerCleaningGuidance(), widgets::TextStyle::bodyMedium,
                               content));
    words->addStretch(1);
    scroll->setWidget(content);
    // This has to follow setWidget, which turns the content's background filling on. With it or
    // the viewport's filling left on, a palette-coloured block would cover the red plate.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFixedWidth(kContentWidth);
    // The stretch gives the text area all spare height, so in a low window the words scroll while
    // title and buttons stay visible.
    column->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto* cancel =
        new WarningButton(QStringLiteral("cancel-power-cleaning"), texts.cancel(), false, this);
    auto* clean = new WarningButton(QStringLiteral("confirm-power-cleaning"),
                                    texts.maintenanceCleanConfirm(), true, this);
    actions->addWidget(cancel);
    actions->addWidget(clean);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(clean, &QPushButton::clicked, this, &QDialog::accept);
}

void PowerCleaningDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(kBackground));
}

// As tall as the window leaves room for, up to what the text needs.
void PowerCleaningDialog::showEvent(QShowEvent* event) {
    // 520 of content and 24 of padding on each side make 568.
    const int width = kContentWidth + 2 * kPadding;
    int height = 640;
    if (QWidget* window = parentWidget()) {
        // Leaves 24 pixels above and below within the limits: a window 600 high gives 552, one of
        // 1000 gives 640, and one of 250 gives 240 instead of 202.
        height = std::clamp(window->height() - 48, 240, 640);
        const QRect area = window->geometry();
        // Setting the geometry before the base call marks the dialog as moved, so QDialog keeps
        // this place. Without a parent only the size is set and QDialog chooses the position.
        setGeometry(QRect(area.center() - QPoint(width / 2, height / 2), QSize(width, height)));
    } else {
        resize(width, height);
    }
    QDialog::showEvent(event);
}

QCoro::Task<bool> confirmPowerCleaning(QWidget* parent) {
    // The pointer is guarded because the parent window may be destroyed during the wait and take
    // the dialog with it. The result is a separate int, so the answer can be read even then.
    const QPointer<PowerCleaningDialog> dialog(new PowerCleaningDialog(parent));
    const int result = co_await widgets::openAndAwait(dialog);
    if (dialog) {
        dialog->deleteLater();
    }
    co_return result == QDialog::Accepted;
}

}  // namespace vesk::maintenance
