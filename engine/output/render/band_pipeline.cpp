// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/render/band_pipeline.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "imaging/plate_rules.h"
#include "imaging/sample_rows.h"
#include "imaging/white_choke.h"
#include "output/render/page_renderer.h"
#include "output/render/screening.h"
#include "output/render/worker_pool.h"
#include "output/stream/output_error.h"

namespace vesk::engine::output {

namespace {

// Covered bands rendered from the one the chains of screening wait for: fewer leave workers
// idle.
constexpr int kBandsAhead = 4;

const std::array<std::string_view, 4> kColorInks = {"C", "M", "Y", "K"};

std::optional<std::size_t> colorInk(std::string_view ink) {
    const auto found = std::find(kColorInks.begin(), kColorInks.end(), ink);
    return found == kColorInks.end()
               ? std::nullopt
               : std::optional(static_cast<std::size_t>(found - kColorInks.begin()));
}

// Slots that print the same amounts: one ink of the colour plate, or the white plate, which
// every white channel prints alike. Each is screened and compressed once a band.
struct Group {
    prn::Plate plate = prn::Plate::color;
    std::size_t ink = 0;  // C, M, Y, K; unused for white
    std::vector<int> slots;
    // Only the white plate's dots are counted: they make up the area automatic cleaning follows.
    bool countDots = false;

    // Compresses screened and packed rows into the band's records, one for each slot; answers
    // the dots counted. Bands of a group can be compressed in any order.
    // A band without a drop is `blank`, compressed as such once for every band of its rows.
    std::uint64_t pack(int firstRow, int rows, std::span<const std::uint8_t> packed, int levels,
                       std::vector<std::vector<std::uint8_t>>& records,
                       const prn::Writer::Band* blank) const {
        if (blank != nullptr) {
            prn::Writer::Band band = *blank;
            band.firstRow = firstRow;
            for (int slot : slots) {
                records.push_back(prn::Writer::bandRecord(plate, slot, band));
            }
            return 0;
        }
        const std::uint64_t inked = countDots ? prn::countDots(packed, levels) : 0;
        const prn::Writer::Band compressed = prn::Writer::compressBand(firstRow, rows, packed);
        for (int slot : slots) {
            records.push_back(prn::Writer::bandRecord(plate, slot, compressed));
        }
        return inked;
    }
};

std::vector<Group> groupsOf(const PageJob& job, int width) {
    std::vector<Group> groups;
    const prn::Header header = pageHeader(job, width, 1);
    for (prn::Plate plate : header.plates) {
        for (int slot : prn::slotsOfPlate(header, plate)) {
            const std::optional<std::size_t> ink =
                colorInk(job.raster.mapping[static_cast<std::size_t>(slot)]);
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
            groups.push_back(std::move(group));
        }
    }
    return groups;
}

// The groups of one plate, screened side by side: each dot of error diffusion waits on the
// last, and the inks of a plate share that wait. Error diffusion carries on from the rows
// screened last, so a chain's bands go in page order.
struct Chain {
    std::vector<std::size_t> groups;
    std::unique_ptr<Screener> screener;
    int next = 0;  // the band to screen next
    bool running = false;
    // The row of drop levels just screened, a row for each group: each is packed at once, so
    // a band's levels wait for their compression in a quarter of the memory or less.
    std::vector<std::uint8_t> levels;
    std::vector<std::uint8_t*> levelRows;  // where each group's row begins in `levels`

