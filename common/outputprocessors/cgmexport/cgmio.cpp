// The elements of a binary metafile: big-endian words and reals, command
// headers in the short and long form, string parameters with their pad
// byte, the fixed metafile and picture starts, the attribute groups ahead of
// each primitive, the primitives and the trailer.
#include "cgmexport.h"

#include <cstring>
#include <iterator>

namespace {

// ---- parameters --------------------------------------------------------

void Word(std::vector<uint8_t>& b, int v) {
    // The cast keeps the low 16 bits, so a negative coordinate goes out in two's complement: -2
    // becomes 0xFFFE and is written as FF, then FE.
    const auto u = static_cast<uint16_t>(v);
    b.push_back(static_cast<uint8_t>(u >> 8));
    b.push_back(static_cast<uint8_t>(u & 0xFF));
}

// The bits of the float are copied unchanged and sent as two words, high half first. 1.0f is
// 0x3F800000, written 3F 80 00 00. memcpy reads the bits without breaking the aliasing rules, as a
// pointer cast would.
void Real(std::vector<uint8_t>& b, float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    Word(b, static_cast<int>(u >> 16));
    Word(b, static_cast<int>(u & 0xFFFF));
}

void Point(std::vector<uint8_t>& b, CgmPoint p) {
    Word(b, p.x);
    Word(b, p.y);
}

// A colorref holds red in its lowest byte, so the components leave in the order red, green, blue.
// They take a word apiece, matching the 16-bit colour precision that CgmMetafileStart declares.
void Colour(std::vector<uint8_t>& b, uint32_t colorref) {
    Word(b, static_cast<int>(colorref & 0xFF));
    Word(b, static_cast<int>((colorref >> 8) & 0xFF));
    Word(b, static_cast<int>((colorref >> 16) & 0xFF));
}

// A string parameter: its length (the short form, so at most 254) and its
// Latin-1 bytes, a control character of either set written as a blank.
void String(std::vector<uint8_t>& b, const std::string& s) {
    const size_t n = std::min<size_t>(s.size(), 254);
    b.push_back(static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i) {
        // Where char is signed, a byte from 0x80 up would be negative and pass the test for values
        // below 0x20, turning accented letters into blanks. The cast prevents that.
        const auto ch = static_cast<uint8_t>(s[i]);
        b.push_back(ch < 0x20 || (ch >= 0x7F && ch < 0xA0) ? ' ' : ch);
    }
}

// ---- elements ------------------------------------------------------------

// Writes the element whose parameters are in params: the header, the
// parameters and, after an odd count, one pad byte.
bool Emit(CgmOdc* odc, int elementClass, int id, const std::vector<uint8_t>& params) {
    // The buffer belongs to the odc and is reused from one element to the next. params must not
    // refer to it, because clear() would empty the parameters before they are copied.
    std::vector<uint8_t>& e = odc->element;
    e.clear();
    const size_t n = params.size();
    // The class takes the top four bits, the id the next seven and the length the low five. A
    // polyline of 7 points has 28 bytes: 0x4000 | 0x20 | 28 gives 0x403C.
    const int head = (elementClass << 12) | (id << 5);
    if (n <= 30) {
        Word(e, head | static_cast<int>(n));
    } else {
        // A length field of 31 says that the real count follows in a word of its own, so 31 bytes
        // already need the long form. The count leaves out the pad byte.
        Word(e, head | 31);
        Word(e, static_cast<int>(n));
    }
    e.insert(e.end(), params.begin(), params.end());
    if (n % 2)
        e.push_back(0);
    if (!HvoWriteBytes(odc, e.data(), e.size())) {
        HvoReportWriteFailure(odc, "cgmio");
        return false;
    }
    HvoPumpMessages(odc);
    HvoUpdateStatus(odc);
    return true;
}

bool Empty(CgmOdc* odc, int elementClass, int id) {
    return Emit(odc, elementClass, id, {});
}

bool OneWord(CgmOdc* odc, int elementClass, int id, int value) {
    std::vector<uint8_t> p;
    Word(p, value);
    return Emit(odc, elementClass, id, p);
}

bool OneString(CgmOdc* odc, int elementClass, int id, const std::string& s) {
    std::vector<uint8_t> p;
    String(p, s);
    return Emit(odc, elementClass, id, p);
}

bool OneColour(CgmOdc* odc, int elementClass, int id, uint32_t colorref) {
    std::vector<uint8_t> p;
    Colour(p, colorref);
    return Emit(odc, elementClass, id, p);
}

bool Points(CgmOdc* odc, int id, const CgmPoint* points, size_t n) {
    std::vector<uint8_t> p;
    p.reserve(n * 4);
    for (size_t i = 0; i < n; ++i)
        Point(p, points[i]);
    return Emit(odc, 4, id, p);
}

struct ElementName {
    uint8_t elementClass, id;
};

// The class and id pairs that CgmMetafileStart announces as the metafile element list. An element
// newly written by this exporter must be added here, and the count in the assertion below changed
// with it.
const ElementName kElementList[] = {
    {0, 1},  {0, 2},  {0, 3},  {0, 4},  {0, 5},  {1, 1},  {1, 2},  {1, 3},  {1, 4},  {1, 5},
    {1, 6},  {1, 7},  {1, 10}, {1, 11}, {1, 13}, {2, 1},  {2, 2},  {2, 3},  {2, 5},  {2, 6},
    {2, 7},  {3, 1},  {3, 2},  {3, 3},  {3, 4},  {3, 5},  {3, 6},  {4, 1},  {4, 4},  {4, 5},
    {4, 7},  {4, 8},  {4, 11}, {4, 17}, {4, 18}, {4, 19}, {5, 2},  {5, 3},  {5, 4},  {5, 10},
    {5, 11}, {5, 12}, {5, 13}, {5, 14}, {5, 15}, {5, 16}, {5, 17}, {5, 18}, {5, 22}, {5, 23},
    {5, 24}, {5, 25}, {5, 27}, {5, 28}, {5, 29}, {5, 30},
};
static_assert(std::size(kElementList) == 56);

std::string AppName(const CgmOdc* odc) {
    const HvoInstance* inst = odc->com.instance;
    // The name is cut at 39 characters, and strnlen stops there even if no terminator is found.
    // Without an instance the name is empty, and the metafile still starts normally.
    return inst ? std::string(inst->appName, strnlen(inst->appName, 39)) : std::string();
}

} // namespace

