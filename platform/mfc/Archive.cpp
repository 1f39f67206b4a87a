/*
 * Moves typed values, raw bytes and text between memory and a CFile through one buffer, in a
 * direction fixed at construction. While loading, the bytes from m_lpBufCur to m_lpBufMax have
 * been read from the file but not consumed, and FillBuffer tops them up. While storing, the bytes
 * from m_lpBufStart to m_lpBufCur wait to be written, and FlushBuffer empties them. Counts and
 * string lengths start in a narrow field and escape to wider ones. Close sends out what is pending
 * whereas Abort drops it; both clear the file pointer, after which the direction checks throw.
 */
#include <platform/mfc/AfxArchive.h>

#include "ArchiveText.h"

#include <algorithm>
#include <climits>
#include <exception>

namespace plat {

namespace {

constexpr int kLeastBuffer = 128;
// An all-ones value in a length field is not a length; it says that the next wider field follows.
constexpr BYTE kByteEscape = 0xFF;
constexpr WORD kWordEscape = 0xFFFF;
constexpr WORD kUtf16Marker = 0xFFFE;
constexpr DWORD kDwordEscape = 0xFFFFFFFF;

} // namespace

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* lpBuf)
    : m_pFile(pFile), m_nMode(nMode), m_nUncaught(std::uncaught_exceptions()),
      m_nBufSize(size_t(std::max(nBufSize, kLeastBuffer))) {
    if (pFile == nullptr)
        AfxThrowInvalidArgException();
    // A caller's buffer below kLeastBuffer is ignored, because m_nBufSize has already been raised
    // to 128 and would run past its end. The archive then allocates its own.
    if (lpBuf && nBufSize >= kLeastBuffer) {
        m_lpBufStart = static_cast<BYTE*>(lpBuf);
    } else {
        m_ownBuffer.reset(new BYTE[m_nBufSize]);
        m_lpBufStart = m_ownBuffer.get();
    }
    m_lpBufCur = m_lpBufStart;
    // Loading starts with nothing buffered, so the first read goes to the file; storing starts
    // with the whole buffer free.
    m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
}

CArchive::~CArchive() {
    if (m_pFile == nullptr)
        return;
    // The count is compared with the one at construction, not with zero, so an archive made and
    // destroyed inside a cleanup during unwinding still gets closed normally.
    if ((m_nMode & bNoFlushOnDelete) || std::uncaught_exceptions() > m_nUncaught) {
        Abort();
        return;
    }
    try {
        Close();
    } catch (CException* e) {
        // If Close throws, m_pFile is still set, so Abort is needed to drop the pending bytes and
        // detach the file.
        e->Delete();
        Abort();
    }
}

void CArchive::ThrowArchive(int cause) const {
    const CString path = m_pFile ? m_pFile->GetFilePath() : CString();
    AfxThrowArchiveException(cause, path);
}

void CArchive::CheckLoading() const {
    if (m_pFile == nullptr)
        ThrowArchive(CArchiveException::genericException);
    if (!IsLoading())
        ThrowArchive(CArchiveException::writeOnly);
}

void CArchive::CheckStoring() const {
    if (m_pFile == nullptr)
        ThrowArchive(CArchiveException::genericException);
    if (IsLoading())
        ThrowArchive(CArchiveException::readOnly);
}

// Makes at least nBytes contiguous unread bytes available and returns how many there are; a
// smaller result means the file ended. nBytes must not exceed m_nBufSize.
size_t CArchive::FillBuffer(size_t nBytes) {
    size_t buffered = size_t(m_lpBufMax - m_lpBufCur);
    if (buffered >= nBytes)
        return buffered;
    // Sliding the unread bytes to the front makes all the room behind them usable, and the size
    // passed to Read below is right only after this.
    if (m_lpBufCur != m_lpBufStart) {
        std::memmove(m_lpBufStart, m_lpBufCur, buffered);
        m_lpBufCur = m_lpBufStart;
        m_lpBufMax = m_lpBufStart + buffered;
    }
    while (buffered < nBytes) {
        // Asks for all the free room, not just the missing bytes, so that later small reads need
        // no file access. The loop repeats because one Read may return less.
        const UINT n = m_pFile->Read(m_lpBufMax, UINT(m_nBufSize - buffered));
        if (n == 0)
            break;
        m_lpBufMax += n;
        buffered += n;
    }
    return buffered;
}

