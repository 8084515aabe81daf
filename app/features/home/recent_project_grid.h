// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "features/home/logic/recent_project.h"

namespace vesk::home {

class RecentProjectCard;

// The recent projects as a grid of tiles at most 280 wide, 18 apart and 230 high. A tile is
// made only once the part of the grid it sits in has been shown (setVisibleArea).
class RecentProjectGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxTileWidth = 280;
    static constexpr int kSpacing = 18;

    explicit RecentProjectGrid(QWidget* parent = nullptr);

    // Tiles already made take the entry at their position; those past the end go.
    void setProjects(const QList<RecentProject>& projects);
    // The part of the grid that can be seen now, in the grid's coordinates.
    void setVisibleArea(const QRect& area);
    void retranslate();

    static int columnsFor(int width);
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    // The tile at the index, or null while it has not been made.
    RecentProjectCard* tile(int index) const;

signals:
    void openRequested(const QString& path);
    void removeRequested(const home::RecentProject& project);
    void showInFolderRequested(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect tileRect(int index) const;
    void makeVisibleTiles();

    QList<RecentProject> _projects;
    QList<QPointer<RecentProjectCard>> _tiles;
    QRect _visible;
};

}  // namespace vesk::home
