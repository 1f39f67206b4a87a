// CArchive: a buffered stream of little-endian values over a CFile, for
// objects' Serialize. Reading past the end of the data throws
// CArchiveException(endOfFile); a length or count read from the data that
// claims more than the bytes left throws it too, before anything is
// allocated.
//
// Strings carry a length prefix: one byte below 0xFF; else 0xFF and a WORD
// below 0xFFFE; else 0xFF 0xFFFF and a DWORD (0xFF 0xFFFF 0xFFFFFFFF and a
// 64-bit length beyond that). The
// prefix 0xFF 0xFFFE marks a UTF-16 string whose own prefix follows. Strings
// are written as UTF-8; read ones that are UTF-16, or not valid UTF-8 (the
// old files' GB code page), are converted to UTF-8.
#pragma once

#include <platform/mfc/AfxFile.h>

#include <bit>
#include <cstring>
#include <memory>

namespace plat {

static_assert(std::endian::native == std::endian::little, "archives are little-endian like this host");

class PLATFORM_MFC_API CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    // Flushes what is stored unless bNoFlushOnDelete was given or an
    // exception is on its way; never throws.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsByteSwapping() const { return FALSE; }
    BOOL IsBufferEmpty() const { return m_lpBufCur == m_lpBufMax; }
    CFile* GetFile() const { return m_pFile; }
    UINT GetObjectSchema() const { return m_nObjectSchema; }
    void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

    // Up to nMax bytes; fewer only at the end of the data.
    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);
    // Exactly nCount bytes, or CArchiveException(endOfFile).
    void EnsureRead(void* lpBuf, UINT nCount);

    // Writes the buffer to the file (storing); loading, gives the file back
    // the bytes read ahead, so its position is the archive's.
    void Flush();
    void Close();
    // Lets go of the file without writing or throwing.
    void Abort();

    // A text line without its line end (LF or CR LF); FALSE at the end.
    BOOL ReadString(CString& rString);
    // At most nMax - 1 bytes of a line, the LF kept; null at the end.
    LPTSTR ReadString(LPTSTR lpsz, UINT nMax);
    // The characters without terminator.
    void WriteString(LPCTSTR lpsz);

    // Element counts: a WORD below 0xFFFF, else 0xFFFF and a DWORD (then a
    // 64-bit count past 0xFFFFFFFE).
    DWORD_PTR ReadCount();
    void WriteCount(DWORD_PTR dwCount);
    // Throws CArchiveException(endOfFile) unless nCount items of at least
    // nBytesEach bytes can still follow: the check before a loader sizes
    // anything by a count it has read.
    void CheckCount(ULONGLONG nCount, ULONGLONG nBytesEach);
    // The bytes still to read: those read ahead and the rest of the file.
    ULONGLONG GetBytesLeft() const;

    CArchive& operator<<(bool b) { return Put(BYTE(b ? 1 : 0)); }
    CArchive& operator<<(char ch) { return Put(ch); }
    CArchive& operator<<(signed char ch) { return Put(ch); }
    CArchive& operator<<(BYTE by) { return Put(by); }
    CArchive& operator<<(short w) { return Put(w); }
    CArchive& operator<<(WORD w) { return Put(w); }
    CArchive& operator<<(int i) { return Put(i); }
    CArchive& operator<<(UINT u) { return Put(u); }
    CArchive& operator<<(long l) { return Put(int64_t(l)); }
    CArchive& operator<<(unsigned long l) { return Put(uint64_t(l)); }
    CArchive& operator<<(long long l) { return Put(int64_t(l)); }
    CArchive& operator<<(unsigned long long l) { return Put(uint64_t(l)); }
    CArchive& operator<<(float f) { return Put(f); }
    CArchive& operator<<(double d) { return Put(d); }
    // A C string goes as a string (never as the bool its pointer converts to).
    CArchive& operator<<(LPCTSTR lpsz);
    // Objects by pointer are not stored here; no pointer becomes a bool either.
    template <class T> CArchive& operator<<(const T*) = delete;

    CArchive& operator>>(bool& b);
    CArchive& operator>>(char& ch) { return Get(ch); }
    CArchive& operator>>(signed char& ch) { return Get(ch); }
    CArchive& operator>>(BYTE& by) { return Get(by); }
    CArchive& operator>>(short& w) { return Get(w); }
    CArchive& operator>>(WORD& w) { return Get(w); }
    CArchive& operator>>(int& i) { return Get(i); }
    CArchive& operator>>(UINT& u) { return Get(u); }
    CArchive& operator>>(long& l) { return Get(l); }
    CArchive& operator>>(unsigned long& l) { return Get(l); }
    CArchive& operator>>(long long& l) { return Get(l); }
    CArchive& operator>>(unsigned long long& l) { return Get(l); }
    CArchive& operator>>(float& f) { return Get(f); }
    CArchive& operator>>(double& d) { return Get(d); }

    PLATFORM_MFC_API friend CArchive& operator<<(CArchive& ar, const CString& string);
    PLATFORM_MFC_API friend CArchive& operator>>(CArchive& ar, CString& string);

    // What the framework's documents set; the archive only carries it.
    void* m_pDocument = nullptr;

private:
    template <class T> CArchive& Put(T value) {
        if (IsStoring() && m_lpBufMax - m_lpBufCur >= ptrdiff_t(sizeof(T))) {
            std::memcpy(m_lpBufCur, &value, sizeof(T));
            m_lpBufCur += sizeof(T);
        } else {
            WriteSlow(&value, sizeof(T));
        }
        return *this;
    }
    template <class T> CArchive& Get(T& value) {
        if (IsLoading() && m_lpBufMax - m_lpBufCur >= ptrdiff_t(sizeof(T))) {
            std::memcpy(&value, m_lpBufCur, sizeof(T));
            m_lpBufCur += sizeof(T);
        } else {
            ReadSlow(&value, sizeof(T));
        }
        return *this;
    }
    void WriteSlow(const void* lpBuf, UINT nCount);
    void ReadSlow(void* lpBuf, UINT nCount);
    // Loading: reads ahead until at least nBytes are buffered or the file
    // ends; answers the bytes buffered.
    size_t FillBuffer(size_t nBytes);
    void FlushBuffer();
    void CheckLoading() const;
    void CheckStoring() const;
    [[noreturn]] void ThrowArchive(int cause) const;
    ULONGLONG ReadStringLength(bool& utf16);
    void WriteStringLength(ULONGLONG nLength);

    CFile* m_pFile;
    UINT m_nMode;
    UINT m_nObjectSchema = UINT(-1);
    int m_nUncaught;
    size_t m_nBufSize;
    std::unique_ptr<BYTE[]> m_ownBuffer;
    BYTE* m_lpBufStart;
    BYTE* m_lpBufCur;
    BYTE* m_lpBufMax; // storing: the buffer's end; loading: the end of the bytes read ahead
};

} // namespace plat
