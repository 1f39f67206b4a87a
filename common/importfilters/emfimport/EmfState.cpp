// The device-context state the records set up: the object table with its
// stock slots, selections, colours and modes, positions, the world
// transform and the window and viewport mapping, the path, and the stack of
// saved states.
#include <algorithm>
#include <cmath>

#include "EmfImport.h"

#include <platform/base/Text.h>
#include <platform/gdi/Gdi.h>

namespace emf {

namespace {

using namespace plat::emr;

// Set in a handle that names a stock object; the remaining bits are the stock index.
constexpr uint32_t kStockBit = 0x80000000u;

// Builds a stock object's entry from its index. Index 9 and those above 17 leave the entry without
// a kind, and SelectObject then ignores it.
ObjectEntry StockObjectEntry(uint32_t index) {
    ObjectEntry e;
    struct Brush {
        uint32_t style, colour;
    };
    // In the platform's stock order: white, three greys, black and the hollow brush, whose style 1
    // fills nothing.
    static constexpr Brush kBrushes[6] = {{0, 0xFFFFFF}, {0, 0xAFAFAF}, {0, 0x7F7F7F},
                                          {0, 0x3F3F3F}, {0, 0},        {1, 0xFFFFFF}};
    if (index <= 5) {
        e.tag = Tag::Brush;
        e.brushStyle = kBrushes[index].style;
        e.colour = kBrushes[index].colour;
    } else if (index <= 8) {
        e.tag = Tag::Pen;
        // Stock pens run white, black, null from index 6 to 8; style 5 is the null pen.
        e.penStyle = index == 8 ? 5 : 0;
        e.colour = index == 6 ? 0xFFFFFF : 0;
    } else if ((index >= 10 && index <= 14) || index == 16 || index == 17) {
        e.tag = Tag::Font;
        // The platform is asked for the font, so its face and size are those of the machine doing
        // the import.
        plat::GetObject(plat::GetStockObject(int(index)), sizeof e.font, &e.font);
        e.face = e.font.lfFaceName;
    } else if (index == 15) {
        e.tag = Tag::Palette;
        plat::PALETTEENTRY entries[256];
        const auto palette = static_cast<plat::HPALETTE>(plat::GetStockObject(plat::DEFAULT_PALETTE));
        const unsigned n = plat::GetPaletteEntries(palette, 0, 256, entries);
        // Packed with red in the low byte, the same layout the palette records have after their
        // mask.
        for (unsigned i = 0; i < n && i < 256; ++i)
            e.palette.push_back(uint32_t(entries[i].peRed) | uint32_t(entries[i].peGreen) << 8 |
                                uint32_t(entries[i].peBlue) << 16);
    }
    return e;
}

// The four slots after the metafile's own handles hold the selected stock object of each kind:
// with 10 handles, brush 10, pen 11, font 12 and palette 13. Other kinds have no slot and give -1.
int64_t ReservedSlot(const DCState& s, Tag tag) {
    switch (tag) {
    case Tag::Brush:
        return s.handles;
    case Tag::Pen:
        return int64_t(s.handles) + 1;
    case Tag::Font:
        return int64_t(s.handles) + 2;
    case Tag::Palette:
        return int64_t(s.handles) + 3;
    default:
        return -1;
    }
}

// Selections are kept as table indexes, not pointers, so they stay good when the whole state is
// copied by SaveDC, and a handle created anew shows its new object.
void Select(DCState& s, int64_t index, Tag tag) {
    switch (tag) {
    case Tag::Brush:
        s.brush = index;
        break;
    case Tag::Pen:
        s.pen = index;
        break;
    case Tag::Font:
        s.font = index;
        break;
    case Tag::Palette:
        s.palette = index;
        break;
    default:
        break;
    }
}

// A creation record's handle, or null when it names no metafile handle.
ObjectEntry* CreationSlot(DCState& s, uint32_t handle) {
    // The test against table.size() is needed besides the one against handles: a state saved past
    // the budget keeps its handle count but has an empty table.
    if (handle >= s.handles || handle >= s.table.size())
        return nullptr;
    return &s.table[handle];
}

// Handles of the metafile are selected where they lie, while a stock object is first copied into
// the reserved slot of its kind, replacing the stock object there before.
void SelectObject(DCState& s, uint32_t handle) {
    if (s.table.empty())
        return;
    if (handle & kStockBit) {
        ObjectEntry e = StockObjectEntry(handle & ~kStockBit);
        const int64_t slot = ReservedSlot(s, e.tag);
        if (slot < 0)
            return;
        s.table[size_t(slot)] = std::move(e);
        // The tag is read from the table because e has been moved from.
        Select(s, slot, s.table[size_t(slot)].tag);
        return;
    }
    if (handle < s.handles)
        Select(s, handle, s.table[handle].tag);
}

// The product is built in a local array first, so out may be the same array as a or b, as it is in
// kModifyWorldTransform.
void Multiply(const float a[6], const float b[6], float out[6]) {
    // Row vectors: p' = p * A, then * B.
    const float r[6] = {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
                        a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
                        a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
    std::copy(r, r + 6, out);
}

void SetMapMode(DCState& s, int32_t mode) {
    s.mapMode = mode;
    struct Extents {
        int32_t mode;
        double window;
    };
    // Logical units to 1000 viewport units for each fixed mode: in mode 2, 254 units come out as
    // 254 * 1000 / 2540 = 100. The window's y extent is set negative because y grows upward in
    // these modes.
    static constexpr Extents kModes[] = {{2, 2540}, {7, 2540}, {3, 25400}, {4, 100}, {5, 1000}, {6, 1440}};
    // Mode 8 leaves the extents to the metafile's own records, so the current ones stay.
    if (mode == 8)
        return;
    for (const auto& m : kModes)
        if (m.mode == mode) {
            s.windowExt[0] = m.window;
            s.windowExt[1] = -m.window;
            s.viewportExt[0] = s.viewportExt[1] = 1000;
            return;
        }
    // Mode 1 and unknown values map one unit to one unit.
    s.windowExt[0] = s.windowExt[1] = 1;
    s.viewportExt[0] = s.viewportExt[1] = 1;
}

void Scale(double ext[2], const Record& r) {
    // A zero denominator leaves its axis as it was instead of dividing by it. An extent of 100
    // with 3 over 4 becomes 75.
    const int32_t xNum = r.I32(8), xDen = r.I32(12), yNum = r.I32(16), yDen = r.I32(20);
    if (xDen != 0)
        ext[0] = ext[0] * xNum / xDen;
    if (yDen != 0)
        ext[1] = ext[1] * yNum / yDen;
}

// ---- path step ----

void AddMove(DCState& s, double x, double y) {
    // Node kinds: 0 starts a figure, 1 goes on with it, 2 goes on and closes it. The coordinates
    // stay logical; DrawPath maps them with the transform in force when it runs.
    s.path.push_back({x, y, 0});
}
void AddLine(DCState& s, double x, double y) {
    s.path.push_back({x, y, 1});
}
void CloseFigure(DCState& s) {
    // Closing marks the last node and adds no point, so the start of the figure is not repeated.
    if (!s.path.empty())
        s.path.back().kind = 2;
}

// The record's points (32-bit or 16-bit) as doubles; false when they do
// not fit the record.
bool Points(const Record& r, uint32_t countOffset, uint32_t pointsOffset, bool small,
            std::vector<double>& out) {
    const uint32_t n = r.U32(countOffset);
    const uint32_t width = small ? 4 : 8;
    // The size is worked out in 64 bits and checked before the resize, so a false count can
    // neither wrap around nor ask for a huge buffer.
    if (!r.Has(pointsOffset, uint64_t(n) * width))
        return false;
    out.resize(size_t(n) * 2);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = pointsOffset + i * width;
        out[2 * i] = small ? r.I16(at) : r.I32(at);
        out[2 * i + 1] = small ? r.I16(at + 2) : r.I32(at + 4);
    }
    return true;
}

// from and count are in points, not doubles. With firstMove the points begin a new figure; without
// it they go on with the one already in the path.
void AddPoints(DCState& s, const std::vector<double>& p, size_t from, size_t count, bool firstMove) {
    for (size_t i = 0; i < count; ++i) {
        const double x = p[2 * (from + i)], y = p[2 * (from + i) + 1];
        if (i == 0 && firstMove)
            AddMove(s, x, y);
        else
            AddLine(s, x, y);
    }
}

bool IsSmall(uint32_t type) {
    return type >= kPolyBezier16 && type <= kPolyDraw16;
}

bool PolyPolyCounts(const Record& r, bool small, std::vector<uint32_t>& counts, std::vector<double>& points) {
    const uint32_t polys = r.U32(24), total = r.U32(28);
    if (!r.Has(32, uint64_t(polys) * 4))
        return false;
    uint64_t sum = 0;
    counts.resize(polys);
    // Added up in 64 bits, so large counts cannot wrap round to match the total. The match is what
    // lets PathStep walk the points by counts without leaving the array.
    for (uint32_t i = 0; i < polys; ++i)
        sum += counts[i] = r.U32(32 + 4 * i);
    if (sum != total)
        return false;
    const uint32_t at = 32 + 4 * polys;
    const uint32_t width = small ? 4 : 8;
    if (!r.Has(at, uint64_t(total) * width))
        return false;
    points.resize(size_t(total) * 2);
    for (uint32_t i = 0; i < total; ++i) {
        const uint32_t p = at + i * width;
        points[2 * i] = small ? r.I16(p) : r.I32(p);
        points[2 * i + 1] = small ? r.I16(p + 2) : r.I32(p + 4);
    }
    return true;
}

// EMR_POLYDRAW's points by type into the path. Bezier points are
// truncated toward zero as the platform's own path does.
void PathPolyDraw(DCState& s, const std::vector<double>& p, const uint8_t* types, size_t n, bool small) {
    // PathStep runs before ApplyState moves the position, so this is still the point where the
    // record starts.
    double prevX = s.position[0], prevY = s.position[1];
    std::vector<double> bezier, flat;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t t = types[i];
        const double x = p[2 * i], y = p[2 * i + 1];
        if (t == 6) {
            AddMove(s, x, y);
        } else if (t == 2 || t == 3) {
            AddLine(s, x, y);
            if (t == 3)
                CloseFigure(s);
        } else if ((t & ~1) == 4) {
            // A Bezier segment needs three points; a shorter rest ends the record without an
            // error.
            if (i + 2 >= n)
                break;
            // The point before the segment and its three own points are the four control points.
            // The flattened result starts with that earlier point again, which adds a line of no
            // length.
            bezier = {prevX, prevY, x, y, p[2 * i + 2], p[2 * i + 3], p[2 * i + 4], p[2 * i + 5]};
            FlattenBezier(bezier.data(), 4, flat);
            for (size_t k = 0; k < flat.size() / 2; ++k) {
                double fx = std::trunc(flat[2 * k]), fy = std::trunc(flat[2 * k + 1]);
                if (small) {
                    // The clamp comes first because converting a double outside the range of
                    // int16_t is undefined.
                    fx = double(int16_t(std::clamp(fx, -32768.0, 32767.0)));
                    fy = double(int16_t(std::clamp(fy, -32768.0, 32767.0)));
                }
                AddLine(s, fx, fy);
            }
            // The close bit of a curve is taken from the type of its third point.
            if (types[i + 2] & 1)
                CloseFigure(s);
            // Moves i to the curve's end point, which becomes the previous point. The continue
            // then skips the update below, which would set it to the first control point.
            i += 2;
            prevX = p[2 * i];
            prevY = p[2 * i + 1];
            continue;
        }
        prevX = x;
        prevY = y;
    }
}

// The path step of the geometric records: false when the record's points
// do not fit it.
bool PathStep(DCState& s, const Record& r) {
    const uint32_t type = r.Type();
    const bool small = IsSmall(type);
    std::vector<double> p, flat;
    std::vector<uint32_t> counts;
    switch (type) {
    case kPolyBezier:
    case kPolyBezier16:
        if (!Points(r, 24, 28, small, p))
            return false;
        FlattenBezier(p.data(), p.size() / 2, flat);
        AddPoints(s, flat, 0, flat.size() / 2, true);
        return true;
    case kPolyBezierTo:
    case kPolyBezierTo16:
        if (!Points(r, 24, 28, small, p))
            return false;
        // The "To" form counts the current point as the first control point, and FlattenBezier
        // needs it in front to split the points into segments correctly.
        p.insert(p.begin(), {double(s.position[0]), double(s.position[1])});
        FlattenBezier(p.data(), p.size() / 2, flat);
        AddPoints(s, flat, 0, flat.size() / 2, false);
        return true;
    case kPolygon:
    case kPolygon16:
        if (!Points(r, 24, 28, small, p))
            return false;
        AddPoints(s, p, 0, p.size() / 2, true);
        CloseFigure(s);
        return true;
    case kPolyline:
    case kPolyline16:
        if (!Points(r, 24, 28, small, p))
            return false;
        AddPoints(s, p, 0, p.size() / 2, true);
        return true;
    case kPolylineTo:
    case kPolylineTo16:
        if (!Points(r, 24, 28, small, p))
            return false;
        // The current point is not put in here; the line goes on from the last node in the path.
        AddPoints(s, p, 0, p.size() / 2, false);
        return true;
    case kPolyPolyline:
    case kPolyPolyline16:
    case kPolyPolygon:
    case kPolyPolygon16: {
        if (!PolyPolyCounts(r, small, counts, p))
            return false;
        const bool closed = type == kPolyPolygon || type == kPolyPolygon16;
        size_t from = 0;
        for (uint32_t n : counts) {
            AddPoints(s, p, from, n, true);
            if (closed)
                CloseFigure(s);
            from += n;
        }
        return true;
    }
    case kMoveToEx:
        AddMove(s, r.I32(8), r.I32(12));
        return true;
    case kLineTo:
        AddLine(s, r.I32(8), r.I32(12));
        return true;
    case kPolyDraw:
    case kPolyDraw16: {
        if (!Points(r, 24, 28, small, p))
            return false;
        const size_t n = p.size() / 2;
        // The type bytes follow the points directly: 5 points of 4 bytes put them at 48.
        const uint32_t typesAt = 28 + uint32_t(n) * (small ? 4 : 8);
        if (!r.Has(typesAt, n))
            return false;
        PathPolyDraw(s, p, r.data + typesAt, n, small);
        return true;
    }
    case kCloseFigure:
        CloseFigure(s);
        return true;
    // Other records inside a bracket add nothing to the path and are not an error.
    default:
        return true;
    }
}

// The last point of a record's point array (for the position records).
bool LastPoint(const Record& r, bool small, int32_t& x, int32_t& y) {
    const uint32_t n = r.U32(24);
    if (n == 0)
        return false;
    const uint32_t width = small ? 4 : 8;
    if (!r.Has(28, uint64_t(n) * width))
        return false;
    const uint32_t at = 28 + (n - 1) * width;
    x = small ? r.I16(at) : r.I32(at);
    y = small ? r.I16(at + 2) : r.I32(at + 4);
    return true;
}

// A handle outside the metafile's range is passed over without an error, as in the other creation
// records.
void CreatePen(DCState& s, const Record& r) {
    ObjectEntry* e = CreationSlot(s, r.U32(8));
    if (e == nullptr)
        return;
    *e = ObjectEntry{};
    e->tag = Tag::Pen;
    e->penStyle = r.U32(12);
    e->widthX = r.I32(16);
    e->widthY = r.I32(20);
    e->colour = r.U32(24);
}

bool ExtCreatePen(DCState& s, const Record& r) {
    // Covers the fixed part up to byte 52, including the dash count at 48.
    if (!r.Has(8, 44))
        return false;
    ObjectEntry* e = CreationSlot(s, r.U32(8));
    if (e == nullptr)
        return true;
    // Filled apart from the table, so a record that fails on its dashes leaves the old object in
    // its slot.
    ObjectEntry pen;
    pen.tag = Tag::Pen;
    pen.penStyle = r.U32(28);
    // The record has one width, used for both axes.
    pen.widthX = pen.widthY = r.I32(32);
    pen.colour = r.U32(40);
    // The low four bits are the line style, and 7 is the one that brings its own dashes.
    if ((pen.penStyle & 0x0F) == 7) {
        const uint32_t entries = r.U32(48);
        if (!r.Has(52, uint64_t(entries) * 4))
            return false;
        pen.userDashes = true;
        pen.styleCopy = pen.penStyle;
        // The check above wants room for every dash the record states, though at most 10 are kept.
        pen.dashCount = int32_t(std::min<uint32_t>(entries, 10));
        for (int32_t i = 0; i < pen.dashCount; ++i)
            pen.dashes[i] = r.U32(52 + 4 * uint32_t(i));
    }
    *e = std::move(pen);
    return true;
}

void CreateBrush(DCState& s, const Record& r) {
    ObjectEntry* e = CreationSlot(s, r.U32(8));
    if (e == nullptr)
        return;
    *e = ObjectEntry{};
    e->tag = Tag::Brush;
    e->brushStyle = r.U32(12);
    e->colour = r.U32(16);
    e->hatch = r.U32(20);
}

// The pattern of a pattern brush, with a colour table of palette indexes
// looked up in the selected palette.
bool CreatePatternBrush(EmfImportContext* c, DCState& s, const Record& r) {
    const uint32_t type = r.Type();
    ObjectEntry* e = CreationSlot(s, r.U32(8));
    if (e == nullptr)
        return true;
    const uint32_t usage = r.U32(12), offBmi = r.U32(16), cbBmi = r.U32(20), offBits = r.U32(24),
                   cbBits = r.U32(28);
    std::vector<uint8_t> dib;
    switch (RebuildDib(r, offBmi, cbBmi, offBits, cbBits, dib)) {
    case Rebuilt::Bad:
        return false;
    case Rebuilt::Unreadable:
        // The handle stays taken; a pattern that cannot be read fills nothing.
        SkipBitmap(c);
        *e = ObjectEntry{};
        e->tag = Tag::Brush;
        e->brushStyle = 1;
        return true;
    case Rebuilt::Done:
        break;
    }
    uint32_t colours = 0;
    // Offset 32 of the bitmap header holds the number of colours used. It is copied out because a
    // byte buffer gives no promise of alignment.
    std::memcpy(&colours, dib.data() + 32, 4);
    // For kCreateDibPatternBrushPt the size decides as well: with 2 colours, 40 + 8 = 48 bytes
    // already hold full four-byte colours, and any other size is read as palette indexes.
    const bool indexed = type == kCreateMonoBrush ? usage != 0 : (usage != 0 && cbBmi != 40 + 4 * colours);
    if (indexed) {
        const ObjectEntry* palette = s.Entry(s.palette);
        for (uint32_t i = 0; i < colours; ++i) {
            uint8_t* entry = dib.data() + 40 + 4 * i;
            // Indexes are read from the record, four bytes apart for a mono brush and two for the
            // other type. Just the low byte is used, which is enough for a palette of 256 entries.
            const uint32_t at = offBmi + 40 + (type == kCreateMonoBrush ? 4 : 2) * i;
            const uint8_t index = r.U8(at);
            if (palette == nullptr || palette->tag != Tag::Palette || index >= palette->palette.size())
                return false;
            // This c is a colour and hides the context of the same name. The palette has red in
            // the low byte and the bitmap's table wants blue first, so pure red 0x0000FF is
            // written as 0, 0, 255, 0.
            const uint32_t c = palette->palette[index];
            entry[0] = uint8_t(c >> 16);
            entry[1] = uint8_t(c >> 8);
            entry[2] = uint8_t(c);
            entry[3] = 0;
        }
    }
    *e = ObjectEntry{};
    e->tag = Tag::Brush;
    e->brushStyle = 3;
    // Held by a shared pointer to constant data, so the whole-state copies made by SaveDC share
    // one pattern instead of copying its bytes.
    e->pattern = std::make_shared<const std::vector<uint8_t>>(std::move(dib));
    return true;
}

bool CreateFont(DCState& s, const Record& r) {
    // The logical font with 16-bit characters takes 92 bytes: 28 of numbers and flags from 12,
    // then 32 name units from 40.
    if (!r.Has(12, 92))
        return false;
    ObjectEntry* e = CreationSlot(s, r.U32(8));
    if (e == nullptr)
        return true;
    ObjectEntry font;
    font.tag = Tag::Font;
    plat::LOGFONT& f = font.font;
    f.lfHeight = r.I32(12);
    f.lfWidth = r.I32(16);
    f.lfEscapement = r.I32(20);
    f.lfOrientation = r.I32(24);
    f.lfWeight = r.I32(28);
    f.lfItalic = r.U8(32);
    f.lfUnderline = r.U8(33);
    f.lfStrikeOut = r.U8(34);
    f.lfCharSet = r.U8(35);
    f.lfOutPrecision = r.U8(36);
    f.lfClipPrecision = r.U8(37);
    f.lfQuality = r.U8(38);
    f.lfPitchAndFamily = r.U8(39);
    size_t n = 0;
    // Stops at 31 units even without a terminator, which keeps the reading inside the name field.
    while (n < 31 && r.U16(40 + 2 * uint32_t(n)) != 0)
        ++n;
    font.face = HviTextFromUtf16(r.data + 40, n);
    // The structure's name may be cut to its field, while face keeps the full name.
    plat::CopyTruncated(f.lfFaceName, sizeof f.lfFaceName, font.face.c_str());
    *e = std::move(font);
    return true;
}

bool CreatePalette(DCState& s, const Record& r) {
    ObjectEntry* e = CreationSlot(s, r.U32(8));
    const uint32_t count = r.U16(14);
    // Checked before the handle is, so a palette that does not fit its record is an error even
    // when the handle would be passed over.
    if (!r.Has(16, uint64_t(count) * 4))
        return false;
    if (e == nullptr)
        return true;
    *e = ObjectEntry{};
    e->tag = Tag::Palette;
    // At most 256 entries are kept, and the mask drops the fourth byte, which is no part of the
    // colour.
    for (uint32_t i = 0; i < std::min<uint32_t>(count, 256); ++i)
        e->palette.push_back(r.U32(16 + 4 * i) & 0xFFFFFF);
    return true;
}

bool SetPaletteEntries(DCState& s, const Record& r) {
    const uint32_t start = r.U32(12), count = r.U32(16);
    if (!r.Has(20, uint64_t(count) * 4))
        return false;
    ObjectEntry* e = CreationSlot(s, r.U32(8));
    if (e == nullptr || e->tag != Tag::Palette)
        return true;
    // Entries past the palette's end are dropped: start 254 with count 5 changes two entries of a
    // palette of 256. The 64-bit sum keeps a start near the 32-bit limit from wrapping to the
    // front.
    for (uint32_t i = 0; i < count && uint64_t(start) + i < e->palette.size(); ++i)
        e->palette[start + i] = r.U32(20 + 4 * i) & 0xFFFFFF;
    return true;
}

void ResizePalette(DCState& s, const Record& r) {
    ObjectEntry* e = CreationSlot(s, r.U32(8));
    // Growing adds black entries, up to 256 in all; shrinking cuts the tail off.
    if (e != nullptr && e->tag == Tag::Palette)
        e->palette.resize(std::min<uint32_t>(r.U32(12), 256), 0);
}

// Saved states are whole copies. A metafile may declare 65535 handles and
// save thousands of times in a few bytes, so the copies together are held
// to a budget of entries; past it the new current state goes on without a
// table and a path of its own (every lookup then finds nothing), while the
// saved ones stay whole for their restores.
constexpr size_t kSavedEntryBudget = size_t(1) << 18;

void SaveDC(EmfImportContext* c) {
    DCState& top = c->Top();
    const size_t perState = top.table.size() + top.path.size();
    // Reckons every state to be as large as the current one. With 65535 handles a table has 65539
    // entries, so with an empty path two saves fit (3 * 65539 = 196617) and the third, at 262156,
    // passes the budget of 262144.
    if ((c->stack.size() + 1) * perState > kSavedEntryBudget) {
        std::vector<ObjectEntry> table;
        std::vector<PathNode> path;
        // The table and path are taken out for the moment of the copy, so bare is made without
        // them and without the cost of copying them.
        table.swap(top.table);
        path.swap(top.path);
        DCState bare = top;
        // They go back before the push, because after it the new top is bare and this state is the
        // saved one.
        top.table.swap(table);
        top.path.swap(path);
        c->stack.push_back(std::move(bare));
        return;
    }
    c->stack.push_back(top);
}

void RestoreDC(EmfImportContext* c, int32_t relative) {
    // Widened to 64 bits so that the lowest int32_t can be negated too. The loop leaves the last
    // state on the stack, so a large count cannot empty it.
    const int64_t n = relative < 0 ? -int64_t(relative) : int64_t(relative);
    for (int64_t i = 0; i < n && c->stack.size() > 1; ++i)
        c->stack.pop_back();
}

} // namespace

