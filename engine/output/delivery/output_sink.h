// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "output/stream/prn_writer.h"

struct addrinfo;

namespace vesk::engine::output {

// Where a print stream goes. Opening one checks what can be checked without waiting on anybody
// (paths, addresses given) and throws OutputError with the reason, so such a job is refused at
// once. Reaching a printer can take seconds, so connecting, writing and finishing happen on the
// output thread.
class OutputSink : public prn::ByteSink {
public:
    // Reaches the printer or print service before the first byte; throws OutputError, also
    // when the job is cancelled meanwhile. Nothing to do for a print file.
    virtual void connect() {}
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
// A raw TCP connection, made by connect(); refused at once without a host or a valid port.
std::unique_ptr<OutputSink> openTcp(const std::string& host, int port,
                                    std::shared_ptr<const std::atomic<bool>> cancelled);
// Looks up a host name as getaddrinfo() does, with its answer codes; what it finds is freed with
// freeaddrinfo(). Such a lookup cannot be cancelled.
using Resolver = std::function<int(const char* host, const char* service, const addrinfo* hints,
                                   addrinfo** found)>;
// Raw TCP printers' names are looked up with `resolver` from now on, with getaddrinfo() when it
// is empty: a test's stand-in for a name server.
void setResolver(Resolver resolver);

// A raw job on a print queue through the print system; connect() refuses a queue that does not
// exist or does not accept jobs.
std::unique_ptr<OutputSink> openQueue(const std::string& queue, const std::string& jobName,
                                      std::shared_ptr<const std::atomic<bool>> cancelled);

std::unique_ptr<OutputSink> openTarget(const Target& target, const std::string& jobName,
                                       std::shared_ptr<const std::atomic<bool>> cancelled);

// A failure in the words the application translates, then what went wrong in brackets, which
// the translation leaves as it is.
std::string explained(std::string_view failure, const std::string& detail);
// "Printer is offline or unavailable." with what went wrong: the phrase the operator is shown
// whenever a printer cannot be reached.
std::string offlineMessage(const std::string& detail);

}  // namespace vesk::engine::output