    // Screens page row `y` of each group's amounts into drop levels and packs them into
    // `packed`, a row each. Answers the groups, a bit each in the chain's order, whose row got no
    // drop for want of ink.
    unsigned screenRow(int y, int width, int dropLevels,
                       std::span<const std::uint8_t* const> amounts,
                       std::span<std::uint8_t* const> packed) {
        const auto dots = static_cast<std::size_t>(width);
        if (levels.size() != groups.size() * dots) {
            levels.resize(groups.size() * dots);
            levelRows.resize(groups.size());
            for (std::size_t i = 0; i < groups.size(); ++i) {
                levelRows[i] = levels.data() + i * dots;
            }
        }
        const unsigned blank = screener->screen(y, amounts, levelRows);
        const std::size_t rowBytes = prn::packedRowBytes(width, dropLevels);
        for (std::size_t i = 0; i < groups.size(); ++i) {
            prn::packRow(std::span(levelRows[i], dots), dropLevels, std::span(packed[i], rowBytes));
        }
        return blank;
    }
};

// A chain for each plate the groups print.
std::vector<Chain> chainsOf(const PageJob& job, const std::vector<Group>& groups, int width) {
    std::vector<Chain> chains;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto same = std::find_if(chains.begin(), chains.end(), [&](const Chain& c) {
            return groups[c.groups.front()].plate == groups[g].plate &&
                   c.groups.size() < Screener::kMaxPlanes;
        });
        if (same != chains.end()) {
            same->groups.push_back(g);
        } else {
            chains.push_back(Chain{{g}, nullptr, 0, false, {}, {}});
        }
    }
    for (Chain& chain : chains) {
        chain.screener = std::make_unique<Screener>(job.raster.dither, job.raster.levels, width,
                                                    chain.groups.size());
    }
    return chains;
}

// The page in bands of kBandRows rows, on every worker at once. A band renders in parts; each
// plate's chain screens its bands in page order, as error diffusion hands its error on from one
// row to the next, and packs each row as it goes; the white plate's chain chokes each band's rows
// as it screens them, so no band of choked white is ever held. Compressing a screened band, and
// rendering later bands, fill the workers meanwhile, so no worker waits for the slowest ink of a
// band. The stream gets the records in the order the bands were once screened one after another:
// each band's colour after the white bands whose choke its rows completed.
//
// How the work is handed out: every worker runs work(), which under the lock asks next() for the
// most urgent task that can start, runs it with perform() outside the lock on buffers no other
// task touches, and takes the lock again for completed(), which marks it done, frees what it has
// finished with and wakes the waiting workers. A worker next() has nothing for waits for the next
// completion. The tasks of band b, each step of a band or plane going waiting -> running (next)
// -> done (completed):
//   prepare  sizes fresh buffers for the band's separations, only when no spare ones fit;
//   render   one part of the band's rows, on any worker; the last part done completes the band;
//   screen   a chain's planes of the band, each chain's bands in page order (Chain::next): a
//            colour chain once the band is complete, the white chain once every band its choke
//            reaches is;
//   pack     one group's screened band compressed into its records, in any order;
//   write    the records due with band b's colour handed to the stream (dueBands), one band
//            after another (_written); the white trails the colour by the choke's reach.
// Memory: a rendered band's inks are read once by each colour chain (Band::inkReaders counts
// those still to screen it) and its white once by the white chain for each white band whose choke
// reaches it (Band::whiteReaders); at 0 the buffers go to a later band. Rendering stays a few
// covered bands ahead of the slowest chain (renderLimit), which bounds the bands held at once.
class BandPipeline {
public:
    BandPipeline(const PageJob& job, PageRenderer& renderer, WorkerPool& pool,
                 const StreamControl& control, BandRecords emit)
        : _renderer(renderer)
        , _pool(pool)
        , _groups(groupsOf(job, renderer.width()))
        , _control(control)
        , _emit(std::move(emit))
        , _width(renderer.width())
        , _height(renderer.height())
        , _levels(job.raster.levels)
        , _count((_height + kBandRows - 1) / kBandRows)
        , _rules(plateSettingsOf(job))
        , _chokeX(imaging::chokeRadius(job.white.chokeMM, job.raster.dpiX / 25.4))
        , _chokeY(imaging::chokeRadius(job.white.chokeMM, job.raster.dpiY / 25.4))
        , _bands(static_cast<std::size_t>(_count))
        , _planes(_groups.size(), std::vector<Plane>(static_cast<std::size_t>(_count)))
        , _chains(chainsOf(job, _groups, _width)) {
        for (std::size_t g = 0; g < _groups.size(); ++g) {
            if (_groups[g].plate == prn::Plate::white) {
                _white = g;
            }
        }
        const auto colourChains = static_cast<int>(std::count_if(
            _chains.begin(), _chains.end(), [&](const Chain& c) { return !white(c); }));
        // Every band's inks are read by each colour chain, its white by the white chain for each
        // white band whose choke it reaches.
        for (int b = 0; b < _count; ++b) {
            Band& band = _bands[static_cast<std::size_t>(b)];
            band.inkReaders = colourChains;
            // A bare band is rendered as it starts.
            band.bare = !renderer.covers(firstRow(b), rowsOf(b));
            if (band.bare) {
                band.prepare = Step::done;
                band.partsHanded = _renderer.parts(rowsOf(b));
                band.complete = true;
            }
        }
        for (int b = 0; _white && b < _count; ++b) {
            for (int source = firstSource(b); source <= lastSource(b); ++source) {
                ++_bands[static_cast<std::size_t>(source)].whiteReaders;
            }
        }
    }

