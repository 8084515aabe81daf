// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The settings dock as the operator uses it, over the dock's model on an in-memory repository.
#include "features/workspace/workspace_dock.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "dock_repository.h"
#include "features/workspace/logic/workspace_dock_view_model.h"
#include "features/workspace/preset_header.h"
#include "features/workspace/preset_menu.h"
#include "support/widget_test.h"
#include "widgets/button.h"
#include "widgets/panel_number_field.h"
#include "widgets/theme.h"

using namespace vesk;
using records::PresetKind;
using test::findByName;
using test::findInWindows;
using test::processEvents;
using test::userRef;
using workspace::WorkspaceDock;
using workspace::WorkspaceDockViewModel;

namespace {

// The fixture builds the real dock over a loaded model and shows it in a real window, so tests act
// through clicks and mouse events and read back widgets, the model and the repository's log. The
// scheduler comes from the base class. Object names are the handle on the widgets, so renaming one
// in the dock breaks the lookups here.
class WorkspaceDockTest : public test::WidgetTest {
protected:
    void SetUp() override {
        repository.addPrinter("queue", "Studio queue printer", "plain");
        repository.addPrinter("tcp", "Film printer over TCP", records::printer_class::custom,
                              "10.0.0.5", 9101);
        // Appended straight to the rows so that a system printer exists for the menu test to find
        // missing.
        repository.printerRows.append(
            test::presetItem(PresetKind::printer, test::systemRef("stock"), "Stock printer"));
        // One ink from each source, user, system and driver, because the ink menu must treat the
        // three differently. The rows are keyed by the printer's reference text, here
        // "user:queue".
        repository.inkRows["user:queue"] = {
            test::presetItem(PresetKind::ink, userRef("ink-a"), "Film ink CMYK+W"),
            test::presetItem(PresetKind::ink, test::systemRef("ink-sys"), "Stock ink"),
            test::presetItem(PresetKind::ink, records::PresetRef::driver("ink-drv"), "Driver ink"),
        };
        // The false and the text after it mark the fine quality as incompatible and give the
        // reason shown to the operator.
        repository.qualityRows["user:queue"] = {
            test::presetItem(PresetKind::quality, userRef("q-fast"), "Fast 720 dpi"),
            test::presetItem(PresetKind::quality, test::systemRef("q-fine"), "Fine 1440 dpi", false,
                             "Needs a 1440 dpi driver"),
        };
        // The stored width sits exactly on the dock's lower bound, so the drag test starts there
        // and any leftward pull has to come back to 380.
        repository.local = {.printerRef = userRef("queue"),
                            .inkRef = test::systemRef("ink-sys"),
                            .qualityRef = userRef("q-fast"),
                            .queueName = "Office",
                            .queueAvailable = true,
                            .dockWidth = 380};
        // The page's part is reduced to two callbacks: one told of a changed configuration, which
        // does nothing, and one that saves and reports success.
        model.emplace(
            repository, scheduler, [] {}, [] { return true; });
        // Loaded before the dock exists, so the dock is built over filled lists and a selection.
        model->load();

        window.resize(1100, 720);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        dock = new WorkspaceDock(*model, nullptr, settingsPanel(), pane(), &window);
        // Requests that leave the dock are recorded as text in the order they arrive, for example
        // "ink system:ink-sys" for an edit or "remove user:queue" for a removal.
        dock->onEditPreset = [this](PresetKind kind, const records::PresetRef& ref) {
            edited.append(records::presetKindName(kind) + " " + ref.value());
        };
        dock->onRemovePrinter = [this](const records::PresetRef& ref) {
            edited.append("remove " + ref.value());
        };
        dock->onAddPrinter = [this] { edited.append("add"); };
        layout->addWidget(dock);
        // The window must be shown and its events run before a test starts, because widths,
        // positions and focus are only meaningful once the layout has been applied.
        window.show();
        processEvents();
    }

    void TearDown() override {
        test::WidgetTest::TearDown();
        // The dock holds a reference to the model, so it goes first. Deleting it by hand also
        // takes it out of the window's children, and the window will not delete it a second time.
        delete dock;
        model->dispose();
    }

