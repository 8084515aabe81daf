// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The whole workspace page over the application's models against the built engine, on the
// real clock: a print to a raw TCP printer carries the same raster as a print file of the page,
// the dock width comes back after a restart, and the preset editor covers the workspace without
// disturbing it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTcpServer>
#include <QTcpSocket>

#include "features/presets/logic/preset_editor_view_model.h"
#include "features/presets/preset_editor_page.h"
#include "features/workspace/logic/workspace_page_controller.h"
#include "features/workspace/workspace_page.h"
#include "features/workspace/workspace_page_fixture.h"
#include "features/workspace/workspace_page_strip.h"
#include "features/workspace/workspace_pane.h"
#include "features/workspace/workspace_preview_area.h"
#include "features/workspace/workspace_zoom_view.h"
#include "loopback_print_service.h"
#include "models/app_state.h"
#include "models/job_model.h"
#include "models/preset_repository.h"
#include "models/print_settings_model.h"
#include "support/widget_test.h"

using namespace vesk;
using workspace::WorkspaceDockViewModel;

namespace {

// Takes one connection at a time and keeps everything it receives until the peer closes.
class RawListener {
public:
    RawListener() {
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead,
                                 [this, socket] { received += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, [this, socket] {
                    received += socket->readAll();
                    closed = true;
                    socket->deleteLater();
                });
            }
        });
    }
    bool listen() { return _server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return _server.serverPort(); }

    QByteArray received;
    bool closed = false;

private:
    QTcpServer _server;
};

// Takes a connection and never reads from it: with a receive buffer this small a print's stream
// cannot all arrive, so its job runs until the test resets the connection.
class StallingPeer {
public:
    StallingPeer() = default;
    StallingPeer(const StallingPeer&) = delete;
    StallingPeer& operator=(const StallingPeer&) = delete;
    ~StallingPeer() {
        reset();
        if (_listener >= 0) {
            ::close(_listener);
        }
    }

    bool listen() {
        _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int small = 1024;  // inherited by the accepted connection
        ::setsockopt(_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        return ::bind(_listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
               ::listen(_listener, 4) == 0 &&
               ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
               (_port = ntohs(address.sin_port)) != 0;
    }
    quint16 port() const { return _port; }
    // Whether a printer connected (taking its connection when one waits).
    bool connected() {
        if (_peer < 0) {
            _peer = ::accept(_listener, nullptr, nullptr);
        }
        return _peer >= 0;
    }
    // Drops the connection with a reset, as a printer that gave up does.
    void reset() {
        if (_peer >= 0) {
            const linger abortive{1, 0};
            ::setsockopt(_peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            ::close(std::exchange(_peer, -1));
        }
    }

private:
    int _listener = -1;
    int _peer = -1;
    quint16 _port = 0;
};

class WorkspacePageEngineTest : public test::WorkspacePageFixture {
protected:
    void SetUp() override {
        startPage();
        ASSERT_TRUE(dock().selectedPrinterRef().has_value());
    }

    void TearDown() override {
        stopPage();
        WorkspacePageFixture::TearDown();
    }

    void restart() {
        restartPage();
        ASSERT_TRUE(dock().selectedPrinterRef().has_value());
    }

    WorkspaceDockViewModel& dock() const { return page->controller().dock(); }
    models::AppState& state() const { return context->appState(); }

    // A 16 × 16 pixel artwork on a 10 × 10 mm sheet: quick to render and to print.
    void importSmallPage() {
        const QString artwork = roots.filePath("small-page.png");
        QImage art(16, 16, QImage::Format_RGB32);
        art.fill(QColor(30, 120, 200));
        ASSERT_TRUE(art.save(artwork));
        const qsizetype had = context->jobModel().jobs().size();
        await(page->importArtworkPath(artwork));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return context->jobModel().jobs().size() == had + 1; }, 10000))
            << "snack bar: " << test::lastArgument<QString>(*messages).toStdString();
        models::PrintSettingsModel& settings = context->printSettingsModel();
        settings.setPageWidthMM(10);
        settings.setPageHeightMM(10);
        settings.setImageRectMM(0, 0, 5, 5);
    }

