// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The workspace pane over the real models on the fake engine, whose soft proofs the test sets
// up: the preview cases, drops and imports, the page strip, the status bar, the action bar and
// the print flow.
#include "features/workspace/workspace_pane.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "core/errors.h"
#include "core/task.h"
#include "diagnostics/console_log.h"
#include "features/workspace/layout_preview_canvas.h"
#include "features/workspace/workspace_action_bar.h"
#include "features/workspace/workspace_copies_input.h"
#include "features/workspace/workspace_file_dialogs.h"
#include "features/workspace/workspace_page_strip.h"
#include "features/workspace/workspace_preview_area.h"
#include "features/workspace/workspace_status_bar.h"
#include "features/workspace/workspace_zoom_view.h"
#include "l10n/app_strings.h"
#include "models/job_model.h"
#include "models/print_settings_model.h"
#include "models_test_support.h"
#include "support/widget_test.h"
#include "widgets/document_loading.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

using namespace vesk;
using namespace std::chrono_literals;
using models::PreviewMode;
using test::findByName;
using workspace::WorkspacePreviewArea;
using Content = WorkspacePreviewArea::Content;

namespace {

// Runs a WorkspacePane over the real state, settings and job models, while a fake engine supplies
// pages, soft proofs and statuses. The fixture changes the engine's data or sends Qt events, lets
// the event loop and the hand-driven scheduler run, and then compares what the widgets show with
// what the engine was asked to do. Time moves when a test or helper advances the scheduler, so
// debounces, polls and messages come at known points. Engine functions needed at binding are
// defined before the base SetUp, and watchMessages must come before the action whose messages are
// read.
QImage plane(QColor color) {
    QImage image(40, 30, QImage::Format_RGBA8888);
    image.fill(color);
    return image;
}

// File dialogs that answer what the test put there; a save dialog may be held open.
class FakeDialogs final : public workspace::WorkspaceFileDialogs {
public:
    // Answers without waiting; an empty `artwork` stands for a cancelled dialog.
    QCoro::Task<std::optional<QString>> chooseArtwork(QWidget*) override {
        ++artworkAsked;
        co_return artwork;
    }
    // The caller stays suspended on this future until the test completes `answer`, which is how a
    // save dialog is held open. A second dialog needs a fresh completer, or it would get the first
    // one's answer.
    QCoro::Task<std::optional<QString>> choosePrintFile(QWidget*, QString title,
                                                        QString name) override {
        asked.push_back(title + " | " + name);
        return answer.future();
    }

    std::optional<QString> artwork;
    int artworkAsked = 0;
    std::vector<QString> asked;
    core::Completer<std::optional<QString>> answer;
};

// Counts the document-loading spinners that came up.
class LoadingWatch : public QObject {
public:
    // A filter on the application object sees the events of other objects too, so the spinner is
    // caught without knowing who creates it or when.
    LoadingWatch() { qApp->installEventFilter(this); }
    ~LoadingWatch() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show &&
            qobject_cast<widgets::DocumentLoadingDialog*>(watched)) {
            ++shown;
        }
        // False passes the event on, so watching changes nothing for the dialog.
        return false;
    }
};

// The name also feeds the subtitle and the cache key, so pages with different names have different
// keys.
records::JobInfo page(const QString& name, bool iccMissing = false) {
    records::JobInfo job;
    job.name = name;
    job.subtitle = name + " subtitle";
    job.cacheKeyFirst = name;
    job.sourceIccMissing = iccMissing;
    return job;
}

// Owns the window and the jobs model and creates the pane on top of them. The helpers come in
// pairs: one changes the engine or sends an event, the other reads what came of it.
class WorkspacePaneTest : public test::ModelsTest {
protected:
    void SetUp() override {
        // Before the wrapper binds the engine: the optional function is looked up there.
        // Imports: a PNG becomes the new active page, anything else is refused; the answer
        // comes back at the document load's first poll.
        engine.define({{"rip_controller_begin_import",
                        test::symbolAddress(+[](RipController*, char* path) -> char* {
                            // The callback has no captures, as it must convert to a plain C
                            // function pointer, so it reaches the test's data through current().
                            test::ModelEngine& model = test::ModelEngine::current();
                            const QString file = QString::fromUtf8(path);
                            model.operations.push_back("import " + file.toStdString());
                            // With no polls pending, the load's first poll already finds the
                            // result; the refusal below replaces it with an error text.
                            model.openPollsPending = 0;
                            model.openResult = std::string();
                            if (!file.toLower().endsWith(".png")) {
                                model.openResult = "error: unsupported file";
                            } else {
                                model.jobs.push_back(page(QFileInfo(file).fileName()));
                                // The new page goes to the end and the index follows it: with two
                                // pages there already, it becomes 2.
                                model.activeJobIndex = int(model.jobs.size()) - 1;
                            }
                            return test::FakeEngine::current().handOut(std::string());
                        })}});
        ModelsTest::SetUp();
        // An idle engine is the common starting point, so the print button is enabled unless a
        // test says otherwise.
        engine.busy = false;
        engine.progressPercent = 0;
        state = makeState();
        const auto started =
            test::drive(scheduler, state->initialize("/res", "/user", "/cache", std::nullopt));
        ASSERT_FALSE(started->error) << started->errorText().toStdString();
        settings->loadSettings();
        // Optional because it needs the wrapper and the settings, which exist once the base SetUp
        // has run.
        jobs.emplace(scheduler, *wrapper, *settings);

        window.resize(1000, 700);
        snackBars = &widgets::SnackBarHost::install(&window, scheduler);
        pane = new workspace::WorkspacePane(scheduler, *state, *settings, *jobs, &window);
        pane->setFileDialogs(&dialogs);
        pane->setOnOpenPickedProject([this](const QString& path) { opened.push_back(path); });
        pane->resize(window.size());
        window.show();
        settle();
    }

