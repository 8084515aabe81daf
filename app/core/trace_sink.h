// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <exception>
#include <optional>

#include <QString>

namespace vesk::core {

// Where the layers below diagnostics send their dotted trace events ("ffi.initialize.failed").
// Start-up installs the startup trace; until then, and in tests that install none, events go
// nowhere. Installed once before any engine work starts; recording may happen on any thread.
class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void record(const QString& event, const std::optional<QString>& detail) = 0;
    // The error with the stack trace it carries.
    virtual void recordFailure(const QString& event, std::exception_ptr error) = 0;
};

// Installs `sink` (null for none) and returns the one it replaces. The caller keeps the sink
// alive while it is installed.
TraceSink* setTraceSink(TraceSink* sink);

void traceEvent(const QString& event, const std::optional<QString>& detail = std::nullopt);
void traceFailure(const QString& event, std::exception_ptr error);

}  // namespace vesk::core
