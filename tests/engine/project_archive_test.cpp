// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Project files as the engine writes and reads them: what lands in the archive, and what a
// damaged or hostile archive does (nothing).

#include "project/project_archive.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>

#include "base/engine_error.h"
#include "base/uuid.h"
#include "imaging/artwork_imaging.h"
#include "imaging/png_chunk_filter.h"
#include "imaging/png_deinterlacer.h"
#include "project/project_manifest.h"
#include "project/recovery_store.h"
#include "project/stored_settings_toml.h"
#include "project/work_folder.h"
#include "project_test_support.h"
#include "quicklook/archive/project_preview_archive.h"
#include "settings/page_settings_toml.h"
#include "stored_page_settings.h"

namespace vesk::test {
namespace {

using engine::ProjectArchive;
using engine::ProjectManifest;
using engine::ProjectStore;

// What the tests compare of one archive entry: the method it is packed with, and its content after
// unpacking. The two are independent, so a deflated entry would show its full content here but
// fail a check on the method.
struct EntryFacts {
    zip_uint16_t method = 0;
    std::vector<std::uint8_t> bytes;
};

// Reads a whole archive into memory, keyed by entry name. ZIP_CHECKCONS has libzip compare the
// local headers with the central directory, so an archive that merely happens to be readable can
// still be turned down. On failure the test is marked failed and an empty map comes back; a
// caller's `at()` then throws instead of reading nothing.
std::map<std::string, EntryFacts> entriesOf(const std::filesystem::path& file) {
    std::map<std::string, EntryFacts> entries;
    int error = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (zip == nullptr) {
        ADD_FAILURE() << "not a readable archive: " << file;
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
        // `stat.size` is the unpacked size and `zip_fread` delivers unpacked data, so the buffer
        // fits the content whatever the method is.
        EntryFacts facts{stat.comp_method, std::vector<std::uint8_t>(stat.size)};
        zip_file_t* entry = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        zip_fread(entry, facts.bytes.data(), facts.bytes.size());
        zip_fclose(entry);
        // The key must be a copy: `stat.name` points into memory that belongs to the open archive
        // and is gone after `zip_discard`.
        entries.emplace(stat.name, std::move(facts));
    }
    // Discarding closes without writing, which suits an archive opened read-only.
    zip_discard(zip);
    return entries;
}

// CRC-32 of a vector or a string, widened to the signed 64-bit integer TOML stores. A checksum
// with its top bit set, such as 0x89ABCDEF, therefore stays positive and compares equal to the
// value read from a description.
template <typename Bytes>
std::int64_t crcOf(const Bytes& bytes) {
    return static_cast<std::int64_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

class ProjectArchiveTest : public testing::Test {
protected:
    // Each call builds a separate store over the same folders and settings. Tests save with
    // `store` and open with a second one, so that what they see was read from the file and not
    // left over in memory.
    std::unique_ptr<ProjectStore> makeStore() {
        return std::make_unique<ProjectStore>(roots.user, roots.cache, settings,
                                              engine::ProjectStoreOptions{});
    }

    // A saved project of two pages: a wide PNG and a JPEG.
    std::filesystem::path saveTwoPages() {
        // The wide PNG becomes page 0 and the JPEG page 1; the tests index `jobs()`, the
        // description's rows and the thumbnails by this order. The checks are EXPECT because the
        // ASSERT macros return without a value and cannot be used in a function that returns one.
        EXPECT_EQ(store->importFile(writeImage(roots.files / "wide.png", 3000, 1000).string()), "");
        EXPECT_EQ(
            store->importFile(writeImage(roots.files / "photo.jpg", 400, 300, "JPG").string()), "");
        auto file = roots.files / "two.veskstudio";
        EXPECT_EQ(store->saveAs(file.string()), "");
        return file;
    }

    ProjectRoots roots;
    StoredPageSettings settings;
    // Declared last on purpose: members are initialised in order of declaration, and `makeStore()`
    // reads `roots` and `settings`. Moved above them, it would use objects not yet constructed. It
    // is also destroyed first, while both still exist.
    std::unique_ptr<ProjectStore> store = makeStore();
};

TEST_F(ProjectArchiveTest, SavedProjectStoresManifestArtworkAndBoundedPreviews) {
    const auto file = saveTwoPages();
    const auto entries = entriesOf(file);
    const auto jobs = store->jobs();
    ASSERT_EQ(jobs.size(), 2u);

    std::set<std::string> names;
    for (const auto& [name, facts] : entries) {
        names.insert(name);
        // Stored means uncompressed, and it is asked of every entry, the description included, not
        // just of the images that are compressed already.
        EXPECT_EQ(facts.method, ZIP_CM_STORE) << name;
    }
    // Comparing whole sets catches a surplus entry as well as a missing one. The artwork names are
    // built from the page ids and not from the imported file names, so "wide" and "photo" appear
    // nowhere.
    EXPECT_EQ(names,
              (std::set<std::string>{"project.toml", "artwork/" + jobs[0].pageId + ".png",
                                     "artwork/" + jobs[1].pageId + ".jpg", "thumbnails/pages",
                                     "preview/thumbnail.png", "preview/preview.png"}));
    // The artwork is kept byte for byte as imported.
    const auto& jpeg = entries.at("artwork/" + jobs[1].pageId + ".jpg").bytes;
    EXPECT_EQ(std::string(jpeg.begin(), jpeg.end()), readText(roots.files / "photo.jpg"));
    // The description records each artwork's CRC-32, and where each page's thumbnail lies among
    // the thumbnails kept back to back.
    const auto& description = entries.at("project.toml").bytes;
    const toml::table manifest =
        ProjectManifest::parse(std::string(description.begin(), description.end()));
    const auto& pack = entries.at("thumbnails/pages").bytes;
    // The pack has no index of its own: a page's thumbnail starts where the lengths of the pages
    // before it end. Rows must therefore be walked in page order, with `offset` carrying the sum.
    std::size_t offset = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const toml::table& row = *manifest["pages"][i].as_table();
        const auto& artwork =
            entries.at("artwork/" + jobs[i].pageId + (i == 0 ? ".png" : ".jpg")).bytes;
        EXPECT_EQ(row["crc32"].value<std::int64_t>(), crcOf(artwork)) << i;
        const auto length = static_cast<std::size_t>(row["thumbnail_bytes"].value_or(0));
        // Must stop the test before the iterators below are formed, since a recorded length that
        // is too large would take them past the end of the pack.
        ASSERT_LE(offset + length, pack.size());
        const std::string thumbnail(pack.begin() + static_cast<std::ptrdiff_t>(offset),
                                    pack.begin() + static_cast<std::ptrdiff_t>(offset + length));
        EXPECT_EQ(thumbnail, readText(jobs[i].thumbnailPath)) << i;
        EXPECT_EQ(row["thumbnail_crc32"].value<std::int64_t>(), crcOf(thumbnail)) << i;
        offset += length;
    }
    // The recorded lengths have to use up the pack exactly; bytes left over at the end would
    // belong to no page.
    EXPECT_EQ(offset, pack.size());

    for (const auto& [name, side] :
         {std::pair("preview/thumbnail.png", 512), {"preview/preview.png", 2048}}) {
        // The project preview readers take it: stored, exact CRC, bounded PNG.
        const auto bytes = quicklook::ProjectPreviewArchive::readPreview(file, name);
        EXPECT_EQ(bytes, entries.at(name).bytes);
        const auto chunks = engine::pngChunkTypes(bytes);
        // Guards the next check: an empty chunk list would contain no pHYs either and let it pass
        // without having looked at anything.
        EXPECT_FALSE(chunks.empty()) << name;
        EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "pHYs"), 0) << name;
        QImage image;
        ASSERT_TRUE(image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG"))
            << name;
        // Drawn from the first page, scaled to the bound.
        EXPECT_EQ(image.width(), side) << name;
        // The page is 3:1, so the height is a third of the width, rounded. For 512 that is 170.67,
        // and (512 + 1) / 3 gives 171; for 2048 it is 682.67, and (2048 + 1) / 3 gives 683. The
        // formula rounds correctly because both widths leave a remainder of 2 when divided by 3.
        EXPECT_EQ(image.height(), (side + 1) / 3) << name;
    }

