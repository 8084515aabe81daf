// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "project_file.h"
#include "quicklook/image/thumbnail_geometry.h"

namespace {

using namespace vesk::quicklook::test;

constexpr QRgb red = 0xFFFF0000;

struct Finished {
    int exitCode = -1;
    QByteArray standardError;
    QByteArray standardOutput;
};

// Runs the thumbnailer as the desktop does: no display, and a platform that could not start;
// the user's cache folder is one of the test run's own unless given.
Finished thumbnailer(const QStringList& arguments, const QString& program = VESK_THUMBNAILER_PATH,
                     const QString& cacheHome = {}) {
    static const QTemporaryDir runCache;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("XDG_CACHE_HOME", cacheHome.isEmpty() ? runCache.path() : cacheHome);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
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

// Within one step in every channel.
bool near(QColor actual, QColor expected) {
    return std::abs(actual.red() - expected.red()) <= 1 &&
           std::abs(actual.green() - expected.green()) <= 1 &&
           std::abs(actual.blue() - expected.blue()) <= 1 &&
           std::abs(actual.alpha() - expected.alpha()) <= 1;
}

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

Bytes encoded(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(png.begin(), png.end());
}

// Stripes one pixel wide over a gradient, and a disc: shrinking must average, not sample.
Bytes detailedPng(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(0x1A, 0x73, 0xE8));
    gradient.setColorAt(1, QColor(0xF0, 0x40, 0x10));
    painter.fillRect(image.rect(), gradient);
    for (int x = 0; x < width / 2; x += 2) {
        painter.fillRect(x, height / 2, 1, height / 2, Qt::white);
    }
    painter.setBrush(QColor(20, 200, 90));
    painter.drawEllipse(QRect(width / 2, height / 6, width / 3, height / 2));
    painter.end();
    return encoded(image);
}

// Pixels that do not compress: a PNG of about a megabyte.
Bytes noisyPng(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = 0xFF000000u | state >> 8;
        }
    }
    return encoded(image);
}

