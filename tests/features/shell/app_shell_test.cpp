// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/shell/app_shell.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include "channel/messenger.h"
#include "channel/method_channel.h"
#include "core/errors.h"
#include "core/task.h"
#include "features/shell/app_navigation_rail.h"
#include "features/shell/command_bar.h"
#include "l10n/app_language.h"
#include "l10n/app_strings.h"
#include "l10n/lookup_app_localizations.h"
#include "models/maintenance_lock.h"
#include "support/widget_test.h"

namespace vesk::shell {
namespace {

using route::AppDestination;

// Both ends of the project menu's channel; the host end records what it was sent.
struct MenuHost {
    // Both channels share one messenger and one name and differ only in their side, so what one
    // sends arrives at the other. The handler captures this, so the object has to stay where it
    // was built.
    MenuHost()
        : host("veskstudio/project_menu", messenger, channel::Messenger::Side::Host)
        , application("veskstudio/project_menu", messenger, channel::Messenger::Side::Application) {
        host.setMethodCallHandler(
            [this](const channel::MethodCall& call, const channel::MethodReply& reply) {
                // Recorded before the answer is chosen, so refused calls are counted as well.
                calls << call;
                if (refusal.isEmpty()) {
                    reply.success();
                } else {
                    reply.error(refusal, QStringLiteral("no menu here"));
                }
            });
    }

    QStringList methods() const {
        QStringList names;
        for (const channel::MethodCall& call : calls) {
            names << call.method;
        }
        return names;
    }
    // Searches from the newest call backwards and skips other methods, so a later "remove" does
    // not hide the last configuration. Without any "configure" the map is empty.
    QVariantMap lastConfiguration() const {
        for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
            if (it->method == QLatin1String("configure")) {
                return it->arguments.toMap();
            }
        }
        return {};
    }
    // Sends "invoke" as the host does and answers whether a reply came.
    std::optional<channel::MethodResponse> invoke(const QString& id) {
        std::optional<channel::MethodResponse> response;
        host.invokeMethod(QStringLiteral("invoke"), id,
                          [&response](const channel::MethodResponse& r) { response = r; });
        // Gives the reply time to arrive; if none does, the optional stays empty and the caller's
        // ASSERT_TRUE fails.
        test::processEvents(5);
        return response;
    }

    // Declared before the two channels because they are constructed with it; it is also destroyed
    // after them.
    channel::Messenger messenger;
    channel::MethodChannel host;
    channel::MethodChannel application;
    QList<channel::MethodCall> calls;
    // Answers every call with this error code when set.
    QString refusal;
};

class AppShellTest : public test::WidgetTest {
protected:
    // Builds the window with a competing menu action, three pages and a shell whose commands only
    // write their name to ran. Tests then tell from ran and menuSaves who handled a key or a
    // click.
    void SetUp() override {
        route.reset(route::AppRouteState::forLaunch());
        // Stands for the host's project menu: the same keys on an action of the window.
        QAction* menuSave = window.menuBar()->addMenu(QStringLiteral("File"))->addAction("Save");
        // The same Ctrl+S the shell handles. If both reacted to one press, ran and menuSaves would
        // both show it.
        menuSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        QObject::connect(menuSave, &QAction::triggered, [this] { ++menuSaves; });

        auto* home = new QWidget;
        home->setObjectName(QStringLiteral("home-page"));
        field = new QLineEdit(home);
        field->setObjectName(QStringLiteral("field"));
        new QVBoxLayout(home);
        home->layout()->addWidget(field);
        auto* workspace = new QWidget;
        workspace->setObjectName(QStringLiteral("workspace-page"));
        // Handed in hidden, as the main screen keeps its pages until the shell takes them.
        maintenance = new QWidget;
        maintenance->setObjectName(QStringLiteral("maintenance-page"));
        maintenance->hide();

        ShellCommands commands;
        // The command coroutines finish without suspending, so ran is filled as soon as the shell
        // starts one.
        commands.newProject = [this]() -> QCoro::Task<void> {
            ran << QStringLiteral("new");
            co_return;
        };
        commands.openProject = [this]() -> QCoro::Task<void> {
            ran << QStringLiteral("open");
            co_return;
        };
        commands.saveProject = [this]() -> QCoro::Task<void> {
            ran << QStringLiteral("save");
            co_return;
        };
        commands.saveProjectAs = [this]() -> QCoro::Task<void> {
            ran << QStringLiteral("saveAs");
            co_return;
        };
        commands.importArtwork = [this]() -> QCoro::Task<void> {
            ran << QStringLiteral("import");
            co_return;
        };
        // Rotations are recorded as their angle, "90" or "-90", which also shows the direction.
        commands.rotatePage = [this](int degrees) { ran << QString::number(degrees); };
        commands.exit = [this] { ran << QStringLiteral("exit"); };
        commands.settings = [this] { ran << QStringLiteral("settings"); };
        commands.about = [this] { ran << QStringLiteral("about"); };

        // The order of the pages fixes the indexes the tests check: home 0, workspace 1,
        // maintenance 2.
        shell = new AppShell(scheduler, *route, &lock, &menu.application, std::move(commands),
                             {home, workspace, maintenance}, &window);
        shell->setState(ready);
        // The window takes ownership of the shell, so the fixture keeps only a plain pointer.
        window.setCentralWidget(shell);
        window.resize(1180, 720);
        window.show();
        window.activateWindow();
        // Key tests send to QApplication::focusWidget(), which is null while no window of the
        // application is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        test::processEvents();
    }

