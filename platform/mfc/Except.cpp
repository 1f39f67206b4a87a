/*
 * Defines the exception classes the framework throws by pointer, their message texts and the
 * functions that throw them. An errno value is mapped to a cause, the cause picks a text, and the
 * text is completed with the file or archive name. Whoever catches an exception owns it and ends
 * it with Delete, which frees only those marked for it.
 */
#include <platform/base/Text.h>
#include <platform/mfc/AfxExcept.h>

#include <cerrno>

namespace plat {

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CSimpleException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CSimpleException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)
IMPLEMENT_DYNAMIC(CResourceException, CSimpleException)
IMPLEMENT_DYNAMIC(CUserException, CSimpleException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)

namespace {

// Texts by cause, in the order of the cause enumerations.
const char* const kArchiveTexts[] = {
    "No error occurred.",
    "An unexpected error occurred while reading %s.",
    "Tried to write to %s, which is being read.",
    "Unexpected end of data while reading %s.",
    "Tried to read from %s, which is being written.",
    "%s holds a bad object reference.",
    "%s holds an object of an unexpected class.",
    "%s holds an object of an unexpected version.",
};

// A cause is used directly as an index, so a text added or moved here must match the enumeration.
// Each text takes at most one %s, the name.
const char* const kFileTexts[] = {
    "No error occurred.",
    "An unexpected error occurred while accessing %s.",
    "%s was not found.",
    "%s contains an invalid path.",
    "%s could not be opened because there are too many open files.",
    "Access to %s was denied.",
    "An invalid file handle was associated with %s.",
    "%s could not be removed because it is the current directory.",
    "%s could not be created because the directory is full.",
    "Seek failed on %s.",
    "A hardware I/O error was reported while accessing %s.",
    "A sharing violation occurred while accessing %s.",
    "A locking violation occurred while accessing %s.",
    "Disk full while accessing %s.",
    "An attempt was made to access %s past its end.",
};

// A cause outside the table, such as -1 or 99, falls back to entry 1, the general error. With the
// file table, cause 2 and an empty name give "an unnamed file was not found." The name is passed
// as an argument, so a percent sign in it is not read as a format.
std::string CauseText(const char* const* texts, size_t count, int cause, const std::string& name) {
    const size_t index = cause >= 0 && size_t(cause) < count ? size_t(cause) : 1;
    return Format(texts[index], name.empty() ? "an unnamed file" : name.c_str());
}

// Pairs an errno value with the CFileException cause that reports it.
struct ErrnoCause {
    int error;
    int cause;
};

// Several errno values share one cause, so the cause alone cannot give back the original number;
// m_lOsError keeps that.
const ErrnoCause kErrnoCauses[] = {
    {ENOENT, CFileException::fileNotFound},
    {ENOTDIR, CFileException::badPath},
    {ENAMETOOLONG, CFileException::badPath},
    {ELOOP, CFileException::badPath},
    {EMFILE, CFileException::tooManyOpenFiles},
    {ENFILE, CFileException::tooManyOpenFiles},
    {EACCES, CFileException::accessDenied},
    {EPERM, CFileException::accessDenied},
    {EROFS, CFileException::accessDenied},
    {EISDIR, CFileException::accessDenied},
    {EEXIST, CFileException::accessDenied},
    {EBADF, CFileException::invalidFile},
    {ESPIPE, CFileException::badSeek},
    {EINVAL, CFileException::badSeek},
    {EIO, CFileException::hardIO},
    {EBUSY, CFileException::sharingViolation},
    {ETXTBSY, CFileException::sharingViolation},
    {EDEADLK, CFileException::lockViolation},
    {ENOLCK, CFileException::lockViolation},
    {ENOSPC, CFileException::diskFull},
    {EDQUOT, CFileException::diskFull},
    {EFBIG, CFileException::diskFull},
};

} // namespace

// Handlers call this instead of using delete, because an exception may be static or a local. After
// the call the pointer must be taken as invalid.
void CException::Delete() {
    if (m_bAutoDelete > 0)
        delete this;
}

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
    // No help topics are attached to these errors, so the context is always set to 0 when asked
    // for.
    if (pnHelpContext)
        *pnHelpContext = 0;
    const std::string text = MessageText();
    // The text is cut to fit nMaxError. A null buffer is allowed, and the return value still tells
    // whether there is a message.
    if (lpszError && nMaxError > 0)
        CopyTruncated(lpszError, nMaxError, text.c_str());
    return text.empty() ? FALSE : TRUE;
}

std::string CMemoryException::MessageText() const {
    return "Out of memory.";
}

std::string CNotSupportedException::MessageText() const {
    return "Unsupported operation was attempted.";
}

std::string CInvalidArgException::MessageText() const {
    return "Encountered an improper argument.";
}

std::string CResourceException::MessageText() const {
    return "A required resource was unavailable.";
}

// The name may be null and is then kept as an empty string, since a std::string cannot be built
// from null; MessageText later shows it as "an unnamed file".
CArchiveException::CArchiveException(int cause, LPCTSTR lpszArchiveName)
    : m_cause(cause), m_strFileName(lpszArchiveName ? lpszArchiveName : "") {}

std::string CArchiveException::MessageText() const {
    return CauseText(kArchiveTexts, std::size(kArchiveTexts), m_cause, m_strFileName);
}

CFileException::CFileException(int cause, LONG lOsError, LPCTSTR lpszArchiveName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName ? lpszArchiveName : "") {}

std::string CFileException::MessageText() const {
    return CauseText(kFileTexts, std::size(kFileTexts), m_cause, m_strFileName);
}

// Searches the table from the top. A value it does not list becomes genericException, so a caller
// always gets a cause that has a text.
int CFileException::ErrnoToException(int nErrno) {
    for (const ErrnoCause& entry : kErrnoCauses)
        if (entry.error == nErrno)
            return entry.cause;
    return genericException;
}

// Carries both forms on: the mapped cause for the message and the raw errno as the system error.
void CFileException::ThrowErrno(int nErrno, LPCTSTR lpszFileName) {
    AfxThrowFileException(ErrnoToException(nErrno), nErrno, lpszFileName);
}

void AfxThrowMemoryException() {
    // Memory may be what is missing, so the exception is made in advance;
    // Delete leaves it alone.
    static CMemoryException outOfMemory(FALSE);
    // The same object is thrown each time, so a handler must not change it or keep data in it.
    throw &outOfMemory;
}

void AfxThrowNotSupportedException() {
    // Made on the heap and thrown as a pointer of its exact class, so handlers can catch
    // CNotSupportedException* or any base pointer. The other throwing functions below work the
    // same way.
    throw new CNotSupportedException;
}

void AfxThrowInvalidArgException() {
    throw new CInvalidArgException;
}

void AfxThrowResourceException() {
    throw new CResourceException;
}

void AfxThrowUserException() {
    throw new CUserException;
}

void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName) {
    throw new CArchiveException(cause, lpszArchiveName);
}

// The name is copied into the exception, so the caller's string may disappear while the stack
// unwinds.
void AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName) {
    throw new CFileException(cause, lOsError, lpszFileName);
}

} // namespace plat
