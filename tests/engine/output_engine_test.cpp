// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Printing through the built stand-in engine with presets selected as the application selects
// them: what a start refuses, what a run writes to a file, a socket and a print queue, where the
// page's ink lands, and maintenance.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include "engine_settings_edit.h"
#include "l10n/qstring_printer.h"
#include "loopback_print_service.h"
#include "memory_source.h"
#include "preset_engine_fixture.h"
#include "print_targets.h"
#include "prn_info/prn_reader.h"
#include "support/project_manifest_edit.h"
#include "synthetic_files.h"

using namespace vesk;
using engine::PageSettings;
using engine::prn::Plate;
using test::kInkKind;
using test::kPrinterKind;
using test::kQualityKind;
using test::NewPrinter;

namespace {

const QString kPrnInfo = QStringLiteral(VESK_PRN_INFO);
const QString kInk = QStringLiteral("system:vesk-film-ink");
// The network printer's draft quality prints at 720 × 720 dpi: a page of 20 × 15 mm is
// 567 × 425 dots.
const QString kDraft = QStringLiteral("system:tcp-draft");
// Its standard quality, and the queue printer's, print the same page at 720 × 1440 dpi.
const QString kTcpStandard = QStringLiteral("system:tcp-standard");
const QString kQueueStandard = QStringLiteral("system:a3-standard");
// The white channels' slots.
constexpr int kWhiteSlot = 4;

test::Stream fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    return test::Stream(bytes.begin(), bytes.end());
}

engine::prn::StreamSummary summaryOf(const test::Stream& bytes) {
    test::MemorySource source(bytes);
    return engine::prn::readStream(source);
}

// What every output of one page must agree on: the raster, page by page and plate by plate
// (checksum and every channel's ink), its size and the copies.
std::string raster(const engine::prn::StreamSummary& s) {
    std::ostringstream out;
    const engine::prn::Header& h = s.header;
    out << h.dpiX << "x" << h.dpiY << "|" << h.widthDots << "x" << h.heightDots << "|copies "
        << h.copies << "|pages " << s.pages;
    for (const engine::prn::PlateSummary& plate : s.plates) {
        out << "\n"
            << plate.page << " " << engine::prn::plateName(plate.plate) << " " << plate.checksum;
        for (const engine::prn::ChannelSummary& c : plate.channels) {
            out << " " << c.slot << c.ink << ":" << c.inkedDots << "@" << c.minX << "," << c.minY
                << "," << c.maxX << "," << c.maxY;
        }
    }
    return out.str();
}

const engine::prn::ChannelSummary* channel(const engine::prn::StreamSummary& s, int page,
                                           Plate plate, int slot) {
    for (const engine::prn::PlateSummary& p : s.plates) {
        for (const engine::prn::ChannelSummary& c : p.channels) {
            if (p.page == page && p.plate == plate && c.slot == slot) {
                return &c;
            }
        }
    }
    return nullptr;
}

// Where one channel's ink lies, in dots of the page.
struct Box {
    int minX, minY, maxX, maxY;
};

void expectInkIn(const engine::prn::ChannelSummary* got, const Box& want) {
    ASSERT_NE(got, nullptr);
    ASSERT_GT(got->inkedDots, 0u);
    for (const auto& [value, expected] : {std::pair{got->minX, want.minX},
                                          {got->minY, want.minY},
                                          {got->maxX, want.maxX},
                                          {got->maxY, want.maxY}}) {
        // The artwork's inner edge is scaled up softly: a few dots either way.
        EXPECT_NEAR(value, expected, 4);
    }
}

class OutputEngineTest : public test::PresetEngineTest {
protected:
    // How long a run, the print service or the stream reader may take before the test gives up
    // on it. A guard against a hang, not a speed limit: four sanitized test processes on two
    // cores run them ten times slower than an idle machine.
    static constexpr int kPatience = 120000;

    void SetUp() override {
        // The artwork's left half is opaque cyan, its right half transparent, so where its ink
        // lands shows how it was placed, turned and mirrored.
        QImage art(40, 20, QImage::Format_ARGB32);
        art.fill(Qt::transparent);
        QPainter(&art).fillRect(0, 0, 20, 20, QColor(0, 255, 255));
        ASSERT_TRUE(art.save(artwork));
        if (char* old = engine().takePrintTimingLog()) {
            engine().freeString(old);
        }
    }

    // A ready controller with the artwork as its page on a page of 20 × 15 mm, the cell 10 × 5
    // mm at (2, 3) mm, and a network printer at `port`, the system ink and a quality selected.
    RipController* printable(int port = 9, const QString& quality = kDraft) {
        NewPrinter printer;
        printer.tcpPort = port;
        return prepared(started(), printer, quality);
    }

    // The same on a controller of the caller's, with a printer of the caller's.
    RipController* prepared(RipController* c, const NewPrinter& printer, const QString& quality) {
        EXPECT_EQ(takeText(engine().controllerImportFile(c, artwork.toUtf8().data())), "");
        printerRef = createdPrinter(c, printer);
        EXPECT_TRUE(select(c, kPrinterKind, printerRef));
        EXPECT_TRUE(select(c, kInkKind, kInk));
        EXPECT_TRUE(select(c, kQualityKind, quality));
        edit(c, placeOnSmallPage);
        return c;
    }

    // The page of 20 × 15 mm with the cell 10 × 5 mm at (2, 3) mm.
    static void placeOnSmallPage(PageSettings& s) {
        s.pageWidthMM = 20;
        s.pageHeightMM = 15;
        s.imageXMM = 2;
        s.imageYMM = 3;
        s.imageWidthMM = 10;
        s.imageHeightMM = 5;
    }

    void edit(RipController* c, const std::function<void(PageSettings&)>& change) {
        EXPECT_EQ(test::editSettings(engine(), c, change), "");
    }

    QString save(RipController* c, const QString& path) {
        return takeText(engine().controllerSavePrn(c, path.toUtf8().data()));
    }
    QString print(RipController* c) { return takeText(engine().controllerPrintPrn(c)); }
    QString status(RipController* c) { return takeText(engine().controllerGetStatus(c)); }
    QString maintain(RipController* c, const char* action) {
        return takeText(engine().controllerRunMaintenance(c, QByteArray(action).data()));
    }