    // Work the shell puts off sits in the fake scheduler until it is flushed. The first pass of
    // events lets such work be queued, the second delivers what the flush set off.
    void settle() {
        test::processEvents();
        scheduler.flush();
        test::processEvents();
    }

    // The usual starting state. Tests vary it by setting the second value for loading, the third
    // for unsaved changes, and the last for the project name.
    const ShellState ready{true, false, false, QStringLiteral("Poster")};
    QMainWindow window;
    MenuHost menu;
    std::unique_ptr<route::AppRouteState> route;
    models::MaintenanceLock lock;
    AppShell* shell = nullptr;
    QWidget* maintenance = nullptr;
    QLineEdit* field = nullptr;
    QStringList ran;
    int menuSaves = 0;
};

// Positions are mapped into the shell's coordinates first, since the widgets may sit in nested
// parents and their own geometry would not compare.
TEST_F(AppShellTest, TitleBarRailAndPageAreaSitWhereTheyShould) {
    const auto* bar = test::findByName(shell, "integrated-title-bar");
    const auto* rail = test::findByName(shell, "navigation-rail");
    const auto* pages = test::findByName<QStackedWidget>(shell, "page-area");
    ASSERT_TRUE(bar && rail && pages);
    const QRect barRect(bar->mapTo(shell, QPoint()), bar->size());
    const QRect railRect(rail->mapTo(shell, QPoint()), rail->size());
    const QRect pageRect(pages->mapTo(shell, QPoint()), pages->size());
    EXPECT_EQ(barRect, QRect(0, 0, shell->width(), 32));
    // One-pixel dividers below the bar and right of the rail.
    EXPECT_EQ(railRect, QRect(0, 33, 96, shell->height() - 33));
    // The page area starts one divider past its neighbours: 96 + 1 across and 32 + 1 down. A shell
    // 1180 pixels wide leaves it 1083.
    EXPECT_EQ(pageRect, QRect(97, 33, shell->width() - 97, shell->height() - 33));
    // 88 pixels are kept free on both sides of the drag area, so a shell 1180 wide leaves it 1004.
    EXPECT_EQ(test::findByName(shell, "window-drag-area")->width(), shell->width() - 2 * 88);
    // No printer has been synced to the lock yet, so the maintenance entry is not offered.
    EXPECT_FALSE(test::findByName(shell, "nav-maintenance")->isVisible());
    EXPECT_FALSE(test::findByName(shell, "loading-barrier")->isVisible());
    test::saveSnapshot(*shell, QStringLiteral("app_shell"));
}

TEST_F(AppShellTest, TheTitleShowsTheNameUntitledAndTheDirtyMark) {
    auto* title = shell->commandBar()->dragArea();
    EXPECT_EQ(title->title(), QStringLiteral("Poster"));
    shell->setState({true, false, true, QStringLiteral("Poster")});
    EXPECT_EQ(title->title(), QStringLiteral("Poster *"));
    // An empty name, not a missing state, is what brings up "Untitled".
    shell->setState({true, false, false, QString()});
    EXPECT_EQ(title->title(), QStringLiteral("Untitled"));
}

TEST_F(AppShellTest, ADragOnTheTitleMovesTheWindowAndADoubleClickMaximisesAndRestores) {
    QWidget* area = test::findByName(shell, "window-drag-area");
    // The spy has to be connected before the press, or an early signal would go unnoticed.
    QSignalSpy drags(shell->commandBar()->dragArea(), &ProjectTitleDragArea::dragStarted);
    // A press alone starts nothing, so a double click still arrives; travel starts the move.
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
    // One pixel of travel is too little to count as a drag; the next move, 40 pixels across and 20
    // down from the press, is enough.
    QTest::mouseMove(area, QPoint(101, 10));
    EXPECT_EQ(drags.count(), 0);
    QTest::mouseMove(area, QPoint(140, 30));
    EXPECT_EQ(drags.count(), 1);
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(140, 30));

