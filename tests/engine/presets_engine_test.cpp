// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Presets, editor drafts, selection, user printers and the workspace state of the built engine,
// through its C functions on fresh roots.
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "preset_engine_fixture.h"

using namespace vesk;
using test::EditedDraft;
using test::kDriverKind;
using test::kInkKind;
using test::kPrinterKind;
using test::kQualityKind;
using test::NewPrinter;
using test::PresetEngineTest;

namespace {

// Drives the engine as the application would: make a printer, select or edit presets, then compare
// references, messages and files with what is expected. Most tests begin with a started controller
// and a TCP printer, because qualities are listed and loaded for an owner. What must last is
// checked through a second controller on the same roots, and what must not happen by comparing all
// files before and after. Refusal texts are compared word for word, so rewording a message in the
// engine means changing it here too.
const QRegularExpression kUserRef(
    "^user:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

QString presetFile(const QString& userRoot, const char* folder, const QString& ref) {
    // Drops the five characters of "user:", so for folder "inks" the reference "user:<id>" leads
    // to presets/inks/<id>.json below the user root.
    return userRoot + "/presets/" + folder + "/" + ref.mid(5) + ".json";
}

}  // namespace

TEST_F(PresetEngineTest, FreshRootsOfferTheCatalogueAndTheBuiltInProfileAndTakeATcpPrinter) {
    RipController* controller = started();
    RipDriverProfile* drivers = nullptr;
    const int count = engine().controllerGetDriverProfiles(controller, &drivers);
    // Fatal, because the lines below index three entries.
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(drivers[0].id, "vesk-film-a3");
    EXPECT_STREQ(drivers[1].id, "vesk-film-a1-roll");
    EXPECT_STREQ(drivers[2].id, "vesk-film-a3-tcp");
    EXPECT_STREQ(drivers[2].printerClass, "custom");
    EXPECT_STREQ(drivers[0].printerClass, "vesk_original");
    // Comes after the last use of drivers, whose texts belong to the released array.
    engine().freeDriverProfiles(drivers, count);

    char* error = nullptr;
    const QJsonArray icc =
        QJsonDocument::fromJson(
            takeText(engine().controllerIccProfiles(controller, &error)).toUtf8())
            .array();
    EXPECT_EQ(error, nullptr);
    // The parsed text is not checked separately: if it were not valid JSON, the array would be
    // empty and this would stop the test.
    ASSERT_EQ(icc.size(), 1);
    EXPECT_EQ(icc[0]["name"].toString(), "Vesk Film CMYK");
    EXPECT_TRUE(icc[0]["isSystem"].toBool());
    EXPECT_FALSE(icc[0]["isManaged"].toBool());
    EXPECT_TRUE(QFile::exists(icc[0]["path"].toString()));

    // True only until the first printer exists, so it is read on both sides of the creation.
    EXPECT_TRUE(engine().controllerPrinterSetupRequired(controller));
    const QString printer = createdPrinter(controller);
    // The pattern asks for "user:" and a random UUID in lower case: the third group starts with
    // the version digit 4, the fourth with 8, 9, a or b.
    EXPECT_TRUE(kUserRef.match(printer).hasMatch()) << printer.toStdString();
    EXPECT_FALSE(engine().controllerPrinterSetupRequired(controller));
    EXPECT_EQ(refs(controller, kPrinterKind), std::vector<QString>{printer});

    // The load must fail on the form of the reference, and the message repeats it in full.
    EditedDraft hostile(engine());
    loadDraft(controller, hostile, kPrinterKind, "user:../../x");
    EXPECT_FALSE(hostile.loaded);
    EXPECT_EQ(hostile.error, "Invalid preset reference: \"user:../../x\".");
}

// One kind of preset to copy. The source is a function because the printer's reference is only
// known once the test has made it.
struct SaveAsCase {
    const char* name;
    std::int32_t kind;
    // The folder below presets in which the new file is expected.
    const char* folder;
    // The preset the copy is made from, given the user printer made for the test.
    std::function<QString(const QString& printer)> source;
    bool owned;  // listed for the printer
};

// PresetEngineTest is a plain fixture, so the parameter has to come in through the separate
// interface class.
class PresetSaveAsTest : public PresetEngineTest, public testing::WithParamInterface<SaveAsCase> {};

// GoogleTest finds this by its argument type and prints the case name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const SaveAsCase& c, std::ostream* os) {
    *os << c.name;
}

