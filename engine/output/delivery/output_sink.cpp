// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/delivery/output_sink.h"

#include <utility>

#include "output/delivery/file_sink.h"
#include "output/delivery/queue_sink.h"
#include "output/delivery/tcp_sink.h"
#include "output/stream/output_error.h"

namespace vesk::engine::output {

// Maps a print target to its display name and to the sink that carries the stream there, and words
// delivery failures. Both switches follow the target's kind, so a new kind needs a case in each. A
// TCP target reads "press:9100", a file only its last path component, and no target an empty
// string.
std::string Target::label() const {
    switch (kind) {
        case Kind::file:
            return file.filename().string();
        case Kind::queue:
            return queueName(queue);
        case Kind::tcp:
            return host + ":" + std::to_string(port);
        case Kind::none:
            break;
    }
    return {};
}

std::string explained(std::string_view failure, const std::string& detail) {
    return std::string(failure) + " (" + detail + ")";
}

// For example, "timed out" gives "Printer is offline or unavailable. (timed out)".
std::string offlineMessage(const std::string& detail) {
    return explained("Printer is offline or unavailable.", detail);
}

// A file target uses neither the job name nor the cancel flag; the queue sink shares ownership of
// the flag.
std::unique_ptr<OutputSink> openTarget(const Target& target, const std::string& jobName,
                                       std::shared_ptr<const std::atomic<bool>> cancelled) {
    switch (target.kind) {
        case Target::Kind::file:
            return openFile(target.file);
        case Target::Kind::queue:
            return openQueue(target.queue, jobName, std::move(cancelled));
        case Target::Kind::tcp:
            return openTcp(target.host, target.port, std::move(cancelled));
        case Target::Kind::none:
            break;
    }
    // A default-constructed Target ends here, so the caller gets an exception, not a null sink.
    throw OutputError("The printer has no output connection.");
}

}  // namespace vesk::engine::output
