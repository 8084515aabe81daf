// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QAbstractSlider>
#include <QWidget>

class QLabel;

namespace vesk::widgets {

// The track and thumb of a panel slider: a press jumps to the pointer and drags from there.
class PanelSlider : public QAbstractSlider {
    Q_OBJECT

public:
    explicit PanelSlider(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int valueAt(double x) const;
    QRectF track() const;
};

// A labelled slider over min..max in `divisions` equal steps with the formatted value at its
// right. While the operator drags, only the shown value moves; the caller is told the final
// value once, when the drag or tap ends (or a key moves it).
class PanelSliderField : public QWidget {
    Q_OBJECT

public:
    struct Arguments {
        QString label;
        double value = 0;
        double min = 0;
        double max = 1;
        int divisions = 1;
        std::function<QString(double)> formatter;
        bool enabled = true;
    };

    PanelSliderField(const QString& objectName, Arguments arguments, QWidget* parent = nullptr);

    // The caller's current arguments; a new value moves the thumb unless a drag is in progress.
    void setArguments(Arguments arguments);

    void setOnChanged(std::function<void(double)> onChanged) { _onChanged = std::move(onChanged); }
    void setOnChangeEnd(std::function<void(double)> onChangeEnd) {
        _onChangeEnd = std::move(onChangeEnd);
    }

    // The position shown.
    double value() const { return _value; }
    bool isDragging() const;
    PanelSlider* slider() const { return _slider; }

private:
    double valueOf(int step) const;
    int stepOf(double value) const;
    void show(double value);
    void complete();

    Arguments _arguments;
    double _value;
    PanelSlider* _slider;
    QLabel* _label;
    QLabel* _valueText;
    bool _moving = false;  // the slider is being set from here, not by the operator
    std::function<void(double)> _onChanged;
    std::function<void(double)> _onChangeEnd;
};

}  // namespace vesk::widgets
