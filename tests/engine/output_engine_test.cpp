// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Printing through the built stand-in engine: what a start refuses, what a job writes to a file,
// a socket and a print queue, where the page's ink lands, and maintenance.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include "cmyk_test_profile.h"
#include "engine_fixture.h"
#include "engine_settings_edit.h"
#include "l10n/qstring_printer.h"
#include "output/prn_format.h"
#include "print_targets.h"

using namespace vesk;
using engine::PageSettings;

namespace {

constexpr std::int32_t kReady = 3;
const QString kPrnInfo = QStringLiteral(VESK_PRN_INFO);

// A page of 20 × 15 mm at 720 dpi: 567 × 425 dots.
constexpr int kPageWidthDots = 567;
constexpr int kPageHeightDots = 425;

class MemorySource final : public engine::prn::ByteSource {
public:
    explicit MemorySource(const test::Stream& bytes) : _bytes(bytes) {}
    std::size_t read(std::span<std::uint8_t> out) override {
        const std::size_t n = std::min(out.size(), _bytes.size() - _at);
        std::copy_n(_bytes.begin() + static_cast<std::ptrdiff_t>(_at), n, out.begin());
        _at += n;
        return n;
    }

private:
    const test::Stream& _bytes;
    std::size_t _at = 0;
};

test::Stream fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    return test::Stream(bytes.begin(), bytes.end());
}

engine::prn::StreamSummary summaryOf(const test::Stream& bytes) {
    MemorySource source(bytes);
    return engine::prn::readStream(source);
}

// What the three outputs must agree on: the header and, page by page and plate by plate, the
// raster checksum and every channel's ink.
std::string describe(const engine::prn::StreamSummary& s) {
    std::ostringstream out;
    const engine::prn::Header& h = s.header;
    out << h.job << "|" << h.printer << "|" << h.dpiX << "x" << h.dpiY << "|" << h.widthDots << "x"
        << h.heightDots << "|copies " << h.copies << "|pages " << s.pages;
    for (const engine::prn::PlateSummary& plate : s.plates) {
        out << "\n"
            << plate.page << " " << engine::prn::plateName(plate.plate) << " " << plate.checksum;
        for (const engine::prn::ChannelSummary& c : plate.channels) {
            out << " " << c.ink << ":" << c.inkedDots << "@" << c.minX << "," << c.minY << ","
                << c.maxX << "," << c.maxY;
        }
    }
    return out.str();
}

const engine::prn::ChannelSummary* channel(const engine::prn::StreamSummary& s, int page,
                                           engine::prn::Plate plate, const std::string& ink) {
    for (const engine::prn::PlateSummary& p : s.plates) {
        for (const engine::prn::ChannelSummary& c : p.channels) {
            if (p.page == page && p.plate == plate && c.ink == ink) {
                return &c;
            }
        }
    }
    return nullptr;
}

class OutputEngineTest : public test::EngineTest {
protected:
    void SetUp() override {
        test::writeCmykTestProfile(profile.toStdString());
        // The artwork's left half is opaque cyan, its right half transparent, so where its ink
        // lands shows how it was placed, turned and mirrored.
        QImage art(40, 20, QImage::Format_ARGB32);
        art.fill(Qt::transparent);
        QPainter(&art).fillRect(0, 0, 20, 20, QColor(0, 255, 255));
        ASSERT_TRUE(art.save(artwork));
        drainTimingLog();
    }

    void TearDown() override {
        for (RipController* c : controllers) {
            engine().controllerDestroy(c);
        }
    }

    static void drainTimingLog() {
        if (char* text = engine().takePrintTimingLog()) {
            engine().freeString(text);
        }
    }

    RipController* readyController() {
        RipController* c = createController();
        controllers.push_back(c);
        engine().controllerInitialize(c);
        EXPECT_TRUE(eventually([&] { return engine().controllerRuntimeReadiness(c) == kReady; }));
        return c;
    }

