// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The main screen over the built stand-in engine and real files, with the host's two channels
// answered by the test. The engine works on its own threads in real time; the screen's timers
// run on a fake clock moved along while waiting.
#include "screens/main_screen.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "channel/messenger.h"
#include "channel/method_channel.h"
#include "diagnostics/trace_log.h"
#include "features/home/logic/home_view_model.h"
#include "features/home/logic/recent_project_repository.h"
#include "features/presets/logic/preset_editor_view_model.h"
#include "features/presets/preset_editor_page.h"
#include "features/projects/file_manager.h"
#include "features/projects/project_dialogs.h"
#include "features/projects/project_flows.h"
#include "features/route/app_route_state.h"
#include "features/shell/app_shell.h"
#include "features/updates/logic/update_service.h"
#include "features/workspace/logic/workspace_page_controller.h"
#include "features/workspace/workspace_page.h"
#include "ffi/dynamic_library.h"
#include "ffi/rip_ffi_wrapper.h"
#include "l10n/app_strings.h"
#include "l10n/qstring_printer.h"
#include "models/app_context.h"
#include "models/app_state.h"
#include "models/preset_repository.h"
#include "models/print_settings_model.h"
#include "support/coro_test.h"
#include "support/widget_test.h"
#include "widgets/document_loading.h"
#include "widgets/snack_bar_host.h"

namespace vesk::screens {
namespace {

using namespace std::chrono_literals;

// The file dialogs answer what the test put in them.
struct ScriptedFileDialogs final : projects::ProjectFileDialogs {
    // Copies: GCC 12 moves a member named in co_return.
    QCoro::Task<std::optional<QString>> chooseProjectToOpen(QWidget*) override {
        const std::optional<QString> answer = openPath;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> chooseSavePath(QWidget*, QString suggested) override {
        suggestions << suggested;
        const std::optional<QString> answer = savePath;
        co_return answer;
    }
    std::optional<QString> openPath;
    std::optional<QString> savePath;
    QStringList suggestions;
};

// Counts the checks; with no endpoint nothing is asked and the answer is "unavailable".
struct CountingUpdateService final : updates::UpdateService {
    explicit CountingUpdateService(core::Scheduler& scheduler)
        : UpdateService(scheduler, updates::UpdateEndpoint{}) {}
    QCoro::Task<updates::UpdateResult> check() override {
        ++checks;
        co_return updates::UpdateResult{updates::UpdateStatus::unavailable, {}, {}};
    }
    int checks = 0;
};

struct NoFileManager final : projects::FileManager {
    QCoro::Task<void> showFile(QString) override { co_return; }
    QCoro::Task<void> openFolder(QString) override { co_return; }
};

#ifdef VESK_TABLE_ENGINE
constexpr bool kTableEngine = true;
#else
constexpr bool kTableEngine = false;
#endif

class MainScreenTest : public test::WidgetTest {
protected:
    static inline const QString kExecutable = QStringLiteral(VESK_BUILD_ROOT "/bin/vesk-studio");
    static inline const QString kResourceRoot = QStringLiteral(VESK_BUILD_ROOT "/config");

    MainScreenTest()
        : projectOpenHost("veskstudio/project_open", messenger, channel::Messenger::Side::Host)
        , projectOpen("veskstudio/project_open", messenger, channel::Messenger::Side::Application)
        , projectMenuHost("veskstudio/project_menu", messenger, channel::Messenger::Side::Host)
        , projectMenu("veskstudio/project_menu", messenger, channel::Messenger::Side::Application) {
        projectOpenHost.setMethodCallHandler(
            [this](const channel::MethodCall& call, const channel::MethodReply& reply) {
                hostCalls << call.method;
                if (call.method == QLatin1String("restoreProjectFile")) {
                    reply.success(call.arguments);
                } else if (call.method == QLatin1String("terminate") && terminateFails) {
                    reply.error(QStringLiteral("gone"));
                } else {
                    reply.success();
                }
            });
        projectMenuHost.setMethodCallHandler(
            [](const channel::MethodCall&, const channel::MethodReply& reply) { reply.success(); });
    }

    void SetUp() override {
        const auto loaded = test::start(wrapper->initialize());
        ASSERT_TRUE(waitUntil([&] { return loaded->done; }));
        ASSERT_FALSE(loaded->error) << loaded->errorText().toStdString();
    }

    void TearDown() override {
        window.reset();
        home.reset();
        context.reset();
        test::WidgetTest::TearDown();
    }

    // A screen in its window, over fresh models of the same engine and roots.
    MainScreen& open(std::optional<QString> launch = std::nullopt,
                     QString resourceRoot = kResourceRoot) {
        MainScreen& made = build(std::move(launch), std::move(resourceRoot));
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return made;
    }

    // The screen in its window, not shown yet.
    MainScreen& build(std::optional<QString> launch = std::nullopt,
                      QString resourceRoot = kResourceRoot) {
        window.reset();
        home.reset();
        context = std::make_unique<models::AppContext>(scheduler, *wrapper, launch);
        recentRepository =
            std::make_unique<home::TypedRecentProjectRepository>(context->presetRepository());
        home = std::make_unique<home::HomeViewModel>(
            *recentRepository,
            [](QString path) -> QCoro::Task<bool> { co_return QFileInfo::exists(path); });
        route.reset(route::AppRouteState::forLaunch());
        MainScreen::Services services;
        services.scheduler = &scheduler;
        services.models = context.get();
        services.route = route.get();
        services.home = home.get();
        services.updateService = &updates;
        services.projectOpen = &projectOpen;
        services.projectMenu = &projectMenu;
        services.fileDialogs = &dialogs;
        services.fileManager = &fileManager;
        services.runtimeRoots = [this, resourceRoot] {
            if (!QFileInfo::exists(resourceRoot + "/catalog.toml")) {
                return runtimeRoots(roots.path());
            }
            return RuntimeRoots{roots.filePath("cache"), resourceRoot, roots.filePath("user")};
        };
        services.closeWindow = [this] { ++closeRequests; };
        services.quit = [this] { ++quits; };
        window = std::make_unique<QMainWindow>();
        screen = new MainScreen(std::move(services));
        window->setCentralWidget(screen);
        window->resize(1180, 720);
        return *screen;
    }

