// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The release self-check as a release pipeline runs it: the built executable, no display, the
// engine's knobs in its environment, and the report read back from what it wrote.
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The constants are initialized from top to bottom, so this one must stay above kExecutable, which
// is built from it.
const QString kBuildRoot = QStringLiteral(VESK_BUILD_ROOT);
const QString kExecutable = kBuildRoot + "/bin/vesk-studio";
const QByteArray kPrefix = "VESK_RELEASE_ABI_REPORT=";
// The order counts, because the tests compare it with keysInOrder. Each report starts with these
// keys, failed ones too; what follows shows how far the check got, and the last key is
// "filePreflight" or "error".
const QStringList kIdentityKeys = {"schemaVersion", "ok",          "expectedAbi",
                                   "version",       "environment", "distributionChannel",
                                   "buildId",       "buildMode"};
const QStringList kRuntimeKeys = {"nativeAbi", "architecture", "resourceRoot", "runtimeReadiness"};

// The exit code stays -1 when the program timed out or crashed, which matches none of the codes
// the tests expect.
struct Finished {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The keys of a compact JSON object as written, in their order.
QStringList keysInOrder(const QByteArray& json) {
    // QJsonObject sorts its keys, so it can only tell which names exist; their order has to come
    // from the text.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    static const QRegularExpression key(QStringLiteral("[{,]\"([A-Za-z]+)\":"));
    QStringList keys;
    for (auto it = key.globalMatch(QString::fromUtf8(json)); it.hasNext();) {
        const QString name = it.next().captured(1);
        // Drops names that are not keys of the outer object, and counts a name once even if it is
        // matched again.
        if (object.contains(name) && !keys.contains(name)) {
            keys << name;
        }
    }
    return keys;
}

class ReleaseSelfCheckTest : public testing::Test {
protected:
    // Without a display, and with a platform plug-in that could not start if anything asked for
    // one; the temporary folder is ours, so what the check leaves there shows.
    Finished run(const QStringList& arguments, const QList<std::pair<QString, QString>>& knobs = {},
                 const QString& executable = kExecutable, const QString& standardOutputFile = {},
                 const std::function<void()>& inChild = {}) {
        QProcess process;
        if (inChild) {
            // The modifier runs in the child between fork and exec, so what it changes there does
            // not touch the test process.
            process.setChildProcessModifier(inChild);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("TMPDIR", temporary.path());
        // Added last, so a knob can also override one of the values set above.
        for (const auto& [name, value] : knobs) {
            environment.insert(name, value);
        }
        process.setProcessEnvironment(environment);
        // A folder apart from TMPDIR, so a file written to a relative path shows up here and is
        // not taken for a leftover of the check.
        process.setWorkingDirectory(work.path());
        if (!standardOutputFile.isEmpty()) {
            // The output then goes to that file, and the out field of the result stays empty.
            process.setStandardOutputFile(standardOutputFile);
        }
        process.start(executable, arguments);
        // A run that does not end within 60 seconds, or that a signal ends, gives the empty result
        // with exit code -1. The second wait reaps the killed child before the process object goes
        // away.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        return {process.exitCode(), process.readAllStandardOutput(),
                process.readAllStandardError()};
    }

    // The report of a run with the target "-": one prefixed line and nothing else.
    QByteArray reportLine(const Finished& result) {
        // Prefix, final newline and a newline count of one together prove that nothing else was
        // printed. For example, a stray log line before the report fails the first check and the
        // count. Only the JSON between prefix and newline is returned.
        EXPECT_TRUE(result.out.startsWith(kPrefix)) << result.out.toStdString();
        EXPECT_TRUE(result.out.endsWith('\n'));
        EXPECT_EQ(result.out.count('\n'), 1);
        return result.out.mid(kPrefix.size()).chopped(1);
    }

    // TMPDIR belongs to the fixture, so any entry in it was left by the program. Tests that run it
    // several times call this after each run, so that a leftover is reported with its case.
    void expectCleanedUp() {
        EXPECT_EQ(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList());
    }

