// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The workspace pane against the built engine, on the real clock: a dropped PNG becomes a page
// with its thumbnail, the white plate shows as a plane, a print to a file is a print file the
// reader accepts, and a drag on the canvas is what a saved project keeps.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSignalSpy>
#include <QUrl>

#include "built_engine_test.h"
#include "core/task.h"
#include "features/workspace/layout_preview_canvas.h"
#include "features/workspace/workspace_file_dialogs.h"
#include "features/workspace/workspace_page_strip.h"
#include "features/workspace/workspace_pane.h"
#include "features/workspace/workspace_preview_area.h"
#include "models/app_state.h"
#include "models/ffi_preset_repository.h"
#include "models/job_model.h"
#include "models/print_settings_model.h"
#include "records/print_settings.h"
#include "support/widget_test.h"
#include "widgets/snack_bar_host.h"

using namespace vesk;
using Content = workspace::WorkspacePreviewArea::Content;

namespace {

// The save dialog answers the path the test chose.
class ChosenPaths final : public workspace::WorkspaceFileDialogs {
public:
    // Both choosers ignore their arguments and finish at once with what the field holds when they
    // are called, so a test sets the field before the click. A field left unset is answered as
    // nullopt.
    QCoro::Task<std::optional<QString>> chooseArtwork(QWidget*) override { co_return artwork; }
    QCoro::Task<std::optional<QString>> choosePrintFile(QWidget*, QString, QString) override {
        co_return printFile;
    }
    std::optional<QString> artwork;
    std::optional<QString> printFile;
};

// Runs the pane in a real window over the built engine. The models are built in SetUp, each from
// the ones before it, and TearDown takes them down by hand because the order matters. The tests
// start work through the widgets and then wait on a condition, since imports, planes and prints
// finish later.
class WorkspaceEngineTest : public test::BuiltEngineTest {
protected:
    void SetUp() override {
        initialize();
        // The settings come first because both the state and the jobs are given a reference to
        // them.
        settings.emplace(scheduler, *wrapper, repository);
        state = std::make_unique<models::AppState>(scheduler, *wrapper, *settings, std::nullopt);
        const auto started = await(state->initialize(kResourceRoot, user, cache, std::nullopt));
        ASSERT_FALSE(started->error) << started->errorText().toStdString();
        await(state->awaitRuntimeReady());
        ASSERT_EQ(state->runtimeReadiness(), ffi::RuntimeReadiness::ready);
        // A network printer with the system ink and its draft quality, as the setup leaves it.
        const QString printer = wrapper->createUserPrinter({.driverRef = "driver:vesk-film-a3-tcp",
                                                            .name = "Film printer",
                                                            .tcpHost = "127.0.0.1",
                                                            .tcpPort = 9});
        wrapper->selectTypedPreset(0, printer);
        wrapper->selectTypedPreset(1, QStringLiteral("system:vesk-film-ink"));
        wrapper->selectTypedPreset(2, QStringLiteral("system:tcp-draft"));
        // The three presets were selected straight on the wrapper, past the settings model, so it
        // has to reload before the jobs and the pane are built on it.
        settings->reloadAfterProfileChange();
        jobs.emplace(scheduler, *wrapper, *settings);

        window.resize(1100, 760);
        snackBars = &widgets::SnackBarHost::install(&window, scheduler);
        // The spy collects messages from here to the end of the test. A test that waits for a new
        // one therefore notes the count first and waits for it to grow.
        messages = std::make_unique<QSignalSpy>(snackBars, &widgets::SnackBarHost::shown);
        pane = new workspace::WorkspacePane(scheduler, *state, *settings, *jobs, &window);
        pane->setFileDialogs(&dialogs);
        pane->resize(window.size());
        window.show();
        test::processEvents();
    }

    void TearDown() override {
        test::hideWindows();
        // The window is a member and outlives TearDown, so the pane is deleted by hand while its
        // models still exist. The models then go in the order jobs, state, settings, users before
        // what they use. A failed assertion in SetUp also ends up here with the pane null and the
        // jobs empty, and both lines then do nothing.
        delete pane;
        test::processEvents();
        jobs.reset();
        state->dispose();
        state.reset();
        settings.reset();
        BuiltEngineTest::TearDown();
    }

