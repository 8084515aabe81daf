// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Projects through the wrapper against the built stand-in engine, over real files.
#include <functional>
#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include "built_engine_test.h"
#include "core/errors.h"
#include "records/print_settings.h"
#include "support/project_manifest_edit.h"

using namespace vesk;
using test::editManifest;
using test::replaced;

namespace {

// Runs whole project round trips through the wrapper and the built engine on real files in a
// temporary folder: save and reopen, recovery in a new session, refusal of damaged archives, and
// settings kept per page. SetUp() leaves a ready controller with no page, and each test imports
// pictures that image() paints. Saved archives are inspected or altered outside the wrapper, so
// what it wrote and what it accepts are checked apart from its own answers. The project calls
// tested here answer an empty text on success and one starting with "error: " on refusal.
class ProjectEngineTest : public test::BuiltEngineTest {
protected:
    void SetUp() override {
        initialize();
        createReady();
    }

    // Folds the endings of an async call into one text: its value, "thrown: " plus the error, or
    // "<unfinished>" when no value came. A throw therefore matches neither "" nor the "error: "
    // prefix the tests look for.
    QString awaitText(QCoro::Task<QString> task) {
        const auto outcome = await(std::move(task));
        if (outcome->error) {
            return "thrown: " + outcome->errorText();
        }
        return outcome->value.value_or("<unfinished>");
    }

    // The height stays 200, so the default width gives an aspect ratio of 300 / 200 = 1.5 and a
    // width of 200 gives 1.0.
    QString image(const QString& name, const char* format = "PNG", int width = 300) {
        QImage picture(width, 200, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        QString path = files + "/" + name;
        picture.save(path, format);
        return path;
    }

    // The regular files below the temporary folder outside the cache root.
    QStringList filesOutsideCache() const {
        QStringList found;
        QDirIterator it(roots.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The slash keeps a sibling whose name merely begins like the cache folder in the
            // list.
            if (!path.startsWith(cache + "/")) {
                found << path;
            }
        }
        // QDirIterator promises no order, and the lists taken before and after an open are
        // compared element by element.
        found.sort();
        return found;
    }

    QString files = [this] {
        QDir(roots.path()).mkpath("files");
        return roots.path() + "/files";
    }();
};

TEST_F(ProjectEngineTest, ASavedProjectReopensWithItsPagesAndStoredPreviews) {
    EXPECT_EQ(wrapper->newProject(), "");
    EXPECT_EQ(wrapper->projectName(), "Untitled");
    EXPECT_EQ(wrapper->importFile(image("front.png")), "");
    EXPECT_EQ(awaitText(wrapper->importFileAsync(image("back.jpg", "JPG"))), "");
    EXPECT_TRUE(wrapper->projectDirty());
    const QString file = files + "/Poster.veskstudio";
    EXPECT_EQ(wrapper->saveProjectAs(file), "");
    EXPECT_FALSE(wrapper->projectDirty());
    EXPECT_EQ(wrapper->recentProjects(), QStringList{file});

    // Every entry stored, as the archive tool lists them.
    QProcess unzip;
    unzip.start("unzip", {"-lv", file});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    const QString listing = QString::fromUtf8(unzip.readAllStandardOutput());
    // Read before newProject() below empties the page list. These texts name the artwork entries
    // in the archive, and the reopened second page must still carry its own.
    const QStringList jobsBefore = [&] {
        QStringList ids;
        for (const records::JobInfo& job : wrapper->getJobs()) {
            ids << job.engineText8;
        }
        return ids;
    }();
    ASSERT_EQ(jobsBefore.size(), 2);
    for (const QString& name : {QString("project.toml"), "artwork/" + jobsBefore[0] + ".png",
                                "artwork/" + jobsBefore[1] + ".jpg",
                                QString("preview/thumbnail.png"), QString("preview/preview.png")}) {
        // The whitespace in front and the end anchor pin the whole entry name: "old/project.toml"
        // would not count as "project.toml". Requiring one match also rules out a doubled entry.
        const QStringList lines = listing.split('\n').filter(
            QRegularExpression("\\s" + QRegularExpression::escape(name) + "$"));
        ASSERT_EQ(lines.size(), 1) << name.toStdString() << "\n" << listing.toStdString();
        EXPECT_TRUE(lines[0].contains(" Stored ")) << lines[0].toStdString();
    }
    for (const char* preview : {"preview/thumbnail.png", "preview/preview.png"}) {
        QProcess extract;
        extract.start("unzip", {"-p", file, preview});
        ASSERT_TRUE(extract.waitForFinished(10000));
        EXPECT_FALSE(QImage::fromData(extract.readAllStandardOutput(), "PNG").isNull()) << preview;
    }

    EXPECT_EQ(wrapper->newProject(), "");
    EXPECT_TRUE(wrapper->getJobs().isEmpty());
    EXPECT_EQ(awaitText(wrapper->openProjectAsync(file)), "");
    const QList<records::JobInfo> jobs = wrapper->getJobs();
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[0].name, "front");
    EXPECT_EQ(jobs[1].name, "back");
    EXPECT_EQ(jobs[1].engineText8, jobsBefore[1]);
    EXPECT_TRUE(QFile::exists(jobs[0].thumbnailPath));
    // The page imported last was the active one at the save, and the reopen returns to it.
    EXPECT_EQ(wrapper->activeJobIndex(), 1);
    EXPECT_EQ(wrapper->projectPath(), file);
    EXPECT_EQ(wrapper->projectName(), "Poster");
    EXPECT_FALSE(wrapper->projectDirty());

