// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/home/home_page.h"

#include <optional>
#include <vector>

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "core/task.h"
#include "features/home/home_style.h"
#include "features/home/logic/home_view_model.h"
#include "features/home/project_action_card.h"
#include "features/home/recent_project_card.h"
#include "features/home/recent_project_grid.h"
#include "features/home/thumbnail_cache.h"
#include "l10n/app_strings.h"
#include "widgets/button.h"
#include "widgets/choice_dialog.h"
#include "widgets/progress_spinner.h"

namespace vesk::home {

namespace {

using widgets::ColorRole;
using widgets::TextStyle;

// Lays out the Home page by hand and keeps it in step with its model. A change in the model runs
// showModel, which picks the spinner, the grid or the empty text and then calls layoutContent to
// place everything in the scrolled column. Page resizes go through placeSections, which splits the
// page between status area and scroll area; the viewport's own resize then triggers layoutContent.
// User actions leave as signals, and removing or clearing recent projects first waits for an
// answer in a coroutine that the page may not outlive.
constexpr int kStatusWidth = 232;
constexpr int kStatusHeight = 112;
constexpr int kPadding = 32;
constexpr int kActionSpacing = 20;
constexpr int kHeaderHeight = 40;
constexpr int kTitleGap = 12;
constexpr int kSectionGap = 32;
constexpr int kBodyGap = 16;
constexpr int kSmallestBody = 160;

}  // namespace

// The product's name and what this workspace is, beside or above the content.
class StatusArea : public QWidget {
public:
    explicit StatusArea(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("home-status-area"));
        _icon = widgets::makeGlyphLabel(this, QStringLiteral("print"), 42);
        _icon->setObjectName(QStringLiteral("home-status-icon"));
        _name = widgets::makeTextLabel(this, QStringLiteral("home-product-name"),
                                       TextStyle::titleLarge);
        _status = widgets::makeTextLabel(this, QStringLiteral("home-workspace-status"),
                                         TextStyle::bodyMedium);
        _status->setWordWrap(true);
        applyColors();
    }

    void setCompact(bool compact) {
        _compact = compact;
        place();
    }

    void retranslate() {
        const l10n::AppStrings strings = l10n::AppStrings::current();
        _name->setText(strings.productName());
        _status->setText(strings.localWorkspaceStatus());
        // The new texts may need other heights, and no resize event follows to place them again.
        place();
    }

    void applyColors() {
        widgets::tintText(_icon, ColorRole::primary);
        widgets::tintText(_name, ColorRole::onSurface);
        widgets::tintText(_status, ColorRole::onSurfaceVariant);
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(),
                                widgets::Theme::current().color(ColorRole::surfaceContainerLow));
    }

private:
    // A column at the top when beside the content; a row, centred in its height, above it.
    void place() {
        const int nameHeight = _name->sizeHint().height();
        if (!_compact) {
            const int width = std::max(0, this->width() - 2 * 24);
            _icon->move(24, 32);
            _name->setGeometry(24, 32 + 42 + 16, width, nameHeight);
            // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the gap
            // of 4. A name 28 high starting at 90 has its bottom at 117, and the status starts at
            // 122.
            const int statusTop = _name->geometry().bottom() + 1 + 4;
            _status->setGeometry(24, statusTop, width, _status->heightForWidth(width));
            return;
        }
        const int left = kPadding + 42 + 16;
        const int width = std::max(0, this->width() - left - kPadding);
        const int statusHeight = _status->heightForWidth(width);
        // Name, a gap of 2 and the wrapped status are centred as one block. In a height of 112, a
        // name of 28 and a status of 20 make 50, so the block starts at 31 and the status at 61.
        const int block = nameHeight + 2 + statusHeight;
        const int top = (height() - block) / 2;
        _icon->move(kPadding, (height() - 42) / 2);
        _name->setGeometry(left, top, width, nameHeight);
        _status->setGeometry(left, top + nameHeight + 2, width, statusHeight);
    }

    QLabel* _icon;
    QLabel* _name;
    QLabel* _status;
    bool _compact = false;
};

