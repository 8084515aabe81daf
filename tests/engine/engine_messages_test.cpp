// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// What the built stand-in engine says when an import or a print cannot go ahead: the operator
// reads what happened, not a neighbouring failure's words.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include "engine_settings_edit.h"
#include "l10n/app_strings.h"
#include "preset_engine_fixture.h"
#include "print_targets.h"

using namespace vesk;
using test::kInkKind;
using test::kPrinterKind;
using test::kQualityKind;

namespace {

// A PNG whose first IDAT chunk carries a checksum that does not match its data.
void writePngWithBadChecksum(const QString& file) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::cyan);
    ASSERT_TRUE(image.save(file, "PNG"));
    QFile png(file);
    ASSERT_TRUE(png.open(QIODevice::ReadWrite));
    QByteArray bytes = png.readAll();
    // A PNG chunk is a four-byte length, a four-byte type, the data and a four-byte checksum, so
    // the place of the type gives the place of all the rest.
    const qsizetype type = bytes.indexOf("IDAT");
    // An absent type is -1 and fails here; a found one has the four length bytes, read next, in
    // front of it.
    ASSERT_GT(type, 4);
    // The length is stored highest byte first. Each byte becomes unsigned before it is shifted,
    // since a negative char would spread its sign bits over the others.
    const auto length = static_cast<quint32>(
        static_cast<uchar>(bytes[type - 4]) << 24 | static_cast<uchar>(bytes[type - 3]) << 16 |
        static_cast<uchar>(bytes[type - 2]) << 8 | static_cast<uchar>(bytes[type - 1]));
    // The checksum starts after the type's four bytes and the data: with a length of 100, at type
    // + 104. XOR with a nonzero value changes the byte whatever it was.
    bytes[type + 4 + length] = static_cast<char>(bytes[type + 4 + length] ^ 0x5A);
    // Reading left the position at the end, where the write would append a second copy; from the
    // start it replaces the same number of bytes.
    png.seek(0);
    png.write(bytes);
}

// A picture whose stored resolution makes it absurdly wide and all but flat: one pixel a metre
// across, two billion down.
void writePictureWithAbsurdResolution(const QString& file) {
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::green);
    // At these values 600 pixels across make 600 m, and 400 pixels down, at the largest signed
    // 32-bit value, make about 0.0002 mm.
    image.setDotsPerMeterX(1);
    image.setDotsPerMeterY(2147483647);
    QImageWriter writer(file, "png");
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
}

class EngineMessagesTest : public test::PresetEngineTest {};