    // A ready controller with the artwork as its page, printer, ink and quality selected.
    RipController* printable(const std::string& queue = {}) {
        RipController* c = readyController();
        EXPECT_EQ(takeText(engine().controllerImportFile(c, artwork.toUtf8().data())), "");
        edit(c, [&](PageSettings& s) {
            s.printerDriver = "vesk-film-a3";
            s.resolution = "720x720";
            s.cmykProfilePath = profile.toStdString();
            s.printerQueue = queue;
            s.pageWidthMM = 20;
            s.pageHeightMM = 15;
            s.imageXMM = 2;
            s.imageYMM = 3;
            s.imageWidthMM = 10;
            s.imageHeightMM = 5;
        });
        return c;
    }

    void edit(RipController* c, const std::function<void(PageSettings&)>& change) {
        EXPECT_EQ(test::editSettings(engine(), c, change), "");
    }

    QString save(RipController* c, const QString& path) {
        return takeText(engine().controllerSavePrn(c, path.toUtf8().data()));
    }
    QString print(RipController* c) { return takeText(engine().controllerPrintPrn(c)); }
    QString status(RipController* c) { return takeText(engine().controllerGetStatus(c)); }

    // The job's last status once the output thread is done.
    QString finished(RipController* c) {
        EXPECT_TRUE(eventually([&] { return !engine().controllerIsBusy(c); }, 20000));
        return status(c);
    }

    static test::IppPrinter* ippPrinter() {
        static QString why;
        static std::unique_ptr<test::IppPrinter> printer = test::IppPrinter::start(&why);
        if (!printer) {
            std::cerr << "no IPP printer: " << why.toStdString() << "\n";
        }
        return printer.get();
    }

    QString profile = roots.filePath("ink.icc");
    QString artwork = roots.filePath("art.png");
    std::vector<RipController*> controllers;
};

TEST_F(OutputEngineTest, AStartThatCannotSucceedIsRefusedByTheStartItself) {
    const QString folder = roots.filePath("out");
    QDir().mkpath(folder + "/taken.prn");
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
            RipController* c = printable("tcp://127.0.0.1:9");
            edit(c, change);
            return c;
        };
    };
    const Case cases[] = {
        {"no printer", editing([](PageSettings& s) { s.printerDriver.clear(); }), saveTo("a.prn"),
         "A printer preset must be selected."},
        {"no quality", editing([](PageSettings& s) { s.resolution.clear(); }), saveTo("a.prn"),
         "A quality preset must be selected."},
        {"no ink", editing([](PageSettings& s) { s.cmykProfilePath.clear(); }), saveTo("a.prn"),
         "An ink preset must be selected."},
        {"incompatible preset", editing([](PageSettings& s) { s.resolution = "9x9"; }),
         saveTo("a.prn"),
         "error: \"Vesk Film A3 (6 channels)\" does not offer the resolution \"9x9\"."},
        {"unreadable ink profile",
         editing([](PageSettings& s) { s.cmykProfilePath = "/no/such/ink.icc"; }), saveTo("a.prn"),
         "error: The ink's ICC profile cannot be read: /no/such/ink.icc"},
        {"artwork without a size", editing([](PageSettings& s) { s.imageWidthMM = 0; }),
         saveTo("a.prn"), "error: The artwork has no size on the page."},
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
        {"printer prints to a file",
         editing([](PageSettings& s) { s.printerQueue = "__rip_print_to_file__"; }), printing,
         "error: This printer prints to a file: choose where to save it."},
        {"no connection", editing([](PageSettings& s) { s.printerQueue.clear(); }), printing,
         "error: The printer has no output connection."},
        {"queue does not exist",
         [&] {
             environment.set("CUPS_SERVER",
                             QByteArray("127.0.0.1:") + QByteArray::number(test::closedPort()));
             return editing([](PageSettings& s) { s.printerQueue = "cups://no-such-queue"; })();
         },
         printing, "error: The print queue \"cups://no-such-queue\" does not exist."},
        {"output already running",
         [&] {
             environment.set("VESK_ENGINE_OUTPUT_DELAY_MS", QByteArray("10000"));
             RipController* c = printable();
             EXPECT_EQ(save(c, roots.filePath("running.prn")), "");
             EXPECT_TRUE(engine().controllerIsBusy(c)) << "busy before the start returned";
             return c;
         },
         saveTo("second.prn"), "error: Output is already running."},
        // The knobs below hold for every later row.
        {"no thread for the job",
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
        EXPECT_EQ(c.start(controller), c.expected);
        EXPECT_EQ(engine().controllerIsBusy(controller), wasBusy);
        EXPECT_EQ(status(controller), before);
    }
    // Only the folder that was in the way, and nothing of the refused jobs.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"taken.prn"});
}

