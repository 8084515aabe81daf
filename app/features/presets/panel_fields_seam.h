// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// Minimal panel fields with the UI kit's field interface, so the forms build before the kit's
// own fields are in; replaced by widgets/panel_*_field.h and widgets/display_units.h.

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "records/option_item.h"

// Declares a unit converter, a painter for outlined frames and three input fields that share one
// pattern. An owner fills a field's Arguments struct, passes it in whole through setArguments(),
// and receives user changes through the single callback set by setOnChanged(). The fields keep a
// copy of the arguments and work from it, so an owner changes a field by passing a new struct.
class QLabel;
class QLineEdit;
class QPainter;
class QSlider;

namespace vesk::core {
class Scheduler;
}

namespace vesk::widgets {

// Converts areas between stored square millimetres and the unit shown; stored values stay metric
// whatever the display.
class DisplayUnits {
public:
    static constexpr double mmPerInch = 25.4;
    // A foot is 12 inches, so this is 144 * 25.4 * 25.4.
    static constexpr double mm2PerFt2 = 92903.04;

    // Only the exact text "imperial" switches; anything else, an empty string included, counts as
    // metric.
    explicit DisplayUnits(QStringView unitSystem) : _imperial(unitSystem == u"imperial") {}
    bool isImperial() const { return _imperial; }
    // In imperial, 929030.4 becomes 10 square feet; in metric the number passes through unchanged.
    double areaToDisplay(double mm2) const { return _imperial ? mm2 / mm2PerFt2 : mm2; }
    double areaFromDisplay(double shown) const { return _imperial ? shown * mm2PerFt2 : shown; }

private:
    bool _imperial;
};

// One frame's look, filled in for a single paint() call and then thrown away; it holds no widget
// state.
struct PanelFieldFrame {
    static constexpr int labelOverhang = 7;
    static constexpr int boxHeight = 40;
    static constexpr int paddingX = 12;

    QString label;
    bool floated = true;
    bool focused = false;
    bool hovered = false;
    bool enabled = true;

    // Starts 7 pixels down, so that the label centred on the top edge has room above it inside the
    // widget.
    static QRect box(int width) { return {0, labelOverhang, width, boxHeight}; }
    void paint(QPainter& painter, const QRect& box) const;
};

class PanelNumberField : public QWidget {
    Q_OBJECT

public:
    // The bounds both default to 0, so a caller has to set a range for the field to be of use.
    struct Arguments {
        QString label;
        double value = 0;
        double min = 0;
        double max = 0;
        int decimals = 0;
        bool enabled = true;
    };

    PanelNumberField(const QString& objectName, const Arguments& arguments,
                     QWidget* parent = nullptr);

    void setArguments(const Arguments& arguments);
    const Arguments& arguments() const { return _arguments; }
    // Replaces any earlier callback; there is one listener, not a list.
    void setOnChanged(std::function<void(double)> onChanged) { _onChanged = std::move(onChanged); }
    QString text() const;
    QLineEdit* editor() const { return _editor; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void commit();
    QString format(double value) const;

    Arguments _arguments;
    // What the editor returns to when the typed text cannot be read as a number.
    double _lastCommittedValue;
    // True from the user's first keystroke until the next commit.
    bool _edited = false;
    // The latest value the owner passed while the editor had focus; empty when none is waiting.
    std::optional<double> _passedWhileFocused;
    QLineEdit* _editor;
    std::function<void(double)> _onChanged;
};

class PanelSliderField : public QWidget {
    Q_OBJECT

public:
    // divisions counts the equal intervals between min and max, so 4 gives five positions.
    // Anything below 1 is treated as 1.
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

    void setArguments(Arguments arguments);
    void setOnChanged(std::function<void(double)> onChanged) { _onChanged = std::move(onChanged); }
    double value() const;
    QSlider* slider() const { return _slider; }

private:
    double valueOf(int step) const;
    int stepOf(double value) const;
    void showText();

    Arguments _arguments;
    QSlider* _slider;
    QLabel* _label;
    QLabel* _valueText;
    // Set while setArguments() moves the slider, so that its own moves are not reported as the
    // user's.
    bool _moving = false;
    std::function<void(double)> _onChanged;
};

class PanelDropdownField : public QAbstractButton {
    Q_OBJECT

public:
    struct Arguments {
        QString label;
        QString value;
        QList<records::OptionItem> items;
        bool enabled = true;
    };

    PanelDropdownField(const QString& objectName, core::Scheduler& scheduler, Arguments arguments,
                       QWidget* parent = nullptr);
    ~PanelDropdownField() override;

    void setArguments(Arguments arguments);
    const Arguments& arguments() const { return _arguments; }
    void setOnChanged(std::function<void(const QString&)> onChanged) {
        _onChanged = std::move(onChanged);
    }
    QString shownText() const;
    void toggleMenu();
    QWidget* menu() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(const QString& value);

    // Held by reference, so the scheduler must outlive the field.
    core::Scheduler& _scheduler;
    Arguments _arguments;
    // A guarded pointer, since the menu deletes itself on closing; it also serves as the test for
    // whether the menu is open.
    QPointer<QWidget> _menu;
    std::function<void(const QString&)> _onChanged;
};

}  // namespace vesk::widgets
