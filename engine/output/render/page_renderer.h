// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "output/stream/print_job.h"

namespace vesk::engine::output {

class WorkerPool;

// The image memory one request of a worker may take at the artwork's resolution, where the
// artwork is far larger than its cell: the pieces of the cell are made narrow enough.
inline constexpr std::size_t kRequestBytes = std::size_t{8} << 20;

// One band of the page: the amounts of each ink, one byte a dot, rows × width, row after row.
struct Separations {
    int firstRow = 0;
    int rows = 0;
    // C, M, Y and K after the ink's profile and calibration, where the artwork covers the page.
    std::array<std::vector<std::uint8_t>, 4> inks;
    // The white plate as the white mode makes it, before the choke and the white density.
    std::vector<std::uint8_t> white;
};

// Sizes a band's memory to `bytes`, the new part cleared. Memory it has to take afresh is mapped
// in huge pages where the system gives them and faulted in at once: taking it a small page and a
// fault at a time costs about as long as rendering the band.
void sizeBandMemory(std::vector<std::uint8_t>& memory, std::size_t bytes);

// Renders a job's page at the printer's resolution, band by band from the top. The artwork is
// scaled and turned into its cells and repeated over the page, the mirror reflects the whole
// page, and the result is separated through the ink's ICC profile. Memory stays within a band
// and what the image library caches; a cell turned by any angle costs what its dots cost.
class PageRenderer {
public:
    // Throws OutputError when the artwork or the profile cannot be used. Rendering checks
    // `cancelled` as it goes and throws OutputError once it answers true; `stop`, the same
    // cancel as a flag, ends a decode of the artwork in the middle (it must outlive the renderer).
    // `requestBytes` bounds what one request of a worker holds of the artwork.
    PageRenderer(const PageJob& job, WorkerPool& pool, std::function<bool()> cancelled = {},
                 const std::atomic<bool>* stop = nullptr, std::size_t requestBytes = kRequestBytes);
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;
    ~PageRenderer();

    int width() const;
    int height() const;
    // Whether any artwork reaches the rows; rows it leaves bare render as no ink at all.
    bool covers(int firstRow, int rows) const;
    // Renders a band on the worker pool.
    void render(int firstRow, int rows, Separations& out);

    // The same in steps, so bands can render while other work runs on the pool: begin() sizes
    // `out` (a band rendered before may be reused as it is), then each of the parts of a band
    // of `rows` rows clears and renders its share of the rows on any worker.
    void begin(int firstRow, int rows, Separations& out) const;
    std::size_t parts(int rows) const;
    void renderPart(std::size_t part, std::size_t worker, Separations& out);

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace vesk::engine::output