// Lets DrawRegion use a stock brush named in its record without selecting it.
ObjectEntry StockEntry(uint32_t index) {
    return StockObjectEntry(index);
}

// Applies the world transform first, then window to viewport, and last turns y over so that it
// grows upward. With no transform, zero origins, window extents 100 and viewport extents 200, (10,
// 20) gives (20, -40).
void DCState::MapPoint(double x, double y, double& outX, double& outY) const {
    const double u = xform[0] * x + xform[2] * y + xform[4];
    const double v = xform[1] * x + xform[3] * y + xform[5];
    outX = (u - windowOrg[0]) * viewportExt[0] / windowExt[0] + viewportOrg[0];
    outY = -((v - windowOrg[1]) * viewportExt[1] / windowExt[1]) - viewportOrg[1];
}

// Takes the difference of two mapped points, so the origins and the transform's offset cancel out
// while scale and rotation stay. The sign stays as well, so a height can come out negative.
void DCState::MapSize(double dx, double dy, double& outX, double& outY) const {
    double x0, y0, x1, y1;
    MapPoint(0, 0, x0, y0);
    MapPoint(dx, dy, x1, y1);
    outX = x1 - x0;
    outY = y1 - y0;
}

// Keeps the old position for one step, because DrawRecord needs it as the start of the same
// record's line or curve.
void DCState::MovePosition(int32_t x, int32_t y) {
    previous[0] = position[0];
    previous[1] = position[1];
    position[0] = x;
    position[1] = y;
}

