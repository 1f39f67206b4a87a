/*
 * Writes files so that the target holds either its old contents or the complete new ones, and
 * opens regular files for input. A ReplacingFile is used in the order Open, Write or Stream,
 * Commit: the data goes to a temporary beside the target, is synced, and is then renamed over it.
 * A failure before the rename removes the temporary and leaves the target as it was. While a slot
 * is free, the temporary's name is also kept in a fixed table from which a signal handler can
 * remove it. TempFile is the simpler kind, deleted along with its owner.
 */
#include <platform/base/Files.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <platform/base/Paths.h>

namespace plat {

namespace {

// The temporaries a signal handler removes: plain storage it may read. A slot
// is claimed, filled, then published; the handler reads published slots only.
constexpr int kSlots = 64;
enum SlotState : int { kFree, kClaimed, kPublished };
struct Slot {
    std::atomic<int> state;
    char path[PATH_MAX];
};
Slot g_slots[kSlots];

int Remember(const std::string& path) {
    // The terminator must fit too, so PATH_MAX - 1 characters is the longest name. With -1 the
    // write still works; only the signal cleanup misses the file.
    if (path.size() >= PATH_MAX)
        return -1;
    for (int k = 0; k < kSlots; ++k) {
        int expected = kFree;
        // The exchange lets just one thread claim a free slot. The name is copied before the slot
        // is published, so the handler can't read half of it.
        if (!g_slots[k].state.compare_exchange_strong(expected, kClaimed))
            continue;
        std::memcpy(g_slots[k].path, path.c_str(), path.size() + 1);
        g_slots[k].state.store(kPublished);
        return k;
    }
    return -1;
}

void Forget(int& slot) {
    if (slot >= 0)
        g_slots[slot].state.store(kFree);
    slot = -1;
}

std::atomic<FileFailureHook> g_hook{nullptr};
std::atomic<void*> g_hookContext{nullptr};

// 0 to go on, else the errno an injected failure gives.
int Injected(FileStep step) {
    // Read once, so the pointer tested is the one called even if another thread clears the hook.
    FileFailureHook hook = g_hook.load();
    return hook == nullptr ? 0 : hook(step, g_hookContext.load());
}

std::string Describe(const std::string& path, const char* what, int code) {
    return "cannot " + std::string(what) + " " + path + ": " + std::strerror(code);
}

// What a non-regular file is called in a refusal.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

// Follows symbolic links to the name that will be replaced; a dangling link
// resolves to the file it names, which the write creates.
bool ResolveLinks(const std::string& path, std::string& resolved, int& code) {
    constexpr int kMaxLinks = 40;
    resolved = path;
    // A chain of 39 links ends on the 40th look; a longer one, or a loop, gives ELOOP.
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st;
        if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string target(PATH_MAX, '\0');
        ssize_t n = ::readlink(resolved.c_str(), target.data(), target.size());
        // readlink cuts a long target silently, so a completely filled buffer counts as too long.
        if (n < 0 || n >= static_cast<ssize_t>(target.size())) {
            code = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        target.resize(static_cast<size_t>(n));
        resolved = target.front() == '/' ? target : std::string(FolderOf(resolved)) + target;
    }
    code = ELOOP;
    return false;
}

mode_t NewFileMode() {
    // The umask can only be read by setting it, so it is put back at once. A mask of 022 gives
    // mode 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// "dir/name.ext" -> "dir/.name.XXXXXX.ext", and the length of ".ext".
std::string TemplateFor(const std::string& path, int& suffixLength) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // A leading dot starts no extension: ".profile" gives "..profile.XXXXXX" and length 0,
    // "report.txt" gives ".report.XXXXXX.txt" and length 4.
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    suffixLength = static_cast<int>(extension.size());
    return folder + "." + stem + ".XXXXXX" + extension;
}

bool WriteAll(int fd, const char* data, size_t size, int& code) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as EIO, or the loop might never end.
        if (n <= 0) {
            code = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// ---- TempFile

TempFile::~TempFile() {
    Release();
}

// The source is left empty, so its destructor neither closes the descriptor nor deletes the file
// now owned here.
TempFile::TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
    other.path_.clear();
    other.fd_ = -1;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        Release();
        path_ = std::move(other.path_);
        fd_ = other.fd_;
        other.path_.clear();
        other.fd_ = -1;
    }
    return *this;
}

bool TempFile::Create(std::string& error, std::string_view prefix, std::string_view suffix) {
    Release();
    const char* dir = std::getenv("TMPDIR");
    std::string name = JoinPath(dir != nullptr && *dir ? dir : "/tmp", prefix);
    name += "XXXXXX";
    name += suffix;
    // mkstemps makes the file 0600.
    int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        error = Describe(name, "create the temporary file", errno);
        return false;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    path_ = std::move(name);
    fd_ = fd;
    return true;
}

// The file itself stays until Release, so it can still be opened by name.
void TempFile::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void TempFile::Release() {
    Close();
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
}

// ---- ReplacingFile

bool CheckReplaceable(const std::string& path, std::string& resolved, std::string& error, int& code) {
    if (path.empty()) {
        code = ENOENT;
        error = "cannot write a file without a name";
        return false;
    }
    if (!ResolveLinks(path, resolved, code)) {
        error = Describe(path, "write", code);
        return false;
    }
    struct stat st;
    if (::stat(resolved.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        code = errno;
        error = Describe(path, "write", code);
        return false;
    }
    // The rename would put a plain file in place of a FIFO or device, so those are refused.
    if (!S_ISREG(st.st_mode)) {
        code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        error = "cannot write " + path + ": it is " + KindOf(st.st_mode) + ", not a regular file";
        return false;
    }
    return true;
}

ReplacingFile::~ReplacingFile() {
    Abandon();
}

// The message is built before Abandon clears up, and the result is false in every case so that
// callers can return it directly.
bool ReplacingFile::Fail(const char* what, int code, std::string& error) {
    errorCode_ = code;
    error = Describe(target_, what, code);
    Abandon();
    return false;
}

bool ReplacingFile::Open(const std::string& target, std::string& error) {
    Abandon();
    target_ = target;
    errorCode_ = 0;
    if (!CheckReplaceable(target, resolved_, error, errorCode_))
        return false;
    struct stat existing;
    // The rename puts a new file in place of the old one, so the old permission bits must be
    // carried over by hand.
    const mode_t mode = ::stat(resolved_.c_str(), &existing) == 0 ? existing.st_mode & 07777 : NewFileMode();

    int suffixLength = 0;
    std::string name = TemplateFor(resolved_, suffixLength);
    if (int injected = Injected(FileStep::Open))
        return Fail("create", injected, error);
    int fd = ::mkstemps(name.data(), suffixLength);
    if (fd < 0)
        return Fail("create", errno, error);
    // Descriptor and name are stored before the next step that can fail, so that Abandon finds
    // them.
    fd_ = fd;
    temporary_ = std::move(name);
    slot_ = Remember(temporary_);
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    if (::fchmod(fd_, mode) != 0)
        return Fail("create", errno, error);
    return true;
}

bool ReplacingFile::Write(const void* data, size_t size, std::string& error) {
    if (fd_ < 0)
        return Fail("write", EBADF, error);
    if (int injected = Injected(FileStep::Write))
        return Fail("write", injected, error);
    // Once a stream exists, writing straight to the descriptor would overtake data still in its
    // buffer.
    if (stream_ != nullptr) {
        if (std::fwrite(data, 1, size, stream_) != size)
            return Fail("write", errno ? errno : EIO, error);
        return true;
    }
    int code = 0;
    if (!WriteAll(fd_, static_cast<const char*>(data), size, code))
        return Fail("write", code, error);
    return true;
}

// The stream takes over the descriptor but stays owned by this object, so the caller must not
// close it. Null when no file is open or fdopen fails.
std::FILE* ReplacingFile::Stream() {
    if (stream_ == nullptr && fd_ >= 0)
        stream_ = ::fdopen(fd_, "wb");
    return stream_;
}

bool ReplacingFile::Commit(std::string& error) {
    if (fd_ < 0)
        return Fail("write", EBADF, error);
    if (stream_ != nullptr) {
        // What the caller wrote through the stream reaches the file here.
        if (int injected = Injected(FileStep::Write))
            return Fail("write", injected, error);
        if (std::fflush(stream_) != 0 || std::ferror(stream_))
            return Fail("write", errno ? errno : EIO, error);
    }
    if (int injected = Injected(FileStep::Sync))
        return Fail("write", injected, error);
    // Synced before the rename, so the target's name doesn't come to stand for data not yet on
    // disk. EINVAL and EROFS mean the file can't be synced and are let pass.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        return Fail("write", errno, error);

    // The real close happens even when a fault is injected. Both members are then reset whatever
    // the result, or Abandon would close the descriptor twice.
    int closeFault = Injected(FileStep::Close);
    int closed = stream_ != nullptr ? std::fclose(stream_) : ::close(fd_);
    if (closeFault == 0 && closed != 0)
        closeFault = errno;
    stream_ = nullptr;
    fd_ = -1;
    if (closeFault != 0)
        return Fail("write", closeFault, error);

    if (int injected = Injected(FileStep::Rename))
        return Fail("write", injected, error);
    if (::rename(temporary_.c_str(), resolved_.c_str()) != 0)
        return Fail("write", errno, error);
    // The temporary's name no longer exists; clearing it keeps the destructor from unlinking it.
    temporary_.clear();
    Forget(slot_);
    errorCode_ = 0;
    return true;
}

void ReplacingFile::Abandon() {
    if (stream_ != nullptr)
        std::fclose(stream_);
    else if (fd_ >= 0)
        ::close(fd_);
    stream_ = nullptr;
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
    Forget(slot_);
}

bool WriteFileReplacing(const std::string& path, std::string_view contents, std::string& error) {
    ReplacingFile file;
    return file.Open(path, error) && file.Write(contents, error) && file.Commit(error);
}

int OpenInput(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer. It is cleared again once
    // the file proves regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st {};
    int code = 0;
    if (::fstat(fd, &st) != 0)
        code = errno;
    else if (!S_ISREG(st.st_mode))
        code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (const int flags = ::fcntl(fd, F_GETFL);
             flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        code = errno;
    if (code != 0) {
        ::close(fd);
        // Set after close, which may change errno itself.
        errno = code;
        return -1;
    }
    return fd;
}

std::FILE* OpenInputStream(const std::string& path) {
    const int fd = OpenInput(path);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    // A failed fdopen leaves the descriptor open, so it is closed here; otherwise the stream owns
    // it.
    if (f == nullptr) {
        const int code = errno;
        ::close(fd);
        errno = code;
    }
    return f;
}

// Uses just atomic loads and unlink, which a signal handler may call.
void RemovePendingTemporaries() {
    for (Slot& slot : g_slots)
        if (slot.state.load() == kPublished)
            ::unlink(slot.path);
}

void SetFileFailureHook(FileFailureHook hook, void* context) {
    // The context goes in first, so a thread that sees the new hook also finds its context.
    g_hookContext.store(context);
    g_hook.store(hook);
}

} // namespace plat
