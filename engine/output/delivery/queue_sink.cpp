// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/delivery/queue_sink.h"

#include <chrono>
#include <cups/cups.h>
#include <string_view>
#include <thread>
#include <utility>

#include "output/delivery/buffered_sink.h"
#include "output/stream/output_error.h"

namespace vesk::engine::output {

namespace {

// A direct printer answers "busy" while it still prints an earlier job.
constexpr auto kBusyLimit = std::chrono::seconds(30);

bool isPrinterAddress(const std::string& queue) {
    return queue.starts_with("ipp://") || queue.starts_with("ipps://");
}

struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

// A raw job on a queue of the print service (by name), or straight on an IPP printer (by its
// address), in plain IPP operations: Create-Job, then one Send-Document whose data follows as
// it is made. Whether the queue exists and takes jobs is asked at once; the job itself is made
// once the first data is ready, so a failed render leaves none behind.
class QueueSink final : public BufferedSink {
public:
    QueueSink(const std::string& queue, std::string jobName,
              std::shared_ptr<const std::atomic<bool>> cancelled)
        : _queue(queue)
        , _name(queueName(queue))
        , _jobName(std::move(jobName))
        , _cancelled(std::move(cancelled)) {}

    // Finds the queue, connects to its service and asks whether it takes jobs.
    void connect() override {
        if (_http) {
            return;
        }
        // The print service's address is read afresh, not as this thread first found it.
        cupsSetServer(nullptr);
        const bool address = isPrinterAddress(_queue);
        _dest.reset(address ? cupsGetDestWithURI(nullptr, _queue.c_str())
                            : cupsGetNamedDest(CUPS_HTTP_DEFAULT, _name.c_str(), nullptr));
        if (!_dest) {
            throwMissingQueue();
        }
        const char* uri =
            cupsGetOption("printer-uri-supported", _dest->num_options, _dest->options);
        _uri = uri != nullptr ? uri : _queue;
        char scheme[32], user[256], host[256], resource[1024];
        int port = 0;
        if (httpSeparateURI(HTTP_URI_CODING_ALL, _uri.c_str(), scheme, sizeof scheme, user,
                            sizeof user, host, sizeof host, &port, resource,
                            sizeof resource) < HTTP_URI_OK) {
            throw OutputError("The print queue \"" + _name + "\" does not exist.");
        }
        _resource = resource;
        _http.reset(cupsConnectDest(_dest.get(),
                                    address ? CUPS_DEST_FLAGS_DEVICE : CUPS_DEST_FLAGS_NONE,
                                    kConnectTimeoutMs, nullptr, nullptr, 0, nullptr, nullptr));
        if (!_http) {
            throw OutputError(offlineMessage(_name + ": " + cupsLastErrorString()));
        }
        // A printer that stops taking data would hold a write or a read for good: each wait
        // ends after a poll step and goes on unless the run is cancelled.
        httpSetTimeout(_http.get(), std::chrono::duration<double>(kPollStep).count(),
                       &QueueSink::goOn, const_cast<std::atomic<bool>*>(_cancelled.get()));
        checkAccepting();
    }

    ~QueueSink() override { abort(); }

    void finish() override {
        connect();
        flush();
        begin();
        const std::unique_ptr<ipp_t, IppDelete> response(
            cupsGetResponse(_http.get(), _resource.c_str()));
        if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            throwIfCancelled();
            throw OutputError(explained("System print queue upload could not be completed.",
                                        cupsLastErrorString()));
        }
        _queueJob = 0;
    }

    void abort() noexcept override {
        if (_queueJob != 0 && _http) {
            ipp_t* request = operation(IPP_OP_CANCEL_JOB);
            ippDelete(cupsDoRequest(_http.get(), request, _resource.c_str()));
        }
        _queueJob = 0;
    }

private:
    static int goOn(http_t*, void* cancelled) {
        return static_cast<const std::atomic<bool>*>(cancelled)->load() ? 0 : 1;
    }

    void throwIfCancelled() const {
        if (_cancelled->load()) {
            throwCancelled();
        }
    }

    // The print service answers "not found" for a queue it lacks, and the library says the
    // same when there is no service to ask: only reaching the service tells them apart.
    [[noreturn]] void throwMissingQueue() const {
        if (!isPrinterAddress(_queue)) {
            const std::unique_ptr<http_t, HttpClose> service(
                httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             kConnectTimeoutMs, nullptr));
            if (!service) {
                throw OutputError(offlineMessage(_name + ": the print service cannot be reached"));
            }
        }
        throw OutputError("The print queue \"" + _name + "\" does not exist.");
    }

