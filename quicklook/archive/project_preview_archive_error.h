// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <system_error>

namespace vesk::quicklook {

// Why a preview could not be read from a project file. The numeric value is the error code the
// desktop sees; failures of the file system itself keep the system's own category and code.
enum class ProjectPreviewArchiveError {
    invalidArchive = 0,
    missingPreview = 1,
    invalidPreview = 2,
};

const std::error_category& projectPreviewArchiveCategory() noexcept;

inline std::error_code make_error_code(ProjectPreviewArchiveError error) noexcept {
    return {static_cast<int>(error), projectPreviewArchiveCategory()};
}

}  // namespace vesk::quicklook

template <>
struct std::is_error_code_enum<vesk::quicklook::ProjectPreviewArchiveError> : std::true_type {};
