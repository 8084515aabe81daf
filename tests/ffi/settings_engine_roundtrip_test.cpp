// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Print settings and print-engine options through the wrapper and the built stand-in engine.
#include "built_engine_test.h"
#include "records/print_settings.h"
#include "support/thrown.h"

using namespace vesk;
using ffi::RuntimeReadiness;
using records::PrintSettings;

class SettingsRoundTripTest : public test::BuiltEngineTest {
protected:
    void SetUp() override { environment.set("VESK_ENGINE_READINESS", "0"); }

    // A wrapper with a controller, its start-up ended unless told not to wait for it.
    void start(bool awaitReady = true) {
        initialize();
        if (awaitReady) {
            createReady();
        } else {
            const auto created = create();
            ASSERT_FALSE(created->error) << created->errorText().toStdString();
        }
    }
};

TEST_F(SettingsRoundTripTest, DefaultSettingsComeBackEqualWithTheDriverProfileFilledIn) {
    start();
    ASSERT_TRUE(wrapper->applySettings(PrintSettings()));
    const PrintSettings read = wrapper->getSettings();
    EXPECT_EQ(read.driverProfileId, "vesk-film-a3");
    // Only the profile is taken over from what was read, so the comparison still checks all other
    // compared fields against their defaults.
    PrintSettings expected;
    expected.driverProfileId = read.driverProfileId;
    EXPECT_EQ(read, expected);
}

TEST_F(SettingsRoundTripTest, AnEditedRecordComesBackWithTheEnginesFacts) {
    start();
    PrintSettings edited({.inputSlot = "Roll",
                          .resolution = "720x1440",
                          .bidirectionalPrinting = false,
                          .pageWidthMM = 320,
                          .layoutRepeatMode = "array",
                          .layoutArrayColumns = 2,
                          .channelMapping = {"C", "M", "Y", "K", "W1", "W2"}});
    ASSERT_TRUE(wrapper->applySettings(edited));
    const PrintSettings read = wrapper->getSettings();
    EXPECT_EQ(read.inputSlot, "Roll");
    EXPECT_FALSE(read.bidirectionalPrinting);
    EXPECT_EQ(read.channelMapping, edited.channelMapping);
    EXPECT_EQ(read.layoutArrayColumns, 2);
    // The nozzle and channel counts were not set in the edited record; the engine supplies them.
    EXPECT_EQ(read.printNozzles, 180);
    EXPECT_EQ(read.printChannelCount, 6);

    // A refused record must change nothing: the read after it still equals the one before.
    const QString refusal = test::thrownMessage<core::FfiException>(
        [&] { wrapper->applySettings(PrintSettings({.unitSystem = "furlong"})); });
    EXPECT_TRUE(refusal.contains("unitSystem")) << refusal.toStdString();
    EXPECT_EQ(wrapper->getSettings(), read);
}

TEST_F(SettingsRoundTripTest, PrintEngineOptionsAndListsOfTheShippedCatalogue) {
    start();
    const records::NativePrintEngineOptions options =
        wrapper->getPrintEngineOptions("driver:vesk-film-a3", "720x1440");
    ASSERT_EQ(options.inputSlots.size(), 2);
    EXPECT_EQ(options.inputSlots[0], (records::OptionItem{"Rear", "Rear sheet feeder", 335}));
    EXPECT_TRUE(options.featherSupported);
    EXPECT_EQ(wrapper->getResolutionOptions().size(), 3);
    EXPECT_EQ(wrapper->enumeratePrinters().size(), 3);
    EXPECT_TRUE(wrapper->printerSetupRequired());

    // A known driver with a resolution it does not offer is an error with the engine's text, not
    // an empty set of options.
    EXPECT_TRUE(test::thrownMessage<core::RipNativeOperationException>([&] {
                    wrapper->getPrintEngineOptions("driver:vesk-film-a3", "360x360");
                }).contains("no options for this resolution"));
    // A number of copies above the limit is reduced, not refused: 1000 comes back as 999.
    wrapper->setPrintCopies(1000);
    EXPECT_EQ(wrapper->printCopies(), 999);
}

TEST_F(SettingsRoundTripTest, BeforeTheCatalogueIsLoadedOptionsAreNotReady) {
    environment.set("VESK_ENGINE_READINESS", "0,stuck");
    // Must not wait for readiness, because start-up stays at the catalogue in this test.
    start(false);
    // Start-up goes on in the background, so the state is awaited for up to ten seconds while
    // events are processed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return wrapper->runtimeReadiness() == RuntimeReadiness::loadingDriverCatalog; },
        10000));
    const QString notReady = test::thrownMessage<core::RipNativeOperationException>(
        [&] { wrapper->getPrintEngineOptions("driver:vesk-film-a3", "720x1440"); });
    EXPECT_TRUE(notReady.contains("not ready")) << notReady.toStdString();
    // The plain lists are simply empty at this stage, while the print-engine options above raise
    // an error.
    EXPECT_TRUE(wrapper->getResolutionOptions().isEmpty());
}
