// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// An ink edited in the preset editor reaches the print: against the built stand-in engine, the
// selected printer's ink is saved as a copy, a density of the copy is changed, and the print file
// written afterwards is read back with vesk-prn-info. The stream's header names no densities, so
// the check is on what they govern: the inks each plate puts down.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

#include "built_engine_test.h"
#include "features/presets/logic/preset_editor_view_model.h"
#include "models/ffi_preset_repository.h"
#include "records/print_settings.h"

using namespace vesk;
using presets::PresetEditorViewModel;
using records::InkCalibrationDraft;
using records::PresetKind;
using records::PresetRef;

namespace {

// Each ink of a print file as vesk-prn-info reports it ("C" → "no ink" or its bounding box), and
// each plate's raster checksum ("color", "white").
std::map<QString, QString> inksOf(const QString& report) {
    std::map<QString, QString> inks;
    for (const QString& line : report.split('\n')) {
        if (!line.startsWith(QLatin1String("page 1 "))) {
            continue;
        }
        const QStringList parts = line.split(QStringLiteral("; "));
        const QString plate = parts.first().section(' ', 2, 2).chopped(1);
        inks[plate] = parts.first().section(' ', 3);
        for (const QString& part : parts.mid(1)) {
            inks[part.section(QStringLiteral(": "), 0, 0)] = part.section(QStringLiteral(": "), 1);
        }
    }
    return inks;
}

class InkPrintEngineTest : public test::BuiltEngineTest {
protected:
    void SetUp() override {
        initialize();
        createReady();
        const PresetRef printer = PresetRef::parse(createTcpPrinter());
        // Selected with its first ink and quality, as the printer setup leaves it.
        repository.select(PresetKind::printer, printer);
        const QList<records::PresetItem> inks = repository.inks(printer);
        const QList<records::PresetItem> qualities = repository.qualities(printer);
        ASSERT_FALSE(inks.isEmpty());
        ASSERT_FALSE(qualities.isEmpty());
        repository.select(PresetKind::ink, inks.first().ref);
        repository.select(PresetKind::quality, qualities.first().ref);
        state = repository.workspaceLocalState();
        ASSERT_TRUE(state.inkRef);

        // A blue that every colour ink takes part in.
        importSmallPage(QColor(40, 90, 160));
    }

    // Prints the page into a file and answers what vesk-prn-info reads from it.
    QString printedReport(const QString& name) {
        const QString file = roots.filePath(name);
        EXPECT_EQ(wrapper->savePrn(file), "");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !wrapper->isBusy(); }, 30000));
        EXPECT_EQ(wrapper->status(), "Print job sent: " + name);
        QProcess info;
        info.start(QStringLiteral(VESK_BUILD_ROOT "/bin/vesk-prn-info"), {file});
        EXPECT_TRUE(info.waitForFinished(20000));
        const QString report = QString::fromUtf8(info.readAllStandardOutput());
        EXPECT_EQ(info.exitCode(), 0) << report.toStdString();
        return report;
    }

    models::FfiPresetRepository repository{models::RipPresetGateway(*wrapper), *wrapper};
    records::WorkspacePresetLocalState state;
};

TEST_F(InkPrintEngineTest, ADensityChangedInTheEditorReachesTheNextPrintFile) {
    const std::map<QString, QString> before = inksOf(printedReport("before.prn"));
    for (const char* ink : {"C", "M", "Y", "W"}) {
        ASSERT_TRUE(before.contains(ink)) << ink;
        ASSERT_NE(before.at(ink), "no ink") << ink;
    }

    PresetEditorViewModel model({.repository = repository,
                                 .kind = PresetKind::ink,
                                 .ref = *state.inkRef,
                                 .printerRef = state.printerRef,
                                 .currentResolution = wrapper->getSettings().resolution});
    model.load();
    ASSERT_TRUE(model.loaded()) << model.error()->message.toStdString();
    ASSERT_TRUE(model.saveAs("Glossy 2")) << model.error()->message.toStdString();
    const PresetRef copy = *model.savedRef();
    EXPECT_TRUE(QFileInfo::exists(user + "/presets/inks/" + copy.id() + ".json"));
    const QList<records::PresetItem> inks = repository.inks(*state.printerRef);
    EXPECT_TRUE(std::any_of(inks.begin(), inks.end(), [&](const records::PresetItem& row) {
        return row.ref == copy && row.name == "Glossy 2";
    }));

    // The row the current resolution prints with loses its cyan.
    const QList<InkCalibrationDraft> rows = model.visibleInkCalibrations();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const InkCalibrationDraft& r) {
        return r.resolution == model.currentResolution();
    });
    ASSERT_NE(row, rows.end());
    model.replaceInkCalibration(row->copyWith({.cyanDensity = 0.0}));
    ASSERT_TRUE(model.save()) << model.error()->message.toStdString();
    repository.select(PresetKind::ink, copy);
    EXPECT_EQ(repository.workspaceLocalState().inkRef, copy);

    const std::map<QString, QString> after = inksOf(printedReport("after.prn"));
    EXPECT_EQ(after.at("C"), "no ink");
    EXPECT_NE(after.at("color"), before.at("color"));
    // Nothing else of the print moved: the other inks and the white plate are as before.
    for (const char* ink : {"M", "Y", "K", "W", "white"}) {
        EXPECT_EQ(after.at(ink), before.at(ink)) << ink;
    }
}

}  // namespace
