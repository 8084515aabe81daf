// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The soft proof against the print: one page's settings made into both jobs by the page-job
// builder and rendered both ways, the printed plates (before screening) brought to the proof's
// size and compared pixel by pixel.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <span>
#include <string>
#include <vector>
#include <vips/vips.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTemporaryDir>

#include "imaging/artwork_loader.h"
#include "imaging/plate_rules.h"
#include "imaging/white_choke.h"
#include "jobs/page_job_builder.h"
#include "output/render/page_renderer.h"
#include "output/render/worker_pool.h"
#include "output/stream/output_error.h"
#include "preview/soft_proof_imaging.h"
#include "project/project_limits.h"

using namespace vesk::engine;

namespace {

constexpr double kPageMM = 40.0;
constexpr double kCellXMM = 4.0;
constexpr double kCellYMM = 6.0;
constexpr double kCellMM = 30.0;
constexpr int kDpi = 360;
constexpr int kArtworkSide = 240;

// A plane at one size: an amount 0..255 a pixel, or CMYK amounts.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<double> values;  // width × height × channels
};

// The printed dots of the cell averaged over each proof pixel's footprint on the sheet.
Plane resampled(const std::vector<std::vector<std::uint8_t>>& channels, int pageWidth, int cellLeft,
                int cellTop, int cellWidth, int cellHeight, int width, int height) {
    Plane out{width, height, {}};
    out.values.assign(static_cast<std::size_t>(width) * height * channels.size(), 0.0);
    for (int y = 0; y < height; ++y) {
        const double top = static_cast<double>(y) * cellHeight / height;
        const double bottom = static_cast<double>(y + 1) * cellHeight / height;
        for (int x = 0; x < width; ++x) {
            const double left = static_cast<double>(x) * cellWidth / width;
            const double right = static_cast<double>(x + 1) * cellWidth / width;
            double weight = 0;
            std::vector<double> sum(channels.size(), 0.0);
            for (int dy = static_cast<int>(top); dy < static_cast<int>(std::ceil(bottom)); ++dy) {
                const double wy = std::min<double>(dy + 1, bottom) - std::max<double>(dy, top);
                for (int dx = static_cast<int>(left); dx < static_cast<int>(std::ceil(right));
                     ++dx) {
                    const double w =
                        wy * (std::min<double>(dx + 1, right) - std::max<double>(dx, left));
                    const std::size_t at = static_cast<std::size_t>(cellTop + dy) * pageWidth +
                                           static_cast<std::size_t>(cellLeft + dx);
                    for (std::size_t c = 0; c < channels.size(); ++c) {
                        sum[c] += w * channels[c][at];
                    }
                    weight += w;
                }
            }
            for (std::size_t c = 0; c < channels.size(); ++c) {
                out.values[(static_cast<std::size_t>(y) * width + x) * channels.size() + c] =
                    sum[c] / weight;
            }
        }
    }
    return out;
}

struct Settings {
    const char* what;
    const char* artwork;
    double chokeMM;
    bool removeBackground;
    const char* whiteMode;
    // Columns side by side; the middle one is compared, with a neighbour on either side.
    int columns = 1;
    const char* profile = VESK_BUILTIN_ICC;
};

