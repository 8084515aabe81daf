// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <optional>

#include <QWidget>

class QLineEdit;

namespace vesk::widgets {

// A numeric text field with a floating label that commits its value only when editing ends
// (Return or leaving the field) and only when the operator actually edited the text, so
// visiting a field never rewrites a stored value with its rounded text. Any text may be typed:
// text that is no finite number is put back, a number out of range is clamped. The caller owns
// the value and passes it in again whenever its model changes.
class PanelNumberField : public QWidget {
    Q_OBJECT

public:
    struct Arguments {
        QString label;
        double value = 0;
        double min = 0;
        double max = 0;
        int decimals = 0;  // 0..20 digits after the point in the text
        bool enabled = true;
    };

    PanelNumberField(const QString& objectName, const Arguments& arguments,
                     QWidget* parent = nullptr);

    // The caller's current arguments. A value other than the one last committed replaces the
    // text; while the field has the focus the operator's typing is kept and the value shows
    // once they leave without an edit. Calls nothing back.
    void setArguments(const Arguments& arguments);
    const Arguments& arguments() const { return _arguments; }

    // Told an accepted value that differs from the caller's; used without onValidatedChange.
    void setOnChanged(std::function<void(double)> onChanged) { _onChanged = std::move(onChanged); }
    // Told an accepted value that differs from the caller's; anything but true refuses it.
    void setOnValidatedChange(std::function<bool(double)> onValidatedChange) {
        _onValidatedChange = std::move(onValidatedChange);
    }
    // Called after a new value has been accepted.
    void setOnCommitted(std::function<void()> onCommitted) {
        _onCommitted = std::move(onCommitted);
    }
    // Called after a typed value out of range was taken at the nearest bound.
    void setOnClamped(std::function<void()> onClamped) { _onClamped = std::move(onClamped); }

    QString text() const;
    QLineEdit* editor() const { return _editor; }
    double lastCommittedValue() const { return _lastCommittedValue; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void commit();
    void showValue(double value);
    void restoreLastValidText();
    QString format(double value) const;

    Arguments _arguments;
    double _lastCommittedValue;
    bool _edited = false;
    // A value the caller passed while the operator was in the field, shown once they leave.
    std::optional<double> _passedWhileFocused;
    QLineEdit* _editor;
    std::function<void(double)> _onChanged;
    std::function<bool(double)> _onValidatedChange;
    std::function<void()> _onCommitted;
    std::function<void()> _onClamped;
};

}  // namespace vesk::widgets