// Saves a copy with the first controller and looks for it with a second one, which can know of it
// only through the files on disk.
TEST_P(PresetSaveAsTest, MakesAUserPresetFileThatTheNextControllerReadsBack) {
    const SaveAsCase& c = GetParam();
    RipController* first = started();
    const QString printer = createdPrinter(first);
    // Kept for the whole test, because the constData() pointers passed below lead into it.
    const QByteArray owner = printer.toUtf8();
    const QString source = c.source(printer);

    EditedDraft draft(engine());
    loadDraft(first, draft, c.kind, source.toUtf8(), c.owned ? owner.constData() : nullptr);
    ASSERT_TRUE(draft.loaded) << draft.error.toStdString();
    draft.set(draft.block.name, "My copy");
    const auto [ok, saved] = save(first, draft, true);
    ASSERT_TRUE(ok) << saved.toStdString();
    EXPECT_TRUE(kUserRef.match(saved).hasMatch()) << saved.toStdString();
    // A copy gets its own reference; the same one back would mean that the source had been
    // overwritten.
    EXPECT_NE(saved, source);
    EXPECT_TRUE(QFile::exists(presetFile(userPath(), c.folder, saved)));

    RipController* second = started();
    // Inks are also listed for the printer, although their drafts load without an owner. Only the
    // printer list itself is asked for with none.
    const auto listed =
        refs(second, c.kind, c.owned || c.kind == kInkKind ? owner.constData() : nullptr);
    EXPECT_NE(std::find(listed.begin(), listed.end(), saved), listed.end());
    EditedDraft reread(engine());
    loadDraft(second, reread, c.kind, saved.toUtf8(), c.owned ? owner.constData() : nullptr);
    ASSERT_TRUE(reread.loaded) << reread.error.toStdString();
    EXPECT_EQ(reread.text(reread.block.name), "My copy");
    // The copy remembers which preset it was made from, even when that was a system preset.
    EXPECT_EQ(reread.text(reread.block.sourceRef), source);
    EXPECT_EQ(reread.block.origin, 1);
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores. The printer case copies the very printer made for the test, the other two ignore
// the argument.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PresetSaveAsTest,
    testing::Values(SaveAsCase{"SystemInk", kInkKind, "inks",
                               [](const QString&) { return "system:vesk-film-ink"; }, false},
                    SaveAsCase{"BuiltInQuality", kQualityKind, "qualities",
                               [](const QString&) { return "system:tcp-standard"; }, true},
                    SaveAsCase{"UserPrinter", kPrinterKind, "printers",
                               [](const QString& printer) { return printer; }, false}),
    [](const testing::TestParamInfo<SaveAsCase>& info) { return info.param.name; });

// Covers both ways to change a preset in place, saving over it and deleting it, and expects the
// refusal to tell system presets from driver profiles.
TEST_F(PresetEngineTest, SystemPresetsAndDriversCannotBeOverwrittenOrDeleted) {
    RipController* controller = started();
    const QByteArray printer = createdPrinter(controller).toUtf8();
    // Taken after the printer was made, so its file belongs to the expected state.
    const QMap<QString, QByteArray> before = filesBelowRoots();

    const struct {
        std::int32_t kind;
        const char* ref;
        const char* owner;
        const char* overwrite;
        const char* remove;
    } cases[] = {
        {kInkKind, "system:vesk-film-ink", nullptr, "System presets cannot be overwritten.",
         "System presets cannot be deleted."},
        {kQualityKind, "system:tcp-standard", printer.constData(),
         "System presets cannot be overwritten.", "System presets cannot be deleted."},
        {kPrinterKind, "driver:vesk-film-a3-tcp", nullptr, "Driver profiles are read-only.",
         "Driver profiles are read-only."},
    };
    for (const auto& c : cases) {
        EditedDraft draft(engine());
        loadDraft(controller, draft, c.kind, c.ref, c.owner);
        // Loading must work for read-only presets as well, since that is how a copy is started;
        // only the later save is refused.
        ASSERT_TRUE(draft.loaded) << c.ref << ": " << draft.error.toStdString();
        // A real change, so that a save that went through would not leave the same content behind.
        draft.set(draft.block.name, "Changed");
        EXPECT_EQ(save(controller, draft, false), std::make_pair(false, QString(c.overwrite)))
            << c.ref;
        EXPECT_EQ(remove(controller, c.kind, c.ref), c.remove) << c.ref;
    }
    // Under its own kind a driver is refused too; the table above covers only driver references
    // given as printers.
    EXPECT_EQ(remove(controller, kDriverKind, "driver:vesk-film-a3"),
              "Driver profiles are read-only.");
    EXPECT_EQ(filesBelowRoots(), before);
    // The files alone would not show a system ink dropped from the running controller's list.
    EXPECT_EQ(refs(controller, kInkKind, printer.constData()).front(), "system:vesk-film-ink");
}

