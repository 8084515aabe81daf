// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// Folders, artwork files and waits shared by the project store's tests.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include "project/project_store.h"

namespace vesk::test {

struct ProjectRoots {
    QTemporaryDir temporary;
    std::filesystem::path base{temporary.path().toStdString()};
    std::filesystem::path user = base / "user";
    std::filesystem::path cache = base / "cache";
    std::filesystem::path files = base / "files";

    ProjectRoots() {
        std::filesystem::create_directories(user);
        std::filesystem::create_directories(cache);
        std::filesystem::create_directories(files);
    }

    // The path, with links resolved, lies below the cache root.
    bool insideCache(const std::filesystem::path& path) const {
        const auto relative = std::filesystem::weakly_canonical(path).lexically_relative(
            std::filesystem::weakly_canonical(cache));
        return !relative.empty() && *relative.begin() != "..";
    }

    // Every regular file below the base folder that lies outside the cache root.
    std::vector<std::filesystem::path> filesOutsideCache() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
            if (entry.is_regular_file() && !insideCache(entry.path())) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
};

// An image file of the given size in a format Qt writes ("PNG" or "JPG").
inline std::filesystem::path writeImage(const std::filesystem::path& file, int width, int height,
                                        const char* format = "PNG", QColor colour = Qt::red) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    image.save(QString::fromStdString(file.string()), format);
    return file;
}

inline void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A minimal PDF with one filled rectangle on each of `pages` pages of 200 × 100 pt.
inline std::filesystem::path writePdf(const std::filesystem::path& file, int pages) {
    std::vector<std::string> objects;
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    }
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                      " >>");
    for (int i = 0; i < pages; ++i) {
        const std::string content = "0 0 1 rg 10 10 " + std::to_string(50 + 10 * i) + " 50 re f";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " +
                          std::to_string(4 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                          content + "\nendstream");
    }
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        out += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    writeText(file, out);
    return file;
}

// Polls the store's document load on the real clock until it ends.
inline std::optional<std::string> finishLoad(engine::ProjectStore& store,
                                             int milliseconds = 30000) {
    std::optional<std::string> result;
    const bool ended = QTest::qWaitFor(
        [&] { return (result = store.pollDocumentLoad()).has_value(); }, milliseconds);
    return ended ? result : std::nullopt;
}

}  // namespace vesk::test
