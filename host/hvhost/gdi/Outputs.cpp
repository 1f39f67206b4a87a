/*
 * Opens, saves and closes the drawing surfaces behind the output extensions, and sizes and plays
 * metafiles onto such a surface. A caller picks a row with FindOutputKind and then calls its open,
 * save and close in that order, passing one DrawingTarget that carries the DC and the options
 * between them. The PNG row draws on a bitmap selected into a memory DC; the two metafile rows
 * draw on a recording DC, which save has to end before it can fetch the bytes. MetafileSize and
 * PlayMetafile both recognise the format from the leading bytes, not from a file name.
 */
#include "Outputs.h"

#include <platform/gdi/Capture.h>
#include <platform/gdi/Gdi.h>
#include <platform/gdi/Metafile.h>
#include <platform/gdi/MetafileRecords.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <vector>

namespace hvhost::gdi {

using namespace plat;

namespace {

// The colour table of an indexed surface: black and white at 1 bit, the
// sixteen standard colours at 4, a 6x6x6 cube and greys at 8.
std::vector<RGBQUAD> IndexedColors(int bpp) {
    // RGBQUAD stores blue first, so the lambda takes red, green, blue and swaps them.
    auto quad = [](int r, int g, int b) { return RGBQUAD{BYTE(b), BYTE(g), BYTE(r), 0}; };
    if (bpp == 1)
        return {quad(0, 0, 0), quad(255, 255, 255)};
    if (bpp == 4) {
        static const int kStandard[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                             {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                             {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                             {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        std::vector<RGBQUAD> colors;
        for (const auto& c : kStandard)
            colors.push_back(quad(c[0], c[1], c[2]));
        return colors;
    }
    std::vector<RGBQUAD> colors;
    // Steps of 51 run from 0 to 255 in six levels, giving 216 colours. The index of a colour is r
    // * 36 + g * 6 + b, so white is 215.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                colors.push_back(quad(r * 51, g * 51, b * 51));
    // Forty greys fill the entries 216 to 255. They run from 1 * 255 / 41 = 6 to 40 * 255 / 41 =
    // 248; black and white are left out because the cube has them.
    for (int i = 1; colors.size() < 256; ++i)
        colors.push_back(quad(i * 255 / 41, i * 255 / 41, i * 255 / 41));
    return colors;
}

bool OpenBitmap(const CanvasOptions& o, DrawingTarget& t, std::string& error) {
    // BITMAPINFO declares room for a single colour, so this struct puts space for 256 behind the
    // header and is passed under a cast. The braces zero the fields that are not set below.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[256];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = o.width;
    info.h.biHeight = o.height;
    info.h.biPlanes = 1;
    info.h.biBitCount = WORD(o.bitsPerPixel);
    info.h.biCompression = BI_RGB;
    // Only depths of 8 bits and less index a colour table; deeper surfaces hold the colour in the
    // pixel and leave biClrUsed at 0.
    if (o.bitsPerPixel <= 8) {
        std::vector<RGBQUAD> colors = IndexedColors(o.bitsPerPixel);
        info.h.biClrUsed = DWORD(colors.size());
        std::copy(colors.begin(), colors.end(), info.colors);
    }
    t.options = o;
    t.dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    t.object = t.dc ? CreateDIBSection(t.dc, reinterpret_cast<const BITMAPINFO*>(&info), sizeof info,
                                       DIB_RGB_COLORS, &bits, nullptr, 0)
                    : nullptr;
    if (!t.object) {
        error = "cannot make a " + std::to_string(o.width) + " x " + std::to_string(o.height) +
                " surface of " + std::to_string(o.bitsPerPixel) + " bits a pixel";
        return false;
    }
    // The bitmap that was selected before is kept, because CloseBitmap has to put it back before
    // it can delete ours.
    t.previous = SelectObject(t.dc, t.object);
    // The drawing starts on white paper.
    RECT all{0, 0, o.width, o.height};
    FillRect(t.dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
    return true;
}

bool SavePng(DrawingTarget& t, const std::string& path, std::string& error) {
    return SaveDCAsPng(t.dc, path, error);
}

// Undoes OpenBitmap in reverse: a bitmap should not be deleted while a DC holds it, so the old one
// is selected first. The reset at the end clears the handles, which makes a second close harmless.
void CloseBitmap(DrawingTarget& t) {
    if (t.dc && t.previous)
        SelectObject(t.dc, t.previous);
    if (t.object)
        DeleteObject(t.object);
    if (t.dc)
        DeleteDC(t.dc);
    t = DrawingTarget{};
}

bool WriteBytes(const std::string& path, const std::vector<BYTE>& bytes, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // One test covers the open, the write and the flush, since a stream that failed earlier stays
    // failed. Without the flush, an error in buffered bytes would surface only in the destructor,
    // where nobody sees it.
    if (!out.flush()) {
        error = "cannot write the file";
        return false;
    }
    return true;
}

// Metafiles record the script's calls alone (no white paper): a WMF
// measures text as the screen does, an EMF takes the screen as its
// reference and the surface size as its frame.
bool OpenWmf(const CanvasOptions& o, DrawingTarget& t, std::string& error) {
    t.options = o;
    t.dc = CreateMetaFile(nullptr);
    if (!t.dc)
        error = "cannot make a metafile DC";
    return t.dc != nullptr;
}

bool SaveWmf(DrawingTarget& t, const std::string& path, std::string& error) {
    // Closing ends the DC and yields the metafile, so t.dc is cleared at once; otherwise
    // CloseMetafileDc would delete a DC that is gone.
    HMETAFILE mf = CloseMetaFile(t.dc);
    t.dc = nullptr;
    RECT box{0, 0, t.options.width, t.options.height};
    // The first call has no buffer and answers the number of bytes needed; the second fills the
    // vector and must report the same number.
    std::vector<BYTE> bytes(GetPlaceableMetaFileBits(mf, &box, t.options.dpi, 0, nullptr));
    bool ok =
        mf && !bytes.empty() &&
        GetPlaceableMetaFileBits(mf, &box, t.options.dpi, UINT(bytes.size()), bytes.data()) == bytes.size();
    DeleteMetaFile(mf);
    if (!ok) {
        error = "cannot finish the metafile";
        return false;
    }
    return WriteBytes(path, bytes, error);
}

bool OpenEmf(const CanvasOptions& o, DrawingTarget& t, std::string& error) {
    t.options = o;
    // Rounded, so that the frame gives the surface size back at the same dpi.
    auto hundredths = [&](int pixels) { return int((int64_t(pixels) * 2540 + o.dpi / 2) / o.dpi); };
    // A frame is measured in hundredths of a millimetre, 2540 to the inch. 640 pixels at 96 dpi
    // give (1625600 + 48) / 96 = 16933.
    RECT frame{0, 0, hundredths(o.width), hundredths(o.height)};
    // The description is two strings, program and picture, ended by an empty one; the literal's
    // own final NUL supplies the last terminator.
    t.dc = CreateEnhMetaFile(nullptr, nullptr, &frame, "hvhost\0gdi draw\0");
    if (!t.dc)
        error = "cannot make an enhanced metafile DC";
    return t.dc != nullptr;
}

bool SaveEmf(DrawingTarget& t, const std::string& path, std::string& error) {
    HENHMETAFILE mf = CloseEnhMetaFile(t.dc);
    t.dc = nullptr;
    std::vector<BYTE> bytes(GetEnhMetaFileBits(mf, 0, nullptr));
    bool ok =
        mf && !bytes.empty() && GetEnhMetaFileBits(mf, UINT(bytes.size()), bytes.data()) == bytes.size();
    DeleteEnhMetaFile(mf);
    if (!ok) {
        error = "cannot finish the enhanced metafile";
        return false;
    }
    return WriteBytes(path, bytes, error);
}

// After a save the DC is already null and only the reset is left to do; after a failed script the
// recording DC is deleted here.
void CloseMetafileDc(DrawingTarget& t) {
    if (t.dc)
        DeleteDC(t.dc);
    t = DrawingTarget{};
}

const OutputKind kOutputKinds[] = {
    {".png", "a PNG picture of the surface", OpenBitmap, SavePng, CloseBitmap},
    {".wmf", "a Windows metafile with the placeable header (the surface at --dpi)", OpenWmf, SaveWmf,
     CloseMetafileDc},
    {".emf", "an enhanced metafile, its frame the surface", OpenEmf, SaveEmf, CloseMetafileDc},
};

// Answers 0 when the four bytes would run past the end, so the format tests need no length check
// of their own here. memcpy is used because the offset may not be aligned.
uint32_t Word32(const std::string& b, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= b.size())
        std::memcpy(&v, b.data() + at, 4);
    return v;
}
int16_t Word16(const std::string& b, size_t at) {
    int16_t v = 0;
    if (at + 2 <= b.size())
        std::memcpy(&v, b.data() + at, 2);
    return v;
}
// Offset 40 is the signature field of the EMF header, after the type, the size and two rectangles
// of 16 bytes: 4 + 4 + 16 + 16.
bool IsEmf(const std::string& b) {
    return Word32(b, 0) == emr::kHeader && Word32(b, 40) == ENHMETA_SIGNATURE;
}
bool IsPlaceable(const std::string& b) {
    return b.size() >= 22 && Word32(b, 0) == PLACEABLE_KEY;
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
    if (text.size() < end.size())
        return false;
    // The casts matter because tolower is undefined for the negative values a char above 127 can
    // have.
    return std::equal(end.begin(), end.end(), text.end() - std::ptrdiff_t(end.size()), [](char a, char b) {
        return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
    });
}

} // namespace

std::span<const OutputKind> OutputKinds() {
    return kOutputKinds;
}

const OutputKind* FindOutputKind(const std::string& path) {
    for (const OutputKind& kind : kOutputKinds)
        if (EndsWithNoCase(path, kind.extension))
            return &kind;
    return nullptr;
}

bool MetafileSize(const std::string& b, int dpi, int& width, int& height) {
    if (IsEmf(b)) {
        ENHMETAHEADER h{};
        // Copies no more than the header's size and no more than there is; fields beyond a short
        // input stay zero.
        std::memcpy(&h, b.data(), std::min(b.size(), sizeof h));
        // The inverse of OpenEmf's rounding, 1270 being half of 2540: a frame of 16933 at 96 dpi
        // gives (1625568 + 1270) / 2540 = 640.
        width = int(((int64_t(h.rclFrame.right) - h.rclFrame.left) * dpi + 1270) / 2540);
        height = int(((int64_t(h.rclFrame.bottom) - h.rclFrame.top) * dpi + 1270) / 2540);
    } else if (IsPlaceable(b) && Word16(b, 14) > 0) {
        // Units to the inch; the condition above has made sure it is positive before it divides. A
        // box 1440 units wide at 1440 to the inch is 96 pixels at 96 dpi, and abs accepts a box
        // with its sides swapped.
        int inch = Word16(b, 14);
        width = int(std::abs(int64_t(Word16(b, 10)) - Word16(b, 6)) * dpi / inch);
        height = int(std::abs(int64_t(Word16(b, 12)) - Word16(b, 8)) * dpi / inch);
    } else {
        return false;
    }
    return width >= 1 && height >= 1 && width <= 16384 && height <= 16384;
}

bool PlayMetafile(const std::string& b, DrawingTarget& t, std::string& error) {
    const auto* data = reinterpret_cast<const BYTE*>(b.data());
    RECT all{0, 0, t.options.width, t.options.height};
    if (IsEmf(b)) {
        HENHMETAFILE mf = SetEnhMetaFileBits(UINT(b.size()), data);
        bool ok = mf && PlayEnhMetaFile(t.dc, mf, &all);
        DeleteEnhMetaFile(mf);
        if (!ok)
            error = mf ? "the enhanced metafile breaks off" : "not an enhanced metafile";
        return ok;
    }
    HMETAFILE mf = SetMetaFileBitsEx(UINT(b.size()), data);
    if (!mf) {
        error = "not a metafile";
        return false;
    }
    // Playing records changes the DC's mapping and attributes, and the mapping set below is only
    // for this picture. RestoreDC undoes both, also when the metafile breaks off, before the
    // surface is saved.
    int saved = SaveDC(t.dc);
    if (IsPlaceable(b)) {
        // The placeable box fills the surface; the records may set their own
        // window inside it.
        SetMapMode(t.dc, MM_ANISOTROPIC);
        // Window and viewport together stretch the box over the surface without keeping its
        // proportions: with a box from 0,0 to 1000,500 on 640 by 480, the point 1000,500 lands on
        // 640,480. The mapping mode is set first because the fixed modes ignore new extents.
        SetWindowOrgEx(t.dc, Word16(b, 6), Word16(b, 8), nullptr);
        SetWindowExtEx(t.dc, Word16(b, 10) - Word16(b, 6), Word16(b, 12) - Word16(b, 8), nullptr);
        SetViewportExtEx(t.dc, t.options.width, t.options.height, nullptr);
    }
    bool ok = PlayMetaFile(t.dc, mf);
    RestoreDC(t.dc, saved);
    DeleteMetaFile(mf);
    if (!ok)
        error = "the metafile breaks off";
    return ok;
}

} // namespace hvhost::gdi