    // Written through a temporary file that is gone afterwards.
    for (const auto& entry : std::filesystem::directory_iterator(roots.files)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
}

// A project file's entries with its description read, to change and put together again.
struct ProjectParts {
    // The raw entries, open to edits of the artwork and previews. Changing "project.toml" or
    // "thumbnails/pages" here has no effect, because `write()` builds both anew from `manifest`
    // and `thumbnails`.
    std::map<std::string, std::string> entries;
    toml::table manifest;
    std::vector<std::string> thumbnails;  // each page's, as the thumbnails entry keeps them

    // Splits the thumbnail pack by the lengths the description records, so the file has to be one
    // whose records are sound. Needs a description with a `pages` array; without "project.toml",
    // `at()` throws.
    explicit ProjectParts(const std::filesystem::path& file) {
        for (const auto& [name, facts] : entriesOf(file)) {
            entries[name] = std::string(facts.bytes.begin(), facts.bytes.end());
        }
        manifest = ProjectManifest::parse(entries.at("project.toml"));
        const std::string pack = entries["thumbnails/pages"];
        std::size_t offset = 0;
        for (std::size_t i = 0; i < manifest["pages"].as_array()->size(); ++i) {
            const auto length = static_cast<std::size_t>(page(i)["thumbnail_bytes"].value_or(0));
            thumbnails.push_back(pack.substr(offset, length));
            offset += length;
        }
    }

    // Gives a reference into `manifest`, so an edit through it reaches the file on the next
    // `write()`. The index has to be that of an existing page.
    toml::table& page(std::size_t i) { return *manifest["pages"][i].as_table(); }

    // Records each thumbnail's size and CRC-32 as they are now.
    void recordThumbnails() {
        // Called after an edit when the records should be true again. Cases that leave the call
        // out do so to make the records and the bytes disagree.
        for (std::size_t i = 0; i < thumbnails.size(); ++i) {
            page(i).insert_or_assign("thumbnail_bytes",
                                     static_cast<std::int64_t>(thumbnails[i].size()));
            page(i).insert_or_assign("thumbnail_crc32", crcOf(thumbnails[i]));
        }
    }

