// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/project_archive.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <zip.h>
#include <zlib.h>

#include "base/engine_error.h"
#include "base/file_io.h"
#include "imaging/artwork_imaging.h"
#include "project/project_manifest.h"
#include "project/work_folder.h"
#include "text/engine_text.h"

namespace vesk::engine {

namespace {

// Entry names as long as the project preview readers accept.
constexpr std::size_t kMaxEntryNameBytes = 512;
// What a project file may unpack to beside its description, in multiples of its own size: the
// engine stores every entry as it is, so only an archive built to inflate comes near it.
constexpr std::uint64_t kMaxInflation = 8;
constexpr const char* kOpenRefused = "The project cannot be opened";

struct DiscardArchive {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};
struct CloseEntry {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, DiscardArchive>;
using EntryFile = std::unique_ptr<zip_file_t, CloseEntry>;

std::string zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

[[noreturn]] void damaged(const std::string& why) {
    throw EngineError("The project file is damaged: " + why + ".");
}

// An entry name that could never mean anything outside the archive: relative, no "." or ".."
// segment, no backslash, no control character, valid UTF-8. Names are still never used as paths.
bool isSafeEntryName(std::string_view name) {
    if (name.empty() || name.size() > kMaxEntryNameBytes || name.front() == '/' ||
        !isValidUtf8(name)) {
        return false;
    }
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '\\') {
            return false;
        }
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view segment = name.substr(start, end - start);
        const bool last = end == name.size();
        // Only a folder entry's trailing slash leaves an empty segment.
        if ((segment.empty() && !last) || segment == "." || segment == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::string zipMessage(zip_t* zip) {
    return zip_error_strerror(zip_get_error(zip));
}

bool isFolderEntry(std::string_view name) {
    return name.ends_with('/');
}

// Only plain files (and folders, named as such) may be entries; a link or a device never is.
bool isPlainEntry(zip_t* zip, zip_uint64_t index, std::string_view name) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0) {
        return false;
    }
    if (system != ZIP_OPSYS_UNIX) {
        return true;
    }
    const zip_uint32_t type = (attributes >> 16) & S_IFMT;
    return type == 0 || type == S_IFREG || (type == S_IFDIR && isFolderEntry(name));
}

// Every entry checked before anything is read: names, kinds, duplicates, encryption, methods,
// the size of each and what they unpack to together, the description among them.
void checkDirectory(zip_t* zip, std::uint64_t archiveBytes, const ProjectLimits& limits) {
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 1 || static_cast<std::uint64_t>(count) > limits.entries()) {
        damaged("it holds " + std::to_string(count) + " entries");
    }
    std::set<std::string> names;
    std::uint64_t unpacked = 0;
    std::uint64_t description = 0;
    std::uint64_t artworks = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip, index, ZIP_FL_ENC_RAW, &stat) != 0 ||
            (stat.valid & (ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD)) !=
                (ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD)) {
            damaged("an entry cannot be read");
        }
        const std::string name = stat.name;
        if (!isSafeEntryName(name)) {
            damaged("it holds an entry with an unsafe name");
        }
        if (!names.insert(name).second) {
            damaged("it holds the entry " + name + " twice");
        }
        if (!isPlainEntry(zip, index, name) || (isFolderEntry(name) && stat.size != 0)) {
            damaged("its entry " + name + " is not a plain file");
        }
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 &&
            stat.encryption_method != ZIP_EM_NONE) {
            damaged("it holds an encrypted entry");
        }
        if (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) {
            damaged("it holds an entry with an unsupported compression");
        }
        if (name == ProjectArchive::kManifestEntry) {
            description = stat.size;  // read into memory, never unpacked to a file
        } else if (name == ProjectArchive::kPageThumbnailsEntry) {
            if (stat.size > limits.pages * ProjectArchive::kMostPageThumbnailBytes) {
                damaged("its page thumbnails take " + std::to_string(stat.size) + " bytes");
            }
        } else if (name == ProjectArchive::kThumbnailEntry ||
                   name == ProjectArchive::kPreviewEntry) {
            ProjectLimits::require(limits.previewReason(stat.size), kOpenRefused);
        } else {
            ProjectLimits::require(limits.artworkReason(stat.size), kOpenRefused);
            artworks += isFolderEntry(name) ? 0 : 1;
        }
        unpacked += stat.size;
    }
    if (unpacked > archiveBytes * kMaxInflation) {
        damaged("it would unpack to " + std::to_string(unpacked) + " bytes from " +
                std::to_string(archiveBytes));
    }
    // Each page has its artwork entry: the description cannot hold more pages than those.
    ProjectLimits::require(limits.descriptionReason(description, artworks), kOpenRefused);
    ProjectLimits::require(limits.projectReason(unpacked - description), kOpenRefused);
}