    void TearDown() override {
        test::hideWindows();
        // The pane was given references to the jobs, settings and state, so it has to go first.
        // Events still queued run next, while those models are alive, and the jobs model goes
        // before the base tears down the rest.
        delete pane;
        test::processEvents();
        jobs.reset();
        ModelsTest::TearDown();
    }

    template <typename T = QWidget>
    T* find(const QString& name) const {
        return findByName<T>(&window, name);
    }

    // An event can start a task and a finished task can post an event, so one pass is not enough;
    // three rounds carry such a chain through. Waits that depend on the clock need an advance as
    // well, as in settleLoad and renderProofs.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            test::processEvents();
            scheduler.flush();
        }
    }

    // Past the first poll of a document load, which answers an import.
    void settleLoad() {
        settle();
        scheduler.advance(50ms);
        settle();
    }

    // The engine's pages changed: the pages model reads them.
    void setPages(std::vector<records::JobInfo> pages, int active = 0) {
        model.jobs = std::move(pages);
        // An empty list has no active page, so -1 is used whatever `active` says.
        model.activeJobIndex = model.jobs.empty() ? -1 : active;
        // Changing the engine's list tells nobody; the jobs model has to be asked to read it
        // again.
        jobs->refreshJobs();
        settle();
    }

    // The soft proof shows these planes, rendered by the engine: only they are there, and then
    // a render of the mode's planes runs on (`busy`) or fails with the engine's `failure`.
    void showPlanes(std::optional<QImage> color, std::optional<QImage> white, bool busy = false,
                    std::optional<QString> failure = std::nullopt) {
        // Works in up to two renders. The first puts the given planes in place under a mode that
        // fits them; the second, for `busy` or `failure`, runs under the caller's mode and leaves
        // the earlier planes to be shown meanwhile.
        models::PreviewPlanes& planes = state->previewPlanes();
        const PreviewMode mode = planes.previewMode();
        model.proofs.clear();
        // Drops what an earlier call left, so a plane shown afterwards comes from this one.
        planes.invalidatePreview();
        if (color || white) {
            // A plane that was not given gets a null image here, and the mode chosen next does not
            // ask for it: with just a red colour plane the mode is color and white is not
            // requested.
            model.proofs["color"] = test::proofOf(color.value_or(QImage()));
            model.proofs["white"] = test::proofOf(white.value_or(QImage()));
            planes.setPreviewMode(color && white ? PreviewMode::overlay
                                  : color        ? PreviewMode::color
                                                 : PreviewMode::white);
            planes.generatePreview(settings->settings(), true);
            renderProofs();
            // The caller's mode returns once the planes are in, which is how a test gets white
            // mode with nothing but a colour plane.
            planes.setPreviewMode(mode);
        }
        if (busy || failure) {
            for (const char* name : {"color", "white"}) {
                // With `busy` the proof stays unfinished, so the render is still running when the
                // pane is looked at.
                model.proofs[name].rendering = busy;
                model.proofs[name].error =
                    failure ? std::optional(failure->toStdString()) : std::nullopt;
            }
            planes.generatePreview(settings->settings(), true);
            renderProofs();
        }
        settle();
    }

    // Past the soft proof's wait for a quiet moment and the engine's polls.
    void renderProofs() {
        scheduler.advance(models::SoftProofCoordinator<QImage>::kDebounce + 100ms);
        settle();
    }

    // What the soft proof was asked since the mark: requests, invalidations, and the planes the
    // engine rendered once the soft proof's wait is over.
    struct ProofMark {
        int requests = 0;
        qint64 revision = 0;
        // An index into the engine's request list; what lies beyond it was rendered after the
        // mark.
        std::size_t renders = 0;
    };
    ProofMark proofMark() const {
        models::PreviewPlanes& planes = state->previewPlanes();
        return {planes.softProofDiagnostics().requests, planes.previewRevision(),
                model.proofRequests.size()};
    }
    int requestsSince(const ProofMark& mark) const {
        return state->previewPlanes().softProofDiagnostics().requests - mark.requests;
    }
    qint64 invalidationsSince(const ProofMark& mark) const {
        return state->previewPlanes().previewRevision() - mark.revision;
    }
    // Moves the clock past the debounce, unlike the two counters above. Check those first when the
    // state before the render matters.
    std::vector<std::string> rendersSince(const ProofMark& mark) {
        renderProofs();
        return {model.proofRequests.begin() + std::ptrdiff_t(mark.renders),
                model.proofRequests.end()};
    }

    void drop(const QList<QUrl>& urls) {
        auto* area = pane->previewArea();
        // The events keep a pointer to the data and do not own it, so it has to outlive both of
        // them.
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = area->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The events go straight to the area, with no drag loop. The enter must come first: it
        // raises the highlight that the drop then has to clear.
        QCoreApplication::sendEvent(area, &enter);
        EXPECT_TRUE(area->dragging());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &dropped);
        EXPECT_FALSE(area->dragging());
        settleLoad();
    }

    // Every message asked for so far; the bar shows them one after the other.
    std::vector<QString> messages() {
        for (int i = 0; i < 20; ++i) {
            scheduler.advance(500ms);
            test::processEvents();
        }
        std::vector<QString> texts;
        for (const QList<QVariant>& shown : *spy) {
            texts.push_back(shown.at(0).toString());
        }
        return texts;
    }

    std::optional<models::JobModel> jobs;
    QWidget window;
    widgets::SnackBarHost* snackBars = nullptr;
    FakeDialogs dialogs;
    std::vector<QString> opened;
    workspace::WorkspacePane* pane = nullptr;
    std::unique_ptr<QSignalSpy> spy = nullptr;

    // A new spy starts the count again; messages shown earlier are forgotten.
    void watchMessages() {
        spy = std::make_unique<QSignalSpy>(snackBars, &widgets::SnackBarHost::shown);
    }
};