    QTest::mouseDClick(area, Qt::LeftButton);
    EXPECT_TRUE(window.isMaximized());
    QTest::mouseDClick(area, Qt::LeftButton);
    EXPECT_FALSE(window.isMaximized());
}

// Goes through the rail and through the route, since either can change the page and both must
// leave the rail's checked entry in step.
TEST_F(AppShellTest, TheRailAndRouteChooseThePageAndMaintenanceFallsBackToTheWorkspace) {
    test::click(test::findByName(shell, "nav-workspace"));
    EXPECT_EQ(route->destination(), AppDestination::workspace);
    EXPECT_EQ(shell->visiblePageIndex(), 1);
    EXPECT_TRUE(test::findByName<QAbstractButton>(shell, "nav-workspace")->isChecked());
    test::click(test::findByName(shell, "nav-home"));
    EXPECT_EQ(shell->visiblePageIndex(), 0);
    EXPECT_FALSE(test::findByName<QAbstractButton>(shell, "nav-workspace")->isChecked());

    // Maintenance while the printer offers none: the workspace at once, the route after the
    // frame, and the visit's unlock ends with it.
    lock.unlock();
    route->showMaintenance();
    // Checked before settle() on purpose: the page must already have fallen back while the route
    // still waits for its correction.
    EXPECT_EQ(shell->visiblePageIndex(), 1);
    EXPECT_TRUE(test::findByName<QAbstractButton>(shell, "nav-workspace")->isChecked());
    settle();
    EXPECT_EQ(route->destination(), AppDestination::workspace);
    EXPECT_FALSE(lock.unlocked());

    // Home to Workspace does not lock.
    route->showHome();
    lock.unlock();
    // The same unlock that ended with the maintenance visit above must survive this change of
    // page.
    route->showWorkspace();
    EXPECT_TRUE(lock.unlocked());

    // A printer with maintenance: the page shows.
    lock.syncPrinter(1, QStringLiteral("user:p"), QStringLiteral("vesk_original"));
    route->showMaintenance();
    settle();
    EXPECT_EQ(shell->visiblePageIndex(), 2);
    // The index alone would not show a page that was left hidden; this page was hidden explicitly
    // before the shell took it.
    EXPECT_TRUE(maintenance->isVisible());
    route->showHome();

    test::click(test::findByName(shell, "settings_button"));
    test::click(test::findByName(shell, "about_button"));
    EXPECT_EQ(ran, (QStringList{"settings", "about"}));
}

