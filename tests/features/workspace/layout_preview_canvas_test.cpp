// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/layout_preview_canvas.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "features/workspace/layout_preview_painter.h"
#include "features/workspace/workspace_zoom_view.h"
#include "support/widget_test.h"

namespace vesk::workspace {
namespace {

using records::LayoutSnapshot;
using Mode = LayoutPreviewDisplayMode;

// On a 488 × 662 px canvas a 400 × 600 mm sheet is drawn at 1 px/mm from (44, 41), so every
// millimetre of the layout lands on a whole pixel.
const QSize kCanvas(488, 662);
const QPoint kSheetOrigin(44, 41);

QImage solid(QColor color) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// The left half in one colour, the right half in another.
QImage sideBySide(QSize size, QColor left, QColor right) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(right);
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), left);
    return image;
}

const QImage kRed = solid(Qt::red);
const QImage kBlue = solid(Qt::blue);

LayoutSnapshot::Values sheet(double xMM = 20, double yMM = 20) {
    return {.pageWidthMM = 400,
            .pageHeightMM = 600,
            .imageXMM = xMM,
            .imageYMM = yMM,
            .imageWidthMM = 100,
            .imageHeightMM = 100,
            .keepAspectRatio = false,
            .unitSystem = "metric",
            .layoutRepeatMode = "single"};
}

// `layout`'s cell repeated in an array of `columns` × `rows`, `spacingMM` apart.
LayoutSnapshot::Values arrayOf(LayoutSnapshot::Values layout, qint64 columns, qint64 rows,
                               double spacingMM) {
    layout.layoutRepeatMode = "array";
    layout.layoutArrayColumns = columns;
    layout.layoutArrayRows = rows;
    layout.layoutArraySpacingMM = spacingMM;
    return layout;
}

LayoutPreviewState stateOf(LayoutSnapshot::Values layout, std::optional<QImage> color = kRed,
                           std::optional<QImage> white = std::nullopt, Mode mode = Mode::color) {
    LayoutPreviewState state;
    state.layout = LayoutSnapshot(std::move(layout));
    state.colorImage = std::move(color);
    state.whiteImage = std::move(white);
    state.displayMode = mode;
    return state;
}

QImage paint(const LayoutPreviewState& state,
             widgets::Brightness brightness = widgets::Brightness::light, QSize size = kCanvas) {
    LayoutPreviewCache textures;
    QImage image =
        LayoutPreviewPainter(state, LayoutPreviewPalette::fromBrightness(brightness), textures)
            .paint(size, 1);
    image.setDevicePixelRatio(1);
    return image;
}

// A point of the sheet given in millimetres.
QPoint at(double xMM, double yMM) {
    return kSheetOrigin + QPoint(qRound(xMM), qRound(yMM));
}

QColor pixel(const QImage& image, QPoint p) {
    return QColor::fromRgba(image.pixel(p));
}

// `color` at `alpha` over `under`.
QColor over(QColor under, QColor color, double alpha) {
    const auto mix = [alpha](int a, int b) { return qRound(a * (1 - alpha) + b * alpha); };
    return QColor(mix(under.red(), color.red()), mix(under.green(), color.green()),
                  mix(under.blue(), color.blue()));
}

bool bluish(QColor c) {
    return c.blue() - c.red() > 100 && c.blue() - c.green() > 50;
}

// How many pixels of `shown` differ from those of `expected` by more than `tolerance`.
qint64 differingPixels(const QImage& shown, const QImage& expected, int tolerance) {
    qint64 differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const bool near =
                vesk::test::nearColor(pixel(shown, {x, y}), pixel(expected, {x, y}), tolerance);
            differing += near ? 0 : 1;
        }
    }
    return differing;
}

bool anyPixel(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (test(pixel(image, {x, y}))) {
                return true;
            }
        }
    }
    return false;
}

QColor mean(const QImage& image, const QRect& area) {
    double r = 0;
    double g = 0;
    double b = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = pixel(image, {x, y});
            r += c.red();
            g += c.green();
            b += c.blue();
        }
    }
    const double n = double(area.width()) * area.height();
    return QColor(qRound(r / n), qRound(g / n), qRound(b / n));
}

TEST(LayoutPreviewPainter, SheetGridCellAndHandlesInBothThemes) {
    for (const auto brightness : {widgets::Brightness::light, widgets::Brightness::dark}) {
        const LayoutPreviewPalette palette = LayoutPreviewPalette::fromBrightness(brightness);
        const QImage image = paint(stateOf(sheet()), brightness);
        const auto name = brightness == widgets::Brightness::light ? "light" : "dark";
        EXPECT_TRUE(vesk::test::nearColor(pixel(image, {5, 5}), palette.background, 0)) << name;
        EXPECT_TRUE(vesk::test::nearColor(pixel(image, at(205, 305)), palette.sheet, 0)) << name;
        EXPECT_TRUE(vesk::test::nearColor(pixel(image, at(75, 75)), Qt::red, 1)) << name;
        // A minor line every 10 mm, a major one every 100 mm, each 1 px.
        const auto column = [&](double xMM) {
            return QRect(at(xMM, 305) - QPoint(1, 0), QSize(3, 1));
        };
        EXPECT_GT(vesk::test::colorShare(image, column(210), palette.minorGrid, 0), 0) << name;
        EXPECT_GT(vesk::test::colorShare(image, column(300), palette.majorGrid, 0), 0) << name;
        EXPECT_EQ(vesk::test::colorShare(image, column(305), palette.minorGrid, 0), 0) << name;
        // The frame 2 px outside the cell, a white handle on each of its corners.
        const QPoint corner = at(20, 20) - QPoint(2, 2);
        EXPECT_TRUE(vesk::test::nearColor(pixel(image, corner), Qt::white, 0)) << name;
        EXPECT_TRUE(bluish(pixel(image, corner - QPoint(4, 0)))) << name;
        EXPECT_TRUE(anyPixel(image, QRect(at(70, 18), QSize(1, 2)), bluish)) << name;
        const QPoint farCorner = at(120, 120) + QPoint(2, 2);
        EXPECT_TRUE(vesk::test::nearColor(pixel(image, farCorner), Qt::white, 0)) << name;
    }
}