TEST_F(WorkspacePaneTest, ThePreviewShowsThePlaneOrWhyThereIsNone) {
    const QImage color = plane(Qt::red);
    const QImage white = plane(Qt::white);
    const std::optional<QString> failed = QStringLiteral("native render failed");
    struct Case {
        const char* label;
        int pages;
        PreviewMode mode;
        std::optional<QImage> color;
        std::optional<QImage> white;
        bool busy;
        std::optional<QString> failure;
        Content content;
        bool smallSpinner;
    };
    // The first case supplies a colour plane and still expects the empty state: without pages,
    // planes do not count. The later ones separate a render or failure with nothing to show from
    // one over an older plane, where the canvas stays.
    const std::vector<Case> cases{
        {"no pages", 0, PreviewMode::color, color, {}, false, std::nullopt, Content::empty, false},
        {"rendering, nothing yet",
         1,
         PreviewMode::color,
         {},
         {},
         true,
         std::nullopt,
         Content::loading,
         false},
        {"failed, nothing to show",
         1,
         PreviewMode::color,
         {},
         {},
         false,
         failed,
         Content::error,
         false},
        {"nothing rendered",
         1,
         PreviewMode::color,
         {},
         {},
         false,
         std::nullopt,
         Content::noPreview,
         false},
        {"colour plane",
         1,
         PreviewMode::color,
         color,
         {},
         false,
         std::nullopt,
         Content::canvas,
         false},
        {"a new render over the old plane",
         1,
         PreviewMode::color,
         color,
         {},
         true,
         std::nullopt,
         Content::canvas,
         true},
        {"a failure keeps the old plane",
         1,
         PreviewMode::color,
         color,
         {},
         false,
         failed,
         Content::canvas,
         false},
        {"white wanted, only colour there",
         1,
         PreviewMode::white,
         color,
         {},
         false,
         std::nullopt,
         Content::noPreview,
         false},
        {"overlay shows the colour plane",
         1,
         PreviewMode::overlay,
         color,
         {},
         false,
         std::nullopt,
         Content::canvas,
         false},
        {"overlay with only the white plane",
         1,
         PreviewMode::overlay,
         {},
         white,
         false,
         std::nullopt,
         Content::canvas,
         false},
    };
    for (const Case& c : cases) {
        setPages(c.pages ? std::vector{page("a")} : std::vector<records::JobInfo>{});
        // Set before showPlanes, which notes the current mode and restores it after loading the
        // planes.
        state->previewPlanes().setPreviewMode(c.mode);
        showPlanes(c.color, c.white, c.busy, c.failure);
        WorkspacePreviewArea* area = pane->previewArea();
        EXPECT_EQ(area->content(), c.content) << c.label;
        EXPECT_EQ(area->renderingOverCanvas(), c.smallSpinner) << c.label;
        if (c.content == Content::canvas) {
            const workspace::LayoutPreviewState& shown = pane->canvas()->state();
            // The cast works because both enums list their modes in the same order; a change to
            // one has to be made in the other.
            EXPECT_EQ(shown.displayMode, workspace::LayoutPreviewDisplayMode(int(c.mode)))
                << c.label;
            EXPECT_EQ(shown.colorImage.has_value(), c.color.has_value()) << c.label;
            // The canvas draws with the current print settings, so its layout must match their
            // snapshot.
            EXPECT_EQ(shown.layout, settings->settings().layoutSnapshot()) << c.label;
        }
    }
    // The failure reads as the engine wrote it, without its prefix, translated where known.
    showPlanes({}, {}, false, failed);
    EXPECT_EQ(find<QLabel>("workspace_preview_error")->text(), "native render failed");
    test::saveSnapshot(window, "workspace_preview_error");
}

// The engine's word for a failed proof, as the interface language gives it, wrapped whole within
// its column however long it is.
TEST_F(WorkspacePaneTest, AFailedProofSaysSoUncut) {
    setPages({page("a")});
    for (const char* language : {"en", "de", "ja"}) {
        // The locale is global and the pane already exists, so the area is told to take up its
        // texts again.
        l10n::AppStrings::setCurrentLocale(l10n::AppLocale(QString::fromLatin1(language)));
        pane->previewArea()->retranslate();
        showPlanes({}, {}, false, QStringLiteral("Native soft-proof rendering failed."));
        auto* text = find<QLabel>("workspace_preview_error");
        ASSERT_TRUE(text->isVisibleTo(pane)) << language;
        // Compared with the translation table, so the test needs no wording of its own for each
        // language.
        EXPECT_EQ(text->text(), l10n::AppStrings::current().nativeStatus(
                                    QStringLiteral("Native soft-proof rendering failed.")))
            << language;
        // heightForWidth gives the height the wrapped text needs at this width; a smaller label
        // would cut off lines.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << language;
        EXPECT_LE(text->width(), pane->previewArea()->width()) << language;
    }
    // Put back for the tests that run later in this process and compare English texts.
    l10n::AppStrings::setCurrentLocale(l10n::AppLocale(QStringLiteral("en")));
}

