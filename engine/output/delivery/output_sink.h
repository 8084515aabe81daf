// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Where a print stream goes: the sink every transport is, the target a printer names, and the
// words a failure to reach one is told in. Each transport has a file of its own: file_sink,
// tcp_sink, queue_sink.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "output/stream/prn_writer.h"

namespace vesk::engine::output {

// Where a print stream goes. Opening one checks what can be checked without waiting on anybody
// (paths, addresses given) and throws OutputError with the reason, so such a run is refused at
// once. Reaching a printer can take seconds, so connecting, writing and finishing happen on the
// output thread.
class OutputSink : public prn::ByteSink {
public:
    // Reaches the printer or print service before the first byte; throws OutputError, also
    // when the run is cancelled meanwhile. Nothing to do for a print file.
    virtual void connect() {}
    // Makes the stream count: flushes, renames, or completes the queue's job; throws
    // OutputError.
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

// The sink of the target's kind; `jobName` is what a print queue lists the job as.
std::unique_ptr<OutputSink> openTarget(const Target& target, const std::string& jobName,
                                       std::shared_ptr<const std::atomic<bool>> cancelled);

// A failure in the words the application translates, then what went wrong in brackets, which
// the translation leaves as it is.
std::string explained(std::string_view failure, const std::string& detail);
// "Printer is offline or unavailable." with what went wrong: the phrase the operator is shown
// whenever a printer cannot be reached.
std::string offlineMessage(const std::string& detail);

}  // namespace vesk::engine::output
