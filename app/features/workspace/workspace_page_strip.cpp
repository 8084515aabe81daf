// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/workspace_page_strip.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include "core/task.h"
#include "l10n/app_strings.h"
#include "models/job_model.h"
#include "models/page_thumbnail_repository.h"
#include "widgets/glyphs.h"
#include "widgets/state_layer.h"

namespace vesk::workspace {

namespace {

using widgets::ColorRole;
using widgets::Theme;

// Builds the horizontal row of page tiles and keeps it matched to the pages model. The strip's
// sync() reads the entries, adds or deletes tiles at the end until the counts agree, then hands
// each tile the entry at its position; the tile passes it on to its texts and its thumbnail, which
// loads in a coroutine. Input travels the other way: a tile emits its index and the strip re-emits
// it, so nothing here changes the model. An index is only as fresh as the last sync(), which
// therefore has to follow every change of the pages.
constexpr int kThumbnailWidth = 48;
constexpr int kThumbnailHeight = 64;
constexpr int kTilePadding = 4;
// 64 + 2 × 4 = 72 px; a tile with its band is 72 + 28 = 100 px.
constexpr int kTileHeight = kThumbnailHeight + 2 * kTilePadding;
constexpr int kBandHeight = 28;
constexpr int kStripTop = 6;

// Starts from the theme's font so that only the size differs from the rest of the interface.
QFont pixelFont(int pixelSize) {
    QFont font = Theme::font(widgets::TextStyle::bodySmall);
    font.setPixelSize(pixelSize);
    return font;
}

// The lines `text` takes at `width`, the last one allowed holding the rest, cut.
QStringList layoutLines(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    // Line breaks and runs of spaces become single spaces, so a name cannot force a line of its
    // own. The layout and every mid() below index into this same flattened string.
    const QString flat = text.simplified();
    if (flat.isEmpty() || width <= 0 || maxLines <= 0) {
        return lines;
    }
    const QFontMetrics metrics(font);
    QTextLayout layout(flat, font);
    QTextOption option;
    // Lets a long name without spaces break inside the word instead of running past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it must be set before the next
        // createLine().
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text, not just what the layout would
        // give it, because elidedText() needs the overflow to know that it must cut. With maxLines
        // 2 this happens on the second line, with 1 already on the first.
        if (lines.size() == maxLines - 1) {
            lines << metrics.elidedText(flat.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // A wrapped line still includes the space it broke at, which would shift centred text.
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// A 24 × 24 round button showing one 16 px glyph.
class CompactIconButton : public QAbstractButton {
public:
    CompactIconButton(const QString& objectName, const QString& glyphName, QWidget* parent)
        : QAbstractButton(parent), _glyph(widgets::glyphText(glyphName)) {
        setObjectName(objectName);
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the button when the pointer enters or leaves, so the state layer
        // follows the hover.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme& theme = Theme::current();
        const QColor content = theme.color(ColorRole::onSurfaceVariant);
        QPainterPath round;
        round.addEllipse(QRectF(rect()));
        widgets::StateLayer::paint(painter, round, content, widgets::StateLayer::of(*this));
        painter.setPen(content);
        painter.setFont(widgets::glyphFont(16));
        painter.drawText(rect(), Qt::AlignCenter, _glyph);
    }

private:
    QString _glyph;
};

}  // namespace

// --- LineLimitedText ---

LineLimitedText::LineLimitedText(const QString& objectName, int pixelSize, ColorRole role,
                                 int maxLines, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), _role(role), _maxLines(maxLines), _alignment(alignment) {
    setObjectName(objectName);
    setFont(pixelFont(pixelSize));
    // Ignoring the width hint lets the layout squeeze or stretch the text freely; otherwise a long
    // name would claim its full single-line width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Reserves room for all lines even when the text is short, so neighbours do not move when it
    // changes. It relies on the font set above.
    setFixedHeight(fontMetrics().lineSpacing() * maxLines);
}

// Needs only a repaint, as neither the fixed height nor the ignored width depends on the text.
void LineLimitedText::setText(const QString& text) {
    if (text != _text) {
        _text = text;
        update();
    }
}

// Laid out anew on each call, so there is no cached result to invalidate when the width, font or
// text changes.
QStringList LineLimitedText::shownLines() const {
    return layoutLines(_text, font(), width(), _maxLines);
}

QSize LineLimitedText::sizeHint() const {
    return {fontMetrics().horizontalAdvance(_text), fontMetrics().lineSpacing() * _maxLines};
}

void LineLimitedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Theme::current().color(_role));
    const QStringList lines = shownLines();
    const int spacing = fontMetrics().lineSpacing();
    const int used = spacing * int(lines.size());
    // Centres the block of lines actually used: at a height of 28 and a spacing of 14, one line
    // starts at y = 7 and two start at 0. Without AlignVCenter the text starts at the top.
    int y = _alignment & Qt::AlignVCenter ? (height() - used) / 2 : 0;
    for (const QString& line : lines) {
        painter.drawText(QRect(0, y, width(), spacing),
                         int(_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, line);
        y += spacing;
    }
}

// --- PageThumbnail ---

PageThumbnail::PageThumbnail(models::PageThumbnailRepository& repository, QWidget* parent)
    : QWidget(parent), _repository(repository) {
    setFixedSize(kThumbnailWidth, kThumbnailHeight);
}

void PageThumbnail::setEntry(const models::JobEntry& entry) {
    const QString key = models::PageThumbnailRepository::cacheKey(entry);
    // The key is recorded before loading starts, so repeated calls during a load, or after a
    // failed one, do not start another. The first call always gets past this, since an unset key
    // equals no string.
    if (key == _key) {
        return;
    }
    _key = key;
    // Tiles are reused for other pages, so the old picture must go at once rather than stay until
    // the new one arrives.
    _image.reset();
    update();
    core::spawn(load(this, entry, key));
}

// Static, with the entry and key held by value, so the coroutine's own data stays valid if the
// widget is deleted during the load.
QCoro::Task<void> PageThumbnail::load(QPointer<PageThumbnail> self, models::JobEntry entry,
                                      QString key) {
    std::optional<QImage> image;
    try {
        // A QCoro task runs at once up to its first suspension, so the widget still exists here;
        // after the co_await it may not.
        auto loading = self->_repository.load(entry);
        image = co_await std::move(loading);
    } catch (...) {
        // An unreadable thumbnail shows as none; the next new key tries again.
    }
    // Drops a result that comes too late. If key A is loading when the entry changes to key B, A's
    // image is discarded even if it arrives after B's.
    if (!self || self->_key != key) {
        co_return;
    }
    self->_image = image;
    self->update();
}

void PageThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Theme& theme = Theme::current();
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(box, theme.color(ColorRole::surfaceContainerHighest));
    // Also keeps an image of zero size away from the divisions below.
    if (!_image || _image->isNull()) {
        painter.setPen(theme.color(ColorRole::onSurfaceVariant));
        painter.setFont(widgets::glyphFont(24));
        painter.drawText(rect(), Qt::AlignCenter, widgets::glyphText(u"image"));
        return;
    }
    // Scaled to cover the box, the overflow cut evenly on both sides.
    const QSizeF source = _image->size();
    // A 200 × 100 image in the 48 × 64 box gives max(0.24, 0.64) = 0.64, so 75 × 100 source pixels
    // are shown, starting at x = (200 - 75) / 2 = 62.5.
    const double scale = std::max(width() / source.width(), height() / source.height());
    const QSizeF shown(width() / scale, height() / scale);
    const QRectF crop(
        QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2),
        shown);
    painter.setClipPath(box);
    painter.drawImage(QRectF(rect()), *_image, crop);
}

// --- WorkspacePageTile ---

WorkspacePageTile::WorkspacePageTile(models::PageThumbnailRepository& repository, QWidget* parent)
    : QWidget(parent)
    , _thumbnail(new PageThumbnail(repository))
    , _name(new LineLimitedText(QString(), 12, ColorRole::onSurface, 2, Qt::AlignLeft))
    // Two lines, so an artwork size such as "7200 × 4700 px" shows whole beside the thumbnail.
    , _subtitle(new LineLimitedText(QString(), 10, ColorRole::onSurfaceVariant, 2, Qt::AlignLeft))
    , _remove(new CompactIconButton(QString(), QStringLiteral("close"), nullptr))
    , _band(new LineLimitedText(QString(), 10, ColorRole::onErrorContainer, 2, Qt::AlignCenter)) {
    setFixedWidth(kWidth);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Replaces the two-line height the text widget gave itself, so the band takes exactly what
    // setEntry() adds to the tile's height.
    _band->setFixedHeight(kBandHeight);

    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    text->addWidget(_name);
    text->addWidget(_subtitle);
    text->addStretch();

    auto* row = new QHBoxLayout;
    // Of the 150 px width, the text gets 150 - 4 - 48 - 6 - 6 - 24 = 62 px.
    row->setContentsMargins(kTilePadding, kTilePadding, 0, kTilePadding);
    row->setSpacing(6);
    row->addWidget(_thumbnail, 0, Qt::AlignTop);
    row->addLayout(text, 1);
    row->addWidget(_remove, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(row);
    column->addWidget(_band);
    // The index is read at the time of the click, so a tile that has since been given another page
    // reports its current position.
    connect(static_cast<QAbstractButton*>(_remove), &QAbstractButton::clicked, this,
            [this] { emit removeRequested(_index); });
    retranslate();
}

// May be called on a tile that showed another page before, so everything that depends on the entry
// or index is set again.
void WorkspacePageTile::setEntry(int index, const models::JobEntry& entry) {
    _index = index;
    _entry = entry;
    const QString suffix = QString::number(index);
    setObjectName(QStringLiteral("project_page_") + suffix);
    _remove->setObjectName(QStringLiteral("project_page_remove_") + suffix);
    _band->setObjectName(QStringLiteral("project_page_missing_icc_") + suffix);
    _subtitle->setObjectName(QStringLiteral("project_page_size_") + suffix);
    // Object names count from 0 and the visible number from 1: index 0 is "project_page_0" and
    // reads "1. " before the name.
    _name->setText(QString::number(index + 1) + QStringLiteral(". ") + entry.name);
    _subtitle->setText(entry.subtitle);
    _band->setVisible(entry.sourceIccMissing);
    setFixedHeight(kTileHeight + (entry.sourceIccMissing ? kBandHeight : 0));
    _thumbnail->setEntry(entry);
    // The active colour is painted by the tile itself, so a change of it alone repaints no child.
    update();
}

void WorkspacePageTile::retranslate() {
    const l10n::AppStrings texts = l10n::AppStrings::current();
    _remove->setToolTip(texts.removePage());
    _remove->setAccessibleName(texts.removePage());
    _band->setText(texts.sourceIccMissing());
    _band->setToolTip(texts.sourceIccMissingHelp());
}

void WorkspacePageTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::current();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, theme.color(_entry.active ? ColorRole::primaryContainer
                                                      : ColorRole::surfaceContainerHigh));
    if (_entry.sourceIccMissing) {
        // The band reaches the tile's bottom edge, so its square fill is clipped to the rounded
        // corners. Clipping ends before the focus ring is drawn, which would otherwise be cut too.
        painter.setClipPath(shape);
        painter.fillRect(_band->geometry(), theme.color(ColorRole::errorContainer));
        painter.setClipping(false);
    }
    if (hasFocus()) {
        widgets::StateLayer::paintFocusRing(painter, QRectF(rect()), 8);
    }
}