    // Stand-ins for the creator's widgets: a few panel fields and an empty pane.
    static QWidget* settingsPanel() {
        auto* panel = new QWidget;
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        for (const char* label : {"Page width", "Page height", "Artwork width", "Artwork height"}) {
            // The first argument is the label in lower case with underscores, so "Page width"
            // gives "page_width".
            auto* field = new widgets::PanelNumberField(
                QString(label).toLower().replace(' ', '_'),
                {.label = label, .value = 210, .max = 2000, .decimals = 1}, panel);
            column->addWidget(field);
        }
        return panel;
    }
    static QWidget* pane() {
        auto* pane = new QLabel("pane");
        pane->setObjectName("pane_stand_in");
        return pane;
    }

    template <typename T = QWidget>
    T* control(const QString& name) const {
        // Looks only below the dock. The endpoint dialog is searched for across windows with
        // findInWindows instead.
        return findByName<T>(dock, name);
    }
    QAbstractButton* button(const QString& name) const { return control<QAbstractButton>(name); }

    // The object names of the open menu's entries in order, "-" for a divider.
    static QStringList entries(QMenu* menu) {
        QStringList names;
        // A closed menu yields a marker text, so a comparison fails with a readable list instead
        // of a crash.
        if (!menu) {
            return {"<no menu>"};
        }
        // Entries made of a widget carry their name on that widget and plain actions carry it
        // themselves. Separators are sorted out first, whatever name they may have.
        for (QAction* action : menu->actions()) {
            auto* widgetAction = qobject_cast<QWidgetAction*>(action);
            names.append(action->isSeparator()
                             ? QStringLiteral("-")
                             : (widgetAction ? widgetAction->defaultWidget()->objectName()
                                             : action->objectName()));
        }
        return names;
    }
    // The search is recursive, so it also reaches the parts inside an entry, such as the ones
    // ending in "_icon", "_detail" or "_selected". A missing menu reads as a missing entry.
    static QWidget* entry(QMenu* menu, const QString& name) {
        return menu ? menu->findChild<QWidget*>(name) : nullptr;
    }
    // Presses the button, which toggles, so the menu has to be closed beforehand or this call
    // closes it and returns null. The PresetMenu object outlives its popup, and its menu() is null
    // while nothing is open.
    QMenu* openPresetMenu(const char* kind) {
        QString name = QStringLiteral("preset_%1_menu_button").arg(kind);
        test::click(button(name));
        processEvents();
        auto* presetMenu =
            control<workspace::PresetMenu>(QStringLiteral("preset_%1_menu").arg(kind));
        return presetMenu ? presetMenu->menu() : nullptr;
    }
    // Returns the menu that is open now and opens nothing; tests open it through the button or the
    // model first.
    QMenu* connectionMenu() const {
        auto* menu = control<workspace::WorkspaceConnectionMenu>("preset_connection_menu");
        return menu ? menu->menu() : nullptr;
    }
    void choose(QMenu* menu, const QString& name) {
        QWidget* row = entry(menu, name);
        // A failed assertion here leaves only this helper, and the calling test goes on. Disabled
        // entries may be passed too, to show that clicking them does nothing.
        ASSERT_NE(row, nullptr) << name.toStdString();
        test::click(row);
        processEvents();
    }
    // Each number is a step from the previous position, so {50, 150} ends 200 to the right of the
    // press.
    void drag(QWidget* handle, const QList<int>& moves) {
        const QPointF start(6, 100);
        QPointF global = handle->mapToGlobal(start);
        QMouseEvent press(QEvent::MouseButtonPress, start, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        for (int dx : moves) {
            // The position is kept in global coordinates because the handle itself travels as the
            // dock is resized; its local position is worked out anew for each event.
            global.rx() += dx;
            // A move names no button as its cause but reports the left one as held; the release
            // below is the reverse. Qt's own mouse events are filled in the same way.
            QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(global), global, Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(handle, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(global), global,
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
        processEvents();
    }
    // Measured on the laid out widget and not asked of the model, so it also proves that a new
    // width reaches the screen.
    int dockWidth() const { return control("workspace_settings_dock")->width(); }
    QString errorText() const {
        QWidget* box = control("workspace_dock_error");
        // isHidden() looks at the box's own state, where isVisible() would also depend on its
        // parents. A missing box reads the same as a hidden one.
        return box && !box->isHidden() ? control<QLabel>("workspace_dock_error_text")->text()
                                       : QStringLiteral("<hidden>");
    }

    test::DockRepository repository;
    // Optional because it can only be built in SetUp, once the repository has its rows. It is
    // declared after the repository it refers to and is therefore destroyed before it.
    std::optional<WorkspaceDockViewModel> model;
    QWidget window;
    // A child of the window until TearDown deletes it.
    WorkspaceDock* dock = nullptr;
    QStringList edited;
};

TEST_F(WorkspaceDockTest, TheTabsSwitchTheCategoryAndNothingElse) {
    test::click(button("settings_category_white"));
    EXPECT_EQ(model->category(), workspace::WorkspaceSettingsCategory::white);
    EXPECT_TRUE(button("settings_category_white")->isChecked());
    EXPECT_FALSE(button("settings_category_layout")->isChecked());
    // Clicking the selected segment keeps it selected.
    test::click(button("settings_category_white"));
    EXPECT_TRUE(button("settings_category_white")->isChecked());

    test::click(button("settings_category_layout"));
    EXPECT_EQ(model->category(), workspace::WorkspaceSettingsCategory::layout);
    // The category is not a stored setting, so switching it moves no width and starts no autosave.
    EXPECT_EQ(dockWidth(), 380);
    EXPECT_FALSE(model->autoSavePending());
}

TEST_F(WorkspaceDockTest, TheErrorBoxShowsTheLastFailureUntilASuccess) {
    EXPECT_EQ(errorText(), "<hidden>");
    // The key names the repository operation that is to fail and the value is its message. The
    // error then reads "select: the engine is busy", and the dock puts its own words in front.
    repository.failing["select"] = "the engine is busy";
    // The failure is already armed, so a box that stays hidden shows that choosing the current
    // quality never reaches the engine.
    choose(openPresetMenu("quality"), "quality_menu_item_user:q-fast");  // already selected
    EXPECT_EQ(errorText(), "<hidden>");
    model->selectInk(userRef("ink-a"));
    // Read without running events first, so the box has to follow the model's change at once.
    EXPECT_EQ(errorText(), "Settings operation failed: select: the engine is busy");

    repository.failing.clear();
    // The refused choice left the system ink selected, which makes picking the same ink again a
    // real change. Its success is what clears the box.
    choose(openPresetMenu("ink"), "ink_menu_item_user:ink-a");
    EXPECT_EQ(errorText(), "<hidden>");
    EXPECT_EQ(model->selectedInkRef(), userRef("ink-a"));
}

TEST_F(WorkspaceDockTest, TheEdgeHandleDragsTheWidthWithinItsBounds) {
    QWidget* handle = control("workspace_dock_drag_handle");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->width(), WorkspaceDock::kEdgeHandleWidth);
    EXPECT_EQ(handle->cursor().shape(), Qt::SizeHorCursor);

    // 380 plus 50 is 430, and another 150 would make 580, which is held at 520.
    drag(handle, {50, 150});
    EXPECT_EQ(dockWidth(), 520);
    drag(handle, {40});
    EXPECT_EQ(dockWidth(), 520) << "no wider than the upper bound";
    // Two steps of 30 down from 520 give 460, so a drag that ran into the upper bound leaves no
    // hidden excess to undo first.
    drag(handle, {-30, -30});
    EXPECT_EQ(dockWidth(), 460);
    // 460 less 500 would be negative and stops at the lower bound of 380.
    drag(handle, {-500});
    EXPECT_EQ(dockWidth(), 380);
    // The pane takes whatever the column leaves.
    EXPECT_EQ(control("workspace_preview_pane")->geometry().left(),
              380 + WorkspaceDock::kEdgeHandleWidth);
}

TEST_F(WorkspaceDockTest, PresetMenusListUserThenSystemPresetsAndTheirOwnEntries) {
    QMenu* printers = openPresetMenu("printer");
    // System printers are never offered, and the page's entries follow a divider.
    EXPECT_EQ(entries(printers),
              QStringList({"printer_user_presets_heading", "printer_menu_item_user:queue",
                           "printer_menu_item_user:tcp", "-", "printer_menu_add",
                           "printer_menu_remove"}));
    // Both rows have the icon widget; only the current printer's has a text in it, which is how
    // the menu marks the selection.
    EXPECT_NE(entry(printers, "printer_menu_item_user:queue_icon")->property("text"), "");
    EXPECT_EQ(entry(printers, "printer_menu_item_user:tcp_icon")->property("text"), "");
    choose(printers, "printer_menu_remove");
    // The menu has to be opened again because the chosen entry closed it. Were it still open, this
    // press would only close it and return null.
    choose(openPresetMenu("printer"), "printer_menu_add");
    EXPECT_EQ(edited, QStringList({"remove user:queue", "add"}));

    // Driver presets are left out; an incompatible one is shown with its reason but disabled.
    QMenu* inks = openPresetMenu("ink");
    EXPECT_EQ(entries(inks),
              QStringList({"ink_user_presets_heading", "ink_menu_item_user:ink-a",
                           "ink_system_presets_heading", "ink_menu_item_system:ink-sys"}));
    // A click elsewhere only closes an open menu, as on any desktop.
    inks->close();
    QMenu* qualities = openPresetMenu("quality");
    QWidget* fine = entry(qualities, "quality_menu_item_system:q-fine");
    ASSERT_NE(fine, nullptr);
    EXPECT_FALSE(fine->isEnabled());
    EXPECT_EQ(fine->toolTip(), "Needs a 1440 dpi driver");
    // The reason appears twice, as the tooltip and as a detail part inside the entry. A compatible
    // entry has an empty tooltip.
    EXPECT_NE(entry(qualities, "quality_menu_item_system:q-fine_detail"), nullptr);
    EXPECT_EQ(entry(qualities, "quality_menu_item_user:q-fast")->toolTip(), "");
    choose(qualities, "quality_menu_item_system:q-fine");
    EXPECT_EQ(model->selectedQualityRef(), userRef("q-fast"));
    EXPECT_TRUE(qualities->isVisible()) << "a disabled entry leaves the menu open";
    qualities->close();

    // The button toggles: a second press closes the open menu.
    openPresetMenu("ink");
    test::click(button("preset_ink_menu_button"));
    processEvents();
    EXPECT_EQ(control<workspace::PresetMenu>("preset_ink_menu")->menu(), nullptr);

    // Choosing an entry selects the preset.
    choose(openPresetMenu("printer"), "printer_menu_item_user:tcp");
    EXPECT_EQ(model->selectedPrinterRef(), userRef("tcp"));
    EXPECT_EQ(button("preset_printer_menu_button")->text(), "Film printer over TCP");
}

TEST_F(WorkspaceDockTest, WithoutAPrinterNothingCanBeEditedOrConnected) {
    // The stored ink and quality references stay in place, so the texts below also show that they
    // count for nothing without a printer.
    repository.local.printerRef.reset();
    model->load();
    processEvents();
    for (const char* kind : {"printer", "ink", "quality"}) {
        EXPECT_FALSE(button(QString(kind) + "_preset_edit")->isEnabled()) << kind;
        EXPECT_EQ(control(QString(kind) + "_preset_origin")->toolTip(), "No preset selected");
    }
    // The ink menu is shut off because its list belongs to a printer. The printer menu has to keep
    // working, and it is opened below with only its remove entry tested as disabled.
    EXPECT_FALSE(button("preset_ink_menu_button")->isEnabled());
    EXPECT_EQ(button("preset_ink_menu_button")->text(), "No preset selected");
    EXPECT_FALSE(button("preset_connection_menu_button")->isEnabled());
    EXPECT_FALSE(entry(openPresetMenu("printer"), "printer_menu_remove")->isEnabled());

    // The page can still open the connection menu; it offers nothing that works.
    model->openConnectionMenu();
    processEvents();
    EXPECT_EQ(entries(connectionMenu()),
              QStringList({"connection_physical", "connection_print_to_file"}));
    EXPECT_FALSE(entry(connectionMenu(), "connection_physical")->isEnabled());
    // The click has to end without an output target reaching the repository, which the log shows.
    choose(connectionMenu(), "connection_print_to_file");
    EXPECT_TRUE(repository.log.filter("selectOutputTarget").isEmpty());
}

TEST_F(WorkspaceDockTest, OriginBadgesAndEditButtonsFollowTheSelection) {
    // The stored ink is a system preset and the stored printer a user preset, so the two badges
    // must differ.
    EXPECT_EQ(control("ink_preset_origin")->toolTip(), "System presets");
    EXPECT_EQ(control("printer_preset_origin")->toolTip(), "User presets");
    test::click(button("ink_preset_edit"));
    test::click(button("printer_preset_edit"));
    EXPECT_EQ(edited, QStringList({"ink system:ink-sys", "printer user:queue"}));
}

TEST_F(WorkspaceDockTest, TheConnectionMenuOffersWhatThePrinterReaches) {
    test::click(button("preset_connection_menu_button"));
    processEvents();
    ASSERT_TRUE(model->connectionMenuController().isOpen());
    EXPECT_EQ(entries(connectionMenu()),
              QStringList({"connection_physical", "connection_print_to_file"}));
    // The mark is a part that exists only in the current entry, so a lookup that returns null
    // means the entry is not selected.
    EXPECT_NE(entry(connectionMenu(), "connection_physical_selected"), nullptr);
    choose(connectionMenu(), "connection_print_to_file");
    EXPECT_EQ(model->outputTarget(),
              workspace::WorkspaceOutputTarget(workspace::FileOutputTarget{}));
    EXPECT_FALSE(model->connectionMenuController().isOpen()) << "the controller follows the menu";

    // File output was chosen for the queue printer just before. The marks checked below show that
    // the choice does not carry over to this printer, which starts on its TCP endpoint.
    model->selectPrinter(userRef("tcp"));
    model->openConnectionMenu();
    processEvents();
    QMenu* menu = connectionMenu();
    EXPECT_EQ(entries(menu),
              QStringList({"connection_tcp", "connection_edit_tcp", "connection_print_to_file"}));
    EXPECT_EQ(findByName<QLabel>(menu, "connection_tcp_text")->text(), "TCP host 10.0.0.5:9101");
    EXPECT_NE(entry(menu, "connection_tcp_selected"), nullptr);
    EXPECT_EQ(entry(menu, "connection_print_to_file_selected"), nullptr);

    // While the project's presets must be remapped, every entry is shown disabled.
    dock->setPresetRemapRequired(true);
    processEvents();
    // The menu is fetched anew on each pass instead of using the earlier pointer, so the check
    // holds even if the dock rebuilt the open menu for the new state.
    for (const QString& name : entries(connectionMenu())) {
        EXPECT_FALSE(entry(connectionMenu(), name)->isEnabled()) << name.toStdString();
    }
    // The printer's own controls stay usable, because the block covers the connection entries and
    // not the choice of a printer.
    EXPECT_TRUE(button("printer_preset_edit")->isEnabled());
    EXPECT_TRUE(button("preset_printer_menu_button")->isEnabled());
}

TEST_F(WorkspaceDockTest, AnUnboundQueueShowsTheBrokenLinkAndChecksNothing) {
    // The queue keeps its name "Office" but is not available here, so the target is neither the
    // queue nor a file and neither entry may carry a mark.
    repository.local.queueAvailable = false;
    model->load();
    model->openConnectionMenu();
    processEvents();
    EXPECT_EQ(control<widgets::IconButton>("preset_connection_menu_button")->glyph(), "link_off");
    EXPECT_FALSE(entry(connectionMenu(), "connection_physical")->isEnabled());
    for (const char* check :
         {"connection_physical_selected", "connection_print_to_file_selected"}) {
        EXPECT_EQ(entry(connectionMenu(), check), nullptr) << check;
    }
}

TEST_F(WorkspaceDockTest, TheTcpDialogHandsOnlyAnIntegerPortToTheModel) {
    repository.local.printerRef = userRef("tcp");
    model->load();
    struct Case {
        QString host;
        QString port;
        QString error;
        QString entryText;
    };
    const Case cases[] = {
        {"10.0.0.9", "abc", "<hidden>", "TCP host 10.0.0.5:9101"},
        {"10.0.0.9", "70000", "Settings operation failed: Printer TCP host or port is invalid.",
         "TCP host 10.0.0.5:9101"},
        {" 10.0.0.9 ", " 9200 ", "<hidden>", "TCP host 10.0.0.9:9200"},
    };
    for (const Case& c : cases) {
        model->openConnectionMenu();
        processEvents();
        choose(connectionMenu(), "connection_edit_tcp");
        auto* host = findInWindows<QLineEdit>("connection_tcp_host_field");
        auto* port = findInWindows<QLineEdit>("connection_tcp_port_field");
        ASSERT_TRUE(host && port);
        EXPECT_TRUE(host->hasFocus());
        // The port field is filled from the model each time, so what an earlier pass typed and
        // lost does not show up again.
        EXPECT_EQ(port->text(), QString::number(model->tcpPort()));
        host->setText(c.host);
        port->setText(c.port);
        test::click(findInWindows("connection_tcp_save"));
        processEvents();
        EXPECT_EQ(findInWindows("connection_tcp_dialog"), nullptr) << "the dialog has closed";
        EXPECT_EQ(errorText(), c.error) << c.port.toStdString();
        // Opened a second time only to read the endpoint the menu now shows.
        model->openConnectionMenu();
        processEvents();
        EXPECT_EQ(findByName<QLabel>(connectionMenu(), "connection_tcp_text")->text(), c.entryText);
        // Closed again so that the next pass opens the menu from a closed state.
        model->connectionMenuController().close();
        processEvents();
    }
    // Three dialogs were saved but a single draft was written, the one from the last row.
    EXPECT_EQ(repository.log.filter("saveEditorDraft").size(), 1);
    EXPECT_EQ(model->outputTarget(),
              workspace::WorkspaceOutputTarget(workspace::TcpOutputTarget{"10.0.0.9", 9200}));
}

TEST_F(WorkspaceDockTest, AClickBesideTheEndpointDialogSavesNothing) {
    repository.local.printerRef = userRef("tcp");
    model->load();
    model->openConnectionMenu();
    processEvents();
    choose(connectionMenu(), "connection_edit_tcp");
    ASSERT_NE(findInWindows("connection_tcp_dialog"), nullptr);
    findInWindows<QLineEdit>("connection_tcp_port_field")->setText("9300");
    // Four pixels in from the lower right corner, at 1096, 716 in a window of 1100 by 720, well
    // away from a dialog placed near the menu or the middle.
    test::click(dock->window(), QPoint(dock->window()->width() - 4, dock->window()->height() - 4));
    processEvents();
    EXPECT_EQ(findInWindows("connection_tcp_dialog"), nullptr);
    // The filter matches any entry containing "save", which covers both the endpoint draft and the
    // local settings.
    EXPECT_TRUE(repository.log.filter("save").isEmpty());
    EXPECT_EQ(model->tcpPort(), 9101);
}

TEST_F(WorkspaceDockTest, AnEndpointSavedAfterTheModelWasDisposedIsDropped) {
    repository.local.printerRef = userRef("tcp");
    model->load();
    model->openConnectionMenu();
    processEvents();
    choose(connectionMenu(), "connection_edit_tcp");
    findInWindows<QLineEdit>("connection_tcp_port_field")->setText("9300");
    // Disposed while the dialog is still open. The object itself lives on in the optional, so the
    // dialog's late call reaches a model that must ignore it and the port can still be read.
    // TearDown disposes it a second time, which has to be harmless.
    model->dispose();
    test::click(findInWindows("connection_tcp_save"));
    processEvents();
    EXPECT_TRUE(repository.log.filter("save").isEmpty());
    EXPECT_EQ(model->tcpPort(), 9101);
}

// The dock column paints its own surface, in the theme's low container colour.
TEST_F(WorkspaceDockTest, TheDockPaintsTheThemesLowContainerSurface) {
    // Both brightnesses are tried, so a colour fixed at construction fails in one of them.
    for (const auto brightness : {widgets::Brightness::light, widgets::Brightness::dark}) {
        widgets::Theme::apply(widgets::Theme::standard(brightness));
        processEvents();
        // The sample is a strip 8 wide and 40 high near the left edge, at a height of 600 and so
        // below the few panel fields. More than nine tenths must match, which leaves room for a
        // few stray pixels.
        const QImage image = test::grabImage(*dock);
        EXPECT_GT(test::colorShare(
                      image, QRect(2, 600, 8, 40),
                      widgets::Theme::current().color(widgets::ColorRole::surfaceContainerLow)),
                  0.9);
    }
    // The theme is shared by the whole process, so it is set to light again for the tests that
    // follow.
    widgets::Theme::apply(widgets::Theme::standard(widgets::Brightness::light));
}

}  // namespace
