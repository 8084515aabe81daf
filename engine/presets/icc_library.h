// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace vesk::engine {

struct IccProfileEntry {
    std::string path;
    std::string name;
    bool isSystem = false;
    bool isManaged = false;
};

// The ICC profiles inks can print through: the built-in ones of <resource root>/icc/ and the
// managed copies of imported ones in <user root>/icc/, each named after a hash of its content.
// Imports run on threads of their own and are polled; the destructor joins them.
class IccLibrary {
public:
    enum PollAnswer : int32_t { failed = -1, pending = 0, done = 1 };

    IccLibrary(std::filesystem::path builtInFolder, std::filesystem::path managedFolder);
    IccLibrary(const IccLibrary&) = delete;
    IccLibrary& operator=(const IccLibrary&) = delete;
    ~IccLibrary();

    // Built-in profiles first, then the managed copies, each group by file name.
    std::vector<IccProfileEntry> profiles() const;
    // The library as the interface hands it out: a JSON list of path, name, isSystem, isManaged.
    std::string catalogJson() const;
    // A built-in profile or a managed copy that is there and readable.
    bool contains(const std::string& path) const;
    bool isBuiltIn(const std::string& path) const;

    // 0 (and why in `refusal`) when the import cannot start.
    uint64_t beginImport(const std::string& source, std::string* refusal);
    // Writes nothing while pending; a concluded request is answered once and then forgotten.
    int32_t pollImport(uint64_t id, std::string* path, std::string* error);

    // "" once the managed copy is gone; otherwise why it stays. `inUse` answers why the profile
    // may not go ("" when it may); it is asked only about managed copies.
    std::string removeManaged(const std::string& path,
                              const std::function<std::string(const std::string&)>& inUse);

    // "" when the bytes are a readable CMY or CMYK output profile, otherwise the refusal.
    static std::string profileProblem(std::span<const std::uint8_t> bytes);
    // Why the settings may not print through the profile at `path`; "" when they may: no
    // profile at all, one of the library, or a regular file that is a readable CMY or CMYK
    // output profile. Nothing but a regular file is opened, and that without waiting.
    std::string choiceRefusal(const std::string& path) const;

private:
    struct Import;

    // The managed copy's path; throws std::runtime_error with the operator's text.
    std::string importNow(const std::string& source) const;
    std::filesystem::path managedFile(const std::string& path) const;

    const std::filesystem::path _builtIn;
    const std::filesystem::path _managed;
    mutable std::mutex _mutex;
    uint64_t _lastId = 0;
    std::map<uint64_t, std::shared_ptr<Import>> _imports;
};

}  // namespace vesk::engine
