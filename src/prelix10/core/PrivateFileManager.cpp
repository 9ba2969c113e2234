/*
 * Finds the library's private directory and creates it on demand. An application override sits in
 * a locked slot and is checked first. After it come the environment variable, an absolute
 * XDG_DATA_HOME, then HOME. Each missing level is created by mkdir with mode 0700.
 * privateDirectoryIfAvailable joins lookup and creation; getPrivateDirectory adds the logged
 * error.
 */
#include "prelix10/core/PrivateFileManager.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "prelix10/core/LeafLock.hpp"
#include "prelix10/core/Log.hpp"

namespace Prelix10 {

namespace {
LeafLock& overrideMutex() {
    static constinit LeafLock m;
    return m;
}
std::optional<std::filesystem::path>& overrideSlot() {
    // Heap-allocated and never destroyed, so a read during process exit still finds a live object.
    static auto& slot = *new std::optional<std::filesystem::path>();
    return slot;
}
std::optional<std::filesystem::path> fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // An empty value counts as unset, as does a missing one.
    if (!value || !*value) return std::nullopt;
    return std::filesystem::path(value);
}
}  // namespace

void PrivateFileManager::setPrivateDirectory(std::optional<std::filesystem::path> directory) {
    if (directory && !directory->empty()) {
        std::error_code error;
        // If absolute() fails, the path is stored exactly as given. For example, "logs/../data"
        // with working directory /srv becomes /srv/data.
        auto absolute = std::filesystem::absolute(*directory, error);
        if (!error) directory = absolute.lexically_normal();
    }
    // The conversion runs before locking, so the lock covers only the assignment.
    std::lock_guard guard(overrideMutex());
    overrideSlot() = std::move(directory);
}

bool PrivateFileManager::makePrivateDirectories(const std::filesystem::path& directory) {
    std::error_code error;
    if (std::filesystem::is_directory(directory, error)) return true;
    // From the outermost missing level inwards, each made private at creation.
    std::filesystem::path built;
    for (const auto& part : directory.lexically_normal()) {
        built /= part;
        // Root and empty parts are skipped. For "/a/b/", mkdir runs only on "/a" and "/a/b".
        if (part.empty() || part == built.root_path()) continue;
        // EEXIST passes, so existing levels and concurrent creators are accepted. The final
        // is_directory check still rejects a file in the way.
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return std::filesystem::is_directory(directory, error);
}

std::optional<std::filesystem::path> PrivateFileManager::location() {
    {
        std::lock_guard guard(overrideMutex());
        // An empty override counts as none.
        if (overrideSlot() && !overrideSlot()->empty()) return overrideSlot();
    }
    if (auto fromVariable = fromEnvironment(kEnvironmentVariable)) return fromVariable;
    // A relative XDG_DATA_HOME is invalid and ignored.
    if (auto data = fromEnvironment("XDG_DATA_HOME"); data && data->is_absolute()) return *data / "prelix10";
    if (auto home = fromEnvironment("HOME")) return *home / ".local" / "share" / "prelix10";
    return std::nullopt;
}

std::optional<std::filesystem::path> PrivateFileManager::privateDirectoryIfAvailable() {
    auto directory = location();
    if (!directory) return std::nullopt;
    if (!makePrivateDirectories(*directory)) return std::nullopt;
    return directory;
}

std::filesystem::path PrivateFileManager::getPrivateDirectory() {
    if (auto directory = privateDirectoryIfAvailable()) return *directory;
    // Exists only to give the log entry an owner; it is never destroyed.
    static const auto& manager = *new PrivateFileManager();
    Log log(&manager, "getPrivateDirectory()", __LINE__);
    // Reached only when no location exists or creation failed.
    raiseError(log,
               Prelix10Error(Prelix10ErrorKind::unknown, std::string("Create private directory failed.")));
}

Prelix10DiagInfoUpload& Prelix10DiagInfoUpload::shared() {
    static auto& instance = *new Prelix10DiagInfoUpload();
    return instance;
}

}  // namespace Prelix10