TEST_F(OutputEngineTest, AClosedTcpPortIsRefusedByTheStart) {
    RipController* c = printable("tcp://127.0.0.1:" + std::to_string(test::closedPort()));
    const QString answer = print(c);
    EXPECT_TRUE(answer.startsWith("error: Printer is offline or unavailable. (127.0.0.1:"))
        << answer.toStdString();
    EXPECT_TRUE(answer.endsWith(": Connection refused)")) << answer.toStdString();
    EXPECT_FALSE(engine().controllerIsBusy(c));
}

TEST_F(OutputEngineTest, AFileASocketAndAQueueReceiveTheSameStream) {
    RipController* c = printable();
    engine().controllerSetPrintCopies(c, 2);
    const QString file = roots.filePath("a.prn");
    ASSERT_EQ(save(c, file), "");
    EXPECT_EQ(finished(c), "Print job sent: a.prn");
    EXPECT_EQ(engine().controllerPrintProgressPercent(c), 100);
    const engine::prn::StreamSummary saved = summaryOf(fileBytes(file));
    EXPECT_EQ(saved.header.copies, 2);
    EXPECT_EQ(saved.pages, 2);
    EXPECT_EQ(saved.header.plates,
              (std::vector{engine::prn::Plate::color, engine::prn::Plate::white}));
    EXPECT_EQ(saved.header.widthDots, kPageWidthDots);
    EXPECT_EQ(saved.header.heightDots, kPageHeightDots);
    ASSERT_EQ(saved.plates.size(), 4u);
    EXPECT_EQ(saved.plates[0].checksum, saved.plates[2].checksum) << "the copies are one page";
    EXPECT_EQ(saved.plates[1].checksum, saved.plates[3].checksum);

    QProcess info;
    info.start(kPrnInfo, {file});
    ASSERT_TRUE(info.waitForFinished(10000));
    const QString shown = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
    for (const char* line : {"copies: 2\n", "plates: color white\n", ", 567 x 425 dots\n",
                             "page 2 white: checksum "}) {
        EXPECT_TRUE(shown.contains(QLatin1String(line))) << line << "\n" << shown.toStdString();
    }

    test::TcpListener listener;
    edit(c, [&](PageSettings& s) {
        s.printerQueue = "tcp://127.0.0.1:" + std::to_string(listener.port());
    });
    ASSERT_EQ(print(c), "");
    EXPECT_EQ(finished(c), QStringLiteral("Print job sent: 127.0.0.1:%1").arg(listener.port()));
    ASSERT_TRUE(listener.waitFor(1));
    EXPECT_EQ(describe(summaryOf(listener.streams()[0])), describe(saved));

    test::IppPrinter* printer = ippPrinter();
    if (printer == nullptr) {
        GTEST_SKIP() << "the queue part needs an IPP printer";
    }
    edit(c, [&](PageSettings& s) { s.printerQueue = printer->uri().toStdString(); });
    const std::size_t before = printer->jobs().size();
    ASSERT_EQ(print(c), "");
    EXPECT_EQ(finished(c), "Print job sent: " + printer->uri());
    ASSERT_TRUE(printer->waitFor(before + 1));
    EXPECT_EQ(describe(summaryOf(printer->jobs().back())), describe(saved));
}

