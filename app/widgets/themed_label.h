// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QLabel>

#include "widgets/theme.h"

namespace vesk::widgets {

// A plain-text label in one text style and one colour role of the current theme; it takes the
// role's new colour whenever the theme changes.
class ThemedLabel : public QLabel {
    Q_OBJECT

public:
    ThemedLabel(const QString& objectName, TextStyle style, ColorRole role,
                QWidget* parent = nullptr);

    // A glyph of the icon font at `pixelSize`, centred in a square a little larger.
    static ThemedLabel* glyph(const QString& objectName, const QString& glyphName, int pixelSize,
                              ColorRole role, QWidget* parent = nullptr);

    ColorRole role() const noexcept { return _role; }
    void setRole(ColorRole role);
    // Bold or not on top of the style's own weight.
    void setBold(bool bold);
    // One line cut with an ellipsis where it does not fit, in place of wrapping.
    void setElided(bool elided);

    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyRole();

    ColorRole _role;
    bool _applying = false;
    bool _elided = false;
};

// A hairline in the theme's outline-variant colour, across the width it is given.
class Divider : public QWidget {
    Q_OBJECT

public:
    explicit Divider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vesk::widgets
