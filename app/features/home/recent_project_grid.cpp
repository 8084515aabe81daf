// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/home/recent_project_grid.h"

#include "features/home/recent_project_card.h"

namespace vesk::home {

// Lays the recent projects out in equal columns and makes a tile widget only once its rectangle
// meets the area last passed to setVisibleArea. _projects and _tiles keep the same length, and a
// null entry in _tiles marks a position whose widget does not exist yet. A new list, a new visible
// area and a resize all end in makeVisibleTiles, which moves the tiles that exist and adds those
// that are due. A tile scrolled out of view is kept; it goes when the list gets too short for its
// position.
RecentProjectGrid::RecentProjectGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recent-project-grid"));
}

int RecentProjectGrid::columnsFor(int width) {
    constexpr int step = kMaxTileWidth + kSpacing;
    // Rounds up with a step of 298: a width of 600 gives 897 / 298 = 3 columns. A width of 0 gives
    // 0, raised to 1 because the callers divide by the result.
    return std::max(1, (width + step - 1) / step);
}

int RecentProjectGrid::heightForWidth(int width) const {
    const int columns = columnsFor(width);
    const int rows = (static_cast<int>(_projects.size()) + columns - 1) / columns;
    // There is no spacing below the last row: 7 projects in 3 columns make 3 rows, 3 * 230 + 2 *
    // 18 = 726. Without the test an empty list would give -18.
    return rows == 0 ? 0 : rows * RecentProjectCard::kHeight + (rows - 1) * kSpacing;
}

// The columns share what the spacings leave equally; edges are rounded per tile so the last
// one ends flush with the grid.
QRect RecentProjectGrid::tileRect(int index) const {
    const int columns = columnsFor(width());
    const double tileWidth = (width() - (columns - 1) * kSpacing) / static_cast<double>(columns);
    const int column = index % columns;
    const int row = index / columns;
    const int left = static_cast<int>(std::lround(column * (tileWidth + kSpacing)));
    // At a width of 601 with 3 columns a tile is 188.33 wide; the edges round to 0-188, 206-395
    // and 413-601, so the widths differ by a pixel.
    const int right = static_cast<int>(std::lround(column * (tileWidth + kSpacing) + tileWidth));
    return QRect(left, row * (RecentProjectCard::kHeight + kSpacing), right - left,
                 RecentProjectCard::kHeight);
}

void RecentProjectGrid::setProjects(const QList<RecentProject>& projects) {
    _projects = projects;
    // Later, not now: the tile may be the one whose click led here.
    while (_tiles.size() > _projects.size()) {
        if (const QPointer<RecentProjectCard> gone = _tiles.takeLast()) {
            // Deletion waits for the event loop, so the tile is hidden at once.
            gone->hide();
            gone->deleteLater();
        }
    }
    // Growing adds null entries, which makeVisibleTiles fills when they come into view.
    _tiles.resize(_projects.size());
    for (qsizetype i = 0; i < _tiles.size(); ++i) {
        if (_tiles[i]) {
            _tiles[i]->setProject(_projects[i]);
        }
    }
    // The height depends on the number of projects, so a layout has to ask heightForWidth again.
    updateGeometry();
    makeVisibleTiles();
}

void RecentProjectGrid::setVisibleArea(const QRect& area) {
    _visible = area;
    makeVisibleTiles();
}

void RecentProjectGrid::makeVisibleTiles() {
    for (qsizetype i = 0; i < _tiles.size(); ++i) {
        const QRect box = tileRect(static_cast<int>(i));
        if (_tiles[i]) {
            // Tiles out of view are moved too, since a resize can change their column and row.
            _tiles[i]->setGeometry(box);
            continue;
        }
        // Until setVisibleArea is first called the area is a null rectangle, which intersects
        // nothing, so no tile is made.
        if (!box.intersects(_visible)) {
            continue;
        }
        auto* card = new RecentProjectCard(_projects[i], static_cast<int>(i), this);
        connect(card, &RecentProjectCard::openRequested, this, &RecentProjectGrid::openRequested);
        connect(card, &RecentProjectCard::removeRequested, this,
                &RecentProjectGrid::removeRequested);
        connect(card, &RecentProjectCard::showInFolderRequested, this,
                &RecentProjectGrid::showInFolderRequested);
        card->setGeometry(box);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        card->show();
        _tiles[i] = card;
    }
}

void RecentProjectGrid::retranslate() {
    for (const QPointer<RecentProjectCard>& tile : _tiles) {
        if (tile) {
            tile->retranslate();
        }
    }
}

RecentProjectCard* RecentProjectGrid::tile(int index) const {
    return index >= 0 && index < _tiles.size() ? _tiles[index].data() : nullptr;
}

void RecentProjectGrid::resizeEvent(QResizeEvent*) {
    makeVisibleTiles();
}

}  // namespace vesk::home