// Styles 1 to 4 become types 2 to 5. The others, including the null style 5, become type 1, so
// hiding a null line has to be done elsewhere; CgmFillGroup does it with the edge visibility
// element.
int CgmLineType(int lineStyle) {
    return lineStyle >= 1 && lineStyle <= 4 ? lineStyle + 1 : 1;
}

bool CgmMetafileStart(CgmOdc* odc) {
    const std::string app = AppName(odc);
    std::vector<uint8_t> p;
    // The && chain fixes the order of the elements and stops at the first failed write, so nothing
    // is written after an error that Emit has already reported.
    if (!(OneString(odc, 0, 1, app) && OneWord(odc, 1, 1, 1) &&
          OneString(odc, 1, 2, app + ", CGM ver 1.00") && OneWord(odc, 1, 3, 0) && OneWord(odc, 1, 4, 16)))
        return false;
    Word(p, 0);
    Word(p, 9);
    Word(p, 23);
    if (!(Emit(odc, 1, 5, p) && OneWord(odc, 1, 6, 16) && OneWord(odc, 1, 7, 16)))
        return false;
    p.clear();
    // The colour value extent: the minimum is 0,0,0 and the maximum 255,255,255. Colour writes
    // components of 0 to 255 in 16-bit words, so a reader needs this range to scale them.
    Colour(p, 0);
    Colour(p, 0xFFFFFF);
    if (!Emit(odc, 1, 10, p))
        return false;
    p.clear();
    Word(p, static_cast<int>(std::size(kElementList)));
    for (const ElementName& e : kElementList) {
        Word(p, e.elementClass);
        Word(p, e.id);
    }
    return Emit(odc, 1, 11, p) && OneString(odc, 1, 13, "ARIAL");
}

bool CgmPictureStart(CgmOdc* odc, uint32_t background) {
    std::vector<uint8_t> p;
    if (!OneString(odc, 0, 3, "Picture 1"))
        return false;
    Word(p, 0);
    Real(p, 0.0f);
    if (!(Emit(odc, 2, 1, p) && OneWord(odc, 2, 2, 1) && OneWord(odc, 2, 3, 0) && OneWord(odc, 2, 5, 0)))
        return false;
    // The extent takes its words in the order stored in vdcExtent. BEGIN PICTURE BODY has to come
    // last, since the elements before it describe the picture and primitives may follow it.
    p.clear();
    for (int16_t v : odc->vdcExtent)
        Word(p, v);
    return Emit(odc, 2, 6, p) && OneColour(odc, 2, 7, background) && Empty(odc, 0, 4);
}

bool CgmTrailer(CgmOdc* odc) {
    if (!Empty(odc, 0, 5))
        return false;
    // The flag is set once END METAFILE has gone out. If END PICTURE fails, it keeps its earlier
    // value.
    odc->trailerWritten = Empty(odc, 0, 2);
    return odc->trailerWritten;
}

bool CgmLineGroup(CgmOdc* odc) {
    return OneColour(odc, 5, 4, odc->lineColor) && OneWord(odc, 5, 3, CgmLengthY(odc, odc->lineWidth)) &&
           OneWord(odc, 5, 2, CgmLineType(odc->lineStyle));
}