// The selection is drawn with the artwork, clipped to the sheet, and the sheet's border over
// both: artwork on the sheet's left edge loses what of its frame and handles lies outside.
TEST(LayoutPreviewPainter, TheSelectionIsClippedToTheSheetAndTheBorderLiesOverIt) {
    for (const auto brightness : {widgets::Brightness::light, widgets::Brightness::dark}) {
        const LayoutPreviewPalette palette = LayoutPreviewPalette::fromBrightness(brightness);
        const QImage image = paint(stateOf(sheet(0, 20)), brightness);
        const auto name = brightness == widgets::Brightness::light ? "light" : "dark";
        const int edge = kSheetOrigin.x();
        const int frameTop = at(0, 20).y() - 2;
        const int frameMiddle = at(0, 70).y();
        // Outside the sheet: neither the frame's left line nor its top-left handle.
        EXPECT_TRUE(vesk::test::nearColor(pixel(image, {edge - 2, frameMiddle}),
                                          palette.background, 0))
            << name;
        EXPECT_TRUE(vesk::test::nearColor(pixel(image, {edge - 3, frameTop}), palette.background, 0))
            << name;
        // The border runs through the handle.
        for (const int y : {frameTop - 2, frameTop, frameTop + 2}) {
            EXPECT_TRUE(vesk::test::nearColor(pixel(image, {edge, y}), palette.sheetBorder, 0))
                << name << " " << y;
        }
        // On the sheet the frame and the handle's inner edge still show.
        EXPECT_TRUE(bluish(pixel(image, {at(50, 0).x(), frameTop}))) << name;
        EXPECT_TRUE(anyPixel(image, QRect(edge + 1, frameTop - 3, 2, 7), bluish)) << name;
    }
}

