// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The page and artwork sizes the built stand-in engine reports for a page: a new page takes the
// selected printer's default page and its artwork at the artwork's own resolution, fitted to the
// page; a project whose file left them 0 gets them when it is opened.
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include "engine_settings_edit.h"
#include "preset_engine_fixture.h"
#include "synthetic_files.h"

using namespace vesk;
using engine::PageSettings;
using test::kPrinterKind;

namespace {

constexpr double kMM = 0.05;
// The network printer's driver: a page of 330 × 480 mm, at most 335 mm wide.
constexpr double kPageWidthMM = 330;
constexpr double kPageHeightMM = 480;

struct Rect {
    double x, y, width, height;
};

class ArtworkSizesEngineTest : public test::PresetEngineTest {
protected:
    RipController* withPrinter() {
        RipController* c = started();
        EXPECT_TRUE(select(c, kPrinterKind, createdPrinter(c)));
        return c;
    }

    PageSettings settings(RipController* c) {
        RipPrintSettings block{};
        engine().controllerGetSettings(c, &block);
        PageSettings s = engine::readPageSettings(block);
        test::forEachText(block, [&](char*& text) { engine().freeString(text); });
        return s;
    }

    QString import(RipController* c, const QString& file) {
        return takeText(engine().controllerImportFile(c, file.toUtf8().data()));
    }

    // Polls a document load to its end; "" when it succeeded.
    QString loaded(RipController* c, char* started) {
        EXPECT_EQ(takeText(started), "");
        char* text = nullptr;
        EXPECT_TRUE(eventually(
            [&] { return (text = engine().controllerPollDocumentLoad(c)) != nullptr; }, 20000));
        return takeText(text);
    }

    QString path(const char* name) const { return roots.filePath(QString::fromUtf8(name)); }
};

void expectPage(const PageSettings& s, double width, double height, const std::string& what) {
    EXPECT_NEAR(s.pageWidthMM, width, kMM) << what;
    EXPECT_NEAR(s.pageHeightMM, height, kMM) << what;
}

void expectArtwork(const PageSettings& s, Rect rect, double ratio, const std::string& what) {
    EXPECT_NEAR(s.imageXMM, rect.x, kMM) << what;
    EXPECT_NEAR(s.imageYMM, rect.y, kMM) << what;
    EXPECT_NEAR(s.imageWidthMM, rect.width, kMM) << what;
    EXPECT_NEAR(s.imageHeightMM, rect.height, kMM) << what;
    EXPECT_NEAR(s.imageSourceAspectRatio, ratio, 1e-9) << what;
}

// A 600 × 400 px picture as Qt writes it, at `dpi` (Qt always stores one).
void writePicture(const QString& file, const char* format, double dpi, int width = 600,
                  int height = 400) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::green);
    image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    QImageWriter writer(file, format);
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
}

// A JPEG whose JFIF header gives the pixels' aspect only (unit 0), as many cameras write it.
void writeJpegWithoutResolution(const QString& file) {
    writePicture(file, "jpeg", 72);
    QFile jpeg(file);
    ASSERT_TRUE(jpeg.open(QIODevice::ReadWrite));
    QByteArray bytes = jpeg.readAll();
    // SOI, then APP0 "JFIF\0", version, and the unit.
    ASSERT_EQ(bytes.mid(6, 5), QByteArray("JFIF\0", 5));
    bytes[13] = 0;
    jpeg.seek(0);
    jpeg.write(bytes);
}

TEST_F(ArtworkSizesEngineTest, AnImportedPictureLaysOutAtItsOwnResolutionOnThePrintersPage) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> write;
        Rect artwork;
        double ratio;
    };
    const Case cases[] = {
        {"png without pHYs (300 dpi)",
         [](const QString& f) { test::writeFlatPng(f.toStdString(), 600, 400); },
         {0, 0, 50.8, 33.867},
         1.5},
        {"png at 150 dpi",
         [](const QString& f) { writePicture(f, "png", 150); },
         {0, 0, 101.6, 67.733},
         1.5},
        {"jpeg at 72 dpi",
         [](const QString& f) { writePicture(f, "jpeg", 72); },
         {0, 0, 211.667, 141.111},
         1.5},
        {"jpeg without a resolution (300 dpi)",
         writeJpegWithoutResolution,
         {0, 0, 50.8, 33.867},
         1.5},
        // Stored on its side: upright it is 400 × 600 px.
        {"jpeg turned a quarter",
         [](const QString& f) {
             writePicture(f, "jpeg", 150);
             test::tagJpegOrientation(f.toStdString(), 6);
         },
         {0, 0, 67.733, 101.6},
         400.0 / 600.0},
        // 508 × 338.7 mm at 300 dpi: fitted to the page's width, keeping its ratio.
        {"larger than the page",
         [](const QString& f) { test::writeFlatPng(f.toStdString(), 6000, 4000); },
         {0, 0, 330, 220},
         1.5},
        // 2540 mm tall at 150 dpi: fitted to the page's height.
        {"taller than the page",
         [](const QString& f) { writePicture(f, "png", 150, 300, 15000); },
         {0, 0, 9.6, 480},
         300.0 / 15000.0},
    };
    RipController* c = withPrinter();
    int index = 0;
    for (const Case& one : cases) {
        const QString file = roots.filePath(QStringLiteral("art-%1").arg(index++));
        one.write(file);
        ASSERT_EQ(import(c, file), "") << one.name;
        const PageSettings s = settings(c);
        expectPage(s, kPageWidthMM, kPageHeightMM, one.name);
        expectArtwork(s, one.artwork, one.ratio, one.name);
    }
}

