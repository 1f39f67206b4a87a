// Data sources and data objects over the process clipboard: a source hands
// its cached blocks to the clipboard; an object reads copies of what the
// clipboard holds, never the clipboard's own blocks.
#include <platform/mfc/AfxApp.h>

#include <cstring>
#include <limits>

namespace plat {

IMPLEMENT_DYNAMIC(COleDataSource, CCmdTarget)

namespace {

// The source whose data is on the clipboard; the clipboard keeps it alive.
std::unique_ptr<COleDataSource>& ClipboardSource() {
    static std::unique_ptr<COleDataSource> source;
    return source;
}

// A copy of a block the clipboard holds; null for a block that cannot be
// read or is too large to copy.
HGLOBAL CopyBlock(HGLOBAL block) {
    const size_t size = GlobalSize(block);
    if (size == 0)
        return nullptr;
    const void* from = GlobalLock(block);
    if (!from)
        return nullptr;
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (copy) {
        if (void* to = GlobalLock(copy)) {
            std::memcpy(to, from, size);
            GlobalUnlock(copy);
        } else {
            GlobalFree(copy);
            copy = nullptr;
        }
    }
    GlobalUnlock(block);
    return copy;
}

} // namespace

// ---- COleDataSource ----

COleDataSource::~COleDataSource() {
    Empty();
}

void COleDataSource::CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC) {
    if (!hGlobal)
        AfxThrowInvalidArgException();
    for (Cached& c : m_cache)
        if (c.format == cfFormat) {
            if (c.data != hGlobal)
                GlobalFree(c.data);
            c.data = hGlobal;
            return;
        }
    m_cache.push_back(Cached{cfFormat, hGlobal});
}

void COleDataSource::Empty() {
    for (Cached& c : m_cache)
        GlobalFree(c.data);
    m_cache.clear();
}

BOOL COleDataSource::SetClipboard() {
    if (!OpenClipboard(nullptr))
        return FALSE;
    EmptyClipboard();
    size_t given = 0;
    for (Cached& c : m_cache) {
        // Data the clipboard refuses stays with the source and goes with it.
        if (SetClipboardData(c.format, c.data)) {
            c.data = nullptr;
            ++given;
        }
    }
    CloseClipboard();
    std::vector<Cached> kept;
    for (Cached& c : m_cache)
        if (c.data)
            kept.push_back(c);
    m_cache = std::move(kept);
    if (ClipboardSource().get() != this) {
        ClipboardSource().reset(this);
    }
    return given > 0 || m_cache.empty();
}

void COleDataSource::FlushClipboard() {
    ClipboardSource().reset();
}

COleDataSource* COleDataSource::GetClipboardOwner() {
    return ClipboardSource().get();
}

// ---- COleDataObject ----

BOOL COleDataObject::AttachClipboard() {
    m_bAttached = TRUE;
    m_enumAt = 0;
    return TRUE;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC) const {
    return m_bAttached && IsClipboardFormatAvailable(cfFormat);
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC) const {
    if (!m_bAttached || !OpenClipboard(nullptr))
        return nullptr;
    HGLOBAL copy = nullptr;
    if (HANDLE data = GetClipboardData(cfFormat))
        copy = CopyBlock(static_cast<HGLOBAL>(data));
    CloseClipboard();
    return copy;
}

CFile* COleDataObject::GetFileData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc) const {
    HGLOBAL block = GetGlobalData(cfFormat, lpFormatEtc);
    if (!block)
        return nullptr;
    const size_t size = GlobalSize(block);
    auto file = std::make_unique<CMemFile>();
    if (size > std::numeric_limits<UINT>::max()) {
        GlobalFree(block);
        return nullptr;
    }
    if (const void* bytes = GlobalLock(block)) {
        file->Write(bytes, UINT(size));
        GlobalUnlock(block);
    }
    GlobalFree(block);
    file->SeekToBegin();
    return file.release();
}

void COleDataObject::BeginEnumFormats() {
    m_enumAt = 0;
}

BOOL COleDataObject::GetNextFormat(LPFORMATETC lpFormatEtc) {
    if (!m_bAttached || !lpFormatEtc || !OpenClipboard(nullptr))
        return FALSE;
    const UINT next = EnumClipboardFormats(m_enumAt);
    CloseClipboard();
    if (next == 0)
        return FALSE;
    m_enumAt = next;
    *lpFormatEtc = FORMATETC{next, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return TRUE;
}

} // namespace plat
