// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/archive/project_preview_archive_error.h"

#include <string>

namespace vesk::quicklook {

namespace {

// Turns the preview error codes into a standard error category with a fixed name and a message for
// each code. make_error_code pairs a code with the single instance handed out below.
class Category final : public std::error_category {
public:
    const char* name() const noexcept override { return "vesk.project-preview-archive"; }

    std::string message(int code) const override {
        switch (static_cast<ProjectPreviewArchiveError>(code)) {
            case ProjectPreviewArchiveError::invalidArchive:
                return "not a valid project archive";
            case ProjectPreviewArchiveError::missingPreview:
                return "the project holds no such preview";
            case ProjectPreviewArchiveError::invalidPreview:
                return "the stored preview is not a usable PNG image";
        }
        // Reached for a number outside the enum, since an error_code can hold any int; 7 gives
        // "unknown project archive error 7".
        return "unknown project archive error " + std::to_string(code);
    }
};

}  // namespace

const std::error_category& projectPreviewArchiveCategory() noexcept {
    // Error categories compare by address, so every caller must get this same object.
    static const Category category;
    return category;
}

}  // namespace vesk::quicklook
