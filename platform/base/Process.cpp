/*
 * Starts child programs, keeps their exit statuses for later collection, and looks programs up on
 * PATH or among running processes. StartProcess spawns a child, records it as running and gives it
 * a detached thread that blocks in waitpid. That thread stores the status in the one shared
 * Children object, where WaitForProcess picks it up. Children whose thread could not be created
 * are polled at the next StartProcess or WaitForProcess instead. The two lookups at the end share
 * none of this state.
 */
#include <platform/base/LastError.h>
#include <platform/base/Paths.h>
#include <platform/base/Process.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace plat {

namespace {

// How many ended children keep their status for a later WaitForProcess.
constexpr size_t kKeptStatuses = 64;
// The longest command line read to find a process's first word.
constexpr size_t kLongestCommandLine = 4096;

// The children of StartProcess. Each has a thread of its own that reaps it;
// the status it leaves waits here for WaitForProcess.
class Children {
public:
    // Has to run before the reaper thread exists. Were Ended to come first, its erase would find
    // nothing and the pid would then count as running for good.
    void Started(pid_t pid) {
        std::lock_guard<std::mutex> lock(mutex_);
        running_.insert(pid);
    }

    void Ended(pid_t pid, int status) {
        // The pid moves from running to ended under one lock, so a waiter never finds it in
        // neither set. The 65th uncollected status pushes out the oldest one.
        std::lock_guard<std::mutex> lock(mutex_);
        running_.erase(pid);
        ended_.emplace_back(pid, status);
        if (ended_.size() > kKeptStatuses)
            ended_.pop_front();
        changed_.notify_all();
    }

    void Orphaned(pid_t pid) {
        // The pid also stays in running_, so it counts as alive until ReapOrphans passes it to
        // Ended.
        std::lock_guard<std::mutex> lock(mutex_);
        orphans_.push_back(pid);
    }

    // Reaps the orphans that have ended, without waiting for the others.
    std::vector<std::pair<pid_t, int>> TakeEndedOrphans() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::pair<pid_t, int>> ended;
        std::erase_if(orphans_, [&](pid_t pid) {
            int status = 0;
            // With WNOHANG, waitpid gives 0 for a child still running and -1 on an error; both
            // leave the pid in the list for the next try.
            if (::waitpid(pid, &status, WNOHANG) != pid)
                return false;
            ended.emplace_back(pid, status);
            return true;
        });
        return ended;
    }

    // Each status can be collected once. A pid that is neither running nor kept, because it was
    // not started here, was already collected or was pushed out, gives false at once rather than
    // after the timeout.
    bool Wait(pid_t pid, std::chrono::milliseconds timeout, int& status) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Searched anew on each wake-up, since other threads change the deque while the lock is
        // released and an old iterator would be invalid.
        auto found = [&] {
            return std::find_if(ended_.begin(), ended_.end(), [&](auto& e) { return e.first == pid; });
        };
        changed_.wait_for(lock, timeout, [&] { return found() != ended_.end() || running_.count(pid) == 0; });
        auto it = found();
        if (it == ended_.end())
            return false;
        status = it->second;
        ended_.erase(it);
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<pid_t> running_;
    std::deque<std::pair<pid_t, int>> ended_;
    std::vector<pid_t> orphans_;
};

// Never destroyed: reaper threads may still be waiting when the program ends.
Children& TheChildren() {
    static Children* children = new Children;
    return *children;
}

// Follows the shell convention: exit code 3 gives 3, while death by SIGKILL, signal 9, gives 128 +
// 9 = 137.
int ExitStatusOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return status;
}

// TakeEndedOrphans returns a list instead of calling Ended itself, because both take the same
// non-recursive mutex.
void ReapOrphans() {
    for (auto [pid, status] : TheChildren().TakeEndedOrphans())
        TheChildren().Ended(pid, ExitStatusOf(status));
}

void Reap(pid_t pid) {
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    // A failed waitpid is still reported, as -1, so that waiters wake and the pid leaves the
    // running set.
    TheChildren().Ended(pid, got == pid ? ExitStatusOf(status) : -1);
}

// The attributes and file actions of one spawn, released however it ends.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    bool haveAttributes = false, haveActions = false;

    // The flags show which init calls succeeded; destroying an object that was never initialised
    // is undefined.
    ~SpawnSetup() {
        if (haveActions)
            posix_spawn_file_actions_destroy(&actions);
        if (haveAttributes)
            posix_spawnattr_destroy(&attributes);
    }

    // Returns 0 or an error number. The posix_spawn family returns its errors and does not promise
    // to set errno, so the caller must use this result.
    int Prepare(const std::string& workingFolder) {
        if (int e = posix_spawnattr_init(&attributes))
            return e;
        haveAttributes = true;
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        // A blocked or ignored signal would otherwise be inherited across exec; the child starts
        // with nothing blocked and default handling. Both settings take effect only through the
        // flags set below.
        if (int e = posix_spawnattr_setsigmask(&attributes, &none))
            return e;
        if (int e = posix_spawnattr_setsigdefault(&attributes, &all))
            return e;
        if (int e = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF))
            return e;
        if (int e = posix_spawn_file_actions_init(&actions))
            return e;
        haveActions = true;
        // Leaves the child just standard input, output and error; descriptors from 3 up are
        // closed.
        if (int e = posix_spawn_file_actions_addclosefrom_np(&actions, 3))
            return e;
        // The child changes folder before it executes the program, so a relative argv[0] is
        // resolved from workingFolder.
        if (!workingFolder.empty())
            if (int e = posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str()))
                return e;
        return 0;
    }
};

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    // Folders usually pass the X_OK test too, hence the check for a regular file. stat follows
    // symbolic links, so a link to a program counts.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string_view LastComponent(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The file name a process is known by, or empty when neither its executable