    std::filesystem::path write(const std::filesystem::path& file) const {
        // This copy is what the archive is written from. `zip_source_buffer` is told not to take
        // ownership and keeps only the pointer, and libzip reads the data as late as `zip_close`,
        // so `all` must stay alive and unchanged until then.
        std::map<std::string, std::string> all = entries;
        all["project.toml"] = ProjectManifest::serialize(manifest);
        std::string pack;
        for (const std::string& thumbnail : thumbnails) {
            pack += thumbnail;
        }
        // The entry read from the original file is dropped first, so that with no thumbnails the
        // archive has no such entry at all, instead of an empty or outdated one.
        all.erase("thumbnails/pages");
        if (!pack.empty()) {
            all["thumbnails/pages"] = pack;
        }
        int error = 0;
        // ZIP_TRUNCATE starts from an empty archive even when the file exists. A project can thus
        // be written over the very file it was read from, its content being in memory already.
        zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const auto& [name, bytes] : all) {
            zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
            const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
            // libzip would otherwise choose a compression itself; the engine's own entries are
            // stored, and the edited file should differ from them only by the edit.
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        // Nothing reaches the disk before this call, so a problem with a source or the target
        // shows up here.
        EXPECT_EQ(zip_close(zip), 0);
        return file;
    }
};

// Encodes in memory, giving the exact bytes a test can later look for. `toStdString` goes by the
// length of the array, so the zero bytes in a PNG do not cut it short.
std::string pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A project opens without decoding again the artwork that is what it was saved with, and shows
// the thumbnails it keeps; whatever of that does not hold together is checked or drawn afresh,
// and a description that lies about the artwork is refused.
TEST_F(ProjectArchiveTest, OnlyArtworkAndThumbnailsThatHoldTogetherAreTakenAsSaved) {
    const auto saved = saveTwoPages();
    const auto jobs = store->jobs();
    const std::string wide = "artwork/" + jobs[0].pageId + ".png";
    // Thumbnails of their own colour in the file, so that one kept shows apart from one drawn.
    ProjectParts marked(saved);
    // The encoded blue thumbnails, kept outside the project parts so that each case can compare
    // what a page shows with them byte for byte. `sizes` holds the dimensions a thumbnail must
    // have whether it was kept or drawn.
    std::vector<std::string> markers;
    std::vector<QSize> sizes;
    for (const auto& thumbnail : marked.thumbnails) {
        QImage real;
        ASSERT_TRUE(real.loadFromData(reinterpret_cast<const uchar*>(thumbnail.data()),
                                      static_cast<int>(thumbnail.size()), "PNG"));
        // The marker has the dimensions of the thumbnail it replaces. With others it would be
        // drawn afresh, as the case "a thumbnail of another size" shows, and no case could ever
        // see it kept.
        QImage marker(real.size(), QImage::Format_ARGB32);
        marker.fill(Qt::blue);
        markers.push_back(pngBytes(marker));
        sizes.push_back(real.size());
    }
    marked.thumbnails = markers;
    // Without this the sizes and CRC-32s would still be those of the real thumbnails, and the
    // marked file itself would already count as one whose records do not hold together.
    marked.recordThumbnails();
    // Used in two cases with identical bytes: once against the old CRC-32, which gets it decoded
    // and refused, and once with its own CRC-32 recorded, which lets it through. The pair shows
    // that the checksum decides whether a decode happens.
    const std::string broken =
        readText(writeFlatPng(roots.files / "broken.png", 3000, 1000, /*cutAfter=*/64));

    // One edit to the marked project and what opening it should give. `refusal` is a part of the
    // message; where it is set, `kept` stays empty, as the loop goes on to the next case before
    // reading it.
    struct Case {
        std::string label;
        std::function<void(ProjectParts&)> edit;
        std::string refusal;     // "" when it opens
        std::vector<bool> kept;  // whether each page shows the thumbnail kept in the file
    };
    const std::vector<Case> cases = {
        {"as saved", [](ProjectParts&) {}, "", {true, true}},
        {"another picture of the same size as the artwork",
         [&](ProjectParts& parts) {
             // The recorded CRC-32 is left as it was and no longer matches. The new picture
             // decodes and has the described size, so the project opens, but the kept thumbnail of
             // page 0 shows the old picture and is drawn again. Page 1 is not affected.
             parts.entries[wide] =
                 readText(writeImage(roots.files / "other.png", 3000, 1000, "PNG", Qt::green));
         },
         "",
         {false, true}},
        {"artwork that does not decode whole",
         [&](ProjectParts& parts) { parts.entries[wide] = broken; },
         "could not be decoded whole",
         {}},
        // What is taken as checked is not decoded again: the bytes are those it was saved with.
        {"the same with its CRC-32 recorded",
         [&](ProjectParts& parts) {
             parts.entries[wide] = broken;
             parts.page(0).insert_or_assign("crc32", crcOf(broken));
         },
         "",
         {true, true}},
        {"artwork whose chunk checksums fail, its CRC-32 recorded",
         [&](ProjectParts& parts) {
             std::string& png = parts.entries[wide];
             // A single flipped bit breaks the checksum of the PNG chunk it lies in. With the
             // CRC-32 of the whole entry recorded anew, only the chunk checksums can tell, so this
             // shows that they are verified even for artwork that is taken as saved.
             png[png.size() / 2] ^= 1;
             parts.page(0).insert_or_assign("crc32", crcOf(png));
         },
         "The image is damaged",
         {}},
        // Rows out of order are put in order, whatever the description says.
        {"interlaced artwork, its CRC-32 recorded",
         [&](ProjectParts& parts) {
             // The artwork is rewritten without interlacing on opening, which the loop below
             // checks for page 0. Its thumbnail is not taken from the file either, although both
             // recorded CRC-32s are right.
             parts.entries[wide] =
                 readText(writeRampPng(roots.files / "interlaced.png", 3000, 1000, 4, 8, true));
             parts.page(0).insert_or_assign("crc32", crcOf(parts.entries[wide]));
         },
         "",
         {false, true}},
        {"a thumbnail of another size",
         [&](ProjectParts& parts) {
             // Length and CRC-32 are recorded correctly for the small image, so its dimensions are
             // the only thing left that can give it away.
             QImage small(10, 10, QImage::Format_ARGB32);
             small.fill(Qt::blue);
             parts.thumbnails[0] = pngBytes(small);
             parts.recordThumbnails();
         },
         "",
         {false, true}},
        {"a thumbnail whose bytes are not the ones recorded",
         [](ProjectParts& parts) { parts.thumbnails[0][parts.thumbnails[0].size() / 2] ^= 1; },
         "",
         {false, true}},
        {"thumbnail sizes that do not add up to the entry",
         [](ProjectParts& parts) {
             // One byte more than page 1 has makes the lengths add up to one more than the entry
             // holds. As positions follow from lengths, a wrong sum puts every position in doubt,
             // and page 0 loses its thumbnail too although its own record is right.
             parts.page(1).insert_or_assign(
                 "thumbnail_bytes", static_cast<std::int64_t>(parts.thumbnails[1].size()) + 1);
         },
         "",
         {false, false}},
        {"a file of a version that kept no thumbnails and no CRCs",
         [](ProjectParts& parts) {
             // With the list empty, `write()` leaves the thumbnails entry out. Removing the three
             // keys as well makes the description silent about checksums, so the artwork is
             // decoded and both thumbnails are drawn.
             parts.thumbnails.clear();
             for (std::size_t i = 0; i < 2; ++i) {
                 for (const char* key : {"crc32", "thumbnail_bytes", "thumbnail_crc32"}) {
                     parts.page(i).erase(key);
                 }
             }
         },
         "",
         {false, false}},
        {"a JPEG described with a size it does not have",
         [](ProjectParts& parts) { parts.page(1).insert_or_assign("width", 401); },
         "is not the jpeg image of 401 × 300 pixels",
         {}},
    };
    for (const Case& c : cases) {
        // A copy for each case, so that edits do not add up from one to the next.
        ProjectParts parts = marked;
        c.edit(parts);
        const auto file = parts.write(roots.files / "edited.veskstudio");
        auto reader = makeStore();
        // Problems with the content are not reported here: `beginOpen` returns an empty string
        // even for the cases that are refused, and the verdict comes from `finishLoad`.
        ASSERT_EQ(reader->beginOpen(file.string()), "") << c.label;
        const auto result = finishLoad(*reader);
        ASSERT_TRUE(result.has_value()) << c.label;
        if (!c.refusal.empty()) {
            EXPECT_NE(result->find(c.refusal), std::string::npos) << c.label << ": " << *result;
            // A refusal leaves no page behind, not even the one that was in order.
            EXPECT_TRUE(reader->jobs().empty()) << c.label;
            continue;
        }
        ASSERT_EQ(*result, "") << c.label;
        const auto opened = reader->jobs();
        ASSERT_EQ(opened.size(), 2U) << c.label;
        EXPECT_FALSE(engine::imaging::isInterlacedPng(opened[0].artworkPath)) << c.label;
        for (std::size_t i = 0; i < 2; ++i) {
            const std::string shown = readText(opened[i].thumbnailPath);
            // Equal bytes mean the thumbnail came from the file: one drawn from the artwork would
            // not be the blue marker. The comparison works in both directions, so a thumbnail
            // wrongly kept fails as well as one wrongly redrawn.
            EXPECT_EQ(shown == markers[i], c.kept[i]) << c.label << ", page " << i;
            QImage image;
            EXPECT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(shown.data()),
                                           static_cast<int>(shown.size()), "PNG"))
                << c.label << ", page " << i;
            // Holds for kept and redrawn thumbnails alike: replacing one must not change the
            // dimensions the page is shown with.
            EXPECT_EQ(image.size(), sizes[i]) << c.label << ", page " << i;
        }
    }
}