    // Throws what the first failing work threw; a cancel ends the work at the next step.
    void run() {
        _pool.run(_pool.size(), [this](std::size_t, std::size_t worker) { work(worker); });
    }

    std::uint64_t whiteDots() const { return _whiteDots; }

private:
    enum class Kind { prepare, render, screen, pack, write };
    enum class Step { waiting, running, done };

    struct Task {
        Kind kind;
        int band;
        std::size_t index;  // the render part, the chain or the group
    };

    struct Band {
        // None for a band the artwork leaves bare: it has no ink, and costs no memory or work.
        std::unique_ptr<Separations> rendered;
        bool bare = false;
        Step prepare = Step::waiting;  // sizing the buffers of a fresh band
        std::size_t partsHanded = 0;
        std::size_t partsLeft = 0;
        bool complete = false;
        // Work still to read the rendered band's inks and its white; at 0 their buffers serve a
        // later band. The white chain trails the colour: the inks go first.
        int inkReaders = 0;
        int whiteReaders = 0;
    };

    struct Plane {
        Step screen = Step::waiting;
        Step pack = Step::waiting;
        bool blank = false;              // no drop in the band
        std::vector<std::uint8_t> dots;  // packed
        std::vector<std::vector<std::uint8_t>> records;
    };

    int firstRow(int band) const { return band * kBandRows; }
    int rowsOf(int band) const { return std::min(kBandRows, _height - firstRow(band)); }
    int bandOfRow(int row) const { return row / kBandRows; }
    // The page rows [top, bottom) the choke of a white band reads: its own and _chokeY rows
    // above and below, within the page.
    struct Reach {
        int top;
        int bottom;
    };
    Reach chokeReach(int band) const {
        return {std::max(0, firstRow(band) - _chokeY),
                std::min(_height, firstRow(band) + rowsOf(band) + _chokeY)};
    }
    // The rendered bands the choke of a white band reads.
    int firstSource(int band) const { return bandOfRow(chokeReach(band).top); }
    int lastSource(int band) const { return bandOfRow(chokeReach(band).bottom - 1); }
    // The bands [from, to) of group `g` whose records go into the stream with the colour of
    // `band`: a colour group's the band itself, the white group's those its choke has completed
    // since the white written last.
    struct Due {
        int from;
        int to;
    };
    Due dueBands(std::size_t g, int band) const {
        return g == _white ? Due{_whiteWritten, whiteBandsThrough(band)} : Due{band, band + 1};
    }
    // White bands complete once the stream has the colour of `band`: the choke gives a row once
    // the rows it reaches down to are in, and everything after the last band.
    int whiteBandsThrough(int band) const {
        if (band == _count - 1) {
            return _count;
        }
        return std::max(0, firstRow(band) + kBandRows - _chokeY) / kBandRows;
    }
    // Rendering runs a few bands ahead of what the slowest chain of screening needs next at the
    // most, which bounds the memory; more keeps no more workers busy. A chain further on waits
    // for the slowest, which holds every band it has still to read. The white chain's choke
    // needs rows further down than the band it screens.
    int renderLimit() const {
        int needed = _count;
        for (const Chain& chain : _chains) {
            needed = std::min(
                needed, white(chain) && chain.next < _count ? lastSource(chain.next) : chain.next);
        }
        // Bare bands hold nothing, so only the others count.
        int limit = needed;
        for (int covered = 0; limit < _count && covered < kBandsAhead; ++limit) {
            covered += _bands[static_cast<std::size_t>(limit)].bare ? 0 : 1;
        }
        return limit;
    }

