// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QWidget>

#include "features/projects/logic/project_document.h"

class QLabel;

namespace vesk::screens {

// Stands where Home will be: its requests as signals, and an empty recent list.
class HomeStandIn : public QWidget {
    Q_OBJECT

public:
    explicit HomeStandIn(QWidget* parent = nullptr);
    void retranslate();

signals:
    void newProjectRequested();
    void openProjectRequested();
    void openRecentRequested(const QString& path);
    void showInFolderRequested(const QString& path);
    void removeRecentRequested(const QString& path, bool deleteFile);
    void clearRecentRequested();

private:
    QLabel* _empty;
};

// A recent list that holds nothing.
class EmptyRecentProjects final : public projects::RecentProjectList {
public:
    QCoro::Task<void> load() override { co_return; }
    QCoro::Task<void> remove(QString) override { co_return; }
    QCoro::Task<void> clear() override { co_return; }
    QCoro::Task<void> reloadAfterSave(QString) override { co_return; }
};

}  // namespace vesk::screens
