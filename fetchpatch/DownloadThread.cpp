#include "DownloadThread.h"

#include "Utility.h"

#include <platform/base/FormatMessage.h>
#include <platform/base/LastError.h>
#include <platform/net/Url.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace fetchpatch {

using namespace plat;

namespace {

// Bytes gathered before they are handed to the writer, and how many such
// buffers may wait for it.
constexpr size_t kWriteBuffer = 256 * 1024;
constexpr size_t kWaitingBuffers = 3;

// Hashes and writes the worker's buffers on a thread of its own, so that the
// digest (the costliest step of a fast download) runs beside the transfer
// rather than after each block. What it hashes is exactly what it writes.
// Without a thread of its own it does both in the caller's.
class HashingWriter {
public:
    explicit HashingWriter(int fd) : fd_(fd) {
        try {
            thread_ = std::thread(&HashingWriter::Run, this);
        } catch (const std::system_error&) {
        }
    }
    ~HashingWriter() {
        if (thread_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(lock_);
                stopping_ = true;
                full_.clear(); // a worker that gives up leaves its bytes unwritten
            }
            changed_.notify_all();
            thread_.join();
        }
    }
    HashingWriter(const HashingWriter&) = delete;
    HashingWriter& operator=(const HashingWriter&) = delete;

    // Takes the bytes of `buffer` (leaving it empty); false once a write
    // failed, with errno set to its error.
    bool Put(std::vector<char>& buffer) {
        if (!thread_.joinable()) {
            error_ = error_ ? error_ : Consume(buffer);
            buffer.clear();
            errno = error_;
            return error_ == 0;
        }
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [this] { return full_.size() < kWaitingBuffers || error_ != 0; });
        if (error_ != 0) {
            errno = error_;
            return false;
        }
        std::vector<char> next;
        if (!spare_.empty()) {
            next = std::move(spare_.back());
            spare_.pop_back();
        }
        full_.push_back(std::move(buffer));
        buffer = std::move(next);
        buffer.clear();
        buffer.reserve(kWriteBuffer);
        changed_.notify_all();
        return true;
    }

    // Waits until every buffer is written; false when a write failed, with
    // errno set to its error. The digest of all the bytes written.
    bool Finish(Digest& digest) {
        if (thread_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(lock_);
                stopping_ = true;
            }
            changed_.notify_all();
            thread_.join();
        }
        if (error_ != 0) {
            errno = error_;
            return false;
        }
        digest = hash_.Finish();
        return true;
    }

private:
    // Hashes and writes; 0, or the write's error.
    int Consume(const std::vector<char>& bytes) {
        hash_.Add(bytes.data(), bytes.size());
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t w = write(fd_, bytes.data() + done, bytes.size() - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return errno;
            done += size_t(w);
        }
        return 0;
    }

    void Run() {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            changed_.wait(lock, [this] { return !full_.empty() || stopping_; });
            if (full_.empty())
                return; // stopping, everything written
            std::vector<char> bytes = std::move(full_.front());
            full_.pop_front();
            lock.unlock();
            const int error = Consume(bytes);
            lock.lock();
            spare_.push_back(std::move(bytes));
            error_ = error;
            changed_.notify_all();
            if (error != 0)
                return;
        }
    }

    const int fd_;
    Sha256 hash_; // only the writer's thread touches it until Finish
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> full_;
    std::vector<std::vector<char>> spare_;
    bool stopping_ = false;
    int error_ = 0; // set under the lock, or in the caller's thread without a writer thread
    std::thread thread_;
};

} // namespace

DownloadThread::~DownloadThread() {
    if (thread_.joinable()) {
        // Never left joinable: the close wakes a worker waiting on the network.
        cancel_ = true;
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (open_)
                InternetCloseHandle(open_);
            open_ = nullptr;
        }
        thread_.join();
    }
}

