// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// What the sinks of delivery/ share: the buffer that turns the writer's small records into large
// writes, and how long they wait on a printer.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "output/delivery/output_sink.h"

namespace vesk::engine::output {

// A cancel ends any wait on a printer within this step.
inline constexpr auto kPollStep = std::chrono::milliseconds(100);
inline constexpr int kConnectTimeoutMs = 5000;

inline std::string errnoText(int error) {
    return std::strerror(error);
}

// Collects the writer's small records into large writes.
class BufferedSink : public OutputSink {
public:
    void write(std::span<const std::uint8_t> bytes) final {
        _buffer.insert(_buffer.end(), bytes.begin(), bytes.end());
        if (_buffer.size() >= kBufferBytes) {
            flush();
        }
    }

protected:
    void flush() {
        if (!_buffer.empty()) {
            send(_buffer);
            _buffer.clear();
        }
    }
    virtual void send(std::span<const std::uint8_t> bytes) = 0;

private:
    static constexpr std::size_t kBufferBytes = 1 << 20;

    std::vector<std::uint8_t> _buffer;
};

}  // namespace vesk::engine::output