    // The run's last status once the output thread is done.
    QString finished(RipController* c) {
        EXPECT_TRUE(eventually([&] { return !engine().controllerIsBusy(c); }, kPatience));
        return status(c);
    }

    engine::prn::StreamSummary saved(RipController* c, const QString& name) {
        const QString file = roots.filePath(name);
        EXPECT_EQ(save(c, file), "");
        EXPECT_EQ(finished(c), "Print job sent: " + name);
        return summaryOf(fileBytes(file));
    }

    // A controller that has discovered a queue of the test's own print service; null with why
    // when the service cannot run here. The service keeps each job's document as it took it.
    RipController* withPrintQueue(QString* why) {
        *why =
            service.start({{"FilmA3", "Vesk Film A3", "Film printer", "Lab", "file:///dev/null"}});
        if (!why->isEmpty()) {
            return nullptr;
        }
        environment.set("CUPS_SERVER", service.server());
        RipController* c = started();
        EXPECT_TRUE(
            eventually([&] { return !engine().controllerPrinterQueueLoading(c); }, kPatience));
        return c;
    }

    // The queue's job `n` (from 0) once the service holds it whole.
    engine::prn::StreamSummary queueJob(int n) {
        QList<QByteArray> documents;
        EXPECT_TRUE(
            eventually([&] { return (documents = service.jobDocuments()).size() > n; }, kPatience));
        if (documents.size() <= n) {
            return {};
        }
        const QByteArray& bytes = documents[n];
        return summaryOf(test::Stream(bytes.begin(), bytes.end()));
    }

    NewPrinter queuePrinter() const {
        NewPrinter printer;
        printer.driverRef = "driver:vesk-film-a3";
        printer.queueId = "cups://FilmA3";
        printer.tcpHost.clear();
        printer.tcpPort = 0;
        return printer;
    }

    QString artwork = roots.filePath("art.png");
    QString printerRef;
    test::LoopbackPrintService service;
};

