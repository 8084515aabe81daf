// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// vesk-prn-info run as a program on crafted streams: what a stream declares never decides how
// much memory the reader takes, and a plate image that cannot be written is not left behind.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "output/stream/prn_writer.h"
#include "prn_info/prn_reader.h"

namespace prn = vesk::engine::prn;
namespace fs = std::filesystem;

namespace {

// Far above what the reader needs for a band of these streams (the sanitized program alone
// takes about 25 MB), far below what any of them declares.
constexpr long kMemoryBudgetKiB = 48 * 1024;
// Only the net under a reader that hangs, wide enough for a busy machine.
constexpr auto kTimeBudget = std::chrono::seconds(120);

struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "prn-info-test-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    int exitCode = -1;  // -1 when the program did not exit by itself
    bool overBudget = false;
    long peakKiB = 0;
    double seconds = 0;
    std::string out;
    std::string err;
};

// The program's resident memory now and at its peak, in KiB, from its own status.
std::pair<long, long> memoryKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::pair<long, long> kib{0, 0};
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            kib.first = std::strtol(line.c_str() + 6, nullptr, 10);
        } else if (line.starts_with("VmHWM:")) {
            kib.second = std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return kib;
}

// Runs the program, killed the moment its resident memory passes the budget or it runs out of
// time, so a reader that believes what a stream declares fails the test without taking the
// machine's memory. The peak is sampled from the program's own image once it has started: the
// kernel's figure for the child would count the test process it was forked from.
// `fileSizeLimit` caps every file the program writes.
Outcome runInfo(const fs::path& dir, std::vector<std::string> args, rlim_t fileSizeLimit = 0) {
    const fs::path outFile = dir / "stdout.txt";
    const fs::path errFile = dir / "stderr.txt";
    args.insert(args.begin(), VESK_PRN_INFO);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        if (fileSizeLimit != 0) {
            // The program's own setting, not one it inherits: a write past the limit fails
            // with EFBIG, as on a full disk, only if the program ignores the signal itself.
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The pipe closes with the exec.
    close(started[1]);
    char byte = 0;
    while (read(started[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(started[0]);
    Outcome run;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const auto [resident, peak] = memoryKiB(pid);
        run.peakKiB = std::max(run.peakKiB, peak);
        if (resident > kMemoryBudgetKiB || std::chrono::steady_clock::now() - start > kTimeBudget) {
            run.overBudget = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(outFile);
    run.err = readFile(errFile);
    return run;
}

class FileSink final : public prn::ByteSink {
public:
    explicit FileSink(const fs::path& file) : _out(file, std::ios::binary) {}
    void write(std::span<const std::uint8_t> bytes) override {
        _out.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::ofstream _out;
};

prn::Header header(int width, int height, int levels, std::vector<std::string> inks) {
    prn::Header h;
    h.job = "Job";
    h.printer = "Test printer";
    h.dpiX = 720;
    h.dpiY = 720;
    h.channels = inks;
    h.mapping = inks;
    h.pageWidthMM = width * 25.4 / 720;
    h.pageHeightMM = height * 25.4 / 720;
    h.widthDots = width;
    h.heightDots = height;
    h.plates = {prn::plateOfInk(inks.front()).value()};
    h.copies = 1;
    h.levels = levels;
    return h;
}

// A band of `rows` rows, all without ink but for `inked` (x0, x1, y, level) spans.
struct Span {
    int x0, x1, y, level;
};
prn::Writer::Band band(const prn::Header& h, int firstRow, int rows,
                       const std::vector<Span>& inked = {}) {
    const std::size_t rowBytes = prn::packedRowBytes(h.widthDots, h.levels);
    std::vector<std::uint8_t> packed(rowBytes * static_cast<std::size_t>(rows));
    std::vector<std::uint8_t> dots(static_cast<std::size_t>(h.widthDots));
    for (const Span& s : inked) {
        if (s.y < firstRow || s.y >= firstRow + rows) {
            continue;
        }
        std::fill(dots.begin(), dots.end(), 0);
        std::fill(dots.begin() + s.x0, dots.begin() + s.x1 + 1, s.level);
        prn::packRow(dots, h.levels,
                     std::span(packed).subspan((s.y - firstRow) * rowBytes, rowBytes));
    }
    return prn::Writer::compressBand(firstRow, rows, packed);
}

// A page whose plates' bands come one slot after the other, each in bands of `bandRows`.
void writeSlotAfterSlot(const fs::path& file, const prn::Header& h, int bandRows,
                        const std::vector<Span>& inked) {
    FileSink sink(file);
    prn::Writer writer(sink);
    writer.header(h);
    writer.beginPage(1);
    for (std::size_t slot = 0; slot < h.mapping.size(); ++slot) {
        const prn::Plate plate = prn::plateOfInk(h.mapping[slot]).value();
        for (int y = 0; y < h.heightDots; y += bandRows) {
            const int rows = std::min(bandRows, h.heightDots - y);
            writer.record(
                prn::Writer::bandRecord(plate, static_cast<int>(slot),
                                        band(h, y, rows, slot == 0 ? inked : std::vector<Span>{})));
        }
    }
    writer.endPage(1);
    writer.finish();
}

// 186 bytes found by fuzzing: "copies: 0", "page-dots: 0 2", then a page whose one band holds
// two rows of zero bytes.
void writeNoPagesWithEmptyRows(const fs::path& file) {
    const QByteArray bytes = QByteArray::fromBase64(
        "VkVTSy1QUk4gMQpqb2I6IGoKcHJpbnRlcjogcApyZXNvbHV0aW9uOiA3MjB4NzIwCmNoYW5uZWxzOiBLCm1hcHBp"
        "bmc6IEsKcGFnZS1tbTogMCAwCnBhZ2UtZG90czogMCAyCnBsYXRlczogY29sb3IKY29waWVzOiAwCmxldmVsczog"
        "MQplbmQKUEFHRQQAAAABAAAAQmn9hEJBTkQUAAAAAAAAAAAAAAACAAAAAAAAAAAAAAAWQ6A2");
    std::ofstream(file, std::ios::binary).write(bytes.constData(), bytes.size());
}

TEST(PrnInfoTest, MemoryStaysNearOneBandWhateverTheStreamDeclares) {
    TempDir dir;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
        std::vector<std::string> options;
        int exitCode;
        const char* shown;  // in the output, or in the error for a damaged stream
    };
    const Case cases[] = {
        {"a tiny file whose band declares 4 GB of rows",
         [](const fs::path& file) {
             const prn::Header h = header(1'000'000, 1'000'000, 255, {"K"});
             FileSink sink(file);
             prn::Writer writer(sink);
             writer.header(h);
             writer.beginPage(1);
             prn::Writer::Band huge = band(header(8, 1, 255, {"K"}), 0, 1);
             huge.rows = 4294;
             huge.rawLength = 4'294'000'000u;
             writer.record(prn::Writer::bandRecord(prn::Plate::color, 0, huge));
             writer.endPage(1);
             writer.finish();
         },
         {},
         1,
         "band"},
        {"a tiny file whose record declares 250 MB",
         [](const fs::path& file) {
             FileSink sink(file);
             prn::Writer writer(sink);
             writer.header(header(8, 8, 1, {"K"}));
             const std::uint8_t record[] = {'B', 'A', 'N', 'D', 0x80, 0xf0, 0xe6, 0x0e, 1, 2, 3};
             writer.record(record);
         },
         {},
         1,
         "the stream ends inside a record"},
        {"a valid stream whose one band holds 64 MB of rows",
         [](const fs::path& file) {
             const prn::Header h = header(8'000, 8'000, 255, {"K"});
             FileSink sink(file);
             prn::Writer writer(sink);
             writer.header(h);
             writer.beginPage(1);
             writer.record(prn::Writer::bandRecord(prn::Plate::color, 0,
                                                   band(h, 0, 8'000, {{100, 199, 7'000, 9}})));
             writer.endPage(1);
             writer.finish();
         },
         {},
         0,
         "K: 100 x 1 dots at 100, 7000"},
        // A header of no pages skips the page size check: its page's band of two rows of no
        // dots each passed the size check (0 = 2 x 0) and the reader took a row of nothing.
        {"a stream of no pages holding a page of empty rows",
         writeNoPagesWithEmptyRows,
         {},
         1,
         "more pages than its header says"},
        {"images of a stream of no pages holding a page of empty rows",
         writeNoPagesWithEmptyRows,
         {"--png", "images"},
         1,
         "more pages than its header says"},
        {"images of a plate whose slots come one after the other",
         [](const fs::path& file) {
             writeSlotAfterSlot(file, header(8'000, 6'000, 1, {"W1", "W2"}), 128,
                                {{10, 19, 5'990, 1}});
         },
         {"--png", "images"},
         0,
         "page 1 white: checksum "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path / "in.prn";
        c.write(file);
        std::vector<std::string> args = c.options;
        if (!args.empty()) {
            args[1] = (dir.path / args[1]).string();
        }
        args.push_back(file.string());
        const Outcome run = runInfo(dir.path, args);
        EXPECT_FALSE(run.overBudget) << "killed after " << run.seconds << " s";
        EXPECT_LT(run.peakKiB, kMemoryBudgetKiB);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE((run.exitCode == 0 ? run.out : run.err).find(c.shown), std::string::npos)
            << run.out << run.err;
        std::cout << "[ info     ] " << c.name << ": " << fs::file_size(file) << " bytes, peak "
                  << run.peakKiB / 1024 << " MB, " << run.seconds << " s\n";
    }
    // The image of the last case, drawn from rows that came far apart.
    QImageReader reader(QString::fromStdString((dir.path / "images/page-1-white.png").string()));
    reader.setAllocationLimit(0);
    const QImage white = reader.read();
    ASSERT_EQ(white.size(), QSize(8'000, 6'000)) << reader.errorString().toStdString();
    EXPECT_EQ(qGray(white.pixel(15, 5'990)), 255);
    EXPECT_EQ(qGray(white.pixel(15, 5'989)), 0);
    EXPECT_EQ(qGray(white.pixel(20, 5'990)), 0);
}

// Pages of noise in two colour slots, so an image cannot be squeezed under a small size; in
// bands of 128 rows, the slots taking turns as the engine writes them.
void writeNoise(const fs::path& file, int pages) {
    prn::Header h = header(256, 256, 3, {"C", "M"});
    h.copies = pages;
    FileSink sink(file);
    prn::Writer writer(sink);
    writer.header(h);
    std::vector<std::uint8_t> dots(256);
    std::vector<std::uint8_t> packed(prn::packedRowBytes(256, 3) * 128);
    std::uint32_t seed = 1;
    for (int page = 1; page <= pages; ++page) {
        writer.beginPage(page);
        for (int y = 0; y < 256; y += 128) {
            for (int slot = 0; slot < 2; ++slot) {
                for (int r = 0; r < 128; ++r) {
                    for (std::uint8_t& dot : dots) {
                        seed = seed * 1664525u + 1013904223u;
                        dot = static_cast<std::uint8_t>(seed >> 30);
                    }
                    prn::packRow(dots, 3, std::span(packed).subspan(r * 64, 64));
                }
                writer.record(prn::Writer::bandRecord(prn::Plate::color, slot,
                                                      prn::Writer::compressBand(y, 128, packed)));
            }
        }
        writer.endPage(page);
    }
    writer.finish();
}

TEST(PrnInfoTest, ARunThatFailsRemovesTheImagesItWroteAndSaysSo) {
    TempDir dir;
    const fs::path stream = dir.path / "in.prn";
    const fs::path images = dir.path / "images";
    const std::string first = (images / "page-1-color.png").string();
    const std::string second = (images / "page-2-color.png").string();

    // A full disk: the folder the run made goes with its image.
    writeNoise(stream, 1);
    Outcome run = runInfo(dir.path, {"--png", images.string(), stream.string()}, 16 * 1024);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("vesk-prn-info: cannot write " + first + ": File too large\n"),
              std::string::npos)
        << run.err;
    // The image never took its place: only the folder is removed.
    EXPECT_EQ(run.err.find("removed " + first), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("vesk-prn-info: removed " + images.string() + "\n"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(images));

    // A stream cut short in its second page: the first page's image, complete, goes, the
    // second's part never takes its place, and what the folder held before stays.
    writeNoise(stream, 2);
    fs::resize_file(stream, fs::file_size(stream) - 100);
    fs::create_directory(images);
    std::ofstream(images / "notes.txt") << "mine";
    run = runInfo(dir.path, {"--png", images.string(), stream.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("the stream ends"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("removed " + first), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("removed " + second), std::string::npos) << run.err;
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(images), {}),
              std::vector<fs::path>{images / "notes.txt"});
}

// The images' names are the program's own: what lies under one of them in the folder is replaced
// only when it is a regular file that may be written. A link planted there is not followed, a
// pipe is never opened, and each refusal says why.
TEST(PrnInfoTest, AnImageReplacesOnlyARegularFileInTheFolder) {
    TempDir dir;
    const fs::path stream = dir.path / "in.prn";
    writeNoise(stream, 1);
    const fs::path images = dir.path / "images";
    const fs::path image = images / "page-1-color.png";
    const fs::path outside = dir.path / "outside.txt";
    std::ofstream(outside) << "keep me";
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string reason;
    };
    const Case cases[] = {
        {"a link to a file outside", [&] { fs::create_symlink(outside, image); },
         "is not a regular file"},
        {"a pipe", [&] { ASSERT_EQ(mkfifo(image.c_str(), 0600), 0); }, "is not a regular file"},
        {"a link to a device", [&] { fs::create_symlink("/dev/null", image); },
         "is not a regular file"},
        {"a folder", [&] { fs::create_directory(image); }, "is not a regular file"},
        {"a read-only file",
         [&] {
             std::ofstream(image) << "mine";
             fs::permissions(image, fs::perms(0444));
         },
         "is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(images);
        fs::create_directory(images);
        c.plant();
        const fs::file_type planted = fs::symlink_status(image).type();
        const Outcome run = runInfo(dir.path, {"--png", images.string(), stream.string()});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(
            run.err.find("vesk-prn-info: cannot write " + image.string() + ": it " + c.reason),
            std::string::npos)
            << run.err;
        EXPECT_EQ(fs::symlink_status(image).type(), planted);
        EXPECT_TRUE(readFile(outside) == "keep me");
        EXPECT_EQ(std::distance(fs::directory_iterator(images), fs::directory_iterator()), 1);
    }
    // A regular file there is replaced.
    fs::remove_all(images);
    fs::create_directory(images);
    std::ofstream(image) << "an earlier image";
    const Outcome run = runInfo(dir.path, {"--png", images.string(), stream.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(QImage(QString::fromStdString(image.string())).isNull());
}

}  // namespace