// Sends malformed, misspelt and unknown references through the calls that take one, each time in
// the place where a valid one would go.
TEST_F(PresetEngineTest, HostileReferencesAreRefusedAndTouchNothing) {
    RipController* controller = started();
    const QByteArray printer = createdPrinter(controller).toUtf8();
    // What a reference used as a path would reach.
    for (const QString& bait : {userPath() + "/x.json", userPath() + "/x", roots.path() + "/x"}) {
        // Read as a path below presets/inks, "user:../../x" would lead to
        // presets/inks/../../x.json, which is x.json in the user root. With a file there, a wrong
        // read finds something and a wrong delete shows in the comparison.
        QFile file(bait);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bait");
    }
    // Includes the bait files, so their loss or change would count as a difference.
    const QMap<QString, QByteArray> before = filesBelowRoots();

    // The last two are near misses: a real id behind "User:" with a capital, and a well-formed
    // reference that belongs to no preset. They show that the prefix is matched by case and that
    // good form alone is not enough.
    const QByteArray hostile[] = {
        "user:../../x",
        "user:..\\..\\x",
        "system:../x",
        "../x",
        "user:",
        ":x",
        "User:" + printer.mid(5),
        "user:00000000-0000-4000-8000-000000000000",
    };
    for (const QByteArray& ref : hostile) {
        // A mutable copy for the direct engine calls at the end of the loop.
        QByteArray text(ref);
        for (std::int32_t kind : {kPrinterKind, kInkKind, kQualityKind}) {
            EditedDraft draft(engine());
            loadDraft(controller, draft, kind, ref, printer.constData());
            EXPECT_FALSE(draft.loaded) << ref.constData();
            EXPECT_FALSE(draft.error.isEmpty()) << ref.constData();
            EXPECT_FALSE(remove(controller, kind, ref).isEmpty()) << ref.constData();
            EXPECT_FALSE(select(controller, kind, QString::fromUtf8(ref))) << ref.constData();
            // Here the reference stands as the owner. Printers are listed without one, so inks are
            // asked for in that round.
            EXPECT_FALSE(list(controller, kind == kPrinterKind ? kInkKind : kind, ref.constData())
                             .second.isEmpty())
                << ref.constData();
        }
        // Saving over it, with the draft of a real preset.
        for (const auto& [kind, real] : {std::pair{kInkKind, QByteArray("system:vesk-film-ink")},
                                         std::pair{kPrinterKind, printer}}) {
            EditedDraft draft(engine());
            loadDraft(controller, draft, kind, real);
            ASSERT_TRUE(draft.loaded);
            // The rest of the block comes from a real preset, so the refusal can only be due to
            // the reference it is to be saved under.
            draft.set(draft.block.ref, ref);
            EXPECT_FALSE(save(controller, draft, false).first) << ref.constData();
        }
        char* error = nullptr;
        EXPECT_FALSE(engine().controllerSelectOutputTarget(controller, text.data(), 1, &error));
        // The text is released here and the variable used again for the next call.
        EXPECT_FALSE(takeText(error).isEmpty());
        RipPrintEngineOptions options{};
        QByteArray resolution("720x1440");
        EXPECT_FALSE(engine().controllerGetPrintEngineOptions(controller, text.data(),
                                                              resolution.data(), &options, &error));
        EXPECT_FALSE(takeText(error).isEmpty());
    }
    EXPECT_EQ(filesBelowRoots(), before);
    // Well formed but unknown: the message names the kind and the reference, unlike the "Invalid
    // preset reference" given for a malformed one.
    EXPECT_EQ(remove(controller, kInkKind, "user:00000000-0000-4000-8000-000000000000"),
              "No ink preset has the reference \"user:00000000-0000-4000-8000-000000000000\".");
}

// Follows one selection from printer to quality to ink. After each step the settings show what was
// applied and the compatibility text what is still missing or does not fit.
TEST_F(PresetEngineTest, SelectingAppliesThePresetsAndTheCompatibilityFollowsTheInk) {
    RipController* controller = started();
    const QString printer = createdPrinter(controller);
    ASSERT_TRUE(select(controller, kPrinterKind, printer));
    Settings s = settings(controller);
    // The settings hold the bare driver id, without the "driver:" prefix that references carry.
    EXPECT_EQ(s.texts[offsetof(RipPrintSettings, printerDriver)], "vesk-film-a3-tcp");
    EXPECT_EQ(s.texts[offsetof(RipPrintSettings, channelMapping)], "C,M,Y,K,W,W");
    EXPECT_EQ(s.texts[offsetof(RipPrintSettings, inputSlot)], "");
    // The printer's default quality comes with it.
    EXPECT_EQ(localState(controller).qualityRef, "system:tcp-standard");
    EXPECT_EQ(s.texts[offsetof(RipPrintSettings, resolution)], "720x1440");

    // Differs from the default in resolution, dither and weave, so the checks below cannot pass on
    // values left from the standard quality.
    ASSERT_TRUE(select(controller, kQualityKind, "system:tcp-draft"));
    s = settings(controller);
    EXPECT_EQ(s.texts[offsetof(RipPrintSettings, resolution)], "720x720");
    EXPECT_EQ(s.texts[offsetof(RipPrintSettings, ditherAlgorithm)], "Ordered");
    EXPECT_EQ(s.texts[offsetof(RipPrintSettings, weave)], "Off");
    EXPECT_EQ(s.numbers.printedDpiY, 720);
    // Without an ink the printer cannot print yet, and the compatibility says so.
    EXPECT_EQ(compatibilityError(controller), "An ink preset must be selected.");
    EXPECT_FALSE(engine().controllerPresetSelectionCompatible(controller));

    ASSERT_TRUE(select(controller, kInkKind, "system:vesk-film-ink"));
    EXPECT_EQ(compatibilityError(controller), "");
    s = settings(controller);
    // Only the end is compared, because the folder in front depends on where the resources lie.
    EXPECT_TRUE(
        s.texts[offsetof(RipPrintSettings, cmykProfilePath)].endsWith("/icc/vesk-film-cmyk.icc"));
    EXPECT_TRUE(engine().controllerPresetSelectionCompatible(controller));

    // The soft ink serves the network printer, but not at the draft resolution.
    ASSERT_TRUE(select(controller, kInkKind, "system:vesk-soft-ink"));
    EXPECT_FALSE(engine().controllerPresetSelectionCompatible(controller));
    EXPECT_EQ(compatibilityError(controller),
              "Incompatible preset: icc = \"Vesk Soft Ink\" has no calibration for 720x720");
    const QByteArray owner = printer.toUtf8();
    for (const auto& row : list(controller, kQualityKind, owner.constData()).first) {
        EXPECT_EQ(row.ownerRef, printer);
        // The rows are judged against the ink selected now: with the soft ink the standard quality
        // at 720x1440 fits, and the draft at 720x720 does not.
        EXPECT_EQ(row.compatible, row.ref == "system:tcp-standard") << row.ref.toStdString();
    }
    ASSERT_TRUE(select(controller, kQualityKind, "system:tcp-standard"));
    EXPECT_EQ(compatibilityError(controller), "");
    EXPECT_EQ(settings(controller).numbers.colorDensity, 0.9);

    // Another driver's quality is refused; an ink lists as incompatible with a driver it has
    // no rows for.
    EXPECT_FALSE(select(controller, kQualityKind, "system:a3-fine"));
    // The owner may be a driver reference as well as a printer; the verdict is then about that
    // driver and not about the selected printer.
    const auto inks = list(controller, kInkKind, "driver:vesk-film-a1-roll").first;
    ASSERT_EQ(inks.size(), 2u);
    EXPECT_TRUE(inks[0].compatible);
    EXPECT_FALSE(inks[1].compatible);
    EXPECT_EQ(inks[1].reason,
              "\"Vesk Soft Ink\" has no calibration for \"Vesk Film A1 Roll (6 channels)\".");
}

