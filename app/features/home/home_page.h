// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QPointer>
#include <QWidget>

#include "core/scheduler.h"
#include "features/home/logic/home_view_model.h"
#include "features/home/logic/recent_project.h"

class QLabel;
class QScrollArea;

namespace vesk::widgets {
class Button;
class ProgressSpinner;
}  // namespace vesk::widgets

namespace vesk::home {

class ProjectActionCard;
class RecentProjectGrid;
class StatusArea;

// What the remove dialog answered.
enum class RecentRemoveChoice { removeOnly, deleteFile };

// Home: the product's status area beside (from 760 pixels of width) or above the content,
// which holds the New and Open actions and the recent projects. It shows its model and asks
// for the project flows through its signals; the flows themselves are the caller's.
class HomePage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSideBySideWidth = 760;

    explicit HomePage(core::Scheduler& scheduler, QWidget* parent = nullptr);
    ~HomePage() override;

    // Shows the model and follows its changes; the previous model is let go. Not owned.
    void setModel(HomeViewModel* model);
    HomeViewModel* model() const { return _model; }
    // Re-reads every text in the current language.
    void retranslate();

    bool sideBySide() const { return _sideBySide; }
    RecentProjectGrid* grid() const { return _grid; }

signals:
    void newProjectRequested();
    // The open-file dialog.
    void openProjectRequested();
    void openRecentRequested(const QString& path);
    void showInFolderRequested(const QString& path);
    // After the remove dialog's choice; deleting the file, if chosen, is the receiver's.
    void removeRecentRequested(const QString& path, bool deleteFile);
    // After the clear dialog's confirmation.
    void clearRecentRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showModel();
    void placeSections();
    void layoutContent();
    void showVisibleTiles();
    void applyColors();
    void confirmRemove(const RecentProject& project);
    void confirmClear();

    core::Scheduler& _scheduler;
    QPointer<HomeViewModel> _model;
    StatusArea* _status = nullptr;
    QWidget* _divider = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    ProjectActionCard* _newProject = nullptr;
    ProjectActionCard* _openProject = nullptr;
    QLabel* _recentTitle = nullptr;
    widgets::Button* _clear = nullptr;
    widgets::ProgressSpinner* _spinner = nullptr;
    QLabel* _empty = nullptr;
    RecentProjectGrid* _grid = nullptr;
    bool _sideBySide = true;
};

}  // namespace vesk::home