// Returns fewer than nMax bytes only at the end of the file. Buffered bytes are used up first,
// since they come before the file's current position.
UINT CArchive::Read(void* lpBuf, UINT nMax) {
    CheckLoading();
    BYTE* to = static_cast<BYTE*>(lpBuf);
    UINT done = 0;
    while (done < nMax) {
        if (m_lpBufCur == m_lpBufMax) {
            const UINT wanted = nMax - done;
            if (wanted >= m_nBufSize) {
                // Large reads skip the buffer.
                const UINT n = m_pFile->Read(to + done, wanted);
                if (n == 0)
                    break;
                done += n;
                continue;
            }
            if (FillBuffer(1) == 0)
                break;
        }
        const UINT n = UINT(std::min<size_t>(nMax - done, size_t(m_lpBufMax - m_lpBufCur)));
        std::memcpy(to + done, m_lpBufCur, n);
        m_lpBufCur += n;
        done += n;
    }
    return done;
}

// Turns a short read into an end-of-file exception. The bytes that were there have been consumed
// and copied to lpBuf by then.
void CArchive::EnsureRead(void* lpBuf, UINT nCount) {
    if (Read(lpBuf, nCount) != nCount)
        ThrowArchive(CArchiveException::endOfFile);
}

void CArchive::ReadSlow(void* lpBuf, UINT nCount) {
    EnsureRead(lpBuf, nCount);
}

void CArchive::FlushBuffer() {
    // The cursor is reset only after the write returns, so the bytes stay pending if it throws.
    if (m_lpBufCur != m_lpBufStart)
        m_pFile->Write(m_lpBufStart, UINT(m_lpBufCur - m_lpBufStart));
    m_lpBufCur = m_lpBufStart;
}

void CArchive::Write(const void* lpBuf, UINT nMax) {
    CheckStoring();
    if (size_t(m_lpBufMax - m_lpBufCur) >= nMax) {
        std::memcpy(m_lpBufCur, lpBuf, nMax);
        m_lpBufCur += nMax;
        return;
    }
    // Pending bytes must go out before the new ones to keep the order in the file. Afterwards the
    // buffer is empty, so anything shorter than m_nBufSize fits.
    FlushBuffer();
    if (nMax >= m_nBufSize) {
        m_pFile->Write(lpBuf, nMax);
        return;
    }
    std::memcpy(m_lpBufCur, lpBuf, nMax);
    m_lpBufCur += nMax;
}

void CArchive::WriteSlow(const void* lpBuf, UINT nCount) {
    Write(lpBuf, nCount);
}

void CArchive::Flush() {
    if (m_pFile == nullptr)
        return;
    if (IsLoading()) {
        // The file is ahead of the reader by the unread bytes, so it is moved back. With 4096
        // bytes buffered and 100 consumed, the seek is -3996.
        if (m_lpBufMax != m_lpBufCur)
            m_pFile->Seek(-LONGLONG(m_lpBufMax - m_lpBufCur), CFile::current);
        m_lpBufCur = m_lpBufMax = m_lpBufStart;
    } else {
        FlushBuffer();
    }
}

void CArchive::Close() {
    if (m_pFile == nullptr)
        return;
    Flush();
    m_pFile = nullptr;
    m_lpBufCur = m_lpBufMax = m_lpBufStart; // every later operation takes the checked path
}

void CArchive::Abort() {
    m_pFile = nullptr;
    m_lpBufCur = m_lpBufMax = m_lpBufStart;
}