struct ModeCase {
    const char* name;
    Mode mode;
    bool color;
    bool white;
    QColor first;   // over the white sheet
    QColor repeat;  // the next column
    bool selection;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

const QColor kSheet = Qt::white;

const ModeCase kModeCases[] = {
    {"colour", Mode::color, true, true, Qt::red, over(kSheet, Qt::red, 0.82), true},
    {"white", Mode::white, true, true, Qt::blue, over(kSheet, Qt::blue, 0.82), true},
    {"overlay", Mode::overlay, true, true, over(over(kSheet, Qt::red, 0.92), Qt::blue, 0.58),
     over(over(kSheet, Qt::red, 0.74), Qt::blue, 0.46), true},
    {"overlay with the white plane alone", Mode::overlay, false, true, over(kSheet, Qt::blue, 0.58),
     over(kSheet, Qt::blue, 0.46), true},
    {"colour with the white plane alone", Mode::color, false, true, kSheet, kSheet, true},
    {"colour without planes", Mode::color, false, false, kSheet, kSheet, false},
    {"white without planes", Mode::white, false, false, kSheet, kSheet, true},
};

class PainterModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(PainterModeTest, PlanesAndOpacities) {
    const ModeCase& c = GetParam();
    LayoutSnapshot::Values twoCells = sheet();
    twoCells.layoutRepeatMode = "array";
    twoCells.layoutArrayColumns = 2;
    const QImage image = paint(stateOf(twoCells, c.color ? std::optional(kRed) : std::nullopt,
                                       c.white ? std::optional(kBlue) : std::nullopt, c.mode));
    // Sampled off the grid lines.
    EXPECT_TRUE(vesk::test::nearColor(pixel(image, at(75, 75)), c.first, 3))
        << pixel(image, at(75, 75)).name().toStdString();
    EXPECT_TRUE(vesk::test::nearColor(pixel(image, at(175, 75)), c.repeat, 3))
        << pixel(image, at(175, 75)).name().toStdString();
    EXPECT_EQ(bluish(pixel(image, at(20, 20) - QPoint(6, 2))), c.selection);
}

INSTANTIATE_TEST_SUITE_P(Modes, PainterModeTest, testing::ValuesIn(kModeCases));

TEST(LayoutPreviewPainter, RotationTurnsTheImageInsideItsCell) {
    // Left half red, right half blue; turned by 90° the red half is on top.
    const QImage halves = sideBySide(QSize(64, 32), Qt::red, Qt::blue);
    for (const auto& [degrees, topLeftRed, bottomLeftRed] :
         {std::tuple{0, true, true}, std::tuple{90, true, false}, std::tuple{-90, false, true},
          std::tuple{180, false, false}}) {
        LayoutSnapshot::Values turned = sheet();
        turned.imageRotationDegrees = degrees;
        const QImage image = paint(stateOf(turned, halves));
        EXPECT_EQ(vesk::test::nearColor(pixel(image, at(35, 35)), Qt::red, 1), topLeftRed)
            << degrees;
        EXPECT_EQ(vesk::test::nearColor(pixel(image, at(35, 105)), Qt::red, 1), bottomLeftRed)
            << degrees;
    }
}

TEST(LayoutPreviewPainter, AMirroredProofShowsTheArtworkAsThePrintTurnsAndReflectsIt) {
    // The artwork's left half is red. The print turns it clockwise and then reflects it with the
    // whole sheet; the engine's proof of a mirrored print arrives reflected: right half red.
    const QImage proof = sideBySide(QSize(64, 64), Qt::blue, Qt::red);
    // The cell at x 20 mm of a 400 mm sheet lies at 280..380 mm once mirrored, 20..120 mm down.
    struct Case {
        int degrees;
        bool topLeftRed, bottomLeftRed, topRightRed;
    };
    for (const Case& c :
         {Case{0, false, false, true}, Case{90, true, false, true}, Case{180, true, true, false},
          Case{270, false, true, false}, Case{-90, false, true, false}}) {
        LayoutSnapshot::Values mirrored = sheet();
        mirrored.imageRotationDegrees = c.degrees;
        mirrored.effectiveMirrorHorizontal = true;
        const QImage image = paint(stateOf(mirrored, proof));
        const auto red = [&](double xMM, double yMM) {
            return vesk::test::nearColor(pixel(image, at(xMM, yMM)), Qt::red, 1);
        };
        EXPECT_EQ(red(295, 35), c.topLeftRed) << c.degrees;
        EXPECT_EQ(red(295, 105), c.bottomLeftRed) << c.degrees;
        EXPECT_EQ(red(365, 35), c.topRightRed) << c.degrees;
    }
}

TEST(LayoutPreviewPainter, AHugeArrayPaintsTheCellsOnTheSheet) {
    LayoutSnapshot::Values huge = arrayOf(sheet(0, 0), 2147483647, 2147483647, 5);
    huge.imageWidthMM = 50;
    huge.imageHeightMM = 50;
    const QImage image = paint(stateOf(huge));
    const QColor repeat = over(kSheet, Qt::red, 0.82);
    // Column 7 starts at 385 mm, row 10 at 550 mm: the last ones on the sheet.
    EXPECT_TRUE(vesk::test::nearColor(pixel(image, at(7 * 55 + 7, 10 * 55 + 7)), repeat, 3));
    EXPECT_TRUE(vesk::test::nearColor(pixel(image, at(53, 33)), kSheet, 0));  // spacing
}

TEST(LayoutPreviewPainter, CellsUnderTwoPixelsBecomeAnEvenPatternAcrossTheSheet) {
    struct TinyCase {
        const char* name;
        double widthMM;
        double heightMM;
        double coverage;  // of the sheet between the grid lines, at 1 px/mm
    };
    // Every 0.4 mm a 0.2 mm cell; the tall ones are 50 mm high every 50.2 mm.
    const TinyCase cases[] = {{"dots", 0.2, 0.2, 0.25}, {"stripes", 0.2, 50, 0.5}};
    for (const TinyCase& c : cases) {
        LayoutSnapshot::Values fine = arrayOf(sheet(0, 0), 2147483647, 2147483647, 0.2);
        fine.imageWidthMM = c.widthMM;
        fine.imageHeightMM = c.heightMM;
        const QImage image = paint(stateOf(fine));
        const QColor expected = over(kSheet, Qt::red, c.coverage * 0.82);
        // Near the origin and at the far corner: the pattern does not drift.
        for (const QPoint from : {at(11, 11), at(391, 591)}) {
            const QColor seen = mean(image, QRect(from, QSize(8, 8)));
            EXPECT_TRUE(vesk::test::nearColor(seen, expected, 3))
                << c.name << " " << seen.name().toStdString();
        }
    }
}

// A painter run keeps the sheet for the next; whatever the sheet is drawn from, a change of it
// must show as a fresh painter run would draw it.
TEST(LayoutPreviewPainter, AKeptSheetIsRedrawnWhenWhatItShowsChanges) {
    struct Change {
        const char* name;
        std::function<void(LayoutPreviewState&)> apply;
        widgets::Brightness brightness = widgets::Brightness::light;
        QSize size = kCanvas;
    };
    const Change changes[] = {
        {"the artwork moves",
         [](LayoutPreviewState& s) { s.layout = LayoutSnapshot(sheet(60, 80)); }},
        {"the page",
         [](LayoutPreviewState& s) {
             LayoutSnapshot::Values v = sheet();
             v.pageWidthMM = 300;
             s.layout = LayoutSnapshot(v);
         }},
        {"the unit", [](LayoutPreviewState& s) { s.unitSystem = QStringLiteral("imperial"); }},
        {"the unit word",
         [](LayoutPreviewState& s) { s.unitLabel = QStringLiteral("Millimeter"); }},
        {"mirroring",
         [](LayoutPreviewState& s) {
             LayoutSnapshot::Values v = sheet();
             v.effectiveMirrorHorizontal = true;
             s.layout = LayoutSnapshot(v);
         }},
        {"the theme", [](LayoutPreviewState&) {}, widgets::Brightness::dark},
        {"the canvas", [](LayoutPreviewState&) {}, widgets::Brightness::light, QSize(600, 500)},
    };
    for (const Change& change : changes) {
        const LayoutPreviewState before = stateOf(sheet(), kRed, kBlue, Mode::overlay);
        LayoutPreviewState after = before;
        change.apply(after);
        LayoutPreviewCache kept;
        const LayoutPreviewPalette light =
            LayoutPreviewPalette::fromBrightness(widgets::Brightness::light);
        const QImage first = LayoutPreviewPainter(before, light, kept).paint(kCanvas, 1);
        const QImage again =
            LayoutPreviewPainter(after, LayoutPreviewPalette::fromBrightness(change.brightness),
                                 kept)
                .paint(change.size, 1, {}, first);
        QImage fresh = paint(after, change.brightness, change.size);
        fresh.setDevicePixelRatio(again.devicePixelRatio());
        EXPECT_TRUE(again == fresh) << change.name;
    }
}

// A texture with detail and partial alpha everywhere.
QImage detailed(QSize size) {
    QImage image(size, QImage::Format_RGBA8888);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixelColor(
                x, y, QColor((x * 37) % 256, (y * 23) % 256, (x * y) % 256, 96 + (x + y) % 160));
        }
    }
    return image;
}