// Compares two routes to one verdict: the list for a driver and ink that need not be selected, and
// the workspace after really selecting them.
TEST_F(PresetEngineTest, AQualityListedForADriverAndAnInkCarriesTheWorkspacesVerdict) {
    RipController* controller = started();
    ASSERT_TRUE(select(controller, kPrinterKind, createdPrinter(controller)));
    for (const char* ink : {"system:vesk-film-ink", "system:vesk-soft-ink"}) {
        // Driver and ink are joined by a slash, as in
        // "driver:vesk-film-a3-tcp/system:vesk-soft-ink".
        const QByteArray owner = QByteArray("driver:vesk-film-a3-tcp/") + ink;
        const auto [rows, why] = list(controller, kQualityKind, owner.constData());
        ASSERT_EQ(why, "") << ink;
        ASSERT_EQ(rows.size(), 2u) << ink;
        ASSERT_TRUE(select(controller, kInkKind, ink));
        for (const test::PresetListRow& row : rows) {
            // The row names the driver alone; the ink part of the request is not repeated.
            EXPECT_EQ(row.ownerRef, "driver:vesk-film-a3-tcp");
            // Must succeed for rows marked incompatible too, or there would be no workspace
            // verdict to compare with.
            ASSERT_TRUE(select(controller, kQualityKind, row.ref));
            const QString verdict = compatibilityError(controller);
            EXPECT_EQ(row.compatible, verdict.isEmpty())
                << ink << " " << row.ref.toStdString() << ": " << verdict.toStdString();
            EXPECT_EQ(row.compatible, row.reason.isEmpty()) << row.reason.toStdString();
        }
    }
    // An unknown ink after a valid driver is refused, not answered with unmarked rows.
    EXPECT_FALSE(list(controller, kQualityKind, "driver:vesk-film-a3-tcp/system:no-such-ink")
                     .second.isEmpty());
}

// Switches to the same printer twice with different inks. Its default, tcp-draft, is taken only
// when the current ink is calibrated for it.
TEST_F(PresetEngineTest, APrinterTakesItsDefaultQualityOnlyWhenItsInkPrintsIt) {
    RipController* controller = started();
    // Only the default quality is named; name, host and port keep the values of NewPrinter.
    const QString draftFirst = createdPrinter(controller, {.defaultQualityId = "tcp-draft"});
    const QString other = createdPrinter(controller, {.name = "Second film printer"});
    // A quality of the other printer's own, which the first cannot take over.
    const QByteArray owner = other.toUtf8();
    EditedDraft draft(engine());
    loadDraft(controller, draft, kQualityKind, "system:tcp-standard", owner.constData());
    ASSERT_TRUE(draft.loaded) << draft.error.toStdString();
    // Saved for the second printer, so the copy belongs to that printer alone. Being current at
    // each switch, it forces the engine to choose a quality anew.
    const auto [saved, ownQuality] = save(controller, draft, true);
    ASSERT_TRUE(saved) << ownQuality.toStdString();
    ASSERT_TRUE(select(controller, kPrinterKind, other));
    ASSERT_TRUE(select(controller, kInkKind, "system:vesk-soft-ink"));
    ASSERT_TRUE(select(controller, kQualityKind, ownQuality));

    // The own quality cannot come along and the default needs 720x720, which the soft ink lacks.
    // What remains is tcp-standard at 720x1440.
    ASSERT_TRUE(select(controller, kPrinterKind, draftFirst));
    LocalState state = localState(controller);
    EXPECT_EQ(state.inkRef, "system:vesk-soft-ink");
    EXPECT_EQ(state.qualityRef, "system:tcp-standard") << "the draft cannot print with this ink";
    EXPECT_TRUE(engine().controllerPresetSelectionCompatible(controller));

    // Chosen by hand, a pair that cannot print stays, marked.
    ASSERT_TRUE(select(controller, kQualityKind, "system:tcp-draft"));
    EXPECT_FALSE(engine().controllerPresetSelectionCompatible(controller));
    // With an ink that prints it, the default is taken.
    ASSERT_TRUE(select(controller, kPrinterKind, other));
    // Selected again so that the next switch once more starts from a quality the first printer
    // cannot take over. Otherwise tcp-draft could simply have been kept.
    ASSERT_TRUE(select(controller, kQualityKind, ownQuality));
    ASSERT_TRUE(select(controller, kInkKind, "system:vesk-film-ink"));
    ASSERT_TRUE(select(controller, kPrinterKind, draftFirst));
    EXPECT_EQ(localState(controller).qualityRef, "system:tcp-draft");
}

