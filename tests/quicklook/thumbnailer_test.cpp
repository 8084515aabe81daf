// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QXmlStreamReader>

#include "project_file.h"

namespace {

using namespace vesk::quicklook::test;

constexpr QRgb red = 0xFFFF0000;

struct Finished {
    int exitCode = -1;
    QByteArray standardError;
    QByteArray standardOutput;
};

// Runs the thumbnailer as the desktop does: no display, and a platform that could not start.
Finished thumbnailer(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(environment);
    process.start(VESK_THUMBNAILER_PATH, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        return {};
    }
    return {process.exitCode(), process.readAllStandardError(), process.readAllStandardOutput()};
}

// The value of `key` in a desktop entry file (one group, as ours are).
std::string desktopValue(const QString& path, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return "(cannot read " + path.toStdString() + ")";
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(key + "=")) {
            return line.mid(key.size() + 1).toStdString();
        }
    }
    return {};
}

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

class ThumbnailerTest : public ::testing::Test {
protected:
    template <typename Contents>
    QString project(const std::string& name, const Contents& contents) {
        return pathText(_files.write(name, contents));
    }
    QString output(const std::string& name) const { return pathText(_files.pathOf(name)); }

    const Bytes _thumbnail = pngImage(1024, 512, red);
    const Bytes _preview = pngImage(300, 200);
    ProjectFiles _files;
};

TEST_F(ThumbnailerTest, WritesTheFittedBadgedThumbnail) {
    const QString input = project("poster.veskstudio", projectWithPreviews(_thumbnail, _preview));
    const Finished run = thumbnailer({"-s", "256", input, output("thumb.png")});
    ASSERT_EQ(run.exitCode, 0) << run.standardError.constData();

    const QImage image(output("thumb.png"), "PNG");
    ASSERT_EQ(image.size(), QSize(256, 128));
    EXPECT_EQ(image.pixel(5, 5), red);
    // The installed application icon covers part of the badge square (x 213.76, y 85.76, 38.4).
    int badged = 0;
    for (int y = 86; y < 124; ++y) {
        for (int x = 214; x < 252; ++x) {
            badged += image.pixel(x, y) != red;
        }
    }
    EXPECT_GT(badged, 38 * 38 / 2) << "no application icon in the badge square";
    EXPECT_EQ(image.pixel(254, 105), red);
}

TEST_F(ThumbnailerTest, PreviewIsTheStoredBytes) {
    const QString input = project("poster.veskstudio", projectWithPreviews(_thumbnail, _preview));
    const Finished run = thumbnailer({"--preview", input, output("preview.png")});
    ASSERT_EQ(run.exitCode, 0) << run.standardError.constData();
    QFile written(output("preview.png"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), _preview);
}