// Pages are checked a few at a time; the page named is the first one that cannot be used.
TEST_F(ProjectArchiveTest, TheFirstPageThatCannotBeUsedIsTheOneNamed) {
    for (int i = 0; i < 6; ++i) {
        const auto artwork =
            writeImage(roots.files / ("p" + std::to_string(i) + ".jpg"), 40, 30, "JPG");
        ASSERT_EQ(store->importFile(artwork.string()), "");
    }
    const auto file = roots.files / "six.veskstudio";
    ASSERT_EQ(store->saveAs(file.string()), "");
    ProjectParts parts(file);
    for (std::size_t page : {2U, 5U}) {
        // The images are 40 pixels wide, so 41 makes pages 2 and 5 unusable. Two are needed: with
        // one bad page any order of checking would name the right one.
        parts.page(page).insert_or_assign("width", 41);
    }
    parts.write(file);
    // With several pages being checked at once, page 5 may be found bad before page 2. Repeating
    // the open gives a result that depends on timing more chances to show itself.
    for (int run = 0; run < 5; ++run) {
        auto reader = makeStore();
        ASSERT_EQ(reader->beginOpen(file.string()), "");
        const auto result = finishLoad(*reader);
        ASSERT_TRUE(result.has_value());
        EXPECT_NE(result->find("The artwork of page \"p2\" is not the jpeg image"),
                  std::string::npos)
            << *result;
    }
}