    const QList<records::NativeRecentProjectRow> recent = wrapper->getTypedRecentProjects();
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent[0].path, file);
    EXPECT_EQ(recent[0].name, "Poster");
    EXPECT_TRUE(recent[0].available);
    EXPECT_FALSE(QImage(recent[0].thumbnailPath).isNull());
}

TEST_F(ProjectEngineTest, ARecoveryPackageBringsBackAnUnsavedPageInTheNextSession) {
    EXPECT_EQ(wrapper->importFile(image("only.png")), "");
    EXPECT_EQ(wrapper->writeProjectRecovery(), "");
    const QString id = wrapper->projectUuid();
    const QString package = cache + "/recovery/" + id + "/state.toml";
    EXPECT_EQ(wrapper->projectRecoveries(), QStringList{package});

    // Replacing the controller over the same cache folder plays the next session: the empty page
    // list shows that what is restored comes from the package on disk.
    wrapper->disposeController();
    createReady();
    EXPECT_TRUE(wrapper->getJobs().isEmpty());
    EXPECT_EQ(wrapper->projectRecoveries(), QStringList{package});
    EXPECT_EQ(wrapper->restoreProjectRecovery(package), "");
    const QList<records::JobInfo> jobs = wrapper->getJobs();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].name, "only");
    EXPECT_EQ(wrapper->projectUuid(), id);
    EXPECT_TRUE(wrapper->projectDirty());

    wrapper->discardProjectRecovery();
    EXPECT_TRUE(wrapper->projectRecoveries().isEmpty());
}

