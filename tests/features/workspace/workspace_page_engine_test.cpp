// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The whole workspace page over the application's models against the built engine, on the
// real clock: a print to a raw TCP printer carries the same raster as a print file of the page,
// the dock width comes back after a restart, and the preset editor covers the workspace without
// disturbing it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTcpServer>
#include <QTcpSocket>

#include "features/presets/preset_editor_page.h"
#include "features/workspace/logic/workspace_page_controller.h"
#include "features/workspace/workspace_page.h"
#include "features/workspace/workspace_page_fixture.h"
#include "features/workspace/workspace_pane.h"
#include "features/workspace/workspace_preview_area.h"
#include "features/workspace/workspace_zoom_view.h"
#include "models/app_state.h"
#include "models/job_model.h"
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
        await(page->importArtworkPath(artwork));
        ASSERT_TRUE(QTest::qWaitFor([&] { return context->jobModel().jobs().size() == 1; }, 10000))
            << "snack bar: " << test::lastArgument<QString>(*messages).toStdString();
        models::PrintSettingsModel& settings = context->printSettingsModel();
        settings.setPageWidthMM(10);
        settings.setPageHeightMM(10);
        settings.setImageRectMM(0, 0, 5, 5);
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

}  // namespace