ULONGLONG CArchive::GetBytesLeft() const {
    if (m_pFile == nullptr || !IsLoading())
        return 0;
    // The file position lies behind the buffered bytes, so these are added. With length 1000,
    // position 512 and 100 bytes unread, 588 are left.
    const ULONGLONG buffered = ULONGLONG(m_lpBufMax - m_lpBufCur);
    const ULONGLONG length = m_pFile->GetLength();
    const ULONGLONG position = m_pFile->GetPosition();
    return buffered + (length > position ? length - position : 0);
}

// Checks a count taken from the file before anything is allocated for it. Dividing the bytes left,
// instead of multiplying the count, cannot overflow: 10 bytes left at 4 each allow a count of 2.
void CArchive::CheckCount(ULONGLONG nCount, ULONGLONG nBytesEach) {
    CheckLoading();
    if (nBytesEach == 0 || nCount == 0)
        return;
    // Most counts are settled by what is already buffered.
    if (nCount <= ULONGLONG(m_lpBufMax - m_lpBufCur) / nBytesEach)
        return;
    if (nCount > GetBytesLeft() / nBytesEach)
        ThrowArchive(CArchiveException::endOfFile);
}

CArchive& CArchive::operator>>(bool& b) {
    BYTE value;
    Get(value);
    b = value != 0;
    return *this;
}

// Mirrors WriteCount, so the field widths and escapes of both must change together.
DWORD_PTR CArchive::ReadCount() {
    WORD w;
    *this >> w;
    if (w != kWordEscape)
        return w;
    DWORD dw;
    *this >> dw;
    if (dw != kDwordEscape)
        return dw;
    ULONGLONG qw;
    *this >> qw;
    return DWORD_PTR(qw);
}

void CArchive::WriteCount(DWORD_PTR dwCount) {
    // 65534 still fits the WORD. 65535 equals the escape, so it is written as 0xFFFF followed by a
    // DWORD of 65535.
    if (dwCount < kWordEscape) {
        *this << WORD(dwCount);
        return;
    }
    *this << kWordEscape;
    if (dwCount < kDwordEscape) {
        *this << DWORD(dwCount);
        return;
    }
    *this << kDwordEscape << ULONGLONG(dwCount);
}

// The length is in characters of the stored encoding: bytes normally, 16-bit units when utf16
// comes back true. After the marker the length starts again from the BYTE field.
ULONGLONG CArchive::ReadStringLength(bool& utf16) {
    utf16 = false;
    BYTE b;
    *this >> b;
    if (b < kByteEscape)
        return b;
    WORD w;
    *this >> w;
    if (w == kUtf16Marker) {
        utf16 = true;
        *this >> b;
        if (b < kByteEscape)
            return b;
        *this >> w;
    }
    if (w < kWordEscape)
        return w;
    DWORD dw;
    *this >> dw;
    if (dw < kDwordEscape)
        return dw;
    ULONGLONG qw;
    *this >> qw;
    return qw;
}

void CArchive::WriteStringLength(ULONGLONG nLength) {
    if (nLength < kByteEscape) {
        *this << BYTE(nLength);
        return;
    }
    *this << kByteEscape;
    // The WORD form stops below the UTF-16 marker, not the escape, so a length of 65534 already
    // takes the DWORD form. A length of 254 takes one byte, and 255 takes 0xFF and a WORD.
    if (nLength < kUtf16Marker) {
        *this << WORD(nLength);
        return;
    }
    *this << kWordEscape;
    if (nLength < kDwordEscape) {
        *this << DWORD(nLength);
        return;
    }
    *this << kDwordEscape << ULONGLONG(nLength);
}

CArchive& operator<<(CArchive& ar, const CString& string) {
    const std::string& bytes = string.str();
    // Short strings that fit the buffer: prefix and bytes in one step.
    if (ar.IsStoring() && bytes.size() < kByteEscape &&
        size_t(ar.m_lpBufMax - ar.m_lpBufCur) > bytes.size()) {
        *ar.m_lpBufCur++ = BYTE(bytes.size());
        std::memcpy(ar.m_lpBufCur, bytes.data(), bytes.size());
        ar.m_lpBufCur += bytes.size();
        return ar;
    }
    ar.WriteStringLength(bytes.size());
    ar.Write(bytes.data(), UINT(bytes.size()));
    return ar;
}