// Starts from a selection that fits, changes one setting at a time and expects the message to name
// that field and its new value.
TEST_F(PresetEngineTest, EditedSettingsThatLeaveThePresetsAreNamedByField) {
    RipController* controller = started();
    ASSERT_TRUE(select(controller, kPrinterKind, createdPrinter(controller)));
    ASSERT_TRUE(select(controller, kQualityKind, "system:tcp-draft"));
    ASSERT_TRUE(select(controller, kInkKind, "system:vesk-film-ink"));
    ASSERT_EQ(compatibilityError(controller), "");
    // No member can lie at this offset, so it marks the one case that changes a number and not a
    // text.
    constexpr std::size_t kFeather = SIZE_MAX;
    const struct {
        std::size_t text;  // a text slot, or kFeather
        const char* value;
        const char* error;
    } cases[] = {
        {offsetof(RipPrintSettings, resolution), "1440x1440",
         "Incompatible preset: resolution = 1440x1440"},
        {offsetof(RipPrintSettings, ditherAlgorithm), "ErrorDiffusion",
         "Incompatible preset: dither = ErrorDiffusion"},
        {offsetof(RipPrintSettings, inputSlot), "Rear", "Incompatible preset: inputSlot = Rear"},
        {offsetof(RipPrintSettings, printerDriver), "vesk-film-a3",
         "Incompatible preset: driver = vesk-film-a3"},
        {kFeather, nullptr, "Incompatible preset: feather = 0.5"},
    };
    for (const auto& c : cases) {
        // The engine's own settings with one value changed, then put back as they were.
        RipPrintSettings block{};
        engine().controllerGetSettings(controller, &block);
        // Copies pointers, not texts: both blocks refer to the same engine strings, and this copy
        // is what keeps them reachable once a slot is redirected.
        const RipPrintSettings before = block;
        QByteArray value(c.value);
        if (c.text != kFeather) {
            // From here the slot points at a local buffer, which the engine must not be asked to
            // release.
            settingsText(block, c.text) = value.data();
        } else {
            block.escIFeatherEdge = 0.5;
        }
        char* error = nullptr;
        // Settings that leave the presets are accepted, hence status 0 and no error. The mismatch
        // shows only in the compatibility text.
        EXPECT_EQ(engine().controllerSetSettings(controller, &block, &error), 0) << c.error;
        EXPECT_EQ(takeText(error), "");
        EXPECT_EQ(compatibilityError(controller), c.error);
        EXPECT_FALSE(engine().controllerPresetSelectionCompatible(controller));
        // Has to come before the release below: freeString must get the engine's own text, not the
        // local buffer.
        block = before;
        EXPECT_EQ(engine().controllerSetSettings(controller, &block, &error), 0);
        for (std::size_t offset : kSettingsTexts) {
            engine().freeString(settingsText(block, offset));
        }
        // With the old values back the message must be gone, which also gives the next case a
        // clean start.
        EXPECT_EQ(compatibilityError(controller), "") << c.error;
    }
}

// The printer is given a quality of its own first, so that the deletion has a dependent file to
// remove as well as a current selection to clear.
TEST_F(PresetEngineTest, DeletingAPrinterTakesItsQualitiesAndItsSelection) {
    RipController* controller = started();
    const QString printer = createdPrinter(controller);
    const QByteArray owner = printer.toUtf8();
    EditedDraft draft(engine());
    loadDraft(controller, draft, kQualityKind, "system:tcp-standard", owner.constData());
    ASSERT_TRUE(draft.loaded) << draft.error.toStdString();
    const auto [saved, quality] = save(controller, draft, true);
    ASSERT_TRUE(saved) << quality.toStdString();
    ASSERT_TRUE(select(controller, kPrinterKind, printer));
    ASSERT_TRUE(select(controller, kQualityKind, quality));
    ASSERT_TRUE(select(controller, kInkKind, "system:vesk-film-ink"));
    EXPECT_EQ(localState(controller).qualityRef, quality);

    // An empty text is the success answer of remove().
    EXPECT_EQ(remove(controller, kPrinterKind, owner), "");
    EXPECT_FALSE(QFile::exists(presetFile(userPath(), "qualities", quality)));
    EXPECT_FALSE(QFile::exists(presetFile(userPath(), "printers", printer)));
    EXPECT_TRUE(refs(controller, kPrinterKind).empty());
    const LocalState state = localState(controller);
    EXPECT_EQ(state.printerRef, "");
    // The system ink still exists but is deselected along with the printer.
    EXPECT_EQ(state.inkRef, "");
    EXPECT_EQ(state.qualityRef, "");
    EXPECT_TRUE(engine().controllerPrinterSetupRequired(controller));
}

// Writes the state with one controller, tries two bad changes, and reads it back with a second.
// The second therefore also shows that the refused values were not stored.
TEST_F(PresetEngineTest, TheWorkspaceStateOutlivesTheController) {
    RipController* first = started();
    const QString printer = createdPrinter(first);
    QByteArray printerText = printer.toUtf8();
    ASSERT_TRUE(select(first, kPrinterKind, printer));
    ASSERT_TRUE(select(first, kInkKind, "system:vesk-film-ink"));
    char* error = nullptr;
    ASSERT_TRUE(engine().controllerSelectOutputTarget(first, printerText.data(), 1, &error));
    // 444.5 has an exact binary form, so the test can compare the width for equality after it was
    // stored and read.
    ASSERT_TRUE(engine().controllerSaveWorkspaceLocalSettings(first, true, 444.5, &error));
    // With target 1 the settings carry this fixed marker as the queue name, although the printer
    // has no queue.
    EXPECT_EQ(settings(first).texts[offsetof(RipPrintSettings, printerQueue)],
              "__rip_print_to_file__");

    EXPECT_FALSE(engine().controllerSelectOutputTarget(first, printerText.data(), 2, &error));
    EXPECT_EQ(takeText(error), "Unknown output target: 2.");
    // NaN is refused before it reaches the file; the width read below is still 444.5.
    EXPECT_FALSE(engine().controllerSaveWorkspaceLocalSettings(first, true, std::nan(""), &error));
    EXPECT_EQ(takeText(error), "The dock width must be a finite number.");
    EXPECT_TRUE(QFile::exists(userPath() + "/workspace.toml"));

    RipController* second = started();
    const LocalState state = localState(second);
    EXPECT_EQ(state.printerRef, printer);
    EXPECT_EQ(state.inkRef, "system:vesk-film-ink");
    // Never selected by hand: it came with the printer as its default quality and was stored with
    // the rest.
    EXPECT_EQ(state.qualityRef, "system:tcp-standard");
    EXPECT_EQ(state.queueName, "");
    EXPECT_EQ(state.outputTarget, 1);
    EXPECT_FALSE(state.queueBound);
    EXPECT_TRUE(state.localSettingsSaved);
    EXPECT_EQ(state.dockWidth, 444.5);
    EXPECT_EQ(takeText(engine().controllerInkPresetName(second)), "Vesk Film Ink");
}