// A picture of part of the canvas, as the zoomed-in view asks for, shows there what the picture
// of the whole canvas shows, whether or not its cells lie whole in the part, its planes are laid
// over each other or are stretched beyond their textures' pixels, and whether the cells' planes
// were composed for the part or kept from the whole.
TEST(LayoutPreviewPainter, APartOfThePictureShowsWhatTheWholeShowsThere) {
    const QImage large = detailed(QSize(320, 300));  // larger than the cells at both ratios
    const QImage small = detailed(QSize(37, 29));    // stretched over them
    LayoutSnapshot::Values single = sheet(30, 40);
    LayoutSnapshot::Values turned = sheet(30, 40);
    turned.imageRotationDegrees = 90;
    LayoutSnapshot::Values repeated = arrayOf(sheet(30, 40), 4, 4, 7);
    repeated.imageWidthMM = 60;
    repeated.imageHeightMM = 50;
    struct PartCase {
        const char* name;
        LayoutPreviewState state;
        int tolerance;  // a resampled plane's pixels may round differently where a part begins
    };
    const PartCase cases[] = {
        {"overlay", stateOf(single, large, large.mirrored(true, false), Mode::overlay), 0},
        {"overlay, stretched", stateOf(single, small, small.mirrored(), Mode::overlay), 2},
        {"colour, stretched", stateOf(single, small), 2},
        {"overlay, turned", stateOf(turned, small, small.mirrored(), Mode::overlay), 2},
        {"overlay of repeats", stateOf(repeated, large, large.mirrored(), Mode::overlay), 0},
        {"overlay of stretched repeats", stateOf(repeated, small, small.mirrored(), Mode::overlay),
         2},
    };
    // The first cut through the first cell (30..130 mm across, 40..140 mm down) and leaves
    // most of it out; the second lies inside it; the third cuts through several repeats.
    const QRect parts[] = {QRect(at(100, 110), QSize(90, 120)), QRect(at(50, 60), QSize(40, 30)),
                           QRect(at(80, 70), QSize(160, 150))};
    const LayoutPreviewPalette light =
        LayoutPreviewPalette::fromBrightness(widgets::Brightness::light);
    for (const qreal ratio : {1.0, 2.0}) {
        for (const PartCase& c : cases) {
            LayoutPreviewCache wholeKept;
            const QImage whole =
                LayoutPreviewPainter(c.state, light, wholeKept).paint(kCanvas, ratio);
            for (const QRect& part : parts) {
                const QImage expected =
                    whole.copy(QRect(part.topLeft() * ratio, part.size() * ratio));
                LayoutPreviewCache fresh;
                for (LayoutPreviewCache* kept : {&fresh, &wholeKept}) {
                    const QImage shown =
                        LayoutPreviewPainter(c.state, light, *kept).paint(kCanvas, ratio, part);
                    ASSERT_EQ(shown.size(), expected.size()) << c.name;
                    EXPECT_EQ(differingPixels(shown, expected, c.tolerance), 0)
                        << c.name << " at " << ratio << ", part at " << part.x() << "," << part.y()
                        << (kept == &fresh ? "" : ", kept from the whole");
                }
            }
        }
    }
}

