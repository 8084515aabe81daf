// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/page_stream.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

#include "imaging/plate_rules.h"
#include "imaging/white_choke.h"
#include "output/output_error.h"
#include "output/page_renderer.h"
#include "output/screening.h"
#include "output/timing_log.h"
#include "output/worker_pool.h"
#include "project/file_io.h"

namespace vesk::engine::output {

namespace {

// Turns a page job into a printer stream of a header, compressed band records for each printed
// copy, and a closing finish. The slots that print the same amounts share one group, so an ink is
// screened and compressed once a band however many channels carry it. Bands of 128 rows pass from
// the renderer through the groups to the writer, and the next band renders while the current one
// is screened. White takes a detour through the choke, which regroups its rows into bands of its
// own. When more than one copy is wanted, the first page's records also go to a spool file and are
// replayed. Nozzle checks and maintenance commands use the same header and writer without
// rendering.
constexpr int kBandRows = 128;
// The rendering is most of a job; replaying copies and closing the stream share the rest.
constexpr double kRenderShare = 0.9;

const std::array<std::string_view, 4> kColorInks = {"C", "M", "Y", "K"};

// The index found here later selects the plane in `band.inks`, so the order of kColorInks must
// match the renderer's order of planes. A name outside the four gives nullopt.
std::optional<std::size_t> colorInk(std::string_view ink) {
    const auto found = std::find(kColorInks.begin(), kColorInks.end(), ink);
    return found == kColorInks.end()
               ? std::nullopt
               : std::optional(static_cast<std::size_t>(found - kColorInks.begin()));
}

// Cancellation leaves by exception with the stream unfinished; the run that called writePageStream
// catches it and aborts the sink.
[[noreturn]] void cancelled() {
    throw OutputError("The print job was cancelled.");
}

// Slots that print the same amounts: one ink of the colour plate, or the white plate, which
// every white channel prints alike. Each is screened and compressed once a band.
struct Group {
    prn::Plate plate = prn::Plate::color;
    std::size_t ink = 0;  // C, M, Y, K; unused for white
    std::vector<int> slots;
    std::unique_ptr<Screener> screener;
    std::vector<std::uint8_t> dots;
    std::vector<std::uint8_t> packed;
    // Filled by band() on a pool worker and emptied by the writing loop once the pool is done, so
    // no lock guards it. It can hold several bands at a time, as the last push of white may flush
    // twice.
    std::vector<std::vector<std::uint8_t>> records;
    // Only the white plate's dots are counted: they make up the area automatic cleaning follows.
    bool countDots = false;
    std::uint64_t inkedDots = 0;

    // Screens, packs and compresses `rows` rows of amounts starting at page row `firstRow`.
    void band(int firstRow, int rows, const std::uint8_t* amounts, int width, int levels) {
        const std::size_t rowBytes = prn::packedRowBytes(width, levels);
        dots.resize(static_cast<std::size_t>(width));
        packed.resize(rowBytes * static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            // The screener gets the page row, not the row within the band, and one screener serves
            // its group for the whole page. Bands must therefore come in page order: error
            // diffusion carries its remainder from one row into the next.
            screener->screen(firstRow + r,
                             std::span(amounts + static_cast<std::size_t>(r) * width,
                                       static_cast<std::size_t>(width)),
                             dots);
            if (countDots) {
                inkedDots += static_cast<std::uint64_t>(
                    std::count_if(dots.begin(), dots.end(), [](std::uint8_t d) { return d != 0; }));
            }
            prn::packRow(
                dots, levels,
                std::span(packed).subspan(static_cast<std::size_t>(r) * rowBytes, rowBytes));
        }
        const prn::Writer::Band compressed = prn::Writer::compressBand(firstRow, rows, packed);
        // The compressed band is wrapped once for each slot, so two channels of the same ink cost
        // one compression and two records.
        for (int slot : slots) {
            records.push_back(prn::Writer::bandRecord(plate, slot, compressed));
        }
    }
};

// The white plate after its choke, in bands of whole rows.
class WhitePlate {
public:
    // The choke is given in millimetres and the dots may not be square, so each axis gets its own
    // radius, from dots per millimetre (dpi / 25.4).
    WhitePlate(const PageJob& job, int width, int height, Group& group)
        : _job(job)
        , _width(width)
        , _group(group)
        , _rules(plateSettingsOf(job))
        , _choke(_rules, width, height,
                 imaging::chokeRadius(job.white.chokeMM, job.raster.dpiX / 25.4),
                 imaging::chokeRadius(job.white.chokeMM, job.raster.dpiY / 25.4)) {}

