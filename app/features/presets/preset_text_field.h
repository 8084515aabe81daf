// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QWidget>

class QLineEdit;

namespace vesk::presets {

// An outlined text field with a floating label that hands over its whole text on every
// keystroke. A value given later replaces the text only when it differs from it, the caret
// then at its end, so the operator's own typing keeps its caret and selection.
class PresetTextField : public QWidget {
    Q_OBJECT

public:
    PresetTextField(const QString& objectName, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setValue(const QString& value);
    void setOnChanged(std::function<void(const QString&)> onChanged) {
        _onChanged = std::move(onChanged);
    }
    QString text() const;
    QLineEdit* editor() const { return _editor; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString _label;
    QLineEdit* _editor;
    std::function<void(const QString&)> _onChanged;
};

}  // namespace vesk::presets
