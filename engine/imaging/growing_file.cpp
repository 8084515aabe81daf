// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/growing_file.h"

namespace vesk::engine::imaging {

void GrowingFile::grew(std::uint64_t bytes) {
    {
        const std::lock_guard lock(_mutex);
        _extent.bytes = bytes;
    }
    // Notifying after the lock is released spares a woken reader from blocking on the mutex at
    // once.
    _changed.notify_all();
}

void GrowingFile::ended(bool whole) {
    {
        const std::lock_guard lock(_mutex);
        _extent.ended = true;
        _extent.whole = whole;
    }
    _changed.notify_all();
}

GrowingFile::Extent GrowingFile::waitPast(std::uint64_t offset) const {
    std::unique_lock lock(_mutex);
    // Checked before sleeping too, so an earlier grew or ended is not missed: with 100 bytes
    // written, offset 99 returns immediately.
    _changed.wait(lock, [&] { return _extent.bytes > offset || _extent.ended; });
    return _extent;
}

}  // namespace vesk::engine::imaging
