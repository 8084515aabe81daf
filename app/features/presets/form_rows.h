// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include "widgets/theme.h"

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vesk::presets {

// A label in one colour role and text style of the theme, kept when the theme changes.
class RoleLabel : public QLabel {
public:
    RoleLabel(widgets::ColorRole role, widgets::TextStyle style, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();
    widgets::ColorRole _role;
};

// An on/off switch: a 52 × 32 track with a round thumb.
class SwitchButton : public QAbstractButton {
public:
    explicit SwitchButton(const QString& objectName, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {52, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A dense row: a title, an optional help line under it, and a switch at its end.
class SwitchRow : public QWidget {
public:
    explicit SwitchRow(const QString& switchName, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& help = {});
    SwitchButton* button() const { return _switch; }

private:
    RoleLabel* _title;
    RoleLabel* _help;
    SwitchButton* _switch;
};

// A dense row with a title and a value the operator can select and copy.
class ReadOnlyRow : public QWidget {
public:
    explicit ReadOnlyRow(QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& value);
    QLabel* value() const { return _value; }

private:
    RoleLabel* _title;
    RoleLabel* _value;
};

// A scrolling column of form rows, 560 pixels wide at most, at the top left of the page.
struct FormColumn {
    explicit FormColumn(QWidget* parent);
    QScrollArea* scroll;
    QWidget* content;
    QVBoxLayout* rows;
};

// A new page of `pages` holding a form column.
FormColumn addFormPage(QStackedWidget* pages);

}  // namespace vesk::presets
