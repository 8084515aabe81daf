// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/stream/job_stream.h"

#include <algorithm>
#include <span>
#include <vector>

namespace vesk::engine::output {

// Builds the header of a stream from a job, and writes two small streams of its own: the nozzle
// check and the single command. Both copy the job, overwrite its page fields and pass the copy
// through pageHeader(), so the raster and mapping stay those of the job. The writer is called in a
// fixed order: header, then page or command, then finish.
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
        // The slots are looked up in the mapping, which therefore has to be set before this loop.
        // With C, M, Y and K mapped, color stays and white is taken out again.
        header.plates.push_back(plate);
        if (prn::slotsOfPlate(header, plate).empty()) {
            header.plates.pop_back();
        }
    }
    return header;
}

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
    // Both plates are asked for whatever the job prints; pageHeader() drops one that has no slot.
    page.plates = {prn::Plate::color, prn::Plate::white};
    const int width = dotsOf(kWidthMM, job.raster.dpiX);
    const int height = dotsOf(page.placement.pageHeightMM, job.raster.dpiY);
    // At least kSteps rows, so the divisor is never 0 and a step has at least one row. At 360 dpi
    // with 8 slots the page has 454 rows and a strip 56, 7 to a step; rows 448 to 453 belong to no
    // slot and stay blank.
    const int strip = std::max(height / std::max(slots, 1), kSteps);
    const prn::Header header = pageHeader(page, width, height);
    writer.header(header);
    writer.beginPage(1);
    const std::size_t rowBytes = prn::packedRowBytes(width, job.raster.levels);
    std::vector<std::uint8_t> dots(static_cast<std::size_t>(width));
    std::vector<std::uint8_t> packed;
    for (prn::Plate plate : header.plates) {
        for (int slot : prn::slotsOfPlate(header, plate)) {
            // The bands of a slot cover the whole page, with zeros outside its strip. The last
            // band may be shorter: 454 rows make 128, 128, 128 and 70.
            for (int y = 0; y < height; y += kBandRows) {
                const int rows = std::min(kBandRows, height - y);
                packed.assign(rowBytes * static_cast<std::size_t>(rows), 0);
                for (int r = 0; r < rows; ++r) {
                    const int row = y + r;
                    std::fill(dots.begin(), dots.end(), 0);
                    // A strip of this slot's own, cut into steps that shift the lines along, so
                    // every nozzle draws a line of its own; the strip's last step is left blank.
                    if (row / strip == slot && row % strip < strip - strip / kSteps) {
                        const int step = (row % strip) * kSteps / strip;
                        // Step 3 starts at dot 6 and goes on at 22, 38 and so on.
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

void writeCommand(const PageJob& job, const std::string& command, prn::Writer& writer) {
    PageJob commands = job;
    commands.placement.pageWidthMM = 0;
    commands.placement.pageHeightMM = 0;
    commands.copies = 0;
    // With no plates to try, pageHeader() leaves the header's list empty.
    commands.plates.clear();
    writer.header(pageHeader(commands, 0, 0));
    writer.command(command);
    writer.finish();
}

}  // namespace vesk::engine::output
