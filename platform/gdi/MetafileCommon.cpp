// Conversions the metafile recorders and players share: code pages, UTF-16,
// packed DIBs of surfaces, Bézier flattening and region rectangles.
#include "MetafileInternal.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace plat::gdi::meta {

// Values out of range saturate instead of wrapping: 40000 is stored as 32767, where a plain cast
// would give -25536.
void Bytes::I16(int64_t v) {
    U16(uint16_t(int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX))));
}

void Bytes::I32(int64_t v) {
    U32(uint32_t(int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX))));
}

namespace {

struct CharsetPage {
    int charset;
    int codePage;
};
constexpr CharsetPage kCharsetPages[] = {
    {0, 1252},   {1, 1252},   {2, 1252},   {128, 932},  {129, 949},  {130, 1361},
    {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},
    {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 437},
};

// One UTF-8 character at `i`: its code point and length; a malformed byte
// stands alone as U+FFFD.
char32_t DecodeUtf8(std::string_view s, size_t i, size_t& length) {
    auto b = uint8_t(s[i]);
    // The top bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is
    // 14, so three. A continuation byte such as 0x80 matches no pattern and gets 0.
    int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // Set before any early return, so a broken sequence advances the caller by one byte and
    // decoding resumes at the very next one.
    length = 1;
    if (n == 0 || i + size_t(n) > s.size())
        return b < 0x80 ? b : 0xFFFD;
    // The mask strips the length bits and leaves five, four or three payload bits for two, three
    // or four bytes. For C3 A9 the start is 3, and the loop makes 3 << 6 | 0x29 = 0xE9.
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
        auto t = uint8_t(s[i + size_t(k)]);
        if ((t >> 6) != 2)
            return 0xFFFD;
        c = (c << 6) | (t & 0x3F);
    }
    length = size_t(n);
    return c;
}

void EncodeUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Converts one character at a time, so that what the code page lacks
// becomes "?" and nothing else is lost.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != iconv_t(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Ok() const { return cd_ != iconv_t(-1); }
    // `in` must hold exactly one whole character. `out` is touched only after full success, which
    // lets callers append "?" on failure without removing a partial result.
    bool One(std::string_view in, std::string& out) {
        char buffer[16];
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        // Puts the descriptor back in its initial state, because it serves one character after
        // another and an earlier failure must not affect this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == size_t(-1) || srcLeft != 0)
            return false;
        out.append(buffer, size_t(dst - buffer));
        return true;
    }

private:
    iconv_t cd_;
};

std::string PageName(int codePage) {
    return "CP" + std::to_string(codePage);
}

// Lead-byte lengths of the double-byte code pages.
size_t CodePageCharLength(int codePage, std::string_view s, size_t i) {
    auto b = uint8_t(s[i]);
    bool lead = false;
    switch (codePage) {
    case 932:
        lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        break;
    case 936:
    case 949:
    case 950:
    case 1361:
        lead = b >= 0x81 && b <= 0xFE;
        break;
    default:
        break;
    }
    // A lead byte at the very end of the string counts as one byte, so the caller's step of `n`
    // does not pass the end.
    return lead && i + 1 < s.size() ? 2 : 1;
}

} // namespace

int CodePageOfCharset(int charset) {
    for (const CharsetPage& c : kCharsetPages)
        if (c.charset == charset)
            return c.codePage;
    return 1252;
}

std::string ToCodePage(std::string_view utf8, int codePage, std::vector<CharSpan>* spans) {
    Converter conv(PageName(codePage).c_str(), "UTF-8");
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        size_t n = 0;
        char32_t c = DecodeUtf8(utf8, i, n);
        size_t at = out.size();
        // ASCII bypasses iconv, so it survives even when the code page could not be opened;
        // everything else then becomes "?".
        if (c < 0x80)
            out += char(c);
        else if (c == 0xFFFD || !conv.Ok() || !conv.One(utf8.substr(i, n), out))
            out += '?';
        if (spans)
            spans->push_back(CharSpan{i, n, at, out.size() - at});
        i += n;
    }
    return out;
}