HomePage::HomePage(core::Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), _scheduler(scheduler) {
    setObjectName(QStringLiteral("home-page"));
    setAutoFillBackground(true);

    _status = new StatusArea(this);
    _divider = new QWidget(this);
    _divider->setObjectName(QStringLiteral("home-divider"));
    _divider->setAutoFillBackground(true);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("home-content"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column is not stretched by the scroll area: layoutContent sets its size, including the
    // height that decides whether there is anything to scroll.
    _scroll->setWidgetResizable(false);
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("home-content-column"));
    _scroll->setWidget(_content);
    // The viewport can change width without the page being resized, for instance when the vertical
    // scroll bar appears, so its resize events are watched directly.
    _scroll->viewport()->installEventFilter(this);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &HomePage::showVisibleTiles);

    _newProject = new ProjectActionCard(QStringLiteral("home-new-project"),
                                        QStringLiteral("add_box"), _content);
    _openProject = new ProjectActionCard(QStringLiteral("home-open-project"),
                                         QStringLiteral("file_open"), _content);
    connect(_newProject, &QAbstractButton::clicked, this, &HomePage::newProjectRequested);
    connect(_openProject, &QAbstractButton::clicked, this, &HomePage::openProjectRequested);

    _recentTitle = widgets::makeTextLabel(_content, QStringLiteral("recent-projects-title"),
                                          TextStyle::titleLarge);
    _clear = new widgets::Button(QStringLiteral("recent-project-clear"), widgets::ButtonStyle::text,
                                 QString(), _content);
    _clear->setGlyph(QStringLiteral("clear_all"));
    connect(_clear, &QPushButton::clicked, this, &HomePage::confirmClear);

    _spinner = new widgets::ProgressSpinner(_scheduler, _content);
    _spinner->setObjectName(QStringLiteral("recent-project-loading"));
    _empty = widgets::makeTextLabel(_content, QStringLiteral("recent-project-empty"),
                                    TextStyle::bodyLarge);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);

    _grid = new RecentProjectGrid(_content);
    connect(_grid, &RecentProjectGrid::openRequested, this, &HomePage::openRecentRequested);
    connect(_grid, &RecentProjectGrid::showInFolderRequested, this,
            &HomePage::showInFolderRequested);
    connect(_grid, &RecentProjectGrid::removeRequested, this, &HomePage::confirmRemove);

    // Both calls come last because they touch the child widgets, and retranslate also runs
    // showModel. With no model set yet, the page starts with the text for an empty list.
    applyColors();
    retranslate();
}

HomePage::~HomePage() = default;

void HomePage::setModel(HomeViewModel* model) {
    // Setting the same model again must not connect its signals twice, or each change would be
    // shown twice.
    if (_model == model) {
        return;
    }
    if (_model) {
        // Drops every connection from the old model to this page, so its later changes no longer
        // redraw Home.
        disconnect(_model, nullptr, this, nullptr);
    }
    _model = model;
    if (_model) {
        connect(_model, &core::Observable::changed, this, &HomePage::showModel);
        connect(_model, &HomeViewModel::thumbnailsReplaced, this,
                [](const QStringList& paths) { ThumbnailCache::evict(paths); });
        // A model that goes away leaves an empty Home rather than a dangling one.
        connect(_model, &QObject::destroyed, this, &HomePage::showModel);
    }
    showModel();
}

// The body, in this order: the indicator while loading (an older list waits behind it), the
// grid, or the text saying why there is nothing.
void HomePage::showModel() {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    const bool loading = _model && _model->loading();
    const QList<RecentProject> projects = _model ? _model->projects() : QList<RecentProject>();
    const bool failed = _model && _model->loadError();
    _clear->setEnabled(!projects.isEmpty());
    _spinner->setVisible(loading);
    _grid->setVisible(!loading && !projects.isEmpty());
    _empty->setVisible(!loading && projects.isEmpty());
    _empty->setText(failed ? strings.recentProjectsUnavailable() : strings.noRecentProjects());
    // The grid needs its projects and its visibility before the layout runs: layoutContent asks it
    // for its height and chooses its branch by whether it is shown.
    _grid->setProjects(projects);
    layoutContent();
}