TEST_F(ProjectArchiveTest, HostileOrDamagedArchivesAreRefusedAndTouchNothing) {
    const auto good = saveTwoPages();
    const std::string goodBytes = readText(good);
    const auto jobs = store->jobs();
    const std::string pngEntry = "artwork/" + jobs[0].pageId + ".png";
    // The good project with one entry added or replaced; `edit` may change its attributes.
    const auto withEntry = [&](const std::string& name, const std::string& content,
                               const std::function<void(zip_t*, zip_uint64_t)>& edit = {}) {
        // Each call starts again from an untouched copy of the good project, under the same name.
        // The file of one case is therefore overwritten by the next, which is why the cases hold
        // functions that are run one at a time and not finished paths.
        auto file = roots.files / "hostile.veskstudio";
        std::filesystem::copy_file(good, file, std::filesystem::copy_options::overwrite_existing);
        int error = 0;
        zip_t* zip = zip_open(file.c_str(), 0, &error);
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        // ZIP_FL_OVERWRITE replaces an entry of that name and otherwise adds one. No compression
        // is set, so libzip uses its default and deflates; that is how megabytes of repeated
        // content end up as a few kilobytes in the file.
        const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE);
        if (edit) {
            edit(zip, static_cast<zip_uint64_t>(index));
        }
        // Writes the archive, and must come before `content` goes out of scope in the caller,
        // since the source refers to its bytes without copying them.
        zip_close(zip);
        return file;
    };
    // A description of the PNG page alone, declaring the given size and artwork entry.
    const auto describing = [&](int width, int height, const std::string& artwork) {
        // The artwork entry itself stays the 3000 x 1000 PNG, so only the description's claim
        // varies. With 50000 x 50000 it claims 2,500,000,000 pixels that no image in the file has,
        // and the refusal has to come from the declared numbers.
        return withEntry("project.toml",
                         "format = 1\nid = \"" + store->uuid() + "\"\nname = \"x\"\n[[pages]]\n" +
                             "id = \"" + jobs[0].pageId + "\"\nname = \"a\"\nformat = \"png\"\n" +
                             "width = " + std::to_string(width) + "\nheight = " +
                             std::to_string(height) + "\nartwork = \"" + artwork + "\"\n");
    };
    struct Case {
        std::string label;
        std::function<std::filesystem::path()> make;
        // An empty string is found in any text, so the cases that leave it empty check just that
        // an error is reported.
        std::string refusal;  // part of the error text that shows which check caught it
    };
    const std::vector<Case> cases = {
        {"entry climbing out", [&] { return withEntry("../../vesk-escaped-entry", "owned"); },
         "unsafe name"},
        {"absolute entry", [&] { return withEntry("/tmp/x", "owned"); }, "unsafe name"},
        {"truncated file",
         [&] {
             auto file = roots.files / "truncated.veskstudio";
             // A zip archive keeps its central directory at the end, so the first half of the file
             // has lost the list of its entries.
             writeText(file, goodBytes.substr(0, goodBytes.size() / 2));
             return file;
         },
         ""},
        {"manifest naming another artwork path",
         [&] { return describing(1, 1, "../../vesk-escaped-entry"); }, "unexpected artwork entry"},
        {"not an archive",
         [&] {
             auto file = roots.files / "text.veskstudio";
             writeText(file, "just some text");
             return file;
         },
         ""},
        // A few kilobytes that would unpack to 32 MiB.
        {"artwork inflating far past the file",
         [&] { return withEntry(pngEntry, std::string(32 << 20, '\0')); }, "would unpack to"},
        // A few kilobytes of "[[a]]" lines that would unpack to 6 MiB of description.
        {"description inflating far past the file",
         [&] {
             std::string lines = "format = 1\n";
             for (int i = 0; i < (1 << 20); ++i) {
                 lines += "[[a]]\n";
             }
             return withEntry("project.toml", lines);
         },
         "would unpack to"},
        {"description larger than its pages can take",
         [&] {
             // The filler is a TOML comment, so the description still parses and describes the
             // same pages. Only its size, over 1 MiB for two pages, is out of proportion.
             const std::string padded = ProjectManifest::serialize(ProjectParts(good).manifest) +
                                        "#" + std::string(1 << 20, 'x') + "\n";
             return withEntry("project.toml", padded, [](zip_t* zip, zip_uint64_t index) {
                 // Stored, so that packed and unpacked size are the same and the check on how far
                 // an entry unpacks has no reason to object; the limit on the description has to
                 // catch it.
                 zip_set_file_compression(zip, index, ZIP_CM_STORE, 0);
             });
         },
         "its description takes"},
        {"link among the entries",
         [&] {
             return withEntry(
                 "link", "../../vesk-escaped-entry", [](zip_t* zip, zip_uint64_t index) {
                     // Zip files made on Unix keep the file mode in the upper 16 bits of the
                     // external attributes. The mode says symbolic link, and the content of such
                     // an entry is the path it points to.
                     zip_file_set_external_attributes(zip, index, 0, ZIP_OPSYS_UNIX,
                                                      zip_uint32_t{S_IFLNK | 0777} << 16);
                 });
         },
         "is not a plain file"},
        {"artwork of another format",
         [&] { return withEntry(pngEntry, readText(roots.files / "photo.jpg")); },
         "is not the png image"},
        {"artwork of another size", [&] { return describing(10, 10, pngEntry); },
         "its size is not the one"},
        {"page declaring more pixels than a page may have",
         [&] { return describing(50000, 50000, pngEntry); }, "pixels, more than"},
    };

    for (const auto& [label, make, refusal] : cases) {
        const auto file = make();
        // Taken after `make()`, which itself writes into the files folder, and before the open, so
        // that any difference later comes from opening.
        const auto outsideBefore = roots.filesOutsideCache();
        auto reader = makeStore();
        ASSERT_EQ(reader->beginOpen(file.string()), "") << label;
        const auto result = finishLoad(*reader);
        ASSERT_TRUE(result.has_value()) << label;
        EXPECT_TRUE(result->starts_with("error: ")) << label << ": " << *result;
        EXPECT_NE(result->find(refusal), std::string::npos) << label << ": " << *result;
        EXPECT_TRUE(reader->jobs().empty()) << label;
        // The refused file must not become the project's path either.
        EXPECT_EQ(reader->path(), "") << label;
        EXPECT_EQ(roots.filesOutsideCache(), outsideBefore) << label;
        // Looked for by name as well, because an entry that climbs out with "../.." may land above
        // the test's own folders.
        EXPECT_FALSE(std::filesystem::exists(roots.base.parent_path() / "vesk-escaped-entry"))
            << label;
    }
}