// Where the one cell on show is opaque, the sheet under it is not laid down; the picture is the
// one drawn with the sheet under the cell, as when a repeat shows too (the sheet is then laid
// down whole), whether the cell lies inside the sheet or runs over its edge, whether the picture
// is whole or a part, and whether the cell has a transparent pixel or none.
TEST(LayoutPreviewPainter, TheSheetLeftOutUnderAnOpaqueCellChangesNoPixel) {
    QImage clear = sideBySide(QSize(37, 29), Qt::red, QColor(0, 90, 200));  // stretched over it
    QImage holed = clear.copy();
    holed.setPixelColor(20, 14, QColor(0, 0, 0, 0));
    struct Case {
        const char* name;
        LayoutSnapshot::Values alone;
        LayoutSnapshot::Values withRepeat;  // the same cell, and a repeat beside or below
        QRect part;                         // through the cell and the repeat
    };
    const Case cases[] = {
        {"inside", sheet(30, 40), arrayOf(sheet(30, 40), 2, 1, 150),
         QRect(at(60, 30), QSize(250, 80))},
        {"over the edge", sheet(330, 40), arrayOf(sheet(330, 40), 1, 2, 150),
         QRect(at(350, 100), QSize(60, 220))},
    };
    const LayoutPreviewPalette light =
        LayoutPreviewPalette::fromBrightness(widgets::Brightness::light);
    for (const qreal ratio : {1.0, 2.0}) {
        for (const Case& c : cases) {
            for (const QImage& texture : {clear, holed}) {
                for (const QRect& part : {QRect(QPoint(), kCanvas), c.part}) {
                    const LayoutPreviewState alone = stateOf(c.alone, texture);
                    const LayoutPreviewState withRepeat = stateOf(c.withRepeat, texture);
                    LayoutPreviewCache aloneKept;
                    LayoutPreviewCache repeatKept;
                    // Twice: the second picture is drawn from what the first kept.
                    QImage shown;
                    QImage expected;
                    for (int run = 0; run < 2; ++run) {
                        shown = LayoutPreviewPainter(alone, light, aloneKept)
                                    .paint(kCanvas, ratio, part);
                        expected = LayoutPreviewPainter(withRepeat, light, repeatKept)
                                       .paint(kCanvas, ratio, part);
                    }
                    // The repeat drawn over the picture with the cell alone.
                    const LayoutPreviewGeometry geometry =
                        LayoutPreviewGeometry::fromSize(QSizeF(kCanvas), withRepeat.layout);
                    const QRectF repeat =
                        geometry.itemRect(geometry.columns() - 1, geometry.rows() - 1);
                    const QRectF onPart = repeat.translated(-QPointF(part.topLeft()));
                    QPainter(&shown).drawImage(
                        onPart, expected, QRectF(onPart.topLeft() * ratio, onPart.size() * ratio));
                    EXPECT_EQ(differingPixels(shown, expected, 0), 0)
                        << c.name << " at " << ratio << (texture == clear ? "" : ", with a hole")
                        << ", part at " << part.x() << "," << part.y();
                }
            }
        }
    }
}

// Builds handed to a cache's runner, run when the test says.
struct HeldBuilds {
    std::vector<std::function<void()>> queued;

    LayoutPreviewCache::Runner runner() {
        return [this](std::function<void()> build) { queued.push_back(std::move(build)); };
    }
    void runAll() {
        for (auto& build : std::exchange(queued, {})) {
            build();
        }
    }
};

// A texture's pyramid is built as it arrives, by the runner, so the paint that shows it first
// need not; a paint that comes first builds it itself. Either way it draws as a fresh cache does.
TEST(LayoutPreviewCache, ATextureIsMadeReadyOffThePaintAndDrawsTheSame) {
    QImage texture(300, 200, QImage::Format_RGBA8888);
    for (int y = 0; y < texture.height(); ++y) {
        for (int x = 0; x < texture.width(); ++x) {
            texture.setPixelColor(x, y, QColor(x % 256, y, (x * y) % 256, 128 + x % 128));
        }
    }
    const LayoutPreviewState state = stateOf(sheet(), texture, kBlue, Mode::overlay);
    const QImage fresh = paint(state);
    const LayoutPreviewPalette light =
        LayoutPreviewPalette::fromBrightness(widgets::Brightness::light);
    for (const bool paintFirst : {false, true}) {
        HeldBuilds builds;
        LayoutPreviewCache cache(builds.runner());
        const QFuture<void> ready = cache.prepare(texture);
        cache.prepare(kBlue);
        cache.prepare(texture);  // asked again: nothing more to build
        ASSERT_EQ(builds.queued.size(), 2u) << paintFirst;
        EXPECT_TRUE(cache.isBuilding(texture) && !cache.isPrepared(texture)) << paintFirst;
        if (!paintFirst) {
            builds.runAll();
            EXPECT_TRUE(ready.isFinished());
            EXPECT_TRUE(cache.isPrepared(texture) && cache.isPrepared(kBlue));
        }
        QImage painted = LayoutPreviewPainter(state, light, cache).paint(kCanvas, 1);
        painted.setDevicePixelRatio(1);
        EXPECT_TRUE(painted == fresh) << paintFirst;
        builds.runAll();  // too late to matter
        EXPECT_TRUE(ready.isFinished() && cache.isPrepared(texture)) << paintFirst;
    }
}