    bool waitUntil(const std::function<bool()>& condition, int ms = 30000) {
        return QTest::qWaitFor(
            [&] {
                scheduler.advance(10ms);
                return condition();
            },
            ms);
    }

    // Runs what the screen has queued and what falls due on its clock within a second, so that
    // whatever the last step set off in the window has happened. Work on the engine's threads is
    // not waited for: wait for its end first.
    void settle() {
        for (int round = 0; round < 100; ++round) {
            QCoreApplication::processEvents();
            scheduler.advance(10ms);
        }
        QCoreApplication::processEvents();
    }

    // The runtime leaves ready and comes back, and the screen sees both: the first start stays
    // in its last step until the second is asked for.
    void restartRuntime() {
        models::AppState& state = context->appState();
        environment.set("VESK_ENGINE_READINESS", QByteArray("stuck"));
        state.retryRuntimeInitialization();
        ASSERT_TRUE(
            waitUntil([&] { return state.runtimeReadiness() != ffi::RuntimeReadiness::ready; }));
        environment.set("VESK_ENGINE_READINESS", std::nullopt);
        state.retryRuntimeInitialization();
        ASSERT_TRUE(
            waitUntil([&] { return state.runtimeReadiness() == ffi::RuntimeReadiness::ready; }));
    }

    // The loads the start set off have ended: the engine options and the printer queues, whose
    // reload reads the settings again.
    bool startLoadsEnded() const {
        const models::PrintSettingsModel& settings = context->printSettingsModel();
        return settings.engineOptionsLoadFinished() && !settings.printerQueueLoading() &&
               !settings.waitingForPrinterQueues();
    }

    // The screen initialised, start-up finished and the engine ready. Fresh roots have no
    // printer, so the engine asks for one first; these cases go on without.
    MainScreen& started(std::optional<QString> launch = std::nullopt) {
        MainScreen& shown = open(std::move(launch));
        EXPECT_TRUE(waitUntil([&] {
            return shown.startupFinished() &&
                   context->appState().runtimeReadiness() == ffi::RuntimeReadiness::ready;
        }));
        cancelPrinterSetup();
        return shown;
    }

    void cancelPrinterSetup() {
        QDialog* setup = dialogNamed("setup_dialog");
        ASSERT_NE(setup, nullptr);
        test::click(setup->findChild<QWidget*>("setup_cancel"));
        EXPECT_TRUE(waitUntil([&] { return !setup->isVisible(); }));
    }

    // Sends a host call on "veskstudio/project_open"; the flag turns true once it is answered.
    std::shared_ptr<bool> fromHost(const QString& method, const QVariant& argument = {}) {
        auto answered = std::make_shared<bool>(false);
        projectOpenHost.invokeMethod(
            method, argument, [answered](const channel::MethodResponse&) { *answered = true; });
        return answered;
    }

