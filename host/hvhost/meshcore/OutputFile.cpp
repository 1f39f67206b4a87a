/*
 * Writes output files so that a failed write leaves the target as it was. Create makes a temporary
 * beside the target, WriteWholeFile fills it and Commit renames it into place; a temporary not
 * committed is unlinked by the destructor. PendingOutputs owns several such files and commits them
 * in the order they were added. The names are also kept in a fixed table, so that
 * RemovePendingTemporaries can delete them without touching the heap.
 */
#include "OutputFile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hvhost {

namespace {

// The temporaries a signal handler removes: plain storage it may read.
constexpr int kSlots = 16;
struct Slot {
    volatile std::sig_atomic_t used;
    char path[PATH_MAX];
};
Slot g_slots[kSlots];

// Returns the slot taken, or -1 when the path is too long or the table is full.
int Remember(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (int k = 0; k < kSlots; ++k)
        if (!g_slots[k].used) {
            std::memcpy(g_slots[k].path, path.c_str(), path.size() + 1);
            // Set after the path is copied, because RemovePendingTemporaries unlinks whatever a
            // used slot names.
            g_slots[k].used = 1;
            return k;
        }
    return -1;
}

// mkstemps creates files for the owner alone, so the mode is chosen here: that of an existing
// regular target, else 0666 less the umask, such as 0644 for 022.
mode_t ModeFor(const std::string& path) {
    struct stat existing;
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// "dir/name.ext" -> "dir/.name.XXXXXX.ext", and the length of ".ext".
std::string TemplateFor(const std::string& path, int& suffixLength) {
    const size_t slash = path.find_last_of('/');
    // Staying in the target's folder keeps the later rename within one file system.
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // A leading dot starts no extension: ".profile" is all stem.
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    suffixLength = static_cast<int>(extension.size());
    return folder + "." + stem + ".XXXXXX" + extension;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so the loop goes on from done.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

PendingOutput::~PendingOutput() {
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    // Released after the unlink, so a signal in between still finds the name.
    Forget();
}

void PendingOutput::Forget() {
    if (slot_ >= 0)
        g_slots[slot_].used = 0;
    slot_ = -1;
}

bool PendingOutput::Create(const std::string& path, std::string& error) {
    int suffixLength = 0;
    std::string name = TemplateFor(path, suffixLength);
    int fd = ::mkstemps(name.data(), suffixLength);
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    temporary_ = name;
    slot_ = Remember(temporary_);
    const bool ok = ::fchmod(fd, ModeFor(path)) == 0;
    // Saved because close may change errno.
    const int fault = errno;
    ::close(fd);
    if (!ok) {
        error = "cannot create " + path + ": " + std::strerror(fault);
        return false;
    }
    return true;
}

bool PendingOutput::Commit(std::string& error) {
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    // An empty name tells the destructor there is nothing to remove.
    temporary_.clear();
    Forget();
    return true;
}

const PendingOutput* PendingOutputs::Add(const std::string& path, std::string& error) {
    auto file = std::make_unique<PendingOutput>();
    if (!file->Create(path, error))
        return nullptr;
    // The pointer returned stays good as the vector grows, since each file has its own allocation.
    files_.push_back(std::move(file));
    return files_.back().get();
}

bool PendingOutputs::CommitAll(std::string& error) {
    for (const auto& file : files_)
        if (!file->Commit(error))
            return false;
    return true;
}

bool WriteWholeFile(const PendingOutput& file, const std::string& text, std::string& error) {
    int fd = ::open(file.Temporary().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = fd >= 0 && WriteAll(fd, text);
    int fault = errno;
    // Closing can report a late write error; an earlier fault is kept.
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        fault = errno;
    }
    if (!ok)
        error = "cannot write " + file.Target() + ": " + std::strerror(fault);
    return ok;
}

bool WriteOutput(const std::string& path, const std::string& text, std::string& error) {
    if (path.empty() || path == "-") {
        // The flush brings out errors that buffering would hide.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            error = std::string("cannot write the output: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    PendingOutput file;
    return file.Create(path, error) && WriteWholeFile(file, text, error) && file.Commit(error);
}

void RemovePendingTemporaries() {
    for (Slot& slot : g_slots)
        if (slot.used)
            ::unlink(slot.path);
}

} // namespace hvhost
