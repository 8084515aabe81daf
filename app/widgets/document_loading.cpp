// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/document_loading.h"

#include <QApplication>
#include <QEvent>
#include <QMoveEvent>
#include <QVBoxLayout>

#include "widgets/dialog_surface.h"
#include "widgets/input_barrier.h"
#include "widgets/progress_spinner.h"

namespace vesk::widgets {

namespace {

int loadingCount = 0;

// Where the window's activation goes while documents load: to a modal dialog opened meanwhile
// (the unsaved-changes prompt of a close, its save dialog), which must stay above every spinner,
// else to the spinner.
QWidget* activationTarget(QDialog* spinner) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal->isVisible() ? modal : spinner;
}

void handActivationTo(QWidget* target) {
    target->raise();
    target->activateWindow();
}

// Covers the dialog's parent window while the dialog is up: pointer and key input go nowhere,
// and the window hands its activation back to the dialog. Shortcuts are left to their owners
// (the shell refuses its own while a document loads; a quit goes on), and the window's close
// request reaches the window.
class DocumentLoadingBarrier final : public QWidget {
public:
    DocumentLoadingBarrier(QDialog* dialog, QWidget* window)
        : QWidget(window), _dialog(dialog), _previousFocus(window->focusWidget()) {
        setObjectName(QStringLiteral("document-loading-barrier"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(window->rect());
        window->installEventFilter(this);
        raise();
        show();
        setFocus(Qt::OtherFocusReason);
    }

    ~DocumentLoadingBarrier() override {
        if (_previousFocus && !_previousFocus->window()->isHidden()) {
            _previousFocus->setFocus(Qt::OtherFocusReason);
        }
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            return QWidget::event(event);
        }
        return swallowInput(event, BarredInput::pointerAndKeys) || QWidget::event(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget()) {
            if (event->type() == QEvent::Resize) {
                setGeometry(parentWidget()->rect());
            } else if (event->type() == QEvent::Move && _dialog) {
                // The spinner is a window of its own and stays over the window as it moves.
                const auto* move = static_cast<QMoveEvent*>(event);
                _dialog->move(_dialog->pos() + move->pos() - move->oldPos());
            } else if (event->type() == QEvent::WindowActivate && _dialog && _dialog->isVisible()) {
                handActivationTo(activationTarget(_dialog));
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QPointer<QDialog> _dialog;
    QPointer<QWidget> _previousFocus;
};

}  // namespace

DocumentLoadingDialog::DocumentLoadingDialog(core::Scheduler& scheduler, QWidget* parent)
    // Transparent for input: the barrier takes the window's input, and a spinner the window
    // system stacks over a later dialog must not take that dialog's clicks.
    : QDialog(parent ? parent->window() : nullptr,
              Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTransparentForInput) {
    setObjectName(QStringLiteral("document-loading-dialog"));
    setWindowModality(Qt::NonModal);
    setFixedSize(96, 96);
    auto* spinner = new ProgressSpinner(scheduler, this);
    spinner->setFixedSize(32, 32);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
}

void DocumentLoadingDialog::finish() {
    done(QDialog::Accepted);
}

bool DocumentLoadingDialog::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        if (QWidget* target = activationTarget(this); target != this) {
            handActivationTo(target);
        }
    }
    return QDialog::event(event);
}

void DocumentLoadingDialog::paintEvent(QPaintEvent*) {
    paintDialogSurface(*this);
}

DocumentLoading::DocumentLoading(core::Scheduler& scheduler, QWidget* parent)
    : _dialog(new DocumentLoadingDialog(scheduler, parent)) {
    ++loadingCount;
    if (QWidget* window = _dialog->parentWidget()) {
        _barrier = new DocumentLoadingBarrier(_dialog, window);
    }
    _dialog->show();
}

DocumentLoading::~DocumentLoading() {
    --loadingCount;
    if (_dialog) {
        _dialog->finish();
        _dialog->deleteLater();
    }
    delete _barrier;
}

bool DocumentLoading::active() {
    return loadingCount > 0;
}

}  // namespace vesk::widgets