// Runs a table of key presses against the same window. A case names what the shell should run and
// how often the menu's own Save should fire, so a key handled twice or by the wrong side fails.
TEST_F(AppShellTest, ShortcutsFireOnceAndStandAsideForTextFieldsAndDialogs) {
    QWidget* rail = test::findByName(shell, "nav-home");
    const struct {
        const char* name;
        // Runs after the common reset, so a case only states how it differs from the ready shell
        // with focus on the rail.
        std::function<void()> setUp;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList ran;
        int menuSaves;
    } cases[] = {
        {"save", {}, Qt::Key_S, Qt::ControlModifier, {"save"}, 0},
        {"save as, not save",
         {},
         Qt::Key_S,
         Qt::ControlModifier | Qt::ShiftModifier,
         {"saveAs"},
         0},
        {"extra modifier", {}, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, {}, 0},
        {"new", {}, Qt::Key_N, Qt::ControlModifier, {"new"}, 0},
        {"rotate", {}, Qt::Key_R, Qt::NoModifier, {"90"}, 0},
        {"rotate back", {}, Qt::Key_R, Qt::ShiftModifier, {"-90"}, 0},
        {"loading: taken, nothing runs",
         [&] {
             // A Ctrl+S that the shell let through would reach the File action, so zero menu saves
             // here shows that the key was taken and not merely ignored.
             shell->setState({true, true, false, QString()});
         },
         Qt::Key_S,
         Qt::ControlModifier,
         {},
         0},
        {"text field: the menu's action runs once",
         [&] { field->setFocus(); },
         Qt::Key_S,
         Qt::ControlModifier,
         {},
         1},
        {"text field: R is typed", [&] { field->setFocus(); }, Qt::Key_R, Qt::NoModifier, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // State, text, focus and both records are reset for each case, because the loading and
        // text field cases would otherwise affect the ones after them.
        shell->setState(ready);
        field->clear();
        rail->setFocus();
        ran.clear();
        menuSaves = 0;
        // Cases written with {} hold an empty std::function, and calling one throws.
        if (c.setUp) {
            c.setUp();
        }
        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        settle();
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(menuSaves, c.menuSaves);
    }
    // Holds because the case that types R is the last one; the field is cleared at the start of
    // each round.
    EXPECT_EQ(field->text(), QStringLiteral("r"));
}

TEST_F(AppShellTest, HeldKeysRepeatAndModalDialogsBlock) {
    QWidget* target = test::findByName(shell, "nav-home");
    target->setFocus();
    for (int i = 0; i < 3; ++i) {
        // The last argument is the auto-repeat flag: false for the first press, true for the two
        // that follow, as with a key held down.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"), i > 0);
        // sendEvent delivers before it returns and the rotate command is a plain function, so ran
        // can be checked without settling.
        QApplication::sendEvent(target, &press);
    }
    EXPECT_EQ(ran, (QStringList{"90", "90", "90"}));

    ran.clear();
    auto* dialog = new QDialog(&window);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->activateWindow();
    // The dialog must really be the active window, or the keys below would not test the modal
    // case.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(dialog, Qt::Key_S, Qt::ControlModifier);
    // Sent to the rail behind the dialog as well, so the shortcut must be blocked wherever the key
    // arrives.
    QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(menuSaves, 0);
    // Ends the modal state before the fixture is torn down.
    delete dialog;
}

TEST_F(AppShellTest, TheBarrierCoversRailAndPagesWhileTheLaunchProjectLoads) {
    shell->setState({true, true, false, QString()});
    QWidget* barrier = test::findByName(shell, "loading-barrier");
    ASSERT_TRUE(barrier->isVisible());
    // geometry() is in the parent's coordinates and rect() is the parent's own area, so equality
    // means the barrier covers its parent completely.
    EXPECT_EQ(barrier->geometry(), barrier->parentWidget()->rect());
    // Both clicks aim at controls beneath the barrier; the route stays on home and no command
    // runs.
    test::click(test::findByName(shell, "nav-workspace"));
    test::click(test::findByName(shell, "settings_button"));
    EXPECT_EQ(route->destination(), AppDestination::home);
    EXPECT_TRUE(ran.isEmpty());
    // The title bar stays outside it.
    const QWidget* bar = test::findByName(shell, "integrated-title-bar");
    // Global coordinates give the two widgets a common frame, whatever their parents are.
    EXPECT_FALSE(QRect(barrier->mapToGlobal(QPoint()), barrier->size())
                     .intersects(QRect(bar->mapToGlobal(QPoint()), bar->size())));
    shell->setState(ready);
    EXPECT_FALSE(barrier->isVisible());
}

TEST_F(AppShellTest, TheMenuIsConfiguredOnEveryRebuildAndRunsCommandsWhenAllowed) {
    // Lets the first configuration reach the host before it is read.
    settle();
    const QVariantMap first = menu.lastConfiguration();
    EXPECT_EQ(first.value("title").toString(), QStringLiteral("File"));
    EXPECT_EQ(first.value("enabled").toBool(), true);
    EXPECT_EQ(first.value("items").toMap(), (QVariantMap{{"new", "New Project"},
                                                         {"open", "Open Project"},
                                                         {"save", "Save"},
                                                         {"saveAs", "Save As"},
                                                         {"import", "Import Image"},
                                                         {"exit", "Exit"}}));

    // Three changes follow but only two rebuild the menu, so the count grows by two: one for the
    // route and one for the loading state.
    const qsizetype before = menu.calls.size();
    shell->setState(ready);  // no change: no rebuild
    route->showWorkspace();  // a rebuild: configured again, unchanged or not
    shell->setState({true, true, false, QString()});
    settle();
    EXPECT_EQ(menu.calls.size(), before + 2);
    EXPECT_FALSE(menu.lastConfiguration().value("enabled").toBool());

    // Disabled: only exit runs.
    ASSERT_TRUE(menu.invoke("save"));
    // The assertion only says that the host got a reply. Whether the command ran is read from ran.
    ASSERT_TRUE(menu.invoke("exit"));
    EXPECT_EQ(ran, QStringList{"exit"});

    shell->setState(ready);
    ASSERT_TRUE(menu.invoke("save"));
    // The menu has no "rotate" item, so the call is answered but nothing is added to ran.
    ASSERT_TRUE(menu.invoke("rotate"));
    EXPECT_EQ(ran, (QStringList{"exit", "save"}));

    // A dialog above the shell: ignored, except exit.
    auto* dialog = new QDialog(&window);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    // Cleared so that the check below sees only what was invoked while the dialog was up.
    ran.clear();
    ASSERT_TRUE(menu.invoke("save"));
    ASSERT_TRUE(menu.invoke("exit"));
    EXPECT_EQ(ran, QStringList{"exit"});
    delete dialog;

    // A menu the host refuses is reported, and the next rebuild tries again.
    QStringList reported;
    // The sink is replaced for the whole process and the new one captures a local list by
    // reference, so the previous one must be put back before this test returns.
    const auto previous = core::setUnhandledErrorSink(
        [&reported](std::exception_ptr error) { reported << core::errorText(error); });
    menu.refusal = QStringLiteral("invalid_menu");
    shell->setState({true, false, true, QString()});
    // The refusal has to stay set until the configuration has been answered; clearing it earlier
    // would let the call succeed.
    settle();
    menu.refusal.clear();
    // Differs from the state just set in both name and dirty mark, so it causes the rebuild that
    // retries.
    shell->setState(ready);
    settle();
    core::setUnhandledErrorSink(previous);
    EXPECT_EQ(reported, QStringList{"PlatformException(invalid_menu, no menu here)"});
    EXPECT_TRUE(menu.lastConfiguration().value("enabled").toBool());
}

// The rail's labels stand on one line in its 96 pixels; a long one (French, Portuguese and
// Russian "Workspace") is set smaller rather than cut with an ellipsis.
TEST_F(AppShellTest, EveryRailLabelFitsItsLineInEveryLanguage) {
    // A rail of its own is enough here, since only its labels and their fonts are measured.
    AppNavigationRail rail;
    rail.show();
    QStringList cut;
    for (const l10n::AppLocale& locale : l10n::supportedLocales()) {
        l10n::AppStrings::setCurrentLocale(locale);
        // Has to follow the change of locale, because the rail sets its texts and font sizes for
        // the language current at that moment.
        rail.retranslate();
        for (const AppDestination destination :
             {AppDestination::home, AppDestination::workspace, AppDestination::maintenance}) {
            const NavigationDestination* entry = rail.destinationButton(destination);
            // Measured with the entry's own font, so a label that was set smaller is judged at its
            // reduced size. Misfits are collected, and one failure then lists them for all
            // languages.
            if (QFontMetrics(entry->font()).horizontalAdvance(entry->text()) > entry->width()) {
                cut << locale.toString() + u' ' + entry->text();
            }
        }
    }
    // The locale is set through a static call and would otherwise stay at the last language tried.
    l10n::AppStrings::setCurrentLocale(l10n::AppLocale(QStringLiteral("en")));
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
}

TEST_F(AppShellTest, TheMenuFollowsTheLanguageAndGoesWithTheShell) {
    l10n::AppLanguage language;
    language.install(l10n::AppLocale(QStringLiteral("de")));
    // The shell is told to retranslate explicitly after the language is installed; the rail text
    // and the menu sent to the host are both expected in German afterwards.
    shell->retranslate();
    settle();
    EXPECT_EQ(menu.lastConfiguration().value("title").toString(), QStringLiteral("Datei"));
    EXPECT_EQ(menu.lastConfiguration().value("items").toMap().value("exit").toString(),
              QStringLiteral("Beenden"));
    EXPECT_EQ(test::findByName<QAbstractButton>(shell, "nav-home")->text(),
              QStringLiteral("Start"));
    language.install(l10n::AppLocale(QStringLiteral("en")));

    // Deleting a child widget also removes it from its parent, so the window does not delete the
    // shell a second time.
    delete shell;
    settle();
    EXPECT_EQ(menu.methods().last(), QStringLiteral("remove"));
    // The application end of the channel outlives the shell. The host still gets an answer, but it
    // is NotImplemented because no handler is left.
    const auto late = menu.invoke("save");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->kind, channel::MethodResponse::Kind::NotImplemented);
    EXPECT_TRUE(ran.isEmpty());
}

}  // namespace
}  // namespace vesk::shell
