/*
 * Switches the process to a German locale with a decimal comma, so tests can show that number
 * handling does not depend on the locale, and sets environment variables for the length of a
 * scope. The locale is built with localedef into a temporary folder, found through LOCPATH, and
 * put back by the destructor. When a step fails, the reason lands in error_ and ok_ is not set.
 * Locale and environment belong to the whole process, so nested objects must end in reverse order.
 */
#include <testkit/Locale.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testkit {

namespace {

// The locale is compiled once per process; later objects reuse it.
const std::string& CompiledFolder(std::string& error) {
    static std::string folder;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        // Set before the attempt, so a failure is remembered and reported again instead of being
        // retried.
        tried = true;
        std::string base = (std::filesystem::temp_directory_path() / "hv-locale-XXXXXX").string();
        if (::mkdtemp(base.data()) == nullptr) {
            failure = "cannot make a folder for the locale";
        } else {
            std::string target = base + "/de_DE.UTF-8";
            const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(), nullptr};
            pid_t pid = 0;
            int status = 0;
            // Success is judged by the LC_NUMERIC file, not by the exit status of localedef.
            if (::posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
                ::waitpid(pid, &status, 0) != pid || !std::filesystem::exists(target + "/LC_NUMERIC"))
                failure = "localedef could not build de_DE.UTF-8 (install Debian's locales package)";
            else
                folder = base;
        }
        if (folder.empty())
            std::filesystem::remove_all(base);
        else
            std::atexit([] { std::filesystem::remove_all(folder); });
    }
    error = failure;
    return folder;
}

} // namespace

DecimalCommaLocale::DecimalCommaLocale() {
    folder_ = CompiledFolder(error_);
    if (folder_.empty())
        return;
    // Copied into a string, because a later setlocale call may overwrite the text it returns.
    previousLocale_ = std::setlocale(LC_ALL, nullptr);
    if (const char* old = std::getenv("LOCPATH")) {
        hadLocPath_ = true;
        previousLocPath_ = old;
    }
    ::setenv("LOCPATH", folder_.c_str(), 1);
    // LOCPATH has to be set by now, since setlocale searches it for the locale.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        error_ = "setlocale refused the generated de_DE.UTF-8";
        return;
    }
    ok_ = std::localeconv()->decimal_point[0] == ',';
    if (!ok_)
        error_ = "the generated locale has no decimal comma";
}

DecimalCommaLocale::~DecimalCommaLocale() {
    // Empty when the constructor stopped for lack of a folder; then nothing was changed and
    // nothing is undone.
    if (!previousLocale_.empty())
        std::setlocale(LC_ALL, previousLocale_.c_str());
    if (hadLocPath_)
        ::setenv("LOCPATH", previousLocPath_.c_str(), 1);
    else if (!folder_.empty())
        ::unsetenv("LOCPATH");
}

ScopedEnvironment::ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
        const char* old = std::getenv(name);
        previous_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    // Backwards, so a name listed twice ends at its first saved value. For A=1, A=2 with A unset
    // before, this restores "1" and then unsets A.
    for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
}

} // namespace testkit