TEST_F(ProjectEngineTest, HostileArchivesAreRefusedAndNothingOutsideTheCacheIsTouched) {
    EXPECT_EQ(wrapper->importFile(image("a.png")), "");
    const QString good = files + "/good.veskstudio";
    ASSERT_EQ(wrapper->saveProjectAs(good), "");

    const QString climbing = files + "/climbing.veskstudio";
    QFile::copy(good, climbing);
    int error = 0;
    zip_t* zip = zip_open(climbing.toUtf8().constData(), 0, &error);
    ASSERT_NE(zip, nullptr);
    // zip_source_buffer() with a last argument of 0 keeps the pointer without copying, and the
    // bytes are read in zip_close(), so the buffer must live until then. The minus 1 leaves out
    // the terminating zero.
    static const char owned[] = "owned";
    zip_file_add(zip, "../../vesk-escaped-entry",
                 zip_source_buffer(zip, owned, sizeof owned - 1, 0), 0);
    ASSERT_EQ(zip_close(zip), 0);

    const QString truncated = files + "/truncated.veskstudio";
    QFile source(good);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    QFile cut(truncated);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // A zip keeps its central directory at the end, so the first half has lost the list of
    // entries.
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();

    for (const QString& file : {climbing, truncated}) {
        // Taken after both bad archives are written, so a new path in the later list can only come
        // from the open itself.
        const QStringList before = filesOutsideCache();
        const QString result = awaitText(wrapper->openProjectAsync(file));
        EXPECT_TRUE(result.startsWith("error: ")) << result.toStdString();
        EXPECT_EQ(filesOutsideCache(), before) << file.toStdString();
        // filesOutsideCache() looks only below the temporary folder; this path lies one level
        // above it and needs its own check.
        EXPECT_FALSE(QFile::exists(roots.path() + "/../vesk-escaped-entry"));
        // The open project stays as it was.
        EXPECT_EQ(wrapper->projectPath(), good);
        EXPECT_EQ(wrapper->getJobs().size(), 1);
    }
}

TEST_F(ProjectEngineTest, EachPageKeepsItsSettingsAndAForeignPrinterNeedsARemap) {
    EXPECT_EQ(wrapper->importFile(image("wide.png")), "");
    records::PrintSettings wide = wrapper->getSettings();
    EXPECT_DOUBLE_EQ(wide.imageSourceAspectRatio, 1.5);
    wide.printerDriver = "vesk-film-a1-roll";
    wrapper->applySettings(wide);
    EXPECT_EQ(wrapper->importFile(image("square.png", "PNG", 200)), "");
    records::PrintSettings square = wrapper->getSettings();
    EXPECT_DOUBLE_EQ(square.imageSourceAspectRatio, 1.0);
    square.printerDriver = "vesk-film-a3";
    wrapper->applySettings(square);

    wrapper->activateJob(0);
    EXPECT_EQ(wrapper->getSettings().printerDriver, "vesk-film-a1-roll");
    wrapper->activateJob(1);
    EXPECT_EQ(wrapper->getSettings().printerDriver, "vesk-film-a3");

    const QString file = files + "/printers.veskstudio";
    ASSERT_EQ(wrapper->saveProjectAs(file), "");
    // Only the first page names this driver, so the second keeps its printer and one foreign page
    // is enough to ask for a remap.
    editManifest(file, [](std::string manifest) {
        return replaced(manifest, "printerDriver = 'vesk-film-a1-roll'",
                        "printerDriver = 'gone-printer'");
    });
    EXPECT_EQ(awaitText(wrapper->openProjectAsync(file)), "");
    EXPECT_TRUE(wrapper->projectPresetRemapRequired());
    EXPECT_TRUE(wrapper->projectPresetRemapReason().contains("gone-printer"));
    // Opening only reports the foreign printer; the project becomes unsaved when the remap is
    // accepted.
    EXPECT_FALSE(wrapper->projectDirty());
    EXPECT_EQ(wrapper->acceptCurrentProjectPresetRemap(), "");
    EXPECT_FALSE(wrapper->projectPresetRemapRequired());
    EXPECT_TRUE(wrapper->projectDirty());
    wrapper->activateJob(0);
    EXPECT_NE(wrapper->getSettings().printerDriver, "gone-printer");

    // Settings a page could not be printed with keep the whole project closed.
    ASSERT_EQ(wrapper->saveProject(), "");
    editManifest(file, [](std::string manifest) {
        return replaced(manifest, "layoutArrayColumns = 1", "layoutArrayColumns = 0");
    });
    EXPECT_TRUE(awaitText(wrapper->openProjectAsync(file)).startsWith("error: "));
}

}  // namespace
