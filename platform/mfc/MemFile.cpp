/*
 * Keeps a file's contents in one growing memory block and reads, writes and seeks within it. The
 * state is the buffer, its capacity, the file's length and the position, which may lie beyond the
 * length. Writing or lengthening past the capacity goes through GrowFile, which gets memory from
 * the virtual Alloc and Realloc; Close gives it back through Free when the file owns it. The
 * shared variant overrides those three to use a global memory block, which can be handed over by
 * handle.
 */
#include <platform/mfc/AfxFile.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace plat {

IMPLEMENT_DYNAMIC(CMemFile, CFile)
IMPLEMENT_DYNAMIC(CSharedFile, CMemFile)

namespace {

// No memory file grows past this: positions and lengths stay far from
// overflowing, and a bad seek cannot ask for the whole address space.
constexpr SIZE_T kMostMemFileBytes = SIZE_T(1) << 40;

} // namespace

CMemFile::CMemFile(UINT nGrowBytes) : m_nGrowBytes(nGrowBytes) {}

CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) : m_nGrowBytes(nGrowBytes) {
    Attach(lpBuffer, nBufferSize, nGrowBytes);
}

// The qualified call says what a destructor does anyway: derived overrides are gone by now. A
// derived class with its own Free must close in its own destructor.
CMemFile::~CMemFile() {
    CMemFile::Close();
}

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) {
    Close();
    if (lpBuffer == nullptr && nBufferSize != 0)
        AfxThrowInvalidArgException();
    m_lpBuffer = lpBuffer;
    m_nBufferSize = nBufferSize;
    // A buffer that cannot grow is the file's contents; one that can is room.
    m_nFileSize = nGrowBytes == 0 ? nBufferSize : 0;
    m_nGrowBytes = nGrowBytes;
    m_nPosition = 0;
    // The buffer stays the caller's, so Close will not free it. If nGrowBytes is nonzero, GrowFile
    // may pass it to Realloc, so it must then come from the matching allocator.
    m_bAutoDelete = FALSE;
}

// Ownership passes to the caller, who must release the buffer in the way that suits its allocator.
// The file is left empty and can be written again.
BYTE* CMemFile::Detach() {
    BYTE* buffer = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = TRUE;
    return buffer;
}

