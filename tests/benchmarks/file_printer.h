// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The print the benchmarks measure: the printer's standard quality (six channels, two of them
// white, error diffusion, a choked white plate under the colour) printed into a file.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "output/print_output.h"

namespace vesk::test {

inline void standardQuality(engine::output::PageJob& job, int dpiX, int dpiY) {
    using namespace engine::output;
    job.printer = "benchmark";
    job.raster = Raster{.dpiX = dpiX,
                        .dpiY = dpiY,
                        .levels = 3,
                        .dither = Dither::errorDiffusion,
                        .channels = {"C", "M", "Y", "K", "W1", "W2"},
                        .mapping = {"C", "M", "Y", "K", "W", "W"},
                        .dropSizesPl = {}};
    job.color.iccProfile = VESK_BUILTIN_ICC;
    job.white.chokeMM = 0.3;
    job.plates = {engine::prn::Plate::white, engine::prn::Plate::color};
}

// The engine's output started once, outside what a benchmark times.
class FilePrinter {
public:
    explicit FilePrinter(const std::filesystem::path& folder)
        : _printing(folder / "user", folder / "cache",
                    engine::output::OutputReport{[this](std::string text) {
                                                     std::lock_guard lock(_statusMutex);
                                                     _status = std::move(text);
                                                 },
                                                 _busy, _progress}) {}

    // Prints the job into `file` and waits for it; "" once sent, else what went wrong.
    std::string print(const engine::output::PageJob& job, const std::filesystem::path& file) {
        engine::output::Target target;
        target.kind = engine::output::Target::Kind::file;
        target.file = file.string();
        if (std::string refused = _printing.printPage(job, target, ""); !refused.empty()) {
            return refused;
        }
        while (_printing.running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::lock_guard lock(_statusMutex);
        return _status.rfind("Print job sent", 0) == 0 ? std::string() : _status;
    }

private:
    std::atomic<bool> _busy{false};
    std::atomic<double> _progress{0};
    std::mutex _statusMutex;
    std::string _status;
    engine::output::PrintOutput _printing;
};

}  // namespace vesk::test
