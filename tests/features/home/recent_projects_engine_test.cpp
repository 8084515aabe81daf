// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Home's list over the built stand-in engine: saves come back newest first with their
// thumbnails, and a saved change brings a new thumbnail and retires the old one.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>

#include "core/errors.h"
#include "features/home/logic/home_view_model.h"
#include "features/home/logic/recent_project_repository.h"
#include "ffi/built_engine_test.h"
#include "models/ffi_preset_repository.h"

namespace vesk::test {
namespace {

using home::RecentProject;

// Joins the view model, the typed repository and the preset repository over the built engine, so a
// save made through the wrapper has to travel the whole chain before the list shows it. Each test
// saves under the temporary roots.
class RecentProjectsEngineTest : public BuiltEngineTest {
protected:
    // The controller must be ready before a test calls the engine, and the folder must exist
    // before pictures or projects are written into it.
    void SetUp() override {
        initialize();
        createReady();
        QDir(roots.path()).mkpath("files");
    }

    // One flat colour fills the picture, so the centre pixel of a thumbnail is enough to tell
    // which artwork it was drawn from.
    QString picture(const QString& name, QColor color) {
        QImage image(300, 200, QImage::Format_ARGB32);
        image.fill(color);
        QString path = files + "/" + name;
        image.save(path, "PNG");
        return path;
    }

    void reloadAfterSave(const QString& path) {
        const auto outcome = await(model.reloadAfterSave(path));
        ASSERT_FALSE(outcome->error) << outcome->errorText().toStdString();
    }

