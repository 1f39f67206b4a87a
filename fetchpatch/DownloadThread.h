// Downloads one URL into one local file on a worker thread, telling a window
// of the wizard how it goes by posted messages.
//
// The counters, the result and the cancel flag are atomics: the worker
// writes them while the wizard's thread reads them. A progress message for
// a block is posted only when the one before it has been handled (Progress()
// marks it so), so a fast transfer never floods the queue; the page shows
// the latest count.
#pragma once

#include "Verify.h"

#include <platform/net/Internet.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace fetchpatch {

// Posted to the notify window with a code in wParam and 0 in lParam.
inline constexpr plat::UINT WM_DOWNLOAD_PROGRESS = plat::WM_APP + 123;
enum DownloadCode : plat::WPARAM {
    kDownloadEnded = 0,    // always the last message
    kDownloadStarted = 1,  // about to connect
    kDownloadOpened = 2,   // the URL is open and the target file made
    kDownloadComplete = 3, // the whole file is in
    kDownloadBlock = 4,    // a block was written
};

inline constexpr uint32_t E_ABORT = 0x80004004u;
// The size of every read.
inline constexpr uint32_t kBlockSize = 512;
// How long Stop waits for the worker by default.
inline constexpr uint32_t kStopWait = 3000;

class DownloadThread {
public:
    DownloadThread() = default;
    ~DownloadThread();
    DownloadThread(const DownloadThread&) = delete;
    DownloadThread& operator=(const DownloadThread&) = delete;

    // Starts the worker. The URL must not be empty (an internal error);
    // `limit` is the most bytes accepted (one more fails with
    // ERROR_FILE_TOO_LARGE). False, after the box "Unable to start thread",
    // when the worker cannot be made or one still runs.
    bool Start(const std::string& url, const std::string& target, plat::HWND notify, uint64_t limit);

    // Asks the worker to stop when `cancel`, then waits for it at most the
    // stop wait. True with no worker left; false when it still runs (the
    // thread is kept and a later Stop can collect it).
    bool Stop(bool cancel);
    void SetStopWait(uint32_t milliseconds) { stopWait_ = milliseconds; }

    // Time-outs of the transfers this object starts (for tests).
    void SetTimeouts(uint32_t connectMs, uint32_t receiveMs) {
        connectTimeout_ = connectMs;
        receiveTimeout_ = receiveMs;
    }

    // The longest the whole transfer may take, in milliseconds (0: no
    // limit besides the receive time-out of each read), and what the
    // failure says when it takes longer.
    void SetDeadline(uint64_t milliseconds, std::string tooSlow) {
        deadline_ = milliseconds;
        tooSlow_ = std::move(tooSlow);
    }

    // The PEM file of the authorities TLS servers are verified against
    // instead of the system's; empty for the system's.
    void SetTrustedAuthorities(const std::string& path) { authorities_ = path; }

    struct Counters {
        uint64_t received;
        uint64_t total;
    };
    // The counters, read when a block message is handled; it lets the
    // worker post the next one.
    Counters Progress();
    uint64_t BytesReceived() const { return received_; }
    uint64_t TotalSize() const { return total_; }
    // Valid after the end message.
    uint32_t Result() const { return result_; }
    // The SHA-256 of the bytes written, after a successful end.
    const Digest& WrittenDigest() const { return digest_; }
    // Whether the worker keeps the descriptor it wrote through (see
    // WrittenFile) rather than closing it; set before Start.
    void SetKeepFile(bool keep) { keepFile_ = keep; }
    // The kept descriptor after a successful end, once the worker is gone.
    WrittenFile TakeFile() { return std::move(file_); }
    std::string ErrorText() const;
    bool Running() const { return thread_.joinable(); }

private:
    void Work();
    bool Transfer();
    void FailInternet(plat::DWORD code);
    void FailFile(int error);
    void Post(plat::WPARAM code);

    std::thread thread_;
    plat::HWND notify_ = nullptr;
    std::string url_, target_, authorities_;
    uint64_t limit_ = 0;
    uint32_t stopWait_ = kStopWait;
    uint32_t connectTimeout_ = plat::kDefaultConnectTimeout;
    uint32_t receiveTimeout_ = plat::kDefaultReceiveTimeout;
    uint64_t deadline_ = 0;
    std::string tooSlow_;

    std::atomic<bool> cancel_{false};
    std::atomic<bool> blockPending_{false};
    std::atomic<uint64_t> received_{0};
    std::atomic<uint64_t> total_{0};
    std::atomic<uint32_t> result_{0};

    mutable std::mutex lock_; // guards errorText_, the open handle and finished_
    std::condition_variable ended_;
    bool finished_ = true;
    std::string errorText_;
    Digest digest_{};
    bool keepFile_ = false;
    WrittenFile file_;               // written by the worker before it ends
    plat::HINTERNET open_ = nullptr; // the URL handle while the worker reads it
};

} // namespace fetchpatch
