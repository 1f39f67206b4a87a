// The framework's exceptions. They are heap objects thrown by pointer and
// freed by whoever catches them:
//
//     try { ... } catch (CException* e) { e->Delete(); }
//
// An exception object made on the stack passes FALSE for bAutoDelete, so
// Delete leaves it alone.
#pragma once

#include <platform/mfc/AfxRuntime.h>

#include <string>

namespace plat {

class PLATFORM_MFC_API CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}

    // Frees a heap exception; does nothing to one made with bAutoDelete FALSE.
    void Delete();

    // Copies the exception's message into lpszError[nMaxError] (cut at a
    // character boundary and terminated); FALSE when there is no message.
    virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;

protected:
    // The text GetErrorMessage copies; empty for none.
    virtual std::string MessageText() const { return {}; }

public:
    BOOL m_bAutoDelete;
};

class PLATFORM_MFC_API CSimpleException : public CException {
    DECLARE_DYNAMIC(CSimpleException)
public:
    explicit CSimpleException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
};

class PLATFORM_MFC_API CMemoryException : public CSimpleException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    explicit CMemoryException(BOOL bAutoDelete = TRUE) : CSimpleException(bAutoDelete) {}

protected:
    std::string MessageText() const override;
};

class PLATFORM_MFC_API CNotSupportedException : public CSimpleException {
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    explicit CNotSupportedException(BOOL bAutoDelete = TRUE) : CSimpleException(bAutoDelete) {}

protected:
    std::string MessageText() const override;
};

class PLATFORM_MFC_API CInvalidArgException : public CSimpleException {
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    explicit CInvalidArgException(BOOL bAutoDelete = TRUE) : CSimpleException(bAutoDelete) {}

protected:
    std::string MessageText() const override;
};

class PLATFORM_MFC_API CResourceException : public CSimpleException {
    DECLARE_DYNAMIC(CResourceException)
public:
    explicit CResourceException(BOOL bAutoDelete = TRUE) : CSimpleException(bAutoDelete) {}

protected:
    std::string MessageText() const override;
};

// Thrown to end an operation whose failure the user has already been told
// about; the dispatch code swallows it silently.
class PLATFORM_MFC_API CUserException : public CSimpleException {
    DECLARE_DYNAMIC(CUserException)
public:
    explicit CUserException(BOOL bAutoDelete = TRUE) : CSimpleException(bAutoDelete) {}
};

class PLATFORM_MFC_API CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
public:
    enum { none, genericException, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };

    explicit CArchiveException(int cause = none, LPCTSTR lpszArchiveName = nullptr);

    int m_cause;
    std::string m_strFileName;

protected:
    std::string MessageText() const override;
};

class PLATFORM_MFC_API CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    explicit CFileException(int cause = none, LONG lOsError = -1, LPCTSTR lpszArchiveName = nullptr);

    // The cause that an errno value stands for.
    static int ErrnoToException(int nErrno);
    [[noreturn]] static void ThrowErrno(int nErrno, LPCTSTR lpszFileName = nullptr);

    int m_cause;
    LONG m_lOsError; // the errno, -1 for none
    std::string m_strFileName;

protected:
    std::string MessageText() const override;
};

[[noreturn]] PLATFORM_MFC_API void AfxThrowMemoryException();
[[noreturn]] PLATFORM_MFC_API void AfxThrowNotSupportedException();
[[noreturn]] PLATFORM_MFC_API void AfxThrowInvalidArgException();
[[noreturn]] PLATFORM_MFC_API void AfxThrowResourceException();
[[noreturn]] PLATFORM_MFC_API void AfxThrowUserException();
[[noreturn]] PLATFORM_MFC_API void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName = nullptr);
[[noreturn]] PLATFORM_MFC_API void AfxThrowFileException(int cause, LONG lOsError = -1,
                                                         LPCTSTR lpszFileName = nullptr);

} // namespace plat