bool CgmFillGroup(CgmOdc* odc) {
    const int style = odc->fillStyle;
    // Style 0 is hollow (0), 2 to 7 are hatches (3), 8 is a pattern (2), and 1 or an unknown style
    // is solid (1). Hatches and patterns also need an index element: style 5 reads kHatch[3] and
    // gets hatch 3.
    const int interior = style == 0 ? 0 : style >= 2 && style <= 7 ? 3 : style == 8 ? 2 : 1;
    if (!OneWord(odc, 5, 22, interior))
        return false;
    if (interior == 3) {
        static const int kHatch[] = {1, 2, 4, 3, 5, 6}; // styles 2 to 7
        if (!OneWord(odc, 5, 24, kHatch[style - 2]))
            return false;
    } else if (interior == 2 && !OneWord(odc, 5, 25, 1)) {
        return false;
    }
    return OneWord(odc, 3, 4, odc->fillBkMode == 1 ? 1 : 0) &&
           OneWord(odc, 5, 27, CgmLineType(odc->lineStyle)) &&
           OneWord(odc, 5, 28, CgmLengthY(odc, odc->lineWidth)) && OneColour(odc, 5, 29, odc->lineColor) &&
           OneWord(odc, 5, 30, odc->lineStyle == 5 ? 0 : 1) && OneColour(odc, 5, 23, odc->fillColor);
}

bool CgmTextGroup(CgmOdc* odc, int16_t height, uint32_t colour) {
    // The one vector is emptied and refilled for each group of parameters. Leaving out a clear()
    // would send the previous element's bytes at the head of the next.
    std::vector<uint8_t> p;
    Real(p, 0.0f);
    if (!(Emit(odc, 5, 13, p) && OneWord(odc, 5, 11, 2) && OneWord(odc, 5, 15, height)))
        return false;
    p.clear();
    Real(p, odc->expansion);
    if (!Emit(odc, 5, 12, p))
        return false;
    p.clear();
    Word(p, odc->upX);
    Word(p, odc->upY);
    Word(p, odc->baseX);
    Word(p, odc->baseY);
    // One font is listed: every text refers to it.
    if (!(Emit(odc, 5, 16, p) && OneWord(odc, 5, 10, 1)))
        return false;
    p.clear();
    Word(p, 1);
    Word(p, 0);
    Real(p, 0.0f);
    Real(p, 0.0f);
    return Emit(odc, 5, 18, p) && OneColour(odc, 5, 14, colour);
}

// Writes the line attributes again ahead of each piece, then the points. With 8192 points and a
// limit of 8191, the first piece holds points 0 to 8190 and the second points 8190 and 8191.
bool CgmPolyline(CgmOdc* odc, const CgmPoint* points, size_t n) {
    // Long lines go in pieces that share their end points.
    size_t start = 0;
    do {
        const size_t count = std::min(CGM_MAX_POINTS, n - start);
        if (!CgmLineGroup(odc) || !Points(odc, 1, points + start, count))
            return false;
        // Stepping one less than the count makes the last point of this piece the first of the
        // next; a full step would leave a gap in the line. The loop ends when no segment remains.
        start += count - 1;
    } while (start + 1 < n);
    return true;
}

// Unlike CgmPolyline, this neither splits the points nor writes attributes. The caller must keep n
// within the element limit and write the fill group beforehand.
bool CgmPolygon(CgmOdc* odc, const CgmPoint* points, size_t n) {
    return Points(odc, 7, points, n);
}

bool CgmRectangle(CgmOdc* odc, CgmPoint a, CgmPoint b) {
    const CgmPoint corners[2] = {a, b};
    return Points(odc, 11, corners, 2);
}

bool CgmEllipse(CgmOdc* odc, CgmPoint a, CgmPoint b) {
    // The sums are made in int, so two large int16_t coordinates cannot overflow before the
    // halving. Corners 10,40 and 30,20 give the centre 20,30 and the axis ends 20,20 and 30,30.
    const int16_t cx = static_cast<int16_t>((a.x + b.x) / 2), cy = static_cast<int16_t>((a.y + b.y) / 2);
    const CgmPoint p[3] = {{cx, cy}, {cx, b.y}, {b.x, cy}};
    return Points(odc, 17, p, 3);
}

bool CgmText(CgmOdc* odc, CgmPoint at, const std::string& latin1) {
    std::vector<uint8_t> p;
    Point(p, at);
    // The flag 1 marks the text as final, so no appended text is expected after it. Position, flag
    // and length byte put seven bytes ahead of the characters.
    Word(p, 1);
    String(p, latin1);
    return Emit(odc, 4, 4, p);
}
