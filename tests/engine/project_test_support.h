// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// Folders, artwork files and waits shared by the project store's tests.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include "project/project_store.h"
#include "synthetic_files.h"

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

inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Holds an import's load before its work until released, so that what a test does meanwhile
// happens before the load's work however busy the machine is. A load cancelled meanwhile goes
// on at once (a store destroyed mid-load), which is looked at every few milliseconds.
class LoadGate {
public:
    LoadGate() = default;
    LoadGate(const LoadGate&) = delete;
    LoadGate& operator=(const LoadGate&) = delete;

    void release() {
        {
            std::lock_guard lock(_mutex);
            _released = true;
        }
        _opened.notify_all();
    }
    // For ProjectStoreOptions::holdLoad.
    std::function<void(const std::atomic<bool>&)> hold() {
        return [this](const std::atomic<bool>& cancelled) {
            std::unique_lock lock(_mutex);
            while (!_opened.wait_for(lock, std::chrono::milliseconds(5),
                                     [&] { return _released || cancelled.load(); })) {
            }
        };
    }

private:
    std::mutex _mutex;
    std::condition_variable _opened;
    bool _released = false;
};

// Polls the store's document load on the real clock until it ends. The limit is only a net under
// a load that never ends: a sanitized decode on a busy machine can take a minute.
inline std::optional<std::string> finishLoad(engine::ProjectStore& store,
                                             int milliseconds = 300000) {
    std::optional<std::string> result;
    const bool ended = QTest::qWaitFor(
        [&] { return (result = store.pollDocumentLoad()).has_value(); }, milliseconds);
    return ended ? result : std::nullopt;
}

}  // namespace vesk::test