TEST_F(OutputEngineTest, AStartThatCannotSucceedIsRefusedByTheStartItself) {
    const QString folder = roots.filePath("out");
    QDir().mkpath(folder + "/taken.prn");
    // A print file that a project save would refuse to replace, named directly and by a link.
    const std::filesystem::path readOnly = folder.toStdString() + "/read-only.prn";
    { std::ofstream(readOnly) << "an earlier job"; }
    std::filesystem::permissions(readOnly, std::filesystem::perms(0444));
    std::filesystem::create_symlink(readOnly, folder.toStdString() + "/link.prn");
    struct Case {
        const char* name;
        std::function<RipController*()> arrange;
        std::function<QString(RipController*)> start;
        QString expected;
    };
    const auto saveTo = [this, folder](const char* name) {
        const QString path = *name == '\0' ? QString() : folder + "/" + name;
        return [this, path](RipController* c) { return save(c, path); };
    };
    const auto printing = [this](RipController* c) { return print(c); };
    const auto editing = [this](std::function<void(PageSettings&)> change) {
        return [this, change] {
            RipController* c = printable();
            edit(c, change);
            return c;
        };
    };
    const Case cases[] = {
        {"no printer",
         [this] {
             RipController* c = started();
             EXPECT_EQ(takeText(engine().controllerImportFile(c, artwork.toUtf8().data())), "");
             return c;
         },
         saveTo("a.prn"), "A printer preset must be selected."},
        {"no ink",
         [this] {
             RipController* c = started();
             EXPECT_TRUE(select(c, kPrinterKind, createdPrinter(c)));
             return c;
         },
         saveTo("a.prn"), "An ink preset must be selected."},
        {"incompatible preset", editing([](PageSettings& s) { s.ditherAlgorithm = "Adaptive"; }),
         saveTo("a.prn"), "error: Incompatible preset: dither = Adaptive"},
        {"artwork without a size", editing([](PageSettings& s) { s.imageWidthMM = 0; }),
         saveTo("a.prn"), "error: The artwork has no size on the page."},
        // Within what settings take, past the dots a page may have at the printer's resolution.
        {"page past the dot limit", editing([](PageSettings& s) { s.pageHeightMM = 900000; }),
         saveTo("a.prn"),
         "error: The page is too large to print: 567 × 25511811 dots at this resolution, more "
         "than the 200000 a side a page may have."},
        {"artwork past the dot limit", editing([](PageSettings& s) { s.imageWidthMM = 900000; }),
         saveTo("a.prn"),
         "error: The artwork is too large to print: 25511811 × 142 dots at this resolution, "
         "more than the 200000 a side a page may have."},
        {"no page",
         [this] {
             RipController* c = printable();
             engine().controllerRemoveJob(c, 0);
             return c;
         },
         saveTo("a.prn"), "error: The project has no page to print."},
        {"empty path", editing([](PageSettings&) {}), saveTo(""),
         "error: PRN output path is empty."},
        {"target not a file", editing([](PageSettings&) {}), saveTo("taken.prn"),
         "error: Existing PRN output is not a regular file."},
        {"target read-only", editing([](PageSettings&) {}), saveTo("read-only.prn"),
         "error: Existing PRN output file is not writable: " + folder + "/read-only.prn"},
        {"link to a read-only target", editing([](PageSettings&) {}), saveTo("link.prn"),
         "error: Existing PRN output file is not writable: " + folder + "/link.prn"},
        {"printer prints to a file",
         [this] {
             RipController* c = printable();
             QByteArray ref = printerRef.toUtf8();
             char* error = nullptr;
             EXPECT_TRUE(engine().controllerSelectOutputTarget(c, ref.data(), 1, &error));
             takeText(error);
             return c;
         },
         printing, "error: This printer prints to a file: choose where to save it."},
        {"output already running",
         [this] {
             environment.set("VESK_ENGINE_OUTPUT_DELAY_MS", QByteArray("10000"));
             RipController* c = printable();
             EXPECT_EQ(save(c, roots.filePath("running.prn")), "");
             EXPECT_TRUE(engine().controllerIsBusy(c)) << "busy before the start returned";
             return c;
         },
         saveTo("second.prn"), "error: Output is already running."},
        // The knobs below hold for every later row.
        {"no thread for the run",
         [this] {
             RipController* c = printable();
             environment.set("VESK_ENGINE_THREAD_START", QByteArray("fail"));
             return c;
         },
         saveTo("a.prn"), "error: No thread could be started: Resource temporarily unavailable"},
        {"worker not ready",
         [this] {
             environment.set("VESK_ENGINE_READINESS", QByteArray("stuck"));
             RipController* c = createController();
             controllers.push_back(c);
             engine().controllerInitialize(c);
             return c;
         },
         saveTo("a.prn"), "error: The print worker is not ready."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RipController* controller = c.arrange();
        const QString before = status(controller);
        const bool wasBusy = engine().controllerIsBusy(controller);
        EXPECT_EQ(c.start(controller).toStdString(), c.expected.toStdString());
        EXPECT_EQ(engine().controllerIsBusy(controller), wasBusy);
        EXPECT_EQ(status(controller), before);
    }
    // Only what was in the way, as it was, and nothing of the refused jobs.
    EXPECT_EQ(
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
        (QStringList{"link.prn", "read-only.prn", "taken.prn"}));
    EXPECT_EQ(fileBytes(QString::fromStdString(readOnly.string())).size(), 14u);
}

// A printer that cannot be reached is the run's failure, not the start's: the start answers at
// once whatever the network does, and the run reports why through its status.
TEST_F(OutputEngineTest, AnUnreachablePrinterFailsTheRunAndNotTheStart) {
    const int refusing = test::closedPort();
    RipController* c = printable(refusing);
    EXPECT_EQ(print(c).toStdString(), "");
    const QString label = QStringLiteral("127.0.0.1:%1").arg(refusing);
    EXPECT_EQ(finished(c).toStdString(),
              ("error: Printer is offline or unavailable. (" + label + ": Connection refused)")
                  .toStdString());
    EXPECT_LT(engine().controllerPrintProgressPercent(c), 100);

    // A printer whose listen queue is full leaves a connection pending for seconds; the start
    // is answered while the run still waits for it, and destroying the controller ends the wait.
    test::FullListener full;
    ASSERT_TRUE(full.stillFull(300)) << "the listen queue did not fill";
    RipController* waiting = printable(full.port());
    QElapsedTimer starting;
    starting.start();
    EXPECT_EQ(print(waiting).toStdString(), "");
    // Against the five seconds a connection may take.
    EXPECT_LT(starting.elapsed(), 3000);
    EXPECT_TRUE(engine().controllerIsBusy(waiting));
    EXPECT_EQ(status(waiting).toStdString(), "Printing: 127.0.0.1:" + std::to_string(full.port()));
    QTest::qWait(200);
    EXPECT_TRUE(engine().controllerIsBusy(waiting)) << status(waiting).toStdString();
    QElapsedTimer destroying;
    destroying.start();
    std::erase(controllers, waiting);
    engine().controllerDestroy(waiting);
    // The connection would take its full five seconds.
    EXPECT_LT(destroying.elapsed(), 3000);
}

// A print's last word is the output's, not the project's or the printer's: it stays until the
// next run speaks, whatever the operator changed meanwhile.
TEST_F(OutputEngineTest, APrintsLastWordStaysWhateverChanged) {
    const auto fixEndpoint = [this](RipController* c) {
        test::EditedDraft draft(engine());
        loadDraft(c, draft, kPrinterKind, printerRef.toUtf8());
        ASSERT_TRUE(draft.loaded) << draft.error.toStdString();
        draft.block.tcpPort = 9100;
        const auto [saved, why] = PresetEngineTest::save(c, draft, false);
        ASSERT_TRUE(saved) << why.toStdString();
    };
    struct Case {
        const char* name;
        std::function<void(RipController*)> change;
    };
    const Case cases[] = {
        {"the page edited",
         [this](RipController* c) { edit(c, [](PageSettings& s) { s.imageXMM = 4; }); }},
        {"the endpoint fixed and saved", fixEndpoint},
        {"another printer selected",
         [this](RipController* c) {
             ASSERT_TRUE(select(c, kPrinterKind, createdPrinter(c, {.name = "Walk printer"})));
         }},
        {"a new project",
         [this](RipController* c) {
             EXPECT_EQ(takeText(engine().projectNew(c, QByteArray("Untitled").data())), "");
         }},
        {"the project reopened",
         [this](RipController* c) {
             const QByteArray file = roots.filePath("kept.veskstudio").toUtf8();
             ASSERT_EQ(takeText(engine().projectSaveAs(c, QByteArray(file).data())), "");
             ASSERT_EQ(takeText(engine().projectBeginOpen(c, QByteArray(file).data())), "");
             char* done = nullptr;
             ASSERT_TRUE(eventually(
                 [&] { return (done = engine().controllerPollDocumentLoad(c)) != nullptr; },
                 kPatience));
             ASSERT_EQ(takeText(done), "");
         }},
    };
    const int refusing = test::closedPort();
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        RipController* c = printable(refusing);
        ASSERT_EQ(print(c), "");
        const QString failed = finished(c);
        ASSERT_TRUE(failed.startsWith("error: Printer is offline")) << failed.toStdString();
        one.change(c);
        EXPECT_EQ(status(c), failed);
    }
}

