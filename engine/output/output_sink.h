// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "output/prn_format.h"

namespace vesk::engine::output {

// Where a print stream goes. Opening one checks everything that can be checked before any data
// is ready and throws OutputError with the reason, so a job that cannot reach its target is
// refused at once. Writing and finishing happen on the output thread.
class OutputSink : public prn::ByteSink {
public:
    // Makes the stream count: flushes, renames, or completes the job; throws OutputError.
    virtual void finish() = 0;
    // Drops what was written as far as the target allows; never throws.
    virtual void abort() noexcept = 0;
};

// The name the operator knows the target by, for "Print job sent: …".
struct Target {
    enum class Kind { none, file, queue, tcp };

    Kind kind = Kind::none;
    std::filesystem::path file;
    // A system queue name, or an ipp:// or ipps:// printer address.
    std::string queue;
    std::string host;
    int port = 0;

    std::string label() const;
};

// A print file: written to a temporary file beside the target, flushed to disk and renamed over
// it. Refuses an empty path, an existing target that is not a regular file and a folder that
// takes no new file.
std::unique_ptr<OutputSink> openFile(const std::filesystem::path& path);
// A raw TCP connection; refused when nothing listens.
std::unique_ptr<OutputSink> openTcp(const std::string& host, int port,
                                    std::shared_ptr<const std::atomic<bool>> cancelled);
// A raw job on a print queue through the print system; refused when the queue does not exist
// or does not accept jobs.
std::unique_ptr<OutputSink> openQueue(const std::string& queue, const std::string& jobName,
                                      std::shared_ptr<const std::atomic<bool>> cancelled);

std::unique_ptr<OutputSink> openTarget(const Target& target, const std::string& jobName,
                                       std::shared_ptr<const std::atomic<bool>> cancelled);

// "Printer is offline or unavailable." with what went wrong: the phrase the operator is shown
// whenever a printer cannot be reached.
std::string offlineMessage(const std::string& detail);

}  // namespace vesk::engine::output
