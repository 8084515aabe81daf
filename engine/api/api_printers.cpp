// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Driver profiles, the discovered printer queues and the creation of user printers.
#include <string>
#include <vector>

#include "api/engine_exports.h"
#include "api/export_guard.h"
#include "controller.h"
#include "presets/preset_library.h"
#include "settings/driver_catalog.h"
#include "text/engine_text.h"

using vesk::engine::copyText;
using vesk::engine::copyTexts;
using vesk::engine::DriverCatalog;
using vesk::engine::DriverProfile;
using vesk::engine::guarded;
using vesk::engine::handOut;
using vesk::engine::noRows;
using vesk::engine::readText;
using vesk::engine::reported;
using vesk::engine::SupportedQueue;
using vesk::engine::writeError;

// Besides id, name and class a row carries the connection ("queue" or "raw_tcp"), the default
// layer order, the channel names, the default quality, the default TCP port (text, "" for queue
// printers), whether the driver offers maintenance and whether it is the catalogue's default.
int rip_controller_get_driver_profiles(RipController* controller,
                                       RipDriverProfile** rows) noexcept {
    return guarded(controller, noRows(rows), [&](RipController& c) {
        // Until the preset library is ready the answer is 0 rows, the same number an empty
        // catalogue would give, so the count alone does not tell "not yet" from "none".
        if (!c.presets.ready()) {
            return 0;
        }
        // Held for the whole call: the callback reads each profile by reference, so the catalogue
        // has to outlive handOut.
        const std::shared_ptr<const DriverCatalog> catalog = c.presets.catalog();
        const std::string defaultId = catalog->defaultProfile().id;
        return handOut(
            catalog->profiles(), rows, [&](RipDriverProfile& row, const DriverProfile& profile) {
                row.id = copyText(profile.id);
                row.name = copyText(profile.name);
                row.engineText16 = copyText(profile.connection);
                // The first layer order counts as the default. front() needs a non-empty list, so
                // each catalogue profile must bring at least one order.
                row.engineText24 = copyText(profile.layerOrders.front().value);
                row.printerClass = copyText(profile.printerClass);
                row.engineTexts = copyTexts(profile.channels, row.engineTextCount);
                row.engineText56 = copyText(profile.defaultQuality);
                // The port travels as text: 9100 becomes "9100", while 0 or a negative port
                // becomes "".
                row.engineText64 =
                    copyText(profile.defaultTcpPort > 0 ? std::to_string(profile.defaultTcpPort)
                                                        : std::string());
                // Only whether the driver has maintenance entries is passed on, not the entries
                // themselves.
                row.engineFlag72 = !profile.maintenance.empty();
                // Compared by id, not by address, against the default's id copied above.
                row.engineFlag73 = profile.id == defaultId;
            });
    });
}

int rip_controller_get_supported_printer_queues(RipController* controller,
                                                RipSupportedPrinterQueue** rows) noexcept {
    return guarded(controller, noRows(rows), [&](RipController& c) {
        if (!c.presets.ready()) {
            return 0;
        }
        // Each row joins two sources: the queue's own description, and the driver reference and
        // bound flag that belong to the match between queue and driver.
        return handOut(c.presets.supportedQueues(), rows,
                       [](RipSupportedPrinterQueue& row, const SupportedQueue& supported) {
                           row.id = copyText(supported.queue.id);
                           row.model = copyText(supported.queue.makeAndModel);
                           row.driverRef = copyText(supported.driverRef);
                           row.detail = copyText(supported.queue.detail);
                           row.isDefault = supported.queue.isDefault;
                           row.bound = supported.bound;
                           row.displayName = copyText(supported.queue.displayName);
                       });
    });
}

void rip_controller_refresh_printer_queues(RipController* controller) noexcept {
    // The false and true only satisfy guarded, which needs a result; both are dropped, so the
    // caller gets no sign of a failed refresh.
    guarded(controller, false, [](RipController& c) {
        c.queues.refresh();
        return true;
    });
}

bool rip_controller_printer_queue_loading(RipController* controller) noexcept {
    // False stands for "not loading" as well as for a call that could not be carried out.
    return guarded(controller, false, [](RipController& c) { return c.queues.loading(); });
}

bool rip_controller_create_user_printer(RipController* controller, RipPrinterCreateDraft* draft,
                                        char** printerRef, char** error) noexcept {
    // Cleared before any check, so a caller that overlooks a false result finds null here and not
    // an old pointer.
    if (printerRef != nullptr) {
        *printerRef = nullptr;
    }
    // Tested ahead of the controller, so with both missing the message is about the description.
    if (draft == nullptr) {
        writeError(error, "No printer description was given.");
        return false;
    }
    return reported(controller, error, false, [&](RipController& c) {
        vesk::engine::PrinterRequest request;
        request.driverRef = readText(draft->driverRef);
        request.name = readText(draft->name);
        request.queueId = readText(draft->queueId);
        request.defaultQualityId = readText(draft->defaultQualityId);
        request.tcpHost = readText(draft->tcpHost);
        request.tcpPort = draft->tcpPort;
        const int32_t count = draft->channelMappingCount;
        // A count of 0 passes even with a null array, a count of 3 with a null array is refused,
        // and a count of exactly kMaxListLength is still accepted.
        if (count < 0 || static_cast<size_t>(count) > DriverCatalog::kMaxListLength ||
            (count > 0 && draft->channelMapping == nullptr)) {
            writeError(error, "The channel mapping does not match its count.");
            return false;
        }
        // Every text is read before createPrinter runs, so a text that is refused here leaves no
        // half-described printer behind.
        for (int32_t i = 0; i < count; ++i) {
            request.channelMapping.push_back(readText(draft->channelMapping[i]));
        }
        // The printer is created whether or not the caller asked for its reference; a null
        // printerRef only means the reference is not handed back.
        const std::string ref = c.presets.createPrinter(request);
        if (printerRef != nullptr) {
            *printerRef = copyText(ref);
        }
        return true;
    });
}