TEST_F(ArtworkSizesEngineTest, EachPdfPageLaysOutAtThePdfPagesSize) {
    RipController* c = withPrinter();
    const QString pdf = path("pages.pdf");
    test::writePdf(pdf.toStdString(), 2, 200, 100);
    ASSERT_EQ(loaded(c, engine().controllerBeginPdfImport(c, pdf.toUtf8().data())), "");
    ASSERT_EQ(engine().controllerJobCount(c), 2);
    for (int page : {0, 1}) {
        engine().controllerActivateJob(c, page);
        const PageSettings s = settings(c);
        const std::string what = "page " + std::to_string(page);
        expectPage(s, kPageWidthMM, kPageHeightMM, what);
        // 200 × 100 pt, rendered at 300 dpi to 833 × 417 px.
        expectArtwork(s, {0, 0, 70.556, 35.278}, 833.0 / 417.0, what);
    }
}

TEST_F(ArtworkSizesEngineTest, AnotherPrinterGivesNewPagesItsPageAndLeavesExistingOnesAlone) {
    RipController* c = withPrinter();
    const QString art = path("art.png");
    test::writeFlatPng(art.toStdString(), 600, 400);
    ASSERT_EQ(import(c, art), "");

    // A printer of the same driver with a default page of its own, wider than the widest.
    const QString wide = createdPrinter(c);
    {
        test::EditedDraft draft(engine());
        loadDraft(c, draft, kPrinterKind, wide.toUtf8());
        ASSERT_TRUE(draft.loaded) << draft.error.toStdString();
        draft.block.defaultPageWidthMm = 400;
        draft.block.defaultPageHeightMm = 600;
        const auto [saved, why] = save(c, draft, false);
        ASSERT_TRUE(saved) << why.toStdString();
    }
    ASSERT_TRUE(select(c, kPrinterKind, wide));
    expectPage(settings(c), kPageWidthMM, kPageHeightMM, "the page imported before");

    ASSERT_EQ(import(c, art), "");
    expectPage(settings(c), 335, 600, "a page imported after");
    engine().controllerActivateJob(c, 0);
    expectPage(settings(c), kPageWidthMM, kPageHeightMM, "the first page, once more");
}

TEST_F(ArtworkSizesEngineTest, AProjectSavedWithoutSizesGetsThemWhenOpenedAndSizedPagesKeepTheirs) {
    RipController* c = withPrinter();
    const QString art = path("art.png");
    test::writeFlatPng(art.toStdString(), 600, 400);
    // The first page as older files have it; the second laid out by the operator.
    ASSERT_EQ(import(c, art), "");
    ASSERT_EQ(test::editSettings(engine(), c,
                                 [](PageSettings& s) {
                                     s.pageWidthMM = s.pageHeightMM = 0;
                                     s.imageWidthMM = s.imageHeightMM = 0;
                                     s.imageSourceAspectRatio = 1.0;
                                 }),
              "");
    ASSERT_EQ(import(c, art), "");
    ASSERT_EQ(test::editSettings(engine(), c,
                                 [](PageSettings& s) {
                                     s.pageWidthMM = 200;
                                     s.pageHeightMM = 250;
                                     s.imageXMM = 10;
                                     s.imageYMM = 20;
                                     s.imageWidthMM = 30;
                                     s.imageHeightMM = 40;
                                 }),
              "");
    const QString project = path("old.vesk");
    ASSERT_EQ(takeText(engine().projectSaveAs(c, project.toUtf8().data())), "");

    RipController* reopened = withPrinter();
    ASSERT_EQ(loaded(reopened, engine().projectBeginOpen(reopened, project.toUtf8().data())), "");
    ASSERT_EQ(engine().controllerJobCount(reopened), 2);
    EXPECT_FALSE(engine().projectIsDirty(reopened));
    engine().controllerActivateJob(reopened, 0);
    expectPage(settings(reopened), kPageWidthMM, kPageHeightMM, "the page without sizes");
    expectArtwork(settings(reopened), {0, 0, 50.8, 33.867}, 1.5, "the page without sizes");
    engine().controllerActivateJob(reopened, 1);
    expectPage(settings(reopened), 200, 250, "the laid-out page");
    expectArtwork(settings(reopened), {10, 20, 30, 40}, 1.5, "the laid-out page");
}