    // A user ink for the selected printer, made from its driver's ink and listed in the dock.
    records::PresetRef saveOwnInk() {
        models::PresetRepository& repository = context->presetRepository();
        const records::PresetEditorDraft draft = repository.editorDraft(
            records::PresetKind::ink, records::PresetRef::parse("system:vesk-film-ink"),
            *dock().selectedPrinterRef());
        auto ink = std::get<records::InkPresetEditorDraft>(draft);
        ink.name = QStringLiteral("Own ink");
        const records::PresetRef own = repository.saveEditorDraft(ink, true);
        dock().refreshPresetKind(records::PresetKind::ink);
        return own;
    }

    // A second printer of the same driver, listed in the dock.
    records::PresetRef addSecondPrinter() {
        const QString printer = wrapper->createUserPrinter({.driverRef = "driver:vesk-film-a3-tcp",
                                                            .name = "Second printer",
                                                            .tcpHost = "127.0.0.1",
                                                            .tcpPort = 9});
        EXPECT_FALSE(printer.isEmpty());
        dock().refreshPresetKind(records::PresetKind::printer);
        return records::PresetRef::parse(printer);
    }

    // Deletes the selected preset of the edit button's kind through its editor, confirmed.
    void deleteInItsEditor(const char* edit) {
        test::click(test::findByName(window.get(), edit));
        test::processEvents();
        ASSERT_NE(page->controller().editor(), nullptr);
        test::click(test::findByName(page->editorPage(), "preset_editor_delete"));
        test::processEvents();
        QWidget* confirm = test::findInWindows<QWidget>("preset_editor_delete_confirm");
        ASSERT_NE(confirm, nullptr);
        test::click(confirm);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller().editor() == nullptr; }, 10000));
    }

    QString statusText() const {
        return test::findByName<QLabel>(window.get(), "workspace_status_text")->text();
    }

    bool engineIdle() {
        return QTest::qWaitFor([&] { return !wrapper->isBusy() && !state().busy(); }, 30000);
    }

    // The reader's report of a print stream, read from a file or from standard input.
    QString prnInfo(const QString& file, const QByteArray& input = {}) {
        QProcess info;
        info.start(QStringLiteral(VESK_BUILD_ROOT "/bin/vesk-prn-info"), {file});
        if (file == "-") {
            info.write(input);
            info.closeWriteChannel();
        }
        EXPECT_TRUE(info.waitForFinished(20000));
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        EXPECT_EQ(info.exitCode(), 0) << out.toStdString() << info.readAllStandardError().data();
        return out;
    }

    static QStringList plateChecksums(const QString& report) {
        QStringList checksums;
        static const QRegularExpression line(QStringLiteral("^page \\d+ \\w+: checksum \\w+"),
                                             QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(report); it.hasNext();) {
            checksums << it.next().captured();
        }
        return checksums;
    }
};

TEST_F(WorkspacePageEngineTest, APrintToATcpPrinterCarriesTheRasterOfThePrintFile) {
    RawListener listener;
    ASSERT_TRUE(listener.listen());
    importSmallPage();
    ASSERT_TRUE(dock().canEditTcpEndpoint());
    ASSERT_TRUE(dock().updateTcpEndpoint(QStringLiteral("127.0.0.1"), listener.port()))
        << dock().error().value_or("").toStdString();
    const workspace::TcpOutputTarget expected{QStringLiteral("127.0.0.1"), listener.port()};
    ASSERT_EQ(dock().outputTarget(), workspace::WorkspaceOutputTarget(expected));

    auto* print = test::findByName(window.get(), "workspace_print");
    ASSERT_TRUE(QTest::qWaitFor([&] { return print->isEnabled(); }, 10000))
        << print->toolTip().toStdString();
    const qsizetype before = messages->size();
    test::click(print);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.closed; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages->size() > before; }, 10000));
    // Outside a print file the message names the engine's suggested file name.
    EXPECT_EQ(test::lastArgument<QString>(*messages),
              "Print job sent: " + state().defaultOutputFileName());
    ASSERT_TRUE(engineIdle());

    const QString file = roots.filePath("same-page.prn");
    ASSERT_EQ(state().savePrn(file), "");
    ASSERT_TRUE(engineIdle());
    const QString fromFile = prnInfo(file);
    const QString fromSocket = prnInfo("-", listener.received);
    ASSERT_FALSE(plateChecksums(fromFile).isEmpty()) << fromFile.toStdString();
    EXPECT_EQ(plateChecksums(fromSocket), plateChecksums(fromFile));
    // Nothing in the stream names where it went, so the whole report agrees.
    EXPECT_EQ(fromSocket, fromFile);
}