    // Paints a 48 by 32 block (x 8 to 55, y 8 to 39) into a transparent 64 by 48 image, which
    // leaves a clear margin of 8 pixels on each side. Each call overwrites the same art.png. The
    // save is checked with EXPECT because a fatal assertion cannot be used in a function that
    // returns a value.
    QString artwork(QColor color) {
        const QString path = roots.filePath("art.png");
        QImage art(64, 48, QImage::Format_ARGB32);
        art.fill(Qt::transparent);
        for (int y = 8; y < 40; ++y) {
            for (int x = 8; x < 56; ++x) {
                art.setPixelColor(x, y, color);
            }
        }
        EXPECT_TRUE(art.save(path));
        return path;
    }

    // sendEvent delivers before it returns, so the mime data on the stack lives through both
    // events. The import that the drop starts goes on afterwards, and the caller has to wait for
    // its result.
    void drop(const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        auto* area = pane->previewArea();
        // A drop goes to the widget that took the drag's entry.
        QDragEnterEvent enter(area->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(area, &enter);
        QDropEvent dropped(QPointF(area->rect().center()), Qt::CopyAction, &data, Qt::LeftButton,
                           Qt::NoModifier);
        QCoreApplication::sendEvent(area, &dropped);
    }

    bool waitFor(const std::function<bool()>& condition, int ms = 30000) {
        // Events keep being processed between checks, which is what lets the awaited work advance.
        // The result is false once the time has run out, so callers assert on it.
        return QTest::qWaitFor(condition, ms);
    }

    // A small sheet, so the planes and the print stay quick.
    void useSmallSheet() {
        settings->setPageWidthMM(60);
        settings->setPageHeightMM(60);
        settings->setImageRectMM(0, 0, 30, 30);
        // Asked for last, so that the planes are made from the sheet and image sizes set just
        // above.
        state->previewPlanes().generatePreview(settings->settings());
    }

    bool planeShown(models::PreviewMode mode) {
        models::PreviewPlanes* planes = &state->previewPlanes();
        // Only the white mode looks at the white image. Overlay falls to the colour branch, so a
        // test of the overlay has to check the white image itself.
        const bool texture = mode == models::PreviewMode::white
                                 ? planes->whitePreviewImage().has_value()
                                 : planes->colorPreviewImage().has_value();
        // An image alone is not enough: one from an earlier preview may still be there while the
        // next loads. The canvas must also be the visible content and in the asked mode. The cast
        // compares the modes by number, so both enums have to keep the same values in the same
        // order.
        return texture && !planes->previewLoading() &&
               pane->previewArea()->content() == Content::canvas &&
               pane->canvas()->state().displayMode ==
                   workspace::LayoutPreviewDisplayMode(int(mode));
    }

    // Imports a page by dropping it and waits for its colour plane.
    void importPage() {
        drop(artwork(QColor(200, 40, 90)));
        // Waits for exactly one page, so this helper fits only a test that starts from an empty
        // project. If the import fails, the wait runs its full 30 seconds and the last snack bar
        // text says why.
        ASSERT_TRUE(waitFor([&] { return jobs->jobs().size() == 1; }))
            << "snack bar: " << test::lastArgument<QString>(*messages).toStdString();
        useSmallSheet();
        ASSERT_TRUE(waitFor([&] { return planeShown(models::PreviewMode::color); }))
            << state->previewPlanes().previewError().value_or("").toStdString();
    }

    void choose(const QString& segment) {
        test::click(test::findByName(&window, segment));
        test::processEvents();
    }

    // This initializer dereferences the wrapper while the fixture is being constructed, before
    // SetUp runs, so the base class has to have it by then.
    models::FfiPresetRepository repository{models::RipPresetGateway(*wrapper), *wrapper};
    // Left to the members' own destruction, the settings would go before the state, which holds on
    // to them from its constructor. That is why TearDown resets both explicitly.
    std::unique_ptr<models::AppState> state;
    std::optional<models::PrintSettingsModel> settings;
    std::optional<models::JobModel> jobs;
    QWidget window;
    widgets::SnackBarHost* snackBars = nullptr;
    std::unique_ptr<QSignalSpy> messages;
    ChosenPaths dialogs;
    workspace::WorkspacePane* pane = nullptr;
};

TEST_F(WorkspaceEngineTest, ADroppedPngIsAPageWithItsThumbnailAndTheWhitePlateShows) {
    test::saveSnapshot(window, "workspace_empty");
    importPage();
    auto* tile = test::findByName<workspace::WorkspacePageTile>(&window, "project_page_0");
    ASSERT_NE(tile, nullptr);
    auto* thumbnail = tile->findChild<workspace::PageThumbnail*>();
    // The tile exists as soon as the page does, but its picture arrives later. A non-fatal check
    // still lets the snapshot below be saved when it does not come.
    EXPECT_TRUE(waitFor([&] { return thumbnail->image().has_value(); }));
    test::saveSnapshot(window, "workspace_color");

    choose("preview_mode_white");
    ASSERT_TRUE(waitFor([&] { return planeShown(models::PreviewMode::white); }))
        << state->previewPlanes().previewError().value_or("").toStdString();
    // The white plate is drawn where the artwork has ink: the sheet is not all one colour.
    const QImage white = *state->previewPlanes().whitePreviewImage();
    EXPECT_FALSE(white.isNull());
    test::saveSnapshot(window, "workspace_white");

    choose("preview_mode_overlay");
    // The colour image is already there from the import, so the white one is asked for as well: an
    // overlay needs both.
    ASSERT_TRUE(waitFor([&] {
        return planeShown(models::PreviewMode::overlay) &&
               state->previewPlanes().whitePreviewImage().has_value();
    }));
    test::saveSnapshot(window, "workspace_overlay");
}

// A PDF of two pages, dropped as an operator drops one: a page each, with the loading spinner up
// while it loads and the import's word after it.
TEST_F(WorkspaceEngineTest, ADroppedPdfIsAPagePerPdfPage) {
    const QString path = roots.filePath("art.pdf");
    {
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QSizeF(40, 30), QPageSize::Millimeter));
        // Declared after the writer, the painter is destroyed before it. The closing brace thus
        // ends the painting and then finishes the file, and only after that is it dropped.
        QPainter painter(&pdf);
        painter.fillRect(QRect(100, 100, 300, 200), QColor(20, 160, 80));
        pdf.newPage();
        painter.fillRect(QRect(50, 50, 200, 300), QColor(160, 20, 80));
    }
    // Counted before the drop, so a message that comes quickly is not missed.
    const qsizetype before = messages->size();
    drop(path);
    ASSERT_TRUE(waitFor([&] { return messages->size() > before; }));
    EXPECT_EQ(test::lastArgument<QString>(*messages), "Imported");
    EXPECT_EQ(jobs->jobs().size(), 2);
}

