// CFile over a file descriptor, CMemFile over a block of memory that grows,
// and CSharedFile over a movable global block that can be handed on (to the
// clipboard, say) with Detach. Failures throw CFileException (with the
// errno behind them) or CMemoryException; Open alone reports through its
// CFileException argument instead.
//
// A file opened with modeCreate for writing only (without modeNoTruncate) is
// written beside its target and takes the target's name at Close, so a write
// that fails or is abandoned leaves the earlier file as it was.
#pragma once

#include <platform/base/GlobalMemory.h>
#include <platform/mfc/AfxString.h>

#include <memory>
#include <string>

namespace plat {

class PLATFORM_MFC_API CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000
    };
    enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };
    static constexpr int hFileNull = -1;

    CFile();
    // Opens or throws CFileException.
    CFile(LPCTSTR lpszFileName, UINT nOpenFlags);
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // FALSE on failure, with the cause in *pError when one is given.
    virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);

    // Reads up to nCount bytes; fewer (0 at the end) only at the end of the file.
    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual void Flush();
    // Closes the file; a replacing write takes the target's name here.
    virtual void Close();
    // Closes without throwing; a replacing write is abandoned.
    virtual void Abort();

    virtual CString GetFileName() const;
    virtual CString GetFilePath() const;

protected:
    [[noreturn]] void ThrowLastErrno(int nErrno) const;

    int m_hFile = hFileNull;
    std::string m_strFileName;

private:
    struct Replacing;
    std::unique_ptr<Replacing> m_pReplacing;
    int m_nUncaught = 0; // exceptions in flight when the file was opened
};

class PLATFORM_MFC_API CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    // An empty file that grows in steps of at least nGrowBytes.
    explicit CMemFile(UINT nGrowBytes = 1024);
    // A file over the caller's buffer, which it does not own; with nGrowBytes
    // 0 it cannot grow past nBufferSize.
    CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    ~CMemFile() override;

    void Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    // Hands the bytes to the caller, who frees them with free() when the file
    // allocated them; the file is then empty.
    BYTE* Detach();

    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetPosition() const override { return m_nPosition; }
    ULONGLONG GetLength() const override { return m_nFileSize; }
    void SetLength(ULONGLONG dwNewLen) override;
    void Flush() override {}
    void Close() override;
    void Abort() override;
    CString GetFileName() const override;
    CString GetFilePath() const override;

protected:
    // The memory behind the file; a subclass puts it elsewhere.
    virtual BYTE* Alloc(SIZE_T nBytes);
    virtual BYTE* Realloc(BYTE* lpMem, SIZE_T nBytes);
    virtual void Free(BYTE* lpMem);
    // Makes room for at least dwNewLen bytes or throws CMemoryException.
    virtual void GrowFile(SIZE_T dwNewLen);

    UINT m_nGrowBytes;
    SIZE_T m_nPosition = 0;
    SIZE_T m_nBufferSize = 0;
    SIZE_T m_nFileSize = 0;
    BYTE* m_lpBuffer = nullptr;
    BOOL m_bAutoDelete = TRUE; // the file allocated m_lpBuffer
};

class PLATFORM_MFC_API CSharedFile : public CMemFile {
    DECLARE_DYNAMIC(CSharedFile)
public:
    explicit CSharedFile(UINT nAllocFlags = GMEM_MOVEABLE, UINT nGrowBytes = 4096);
    ~CSharedFile() override;

    // Hands the block to the caller (cut to the file's length): the file is
    // then empty and the caller frees the block, or the clipboard takes it.
    HGLOBAL Detach();
    // Takes over an unlocked block as the file's contents (its whole size);
    // without bAllowGrow the file cannot grow past it.
    void SetHandle(HGLOBAL hGlobalMemory, BOOL bAllowGrow = TRUE);

protected:
    BYTE* Alloc(SIZE_T nBytes) override;
    BYTE* Realloc(BYTE* lpMem, SIZE_T nBytes) override;
    void Free(BYTE* lpMem) override;
    void GrowFile(SIZE_T dwNewLen) override;

    UINT m_nAllocFlags;
    HGLOBAL m_hGlobalMemory = nullptr;
    BOOL m_bAllowGrow = TRUE;
};

} // namespace plat
