// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Printer queues of a real print service on loopback, as the built engine discovers them.
#include <gtest/gtest.h>

#include "loopback_print_service.h"
#include "preset_engine_fixture.h"

using namespace vesk;
using test::kPrinterKind;
using test::LoopbackPrintService;
using test::NewPrinter;
using test::PresetEngineTest;

namespace {

// Follows the queues of a loopback print service through the engine: discovered, bound to a
// printer, then gone with the service. The one test is a single sequence in which each step builds
// on the state the last one left. The service has to run and CUPS_SERVER has to be set before the
// controller starts. Each look at the queues waits for loading to end and copies the engine's rows
// into these.
struct QueueRow {
    QString id, displayName, model, driverRef, detail;
    bool isDefault = false;
    bool bound = false;
};

}  // namespace

class PrinterQueuesEngineTest : public PresetEngineTest {
protected:
    std::vector<QueueRow> queues(RipController* controller) {
        EXPECT_TRUE(
            eventually([&] { return !engine().controllerPrinterQueueLoading(controller); }));
        // The engine allocates the rows and they go back to it with the same count. fromUtf8 makes
        // copies, so the result stays valid after the release.
        RipSupportedPrinterQueue* rows = nullptr;
        const int count = engine().controllerGetSupportedPrinterQueues(controller, &rows);
        std::vector<QueueRow> result;
        // A negative count reserves nothing and skips the loop, giving an empty list.
        result.reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            result.push_back({QString::fromUtf8(rows[i].id), QString::fromUtf8(rows[i].displayName),
                              QString::fromUtf8(rows[i].model),
                              QString::fromUtf8(rows[i].driverRef),
                              QString::fromUtf8(rows[i].detail), rows[i].isDefault, rows[i].bound});
        }
        engine().freeSupportedPrinterQueues(rows, count);
        return result;
    }

    LoopbackPrintService service;
};

TEST_F(PrinterQueuesEngineTest, AQueueOfTheServiceIsDiscoveredAndBoundOnceAPrinterUsesIt) {
    const QString why = service.start({
        {"vesk-a3", "Vesk Film A3", "Film printer on the shelf", "Shelf 2"},
        {"office", "Office Laser 9000", "Office", "Hall"},
    });
    if (!why.isEmpty()) {
        GTEST_SKIP() << "no print service on loopback: " << why.toStdString();
    }
    environment.set("CUPS_SERVER", service.server());
    RipController* controller = started();

    // The office printer has no driver of the catalogue: it is not offered.
    std::vector<QueueRow> found = queues(controller);
    // Fatal on a mismatch, because the lines below index the first row.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, "cups://vesk-a3");
    EXPECT_EQ(found[0].model, "Vesk Film A3");
    EXPECT_EQ(found[0].driverRef, "driver:vesk-film-a3");
    EXPECT_EQ(found[0].displayName, "Film printer on the shelf");
    EXPECT_EQ(found[0].detail, "Shelf 2");
    EXPECT_TRUE(found[0].isDefault);
    EXPECT_FALSE(found[0].bound);

    NewPrinter printer;
    printer.driverRef = "driver:vesk-film-a3";
    printer.queueId = "cups://vesk-a3";
    // No TCP address: this printer is reached through its queue alone.
    printer.tcpHost = "";
    printer.tcpPort = 0;
    const QString ref = createdPrinter(controller, printer);
    // Read afresh, since the rows in `found` are copies from before the printer existed.
    EXPECT_TRUE(queues(controller)[0].bound);
    // The same request again: a queue serves one printer at most.
    EXPECT_EQ(create(controller, printer),
              std::make_pair(false, QString("The printer queue \"cups://vesk-a3\" is already "
                                            "bound to a printer.")));
    // A queue that no driver serves is not one to bind.
    printer.driverRef = "driver:vesk-film-a1-roll";
    // Left out of the offered list above, yet it can still be named in a request, so creation has
    // to check it as well.
    printer.queueId = "cups://office";
    EXPECT_EQ(create(controller, printer),
              std::make_pair(false, QString("The printer queue \"cups://office\" is not served by "
                                            "\"Vesk Film A1 Roll (6 channels)\".")));

    ASSERT_TRUE(select(controller, kPrinterKind, ref));
    LocalState state = localState(controller);
    EXPECT_EQ(state.queueName, "cups://vesk-a3");
    EXPECT_TRUE(state.queueBound);
    // The texts are keyed by the field's offset in RipPrintSettings.
    EXPECT_EQ(settings(controller).texts[offsetof(RipPrintSettings, printerQueue)],
              "cups://vesk-a3");

    // A refresh sees the queue gone; the printer keeps its binding, which is no longer in force.
    service.stopScheduler();
    // Only starts the refresh as far as this test relies on it; queues() then waits until loading
    // has ended.
    engine().controllerRefreshPrinterQueues(controller);
    EXPECT_TRUE(queues(controller).empty());
    state = localState(controller);
    EXPECT_EQ(state.queueName, "cups://vesk-a3");
    EXPECT_FALSE(state.queueBound);
}