// A memory file has no path to open; its contents come from Attach or from writing.
BOOL CMemFile::Open(LPCTSTR, UINT, CFileException*) {
    AfxThrowNotSupportedException();
}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
    if (m_nPosition >= m_nFileSize || nCount == 0)
        return 0;
    // Reads stop at the file's length, not the buffer's capacity. With 10 bytes and the position
    // at 7, a request for 8 returns 3.
    const SIZE_T n = std::min<SIZE_T>(nCount, m_nFileSize - m_nPosition);
    std::memcpy(lpBuf, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return UINT(n);
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
    if (nCount == 0)
        return;
    const SIZE_T end = m_nPosition + nCount;
    // Growth comes before any change to the length or position, so if it throws, the file is as it
    // was.
    if (end > m_nBufferSize)
        GrowFile(end);
    // A seek may have left a gap. With length 4 and position 10, writing 2 bytes first zeroes
    // bytes 4 to 9, then makes the length 12; old buffer contents never show through.
    if (m_nPosition > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memcpy(m_lpBuffer + m_nPosition, lpBuf, nCount);
    m_nPosition = end;
    m_nFileSize = std::max(m_nFileSize, end);
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom) {
    LONGLONG base;
    switch (nFrom) {
    case begin:
        base = 0;
        break;
    case current:
        base = LONGLONG(m_nPosition);
        break;
    case end:
        base = LONGLONG(m_nFileSize);
        break;
    default:
        AfxThrowFileException(CFileException::badSeek, -1, m_strFileName.c_str());
    }
    // Checked without overflowing: base is at most kMostMemFileBytes.
    if ((lOff < 0 && -(lOff + 1) >= base) || (lOff > 0 && ULONGLONG(lOff) > kMostMemFileBytes))
        AfxThrowFileException(CFileException::badSeek, -1, m_strFileName.c_str());
    // A position past the end is allowed and changes neither length nor buffer until something is
    // written. From base 5, an offset of -5 gives 0 while -6 was rejected above; adding 1 before
    // negating keeps the smallest LONGLONG from overflowing.
    const LONGLONG at = base + lOff;
    if (ULONGLONG(at) > kMostMemFileBytes)
        AfxThrowFileException(CFileException::badSeek, -1, m_strFileName.c_str());
    m_nPosition = SIZE_T(at);
    return ULONGLONG(at);
}

void CMemFile::SetLength(ULONGLONG dwNewLen) {
    if (dwNewLen > kMostMemFileBytes)
        AfxThrowMemoryException();
    const SIZE_T length = SIZE_T(dwNewLen);
    if (length > m_nBufferSize)
        GrowFile(length);
    if (length > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, length - m_nFileSize);
    m_nFileSize = length;
    // Shortening pulls the position back to the new end but keeps the buffer's capacity for later
    // writes.
    m_nPosition = std::min(m_nPosition, length);
}

void CMemFile::GrowFile(SIZE_T dwNewLen) {
    if (dwNewLen <= m_nBufferSize)
        return;
    if (m_nGrowBytes == 0 || dwNewLen > kMostMemFileBytes)
        AfxThrowMemoryException();
    // Whole steps of m_nGrowBytes, and at least half again the present size,
    // so that writing a large file costs linear time.
    SIZE_T size = (dwNewLen + m_nGrowBytes - 1) / m_nGrowBytes * m_nGrowBytes;
    // With steps of 1024 and a full buffer of 10240, needing 10241 rounds up to 11264, but half
    // again is 15360 and wins.
    size = std::max(size, m_nBufferSize + m_nBufferSize / 2);
    BYTE* buffer = m_lpBuffer ? Realloc(m_lpBuffer, size) : Alloc(size);
    // The members are still unchanged here. A failed reallocation leaves the old block valid, so
    // the file keeps its contents when this throws.
    if (buffer == nullptr)
        AfxThrowMemoryException();
    m_lpBuffer = buffer;
    m_nBufferSize = size;
}

// Also resets the file to an empty, owning state, so a second call does nothing more and the file
// can be written again.
void CMemFile::Close() {
    if (m_lpBuffer && m_bAutoDelete)
        Free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = TRUE;
}

void CMemFile::Abort() {
    Close();
}

CString CMemFile::GetFileName() const {
    return CString(m_strFileName);
}

CString CMemFile::GetFilePath() const {
    return CString(m_strFileName);
}

BYTE* CMemFile::Alloc(SIZE_T nBytes) {
    return static_cast<BYTE*>(std::malloc(nBytes));
}

BYTE* CMemFile::Realloc(BYTE* lpMem, SIZE_T nBytes) {
    return static_cast<BYTE*>(std::realloc(lpMem, nBytes));
}

void CMemFile::Free(BYTE* lpMem) {
    std::free(lpMem);
}

CSharedFile::CSharedFile(UINT nAllocFlags, UINT nGrowBytes)
    : CMemFile(nGrowBytes), m_nAllocFlags(nAllocFlags) {}

CSharedFile::~CSharedFile() {
    // Here, while Free is still this class's.
    CMemFile::Close();
}

BYTE* CSharedFile::Alloc(SIZE_T nBytes) {
    HGLOBAL block = GlobalAlloc(m_nAllocFlags, nBytes);
    if (block == nullptr)
        return nullptr;
    // The handle is kept beside the locked address because resizing, unlocking and freeing all
    // need the handle.
    m_hGlobalMemory = block;
    return static_cast<BYTE*>(GlobalLock(block));
}

BYTE* CSharedFile::Realloc(BYTE*, SIZE_T nBytes) {
    // A locked block cannot be moved, so the lock is released for the resize and taken again
    // afterwards. The address may change, which is why GrowFile stores the returned pointer.
    GlobalUnlock(m_hGlobalMemory);
    HGLOBAL block = GlobalReAlloc(m_hGlobalMemory, nBytes, m_nAllocFlags);
    if (block == nullptr) {
        GlobalLock(m_hGlobalMemory); // the old block, unchanged, stays the file's
        return nullptr;
    }
    m_hGlobalMemory = block;
    return static_cast<BYTE*>(GlobalLock(block));
}

void CSharedFile::Free(BYTE*) {
    GlobalUnlock(m_hGlobalMemory);
    GlobalFree(m_hGlobalMemory);
    m_hGlobalMemory = nullptr;
}

void CSharedFile::GrowFile(SIZE_T dwNewLen) {
    // A block taken over with growth forbidden may still be rewritten within its size; only going
    // beyond it throws.
    if (!m_bAllowGrow && dwNewLen > m_nBufferSize)
        AfxThrowMemoryException();
    CMemFile::GrowFile(dwNewLen);
}

HGLOBAL CSharedFile::Detach() {
    HGLOBAL block = m_hGlobalMemory;
    if (block == nullptr) {
        // A file that never got any memory still yields a handle, to a block of zero bytes, unless
        // that allocation fails.
        block = GlobalAlloc(m_nAllocFlags, 0);
    } else {
        GlobalUnlock(block);
        // The receiver sees the data's own size, not the room grown for it.
        if (m_nFileSize < m_nBufferSize && m_nFileSize > 0)
            if (HGLOBAL cut = GlobalReAlloc(block, m_nFileSize, m_nAllocFlags))
                block = cut;
    }
    m_hGlobalMemory = nullptr;
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    m_bAutoDelete = TRUE;
    m_bAllowGrow = TRUE;
    return block;
}

void CSharedFile::SetHandle(HGLOBAL hGlobalMemory, BOOL bAllowGrow) {
    // Locking comes first, so an unusable handle throws while the present contents are still
    // intact. On success the file owns the block and will free it.
    BYTE* buffer = static_cast<BYTE*>(GlobalLock(hGlobalMemory));
    if (buffer == nullptr)
        AfxThrowInvalidArgException();
    CMemFile::Close();
    m_hGlobalMemory = hGlobalMemory;
    m_lpBuffer = buffer;
    // The whole block counts as contents. GlobalSize may report more than was asked for when the
    // block was allocated, so the length can include some spare bytes.
    m_nBufferSize = m_nFileSize = GlobalSize(hGlobalMemory);
    m_nPosition = 0;
    m_bAutoDelete = TRUE;
    m_bAllowGrow = bAllowGrow;
}

} // namespace plat