// A print file is named as the operator chose, up to the longest name the folder takes, and
// leaves nothing else behind.
TEST_F(OutputEngineTest, APrintFileTakesAnyNameTheFolderTakes) {
    RipController* c = printable();
    const QString folder = roots.filePath("named");
    QDir().mkpath(folder);
    // 83 three-byte characters and ".prn": 253 bytes, within the 255 a name may have.
    const QString longest = QString(83, QChar(0x7248)) + ".prn";
    ASSERT_EQ(longest.toUtf8().size(), 253);
    QStringList names;
    for (const QString& name : {longest, QStringLiteral("a \"b\" ;$(c) & 'd' #1.prn"),
                                QStringLiteral(".hidden.prn"), QStringLiteral("--x.prn")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = folder + "/" + name;
        EXPECT_EQ(save(c, path), "");
        EXPECT_EQ(finished(c), "Print job sent: " + name);
        EXPECT_EQ(summaryOf(fileBytes(path)).pages, 1);
        names << name;
    }
    names.sort();
    EXPECT_EQ(
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
        names);
}

// A print file replaced through a link: the file the link names gets the stream and keeps its
// permissions, and the link stays a link.
TEST_F(OutputEngineTest, APrintFileReplacedThroughALinkReplacesTheFileItNames) {
    RipController* c = printable();
    const std::filesystem::path folder = roots.filePath("linked").toStdString();
    std::filesystem::create_directories(folder / "real");
    const std::filesystem::path real = folder / "real" / "job.prn";
    const std::filesystem::path link = folder / "job.prn";
    { std::ofstream(real) << "an earlier job"; }
    std::filesystem::permissions(real, std::filesystem::perms(0640));
    std::filesystem::create_symlink(real, link);

    const QString linkPath = QString::fromStdString(link.string());
    EXPECT_EQ(save(c, linkPath), "");
    EXPECT_EQ(finished(c), "Print job sent: job.prn");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(summaryOf(fileBytes(QString::fromStdString(real.string()))).pages, 1);
    EXPECT_EQ(static_cast<int>(std::filesystem::status(real).permissions()), 0640);
    EXPECT_EQ(QDir(QString::fromStdString(folder.string()))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
              (QStringList{"job.prn", "real"}));
}

// A printer that drops the connection before it has taken the whole stream: the kernel may have
// taken every byte already, yet the stream did not reach the printer and must not read as sent.
// One that keeps the connection open once it has the stream is not taken for a stalled one.
TEST_F(OutputEngineTest, APrinterThatClosesMidStreamFailsTheRun) {
    // Closed at once, before a byte arrived, or after the first few.
    for (const std::size_t taken : {std::size_t{0}, std::size_t{100}}) {
        SCOPED_TRACE(taken);
        test::TcpListener dropping(taken);
        RipController* c = printable(dropping.port());
        ASSERT_EQ(print(c), "");
        const QString ended = finished(c);
        EXPECT_TRUE(ended.startsWith("error: The printer at 127.0.0.1:" +
                                     QString::number(dropping.port()) + " stopped taking data"))
            << ended.toStdString();
        EXPECT_LT(engine().controllerPrintProgressPercent(c), 100);
        ASSERT_TRUE(dropping.waitFor(1, kPatience));
        EXPECT_EQ(dropping.streams()[0].size(), taken);
    }

    // One that takes the whole stream and keeps the connection open has it: sent, within moments.
    test::TcpListener holding(SIZE_MAX, false);
    RipController* held = printable(holding.port());
    QElapsedTimer sending;
    sending.start();
    ASSERT_EQ(print(held), "");
    EXPECT_EQ(finished(held), "Print job sent: 127.0.0.1:" + QString::number(holding.port()));
    EXPECT_LT(sending.elapsed(), 20000) << "against the minute a stalled printer is given";
    ASSERT_TRUE(holding.waitFor(1, kPatience));
    EXPECT_EQ(raster(summaryOf(holding.streams()[0])), raster(saved(held, "held.prn")));
}

// The queue's printer and the network printer print the same page at the same resolution with
// the same ink: the file of either and what each printer received hold the same raster.
TEST_F(OutputEngineTest, AFileASocketAndAQueueReceiveTheSameStream) {
    test::TcpListener listener;
    RipController* c = printable(listener.port(), kTcpStandard);
    engine().controllerSetPrintCopies(c, 2);
    const engine::prn::StreamSummary file = saved(c, "a.prn");
    EXPECT_EQ(engine().controllerPrintProgressPercent(c), 100);
    EXPECT_EQ(file.header.copies, 2);
    EXPECT_EQ(file.pages, 2);
    EXPECT_EQ(file.header.plates, (std::vector{Plate::color, Plate::white}));
    EXPECT_EQ(file.header.widthDots, 567);
    EXPECT_EQ(file.header.heightDots, 850);
    ASSERT_EQ(file.plates.size(), 4u);
    EXPECT_EQ(file.plates[0].checksum, file.plates[2].checksum) << "the copies are one page";
    EXPECT_EQ(file.plates[1].checksum, file.plates[3].checksum);

    QProcess info;
    info.start(kPrnInfo, {roots.filePath("a.prn")});
    ASSERT_TRUE(info.waitForFinished(kPatience));
    const QString shown = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
    for (const char* line : {"copies: 2\n", "plates: color white\n", ", 567 x 850 dots\n",
                             "page 2 white: checksum "}) {
        EXPECT_TRUE(shown.contains(QLatin1String(line))) << line << "\n" << shown.toStdString();
    }
    // And each plate as an image to look at.
    const QString images = roots.filePath("images");
    info.start(kPrnInfo, {"--png", images, roots.filePath("a.prn")});
    ASSERT_TRUE(info.waitForFinished(kPatience));
    EXPECT_EQ(info.exitCode(), 0);
    for (const char* name : {"page-1-color.png", "page-1-white.png", "page-2-white.png"}) {
        EXPECT_EQ(QImage(images + "/" + name).size(), QSize(567, 850)) << name;
    }

    ASSERT_EQ(print(c), "");
    EXPECT_EQ(finished(c), QStringLiteral("Print job sent: 127.0.0.1:%1").arg(listener.port()));
    ASSERT_TRUE(listener.waitFor(1, kPatience));
    EXPECT_EQ(raster(summaryOf(listener.streams()[0])), raster(file));

    QString why;
    RipController* queued = withPrintQueue(&why);
    if (queued == nullptr) {
        GTEST_SKIP() << "the queue part needs a print service on loopback: " << why.toStdString();
    }
    prepared(queued, queuePrinter(), kQueueStandard);
    engine().controllerSetPrintCopies(queued, 2);
    EXPECT_EQ(raster(saved(queued, "b.prn")), raster(file));
    ASSERT_EQ(print(queued), "");
    EXPECT_EQ(finished(queued), "Print job sent: FilmA3");
    // The print service hands the raw job on as it is.
    EXPECT_EQ(raster(queueJob(0)), raster(file));
}

TEST_F(OutputEngineTest, TheInkLandsWhereTheSettingsPlaceTheArtwork) {
    // The cell is 10 × 5 mm at (2, 3) mm: dots 57..339 across and 85..226 down; the cyan half
    // of the artwork covers the cell's left half, 57..198. The ink's white choke of 0.3 mm is
    // 9 dots. The mirror reflects the whole page of 567 dots (dot x lands on 566 - x), as the
    // canvas shows it.
    struct Case {
        const char* name;
        std::function<void(PageSettings&)> change;
        std::vector<Plate> plates;
        std::optional<Box> cyan;
        std::optional<Box> white;
    };
    const std::vector<Plate> both = {Plate::color, Plate::white};
    const Case cases[] = {
        {"as placed", [](PageSettings&) {}, both, Box{57, 85, 198, 226}, Box{66, 94, 189, 217}},
        {"mirrored", [](PageSettings& s) { s.imageMirrorHorizontal = true; }, both,
         Box{368, 85, 509, 226}, Box{377, 94, 500, 217}},
        {"turned half way", [](PageSettings& s) { s.imageRotationDegrees = 180; }, both,
         Box{198, 85, 339, 226}, std::nullopt},
        {"turned a quarter",
         [](PageSettings& s) {
             s.imageRotationDegrees = 90;
             s.imageWidthMM = 5;
             s.imageHeightMM = 10;
         },
         both, Box{57, 85, 198, 226}, std::nullopt},
        // Turned first, then reflected: the cyan half stays on top.
        {"turned a quarter and mirrored",
         [](PageSettings& s) {
             s.imageRotationDegrees = 90;
             s.imageWidthMM = 5;
             s.imageHeightMM = 10;
             s.imageMirrorHorizontal = true;
         },
         both, Box{368, 85, 509, 226}, std::nullopt},
        // About the cell's centre (7, 5.5) mm the cyan half spans -5.30..1.77 mm both ways.
        {"turned an eighth", [](PageSettings& s) { s.imageRotationDegrees = 45; }, both,
         Box{48, 6, 248, 206}, std::nullopt},
        {"two columns",
         [](PageSettings& s) {
             s.layoutRepeatMode = "array";
             s.layoutArrayColumns = 2;
             s.layoutArraySpacingMM = 1;
         },
         both, Box{57, 85, 510, 226}, std::nullopt},
        {"colour only",
         [](PageSettings& s) { s.printContentMode = "ColorOnly"; },
         {Plate::color},
         Box{57, 85, 198, 226},
         std::nullopt},
        {"white without choke",
         [](PageSettings& s) {
             s.printContentMode = "WhiteOnly";
             s.whiteChokeMM = 0;
         },
         {Plate::white},
         std::nullopt,
         Box{57, 85, 198, 226}},
    };
    RipController* c = printable();
    PageSettings placed;
    edit(c, [&](PageSettings& current) { placed = current; });
    int n = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        edit(c, [&](PageSettings& s) {
            s = placed;
            row.change(s);
        });
        const engine::prn::StreamSummary s = saved(c, QStringLiteral("place-%1.prn").arg(++n));
        EXPECT_EQ(s.header.plates, row.plates);
        if (row.cyan) {
            expectInkIn(channel(s, 1, Plate::color, 0), *row.cyan);
            // Cyan needs next to no magenta.
            EXPECT_LT(channel(s, 1, Plate::color, 1)->inkedDots,
                      channel(s, 1, Plate::color, 0)->inkedDots / 20);
        }
        if (row.white) {
            expectInkIn(channel(s, 1, Plate::white, kWhiteSlot), *row.white);
            EXPECT_EQ(channel(s, 1, Plate::white, kWhiteSlot + 1)->inkedDots,
                      channel(s, 1, Plate::white, kWhiteSlot)->inkedDots)
                << "both white channels print alike";
        }
    }
}