// The engine takes the start at once and finds out on its output thread that nobody answers:
// the print reports that failure, never that the job was sent.
TEST_F(WorkspacePageEngineTest, APrintToAnUnreachablePrinterSaysWhyTheJobFailed) {
    quint16 refusing = 0;
    {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        refusing = server.serverPort();
    }
    importSmallPage();
    ASSERT_TRUE(dock().updateTcpEndpoint(QStringLiteral("127.0.0.1"), refusing))
        << dock().error().value_or("").toStdString();
    auto* print = test::findByName(window.get(), "workspace_print");
    ASSERT_TRUE(QTest::qWaitFor([&] { return print->isEnabled(); }, 10000))
        << print->toolTip().toStdString();
    const qsizetype before = messages->size();
    test::click(print);
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages->size() > before; }, 30000));
    const QString expected = QStringLiteral(
                                 "error: Printer is offline or unavailable. (127.0.0.1:%1: "
                                 "Connection refused)")
                                 .arg(refusing);
    EXPECT_EQ(test::lastArgument<QString>(*messages).toStdString(), expected.toStdString());
    EXPECT_EQ(messages->size(), before + 1);
    EXPECT_EQ(snackBars->bar()->objectName(), "workspace_output_snackbar");
    ASSERT_TRUE(engineIdle());
    EXPECT_EQ(messages->size(), before + 1) << "nothing said afterwards that the job was sent";
}

TEST_F(WorkspacePageEngineTest, TheDockWidthSurvivesARestart) {
    const double initial = dock().dockWidth();
    dock().resizeBy(57);
    const double resized = dock().dockWidth();
    ASSERT_NE(resized, initial);
    ASSERT_TRUE(dock().autoSavePending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dock().localSettingsDirty(); }, 60000));
    ASSERT_FALSE(dock().error()) << dock().error()->toStdString();

    restart();
    EXPECT_EQ(dock().dockWidth(), resized);
    EXPECT_EQ(test::findByName(window.get(), "workspace_settings_dock")->width(),
              std::lround(resized));
}

TEST_F(WorkspacePageEngineTest, TheInkEditorCoversTheWorkspaceAndBackLeavesItAsItWas) {
    importSmallPage();
    auto* zoom = page->pane()->previewArea()->zoomView();
    zoom->zoomAt(QPointF(zoom->width() / 3.0, zoom->height() / 3.0), 2.5);
    const workspace::ZoomTransform zoomed = zoom->transform();
    ASSERT_GT(zoomed.scale, 1);
    // A width change whose autosave is still pending when the editor opens.
    dock().resizeBy(30);
    const double width = dock().dockWidth();
    ASSERT_TRUE(dock().autoSavePending());
    test::processEvents();

    auto* stack = test::findByName(window.get(), "workspace_preset_editor_stack");
    auto* switcher = qobject_cast<QStackedLayout*>(stack->layout());
    ASSERT_NE(switcher, nullptr);
    auto* column = test::findByName(window.get(), "mounted_workspace_content");
    ASSERT_EQ(switcher->currentWidget(), column);

    auto* edit = test::findByName(window.get(), "ink_preset_edit");
    ASSERT_TRUE(edit->isEnabled());
    test::click(edit);
    test::processEvents();
    ASSERT_NE(page->controller().editor(), nullptr);
    EXPECT_EQ(page->controller().editor()->kind(), records::PresetKind::ink);
    EXPECT_EQ(switcher->currentWidget(), page->editorPage());
    EXPECT_TRUE(page->editorPage()->isVisible());
    EXPECT_FALSE(column->isVisible());

    test::click(test::findByName(page->editorPage(), "preset_editor_back"));
    test::processEvents();
    EXPECT_EQ(page->controller().editor(), nullptr);
    EXPECT_EQ(switcher->currentWidget(), column);
    EXPECT_TRUE(column->isVisible());
    EXPECT_EQ(zoom->transform(), zoomed);
    EXPECT_EQ(dock().dockWidth(), width);
    // The autosave started before the editor opened still runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dock().localSettingsDirty(); }, 60000));
    EXPECT_FALSE(dock().error());
}