// Copies a driver profile into a user printer, with one refused attempt on the way, then tries to
// break the rules on the saved copy.
TEST_F(PresetEngineTest, ThePrinterDraftListsItsEditableChannelsAndLockedOnesStay) {
    RipController* controller = started();
    EditedDraft draft(engine());
    // A driver profile loads under the printer kind, which gives a draft filled with the driver's
    // defaults.
    loadDraft(controller, draft, kPrinterKind, "driver:vesk-film-a3");
    ASSERT_TRUE(draft.loaded) << draft.error.toStdString();
    // Fatal, because the next check reads three entries through the pointer.
    ASSERT_EQ(draft.block.editableChannelCount, 3);
    EXPECT_EQ(std::vector<int>(draft.block.editableChannels, draft.block.editableChannels + 3),
              (std::vector<int>{4, 5, 6}));
    ASSERT_EQ(draft.block.channelCount, 6);
    EXPECT_EQ(draft.text(draft.block.channelMapping[4]), "W");
    EXPECT_EQ(draft.block.qualityCount, 3);
    EXPECT_EQ(draft.text(draft.block.defaultQualityId), "a3-standard");
    EXPECT_EQ(draft.block.layerOrderCount, 2);
    EXPECT_EQ(draft.text(draft.block.layerOrders[1]), "WhiteUnderColor");

    draft.set(draft.block.channelMapping[0], "K");
    // The message counts channels from 1, so index 0 is reported as channel 1.
    EXPECT_EQ(save(controller, draft, true),
              std::make_pair(false, QString("Channel 1 (C) is locked to \"C\".")));
    // The refused save leaves the draft usable, so the slot is corrected and the same draft saved
    // again. Setting a slot twice is allowed; the destructor unwinds both changes.
    draft.set(draft.block.channelMapping[0], "C");
    // Index 5 is not locked, so this white channel may be switched off.
    draft.set(draft.block.channelMapping[5], "Off");
    const auto [ok, copy] = save(controller, draft, true);
    ASSERT_TRUE(ok) << copy.toStdString();

    // The saved printer is checked again on every save.
    EditedDraft saved(engine());
    loadDraft(controller, saved, kPrinterKind, copy.toUtf8());
    ASSERT_TRUE(saved.loaded);
    EXPECT_EQ(saved.text(saved.block.channelMapping[5]), "Off");
    // Each entry makes one change to a draft of the saved printer. 256 is the first threshold
    // above the range, and "tcp-standard" exists but belongs to a different driver.
    const struct {
        std::function<void(EditedDraft&)> change;
        const char* refusal;
    } refusals[] = {
        {[](EditedDraft& d) { d.set(d.block.channelMapping[2], "Off"); },
         "Channel 3 (Y) is locked to \"Y\"."},
        {[](EditedDraft& d) { d.set(d.block.driverId, "vesk-film-a1-roll"); },
         "The driver of a printer cannot be changed."},
        {[](EditedDraft& d) { d.set(d.block.inputSlot, "Side"); },
         "The selected input slot is not supported by this printer."},
        {[](EditedDraft& d) { d.set(d.block.defaultQualityId, "tcp-standard"); },
         "Unknown default quality: \"tcp-standard\"."},
        {[](EditedDraft& d) { d.block.whiteBackgroundThreshold = 256; },
         "The white background threshold must be from 0 to 255."},
    };
    for (const auto& r : refusals) {
        // A fresh draft each round, so a refusal cannot come from the change before it.
        EditedDraft edited(engine());
        loadDraft(controller, edited, kPrinterKind, copy.toUtf8());
        r.change(edited);
        EXPECT_EQ(save(controller, edited, false), std::make_pair(false, QString(r.refusal)));
    }
}

