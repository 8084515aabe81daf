// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The ICC library of the built engine: imports, the managed copies and their deletion.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "preset_engine_fixture.h"

using namespace vesk;
using test::EditedDraft;
using test::kInkKind;
using test::PresetEngineTest;

namespace {

// Expected alike for every refused source below, be it the wrong colour space, damaged, a folder,
// missing or an empty path.
constexpr const char* kNotCmyk = "The selected file is not a readable CMY or CMYK ICC profile.";

// A file that cannot be opened reads as empty bytes, the same as an empty file.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // The tests write into folders they never create themselves, such as "incoming"; opening the
    // file would fail without this.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // ASSERT_TRUE returns from the function it stands in, so the helper has to return void; after
    // a failure the calling test still goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The profile's bytes; the profile is closed.
QByteArray savedAndClosed(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    // With no buffer lcms2 only reports the size needed; the second call then fills an array of
    // exactly that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(static_cast<int>(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

QByteArray srgbProfile() {
    return savedAndClosed(cmsCreate_sRGBProfile());
}

// The profile with another description, as a profile maker may write it.
QByteArray describedAs(const QByteArray& profileBytes, const char* description) {
    cmsHPROFILE profile = cmsOpenProfileFromMem(profileBytes.constData(),
                                                static_cast<cmsUInt32Number>(profileBytes.size()));
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    // lcms2 stores its own duplicate of the tag, so the text can be freed before the profile is
    // saved.
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    return savedAndClosed(profile);
}

}  // namespace

class IccEngineTest : public PresetEngineTest {
protected:
    // The answer of the finished import: 1 with the managed copy's path, or -1 with why.
    std::pair<int, QString> import(RipController* controller, const QString& source) {
        // The engine takes a mutable char*, so the UTF-8 bytes need a named array that outlives
        // the call.
        QByteArray path = source.toUtf8();
        char* error = nullptr;
        // An id of 0 means the import was not begun, and the error says why.
        const std::uint64_t id = engine().controllerBeginIccImport(controller, path.data(), &error);
        EXPECT_NE(id, 0u) << takeText(error).toStdString();
        int answer = 0;
        QString result;
        // Polls until the answer is no longer 0, which stands for an import still running. Both
        // pointers are declared inside the lambda, so each poll starts from null and only the text
        // that belongs to the answer is taken.
        EXPECT_TRUE(eventually([&] {
            char* imported = nullptr;
            char* why = nullptr;
            answer = engine().controllerPollIccImport(controller, id, &imported, &why);
            result = answer == 1 ? takeText(imported) : takeText(why);
            return answer != 0;
        }));
        return {answer, result};
    }

    QJsonArray library(RipController* controller) {
        char* error = nullptr;
        const QString json = takeText(engine().controllerIccProfiles(controller, &error));
        EXPECT_EQ(error, nullptr);
        // Text that is not a JSON array gives an empty array here, which the size checks of the
        // tests then catch.
        return QJsonDocument::fromJson(json.toUtf8()).array();
    }

    // Empty when the copy was deleted, otherwise the reason it was refused.
    QString removeProfile(RipController* controller, const QString& path) {
        QByteArray text = path.toUtf8();
        return takeText(engine().controllerDeleteImportedIcc(controller, text.data()));
    }

