// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/wheel_focus_rule.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

namespace vesk::widgets {

namespace {

// The value control the receiver is, or belongs to (a spin box's line edit), else null.
const QWidget* valueControl(const QObject* receiver) {
    for (const QObject* object = receiver; object != nullptr; object = object->parent()) {
        const auto* widget = qobject_cast<const QWidget*>(object);
        if (widget == nullptr) {
            return nullptr;
        }
        if (qobject_cast<const QScrollBar*>(widget) != nullptr) {
            return nullptr;
        }
        if (qobject_cast<const QAbstractSlider*>(widget) != nullptr ||
            qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
            qobject_cast<const QComboBox*>(widget) != nullptr) {
            return widget;
        }
        if (widget->isWindow()) {
            return nullptr;
        }
    }
    return nullptr;
}

// Whether the rule hands a wheel event on from `receiver` to the widgets around it.
bool passesWheelOn(const QObject* receiver) {
    const QWidget* control = valueControl(receiver);
    return control != nullptr && !control->hasFocus();
}

class WheelFocusRule final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The application hands the focus to a control that takes it by the wheel before any
        // filter sees the wheel, so such a control would take the focus and the value at once.
        if (event->type() == QEvent::Show) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && valueControl(widget) == widget &&
                widget->focusPolicy() == Qt::WheelFocus) {
                widget->setFocusPolicy(Qt::StrongFocus);
            }
        }
        if (event->type() == QEvent::Wheel && passesWheelOn(watched)) {
            // Ignored and filtered: the application offers it to the parents, up to a scrolling
            // area when there is one.
            event->ignore();
            return true;
        }
        return false;
    }
};

}  // namespace

void installWheelFocusRule(QCoreApplication& application) {
    const QString name = QStringLiteral("vesk-wheel-focus-rule");
    if (application.findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) {
        return;
    }
    auto* rule = new WheelFocusRule(&application);
    rule->setObjectName(name);
    application.installEventFilter(rule);
}

}  // namespace vesk::widgets
