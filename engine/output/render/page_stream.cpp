// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/render/page_stream.h"

#include <fstream>
#include <optional>
#include <span>
#include <vector>

#include "base/file_io.h"
#include "output/render/band_pipeline.h"
#include "output/render/page_renderer.h"
#include "output/stream/output_error.h"
#include "timing/timing_log.h"

namespace vesk::engine::output {

namespace {

// The rendering is most of a run; replaying copies and closing the stream share the rest.
constexpr double kRenderShare = 0.9;

// Band records kept for the later copies, in a file so memory does not grow with the page.
class Spool {
public:
    // A folder that cannot be made is not reported here: opening the file in it then fails, and
    // that throws.
    explicit Spool(const std::filesystem::path& folder) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        _path = temporarySibling(folder / "copies.spool");
        _out.open(_path, std::ios::binary | std::ios::trunc);
        if (!_out) {
            throw OutputError("Unable to open the spool file for copies: " + _path.string());
        }
    }
    ~Spool() { removeQuietly(_path); }

    // A failed write is not reported at once. The stream keeps its error state, and replay() tests
    // it before any byte is read back.
    void write(const std::vector<std::uint8_t>& record) {
        _out.write(reinterpret_cast<const char*>(record.data()),
                   static_cast<std::streamsize>(record.size()));
    }

    // Each call opens the file afresh and reads from its start, so one spool serves any number of
    // copies. Pieces are cut by size and not at record ends, so `emit` must take bytes split
    // anywhere.
    template <typename Emit>
    void replay(Emit&& emit) {
        // Reading goes through a second stream, which would miss whatever is still in this one's
        // buffer.
        _out.flush();
        if (!_out) {
            throw OutputError("Unable to write the spool file for copies: " + _path.string());
        }
        std::ifstream in(_path, std::ios::binary);
        std::vector<std::uint8_t> chunk(1 << 20);
        while (in) {
            in.read(reinterpret_cast<char*>(chunk.data()),
                    static_cast<std::streamsize>(chunk.size()));
            // The read that meets the end fails yet may still deliver bytes: 2.5 MiB come as 1, 1
            // and 0.5 MiB. A file of whole chunks ends with an empty read, which is skipped.
            if (const auto n = static_cast<std::size_t>(in.gcount()); n > 0) {
                emit(std::span<const std::uint8_t>(chunk.data(), n));
            }
        }
        // The loop also ends when the file did not open or a read broke off; only the end of the
        // file counts as success.
        if (!in.eof()) {
            throw OutputError("Unable to read the spool file for copies: " + _path.string());
        }
    }

private:
    std::filesystem::path _path;
    std::ofstream _out;
};

}  // namespace

PageStats writePageStream(const PageJob& job, PageRenderer& renderer, WorkerPool& pool,
                          prn::Writer& writer, const std::filesystem::path& spoolFolder,
                          const StreamControl& control) {
    writer.header(pageHeader(job, renderer.width(), renderer.height()));
    std::optional<Spool> spool;
    if (job.copies > 1) {
        spool.emplace(spoolFolder);
    }

    StageTimer rendering(control.run, "render");
    writer.beginPage(1);
    StreamControl bands = control;
    // Half of the bands done is reported as 0.45 of the run.
    bands.progress = [&](double share) { control.progress(kRenderShare * share); };
    const std::uint64_t whiteDots =
        streamBands(job, renderer, pool, bands, [&](const std::vector<std::uint8_t>& record) {
            writer.record(record);
            if (spool) {
                spool->write(record);
            }
        });
    writer.endPage(1);
    rendering.done();

    StageTimer copying(control.run, "copies");
    // `spool` is always set in here, since the loop runs only for more than one copy.
    for (int copy = 2; copy <= job.copies; ++copy) {
        if (control.cancelled()) {
            throwCancelled();
        }
        writer.beginPage(copy);
        spool->replay([&](std::span<const std::uint8_t> bytes) { writer.record(bytes); });
        writer.endPage(copy);
        // With three copies this reports about 0.933, then 0.967.
        control.progress(kRenderShare + (1 - kRenderShare) * (copy - 1) / job.copies);
    }
    writer.finish();
    copying.done();
    return PageStats{whiteDots};
}

}  // namespace vesk::engine::output
