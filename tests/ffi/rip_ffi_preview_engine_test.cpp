// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Soft proofs and the drop-size fine scan through the wrapper against the built stand-in engine.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <QFile>
#include <QImage>
#include <QPainter>

#include "built_engine_test.h"
#include "core/errors.h"
#include "records/print_settings.h"

using namespace vesk;

namespace {

// With a 10-pixel border on a 100 by 50 image, the default artwork is opaque from column 10 to 89
// and from row 10 to 39. The pixel positions in the tests follow from these three values.
constexpr int kWidth = 100;
constexpr int kHeight = 50;
constexpr int kBorder = 10;
// The preset types that the typed preset calls take as their first argument.
constexpr int kPrinter = 0;
constexpr int kInk = 1;

// Each test begins with a ready controller, a selected printer and ink, and a new project without
// pages. A test usually imports artwork() first, then calls apply(), then reads a plane through
// plane() or render(). The last two differ in that plane() counts a failed render as a test
// failure, while render() hands the outcome back for a test that expects one.
class PreviewEngineTest : public test::BuiltEngineTest {
protected:
    void SetUp() override {
        initialize();
        createReady();
        // A printer of the catalogue and its first ink, whose calibration names the engine's
        // built-in CMYK profile.
        const QString printer = createTcpPrinter();
        // The printer comes first because the inks are listed for a given printer reference.
        wrapper->selectTypedPreset(kPrinter, printer);
        const auto inks = wrapper->getTypedPresets(kInk, printer);
        ASSERT_FALSE(inks.isEmpty());
        wrapper->selectTypedPreset(kInk, inks[0].ref);
        // Kept from the selected ink so that later tests can tell whether a refused profile has
        // displaced it.
        inkProfile = wrapper->getSettings().cmykProfilePath;
        ASSERT_TRUE(inkProfile.endsWith("/icc/vesk-film-cmyk.icc")) << inkProfile.toStdString();
        ASSERT_EQ(wrapper->newProject(), "");
    }