    // The choke may hold rows back until it has seen those below, so rows out need not match rows
    // in. If it held back 5 rows on a 256-row page, the first push of 128 would release 123 and
    // flush nothing; the last would release 133, flushing at row 128 and again at row 256. Only
    // the last push may call finish().
    void push(const std::vector<std::uint8_t>& white, int rows, bool last) {
        for (int r = 0; r < rows; ++r) {
            _choke.push(std::span(white).subspan(static_cast<std::size_t>(r) * _width,
                                                 static_cast<std::size_t>(_width)));
        }
        if (last) {
            _choke.finish();
        }
        while (_choke.hasRow()) {
            const std::vector<std::uint8_t> row = _choke.takeRow();
            _pending.insert(_pending.end(), row.begin(), row.end());
            if (++_pendingRows == kBandRows) {
                flush();
            }
        }
        if (last) {
            flush();
        }
    }

private:
    // Numbers the rows by what has left the choke, not by the band being pushed, so white bands
    // stay contiguous even when they trail the colour bands.
    void flush() {
        if (_pendingRows > 0) {
            _group.band(_nextRow, _pendingRows, _pending.data(), _width, _job.raster.levels);
            _nextRow += _pendingRows;
            _pendingRows = 0;
            _pending.clear();
        }
    }

    const PageJob& _job;
    int _width;
    Group& _group;
    // Must stay declared above _choke, which is constructed from it; members are initialised in
    // declaration order.
    imaging::PlateRules _rules;
    imaging::ChokedWhite _choke;
    std::vector<std::uint8_t> _pending;
    int _pendingRows = 0;
    int _nextRow = 0;
};

// Only the header's plates and slots are read here, so a height of 1 will do. Groups come out in
// the job's plate order, which is also the order their records are written within each band.
std::vector<Group> groupsOf(const PageJob& job, int width) {
    std::vector<Group> groups;
    const prn::Header header = pageHeader(job, width, 1);
    for (prn::Plate plate : header.plates) {
        for (int slot : prn::slotsOfPlate(header, plate)) {
            const std::optional<std::size_t> ink =
                colorInk(job.raster.mapping[static_cast<std::size_t>(slot)]);
            // All white slots fall into one group whatever their mapping says. The plate is tested
            // first, so `ink` is not dereferenced for white.
            const auto same = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
                return g.plate == plate && (plate == prn::Plate::white || g.ink == *ink);
            });
            if (same != groups.end()) {
                same->slots.push_back(slot);
                continue;
            }
            Group group;
            group.plate = plate;
            group.ink = ink.value_or(0);
            group.slots = {slot};
            group.countDots = plate == prn::Plate::white;
            group.screener =
                std::make_unique<Screener>(job.raster.dither, job.raster.levels, width);
            groups.push_back(std::move(group));
        }
    }
    return groups;
}

// Band records kept for the later copies, in a file so memory does not grow with the page.
class Spool {
public:
    explicit Spool(const std::filesystem::path& folder) {
        // A failure to create the folder is not reported here, because opening the file just below
        // fails in that case and gives the error with its path.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        _path = temporarySibling(folder / "copies.spool");
        _out.open(_path, std::ios::binary | std::ios::trunc);
        if (!_out) {
            throw OutputError("Unable to open the spool file for copies: " + _path.string());
        }
    }
    ~Spool() { removeQuietly(_path); }

    // Does not check the stream. A failed write leaves its error state set, and replay() tests
    // that before reading anything back.
    void write(const std::vector<std::uint8_t>& record) {
        _out.write(reinterpret_cast<const char*>(record.data()),
                   static_cast<std::streamsize>(record.size()));
    }

