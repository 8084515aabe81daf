// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/project_file_access.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include "host/fake_file_access_system.h"
#include "host/file_bookmark.h"
#include "host/remembered_file_plist.h"

using namespace vesk;
using host::FileAccessError;
using host::ProjectFileAccess;
using Kind = FileAccessError::Kind;

namespace {

// Drives the remembered-file store through its public calls and checks the entry list, the bytes
// on disc and the balance of opened accesses. A test that asks what a later run sees builds
// another store over the same path, since the store file is what passes from one to the next. The
// fake access system belongs to the fixture and outlives the stores made in a test body, so its
// counts can be read after a store is gone. Failures come as exceptions, which a helper turns into
// values to compare. One test uses the standard access system instead, in a child process.
class ProjectFileAccessTest : public testing::Test {
protected:
    // Creates missing parent folders and overwrites a file already there. The QFile closes on
    // return, so the content is written out before the caller uses the path.
    QString file(const QString& name, const QByteArray& content = "project") {
        QString path = _folder.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    QString storePath() const { return _folder.filePath("store/project-file-bookmarks.plist"); }
    // A store file that does not exist reads as empty, so a comparison of before and after covers
    // that state too.
    QByteArray storeBytes() const {
        QFile f(storePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Each call loads the store file anew. Calling it for a single expression therefore shows what
    // was saved, not what an older object still holds in memory.
    std::unique_ptr<ProjectFileAccess> projects() {
        return ProjectFileAccess::projectFiles(storePath(), system);
    }
    // Keeps the store's own order, in which the path remembered last comes first.
    QStringList entryPaths(const ProjectFileAccess& store) const {
        QStringList paths;
        for (const auto& entry : store.entries()) {
            paths.append(entry.path);
        }
        return paths;
    }

    // Replaces the store with these entries, as an earlier run left it.
    void writeStore(const QList<ProjectFileAccess::Entry>& entries) {
        // The tests that write a store by hand may do so before any store has saved, so the folder
        // may not exist yet.
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        QFile f(storePath());
        f.open(QIODevice::WriteOnly);
        f.write(host::encodeRememberedFiles(entries));
    }

    QTemporaryDir _folder;
    test::FakeFileAccessSystem system;
};

// 0 means that the path could not be examined.
quint64 inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// An unreadable file gives empty bytes, so a comparison with real content fails rather than
// passing by accident.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A bookmark as the first format wrote it: device and inode, then the path.
QByteArray firstFormatBookmark(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // The layout is 4 bytes of mark, 16 bytes of numbers and then the path up to the end, with no
    // length before it. A path of 10 bytes makes a bookmark of 30.
    QByteArray bytes("VSB1");
    // Both numbers are widened to 64 bits and put in little-endian order, so the layout depends
    // neither on the width of dev_t and ino_t nor on the machine.
    const quint64 fields[] = {qToLittleEndian(quint64(st.st_dev)),
                              qToLittleEndian(quint64(st.st_ino))};
    bytes.append(reinterpret_cast<const char*>(fields), sizeof fields);
    return bytes + path.toUtf8();
}

// No value means that the call returned normally, so one comparison covers expected success and
// expected failure. Another type of exception passes through and fails the test.
template <typename Call>
std::optional<Kind> failureOf(Call&& call) {
    try {
        call();
    } catch (const FileAccessError& error) {
        return error.kind();
    }
    return std::nullopt;
}

}  // namespace

// Remembers one file more than the limit. p0 is the oldest and must fall out, both from the list
// and from the accesses in use.
TEST_F(ProjectFileAccessTest, KeepsThe32MostRecentAndEndsAccessToWhatFallsOut) {
    auto store = projects();
    QStringList remembered;
    for (int i = 0; i < 33; ++i) {
        remembered.prepend(file(QStringLiteral("p%1.veskstudio").arg(i)));
        store->remember(remembered.first());
    }
    // After the loop the list runs from p32 down to p0. Taking the last one off leaves p32 to p1,
    // the 32 entries that should remain.
    const QString dropped = remembered.takeLast();
    EXPECT_EQ(entryPaths(*store), remembered);
    EXPECT_FALSE(store->active().contains(dropped));
    EXPECT_EQ(system.open.value(dropped), 0);

    // Remembered again: to the front, once, and its earlier access ended rather than leaked.
    store->remember(remembered.at(5));
    EXPECT_EQ(entryPaths(*store).first(), remembered.at(5));
    EXPECT_EQ(entryPaths(*store).count(remembered.at(5)), 1);
    // Index 5 is p27, in use since the loop. A count of 2 would mean that remembering it again
    // opened a second access without ending the first.
    EXPECT_EQ(system.open.value(remembered.at(5)), 1);

    // What the next run reads back.
    const QStringList stored = entryPaths(*store);
    store.reset();
    // The store still held 32 accesses, which end when it is destroyed, so the balance can be
    // judged only after the reset.
    EXPECT_TRUE(system.unbalanced().isEmpty()) << system.unbalanced().size();
    auto reloaded = projects();
    EXPECT_EQ(entryPaths(*reloaded), stored);
    // The answer lists what could not be restored; an empty list means that all 32 files are in
    // use again.
    EXPECT_EQ(reloaded->restoreRememberedAccess(), QStringList());
    EXPECT_EQ(reloaded->active().size(), 32);
}

// 40 files are more than the 32 that the project store keeps, so a limit shared by mistake would
// show in the count.
TEST_F(ProjectFileAccessTest, IccStoreHasNoLimitAndAsksForReadingOnly) {
    auto store =
        ProjectFileAccess::iccProfiles(_folder.filePath("icc-file-bookmarks.plist"), system);
    for (int i = 0; i < 40; ++i) {
        // Odd numbers get the extension ICM and even ones icc, so upper and lower case are both
        // accepted.
        store->remember(file(QStringLiteral("p%1.%2").arg(i).arg(i % 2 ? "ICM" : "icc")));
    }
    EXPECT_EQ(store->entries().size(), 40);
    EXPECT_FALSE(system.readOnlyRequests.contains(false));
}

// The tests run as root, whom no permission refuses: a child that has become another user
// opens a project it may only read, with the real file system.
TEST_F(ProjectFileAccessTest, AProjectThatMayOnlyBeReadCanBeRemembered) {
    constexpr uid_t kNobody = 65534;
    const QString project = file("a.veskstudio");
    const QString store = _folder.filePath("user/project-file-bookmarks.plist");
    QDir().mkpath(_folder.filePath("user"));
    // The child gives up root before it touches the store. It must own the temporary folder to
    // enter it, and the user folder to write the store there.
    for (const QString& path : {_folder.path(), _folder.filePath("user"), project}) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
    }
    // The child's user owns the file, so it is the owner's bits that count, and they allow reading
    // alone.
    ASSERT_EQ(::chmod(QFile::encodeName(project).constData(), 0444), 0);
    // The block runs in a child process, so the test process keeps its own user. The group is
    // changed first, because a process that has given up root may no longer change it. Exit code 0
    // means the project was acquired at its path, 1 that the store threw, 2 that the user could
    // not be changed, and 3 that another path came back.
    EXPECT_EXIT(
        {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                std::fputs("could not become another user\n", stderr);
                // _Exit skips the exit handlers and static destructors that the child inherited
                // from the test process.
                std::_Exit(2);
            }
            try {
                auto projects =
                    ProjectFileAccess::projectFiles(store, host::FileAccessSystem::standard());
                projects->remember(project);
                std::_Exit(projects->acquire(project, true) == project ? 0 : 3);
            } catch (const FileAccessError& error) {
                std::fputs(error.what(), stderr);
                std::_Exit(1);
            }
        },
        testing::ExitedWithCode(0), "");
}

// Each case remembers a file, changes the disc while no store is open, and lets a new store
// acquire the old path. A case without a failure must answer where the file is now and save a
// bookmark that matches it.
TEST_F(ProjectFileAccessTest, FindsTheRememberedFileAfterItChanged) {
    struct Case {
        const char* name;
        std::function<QString(const QString& original)> change;  // answers where it is now
        std::optional<Kind> failure;
    };
    const Case cases[] = {
        {"untouched", [](const QString& p) { return p; }, {}},
        {"renamed in its folder",
         [](const QString& p) {
             QString moved = QFileInfo(p).absolutePath() + "/renamed.veskstudio";
             QFile::rename(p, moved);
             return moved;
         },
         {}},
        // Whatever is at the remembered path is the remembered file; its identity only
        // follows a file that left the path.
        {"replaced by rename, as a sync tool or another program's atomic save does",
         [this](const QString& p) {
             const QString fresh = file("fresh.tmp", "saved again");
             QFile::rename(fresh, p);
             return p;
         },
         {}},
        {"moved away, and a copy put in its place",
         [](const QString& p) {
             // The remembered inode now belongs to moved.veskstudio, yet the path decides: acquire
             // answers the copy at the old path, and the saved bookmark takes over the copy's
             // inode.
             const QString moved = QFileInfo(p).absolutePath() + "/moved.veskstudio";
             QFile::rename(p, moved);
             QFile::copy(moved, p);
             return p;
         },
         {}},
        {"renamed to another extension",
         [](const QString& p) {
             // The file still exists in the same folder, but a.veskstudio.bak no longer has a
             // project's extension. That is reported as UnsupportedFile, apart from the NotFound
             // of a deleted file.
             QFile::rename(p, p + ".bak");
             return QString();
         },
         Kind::UnsupportedFile},
        {"deleted",
         [](const QString& p) {
             QFile::remove(p);
             return QString();
         },
         Kind::NotFound},
    };
    int round = 0;
    for (const Case& c : cases) {
        // A folder for each case keeps files left by earlier cases, such as renamed.veskstudio,
        // out of the way of later ones.
        const QString original = file(QStringLiteral("case%1/a.veskstudio").arg(++round));
        // This store is destroyed at the end of the statement, so the change below happens between
        // two runs and not under a store in use.
        projects()->remember(original);
        const QString now = c.change(original);

        auto store = projects();
        QString found;
        EXPECT_EQ(failureOf([&] { found = store->acquire(original, false); }), c.failure) << c.name;
        if (c.failure) {
            // A failed acquire must not leave the path marked as in use.
            EXPECT_FALSE(store->active().contains(original)) << c.name;
            continue;
        }
        EXPECT_EQ(found, now) << c.name;
        // The entry keeps its key; a changed file's bookmark is written anew.
        EXPECT_EQ(store->entries().first().path, original) << c.name;
        // Entries of earlier rounds are still in the store. The first one is this round's, because
        // remember puts its path at the front. Loading the store again proves that the new
        // bookmark was saved and not just held in memory.
        const auto renewed = host::FileBookmark::fromBytes(projects()->entries().first().bookmark);
        EXPECT_EQ(renewed->path, now) << c.name;
        EXPECT_EQ(renewed->inode, inodeOf(now)) << c.name;
    }
    // Each round's store is gone by now, so this covers the accesses opened in failing cases as
    // well as in successful ones.
    EXPECT_TRUE(system.unbalanced().isEmpty());
}

TEST_F(ProjectFileAccessTest, RefusesWhatIsNoProjectFileAndChangesNothing) {
    auto store = projects();
    // One valid entry gives the store content that a mistaken write would alter.
    store->remember(file("kept.veskstudio"));
    const QByteArray before = storeBytes();
    QDir().mkpath(_folder.filePath("folder.veskstudio"));
    // In turn: a relative path, a wrong extension, a folder with the right extension, and a file
    // that does not exist. For remember, a missing file is unsupported; NotFound is what acquire
    // reports for a remembered file that has gone.
    const QString cases[] = {
        "relative/a.veskstudio",
        file("picture.png"),
        _folder.filePath("folder.veskstudio"),
        _folder.filePath("missing.veskstudio"),
    };
    for (const QString& path : cases) {
        EXPECT_EQ(failureOf([&] { store->remember(path); }), Kind::UnsupportedFile)
            << path.toStdString();
    }
    // A path without an entry is handed back as it is, though no such file exists, and gains no
    // entry. Its form is still checked, as the relative path below shows.
    EXPECT_EQ(store->acquire(_folder.filePath("never.veskstudio"), false),
              _folder.filePath("never.veskstudio"));
    EXPECT_EQ(failureOf([&] { store->acquire("relative.veskstudio", false); }),
              Kind::UnsupportedFile);
    EXPECT_EQ(store->entries().size(), 1);
    EXPECT_EQ(storeBytes(), before);

    // The extension is compared without regard to case.
    store->remember(file("UPPER.VESKSTUDIO"));
    EXPECT_EQ(store->entries().size(), 2);
}

TEST_F(ProjectFileAccessTest, ADamagedStoreIsKeptAsideByTheNextRemember) {
    // Takes the bytes of a real store, so that the second case below is damaged by nothing but its
    // missing end.
    const QByteArray valid = [&] {
        auto store = projects();
        store->remember(file("a.veskstudio"));
        return storeBytes();
    }();
    // No property list at all, a real store cut 3 bytes short, and a file with the right first
    // bytes that is 8 bytes over the size limit.
    const QByteArray cases[] = {
        "not a property list",
        valid.left(valid.size() - 3),
        QByteArray("bplist00") + QByteArray(host::kMaxStoreBytes, 'x'),
    };
    for (const QByteArray& damaged : cases) {
        // This also removes the previous case's backup, so exactly one can be expected below.
        QDir(_folder.filePath("store")).removeRecursively();
        QDir().mkpath(_folder.filePath("store"));
        QFile f(storePath());
        f.open(QIODevice::WriteOnly);
        f.write(damaged);
        // Closed by hand because f lives until the end of the round, and bytes still in its buffer
        // would be missing when the store loads.
        f.close();

        auto store = projects();
        // Loading damaged bytes does not throw. The error is held in the store, and later calls
        // act on it.
        ASSERT_TRUE(store->loadError());
        // No entry could be read, so the store file itself is named as what could not be restored.
        EXPECT_EQ(store->restoreRememberedAccess(), QStringList{storePath()});
        // A healthy store would hand back a path it does not know. While the load error stands,
        // acquire fails instead.
        EXPECT_EQ(failureOf([&] { store->acquire(_folder.filePath("a.veskstudio"), false); }),
                  Kind::System);

        // A failed copy leaves everything as it was.
        system.failCopies = true;
        // The damaged file must be copied aside before a new store may replace it. When the copy
        // fails, remember throws, and the error stays so that the next call tries the copy again.
        EXPECT_EQ(failureOf([&] { store->remember(file("b.veskstudio")); }), Kind::System);
        EXPECT_TRUE(store->loadError());
        EXPECT_EQ(storeBytes(), damaged);
        system.failCopies = false;

        store->remember(file("b.veskstudio"));
        EXPECT_FALSE(store->loadError());
        const QStringList backups =
            QDir(_folder.filePath("store")).entryList({"project-file-bookmarks.plist.corrupt-*"});
        ASSERT_EQ(backups.size(), 1);
        // The suffix has the form of a UUID in upper-case hexadecimal, so a later backup gets a
        // name of its own.
        EXPECT_TRUE(QRegularExpression("^project-file-bookmarks\\.plist\\.corrupt-[0-9A-F]{8}-"
                                       "[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.bak$")
                        .match(backups.first())
                        .hasMatch())
            << backups.first().toStdString();
        QFile backup(_folder.filePath("store/" + backups.first()));
        backup.open(QIODevice::ReadOnly);
        EXPECT_EQ(backup.readAll(), damaged);
        // The new store starts empty and holds b alone; a is not salvaged from the damaged bytes,
        // not even from the store that was merely cut short.
        EXPECT_EQ(entryPaths(*projects()), QStringList{_folder.filePath("b.veskstudio")});
    }
}

TEST_F(ProjectFileAccessTest, RefusedAccessAndFailedWritesLeaveTheStoreAsItWas) {
    const QString a = file("a.veskstudio");
    const QString b = file("b.veskstudio");
    auto store = projects();
    store->remember(a);
    const QByteArray before = storeBytes();

    system.failWrites = true;
    EXPECT_EQ(failureOf([&] { store->remember(b); }), Kind::System);
    // The list in memory must go back along with the failed write, or the next successful save
    // would bring b in after all.
    EXPECT_EQ(entryPaths(*store), QStringList{a});
    EXPECT_EQ(storeBytes(), before);
    system.failWrites = false;
    {
        // A file-size limit (a full disc's stand-in) lets the write of the larger store put down
        // only its first bytes.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit oldLimit{};
        ::getrlimit(RLIMIT_FSIZE, &oldLimit);
        // The limit is exactly the size of the present store: an entry for a alone fits, one for a
        // and b does not. Only the soft limit is lowered, so the old one can be set again.
        const rlimit limit{static_cast<rlim_t>(before.size()), oldLimit.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process. The result is kept in a variable so that both process-wide settings are
        // restored before any expectation is checked.
        const auto failure = failureOf([&] { store->remember(b); });
        ::setrlimit(RLIMIT_FSIZE, &oldLimit);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(failure, Kind::System);
        EXPECT_EQ(entryPaths(*store), QStringList{a});
        EXPECT_EQ(storeBytes(), before);
    }

    // Refused access: remembered all the same, but not in use.
    system.refused = {b};
    EXPECT_EQ(failureOf([&] { store->remember(b); }), Kind::NoPermission);
    EXPECT_EQ(entryPaths(*store), (QStringList{b, a}));
    EXPECT_FALSE(store->active().contains(b));
    store.reset();

    auto next = projects();
    // b was saved although its access was refused, so the next run tries it again and reports it.
    EXPECT_EQ(next->restoreRememberedAccess(), QStringList{b});
    EXPECT_EQ(failureOf([&] { next->acquire(b, true); }), Kind::NoPermission);
    EXPECT_EQ(next->active().keys(), QStringList{a});

    // In use and still there: answered without another check; gone from there: found anew,
    // and the access to where it was ended.
    system.refused = {a};
    EXPECT_EQ(next->acquire(a, false), a);
    const QString moved = _folder.filePath("moved.veskstudio");
    QFile::rename(a, moved);
    // The fake refuses by path, so a is refused at its old place but not at the new one. Following
    // the bookmark therefore succeeds.
    EXPECT_EQ(next->acquire(a, false), moved);
    EXPECT_EQ(system.open.value(a), 0);

    next.reset();
    EXPECT_TRUE(system.unbalanced().isEmpty());
}

TEST_F(ProjectFileAccessTest, AFileThatTookTheInodeOfADeletedOneNeverStandsForIt) {
    // Both contents are 9 bytes long, so the size cannot tell the two files apart.
    const QString a = file("shared/a.veskstudio", "project A");
    projects()->remember(a);
    const quint64 inodeA = inodeOf(a);
    QFile::remove(a);
    const QString b = file("shared/b.veskstudio", "project B");
    // Whether a freed inode is reused at once is up to the file system. Without reuse the two
    // files differ anyway and the test would prove nothing.
    if (inodeOf(b) != inodeA) {
        GTEST_SKIP() << "this file system did not hand the freed inode to the next file";
    }

    auto store = projects();
    EXPECT_EQ(store->restoreRememberedAccess(), QStringList{a});
    // b has a's inode, folder, extension and size. A search by inode alone would answer b and let
    // project B be opened as project A.
    EXPECT_EQ(failureOf([&] { store->acquire(a, true); }), Kind::NotFound);
    EXPECT_TRUE(store->active().isEmpty());
    EXPECT_EQ(system.open.value(b), 0);
    // A's entry stays as it was: nothing of B was written into it.
    EXPECT_EQ(host::FileBookmark::fromBytes(store->entries().first().bookmark)->path, a);
    EXPECT_EQ(contentOf(b), "project B");

    // B remembered in its own right is B.
    store->remember(b);
    EXPECT_EQ(store->acquire(b, false), b);
    // An entry for b does not make its inode count for a, which stays missing.
    EXPECT_EQ(failureOf([&] { store->acquire(a, true); }), Kind::NotFound);
}

TEST_F(ProjectFileAccessTest, BookmarksWithoutABirthTimeFallBackToWeakerChecks) {
    // Starts from a complete bookmark and takes out the birth time alone, so the other marks of
    // identity can still be compared.
    const auto withoutBirth = [](const QString& p) {
        host::FileBookmark bookmark = host::FileBookmark::of(p);
        bookmark.birthNs.reset();
        return bookmark.toBytes();
    };
    const auto rename = [](const QString& p) {
        const QString moved = QFileInfo(p).absolutePath() + "/renamed.veskstudio";
        QFile::rename(p, moved);
        return moved;
    };
    struct Case {
        const char* name;
        std::function<QByteArray(const QString& original)> bookmark;
        std::function<QString(const QString& original)> change;  // answers where it is now
        std::optional<Kind> failure;
    };
    const Case cases[] = {
        {"first format, untouched", firstFormatBookmark, [](const QString& p) { return p; }, {}},
        // The first format knows no more than the inode, which a new file may have taken.
        {"first format, renamed", firstFormatBookmark, rename, Kind::NotFound},
        {"first format, deleted and its inode taken by a sibling", firstFormatBookmark,
         [this](const QString& p) {
             QFile::remove(p);
             // The helper takes names below the temporary folder. The name of p's own folder,
             // weak3 for this case, puts the sibling beside the deleted file.
             file(QFileInfo(p).dir().dirName() + "/sibling.veskstudio");
             return QString();
         },
         Kind::NotFound},
        {"no birth time, untouched", withoutBirth, [](const QString& p) { return p; }, {}},
        {"no birth time, renamed", withoutBirth, rename, {}},
        {"no birth time, rewritten in place",
         withoutBirth,
         [](const QString& p) {
             // Truncating keeps the path and the inode while the size goes from 7 to 23 bytes. At
             // the remembered path, changed content does not count against the file.
             QFile f(p);
             f.open(QIODevice::WriteOnly | QIODevice::Truncate);
             f.write("something else entirely");
             return p;
         },
         {}},
    };
    int round = 0;
    for (const Case& c : cases) {
        const QString original = file(QStringLiteral("weak%1/a.veskstudio").arg(++round));
        // Written before the change, so the bookmark describes the original file. It replaces the
        // whole store, which leaves no entries from earlier rounds.
        writeStore({{original, c.bookmark(original)}});
        const QString now = c.change(original);

        auto store = projects();
        QString found;
        EXPECT_EQ(failureOf([&] { found = store->acquire(original, false); }), c.failure) << c.name;
        if (c.failure) {
            continue;
        }
        EXPECT_EQ(found, now) << c.name;
        // Found once, the bookmark now carries the file's whole identity.
        const auto renewed = host::FileBookmark::fromBytes(projects()->entries().first().bookmark);
        ASSERT_TRUE(renewed) << c.name;
        EXPECT_EQ(renewed->path, now) << c.name;
        // The first format has no room for a size, so finding one shows that the bookmark was
        // rewritten in the present format.
        EXPECT_TRUE(renewed->size) << c.name;
    }
    EXPECT_TRUE(system.unbalanced().isEmpty());
}