    void work(std::size_t worker) {
        std::unique_lock lock(_mutex);
        try {
            while (!_failed && _written < _count) {
                const std::optional<Task> task = next();
                if (!task) {
                    _changed.wait(lock);
                    continue;
                }
                lock.unlock();
                if (_control.cancelled()) {
                    throwCancelled();
                }
                perform(*task, worker);
                lock.lock();
                completed(*task);
                _changed.notify_all();
            }
        } catch (...) {
            if (!lock.owns_lock()) {
                lock.lock();
            }
            _failed = true;
            _changed.notify_all();
            throw;
        }
    }

    // The most urgent work that can start, under the lock: the stream first, then the chains
    // of screening, then what frees memory, then rendering ahead.
    std::optional<Task> next() {
        if (!_writing && writable(_written)) {
            _writing = true;
            return Task{Kind::write, _written, 0};
        }
        for (std::size_t c = 0; c < _chains.size(); ++c) {
            Chain& chain = _chains[c];
            const int b = chain.next;
            if (!chain.running && b < _count && screenable(chain, b)) {
                chain.running = true;
                for (const std::size_t g : chain.groups) {
                    Plane& plane = _planes[g][static_cast<std::size_t>(b)];
                    plane.screen = Step::running;
                    plane.dots = takeBuffer();
                }
                return Task{Kind::screen, b, c};
            }
        }
        const int limit = renderLimit();
        for (int b = _white ? std::min(_whiteWritten, _written) : _written; b < limit; ++b) {
            for (std::size_t g = 0; g < _groups.size(); ++g) {
                Plane& plane = _planes[g][static_cast<std::size_t>(b)];
                if (plane.screen == Step::done && plane.pack == Step::waiting) {
                    plane.pack = Step::running;
                    return Task{Kind::pack, b, g};
                }
            }
        }
        while (_unrendered < _count && _bands[static_cast<std::size_t>(_unrendered)].partsHanded ==
                                           _renderer.parts(rowsOf(_unrendered))) {
            ++_unrendered;
        }
        for (int b = _unrendered; b < limit; ++b) {
            Band& band = _bands[static_cast<std::size_t>(b)];
            if (band.prepare == Step::waiting) {
                // Fresh memory is sized outside the lock: its first touch costs a page fault a
                // page, which would hold up every worker while the first bands start.
                band.rendered = takeSeparations();
                const bool fresh =
                    band.rendered->white.empty() ||
                    std::any_of(band.rendered->inks.begin(), band.rendered->inks.end(),
                                [](const std::vector<std::uint8_t>& ink) { return ink.empty(); });
                band.prepare = fresh ? Step::running : Step::done;
                band.partsLeft = _renderer.parts(rowsOf(b));
                if (fresh) {
                    return Task{Kind::prepare, b, 0};
                }
                _renderer.begin(firstRow(b), rowsOf(b), *band.rendered);
            }
            if (band.prepare == Step::done && band.partsHanded < _renderer.parts(rowsOf(b))) {
                return Task{Kind::render, b, band.partsHanded++};
            }
        }
        return std::nullopt;
    }

    bool chokeable(int band) const {
        for (int source = firstSource(band); source <= lastSource(band); ++source) {
            if (!_bands[static_cast<std::size_t>(source)].complete) {
                return false;
            }
        }
        return true;
    }

    bool white(const Chain& chain) const { return chain.groups.front() == _white; }

    bool screenable(const Chain& chain, int band) const {
        return white(chain) ? chokeable(band) : _bands[static_cast<std::size_t>(band)].complete;
    }

    bool writable(int band) const {
        if (band >= _count) {
            return false;
        }
        for (std::size_t g = 0; g < _groups.size(); ++g) {
            const Due due = dueBands(g, band);
            for (int b = due.from; b < due.to; ++b) {
                if (_planes[g][static_cast<std::size_t>(b)].pack != Step::done) {
                    return false;
                }
            }
        }
        return true;
    }

