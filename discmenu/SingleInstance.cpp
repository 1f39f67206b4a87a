#include "SingleInstance.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace discmenu {

namespace {

constexpr char kRequest[] = "raise\n";
constexpr char kReply[] = "ok\n";
// How long a later copy waits for the first one's answer.
constexpr int kReplyWaitMs = 3000;

bool PrivateFolder(const std::string& path, std::string& error) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = path + " is not a folder";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        error = path + " belongs to another user";
        return false;
    }
    if ((st.st_mode & 0077) != 0) {
        error = path + " is open to other users";
        return false;
    }
    return true;
}

// The key as a file name: letters and digits kept, everything else '_'.
std::string SafeName(const std::string& key) {
    std::string name;
    for (char c : key)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
    return name.empty() ? "default" : name;
}

bool MakeAddress(const std::string& path, sockaddr_un& address, std::string& error) {
    if (path.size() >= sizeof address.sun_path) {
        error = "the socket path " + path + " is too long";
        return false;
    }
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Asks the copy listening at the address to bring its window forward; true
// when one is there. A copy that takes the connection but does not answer
// in time counts as there all the same: a second menu is what this
// prevents.
bool AskFirst(const sockaddr_un& address, int& failure) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failure = errno;
        return false;
    }
    const bool there = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    failure = there ? 0 : errno;
    if (there && ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == ssize_t(sizeof kRequest - 1)) {
        pollfd p{fd, POLLIN, 0};
        char reply[8];
        if (::poll(&p, 1, kReplyWaitMs) == 1)
            (void)::recv(fd, reply, sizeof reply, 0);
    }
    ::close(fd);
    return there;
}

} // namespace

std::string SocketFolder(std::string& error) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        std::string ignored;
        if (PrivateFolder(runtime, ignored))
            return runtime;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    std::string folder = base + "/discmenu-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = folder + ": " + std::strerror(errno);
        return {};
    }
    if (!PrivateFolder(folder, error))
        return {};
    return folder;
}

SingleInstance::~SingleInstance() {
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(path_.c_str());
    }
}

SingleInstance::Outcome SingleInstance::Claim(const std::string& folder, const std::string& key,
                                              std::string& error) {
    std::string path = folder + "/discmenu-" + SafeName(key) + ".socket";
    sockaddr_un address;
    if (!MakeAddress(path, address, error))
        return Outcome::Alone;
    // Two tries: a socket left by a copy that died is removed once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int failure = 0;
        if (AskFirst(address, failure))
            return Outcome::HandedOver;
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            error = std::string("socket: ") + std::strerror(errno);
            return Outcome::Alone;
        }
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd, 4) == 0) {
            listener_ = fd;
            path_ = path;
            return Outcome::First;
        }
        const int bindError = errno;
        ::close(fd);
        if (bindError != EADDRINUSE) {
            error = path + ": " + std::strerror(bindError);
            return Outcome::Alone;
        }
        // Nobody answers at a name that is taken: a stale socket, unless
        // another copy is starting this very moment (the next try sees it).
        struct stat st;
        if (failure == ECONNREFUSED && ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            ::unlink(path.c_str());
    }
    error = path + ": the name stays taken";
    return Outcome::Alone;
}

bool SingleInstance::TakeRequests() {
    if (listener_ < 0)
        return false;
    bool raise = false;
    while (true) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            break;
        pollfd p{fd, POLLIN, 0};
        char request[16] = {};
        if (::poll(&p, 1, 500) == 1 && ::recv(fd, request, sizeof request - 1, 0) > 0 &&
            std::strncmp(request, kRequest, sizeof kRequest - 1) == 0) {
            raise = true;
            ::send(fd, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
        }
        ::close(fd);
    }
    return raise;
}

} // namespace discmenu