// Scales with area averaging to the pixels the rectangle covers on the device.
void drawImageInto(QPainter& painter, const QImage& image, const QRectF& target) {
    const QRectF onDevice = painter.transform().mapRect(target);
    const QSize pixels(std::max(1, qRound(onDevice.width())),
                       std::max(1, qRound(onDevice.height())));
    painter.drawImage(target,
                      image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// The thumbnail as the toolkit draws it, at whole pixels as the desktop gets it: the stored
// image fitted into `size` and smoothly scaled, the icon in the badge square.
QImage toolkitThumbnail(const Bytes& stored, int size, const QImage& icon) {
    const QImage decoded = QImage::fromData(stored.data(), int(stored.size()), "PNG");
    const vesk::quicklook::SizeF fitted = vesk::quicklook::fittedThumbnailSize(
        {double(decoded.width()), double(decoded.height())}, {double(size), double(size)});
    QImage image(std::max(1, qRound(fitted.width)), std::max(1, qRound(fitted.height)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(image.width() / fitted.width, image.height() / fitted.height);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawImageInto(painter, decoded, QRectF(0, 0, fitted.width, fitted.height));
    const vesk::quicklook::RectF badge = vesk::quicklook::thumbnailBadgeRect(fitted);
    drawImageInto(painter, icon, QRectF(badge.x, badge.y, badge.width, badge.height));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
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
    const Bytes _noisyPreview = noisyPng(700, 500);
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

    // Deflated at the fastest level (the zlib header of the first IDAT): the file is a cache
    // entry, made often and read once.
    QFile written(output("thumb.png"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    const qsizetype idat = bytes.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    EXPECT_EQ(static_cast<unsigned char>(bytes.at(idat + 5)) >> 6, 0) << "compression level";
}

// The icon scaled for the badge is kept in the user's cache folder between runs, for the icon as
// it is installed: a changed icon or a damaged entry is made anew.
TEST_F(ThumbnailerTest, TheBadgeIsKeptBetweenRunsForTheInstalledIcon) {
    // A prefix of the test's own, whose icon can change.
    const QString prefix = output("prefix");
    const QString icon = prefix + "/share/icons/hicolor/512x512/apps/vesk-studio.png";
    const QString program = prefix + "/bin/vesk-studio-thumbnailer";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(icon).path()) && QDir().mkpath(prefix + "/bin"));
    ASSERT_TRUE(QFile::copy(VESK_THUMBNAILER_PATH, program) &&
                QFile::setPermissions(program, QFile::permissions(VESK_THUMBNAILER_PATH)));
    const auto install = [&](int side, QRgb color) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(color);
        QFile::remove(icon);
        return image.save(icon, "PNG");
    };
    const QString cache = output("cache");
    const QString input = project("poster.veskstudio", projectWithPreviews(_thumbnail, _preview));
    // The middle of the 38 px badge on a 256 × 128 thumbnail.
    const auto badge = [&] {
        const Finished run = thumbnailer({"-s", "256", input, output("thumb.png")}, program, cache);
        EXPECT_EQ(run.exitCode, 0) << run.standardError.constData();
        return QColor(QImage(output("thumb.png"), "PNG").pixel(232, 105));
    };
    const auto entries = [&] {
        return QDir(cache + "/Vesk Studio/thumbnailer").entryInfoList(QDir::Files);
    };
    // The entry ends with the badge's pixels, premultiplied RGBA.
    const auto overwritePixels = [&](const QString& path, QByteArray rgba) {
        QFile entry(path);
        if (!entry.open(QIODevice::ReadWrite) || !entry.seek(entry.size() - 38 * 38 * 4)) {
            return false;
        }
        return entry.write(rgba.repeated(38 * 38)) == 38 * 38 * 4;
    };

    ASSERT_TRUE(install(512, qRgb(0, 0, 255)));
    EXPECT_TRUE(near(badge(), Qt::blue));
    ASSERT_EQ(entries().size(), 1);
    // What the entry holds is what the next run draws: it decoded no icon.
    ASSERT_TRUE(overwritePixels(entries().first().filePath(), QByteArray("\x00\xff\x00\xff", 4)));
    EXPECT_TRUE(near(badge(), Qt::green));

    struct Change {
        const char* what;
        std::function<bool()> apply;
    };
    const Change changes[] = {
        {"another icon", [&] { return install(256, qRgb(255, 255, 0)); }},
        {"a cut entry", [&] { return QFile::resize(entries().first().filePath(), 10); }},
        {"no entry", [&] { return QFile::remove(entries().first().filePath()); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        ASSERT_TRUE(change.apply());
        EXPECT_TRUE(near(badge(), Qt::yellow));
        EXPECT_EQ(entries().size(), 1);
    }
}

// The providers draw without the toolkit; what the thumbnailer writes must stay what the
// toolkit's smooth scaling and painting draw.
TEST_F(ThumbnailerTest, DrawsWhatTheToolkitDraws) {
    const QString iconPath = QFileInfo(VESK_THUMBNAILER_PATH)
                                 .dir()
                                 .filePath("../share/icons/hicolor/512x512/apps/vesk-studio.png");
    const QImage icon(iconPath, "PNG");
    ASSERT_FALSE(icon.isNull()) << iconPath.toStdString();
    const Bytes stored = detailedPng(600, 333);
    const QString input = project("detailed.veskstudio", projectWithPreviews(stored, _preview));

    for (const int size : {256, 97, 1000}) {
        SCOPED_TRACE(size);
        const Finished run = thumbnailer({"-s", QString::number(size), input, output("thumb.png")});
        ASSERT_EQ(run.exitCode, 0) << run.standardError.constData();
        const QImage drawn =
            QImage(output("thumb.png"), "PNG").convertToFormat(QImage::Format_ARGB32);
        const QImage expected = toolkitThumbnail(stored, size, icon);
        ASSERT_EQ(drawn.size(), expected.size());

        // A grid over the whole thumbnail, and points inside the badge, away from its edges
        // (where the two rasterisers may disagree by a pixel).
        const vesk::quicklook::RectF square = vesk::quicklook::thumbnailBadgeRect(
            vesk::quicklook::fittedThumbnailSize({600, 333}, {double(size), double(size)}));
        const QRectF badge(square.x, square.y, square.width, square.height);
        QList<QPoint> points;
        for (int gy = 0; gy < 9; ++gy) {
            for (int gx = 0; gx < 13; ++gx) {
                points << QPoint(gx * (drawn.width() - 1) / 12, gy * (drawn.height() - 1) / 8);
            }
        }
        for (const double fraction : {0.3, 0.5, 0.7}) {
            points << QPoint(int(badge.x() + fraction * badge.width()),
                             int(badge.y() + fraction * badge.height()));
        }
        int worst = 0;
        for (const QPoint& point : points) {
            const QRectF near(point.x() - 1.5, point.y() - 1.5, 4, 4);
            if (near.intersects(badge) && !badge.adjusted(2, 2, -2, -2).contains(near)) {
                continue;
            }
            const QRgb a = drawn.pixel(point);
            const QRgb b = expected.pixel(point);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
        EXPECT_LE(worst, 6);
    }
}

TEST_F(ThumbnailerTest, PreviewIsTheStoredBytes) {
    // The large one is passed on in several pieces.
    for (const Bytes& stored : {_preview, _noisyPreview}) {
        SCOPED_TRACE(stored.size());
        const QString input = project("poster.veskstudio", projectWithPreviews(_thumbnail, stored));
        const Finished run = thumbnailer({"--preview", input, output("preview.png")});
        ASSERT_EQ(run.exitCode, 0) << run.standardError.constData();
        QFile written(output("preview.png"));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), stored);
    }
}

TEST_F(ThumbnailerTest, ExitCodesTellWhatWentWrong) {
    ZipImage flipped = projectWithPreviews(_thumbnail, _preview).build();
    const QString sound = project("sound.veskstudio", flipped);
    flipped.flip(flipped.layout.data[1] + 60);
    const QString flippedByte = project("flipped.veskstudio", flipped);
    // The last byte of a preview read in several pieces, so that it is found after much of it
    // was written out.
    ZipImage lateFlip = projectWithPreviews(_thumbnail, _noisyPreview).build();
    lateFlip.flip(lateFlip.layout.data[2] + _noisyPreview.size() - 1);
    const QString flippedLate = project("late.veskstudio", lateFlip);
    const QString withoutPreview =
        project("nopreview.veskstudio", projectWithPreviews(_thumbnail, {}));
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
        {"flipped last byte of a large preview", {"--preview", flippedLate, out}, 10},
        {"no preview", {"--preview", withoutPreview, out}, 11},
        {"preview into a missing folder",
         {"--preview", sound, output("no/such/folder/out.png")},
         1},
        {"flipped preview into a missing folder",
         {"--preview", flippedLate, output("no/such/folder/out.png")},
         10},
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
        EXPECT_EQ(QDir(QFileInfo(out).path()).entryList({"out.png*"}).join(' ').toStdString(), "")
            << "a temporary file was left";
    }
    const Finished help = thumbnailer({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.standardOutput.startsWith("usage: vesk-studio-thumbnailer -s SIZE"));
}

// A thumbnail that cannot be written fails, says why as the system gave it and leaves no file:
// here a file system with no room left (a small one in a mount namespace of the test's own).
TEST_F(ThumbnailerTest, AFullDiskIsNamedAsTheReason) {
    const QString input =
        project("poster.veskstudio", projectWithPreviews(_thumbnail, _noisyPreview));
    const QString folder = output("full");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* command : {"-s 256", "--preview"}) {
        SCOPED_TRACE(command);
        QProcess process;
        process.start(
            "unshare",
            {"-Urm", "sh", "-c",
             "mount -t tmpfs -o size=4k tmpfs \"$1\" || exit 99; echo mounted; "
             "head -c 1048576 /dev/zero > \"$1/filler\" 2>/dev/null; "
             "\"$2\" $4 \"$3\" \"$1/out.png\"; code=$?; "
             "for f in \"$1\"/out.png*; do [ -e \"$f\" ] && echo \"an output was left\" >&2; "
             "done; exit $code",
             "sh", folder, VESK_THUMBNAILER_PATH, input, command});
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
}

// OUTPUT is replaced only when it is a regular file that may be written, through a link too (the
// link stays); anything else is refused with why and left as it was, and a pipe is never opened.
TEST_F(ThumbnailerTest, OnlyARegularFileIsReplaced) {
    namespace fs = std::filesystem;
    const QString input = project("poster.veskstudio", projectWithPreviews(_thumbnail, _preview));
    const fs::path folder = _files.pathOf("targets");
    fs::create_directories(folder / "folder.png");
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", folder / "device.png");
    fs::create_symlink(folder / "pipe.png", folder / "link-to-pipe.png");
    std::ofstream(folder / "read-only.png") << "mine";
    fs::permissions(folder / "read-only.png", fs::perms(0444));
    std::ofstream(folder / "real.png") << "an earlier thumbnail";
    fs::create_symlink(folder / "real.png", folder / "link.png");
    const auto kinds = [&] {
        std::set<std::string> listed;
        for (const auto& entry : fs::directory_iterator(folder)) {
            listed.insert(entry.path().filename().string() + ":" +
                          std::to_string(int(fs::symlink_status(entry.path()).type())));
        }
        return listed;
    };
    const std::set<std::string> before = kinds();
    for (const QStringList& command : {QStringList{"-s", "64"}, QStringList{"--preview"}}) {
        for (const char* name :
             {"folder.png", "pipe.png", "device.png", "link-to-pipe.png", "read-only.png"}) {
            SCOPED_TRACE(command.join(' ').toStdString() + " " + name);
            const Finished run = thumbnailer(command + QStringList{input, pathText(folder / name)});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.standardError.contains(QByteArray(name) + ": ") &&
                        (run.standardError.contains("is not a regular file") ||
                         run.standardError.contains("is read-only")))
                << run.standardError.constData();
            EXPECT_EQ(kinds(), before);
        }
        SCOPED_TRACE(command.join(' ').toStdString() + " link.png");
        const Finished run =
            thumbnailer(command + QStringList{input, pathText(folder / "link.png")});
        EXPECT_EQ(run.exitCode, 0) << run.standardError.constData();
        EXPECT_EQ(kinds(), before);
        EXPECT_FALSE(QImage(pathText(folder / "real.png")).isNull());
        fs::remove(folder / "real.png");
        std::ofstream(folder / "real.png") << "an earlier thumbnail";
    }
    std::ifstream readOnly(folder / "read-only.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(readOnly), {}), "mine");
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