// Artwork whose chunks run past the end of the file is damaged before any decoder reads it: one
// would first allocate what the chunk declares.
TEST(PngChunkFilterTest, AChunkRunningPastTheEndOfTheFileIsDamage) {
    const auto png = [](std::initializer_list<std::uint8_t> chunks) {
        // The eight signature bytes that start every PNG. The chunks are appended as a range,
        // since they contain zero bytes that would end a C string.
        std::string bytes = "\x89PNG\r\n\x1a\n";
        bytes.append(chunks.begin(), chunks.end());
        return bytes;
    };
    // A 32 x 32 RGBA header, then what follows it.
    const std::initializer_list<std::uint8_t> header = {0, 0, 0,  13,   'I',  'H',  'D', 'R', 0,
                                                        0, 0, 32, 0,    0,    0,    32,  8,   6,
                                                        0, 0, 0,  0x73, 0x7a, 0x7a, 0xf4};
    // Signature and header take 8 + 25 = 33 bytes. The first case adds 8 more: a length of
    // 0x7fffffff, the largest PNG allows, and a type. The second declares 2 bytes of data and has
    // them, but the 4 bytes of checksum are missing; its string needs the explicit length 10
    // because it begins with zeros. The header alone passes although no image data or end chunk
    // follows, so this check does not ask for a complete PNG.
    const struct {
        const char* name;
        std::string bytes;
        std::string problem;
    } cases[] = {
        {"text chunk of 2 GiB in 41 bytes", png(header) + "\x7f\xff\xff\xfftEXt",
         "its tEXt chunk runs past the end of the file"},
        {"chunk without its checksum", png(header) + std::string("\0\0\0\2tEXta\0", 10),
         "its tEXt chunk runs past the end of the file"},
        {"header alone", png(header), ""},
    };
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("vesk-png-chunks-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const auto& c : cases) {
        const auto file = folder / "artwork.png";
        // The stream is a temporary and is closed at the end of this statement, so the bytes are
        // on file before the next line reads them.
        std::ofstream(file, std::ios::binary) << c.bytes;
        EXPECT_EQ(engine::pngChecksumProblem(file), c.problem) << c.name;
    }
    std::filesystem::remove_all(folder);
}

