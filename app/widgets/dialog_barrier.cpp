// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/dialog_barrier.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>

#include "widgets/document_loading.h"
#include "widgets/input_barrier.h"

namespace vesk::widgets {

namespace {

const char* const kOutsideClickProperty = "vesk_closes_on_outside_click";

class OutsideClickBarrier final : public QWidget {
public:
    OutsideClickBarrier(QDialog* dialog, QWidget* window)
        : QWidget(window), _dialog(dialog), _window(window), _previousFocus(window->focusWidget()) {
        setObjectName(QStringLiteral("dialog-outside-barrier"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(window->rect());
        window->installEventFilter(this);
        dialog->installEventFilter(this);
        raise();
        show();
        setFocus(Qt::OtherFocusReason);
    }

    ~OutsideClickBarrier() override {
        // The window may delete the dialog after this barrier, and a filter must not outlive it.
        if (_dialog) {
            _dialog->removeEventFilter(this);
        }
        if (_window) {
            _window->removeEventFilter(this);
        }
    }

protected:
    bool event(QEvent* event) override {
        if (!swallowInput(event, BarredInput::pointerAndKeys)) {
            return QWidget::event(event);
        }
        if (event->type() == QEvent::MouseButtonPress && _dialog && _dialog->isVisible()) {
            _dialog->reject();
        }
        return true;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _window) {
            switch (event->type()) {
                case QEvent::Resize:
                    setGeometry(_window->rect());
                    break;
                case QEvent::Close:
                    // Only the window system's request; the application may still close it.
                    if (event->spontaneous()) {
                        event->ignore();
                        return true;
                    }
                    break;
                case QEvent::WindowActivate:
                    if (_dialog && _dialog->isVisible()) {
                        _dialog->activateWindow();
                    }
                    break;
                default:
                    break;
            }
        } else if (watched == _dialog && event->type() == QEvent::Hide) {
            lift();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void lift() {
        if (_lifted) {
            return;
        }
        _lifted = true;
        if (_window) {
            _window->removeEventFilter(this);
        }
        hide();
        if (_previousFocus) {
            _previousFocus->setFocus(Qt::OtherFocusReason);
        }
        // Not at once: the press that closed the dialog is still being delivered to it.
        deleteLater();
    }

    QPointer<QDialog> _dialog;
    QPointer<QWidget> _window;
    QPointer<QWidget> _previousFocus;
    bool _lifted = false;
};

}  // namespace

void closeOnOutsideClick(QDialog* dialog) {
    dialog->setProperty(kOutsideClickProperty, true);
}

bool closesOnOutsideClick(const QDialog* dialog) {
    return dialog->property(kOutsideClickProperty).toBool();
}

void showWithOutsideClickBarrier(QDialog* dialog) {
    QWidget* window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    // Over a modal dialog or the loading spinner already up (that of a close, say) it is modal
    // itself, and an outside click does nothing.
    if (window == nullptr || !window->isVisible() || QApplication::activeModalWidget() != nullptr ||
        DocumentLoading::active()) {
        dialog->open();
        return;
    }
    dialog->setWindowModality(Qt::NonModal);
    dialog->setResult(0);
    auto* barrier = new OutsideClickBarrier(dialog, window);
    QObject::connect(dialog, &QObject::destroyed, barrier, &QObject::deleteLater);
    dialog->show();
}

}  // namespace vesk::widgets