    // Runs outside the lock on buffers no other work touches meanwhile.
    void perform(const Task& task, std::size_t worker) {
        Band& band = _bands[static_cast<std::size_t>(task.band)];
        const int first = firstRow(task.band);
        const int rows = rowsOf(task.band);
        switch (task.kind) {
            case Kind::prepare:
                _renderer.begin(first, rows, *band.rendered);
                return;
            case Kind::render:
                _renderer.renderPart(task.index, worker, *band.rendered);
                return;
            case Kind::screen: {
                Chain& chain = _chains[task.index];
                const std::size_t size = static_cast<std::size_t>(rows) * _width;
                const std::size_t rowBytes = prn::packedRowBytes(_width, _levels);
                std::vector<std::uint8_t*> packed;
                const auto sizePlanes = [&] {
                    for (const std::size_t g : chain.groups) {
                        std::vector<std::uint8_t>& planeDots =
                            _planes[g][static_cast<std::size_t>(task.band)].dots;
                        sizeBandMemory(planeDots, rowBytes * static_cast<std::size_t>(rows));
                        packed.push_back(planeDots.data());
                    }
                };
                // The rows of each plane from `amounts`, a band of them each.
                const auto screenBand = [&](const std::vector<const std::uint8_t*>& amounts) {
                    unsigned blank = (1u << chain.groups.size()) - 1;
                    std::vector<const std::uint8_t*> in(amounts.size());
                    std::vector<std::uint8_t*> out(packed.size());
                    for (int r = 0; r < rows; ++r) {
                        for (std::size_t i = 0; i < chain.groups.size(); ++i) {
                            in[i] = amounts[i] + static_cast<std::size_t>(r) * _width;
                            out[i] = packed[i] + static_cast<std::size_t>(r) * rowBytes;
                        }
                        blank &= chain.screenRow(first + r, _width, _levels, in, out);
                    }
                    return blank;
                };
                // None for a plane without ink.
                std::vector<const std::uint8_t*> amounts;
                const bool choked = white(chain) && whiteInReach(task.band);
                for (const std::size_t g : chain.groups) {
                    amounts.push_back(g == _white || band.bare
                                          ? nullptr
                                          : band.rendered->inks[_groups[g].ink].data());
                }
                // A band with no ink in any of the chain's planes and no error that could give a
                // drop is passed over whole: the dots of a band without a drop are never read.
                unsigned blank = (1u << chain.groups.size()) - 1;
                if (choked) {
                    // The white plate's rows are screened as its choke gives them.
                    sizePlanes();
                    choke(task.band, [&](int r, const std::uint8_t* row) {
                        std::uint8_t* const into =
                            packed[0] + static_cast<std::size_t>(r) * rowBytes;
                        blank &= chain.screenRow(first + r, _width, _levels, std::span(&row, 1),
                                                 std::span(&into, 1));
                    });
                } else if (std::any_of(amounts.begin(), amounts.end(),
                                       [&](const std::uint8_t* a) {
                                           return a != nullptr && imaging::anySet(a, size);
                                       }) ||
                           !chain.screener->passOver(first, rows)) {
                    for (const std::uint8_t*& a : amounts) {
                        a = a != nullptr ? a : noInk().data();
                    }
                    sizePlanes();
                    blank = screenBand(amounts);
                }
                for (std::size_t i = 0; i < chain.groups.size(); ++i) {
                    _planes[chain.groups[i]][static_cast<std::size_t>(task.band)].blank =
                        (blank >> i & 1) != 0;
                }
                return;
            }
            case Kind::pack: {
                Plane& plane = _planes[task.index][static_cast<std::size_t>(task.band)];
                const std::uint64_t inked =
                    _groups[task.index].pack(first, rows, plane.dots, _levels, plane.records,
                                             plane.blank ? &blankBand(rows) : nullptr);
                _whiteDots += inked;
                return;
            }
            case Kind::write:
                write(task.band);
                return;
        }
    }

