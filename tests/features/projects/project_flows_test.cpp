// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The project flows over a scripted document, recent list, file dialogs and file manager, with
// the host's file access answered over a real channel.
#include "features/projects/project_flows.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>

#include "channel/messenger.h"
#include "channel/method_channel.h"
#include "features/projects/file_manager.h"
#include "features/projects/logic/file_system_error.h"
#include "features/projects/logic/project_document.h"
#include "features/projects/project_dialogs.h"
#include "features/route/app_route_state.h"
#include "l10n/app_strings.h"
#include "l10n/qstring_printer.h"
#include "platform/project_file_access.h"
#include "support/coro_test.h"
#include "support/widget_test.h"
#include "widgets/snack_bar_host.h"

namespace vesk::projects {
namespace {

// Stands in for the open project. Operations are written to `log` in the order they arrive, so a
// test can compare the whole sequence with one list, and they answer with `status` without
// touching the disk.
struct ScriptedDocument final : ProjectDocument {
    void noteProjectChanged() override {}
    bool projectDirty() const override { return dirty; }
    QString projectPath() const override { return path; }
    QString projectName() const override { return name; }
    QString currentProjectRecoveryPath() const override { return recovery; }
    void discardRecoveryPath(const QString& p) override { log << "discard " + p; }
    void discardOpenProjectRecovery() override { log << "discard open"; }
    QString newProject() override {
        log << "new";
        return status;
    }
    QCoro::Task<QString> openProject(QString p) override {
        log << "open " + p;
        // A copy: GCC 12 moves a member named in co_return.
        const QString answer = status;
        co_return answer;
    }
    QString saveProject() override {
        log << "save";
        return status;
    }
    // The path is taken over whatever `status` says. From then on projectPath() is not empty, and
    // the next saveProject() of the flows becomes a plain save instead of a Save As.
    QString saveProjectAs(const QString& p) override {
        log << "save as " + p;
        path = p;
        return status;
    }

    bool dirty = false;
    QString path;
    QString name = QStringLiteral("Untitled");
    QString recovery;
    // Empty means success; a refusal is a text that starts with "error: ".
    QString status;
    QStringList log;
};

// The recent list as a log of calls. The fixture's refreshWorkspace writes "refresh" into the same
// log, so the order between list changes and the refresh can be checked too.
struct ScriptedRecent final : RecentProjectList {
    QCoro::Task<void> load() override {
        log << "load";
        co_return;
    }
    QCoro::Task<void> remove(QString p) override {
        log << "remove " + p;
        // The call is logged before it fails, so a refused removal still leaves its trace.
        if (failRemove) {
            throw core::StateError("engine refused");
        }
        co_return;
    }
    QCoro::Task<void> clear() override {
        log << "clear";
        co_return;
    }
    QCoro::Task<void> reloadAfterSave(QString p) override {
        log << "reload after save " + p;
        co_return;
    }
    QStringList log;
    bool failRemove = false;
};

// Answers at once with the path set by the test. An empty optional, which is the initial state, is
// the operator cancelling the dialog.
struct ScriptedDialogs final : ProjectFileDialogs {
    // Copies: GCC 12 moves a member named in co_return.
    QCoro::Task<std::optional<QString>> chooseProjectToOpen(QWidget*) override {
        const std::optional<QString> answer = openPath;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> chooseSavePath(QWidget*, QString suggested) override {
        // Recorded before the answer, so the suggested name can be checked even when the dialog is
        // cancelled.
        suggestions << suggested;
        const std::optional<QString> answer = savePath;
        co_return answer;
    }
    std::optional<QString> openPath;
    std::optional<QString> savePath;
    QStringList suggestions;
};

// Keeps "show" for a file and "folder" for a directory apart, so a test can tell which of the two
// the flow chose.
struct RecordingFileManager final : FileManager {
    QCoro::Task<void> showFile(QString p) override {
        log << "show " + p;
        co_return;
    }
    QCoro::Task<void> openFolder(QString p) override {
        log << "folder " + p;
        co_return;
    }
    QStringList log;
};

// Both ends of the file access channel live on one messenger: `access` calls through
// `application`, and the handler on `host` answers from `moved`, `remembered` and `hostFails`.
// Tests set these and the scripted members first, then run a flow and read the logs.
class ProjectFlowsTest : public test::WindowTest {
protected:
    // Members are built in the order they are declared, so `messenger` must stay above the two
    // channels and `application` above `access`, which is built from it.
    ProjectFlowsTest()
        : host("veskstudio/project_open", messenger, channel::Messenger::Side::Host)
        , application("veskstudio/project_open", messenger, channel::Messenger::Side::Application)
        , access(application) {
        host.setMethodCallHandler(
            [this](const channel::MethodCall& call, const channel::MethodReply& reply) {
                const QString path = call.arguments.toString();
                // Checked before the method name, so a failing host refuses both restoring and
                // remembering a file.
                if (hostFails) {
                    reply.error("project_file_access", QStringLiteral("no access"));
                } else if (call.method == "restoreProjectFile") {
                    // A path with no entry in `moved` comes back unchanged, as for a file that is
                    // still where it was.
                    reply.success(moved.value(path, path));
                } else {
                    remembered << path;
                    reply.success();
                }
            });
        route.reset(route::AppRouteState::forLaunch());
        ProjectFlows::Services services;
        services.scheduler = &scheduler;
        services.document = &document;
        services.recentProjects = &recent;
        services.fileAccess = &access;
        services.replacement = &replacement;
        services.route = route.get();
        services.fileDialogs = &dialogs;
        services.fileManager = &fileManager;
        // Permission comes from the `readOnly` set and not from the disk, so refusals do not
        // depend on the user who runs the tests.
        services.mayWrite = [this](const QString& path) { return !readOnly.contains(path); };
        services.refreshWorkspace = [this]() -> QCoro::Task<void> {
            recent.log << "refresh";
            co_return;
        };
        flows = new ProjectFlows(window, std::move(services));
        // Texts are collected as they appear on screen. Messages wait for one another, so a text
        // arrives here only when its turn comes, which is why shownMessage() moves the clock.
        QObject::connect(&widgets::SnackBarHost::install(&window, scheduler),
                         &widgets::SnackBarHost::shown,
                         [this](const QString& text) { messages << text; });
    }

