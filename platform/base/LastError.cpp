/*
 * Keeps a last-error code for each thread and one process-wide flag that tells whether memory has
 * run out. SetLastError raises the flag for either out-of-memory code, also when the code came
 * from an errno value, and nothing here lowers it again. errno values are translated by a linear
 * search of a table.
 */
#include <platform/base/LastError.h>
#include <platform/base/MemoryRanOut.h>

#include <atomic>
#include <cerrno>

namespace plat {

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;
// Relaxed order is enough because the flag publishes no other data.
std::atomic<bool> g_memoryRanOut{false};

struct ErrnoCode {
    int error;
    DWORD code;
};

// What each failure of a file, folder or process call means to a caller that
// compares the platform's codes.
constexpr ErrnoCode kErrnoCodes[] = {
    {EPERM, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {EIO, ERROR_IO_DEVICE},
    {ENXIO, ERROR_FILE_NOT_FOUND},
    {E2BIG, ERROR_INVALID_PARAMETER},
    {ENOEXEC, ERROR_BAD_FORMAT},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EACCES, ERROR_ACCESS_DENIED},
    {EFAULT, ERROR_INVALID_PARAMETER},
    {EBUSY, ERROR_BUSY},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ENODEV, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ENOSPC, ERROR_DISK_FULL},
    {ESPIPE, ERROR_NEGATIVE_SEEK},
    {EROFS, ERROR_WRITE_PROTECT},
    {EMLINK, ERROR_CANNOT_MAKE},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ERANGE, ERROR_ARITHMETIC_OVERFLOW},
    {EDEADLK, ERROR_LOCK_VIOLATION},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOLCK, ERROR_LOCK_VIOLATION},
    {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {EOVERFLOW, ERROR_ARITHMETIC_OVERFLOW},
    {EILSEQ, ERROR_NO_UNICODE_TRANSLATION},
    {ENOTSUP, ERROR_NOT_SUPPORTED},
    {ETIMEDOUT, ERROR_TIMEOUT},
    {ECANCELED, ERROR_OPERATION_ABORTED},
    {EDQUOT, ERROR_DISK_FULL},
};

} // namespace

void SetLastError(DWORD code) {
    t_lastError = code;
    if (code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY)
        g_memoryRanOut.store(true, std::memory_order_relaxed);
}

bool MemoryRanOut() {
    return g_memoryRanOut.load(std::memory_order_relaxed);
}

// Raises the flag without touching the calling thread's last-error code.
void NoteMemoryRanOut() {
    g_memoryRanOut.store(true, std::memory_order_relaxed);
}

DWORD GetLastError() {
    return t_lastError;
}

// An errno value missing from the table becomes ERROR_GEN_FAILURE. Several values share a code,
// such as ENOENT and ENODEV, so the result cannot be turned back into an errno.
DWORD ErrorFromErrno(int error) {
    if (error == 0)
        return ERROR_SUCCESS;
    for (const ErrnoCode& e : kErrnoCodes)
        if (e.error == error)
            return e.code;
    return ERROR_GEN_FAILURE;
}

// Passing 0 resets the thread's code to ERROR_SUCCESS.
DWORD SetLastErrorFromErrno(int error) {
    DWORD code = ErrorFromErrno(error);
    SetLastError(code);
    return code;
}

} // namespace plat