std::string FromCodePage(std::string_view bytes, int codePage, std::vector<CharSpan>* spans) {
    Converter conv("UTF-8", PageName(codePage).c_str());
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        size_t n = CodePageCharLength(codePage, bytes, i);
        size_t at = out.size();
        if (uint8_t(bytes[i]) < 0x80)
            out += bytes[i];
        else if (!conv.Ok() || !conv.One(bytes.substr(i, n), out))
            out += '?';
        if (spans)
            spans->push_back(CharSpan{i, n, at, out.size() - at});
        i += n;
    }
    return out;
}

std::u16string ToUtf16(std::string_view utf8, std::vector<CharSpan>* spans) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        size_t n = 0;
        char32_t c = DecodeUtf8(utf8, i, n);
        size_t at = out.size();
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten,
            // 0x200, give 0xDE00.
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
        if (spans)
            spans->push_back(CharSpan{i, n, at, out.size() - at});
        i += n;
    }
    return out;
}

std::string FromUtf16(std::u16string_view text, std::vector<CharSpan>* spans) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        char32_t c = text[i];
        size_t n = 1;
        // A high surrogate counts as a pair only when a low one follows. Any other surrogate
        // becomes U+FFFD and uses up one unit, so the unit after it is still read on its own.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            n = 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        size_t at = out.size();
        EncodeUtf8(c, out);
        if (spans)
            spans->push_back(CharSpan{i, n, at, out.size() - at});
        i += n;
    }
    return out;
}