TEST(LayoutPreviewPainter, RulersLabelTheMarksInTheDisplayedUnit) {
    // Labels in ruler colour above the sheet at 0 and 100 mm, and none at 50 mm.
    const LayoutPreviewPalette palette =
        LayoutPreviewPalette::fromBrightness(widgets::Brightness::light);
    const auto inked = [&](const QImage& image, QRect area) {
        return anyPixel(image, area,
                        [&](QColor c) { return vesk::test::nearColor(c, palette.rulerText, 40); });
    };
    const QImage metric = paint(stateOf(sheet()));
    const int top = kSheetOrigin.y() - 18;
    EXPECT_TRUE(inked(metric, QRect(at(100, 0).x() - 8, top, 16, 12)));
    EXPECT_FALSE(inked(metric, QRect(at(50, 0).x() - 8, top, 16, 12)));
    // Down the left side, ending 8 px before the sheet.
    EXPECT_TRUE(inked(metric, QRect(kSheetOrigin.x() - 30, at(0, 200).y() - 7, 22, 12)));
    EXPECT_FALSE(inked(metric, QRect(kSheetOrigin.x() - 7, 0, 7, kCanvas.height())));

    // In inches the marks stand every 25.4 mm.
    LayoutPreviewState imperial = stateOf(sheet());
    imperial.unitSystem = QStringLiteral("imperial");
    const QImage inches = paint(imperial);
    EXPECT_TRUE(inked(inches, QRect(at(50.8, 0).x() - 6, top, 12, 12)));
    EXPECT_FALSE(inked(metric, QRect(at(50.8, 0).x() - 6, top, 12, 12)));
}

// Which marks a ruler labels (the number shown over the ruler's step), its origin label
// ("in  0", "mm  0") read as mark 0.
QList<int> marksOf(const QList<LayoutPreviewRulerLabel>& labels, int step) {
    QList<int> marks;
    for (const LayoutPreviewRulerLabel& label : labels) {
        marks << label.text.section(QLatin1Char(' '), -1).toInt() / step;
    }
    return marks;
}

TEST(LayoutPreviewPainter, RulersLabelEveryMarkThereIsRoomForWithoutOverlap) {
    struct Case {
        const char* name;
        QSize canvas;
        const char* unitSystem;
        bool mirrored;
        int stride;  // marks per horizontal label
        int lastMark;
    };
    // A 335 × 500 mm sheet: at 1000 × 700 px an inch is 32 px wide, at 300 × 420 px 16 px.
    const Case cases[] = {
        {"inches", {1000, 700}, "imperial", false, 1, 13},
        {"inches, mirrored", {1000, 700}, "imperial", true, 1, 13},
        {"millimetres", {1000, 700}, "metric", false, 1, 3},
        {"inches on a small canvas", {300, 420}, "imperial", false, 2, 13},
    };
    for (const Case& c : cases) {
        LayoutSnapshot::Values values = sheet();
        values.pageWidthMM = 335;
        values.pageHeightMM = 500;
        values.effectiveMirrorHorizontal = c.mirrored;
        LayoutPreviewState state = stateOf(values);
        state.unitSystem = QString::fromLatin1(c.unitSystem);
        const auto geometry = LayoutPreviewGeometry::fromSize(QSizeF(c.canvas), state.layout);
        ASSERT_EQ(geometry.mirrored(), c.mirrored) << c.name;
        const LayoutPreviewRulerLabels labels = LayoutPreviewRulerLabels::of(state, geometry);

        // Across: the origin at the sheet's edge, then every stride-th mark; only the first
        // number may give way to the wider origin label.
        const bool inches = c.unitSystem == std::string_view("imperial");
        const QString unit = inches ? "in" : "mm";
        const QList<int> across = marksOf(labels.across, inches ? 1 : 100);
        ASSERT_GE(across.size(), 3) << c.name;
        EXPECT_EQ(labels.across.first().text, unit + "  0") << c.name;
        const QRectF sheetRect = geometry.sheetRect();
        EXPECT_NEAR(
            c.mirrored ? labels.across.first().box.right() - 1 : labels.across.first().box.left(),
            c.mirrored ? sheetRect.right() : sheetRect.left(), 1e-9)
            << c.name;
        EXPECT_TRUE(across[1] == c.stride || across[1] == 2 * c.stride)
            << c.name << ": first number " << across[1];
        for (qsizetype i = 2; i < across.size(); ++i) {
            EXPECT_EQ(across[i] - across[i - 1], c.stride) << c.name << " after " << across[i - 1];
        }
        EXPECT_GT(across.last() + c.stride, c.lastMark) << c.name;
        for (qsizetype i = 1; i < labels.across.size(); ++i) {
            EXPECT_FALSE(labels.across[i].box.intersects(labels.across[i - 1].box))
                << c.name << ": " << labels.across[i].text.toStdString() << " runs into "
                << labels.across[i - 1].text.toStdString();
        }
        // Down: every mark, one label each.
        QList<int> everyMark;
        for (int n = 0; n <= (inches ? 19 : 5); ++n) {
            everyMark << n;
        }
        EXPECT_EQ(marksOf(labels.down, inches ? 1 : 100), everyMark) << c.name;
        for (qsizetype i = 1; i < labels.down.size(); ++i) {
            EXPECT_FALSE(labels.down[i].box.intersects(labels.down[i - 1].box)) << c.name;
        }
    }
}