void BuildObjectTable(DCState& s, uint32_t handles) {
    s.handles = handles;
    // Four more slots than handles, for the stock objects; ReservedSlot depends on this order of
    // brush, pen, font and palette.
    s.table.assign(size_t(handles) + 4, ObjectEntry{});
    s.table[handles + 1] = StockObjectEntry(7);
    s.table[handles] = StockObjectEntry(0);
    s.table[handles + 2] = StockObjectEntry(17);
    s.table[handles + 3] = StockObjectEntry(15);
    // A new device context has objects selected from the start, so drawing works before the
    // metafile selects its own.
    s.brush = handles;
    s.pen = int64_t(handles) + 1;
    s.font = int64_t(handles) + 2;
    s.palette = int64_t(handles) + 3;
}

// Puts the end record's palette into the reserved palette slot and selects it. A state without a
// table has no such slot and is left alone, as is one whose end record has no palette.
void ApplyEndRecord(DCState& s, const Record& end) {
    if (s.handles == 0 || s.table.empty())
        return;
    const uint32_t count = end.U32(8), offset = end.U32(12);
    if (count == 0)
        return;
    ObjectEntry palette;
    palette.tag = Tag::Palette;
    // An entry that does not fit ends the list, and the ones before it are kept.
    for (uint32_t i = 0; i < count && i < 256 && end.Has(uint64_t(offset) + 4 * i, 4); ++i) {
        const uint32_t at = offset + 4 * i;
        palette.palette.push_back(uint32_t(end.U8(at)) | uint32_t(end.U8(at + 1)) << 8 |
                                  uint32_t(end.U8(at + 2)) << 16);
    }
    s.table[s.handles + 3] = std::move(palette);
    s.palette = int64_t(s.handles) + 3;
}