// `dx` must hold an entry for each input unit the spans cover. The sum of a character's advances
// goes to its first output unit and the rest stay zero: a four-byte character with {12, 0, 0, 0}
// that becomes a surrogate pair yields {12, 0}, so the total width is kept.
std::vector<int> CarryAdvances(const std::vector<CharSpan>& spans, const int* dx, size_t outLength) {
    std::vector<int> out(outLength, 0);
    for (const CharSpan& s : spans) {
        int64_t sum = 0;
        for (size_t k = 0; k < s.inLength; ++k)
            sum += dx[s.in + k];
        if (s.outLength && s.out < outLength)
            out[s.out] = int(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
    }
    return out;
}

std::vector<uint8_t> PackedDibOf(const Surface& s, int x, int y, int w, int h) {
    // Exactly the rectangle asked for; what lies outside the surface is zero.
    if (w <= 0 || h <= 0 || int64_t(w) * h > kMaxSurfaceBytes / 4)
        return {};
    // One-bit surfaces keep their depth and two colours; other depths are written as 24-bit, so
    // only the mono case needs a colour table.
    bool mono = s.Bpp() == 1;
    int bpp = mono ? 1 : 24;
    // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, which gives 16 bytes, 15 of
    // pixels and 1 of padding.
    size_t stride = ((size_t(w) * size_t(bpp) + 31) / 32) * 4;
    Bytes b;
    b.U32(40);
    b.I32(w);
    b.I32(h);
    b.U16(1);
    b.U16(uint32_t(bpp));
    b.U32(BI_RGB);
    b.U32(uint32_t(stride * size_t(h)));
    b.Zeros(16);
    if (mono) {
        for (int i = 0; i < 2; ++i) {
            RGBQUAD q = size_t(i) < s.Colors().size()
                            ? s.Colors()[size_t(i)]
                            : RGBQUAD{BYTE(i * 255), BYTE(i * 255), BYTE(i * 255), 0};
            b.Raw(&q, 4);
        }
    }
    auto inside = [&](int64_t col, int64_t row) {
        return col >= 0 && row >= 0 && col < s.Width() && row < s.Height();
    };
    // The height in the header is positive, so the bottom row goes first.
    for (int64_t row = int64_t(y) + h - 1; row >= y; --row) {
        size_t start = b.Size();
        if (mono) {
            std::vector<uint8_t> line(stride, 0);
            // The leftmost pixel is the high bit: column 10 sets 0x20 in byte 1.
            for (int64_t col = 0; col < w; ++col)
                if (inside(x + col, row) && s.Get(int(x + col), int(row)))
                    line[size_t(col / 8)] |= uint8_t(0x80 >> (col % 8));
            b.Raw(line.data(), line.size());
            continue;
        }
        for (int64_t col = x; col < int64_t(x) + w; ++col) {
            COLORREF c = inside(col, row) ? s.Decode(s.Get(int(col), int(row))) : 0;
            b.U8(GetBValue(c));
            b.U8(GetGValue(c));
            b.U8(GetRValue(c));
        }
        b.Zeros(stride - (b.Size() - start));
    }
    return std::move(b.data);
}

// The outputs count only when the result is true. Just the header with its masks and colour table
// is checked against `size`; the caller has to compare `bitsBytes` with the pixel data it holds.
bool DibLayout(const uint8_t* dib, size_t size, UINT usage, size_t& headerBytes, size_t& bitsBytes) {
    Reader r(dib, size);
    uint32_t hsize = r.U32(0);
    int64_t width, height;
    uint32_t bpp, compression = BI_RGB, used = 0, sizeImage = 0;
    if (hsize == 12) {
        if (!r.Has(0, 12))
            return false;
        width = r.U16(4);
        height = r.U16(6);
        bpp = r.U16(10);
    } else if (hsize >= 40 && hsize <= 124) {
        if (!r.Has(0, hsize))
            return false;
        width = r.I32(4);
        height = r.I32(8);
        bpp = r.U16(14);
        compression = r.U32(16);
        sizeImage = r.U32(20);
        used = r.U32(32);
    } else {
        return false;
    }
    if (width <= 0 || height == 0 || height == INT32_MIN || width > kMaxSurfaceSide ||
        std::llabs(height) > kMaxSurfaceSide)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    // A zero count means the full table at 8 bits or less and none above that: 4 bits give 16
    // entries. At those low depths a count too large for the depth is cut down, not refused.
    uint64_t colors = used ? used : bpp <= 8 ? (uint64_t(1) << bpp) : 0;
    if (bpp <= 8 && colors > (uint64_t(1) << bpp))
        colors = uint64_t(1) << bpp;
    if (colors > 256)
        return false;
    uint64_t table = colors * (usage == DIB_PAL_COLORS ? 2 : 4);
    if (compression == BI_BITFIELDS && hsize == 40)
        table += 12;
    headerBytes = size_t(hsize + table);
    uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
    uint64_t image = stride * uint64_t(std::llabs(height));
    if (image > uint64_t(kMaxSurfaceBytes))
        return false;
    // The size of a run-length image does not follow from its dimensions, so the header's own
    // figure is used.
    if (compression == BI_RLE4 || compression == BI_RLE8)
        bitsBytes = sizeImage;
    else if (compression == BI_RGB || compression == BI_BITFIELDS)
        bitsBytes = size_t(image);
    else
        return false;
    return headerBytes <= size;
}

namespace {

struct DPoint {
    double x, y;
};

void FlattenSegment(DPoint a, DPoint b, DPoint c, DPoint d, int depth, std::vector<POINT>& out) {
    // Flat when both control points lie within a quarter pixel of the chord.
    double dx = d.x - a.x, dy = d.y - a.y;
    double len = std::hypot(dx, dy);
    auto dist = [&](DPoint p) {
        // When the two ends nearly coincide there is no chord to measure from, so the distance to
        // the start point is used; this also avoids dividing by zero.
        return len > 1e-9 ? std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / len
                          : std::hypot(p.x - a.x, p.y - a.y);
    };
    // The depth limit caps a curve at 4096 points, whatever its control points are. Only the end
    // point is pushed, since the start has already been output by the piece before or by
    // FlattenBezier.
    if (depth >= 12 || (dist(b) <= 0.25 && dist(c) <= 0.25)) {
        out.push_back(POINT{LONG(std::lround(d.x)), LONG(std::lround(d.y))});
        return;
    }
    auto mid = [](DPoint p, DPoint q) { return DPoint{(p.x + q.x) / 2, (p.y + q.y) / 2}; };
    DPoint ab = mid(a, b), bc = mid(b, c), cd = mid(c, d), abc = mid(ab, bc), bcd = mid(bc, cd),
           m = mid(abc, bcd);
    FlattenSegment(a, ab, abc, m, depth + 1, out);
    FlattenSegment(m, bcd, cd, d, depth + 1, out);
}

} // namespace

std::vector<POINT> FlattenBezier(const POINT* points, size_t count) {
    std::vector<POINT> out;
    if (!points || count == 0)
        return out;
    out.push_back(points[0]);
    auto dp = [&](size_t i) { return DPoint{double(points[i].x), double(points[i].y)}; };
    // Consecutive curves share an end point, so 7 points make two curves, starting at 0 and 3.
    // Points left over that do not complete a curve are ignored.
    for (size_t i = 0; i + 3 < count + 0 && i + 3 <= count - 1; i += 3)
        FlattenSegment(dp(i), dp(i + 1), dp(i + 2), dp(i + 3), 0, out);
    return out;
}

std::vector<RECT> RegionRects(HRGN region) {
    auto r = LookupRegion(region);
    if (!r)
        return {};
    return r->region.Rects();
}

} // namespace plat::gdi::meta