// The proof and the print of the active page read one set of colour inputs: what the page's
// settings hold, which the selected ink's calibration sets whenever a page comes back.
TEST_F(OutputEngineTest, TheProofAndThePrintOfAPageTakeTheSameColour) {
    const QString softInk = QStringLiteral("system:vesk-soft-ink");
    RipController* c = printable(9, kTcpStandard);
    int n = 0;
    // The colour plate's checksum and a digest of the colour proof's pixels.
    const auto shown = [&] {
        const engine::prn::StreamSummary s = saved(c, QStringLiteral("colour-%1.prn").arg(++n));
        EXPECT_FALSE(s.plates.empty());
        QByteArray plane("color");
        RipImageData image = engine().controllerGeneratePreview(c, plane.data());
        const QByteArray pixels(reinterpret_cast<const char*>(image.pixels),
                                image.pixels == nullptr ? 0 : image.width * image.height * 4);
        engine().freePixels(image.pixels);
        EXPECT_FALSE(pixels.isEmpty());
        return std::pair(s.plates.empty() ? 0u : s.plates.front().checksum,
                         QCryptographicHash::hash(pixels, QCryptographicHash::Sha1).toHex());
    };
    const auto filmInk = shown();

    // A lighter colour density on the page: proof and print both lighter.
    edit(c, [](PageSettings& s) { s.colorDensity = 0.2; });
    const auto lighter = shown();
    EXPECT_NE(lighter.first, filmInk.first) << "the print follows the page's colour density";
    EXPECT_NE(lighter.second, filmInk.second) << "the proof follows the page's colour density";
    edit(c, [](PageSettings& s) { s.colorDensity = 1.0; });
    EXPECT_EQ(shown(), filmInk);

    // A second page for which another ink is chosen; the first page shown again takes that ink.
    EXPECT_EQ(takeText(engine().controllerImportFile(c, artwork.toUtf8().data())), "");
    EXPECT_TRUE(select(c, kInkKind, softInk));
    engine().controllerActivateJob(c, 0);
    const auto shownAgain = shown();
    EXPECT_EQ(settings(c).numbers.colorDensity, 0.9) << "the soft ink's calibration";
    EXPECT_NE(shownAgain.first, filmInk.first);
    EXPECT_NE(shownAgain.second, filmInk.second);
    EXPECT_TRUE(select(c, kInkKind, softInk));
    EXPECT_EQ(shown(), shownAgain) << "as if the soft ink were chosen on this page";
}