// The job of a print ends on the engine's output thread, after the operator may have moved on
// to another printer or project: what the print says is still how its own job ended, the status
// bar says so until the operator acts, and it never reads "Ready" while the job runs.
TEST_F(WorkspacePageEngineTest, APrintSaysHowItsJobEndedAfterThePrinterOrProjectChanged) {
    importSmallPage();
    const records::PresetRef first = *dock().selectedPrinterRef();
    const records::PresetRef second = addSecondPrinter();
    struct Case {
        const char* label;
        std::function<void()> moveOn;
    };
    const std::vector<Case> cases{
        {"another printer selected", [&] { dock().selectPrinter(second); }},
        {"a new project", [&] { ASSERT_EQ(state().newProject(), ""); }},
    };
    auto* print = test::findByName(window.get(), "workspace_print");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StallingPeer printer;
        ASSERT_TRUE(printer.listen());
        dock().selectPrinter(first);
        ASSERT_TRUE(dock().updateTcpEndpoint(QStringLiteral("127.0.0.1"), printer.port()))
            << dock().error().value_or("").toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return print->isEnabled(); }, 10000))
            << print->toolTip().toStdString();
        const qsizetype before = messages->size();
        QStringList shownWhileRunning;
        const auto watchRunning = [&] {
            if (state().busy()) {
                shownWhileRunning << statusText();
            }
        };
        const QMetaObject::Connection watching =
            QObject::connect(&state(), &core::Observable::changed, watchRunning);
        test::click(print);
        ASSERT_TRUE(QTest::qWaitFor([&] { return printer.connected(); }, 30000));
        c.moveOn();
        test::processEvents();
        ASSERT_TRUE(state().busy() || wrapper->isBusy()) << "the job still runs";

        printer.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return messages->size() > before; }, 30000));
        QObject::disconnect(watching);
        const QString failure = QStringLiteral(
                                    "The printer at 127.0.0.1:%1 stopped taking data: "
                                    "Connection reset by peer")
                                    .arg(printer.port());
        EXPECT_EQ(test::lastArgument<QString>(*messages).toStdString(),
                  ("error: " + failure).toStdString());
        EXPECT_EQ(snackBars->bar()->objectName(), "workspace_output_snackbar");
        EXPECT_FALSE(shownWhileRunning.isEmpty());
        EXPECT_FALSE(shownWhileRunning.contains("Ready"))
            << shownWhileRunning.join(" | ").toStdString();
        ASSERT_TRUE(engineIdle());
        test::processEvents();
        EXPECT_EQ(statusText(), failure) << "the operator's own print";
        EXPECT_EQ(messages->size(), before + 1);

        // Once the operator moves on again, the ended job is not spoken of.
        dock().selectPrinter(dock().selectedPrinterRef() == first ? second : first);
        test::processEvents();
        EXPECT_EQ(statusText(), "Ready");
    }
}

// What the status bar says of a job belongs to the project, the printer and the output it ran
// with; once one of them changed it says nothing of it.
TEST_F(WorkspacePageEngineTest, TheStatusBarForgetsAJobOnceItsProjectPrinterOrOutputChanged) {
    importSmallPage();
    const records::PresetRef first = *dock().selectedPrinterRef();
    const records::PresetRef second = addSecondPrinter();
    const QString saved = roots.filePath("saved.veskstudio");
    ASSERT_EQ(state().saveProjectAs(saved), "");
    struct Case {
        const char* label;
        std::function<void()> change;
    };
    const std::vector<Case> cases{
        {"the output switched to a file", [&] { dock().selectPrintToFile(); }},
        {"the TCP endpoint edited",
         [&] { ASSERT_TRUE(dock().updateTcpEndpoint(QStringLiteral("127.0.0.1"), 9101)); }},
        {"another printer selected", [&] { dock().selectPrinter(second); }},
        {"another project opened",
         [&] { ASSERT_EQ(await(state().openProjectAsync(saved))->value.value_or("?"), ""); }},
        {"a new project", [&] { ASSERT_EQ(state().newProject(), ""); }},
    };
    const QString file = roots.filePath("out1.prn");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        dock().selectPrinter(first);
        ASSERT_EQ(state().savePrn(file), "");
        ASSERT_TRUE(engineIdle());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return statusText().startsWith("Print job sent"); }, 10000))
            << statusText().toStdString();
        c.change();
        test::processEvents();
        EXPECT_EQ(statusText(), "Ready");
    }
}