struct FoundEntry {
    zip_uint64_t index = 0;
    zip_uint64_t size = 0;
    std::optional<std::uint32_t> crc;  // as the central directory records it
};

// The entry of that name; nullopt when there is none.
std::optional<FoundEntry> findEntry(zip_t* zip, const std::string& name) {
    const zip_int64_t index = zip_name_locate(zip, name.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) {
        return std::nullopt;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW, &stat) != 0) {
        damaged("the entry " + name + " cannot be read");
    }
    FoundEntry found{static_cast<zip_uint64_t>(index), stat.size, std::nullopt};
    if ((stat.valid & ZIP_STAT_CRC) != 0) {
        found.crc = stat.crc;
    }
    return found;
}

// Streams an entry to `sink` in pieces; the CRC is checked by libzip at the end, and the entry
// must deliver exactly the size the directory gives.
template <typename Sink>
void readEntry(zip_t* zip, zip_uint64_t index, zip_uint64_t size, const std::string& name,
               const std::atomic<bool>& cancelled, Sink&& sink) {
    EntryFile file(zip_fopen_index(zip, index, 0));
    if (file.get() == nullptr) {
        damaged("the entry " + name + " cannot be opened (" + zipMessage(zip) + ")");
    }
    std::vector<char> buffer(1 << 16);
    zip_uint64_t done = 0;
    for (;;) {
        if (cancelled.load()) {
            throw EngineError(kProjectLoadCancelled);
        }
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            damaged("the entry " + name + " cannot be read (" +
                    zip_error_strerror(zip_file_get_error(file.get())) + ")");
        }
        if (got == 0) {
            break;
        }
        done += static_cast<zip_uint64_t>(got);
        if (done > size) {
            damaged("the entry " + name + " is longer than recorded");
        }
        sink(buffer.data(), static_cast<std::size_t>(got));
    }
    if (done != size) {
        damaged("the entry " + name + " is shorter than recorded");
    }
}

std::string readSmallEntry(zip_t* zip, const std::string& name, zip_uint64_t limit,
                           const std::atomic<bool>& cancelled) {
    const auto entry = findEntry(zip, name);
    if (!entry) {
        return {};
    }
    if (entry->size > limit) {
        damaged("the entry " + name + " is too large");
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(entry->size));
    readEntry(zip, entry->index, entry->size, name, cancelled,
              [&](const char* data, std::size_t length) { bytes.append(data, length); });
    return bytes;
}

// Unpacks a page's artwork, once its leading bytes show it is the image the description gives.
// The bytes read are those of the CRC-32 the archive records for them, which it answers.
std::optional<std::uint32_t> extractArtwork(zip_t* zip, const std::string& name,
                                            const ArtworkInfo& declared,
                                            const std::filesystem::path& target,
                                            const std::atomic<bool>& cancelled) {
    const auto entry = findEntry(zip, name);
    if (!entry) {
        damaged("the artwork " + name + " is missing");
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw EngineError("The artwork could not be unpacked to " + target.string() + ".");
    }
    std::string head;
    bool checked = false;
    const auto check = [&] {
        const std::string mismatch = ArtworkImaging::headerMismatch(
            declared, std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()));
        if (!mismatch.empty()) {
            damaged("the artwork " + name + " does not match its page: " + mismatch);
        }
        checked = true;
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
    };
    readEntry(zip, entry->index, entry->size, name, cancelled,
              [&](const char* data, std::size_t length) {
                  if (checked) {
                      out.write(data, static_cast<std::streamsize>(length));
                      return;
                  }
                  head.append(data, length);
                  if (head.size() >= ArtworkImaging::kHeaderBytes) {
                      check();
                  }
              });
    if (!checked) {
        check();
    }
    out.close();
    if (!out) {
        throw EngineError("The artwork could not be unpacked to " + target.string() + ".");
    }
    return entry->crc;
}

std::uint32_t crcOf(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(
        crc32_z(crc32_z(0, nullptr, 0), bytes.data(), static_cast<z_size_t>(bytes.size())));
}

