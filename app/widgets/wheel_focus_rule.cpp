// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/wheel_focus_rule.h"

#include <QAbstractScrollArea>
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

bool insideScrollArea(const QWidget* control) {
    for (const QWidget* widget = control->parentWidget(); widget != nullptr;
         widget = widget->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(widget) != nullptr) {
            return true;
        }
        if (widget->isWindow()) {
            break;
        }
    }
    return false;
}

// Whether the rule hands a wheel event on from `receiver` to the area around it.
bool passesWheelOn(const QObject* receiver) {
    const QWidget* control = valueControl(receiver);
    return control != nullptr && !control->hasFocus() && insideScrollArea(control);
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
                widget->focusPolicy() == Qt::WheelFocus && insideScrollArea(widget)) {
                widget->setFocusPolicy(Qt::StrongFocus);
            }
        }
        if (event->type() == QEvent::Wheel && passesWheelOn(watched)) {
            // Ignored and filtered: the application offers it to the parents, up to the area.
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
