// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/interface_probe.h"

#include <csignal>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/errors.h"
#include "support/widget_test.h"

using vesk::widgets::InterfaceProbe;

namespace {

// Checks a probe that describes a running interface as JSON: the window title, its menus, and the
// visible named widgets of the window and of the dialog over it. SetUp builds one small interface
// whose parts each stand for a case, such as disabled, checked, hidden or unnamed, and the tests
// compare the result with those fixed names and positions. A snapshot is either taken directly or
// requested by raising SIGUSR1, after which the event loop must run until the probe reports that
// its file is written.
class InterfaceProbeTest : public vesk::test::WidgetTest {
protected:
    void SetUp() override {
        window.setWindowTitle(QStringLiteral("Poster * - Vesk Studio"));
        QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
        file->addAction(QStringLiteral("&Save"))
            ->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
        // The separator is an action too, but the snapshot must leave it out: the test expects two
        // items in this menu.
        file->addSeparator();
        QAction* exit = file->addAction(QStringLiteral("E&xit"));
        exit->setEnabled(false);

        auto* central = new QWidget;
        window.setCentralWidget(central);
        // A doubled ampersand is Qt's way to show a real one, so the snapshot must read "Save &
        // close", while the single one in "&Save" only marks a mnemonic and disappears.
        save = new QPushButton(QStringLiteral("Save && close"), central);
        save->setObjectName(QStringLiteral("home-new-project"));
        save->setGeometry(30, 40, 120, 36);
        auto* toggle = new QCheckBox(QStringLiteral("Grid"), central);
        toggle->setObjectName(QStringLiteral("grid-toggle"));
        toggle->setChecked(true);
        toggle->setEnabled(false);
        toggle->move(30, 100);
        auto* label = new QLabel(QStringLiteral("No recent projects yet"), central);
        label->setObjectName(QStringLiteral("recent-project-empty"));
        label->move(30, 140);
        // This button has a name but is hidden, and the last one is visible but has no name.
        // Neither may appear in the list, which shows that both conditions are needed.
        auto* hidden = new QPushButton(central);
        hidden->setObjectName(QStringLiteral("hidden-button"));
        hidden->hide();
        new QPushButton(QStringLiteral("unnamed"), central);

        // setGeometry places the area inside the window frame, so global positions can be worked
        // out from (100, 80) whatever the frame's size.
        window.setGeometry(100, 80, 800, 600);
        window.show();

        dialog = new QDialog(&window);
        dialog->setObjectName(QStringLiteral("recent-clear-dialog"));
        dialog->setWindowTitle(QStringLiteral("Clear Recent Projects?"));
        auto* confirm = new QPushButton(QStringLiteral("Clear"), dialog);
        confirm->setObjectName(QStringLiteral("recent-clear-confirm"));
        confirm->move(10, 10);
        dialog->setGeometry(300, 300, 200, 100);
        // show returns at once and leaves both windows open for the snapshot, where exec would
        // block SetUp until the dialog closed.
        dialog->show();
    }

    // Returns the first entry with this name, or an empty object when there is none, so a missing
    // widget shows up as a failed comparison in the calling test.
    static QJsonObject widgetNamed(const QJsonObject& snapshot, const QString& name) {
        for (const auto& entry : snapshot[QStringLiteral("widgets")].toArray()) {
            if (entry[QStringLiteral("name")].toString() == name) {
                return entry.toObject();
            }
        }
        return {};
    }