// Project files and recovery packages are written and read against the same limits: what is
// written opens again, and what could not is refused before anything is written.
TEST_F(ProjectArchiveTest, WhatIsWrittenOpensAgainAndWhatCouldNotIsRefusedFirst) {
    // The default limits, which allow 4000 pages: 2100 lies within them and 4500 beyond. The same
    // object goes to the writer and the readers.
    const engine::ProjectLimits limits;
    const std::atomic<bool> notCancelled{false};
    const auto artwork = writeImage(roots.files / "dot.png", 2, 2);
    // Pages of one small artwork each, with the print settings every page of the engine carries
    // (those beyond the limit need none to be refused).
    const toml::table settings = engine::toToml(engine::PageSettings{});
    // Builds a document in memory whose pages all point to the same 2 x 2 artwork file, each with
    // an id of its own. Thousands of pages thus need only one image on disk.
    const auto project = [&](const std::string& id, std::size_t pages) {
        engine::ProjectDocument document{id, "Many", 0, {}};
        for (std::size_t i = 0; i < pages; ++i) {
            engine::ProjectPage page;
            page.id = engine::newUuid();
            page.name = "page " + std::to_string(i + 1);
            // Has to agree with the file written above, as opening compares the described format
            // and size with the image.
            page.artwork = {"png", 2, 2};
            page.artworkFile = artwork;
            if (pages <= limits.pages) {
                page.settings = engine::storedSettings(settings);
            }
            document.pages.push_back(std::move(page));
        }
        return document;
    };
    const std::vector<std::uint8_t> placeholder = engine::ArtworkImaging::placeholderPng(8);
    const engine::PreviewImages previews{placeholder, placeholder};
    engine::WorkFolder work(roots.cache);
    const engine::RecoveryStore recovery(roots.cache, limits);
    const auto file = roots.files / "many.veskstudio";
    const std::string id = engine::newUuid();

    const engine::ProjectDocument within = project(id, 2100);
    // The allowed project is written first, both as a file and as a recovery package. That proves
    // the round trip and also puts something in place that the refused writes below could damage.
    ProjectArchive::write(within, previews, file, limits);
    EXPECT_EQ(ProjectArchive::read(file, work, limits, notCancelled).document.pages.size(), 2100u);
    const std::filesystem::path state = recovery.write(within, file.string());
    EXPECT_EQ(recovery.read(state, work).document.pages.size(), 2100u);

    // Content before the refused writes, which go to the same targets.
    const std::string savedFile = readText(file);
    const std::string savedState = readText(state);
    const engine::ProjectDocument beyond = project(id, 4500);
    const std::vector<std::pair<std::string, std::function<void()>>> writes = {
        {"project file", [&] { ProjectArchive::write(beyond, previews, file, limits); }},
        {"recovery package", [&] { recovery.write(beyond, file.string()); }},
    };
    for (const auto& [label, write] : writes) {
        try {
            write();
            // Reached only when the write did not throw. The message is checked in the handler so
            // that a refusal for some other reason, such as the missing settings, does not pass
            // for the page limit.
            ADD_FAILURE() << label << " written";
        } catch (const engine::EngineError& error) {
            EXPECT_NE(std::string(error.what()).find("4500 pages are more than the 4000"),
                      std::string::npos)
                << label << ": " << error.what();
        }
    }
    EXPECT_EQ(readText(file), savedFile);
    EXPECT_EQ(readText(state), savedState);
    std::size_t copies = 0;
    // The recovery package keeps a separate copy of the artwork for each page, even though all
    // pages share one source file. Still exactly 2100 after the refused write means that none of
    // the 4500 was copied before the limit was checked.
    for (const auto& entry : std::filesystem::directory_iterator(state.parent_path() / "pages")) {
        copies += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(copies, 2100u);
    for (const auto& entry : std::filesystem::directory_iterator(roots.files)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
}

TEST(ProjectManifestTest, ReadsBackWhatItWrites) {
    engine::ProjectDocument document{engine::newUuid(), "Poster", 1, {}};
    for (const char* name : {"front", "back"}) {
        engine::ProjectPage page;
        page.id = engine::newUuid();
        page.name = name;
        page.artwork = {"tiff", 640, 480};
        page.settings = engine::storedSettings(
            toml::table{{"imageWidthMM", 120.5}, {"layerOrder", "white-first"}});
        document.pages.push_back(page);
    }
    // The largest CRC-32 there is, 4294967295, which a signed 32-bit value could not hold. The
    // other page is left without one, so that "not recorded" is seen to survive the round trip as
    // well.
    document.pages[0].artworkCrc = 0xFFFFFFFFU;
    // The first page has no thumbnail and the second has 1234 bytes; the zero record must come
    // back in its place so that the following ones still belong to their pages.
    const std::vector<ProjectManifest::PackedThumbnail> thumbnails = {{0, 0}, {1234, 0x89ABCDEFU}};
    // Goes through text and back, not just from table to table, so the number and string formats
    // are part of what is tested.
    const toml::table manifest = ProjectManifest::parse(
        ProjectManifest::serialize(ProjectManifest::toToml(document, "artwork", thumbnails)));
    const auto read = ProjectManifest::fromToml(manifest, "artwork", engine::ProjectLimits{});
    EXPECT_EQ(ProjectManifest::packedThumbnails(manifest), thumbnails);
    EXPECT_EQ(read.pages[0].artworkCrc, 0xFFFFFFFFU);
    EXPECT_EQ(read.pages[1].artworkCrc, std::nullopt);
    EXPECT_EQ(read.id, document.id);
    EXPECT_EQ(read.name, "Poster");
    EXPECT_EQ(read.activeIndex, 1);
    ASSERT_EQ(read.pages.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read.pages[i].id, document.pages[i].id);
        EXPECT_EQ(read.pages[i].name, document.pages[i].name);
        EXPECT_EQ(read.pages[i].artwork, document.pages[i].artwork);
        EXPECT_EQ(read.pages[i].settings, document.pages[i].settings);
    }
}

// What a description records of a page's artwork and thumbnail only saves work where it makes
// sense; a record that does not reads as none.
TEST(ProjectManifestTest, RecordsOfCrcsAndThumbnailsThatMakeNoSenseReadAsNone) {
    // A valid project of one page. The records under test are appended to its row, so nothing else
    // in the text can be at fault.
    const std::string head =
        "format = 1\nid = \"0b5e7a8c-52f4-4c1e-9d7a-3f1c2b6e8a90\"\nname = \"p\"\n"
        "[[pages]]\nid = \"1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f\"\nname = \"a\"\n"
        "format = \"png\"\nwidth = 10\nheight = 10\n"
        "artwork = \"artwork/1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f.png\"\n";
    // The values sit just outside what is allowed or have the wrong type: negative numbers,
    // 4294967296, which is one more than the largest CRC-32, a string and a fraction. A length of
    // 5 is fine in itself but counts for nothing when its CRC-32 is out of range or absent.
    for (const std::string& records :
         {"crc32 = -1\nthumbnail_bytes = -5\nthumbnail_crc32 = 1\n",
          "crc32 = 4294967296\nthumbnail_bytes = 5\nthumbnail_crc32 = 4294967296\n",
          "crc32 = \"12\"\nthumbnail_bytes = 5\n", "crc32 = 1.5\nthumbnail_bytes = 0\n"}) {
        const toml::table manifest = ProjectManifest::parse(head + records);
        const auto read = ProjectManifest::fromToml(manifest, "artwork", engine::ProjectLimits{});
        ASSERT_EQ(read.pages.size(), 1U) << records;
        EXPECT_EQ(read.pages[0].artworkCrc, std::nullopt) << records;
        // One empty record for the one page, not an empty list: the result has to keep its place
        // for each page.
        EXPECT_EQ(ProjectManifest::packedThumbnails(manifest),
                  std::vector<ProjectManifest::PackedThumbnail>{{}})
            << records;
    }
}

TEST(ProjectManifestTest, RefusesDescriptionsItCannotTrust) {
    const std::string id = "0b5e7a8c-52f4-4c1e-9d7a-3f1c2b6e8a90";
    const std::string page = "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f";
    // Leaving `projectId` out gives the valid id, so a case names only the part it spoils.
    const auto project = [&](const std::string& pages, const std::string& projectId = "") {
        return "format = 1\nid = \"" + (projectId.empty() ? id : projectId) + "\"\nname = \"p\"\n" +
               pages;
    };
    const auto pageRow = [&](const std::string& pageId, const std::string& format,
                             const std::string& artwork, int width = 10) {
        // The height is fixed at 10 and the width defaults to 10; everything else comes from the
        // case.
        return "[[pages]]\nid = \"" + pageId + "\"\nname = \"a\"\nformat = \"" + format +
               "\"\nwidth = " + std::to_string(width) + "\nheight = 10\nartwork = \"" + artwork +
               "\"\n";
    };
    const std::string goodArtwork = "artwork/" + page + ".png";
    const std::map<std::string, std::string> cases = {
        {"unknown version", "format = 2\nid = \"" + id + "\"\nname = \"p\"\n"},
        {"project id not a UUID", project("", "../../etc")},
        {"page id not a UUID", project(pageRow("../x", "png", "artwork/../x.png"))},
        {"page id used twice",
         project(pageRow(page, "png", goodArtwork) + pageRow(page, "png", goodArtwork))},
        {"artwork path of its own", project(pageRow(page, "png", "../../vesk-escaped-entry"))},
        {"unknown format", project(pageRow(page, "gif", "artwork/" + page + ".gif"))},
        {"zero width", project(pageRow(page, "png", goodArtwork, 0))},
        {"not TOML", "format = = 1"},
    };
    for (const auto& [label, text] : cases) {
        // Parsing is inside the expectation too, because text that is not TOML fails there already
        // and must raise the same type of error as a bad description.
        EXPECT_THROW(ProjectManifest::fromToml(ProjectManifest::parse(text), "artwork",
                                               engine::ProjectLimits{}),
                     engine::EngineError)
            << label;
    }
    // The counterpart to the cases above: the same helpers with nothing spoiled are accepted, so
    // the refusals come from the altered value and not from the way the text is put together.
    EXPECT_NO_THROW(ProjectManifest::fromToml(
        ProjectManifest::parse(project(pageRow(page, "png", goodArtwork))), "artwork",
        engine::ProjectLimits{}));
    // A file of a later version is no damaged file: the operator is told so, not to throw it away.
    try {
        // The loop above has already required this text to throw, so here only the wording is
        // compared. The case is looked up by its label; renaming it there makes `at()` throw.
        ProjectManifest::fromToml(ProjectManifest::parse(cases.at("unknown version")), "artwork",
                                  engine::ProjectLimits{});
    } catch (const engine::EngineError& error) {
        EXPECT_STREQ(error.what(),
                     "The project was saved by a newer version of the application and cannot be "
                     "opened by this one.");
    }
}

// A name read from a project file is shown as a name: whole, on one line, never reversed.
TEST(ProjectManifestTest, NamesAreReadInTheirDisplayForm) {
    // The doubled backslashes leave the escapes for the TOML parser, which turns them into a NUL,
    // an escape character, a right-to-left override, a line break and a bell.
    const std::string text =
        "format = 1\nid = \"0b5e7a8c-52f4-4c1e-9d7a-3f1c2b6e8a90\"\n"
        "name = \"Pos\\u0000ter \\u001b[2J\\u202Egpj.exe\"\n"
        "[[pages]]\nid = \"1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f\"\nname = \"front\\nside\\u0007\"\n"
        "format = \"png\"\nwidth = 10\nheight = 10\n"
        "artwork = \"artwork/1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f.png\"\n";
    const auto read =
        ProjectManifest::fromToml(ProjectManifest::parse(text), "artwork", engine::ProjectLimits{});
    // The control characters and the override are removed while the printable rest stays, so "[2J"
    // remains as harmless text and "gpj.exe" is not displayed as "exe.jpg".
    EXPECT_EQ(read.name, "Poster [2Jgpj.exe");
    ASSERT_EQ(read.pages.size(), 1u);
    // The line break turns into a space, keeping the two words apart, whereas the bell disappears
    // without a trace.
    EXPECT_EQ(read.pages[0].name, "front side");
}

// The desktop thumbnailer reads what the engine writes: the fitted thumbnail of the first page,
// and the stored preview byte for byte.
TEST_F(ProjectArchiveTest, DesktopThumbnailerReadsASavedProject) {
    const auto file = saveTwoPages();
    const auto run = [](const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without DISPLAY the program cannot reach an X server, so it has to manage without one.
        environment.remove("DISPLAY");
        process.setProcessEnvironment(environment);
        process.start(VESK_THUMBNAILER_PATH, arguments);
        process.waitForFinished(60000);
        // A crash is reported as -1, so that its exit code, which means nothing then, is not
        // mistaken for success.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    const QString project = QString::fromStdString(file.string());
    const QString thumbnail = QString::fromStdString((roots.files / "thumb.png").string());
    const QString preview = QString::fromStdString((roots.files / "preview.png").string());

    // ASSERT, because everything below reads the files these two runs produce.
    ASSERT_EQ(run({"-s", "256", project, thumbnail}), 0);
    ASSERT_EQ(run({"--preview", project, preview}), 0);

    const QImage fitted(thumbnail);
    EXPECT_EQ(fitted.width(), 256);
    EXPECT_EQ(fitted.height(), 86);  // 512 x 171 fitted into 256: 85.5, rounded
    const auto stored = quicklook::ProjectPreviewArchive::readPreview(file, "preview/preview.png");
    // The expected bytes come from the preview reader, which the first test of the fixture
    // compares with the archive entry itself.
    EXPECT_EQ(readText(roots.files / "preview.png"), std::string(stored.begin(), stored.end()));
}

}  // namespace
}  // namespace vesk::test
