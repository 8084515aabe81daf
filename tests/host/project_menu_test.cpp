// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/project_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "channel/channel_fixture.h"

using namespace vesk;
using channel::MethodCall;
using channel::MethodReply;
using Kind = channel::MethodResponse::Kind;

namespace {

// Tests the project menu through a pair of connected channel ends. The application end sends
// configure and remove, the host end builds or takes away a menu in the window's bar, and chosen
// commands travel back as invoke calls, which the fixture collects. The menu is compared as lines
// of text, so one comparison covers order, labels, shortcuts and enabled states. Messages are
// delivered by the event loop, so a test has to let it settle before it looks at the outcome.
QVariantMap configuration(const QString& title = "File", bool enabled = true) {
    return {{"title", title},
            {"enabled", enabled},
            {"items", QVariantMap{{"new", "New Project"},
                                  {"open", "Open Project"},
                                  {"save", "Save"},
                                  {"saveAs", "Save As"},
                                  {"import", "Import & Place"},
                                  {"exit", "Exit"}}}};
}

// The menu as the operator sees it: title, then each entry as text|shortcut|enabled.
QStringList shown(QAction* menuAction) {
    // No menu gives an empty list, which differs from a menu without entries: that one still has
    // its title line.
    if (!menuAction) {
        return {};
    }
    QStringList lines{menuAction->text()};
    for (QAction* action : menuAction->menu()->actions()) {
        lines.append(action->isSeparator() ? QStringLiteral("---")
                                           : QStringLiteral("%1|%2|%3")
                                                 .arg(action->text(), action->shortcut().toString(),
                                                      action->isEnabled() ? "on" : "off"));
    }
    return lines;
}

class ProjectMenuTest : public testing::Test {
protected:
    // Plays the application: notes each call as method and argument, such as "invoke save", and
    // answers it so that the host's call completes.
    ProjectMenuTest() {
        pair.application.setMethodCallHandler([this](const MethodCall& call, const MethodReply& r) {
            invoked.append(call.method + " " + call.arguments.toString());
            r.success();
        });
    }

    std::optional<channel::MethodResponse> configure(const QVariant& arguments) {
        return test::callAndSettle(pair.application, "configure", arguments);
    }

    // The menu is built from the window's bar and the host end of the pair, so both are declared
    // before it and destroyed after it.
    QMainWindow window;
    test::ChannelPair pair{QStringLiteral("veskstudio/project_menu")};
    host::ProjectMenu menu{*window.menuBar(), pair.host};
    QStringList invoked;
};

}  // namespace

TEST_F(ProjectMenuTest, ConfigureBuildsTheCommandsInTheirOrder) {
    const auto response = configure(configuration("F&ile", false));
    EXPECT_EQ(response->kind, Kind::Success);
    EXPECT_TRUE(response->value.isNull());
    EXPECT_EQ(window.menuBar()->actions(), QList<QAction*>{menu.menuAction()});
    // Qt takes a single & in a label as the mark of a mnemonic, so F&ile must become F&&ile to be
    // shown as written. Disabling covers the five project commands, while Exit stays on and has no
    // shortcut.
    EXPECT_EQ(shown(menu.menuAction()), (QStringList{
                                            "F&&ile",
                                            "New Project|Ctrl+N|off",
                                            "Open Project|Ctrl+O|off",
                                            "Save|Ctrl+S|off",
                                            "Save As|Ctrl+Shift+S|off",
                                            "Import && Place|Ctrl+I|off",
                                            "---",
                                            "Exit||on",
                                        }));
}

TEST_F(ProjectMenuTest, MalformedConfigurationsChangeNothing) {
    configure(configuration("Kept"));
    const QStringList before = shown(menu.menuAction());

    // Replaces one key of a valid configuration, so each case has a single fault. The title
    // "Changed" would give away a configuration that was applied in part.
    const auto with = [](const QString& key, const QVariant& value) {
        QVariantMap map = configuration("Changed");
        map.insert(key, value);
        return QVariant(map);
    };
    const auto withItems = [&](const std::function<void(QVariantMap&)>& change) {
        QVariantMap items = configuration().value("items").toMap();
        change(items);
        return with("items", items);
    };
    // Types are checked strictly: "true" and 1 are refused for enabled, though a QVariant could
    // convert both to a bool. A missing item is as much an error as one of the wrong type.
    const QVariant cases[] = {
        QVariant(),
        "File",
        QVariantList{configuration()},
        with("title", QVariant()),
        with("title", 1),
        with("enabled", "true"),
        with("enabled", 1),
        with("items", QVariantList{"new"}),
        withItems([](QVariantMap& items) { items.remove("import"); }),
        withItems([](QVariantMap& items) { items.insert("save", 5); }),
    };
    for (const QVariant& arguments : cases) {
        const auto response = configure(arguments);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->kind, Kind::Error);
        EXPECT_EQ(response->error.code, "invalid_menu");
        EXPECT_EQ(response->error.message, "Invalid project menu configuration");
        EXPECT_EQ(shown(menu.menuAction()), before);
    }
    // Further items are no fault.
    EXPECT_EQ(
        configure(withItems([](QVariantMap& items) { items.insert("rotate", "Rotate"); }))->kind,
        Kind::Success);
}

TEST_F(ProjectMenuTest, TheMenuKeepsItsPlaceAcrossConfiguresAndComesBackAfterRemove) {
    // Both neighbours are in the bar before the first configure, yet the menu lands at index 1
    // between them, so it is inserted rather than appended.
    QAction* first = window.menuBar()->addMenu("Vesk Studio")->menuAction();
    QAction* last = window.menuBar()->addMenu("Help")->menuAction();

    configure(configuration("File"));
    configure(configuration("Fichier"));
    // Three and not four: the second configure changes the menu that is there instead of adding
    // another.
    ASSERT_EQ(window.menuBar()->actions().size(), 3);
    EXPECT_EQ(window.menuBar()->actions().at(1), menu.menuAction());
    EXPECT_EQ(menu.menuAction()->text(), "Fichier");

    EXPECT_EQ(test::callAndSettle(pair.application, "remove")->kind, Kind::Success);
    EXPECT_EQ(window.menuBar()->actions(), (QList<QAction*>{first, last}));
    // Removing a menu that is already gone succeeds too.
    EXPECT_EQ(test::callAndSettle(pair.application, "remove")->kind, Kind::Success);
    configure(configuration());
    EXPECT_EQ(window.menuBar()->actions().at(1), menu.menuAction());

    EXPECT_EQ(test::callAndSettle(pair.application, "rename")->kind, Kind::NotImplemented);
}

TEST_F(ProjectMenuTest, ShortcutsAndClicksOfEnabledCommandsSendInvoke) {
    window.show();
    window.activateWindow();
    // Qt delivers these shortcuts only to the active window, so keys pressed earlier would be
    // lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    configure(configuration("File", false));
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    test::settle();
    // A disabled command must swallow its shortcut without a call to the application.
    EXPECT_TRUE(invoked.isEmpty());

    configure(configuration("File", true));
    // Save As and Save share the S key, so pressing both in turn shows that Shift tells them
    // apart.
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier);
    // Exit has no shortcut, so its action, the last in the menu, is triggered directly.
    menu.menuAction()->menu()->actions().last()->trigger();
    test::settle();
    EXPECT_EQ(invoked,
              (QStringList{"invoke saveAs", "invoke save", "invoke import", "invoke exit"}));
}