    QString picture() {
        QImage image(120, 80, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        const QString path = roots.filePath("art.png");
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // A project with one page and unsaved changes.
    void makeDirty() {
        models::AppState& state = context->appState();
        ASSERT_EQ(state.newProject(), "");
        ASSERT_EQ(wrapper->importFile(picture()), "");
        context->printSettingsModel().setWhiteChokeMM(0.4);
        state.noteProjectChanged();
        ASSERT_TRUE(state.projectDirty());
    }

    // A user printer reached over raw TCP, as the wizard leaves one, named "Film line".
    records::PresetRef addTcpPrinter() {
        models::PresetRepository& repository = context->presetRepository();
        const records::PresetRef driver(records::PresetOrigin::driver, "vesk-film-a3-tcp");
        const auto defaults = std::get<records::PrinterPresetEditorDraft>(
            repository.editorDraft(records::PresetKind::printer, driver));
        return repository.createPrinter({driver, "Film line", "", defaults.channelMapping,
                                         defaults.defaultQualityId, "127.0.0.1", 9100});
    }

    // Every message the window shows from now on, in order.
    void collectMessages(MainScreen& shown) {
        QObject::connect(widgets::SnackBarHost::of(shown.shell()), &widgets::SnackBarHost::shown,
                         [this](const QString& text) { messages << text; });
    }

    QDialog* dialogNamed(const char* name) {
        QDialog* dialog = nullptr;
        waitUntil([&] {
            return (dialog = test::findInWindows<QDialog>(QLatin1String(name))) != nullptr &&
                   dialog->isVisible();
        });
        return dialog;
    }

    test::ScopedEnvironment environment;
    QTemporaryDir roots;
    std::unique_ptr<ffi::RipFfiWrapper> wrapper = std::make_unique<ffi::RipFfiWrapper>(
        scheduler, nullptr,
        ffi::RipLibraryLoader{[] { return kExecutable; }, &ffi::openDynamicLibrary});
    channel::Messenger messenger;
    channel::MethodChannel projectOpenHost;
    channel::MethodChannel projectOpen;
    channel::MethodChannel projectMenuHost;
    channel::MethodChannel projectMenu;
    std::unique_ptr<models::AppContext> context;
    std::unique_ptr<route::AppRouteState> route;
    std::unique_ptr<home::RecentProjectRepository> recentRepository;
    std::unique_ptr<home::HomeViewModel> home;
    CountingUpdateService updates{scheduler};
    ScriptedFileDialogs dialogs;
    NoFileManager fileManager;
    std::unique_ptr<QMainWindow> window;
    MainScreen* screen = nullptr;
    QStringList hostCalls;
    QStringList messages;
    int closeRequests = 0;
    int quits = 0;
    bool terminateFails = false;
};

TEST_F(MainScreenTest, StartsOnHomeWithTheShellTitleAndOneAutomaticUpdateCheck) {
    MainScreen& shown = open();
    EXPECT_TRUE(test::findByName(&shown, "main-screen-spinner")->isVisible());
    EXPECT_EQ(hostCalls, QStringList{"ready"});
    ASSERT_TRUE(waitUntil([&] { return shown.startupFinished(); }));
    EXPECT_TRUE(shown.initialized());
    ASSERT_NE(shown.shell(), nullptr);
    EXPECT_TRUE(shown.shell()->isVisible());
    EXPECT_EQ(route->destination(), route::AppDestination::home);
    EXPECT_EQ(window->windowTitle(), "Untitled - Vesk Studio");
    // Pages that report an outcome (maintenance, the update prompt) find the window's messages.
    EXPECT_NE(widgets::SnackBarHost::of(shown.shell()), nullptr);
    ASSERT_TRUE(waitUntil([&] { return updates.checks > 0; }));
    settle();
    EXPECT_EQ(updates.checks, 1);
}

// Start-up is timed to this mark, so it must follow a frame the screen really painted, and the
// application state's start (the engine's controller, the image library) must not hold that
// frame back.
TEST_F(MainScreenTest, TheFirstFrameIsMarkedAfterTheScreenHasPaintedAndTheStateStartsAfterIt) {
    test::TraceLog log;
    int paints = 0;
    // The clock is read once for each line written: what had been painted by each line.
    std::vector<int> paintsAtLine;
    const auto previous = diagnostics::StartupTrace::setClock([&] {
        paintsAtLine.push_back(paints);
        return std::chrono::system_clock::now();
    });
    MainScreen& made = build();
    struct PaintCounter final : QObject {
        explicit PaintCounter(int& count) : count(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::Paint;
            return false;
        }
        int& count;
    } counter(paints);
    made.installEventFilter(&counter);

    // Posted work runs, but nothing has been shown, so nothing has been painted.
    scheduler.flush();
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.lastLine("main_screen.first_frame").isEmpty()) << "marked before any paint";
    EXPECT_TRUE(log.lastLine("app_state.initialize.begin").isEmpty()) << "started before a paint";

    window->show();
    ASSERT_TRUE(waitUntil([&] { return !log.lastLine("app_state.initialize.begin").isEmpty(); }));
    diagnostics::StartupTrace::setClock(previous);
    const QStringList events = log.events();
    const auto mark = events.indexOf("main_screen.first_frame");
    ASSERT_GE(mark, 0);
    ASSERT_LT(mark, qsizetype(paintsAtLine.size()));
    EXPECT_GT(paintsAtLine[std::size_t(mark)], 0);
    EXPECT_LT(mark, events.indexOf("app_state.initialize.begin"));
    made.removeEventFilter(&counter);
    // Start-up runs on after the mark; the screen goes once it has settled.
    EXPECT_TRUE(waitUntil([&] {
        scheduler.flush();
        return made.initialized();
    }));
}

// A window that is never exposed (started minimised) paints nothing; its screen starts anyway
// once the first frame's time is up, and no frame is marked.
TEST_F(MainScreenTest, AScreenThatIsNeverPaintedStartsOnceTheFirstFramesTimeIsUp) {
    test::TraceLog log;
    MainScreen& made = build();
    scheduler.advance(1990ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.lastLine("app_state.initialize.begin").isEmpty());

    scheduler.advance(10ms);
    EXPECT_FALSE(log.lastLine("app_state.initialize.begin").isEmpty());
    EXPECT_TRUE(waitUntil([&] { return made.initialized(); }));
    EXPECT_TRUE(log.lastLine("main_screen.first_frame").isEmpty());
    EXPECT_FALSE(made.isVisible());
}

TEST_F(MainScreenTest, AStartWithoutPrinterAsksForOneInRequiredModeOnce) {
    MainScreen& shown = open();
    QDialog* setup = dialogNamed("setup_dialog");
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(shown.startupFinished());
    EXPECT_EQ(setup->findChild<QLabel*>("setup_title")->text(), "Add Printer");
    EXPECT_NE(setup->findChild<QWidget*>("setup_welcome_step"), nullptr);
    QTest::keyClick(setup, Qt::Key_Escape);
    EXPECT_TRUE(setup->isVisible()) << "the required setup cannot be dismissed";
    test::click(setup->findChild<QWidget*>("setup_cancel"));
    ASSERT_TRUE(waitUntil([&] { return test::findInWindows<QDialog>("setup_dialog") == nullptr; }));
    // The engine still asks, but the run asked once: also after the runtime left ready and came
    // back.
    restartRuntime();
    settle();
    EXPECT_EQ(test::findInWindows<QDialog>("setup_dialog"), nullptr);
}

TEST_F(MainScreenTest, WithoutAResourceRootTheFailureShowsAndNothingWaitsForIt) {
    MainScreen& shown = open(std::nullopt, roots.filePath("nowhere"));
    const auto opened = fromHost("openProject", roots.filePath("a.veskstudio"));
    ASSERT_TRUE(waitUntil([&] { return shown.initializationError().has_value(); }));
    auto* failure = test::findByName<QLabel>(&shown, "initialization-failure");
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_TRUE(failure->text().startsWith(
        "Initialization failed: FileSystemError: Vesk Studio configuration is missing or "
        "incomplete."))
        << failure->text().toStdString();
    EXPECT_EQ(shown.shell(), nullptr);
    // The host's project was waiting for the engine: it is answered, not kept for ever.
    EXPECT_TRUE(waitUntil([&] { return *opened; }));
    EXPECT_EQ(updates.checks, 0);
}

TEST_F(MainScreenTest, SaveAsByShortcutAppendsTheExtensionAndRetitlesTheWindow) {
    MainScreen& shown = started();
    dialogs.savePath = roots.filePath("Poster");
    QTest::keyClick(test::findByName(&shown, "nav-home"), Qt::Key_S,
                    Qt::ControlModifier | Qt::ShiftModifier);
    const QString file = roots.filePath("Poster.veskstudio");
    ASSERT_TRUE(waitUntil([&] { return window->windowTitle() == "Poster - Vesk Studio"; }))
        << window->windowTitle().toStdString();
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(dialogs.suggestions, QStringList{"Untitled.veskstudio"});
    EXPECT_TRUE(waitUntil([&] { return hostCalls.contains("rememberProjectFile"); }));

    // The same name again: the appended name exists, so replacing it is asked first.
    const QDateTime saved = QFileInfo(file).lastModified();
    QTest::keyClick(test::findByName(&shown, "nav-home"), Qt::Key_S,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QDialog* confirm = dialogNamed("replace-file-dialog");
    ASSERT_NE(confirm, nullptr);
    test::click(test::findInWindows("replace-file-cancel"));
    ASSERT_TRUE(waitUntil([&] { return !confirm->isVisible(); }));
    settle();
    EXPECT_EQ(QFileInfo(file).lastModified(), saved);
}

TEST_F(MainScreenTest, AnUntitledProjectIsNamedInTheCurrentLanguageUntilItHasAFile) {
    const l10n::AppLocale before = l10n::AppStrings::currentLocale();
    l10n::AppStrings::setCurrentLocale(l10n::AppLocale(QStringLiteral("de")));
    MainScreen& shown = started();
    EXPECT_TRUE(waitUntil([&] { return window->windowTitle() == "Unbenannt - Vesk Studio"; }))
        << window->windowTitle().toStdString();
    EXPECT_EQ(test::findByName<QLabel>(&shown, "project-title")->text(), "Unbenannt");

    // A file that is named so keeps its name in every language.
    dialogs.savePath = roots.filePath("Untitled");
    QTest::keyClick(test::findByName(&shown, "nav-home"), Qt::Key_S,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return window->windowTitle() == "Untitled - Vesk Studio"; }))
        << window->windowTitle().toStdString();
    EXPECT_EQ(dialogs.suggestions, QStringList{"Unbenannt.veskstudio"});
    l10n::AppStrings::setCurrentLocale(before);
}

TEST_F(MainScreenTest, TwoSavedProjectsAreListedOnHomeNewestFirstWithTheirThumbnails) {
    MainScreen& shown = started();
    for (const char* name : {"First", "Second"}) {
        makeDirty();
        dialogs.savePath = roots.filePath(name);
        QTest::keyClick(test::findByName(&shown, "nav-home"), Qt::Key_S, Qt::ControlModifier);
        const QString title = QStringLiteral("%1 - Vesk Studio").arg(name);
        ASSERT_TRUE(waitUntil([&] { return window->windowTitle() == title; }))
            << window->windowTitle().toStdString();
    }
    route->showHome();
    ASSERT_TRUE(waitUntil([&] { return !home->loading() && home->projects().size() == 2; }));
    EXPECT_EQ(home->projects()[0].path, roots.filePath("Second.veskstudio"));
    EXPECT_EQ(home->projects()[1].path, roots.filePath("First.veskstudio"));
    for (const home::RecentProject& project : home->projects()) {
        EXPECT_TRUE(project.available && project.thumbnailAvailable) << project.path.toStdString();
    }
    EXPECT_TRUE(waitUntil([&] { return test::findByName(&shown, "recent-project-card-1"); }));
}

TEST_F(MainScreenTest, ClosingWithUnsavedChangesAsksOnceAndDiscardReleasesAndTerminates) {
    MainScreen& shown = started();
    makeDirty();
    const auto first = fromHost("requestExit");
    QDialog* unsaved = dialogNamed("unsaved-dialog");
    ASSERT_NE(unsaved, nullptr);
    const auto second = fromHost("requestExit");
    EXPECT_TRUE(waitUntil([&] { return *second; }));
    int dialogs = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        dialogs += top->objectName() == "unsaved-dialog" && top->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(hostCalls.contains("terminate"));

    test::click(test::findInWindows("unsaved-discard"));
    ASSERT_TRUE(waitUntil([&] { return *first; }));
    EXPECT_EQ(hostCalls.count("terminate"), 1);
    EXPECT_TRUE(shown.closeCoordinator().closing());
    EXPECT_FALSE(context->appState().isInitialized());
    EXPECT_EQ(quits, 0);

    // Closing for good: a project the host asks to open now is dropped.
    const auto late = fromHost("openProject", roots.filePath("late.veskstudio"));
    EXPECT_TRUE(waitUntil([&] { return *late; }));
}

TEST_F(MainScreenTest, CancelKeepsTheWindowAndAFailedTerminateQuitsDirectly) {
    MainScreen& shown = started();
    makeDirty();
    const auto cancelled = fromHost("requestExit");
    ASSERT_NE(dialogNamed("unsaved-dialog"), nullptr);
    test::click(test::findInWindows("unsaved-cancel"));
    ASSERT_TRUE(waitUntil([&] { return *cancelled; }));
    EXPECT_TRUE(shown.closeCoordinator().idle());
    EXPECT_TRUE(context->appState().isInitialized());
    EXPECT_FALSE(hostCalls.contains("terminate"));

    // The menu's Exit asks the window to close; the host makes that the close sequence.
    projectMenuHost.invokeMethod("invoke", "exit");
    ASSERT_TRUE(waitUntil([&] { return closeRequests == 1; }));

    context->printSettingsModel().setWhiteChokeMM(0.3);
    ASSERT_EQ(context->appState().saveProjectAs(roots.filePath("kept.veskstudio")), "");
    terminateFails = true;
    const auto clean = fromHost("requestExit");
    ASSERT_TRUE(waitUntil([&] { return *clean; }));
    EXPECT_EQ(test::findInWindows<QDialog>("unsaved-dialog"), nullptr);
    EXPECT_EQ(hostCalls.count("terminate"), 1);
    EXPECT_EQ(quits, 1);
}

TEST_F(MainScreenTest, AnEditedPresetIsAskedForFirstWhenTheWindowClosesOrTheProjectChanges) {
    using records::PresetKind;
    MainScreen& shown = started();
    models::AppState& state = context->appState();
    const QString saved = roots.filePath("Saved.veskstudio");
    makeDirty();
    ASSERT_EQ(state.saveProjectAs(saved), "");
    makeDirty();

    // A user printer, as the wizard leaves one, edited in the workspace's preset editor.
    models::PresetRepository& repository = context->presetRepository();
    const records::PresetRef printer = addTcpPrinter();
    auto storedName = [&] {
        return std::get<records::PrinterPresetEditorDraft>(
                   repository.editorDraft(PresetKind::printer, printer))
            .name;
    };
    auto* page = shown.findChild<workspace::WorkspacePage*>();
    ASSERT_NE(page, nullptr);
    route->showWorkspace();
    auto editPrinter = [&] {
        page->controller().openPresetEditor(PresetKind::printer, printer);
        presets::PresetEditorViewModel* editor = page->controller().editor();
        EXPECT_TRUE(waitUntil([&] { return editor && editor->loaded(); }));
        if (editor) {
            editor->updatePrinter({.name = QString("Renamed")});
        }
        return editor;
    };
    presets::PresetEditorViewModel* editor = editPrinter();
    ASSERT_TRUE(editor && editor->dirty());

    struct Request {
        const char* name;
        std::function<void()> send;
    };
    const std::vector<Request> requests = {
        {"quit", [&] { fromHost("requestExit"); }},
        {"open", [&] { fromHost("openProject", saved); }},
        {"new", [&] { projectMenuHost.invokeMethod("invoke", "new"); }},
    };
    for (const Request& request : requests) {
        request.send();
        ASSERT_NE(dialogNamed("preset_editor_unsaved_dialog"), nullptr) << request.name;
        test::click(test::findInWindows("preset_editor_keep"));
        settle();
        EXPECT_EQ(test::findInWindows<QDialog>("unsaved-dialog"), nullptr)
            << request.name << ": nothing more is asked after Cancel";
        EXPECT_TRUE(shown.closeCoordinator().idle()) << request.name;
        EXPECT_EQ(page->controller().editor(), editor) << request.name;
        EXPECT_TRUE(page->editorPage()->isVisible()) << request.name;
        EXPECT_TRUE(editor->dirty()) << request.name;
        EXPECT_EQ(editor->printerDraft()->name, "Renamed") << request.name;
        EXPECT_TRUE(state.projectDirty()) << request.name;
        EXPECT_EQ(state.projectPath(), "") << request.name;
    }
    EXPECT_FALSE(hostCalls.contains("terminate"));

    // Discard closes the editor as Back does; the project's own question follows.
    const auto opened = fromHost("openProject", saved);
    ASSERT_NE(dialogNamed("preset_editor_unsaved_dialog"), nullptr);
    test::click(test::findInWindows("preset_editor_discard"));
    ASSERT_NE(dialogNamed("unsaved-dialog"), nullptr);
    test::click(test::findInWindows("unsaved-discard"));
    ASSERT_TRUE(waitUntil([&] { return *opened; }));
    EXPECT_EQ(state.projectPath(), saved);
    EXPECT_EQ(page->controller().editor(), nullptr);
    EXPECT_EQ(storedName(), "Film line");

    ASSERT_NE(editPrinter(), nullptr);
    const auto quit = fromHost("requestExit");
    ASSERT_NE(dialogNamed("preset_editor_unsaved_dialog"), nullptr);
    test::click(test::findInWindows("preset_editor_discard"));
    ASSERT_TRUE(waitUntil([&] { return *quit; }));
    EXPECT_EQ(hostCalls.count("terminate"), 1);
}

TEST_F(MainScreenTest, AProjectTheHostSendsDuringStartUpOpensOnceTheEngineIsThere) {
    const QString file = roots.filePath("Sent.veskstudio");
    {
        started();
        makeDirty();
        ASSERT_EQ(context->appState().saveProjectAs(file), "");
    }
    MainScreen& shown = open();
    const auto opened = fromHost("openProject", file);
    ASSERT_TRUE(waitUntil([&] { return *opened; }));
    EXPECT_TRUE(shown.initialized());
    EXPECT_EQ(context->appState().projectPath(), file);
    EXPECT_EQ(route->destination(), route::AppDestination::workspace);
    EXPECT_TRUE(waitUntil([&] { return window->windowTitle() == "Sent - Vesk Studio"; }));
}

TEST_F(MainScreenTest, ThePackageOfAnInterruptedRunIsOfferedOnceAndRestored) {
    {
        started();
        makeDirty();
        const QString uuid = context->appState().projectUuid();
        ASSERT_TRUE(waitUntil([&] {
            return QFileInfo::exists(roots.filePath("cache/recovery/" + uuid + "/state.toml"));
        }));
        // The run ends without closing: the package stays.
        context->appState().disposeController();
    }
    MainScreen& shown = open();
    QDialog* offer = dialogNamed("recovery-dialog");
    ASSERT_NE(offer, nullptr);
    test::click(test::findInWindows("recovery-restore"));
    ASSERT_TRUE(
        waitUntil([&] { return route->destination() == route::AppDestination::workspace; }));
    EXPECT_TRUE(shown.initialized());
    EXPECT_EQ(shown.initializationError(), std::nullopt);
    EXPECT_TRUE(context->appState().projectDirty());
}

// A degraded engine still opens projects. The workspace then shows the opened project's record,
// takes no edits until the engine is ready again, and a save writes the project as it was.
TEST_F(MainScreenTest, InADegradedRuntimeAnOpenedProjectIsShownAndSavedAsItIs) {
    const QString file = roots.filePath("Choked.veskstudio");
    {
        started();
        ASSERT_EQ(context->appState().newProject(), "");
        ASSERT_EQ(wrapper->importFile(picture()), "");
        models::PrintSettingsModel& settings = context->printSettingsModel();
        settings.loadSettings();
        settings.setWhiteChokeMM(0.4);
        settings.setPageHeightMM(330);
        settings.setImageWidthMM(31.7);
        ASSERT_EQ(context->appState().saveProjectAs(file), "");
    }
    environment.set("VESK_ENGINE_READINESS", QByteArray("degraded"));
    MainScreen& shown = open();
    models::AppState& state = context->appState();
    ASSERT_TRUE(waitUntil([&] {
        return shown.startupFinished() &&
               state.runtimeReadiness() == ffi::RuntimeReadiness::degraded;
    }));
    const auto opened = fromHost("openProject", file);
    ASSERT_TRUE(waitUntil([&] { return *opened && state.projectPath() == file; }));

    models::PrintSettingsModel& settings = context->printSettingsModel();
    const auto expectProject = [](const records::PrintSettings& s) {
        EXPECT_EQ(s.whiteChokeMM, 0.4);
        EXPECT_EQ(s.pageHeightMM, 330);
        EXPECT_DOUBLE_EQ(s.imageWidthMM, 31.7);
    };
    expectProject(settings.settings());
    QWidget* height = test::findByName(&shown, "page_height_field");
    ASSERT_NE(height, nullptr);
    EXPECT_FALSE(height->isEnabled());
    settings.setLayoutArraySpacingMM(2);  // as a drag or a shortcut would
    ASSERT_EQ(state.saveProject(), "");
    expectProject(wrapper->getSettings());

    // Ready again: the fields take edits.
    environment.set("VESK_ENGINE_READINESS", std::nullopt);
    state.retryRuntimeInitialization();
    ASSERT_TRUE(
        waitUntil([&] { return state.runtimeReadiness() == ffi::RuntimeReadiness::ready; }));
    cancelPrinterSetup();
    EXPECT_TRUE(height->isEnabled());
}

// A runtime that turns degraded loads nothing into the workspace: what it shows stays as it was.
TEST_F(MainScreenTest, ARuntimeTurningDegradedLoadsNothing) {
    started();
    models::AppState& state = context->appState();
    models::PrintSettingsModel& settings = context->printSettingsModel();
    // The start's own loads end first: the printer queues' reload reads the record too.
    ASSERT_TRUE(waitUntil([&] { return startLoadsEnded(); }));
    const double shown = settings.settings().whiteChokeMM;
    records::PrintSettings record = wrapper->getSettings();
    record.whiteChokeMM = shown == 0.7 ? 0.5 : 0.7;
    wrapper->applySettings(record);

    environment.set("VESK_ENGINE_READINESS", QByteArray("degraded"));
    state.retryRuntimeInitialization();
    ASSERT_TRUE(
        waitUntil([&] { return state.runtimeReadiness() == ffi::RuntimeReadiness::degraded; }));
    ASSERT_FALSE(settings.engineEditable()) << "the screen has not taken the degraded runtime";
    settle();
    EXPECT_EQ(settings.settings().whiteChokeMM, shown);
}

// In a degraded runtime the workspace still refreshes its printers, which the engine gives from
// its presets: a launch project opened there shows the printer a first run added.
TEST_F(MainScreenTest, ADegradedRuntimeRefreshesTheWorkspacesPrinters) {
    using records::PresetKind;
    const QString file = roots.filePath("Printers.veskstudio");
    {
        started();
        addTcpPrinter();
        ASSERT_EQ(context->appState().newProject(), "");
        ASSERT_EQ(context->appState().saveProjectAs(file), "");
    }
    environment.set("VESK_ENGINE_READINESS", QByteArray("degraded"));
    MainScreen& shown = open(file);
    models::AppState& state = context->appState();
    ASSERT_TRUE(waitUntil([&] {
        return shown.startupFinished() &&
               state.runtimeReadiness() == ffi::RuntimeReadiness::degraded;
    }));
    auto* page = shown.findChild<workspace::WorkspacePage*>();
    ASSERT_NE(page, nullptr);
    const auto names = [&] {
        QStringList found;
        for (const records::PresetItem& printer : page->controller().dock().printers()) {
            found << printer.name;
        }
        return found;
    };
    EXPECT_TRUE(waitUntil([&] { return names().contains("Film line"); }))
        << names().join(", ").toStdString();
    EXPECT_FALSE(page->controller().dock().error().has_value())
        << page->controller().dock().error().value_or("").toStdString();
}

// Edits the engine refused outlive a restart of its runtime: still shown and pending, so closing
// still asks about them. The refusal names the engine's reason.
TEST_F(MainScreenTest, EditsTheEngineRefusedOutliveARestartOfItsRuntime) {
    MainScreen& shown = started();
    collectMessages(shown);
    models::AppState& state = context->appState();
    models::PrintSettingsModel& settings = context->printSettingsModel();
    makeDirty();
    ASSERT_EQ(state.saveProjectAs(roots.filePath("Kept.veskstudio")), "");
    settings.setWhiteChokeMM(5);  // beyond what the engine takes
    QTest::keyClick(test::findByName(&shown, "nav-home"), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.last(),
              "Save failed: Print settings could not be applied: Invalid print "
              "settings: \"whiteChokeMM\" must be from 0 to 2.");

    restartRuntime();
    settle();
    EXPECT_EQ(settings.settings().whiteChokeMM, 5);
    EXPECT_TRUE(settings.runtimeSettingsPending());
    EXPECT_TRUE(state.projectDirty());
    const auto closing = fromHost("requestExit");
    ASSERT_NE(dialogNamed("unsaved-dialog"), nullptr);
    test::click(test::findInWindows("unsaved-cancel"));
    EXPECT_TRUE(waitUntil([&] { return *closing; }));
}

TEST_F(MainScreenTest, TenQuickTapsOnTheAboutLogoOpenTheDropSizeFineScan) {
    MainScreen& shown = started();
    shown.showAbout();
    const QPointer<QDialog> about = dialogNamed("about-dialog");
    ASSERT_NE(about, nullptr);
    for (int tap = 0; tap < 10; ++tap) {
        scheduler.advance(500ms);
        test::click(about->findChild<QWidget*>("about_logo"));
    }
    QDialog* fineScan = dialogNamed("drop_size_fine_scan_dialog");
    ASSERT_NE(fineScan, nullptr);
    EXPECT_TRUE(!about || !about->isVisible()) << "About closes itself first";
    test::click(fineScan->findChild<QWidget*>("drop_size_fine_scan_cancel"));
    EXPECT_TRUE(waitUntil(
        [&] { return test::findInWindows<QDialog>("drop_size_fine_scan_dialog") == nullptr; }));
}

// What the settings panel and the action bar show of the open page against the selection.
struct PrintReadiness {
    bool remapBanner = false;
    QStringList mismatches;
    bool printEnabled = false;
};

TEST_F(MainScreenTest, ANewProjectTakesTheSelectedPrinterAndAPageOfAnotherDriverIsRemapped) {
    using records::PresetKind;
    MainScreen& shown = started();
    models::AppState& state = context->appState();
    route->showWorkspace();
    auto* page = shown.findChild<workspace::WorkspacePage*>();
    ASSERT_NE(page, nullptr);
    auto importPage = [&] {
        const auto imported = test::start(page->importArtworkPath(picture()));
        ASSERT_TRUE(waitUntil([&] { return imported->done; }));
    };
    // Before any printer exists a page is set up for the catalogue's default driver.
    ASSERT_EQ(state.newProject(), "");
    importPage();
    const QString saved = roots.filePath("Film A3.veskstudio");
    ASSERT_EQ(state.saveProjectAs(saved), "");

    const records::PresetRef printer = addTcpPrinter();
    page->controller().dock().refreshPresetKind(PresetKind::printer);
    page->controller().dock().selectPrinter(printer);
    ASSERT_EQ(page->controller().dock().selectedPrinterRef(), printer);
    // As the Add Printer wizard leaves it: an ink chosen for the printer.
    page->controller().dock().refreshPresetKind(PresetKind::ink);
    const QList<records::PresetItem>& inks = page->controller().dock().inks();
    const auto ink = std::find_if(inks.begin(), inks.end(),
                                  [](const records::PresetItem& item) { return item.compatible; });
    ASSERT_NE(ink, inks.end());
    page->controller().dock().selectInk(ink->ref);

    auto shownNow = [&] {
        PrintReadiness readiness;
        settle();
        auto* banner = test::findInWindows("preset_remap_banner");
        readiness.remapBanner = banner != nullptr && banner->isVisible();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (QWidget* line : top->findChildren<QWidget*>()) {
                if (line->objectName().startsWith("preset_mismatch_") && line->isVisible()) {
                    readiness.mismatches << qobject_cast<QLabel*>(line)->text();
                }
            }
        }
        auto* print = test::findInWindows("workspace_print");
        readiness.printEnabled = print != nullptr && print->isEnabled();
        return readiness;
    };
    auto openSaved = [&] {
        const auto opened = fromHost("openProject", saved);
        if (QDialog* unsaved = dialogNamed("unsaved-dialog")) {
            test::click(unsaved->findChild<QWidget*>("unsaved-discard"));
        }
        ASSERT_TRUE(waitUntil([&] { return *opened; }));
        ASSERT_EQ(state.projectPath(), saved);
    };