TEST_F(ThumbnailerTest, ExitCodesTellWhatWentWrong) {
    ZipImage flipped = projectWithPreviews(_thumbnail, _preview).build();
    const QString sound = project("sound.veskstudio", flipped);
    flipped.flip(flipped.layout.data[1] + 60);
    const QString flippedByte = project("flipped.veskstudio", flipped);
    const QString withoutThumbnail = project("bare.veskstudio", projectWithPreviews({}, _preview));
    const QString undecodable =
        project("header.veskstudio", projectWithPreviews(pngHeader(8, 8), pngHeader(8, 8)));
    const QString out = output("out.png");

    struct Use {
        const char* title;
        QStringList arguments;
        int exitCode;
    };
    const Use uses[] = {
        {"flipped byte in the stored PNG", {"-s", "256", flippedByte, out}, 10},
        {"no thumbnail", {"-s", "256", withoutThumbnail, out}, 11},
        {"thumbnail that does not decode", {"-s", "256", undecodable, out}, 12},
        {"preview that does not decode", {"--preview", undecodable, out}, 12},
        {"no such project", {"-s", "256", output("absent.veskstudio"), out}, 1},
        {"output folder missing", {"-s", "256", sound, output("no/such/folder/out.png")}, 1},
        {"no arguments", {}, 2},
        {"size 0", {"-s", "0", sound, out}, 2},
        {"size not a number", {"-s", "12px", sound, out}, 2},
        {"output missing", {"-s", "256", sound}, 2},
        {"unknown option", {"--thumbnail", sound, out}, 2},
    };
    for (const Use& use : uses) {
        SCOPED_TRACE(use.title);
        const Finished run = thumbnailer(use.arguments);
        EXPECT_EQ(run.exitCode, use.exitCode);
        EXPECT_FALSE(run.standardError.isEmpty()) << "no message on standard error";
        EXPECT_FALSE(QFile::exists(out)) << "an output was written";
    }
    const Finished help = thumbnailer({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.standardOutput.startsWith("usage: vesk-studio-thumbnailer -s SIZE"));
}

// A thumbnail that cannot be written fails, says why as the system gave it and leaves no file:
// here a file system with no room left (a small one in a mount namespace of the test's own).
TEST_F(ThumbnailerTest, AFullDiskIsNamedAsTheReason) {
    const QString input = project("poster.veskstudio", projectWithPreviews(_thumbnail, _preview));
    const QString folder = output("full");
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcess process;
    process.start("unshare",
                  {"-Urm", "sh", "-c",
                   "mount -t tmpfs -o size=4k tmpfs \"$1\" || exit 99; echo mounted; "
                   "head -c 1048576 /dev/zero > \"$1/filler\" 2>/dev/null; "
                   "\"$2\" -s 256 \"$3\" \"$1/out.png\"; code=$?; "
                   "if [ -e \"$1/out.png\" ]; then echo \"an output was left\" >&2; fi; exit $code",
                   "sh", folder, VESK_THUMBNAILER_PATH, input});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        !process.readAllStandardOutput().startsWith("mounted")) {
        GTEST_SKIP() << "needs a file system of its own: "
                     << process.readAllStandardError().toStdString();
    }
    const QString why = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 1) << why.toStdString();
    EXPECT_TRUE(why.contains("No space left on device")) << why.toStdString();
    EXPECT_FALSE(why.contains("an output was left")) << why.toStdString();
}

// The desktop finds the thumbnailer through three files that must agree with each other and with
// the command line the thumbnailer accepts.
TEST_F(ThumbnailerTest, DesktopEntriesAgreeWithTheThumbnailer) {
    const QString packaging = VESK_PACKAGING_DIR;
    QFile mimeFile(packaging + "/vesk-studio.xml");
    ASSERT_TRUE(mimeFile.open(QIODevice::ReadOnly));
    QString mimeType;
    QStringList globs;
    QXmlStreamReader xml(&mimeFile);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == u"mime-type") {
            mimeType = xml.attributes().value("type").toString() + ";";
        } else if (xml.name() == u"glob") {
            globs << xml.attributes().value("pattern").toString();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(mimeType.toStdString(), "application/x-vesk-studio-project;");
    EXPECT_EQ(globs.join(' ').toStdString(), "*.veskstudio");

    const QString entry = packaging + "/vesk-studio.thumbnailer";
    const QString desktop = packaging + "/vesk-studio.desktop";
    EXPECT_EQ(desktopValue(entry, "MimeType"), mimeType.toStdString());
    EXPECT_EQ(desktopValue(desktop, "MimeType"), mimeType.toStdString());
    EXPECT_EQ(desktopValue(desktop, "Icon"), "vesk-studio");

    // The Exec line with the desktop's fields filled in, as a thumbnail manager would run it.
    QStringList exec = QString::fromStdString(desktopValue(entry, "Exec")).split(' ');
    ASSERT_FALSE(exec.isEmpty());
    EXPECT_EQ(exec.takeFirst(), "vesk-studio-thumbnailer");
    const QString input = project("poster.veskstudio", projectWithPreviews(_thumbnail, _preview));
    exec.replaceInStrings("%s", "128")
        .replaceInStrings("%i", input)
        .replaceInStrings("%o", output("entry.png"));
    const Finished run = thumbnailer(exec);
    ASSERT_EQ(run.exitCode, 0) << run.standardError.constData();
    EXPECT_EQ(QImage(output("entry.png"), "PNG").size(), QSize(128, 64));
}

}  // namespace
