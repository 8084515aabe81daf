// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// A saved project's project.toml edited in place, as a file from elsewhere would have it.
#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <zip.h>

#include <QString>

namespace vesk::test {

// Replaces project.toml inside a saved project with an edited copy.
inline void editManifest(const QString& file, const std::function<std::string(std::string)>& edit) {
    int error = 0;
    zip_t* zip = zip_open(file.toUtf8().constData(), 0, &error);
    ASSERT_NE(zip, nullptr);
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(zip, "project.toml", 0, &stat), 0);
    std::string manifest(stat.size, '\0');
    zip_file_t* entry = zip_fopen(zip, "project.toml", 0);
    zip_fread(entry, manifest.data(), manifest.size());
    zip_fclose(entry);
    const std::string edited = edit(manifest);
    zip_file_add(zip, "project.toml", zip_source_buffer(zip, edited.data(), edited.size(), 0),
                 ZIP_FL_OVERWRITE);
    ASSERT_EQ(zip_close(zip), 0);
}

// The text with its first `from` replaced by `to`.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

}  // namespace vesk::test