class ProofPrintAgreementTest : public testing::Test {
protected:
    // Sharp edges: a diamond of two colours on transparency. A gradient: white to a dark blue,
    // opaque, so background removal takes the light end; the same as a CMYK JPEG.
    QString artwork(const std::string& kind) {
        QImage image(kArtworkSide, kArtworkSide, QImage::Format_ARGB32);
        if (kind == "diamond") {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            const double h = kArtworkSide / 2.0;
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(200, 40, 60));
            painter.drawPolygon(
                QPolygonF({{h, 4}, {kArtworkSide - 4.0, h}, {h, kArtworkSide - 4.0}, {4, h}}));
            painter.setBrush(QColor(250, 250, 245));
            painter.drawRect(QRectF(h - 30, h - 30, 60, 60));
        } else {
            for (int x = 0; x < kArtworkSide; ++x) {
                const double t = static_cast<double>(x) / (kArtworkSide - 1);
                const QColor colour(static_cast<int>(255 - 235 * t),
                                    static_cast<int>(255 - 200 * t),
                                    static_cast<int>(255 - 90 * t));
                for (int y = 0; y < kArtworkSide; ++y) {
                    image.setPixelColor(x, y, colour);
                }
            }
        }
        const QString file = folder.filePath(QString::fromStdString(kind) + ".png");
        EXPECT_TRUE(image.save(file));
        if (kind != "cmyk") {
            return file;
        }
        EXPECT_EQ(VIPS_INIT("proof_print_agreement_test"), 0);
        VipsImage* rgb = vips_image_new_from_file(file.toUtf8().constData(), nullptr);
        VipsImage* cmyk = nullptr;
        EXPECT_EQ(vips_colourspace(rgb, &cmyk, VIPS_INTERPRETATION_CMYK, nullptr), 0);
        const QString jpeg = folder.filePath("cmyk.jpg");
        EXPECT_EQ(vips_jpegsave(cmyk, jpeg.toUtf8().constData(), "Q", 95, nullptr), 0);
        g_object_unref(cmyk);
        g_object_unref(rgb);
        return jpeg;
    }

    // One page's settings, which both jobs are built from; the tone and densities every case
    // uses, so that their order and model count.
    static PageJobBuilder jobsOf(const Settings& s, const ProjectLimits& limits = {}) {
        PageSettings page;
        page.pageWidthMM = kPageMM + (s.columns - 1) * kCellMM;
        page.pageHeightMM = kPageMM;
        page.imageXMM = kCellXMM;
        page.imageYMM = kCellYMM;
        page.imageWidthMM = kCellMM;
        page.imageHeightMM = kCellMM;
        page.layoutRepeatMode = "array";
        page.layoutArrayColumns = s.columns;
        page.cmykProfilePath = s.profile;
        page.renderingIntent = "perceptual";
        page.blackPointCompensation = true;
        page.colorDensity = 0.9;
        page.cyanDensity = 0.8;
        page.magentaDensity = 1.0;
        page.yellowDensity = 0.7;
        page.blackDensity = 0.6;
        page.brightness = 1.1;
        page.contrast = 0.9;
        page.saturation = 1.0;
        page.gamma = 1.3;
        page.whitePlateMode = s.whiteMode;
        page.whiteChokeMM = s.chokeMM;
        page.whiteDensity = 0.8;
        page.removeWhiteBackground = s.removeBackground;
        page.whiteBackgroundThreshold = 235;
        output::SelectedOutput printer;
        printer.raster.dpiX = kDpi;
        printer.raster.dpiY = kDpi;
        // As the engine applies them: the profile in use is the one chosen.
        return PageJobBuilder(withEngineFields(page, nullptr), printer, limits);
    }

    // The page as it is printed, before screening: C, M, Y, K and the white plate as the print
    // stream takes it.
    static std::vector<std::vector<std::uint8_t>> printed(const output::PageJob& job, int& width,
                                                          int& height) {
        output::WorkerPool pool(2);
        output::PageRenderer renderer(job, pool);
        width = renderer.width();
        height = renderer.height();
        const auto size = static_cast<std::size_t>(width) * height;
        std::vector<std::vector<std::uint8_t>> planes(5, std::vector<std::uint8_t>(size, 0));
        const imaging::PlateRules rules(output::plateSettingsOf(job));
        const int reach = imaging::chokeRadius(job.white.chokeMM, kDpi / 25.4);
        imaging::ChokedWhite choke(rules, width, height, reach, reach);
        std::size_t whiteRow = 0;
        const auto takeWhite = [&] {
            while (choke.hasRow()) {
                const std::vector<std::uint8_t> row = choke.takeRow();
                std::copy(row.begin(), row.end(),
                          planes[4].begin() + static_cast<std::ptrdiff_t>(whiteRow * width));
                ++whiteRow;
            }
        };
        for (int first = 0; first < height; first += 128) {
            const int rows = std::min(128, height - first);
            output::Separations band;
            renderer.render(first, rows, band);
            for (int r = 0; r < rows; ++r) {
                const std::size_t at = static_cast<std::size_t>(first + r) * width;
                for (std::size_t ink = 0; ink < 4; ++ink) {
                    std::copy_n(band.inks[ink].begin() + static_cast<std::ptrdiff_t>(r) * width,
                                width, planes[ink].begin() + static_cast<std::ptrdiff_t>(at));
                }
                choke.push(std::span(band.white)
                               .subspan(static_cast<std::size_t>(r) * width,
                                        static_cast<std::size_t>(width)));
            }
            if (first + rows == height) {
                choke.finish();
            }
            takeWhite();
        }
        return planes;
    }

    QTemporaryDir folder;
};

struct Lab {
    double L, a, b;
};

