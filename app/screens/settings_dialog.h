// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QDialog>
#include <QStringList>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;

namespace vesk::widgets {
class Button;
}

namespace vesk::screens {

// The three general preferences, as the engine stores them.
struct GeneralSettings {
    QString theme;        // "system", "light" or "dark"
    QString languageTag;  // "system", "zh-CN", "en", ...
    QString unitSystem;   // "metric" or "imperial"

    bool operator==(const GeneralSettings&) const = default;
};

// A row of exclusive choices, one of which is always selected.
class SegmentedChoice : public QWidget {
    Q_OBJECT

public:
    // The choices' object names are "<objectName>-<value>".
    SegmentedChoice(const QString& objectName, const QStringList& values,
                    QWidget* parent = nullptr);

    void setLabels(const QStringList& labels);
    // Selects without emitting chosen().
    void setValue(const QString& value);
    QString value() const;
    QAbstractButton* button(const QString& value) const;

signals:
    // The operator chose the value.
    void chosen(const QString& value);

private:
    QStringList _values;
    QButtonGroup* _group;
};

// "Settings": appearance, language and unit, each applied as soon as it is chosen; "Close"
// closes it, as do Escape and the window's close request.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    struct Binding {
        std::function<GeneralSettings()> read;
        std::function<void(const QString&)> setTheme;
        std::function<void(const QString&)> setLanguageTag;
        std::function<void(const QString&)> setUnitSystem;
        // In the order the drop-down lists them.
        QStringList languageTags;
    };

    static constexpr int kContentWidth = 520;

    SettingsDialog(QWidget* parent, Binding binding);

    // Reads the settings again and shows them when they changed.
    void refresh();
    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Binding _binding;
    GeneralSettings _shown;
    QLabel* _title;
    QLabel* _appearance;
    QLabel* _language;
    QLabel* _unit;
    SegmentedChoice* _theme;
    QComboBox* _languageTag;
    SegmentedChoice* _unitSystem;
    widgets::Button* _close;
};

}  // namespace vesk::screens