    QMainWindow window;
    QPushButton* save = nullptr;
    QDialog* dialog = nullptr;
};

// A file that cannot be opened or parsed gives an empty object, so the title read from it is empty
// and the comparison fails without a separate error path.
QJsonObject readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace

TEST_F(InterfaceProbeTest, SnapshotListsTitleMenusAndEveryVisibleNamedWidgetOfEveryWindow) {
    const QJsonObject snapshot = InterfaceProbe::snapshot(&window);
    EXPECT_EQ(snapshot[QStringLiteral("title")].toString(),
              QStringLiteral("Poster * - Vesk Studio"));

    const QJsonArray menus = snapshot[QStringLiteral("menus")].toArray();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0][QStringLiteral("title")].toString(), QStringLiteral("File"));
    const QJsonArray items = menus[0][QStringLiteral("items")].toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toObject(),
              (QJsonObject{{"text", "Save"}, {"shortcut", "Ctrl+S"}, {"enabled", true}}));
    // An action without a shortcut still carries the key, with an empty string.
    EXPECT_EQ(items[1].toObject(),
              (QJsonObject{{"text", "Exit"}, {"shortcut", ""}, {"enabled", false}}));

    QStringList names;
    for (const auto& entry : snapshot[QStringLiteral("widgets")].toArray()) {
        names << entry[QStringLiteral("name")].toString();
    }
    // Sorting keeps the test independent of the order in which the windows and their children are
    // visited.
    names.sort();
    EXPECT_EQ(names, (QStringList{"grid-toggle", "home-new-project", "recent-clear-confirm",
                                  "recent-clear-dialog", "recent-project-empty"}));

    // Rectangles are in global screen pixels.
    const QPoint origin = save->mapToGlobal(QPoint(0, 0));
    // The vertical position includes the menu bar, whose height depends on the style, so it is
    // computed through mapTo instead of being written as a number.
    EXPECT_EQ(origin, window.geometry().topLeft() + save->mapTo(&window, QPoint(0, 0)));
    // The whole object is compared, so an added or missing key fails as well. A button that cannot
    // be checked reports null, which keeps it apart from an unchecked one.
    EXPECT_EQ(widgetNamed(snapshot, "home-new-project"),
              (QJsonObject{{"name", "home-new-project"},
                           {"class", "QPushButton"},
                           {"rect", QJsonArray{origin.x(), origin.y(), 120, 36}},
                           {"enabled", true},
                           {"checked", QJsonValue::Null},
                           {"text", "Save & close"}}));
    const QJsonObject toggle = widgetNamed(snapshot, "grid-toggle");
    EXPECT_EQ(toggle["checked"], QJsonValue(true));
    EXPECT_EQ(toggle["enabled"], QJsonValue(false));
    EXPECT_EQ(widgetNamed(snapshot, "recent-clear-dialog")["rect"].toArray(),
              (QJsonArray{300, 300, 200, 100}));
    EXPECT_EQ(widgetNamed(snapshot, "recent-clear-dialog")["text"],
              QJsonValue("Clear Recent Projects?"));
    // The button sits at (10, 10) in a dialog at (300, 300), hence 310. Its size was never set and
    // is therefore read from the widget.
    EXPECT_EQ(widgetNamed(snapshot, "recent-clear-confirm")["rect"].toArray(),
              (QJsonArray{310, 310, dialog->findChild<QPushButton*>()->width(),
                          dialog->findChild<QPushButton*>()->height()}));
}

TEST_F(InterfaceProbeTest, EachSignalReplacesTheFileWithAFreshDocument) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("probe.json"));
    {
        // The inner block closes this file before the probe starts, so the old bytes are on disk
        // and the first signal really has something to replace.
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("not json");
    }
    auto* probe = new InterfaceProbe(path, &window);
    QSignalSpy written(probe, &InterfaceProbe::written);

    // The count is the running total of reports, not the number expected from this call. A failed
    // ASSERT in here leaves only the lambda, and the test goes on after it.
    const auto signalAndWait = [&](int count) {
        ASSERT_EQ(::raise(SIGUSR1), 0);
        // The report may arrive through the event loop after raise has returned, so events are
        // processed until it does, for at most 100 rounds.
        for (int i = 0; i < 100 && written.count() < count; ++i) {
            vesk::test::processEvents(1);
        }
        ASSERT_EQ(written.count(), count);
        EXPECT_TRUE(vesk::test::lastArgument<bool>(written));
    };
    signalAndWait(1);
    EXPECT_EQ(readJson(path)["title"].toString(), QStringLiteral("Poster * - Vesk Studio"));
    EXPECT_TRUE(readJson(path)["widgets"].isArray());

    // Changing the title between two signals shows that the content is gathered anew for each
    // signal and not kept from the first.
    window.setWindowTitle(QStringLiteral("Untitled - Vesk Studio"));
    signalAndWait(2);
    EXPECT_EQ(readJson(path)["title"].toString(), QStringLiteral("Untitled - Vesk Studio"));
    // Written through a temporary file and renamed: nothing else is left in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("probe.json")});

    // Only one probe may exist at a time, so a second one is refused while the first lives, and
    // the delete has to come before the next construction.
    EXPECT_THROW(InterfaceProbe(path, &window), vesk::core::StateError);
    delete probe;
    // The signal is routed again once the probe is gone.
    auto* next = new InterfaceProbe(path, &window);
    delete next;
}

TEST_F(InterfaceProbeTest, AnUnwritableFileIsReportedAndNothingElseHappens) {
    // The folder does not exist, so the write has to fail, and it does so by returning false
    // instead of throwing. Being a local, the probe is destroyed before the fixture's window,
    // which therefore never deletes it as a child.
    InterfaceProbe probe(QStringLiteral("/nonexistent-folder/probe.json"), &window);
    EXPECT_FALSE(probe.write());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/nonexistent-folder/probe.json")));
}