double deltaE(const Lab& p, const Lab& q) {
    return std::sqrt((p.L - q.L) * (p.L - q.L) + (p.a - q.a) * (p.a - q.a) +
                     (p.b - q.b) * (p.b - q.b));
}

// The proof is read as the operator sees it, on a white sheet; the printed inks through the
// ink's own profile. The white plane's coverage must agree on this share of the pixels, and its
// amounts differ by no more than this on average (of 255): the print's scaling softens the
// cell's edges over a dot or two, which the proof draws sharp.
constexpr double kAgreeingShare = 0.99;
constexpr double kMeanWhiteDifference = 4.0;
// Mean colour difference (CIE 1976) the proof may show against the printed inks; resampling
// the cell's edges accounts for most of it.
constexpr double kMeanDeltaE = 1.5;

TEST_F(ProofPrintAgreementTest, TheProofIsThePrintAtScreenScale) {
    const std::vector<Settings> cases = {
        {"diamond", "diamond", 0.0, false, "AnyColoredPixel"},
        {"diamond, choke", "diamond", 0.6, false, "AnyColoredPixel"},
        {"diamond, choke and background removal", "diamond", 0.6, true, "AnyColoredPixel"},
        {"diamond, fill all with choke", "diamond", 0.6, true, "FillAll"},
        {"gradient", "gradient", 0.0, false, "GradientNegative"},
        {"gradient, background removal", "gradient", 0.0, true, "GradientNegative"},
        {"gradient, choke and background removal", "gradient", 0.6, true, "GradientPositive"},
        {"gradient, any coloured pixel with background removal", "gradient", 0.3, true,
         "AnyColoredPixel"},
        {"gradient, choke, cells side by side", "gradient", 0.6, false, "AnyColoredPixel", 3},
        {"CMYK JPEG, choke and background removal", "cmyk", 0.6, true, "GradientPositive"},
        {"diamond through CMY inks", "diamond", 0.3, false, "AnyColoredPixel", 1, VESK_CMY_ICC},
        {"gradient through CMY inks", "gradient", 0.0, false, "GradientNegative", 1, VESK_CMY_ICC},
    };
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM fromScreen =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(fromScreen, nullptr);
    for (const Settings& c : cases) {
        SCOPED_TRACE(c.what);
        cmsHPROFILE ink = cmsOpenProfileFromFile(c.profile, "r");
        ASSERT_NE(ink, nullptr);
        const bool black = cmsGetColorSpace(ink) == cmsSigCmykData;
        // The printed amounts are C, M, Y and K; without black the fourth is read over.
        cmsHTRANSFORM fromInks =
            cmsCreateTransform(ink,
                               black ? TYPE_CMYK_DBL
                                     : (COLORSPACE_SH(PT_CMY) | CHANNELS_SH(3) | EXTRA_SH(1) |
                                        BYTES_SH(0) | FLOAT_SH(1)),
                               lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
        ASSERT_NE(fromInks, nullptr);
        const QString file = artwork(c.artwork);
        const PageJobBuilder jobs = jobsOf(c);
        const output::PageJob printJob = jobs.printJob(file.toStdString(), c.what, 1);
        SoftProofJob proofJob =
            jobs.proofJob(SoftProofPlane::color, file.toStdString(), kArtworkSide, kArtworkSide);

        int pageWidth = 0;
        int pageHeight = 0;
        const std::vector<std::vector<std::uint8_t>> page =
            printed(printJob, pageWidth, pageHeight);
        SoftProofProfiles profiles;
        proofJob.plane = SoftProofPlane::white;
        const SoftProofImage white = renderSoftProof(proofJob, profiles);
        proofJob.plane = SoftProofPlane::color;
        const SoftProofImage colour = renderSoftProof(proofJob, profiles);
        ASSERT_EQ(white.width, kArtworkSide);
        ASSERT_EQ(colour.width, kArtworkSide);

        const int cell = output::dotsOf(kCellMM, kDpi);
        const double leftMM = kCellXMM + (c.columns / 2) * kCellMM;
        const Plane print =
            resampled(page, pageWidth, output::dotsOf(leftMM, kDpi), output::dotsOf(kCellYMM, kDpi),
                      cell, cell, white.width, white.height);
        const std::size_t count = static_cast<std::size_t>(white.width) * white.height;
        // Covered: at least half the plate's full amount.
        const double half = printJob.white.density * 255.0 / 2.0;
        std::size_t agreeing = 0;
        double whiteDifference = 0;
        double deltaSum = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const double* printedPx = &print.values[i * 5];
            const double shownWhite = white.pixels.get()[i * 4 + 3];
            if ((shownWhite >= half) == (printedPx[4] >= half)) {
                ++agreeing;
            }
            whiteDifference += std::abs(shownWhite - printedPx[4]);
            const std::uint8_t* shown = colour.pixels.get() + i * 4;
            const double alpha = shown[3] / 255.0;
            double rgb[3];
            for (int k = 0; k < 3; ++k) {
                rgb[k] = (shown[k] / 255.0) * alpha + (1.0 - alpha);
            }
            double inks[4];
            for (int k = 0; k < 4; ++k) {
                inks[k] = printedPx[k] / 255.0 * 100.0;
            }
            Lab fromProof{};
            Lab fromPrint{};
            cmsDoTransform(fromScreen, rgb, &fromProof, 1);
            cmsDoTransform(fromInks, inks, &fromPrint, 1);
            deltaSum += deltaE(fromProof, fromPrint);
        }
        EXPECT_GE(static_cast<double>(agreeing) / count, kAgreeingShare);
        EXPECT_LE(whiteDifference / count, kMeanWhiteDifference);
        EXPECT_LE(deltaSum / count, kMeanDeltaE);
        if (!black) {
            EXPECT_EQ(std::count(page[3].begin(), page[3].end(), 0), std::ssize(page[3]))
                << "no black ink";
        }
        cmsDeleteTransform(fromInks);
        cmsCloseProfile(ink);
    }
    cmsDeleteTransform(fromScreen);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
}

