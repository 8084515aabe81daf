// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "models/job_entry.h"
#include "widgets/theme.h"

class QHBoxLayout;
class QScrollArea;

namespace vesk::models {
class JobModel;
class PageThumbnailRepository;
}  // namespace vesk::models

namespace vesk::workspace {

// Plain text in at most `maxLines` lines, wrapped at words and cut with an ellipsis where the
// last line does not hold the rest.
class LineLimitedText : public QWidget {
    Q_OBJECT

public:
    LineLimitedText(const QString& objectName, int pixelSize, widgets::ColorRole role, int maxLines,
                    Qt::Alignment alignment, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return _text; }
    // The lines as painted at the current width.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    widgets::ColorRole _role;
    int _maxLines;
    Qt::Alignment _alignment;
};

// A page's thumbnail, 48 × 64, covering its box; an image glyph while there is none.
class PageThumbnail : public QWidget {
    Q_OBJECT

public:
    explicit PageThumbnail(models::PageThumbnailRepository& repository, QWidget* parent = nullptr);

    // Loads the entry's thumbnail unless its cache key is the one shown already.
    void setEntry(const models::JobEntry& entry);
    const std::optional<QImage>& image() const { return _image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QCoro::Task<void> load(QPointer<PageThumbnail> self, models::JobEntry entry,
                                  QString key);

    models::PageThumbnailRepository& _repository;
    std::optional<QString> _key;
    std::optional<QImage> _image;
};

// One page in the strip: its thumbnail, number and name, subtitle and a remove button, with a
// band below when its colour conversion is bypassed. A click makes it the active page.
class WorkspacePageTile : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 150;

    WorkspacePageTile(models::PageThumbnailRepository& repository, QWidget* parent = nullptr);

    void setEntry(int index, const models::JobEntry& entry);
    void retranslate();

signals:
    void activated(int index);
    void removeRequested(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int _index = -1;
    models::JobEntry _entry;
    PageThumbnail* _thumbnail;
    LineLimitedText* _name;
    LineLimitedText* _subtitle;
    QWidget* _remove;
    LineLimitedText* _band;
};

// The pages of the open project in a row that scrolls sideways; nothing while there are none.
// Follows every notification of the pages model; a tile reloads its thumbnail only when the
// page's thumbnail changed.
class WorkspacePageStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 92;
    // Room for the band of a page whose colour conversion is bypassed.
    static constexpr int kHeightWithBand = 120;

    WorkspacePageStrip(models::JobModel& jobs, QWidget* parent = nullptr);

    void sync();
    void retranslate();
    QList<WorkspacePageTile*> tiles() const { return _tiles; }

signals:
    void activated(int index);
    void removeRequested(int index);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    models::JobModel& _jobs;
    QScrollArea* _scroll;
    QHBoxLayout* _row;
    QList<WorkspacePageTile*> _tiles;
};

}  // namespace vesk::workspace
