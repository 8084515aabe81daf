// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QPushButton>

#include "widgets/theme.h"

class QPainterPath;

namespace vesk::widgets {

enum class ButtonStyle { filled, tonal, outlined, text };

// A push button drawn in the theme's colours: a 40-pixel pill with an optional leading glyph.
// The object name is part of the constructor because every control needs a stable one.
class Button : public QPushButton {
    Q_OBJECT

public:
    Button(const QString& objectName, ButtonStyle style, const QString& text,
           QWidget* parent = nullptr);

    ButtonStyle style() const { return _style; }
    // Throws core::RangeError for a glyph the icon font lacks.
    void setGlyph(const QString& glyphName);
    QString glyph() const { return _glyph; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // Paints container, outline, hover or press layer and focus ring into `shape` and answers
    // the colour the content goes in.
    QColor paintFrame(QPainter& painter, const QPainterPath& shape, const QRectF& box,
                      qreal radius) const;
    const QString& glyphText() const { return _glyphText; }

private:
    ButtonStyle _style;
    QString _glyph;
    QString _glyphText;
    bool _keyboardFocus = false;
};

// A round 40 × 40 button showing one glyph, in the text style (no container) or the tonal one.
// It has no text, so its accessible name (also its tool tip) is required.
class IconButton : public Button {
    Q_OBJECT

public:
    IconButton(const QString& objectName, const QString& glyphName, const QString& accessibleName,
               ButtonStyle style = ButtonStyle::text, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {40, 40}; }
    // Updates the accessible name and the tool tip together.
    void setAccessibleLabel(const QString& accessibleName);
    // The glyph's size in pixels, 24 unless set; a compact button draws a smaller one.
    void setGlyphSize(int pixelSize);
    // The glyph in this colour role while enabled, in place of the style's content colour; a
    // status shown by the glyph (a connection, say). Null restores the style's colour.
    void setGlyphRole(std::optional<ColorRole> role);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _glyphSize = 24;
    std::optional<ColorRole> _glyphRole;
};

}  // namespace vesk::widgets