// Artwork wider than the proof is decoded once, by its import's check, which keeps what the
// page's proofs start from: with the working copy made unreadable after the import, the proof
// still shows the picture as it did.
TEST_F(OutputEngineTest, AnImportedPagesProofsDoNotDecodeItsArtworkAgain) {
    QImage wide(2400, 200, QImage::Format_ARGB32);
    wide.fill(Qt::transparent);
    QPainter(&wide).fillRect(0, 0, 1200, 200, QColor(0, 255, 255));
    const QString file = roots.filePath("wide.png");
    ASSERT_TRUE(wide.save(file));
    RipController* c = printable();
    ASSERT_EQ(takeText(engine().controllerImportFile(c, file.toUtf8().data())), "");
    const auto proof = [&] {
        QByteArray plane("color");
        RipImageData image = engine().controllerGeneratePreview(c, plane.data());
        if (image.pixels == nullptr) {
            return std::string();
        }
        const QByteArray pixels(reinterpret_cast<const char*>(image.pixels),
                                image.width * image.height * 4);
        engine().freePixels(image.pixels);
        return QCryptographicHash::hash(pixels, QCryptographicHash::Sha1).toHex().toStdString();
    };
    const std::string shown = proof();
    ASSERT_FALSE(shown.empty());
    int copies = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(roots.filePath("cache").toStdString())) {
        if (entry.is_regular_file() && entry.path().extension() == ".png" &&
            entry.path().parent_path().filename() != "thumbnails") {
            QFile copy(QString::fromStdString(entry.path().string()));
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
            copy.write("not an image");
            ++copies;
        }
    }
    ASSERT_EQ(copies, 2) << "the fixture's artwork and the wide one";
    EXPECT_EQ(proof(), shown);
}

// A profile path from outside the engine's own choice is checked where it comes in and opened
// only as a regular file: a profile chosen through the settings is refused with why when it is
// no readable one, and the profile the engine prints through is its own result (the ink's),
// whatever the settings or a project file say of it. A pipe there once froze the print's start
// and the proof; a file or device that is no profile left a page that could not be printed.
TEST_F(OutputEngineTest, AProfilePathFromOutsideIsCheckedWhereItComesIn) {
    const QString pipe = roots.filePath("pipe.icc");
    ASSERT_EQ(::mkfifo(pipe.toUtf8().constData(), 0600), 0);
    const QString folder = roots.filePath("folder.icc");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString missing = roots.filePath("missing.icc");
    const struct {
        const char* name;
        QString path;
        std::string refusal;
    } hostile[] = {
        {"not a profile", "/etc/passwd",
         "The file is not a readable CMY or CMYK ICC profile: /etc/passwd"},
        {"device", "/dev/zero", "The path is a device, not a file: /dev/zero"},
        {"folder", folder, "The path is a folder, not a file: " + folder.toStdString()},
        {"missing", missing, "The ICC profile does not exist: " + missing.toStdString()},
        // Last: today's engine blocks on it for ever.
        {"pipe", pipe, "The path is a pipe, not a file: " + pipe.toStdString()},
    };
    const auto profiles = [this](RipController* c) {
        Settings now = settings(c);
        return std::pair(now.texts[offsetof(RipPrintSettings, cmykProfilePath)],
                         now.texts[offsetof(RipPrintSettings, effectiveCmykProfilePath)]);
    };
    const auto printsAndProofs = [this](RipController* c, const QString& name) {
        EXPECT_EQ(save(c, roots.filePath(name)), "");
        EXPECT_EQ(finished(c), "Print job sent: " + name);
        QByteArray plane("color");
        const RipImageData proof = engine().controllerGeneratePreview(c, plane.data());
        EXPECT_GT(proof.width, 0);
        engine().freePixels(proof.pixels);
    };
    for (const auto& bad : hostile) {
        SCOPED_TRACE(bad.name);
        const std::string path = bad.path.toStdString();
        RipController* c = printable();
        const auto [inkProfile, inUse] = profiles(c);
        ASSERT_TRUE(inkProfile.endsWith("/icc/vesk-film-cmyk.icc")) << inkProfile.toStdString();
        EXPECT_EQ(inUse, inkProfile);

        // Chosen through the settings: refused, and nothing changes.
        EXPECT_EQ(
            test::editSettings(engine(), c, [&](PageSettings& s) { s.cmykProfilePath = path; }),
            "Invalid print settings: \"cmykProfilePath\" names no usable ICC profile: " +
                bad.refusal);
        // Named as the one in use: the engine decides that itself.
        edit(c, [&](PageSettings& s) { s.effectiveCmykProfilePath = path; });
        EXPECT_EQ(profiles(c), std::pair(inkProfile, inkProfile));
        printsAndProofs(c, QStringLiteral("set.prn"));

        // Both written into a project file and into a recovery package: the page comes back
        // with the ink's profile, and where no ink gives one, with none.
        const auto line = [](const char* key, const std::string& value) {
            return std::string(key) + " = '" + value + "'";
        };
        const char* const keys[] = {"cmykProfilePath", "effectiveCmykProfilePath"};
        const QString project = roots.filePath("hostile.veskstudio");
        ASSERT_EQ(takeText(engine().projectSaveAs(c, project.toUtf8().data())), "");
        const std::string ink = inkProfile.toStdString();
        for (const char* key : keys) {
            test::editManifest(project, [&](std::string manifest) {
                return test::replaced(manifest, line(key, ink), line(key, path));
            });
        }
        ASSERT_EQ(takeText(engine().projectWriteRecovery(c)), "");
        const QString state = QString::fromUtf8(cache) + "/recovery/" +
                              takeText(engine().projectUuid(c)) + "/state.toml";
        QFile stateFile(state);
        ASSERT_TRUE(stateFile.open(QIODevice::ReadWrite)) << state.toStdString();
        std::string text = stateFile.readAll().toStdString();
        for (const char* key : keys) {
            text = test::replaced(text, line(key, ink), line(key, path));
        }
        stateFile.resize(0);
        stateFile.write(QByteArray::fromStdString(text));
        stateFile.close();
        const struct {
            const char* name;
            std::function<void(RipController*)> bringBack;
        } doors[] = {
            {"project",
             [&](RipController* into) {
                 ASSERT_EQ(takeText(engine().projectBeginOpen(into, project.toUtf8().data())), "");
                 char* done = nullptr;
                 ASSERT_TRUE(eventually(
                     [&] { return (done = engine().controllerPollDocumentLoad(into)) != nullptr; },
                     kPatience));
                 ASSERT_EQ(takeText(done), "");
             }},
            {"recovery package",
             [&](RipController* into) {
                 ASSERT_EQ(takeText(engine().projectRestoreRecovery(into, state.toUtf8().data())),
                           "");
             }},
        };
        // A controller of its own user folder, where no printer or ink is chosen.
        user = roots.filePath(QStringLiteral("bare-%1").arg(bad.name)).toUtf8();
        RipController* bare = started();
        user = roots.path().toUtf8() + "/user";
        for (const auto& door : doors) {
            SCOPED_TRACE(door.name);
            door.bringBack(c);
            EXPECT_EQ(profiles(c), std::pair(inkProfile, inkProfile));
            printsAndProofs(c, QStringLiteral("back.prn"));
            door.bringBack(bare);
            EXPECT_EQ(profiles(bare), std::pair(QString(), QString()));
        }
    }
}