// A TIFF strip is decoded whole in one call: artwork swapped, after its page was made, for one
// in strips over the budget is refused by the proof and by the print before either decodes it.
TEST_F(ProofPrintAgreementTest, ArtworkSwappedForStripsOverTheBudgetIsNeitherProofedNorPrinted) {
    const Settings page{"gradient", "gradient", 0.0, false, "AnyColoredPixel"};
    ProjectLimits limits;
    limits.wholeDecodePixels = 2047;
    const PageJobBuilder jobs = jobsOf(page, limits);
    const std::string tiff = folder.filePath("art.tif").toStdString();
    // Written beside it and swapped in, as another program would replace the file.
    const auto writeTiff = [&](int rowsPerStrip) {
        VipsImage* black = nullptr;
        VipsImage* grey = nullptr;
        ASSERT_EQ(vips_black(&black, kArtworkSide, kArtworkSide, "bands", 3, nullptr), 0);
        ASSERT_EQ(vips_linear1(black, &grey, 1.0, 128.0, "uchar", TRUE, nullptr), 0);
        const std::string written = tiff + ".new";
        EXPECT_EQ(vips_tiffsave(grey, written.c_str(), "tile_height", rowsPerStrip, nullptr), 0);
        g_object_unref(grey);
        g_object_unref(black);
        std::filesystem::rename(written, tiff);
    };
    const output::PageJob printJob = jobs.printJob(tiff, page.what, 1);
    const SoftProofJob proofJob =
        jobs.proofJob(SoftProofPlane::color, tiff, kArtworkSide, kArtworkSide);
    int width = 0;
    int height = 0;
    SoftProofProfiles profiles;

    writeTiff(8);  // 1920 pixels a strip
    EXPECT_EQ(renderSoftProof(proofJob, profiles).width, kArtworkSide);
    EXPECT_FALSE(printed(printJob, width, height).empty());

    writeTiff(kArtworkSide);  // as few strips as the writer makes, each over the budget
    const std::uint64_t strip = imaging::tiffPiecePixels(tiff);
    ASSERT_GT(strip, limits.wholeDecodePixels);
    const std::string refusal =
        "The artwork cannot be used: TIFF images are decoded a strip or tile at a time, each "
        "whole in one go, so a strip or tile may hold up to 2047 pixels and this one's hold " +
        std::to_string(strip) +
        "; save it as PNG, or as TIFF in smaller strips or tiles, and "
        "import that.";
    try {
        renderSoftProof(proofJob, profiles);
        ADD_FAILURE() << "proofed";
    } catch (const SoftProofError& error) {
        EXPECT_EQ(error.what(), refusal);
    }
    try {
        printed(printJob, width, height);
        ADD_FAILURE() << "printed";
    } catch (const output::OutputError& error) {
        EXPECT_EQ(error.what(), refusal);
    }
}

}  // namespace