// The page thumbnails that read back whole with the CRC-32 the description records, each put
// in its page's thumbnail file. A thumbnail is a cache: where the entry is missing, damaged or
// does not fit the description, the pages go without, and are drawn again.
void extractPageThumbnails(zip_t* zip, const std::vector<ProjectManifest::PackedThumbnail>& packed,
                           std::vector<ProjectPage>& pages, WorkFolder& work,
                           const std::atomic<bool>& cancelled,
                           std::vector<std::filesystem::path>& written) {
    const auto entry = findEntry(zip, ProjectArchive::kPageThumbnailsEntry);
    if (!entry || packed.size() != pages.size()) {
        return;
    }
    std::uint64_t total = 0;
    for (const ProjectManifest::PackedThumbnail& thumbnail : packed) {
        if (thumbnail.bytes > ProjectArchive::kMostPageThumbnailBytes) {
            return;
        }
        total += thumbnail.bytes;
    }
    if (total != entry->size) {
        return;
    }
    std::vector<std::filesystem::path> kept;
    std::size_t page = 0;
    const auto skipPagesWithout = [&] {
        while (page < packed.size() && packed[page].bytes == 0) {
            ++page;
        }
    };
    skipPagesWithout();
    std::vector<std::uint8_t> current;
    try {
        // The sizes add up to the entry's, which delivers no more than that.
        readEntry(zip, entry->index, entry->size, ProjectArchive::kPageThumbnailsEntry, cancelled,
                  [&](const char* data, std::size_t length) {
                      while (length > 0) {
                          const std::size_t take = std::min<std::size_t>(
                              length,
                              static_cast<std::size_t>(packed[page].bytes) - current.size());
                          current.insert(current.end(), data, data + take);
                          data += take;
                          length -= take;
                          if (current.size() < packed[page].bytes) {
                              continue;
                          }
                          if (crcOf(current) == packed[page].crc) {
                              ProjectPage& owner = pages[page];
                              const std::filesystem::path file =
                                  work.thumbnailPath(owner.artworkFile, owner.thumbnailRevision);
                              kept.push_back(file);
                              writeCacheFile(file, current);
                              owner.thumbnailFile = file;
                          }
                          current.clear();
                          ++page;
                          skipPagesWithout();
                      }
                  });
    } catch (const EngineError&) {
        removeQuietly(kept);
        if (cancelled.load()) {
            throw;
        }
        kept.clear();
        for (ProjectPage& each : pages) {
            each.thumbnailFile.clear();
        }
    }
    written.insert(written.end(), kept.begin(), kept.end());
}

void addEntry(zip_t* zip, const std::string& name, zip_source_t* source) {
    if (source == nullptr) {
        throw EngineError("The project file could not be assembled: " + zipMessage(zip));
    }
    const zip_int64_t index =
        zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        throw EngineError("The project file could not be assembled: " + zipMessage(zip));
    }
    if (zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
        throw EngineError("The project file could not be assembled: " + zipMessage(zip));
    }
}

void addBytes(zip_t* zip, const std::string& name, const void* data, std::size_t size) {
    addEntry(zip, name, zip_source_buffer(zip, data, size, 0));
}

struct PageThumbnails {
    std::vector<std::uint8_t> bytes;                           // back to back, in page order
    std::vector<ProjectManifest::PackedThumbnail> thumbnails;  // one for each page
};

// The thumbnails the pages have; one that cannot be read, or is larger than a thumbnail can
// be, is left out, and drawn again when the project opens.
PageThumbnails pageThumbnails(const ProjectDocument& document) {
    PageThumbnails packed;
    for (const ProjectPage& page : document.pages) {
        ProjectManifest::PackedThumbnail thumbnail;
        if (!page.thumbnailFile.empty()) {
            try {
                const std::vector<std::uint8_t> png =
                    readFileBytes(page.thumbnailFile, ProjectArchive::kMostPageThumbnailBytes);
                thumbnail = {png.size(), crcOf(png)};
                packed.bytes.insert(packed.bytes.end(), png.begin(), png.end());
            } catch (const EngineError&) {
            }
        }
        packed.thumbnails.push_back(thumbnail);
    }
    return packed;
}

}  // namespace