TEST_F(OutputEngineTest, TheInkLandsWhereTheSettingsPlaceTheArtwork) {
    using engine::prn::Plate;
    // The cell is 10 × 5 mm at (2, 3) mm: dots 57..339 across and 85..226 down; the cyan half
    // of the artwork covers the cell's left half, 57..198. The white choke of 0.3 mm is 9 dots.
    struct Box {
        int minX, minY, maxX, maxY;
    };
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
         Box{198, 85, 339, 226}, std::nullopt},
        {"turned half way", [](PageSettings& s) { s.imageRotationDegrees = 180; }, both,
         Box{198, 85, 339, 226}, std::nullopt},
        {"turned a quarter",
         [](PageSettings& s) {
             s.imageRotationDegrees = 90;
             s.imageWidthMM = 5;
             s.imageHeightMM = 10;
         },
         both, Box{57, 85, 198, 226}, std::nullopt},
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
        {"white first",
         [](PageSettings& s) { s.layerOrder = "ColorOverWhite"; },
         {Plate::white, Plate::color},
         std::nullopt,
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
    const PageSettings placed = [&] {
        PageSettings s;
        edit(c, [&](PageSettings& current) { s = current; });
        return s;
    }();
    int n = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        edit(c, [&](PageSettings& s) {
            s = placed;
            row.change(s);
        });
        const QString file = roots.filePath(QStringLiteral("place-%1.prn").arg(++n));
        ASSERT_EQ(save(c, file), "");
        ASSERT_TRUE(finished(c).startsWith("Print job sent"));
        const engine::prn::StreamSummary s = summaryOf(fileBytes(file));
        EXPECT_EQ(s.header.plates, row.plates);
        const auto near = [](const engine::prn::ChannelSummary* got, const Box& want) {
            ASSERT_NE(got, nullptr);
            ASSERT_GT(got->inkedDots, 0u);
            for (const auto& [value, expected] : {std::pair{got->minX, want.minX},
                                                  {got->minY, want.minY},
                                                  {got->maxX, want.maxX},
                                                  {got->maxY, want.maxY}}) {
                // The artwork's inner edge is scaled up softly: a few dots either way.
                EXPECT_NEAR(value, expected, 4);
            }
        };
        if (row.cyan) {
            near(channel(s, 1, Plate::color, "C"), *row.cyan);
            // Cyan needs next to no magenta.
            EXPECT_LT(channel(s, 1, Plate::color, "M")->inkedDots,
                      channel(s, 1, Plate::color, "C")->inkedDots / 20);
        }
        if (row.white) {
            near(channel(s, 1, Plate::white, "W1"), *row.white);
            EXPECT_EQ(describe(s).find("W2:0@"), std::string::npos) << "both white channels print";
        }
    }
}

TEST_F(OutputEngineTest, AnOpaqueArtworksWhiteBackgroundCanBeLeftWithoutInk) {
    using engine::prn::Plate;
    // Opaque: the left half cyan, the right half white paper.
    QImage art(40, 20, QImage::Format_RGB32);
    art.fill(Qt::white);
    QPainter(&art).fillRect(0, 0, 20, 20, QColor(0, 255, 255));
    const QString opaque = roots.filePath("opaque.png");
    ASSERT_TRUE(art.save(opaque));
    RipController* c = printable();
    ASSERT_EQ(takeText(engine().controllerImportFile(c, opaque.toUtf8().data())), "");
    const auto whiteBox = [&](bool removeBackground) {
        // The new page starts from the first page's settings.
        edit(c, [&](PageSettings& s) {
            s.whiteChokeMM = 0;
            s.removeWhiteBackground = removeBackground;
        });
        const QString file = roots.filePath(removeBackground ? "removed.prn" : "kept.prn");
        EXPECT_EQ(save(c, file), "");
        EXPECT_TRUE(finished(c).startsWith("Print job sent"));
        const engine::prn::StreamSummary s = summaryOf(fileBytes(file));
        const engine::prn::ChannelSummary* white = channel(s, 1, Plate::white, "W1");
        return white == nullptr ? -1 : white->maxX;
    };
    // The whole cell (57..339 across) gets white, or only its cyan half (up to 198).
    EXPECT_NEAR(whiteBox(false), 339, 2);
    EXPECT_NEAR(whiteBox(true), 198, 4);
}

