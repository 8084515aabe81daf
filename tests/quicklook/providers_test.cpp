// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <array>
#include <gtest/gtest.h>

#include "project_file.h"
#include "quicklook/archive/project_preview_archive_error.h"
#include "quicklook/providers/preview_provider.h"
#include "quicklook/providers/thumbnail_provider.h"

namespace {

using namespace vesk::quicklook;
using namespace vesk::quicklook::test;

using Rgba = std::array<std::uint8_t, 4>;
// Bytes run in the order red, green, blue, alpha, the order in which pixel() returns them, so
// whole pixels compare with a single EXPECT_EQ.
constexpr Rgba red{255, 0, 0, 255};
constexpr Rgba blue{0, 0, 255, 255};

// Rows are read as packed, four bytes a pixel with no padding: (5, 5) in an image 256 wide starts
// at byte (5 * 256 + 5) * 4 = 5140. Nothing checks the coordinates, so the caller keeps them
// inside a non-null image.
Rgba pixel(const RgbaImage& image, int x, int y) {
    const std::uint8_t* at = image.pixels.data() + (std::size_t(y) * image.width + x) * 4;
    return {at[0], at[1], at[2], at[3]};
}

TEST(ThumbnailProviderTest, FitsIntoTheMaximumWithoutEnlarging) {
    struct Fit {
        SizeF image, maximum, expected;
    };
    // The smaller of the two ratios, at most 1, scales both sides: 300 x 200 into 150 x 300 gives
    // min(0.5, 1.5) = 0.5, hence 150 x 100. The fraction in the last case has to survive, because
    // the badge is placed from the unrounded size.
    const Fit fits[] = {
        {{256, 256}, {512, 512}, {256, 256}},
        {{1024, 512}, {256, 256}, {256, 128}},
        {{1000, 1}, {100, 100}, {100, 1}},  // 0.1 raised to 1
        {{300, 200}, {150, 300}, {150, 100}},
        {{1000, 333}, {256, 256}, {256, 85.248}},  // not rounded
    };
    for (const Fit& fit : fits) {
        const SizeF size = fittedThumbnailSize(fit.image, fit.maximum);
        EXPECT_DOUBLE_EQ(size.width, fit.expected.width) << fit.image.width;
        EXPECT_DOUBLE_EQ(size.height, fit.expected.height) << fit.image.width;
    }
}

TEST(ThumbnailProviderTest, BadgeSitsInTheBottomRightCorner) {
    struct Badge {
        SizeF thumbnail;
        double x, fromBottom, side;
    };
    // The side is 0.3 of the shorter edge and the margin a tenth of that, taken before the cap:
    // 1000 x 800 gives 240, so the margin stays 24 although the side drops to 128, and x = 1000 -
    // 128 - 24 = 848.
    const Badge badges[] = {
        {{256, 256}, 171.52, 7.68, 76.8},
        {{1000, 800}, 848, 24, 128},  // 240 capped at 128
        {{20, 20}, 13, 1, 6},         // margin 0.6 raised to 1
        {{2, 2}, 0.4, 1, 0.6},
        {{1, 1}, 0, 1, 0.3},  // would start left of the origin
    };
    for (const Badge& badge : badges) {
        const RectF rect = thumbnailBadgeRect(badge.thumbnail);
        SCOPED_TRACE(badge.thumbnail.width);
        EXPECT_NEAR(rect.x, badge.x, 1e-9);
        // y grows downwards, so the gap under the badge is the height less the rectangle's lower
        // edge.
        EXPECT_NEAR(badge.thumbnail.height - (rect.y + rect.height), badge.fromBottom, 1e-9);
        EXPECT_NEAR(rect.width, badge.side, 1e-9);
        EXPECT_NEAR(rect.height, badge.side, 1e-9);
    }
}

class ThumbnailDrawingTest : public ::testing::Test {
protected:
    // Draws the thumbnail of a solid red 1024 x 512 project, at most 256 x 256.
    RgbaImage draw(const ThumbnailProvider& provider) {
        // The second image is a tiny 2 x 2: a provider that took the preview by mistake would miss
        // the size expected below, since small images are not enlarged.
        const auto path = _files.write(
            "red.veskstudio", projectWithPreviews(pngImage(1024, 512, 0xFFFF0000), pngImage(2, 2)));
        std::optional<ThumbnailReply> reply;
        // The callback has to run before provideThumbnail returns: it writes to a local by
        // reference, and the reply is read straight afterwards.
        provider.provideThumbnail({path, {256, 256}}, [&](ProviderResult<ThumbnailReply> result) {
            if (auto* made = std::get_if<ThumbnailReply>(&result)) {
                reply = std::move(*made);
            }
        });
        // An error leaves the reply empty, and the default image returned here is what the tests
        // catch with isNull() before they read pixels.
        if (!reply) {
            return {};
        }
        EXPECT_EQ(reply->contextSize(), (SizeF{256, 128}));
        RgbaImage image = reply->context();
        EXPECT_EQ(image.width, 256);
        EXPECT_EQ(image.height, 128);
        EXPECT_TRUE(reply->draw(image));
        return image;
    }

