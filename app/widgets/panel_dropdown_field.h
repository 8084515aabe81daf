// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>

namespace vesk::core {
class Scheduler;
}

namespace vesk::widgets {

// One option of a dropdown: the value the caller hears and the text shown for it.
struct DropdownItem {
    QString value;
    QString label;

    bool operator==(const DropdownItem&) const = default;
};

// A labelled menu button over a list of options: the closed box shows the chosen option's
// label; a press opens a menu of the options (the chosen one checked). The caller hears the
// chosen option's value after the current event, never inside the menu's own handling. The
// menu is named "panel_dropdown_menu" and each entry "panel_dropdown_item_" + its value.
class PanelDropdownField : public QAbstractButton {
    Q_OBJECT

public:
    struct Arguments {
        QString label;
        QString value;
        QList<DropdownItem> items;
        bool enabled = true;
    };

    PanelDropdownField(const QString& objectName, core::Scheduler& scheduler, Arguments arguments,
                       QWidget* parent = nullptr);
    ~PanelDropdownField() override;

    // The caller's current arguments; an open menu stays as it was.
    void setArguments(Arguments arguments);
    const Arguments& arguments() const { return _arguments; }

    void setOnChanged(std::function<void(const QString&)> onChanged) {
        _onChanged = std::move(onChanged);
    }

    // The box's text: the chosen option's label, else the value, else (no value) the label.
    QString shownText() const;
    // Opens the menu unless the field is disabled or has no options; closes an open one.
    void toggleMenu();
    // The open menu, or null.
    QWidget* menu() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(const QString& value);

    core::Scheduler& _scheduler;
    Arguments _arguments;
    QPointer<QWidget> _menu;
    std::function<void(const QString&)> _onChanged;
};

}  // namespace vesk::widgets