void ProjectArchive::write(const ProjectDocument& document, const PreviewImages& previews,
                           const std::filesystem::path& target, const ProjectLimits& limits) {
    // What read() would refuse is refused here, before anything is written.
    constexpr const char* kSaveRefused = "The project cannot be saved";
    limits.checkPages(document, kSaveRefused);
    // The buffers must outlive zip_close, which reads them.
    const PageThumbnails thumbnails = pageThumbnails(document);
    const std::string manifest = ProjectManifest::serialize(
        ProjectManifest::toToml(document, kArtworkFolder, thumbnails.thumbnails));
    for (const auto* preview : {&previews.thumbnail, &previews.preview}) {
        ProjectLimits::require(limits.previewReason(preview->size()), kSaveRefused);
    }
    limits.checkWritable(
        document, manifest.size(),
        previews.thumbnail.size() + previews.preview.size() + thumbnails.bytes.size(),
        kSaveRefused);
    ProjectLimits::require(limits.descriptionReason(manifest.size(), document.pages.size()),
                           kSaveRefused);

    // Beside the file a link names, as the rename must stay within its file system. libzip
    // writes the archive to a file of its own named after ours plus ".XXXXXX", then renames it.
    constexpr std::size_t kLibzipSuffix = 7;
    const std::filesystem::path file = followedLink(target);
    const std::filesystem::path temporary = temporarySibling(file, kLibzipSuffix);
    int openError = 0;
    Archive archive(zip_open(temporary.c_str(), ZIP_CREATE | ZIP_EXCL, &openError));
    if (archive == nullptr) {
        throw EngineError("The project file could not be created in " +
                          file.parent_path().string() + ": " + zipErrorText(openError));
    }
    try {
        addBytes(archive.get(), kManifestEntry, manifest.data(), manifest.size());
        for (const ProjectPage& page : document.pages) {
            addEntry(archive.get(), ProjectManifest::artworkEntry(kArtworkFolder, page),
                     zip_source_file(archive.get(), page.artworkFile.c_str(), 0, -1));
        }
        if (!thumbnails.bytes.empty()) {
            addBytes(archive.get(), kPageThumbnailsEntry, thumbnails.bytes.data(),
                     thumbnails.bytes.size());
        }
        addBytes(archive.get(), kThumbnailEntry, previews.thumbnail.data(),
                 previews.thumbnail.size());
        addBytes(archive.get(), kPreviewEntry, previews.preview.data(), previews.preview.size());
        if (zip_close(archive.get()) != 0) {
            throw EngineError("The project file could not be written: " +
                              zipMessage(archive.get()));
        }
        static_cast<void>(archive.release());  // zip_close freed it
        commitTemporary(temporary, file);
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }
}

LoadedProject ProjectArchive::read(const std::filesystem::path& file, WorkFolder& work,
                                   const ProjectLimits& limits,
                                   const std::atomic<bool>& cancelled) {
    std::error_code statError;
    const std::uintmax_t archiveBytes = std::filesystem::file_size(file, statError);
    if (statError || !std::filesystem::is_regular_file(file, statError)) {
        throw EngineError("The project file does not exist: " + file.string());
    }
    int openError = 0;
    Archive archive(zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &openError));
    if (archive == nullptr) {
        throw EngineError("The file is not a readable project file (" + zipErrorText(openError) +
                          ").");
    }
    checkDirectory(archive.get(), archiveBytes, limits);

    const std::string manifestText =
        readSmallEntry(archive.get(), kManifestEntry, limits.descriptionBytes, cancelled);
    if (manifestText.empty()) {
        damaged("it has no project description");
    }
    LoadedProject loaded;
    const toml::table manifest = ProjectManifest::parse(manifestText);
    loaded.document = ProjectManifest::fromToml(manifest, kArtworkFolder, limits);

    std::vector<std::filesystem::path> written;
    try {
        for (ProjectPage& page : loaded.document.pages) {
            if (cancelled.load()) {
                throw EngineError(kProjectLoadCancelled);
            }
            page.artworkFile = work.newArtworkPath(page.artwork.format);
            written.push_back(page.artworkFile);
            const std::optional<std::uint32_t> crc =
                extractArtwork(archive.get(), ProjectManifest::artworkEntry(kArtworkFolder, page),
                               page.artwork, page.artworkFile, cancelled);
            // Bytes other than those the description was saved with are checked afresh.
            if (!crc || page.artworkCrc != crc) {
                page.artworkCrc.reset();
            }
        }
        extractPageThumbnails(archive.get(), ProjectManifest::packedThumbnails(manifest),
                              loaded.document.pages, work, cancelled, written);
        const std::string thumbnail =
            readSmallEntry(archive.get(), kThumbnailEntry, limits.previewBytes, cancelled);
        loaded.thumbnail.assign(thumbnail.begin(), thumbnail.end());
    } catch (...) {
        removeQuietly(written);
        throw;
    }
    return loaded;
}

}  // namespace vesk::engine
