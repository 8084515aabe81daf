// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Home as an operator sees it: the empty and failed states, the layout's switch at 760 pixels,
// the grid made as it scrolls into view, tiles with and without their files, the context menu
// and the remove and clear dialogs, and a language change.
#include "features/home/home_page.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "core/errors.h"
#include "core/task.h"
#include "features/home/logic/home_view_model.h"
#include "features/home/logic/recent_project_repository.h"
#include "features/home/project_action_card.h"
#include "features/home/recent_project_card.h"
#include "features/home/recent_project_grid.h"
#include "features/home/thumbnail_cache.h"
#include "l10n/app_language.h"
#include "l10n/app_strings.h"
#include "support/coro_test.h"
#include "support/widget_test.h"
#include "widgets/button.h"
#include "widgets/theme.h"

namespace vesk::test {
namespace {

using home::HomePage;
using home::RecentProject;
using home::RecentProjectCard;

// Recent projects held in memory. Removing and clearing do nothing, because the page only asks for
// these by signal and the tests watch the signals.
class ListedRepository : public home::RecentProjectRepository {
public:
    QList<RecentProject> load() override {
        if (fail) {
            throw core::PresetRepositoryException("load recent projects", "unreadable");
        }
        return listed;
    }
    void remove(const QString&) override {}
    void clear() override {}

    QList<RecentProject> listed;
    // Stays set until a test clears it; show() replaces the list but leaves this alone.
    bool fail = false;
};

// Runs the real page and view model over a list in memory and a faked check of which files are
// reachable. Most tests fill the page through show(), then read it by object name.
class HomePageTest : public WidgetTest {
protected:
    void SetUp() override {
        l10n::AppStrings::setCurrentLocale(l10n::AppLocale(QStringLiteral("en")));
        page.resize(1200, 800);
        page.setModel(&model);
        page.show();
        processEvents();
    }
    // The page is a member, so the next test builds its page before its own SetUp runs. Theme and
    // language are global and have to be put back here, or that page would start out in the ones
    // this test left.
    void TearDown() override {
        widgets::Theme::apply(widgets::Theme::standard(widgets::Brightness::light));
        l10n::AppStrings::setCurrentLocale(l10n::AppLocale(QStringLiteral("en")));
        WidgetTest::TearDown();
    }

    // A picture on disk, as the engine's thumbnails are.
    QString picture(const QString& name, QColor colour) {
        // The coloured block is 272 by 240 pixels, about 35 % of the picture, on a white ground.
        // Tests that look for the colour in a tile can therefore ask for a much smaller share and
        // still allow for scaling.
        QImage image(512, 362, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = 60; y < 300; ++y) {
            for (int x = 120; x < 392; ++x) {
                image.setPixelColor(x, y, colour);
            }
        }
        QString path = folder.filePath(name);
        // PNG keeps the colours exactly, which a comparison by colour relies on.
        image.save(path, "PNG");
        return path;
    }

    // Only the entry is made, no project file is written: whether it can be reached is what the
    // flag says. The last field is true just when a thumbnail path is given, even if no picture
    // lies there.
    RecentProject project(const QString& name, bool reachable, const QString& thumbnail = {}) {
        const QString path = folder.filePath(name + ".veskstudio");
        return {path,      name,      QStringLiteral("2026-03-05T07:08:09"),
                thumbnail, reachable, !thumbnail.isEmpty()};
    }

    // Loads the list through the view model and insists that the load has finished, so a caller
    // can read the page at once. With the reachability answers held back the load would still be
    // waiting, so such a test starts it itself. A failed ASSERT leaves only this helper, and the
    // calling test runs on.
    void show(const QList<RecentProject>& projects) {
        repository.listed = projects;
        QHash<QString, bool> reachable;
        for (const RecentProject& p : projects) {
            reachable.insert(p.path, p.available);
        }
        // The whole map is replaced, and a path that is not in it reads as unreachable.
        this->reachable = reachable;
        auto outcome = start(model.load());
        processEvents();
        ASSERT_TRUE(outcome->done);
    }