    // An opaque red rectangle inside a transparent border, `left` pixels wide on the left.
    QString artwork(const QString& name, int left = kBorder, QSize size = {kWidth, kHeight}) {
        // A new QImage has undefined contents, so it is filled before painting; the border would
        // otherwise hold arbitrary alpha.
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // The rectangle is filled without antialiasing, so alpha steps straight from 0 to 255 at
        // its edges and tests can check single columns. With left = 40 the width is 100 - 40 - 10
        // = 50, which covers columns 40 to 89.
        painter.fillRect(
            QRect(left, kBorder, size.width() - left - kBorder, size.height() - 2 * kBorder),
            QColor(200, 40, 40));
        // Painting has to be finished before the image is saved.
        painter.end();
        QString path = roots.path() + "/" + name;
        // EXPECT rather than ASSERT, since a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // Half a millimetre a pixel on the sheet and a choke of three pixels, through the ink's
    // profile.
    void apply(const std::function<void(records::PrintSettings&)>& edit = {}) {
        // Starts from the settings the wrapper reports, so the calibration profile chosen in SetUp
        // stays in place unless an edit changes it.
        records::PrintSettings settings = wrapper->getSettings();
        settings.imageWidthMM = kWidth / 2.0;
        settings.imageHeightMM = kHeight / 2.0;
        settings.whiteChokeMM = 1.5;
        if (edit) {
            // The edit runs after the defaults above, so a test can override them, for instance
            // with a choke of 2.0 instead of 1.5.
            edit(settings);
        }
        // A fatal failure here leaves only apply(); the calling test carries on. A refused profile
        // path does not come back as false but is thrown.
        ASSERT_TRUE(wrapper->applySettings(settings));
    }

    std::shared_ptr<test::Outcome<records::PreviewResult>> render(const char* plane) {
        return await(wrapper->generatePreview(QString::fromLatin1(plane)));
    }

    // The plane as an image; a null image when it failed.
    QImage plane(const char* name) {
        // The outcome owns the pixel bytes and must stay alive until the copy below has been made.
        const auto outcome = render(name);
        EXPECT_FALSE(outcome->error) << outcome->errorText().toStdString();
        if (outcome->error || !outcome->value) {
            return {};
        }
        const records::PreviewResult& result = *outcome->value;
        // Widening the width first makes the whole product 64-bit. For the default artwork it is
        // 100 * 50 * 4 = 20000 bytes, with no padding between rows.
        EXPECT_EQ(result.pixels.size(), qsizetype{result.width} * result.height * 4);
        // This QImage constructor only borrows the buffer. The deep copy gives the returned image
        // its own memory, because the outcome is released when the function returns.
        return QImage(reinterpret_cast<const uchar*>(result.pixels.constData()), result.width,
                      result.height, result.width * 4, QImage::Format_RGBA8888)
            .copy();
    }

    // Gives a whole row of alpha values, so one comparison covers both edges and everything
    // between them.
    static std::vector<int> alphaRow(const QImage& image, int y) {
        std::vector<int> alphas;
        alphas.reserve(image.width());
        for (int x = 0; x < image.width(); ++x) {
            alphas.push_back(image.pixelColor(x, y).alpha());
        }
        return alphas;
    }

    QString inkProfile;
};

TEST_F(PreviewEngineTest, APngPageGivesARgbaColourPlaneThatKeepsItsTransparency) {
    ASSERT_EQ(wrapper->importFile(artwork("poster.png")), "");
    apply();
    const QImage colour = plane("color");
    ASSERT_EQ(colour.size(), QSize(kWidth, kHeight));
    // Points in the border on all four sides. Three lie right beside the artwork, at (9,25),
    // (50,9) and (90,25), so growth by a single pixel would show; the last is on the bottom row.
    for (const QPoint border : {QPoint(0, 0), QPoint(kBorder - 1, 25), QPoint(50, kBorder - 1),
                                QPoint(kWidth - kBorder, 25), QPoint(50, kHeight - 1)}) {
        EXPECT_EQ(colour.pixelColor(border).alpha(), 0) << border.x() << "," << border.y();
    }
    const QColor inside = colour.pixelColor(50, 25);
    EXPECT_EQ(inside.alpha(), 255);
    // Proofed through the film's inks, still plainly red.
    EXPECT_GT(inside.red(), 120);
    // The bounds are wide because the source colour (200, 40, 40) is shifted by the conversion
    // through the profile.
    EXPECT_LT(inside.green(), 110);
    EXPECT_LT(inside.blue(), 110);
}

TEST_F(PreviewEngineTest, TheWhitePlateIsChokedByItsDistanceAndDrawnInItsTint) {
    ASSERT_EQ(wrapper->importFile(artwork("poster.png")), "");
    apply();
    const QImage white = plane("white");
    ASSERT_EQ(white.size(), QSize(kWidth, kHeight));
    // 1.5 mm at 0.5 mm a pixel: the plate starts 3 pixels inside the artwork on every side.
    std::vector<int> expected(kWidth, 0);
    // Columns 13 to 86 are opaque: the range starts at 10 + 3 and stops before 100 - 10 - 3 = 87.
    std::fill(expected.begin() + kBorder + 3, expected.end() - kBorder - 3, 255);
    EXPECT_EQ(alphaRow(white, 25), expected);
    for (int y = 0; y < kHeight; ++y) {
        // The same rule vertically gives rows 13 to 36.
        const bool covered = y >= kBorder + 3 && y < kHeight - kBorder - 3;
        EXPECT_EQ(white.pixelColor(50, y).alpha(), covered ? 255 : 0) << y;
    }
    // rgb() carries the alpha in its top byte, so the mask leaves just the tint to compare.
    EXPECT_EQ(white.pixelColor(50, 25).rgb() & 0xffffff, 0x607da0u);
}

TEST_F(PreviewEngineTest, ChangingTheWhiteChokeChangesOnlyTheWhitePlane) {
    ASSERT_EQ(wrapper->importFile(artwork("poster.png")), "");
    apply();
    const QImage colourBefore = plane("color");
    const QImage whiteBefore = plane("white");
    // 2.0 mm at 0.5 mm a pixel is a choke of four pixels, so the left edge of the plate moves from
    // column 13 to column 14. The two pixel checks at the end of the test sit on either side of
    // that new edge.
    apply([](records::PrintSettings& s) { s.whiteChokeMM = 2.0; });
    EXPECT_EQ(plane("color"), colourBefore);
    const QImage whiteAfter = plane("white");
    EXPECT_NE(whiteAfter, whiteBefore);
    EXPECT_EQ(whiteAfter.pixelColor(kBorder + 3, 25).alpha(), 0);
    EXPECT_EQ(whiteAfter.pixelColor(kBorder + 4, 25).alpha(), 255);
}

TEST_F(PreviewEngineTest, TheEffectiveMirrorIsAppliedAndLargeArtworkIsScaledDown) {
    // The left border is 40 pixels and the right one 10. With equal borders the mirrored artwork
    // would look the same and the test could not fail.
    ASSERT_EQ(wrapper->importFile(artwork("wide.png", 40)), "");
    apply([](records::PrintSettings& s) { s.imageMirrorHorizontal = true; });
    const QImage mirrored = plane("color");
    // Opaque from 40 to 89 on the artwork, from 10 to 59 in the proof.
    EXPECT_EQ(mirrored.pixelColor(kBorder - 1, 25).alpha(), 0);
    // Mirroring maps column x to 99 - x, so the artwork's last opaque column, 89, lands on 10 and
    // its first, 40, lands on 59, which is kWidth - 41.
    EXPECT_EQ(mirrored.pixelColor(kBorder, 25).alpha(), 255);
    EXPECT_EQ(mirrored.pixelColor(kWidth - 41, 25).alpha(), 255);
    EXPECT_EQ(mirrored.pixelColor(kWidth - 40, 25).alpha(), 0);

    ASSERT_EQ(wrapper->importFile(artwork("large.png", kBorder, {3000, 1000})), "");
    apply();
    // The longer side is reduced to 2048 and the other follows in proportion: 1000 * 2048 / 3000
    // is 682.67, which comes out as 683.
    EXPECT_EQ(plane("white").size(), QSize(2048, 683));
}

// A profile that is no CMYK output profile is refused as it is chosen, and the proof goes on
// through the one chosen before; the one in use is the engine's own result. Without any, only
// the colour plane fails.
TEST_F(PreviewEngineTest, AnOutputProfileThatIsNotCmykIsRefusedWhenChosen) {
    ASSERT_EQ(wrapper->importFile(artwork("poster.png")), "");
    const QString rgb = roots.path() + "/display.icc";
    // A well-formed profile with the wrong colour space, so this case is refused for what the
    // profile describes and not for being unreadable.
    cmsHPROFILE display = cmsCreate_sRGBProfile();
    ASSERT_TRUE(cmsSaveProfileToFile(display, rgb.toUtf8().constData()));
    cmsCloseProfile(display);
    const QString garbage = roots.path() + "/broken.icc";
    QFile broken(garbage);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a profile");
    // Closing writes out the buffered bytes before the engine opens the file.
    broken.close();
    const QString missing = roots.path() + "/missing.icc";
    const struct {
        QString path;
        QString refusal;
    } refused[] = {
        {rgb, "The file is not a readable CMY or CMYK ICC profile: " + rgb},
        {garbage, "The file is not a readable CMY or CMYK ICC profile: " + garbage},
        {missing, "The ICC profile does not exist: " + missing},
    };
    for (const auto& [profile, refusal] : refused) {
        records::PrintSettings settings = wrapper->getSettings();
        settings.cmykProfilePath = profile;
        // The refusal must arrive as an exception from applySettings itself; returning normally is
        // recorded as a failure.
        try {
            wrapper->applySettings(settings);
            ADD_FAILURE() << "taken: " << profile.toStdString();
        } catch (const core::FfiException& error) {
            EXPECT_EQ(error.message(),
                      "Invalid print settings: \"cmykProfilePath\" names no usable ICC profile: " +
                          refusal);
        }
        // A refused call leaves the previous profile in effect, and the render after it shows that
        // the proof still works with it.
        EXPECT_EQ(wrapper->getSettings().effectiveCmykProfilePath, inkProfile);
        EXPECT_FALSE(plane("color").isNull()) << profile.toStdString();
    }
    // Named as the one in use, it is not: the engine decides that.
    apply([&](records::PrintSettings& s) { s.effectiveCmykProfilePath = garbage; });
    EXPECT_EQ(wrapper->getSettings().effectiveCmykProfilePath, inkProfile);
    EXPECT_FALSE(plane("color").isNull());

    // Clearing the path is accepted by applySettings, so the absence of a profile only shows once
    // the colour plane is rendered.
    apply([](records::PrintSettings& s) { s.cmykProfilePath.clear(); });
    // Uses render(), since plane() would report the expected error as a failure.
    EXPECT_EQ(render("color")->errorText(), "FfiException: Native soft-proof rendering failed.");
    EXPECT_FALSE(plane("white").isNull());
}

TEST_F(PreviewEngineTest, WithoutAPageThereIsNothingToShow) {
    apply();
    const auto outcome = render("color");
    // Must hold before the value is read below: a project without a page gives an empty result,
    // not an error.
    ASSERT_FALSE(outcome->error) << outcome->errorText().toStdString();
    EXPECT_TRUE(outcome->value->isEmpty());
}

TEST_F(PreviewEngineTest, AnExportedFineScanIsAFileThatImportsAsExactlyOnePage) {
    apply([](records::PrintSettings& s) { s.resolution = "720x720"; });
    const records::NativeDropSizeFineScanOptions options = wrapper->dropSizeFineScanOptions();
    // The inks the channels are mapped to, each once.
    EXPECT_EQ(options.channels, (QStringList{"C", "M", "Y", "K", "W"}));
    EXPECT_EQ(options.dropSize1, 3.5);
    EXPECT_EQ(options.dropSize2, 7.0);
    EXPECT_EQ(options.dropSize3, 14.0);
    EXPECT_EQ(options.dropModeCode, 2);
    EXPECT_TRUE(options.available);
    EXPECT_TRUE(options.counterpartSelectable);
    EXPECT_EQ(options.counterpartMask, 3);

    // Export failures come back as text beginning with "error:" instead of being thrown, which is
    // why the successful call below is checked by that prefix.
    EXPECT_EQ(wrapper->exportDropSizeFineScanAndImport({"", "Q", 0, 1.0}),
              "error: Unknown ink channel for the fine scan: \"Q\".");
    const QString path = wrapper->exportDropSizeFineScanAndImport({"", "K", 2, 0.6});
    ASSERT_FALSE(path.startsWith("error:")) << path.toStdString();
    // The request left its first field empty, and the engine chose a place under the cache
    // directory.
    EXPECT_TRUE(path.startsWith(cache + "/")) << path.toStdString();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(wrapper->getJobs().isEmpty()) << "the engine leaves the import to the caller";
    // The job list is empty before this import and holds one job after it, so the page comes from
    // this call and not from the export.
    EXPECT_EQ(wrapper->importFile(path), "");
    EXPECT_EQ(wrapper->getJobs().size(), 1);
}

}  // namespace