// Edits wait in the print settings until a change of presets takes them to the engine first; a
// value the engine will not hold stops the change, and the engine keeps the ink it had.
TEST_F(WorkspacePageEngineTest, AnInkIsNotChosenOverEditsTheEngineRefused) {
    models::PresetRepository& repository = context->presetRepository();
    const records::PresetRef own = saveOwnInk();
    const std::optional<records::PresetRef> kept = dock().selectedInkRef();
    ASSERT_NE(kept, own);

    models::PrintSettingsModel& settings = context->printSettingsModel();
    settings.setWhiteChokeMM(-2.5);
    ASSERT_TRUE(settings.runtimeSettingsPending());
    dock().selectInk(own);
    EXPECT_EQ(dock().error().value_or("<none>"), "Bad state: Failed to save settings");
    EXPECT_EQ(dock().selectedInkRef(), kept);
    EXPECT_EQ(repository.workspaceLocalState().inkRef, kept);
    EXPECT_TRUE(settings.runtimeSettingsPending());

    settings.setWhiteChokeMM(1.5);
    dock().selectInk(own);
    EXPECT_FALSE(dock().error()) << dock().error()->toStdString();
    EXPECT_EQ(repository.workspaceLocalState().inkRef, own);
    EXPECT_FALSE(settings.runtimeSettingsPending());
}

// A printer whose ink is gone cannot print: Print is off and says why before any dialog opens,
// and the settings say it too until an ink is chosen.
TEST_F(WorkspacePageEngineTest, WithoutAnInkPrintIsOffAndSaysWhy) {
    importSmallPage();
    const records::PresetRef own = saveOwnInk();
    dock().selectInk(own);
    dock().selectPrintToFile();
    auto* print = test::findByName(window.get(), "workspace_print");
    ASSERT_TRUE(QTest::qWaitFor([&] { return print->isEnabled(); }, 10000))
        << print->toolTip().toStdString();

    ASSERT_NO_FATAL_FAILURE(deleteInItsEditor("ink_preset_edit"));
    ASSERT_FALSE(dock().selectedInkRef().has_value());

    const QString why = QStringLiteral("An ink preset must be selected.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !print->isEnabled(); }, 10000));
    EXPECT_EQ(print->toolTip(), why);
    auto* shown = test::findByName<QLabel>(window.get(), "preset_mismatch_error");
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisibleTo(window.get()));
    EXPECT_EQ(shown->text(), why);
    const qsizetype before = messages->size();
    test::click(print);
    test::processEvents();
    EXPECT_EQ(messages->size(), before) << "nothing printed, nothing said";
    EXPECT_EQ(state().savePrn(roots.filePath("no-ink.prn")), why);
}

}  // namespace