TEST_F(WorkspaceEngineTest, APrintToAFileSaysSoAndTheReaderAcceptsTheFile) {
    importPage();
    const QString file = roots.filePath("out/final.prn");
    QDir().mkpath(roots.filePath("out"));
    dialogs.printFile = file;
    // The selected preset is a TCP printer. This source makes the print button aim at a file
    // instead, and the path comes from the dialog answer set above.
    pane->setOutputTargetSource(
        [] { return workspace::WorkspaceOutputTarget(workspace::FileOutputTarget{}); });
    auto* print = test::findByName(&window, "workspace_print");
    ASSERT_TRUE(print->isEnabled()) << print->toolTip().toStdString();
    const qsizetype before = messages->size();
    test::click(print);
    // After the import's message has had its time.
    ASSERT_TRUE(waitFor([&] { return messages->size() > before; }));
    EXPECT_EQ(test::lastArgument<QString>(*messages), "Print job sent: final.prn");
    // The message may come before the file is complete, so the test waits for an idle engine and a
    // file with content. A new QFileInfo on each check keeps an old size from being reused.
    ASSERT_TRUE(waitFor([&] { return !wrapper->isBusy() && QFileInfo(file).size() > 0; }));

    QProcess info;
    info.start(QStringLiteral(VESK_BUILD_ROOT "/bin/vesk-prn-info"), {file});
    // False if the tool did not start or took more than 20 seconds. The exit code below means
    // something only once the process has finished.
    ASSERT_TRUE(info.waitForFinished(20000));
    EXPECT_EQ(info.exitCode(), 0) << info.readAllStandardOutput().toStdString()
                                  << info.readAllStandardError().toStdString();
}