// Each case changes one thing in a request that is otherwise accepted, so the refusal must be
// about that change. At the end a request at the upper limits goes through.
TEST_F(PresetEngineTest, PrinterCreationIsValidated) {
    RipController* controller = started();
    const struct {
        const char* name;
        std::function<void(NewPrinter&)> change;
        const char* refusal;  // "" for accepted
    } cases[] = {
        {"SystemRef", [](NewPrinter& p) { p.driverRef = "system:vesk-film-a3-tcp"; },
         "A driver profile reference is required."},
        {"UnknownDriver", [](NewPrinter& p) { p.driverRef = "driver:none"; },
         "Unknown driver profile: \"driver:none\"."},
        {"BlankName", [](NewPrinter& p) { p.name = "  "; }, "The printer name is empty."},
        {"ShortMapping",
         [](NewPrinter& p) {
             // Five names against six channels: the count itself is refused, although each name is
             // a known ink.
             p.mapping = {"C", "M", "Y", "K", "W"};
         },
         "The channel mapping names 5 channels; the printer has 6."},
        {"UnknownInk", [](NewPrinter& p) { p.mapping = {"C", "M", "Y", "K", "W", "Q"}; },
         "The channel mapping names an unknown ink: \"Q\"."},
        {"LockedChannel", [](NewPrinter& p) { p.mapping = {"C", "M", "Y", "W", "W", "W"}; },
         "Channel 4 (K) is locked to \"K\"."},
        {"PortZero", [](NewPrinter& p) { p.tcpPort = 0; }, "Printer TCP host or port is invalid."},
        {"PortTooHigh", [](NewPrinter& p) { p.tcpPort = 65536; },
         "Printer TCP host or port is invalid."},
        {"NoHost", [](NewPrinter& p) { p.tcpHost = " "; }, "Printer TCP host or port is invalid."},
        {"HostWithABlank", [](NewPrinter& p) { p.tcpHost = "a b"; },
         "Printer TCP host or port is invalid."},
        {"QueueForTcp", [](NewPrinter& p) { p.queueId = "cups://x"; },
         "A printer reached over TCP is not bound to a queue."},
        {"AnotherDriversQuality", [](NewPrinter& p) { p.defaultQualityId = "a3-standard"; },
         "Unknown default quality: \"a3-standard\"."},
        {"QueueDriverWithoutQueue", [](NewPrinter& p) { p.driverRef = "driver:vesk-film-a3"; },
         "A printer queue is required for \"Vesk Film A3 (6 channels)\"."},
        {"UnknownQueue",
         [](NewPrinter& p) {
             // This driver prints through a queue, so the default host and port do not help; a
             // queue has to be named and has to exist.
             p.driverRef = "driver:vesk-film-a3";
             p.queueId = "cups://nowhere";
         },
         "Unknown printer queue: \"cups://nowhere\"."},
    };
    for (const auto& c : cases) {
        NewPrinter printer;
        c.change(printer);
        EXPECT_EQ(create(controller, printer), std::make_pair(false, QString(c.refusal))) << c.name;
    }
    // Read only after the whole table: none of the refused requests may have left a printer
    // behind.
    EXPECT_TRUE(refs(controller, kPrinterKind).empty());
    EXPECT_TRUE(engine().controllerPrinterSetupRequired(controller));

    NewPrinter highest;
    // The highest port allowed; 65536 in the table above is the first one refused.
    highest.tcpPort = 65535;
    // The four colour channels keep their inks, and "Off" at index 4 is accepted because that
    // channel is not locked.
    highest.mapping = {"C", "M", "Y", "K", "Off", "W"};
    highest.defaultQualityId = "tcp-draft";
    const QByteArray ref = createdPrinter(controller, highest).toUtf8();
    EditedDraft draft(engine());
    loadDraft(controller, draft, kPrinterKind, ref);
    ASSERT_TRUE(draft.loaded);
    EXPECT_EQ(draft.block.tcpPort, 65535);
    EXPECT_EQ(draft.text(draft.block.tcpHost), "127.0.0.1");
    EXPECT_EQ(draft.text(draft.block.channelMapping[4]), "Off");
    EXPECT_EQ(draft.text(draft.block.defaultQualityId), "tcp-draft");
    // Not part of the request: it follows from the default quality, since tcp-draft prints at
    // 720x720.
    EXPECT_EQ(draft.text(draft.block.preferredResolution), "720x720");
}

// Builds a resource folder with one bad ink calibration per case. The engine must still come up,
// in the degraded state, and say which file is wrong and why.
TEST_F(PresetEngineTest, SystemInksThatDoNotFitTheCatalogueEndTheStartDegradedWithWhy) {
    const struct {
        // The lines that differ between the cases; they are placed inside a calibration table
        // whose other values are complete.
        const char* calibration;
        const char* reason;
    } cases[] = {
        {"driver = \"none\"\nresolution = \"720x1440\"\nicc = \"vesk-film-cmyk.icc\"",
         "Ink calibration names an unknown driver: \"none\"."},
        {"driver = \"vesk-film-a3\"\nresolution = \"720x1440\"\nicc = \"../catalog.toml\"",
         "\"icc\" must be a file name of the icc folder"},
        {"driver = \"vesk-film-a3\"\nresolution = \"720x1440\"\nicc = \"missing.icc\"",
         "the profile \"missing.icc\" is not in"},
    };
    // The fixture's resource path is replaced in each round, so the original is kept for copying
    // from and for the end.
    const QByteArray shipped = resource;
    for (const auto& c : cases) {
        QTemporaryDir folder;
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(shipped) + "/catalog.toml",
                                folder.filePath("catalog.toml")));
        ASSERT_TRUE(QDir(folder.path()).mkpath("icc"));
        // The real profile is present, so the case with the unknown driver cannot fail for want of
        // its profile file.
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(shipped) + "/icc/vesk-film-cmyk.icc",
                                folder.filePath("icc/vesk-film-cmyk.icc")));
        QFile inks(folder.filePath("inks.toml"));
        ASSERT_TRUE(inks.open(QIODevice::WriteOnly));
        // Opens the ink and its calibration table; the case's lines and the remaining values
        // follow as keys of that table.
        inks.write(QByteArray("[[ink]]\nid = \"i\"\nname = \"I\"\nbrand = \"B\"\nink_type = \"\"\n"
                              "white_choke_mm = 0.3\n[[ink.calibration]]\n") +
                   c.calibration +
                   "\nrendering_intent = \"perceptual\"\nblack_point_compensation = true\n"
                   "color_density = 1.0\nwhite_density = 1.0\ncyan_density = 1.0\n"
                   "magenta_density = 1.0\nyellow_density = 1.0\nblack_density = 1.0\n"
                   "brightness = 1.0\ncontrast = 1.0\nsaturation = 1.0\ngamma = 1.0\n");
        // Writes out the buffered text before the engine reads the file.
        inks.close();
        // Set before the controller is made, so that it starts from this folder.
        resource = folder.path().toUtf8();
        environment.set("VESK_ENGINE_READINESS", "0");
        // Made by hand because started() expects readiness 3 and would report the degraded start
        // as a failure.
        RipController* controller = createController();
        // TearDown destroys only what is in this list.
        controllers.push_back(controller);
        engine().controllerInitialize(controller);
        ASSERT_TRUE(
            eventually([&] { return engine().controllerRuntimeReadiness(controller) == 4; }));
        const QString why = takeText(engine().controllerRuntimeReadinessError(controller));
        // The message must give the full path of the faulty file, which differs in each round.
        EXPECT_TRUE(
            why.startsWith("System inks could not be loaded: " + folder.filePath("inks.toml")))
            << why.toStdString();
        EXPECT_TRUE(why.contains(c.reason)) << why.toStdString();
        // The call must still answer after a degraded start.
        EXPECT_TRUE(engine().controllerPrinterSetupRequired(controller));
    }
    resource = shipped;
}