    // Hands back the bytes in pieces of up to 1 MiB that ignore record boundaries, so `emit` must
    // simply append them in order. It can be called once for each further copy, as it opens a
    // fresh reader every time.
    template <typename Emit>
    void replay(Emit&& emit) {
        // The reader opens the file by path and sees only what has left this stream's buffer.
        _out.flush();
        if (!_out) {
            throw OutputError("Unable to write the spool file for copies: " + _path.string());
        }
        std::ifstream in(_path, std::ios::binary);
        std::vector<std::uint8_t> chunk(1 << 20);
        while (in) {
            in.read(reinterpret_cast<char*>(chunk.data()),
                    static_cast<std::streamsize>(chunk.size()));
            // The final short read sets the fail state but still delivers bytes, so gcount()
            // decides and not the stream. A file of 2.5 MiB gives pieces of 1, 1 and 0.5 MiB.
            if (const auto n = static_cast<std::size_t>(in.gcount()); n > 0) {
                emit(std::span<const std::uint8_t>(chunk.data(), n));
            }
        }
        // The loop also ends when opening or reading fails; only reaching the end of the file
        // counts as success.
        if (!in.eof()) {
            throw OutputError("Unable to read the spool file for copies: " + _path.string());
        }
    }

private:
    std::filesystem::path _path;
    std::ofstream _out;
};

}  // namespace

// Channels and mapping are filled in before the plates, because slotsOfPlate looks for a plate's
// slots in this same header.
prn::Header pageHeader(const PageJob& job, int widthDots, int heightDots) {
    prn::Header header;
    header.job = job.name;
    header.printer = job.printer;
    header.dpiX = job.raster.dpiX;
    header.dpiY = job.raster.dpiY;
    header.channels = job.raster.channels;
    header.mapping = job.raster.mapping;
    header.pageWidthMM = job.placement.pageWidthMM;
    header.pageHeightMM = job.placement.pageHeightMM;
    header.widthDots = widthDots;
    header.heightDots = heightDots;
    header.copies = job.copies;
    header.levels = job.raster.levels;
    // A plate is in the stream when the job prints it and the printer has a channel for it.
    for (prn::Plate plate : job.plates) {
        header.plates.push_back(plate);
        if (prn::slotsOfPlate(header, plate).empty()) {
            header.plates.pop_back();
        }
    }
    return header;
}

PageStats writePageStream(const PageJob& job, PageRenderer& renderer, WorkerPool& pool,
                          prn::Writer& writer, const std::filesystem::path& spoolFolder,
                          const StreamControl& control) {
    const int width = renderer.width();
    const int height = renderer.height();
    writer.header(pageHeader(job, width, height));
    std::vector<Group> groups = groupsOf(job, width);
    // Points into `groups`, as does the reference WhitePlate keeps, so the vector must not grow or
    // move from here on. groupsOf makes at most one white group.
    Group* whiteGroup = nullptr;
    for (Group& group : groups) {
        whiteGroup = group.plate == prn::Plate::white ? &group : whiteGroup;
    }
    std::optional<WhitePlate> white;
    if (whiteGroup != nullptr) {
        white.emplace(job, width, height, *whiteGroup);
    }
    std::optional<Spool> spool;
    if (job.copies > 1) {
        spool.emplace(spoolFolder);
    }

    StageTimer rendering(control.job, "render");
    writer.beginPage(1);
    // While one band is screened and packed, the next one renders.
    Separations band;
    Separations next;
    renderer.render(0, std::min(kBandRows, height), band);
    // On a page of 300 rows the bands start at 0, 128 and 256 with 128, 128 and 44 rows. At y =
    // 256 nextRows is 0, so nothing further is rendered and `last` is true.
    for (int y = 0; y < height; y += kBandRows) {
        if (control.cancelled()) {
            cancelled();
        }
        const int rows = band.rows;
        const bool last = y + rows == height;
        const int nextRows = std::min(kBandRows, height - y - rows);
        if (nextRows > 0) {
            renderer.begin(y + rows, nextRows, next);
        }
        const std::size_t parts = nextRows > 0 ? renderer.parts() : 0;
        // The first items are the groups, the rest the parts of the next band: with 5 groups, item
        // 7 renders part 2. Groups only read `band` and parts only write `next`, and each group is
        // touched by one item, so they can run side by side. The records are read straight
        // afterwards, so run() must not return before all items are done.
        pool.run(groups.size() + parts, [&](std::size_t item, std::size_t worker) {
            if (item >= groups.size()) {
                renderer.renderPart(item - groups.size(), worker, next);
                return;
            }
            Group& group = groups[item];
            if (&group == whiteGroup) {
                white->push(band.white, rows, last);
            } else {
                group.band(y, rows, band.inks[group.ink].data(), width, job.raster.levels);
            }
        });
        // Writing happens on this thread, in group order, so the stream does not depend on which
        // worker finished first.
        for (Group& group : groups) {
            for (const std::vector<std::uint8_t>& record : group.records) {
                writer.record(record);
                if (spool) {
                    spool->write(record);
                }
            }
            group.records.clear();
        }
        control.progress(kRenderShare * (y + rows) / height);
        std::swap(band, next);
    }
    writer.endPage(1);
    rendering.done();

    StageTimer copying(control.job, "copies");
    // Starts at 2, so the body runs only when copies > 1, which is exactly when the spool exists.
    for (int copy = 2; copy <= job.copies; ++copy) {
        if (control.cancelled()) {
            cancelled();
        }
        writer.beginPage(copy);
        spool->replay([&](std::span<const std::uint8_t> bytes) { writer.record(bytes); });
        writer.endPage(copy);
        // With two copies this reports 0.9 + 0.1 * 1 / 2 = 0.95. The share stays below 1 until the
        // caller reports the end of delivery.
        control.progress(kRenderShare + (1 - kRenderShare) * (copy - 1) / job.copies);
    }
    writer.finish();
    copying.done();
    // Counts the dots of one copy and one white channel; the caller multiplies by the copies.
    return PageStats{whiteGroup != nullptr ? whiteGroup->inkedDots : 0};
}