    // Runs the flow to its end; a flow still waiting is a failure of the test.
    template <typename T>
    std::shared_ptr<test::Outcome<T>> run(QCoro::Task<T> task) {
        auto outcome =
            test::drive(scheduler, std::move(task), core::Duration(10), std::chrono::seconds(30));
        EXPECT_TRUE(outcome->done);
        EXPECT_FALSE(outcome->error) << outcome->errorText().toStdString();
        // A flow that failed or never finished has no value. The default lets callers write
        // *run(...)->value without dereferencing an empty optional; the failure is already
        // recorded above.
        if (!outcome->value) {
            outcome->value.emplace();
        }
        return outcome;
    }

    // The last message shown, once those queued before it have had their time.
    QString shownMessage() {
        // Ten steps of five seconds give queued messages 50 seconds of fake time, with events
        // handled after each step so that the next one can appear.
        for (int i = 0; i < 10; ++i) {
            scheduler.advance(std::chrono::seconds(5));
            test::processEvents();
        }
        // Gives a null string if nothing was shown. `messages` keeps earlier texts, so a test that
        // expects the same text twice must clear it in between.
        return messages.isEmpty() ? QString() : messages.last();
    }

    QString file(const QString& name, bool create = true) {
        const QString path = folder.filePath(name);
        if (create) {
            QFile out(path);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        }
        return path;
    }