    // A missing label gives a text no label has, so the comparison fails with a readable message
    // and nothing dereferences null.
    QString textOf(const QString& name) const {
        const auto* label = findByName<QLabel>(&page, name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // A widget counts as shown only when it exists and its parents are visible too. One that was
    // never made reads the same as a hidden one.
    bool shown(const QString& name) const {
        const QWidget* widget = findByName(&page, name);
        return widget && widget->isVisible();
    }
    // Null for a position whose tile has not been made yet, so check it before use.
    RecentProjectCard* tile(int index) const { return page.grid()->tile(index); }

    // The menu is opened by a direct call with a point 20 pixels inside the tile, in screen
    // coordinates as the method takes them.
    void openMenu(RecentProjectCard* card) {
        card->showContextMenu(card->mapToGlobal(QPoint(20, 20)));
        processEvents();
    }
    // Looks through every menu under the page and keeps the first match. The entry names end in
    // the tile's index, which is what tells one tile's menu from another's.
    void choose(const QString& entry) {
        QAction* action = nullptr;
        for (QMenu* menu : page.findChildren<QMenu*>()) {
            action = action ? action : menu->findChild<QAction*>(entry);
        }
        ASSERT_NE(action, nullptr) << entry.toStdString();
        action->trigger();
        processEvents();
    }

    // The order of these members matters. The folder takes its path from the temporary directory,
    // the model refers to the repository and its check reads the two members above it, and the
    // page is given the model's address. Destruction runs backwards, so the page goes before the
    // model and the model before what it uses.
    QTemporaryDir temporary;
    QDir folder{temporary.path()};
    ListedRepository repository;
    QHash<QString, bool> reachable;
    // Answers at once unless held, then all at once when the test completes it.
    std::optional<core::Completer<bool>> held;
    // While held is set, each path waits on the same completer, so a single answer goes to all of
    // them. Otherwise the map that show() filled answers without suspending.
    home::HomeViewModel model{repository, [this](QString path) -> QCoro::Task<bool> {
                                  if (held) {
                                      co_return co_await held->future();
                                  }
                                  co_return reachable.value(path);
                              }};
    HomePage page{scheduler};
};

// One label serves both the empty and the failed state, and only its text tells them apart.
TEST_F(HomePageTest, BeforeAnyLoadAndAfterAFailureTheBodySaysWhyNothingIsListed) {
    EXPECT_EQ(textOf("recent-project-empty"), "No recent projects yet");
    EXPECT_TRUE(shown("recent-project-empty"));
    EXPECT_FALSE(shown("recent-project-grid"));
    EXPECT_FALSE(findByName<widgets::Button>(&page, "recent-project-clear")->isEnabled());
    saveSnapshot(page, "home-empty-light");

    repository.fail = true;
    // The exception must not escape the load: show() also asserts that a failing one comes to its
    // end.
    show({});
    EXPECT_EQ(textOf("recent-project-empty"), "Recent projects are unavailable");
    EXPECT_FALSE(findByName<widgets::Button>(&page, "recent-project-clear")->isEnabled());
}

TEST_F(HomePageTest, WhileAListReloadsTheIndicatorStandsInForTheGridAndClearStaysEnabled) {
    show({project("a", true), project("b", true)});
    EXPECT_TRUE(shown("recent-project-grid"));

    // Set only after the first list is in, since that load has to be answered at once. From here
    // on every check of a path waits.
    held.emplace();
    // Started directly and not through show(), which would demand a finished load.
    auto reload = start(model.load());
    processEvents();
    // Without a load under way the checks below would say nothing about reloading.
    ASSERT_TRUE(model.loading());
    EXPECT_TRUE(shown("recent-project-loading"));
    EXPECT_FALSE(shown("recent-project-grid"));
    EXPECT_FALSE(shown("recent-project-empty"));
    EXPECT_TRUE(findByName<widgets::Button>(&page, "recent-project-clear")->isEnabled());

    // Both projects get this one answer, which lets the waiting load finish and the grid come
    // back.
    held->complete(true);
    processEvents();
    EXPECT_TRUE(reload->done);
    EXPECT_TRUE(shown("recent-project-grid"));
    EXPECT_FALSE(shown("recent-project-loading"));
}

TEST_F(HomePageTest, TheStatusAreaSitsBesideTheContentFrom760PixelsAndAboveItBelow) {
    struct Case {
        int width;
        bool beside;
        QRect status;
    };
    // The page goes down across the limit and up again, so the switch is tried in both directions
    // on the same widgets: 760 is the first width with the areas side by side, 759 the last
    // without.
    for (const Case& c :
         {Case{760, true, QRect(0, 0, 232, 800)}, Case{759, false, QRect(0, 0, 759, 112)},
          Case{1440, true, QRect(0, 0, 232, 800)}}) {
        page.resize(c.width, 800);
        processEvents();
        EXPECT_EQ(page.sideBySide(), c.beside) << c.width;
        EXPECT_EQ(findByName(&page, "home-status-area")->geometry(), c.status) << c.width;
        // Side by side, the content starts at 233, one pixel past the 232 of the status area.
        // Stacked, it starts at 112, right where the status area ends.
        const QRect content = findByName(&page, "home-content")->geometry();
        EXPECT_EQ(c.beside ? content.left() : content.top(), c.beside ? 233 : 112) << c.width;
    }
}

TEST_F(HomePageTest, TheActionsAskForTheirFlows) {
    QSignalSpy created(&page, &HomePage::newProjectRequested);
    QSignalSpy opened(&page, &HomePage::openProjectRequested);
    auto* newCard = findByName<home::ProjectActionCard>(&page, "home-new-project");
    auto* openCard = findByName<home::ProjectActionCard>(&page, "home-open-project");
    ASSERT_TRUE(newCard && openCard);
    EXPECT_EQ(newCard->size(), QSize(320, 132));
    EXPECT_EQ(newCard->text(), "New Project");
    EXPECT_EQ(openCard->description(), "Open an existing .veskstudio project");
    // Side by side, 20 apart, when there is room.
    EXPECT_EQ(openCard->x() - newCard->geometry().right() - 1, 20);
    EXPECT_EQ(openCard->y(), newCard->y());
    click(newCard);
    click(openCard);
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(opened.count(), 1);

    // Wrapped below each other when there is not.
    page.resize(700, 800);
    // Next to each other the cards need 320 + 20 + 320 = 660 pixels, and the content of a page 700
    // wide has to leave them less than that.
    processEvents();
    EXPECT_EQ(openCard->x(), newCard->x());
    // QRect's bottom() and right() name the last pixel inside, hence the extra one taken off. A
    // card 132 high at 0 has its bottom at 131; the next at 152 gives 152 - 131 - 1 = 20.
    EXPECT_EQ(openCard->y() - newCard->geometry().bottom() - 1, 20);
}

TEST_F(HomePageTest, TilesAreMadeAsTheyScrollIntoViewInColumnsOf298PixelsEach) {
    QList<RecentProject> many;
    for (int i = 0; i < 20; ++i) {
        many << project(QStringLiteral("p%1").arg(i), true);
    }
    show(many);
    // Read after the list is shown, when the grid has been laid out; the column count and the tile
    // widths below follow from it.
    const int width = page.grid()->width();
    const int columns = home::RecentProjectGrid::columnsFor(width);
    // Adding 297 before dividing rounds up, so 298 is the most a column may take. A grid of 894
    // gets 3 columns and one of 895 gets 4; at 900 the four share 900 - 3 * 18 = 846 pixels, 211.5
    // each.
    EXPECT_EQ(columns, (width + 297) / 298);
    ASSERT_NE(tile(0), nullptr);
    ASSERT_NE(tile(1), nullptr);
    EXPECT_EQ(tile(0)->height(), 230);
    // The columns share what the spacings leave.
    EXPECT_NEAR(tile(0)->width(), (width - 18 * (columns - 1)) / double(columns), 1.0);
    EXPECT_EQ(tile(1)->x() - tile(0)->geometry().right() - 1, 18);
    EXPECT_EQ(tile(columns)->y() - tile(0)->geometry().bottom() - 1, 18);
    // The last column ends flush with the grid: the last pixel inside a width of w is w - 1.
    EXPECT_EQ(tile(columns - 1)->geometry().right(), width - 1);
    // The last entry lies below what the page shows, so it has no tile yet.
    EXPECT_EQ(tile(19), nullptr);

    auto* scroll = findByName<QScrollArea>(&page, "home-content");
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // The tiles that came into view are made while these events run, so the lookup has to follow
    // them.
    processEvents();
    ASSERT_NE(tile(19), nullptr);
    // The name carries the entry's position in the list, not the order in which tiles were made.
    EXPECT_EQ(tile(19)->objectName(), "recent-project-card-19");
}

TEST_F(HomePageTest, ATileShowsItsThumbnailOnlyWhenFileAndPictureAreThere) {
    const QString thumbnail = picture("t.png", Qt::darkCyan);
    // One entry for each outcome: a picture that is there, none given with an empty name, a
    // picture whose project is gone, and a path to a picture that does not exist.
    show({project("Poster", true, thumbnail), project("", true), project("Gone", false, thumbnail),
          project("Broken", true, folder.filePath("no.png"))});
    saveSnapshot(page, "home-projects-light");

    struct Case {
        int index;
        const char* name;
        bool picture;
        bool missing;
    };
    for (const Case& c : {Case{0, "Poster", true, false}, Case{1, "Untitled", false, false},
                          Case{2, "Gone", false, true}, Case{3, "Broken", false, false}}) {
        RecentProjectCard* card = tile(c.index);
        ASSERT_NE(card, nullptr);
        // The third entry has a readable picture and still shows none, because its project can't
        // be reached. The fourth is reachable and falls back for want of the picture.
        EXPECT_EQ(card->showsThumbnail(), c.picture) << c.name;
        EXPECT_EQ(textOf(QStringLiteral("recent-project-name-%1").arg(c.index)), c.name);
        EXPECT_EQ(shown(QStringLiteral("recent-project-missing-%1").arg(c.index)), c.missing)
            << c.name;
        // The time of last opening and the missing notice take turns: a tile shows exactly one of
        // them.
        EXPECT_EQ(shown(QStringLiteral("recent-project-opened-%1").arg(c.index)), !c.missing)
            << c.name;
    }
    // The stored time loses its T and its seconds.
    EXPECT_EQ(textOf("recent-project-opened-0"), "2026-03-05 07:08");

    // The picture is drawn where the placeholder would be: some of its colour shows.
    const QImage shownImage = grabImage(*tile(0));
    EXPECT_GT(colorShare(shownImage, QRect(0, 0, tile(0)->width(), 150), QColor(Qt::darkCyan)),
              0.1);
    const QImage placeholder = grabImage(*tile(2));
    // The whole tile is searched, as this entry was given the very same picture and none of it may
    // show.
    EXPECT_EQ(colorShare(placeholder, placeholder.rect(), QColor(Qt::darkCyan)), 0.0);

    QSignalSpy opened(&page, &HomePage::openRecentRequested);
    // A click on an unreachable project asks for nothing; the tile of a reachable one hands over
    // its path.
    click(tile(2));
    EXPECT_EQ(opened.count(), 0);
    click(tile(0));
    EXPECT_EQ(lastArgument<QString>(opened), tile(0)->project().path);
}

TEST_F(HomePageTest, TheContextMenuLeadsToTheRemoveDialogWhoseChoicesReachTheFlow) {
    show({project("Here", true), project("Gone", false)});
    QSignalSpy revealed(&page, &HomePage::showInFolderRequested);
    QSignalSpy removed(&page, &HomePage::removeRecentRequested);

    openMenu(tile(1));
    choose("recent-project-show-in-folder-1");
    // Showing the folder is offered for a project whose file is gone, too.
    EXPECT_EQ(lastArgument<QString>(revealed), tile(1)->project().path);

    // The last field counts only where no button is named, and is Escape unless a case says
    // otherwise.
    struct Case {
        int tile;
        const char* button;  // null: the key
        bool offersDelete;
        int removals;
        bool deleteFile;
        Qt::Key key = Qt::Key_Escape;
    };
    // Enter never deletes a file for good: only a press on Delete file does.
    const Case cases[] = {
        {0, "recent-delete-file", true, 1, true},     {0, "recent-remove-only", true, 1, false},
        {0, "recent-remove-cancel", true, 0, false},  {0, nullptr, true, 0, false},
        {0, nullptr, true, 0, false, Qt::Key_Return}, {1, "recent-remove-only", false, 1, false},
    };
    for (const Case& c : cases) {
        // Makes the count below that of this case alone, since all cases share one page and one
        // spy.
        removed.clear();
        openMenu(tile(c.tile));
        choose(QStringLiteral("recent-project-remove-%1").arg(c.tile));
        auto* dialog = findInWindows<QDialog>("recent-remove-dialog");
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        // Deleting is offered only while the file can be reached; for the other tile the button
        // must not exist at all, rather than be disabled.
        EXPECT_EQ(findInWindows<QWidget>("recent-delete-file") != nullptr, c.offersDelete);
        if (c.button) {
            click(findInWindows<QWidget>(c.button));
        } else {
            // The key goes to the widget that has the focus, as it would from a keyboard, so
            // Return acts on whatever the dialog focused when it opened.
            keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, c.key);
        }
        processEvents();
        // Has to stop the test on a mismatch: the lines below read the first recorded signal.
        ASSERT_EQ(removed.count(), c.removals) << (c.button ? c.button : "a key");
        // A dialog still open after the key or the button would be in the way of the next case,
        // which looks its own up by the same name.
        if (QWidget* open = findInWindows<QDialog>("recent-remove-dialog");
            open && open->isVisible()) {
            keyClick(open, Qt::Key_Escape);
            processEvents();
        }
        if (c.removals) {
            // The tile is still there to compare with, since the page only sends the request and
            // nothing here carries it out.
            EXPECT_EQ(removed.first().at(0).toString(), tile(c.tile)->project().path);
            EXPECT_EQ(removed.first().at(1).toBool(), c.deleteFile);
        }
    }
}

TEST_F(HomePageTest, ClearAsksFirstAndOnlyAConfirmationClears) {
    show({project("a", true)});
    QSignalSpy cleared(&page, &HomePage::clearRecentRequested);
    // Both choices are tried on the same list. The entry stays after the first, so the button that
    // opens the dialog can be pressed again, and the two passes together may send one request.
    for (const char* button : {"recent-clear-cancel", "recent-clear-confirm"}) {
        click(findByName(&page, "recent-project-clear"));
        processEvents();
        ASSERT_NE(findInWindows<QDialog>("recent-clear-dialog"), nullptr);
        click(findInWindows<QWidget>(button));
        processEvents();
    }
    EXPECT_EQ(cleared.count(), 1);
}

TEST_F(HomePageTest, ThumbnailsThatAreReplacedLeaveTheCache) {
    const QString before = picture("before.png", Qt::red);
    const QString after = picture("after.png", Qt::blue);
    const QString saved = picture("saved.png", Qt::green);
    show({project("a", true, before)});
    ASSERT_TRUE(tile(0)->showsThumbnail());
    // The old picture must be in the cache first, or its absence later would prove nothing. The
    // cache is shared by the whole process; the paths lie in this test's own temporary folder.
    ASSERT_TRUE(home::ThumbnailCache::contains(before));

    // The tile at the same position gets an entry with another picture.
    show({project("a", true, after)});
    EXPECT_FALSE(home::ThumbnailCache::contains(before));
    EXPECT_TRUE(tile(0)->showsThumbnail());

    // The model retires a saved project's old picture.
    home::ThumbnailCache::image(saved);
    // No tile shows this picture, so nothing but the signal can take it out. No events run before
    // the check, so it has to be gone by the time the emit returns.
    emit model.thumbnailsReplaced({saved});
    EXPECT_FALSE(home::ThumbnailCache::contains(saved));
}

TEST_F(HomePageTest, ALanguageChangeReachesEveryText) {
    // An unreachable project brings the missing notice onto the page, so its text can be checked
    // as well.
    show({project("Gone", false)});
    l10n::AppLanguage language;
    // This connection is what carries the change to the page; it is made before the install so as
    // not to miss the signal.
    QObject::connect(&language, &l10n::AppLanguage::languageChanged, &page, &HomePage::retranslate);
    language.install(l10n::AppLocale(QStringLiteral("de")));
    EXPECT_EQ(findByName<home::ProjectActionCard>(&page, "home-new-project")->text(),
              "Neues Projekt");
    EXPECT_EQ(textOf("recent-projects-title"), "Zuletzt verwendete Projekte");
    EXPECT_EQ(findByName<widgets::Button>(&page, "recent-project-clear")->text(), "Löschen");
    EXPECT_EQ(textOf("home-workspace-status"), "Lokaler Druckarbeitsbereich");
    EXPECT_EQ(textOf("home-product-name"), "Vesk Studio");

    // The notice has no name for its caption, so the caption is found as the last label inside it;
    // another label added after it would be read instead.
    EXPECT_EQ(findByName(&page, "recent-project-missing-0")->findChildren<QLabel*>().last()->text(),
              "Datei nicht verfügbar");
    saveSnapshot(page, "home-projects-de");
    // The empty text is checked last, as it shows only once the list is gone.
    show({});
    EXPECT_EQ(textOf("recent-project-empty"), "Noch keine zuletzt verwendeten Projekte");
}

TEST_F(HomePageTest, SnapshotsInTheDarkTheme) {
    // Applied to a page already built and shown, which has to take on the new colours while it
    // lives.
    widgets::Theme::apply(widgets::Theme::standard(widgets::Brightness::dark));
    processEvents();
    saveSnapshot(page, "home-empty-dark");
    show({project("Poster", true, picture("a.png", QColor(0xE5, 0x39, 0x35))),
          project("Flyer", true, picture("b.png", QColor(0x1E, 0x88, 0xE5))),
          project("Gone", false)});
    saveSnapshot(page, "home-projects-dark");
    // The dark surface, not the light one, behind the content.
    const QImage image = grabImage(page);
    // Four pixels in from the lower right corner there is only background, away from tiles and
    // texts.
    EXPECT_TRUE(nearColor(image.pixel(page.width() - 4, page.height() - 4),
                          widgets::Theme::current().color(widgets::ColorRole::surface)));
    // Below the limit of 760, so this picture is of the stacked layout.
    page.resize(740, 900);
    processEvents();
    saveSnapshot(page, "home-narrow-dark");

    openMenu(tile(0));
    auto* menu = findInWindows<QMenu>("recent-project-menu-0");
    ASSERT_NE(menu, nullptr);
    saveSnapshot(*menu, "home-menu-dark");
    choose("recent-project-remove-0");
    auto* dialog = findInWindows<QDialog>("recent-remove-dialog");
    ASSERT_NE(dialog, nullptr);
    saveSnapshot(*dialog, "home-remove-dialog-dark");
    // Closes the dialog so that none is left open when the fixture is taken down.
    keyClick(dialog, Qt::Key_Escape);
}

}  // namespace
}  // namespace vesk::test