// nor its command line can be read.
std::string ProcessName(const std::string& folder) {
    char target[4096];
    ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof target);
    // readlink adds no terminator and cuts silently, so a completely filled buffer may hold a
    // partial path; the command line is used then.
    if (length > 0 && size_t(length) < sizeof target) {
        std::string_view path(target, size_t(length));
        // The kernel marks an executable replaced since it started.
        constexpr std::string_view kDeleted = " (deleted)";
        // "/usr/bin/foo (deleted)" yields "foo".
        if (path.size() > kDeleted.size() && path.substr(path.size() - kDeleted.size()) == kDeleted)
            path.remove_suffix(kDeleted.size());
        return std::string(LastComponent(path));
    }
    int fd = ::open((folder + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string line(kLongestCommandLine, '\0');
    ssize_t got;
    do {
        got = ::read(fd, line.data(), line.size());
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0)
        return {};
    line.resize(size_t(got));
    // Arguments in cmdline are separated by NUL bytes, so reading it as a C string stops after the
    // first: "/usr/bin/python3", NUL, "a.py" gives "python3".
    std::string_view first(line.c_str());
    return std::string(LastComponent(first));
}

bool AllDigits(const char* text) {
    if (*text == '\0')
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

} // namespace

// Returns the pid, or -1 with the last error set. argv[0] is used as a path and PATH is not
// searched.
int64_t StartProcess(const std::vector<std::string>& argv, const std::string& workingFolder) {
    if (argv.empty() || argv[0].empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // c_str() would end at an embedded NUL and run a shorter command line than the one given, so
    // such strings are refused.
    auto holdsNul = [](const std::string& s) { return s.find('\0') != std::string::npos; };
    if (std::any_of(argv.begin(), argv.end(), holdsNul) || holdsNul(workingFolder)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        pointers.push_back(const_cast<char*>(arg.c_str()));
    // execve finds the end of the arguments by this null pointer. The others point into argv's own
    // strings, which outlive the spawn.
    pointers.push_back(nullptr);

    SpawnSetup setup;
    if (int e = setup.Prepare(workingFolder)) {
        SetLastErrorFromErrno(e);
        return -1;
    }
    ReapOrphans();
    pid_t pid = 0;
    if (int e =
            posix_spawn(&pid, argv[0].c_str(), &setup.actions, &setup.attributes, pointers.data(), environ)) {
        SetLastErrorFromErrno(e);
        return -1;
    }
    TheChildren().Started(pid);
    try {
        std::thread(Reap, pid).detach();
    } catch (const std::system_error&) {
        // Without a thread of its own the child is reaped by a later call.
        TheChildren().Orphaned(pid);
    }
    return pid;
}

bool WaitForProcess(int64_t processId, uint32_t timeoutMilliseconds, int& exitStatus) {
    // The -1 of a failed StartProcess can be passed straight in and gives false.
    if (processId <= 0)
        return false;
    ReapOrphans();
    return TheChildren().Wait(pid_t(processId), std::chrono::milliseconds(timeoutMilliseconds), exitStatus);
}

std::optional<std::string> FindProgramOnPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr || name.empty() || name.find('/') != std::string_view::npos)
        return std::nullopt;
    std::string_view rest(path);
    while (true) {
        size_t colon = rest.find(':');
        std::string_view folder = rest.substr(0, colon);
        // Empty and relative PATH elements are skipped, so the current folder is never searched:
        // "/usr/bin::bin:/bin" tries /usr/bin and /bin only.
        if (!folder.empty() && folder.front() == '/') {
            std::string candidate = JoinPath(folder, name);
            if (IsExecutableFile(candidate))
                return candidate;
        }
        if (colon == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

// Returns 1 when found, 0 when not, and -1 when procRoot cannot be opened. An empty name matches
// nothing.
int IsProgramRunning(std::string_view name, const std::string& procRoot) {
    DIR* dir = ::opendir(procRoot.c_str());
    if (dir == nullptr)
        return -1;
    int answer = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (!AllDigits(entry->d_name))
            continue;
        // A process may end between the listing and this read; its name then comes back empty and
        // matches nothing.
        std::string processName = ProcessName(procRoot + "/" + entry->d_name);
        if (!name.empty() && EqualsIgnoringCase(processName, name)) {
            answer = 1;
            break;
        }
    }
    ::closedir(dir);
    return answer;
}

} // namespace plat