class LayoutPreviewCanvasTest : public vesk::test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window.resize(kCanvas + QSize(20, 20));
        canvas = new LayoutPreviewCanvas(&window);
        canvas->resize(kCanvas);
        canvas->setState(stateOf(sheet(100, 100)));
        canvas->show();
        vesk::test::processEvents();
    }

    QPoint cellCentre() const { return canvas->layoutGeometry().selectedRect().center().toPoint(); }

    LayoutPreviewCanvas* canvas = nullptr;
};

TEST_F(LayoutPreviewCanvasTest, DraggingTheArtworkMovesItByThePointersDistanceOverTheScale) {
    QSignalSpy changed(canvas, &LayoutPreviewCanvas::rectChanged);
    QSignalSpy committed(canvas, &LayoutPreviewCanvas::rectCommitted);
    const QPoint from = cellCentre();
    const double scale = canvas->layoutGeometry().scale();

    // A click without motion changes and commits nothing.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, from);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(committed.count(), 0);

    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(canvas, from + QPoint(1, 0));
    EXPECT_EQ(changed.count(), 0);  // within the slop
    for (int dx = 20; dx <= 100; dx += 20) {
        QTest::mouseMove(canvas, from + QPoint(dx, 0));
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, from + QPoint(100, 0));
    ASSERT_EQ(changed.count(), 5);
    const auto rect = vesk::test::lastArgument<LayoutPreviewRect>(changed);
    EXPECT_NEAR(rect.x, 100 + 100 / scale, 0.5);
    EXPECT_NEAR(rect.y, 100, 1e-9);
    EXPECT_EQ(committed.count(), 1);
}

TEST_F(LayoutPreviewCanvasTest, APressOffTheHandlesIsLeftToTheViewAround) {
    struct View : QWidget {
        using QWidget::QWidget;
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } view(&window);
    view.resize(kCanvas);
    canvas->setParent(&view);
    view.show();
    canvas->show();
    QSignalSpy changed(canvas, &LayoutPreviewCanvas::rectChanged);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseMove(canvas, QPoint(60, 60));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    EXPECT_EQ(view.presses, 1);
    EXPECT_EQ(changed.count(), 0);
    canvas->setParent(&window);
}

TEST_F(LayoutPreviewCanvasTest, ADragCutShortCommitsOnce) {
    QSignalSpy committed(canvas, &LayoutPreviewCanvas::rectCommitted);
    const QPoint from = cellCentre();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(canvas, from + QPoint(30, 30));
    canvas->hide();
    EXPECT_EQ(committed.count(), 1);
    EXPECT_FALSE(canvas->isDragging());
    canvas->endDrag();
    EXPECT_EQ(committed.count(), 1);
}

TEST_F(LayoutPreviewCanvasTest, PaintsAgainOnlyForANewPictureAndNotForPointerFeedback) {
    QSignalSpy painted(canvas, &LayoutPreviewCanvas::painted);
    canvas->repaint();
    EXPECT_EQ(painted.count(), 0);  // the picture of SetUp is kept

    // The same planes handed in again, as a model rebuild does, draw nothing new.
    canvas->setState(stateOf(sheet(100, 100)));
    canvas->repaint();
    EXPECT_EQ(painted.count(), 0);

    // Hovering the handles changes the cursor and moves the painted arrow, not the picture.
    const QRectF cell = canvas->layoutGeometry().selectedRect();
    const QWidget* arrow = vesk::test::findByName(canvas, "layout_preview_diagonal_cursor");
    ASSERT_NE(arrow, nullptr);
    struct HoverCase {
        QPointF at;
        std::optional<LayoutPreviewHandle> handle;
        std::optional<Qt::CursorShape> cursor;
        bool arrow;
    };
    const HoverCase hovers[] = {
        {cell.center(), LayoutPreviewHandle::move, Qt::OpenHandCursor, false},
        {cell.topLeft(), LayoutPreviewHandle::topLeft, Qt::BlankCursor, true},
        {{cell.center().x(), cell.top() - 3}, LayoutPreviewHandle::top, Qt::SizeVerCursor, false},
        {{cell.right() + 3, cell.center().y()},
         LayoutPreviewHandle::right,
         Qt::SizeHorCursor,
         false},
        {cell.bottomRight(), LayoutPreviewHandle::bottomRight, Qt::BlankCursor, true},
        {{5, 5}, std::nullopt, std::nullopt, false},
    };
    for (const HoverCase& h : hovers) {
        QTest::mouseMove(canvas, h.at.toPoint());
        EXPECT_EQ(canvas->hoveredHandle(), h.handle) << h.at.x() << "," << h.at.y();
        EXPECT_EQ(canvas->testAttribute(Qt::WA_SetCursor), h.cursor.has_value());
        if (h.cursor) {
            EXPECT_EQ(canvas->cursor().shape(), *h.cursor);
        }
        EXPECT_EQ(arrow->isVisible(), h.arrow);
        if (h.arrow) {
            EXPECT_EQ(arrow->geometry().topLeft() + QPoint(12, 12), h.at.toPoint());
        }
    }
    vesk::test::processEvents();
    EXPECT_EQ(painted.count(), 0);

    // A new layout is drawn once, however often it is shown.
    canvas->setState(stateOf(sheet(120, 100)));
    canvas->repaint();
    canvas->repaint();
    EXPECT_EQ(painted.count(), 1);
    vesk::test::saveSnapshot(*canvas, QStringLiteral("layout_preview_canvas"));
}