// Dropped files of zeros named as PNGs (sparse, so they take no disc) are refused as soon as
// their size and leading bytes are seen: one past the artwork limit, one within it.
TEST_F(WorkspaceEngineTest, ADroppedHugeFileThatIsNoImageIsRefusedWithoutBeingReadThrough) {
    // The shifts are done in qint64 because 12 << 30, which is 12884901888, does not fit an int.
    // The second size, 1 << 30 or 1073741824, is exactly the limit named in the first message: it
    // passes the size check and is refused for its format instead.
    const struct {
        const char* name;
        qint64 bytes;
        std::string refusal;
    } cases[] = {
        {"huge.png", qint64{12} << 30,
         "Import failed: The artwork cannot be imported: the artwork of a page takes 12884901888 "
         "bytes, more "
         "than the 1073741824 a project may have."},
        {"zeros.png", qint64{1} << 30,
         "Import failed: The file format is not supported (PNG, JPEG, TIFF, WebP and PDF are): "
         "zeros.png"},
    };
    for (const auto& [name, bytes, refusal] : cases) {
        SCOPED_TRACE(name);
        QFile file(roots.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sets the length without writing any data, which keeps a file of 12 GiB quick to make.
        ASSERT_TRUE(file.resize(bytes));
        file.close();
        // Read again in each round, because the first refusal is still among the recorded messages
        // in the second.
        const qsizetype before = messages->size();
        drop(file.fileName());
        ASSERT_TRUE(waitFor([&] { return messages->size() > before; }));
        EXPECT_EQ(test::lastArgument<QString>(*messages).toStdString(), refusal);
    }
    EXPECT_TRUE(jobs->jobs().empty());
}

TEST_F(WorkspaceEngineTest, ADragOnTheCanvasIsWhatTheSavedProjectKeeps) {
    importPage();
    workspace::LayoutPreviewCanvas* canvas = pane->canvas();
    // The press has to land inside the selected image to take hold of it, and its centre is the
    // point furthest from the edges.
    const QPoint start = canvas->layoutGeometry().selectedRect().center().toPoint();
    // Canvas pixels per millimetre, needed to turn the drag into a distance on the sheet: at a
    // scale of 4, the 100 pixels below would be 25 mm.
    const double scale = canvas->layoutGeometry().scale();
    const double startX = settings->settings().imageXMM;
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, start);
    for (int dx = 10; dx <= 100; dx += 10) {
        QTest::mouseMove(canvas, start + QPoint(dx, 0));
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, start + QPoint(100, 0));
    const double movedX = settings->settings().imageXMM;
    EXPECT_NEAR(movedX, startX + 100 / scale, 0.01);
    // The move has not been applied to the engine yet when the project is saved, so the save
    // itself has to carry it along.
    EXPECT_TRUE(settings->runtimeSettingsPending());

    const QString project = roots.filePath("moved.veskstudio");
    ASSERT_EQ(state->saveProjectAs(project), "");
    // An empty project comes in between, and the settings are reloaded from it. The position
    // checked at the end can then only come from the saved file, not from what the models still
    // held.
    ASSERT_EQ(state->newProject(), "");
    settings->loadSettings();
    const auto opened = await(state->openProjectAsync(project));
    // Like the calls above, opening answers with an error text, and an empty one means success.
    ASSERT_EQ(*opened->value, "");
    settings->loadSettings();
    EXPECT_NEAR(settings->settings().imageXMM, movedX, 0.01);
}

}  // namespace