void HomePage::retranslate() {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    _status->retranslate();
    _newProject->setTexts(strings.newProject(), strings.newProjectDescription());
    _openProject->setTexts(strings.openProject(), strings.openProjectDescription());
    _recentTitle->setText(strings.recentProjects());
    _clear->setText(strings.clear());
    _grid->retranslate();
    // Runs last because the empty text is chosen there, and because the new title and button
    // widths call for a fresh layout.
    showModel();
}

void HomePage::resizeEvent(QResizeEvent*) {
    placeSections();
}

void HomePage::placeSections() {
    _sideBySide = width() >= kSideBySideWidth;
    _status->setCompact(!_sideBySide);
    _divider->setVisible(_sideBySide);
    if (_sideBySide) {
        _status->setGeometry(0, 0, kStatusWidth, height());
        _divider->setGeometry(kStatusWidth, 0, 1, height());
        // The divider takes one pixel between the two parts. On a side-by-side page 1000 wide the
        // status area fills 0 to 231, the divider sits at 232, and the content starts at 233 with
        // a width of 767.
        _scroll->setGeometry(kStatusWidth + 1, 0, std::max(0, width() - kStatusWidth - 1),
                             height());
    } else {
        _status->setGeometry(0, 0, width(), kStatusHeight);
        _scroll->setGeometry(0, kStatusHeight, width(), std::max(0, height() - kStatusHeight));
    }
}

bool HomePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize) {
        layoutContent();
    }
    // The resize is only observed; it is passed on so that the viewport still handles it.
    return QWidget::eventFilter(watched, event);
}

// One column: the two actions (wrapping when narrow), the header, then the body, which takes
// at least the height the view has left so that what it centres sits in the middle.
void HomePage::layoutContent() {
    const QWidget* viewport = _scroll->viewport();
    const int width = viewport->width();
    const int inner = std::max(0, width - 2 * kPadding);
    int x = kPadding;
    int y = kPadding;
    for (ProjectActionCard* card : {_newProject, _openProject}) {
        // The first card never wraps, since x still equals kPadding, so a very narrow view cannot
        // push it down. In a viewport 600 wide the right limit is 32 + 536 = 568; the second card
        // starts at 32 + W + 20 for a card width W and wraps once W is over 258.
        if (x > kPadding && x + ProjectActionCard::kSize.width() > kPadding + inner) {
            x = kPadding;
            y += ProjectActionCard::kSize.height() + kActionSpacing;
        }
        card->move(x, y);
        x += ProjectActionCard::kSize.width() + kActionSpacing;
    }
    y += ProjectActionCard::kSize.height() + kSectionGap;

    const int titleWidth = _recentTitle->sizeHint().width();
    _recentTitle->setGeometry(kPadding, y, titleWidth, kHeaderHeight);
    // The button follows the title instead of the right edge: a title 150 wide puts it at 32 + 150
    // + 12 = 194.
    _clear->setGeometry(QRect(QPoint(kPadding + titleWidth + kTitleGap, y), _clear->sizeHint()));
    y += kHeaderHeight + kBodyGap;

    int bottom = 0;
    // Visibility is asked relative to the column, so the right branch is taken even before the
    // page itself is on screen.
    if (_grid->isVisibleTo(_content)) {
        const int gridHeight = _grid->heightForWidth(inner);
        _grid->setGeometry(kPadding, y, inner, gridHeight);
        bottom = y + gridHeight + kPadding;
    } else {
        // With a viewport 700 high and y at 400 the body gets 268, and the column ends at exactly
        // 700, so nothing scrolls. At 500 only 68 would be left, so the minimum of 160 applies and
        // the column grows to 592 and scrolls.
        const int bodyHeight = std::max(kSmallestBody, viewport->height() - y - kPadding);
        const QRect body(kPadding, y, inner, bodyHeight);
        // Spinner and empty text share the same body. Both are placed whichever is visible, so
        // switching between them does not move anything.
        QRect spinner(QPoint(), _spinner->sizeHint());
        spinner.moveCenter(body.center());
        _spinner->setGeometry(spinner);
        _empty->setGeometry(body);
        bottom = body.bottom() + 1 + kPadding;
    }
    _content->resize(width, std::max(bottom, viewport->height()));
    // Needed after each layout, since the grid may have moved or the view grown without the scroll
    // value changing. It has to follow the resize, because the visible area is worked out from
    // final positions.
    showVisibleTiles();
}

