/*
 * Works out the folder that holds the settings and creates it on request. A folder given to
 * SetConfigFolder wins over the environment, and both sides share one lock.
 */
#include <platform/base/Config.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace plat {

namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

// Empty means no override, so setting an empty name brings the default back.
std::string& Override() {
    static std::string folder;
    return folder;
}

// Only absolute paths count: HOME=/home/x gives /home/x/.config/hvcomponents, while a relative
// value is passed over for the next source.
std::string DefaultFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/hvcomponents";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.config/hvcomponents";
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return std::string(found->pw_dir) + "/.config/hvcomponents";
    return "/tmp/hvcomponents-" + std::to_string(getuid());
}

} // namespace

std::string ConfigFolder() {
    std::lock_guard guard(Lock());
    return Override().empty() ? DefaultFolder() : Override();
}

void SetConfigFolder(const std::string& folder) {
    std::lock_guard guard(Lock());
    Override() = folder;
}

bool EnsureConfigFolder() {
    std::error_code ec;
    std::filesystem::path folder = ConfigFolder();
    // A folder that already exists keeps its permissions; the change below is for a new one.
    if (std::filesystem::is_directory(folder, ec))
        return true;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return false;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    return true;
}

std::string WindowsFolder() {
    return ConfigFolder();
}

std::string WindowsProfilePath() {
    return WindowsFolder() + "/WIN.INI";
}

} // namespace plat
