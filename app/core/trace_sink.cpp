// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "core/trace_sink.h"

#include <atomic>

namespace vesk::core {

namespace {

// Passes trace events to one process-wide sink held in an atomic pointer, and drops them while it
// is null. Each event loads the pointer once, so the null test and the call see the same sink.
std::atomic<TraceSink*>& installedSink() {
    static std::atomic<TraceSink*> sink{nullptr};
    return sink;
}

}  // namespace

TraceSink* setTraceSink(TraceSink* sink) {
    return installedSink().exchange(sink);
}

void traceEvent(const QString& event, const std::optional<QString>& detail) {
    if (TraceSink* const sink = installedSink().load()) {
        sink->record(event, detail);
    }
}

void traceFailure(const QString& event, std::exception_ptr error) {
    if (TraceSink* const sink = installedSink().load()) {
        sink->recordFailure(event, std::move(error));
    }
}

}  // namespace vesk::core
