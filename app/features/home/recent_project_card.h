// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QWidget>

#include "features/home/logic/recent_project.h"

class QLabel;

namespace vesk::home {

// What the tile's context menu offers.
enum class RecentProjectAction { showInFolder, remove };

// One tile of Home's grid, "recent-project-card-<index>": the thumbnail (or a placeholder),
// the name, and the last-opened time or "File unavailable". A primary click opens an available
// project; a secondary click anywhere offers the context menu.
class RecentProjectCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 230;

    RecentProjectCard(const RecentProject& project, int index, QWidget* parent = nullptr);

    // A new entry at this position. A thumbnail path that changes drops the old picture.
    void setProject(const RecentProject& project);
    const RecentProject& project() const { return _project; }
    int index() const { return _index; }
    // Whether the upper area shows the thumbnail rather than the placeholder.
    bool showsThumbnail() const;

    void retranslate();
    // The context menu at a global position; the tile's own right click calls it.
    void showContextMenu(const QPoint& globalPosition);

signals:
    void openRequested(const QString& path);
    void removeRequested(const home::RecentProject& project);
    void showInFolderRequested(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColors();
    void placeTexts();
    QRect thumbnailArea() const;
    void run(RecentProjectAction action);

    RecentProject _project;
    int _index;
    QLabel* _name = nullptr;
    QLabel* _opened = nullptr;
    QWidget* _missing = nullptr;
    QLabel* _missingGlyph = nullptr;
    QLabel* _missingText = nullptr;
};

}  // namespace vesk::home