    QString builtIn() const { return QString::fromUtf8(resource) + "/icc/vesk-film-cmyk.icc"; }
    QString managedFolder() const { return userPath() + "/icc"; }
};

TEST_F(IccEngineTest, ACmykProfileIsCopiedOnceAndListedAsManaged) {
    RipController* controller = started();
    const QString source = roots.path() + "/incoming/Film.ICM";
    writeFile(source, readAll(builtIn()));

    const auto [answer, managed] = import(controller, source);
    // On failure the second value is the reason and not a path, so printing it explains the failed
    // check.
    ASSERT_EQ(answer, 1) << managed.toStdString();
    EXPECT_EQ(QFileInfo(managed).path(), managedFolder());
    EXPECT_EQ(readAll(managed), readAll(source));
    const QJsonArray entries = library(controller);
    // The built-in profile comes first and the import second; asserted, because the checks below
    // index entry 1.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1]["path"].toString(), managed);
    EXPECT_EQ(entries[1]["name"].toString(), "Vesk Film CMYK");
    EXPECT_TRUE(entries[1]["isManaged"].toBool());
    EXPECT_FALSE(entries[1]["isSystem"].toBool());

    // The same content under another name is the same copy.
    const QString again = roots.path() + "/incoming/again.icc";
    writeFile(again, readAll(source));
    EXPECT_EQ(import(controller, again), std::make_pair(1, managed));
    // Hidden files count too, so a temporary file left beside the copy would also fail this.
    EXPECT_EQ(QDir(managedFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // Other bytes where the copy should be are left alone.
    writeFile(managed, "not the profile");
    EXPECT_EQ(import(controller, again),
              std::make_pair(-1, QString("ICC import conflicts with an existing managed file.")));
    EXPECT_EQ(readAll(managed), "not the profile");

    char* error = nullptr;
    char* path = nullptr;
    // No import was begun under this id: the poll answers -1 with a reason and leaves the path
    // null.
    EXPECT_EQ(engine().controllerPollIccImport(controller, 999, &path, &error), -1);
    EXPECT_EQ(takeText(error), "Unknown ICC import request.");
    EXPECT_EQ(path, nullptr);
}

TEST_F(IccEngineTest, AProfileIsListedUnderItsDescriptionOnOneLine) {
    RipController* controller = started();
    const QString source = roots.path() + "/incoming/odd.icc";
    writeFile(source, describedAs(readAll(builtIn()), "Film\x1b[31m\nred\x07 stock"));
    ASSERT_EQ(import(controller, source).first, 1);
    const QJsonArray entries = library(controller);
    ASSERT_EQ(entries.size(), 2);
    // The escape and bell characters are dropped and the newline becomes a space, while the
    // printable "[31m" after the escape stays.
    EXPECT_EQ(entries[1]["name"].toString(), "Film[31m red stock");
}

TEST_F(IccEngineTest, WhatIsNotACmykOutputProfileIsRefused) {
    RipController* controller = started();
    const QString rgb = roots.path() + "/incoming/srgb.icc";
    writeFile(rgb, srgbProfile());
    const QString text = roots.path() + "/incoming/notes.icc";
    writeFile(text, "plain text");
    const QString cut = roots.path() + "/incoming/cut.icc";
    // The first 400 bytes keep the 128-byte ICC header whole, so the header alone must not be
    // enough to pass.
    writeFile(cut, readAll(builtIn()).left(400));
    // An output profile whose colour space is none lcms2 names (the top bit set).
    const QString unnamed = roots.path() + "/incoming/unnamed-space.icc";
    QByteArray unnamedSpace = readAll(builtIn());
    // Bytes 16 to 19 of an ICC header hold the colour space. The explicit length of 4 matters:
    // without it the array would end at the first zero byte and the replacement would shift
    // everything after it.
    unnamedSpace.replace(16, 4, QByteArray("\x80\0\0\0", 4));
    writeFile(unnamed, unnamedSpace);
    for (const QString& source : {rgb, text, cut, unnamed, roots.path() + "/incoming",
                                  roots.path() + "/missing.icc", QString()}) {
        EXPECT_EQ(import(controller, source), std::make_pair(-1, QString(kNotCmyk)))
            << source.toStdString();
    }
    // The folder may be absent or empty, but no refused import may leave a file in it, hidden ones
    // included.
    EXPECT_FALSE(QDir(managedFolder()).exists() &&
                 !QDir(managedFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(library(controller).size(), 1);
}

TEST_F(IccEngineTest, OnlyManagedCopiesThatNothingUsesCanBeDeleted) {
    RipController* controller = started();
    const QString source = roots.path() + "/incoming/film.icc";
    writeFile(source, readAll(builtIn()));
    const QString managed = import(controller, source).second;
    ASSERT_TRUE(QFile::exists(managed));

    EXPECT_EQ(removeProfile(controller, builtIn()), "Built-in ICC profiles cannot be deleted.");
    // In turn: the file imported from, a path that begins in the managed folder but climbs out of
    // it, the folder itself, no path, and a name in the folder that no import returned.
    for (const QString& foreign :
         {source, managedFolder() + "/../../incoming/film.icc", managedFolder(), QString(),
          managedFolder() + "/0000000000000000.icc"}) {
        EXPECT_EQ(removeProfile(controller, foreign),
                  "Only managed imported ICC profiles can be deleted.")
            << foreign.toStdString();
    }
    EXPECT_TRUE(QFile::exists(source));

    // In use by the settings the next print would use.
    RipPrintSettings block{};
    engine().controllerGetSettings(controller, &block);
    // Kept because the block borrows the test's own bytes for a while; the engine's pointer must
    // be back in place before the texts are freed below, or freeString would get memory owned by a
    // QByteArray.
    char* original = block.cmykProfilePath;
    QByteArray path = managed.toUtf8();
    block.cmykProfilePath = path.data();
    char* error = nullptr;
    ASSERT_EQ(engine().controllerSetSettings(controller, &block, &error), 0);
    EXPECT_EQ(removeProfile(controller, managed),
              "ICC profile is in use by the current output settings.");
    block.cmykProfilePath = original;
    // Saving the original path again ends the use by the settings, so the later refusal can only
    // come from the ink.
    ASSERT_EQ(engine().controllerSetSettings(controller, &block, &error), 0);
    for (std::size_t offset : kSettingsTexts) {
        engine().freeString(settingsText(block, offset));
    }

    // In use by a saved ink; an ink may only name profiles of the library.
    EditedDraft ink(engine());
    loadDraft(controller, ink, kInkKind, "system:vesk-film-ink");
    ASSERT_TRUE(ink.loaded);
    // The source has the same bytes as the managed copy, yet it is refused: the path counts, not
    // the content.
    ink.set(ink.block.calibrations[0].iccPath, source.toUtf8());
    EXPECT_EQ(save(controller, ink, true),
              std::make_pair(false,
                             "Selected Printer output ICC profile cannot be read or is "
                             "invalid: " +
                                 source));
    ink.set(ink.block.calibrations[0].iccPath, path);
    // The second value is the reference of the saved ink, or the reason when saving failed.
    const auto [saved, inkRef] = save(controller, ink, true);
    ASSERT_TRUE(saved) << inkRef.toStdString();
    EXPECT_EQ(removeProfile(controller, managed), "ICC profile is in use by a saved ink preset.");

    // Deleting the ink releases the profile, so the same deletion that was refused above now
    // succeeds; both calls answer with an empty text.
    EXPECT_EQ(remove(controller, kInkKind, inkRef.toUtf8()), "");
    EXPECT_EQ(removeProfile(controller, managed), "");
    EXPECT_FALSE(QFile::exists(managed));
    EXPECT_EQ(library(controller).size(), 1);
}