    ProjectFiles _files;
};

TEST_F(ThumbnailDrawingTest, DrawsTheImageWithTheBadgeOverIt) {
    int iconRequests = 0;
    const ThumbnailProvider provider([&](int, int) {
        ++iconRequests;
        // The requested size is ignored on purpose of the check: a 64 x 64 icon must still be
        // scaled to fill the 38.4 badge square.
        RgbaImage icon(64, 64);
        for (std::size_t at = 0; at < icon.pixels.size(); at += 4) {
            std::copy(blue.begin(), blue.end(), icon.pixels.begin() + long(at));
        }
        return icon;
    });
    const RgbaImage image = draw(provider);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(iconRequests, 1) << "the icon is fetched when drawing, once";

    // 256 x 128: side 38.4, margin 3.84, so the badge spans x 213.76 to 252.16, y 85.76 to 124.16.
    EXPECT_EQ(pixel(image, 5, 5), red);
    // The centre, then two opposite corners. Each probe lies wholly inside the square, as pixel
    // 251 ends at 252, short of 252.16, so no partly covered edge pixel blends red into the exact
    // comparison.
    EXPECT_EQ(pixel(image, 233, 105), blue);
    EXPECT_EQ(pixel(image, 215, 87), blue);
    EXPECT_EQ(pixel(image, 251, 123), blue);
    // One probe beyond each side, again clear of the blended edge: pixel 212 ends at 213, before
    // the badge starts at 213.76.
    EXPECT_EQ(pixel(image, 212, 105), red);
    EXPECT_EQ(pixel(image, 254, 105), red);
    EXPECT_EQ(pixel(image, 233, 84), red);
    EXPECT_EQ(pixel(image, 233, 126), red);
}

TEST_F(ThumbnailDrawingTest, AMissingIconOnlyLeavesTheBadgeOut) {
    // draw() also expects the reply's own draw to return true, so a null icon must not count as a
    // failure.
    const RgbaImage image = draw(ThumbnailProvider([](int, int) { return RgbaImage(); }));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(pixel(image, 233, 105), red);
    EXPECT_EQ(pixel(image, 5, 5), red);
}

// The error of a result in its portable form (a missing file is ENOENT in any category).
template <typename Reply>
std::optional<std::error_condition> errorOf(const ProviderResult<Reply>& result) {
    if (const auto* error = std::get_if<std::error_code>(&result)) {
        return error->default_error_condition();
    }
    // No value means a reply arrived, matching the empty error columns in the table of cases.
    return std::nullopt;
}

// Takes the same conversion as errorOf(), so both sides of a comparison are in the same form.
std::error_condition condition(ProjectPreviewArchiveError error) {
    return make_error_code(error).default_error_condition();
}

TEST(ProvidersTest, EveryRequestCompletesExactlyOnce) {
    // The two images differ in size, so a provider that returned the other one would fail the size
    // checks.
    const Bytes thumbnail = pngImage(16, 8);
    const Bytes preview = pngImage(32, 16);
    const Bytes undecodable = pngHeader(4, 4);
    struct File {
        const char* title;
        std::optional<ZipBuilder> project;                                 // none: no file at all
        std::optional<std::error_condition> thumbnailError, previewError;  // none: a reply
    };
    // Both images' entries get a wrong checksum while their data stays intact, so each provider
    // must verify the one it reads.
    const auto wrongChecksums = [&] {
        ZipBuilder project = projectWithPreviews(thumbnail, preview);
        project.entries[1].crc = project.entries[2].crc = 0;
        return project;
    };
    const File files[] = {
        {"sound", projectWithPreviews(thumbnail, preview), {}, {}},
        {"no thumbnail",
         projectWithPreviews({}, preview),
         condition(ProjectPreviewArchiveError::missingPreview),
         {}},
        {"no preview",
         projectWithPreviews(thumbnail, {}),
         {},
         condition(ProjectPreviewArchiveError::missingPreview)},
        {"undecodable images", projectWithPreviews(undecodable, undecodable),
         condition(ProjectPreviewArchiveError::invalidPreview),
         condition(ProjectPreviewArchiveError::invalidPreview)},
        {"checksums wrong", wrongChecksums(), condition(ProjectPreviewArchiveError::invalidArchive),
         condition(ProjectPreviewArchiveError::invalidArchive)},
        {"no file", std::nullopt, std::errc::no_such_file_or_directory,
         std::errc::no_such_file_or_directory},
    };

    // Every case with a project reuses one file name and overwrites the last, while the absent
    // name is never written.
    ProjectFiles folder;
    for (const File& file : files) {
        SCOPED_TRACE(file.title);
        const auto path = file.project ? folder.write("file.veskstudio", *file.project)
                                       : folder.pathOf("absent.veskstudio");

        // The count matters because the expectations inside the callback would silently pass if it
        // never ran.
        int thumbnailCalls = 0;
        ThumbnailProvider([](int, int) {
            return RgbaImage();
        }).provideThumbnail({path, {512, 512}}, [&](ProviderResult<ThumbnailReply> result) {
            ++thumbnailCalls;
            EXPECT_EQ(errorOf(result), file.thumbnailError);
            if (auto* reply = std::get_if<ThumbnailReply>(&result)) {
                EXPECT_EQ(reply->contextSize(), (SizeF{16, 8}));
            }
        });
        EXPECT_EQ(thumbnailCalls, 1);

        int previewCalls = 0;
        // The preview is passed on as stored, yet the undecodable case above must still be
        // refused, so the provider has to check the image before replying.
        PreviewProvider().providePreview({path}, [&](ProviderResult<PreviewReply> result) {
            ++previewCalls;
            EXPECT_EQ(errorOf(result), file.previewError);
            if (auto* reply = std::get_if<PreviewReply>(&result)) {
                EXPECT_EQ(reply->contentType, "image/png");
                EXPECT_EQ(reply->contentSize, (SizeF{32, 16}));
                EXPECT_EQ(reply->data, preview) << "handed over unchanged";
            }
        });
        EXPECT_EQ(previewCalls, 1);
    }
}

}  // namespace
