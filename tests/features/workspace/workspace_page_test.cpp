// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The workspace page over the shared models on the fake engine and the dock's in-memory
// repository: the rebind banner, the preset editor over the workspace, printer removal.
#include "features/workspace/workspace_page.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QStackedLayout>

#include "dock_repository.h"
#include "features/presets/preset_editor_page.h"
#include "features/projects/logic/workspace_replacement_controller.h"
#include "features/workspace/logic/workspace_page_controller.h"
#include "features/workspace/workspace_dock.h"
#include "features/workspace/workspace_pane.h"
#include "models/app_context.h"
#include "models/maintenance_lock.h"
#include "models_test_support.h"
#include "support/widget_test.h"
#include "widgets/choice_dialog.h"
#include "widgets/snack_bar_host.h"

using namespace vesk;
using records::PresetKind;
using test::userRef;
using workspace::WorkspacePage;

namespace {

// Puts a WorkspacePage into a main window over the application's real models and checks how its
// banner, preset editor and remove dialog follow the shared state. SetUp builds the context first,
// with a repository the test keeps a pointer to, then the page, then pumps scheduler and event
// loop until the first load is done. The tests change the engine model or act on widgets, let
// events run, and read the outcome from the controller, the stacked layout or the repository's
// log. TearDown takes the page down before the models it points to.
class WorkspacePageTest : public test::ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        // The context calls the lambda to get its repository. Ownership leaves with the returned
        // pointer, so the bare `repository` is for use while the context lives.
        context = std::make_unique<models::AppContext>(
            scheduler, *wrapper, std::nullopt, [this](ffi::RipFfiWrapper&) {
                auto made = std::make_unique<test::DockRepository>();
                repository = made.get();
                repository->addPrinter("p1", "Film A3", records::printer_class::withMaintenance);
                repository->addPrinter("p2", "Custom", records::printer_class::custom);
                // Chosen before the repository is handed over, so the page's first load already
                // finds p1 selected.
                repository->local.printerRef = userRef("p1");
                return made;
            });
        const auto done = drive(
            scheduler, context->appState().initialize("/res", "/user", "/cache", std::nullopt));
        ASSERT_FALSE(done->error) << done->errorText().toStdString();
        widgets::SnackBarHost::install(&window, scheduler);
        page = new WorkspacePage({&scheduler, context.get(), &lock, &replacement, {}, {}, {}});
        window.setCentralWidget(page);
        window.resize(1280, 800);
        window.show();
        scheduler.flush();
        test::processEvents();
    }

    void TearDown() override {
        test::hideWindows();
        // Deleted by hand because the window is a member and outlives TearDown: left to the
        // window, the page would go after the context it holds a pointer to.
        delete page;
        context.reset();
        ModelsTest::TearDown();
    }

    // The layout hangs on a named widget. Index 0 holds the workspace column and index 1 the
    // preset editor.
    QStackedLayout& switcher() const {
        auto* stack = test::findByName<QWidget>(page, "workspace_preset_editor_stack");
        return *qobject_cast<QStackedLayout*>(stack->layout());
    }

    std::unique_ptr<models::AppContext> context;
    test::DockRepository* repository = nullptr;
    models::MaintenanceLock lock;
    projects::WorkspaceReplacementController replacement;
    QMainWindow window;
    WorkspacePage* page = nullptr;
};

TEST_F(WorkspacePageTest, TheRebindBannerShowsWhileTheQueueMustBeBoundAndOpensTheConnectionMenu) {
    auto* banner = test::findByName<QWidget>(page, "queue_binding_banner");
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(page->controller().dock().selectedPrinterRef(), userRef("p1")) << "loaded once";

    model.queueBindingRequired = true;
    // These are plain assignments that announce nothing, so noteProjectChanged has to follow the
    // new flag and revision.
    ++model.revision;
    context->appState().noteProjectChanged();
    test::processEvents();
    ASSERT_TRUE(banner->isVisible());
    // A pending remap comes first: no banner then.
    model.remapRequired = true;
    ++model.revision;
    context->appState().noteProjectChanged();
    test::processEvents();
    EXPECT_FALSE(banner->isVisible());
    // The queue still has to be bound, so with the remap gone the banner returns and its button
    // can be clicked.
    model.remapRequired = false;
    ++model.revision;
    context->appState().noteProjectChanged();
    test::processEvents();
    test::click(test::findByName<QWidget>(banner, "queue_rebind_button"));
    EXPECT_TRUE(page->controller().dock().connectionMenuController().isOpen());
}

TEST_F(WorkspacePageTest, TheEditorCoversTheWorkspaceWhichStaysBuiltUnderneath) {
    // Kept to prove that closing the editor brings back the same widget and not a rebuilt one.
    QWidget* column = switcher().widget(0);
    page->controller().openPresetEditor(PresetKind::printer, userRef("p1"));
    test::processEvents();
    EXPECT_EQ(switcher().currentIndex(), 1);
    EXPECT_EQ(page->editorPage()->model(), page->controller().editor());
    EXPECT_FALSE(page->pane()->isVisible());

    emit page->editorPage()->closeRequested();
    test::processEvents();
    EXPECT_EQ(switcher().currentIndex(), 0);
    EXPECT_EQ(switcher().widget(0), column);
    EXPECT_TRUE(page->pane()->isVisible());
    EXPECT_EQ(page->editorPage()->model(), nullptr);
}

TEST_F(WorkspacePageTest, RemovingAPrinterAsksFirstAndCancelDeletesNothing) {
    const auto answer = [&](const char* button) {
        page->dock()->onRemovePrinter(userRef("p2"));
        test::processEvents();
        auto* dialog = test::findInWindows<widgets::ChoiceDialog>("remove_printer_dialog");
        ASSERT_NE(dialog, nullptr);
        test::click(test::findByName<QWidget>(dialog, button));
        test::processEvents();
    };
    answer("remove_printer_cancel");
    EXPECT_FALSE(repository->log.contains("deletePreset user:p2"));
    // A click beside the question is a Cancel as well.
    page->dock()->onRemovePrinter(userRef("p2"));
    test::processEvents();
    ASSERT_NE(test::findInWindows("remove_printer_dialog"), nullptr);
    // Four pixels in from the lower left corner, well away from the dialog.
    test::click(&window, QPoint(4, window.height() - 4));
    test::processEvents();
    EXPECT_EQ(test::findInWindows("remove_printer_dialog"), nullptr);
    EXPECT_FALSE(repository->log.contains("deletePreset user:p2"));
    answer("remove_printer_confirm");
    EXPECT_TRUE(repository->log.contains("deletePreset user:p2"));
    // SetUp added p1 and p2, so one printer is left.
    EXPECT_EQ(page->controller().dock().printers().size(), 1);
}

}  // namespace