CArchive& operator>>(CArchive& ar, CString& string) {
    // Short UTF-8 strings already read ahead: straight from the buffer.
    if (ar.IsLoading() && ar.m_lpBufCur < ar.m_lpBufMax && *ar.m_lpBufCur < kByteEscape) {
        const size_t length = *ar.m_lpBufCur;
        const char* text = reinterpret_cast<const char*>(ar.m_lpBufCur + 1);
        // The test is strict because the prefix byte takes one place as well. Nothing is consumed
        // until the text proves valid, so the general path below can reread it from the prefix.
        if (size_t(ar.m_lpBufMax - ar.m_lpBufCur) > length &&
            archive_text::IsValidUtf8(std::string_view(text, length))) {
            string.SetString(text, int(length));
            ar.m_lpBufCur += 1 + length;
            return ar;
        }
    }
    bool utf16 = false;
    const ULONGLONG length = ar.ReadStringLength(utf16);
    const ULONGLONG unitSize = utf16 ? 2 : 1;
    // Bounds the length by the bytes left in the file, which also keeps length * unitSize below
    // from overflowing.
    ar.CheckCount(length, unitSize);
    if (length * unitSize > ULONGLONG(INT_MAX))
        AfxThrowMemoryException(); // more than a string can hold, yet all there
    std::string bytes(size_t(length * unitSize), '\0');
    ar.EnsureRead(bytes.data(), UINT(bytes.size()));
    if (utf16)
        string = CString(archive_text::Utf16ToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), length));
    else if (archive_text::IsValidUtf8(bytes))
        string = CString(std::move(bytes));
    else
        string = CString(archive_text::Cp936ToUtf8(bytes));
    return ar;
}

CArchive& CArchive::operator<<(LPCTSTR lpsz) {
    return *this << CString(lpsz);
}

// Reads one line of raw bytes, across as many refills as it takes, and drops the line end. An
// empty line gives TRUE with an empty string; FALSE means the file had ended before any byte.
BOOL CArchive::ReadString(CString& rString) {
    CheckLoading();
    std::string line;
    bool any = false;
    for (;;) {
        if (m_lpBufCur == m_lpBufMax && FillBuffer(1) == 0)
            break;
        any = true;
        BYTE* newline = static_cast<BYTE*>(std::memchr(m_lpBufCur, '\n', size_t(m_lpBufMax - m_lpBufCur)));
        BYTE* stop = newline ? newline : m_lpBufMax;
        line.append(reinterpret_cast<const char*>(m_lpBufCur), size_t(stop - m_lpBufCur));
        m_lpBufCur = newline ? newline + 1 : stop;
        if (newline)
            break;
    }
    if (!any) {
        rString.Empty();
        return FALSE;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    rString = CString(std::move(line));
    return TRUE;
}

// Unlike the CString form this keeps the newline, and "ab\r\n" is stored as "ab\n". At most nMax -
// 1 characters are stored, and the rest of a longer line is left for the next call. Null comes
// back when nothing was stored.
LPTSTR CArchive::ReadString(LPTSTR lpsz, UINT nMax) {
    CheckLoading();
    if (lpsz == nullptr || nMax == 0)
        AfxThrowInvalidArgException();
    UINT n = 0;
    while (n + 1 < nMax) {
        if (m_lpBufCur == m_lpBufMax && FillBuffer(1) == 0)
            break;
        const char c = char(*m_lpBufCur++);
        if (c == '\n') {
            if (n > 0 && lpsz[n - 1] == '\r')
                --n;
            lpsz[n++] = '\n';
            break;
        }
        lpsz[n++] = c;
    }
    lpsz[n] = 0;
    return n == 0 ? nullptr : lpsz;
}

// Writes the characters alone, with no length prefix, terminator or newline, so the text must be
// read back by line and not with operator>>.
void CArchive::WriteString(LPCTSTR lpsz) {
    if (lpsz)
        Write(lpsz, UINT(std::strlen(lpsz)));
}

} // namespace plat