    // A request for the queue, with the job's id once there is one.
    ipp_t* operation(ipp_op_t op) const {
        ipp_t* request = ippNewRequest(op);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, _uri.c_str());
        if (_queueJob != 0) {
            ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", _queueJob);
        }
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        return request;
    }

    void checkAccepting() {
        ipp_t* request = operation(IPP_OP_GET_PRINTER_ATTRIBUTES);
        static const char* const wanted[] = {"printer-is-accepting-jobs", "printer-state"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2,
                      nullptr, wanted);
        const std::unique_ptr<ipp_t, IppDelete> response(
            cupsDoRequest(_http.get(), request, _resource.c_str()));
        if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
                throw OutputError("The print queue \"" + _name + "\" does not exist.");
            }
            throw OutputError(offlineMessage(_name + ": " + cupsLastErrorString()));
        }
        ipp_attribute_t* accepting =
            ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
        if (accepting != nullptr && !ippGetBoolean(accepting, 0)) {
            throw OutputError("The print queue \"" + _name + "\" does not accept jobs.");
        }
    }

    // The job's id; 0 with the reason in cupsLastError().
    int createJob() {
        ipp_t* request = operation(IPP_OP_CREATE_JOB);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                     _jobName.c_str());
        const std::unique_ptr<ipp_t, IppDelete> response(
            cupsDoRequest(_http.get(), request, _resource.c_str()));
        ipp_attribute_t* id =
            response ? ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER) : nullptr;
        return id != nullptr && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE
                   ? ippGetInteger(id, 0)
                   : 0;
    }

    void begin() {
        if (_started) {
            return;
        }
        connect();
        // A printer that still prints an earlier job answers busy: it is asked again.
        const auto deadline = std::chrono::steady_clock::now() + kBusyLimit;
        while ((_queueJob = createJob()) <= 0) {
            throwIfCancelled();
            if (cupsLastError() != IPP_STATUS_ERROR_BUSY ||
                std::chrono::steady_clock::now() > deadline) {
                throw OutputError(explained("System print queue job could not be created.",
                                            cupsLastErrorString()));
            }
            std::this_thread::sleep_for(kPollStep);
        }
        ipp_t* request = operation(IPP_OP_SEND_DOCUMENT);
        // Raw: a queue passes the bytes on as they are.
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                     CUPS_FORMAT_RAW);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr,
                     _jobName.c_str());
        ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
        const http_status_t status =
            cupsSendRequest(_http.get(), request, _resource.c_str(), CUPS_LENGTH_VARIABLE);
        ippDelete(request);
        if (status != HTTP_STATUS_CONTINUE) {
            throwIfCancelled();
            throw OutputError(explained("System print queue upload could not be started.",
                                        cupsLastErrorString()));
        }
        _started = true;
    }

    void send(std::span<const std::uint8_t> bytes) override {
        begin();
        throwIfCancelled();
        if (cupsWriteRequestData(_http.get(), reinterpret_cast<const char*>(bytes.data()),
                                 bytes.size()) != HTTP_STATUS_CONTINUE) {
            throwIfCancelled();
            throw OutputError(
                explained("System print queue upload failed.", cupsLastErrorString()));
        }
    }

    std::string _queue;
    std::string _name;
    std::string _jobName;
    std::shared_ptr<const std::atomic<bool>> _cancelled;
    std::unique_ptr<cups_dest_t, DestFree> _dest;
    std::string _uri;
    std::string _resource;
    std::unique_ptr<http_t, HttpClose> _http;
    // The print service's id of the job once Create-Job has made it, else 0.
    int _queueJob = 0;
    bool _started = false;
};

}  // namespace

std::string queueName(const std::string& queue) {
    for (const std::string_view scheme : {"cups://", "bonjour://"}) {
        if (queue.starts_with(scheme)) {
            return queue.substr(scheme.size());
        }
    }
    return queue;
}

std::unique_ptr<OutputSink> openQueue(const std::string& queue, const std::string& jobName,
                                      std::shared_ptr<const std::atomic<bool>> cancelled) {
    if (queue.empty()) {
        throw OutputError("No print queue is set for this printer.");
    }
    return std::make_unique<QueueSink>(queue, jobName, std::move(cancelled));
}

}  // namespace vesk::engine::output