TEST_F(OutputEngineTest, AJpegStoredTurnedAQuarterPrintsUpright) {
    // Upright the picture is 320 × 160 px with its left half cyan; the file stores it turned a
    // quarter back (160 × 320, the cyan at the bottom) and tells the viewer to turn it clockwise.
    // The halves meet on a block edge so the compression leaves no cyan on the white side.
    QImage stored(160, 320, QImage::Format_RGB32);
    stored.fill(Qt::white);
    QPainter(&stored).fillRect(0, 160, 160, 160, QColor(0, 255, 255));
    const QString turned = roots.filePath("turned.jpg");
    ASSERT_TRUE(stored.save(turned, "jpeg", 100));
    test::tagJpegOrientation(turned.toStdString(), 6);
    RipController* c = printable();
    ASSERT_EQ(takeText(engine().controllerImportFile(c, turned.toUtf8().data())), "");
    edit(c, placeOnSmallPage);
    const engine::prn::StreamSummary s = saved(c, "turned.prn");
    // The cell's left half, as for the fixture's artwork placed as it is.
    expectInkIn(channel(s, 1, Plate::color, 0), Box{57, 85, 198, 226});
}

TEST_F(OutputEngineTest, AnOpaqueArtworksWhiteBackgroundCanBeLeftWithoutInk) {
    // Opaque: the left half cyan, the right half white paper.
    QImage art(40, 20, QImage::Format_RGB32);
    art.fill(Qt::white);
    QPainter(&art).fillRect(0, 0, 20, 20, QColor(0, 255, 255));
    const QString opaque = roots.filePath("opaque.png");
    ASSERT_TRUE(art.save(opaque));
    RipController* c = printable();
    ASSERT_EQ(takeText(engine().controllerImportFile(c, opaque.toUtf8().data())), "");
    const auto whiteReach = [&](bool removeBackground) {
        // The new page keeps the first page's other settings but takes the printer's page.
        edit(c, [&](PageSettings& s) {
            placeOnSmallPage(s);
            s.whiteChokeMM = 0;
            s.removeWhiteBackground = removeBackground;
        });
        const engine::prn::StreamSummary s =
            saved(c, removeBackground ? "removed.prn" : "kept.prn");
        const engine::prn::ChannelSummary* white = channel(s, 1, Plate::white, kWhiteSlot);
        return white == nullptr ? -1 : white->maxX;
    };
    // The whole cell (57..339 across) gets white, or only its cyan half (up to 198).
    EXPECT_NEAR(whiteReach(false), 339, 2);
    EXPECT_NEAR(whiteReach(true), 198, 4);
}

TEST_F(OutputEngineTest, ARunLeavesOneTimingLineAStageThatTheFirstTakeEmpties) {
    RipController* c = printable();
    saved(c, "timed.prn");
    char* text = engine().takePrintTimingLog();
    ASSERT_NE(text, nullptr);
    const QStringList lines = takeText(text).split('\n', Qt::SkipEmptyParts);
    QStringList stages;
    for (const QString& line : lines) {
        EXPECT_TRUE(line.startsWith("Print timing: job ") && line.endsWith(" ms"))
            << line.toStdString();
        stages.append(line.section(' ', 4, 4));
    }
    EXPECT_EQ(stages, (QStringList{"prepare", "render", "copies", "deliver", "total"}));
    EXPECT_EQ(engine().takePrintTimingLog(), nullptr);
}