bool DownloadThread::Start(const std::string& url, const std::string& target, HWND notify, uint64_t limit) {
    if (url.empty())
        FETCHPATCH_INTERNAL_ERROR();
    if (thread_.joinable())
        return WarningBox(notify, "Unable to start thread");
    url_ = url;
    target_ = target;
    notify_ = notify;
    limit_ = limit;
    cancel_ = false;
    blockPending_ = false;
    received_ = 0;
    total_ = 0;
    result_ = 0;
    file_ = WrittenFile();
    {
        std::lock_guard<std::mutex> lock(lock_);
        errorText_.clear();
        finished_ = false;
    }
    try {
        thread_ = std::thread(&DownloadThread::Work, this);
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(lock_);
        finished_ = true;
        return WarningBox(notify, "Unable to start thread");
    }
    return true;
}

bool DownloadThread::Stop(bool cancel) {
    if (!thread_.joinable())
        return true;
    if (cancel) {
        cancel_ = true;
        std::lock_guard<std::mutex> lock(lock_);
        if (open_)
            InternetCloseHandle(open_);
        open_ = nullptr;
    }
    {
        std::unique_lock<std::mutex> lock(lock_);
        if (!ended_.wait_for(lock, std::chrono::milliseconds(stopWait_), [this] { return finished_; }))
            return false;
    }
    thread_.join();
    return true;
}

DownloadThread::Counters DownloadThread::Progress() {
    blockPending_ = false;
    return {received_, total_};
}

std::string DownloadThread::ErrorText() const {
    std::lock_guard<std::mutex> lock(lock_);
    return errorText_;
}

void DownloadThread::Post(WPARAM code) {
    PostMessage(notify_, WM_DOWNLOAD_PROGRESS, code, 0);
}

