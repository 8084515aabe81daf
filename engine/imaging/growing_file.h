// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>

namespace vesk::engine::imaging {

// A file that one thread writes while another reads it from the start: the reader is told how
// far the file is written, and waits while it has read that far and the writing goes on.
class GrowingFile {
public:
    explicit GrowingFile(std::filesystem::path file) : _file(std::move(file)) {}
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;

    const std::filesystem::path& file() const { return _file; }

    // The writer's side. The first `bytes` of the file are written and can be read.
    void grew(std::uint64_t bytes);
    // No more is written: the file is whole, or, not `whole`, its writing failed.
    void ended(bool whole);

    struct Extent {
        std::uint64_t bytes = 0;
        bool ended = false;
        bool whole = false;
    };
    // The reader's side: once more than `offset` bytes are written or the writing has ended,
    // how far it is written.
    Extent waitPast(std::uint64_t offset) const;

private:
    const std::filesystem::path _file;
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    Extent _extent;
};

}  // namespace vesk::engine::imaging
