// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The ICC library: the list as JSON, imports started and polled, deletion of managed copies.
#include <exception>
#include <filesystem>
#include <string>

#include "api/engine_exports.h"
#include "api/export_guard.h"
#include "controller.h"
#include "text/engine_text.h"

using vesk::engine::copyText;
using vesk::engine::readText;
using vesk::engine::reported;
using vesk::engine::writeError;

namespace {

// C entry points to a controller's ICC library: they return the catalog as JSON, start an import
// and poll it by the id that was returned, and delete a managed copy. For a deletion the library
// receives iccInUse as a check, which objects while output is running, when the current settings
// name the file, or when the presets report a use. Texts are handed to the caller as copies made
// by copyText.
bool samePath(const std::string& a, const std::string& b) {
    // An empty setting names no profile and so matches nothing. Only the text of the paths is
    // compared: "a/./b.icc" equals "a/b.icc", but links are not resolved.
    return !a.empty() && std::filesystem::path(a).lexically_normal() ==
                             std::filesystem::path(b).lexically_normal();
}

// Why a managed copy may not go now; "" when it may.
std::string iccInUse(const RipController& controller, const std::string& path) {
    if (controller.busy.load()) {
        return "ICC profiles cannot be deleted while output is running.";
    }
    const vesk::engine::PageSettings settings = controller.settings.current();
    if (samePath(settings.cmykProfilePath, path) ||
        samePath(settings.effectiveCmykProfilePath, path)) {
        return "ICC profile is in use by the current output settings.";
    }
    return controller.presets.iccUse(path);
}

}  // namespace

char* rip_controller_icc_profiles(RipController* controller, char** error) noexcept {
    return reported(controller, error, static_cast<char*>(nullptr),
                    [](RipController& c) { return copyText(c.icc.catalogJson()); });
}

uint64_t rip_controller_begin_icc_import(RipController* controller, char* sourcePath,
                                         char** error) noexcept {
    return reported(controller, error, uint64_t{0}, [&](RipController& c) {
        std::string refusal;
        const uint64_t id = c.icc.beginImport(readText(sourcePath), &refusal);
        // The id 0 means the import was refused; the reason goes to the error output and 0 is
        // still returned.
        if (id == 0) {
            writeError(error, refusal);
        }
        return id;
    });
}

int rip_controller_poll_icc_import(RipController* controller, uint64_t requestId,
                                   char** importedPath, char** error) noexcept {
    return reported(controller, error, int{vesk::engine::IccLibrary::failed},
                    [&](RipController& c) {
                        std::string path;
                        std::string why;
                        const int32_t answer = c.icc.pollImport(requestId, &path, &why);
                        // A finished import is reported as done even if the caller passed no place
                        // for the path.
                        if (answer == vesk::engine::IccLibrary::done && importedPath != nullptr) {
                            *importedPath = copyText(path);
                        } else if (answer == vesk::engine::IccLibrary::failed) {
                            writeError(error, why);
                        }
                        // For an answer that is neither done nor failed, neither output has been
                        // written here.
                        return int{answer};
                    });
}

char* rip_controller_delete_imported_icc(RipController* controller, char* path) noexcept {
    if (controller == nullptr) {
        return copyText("No controller.");
    }
    std::string answer;
    // The function is noexcept, so an escaping exception would end the program; with no error
    // parameter, the failure is told in the returned text.
    try {
        // The check is passed as a function, so busy state, settings and presets are read when the
        // library asks, not before the call.
        answer = controller->icc.removeManaged(
            readText(path), [&](const std::string& file) { return iccInUse(*controller, file); });
    } catch (const std::exception& failure) {
        answer = "Unable to delete imported ICC profile: " + std::string(failure.what());
    } catch (...) {
        answer = "Unable to delete imported ICC profile: the engine failed.";
    }
    return copyText(answer);
}