// Carries a record's effect into the top state; DrawRecord depends on it for the position, the
// previous point and the path. Returns 1 to go on or the code from BadRecord.
int32_t ApplyState(EmfImportContext* c, const Record& r) {
    DCState& s = c->Top();
    const uint32_t type = r.Type();
    if (s.bracket && !PathStep(s, r))
        return BadRecord(c);
    int32_t x = 0, y = 0;
    switch (type) {
    case kHeader: {
        // Only the metafile's first record is its header; a later one
        // would rebuild the whole table again and again.
        if (c->reader.RecordsRead() != 1)
            return 1;
        const uint32_t handles = r.U16(56);
        BuildObjectTable(s, handles);
        // The end record comes last in the metafile but was copied when it was opened, so its
        // palette is in place before the first drawing record.
        ApplyEndRecord(s, c->reader.EndRecord());
        return 1;
    }
    case kSetWindowExtEx:
        s.windowExt[0] = r.I32(8);
        s.windowExt[1] = r.I32(12);
        return 1;
    case kSetWindowOrgEx:
        s.windowOrg[0] = r.I32(8);
        s.windowOrg[1] = r.I32(12);
        return 1;
    case kSetViewportExtEx:
        s.viewportExt[0] = r.I32(8);
        s.viewportExt[1] = r.I32(12);
        return 1;
    case kSetViewportOrgEx:
        s.viewportOrg[0] = r.I32(8);
        s.viewportOrg[1] = r.I32(12);
        return 1;
    case kSetBrushOrgEx:
        s.brushOrg[0] = r.I32(8);
        s.brushOrg[1] = r.I32(12);
        return 1;
    case kEof:
        ApplyEndRecord(s, r);
        return 1;
    case kSetMapperFlags:
        s.mapperFlags = r.U32(8);
        return 1;
    case kSetMapMode:
        SetMapMode(s, r.I32(8));
        return 1;
    case kSetBkMode:
        s.backMode = r.I32(8);
        return 1;
    case kSetPolyFillMode:
        s.fillMode = r.I32(8);
        return 1;
    case kSetRop2:
        s.mixMode = r.I32(8);
        return 1;
    case kSetStretchBltMode:
        s.stretchMode = r.I32(8);
        return 1;
    case kSetTextAlign:
        s.textAlign = r.U32(8);
        return 1;
    case kSetTextColor:
        s.textColour = r.U32(8) & 0xFFFFFF;
        return 1;
    case kSetBkColor:
        s.backColour = r.U32(8) & 0xFFFFFF;
        return 1;
    case kMoveToEx:
    case kLineTo:
        s.MovePosition(r.I32(8), r.I32(12));
        return 1;
    case kPolyBezierTo:
    case kPolylineTo:
    case kPolyDraw:
    case kPolyBezierTo16:
    case kPolylineTo16:
    case kPolyDraw16:
        // A record with no points, or whose points do not fit, leaves the position where it is.
        if (LastPoint(r, IsSmall(type), x, y))
            s.MovePosition(x, y);
        return 1;
    case kArcTo:
        s.MovePosition(r.I32(32), r.I32(36));
        return 1;
    case kScaleViewportExtEx:
        Scale(s.viewportExt, r);
        return 1;
    case kScaleWindowExtEx:
        Scale(s.windowExt, r);
        return 1;
    case kSetWorldTransform:
        for (uint32_t i = 0; i < 6; ++i)
            s.xform[i] = r.F32(8 + 4 * i);
        return 1;
    case kModifyWorldTransform: {
        float m[6];
        for (uint32_t i = 0; i < 6; ++i)
            m[i] = r.F32(8 + 4 * i);
        const uint32_t mode = r.U32(32);
        static constexpr float kIdentity[6] = {1, 0, 0, 1, 0, 0};
        // Mode 1 resets to the identity. Mode 2 puts the new matrix in front, so points go through
        // it before the current transform; mode 3 puts it behind. Any other value replaces the
        // transform.
        if (mode == 1)
            std::copy(kIdentity, kIdentity + 6, s.xform);
        else if (mode == 2)
            Multiply(m, s.xform, s.xform);
        else if (mode == 3)
            Multiply(s.xform, m, s.xform);
        else
            std::copy(m, m + 6, s.xform);
        return 1;
    }
    case kSelectObject:
        SelectObject(s, r.U32(8));
        return 1;
    case kCreatePen:
        CreatePen(s, r);
        return 1;
    case kCreateBrushIndirect:
        CreateBrush(s, r);
        return 1;
    case kDeleteObject:
        // A selection of this handle is not changed; its index then leads to an empty entry.
        if (ObjectEntry* e = CreationSlot(s, r.U32(8)))
            *e = ObjectEntry{};
        return 1;
    case kSelectPalette:
        // Stock handles have the high bit set and so fail this test, which leaves the current
        // palette selected. The entry's kind is not checked here, so users of s.palette such as
        // CreatePatternBrush check it themselves.
        if (r.U32(8) < s.handles)
            s.palette = r.U32(8);
        return 1;
    case kCreatePalette:
        return CreatePalette(s, r) ? 1 : BadRecord(c);
    case kSetPaletteEntries:
        return SetPaletteEntries(s, r) ? 1 : BadRecord(c);
    case kResizePalette:
        ResizePalette(s, r);
        return 1;
    case kSetArcDirection:
        s.arcDirection = r.I32(8);
        return 1;
    case kSetMiterLimit:
        s.miterLimit = r.F32(8);
        return 1;
    case kBeginPath:
        s.path.clear();
        s.bracket = true;
        return 1;
    case kEndPath:
        // The nodes stay for the fill or stroke record that follows; kAbortPath drops them.
        s.bracket = false;
        return 1;
    case kAbortPath:
        s.path.clear();
        s.bracket = false;
        return 1;
    case kExtCreateFontIndirectW:
        return CreateFont(s, r) ? 1 : BadRecord(c);
    case kCreateMonoBrush:
    case kCreateDibPatternBrushPt:
        return CreatePatternBrush(c, s, r) ? 1 : BadRecord(c);
    case kExtCreatePen:
        return ExtCreatePen(s, r) ? 1 : BadRecord(c);
    case kSaveDC:
        // Saving and restoring change which state is on top, so s must not be used after either
        // call.
        SaveDC(c);
        return 1;
    case kRestoreDC:
        RestoreDC(c, r.I32(8));
        return 1;
    default:
        return 1;
    }
}

} // namespace emf