// Deleting the selected printer through its editor leaves Print off, saying why, as deleting
// the ink does: a press never finds out only then. (A deleted quality gives way to the printer's
// default one, which prints.)
TEST_F(WorkspacePageEngineTest, WithoutAPrinterPrintIsOffAndSaysWhy) {
    importSmallPage();
    dock().selectPrintToFile();
    auto* print = test::findByName(window.get(), "workspace_print");
    ASSERT_TRUE(QTest::qWaitFor([&] { return print->isEnabled(); }, 10000))
        << print->toolTip().toStdString();

    ASSERT_NO_FATAL_FAILURE(deleteInItsEditor("printer_preset_edit"));
    ASSERT_FALSE(dock().selectedPrinterRef().has_value());

    const QString why = QStringLiteral("A printer preset must be selected.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !print->isEnabled(); }, 10000));
    EXPECT_EQ(print->toolTip(), why);
    const qsizetype before = messages->size();
    test::click(print);
    test::processEvents();
    EXPECT_EQ(messages->size(), before) << "nothing printed, nothing said";
}

// The connection menu changes where the page goes, not what it is: the page's white settings
// stay as the operator set them through every change of output and endpoint, and through a
// switch to a printer that brings the same values, without a word.
TEST_F(WorkspacePageEngineTest, ChoosingAnotherOutputOrLikePrinterKeepsThePagesWhiteSettings) {
    importSmallPage();
    const records::PresetRef first = *dock().selectedPrinterRef();
    const records::PresetRef second = addSecondPrinter();
    models::PrintSettingsModel& settings = context->printSettingsModel();
    settings.setWhiteChokeMM(2.0);
    settings.setRemoveWhiteBackground(false);
    settings.setAutoMirrorByLayerOrder(true);
    const auto kept = [&] {
        const records::PrintSettings& now = settings.settings();
        return std::tuple(now.whiteChokeMM, now.removeWhiteBackground, now.autoMirrorByLayerOrder);
    };
    const auto set = kept();
    ASSERT_EQ(set, std::tuple(2.0, false, true));

    const std::pair<const char*, std::function<void()>> steps[] = {
        {"print to file", [&] { dock().selectPrintToFile(); }},
        {"TCP endpoint", [&] { dock().selectTcpEndpoint(); }},
        {"endpoint edited",
         [&] { ASSERT_TRUE(dock().updateTcpEndpoint(QStringLiteral("127.0.0.1"), 19100)); }},
        {"print to file again", [&] { dock().selectPrintToFile(); }},
        {"like printer", [&] { dock().selectPrinter(second); }},
        {"first printer again", [&] { dock().selectPrinter(first); }},
    };
    const qsizetype said = messages->size();
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        ASSERT_FALSE(dock().error()) << dock().error()->toStdString();
        ASSERT_TRUE(engineIdle());
        test::processEvents();
        EXPECT_EQ(kept(), set);
    }
    const records::PrintSettings engine = wrapper->getSettings();
    EXPECT_EQ(std::tuple(engine.whiteChokeMM, engine.removeWhiteBackground,
                         engine.autoMirrorByLayerOrder),
              set);
    EXPECT_EQ(messages->size(), said) << test::lastArgument<QString>(*messages).toStdString();
}

// A printer that brings a value of its own for the page changes it, and says which.
TEST_F(WorkspacePageEngineTest, APrinterSwitchThatChangesAPageValueSaysWhich) {
    importSmallPage();
    models::PrintSettingsModel& settings = context->printSettingsModel();
    models::PresetRepository& repository = context->presetRepository();
    const records::PresetRef second = addSecondPrinter();
    auto draft = std::get<records::PrinterPresetEditorDraft>(
        repository.editorDraft(records::PresetKind::printer, second));
    const bool removes = settings.settings().removeWhiteBackground;
    draft.removeWhiteBackground = !removes;
    repository.saveEditorDraft(draft, false);
    settings.setWhiteChokeMM(2.0);

    const qsizetype before = messages->size();
    dock().selectPrinter(second);
    ASSERT_FALSE(dock().error()) << dock().error()->toStdString();
    ASSERT_TRUE(engineIdle());
    test::processEvents();
    EXPECT_EQ(settings.settings().removeWhiteBackground, !removes);
    EXPECT_EQ(settings.settings().whiteChokeMM, 2.0);
    // Shown once the import's word has gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages->size() > before; }, 20000));
    EXPECT_EQ(test::lastArgument<QString>(*messages),
              "Changed to suit the selected presets: Remove white background");
}

