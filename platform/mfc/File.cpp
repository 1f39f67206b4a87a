/*
 * Wraps a POSIX descriptor as a CFile whose failures are thrown as CFileException, except in Open,
 * which reports through its argument. A file created for writing only goes through ReplacingFile,
 * so it takes the old one's place at Close and is dropped by Abort; other modes work on the file
 * directly. m_hFile tells whether a file is open, and m_pReplacing, when set, owns that
 * descriptor.
 */
#include <platform/base/Files.h>
#include <platform/mfc/AfxFile.h>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

IMPLEMENT_DYNAMIC(CFile, CObject)

struct CFile::Replacing {
    ReplacingFile file;
};

namespace {

int OpenFlagsFor(UINT nOpenFlags) {
    // The low two bits choose the access; the fourth entry repeats O_RDWR so that any value of
    // those bits stays inside the table. Bits 2 with modeCreate give O_RDWR, O_CLOEXEC, O_CREAT
    // and O_TRUNC.
    static const int kAccess[] = {O_RDONLY, O_WRONLY, O_RDWR, O_RDWR};
    int flags = kAccess[nOpenFlags & 3] | O_CLOEXEC;
    if (nOpenFlags & CFile::modeCreate)
        flags |= O_CREAT | ((nOpenFlags & CFile::modeNoTruncate) ? 0 : O_TRUNC);
    return flags;
}

// A new file for writing only replaces the old one as a whole.
bool WantsReplacing(UINT nOpenFlags) {
    // A file opened for reading as well, or with modeNoTruncate, needs its existing contents, so
    // it is opened in place.
    return (nOpenFlags & CFile::modeCreate) && !(nOpenFlags & CFile::modeNoTruncate) &&
           (nOpenFlags & 3) == CFile::modeWrite;
}

void Report(CFileException* pError, int nErrno, LPCTSTR lpszFileName) {
    if (pError == nullptr)
        return;
    pError->m_cause = CFileException::ErrnoToException(nErrno);
    pError->m_lOsError = nErrno;
    pError->m_strFileName = lpszFileName ? lpszFileName : "";
}

} // namespace

CFile::CFile() = default;

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) {
    CFileException error;
    // The local error dies with the constructor, so its values are copied into a new exception for
    // the caller.
    if (!Open(lpszFileName, nOpenFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName.c_str());
}

CFile::~CFile() {
    if (m_hFile == hFileNull)
        return;
    // Unwinding from a failure abandons the file; otherwise it is closed as
    // the caller would have, errors swallowed as a destructor must.
    if (std::uncaught_exceptions() > m_nUncaught) {
        CFile::Abort();
        return;
    }
    try {
        CFile::Close();
    } catch (CException* e) {
        e->Delete();
    }
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    // An open file is given up, not closed: a pending replacement is lost unless Close was called
    // first.
    if (m_hFile != hFileNull)
        Abort();
    if (lpszFileName == nullptr || *lpszFileName == 0) {
        Report(pError, ENOENT, lpszFileName);
        return FALSE;
    }
    if (WantsReplacing(nOpenFlags)) {
        auto replacing = std::make_unique<Replacing>();
        std::string message;
        if (!replacing->file.Open(lpszFileName, message)) {
            // A failure that came without a code is reported as EACCES, since 0 would mean no
            // error.
            const int code = replacing->file.ErrorCode();
            Report(pError, code ? code : EACCES, lpszFileName);
            return FALSE;
        }
        m_hFile = replacing->file.Descriptor();
        m_pReplacing = std::move(replacing);
    } else {
        const int fd = ::open(lpszFileName, OpenFlagsFor(nOpenFlags), 0666);
        if (fd < 0) {
            Report(pError, errno, lpszFileName);
            return FALSE;
        }
        struct stat info {};
        // A directory can be opened for reading, so it is turned away here, with EISDIR, before
        // m_hFile is set.
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(fd);
            Report(pError, EISDIR, lpszFileName);
            return FALSE;
        }
        m_hFile = fd;
    }
    m_strFileName = lpszFileName;
    m_nUncaught = std::uncaught_exceptions();
    return TRUE;
}

void CFile::ThrowLastErrno(int nErrno) const {
    CFileException::ThrowErrno(nErrno, m_strFileName.c_str());
}

