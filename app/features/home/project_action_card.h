// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QAbstractButton>

namespace vesk::home {

// One of Home's two large actions: a 320 × 132 card with a glyph, a title and a description of
// at most two lines; the whole card is the button.
class ProjectActionCard : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr QSize kSize{320, 132};

    ProjectActionCard(const QString& objectName, const QString& glyphName,
                      QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& description);
    QString description() const { return _description; }

    QSize sizeHint() const override { return kSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QString _glyph;
    QString _description;
    bool _keyboardFocus = false;
};

// The text laid out in lines of at most `width` pixels; past `maxLines` the last line shown
// ends in an ellipsis.
QStringList elidedLines(const QString& text, const QFont& font, int width, int maxLines);

}  // namespace vesk::home