// A printer of another driver takes every page of the project along, each keeping the white
// settings the new printer leaves alone: the project opens again on one driver, without the
// remap banner, and prints.
TEST_F(WorkspacePageEngineTest, APrinterOfAnotherDriverTakesEveryPageAlong) {
    test::LoopbackPrintService service;
    const QString why =
        service.start({{"vesk-a3", "Vesk Film A3", "Film printer", "Shelf", "file:///dev/null"}});
    if (!why.isEmpty()) {
        GTEST_SKIP() << "no print service on loopback: " << why.toStdString();
    }
    environment.set("CUPS_SERVER", service.server());
    ASSERT_NO_FATAL_FAILURE(restart());
    models::PresetRepository& repository = context->presetRepository();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !repository.printerQueueLoading(); }, 20000));
    ASSERT_NO_FATAL_FAILURE(importSmallPage());
    ASSERT_NO_FATAL_FAILURE(importSmallPage());

    models::PrintSettingsModel& settings = context->printSettingsModel();
    models::JobModel& jobs = context->jobModel();
    // Shows a page as the strip does when its tile is clicked.
    auto* strip =
        test::findByName<workspace::WorkspacePageStrip>(window.get(), "project_page_strip");
    ASSERT_NE(strip, nullptr);
    const auto showPage = [&](int index) {
        emit strip->activated(index);
        return QTest::qWaitFor([&] { return jobs.activeJobIndex() == index; }, 10000) &&
               engineIdle();
    };
    const double chokes[] = {1.5, 2.0};
    for (int index : {0, 1}) {
        ASSERT_TRUE(showPage(index));
        settings.setWhiteChokeMM(chokes[index]);
        settings.setAutoMirrorByLayerOrder(true);
    }
    const bool removes = settings.settings().removeWhiteBackground;

    const records::PresetRef driver(records::PresetOrigin::driver, "vesk-film-a3");
    auto created = std::get<records::PrinterPresetEditorDraft>(
        repository.editorDraft(records::PresetKind::printer, driver));
    const records::PresetRef queued =
        repository.createPrinter({driver, "Film line", "cups://vesk-a3", created.channelMapping,
                                  created.defaultQualityId, "", 0});
    auto draft = std::get<records::PrinterPresetEditorDraft>(
        repository.editorDraft(records::PresetKind::printer, queued));
    draft.removeWhiteBackground = !removes;
    repository.saveEditorDraft(draft, false);
    dock().refreshPresetKind(records::PresetKind::printer);

    const qsizetype before = messages->size();
    dock().selectPrinter(queued);
    ASSERT_FALSE(dock().error()) << dock().error()->toStdString();
    ASSERT_TRUE(engineIdle());
    test::processEvents();
    // Shown once the import's word has gone.
    const QString prefix = QStringLiteral("Changed to suit the selected presets: ");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return messages->size() > before &&
                   test::lastArgument<QString>(*messages).startsWith(prefix);
        },
        20000))
        << test::lastArgument<QString>(*messages).toStdString();
    const QString said = test::lastArgument<QString>(*messages);
    EXPECT_TRUE(said.contains("Remove white background")) << said.toStdString();
    EXPECT_FALSE(state().presetRemapRequired()) << state().presetRemapReason().toStdString();

    const auto pageValues = [&](int index) {
        EXPECT_TRUE(showPage(index));
        const records::PrintSettings& now = settings.settings();
        return std::tuple(now.whiteChokeMM, now.autoMirrorByLayerOrder, now.removeWhiteBackground);
    };
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(pageValues(index), std::tuple(chokes[index], true, !removes));
    }

    const QString saved = roots.filePath("followed.veskstudio");
    ASSERT_EQ(state().saveProjectAs(saved), "");
    ASSERT_EQ(state().newProject(), "");
    ASSERT_EQ(await(state().openProjectAsync(saved))->value.value_or("?"), "");
    test::processEvents();
    EXPECT_FALSE(state().presetRemapRequired()) << state().presetRemapReason().toStdString();
    auto* banner = test::findByName(window.get(), "preset_remap_banner");
    EXPECT_TRUE(banner == nullptr || !banner->isVisibleTo(window.get()));
    auto* print = test::findByName(window.get(), "workspace_print");
    EXPECT_TRUE(QTest::qWaitFor([&] { return print->isEnabled(); }, 10000))
        << print->toolTip().toStdString();
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(pageValues(index), std::tuple(chokes[index], true, !removes));
    }
}
