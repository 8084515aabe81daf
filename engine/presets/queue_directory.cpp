// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "presets/queue_directory.h"

#include <algorithm>
#include <cups/cups.h>
#include <exception>

#include "base/thread_start.h"
#include "text/engine_text.h"

namespace vesk::engine {

namespace {

// How long a discovery waits for network printers to answer.
constexpr int kBrowseMilliseconds = 1000;

// run() hands libcups the address of _cancel cast to int*, which works only while the atomic has
// the size of an int and carries no lock.
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "libcups reads the cancel flag as a plain int");

// A missing option and an empty one both come back as "", which the networkOnly test in collect()
// counts on.
std::string option(const cups_dest_t& dest, const char* name) {
    const char* value = cupsGetOption(name, dest.num_options, dest.options);
    return value == nullptr ? std::string() : toValidUtf8(value);
}

// Lives on the stack of run(), so collect() fills it without the mutex and readers keep the
// previous list meanwhile.
struct Enumeration {
    const std::atomic<int>* cancel;
    std::vector<DiscoveredQueue> queues;
};

int collect(void* user, unsigned flags, cups_dest_t* dest) {
    auto* enumeration = static_cast<Enumeration*>(user);
    // A destination with an instance is a saved option set of a queue, not another printer, so
    // only the plain entry is listed.
    if (dest != nullptr && dest->name != nullptr && dest->instance == nullptr &&
        (flags & CUPS_DEST_FLAGS_REMOVED) == 0) {
        DiscoveredQueue queue;
        queue.name = toValidUtf8(dest->name);
        queue.deviceUri = option(*dest, "device-uri");
        // Queues of the print service carry its own URI; what it only found on the network
        // carries the DNS-SD address of the device.
        const bool networkOnly = option(*dest, "printer-uri-supported").empty() &&
                                 queue.deviceUri.starts_with("dnssd://");
        queue.id = (networkOnly ? "bonjour://" : "cups://") + queue.name;
        queue.makeAndModel = option(*dest, "printer-make-and-model");
        queue.displayName = option(*dest, "printer-info");
        queue.detail = option(*dest, "printer-location");
        queue.isDefault = dest->is_default != 0;
        // libcups may report a destination more than once; the first report is kept, so ids stay
        // unique for queue().
        const bool seen =
            std::any_of(enumeration->queues.begin(), enumeration->queues.end(),
                        [&](const DiscoveredQueue& known) { return known.id == queue.id; });
        if (!seen) {
            enumeration->queues.push_back(std::move(queue));
        }
    }
    // Returning 0 ends the enumeration, 1 asks for the next destination.
    return enumeration->cancel->load() == 0 ? 1 : 0;
}

}  // namespace

QueueDirectory::~QueueDirectory() {
    stop();
}

void QueueDirectory::refresh() {
    std::lock_guard lock(_mutex);
    if (_stopping) {
        return;
    }
    // The thread starts on the first request and serves later ones; after a failed start the next
    // call tries again.
    if (!_thread.joinable()) {
        try {
            _thread = startThread([this] { run(); });
        } catch (const std::exception&) {
            // Without a thread nothing is discovered: the list stays as it was and loading ends.
            _finishedOnce = true;
            return;
        }
    }
    // A flag, not a count: several calls during one discovery lead to a single further one.
    _requested = true;
    _wake.notify_all();
}

bool QueueDirectory::loading() const {
    std::lock_guard lock(_mutex);
    return !_finishedOnce || _running || _requested;
}

std::vector<DiscoveredQueue> QueueDirectory::queues() const {
    std::lock_guard lock(_mutex);
    return _queues;
}

std::optional<DiscoveredQueue> QueueDirectory::queue(const std::string& id) const {
    std::lock_guard lock(_mutex);
    const auto found = std::find_if(_queues.begin(), _queues.end(),
                                    [&](const DiscoveredQueue& queue) { return queue.id == id; });
    return found == _queues.end() ? std::nullopt : std::optional(*found);
}

void QueueDirectory::stop() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _cancel = 1;
        _wake.notify_all();
    }
    // Joined outside the lock, because run() needs the mutex to finish.
    if (_thread.joinable()) {
        _thread.join();
    }
}

void QueueDirectory::run() {
    for (;;) {
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || _requested; });
            if (_stopping) {
                return;
            }
            // Cleared before enumerating, so a refresh() that arrives meanwhile sets it again and
            // the loop goes round once more.
            _requested = false;
            _running = true;
        }
        Enumeration enumeration{&_cancel, {}};
        // Runs without the mutex, so queues() and loading() do not wait out the browse time.
        cupsEnumDests(CUPS_DEST_FLAGS_NONE, kBrowseMilliseconds, reinterpret_cast<int*>(&_cancel),
                      0, 0, collect, &enumeration);
        std::lock_guard lock(_mutex);
        _running = false;
        // A cancelled enumeration may be partial, so its result is dropped and the earlier list
        // stays.
        if (_stopping) {
            return;
        }
        // A failed enumeration (no print service) finds nothing: that is the list.
        _queues = std::move(enumeration.queues);
        _finishedOnce = true;
    }
}

}  // namespace vesk::engine