// Draws straight into dots, with no artwork, screening or pool. Both plates are requested and
// pageHeader drops one that has no channel.
void writeNozzleCheck(const PageJob& job, prn::Writer& writer) {
    constexpr double kWidthMM = 40;
    constexpr double kStripMM = 4;
    constexpr int kSteps = 8;
    constexpr int kPitch = 16;  // dots between two lines of one step
    const int slots = static_cast<int>(job.raster.channels.size());
    PageJob page = job;
    page.placement.pageWidthMM = kWidthMM;
    page.placement.pageHeightMM = kStripMM * slots;
    page.copies = 1;
    page.plates = {prn::Plate::color, prn::Plate::white};
    const int width = dotsOf(kWidthMM, job.raster.dpiX);
    const int height = dotsOf(page.placement.pageHeightMM, job.raster.dpiY);
    // At least kSteps rows, so that strip / kSteps is never 0 and a blank step remains; the inner
    // max avoids dividing by zero slots.
    const int strip = std::max(height / std::max(slots, 1), kSteps);
    const prn::Header header = pageHeader(page, width, height);
    writer.header(header);
    writer.beginPage(1);
    const std::size_t rowBytes = prn::packedRowBytes(width, job.raster.levels);
    std::vector<std::uint8_t> dots(static_cast<std::size_t>(width));
    std::vector<std::uint8_t> packed;
    for (prn::Plate plate : header.plates) {
        for (int slot : prn::slotsOfPlate(header, plate)) {
            for (int y = 0; y < height; y += kBandRows) {
                const int rows = std::min(kBandRows, height - y);
                packed.assign(rowBytes * static_cast<std::size_t>(rows), 0);
                for (int r = 0; r < rows; ++r) {
                    const int row = y + r;
                    std::fill(dots.begin(), dots.end(), 0);
                    // A strip of this slot's own, cut into steps that shift the lines along, so
                    // every nozzle draws a line of its own; the strip's last step is left blank.
                    if (row / strip == slot && row % strip < strip - strip / kSteps) {
                        // At 600 dpi with 6 slots the height is 567 rows and a strip 94. Rows 0 to
                        // 82 of the strip give steps 0 to 6, whose lines start at x = 0, 2 and so
                        // on to 12, and the last 11 rows stay blank.
                        const int step = (row % strip) * kSteps / strip;
                        for (int x = step * 2; x < width; x += kPitch) {
                            dots[static_cast<std::size_t>(x)] =
                                static_cast<std::uint8_t>(job.raster.levels);
                        }
                    }
                    prn::packRow(dots, job.raster.levels,
                                 std::span(packed).subspan(static_cast<std::size_t>(r) * rowBytes,
                                                           rowBytes));
                }
                writer.record(prn::Writer::bandRecord(plate, slot,
                                                      prn::Writer::compressBand(y, rows, packed)));
            }
        }
    }
    writer.endPage(1);
    writer.finish();
}

// Sends a header with no plates, size or copies, then the command. No page is begun, so nothing is
// printed from the job's artwork.
void writeCommand(const PageJob& job, const std::string& command, prn::Writer& writer) {
    PageJob commands = job;
    commands.placement.pageWidthMM = 0;
    commands.placement.pageHeightMM = 0;
    commands.copies = 0;
    commands.plates.clear();
    writer.header(pageHeader(commands, 0, 0));
    writer.command(command);
    writer.finish();
}

}  // namespace vesk::engine::output