    // The saved page's driver is not the selected printer's: the panel offers the remap, with
    // the engine's reason, in place of a dead Print button.
    openSaved();
    PrintReadiness opened = shownNow();
    EXPECT_TRUE(opened.remapBanner);
    EXPECT_TRUE(state.presetRemapRequired());
    EXPECT_TRUE(state.presetRemapReason().contains("Vesk Film A3 (6 channels)"))
        << state.presetRemapReason().toStdString();
    EXPECT_TRUE(state.presetRemapReason().contains("Film line"));
    EXPECT_FALSE(opened.printEnabled);

    // A new project is made for the selected printer, whatever the page shown before it.
    projectMenuHost.invokeMethod("invoke", "new");
    ASSERT_TRUE(waitUntil([&] { return state.projectPath().isEmpty(); }));
    importPage();
    EXPECT_EQ(wrapper->getSettings().printerDriver, "vesk-film-a3-tcp");
    PrintReadiness fresh = shownNow();
    EXPECT_FALSE(fresh.remapBanner);
    EXPECT_EQ(fresh.mismatches, QStringList());
    EXPECT_TRUE(fresh.printEnabled);

    // Applying the mapping moves the saved page onto the selected printer, and it prints.
    openSaved();
    ASSERT_TRUE(shownNow().remapBanner);
    test::click(test::findInWindows("apply_preset_remap"));
    ASSERT_TRUE(waitUntil([&] { return !state.presetRemapRequired(); }));
    PrintReadiness remapped = shownNow();
    EXPECT_FALSE(remapped.remapBanner);
    EXPECT_EQ(remapped.mismatches, QStringList());
    EXPECT_TRUE(remapped.printEnabled);
    EXPECT_EQ(wrapper->getSettings().printerDriver, "vesk-film-a3-tcp");
}

// An import may decode for minutes; the window's close and the host's quit are taken meanwhile.
TEST_F(MainScreenTest, ACloseDuringAnImportIsActedOnAndTheImportStops) {
    if (kTableEngine) {
        GTEST_SKIP() << "an engine of the table alone imports an artwork before anything can "
                        "come between";
    }
    environment.set("VESK_ENGINE_DOCUMENT_LOAD_DELAY_MS", QByteArray("600000"));
    MainScreen& shown = started();
    models::AppState& state = context->appState();
    route->showWorkspace();
    auto* page = shown.findChild<workspace::WorkspacePage*>();
    ASSERT_NE(page, nullptr);
    makeDirty();

    const auto imported = test::start(page->importArtworkPath(picture()));
    ASSERT_NE(dialogNamed("document-loading-dialog"), nullptr);
    // Nothing modal stands over the window, which would keep the window system's close button
    // and the quit shortcut from it; the shell still takes no commands.
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    projectMenuHost.invokeMethod("invoke", "new");
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(imported->done);
    EXPECT_TRUE(state.projectDirty()) << "no new project while the import runs";

    // A dirty project asks first; Cancel leaves the import running.
    const auto cancelled = fromHost("requestExit");
    QDialog* unsaved = dialogNamed("unsaved-dialog");
    ASSERT_NE(unsaved, nullptr);
    test::click(unsaved->findChild<QWidget*>("unsaved-cancel"));
    ASSERT_TRUE(waitUntil([&] { return *cancelled; }));
    EXPECT_FALSE(imported->done);
    EXPECT_TRUE(shown.closeCoordinator().idle());

    // Discard closes: the engine is let go, which ends the import, and the host is told to quit.
    const auto quit = fromHost("requestExit");
    unsaved = dialogNamed("unsaved-dialog");
    ASSERT_NE(unsaved, nullptr);
    test::click(unsaved->findChild<QWidget*>("unsaved-discard"));
    ASSERT_TRUE(waitUntil([&] { return *quit && imported->done; }));
    EXPECT_EQ(hostCalls.count("terminate"), 1);
    EXPECT_FALSE(state.isInitialized());
}

// A project the host sends while an import runs takes the window's project: the import ends
// there and says so, and the project opens without waiting for the import's minutes.
TEST_F(MainScreenTest, AProjectTheHostSendsDuringAnImportEndsTheImportAndOpens) {
    if (kTableEngine) {
        GTEST_SKIP() << "an engine of the table alone imports an artwork before anything can "
                        "come between";
    }
    environment.set("VESK_ENGINE_DOCUMENT_LOAD_DELAY_MS", QByteArray("600000"));
    MainScreen& shown = started();
    models::AppState& state = context->appState();
    const QString file = roots.filePath("Sent.veskstudio");
    ASSERT_EQ(wrapper->importFile(picture()), "");
    ASSERT_EQ(state.saveProjectAs(file), "");
    ASSERT_EQ(state.newProject(), "");
    route->showWorkspace();
    auto* page = shown.findChild<workspace::WorkspacePage*>();
    ASSERT_NE(page, nullptr);
    collectMessages(shown);

    const auto imported = test::start(page->importArtworkPath(picture()));
    ASSERT_NE(dialogNamed("document-loading-dialog"), nullptr);
    const auto opened = fromHost("openProject", file);
    ASSERT_TRUE(waitUntil([&] { return *opened && imported->done; }));
    EXPECT_EQ(state.projectPath(), file);
    EXPECT_EQ(wrapper->getJobs().size(), 1);
    // In the interface's words for the engine's.
    EXPECT_EQ(messages.filter(l10n::AppStrings::current().documentLoadChanged()).size(), 1)
        << messages.join(" | ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return window->windowTitle() == "Sent - Vesk Studio"; }));
    EXPECT_TRUE(waitUntil([] { return !widgets::DocumentLoading::active(); }));
}

}  // namespace
}  // namespace vesk::screens