// A move of the artwork repaints only where it was and where it is; the window then shows, all
// over the canvas, what a picture of the new state shows: the old cells gone, the new ones
// drawn, the sheet and rulers around as they were.
TEST_F(LayoutPreviewCanvasTest, AfterAMoveTheWindowShowsThePictureOfTheNewState) {
    LayoutSnapshot::Values layout = arrayOf(sheet(100, 100), 2, 2, 10);
    const QImage texture = detailed(QSize(150, 120));
    const QImage white = texture.mirrored();
    canvas->setState(stateOf(layout, texture, white, Mode::overlay));
    vesk::test::processEvents();
    QSignalSpy painted(canvas, &LayoutPreviewCanvas::painted);
    for (const QPointF toMM : {QPointF(130, 90), QPointF(60, 300), QPointF(62.5, 301.25)}) {
        layout.imageXMM = toMM.x();
        layout.imageYMM = toMM.y();
        const LayoutPreviewState moved = stateOf(layout, texture, white, Mode::overlay);
        const int paintsBefore = static_cast<int>(painted.count());
        canvas->setState(moved);
        ASSERT_TRUE(painted.count() > paintsBefore || painted.wait()) << toMM.x();
        auto* store = static_cast<QImage*>(window.backingStore()->paintDevice());
        QImage shown =
            store->copy(QRect(canvas->mapTo(&window, QPoint()) * store->devicePixelRatio(),
                              canvas->size() * store->devicePixelRatio()));
        shown.setDevicePixelRatio(1);
        const QImage expected = paint(moved).convertToFormat(shown.format());
        EXPECT_EQ(differingPixels(shown, expected, 0), 0) << toMM.x() << "," << toMM.y();
    }
}

using LayoutPreviewTextureTest = vesk::test::WindowTest;

// A proof that arrives is drawn once its textures are ready; until then the canvas shows what it
// showed, so the frame is not held up by their building.
TEST_F(LayoutPreviewTextureTest, TheLastPictureStaysUpUntilANewTextureIsReady) {
    HeldBuilds builds;
    window.resize(kCanvas);
    auto* canvas = new LayoutPreviewCanvas(&window, builds.runner());
    canvas->resize(kCanvas);
    canvas->setState(stateOf(sheet(100, 100), kRed));
    canvas->show();
    vesk::test::processEvents();
    builds.runAll();
    QSignalSpy painted(canvas, &LayoutPreviewCanvas::painted);
    const QPoint cell = canvas->layoutGeometry().selectedRect().center().toPoint() + QPoint(5, 5);
    const auto shown = [&] { return pixel(canvas->grab().toImage(), cell); };
    ASSERT_TRUE(vesk::test::nearColor(shown(), Qt::red, 1));

    canvas->setState(stateOf(sheet(100, 100), kBlue.copy()));
    ASSERT_EQ(builds.queued.size(), 1u);
    canvas->repaint();
    EXPECT_EQ(painted.count(), 0);
    EXPECT_TRUE(vesk::test::nearColor(shown(), Qt::red, 1));

    builds.runAll();
    vesk::test::processEvents();
    EXPECT_EQ(painted.count(), 1);
    EXPECT_TRUE(vesk::test::nearColor(shown(), Qt::blue, 1));
}

using LayoutPreviewZoomTest = vesk::test::WindowTest;

// Zoomed in, the canvas is many times the size of the view that shows it; it paints the part the
// view shows, as it would appear painted whole, and keeps no more than that.
TEST_F(LayoutPreviewZoomTest, ZoomedInTheCanvasPaintsWhatTheViewShowsAndNoMore) {
    QImage texture(256, 256, QImage::Format_ARGB32);
    for (int y = 0; y < texture.height(); ++y) {
        for (int x = 0; x < texture.width(); ++x) {
            texture.setPixelColor(x, y, QColor(x, y, (x * y) % 256));
        }
    }
    const LayoutSnapshot::Values layout = arrayOf(sheet(30, 40), 3, 3, 10);
    const LayoutPreviewState state = stateOf(layout, texture);
    WorkspaceZoomView view(&window);
    view.setGeometry(0, 0, 400, 300);
    view.canvas()->setState(state);
    view.show();
    vesk::test::processEvents();

    // Then a pan of 100 px.
    for (const QPoint offset : {QPoint(-700, -450), QPoint(-600, -450)}) {
        view.setTransform({4, offset});
        vesk::test::processEvents();
        ASSERT_EQ(view.canvas()->size(), QSize(1600, 1200));
        const QImage shown = vesk::test::grabImage(view);
        const QImage expected = paint(state, widgets::Brightness::light, view.canvas()->size())
                                    .copy(QRect(-offset, view.size()));
        EXPECT_EQ(differingPixels(shown, expected, 2), 0) << offset.x();
        EXPECT_EQ(view.canvas()->pictureArea(), QRect(-offset, view.size())) << offset.x();
    }
}

}  // namespace
}  // namespace vesk::workspace