TEST_F(OutputEngineTest, AJobLeavesOneTimingLineAStageThatTheFirstTakeEmpties) {
    RipController* c = printable();
    ASSERT_EQ(save(c, roots.filePath("timed.prn")), "");
    finished(c);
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

TEST_F(OutputEngineTest, DestroyingTheControllerCancelsARunningJob) {
    environment.set("VESK_ENGINE_OUTPUT_DELAY_MS", QByteArray("10000"));
    RipController* c = printable();
    const QString folder = roots.filePath("cancelled");
    QDir().mkpath(folder);
    ASSERT_EQ(save(c, folder + "/a.prn"), "");
    EXPECT_TRUE(engine().controllerIsBusy(c));
    EXPECT_EQ(engine().controllerPrintProgressPercent(c), 0);
    QElapsedTimer timer;
    timer.start();
    engine().controllerDestroy(c);
    controllers.clear();
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(OutputEngineTest, MaintenanceReachesThePrinterQueue) {
    test::IppPrinter* printer = ippPrinter();
    if (printer == nullptr) {
        GTEST_SKIP() << "needs an IPP printer";
    }
    RipController* c = printable(printer->uri().toStdString());
    EXPECT_EQ(engine().controllerMaintenanceActions(c), 7);
    std::size_t jobs = printer->jobs().size();

    EXPECT_EQ(takeText(engine().controllerRunMaintenance(c, QByteArray("nozzle_check").data())),
              "Sending printer maintenance...");
    EXPECT_EQ(finished(c), "Printer maintenance sent.");
    ASSERT_TRUE(printer->waitFor(++jobs));
    const engine::prn::StreamSummary check = summaryOf(printer->jobs().back());
    EXPECT_EQ(check.pages, 1);
    EXPECT_EQ(check.header.dpiX, 720);
    ASSERT_EQ(check.plates.size(), 2u);
    for (const engine::prn::PlateSummary& plate : check.plates) {
        for (const engine::prn::ChannelSummary& channel : plate.channels) {
            EXPECT_GT(channel.inkedDots, 0u) << channel.ink << ": every nozzle draws";
        }
    }

    EXPECT_EQ(takeText(engine().controllerRunMaintenance(c, QByteArray("head_cleaning").data())),
              "Sending printer maintenance...");
    EXPECT_EQ(finished(c), "Printer maintenance sent.");
    ASSERT_TRUE(printer->waitFor(++jobs));
    const engine::prn::StreamSummary cleaning = summaryOf(printer->jobs().back());
    EXPECT_EQ(cleaning.pages, 0);
    EXPECT_EQ(cleaning.commands, std::vector<std::string>{"head_cleaning"});

    EXPECT_EQ(takeText(engine().controllerRunMaintenance(c, QByteArray("polish").data())),
              "error: This printer does not offer the maintenance action \"polish\".");
    edit(c, [](PageSettings& s) {
        s.printerDriver = "vesk-film-a3-tcp";
        s.resolution = "720x1440";
    });
    EXPECT_EQ(engine().controllerMaintenanceActions(c), 0);
}

TEST_F(OutputEngineTest, CleaningSettingsAreKeptPerPrinterAndTheWhiteAreaTriggersACleaning) {
    test::TcpListener listener;
    const std::string queue = "tcp://127.0.0.1:" + std::to_string(listener.port());
    RipController* c = printable(queue);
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
    EXPECT_FALSE(engine().controllerCheckTimedMaintenance(c)) << "nothing printed yet";

    ASSERT_EQ(print(c), "");
    finished(c);
    ASSERT_TRUE(engine().controllerCheckTimedMaintenance(c)) << "more than 1 mm² of white";
    EXPECT_EQ(finished(c), "Automatic head cleaning sent.");
    ASSERT_TRUE(listener.waitFor(2));
    EXPECT_EQ(summaryOf(listener.streams()[1]).commands, std::vector<std::string>{"head_cleaning"});
    EXPECT_FALSE(engine().controllerCheckTimedMaintenance(c)) << "the cleaning reset the area";

    // Another printer starts from nothing; the first keeps its values for the next controller.
    edit(c, [](PageSettings& s) { s.printerQueue = "tcp://127.0.0.1:9"; });
    EXPECT_EQ(engine().controllerTimedCleaningHours(c), 0);
    RipController* next = printable(queue);
    EXPECT_EQ(engine().controllerTimedCleaningHours(next), 12.5);
}

}  // namespace