// The message keeps no height of its own while there is nothing to say, and asks for none it
// cannot have: Qt complains of every negative size on the console.
TEST_F(WorkspacePaneTest, TheProofAndItsMessageComeAndGoWithoutAComplaint) {
    // Has to exist before the first proof, so that a complaint from any of the steps is recorded.
    const test::ConsoleLog console;
    setPages({page("a")});
    auto* text = find<QLabel>("workspace_preview_error");
    // No failure, a failure, then none again: the message has to appear and also to leave without
    // a trace.
    for (const std::optional<QString>& failure :
         {std::optional<QString>(), std::optional<QString>("Native soft-proof rendering failed."),
          std::optional<QString>()}) {
        showPlanes(failure ? std::nullopt : std::optional<QImage>(plane(Qt::red)), {}, false,
                   failure);
        EXPECT_EQ(text->isVisibleTo(pane), failure.has_value());
        // A minimum height is held just while the message shows; otherwise the hidden label would
        // still claim room.
        EXPECT_EQ(text->minimumHeight() > 0, failure.has_value());
    }
    EXPECT_EQ(console.starting("QWidget::setMinimumSize"), QStringList());
}

TEST_F(WorkspacePaneTest, RetryAndGeneratePreviewRenderEvenWhenNothingChanged) {
    setPages({page("a")});
    for (const auto& [failure, button] :
         {std::pair{std::optional<QString>("x"), QStringLiteral("workspace_preview_retry")},
          std::pair{std::optional<QString>(), QStringLiteral("workspace_generate_preview")}}) {
        showPlanes({}, {}, false, failure);
        // Clears the scripted failure, so the click meets an engine without an error set.
        model.proofs.clear();
        // Marked after showPlanes, whose own requests must not count.
        const ProofMark mark = proofMark();
        test::click(find(button));
        settle();
        // Page and settings are the same as before, so a request made just on changes would give 0
        // here.
        EXPECT_EQ(requestsSince(mark), 1) << button.toStdString();
        EXPECT_EQ(rendersSince(mark), std::vector<std::string>{"color"}) << button.toStdString();
    }
}

