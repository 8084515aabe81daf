// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/choice_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "widgets/button.h"
#include "widgets/dialog_await.h"
#include "widgets/dialog_barrier.h"
#include "widgets/dialog_surface.h"
#include "widgets/theme.h"

namespace vesk::widgets {

namespace {

// Asks a question with a row of choice buttons and reports which was pressed. The constructor
// builds the layout from the request, and a press stores its index in _chosen before accepting. A
// dismissal leaves _chosen empty, which is how the awaiting runChoiceDialog() tells the two
// endings apart. Whatever changes the layout has to call fitToContent() again, because the
// dialog's size is fixed.
constexpr int padding = 24;
constexpr int narrowest = 280;
constexpr int preferredWidth = 400;

QLabel* makeLabel(const QString& objectName, const QString& text, TextStyle style,
                  QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Markup in a title or message is shown literally instead of being interpreted as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Theme::font(style));
    return label;
}

}  // namespace

ChoiceDialog::ChoiceDialog(QWidget* parent, const ChoiceRequest& request,
                           const std::vector<DialogChoice>& choices)
    : QDialog(parent ? parent->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , _policy(request.policy) {
    setObjectName(request.objectName.isEmpty() ? QStringLiteral("choice-dialog")
                                               : request.objectName);
    setWindowTitle(request.title);
    setAccessibleName(request.title);

    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(padding, padding, padding, padding);
    _layout->setSpacing(0);

    auto* title =
        makeLabel(QStringLiteral("dialog-title"), request.title, TextStyle::headlineSmall, this);
    _layout->addWidget(title);
    if (!request.message.isEmpty()) {
        _layout->addSpacing(16);
        _layout->addWidget(makeLabel(QStringLiteral("dialog-message"), request.message,
                                     TextStyle::bodyMedium, this));
    }
    // Content goes here, ahead of the spacer above the buttons: index 1 with a title alone, 3 with
    // a title, gap and message.
    _contentIndex = _layout->count();
    _layout->addSpacing(padding);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const DialogChoice& choice = choices[i];
        // The fallback name counts from zero, so the second button of a dialog with the default
        // name is "choice-dialog-choice-1".
        const QString name = choice.objectName.isEmpty()
                                 ? QStringLiteral("%1-choice-%2").arg(objectName()).arg(i)
                                 : choice.objectName;
        const bool filled = choice.emphasis != ChoiceEmphasis::text;
        auto* button =
            new Button(name, filled ? ButtonStyle::filled : ButtonStyle::text, choice.text, this);
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
        // a destructive one.
        button->setAutoDefault(false);
        button->setDefault(choice.emphasis == ChoiceEmphasis::filled);
        connect(button, &QPushButton::clicked, this, [this, index = static_cast<int>(i)] {
            _chosen = index;
            accept();
        });
        actions->addWidget(button);
    }
    _layout->addLayout(actions);

    // The mark has to be set before opening, since openAndAwait() reads it to decide how to show
    // the dialog.
    if (_policy == DismissPolicy::outsideClick) {
        closeOnOutsideClick(this);
    }
    applyColors();
    fitToContent();
}

void ChoiceDialog::setContent(QWidget* content) {
    content->setParent(this);
    // From index 3 the gap lands at 3 and the content at 4; the index moves to 5, so further
    // content follows in call order, still above the buttons.
    _layout->insertSpacing(_contentIndex, 16);
    _layout->insertWidget(_contentIndex + 1, content);
    _contentIndex += 2;
    fitToContent();
}

// The qualified call skips the override and its forced check; the flag lets through a reject()
// that reaches the override while the dialog closes.
void ChoiceDialog::dismiss() {
    _dismissing = true;
    QDialog::reject();
    _dismissing = false;
}

// Escape, the close request and an outside click all arrive here, so returning early keeps a
// forced dialog open.
void ChoiceDialog::reject() {
    if (_policy == DismissPolicy::forced && !_dismissing) {
        return;
    }
    _chosen.reset();
    QDialog::reject();
}

void ChoiceDialog::paintEvent(QPaintEvent*) {
    paintDialogSurface(*this);
}

void ChoiceDialog::changeEvent(QEvent* event) {
    // The labels carry palettes of their own and would keep the old colours. Recolouring them does
    // not change the dialog's palette, so this does not recurse.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QDialog::changeEvent(event);
}

void ChoiceDialog::applyColors() {
    const Theme& theme = Theme::current();
    const auto paint = [](QWidget* widget, const QColor& color) {
        // There is no message label when the request's message is empty.
        if (widget) {
            QPalette palette = widget->palette();
            palette.setColor(QPalette::WindowText, color);
            widget->setPalette(palette);
        }
    };
    paint(findChild<QLabel*>(QStringLiteral("dialog-title"), Qt::FindDirectChildrenOnly),
          theme.color(ColorRole::onSurface));
    paint(findChild<QLabel*>(QStringLiteral("dialog-message"), Qt::FindDirectChildrenOnly),
          theme.color(ColorRole::onSurfaceVariant));
}

// Word-wrapped labels need a width before they know their height: the dialog takes the width
// its buttons or content ask for, at least the preferred one, and the height that width gives.
void ChoiceDialog::fitToContent() {
    int wanted = preferredWidth;
    for (int i = 0; i < _layout->count(); ++i) {
        QLayoutItem* item = _layout->itemAt(i);
        // Spacers and the button row have no widget, so they count as not wrapping and are
        // measured: a row 500 wide gives 500 + 2 * 24 = 548.
        const bool wraps = qobject_cast<QLabel*>(item->widget()) != nullptr;
        if (!wraps) {
            wanted = std::max(wanted, item->sizeHint().width() + 2 * padding);
        }
    }
    // Text alone never widens the dialog past the usual bound; content of the caller's may.
    const int width = std::max(narrowest, wanted);
    setFixedWidth(width);
    setFixedHeight(_layout->totalHeightForWidth(width));
}

QCoro::Task<std::optional<int>> runChoiceDialog(ChoiceDialog* dialog) {
    // The parent window may delete the dialog during the wait; a null dialog also ends up at the
    // empty answer.
    QPointer<ChoiceDialog> guard(dialog);
    co_await openAndAwait(dialog);
    if (!guard) {
        co_return std::nullopt;
    }
    const std::optional<int> chosen = guard->chosenIndex();
    guard->deleteLater();
    co_return chosen;
}

}  // namespace vesk::widgets
