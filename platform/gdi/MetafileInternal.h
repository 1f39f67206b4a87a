// What the metafile recorders, players and handles share: little-endian
// byte building and checked reading, the recorder interface the drawing
// calls hand a metafile DC's work to, and conversions both formats need.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <platform/gdi/Gdi.h>
#include <platform/gdi/Metafile.h>
#include <platform/gdi/MetafileRecords.h>

#include "Dc.h"

namespace plat::gdi::meta {

// Appends little-endian fields.
class Bytes {
public:
    std::vector<uint8_t> data;
    size_t Size() const { return data.size(); }
    void U8(uint8_t v) { data.push_back(v); }
    void U16(uint32_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void I16(int64_t v); // clamped to 16 bits
    void I32(int64_t v); // clamped to 32 bits
    void F32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(u);
    }
    void Raw(const void* p, size_t n) {
        auto b = static_cast<const uint8_t*>(p);
        data.insert(data.end(), b, b + n);
    }
    void Zeros(size_t n) { data.insert(data.end(), n, 0); }
    void PadTo(size_t multiple) {
        while (data.size() % multiple)
            U8(0);
    }
    void Put32At(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    void Put16At(size_t at, uint32_t v) {
        data[at] = uint8_t(v);
        data[at + 1] = uint8_t(v >> 8);
    }
};

// Reads little-endian fields inside a span; every read checks the bytes
// are there.
class Reader {
public:
    Reader() = default;
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    size_t Size() const { return n_; }
    const uint8_t* Data() const { return p_; }
    bool Has(size_t at, size_t n) const { return at <= n_ && n <= n_ - at; }
    uint16_t U16(size_t at) const { return Has(at, 2) ? uint16_t(p_[at] | (p_[at + 1] << 8)) : 0; }
    int16_t I16(size_t at) const { return int16_t(U16(at)); }
    uint32_t U32(size_t at) const {
        return Has(at, 4) ? uint32_t(U16(at)) | (uint32_t(U16(at + 2)) << 16) : 0;
    }
    int32_t I32(size_t at) const { return int32_t(U32(at)); }
    float F32(size_t at) const {
        uint32_t u = U32(at);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    Reader Sub(size_t at, size_t n) const { return Has(at, n) ? Reader(p_ + at, n) : Reader(); }

private:
    const uint8_t* p_ = nullptr;
    size_t n_ = 0;
};

// 64-bit results brought back to 32 bits, and the signed distance between
// two 32-bit values, without overflow.
inline int Clamp32(int64_t v) {
    return int(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}
inline int Extent32(int64_t from, int64_t to) {
    return Clamp32(to - from);
}
// A destination turned around: it starts where it ended and runs back.
inline void Mirror(int& at, int& extent) {
    at = Clamp32(int64_t(at) + extent);
    extent = Clamp32(-int64_t(extent));
}

// Calls with a fixed list of integer arguments, in the drawing call's order.
enum class Op {
    SaveDC,
    RestoreDC,
    SetBkMode,
    SetMapMode,
    SetROP2,
    SetPolyFillMode,
    SetStretchBltMode,
    SetTextAlign,
    SetBkColor,
    SetTextColor,
    SetWindowOrg,
    SetWindowExt,
    SetViewportOrg,
    SetViewportExt,
    OffsetWindowOrg,
    OffsetViewportOrg,
    ScaleWindowExt,
    ScaleViewportExt,
    MoveTo,
    IntersectClipRect,
    ExcludeClipRect,
    OffsetClipRgn,
    SetArcDirection,
    SetBrushOrg,
    RealizePalette,
    // Drawing.
    SetPixel,
    LineTo,
    Rectangle,
    Ellipse,
    RoundRect,
    Arc,
    Pie,
    Chord,
    ArcTo,
};

enum class PolyKind { Polyline, Polygon, PolylineTo, PolyPolyline, PolyPolygon, Bezier, BezierTo };
enum class RegionOp { Fill, Paint, Invert, Frame };

// A metafile DC's recorder. State calls are recorded and then applied to the
// DC as usual (so Get calls and text measurement answer as for any DC);
// drawing calls are recorded only.
class Recorder {
public:
    explicit Recorder(std::shared_ptr<DcObject> dcObject) : dc(std::move(dcObject)) {}
    virtual ~Recorder() = default;
    virtual bool Enhanced() const = 0;
    virtual void State(Op op, std::initializer_list<int64_t> args) = 0;
    virtual BOOL Draw(Op op, std::initializer_list<int64_t> args) = 0;
    virtual void Select(HGDIOBJ object) = 0;
    virtual void SelectClip(HRGN region, int mode) = 0;
    virtual void SelectPalette(HPALETTE palette) = 0;
    virtual BOOL Poly(PolyKind kind, const POINT* points, const int* counts, int groups) = 0;
    virtual BOOL Text(int x, int y, UINT options, const RECT* rect, std::string_view text, const int* dx) = 0;
    virtual BOOL RegionCall(RegionOp op, HRGN region, HBRUSH brush, int width, int height) = 0;
    // ROPs without a source pass `source` null.
    virtual BOOL Blit(int x, int y, int w, int h, HDC source, int xSrc, int ySrc, int wSrc, int hSrc,
                      DWORD rop, bool stretch) = 0;
    virtual BOOL DibBlit(int x, int y, int w, int h, int xSrc, int ySrc, int wSrc, int hSrc, UINT startScan,
                         UINT lines, const uint8_t* info, size_t infoBytes, const uint8_t* bits,
                         size_t bitsBytes, UINT usage, DWORD rop, bool toDevice) = 0;
    virtual void ObjectDeleted(uintptr_t handle) = 0;
    // The finished bytes.
    virtual std::vector<uint8_t> Finish() = 0;

    BOOL FillRect(const RECT& r, HBRUSH brush);
    BOOL FrameRect(const RECT& r, HBRUSH brush);
    // A line DrawText laid out, in device pixels, drawn from its top-left.
    void DrawTextLine(int x, int y, const std::string& text, const std::vector<int32_t>& dx,
                      const RECT* clip);

    std::shared_ptr<DcObject> dc;
    std::string file;
};

std::unique_ptr<Recorder> NewWmfRecorder(std::shared_ptr<DcObject> dc);
std::unique_ptr<Recorder> NewEmfRecorder(std::shared_ptr<DcObject> dc, const RECT* frame,
                                         std::u16string description);

// The recorder of a metafile DC; null for every other DC (and quickly so
// while no metafile DC is open).
Recorder* Find(const void* hdc);
// Hooks of DeleteObject and DeleteDC.
void ObjectDeleted(const void* object);
void DcDeleted(const void* hdc);

// Text: the code page of a font character set, and conversions between
// UTF-8 and it ("?" for characters it lacks) or UTF-16.
// Each character's place in the input and in the output (in bytes or
// UTF-16 units), so that per-byte advances can follow the text.
struct CharSpan {
    size_t in, inLength, out, outLength;
};
int CodePageOfCharset(int charset);
std::string ToCodePage(std::string_view utf8, int codePage, std::vector<CharSpan>* spans = nullptr);
std::string FromCodePage(std::string_view bytes, int codePage, std::vector<CharSpan>* spans = nullptr);
std::u16string ToUtf16(std::string_view utf8, std::vector<CharSpan>* spans = nullptr);
std::string FromUtf16(std::u16string_view text, std::vector<CharSpan>* spans = nullptr);
// Per-byte advances of `from` carried to the bytes (or units) of the
// converted text: a character's advance on its first unit, 0 on the rest.
std::vector<int> CarryAdvances(const std::vector<CharSpan>& spans, const int* dx, size_t outLength);

// A packed DIB (40-byte header, colours, bits) of part of a surface, rows
// bottom-up; empty when the rectangle is empty.
std::vector<uint8_t> PackedDibOf(const Surface& s, int x, int y, int w, int h);
// Header plus colour-table bytes of a packed DIB, and its bits' size; false
// when the header is not one we read or the bytes are short.
bool DibLayout(const uint8_t* dib, size_t size, UINT usage, size_t& headerBytes, size_t& bitsBytes);

// A copy of a DIB's header and bits in one aligned block, as the DIB calls
// expect them from a caller (records place them at any even offset).
struct AlignedDib {
    void Set(const uint8_t* header, size_t headerBytes, const uint8_t* pixels, size_t pixelBytes) {
        storage.assign((headerBytes + pixelBytes + 7) / 8, 0);
        auto* p = reinterpret_cast<uint8_t*>(storage.data());
        std::memcpy(p, header, headerBytes);
        if (pixelBytes)
            std::memcpy(p + headerBytes, pixels, pixelBytes);
        info = p;
        infoBytes = headerBytes;
        bits = p + headerBytes;
        bitsBytes = pixelBytes;
    }
    std::vector<uint64_t> storage;
    const uint8_t* info = nullptr;
    size_t infoBytes = 0;
    const uint8_t* bits = nullptr;
    size_t bitsBytes = 0;
};

// The pixels a blit reads from `source` (logical rectangle) as a packed DIB.
std::vector<uint8_t> BlitSourceDib(HDC source, int x, int y, int w, int h);
bool UsesSourceRop(DWORD rop);
// A brush of a monochrome DIB's bits (bottom-up when `height` is positive)
// that paints in the DC's text and background colours.
HBRUSH MonoPatternBrush(int width, int height, const uint8_t* bits, size_t bitsBytes);

// A Bézier flattened into points (the first point included).
std::vector<POINT> FlattenBezier(const POINT* points, size_t count);

// The rectangles of a region object.
std::vector<RECT> RegionRects(HRGN region);

// Handles.
HMETAFILE NewMetaFileHandle(std::vector<uint8_t> bytes);
HENHMETAFILE NewEnhMetaFileHandle(std::vector<uint8_t> bytes);

// Structural checks the Set calls and the players share.
bool ValidWmf(const uint8_t* data, size_t size);
bool ValidEmf(const uint8_t* data, size_t size);

// Players over checked bytes.
bool PlayWmfBytes(HDC hdc, const uint8_t* data, size_t size, MetaFilePlayStats& stats);
bool EnumWmfBytes(HDC hdc, const uint8_t* data, size_t size, MFENUMPROC proc, LPARAM lparam,
                  MetaFilePlayStats& stats);
void PlayWmfRecord(HDC hdc, HANDLETABLE* table, UINT objects, uint16_t function, const uint8_t* params,
                   size_t bytes);
bool PlayEmfBytes(HDC hdc, const uint8_t* data, size_t size, const RECT& rect, MetaFilePlayStats& stats);

} // namespace plat::gdi::meta