// Goes on until the count is reached or the file ends, so a short result means the end: asking for
// 100 bytes with 60 left returns 60. A read interrupted by a signal is tried again.
UINT CFile::Read(void* lpBuf, UINT nCount) {
    if (m_hFile == hFileNull)
        ThrowLastErrno(EBADF);
    UINT done = 0;
    while (done < nCount) {
        const ssize_t n = ::read(m_hFile, static_cast<BYTE*>(lpBuf) + done, nCount - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowLastErrno(errno);
        if (n == 0)
            break;
        done += UINT(n);
    }
    return done;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    if (m_hFile == hFileNull)
        ThrowLastErrno(EBADF);
    UINT done = 0;
    while (done < nCount) {
        const ssize_t n = ::write(m_hFile, static_cast<const BYTE*>(lpBuf) + done, nCount - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowLastErrno(errno);
        // A write that takes nothing would repeat forever, so it is reported as a full disk.
        if (n == 0)
            ThrowLastErrno(ENOSPC);
        done += UINT(n);
    }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (m_hFile == hFileNull)
        ThrowLastErrno(EBADF);
    // Keeps nFrom inside the table above, whose order must follow the begin, current and end
    // values.
    if (nFrom > end)
        ThrowLastErrno(EINVAL);
    const off_t at = ::lseek(m_hFile, off_t(lOff), kWhence[nFrom]);
    if (at < 0)
        ThrowLastErrno(errno);
    return ULONGLONG(at);
}

ULONGLONG CFile::GetPosition() const {
    if (m_hFile == hFileNull)
        ThrowLastErrno(EBADF);
    // Moving by 0 from the current place reads the position without changing it.
    const off_t at = ::lseek(m_hFile, 0, SEEK_CUR);
    if (at < 0)
        ThrowLastErrno(errno);
    return ULONGLONG(at);
}

ULONGLONG CFile::GetLength() const {
    if (m_hFile == hFileNull)
        ThrowLastErrno(EBADF);
    struct stat info {};
    if (::fstat(m_hFile, &info) != 0)
        ThrowLastErrno(errno);
    return ULONGLONG(info.st_size);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
    if (m_hFile == hFileNull)
        ThrowLastErrno(EBADF);
    // The file position does not move, so after shortening it may lie past the new end.
    if (::ftruncate(m_hFile, off_t(dwNewLen)) != 0)
        ThrowLastErrno(errno);
}

void CFile::Flush() {
    if (m_hFile == hFileNull)
        return;
    // EINVAL and EROFS mean the descriptor cannot be synchronised, as with a pipe, and are not
    // treated as failures.
    if (::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS)
        ThrowLastErrno(errno);
}

void CFile::Close() {
    if (m_hFile == hFileNull)
        return;
    const int fd = m_hFile;
    // Cleared before anything can throw, so after a failed Close the file counts as closed and a
    // later Abort or the destructor does nothing.
    m_hFile = hFileNull;
    if (m_pReplacing) {
        // Moved into a local so the replacement is released on both paths. A commit that fails
        // without a code is reported as EIO.
        std::unique_ptr<Replacing> replacing = std::move(m_pReplacing);
        std::string message;
        if (!replacing->file.Commit(message))
            ThrowLastErrno(replacing->file.ErrorCode() ? replacing->file.ErrorCode() : EIO);
        return;
    }
    // The descriptor is gone whatever close answers.
    if (::close(fd) != 0 && errno != EINTR)
        ThrowLastErrno(errno);
}

// Never throws, which lets it be used in handlers and in the destructor. For a file opened in
// place it only closes the descriptor; what was written stays.
void CFile::Abort() {
    if (m_hFile == hFileNull)
        return;
    if (m_pReplacing) {
        m_pReplacing->file.Abandon();
        m_pReplacing.reset();
    } else {
        ::close(m_hFile);
    }
    m_hFile = hFileNull;
}

CString CFile::GetFileName() const {
    // Both separators count: "docs/a.txt" has its last one at 4, so the name is "a.txt".
    const size_t slash = m_strFileName.find_last_of("/\\");
    return CString(slash == std::string::npos ? m_strFileName : m_strFileName.substr(slash + 1));
}

CString CFile::GetFilePath() const {
    // The path as it was given to Open, not made absolute.
    return CString(m_strFileName);
}

} // namespace plat