// The run would wait ten minutes before it starts; a destruction that waited for it would outlast
// the net by far.
TEST_F(OutputEngineTest, DestroyingTheControllerCancelsTheRunUnderWay) {
    environment.set("VESK_ENGINE_OUTPUT_DELAY_MS", QByteArray("600000"));
    RipController* c = printable();
    const QString folder = roots.filePath("cancelled");
    QDir().mkpath(folder);
    ASSERT_EQ(save(c, folder + "/a.prn"), "");
    EXPECT_TRUE(engine().controllerIsBusy(c));
    EXPECT_EQ(engine().controllerPrintProgressPercent(c), 0);
    QElapsedTimer timer;
    timer.start();
    engine().controllerDestroy(c);
    controllers.erase(std::find(controllers.begin(), controllers.end(), c));
    EXPECT_LT(timer.elapsed(), 60000);
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(OutputEngineTest, MaintenanceReachesThePrinterThroughItsQueue) {
    QString why;
    RipController* c = withPrintQueue(&why);
    if (c == nullptr) {
        GTEST_SKIP() << "needs a print service on loopback: " << why.toStdString();
    }
    EXPECT_EQ(engine().controllerMaintenanceActions(c), 0) << "no printer yet";
    EXPECT_TRUE(select(c, kPrinterKind, createdPrinter(c, queuePrinter())));
    EXPECT_EQ(engine().controllerMaintenanceActions(c), 7);

    EXPECT_EQ(maintain(c, "nozzle_check"), "Sending printer maintenance...");
    EXPECT_EQ(finished(c), "Printer maintenance sent.");
    const engine::prn::StreamSummary check = queueJob(0);
    EXPECT_EQ(check.pages, 1);
    ASSERT_EQ(check.plates.size(), 2u);
    for (const engine::prn::PlateSummary& plate : check.plates) {
        for (const engine::prn::ChannelSummary& channel : plate.channels) {
            EXPECT_GT(channel.inkedDots, 0u) << channel.slot << ": every nozzle draws";
        }
    }

    EXPECT_EQ(maintain(c, "head_cleaning"), "Sending printer maintenance...");
    EXPECT_EQ(finished(c), "Printer maintenance sent.");
    const engine::prn::StreamSummary cleaning = queueJob(1);
    EXPECT_EQ(cleaning.pages, 0);
    EXPECT_EQ(cleaning.commands, std::vector<std::string>{"head_cleaning"});

    // A second press while the first cleaning is still on its way sends nothing more.
    environment.set("VESK_ENGINE_OUTPUT_DELAY_MS", QByteArray("300"));
    EXPECT_EQ(maintain(c, "head_cleaning"), "Sending printer maintenance...");
    EXPECT_EQ(maintain(c, "head_cleaning"), "error: Output is already running.");
    EXPECT_EQ(finished(c), "Printer maintenance sent.");
    EXPECT_EQ(queueJob(2).commands, std::vector<std::string>{"head_cleaning"});
    EXPECT_EQ(service.jobDocuments().size(), 3);
    environment.set("VESK_ENGINE_OUTPUT_DELAY_MS", QByteArray("0"));

    EXPECT_EQ(maintain(c, "polish"),
              "error: This printer does not offer the maintenance action \"polish\".");
    // A printer whose print service has gone is not reached: the run says so.
    service.stopScheduler();
    EXPECT_EQ(maintain(c, "head_cleaning"), "Sending printer maintenance...");
    const QString failed = finished(c);
    EXPECT_TRUE(failed.startsWith("Printer maintenance failed: ")) << failed.toStdString();
}

TEST_F(OutputEngineTest, CleaningSettingsAreKeptPerPrinterAndTheWhiteAreaTriggersACleaning) {
    test::TcpListener listener;
    // A printer whose driver cleans its heads: a network printer does not.
    RipController* c = printable(listener.port());
    EXPECT_EQ(engine().controllerMaintenanceActions(c), 0);
    struct Case {
        std::function<char*()> set;
        QString answer;
    };
    const Case cases[] = {
        {[&] { return engine().controllerSetTimedCleaningHours(c, 12.5); }, ""},
        {[&] { return engine().controllerSetTimedCleaningHours(c, -1); },
         "error: The timed cleaning interval must be from 0 to 100000 hours."},
        {[&] { return engine().controllerSetTimedCleaningHours(c, std::nan("")); },
         "error: The timed cleaning interval must be from 0 to 100000 hours."},
        {[&] { return engine().controllerSetAutoHeadCleanWhiteAreaMm2(c, 100000001); },
         "error: The automatic cleaning area must be from 0 to 100000000 mm²."},
        {[&] { return engine().controllerSetAutoHeadCleanWhiteAreaMm2(c, 1); }, ""},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(takeText(row.set()), row.answer);
    }
    EXPECT_EQ(engine().controllerTimedCleaningHours(c), 12.5);
    edit(c, [](PageSettings& s) { EXPECT_EQ(s.autoHeadCleanWhiteAreaMM2, 1); });
    ASSERT_EQ(print(c), "");
    finished(c);
    EXPECT_FALSE(engine().controllerCheckTimedMaintenance(c)) << "the driver offers no cleaning";

    // Another printer starts from nothing; the first keeps its values for the next controller.
    EXPECT_TRUE(select(c, kPrinterKind, createdPrinter(c)));
    EXPECT_EQ(engine().controllerTimedCleaningHours(c), 0);
    const QString first = printerRef;
    RipController* next = started();
    EXPECT_TRUE(select(next, kPrinterKind, first));
    EXPECT_EQ(engine().controllerTimedCleaningHours(next), 12.5);
}

TEST_F(OutputEngineTest, PrintedWhiteInkStartsAnAutomaticCleaningOfTheQueuePrinter) {
    QString why;
    RipController* c = withPrintQueue(&why);
    if (c == nullptr) {
        GTEST_SKIP() << "needs a print service on loopback: " << why.toStdString();
    }
    prepared(c, queuePrinter(), kQueueStandard);
    EXPECT_EQ(takeText(engine().controllerSetAutoHeadCleanWhiteAreaMm2(c, 1)), "");
    EXPECT_FALSE(engine().controllerCheckTimedMaintenance(c)) << "nothing printed yet";
    EXPECT_EQ(saved(c, "white.prn").pages, 1);
    ASSERT_TRUE(engine().controllerCheckTimedMaintenance(c)) << "more than 1 mm² of white";
    EXPECT_EQ(finished(c), "Automatic head cleaning sent.");
    EXPECT_EQ(queueJob(0).commands, std::vector<std::string>{"head_cleaning"});
    EXPECT_FALSE(engine().controllerCheckTimedMaintenance(c)) << "the cleaning reset the area";
}

}  // namespace
