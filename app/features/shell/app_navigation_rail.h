// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "features/route/app_route_state.h"

namespace vesk::widgets {
class IconButton;
}

namespace vesk::shell {

// One destination of the rail: an icon in a pill that fills when selected, its label below.
class NavigationDestination : public QAbstractButton {
    Q_OBJECT

public:
    NavigationDestination(const QString& objectName, const QString& glyphName,
                          QWidget* parent = nullptr);

    // The rail's whole width, so labels such as German ones fit on their line.
    QSize sizeHint() const override { return {96, 56}; }
    // Sets the label, in a smaller size when the usual one would not fit its line.
    void setLabel(const QString& label);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QString _glyph;
    // The ring shows only for focus that came from the keyboard.
    bool _keyboardFocus = false;
};

// The 96-pixel rail at the window's left: Home, Workspace and, while the printer offers it,
// Maintenance; below them Settings and About.
class AppNavigationRail : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 96;

    explicit AppNavigationRail(QWidget* parent = nullptr);

    // Shows the destination as selected, Workspace when it is not in the rail. Emits nothing.
    void setSelected(route::AppDestination destination);
    void setMaintenanceVisible(bool visible);
    void retranslate();

    NavigationDestination* destinationButton(route::AppDestination destination) const;

signals:
    // The operator chose a destination.
    void destinationSelected(route::AppDestination destination);
    void settingsRequested();
    void aboutRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NavigationDestination* _destinations[3] = {};
    widgets::IconButton* _settings = nullptr;
    widgets::IconButton* _about = nullptr;
    route::AppDestination _selected = route::AppDestination::home;
};

}  // namespace vesk::shell