void WorkspacePageTile::mousePressEvent(QMouseEvent* event) {
    // Taken here, so the release comes back to this tile.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void WorkspacePageTile::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the tile cancels the click. The remove button takes its own left clicks,
    // so removing a page does not also activate it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit activated(_index);
    }
}

void WorkspacePageTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        emit activated(_index);
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- WorkspacePageStrip ---

WorkspacePageStrip::WorkspacePageStrip(models::JobModel& jobs, QWidget* parent)
    : QWidget(parent), _jobs(jobs), _scroll(new QScrollArea(this)), _row(nullptr) {
    setObjectName(QStringLiteral("project_page_strip"));
    auto* content = new QWidget;
    _row = new QHBoxLayout(content);
    _row->setContentsMargins(12, kStripTop, 12, 0);
    _row->setSpacing(8);
    // Raises the content's minimum size to fit its tiles. The scroll area is told not to resize
    // the content, so this is what widens it as tiles are added.
    _row->setSizeConstraint(QLayout::SetMinAndMaxSize);
    _row->addStretch();
    _scroll->setWidget(content);
    // Has to follow setWidget(), which turns the automatic fill on.
    content->setAutoFillBackground(false);  // the strip paints the one background
    _scroll->setWidgetResizable(false);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    // The free pixel at the top is where paintEvent() draws the outline.
    layout->setContentsMargins(0, 1, 0, 0);
    layout->addWidget(_scroll);
    sync();
}

