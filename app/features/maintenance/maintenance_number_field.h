// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QWidget>

class QLineEdit;

namespace vesk::widgets {
class ThemedLabel;
}

namespace vesk::maintenance {

// A labelled number field that commits on Return or when it loses focus: a text that is no
// finite number brings the last valid value back, a number is clamped into the range, and only
// a real change reaches the caller, who may refuse it (the field then shows the caller's value
// again). The caller passes its value in with setValue() whenever it changes.
class MaintenanceNumberField : public QWidget {
    Q_OBJECT

public:
    // Answers whether the value is taken.
    using Validated = std::function<bool(double)>;

    MaintenanceNumberField(const QString& objectName, int decimals, Validated onValidatedChange,
                           QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setRange(double min, double max);
    // Ignored while the field has focus, so typing is never overwritten.
    void setValue(double value);
    double value() const noexcept { return _value; }
    QLineEdit* edit() const noexcept { return _edit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commit();
    void showValue(double value);

    widgets::ThemedLabel* _label;
    QLineEdit* _edit;
    int _decimals;
    Validated _onValidatedChange;
    double _min = 0;
    double _max = 0;
    double _value = 0;          // the caller's
    double _lastCommitted = 0;  // the last value the field took or was given
};

}  // namespace vesk::maintenance