// Names show in lists and menus, one line each: what would break the line or hide in it is
// refused with the reason, everything else is stored as typed.
TEST_F(PresetEngineTest, APresetNameIsOneLineOfPrintableText) {
    RipController* controller = started();
    const QByteArray printer = createdPrinter(controller).toUtf8();
    const QString empty = "The printer name is empty.";
    const QString control = "The printer name holds a control character.";
    // The refused names hold a line break or control character, are blank, or are too long. The
    // accepted ones show that quotes, slashes and non-Latin text are kept.
    const struct {
        const char* what;
        QString name;
        QString refusal;  // empty: stored as given
    } cases[] = {
        {"blank", "  \t ", empty},
        {"line feed", "Press\n2", control},
        {"tab", "Press\t2", control},
        {"delete", "Press\x7f", control},
        {"next line", QString("Press") + QChar(0x85) + "2", control},
        {"C1 control", QString("Press") + QChar(0x9b) + "2", control},
        {"line separator", QString("Press") + QChar(0x2028) + "2", control},
        {"paragraph separator", QString("Press") + QChar(0x2029) + "2", control},
        {"quotes and slashes", "Press \"A\" / B\\C 'x'", ""},
        {"composed", QString("Caf") + QChar(0xe9), ""},
        {"decomposed", QString("Cafe") + QChar(0x301), ""},
        {"wide", QString::fromUtf8("プレス　２号機"), ""},
        {"longest", QString(200, QChar('x')), ""},
        {"too long", QString(201, QChar('x')), "The printer name is longer than 200 bytes."},
    };
    for (const auto& c : cases) {
        EditedDraft draft(engine());
        loadDraft(controller, draft, kPrinterKind, printer);
        ASSERT_TRUE(draft.loaded) << draft.error.toStdString();
        draft.set(draft.block.name, c.name.toUtf8());
        // Saves over the same printer each time, so after a refusal it still has the last accepted
        // name.
        const auto [ok, answer] = save(controller, draft, false);
        EXPECT_EQ(ok, c.refusal.isEmpty()) << c.what << ": " << answer.toStdString();
        EditedDraft reread(engine());
        loadDraft(controller, reread, kPrinterKind, printer);
        if (c.refusal.isEmpty()) {
            // Compared character by character: the composed and the decomposed form of the same
            // accented letter must each come back as typed, without being normalised.
            EXPECT_EQ(reread.text(reread.block.name), c.name) << c.what;
        } else {
            EXPECT_EQ(answer, c.refusal) << c.what;
            // The refusal text alone would not show whether the name had been stored all the same.
            EXPECT_NE(reread.text(reread.block.name), c.name) << c.what;
        }
    }

    // A printer stored with such a name before stays offered, its name shown on one line.
    QFile file(presetFile(userPath(), "printers", QString::fromUtf8(printer)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is edited directly, because a save through the engine would refuse such a name.
    QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonObject preset = stored["preset"].toObject();
    preset["name"] = QString("Press") + QChar(0x2028) + "2" + QChar(0x9b) + "x" + QChar(0x202e);
    // toObject() returned a copy, so the changed object has to be put back into the document.
    stored["preset"] = preset;
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(stored).toJson());
    file.close();
    // A new controller, so the name is read from the edited file and not taken from the memory of
    // the first.
    RipController* next = started();
    EXPECT_EQ(refs(next, kPrinterKind), std::vector<QString>{QString::fromUtf8(printer)});
    const auto rows = list(next, kPrinterKind).first;
    ASSERT_EQ(rows.size(), 1u);
    // The line separator is shown as a space, and the control character and the direction override
    // are dropped: "Press", U+2028, "2", U+009B, "x", U+202E becomes "Press 2x".
    EXPECT_EQ(rows[0].name, "Press 2x");
}