    // These initialisers run before SetUp and depend on each other in this order: presets uses the
    // base class's wrapper, the repository uses presets, and the model uses the repository.
    // Reordering them would hand out references to members not yet built.
    QString files = roots.path() + "/files";
    models::FfiPresetRepository presets{models::RipPresetGateway(*wrapper), *wrapper};
    home::TypedRecentProjectRepository repository{presets};
    // Reachability is answered from the disk without suspending, so a project file deleted during
    // a test turns unavailable at the next load.
    home::HomeViewModel model{
        repository, [](QString path) -> QCoro::Task<bool> { co_return QFileInfo::exists(path); }};
};

// Mostly the one colour of the artwork it was drawn from.
bool showsColour(const QString& thumbnail, QColor colour) {
    const QImage image(thumbnail);
    // A missing or unreadable thumbnail gives a null image, which is ruled out before the centre
    // pixel is read.
    return !image.isNull() && QColor(image.pixel(image.width() / 2, image.height() / 2)) == colour;
}

TEST_F(RecentProjectsEngineTest, TwoSavesListNewestFirstWithTheirThumbnails) {
    // Nothing has been saved yet, and an empty list must not be taken for a failed load.
    await(model.load());
    EXPECT_TRUE(model.projects().isEmpty());
    EXPECT_FALSE(model.loadError());

    const QString first = files + "/First.veskstudio";
    const QString second = files + "/Second.veskstudio";
    ASSERT_EQ(wrapper->newProject(), "");
    ASSERT_EQ(wrapper->importFile(picture("red.png", Qt::red)), "");
    ASSERT_EQ(wrapper->saveProjectAs(first), "");
    // Reloading after each save also gives the model the current thumbnail, which the later save
    // is compared with.
    reloadAfterSave(first);
    ASSERT_EQ(wrapper->newProject(), "");
    ASSERT_EQ(wrapper->importFile(picture("blue.png", Qt::blue)), "");
    ASSERT_EQ(wrapper->saveProjectAs(second), "");
    reloadAfterSave(second);

    // A copy, not a reference: the thumbnail paths from before the next save are still needed once
    // the model has reloaded.
    const QList<RecentProject> projects = model.projects();
    ASSERT_EQ(projects.size(), 2);
    EXPECT_EQ(projects[0].path, second);
    // The name is the file name without its folder and extension, so "Second.veskstudio" shows as
    // "Second".
    EXPECT_EQ(projects[0].name, "Second");
    EXPECT_EQ(projects[1].path, first);
    for (const RecentProject& project : projects) {
        EXPECT_TRUE(project.available) << project.path.toStdString();
        EXPECT_TRUE(project.thumbnailAvailable) << project.path.toStdString();
    }
    EXPECT_TRUE(showsColour(projects[0].thumbnailPath, Qt::blue));
    EXPECT_TRUE(showsColour(projects[1].thumbnailPath, Qt::red));

    // The open project changes and is saved again: a new picture under a new name, the old
    // one retired, the other project's untouched.
    QSignalSpy replaced(&model, &home::HomeViewModel::thumbnailsReplaced);
    // The blue artwork goes first, so the green one replaces it and the new thumbnail shows green
    // alone.
    wrapper->removeJob(0);
    ASSERT_EQ(wrapper->importFile(picture("green.png", Qt::green)), "");
    ASSERT_EQ(wrapper->saveProject(), "");
    reloadAfterSave(second);
    ASSERT_EQ(model.projects().size(), 2);
    const RecentProject resaved = model.projects()[0];
    // The path has to differ as well as the picture. With an unchanged path there would be no old
    // thumbnail to retire.
    EXPECT_NE(resaved.thumbnailPath, projects[0].thumbnailPath);
    EXPECT_TRUE(showsColour(resaved.thumbnailPath, Qt::green));
    // The spy was attached after the first two saves, so this one signal belongs to the last save,
    // and its list holds only the blue thumbnail.
    ASSERT_EQ(replaced.count(), 1);
    EXPECT_EQ(replaced.first().first().toStringList(), QStringList{projects[0].thumbnailPath});
    EXPECT_EQ(model.projects()[1].thumbnailPath, projects[1].thumbnailPath);
}

TEST_F(RecentProjectsEngineTest, RemoveAndClearGoThroughTheEngine) {
    const QString kept = files + "/Kept.veskstudio";
    const QString dropped = files + "/Dropped.veskstudio";
    ASSERT_EQ(wrapper->newProject(), "");
    ASSERT_EQ(wrapper->saveProjectAs(kept), "");
    // The same project is saved under a second path, which gives two entries with "Dropped" as the
    // newer one.
    ASSERT_EQ(wrapper->saveProjectAs(dropped), "");
    // Only the file goes, not its entry. The list still has two projects, and the first,
    // "Dropped", is unavailable.
    QFile::remove(dropped);
    await(model.load());
    ASSERT_EQ(model.projects().size(), 2);
    EXPECT_FALSE(model.projects()[0].available);

    // Removal goes by path and works although the file no longer exists.
    EXPECT_FALSE(await(model.remove(dropped))->error);
    ASSERT_EQ(model.projects().size(), 1);
    EXPECT_EQ(model.projects()[0].path, kept);
    EXPECT_FALSE(await(model.clear())->error);
    EXPECT_TRUE(model.projects().isEmpty());
    // Asked of the engine directly, since an empty model alone would not show that the engine's
    // own list was cleared.
    EXPECT_TRUE(wrapper->getTypedRecentProjects().isEmpty());
}

TEST_F(RecentProjectsEngineTest, FailuresCarryTheRepositorysOperation) {
    // With the controller gone each of the three calls fails for the same reason, so only the
    // operation in front of the message tells them apart.
    wrapper->disposeController();
    // Turns each way a call can end into text. A wrong exception type or a missing one then shows
    // up as a failed comparison that names it, instead of ending the test early.
    const auto text = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const core::PresetRepositoryException& error) {
            return error.text();
        } catch (...) {
            return QStringLiteral("other failure");
        }
        return QStringLiteral("no failure");
    };
    EXPECT_EQ(text([&] { repository.load(); }),
              "load recent projects: Bad state: Controller not created");
    EXPECT_EQ(text([&] { repository.remove("/x.veskstudio"); }),
              "remove recent project: Bad state: Controller not created");
    EXPECT_EQ(text([&] { repository.clear(); }),
              "clear recent projects: Bad state: Controller not created");
}

}  // namespace
}  // namespace vesk::test