TEST_F(EngineMessagesTest, ImportsAndPrintsThatCannotGoAheadSayWhatHappened) {
    RipController* c = started();
    ASSERT_TRUE(select(c, kPrinterKind, createdPrinter(c)));
    ASSERT_TRUE(select(c, kInkKind, "system:vesk-film-ink"));
    ASSERT_TRUE(select(c, kQualityKind, "system:tcp-draft"));
    // The temporary UTF-8 bytes live until the call has returned, so the raw pointer holds just
    // long enough. An empty answer means the file was imported.
    const auto import = [&](const QString& file) {
        return takeText(engine().controllerImportFile(c, file.toUtf8().data()));
    };
    const QString folder = roots.filePath("files");
    // The folder's name ends in .png, so its refusal has to come from what the path is. mkpath
    // also makes the parent that the files below go into.
    ASSERT_TRUE(QDir().mkpath(folder + "/a folder.png"));
    // The device never runs out of bytes: an engine that read it to the end would not come back.
    ASSERT_TRUE(QFile::link("/dev/zero", folder + "/zero.png"));
    // An ordinary open for reading blocks until a writer comes, and none does here, so the kind
    // has to be known before such an open.
    ASSERT_EQ(::mkfifo((folder + "/pipe.png").toUtf8().constData(), 0600), 0);
    writePngWithBadChecksum(folder + "/damaged.png");
    writePictureWithAbsurdResolution(folder + "/flat.png");

    struct Case {
        const char* name;
        std::function<QString()> run;
        QString expected;
    };
    // The cases share one controller and run in this order. Only the last import is taken, which
    // the job count after the loop relies on.
    const Case cases[] = {
        {"missing", [&] { return import(folder + "/absent.png"); },
         "error: The file does not exist: " + folder + "/absent.png"},
        {"folder", [&] { return import(folder + "/a folder.png"); },
         "error: The path is a folder, not a file: " + folder + "/a folder.png"},
        {"device behind a link", [&] { return import(folder + "/zero.png"); },
         "error: The path is a device, not a file: " + folder + "/zero.png"},
        {"pipe", [&] { return import(folder + "/pipe.png"); },
         "error: The path is a pipe, not a file: " + folder + "/pipe.png"},
        {"folder as a PDF",
         [&] {
             return takeText(
                 engine().controllerBeginPdfImport(c, (folder + "/a folder.png").toUtf8().data()));
         },
         "error: The path is a folder, not a file: " + folder + "/a folder.png"},
        {"damaged PNG", [&] { return import(folder + "/damaged.png"); },
         "error: The image is damaged: the checksum of its IDAT chunk does not match: damaged.png"},
        // Such a resolution is no resolution: the picture lays out at the default one, 300 dpi,
        // where it was all but flat and failed to print as "too small".
        {"absurd resolution",
         [&] {
             // A refusal is returned in place of the size, so that a mismatch shows its reason.
             const QString imported = import(folder + "/flat.png");
             if (!imported.isEmpty()) {
                 return imported;
             }
             RipPrintSettings block{};
             // The block comes back with texts that are returned through freeString once the
             // settings have been read; only numbers are used after that.
             engine().controllerGetSettings(c, &block);
             const engine::PageSettings laid = engine::readPageSettings(block);
             test::forEachText(block, [&](char*& text) { engine().freeString(text); });
             // 600 pixels at 300 dpi are 2 inches, so 50.8 mm; 400 pixels are 33.87 mm, written as
             // 33.9.
             return QStringLiteral("%1 x %2 mm")
                 .arg(laid.imageWidthMM, 0, 'f', 1)
                 .arg(laid.imageHeightMM, 0, 'f', 1);
         },
         "50.8 x 33.9 mm"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(each.run().toStdString(), each.expected.toStdString());
    }
    EXPECT_EQ(engine().controllerJobCount(c), 1) << "only the printable picture became a page";
}

// Where the engine reaches a situation the application has words for, it says it in the words
// the application looks for, so the operator reads it in the interface's language: the whole
// texts of a document load, and the phrases of a print's outcome.
TEST_F(EngineMessagesTest, TheEngineSpeaksTheWordsTheApplicationTranslates) {
    // Ten minutes hold a load open, so the second load and the replaced project meet one still
    // running, however slow the machine is.
    environment.set("VESK_ENGINE_DOCUMENT_LOAD_DELAY_MS", "600000");
    const int refusing = test::closedPort();
    RipController* c = started();
    ASSERT_TRUE(select(c, kPrinterKind, createdPrinter(c, {.tcpPort = refusing})));
    ASSERT_TRUE(select(c, kInkKind, "system:vesk-film-ink"));
    ASSERT_TRUE(select(c, kQualityKind, "system:tcp-draft"));
    const QString art = roots.filePath("art.png");
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(art));
    ASSERT_EQ(takeText(engine().controllerImportFile(c, art.toUtf8().data())), "");
    // A print goes on after its call has returned, so the status is read once the engine is no
    // longer busy. The wait uses EXPECT because ASSERT cannot leave a lambda that returns a value.
    const auto idle = [&] {
        EXPECT_TRUE(eventually([&] { return !engine().controllerIsBusy(c); }));
        return takeText(engine().controllerGetStatus(c));
    };
    const l10n::AppStrings de = l10n::AppStrings::fromLocale(l10n::AppLocale("de"));

    struct Case {
        const char* situation;
        std::function<QString()> run;
        QString engineText;
        QString german;
    };
    // The order matters: the first case leaves a load running, the second replaces the project
    // under it and polls until it ends, and the third then polls with nothing loading.
    const Case cases[] = {
        {"a second load while one runs",
         [&] {
             EXPECT_EQ(takeText(engine().controllerBeginPdfImport(c, art.toUtf8().data())), "");
             return takeText(engine().controllerBeginPdfImport(c, art.toUtf8().data()));
         },
         "error: A document is already loading.", de.documentLoadBusy()},
        {"the project replaced during a load",
         [&] {
             EXPECT_EQ(takeText(engine().projectNew(c, QByteArray("Next").data())), "");
             QString answer;
             // A null poll means that the load still runs. Any text, even an empty one, ends the
             // wait.
             EXPECT_TRUE(eventually([&] {
                 char* polled = engine().controllerPollDocumentLoad(c);
                 answer = polled == nullptr ? QString() : takeText(polled);
                 return polled != nullptr;
             }));
             return answer;
         },
         "error: Project changed while the document was loading.", de.documentLoadChanged()},
        {"a poll with no load", [&] { return takeText(engine().controllerPollDocumentLoad(c)); },
         "error: No document is loading.", de.documentLoadClosed()},
        {"a print file written",
         [&] {
             // The project was replaced in the second case, so the artwork is imported again to
             // give the print a page.
             EXPECT_EQ(takeText(engine().controllerImportFile(c, art.toUtf8().data())), "");
             const QByteArray file = roots.filePath("sent.prn").toUtf8();
             EXPECT_EQ(takeText(engine().controllerSavePrn(c, QByteArray(file).data())), "");
             return idle();
         },
         "Print job sent: sent.prn", de.printJobSent() + ": sent.prn"},
        {"a printer that takes no connection",
         [&] {
             // The empty answer says only that the print was begun; the failed connection shows in
             // the status afterwards.
             EXPECT_EQ(takeText(engine().controllerPrintPrn(c)), "");
             // Only what stands before the first " (" is compared, which leaves out any detail in
             // brackets.
             return idle().section(" (", 0, 0);
         },
         "error: Printer is offline or unavailable.", de.maintenancePrinterOffline()},
        {"a PDF import with no thread to load it on",
         [&] {
             // Threads fail for this one call only; the setting is removed before the answer is
             // returned.
             environment.set("VESK_ENGINE_THREAD_START", "fail");
             QString answer = takeText(engine().controllerBeginPdfImport(c, art.toUtf8().data()));
             environment.set("VESK_ENGINE_THREAD_START", std::nullopt);
             return answer;
         },
         "error: Unable to start PDF import.", de.importFailed()},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.situation);
        const QString said = each.run();
        EXPECT_EQ(said.toStdString(), each.engineText.toStdString());
        // The same answer is checked twice, so a changed wording in the engine and a lost
        // translation in the application fail separately.
        EXPECT_EQ(de.nativeStatus(said).toStdString(), each.german.toStdString());
    }
}

}  // namespace