void DownloadThread::FailInternet(DWORD code) {
    std::string text;
    if (const char* base = InternetErrorText(code)) {
        text = base;
        // The server's reply says why it refused; otherwise the transfer
        // library's own words say what went wrong.
        std::string more;
        if (code == ERROR_INTERNET_EXTENDED_ERROR) {
            DWORD error = 0;
            char reply[1024];
            DWORD length = sizeof reply;
            if (InternetGetLastResponseInfo(&error, reply, &length))
                more = reply;
        } else {
            more = InternetErrorDetail();
        }
        if (!more.empty())
            text += ":\n" + MaskUrl(more);
    } else if (const char* system = SystemErrorText(code)) {
        text = system;
    } else {
        text = "(no message available)";
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    result_ = code == 0 ? ERROR_INTERNET_INTERNAL_ERROR : code;
    std::lock_guard<std::mutex> lock(lock_);
    errorText_ = std::move(text);
}

void DownloadThread::FailFile(int error) {
    result_ = ErrorFromErrno(error);
    std::string text = std::strerror(error);
    if (text.size() > 256)
        text.resize(256);
    std::lock_guard<std::mutex> lock(lock_);
    errorText_ = std::move(text);
}

void DownloadThread::Work() {
    Post(kDownloadStarted);
    const bool ok = Transfer();
    if (!ok)
        unlink(target_.c_str()); // a partial file is never left behind
    Post(kDownloadEnded);
    std::lock_guard<std::mutex> lock(lock_);
    finished_ = true;
    ended_.notify_all();
}

bool DownloadThread::Transfer() {
    struct Handles {
        HINTERNET root = nullptr, file = nullptr;
        int fd = -1;
        ~Handles() {
            if (fd >= 0)
                close(fd);
            if (file)
                InternetCloseHandle(file);
            if (root)
                InternetCloseHandle(root);
        }
    } h;
    h.root = InternetOpen(AppName().c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (h.root == nullptr) {
        FailInternet(GetLastError());
        return false;
    }
    InternetSetOption(h.root, INTERNET_OPTION_CONNECT_TIMEOUT, &connectTimeout_, sizeof(DWORD));
    InternetSetOption(h.root, INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveTimeout_, sizeof(DWORD));
    if (!authorities_.empty() && !InternetSetOption(h.root, INTERNET_OPTION_TRUSTED_AUTHORITIES,
                                                    authorities_.data(), DWORD(authorities_.size()))) {
        FailInternet(GetLastError());
        return false;
    }
    {
        // Published so that a cancelling Stop can close it, which wakes the
        // worker at once however the transfer waits.
        std::lock_guard<std::mutex> lock(lock_);
        if (cancel_) {
            result_ = E_ABORT;
            return false;
        }
        open_ = h.root;
    }
    const auto unpublish = [this, &h] {
        std::lock_guard<std::mutex> lock(lock_);
        const bool closedByStop = open_ == nullptr;
        open_ = nullptr;
        if (closedByStop)
            h.root = nullptr; // Stop closed it
        return closedByStop;
    };
    HINTERNET file = InternetOpenUrl(h.root, url_.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    h.file = file;
    if (file == nullptr) {
        const DWORD code = GetLastError();
        if (unpublish() || cancel_) {
            result_ = E_ABORT;
            return false;
        }
        FailInternet(code);
        return false;
    }

    // The total is known only for FTP, from the server's SIZE answer.
    UrlParts parts;
    if (ParseUrl(url_, parts) && (parts.scheme == UrlScheme::Ftp || parts.scheme == UrlScheme::Ftps)) {
        HINTERNET connect = InternetConnect(h.root, parts.host.c_str(), parts.port, parts.user.c_str(),
                                            parts.password.c_str(), INTERNET_SERVICE_FTP,
                                            parts.scheme == UrlScheme::Ftps ? INTERNET_FLAG_SECURE : 0, 0);
        if (connect) {
            WIN32_FIND_DATA data{};
            if (HINTERNET find =
                    FtpFindFirstFile(connect, parts.path.c_str(), &data, INTERNET_FLAG_RELOAD, 0)) {
                total_ = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
                InternetCloseHandle(find);
            }
            InternetCloseHandle(connect);
        }
    }

    received_ = 0;
    h.fd = open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (h.fd < 0) {
        FailFile(errno);
        unpublish();
        return false;
    }
    // Leased from here on when it is kept: every byte of the file from now
    // is one this worker writes and hashes.
    WrittenFile kept;
    if (keepFile_) {
        kept = WrittenFile(h.fd);
        h.fd = -1;
    }
    const int out = keepFile_ ? kept.Get() : h.fd;
    Post(kDownloadOpened);

    // Blocks are read one by one, as the pages count them; they reach the
    // file in larger writes, and the digest of what was written is kept.
    char block[kBlockSize];
    std::vector<char> pending;
    pending.reserve(kWriteBuffer);
    HashingWriter writer(out);
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        if (cancel_) {
            result_ = E_ABORT;
            unpublish();
            return false;
        }
        // A server that keeps the transfer alive with a trickle of bytes
        // passes the stall rule; the deadline ends it.
        if (deadline_ > 0 &&
            std::chrono::steady_clock::now() - started > std::chrono::milliseconds(deadline_)) {
            result_ = ERROR_INTERNET_TIMEOUT;
            {
                std::lock_guard<std::mutex> lock(lock_);
                errorText_ = tooSlow_;
            }
            unpublish();
            return false;
        }
        DWORD n = 0;
        if (!InternetReadFile(file, block, sizeof block, &n)) {
            const DWORD code = GetLastError();
            if (unpublish() || cancel_) {
                result_ = E_ABORT;
                return false;
            }
            FailInternet(code);
            return false;
        }
        if (n == 0)
            break;
        if (received_ + n > limit_) {
            result_ = ERROR_FILE_TOO_LARGE;
            {
                std::lock_guard<std::mutex> lock(lock_);
                errorText_ = "The download is larger than " + NumberText(limit_) + " bytes.";
            }
            unpublish();
            return false;
        }
        pending.insert(pending.end(), block, block + n);
        if (pending.size() >= kWriteBuffer && !writer.Put(pending)) {
            FailFile(errno);
            unpublish();
            return false;
        }
        received_ += n;
        if (!blockPending_.exchange(true))
            Post(kDownloadBlock);
    }
    Digest digest{};
    if (!writer.Put(pending) || !writer.Finish(digest)) {
        FailFile(errno);
        unpublish();
        return false;
    }
    if (!keepFile_ && close(h.fd) != 0) {
        h.fd = -1;
        FailFile(errno);
        unpublish();
        return false;
    }
    h.fd = -1;
    unpublish();
    digest_ = digest;
    file_ = std::move(kept);
    Post(kDownloadComplete);
    result_ = 0;
    return true;
}

} // namespace fetchpatch