TEST_F(WorkspacePaneTest, ADropHandlesItsFirstLocalFileOnly) {
    watchMessages();
    // The web address is passed over, first.png is taken, and second.png is ignored although it is
    // local too.
    drop({QUrl("https://example.invalid/a.png"), QUrl::fromLocalFile("/art/first.png"),
          QUrl::fromLocalFile("/art/second.png")});
    EXPECT_EQ(model.operations, std::vector<std::string>{"import /art/first.png"});
    ASSERT_EQ(jobs->jobs().size(), 1);
    EXPECT_EQ(messages(), std::vector<QString>{"Imported"});

    // A project file is opened in place of the open project, not imported.
    model.operations.clear();
    // The upper-case ending shows that project files are recognised whatever the case of their
    // extension.
    drop({QUrl::fromLocalFile("/projects/Summer.VESKSTUDIO")});
    EXPECT_EQ(opened, std::vector<QString>{"/projects/Summer.VESKSTUDIO"});
    EXPECT_TRUE(model.operations.empty());

    // Nothing on this computer: only the highlight goes.
    drop({QUrl("https://example.invalid/b.png")});
    EXPECT_TRUE(model.operations.empty());
    // Still the one project from the drop before.
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(WorkspacePaneTest, TheDropHighlightFadesInAndOut) {
    auto* area = pane->previewArea();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/art/a.png")});
    QDragEnterEvent enter(area->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(area, &enter);
    // Part of the way through the fade, so the value has to lie between the ends. After 150 ms
    // more, 250 ms in all, it must be complete.
    scheduler.advance(100ms);
    EXPECT_GT(area->decoration(), 0.2);
    EXPECT_LT(area->decoration(), 0.8);
    scheduler.advance(150ms);
    EXPECT_EQ(area->decoration(), 1);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(area, &leave);
    scheduler.advance(250ms);
    EXPECT_EQ(area->decoration(), 0);
}

TEST_F(WorkspacePaneTest, AnImportShowsTheNewPageOrWhyItFailed) {
    watchMessages();
    LoadingWatch loading;
    // Flushed to the engine before the import, so the settings read back for the new page ask for
    // white and the preview mode has to follow.
    settings->setPreviewPlane("white");  // what the new page's settings will say
    settings->flushRuntimeSettings();
    const ProofMark mark = proofMark();
    dialogs.artwork = "/art/logo.png";
    test::click(find("workspace_empty_import"));
    settle();
    EXPECT_EQ(loading.shown, 1);
    // Reading the messages also moves the clock past the load's first poll, so the page is in when
    // the checks below run.
    EXPECT_EQ(messages(), std::vector<QString>{"Imported"});
    EXPECT_EQ(state->previewPlanes().previewMode(), PreviewMode::white);
    // One invalidation and one request: taking on the page and its settings together must not
    // start a second render.
    EXPECT_EQ(invalidationsSince(mark), 1);
    EXPECT_EQ(requestsSince(mark), 1);
    EXPECT_EQ(state->previewPlanes().sourcePageIndex(), 0);
    // White mode asks the engine for the white plane and leaves colour alone.
    EXPECT_EQ(rendersSince(mark), std::vector<std::string>{"white"});
    EXPECT_EQ(pane->previewArea()->content(), Content::canvas) << "the new page's white plane";

    // The engine refuses what it cannot read; its text shows without its prefix.
    dialogs.artwork = "/art/logo.svg";
    test::click(find("workspace_import"));
    settle();
    // The engine said "error: unsupported file"; the prefix is dropped and the pane's own
    // introduction takes its place.
    EXPECT_EQ(messages().back(), "Import failed: unsupported file");
    EXPECT_EQ(jobs->jobs().size(), 1);

    // Edits the engine will not take stop the import before the spinner comes up, naming the
    // engine's reason as a refused print does.
    model.operations.clear();
    // From here on the engine refuses settings and gives this text as its reason.
    model.applyStatus = 1;
    model.applyError = "whiteChokeMM must be from 0 to 2";
    // An edit not yet sent is needed, so that the import has something to apply first and meets
    // the refusal.
    settings->setImageXMM(3);
    loading.shown = 0;
    test::click(find("workspace_import"));
    settle();
    EXPECT_EQ(messages().back(),
              "Import failed: Print settings could not be applied: whiteChokeMM must be from 0 "
              "to 2");
    // The spinner count was set back to 0 before the click, so a spinner from the earlier imports
    // does not hide one here.
    EXPECT_EQ(loading.shown, 0);
    // The state hears of the edit as the application's does, so a recovery snapshot is due.
    EXPECT_EQ(model.operations, std::vector<std::string>{"rip_project_write_recovery"});

    // A cancelled dialog does nothing at all.
    const auto shown = messages().size();
    dialogs.artwork.reset();
    test::click(find("workspace_import"));
    settle();
    EXPECT_EQ(messages().size(), shown);
}

TEST_F(WorkspacePaneTest, TheStatusBarShowsTheEngineStatusAndItsProgress) {
    struct Case {
        const char* label;
        bool busy;
        double progress;
        std::optional<std::string> status;
        QString text;
        bool progressShown;
        std::optional<double> fraction;
        QString percent;
    };
    // Progress 42.6 becomes the fraction 0.426 and, rounded, the text 43%. Busy at 0 shows the bar
    // without a fraction, yet the label still reads 0%.
    const std::vector<Case> cases{
        {"idle", false, 0, std::nullopt, "Ready", false, std::nullopt, ""},
        // Nothing said while a job runs is not "Ready".
        {"busy at 0: indeterminate", true, 0, "", "", true, std::nullopt, "0%"},
        {"busy at 42.6", true, 42.6, "Working on it", "Working on it", true, 0.426, "43%"},
        {"an engine error without its prefix", false, 0, "error: out of paper", "out of paper",
         false, std::nullopt, ""},
    };
    auto* text = find<QLabel>("workspace_status_text");
    auto* percent = find<QLabel>("workspace_print_percent");
    for (const Case& c : cases) {
        engine.busy = c.busy;
        engine.progressPercent = c.progress;
        engine.status = c.status;
        // The engine's fields are plain data; the state reads them when told to refresh.
        state->refreshStatus();
        settle();
        EXPECT_EQ(text->text(), c.text) << c.label;
        EXPECT_EQ(find("workspace_print_progress")->isVisibleTo(pane), c.progressShown) << c.label;
        if (c.progressShown) {
            const std::optional<double> fraction = pane->statusBar()->shownProgress();
            EXPECT_EQ(fraction.has_value(), c.fraction.has_value()) << c.label;
            // An empty fraction means an indeterminate bar, so there is a value to compare just
            // when both sides have one.
            if (fraction && c.fraction) {
                EXPECT_NEAR(*fraction, *c.fraction, 1e-9) << c.label;
            }
            EXPECT_EQ(percent->text(), c.percent) << c.label;
            test::saveSnapshot(*pane->statusBar(), "workspace_status_busy");
        }
    }
}

TEST_F(WorkspacePaneTest, ThePageStripActivatesAndRemovesPages) {
    setPages({page("first"), page("second", true)});
    auto* strip = pane->pageStrip();
    // One page with a missing ICC is enough to make the whole strip taller; once that page is
    // removed, the plain height returns.
    EXPECT_EQ(strip->height(), workspace::WorkspacePageStrip::kHeightWithBand);
    ASSERT_NE(find("project_page_1"), nullptr);
    EXPECT_FALSE(find("project_page_missing_icc_0")->isVisibleTo(pane));
    EXPECT_TRUE(find("project_page_missing_icc_1")->isVisibleTo(pane));
    EXPECT_EQ(find<workspace::LineLimitedText>("project_page_missing_icc_1")->text(),
              "Output ICC bypassed");

    // The active page's tile does nothing.
    ProofMark mark = proofMark();
    test::click(find("project_page_0"), QPoint(70, 30));
    settle();
    EXPECT_EQ(calls("rip_controller_activate_job"), 0);
    EXPECT_EQ(requestsSince(mark), 0);

    // Another tile makes its page active, with its settings and a preview of it.
    const int loads = calls("rip_controller_get_settings");
    test::click(find("project_page_1"), QPoint(70, 30));
    settle();
    EXPECT_EQ(model.activeJobIndex, 1);
    EXPECT_GT(calls("rip_controller_get_settings"), loads);
    EXPECT_EQ(requestsSince(mark), 1);
    EXPECT_EQ(state->previewPlanes().sourcePageIndex(), 1);

    // Removing pages: while pages remain the preview is rendered for the active one; after the
    // last one it is only dropped, and the empty state shows.
    model.activeJobIndex = 0;
    jobs->refreshJobs();
    settle();
    mark = proofMark();
    test::click(find("project_page_remove_1"));
    settle();
    EXPECT_EQ(jobs->jobs().size(), 1);
    EXPECT_EQ(strip->height(), workspace::WorkspacePageStrip::kHeight);
    EXPECT_EQ(requestsSince(mark), 1);
    mark = proofMark();
    model.activeJobIndex = -1;  // the engine has no active page once the last one goes
    test::click(find("project_page_remove_0"));
    settle();
    // The old preview is dropped once, and no render is asked for, as there is no page left to
    // show.
    EXPECT_EQ(invalidationsSince(mark), 1);
    EXPECT_EQ(requestsSince(mark), 0);
    EXPECT_EQ(pane->previewArea()->content(), Content::empty);
    EXPECT_TRUE(strip->isHidden());

    // Edits the engine refuses keep the pages as they are.
    setPages({page("a"), page("b")});
    // Removing and activating both have to send pending edits first. With the edit below refused,
    // neither may go on, so both pages and active index 0 remain.
    model.applyStatus = 1;
    settings->setImageXMM(5);
    test::click(find("project_page_remove_1"));
    test::click(find("project_page_1"), QPoint(70, 30));
    settle();
    EXPECT_EQ(jobs->jobs().size(), 2);
    EXPECT_EQ(model.activeJobIndex, 0);
}

TEST_F(WorkspacePaneTest, APageTileShowsTheWholeArtworkSize) {
    records::JobInfo poster = page("poster");
    poster.subtitle = QStringLiteral("7200 × 4700 px");
    setPages({poster});
    const auto* size = find<workspace::LineLimitedText>("project_page_size_0");
    ASSERT_NE(size, nullptr);
    // The tile may break the text over several lines. Joined with spaces they must give the full
    // subtitle, so nothing was shortened.
    EXPECT_EQ(size->shownLines().join(u' '), poster.subtitle);
}

TEST_F(WorkspacePaneTest, TheCopiesFieldCommitsACountTheEngineKeeps) {
    auto* copies = find<QLineEdit>("workspace_print_copies");
    ASSERT_NE(copies, nullptr);
    // Counts are held between 1 and 999: 0 becomes 1 and 1500 becomes 999, while 007 is read as 7.
    // The order matters, as the empty entry falls back on the 7 committed just before it.
    for (const auto& [typed, committed] :
         std::vector<std::pair<QString, int>>{{"0", 1}, {"1500", 999}, {"007", 7}, {"", 7}}) {
        copies->setFocus();
        copies->selectAll();
        // Empties the field by itself, because typing an empty text would leave the old digits in
        // place.
        QTest::keyClick(copies, Qt::Key_Backspace);
        QTest::keyClicks(copies, typed);
        QTest::keyClick(copies, Qt::Key_Return);
        settle();
        EXPECT_EQ(model.copies, committed) << typed.toStdString();
        EXPECT_EQ(copies->text(), QString::number(committed)) << typed.toStdString();
    }
    // Letters never reach the field.
    QTest::keyClicks(copies, "x");
    EXPECT_EQ(copies->text(), "7");

    // A click elsewhere ends an edit too, even on something that takes no focus.
    copies->setFocus();
    copies->selectAll();
    QTest::keyClicks(copies, "12");
    // The commit has to come from the click, as no Return was pressed: the field gives up its
    // focus and 12 reaches the engine.
    test::click(pane->statusBar());
    settle();
    EXPECT_EQ(model.copies, 12);
    EXPECT_FALSE(copies->hasFocus());
}

TEST_F(WorkspacePaneTest, APendingPresetRemapLocksTheBar) {
    auto* print = find("workspace_print");
    EXPECT_TRUE(print->isEnabled());
    EXPECT_EQ(print->toolTip(), "Print");
    model.remapRequired = true;
    model.remapReason = "The ink preset is gone.";
    ++model.revision;
    // Flag, reason and revision are set before the notice, so the state finds them together when
    // it looks.
    state->noteProjectChanged();
    settle();
    EXPECT_FALSE(print->isEnabled());
    // The disabled button explains itself with the engine's reason in place of its usual "Print".
    EXPECT_EQ(print->toolTip(), "The ink preset is gone.");
    EXPECT_FALSE(find("workspace_print_copies")->isEnabled());
    for (const char* segment :
         {"preview_mode_color", "preview_mode_white", "preview_mode_overlay"}) {
        EXPECT_FALSE(find(segment)->isEnabled()) << segment;
    }
}

TEST_F(WorkspacePaneTest, ThePreviewModeIsStoredAndAnImportGoesBackToColor) {
    setPages({page("a")});
    // With no planes given this just drops the preview, so the requests counted below come from
    // the mode buttons.
    showPlanes({}, {});
    const ProofMark mark = proofMark();
    test::click(find("preview_mode_overlay"));
    settle();
    EXPECT_EQ(state->previewPlanes().previewMode(), PreviewMode::overlay);
    // Overlay is a way of viewing and not a stored plane, so the setting stays at color; white,
    // chosen next, is stored.
    EXPECT_EQ(settings->settings().previewPlane, "color");
    EXPECT_EQ(requestsSince(mark), 1);
    // Overlay needs both planes, and they are asked for with colour first.
    EXPECT_EQ(rendersSince(mark), (std::vector<std::string>{"color", "white"}));

    test::click(find("preview_mode_white"));
    settle();
    EXPECT_EQ(settings->settings().previewPlane, "white");

    // Sends the pending white first. Left unsent, it could go out with the import and replace the
    // value set on the next line.
    settings->flushRuntimeSettings();
    model.settings.previewPlane = "color";
    dialogs.artwork = "/art/b.png";
    test::click(find("workspace_import"));
    settleLoad();
    // The mode was white before the import; the page's own settings say color, and they win.
    EXPECT_EQ(state->previewPlanes().previewMode(), PreviewMode::color);
}

TEST_F(WorkspacePaneTest, PrintingSendsOneJobAndSaysWhereItWent) {
    watchMessages();
    model.defaultPrnName = "job.PRN";
    // A file target makes the print ask for a path, which keeps it waiting in the save dialog.
    pane->setOutputTargetSource(
        [] { return workspace::WorkspaceOutputTarget(workspace::FileOutputTarget{}); });
    auto* print = find("workspace_print");
    // The save dialog stays open: a second press must not start a second print.
    test::click(print);
    settle();
    EXPECT_FALSE(print->isEnabled());
    // Called directly because the button is disabled by now: the pane itself has to turn away a
    // second print.
    test::start(pane->print());
    settle();
    // The proposed name loses its extension even in upper case, job.PRN becoming job. A single
    // entry also proves that the second print asked nothing.
    EXPECT_EQ(dialogs.asked, std::vector<QString>{"Save As | job"});
    dialogs.answer.complete(QStringLiteral("/tmp/out/final.prn"));
    settle();
    EXPECT_EQ(model.operations,
              std::vector<std::string>{"rip_controller_save_prn /tmp/out/final.prn"});
    // The message names the file without its folder: /tmp/out/final.prn gives final.prn.
    EXPECT_EQ(messages(), std::vector<QString>{"Print job sent: final.prn"});
    EXPECT_TRUE(print->isEnabled());

    // A cancelled dialog prints nothing and says nothing.
    dialogs.answer = {};
    test::click(print);
    dialogs.answer.complete(std::nullopt);
    settle();
    // The counts are still those of the first print.
    EXPECT_EQ(model.operations.size(), 1u);
    EXPECT_EQ(messages().size(), 1u);

    // Without a dock target the settings' queue decides; the engine names the file it made.
    pane->setOutputTargetSource(nullptr);
    model.defaultPrnName = "page.prn";
    test::click(print);
    settle();
    EXPECT_EQ(model.operations.back(), "rip_controller_print_prn");
    EXPECT_EQ(messages().back(), "Print job sent: page.prn");
    // Without a name from the engine the message leaves out the colon and the name.
    model.defaultPrnName.clear();
    test::click(print);
    settle();
    EXPECT_EQ(messages().back(), "Print job sent");

    // A refusal reads exactly as the state wrote it.
    engine.readinessCode = 1;
    // The state learns of the worker's readiness by polling, so a full interval must pass before
    // the new code counts.
    scheduler.advance(models::AppState::kReadinessPollInterval);
    settle();
    ASSERT_NE(state->runtimeReadiness(), ffi::RuntimeReadiness::ready);
    test::start(pane->print());
    settle();
    EXPECT_EQ(messages().back(), "error: print worker is not ready");
}

// The result of a print shows under its own key; one the engine refused ("error: …") keeps
// its words but shows in the error colours.
TEST_F(WorkspacePaneTest, APrintResultShowsUnderItsKeyAndARefusalLooksLikeOne) {
    // Samples a point 8 pixels in and 6 down from the bar's corner, to hit its background and not
    // its text.
    const auto barColour = [&] {
        QWidget* bar = snackBars->bar();
        const QImage image = test::grabImage(window);
        return image.pixelColor(bar->geometry().left() + 8, bar->geometry().top() + 6);
    };
    const widgets::Theme& theme = widgets::Theme::current();
    model.defaultPrnName = "page.prn";
    test::click(find("workspace_print"));
    settle();
    ASSERT_EQ(snackBars->currentText(), "Print job sent: page.prn");
    EXPECT_EQ(snackBars->bar()->objectName(), "workspace_output_snackbar");
    // The ordinary result and the refusal share the object name, so the colour is what tells them
    // apart.
    EXPECT_TRUE(test::nearColor(barColour(), theme.color(widgets::ColorRole::inverseSurface)));
    scheduler.advance(2s);
    test::processEvents();

    engine.readinessCode = 1;
    scheduler.advance(models::AppState::kReadinessPollInterval);
    settle();
    test::start(pane->print());
    settle();
    ASSERT_EQ(snackBars->currentText(), "error: print worker is not ready");
    EXPECT_EQ(snackBars->bar()->objectName(), "workspace_output_snackbar");
    EXPECT_TRUE(test::nearColor(barColour(), theme.color(widgets::ColorRole::errorContainer)));
}

// The engine answers a start at once and runs the job afterwards: what the print says is how
// the job ended, and nothing while it runs.
TEST_F(WorkspacePaneTest, APrintSaysHowItsJobEndedNotThatItStarted) {
    struct Case {
        const char* label;
        std::string ending;
        QString message;
        widgets::ColorRole bar;
    };
    const QString unreachable = QStringLiteral(
        "error: Printer is offline or unavailable. (127.0.0.1:9100: Connection refused)");
    // A job that was sent is announced by its file name, not by the address in the engine's
    // status. An error is passed on word for word, address included.
    const std::vector<Case> cases{
        {"sent", "Print job sent: 127.0.0.1:9100", "Print job sent: page.prn",
         widgets::ColorRole::inverseSurface},
        {"unreachable", unreachable.toStdString(), unreachable, widgets::ColorRole::errorContainer},
    };
    // Replaces the print function with one that returns at once and leaves the engine busy. The
    // job then runs until the test clears `busy` and sets its last status.
    engine.define({{"rip_controller_print_prn", test::symbolAddress(+[](RipController*) {
                        test::FakeEngine& running = test::FakeEngine::current();
                        running.busy = true;
                        running.status = "Printing: 127.0.0.1:9100";
                        return running.handOut(std::string());
                    })}});
    model.defaultPrnName = "page.prn";
    auto* print = find("workspace_print");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh spy for each case, so the count of one message below does not include the case
        // before.
        watchMessages();
        test::click(print);
        settle();
        // Ten seconds go by in this call with the job still running, which gives an early message
        // ample time to appear.
        EXPECT_TRUE(messages().empty()) << "said while the job runs";
        EXPECT_FALSE(print->isEnabled());

        // Ends the job: the engine is idle and its status holds the outcome, which the state picks
        // up as the clock moves on.
        engine.busy = false;
        engine.status = c.ending;  // its last word, whatever the operator did meanwhile
        scheduler.advance(1s);
        test::processEvents();
        // Checked before messages() is called again, since that lets ten more seconds pass and the
        // bar may have moved on by then.
        ASSERT_EQ(snackBars->currentText(), c.message);
        EXPECT_EQ(snackBars->bar()->objectName(), "workspace_output_snackbar");
        const QRect bar = snackBars->bar()->geometry();
        EXPECT_TRUE(
            test::nearColor(test::grabImage(window).pixelColor(bar.left() + 8, bar.top() + 6),
                            widgets::Theme::current().color(c.bar)));
        EXPECT_EQ(messages().size(), 1u);
        EXPECT_TRUE(print->isEnabled());
    }
}

// What the engine last said (a maintenance result) is stale once a print starts; what it says
// is shown in its own words, translated, queue ids and all.
TEST_F(WorkspacePaneTest, TheStatusBarDropsAStaleWordAndShowsTheEnginesOwn) {
    auto* text = find<QLabel>("workspace_status_text");
    engine.status = "Printer maintenance sent.";
    state->refreshStatus();
    settle();
    // The words are shown translated, so the test asks for something other than "Ready" and not
    // for a fixed text.
    ASSERT_NE(text->text(), "Ready");
    test::click(find("workspace_print"));
    settle();
    EXPECT_NE(text->text(), "Printer maintenance sent.") << "the print's own word has not come yet";
    // The print may or may not still be running here, so the expected text depends on the state:
    // empty while busy, "Ready" when idle.
    EXPECT_EQ(text->text(), state->busy() ? QString() : QStringLiteral("Ready"))
        << "nothing said is not \"Ready\" while a job runs";

    engine.status = "Printing: cups://Office_A3";
    state->refreshStatus();
    settle();
    EXPECT_EQ(text->text(), "Printing: cups://Office_A3");
    // The same words as the stale ones. They must show again, so the pane may not simply suppress
    // that text after a print.
    engine.status = "Printer maintenance sent.";
    state->refreshStatus();
    settle();
    EXPECT_NE(text->text(), "Ready") << "said anew, it shows again";
}

TEST_F(WorkspacePaneTest, TheViewZoomsAboutThePointerAndKeepsItsTransform) {
    setPages({page("a")});
    showPlanes(plane(Qt::red), {});
    workspace::WorkspaceZoomView* view = pane->previewArea()->zoomView();
    auto* canvas = pane->canvas();
    // Off centre on purpose: a zoom about the middle of the view would move this point and fail
    // the check.
    const QPointF at(view->width() * 0.3, view->height() * 0.6);
    // Turns a point of the view into sheet units: take off the canvas's position, then the sheet's
    // corner, then divide by the scale. A zoom about the pointer leaves this value as it was.
    const auto sheetPointAt = [&](QPointF viewPoint) {
        const workspace::LayoutPreviewGeometry geometry = canvas->layoutGeometry();
        return (viewPoint - QPointF(canvas->pos()) - geometry.sheetRect().topLeft()) /
               geometry.scale();
    };
    const QPointF before = sheetPointAt(at);
    // Qt counts 120 for a usual wheel notch, so 240 is two notches towards a larger view.
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &wheel);
    const workspace::ZoomTransform zoomed = view->transform();
    EXPECT_GT(zoomed.scale, 1.3);
    const QPointF after = sheetPointAt(at);
    // Within the rounding of the canvas's size to whole pixels.
    EXPECT_NEAR(after.x(), before.x(), 1.0);
    EXPECT_NEAR(after.y(), before.y(), 1.0);

    // A press off the artwork pans.
    const QPoint corner(5, 5);
    // Real mouse events on the canvas, not the view, since the canvas is what lies under the
    // pointer.
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, corner);
    QTest::mouseMove(canvas, corner + QPoint(-40, -30));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, corner + QPoint(-40, -30));
    // Taken against the transform after the zoom, so the change comes from the drag alone.
    EXPECT_NE(view->transform().offset, zoomed.offset);
    const workspace::ZoomTransform panned = view->transform();

    // Settings, pages and the empty state come and go; the transform stays.
    settings->setImageXMM(20);
    setPages({});
    setPages({page("a")});
    showPlanes(plane(Qt::blue), {});
    // Compared exactly: neither the edit, the empty state, the new page nor the new plane may
    // reset or refit the view.
    EXPECT_EQ(view->transform(), panned);
}

}  // namespace
