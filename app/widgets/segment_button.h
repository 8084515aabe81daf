// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QAbstractButton>

namespace vesk::widgets {

// Where a segment sits in its row: only the row's outer ends are rounded.
enum class SegmentEdge { first, middle, last };

// One segment of a segmented button: outlined, filled with the secondary container while
// checked, with an optional leading glyph and a word that can be left out where room is short.
// Segments of one row sit edge to edge.
class SegmentButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 36;

    SegmentButton(const QString& objectName, SegmentEdge edge, QWidget* parent = nullptr);
    // One half of a pill cut in two (`first`: the leading half, round on the left; `last`: the
    // trailing one), 40 px high, sharing its row's width, without a focus ring; the row's owner
    // decides what is checked.
    static SegmentButton* pillHalf(const QString& objectName, SegmentEdge edge,
                                   QWidget* parent = nullptr);

    // Throws core::RangeError for a glyph the icon font lacks; "" shows none.
    void setGlyph(const QString& glyphName);
    void setShowsText(bool shows);
    bool showsText() const { return _showsText; }
    // Whether keyboard focus shows as a ring in the secondary colour; on by default.
    void setShowsFocusRing(bool shows) { _showsFocusRing = shows; }
    // Whether a checked segment leads with a check mark in place of its glyph; the room for it
    // is kept while unchecked, so the row does not shift. Off by default.
    void setMarksChecked(bool marks);
    // The space left and right of the content, 16 px unless set.
    void setPadding(int padding);
    // The width the segment asks for with or without its word.
    int widthFor(bool withText) const;

    QSize sizeHint() const override { return {widthFor(_showsText), minimumHeight()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    SegmentEdge _edge;
    QString _glyph;
    bool _showsText = true;
    bool _keyboardFocus = false;
    bool _showsFocusRing = true;
    bool _marksChecked = false;
    int _padding = 16;
};

}  // namespace vesk::widgets