void WorkspacePageStrip::sync() {
    const QList<models::JobEntry> entries = _jobs.jobs();
    while (_tiles.size() > entries.size()) {
        delete _tiles.takeLast();
    }
    while (_tiles.size() < entries.size()) {
        auto* tile = new WorkspacePageTile(_jobs.thumbnails());
        connect(tile, &WorkspacePageTile::activated, this, &WorkspacePageStrip::activated);
        connect(tile, &WorkspacePageTile::removeRequested, this,
                &WorkspacePageStrip::removeRequested);
        // The count of existing tiles is also the position of the trailing stretch, so the new
        // tile lands just before it and the row stays packed to the left.
        _row->insertWidget(int(_tiles.size()), tile, 0, Qt::AlignTop);
        _tiles << tile;
    }
    bool bandShown = false;
    for (int i = 0; i < entries.size(); ++i) {
        // Entries go by position: when the first of three pages is removed, the first two tiles
        // take over the remaining pages and reload their thumbnails.
        _tiles[i]->setEntry(i, entries[i]);
        bandShown = bandShown || entries[i].sourceIccMissing;
    }
    setVisible(!entries.isEmpty());
    // One page with a band raises the whole strip. The contents need 1 + 6 + 72 = 79 of 92 px, or
    // 107 of 120 with a band, which leaves 13 px for the horizontal scroll bar.
    setFixedHeight(entries.isEmpty() ? 0 : bandShown ? kHeightWithBand : kHeight);
}

void WorkspacePageStrip::retranslate() {
    for (WorkspacePageTile* tile : std::as_const(_tiles)) {
        tile->retranslate();
    }
}

void WorkspacePageStrip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void WorkspacePageStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Theme& theme = Theme::current();
    painter.fillRect(rect(), theme.color(ColorRole::surfaceContainerLow));
    painter.setPen(theme.color(ColorRole::outlineVariant));
    painter.drawLine(0, 0, width(), 0);
}

}  // namespace vesk::workspace