TEST_F(ArtworkSizesEngineTest, ANewPageKeepsTheTurnOfTheCurrentPageAtItsOwnAspect) {
    struct Case {
        const char* name;
        int width, height;  // px, at 300 dpi
        Rect artwork;       // as placed, turned a quarter
    };
    const Case cases[] = {
        {"a landscape photo", 1600, 1000, {0, 0, 84.667, 135.467}},
        // 338.7 × 508 mm turned: fitted to the page's height, keeping the turned ratio.
        {"larger than the page", 6000, 4000, {0, 0, 320, 480}},
    };
    RipController* c = withPrinter();
    const QString first = path("first.png");
    test::writeFlatPng(first.toStdString(), 600, 400);
    for (const Case& one : cases) {
        ASSERT_EQ(import(c, first), "") << one.name;
        ASSERT_EQ(test::editSettings(engine(), c,
                                     [](PageSettings& s) {
                                         s.imageRotationDegrees = 90;
                                         std::swap(s.imageWidthMM, s.imageHeightMM);
                                     }),
                  "")
            << one.name;
        const QString file = path(one.name);
        test::writeFlatPng(file.toStdString(), one.width, one.height);
        ASSERT_EQ(import(c, file), "") << one.name;
        const PageSettings s = settings(c);
        EXPECT_EQ(s.imageRotationDegrees, 90) << one.name;
        expectArtwork(s, one.artwork, double(one.width) / one.height, one.name);
    }
}

TEST_F(ArtworkSizesEngineTest, TheFineScanChartLaysOutAsItWasDrawn) {
    RipController* c = withPrinter();
    const QString art = path("art.png");
    test::writeFlatPng(art.toStdString(), 600, 400);
    ASSERT_EQ(import(c, art), "");
    // The current page turned, mirrored by its layer order and repeated.
    ASSERT_EQ(test::editSettings(engine(), c,
                                 [](PageSettings& s) {
                                     s.resolution = "720x720";
                                     s.imageRotationDegrees = 90;
                                     std::swap(s.imageWidthMM, s.imageHeightMM);
                                     s.imageMirrorHorizontal = true;
                                     s.printContentMode = "WhiteAndColor";
                                     s.autoMirrorByLayerOrder = true;
                                     s.layerOrder = "WhiteOverColor";
                                     s.layoutRepeatMode = "array";
                                     s.layoutArrayColumns = 2;
                                     s.layoutArrayRows = 2;
                                 }),
              "");
    ASSERT_TRUE(settings(c).effectiveMirrorHorizontal);
    QByteArray channel("C");
    RipDropSizeFineScanRequest request{nullptr, channel.data(), 2, 1.0};
    const QString chart = takeText(engine().controllerExportDropSizeFineScanAndImport(c, &request));
    ASSERT_FALSE(chart.startsWith("error")) << chart.toStdString();
    ASSERT_EQ(import(c, chart), "");

    const PageSettings s = settings(c);
    EXPECT_EQ(s.imageRotationDegrees, 0);
    EXPECT_FALSE(s.imageMirrorHorizontal);
    EXPECT_FALSE(s.effectiveMirrorHorizontal);
    EXPECT_EQ(s.layoutRepeatMode, "single");
    EXPECT_EQ(s.layoutArrayColumns, 1);
    EXPECT_EQ(s.layoutArrayRows, 1);
    const QImage drawn = QImageReader(chart).read();
    ASSERT_FALSE(drawn.isNull());
    const double mmPerPx = 1000.0 / drawn.dotsPerMeterX();
    EXPECT_NEAR(mmPerPx * 100, 10, 0.01) << "a patch of 100 px is written to print 10 mm";
    expectArtwork(s, {0, 0, drawn.width() * mmPerPx, drawn.height() * mmPerPx},
                  double(drawn.width()) / drawn.height(), "the chart");
}

}  // namespace