    // Without white anywhere the choke of a band reaches there is none after it either.
    bool whiteInReach(int band) const {
        const auto [top, bottom] = chokeReach(band);
        const auto width = static_cast<std::size_t>(_width);
        for (int b = bandOfRow(top); b <= bandOfRow(bottom - 1); ++b) {
            const Separations* source = _bands[static_cast<std::size_t>(b)].rendered.get();
            if (source == nullptr) {
                continue;  // bare
            }
            const auto from =
                static_cast<std::size_t>(std::max(top, source->firstRow) - source->firstRow) *
                width;
            const auto to =
                static_cast<std::size_t>(std::min(bottom, source->firstRow + source->rows) -
                                         source->firstRow) *
                width;
            if (imaging::anySet(source->white.data() + from, to - from)) {
                return true;
            }
        }
        return false;
    }

    // A band's worth of no ink, made once, for the bands with none.
    const std::vector<std::uint8_t>& noInk() const {
        std::call_once(_noInk.once, [&] {
            _noInk.band.assign(static_cast<std::size_t>(kBandRows) * _width, 0);
        });
        return _noInk.band;
    }

    // The white of one band after its choke, row by row to `take(r, row)`: a choke of its own
    // fed from as far up and down as the band's rows reach, giving the same rows a choke of the
    // whole page gives.
    template <typename Take>
    void choke(int band, Take&& take) const {
        const int first = firstRow(band);
        const int rows = rowsOf(band);
        const auto [top, bottom] = chokeReach(band);
        const auto width = static_cast<std::size_t>(_width);
        imaging::ChokedWhite choked(_rules, _width, _height - top, _chokeX, _chokeY);
        int skip = first - top;
        int taken = 0;
        std::vector<std::uint8_t> row(width);
        const auto give = [&] {
            while (choked.hasRow() && taken < rows) {
                choked.takeRow(row);
                if (skip > 0) {
                    --skip;
                    continue;
                }
                take(taken++, row.data());
            }
        };
        for (int y = top; y < bottom; ++y) {
            const Separations* source =
                _bands[static_cast<std::size_t>(bandOfRow(y))].rendered.get();
            choked.push(
                source == nullptr
                    ? std::span(noInk()).first(width)
                    : std::span(source->white)
                          .subspan(static_cast<std::size_t>(y - source->firstRow) * width, width));
            give();
        }
        if (bottom == _height) {
            choked.finish();
        }
        give();
    }

    // The compressed band of rows without a drop, made once for each height of band.
    const prn::Writer::Band& blankBand(int rows) {
        BlankBand& blank = rows == kBandRows ? _blankFull : _blankLast;
        std::call_once(blank.once, [&] {
            const std::vector<std::uint8_t> none(
                prn::packedRowBytes(_width, _levels) * static_cast<std::size_t>(rows), 0);
            blank.band = prn::Writer::compressBand(0, rows, none);
        });
        return blank.band;
    }

    void write(int band) {
        for (std::size_t g = 0; g < _groups.size(); ++g) {
            const Due due = dueBands(g, band);
            for (int b = due.from; b < due.to; ++b) {
                for (const std::vector<std::uint8_t>& record :
                     _planes[g][static_cast<std::size_t>(b)].records) {
                    _emit(record);
                }
            }
        }
        _control.progress(static_cast<double>(firstRow(band) + rowsOf(band)) / _height);
    }

    // A band's planes, from those other bands have done with where there are any; the rest
    // are sized as the band starts.
    std::unique_ptr<Separations> takeSeparations() {
        auto separations = std::make_unique<Separations>();
        for (std::vector<std::uint8_t>& ink : separations->inks) {
            ink = popSpare(_sparePlanes);
        }
        separations->white = popSpare(_sparePlanes);
        return separations;
    }

    // A buffer some band has done with, or none; the work it is for sizes it.
    std::vector<std::uint8_t> takeBuffer() { return popSpare(_spare); }

    static std::vector<std::uint8_t> popSpare(std::vector<std::vector<std::uint8_t>>& spare) {
        std::vector<std::uint8_t> buffer;
        if (!spare.empty()) {
            buffer = std::move(spare.back());
            spare.pop_back();
        }
        return buffer;
    }