    QTemporaryDir folder;
    channel::Messenger messenger;
    channel::MethodChannel host;
    channel::MethodChannel application;
    platform::ProjectFileAccess access;
    std::unique_ptr<route::AppRouteState> route;
    WorkspaceReplacementController replacement;
    ScriptedDocument document;
    ScriptedRecent recent;
    ScriptedDialogs dialogs;
    RecordingFileManager fileManager;
    // Maps the path a project is listed under to the path the host answers for it.
    QHash<QString, QString> moved;
    // Paths from the calls other than restoreProjectFile, in order: the files the application
    // asked the host to keep access to.
    QStringList remembered;
    bool hostFails = false;
    // Files the operator may read but not change.
    QSet<QString> readOnly;
    QStringList messages;
    ProjectFlows* flows = nullptr;
};

TEST_F(ProjectFlowsTest, AMovedRecentProjectOpensUnderItsNewPathAndLeavesTheList) {
    moved.insert("/old/a.veskstudio", "/new/a.veskstudio");
    run(flows->openRecentProject("/old/a.veskstudio"));
    EXPECT_EQ(document.log, QStringList{"open /new/a.veskstudio"});
    EXPECT_EQ(remembered, QStringList{"/new/a.veskstudio"});
    // The entry under the old path goes first, then the workspace is refreshed and the list loaded
    // again. The removal uses the listed path, while opening and remembering use the one the host
    // answered.
    EXPECT_EQ(recent.log, (QStringList{"remove /old/a.veskstudio", "refresh", "load"}));
    EXPECT_EQ(route->destination(), route::AppDestination::workspace);
    EXPECT_EQ(replacement.generation(), 1);

    // The engine's refusal is shown translated after "Open failed"; nothing is replaced.
    document.log.clear();
    document.status = "error: Project file is invalid.";
    // The first open left the route at the workspace. Going home first makes it visible that the
    // failed open does not lead there.
    route->showHome();
    run(flows->openPickedProject("/p/b.veskstudio"));
    EXPECT_TRUE(shownMessage().startsWith("Open failed: ")) << shownMessage().toStdString();
    EXPECT_FALSE(shownMessage().contains("error: "));
    EXPECT_EQ(route->destination(), route::AppDestination::home);
    EXPECT_EQ(replacement.generation(), 1);

    // A host that cannot give access reads as the fixed access text.
    hostFails = true;
    document.status.clear();
    // openProjectFile() hands its status back to the caller, so the text is compared directly and
    // not through a message.
    EXPECT_EQ(*run(flows->openProjectFile("/p/c.veskstudio", ProjectOpenSource::picked))->value,
              ProjectFlows::kFileAccessFailedStatus);
}

TEST_F(ProjectFlowsTest, SaveGoesThroughSaveAsUntilSavedAndFailsWhenAccessCannotBeKept) {
    document.name = "a/b:c";
    // Chosen without an extension. No Poster.veskstudio exists yet, so the flow completes the name
    // without a question that would leave it waiting.
    dialogs.savePath = folder.filePath("Poster");
    EXPECT_TRUE(*run(flows->saveProject())->value);
    // The project has no file yet, so the suggestion is a bare name without a folder: "a/b:c"
    // becomes "a_b_c" and then gets the extension.
    EXPECT_EQ(dialogs.suggestions, QStringList{"a_b_c.veskstudio"});
    EXPECT_EQ(document.log, QStringList{"save as " + folder.filePath("Poster.veskstudio")});
    EXPECT_EQ(recent.log, QStringList{"reload after save " + folder.filePath("Poster.veskstudio")});

    // Saved once: a plain save, and the host's failure to remember makes it false.
    document.log.clear();
    hostFails = true;
    EXPECT_FALSE(*run(flows->saveProject())->value);
    // The document was saved all the same: access is retained after the save, and its failure
    // alone turns the result to false.
    EXPECT_EQ(document.log, QStringList{"save"});
    EXPECT_EQ(shownMessage(),
              "Unable to restore or retain access to the project file. Select it "
              "again with Open Project.");

    // An engine refusal is shown as the engine wrote it.
    hostFails = false;
    document.status = "error: disk full";
    EXPECT_FALSE(*run(flows->saveProjectAs())->value);

    // A project that has a file suggests its name in that file's folder.
    document.status.clear();
    document.name = "Poster";
    document.path = folder.filePath("Poster.veskstudio");
    // The operator cancels here; only the suggestion made before that matters.
    dialogs.savePath.reset();
    dialogs.suggestions.clear();
    run(flows->saveProjectAs());
    EXPECT_EQ(dialogs.suggestions, QStringList{folder.filePath("Poster.veskstudio")});
}

TEST_F(ProjectFlowsTest, AFileThatMayNotBeChangedIsNotSavedOverAndSaveAsStillWorks) {
    const QString project = file("Poster.veskstudio");
    const QString copy = folder.filePath("Copy.veskstudio");
    document.path = project;
    // Just the original is protected. The copy beside it may be written, which the last part of
    // the test relies on.
    readOnly = {project};
    const QString refused =
        "Save failed: You may not change this file. Use Save As to save the "
        "project under another name.";

    // Nothing is written, so the project keeps its unsaved changes.
    EXPECT_FALSE(*run(flows->saveProject())->value);
    EXPECT_EQ(shownMessage(), refused);
    // Save As onto the protected file is refused like a plain save, so picking the same name is no
    // way past the check.
    dialogs.savePath = project;
    // Without this the text of the first refusal would satisfy the second check even if Save As
    // showed nothing.
    messages.clear();
    EXPECT_FALSE(*run(flows->saveProjectAs())->value);
    EXPECT_EQ(shownMessage(), refused);
    // The permission is asked before the document and the host, so neither sees a refused save.
    EXPECT_TRUE(document.log.isEmpty());
    EXPECT_TRUE(remembered.isEmpty());

    dialogs.savePath = copy;
    EXPECT_TRUE(*run(flows->saveProjectAs())->value);
    EXPECT_EQ(document.log, QStringList{"save as " + copy});
    EXPECT_EQ(remembered, QStringList{copy});
}

// The engine's refusals read as it wrote them; the application's refusal of print settings the
// engine would not take reads in the interface language with the engine's reason.
TEST_F(ProjectFlowsTest, ASaveFailureShowsTheSettingsRefusalInTheInterfaceLanguage) {
    // In the rows with `refusal`, the "error: " prefix is dropped, the sentence is translated, and
    // the reason after it stays in English. The last row is a status the application does not
    // know, so only the lead-in is translated and the status keeps its prefix.
    struct Case {
        const char* locale;
        bool saveAs;
        QString status;
        QString shown;
    };
    const QString refusal = "error: print settings could not be applied";
    const QString reason = ": whiteChokeMM must be from 0 to 2";
    const Case cases[] = {
        {"en", false, refusal + reason,
         "Save failed: Print settings could not be applied: whiteChokeMM must be from 0 to 2"},
        {"de", true, refusal + reason,
         "Speichern fehlgeschlagen: Die Druckeinstellungen konnten nicht übernommen werden: "
         "whiteChokeMM must be from 0 to 2"},
        {"ja", false, refusal, "保存できませんでした: 印刷設定を適用できませんでした"},
        {"de", false, "error: disk full", "Speichern fehlgeschlagen: error: disk full"},
    };
    // The locale is shared by the whole process and has to be put back for later tests. The loop
    // uses EXPECT and not ASSERT, so a failing row still reaches the line that restores it.
    const l10n::AppLocale before = l10n::AppStrings::currentLocale();
    dialogs.savePath = folder.filePath("Poster.veskstudio");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        l10n::AppStrings::setCurrentLocale(l10n::AppLocale(QString::fromLatin1(c.locale)));
        // Set again for each row because Save As changes it. It must not be empty, or the plain
        // save would turn into a Save As.
        document.path = "/p/a.veskstudio";
        document.status = c.status;
        EXPECT_FALSE(*run(c.saveAs ? flows->saveProjectAs() : flows->saveProject())->value);
        EXPECT_EQ(shownMessage(), c.shown);
    }
    l10n::AppStrings::setCurrentLocale(before);
}

TEST_F(ProjectFlowsTest, SaveChosenForAProjectNeverSavedAsksWhereAndCancellingThatCancelsTheOpen) {
    document.dirty = true;
    document.recovery = "/cache/old";
    // Started and not run to its end, because the flow now waits for an answer to the unsaved
    // changes dialog. The events handled next bring that dialog up so it can be clicked.
    const auto opening = test::start(flows->openPickedProject("/p/a.veskstudio"));
    test::processEvents();
    test::click(test::findInWindows("unsaved-save"));
    test::processEvents();
    ASSERT_TRUE(opening->done);
    // Saving a project without a file led to the Save As dialog. `savePath` is empty, so that
    // dialog is cancelled, and neither a save nor an open reaches the document.
    EXPECT_EQ(dialogs.suggestions.size(), 1);
    EXPECT_TRUE(document.log.isEmpty()) << document.log.join(", ").toStdString();
    EXPECT_EQ(route->destination(), route::AppDestination::home);

    // Discard: opened, and the package of the project that was open is discarded.
    const auto discarding = test::start(flows->openPickedProject("/p/a.veskstudio"));
    test::processEvents();
    test::click(test::findInWindows("unsaved-discard"));
    // Opening takes several turns of events and scheduled work after the click. The loop stops as
    // soon as the flow is done and gives up after five turns.
    for (int i = 0; i < 5 && !discarding->done; ++i) {
        test::processEvents();
        scheduler.flush();
    }
    ASSERT_TRUE(discarding->done);
    // The old package is discarded after the open, not before it, so the unsaved work is still
    // recoverable while the open can fail.
    EXPECT_EQ(document.log, (QStringList{"open /p/a.veskstudio", "discard /cache/old"}));
}

TEST_F(ProjectFlowsTest, AnExistingFileIsReplacedOnlyAfterAskingWhenTheExtensionWasAppended) {
    // The file exists under the completed name, while the dialog is answered with "Poster". The
    // file dialog therefore never asked about the file that would be replaced.
    file("Poster.veskstudio");
    dialogs.savePath = folder.filePath("Poster");
    const auto saving = test::start(flows->saveProjectAs());
    test::processEvents();
    QDialog* confirm = test::findInWindows<QDialog>("replace-file-dialog");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(
        test::findByName<QLabel>(confirm, "dialog-message")->text().contains("Poster.veskstudio"));
    test::click(test::findInWindows("replace-file-confirm"));
    test::processEvents();
    ASSERT_TRUE(saving->done);
    EXPECT_TRUE(*saving->value);
    EXPECT_EQ(document.log, QStringList{"save as " + folder.filePath("Poster.veskstudio")});

    // Named in full, the file dialog asked already: no second question.
    document.log.clear();
    dialogs.savePath = folder.filePath("Poster.veskstudio");
    // run() clicks nothing, so a second question would keep the flow waiting and fail its check
    // that the flow is done.
    EXPECT_TRUE(*run(flows->saveProjectAs())->value);
    EXPECT_EQ(document.log.size(), 1);
}

TEST_F(ProjectFlowsTest, RecentProjectOperationsReportTheirFailuresAndKeepTheEntry) {
    const QString project = file("a.veskstudio");
    moved.insert("/listed/a.veskstudio", project);
    // With true the file is deleted along with the entry. The two use different paths: the file
    // goes from where the host found it, the entry from the path it was listed under.
    run(flows->removeRecentProject("/listed/a.veskstudio", true));
    EXPECT_FALSE(QFile::exists(project));
    EXPECT_EQ(recent.log, QStringList{"remove /listed/a.veskstudio"});

    // Only a project file is deleted: anything else fails and stays, and so does the entry.
    recent.log.clear();
    const QString notes = file("notes.txt");
    // The listed name ends like a project, but the host answers with a text file. The refusal
    // shows that the check falls on the file actually found.
    moved.insert("/listed/notes.veskstudio", notes);
    run(flows->removeRecentProject("/listed/notes.veskstudio", true));
    EXPECT_TRUE(QFile::exists(notes));
    EXPECT_TRUE(recent.log.isEmpty());
    EXPECT_TRUE(shownMessage().startsWith("Recent project operation failed: FileSystemError"))
        << shownMessage().toStdString();

    recent.failRemove = true;
    // With false only the entry is to be removed, so the list itself is the step that fails here.
    run(flows->removeRecentProject("/listed/b.veskstudio", false));
    EXPECT_EQ(shownMessage(), "Recent project operation failed: Bad state: engine refused");

    run(flows->showProjectInFolder(notes));
    // The file does not exist, so the flow opens the folder that would hold it instead of pointing
    // at the file.
    run(flows->showProjectInFolder(folder.filePath("gone/b.veskstudio")));
    EXPECT_EQ(fileManager.log, (QStringList{"show " + notes, "folder " + folder.filePath("gone")}));
}

}  // namespace
}  // namespace vesk::projects
