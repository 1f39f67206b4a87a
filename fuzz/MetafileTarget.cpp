// Outside metafile bytes: made into a handle, played into a small DIB (a WMF
// also record by record through its enumeration), and played into a
// metafile DC of the other kind whose recording is played in turn, so the
// players and the recorders both meet what the bytes hold.
// Text uses the deterministic test font: glyph sizes come from the bytes.
#include <platform/gdi/Gdi.h>
#include <platform/gdi/Metafile.h>

#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

using namespace plat;

struct Target {
    Target() {
        struct {
            BITMAPINFOHEADER h;
        } info{{sizeof(BITMAPINFOHEADER), 64, 48, 1, 32, BI_RGB, 0, 0, 0, 0, 0}};
        dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), sizeof info, DIB_RGB_COLORS,
                                  &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    ~Target() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

const RECT kRect{0, 0, 64, 48};

// Plays each record it is handed, as an enumerating caller would.
int PlayEach(HDC hdc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM) {
    PlayMetaFileRecord(hdc, table, record, UINT(objects));
    return 1;
}

void PlayWmf(const uint8_t* data, size_t size) {
    HMETAFILE mf = SetMetaFileBitsEx(UINT(size), data);
    if (!mf)
        return;
    Target t;
    PlayMetaFile(t.dc, mf);
    EnumMetaFile(t.dc, mf, PlayEach, 0);
    HDC e = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    PlayMetaFile(e, mf);
    HENHMETAFILE emf = CloseEnhMetaFile(e);
    PlayEnhMetaFile(t.dc, emf, &kRect);
    DeleteEnhMetaFile(emf);
    DeleteMetaFile(mf);
}

void PlayEmf(const uint8_t* data, size_t size) {
    HENHMETAFILE emf = SetEnhMetaFileBits(UINT(size), data);
    if (!emf)
        return;
    Target t;
    PlayEnhMetaFile(t.dc, emf, &kRect);
    HDC w = CreateMetaFile(nullptr);
    PlayEnhMetaFile(w, emf, &kRect);
    HMETAFILE mf = CloseMetaFile(w);
    PlayMetaFile(t.dc, mf);
    DeleteMetaFile(mf);
    DeleteEnhMetaFile(emf);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (UseTestFontForAllFaces(true), true);
    (void)once;
    if (size > std::numeric_limits<UINT>::max())
        return 0;
    if constexpr (FUZZ_ENHANCED)
        PlayEmf(data, size);
    else
        PlayWmf(data, size);
    return 0;
}