    QTemporaryDir temporary;
    QTemporaryDir work;
};

TEST_F(ReleaseSelfCheckTest, AWorkingReleasePassesWithTheReportInItsOrder) {
    const Finished result = run({"--verify-release-abi=-"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QByteArray json = reportLine(result);
    // The exact text stops before the value of "environment"; the keys after it are checked by
    // order.
    EXPECT_TRUE(json.startsWith(
        R"({"schemaVersion":1,"ok":true,"expectedAbi":34,"version":"26.10.2","environment":)"))
        << json.toStdString();
    EXPECT_EQ(keysInOrder(json), kIdentityKeys + kRuntimeKeys + QStringList{"filePreflight"});
    const QJsonObject report = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(report["nativeAbi"].toInt(), 34);
    EXPECT_EQ(report["architecture"].toString(), "x86_64");
    EXPECT_EQ(report["resourceRoot"].toString(), kBuildRoot + "/config");
    EXPECT_EQ(report["runtimeReadiness"].toInt(), 3);
    // A refusal is the passing answer here: the check runs without any printer preset, so the
    // engine must decline to write a print file.
    EXPECT_EQ(report["filePreflight"].toString(), "A printer preset must be selected.");
    EXPECT_EQ(report["buildMode"].toString(), "release");
    expectCleanedUp();
}

TEST_F(ReleaseSelfCheckTest, EachEngineFaultFailsWithItsCause) {
    struct Case {
        const char* knob;
        const char* value;
        QStringList keys;
        QString error;
    };
    // The keys show where each fault stops the check. A wrong ABI version or struct size leaves
    // only "nativeAbi" after the identity keys, while a degraded engine has been through all four
    // runtime keys. For index 12 the engine reports 481 where the application has 480.
    const QList<Case> cases = {
        {"VESK_ENGINE_ABI_VERSION",
         "33",
         {"nativeAbi"},
         "Unsupported operation: Vesk Studio native ABI 33 is incompatible; expected ABI 34."},
        {"VESK_ENGINE_MISREPORT_STRUCT_SIZE",
         "12",
         {"nativeAbi"},
         "Bad state: Native FFI struct layout mismatch at index 12: app=480, native=481."},
        {"VESK_ENGINE_READINESS", "degraded", kRuntimeKeys,
         "Bad state: Driver catalogue could not be loaded."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        const Finished result = run({"--verify-release-abi=-"}, {{c.knob, c.value}});
        EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
        const QByteArray json = reportLine(result);
        EXPECT_EQ(keysInOrder(json), kIdentityKeys + c.keys + QStringList{"error"});
        const QJsonObject report = QJsonDocument::fromJson(json).object();
        EXPECT_FALSE(report["ok"].toBool());
        EXPECT_EQ(report["error"].toString(), c.error);
        expectCleanedUp();
    }
}

TEST_F(ReleaseSelfCheckTest, AMissingLibraryIsNamedWithTheLoadersWords) {
    // An install tree with the application library but no engine: nothing else may stand in.
    QTemporaryDir tree;
    ASSERT_TRUE(QDir(tree.path()).mkpath("bin") && QDir(tree.path()).mkpath("lib"));
    // The executable is copied and not linked, so that its own path lies in this tree and the
    // engine is looked for in the tree's lib folder. The two libraries it needs to start can be
    // links.
    ASSERT_TRUE(QFile::copy(kExecutable, tree.path() + "/bin/vesk-studio"));
    for (const char* library : {"libvesk_studio_app.so", "libvesk_channel.so"}) {
        ASSERT_TRUE(QFile::link(kBuildRoot + "/lib/" + library, tree.path() + "/lib/" + library));
    }

    const Finished result = run({"--verify-release-abi=-"}, {}, tree.path() + "/bin/vesk-studio");

    EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
    const QByteArray json = reportLine(result);
    // Loading comes before any question to the engine, so not even "nativeAbi" may appear.
    EXPECT_EQ(keysInOrder(json), kIdentityKeys + QStringList{"error"});
    const QString error = QJsonDocument::fromJson(json).object()["error"].toString();
    // Only the start is compared; the loader may add its own words after it.
    EXPECT_TRUE(error.startsWith("Bad state: Native library preflight failed: " + tree.path() +
                                 "/lib/libvesk_rip_ffi.so: cannot open shared object file"))
        << error.toStdString();
    expectCleanedUp();
}

TEST_F(ReleaseSelfCheckTest, AFileTargetGetsTheJsonAloneReplacingWhatWasThere) {
    const QString target = work.path() + "/report.json";
    QFile stale(target);
    // Filler that shows whether the file is emptied first: if a shorter report were just written
    // over it, the file would still end in x and not in a brace.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly) && stale.write(QByteArray(4096, 'x')) == 4096);
    stale.close();

    const Finished result = run({"--verify-release-abi=" + target});

    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    // A file gets neither the prefix nor the final newline that standard output has.
    EXPECT_TRUE(json.startsWith(R"({"schemaVersion":1,"ok":true,)")) << json.toStdString();
    EXPECT_TRUE(json.endsWith("}"));
}

TEST_F(ReleaseSelfCheckTest, WrongUseOfTheOptionExits64WritingNothing) {
    // No value, an empty value, a relative path, the option given twice, and a longer name that
    // merely begins like the option.
    const QList<QStringList> cases = {
        {"--verify-release-abi"},
        {"--verify-release-abi="},
        {"--verify-release-abi=report.json"},
        {"--verify-release-abi=-", "--verify-release-abi=-"},
        {"--verify-release-abi-now=-"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Finished result = run(arguments);
        // 64 is EX_USAGE of sysexits.h; the 74 of the next test is EX_IOERR.
        EXPECT_EQ(result.exitCode, 64);
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        // The relative path of the third case would end up in the working folder.
        EXPECT_FALSE(QFile::exists(work.path() + "/report.json"));
    }
}

// The operator learns where the report could not go and why, on standard error.
TEST_F(ReleaseSelfCheckTest, AReportThatCannotBeWrittenExits74SayingWhereAndWhy) {
    struct Case {
        const char* what;
        QString target;
        QString standardOutputFile;
        QString named;
        QString reason;
    };
    const QString missing = work.path() + "/missing/report.json";
    // The named text is what the message must call the target, so "-" appears as "standard
    // output". Writing to /dev/full fails with "No space left on device" each time.
    const QList<Case> cases = {
        {"folder missing", missing, {}, missing, "No such file or directory"},
        {"target is a folder", work.path(), {}, work.path(), "directory"},
        {"standard output full", "-", "/dev/full", "standard output", "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Finished result =
            run({"--verify-release-abi=" + c.target}, {}, kExecutable, c.standardOutputFile);
        EXPECT_EQ(result.exitCode, 74) << result.err.toStdString();
        const QString err = QString::fromLocal8Bit(result.err);
        EXPECT_TRUE(err.contains("could not write the report to " + c.named + ": "))
            << err.toStdString();
        // The reason is matched without regard to case and only in part, since its wording comes
        // from the system.
        EXPECT_TRUE(err.contains(c.reason, Qt::CaseInsensitive)) << err.toStdString();
        expectCleanedUp();
    }
    // A file-size limit (a full disc's stand-in) fails the write, to standard output or to a
    // file, where it may cut the report short after its first bytes; the program's own setting,
    // not one it inherits, keeps the limit's signal from ending the program first.
    const QString report = work.path() + "/report.json";
    // The limit applies to regular files and not to pipes, so standard output is sent to out.txt
    // in both rounds.
    for (const auto& [target, named] :
         {std::pair{QStringLiteral("-"), QStringLiteral("standard output")},
          std::pair{report, report}}) {
        SCOPED_TRACE(named.toStdString());
        const Finished limited =
            run({"--verify-release-abi=" + target}, {}, kExecutable, work.path() + "/out.txt", [] {
                // An ignored signal stays ignored across exec, so a test run that ignores SIGXFSZ
                // would pass that on and hide whether the program does so itself. The default
                // action, which ends the process, is put back first.
                std::signal(SIGXFSZ, SIG_DFL);
                // The soft limit of 100 bytes is shorter than the identity keys with their values,
                // so the report can never fit.
                const rlimit limit{100, RLIM_INFINITY};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        // A program ended by the signal would give -1 here, because run() accepts only a normal
        // exit.
        EXPECT_EQ(limited.exitCode, 74) << limited.err.toStdString();
        EXPECT_TRUE(QString::fromLocal8Bit(limited.err)
                        .contains("could not write the report to " + named + ": "))
            << limited.err.toStdString();
        // Up to 100 bytes may have reached the file before the write failed, so the program has to
        // remove it again.
        EXPECT_FALSE(QFile::exists(report)) << "a report cut short stands for a whole one";
    }
}

}  // namespace