    void releaseInks(int band, int readers) {
        Band& b = _bands[static_cast<std::size_t>(band)];
        b.inkReaders -= readers;
        if (b.inkReaders == 0 && b.rendered) {
            for (std::vector<std::uint8_t>& ink : b.rendered->inks) {
                if (!ink.empty()) {
                    _sparePlanes.push_back(std::move(ink));
                }
            }
        }
    }

    void releaseWhite(int band, int readers) {
        Band& b = _bands[static_cast<std::size_t>(band)];
        b.whiteReaders -= readers;
        if (b.whiteReaders == 0 && b.rendered && !b.rendered->white.empty()) {
            _sparePlanes.push_back(std::move(b.rendered->white));
        }
    }

    // Under the lock again: marks the work done and hands on what it freed.
    void completed(const Task& task) {
        Band& band = _bands[static_cast<std::size_t>(task.band)];
        const auto at = static_cast<std::size_t>(task.band);
        switch (task.kind) {
            case Kind::prepare:
                band.prepare = Step::done;
                return;
            case Kind::render:
                band.complete = --band.partsLeft == 0;
                if (band.complete) {
                    // Planes no work reads are done with.
                    releaseInks(task.band, 0);
                    releaseWhite(task.band, 0);
                }
                return;
            case Kind::screen: {
                Chain& chain = _chains[task.index];
                for (const std::size_t g : chain.groups) {
                    _planes[g][at].screen = Step::done;
                }
                chain.running = false;
                ++chain.next;
                if (white(chain)) {
                    for (int source = firstSource(task.band); source <= lastSource(task.band);
                         ++source) {
                        releaseWhite(source, 1);
                    }
                } else {
                    releaseInks(task.band, 1);
                }
                return;
            }
            case Kind::pack: {
                Plane& plane = _planes[task.index][at];
                plane.pack = Step::done;
                _spare.push_back(std::move(plane.dots));
                return;
            }
            case Kind::write:
                for (std::size_t g = 0; g < _groups.size(); ++g) {
                    const Due due = dueBands(g, task.band);
                    for (int b = due.from; b < due.to; ++b) {
                        _planes[g][static_cast<std::size_t>(b)].records.clear();
                    }
                }
                if (_white) {
                    _whiteWritten = whiteBandsThrough(task.band);
                }
                _writing = false;
                ++_written;
                return;
        }
    }

    PageRenderer& _renderer;
    WorkerPool& _pool;
    const std::vector<Group> _groups;
    const StreamControl& _control;
    BandRecords _emit;
    const int _width;
    const int _height;
    const int _levels;
    const int _count;  // bands
    const imaging::PlateRules _rules;
    const int _chokeX;
    const int _chokeY;
    std::optional<std::size_t> _white;

    std::mutex _mutex;
    std::condition_variable _changed;
    bool _failed = false;
    std::vector<Band> _bands;
    std::vector<std::vector<Plane>> _planes;  // a group's bands
    std::vector<Chain> _chains;
    int _written = 0;     // bands in the stream
    int _unrendered = 0;  // the first band with parts still to render
    int _whiteWritten = 0;
    bool _writing = false;
    std::vector<std::vector<std::uint8_t>> _sparePlanes;  // of rendered bands
    std::vector<std::vector<std::uint8_t>> _spare;
    struct BlankBand {
        std::once_flag once;
        prn::Writer::Band band;
    };
    BlankBand _blankFull;  // kBandRows rows
    BlankBand _blankLast;  // the last band's, when it is shorter
    struct NoInk {
        std::once_flag once;
        std::vector<std::uint8_t> band;
    };
    mutable NoInk _noInk;
    std::atomic<std::uint64_t> _whiteDots{0};
};

}  // namespace

std::uint64_t streamBands(const PageJob& job, PageRenderer& renderer, WorkerPool& pool,
                          const StreamControl& control, const BandRecords& emit) {
    BandPipeline pipeline(job, renderer, pool, control, emit);
    pipeline.run();
    return pipeline.whiteDots();
}

}  // namespace vesk::engine::output