void HomePage::showVisibleTiles() {
    if (!_grid->isVisibleTo(_content)) {
        return;
    }
    const QWidget* viewport = _scroll->viewport();
    // Gives the viewport's rectangle in the grid's own coordinates. With the grid at y 250 in the
    // column and the view scrolled by 300, the area starts at y 50; its x is -32, because the grid
    // is set in by the padding.
    _grid->setVisibleArea(QRect(_grid->mapFrom(viewport, QPoint(0, 0)), viewport->size()));
}

void HomePage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

void HomePage::applyColors() {
    const widgets::Theme& theme = widgets::Theme::current();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.color(ColorRole::surface));
    // Changing the page's palette sends another PaletteChange, which leads back here through
    // changeEvent. The nested pass sets equal colours, which Qt treats as no change, so the
    // recursion ends there.
    setPalette(palette);
    QPalette line = _divider->palette();
    line.setColor(QPalette::Window, theme.color(ColorRole::outlineVariant));
    _divider->setPalette(line);
    _status->applyColors();
    widgets::tintText(_recentTitle, ColorRole::onSurface);
    widgets::tintText(_empty, ColorRole::onSurfaceVariant);
}

namespace {

// Both parameters are taken by value because the coroutine goes on after its caller has returned:
// the project is kept in the coroutine's frame, and the QPointer turns null if the page is
// destroyed while the question is open.
QCoro::Task<void> askRemove(QPointer<HomePage> page, RecentProject project) {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    using Answer = std::optional<RecentRemoveChoice>;
    std::vector<widgets::Choice<Answer>> choices{
        {std::nullopt, strings.cancel(), QStringLiteral("recent-remove-cancel")},
        {RecentRemoveChoice::removeOnly, strings.removeOnly(),
         QStringLiteral("recent-remove-only")},
    };
    // A file that cannot be reached cannot be deleted either.
    if (project.available) {
        choices.push_back({RecentRemoveChoice::deleteFile, strings.deleteFile(),
                           QStringLiteral("recent-delete-file"),
                           widgets::ChoiceEmphasis::destructive});
    }
    widgets::ChoiceRequest request{strings.removeRecentProjectTitle(),
                                   strings.removeRecentProjectMessage(),
                                   QStringLiteral("recent-remove-dialog")};
    const std::optional<Answer> answer =
        co_await widgets::askChoice(page.data(), std::move(request), std::move(choices));
    // Three outcomes end here: the page is gone, no choice came back (the outer optional is
    // empty), or Cancel was chosen, whose value is the empty inner optional. The page is tested
    // after the wait because it may have been destroyed meanwhile.
    if (!page || !answer || !*answer) {
        co_return;
    }
    // The page removes nothing itself. It sends the path with a flag that is true only for the
    // choice to delete the file as well.
    emit page->removeRecentRequested(project.path, **answer == RecentRemoveChoice::deleteFile);
}

QCoro::Task<void> askClear(QPointer<HomePage> page) {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    std::vector<widgets::Choice<bool>> choices{
        {false, strings.cancel(), QStringLiteral("recent-clear-cancel")},
        {true, strings.clear(), QStringLiteral("recent-clear-confirm"),
         widgets::ChoiceEmphasis::filled},
    };
    widgets::ChoiceRequest request{strings.clearRecentProjectsTitle(),
                                   strings.clearRecentProjectsMessage(),
                                   QStringLiteral("recent-clear-dialog")};
    const std::optional<bool> answer =
        co_await widgets::askChoice(page.data(), std::move(request), std::move(choices));
    // No answer counts as Cancel, so the list is cleared only on an explicit confirmation.
    if (page && answer.value_or(false)) {
        emit page->clearRecentRequested();
    }
}

}  // namespace

void HomePage::confirmRemove(const RecentProject& project) {
    // Starts the question and does not wait for its answer; the result arrives later as
    // removeRecentRequested, or not at all. The project is copied into the coroutine, so the
    // caller's reference need not stay valid.
    core::spawn(askRemove(QPointer<HomePage>(this), project));
}

void HomePage::confirmClear() {
    core::spawn(askClear(QPointer<HomePage>(this)));
}

}  // namespace vesk::home
