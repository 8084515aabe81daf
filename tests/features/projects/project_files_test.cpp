// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/projects/logic/project_files.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "features/projects/logic/file_system_error.h"
#include "support/coro_test.h"

namespace vesk::projects {
namespace {

// One forbidden character becomes one underscore, so the nine in the second row give nine
// underscores. Outer spaces are trimmed, and a name with nothing left after trimming falls back to
// the second argument. Inner spaces and umlauts stay as they are.
TEST(ProjectFileNamesTest, SafeFileName) {
    const struct {
        const char* name;
        const char* safe;
    } cases[] = {
        {"a/b:c", "a_b_c"},       {"<>:\"/\\|?*", "_________"},
        {"  Poster  ", "Poster"}, {"   ", "Untitled"},
        {"", "Untitled"},         {"Plakat für Bühne", "Plakat für Bühne"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(safeFileName(QString::fromUtf8(c.name), QStringLiteral("Untitled")),
                  QString::fromUtf8(c.safe))
            << c.name;
    }
}

// The extension is compared without regard to case and is added to the whole name: "Poster.png"
// becomes "Poster.png.veskstudio", not "Poster.veskstudio". The flag records that the path differs
// from the one chosen, which the Save As flow needs to decide whether it must ask before replacing
// a file.
TEST(ProjectFileNamesTest, SavePathKeepsItsCaseAndSaysWhenTheExtensionWasAppended) {
    const struct {
        const char* chosen;
        const char* path;
        bool appended;
    } cases[] = {
        {"/home/o/Poster", "/home/o/Poster.veskstudio", true},
        {"/home/o/Poster.VESKSTUDIO", "/home/o/Poster.VESKSTUDIO", false},
        {"/home/o/Poster.veskstudio", "/home/o/Poster.veskstudio", false},
        {"/home/o/Poster.png", "/home/o/Poster.png.veskstudio", true},
    };
    for (const auto& c : cases) {
        const ProjectSavePath target = projectSavePath(QString::fromUtf8(c.chosen));
        EXPECT_EQ(target.path, QString::fromUtf8(c.path)) << c.chosen;
        EXPECT_EQ(target.extensionAppended, c.appended) << c.chosen;
    }
}

// The tests run as root, whom no permission refuses: a child that has become another user asks.
TEST(ProjectFileNamesTest, WritePermissionIsTheFileSystemsAnswerForThisUser) {
    constexpr uid_t kNobody = 65534;
    QTemporaryDir folder;
    // The file is handed to kNobody so that the owner bits of the mode decide the answer: 0444
    // gives the owner no write bit, 0644 does. The checks are EXPECT because an ASSERT returns
    // without a value, which a lambda returning a path cannot do.
    const auto make = [&](const char* name, mode_t mode) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    };
    const QString readOnly = make("read-only.veskstudio", 0444);
    const QString writable = make("writable.veskstudio", 0644);
    // QTemporaryDir opens its folder to the owner alone. Without this change of owner the child
    // could neither reach the two files nor create the one that is not there yet.
    ASSERT_EQ(::chown(QFile::encodeName(folder.path()).constData(), kNobody, kNobody), 0);
    // The statement runs in a child process, so giving up root there leaves the rest of the test
    // run as it was.
    EXPECT_EXIT(
        {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                // Status 2 separates a failed change of user from a wrong answer, which is 1. The
                // group has to change first, because after setuid the process no longer has the
                // right to change it. _Exit skips exit handlers and destructors, so the child does
                // not remove the folder its parent still uses.
                std::_Exit(2);
            }
            const WritePermission mayWrite = standardWritePermission();
            const bool right = !mayWrite(readOnly) && mayWrite(writable) &&
                               mayWrite(folder.filePath("not-there-yet.veskstudio"));
            std::_Exit(right ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

class DeleteProjectFileTest : public testing::Test {
protected:
    // The content is no real package, so the deletions below show that path and file type decide,
    // not what the file holds. The QFile closes when it leaves scope, before a test removes the
    // file.
    QString make(const QString& name) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("zip");
        return path;
    }

    // The deletion runs on the fake scheduler, so its pauses between attempts take no real time.
    // Tests pass their own remover to make attempts fail.
    std::shared_ptr<test::Outcome<void>> remove(const QString& path,
                                                FileRemover remover = standardFileRemover()) {
        return test::drive(scheduler, deleteProjectFile(scheduler, path, std::move(remover)));
    }

    QTemporaryDir folder;
    test::FakeScheduler scheduler;
};

TEST_F(DeleteProjectFileTest, RemovesOnlyARegularProjectFile) {
    const QString project = make(QStringLiteral("a.veskstudio"));
    EXPECT_FALSE(remove(project)->error);
    EXPECT_FALSE(QFile::exists(project));

    // Gone already: nothing to do, and no error.
    EXPECT_FALSE(remove(project)->error);

    // Three refusals: a regular file with another extension, a folder with the right extension,
    // and a link whose own name has the right extension.
    const QString other = make(QStringLiteral("notes.txt"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.veskstudio")));
    const QString link = folder.filePath(QStringLiteral("link.veskstudio"));
    ASSERT_TRUE(QFile::link(other, link));
    for (const QString& path :
         {other, folder.filePath(QStringLiteral("folder.veskstudio")), link}) {
        const auto outcome = remove(path);
        EXPECT_TRUE(outcome->errorText().startsWith(QStringLiteral("FileSystemError: ")))
            << path.toStdString();
        // exists() follows a link and would be false if only the target had gone, so isSymLink()
        // is asked too: the entry itself must still be there.
        EXPECT_TRUE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << path.toStdString();
    }
    EXPECT_TRUE(QFile::exists(other));
}

TEST_F(DeleteProjectFileTest, ALockedFileIsTriedThreeTimesHalfASecondApart) {
    const QString project = make(QStringLiteral("locked.veskstudio"));
    std::vector<core::TimePoint> attempts;
    const auto locked = [&](const QString& path) {
        attempts.push_back(scheduler.now());
        throw FileSystemError(QStringLiteral("locked"), path);
    };
    const auto outcome = remove(project, locked);
    EXPECT_EQ(outcome->errorText(),
              QStringLiteral("FileSystemError: locked, path = '%1'").arg(project));
    // The size must be certain before the elements are indexed below.
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts[1] - attempts[0], std::chrono::milliseconds(500));
    EXPECT_EQ(attempts[2] - attempts[1], std::chrono::milliseconds(500));
    EXPECT_TRUE(QFile::exists(project));

    // Released before the second attempt: deleted, no error. Another error ends it at once.
    int calls = 0;
    EXPECT_FALSE(remove(project, [&](const QString& path) {
                     if (++calls == 1) {
                         throw FileSystemError(QStringLiteral("locked"), path);
                     }
                     // From the second call on, the real remover does the work, so the file really
                     // goes.
                     standardFileRemover()(path);
                 })->error);
    EXPECT_FALSE(QFile::exists(project));
    const QString again = make(QStringLiteral("again.veskstudio"));
    calls = 0;
    // Only FileSystemError leads to another attempt. A StateError passes straight through to the
    // caller, which the single call confirms.
    EXPECT_EQ(remove(again,
                     [&](const QString&) {
                         ++calls;
                         throw core::StateError("broken");
                     })
                  ->errorText(),
              QStringLiteral("Bad state: broken"));
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vesk::projects