namespace plat::gdi::meta {

std::vector<uint8_t> BlitSourceDib(HDC source, int x, int y, int w, int h) {
    auto dc = LookupDc(source);
    Surface* s = dc ? dc->DrawSurface() : nullptr;
    if (!s)
        return {};
    Xform xf = MakeXform(*dc);
    // Both corners are mapped, not the extents, so a negative extent or a mapping that flips an
    // axis only swaps them, and the DIB comes out in ascending device order.
    int64_t x0 = xf.X(x), y0 = xf.Y(y), x1 = xf.X(int64_t(x) + w), y1 = xf.Y(int64_t(y) + h);
    if (x1 < x0)
        std::swap(x0, x1);
    if (y1 < y0)
        std::swap(y0, y1);
    if (x1 - x0 > kMaxSurfaceSide || y1 - y0 > kMaxSurfaceSide || x0 < INT32_MIN || y0 < INT32_MIN ||
        x0 > INT32_MAX || y0 > INT32_MAX)
        return {};
    return PackedDibOf(*s, int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

// A monochrome pattern as a device bitmap, so that it paints in the DC's
// text and background colours.
HBRUSH MonoPatternBrush(int width, int height, const uint8_t* dibBits, size_t bitsBytes) {
    int rows = std::abs(height);
    if (width <= 0 || rows == 0 || width > 4096 || rows > 4096)
        return nullptr;
    // DIB rows are aligned to four bytes and device bitmap rows to two: a width of 8 gives 4 and
    // 2. `bmStride` never exceeds `dibStride`, so each copy stays within its source row.
    size_t dibStride = ((size_t(width) + 31) / 32) * 4, bmStride = ((size_t(width) + 15) / 16) * 2;
    if (bitsBytes < dibStride * size_t(rows))
        return nullptr;
    std::vector<uint8_t> bits(bmStride * size_t(rows));
    for (int y = 0; y < rows; ++y) {
        // A positive height means the bottom row comes first in the DIB, while CreateBitmap takes
        // the top row first.
        int from = height > 0 ? rows - 1 - y : y;
        std::memcpy(bits.data() + bmStride * size_t(y), dibBits + dibStride * size_t(from), bmStride);
    }
    HBITMAP bm = CreateBitmap(width, rows, 1, 1, bits.data(), bits.size());
    HBRUSH brush = CreatePatternBrush(bm);
    DeleteObject(bm);
    return brush;
}

bool UsesSourceRop(DWORD rop) {
    // The code is a truth table over pattern, source and destination, in which entries that differ
    // only in the source lie two bits apart. The test compares those entries: 0xCC gives 0x33
    // against 0, so the source matters; 0xF0 gives 0x30 both times, so it does not.
    uint8_t code = uint8_t(rop >> 16);
    return ((code >> 2) & 0x33) != (code & 0x33);
}

} // namespace plat::gdi::meta
