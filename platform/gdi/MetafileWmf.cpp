// The WMF recorder: 16-bit records with parameters in reverse call order,
// coordinates clamped to 16 bits, an object table that reuses its lowest
// free slot, and text in the code page of the font's character set.
#include "MetafileInternal.h"

#include <algorithm>
#include <unordered_map>

namespace plat::gdi::meta {

namespace {

// The record of each fixed-argument call; `wide` marks the arguments
// stored in 32 bits (colours). 0: the format has no such record.
struct WmfCall {
    // Looked up by value, so the order of the table's rows doesn't matter.
    Op op;
    uint16_t function;
    // Bit i stands for argument i in call order, counting from 0. SetPixel(x, y, colour) has 0x4,
    // bit 2, so its third argument is wide; SetBkColor has 0x1 for its only one.
    uint8_t wide;
};
constexpr WmfCall kWmfCalls[] = {
    {Op::SaveDC, wmr::kSaveDc, 0},
    {Op::RestoreDC, wmr::kRestoreDc, 0},
    {Op::SetBkMode, wmr::kSetBkMode, 0},
    {Op::SetMapMode, wmr::kSetMapMode, 0},
    {Op::SetROP2, wmr::kSetRop2, 0},
    {Op::SetPolyFillMode, wmr::kSetPolyFillMode, 0},
    {Op::SetStretchBltMode, wmr::kSetStretchBltMode, 0},
    {Op::SetTextAlign, wmr::kSetTextAlign, 0},
    {Op::SetBkColor, wmr::kSetBkColor, 0x1},
    {Op::SetTextColor, wmr::kSetTextColor, 0x1},
    {Op::SetWindowOrg, wmr::kSetWindowOrg, 0},
    {Op::SetWindowExt, wmr::kSetWindowExt, 0},
    {Op::SetViewportOrg, wmr::kSetViewportOrg, 0},
    {Op::SetViewportExt, wmr::kSetViewportExt, 0},
    {Op::OffsetWindowOrg, wmr::kOffsetWindowOrg, 0},
    {Op::OffsetViewportOrg, wmr::kOffsetViewportOrg, 0},
    {Op::ScaleWindowExt, wmr::kScaleWindowExt, 0},
    {Op::ScaleViewportExt, wmr::kScaleViewportExt, 0},
    {Op::MoveTo, wmr::kMoveTo, 0},
    {Op::IntersectClipRect, wmr::kIntersectClipRect, 0},
    {Op::ExcludeClipRect, wmr::kExcludeClipRect, 0},
    {Op::OffsetClipRgn, wmr::kOffsetClipRgn, 0},
    {Op::SetArcDirection, 0, 0},
    {Op::SetBrushOrg, 0, 0},
    {Op::RealizePalette, wmr::kRealizePalette, 0},
    {Op::SetPixel, wmr::kSetPixel, 0x4},
    {Op::LineTo, wmr::kLineTo, 0},
    {Op::Rectangle, wmr::kRectangle, 0},
    {Op::Ellipse, wmr::kEllipse, 0},
    {Op::RoundRect, wmr::kRoundRect, 0},
    {Op::Arc, wmr::kArc, 0},
    {Op::Pie, wmr::kPie, 0},
    {Op::Chord, wmr::kChord, 0},
    {Op::ArcTo, 0, 0},
};

// A linear scan. Null means the operation isn't listed, which Fixed treats just like a row whose
// function is 0.
const WmfCall* WmfCallOf(Op op) {
    for (const WmfCall& c : kWmfCalls)
        if (c.op == op)
            return &c;
    return nullptr;
}

// Each call appends a finished record to body_, and Finish puts the file header in front. Objects
// are created in the stream on first use, and from then on records name them by slot number. A
// create record therefore has to be written before the record that uses its slot.
class WmfRecorder final : public Recorder {
public:
    using Recorder::Recorder;
    bool Enhanced() const override { return false; }

    void State(Op op, std::initializer_list<int64_t> args) override { Fixed(op, args); }

    // LineTo also moves the current position kept in the DC's state. The position takes the full
    // arguments, while the record holds the clamped ones.
    BOOL Draw(Op op, std::initializer_list<int64_t> args) override {
        Fixed(op, args);
        if (op == Op::LineTo)
            dc->state.position = POINT{LONG(args.begin()[0]), LONG(args.begin()[1])};
        return TRUE;
    }

    void Select(HGDIOBJ object) override {
        auto o = LookupObject(object);
        if (!o)
            return;
        // A region goes on to SelectClipRgn, which records it.
        if (o->kind == Kind::Region)
            return;
        // SlotFor may write a create record, so it runs before the select record is begun. A
        // negative slot means the kind can't be stored in this format, and nothing is recorded.
        int slot = SlotFor(*o);
        if (slot < 0)
            return;
        Bytes p;
        p.U16(uint32_t(slot));
        Record(o->kind == Kind::Palette ? wmr::kSelectPalette : wmr::kSelectObject, p);
    }

    // Select picks the record by the object's kind, so a palette needs no path of its own.
    void SelectPalette(HPALETTE palette) override { Select(palette); }

    void SelectClip(HRGN region, int mode) override {
        Bytes p;
        auto r = LookupRegion(region);
        if (!r) {
            // Without a region only RGN_COPY leaves a record; the combining modes have nothing to
            // combine and are dropped.
            if (mode == RGN_COPY) {
                p.U16(0);
                Record(wmr::kSelectClipRegion, p);
            }
            return;
        }
        // The format only replaces the clip: other modes go out as the
        // region they make.
        std::vector<RECT> rects = r->region.Rects();
        // A mode outside RGN_AND to RGN_DIFF leaves the rectangles as they are, so the region then
        // goes out as a plain replacement.
        if (mode != RGN_COPY && mode >= RGN_AND && mode <= RGN_DIFF) {
            // With no clip set, the whole 16-bit coordinate range stands in for it. RGN_AND then
            // yields the part of the region inside that range, and RGN_DIFF yields the range with
            // the region cut out.
            Region current = dc->state.clip ? *dc->state.clip
                                            : Region::FromRect(INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX);
            rects = Region::Combine(current, r->region, mode).Rects();
        }
        // The region object lives for three records: create, select, delete. Selecting a clip
        // region copies it, so the object can go at once and its slot is free for the next one.
        int slot = CreateRegion(rects);
        p.U16(uint32_t(slot));
        Record(wmr::kSelectClipRegion, p);
        Delete(slot);
    }

    // The points of all groups lie back to back in one array, and counts says how many belong to
    // each group. The single-figure kinds read counts[0] only.
    BOOL Poly(PolyKind kind, const POINT* points, const int* counts, int groups) override {
        switch (kind) {
        case PolyKind::Polyline:
        case PolyKind::Polygon:
            return Points(kind == PolyKind::Polygon ? wmr::kPolygon : wmr::kPolyline, points, counts[0]);
        case PolyKind::PolyPolyline: {
            size_t base = 0;
            for (int i = 0; i < groups; ++i) {
                Points(wmr::kPolyline, points + base, counts[i]);
                // With counts {3, 2} the second polyline starts at points + 3.
                base += size_t(counts[i]);
            }
            return TRUE;
        }
        // There is no record for this, so each point becomes a LineTo. The calls go to Fixed
        // rather than Draw, so the position is set once, from the last point. That needs at least
        // one point.
        case PolyKind::PolylineTo:
            for (int i = 0; i < counts[0]; ++i)
                Fixed(Op::LineTo, {points[i].x, points[i].y});
            dc->state.position = points[counts[0] - 1];
            return TRUE;
        // The record holds the number of polygons, then every count, then every point. That is why
        // the counts are written in a loop of their own before any coordinate.
        case PolyKind::PolyPolygon: {
            Bytes p;
            p.I16(groups);
            size_t total = 0;
            for (int i = 0; i < groups; ++i) {
                p.I16(counts[i]);
                total += size_t(counts[i]);
            }
            // Each point takes four bytes, so the second limit keeps the coordinates below 2 GB.
            // Returning here leaves the stream untouched, because p hasn't been recorded yet.
            if (groups > INT16_MAX || total > size_t(INT32_MAX / 4))
                return FALSE;
            for (size_t i = 0; i < total; ++i) {
                p.I16(points[i].x);
                p.I16(points[i].y);
            }
            Record(wmr::kPolyPolygon, p);
            return TRUE;
        }
        default:
            return FALSE;
        }
    }

    BOOL Text(int x, int y, UINT options, const RECT* rect, std::string_view text, const int* dx) override {
        // Without a selected font, character set 0 decides the code page.
        int charset = dc->state.font ? dc->state.font->font.lfCharSet : 0;
        std::vector<CharSpan> spans;
        std::string bytes = ToCodePage(text, CodePageOfCharset(charset), &spans);
        // The byte count goes out as a signed 16-bit number. Clamping it would make it disagree
        // with the bytes that follow, so longer text is refused.
        if (bytes.size() > size_t(INT16_MAX))
            return FALSE;
        // A rectangle counts only if one of the two flags gives it a use; otherwise it's left out
        // of the record.
        bool withRect = rect && (options & (ETO_OPAQUE | ETO_CLIPPED));
        Bytes p;
        // The short record has no room for flags, a rectangle or advances, so a single one of them
        // forces the extended record.
        if (!dx && !withRect && options == 0) {
            p.I16(int64_t(bytes.size()));
            p.Raw(bytes.data(), bytes.size());
            // Here the coordinates follow the string, so it must end on a word boundary: 5 bytes
            // of text are padded to 6. The count written above remains 5.
            p.PadTo(2);
            p.I16(y);
            p.I16(x);
            Record(wmr::kTextOut, p);
            return TRUE;
        }
        // The extended record puts the coordinates before the string, unlike the short one.
        p.I16(y);
        p.I16(x);
        p.I16(int64_t(bytes.size()));
        // Only these two flags are kept. Without a rectangle the field is 0, which tells a reader
        // that the string comes next and not four more coordinates.
        p.U16(withRect ? options & (ETO_OPAQUE | ETO_CLIPPED) : 0);
        if (withRect) {
            p.I16(rect->left);
            p.I16(rect->top);
            p.I16(rect->right);
            p.I16(rect->bottom);
        }
        p.Raw(bytes.data(), bytes.size());
        p.PadTo(2);
        // The caller's advances belong to the original text, while the record holds code page
        // bytes. The spans gathered during conversion link the two.
        if (dx)
            for (int d : CarryAdvances(spans, dx, bytes.size()))
                p.I16(d);
        Record(wmr::kExtTextOut, p);
        return TRUE;
    }

    // Only Fill and Frame use a brush. It is checked before anything is recorded, so a bad brush
    // handle leaves no stray region object in the stream.
    BOOL RegionCall(RegionOp op, HRGN region, HBRUSH brush, int width, int height) override {
        int brushSlot = -1;
        if (op == RegionOp::Fill || op == RegionOp::Frame) {
            auto b = LookupObject(brush);
            if (!b || b->kind != Kind::Brush)
                return FALSE;
            // The brush keeps its slot for later calls, until ObjectDeleted frees it. The region
            // below is created afresh for each call and deleted at the end.
            brushSlot = SlotFor(*b);
        }
        int slot = CreateRegion(RegionRects(region));
        Bytes p;
        p.U16(uint32_t(slot));
        switch (op) {
        case RegionOp::Fill:
            p.U16(uint32_t(brushSlot));
            Record(wmr::kFillRegion, p);
            break;
        case RegionOp::Frame:
            p.U16(uint32_t(brushSlot));
            // Region and brush come first, in call order; only the two sizes are reversed.
            p.I16(height);
            p.I16(width);
            Record(wmr::kFrameRegion, p);
            break;
        case RegionOp::Paint:
            Record(wmr::kPaintRegion, p);
            break;
        case RegionOp::Invert:
            Record(wmr::kInvertRegion, p);
            break;
        }
        Delete(slot);
        return TRUE;
    }

    BOOL Blit(int x, int y, int w, int h, HDC source, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop,
              bool stretch) override {
        Bytes p;
        // The raster operation opens all three records this method can write.
        p.U32(rop);
        // An operation that doesn't read a source, or a call without one, needs no bitmap and
        // becomes a plain pattern fill.
        if (!source || !UsesSourceRop(rop)) {
            p.I16(h);
            p.I16(w);
            p.I16(y);
            p.I16(x);
            Record(wmr::kPatBlt, p);
            return TRUE;
        }
        // Without stretching the source is as large as the destination, so the caller's source
        // size is ignored.
        if (!stretch) {
            wSrc = w;
            hSrc = h;
        }
        std::vector<uint8_t> dib = BlitSourceDib(source, xSrc, ySrc, wSrc, hSrc);
        // Nothing has been recorded at this point, so the failure leaves the stream unchanged.
        if (dib.empty())
            return FALSE;
        // The DIB holds the source rectangle alone, in its own order; a
        // mirrored source turns into a mirrored destination.
        if (wSrc < 0)
            Mirror(x, w);
        if (hSrc < 0)
            Mirror(y, h);
        // Offsets 4 and 8 are the width and height fields of the bitmap header. The source size is
        // taken from the stored DIB because that is the image the record refers to.
        Reader head(dib.data(), dib.size());
        int dw = head.I32(4), dh = head.I32(8);
        if (stretch) {
            p.I16(dh);
            p.I16(dw);
            // The source origin is written as 0, 0 since the DIB was cut to the source rectangle;
            // xSrc and ySrc were used up in making it.
            p.I16(0);
            p.I16(0);
            p.I16(h);
            p.I16(w);
        } else {
            p.I16(0);
            p.I16(0);
            p.I16(h);
            p.I16(w);
        }
        p.I16(y);
        p.I16(x);
        p.Raw(dib.data(), dib.size());
        Record(stretch ? wmr::kDibStretchBlt : wmr::kDibBitBlt, p);
        return TRUE;
    }

    // Handles two calls. With toDevice set, only a run of scans is supplied and no raster
    // operation is stored; otherwise the whole image is scaled. From ySrc onwards the two records
    // have the same layout.
    BOOL DibBlit(int x, int y, int w, int h, int xSrc, int ySrc, int wSrc, int hSrc, UINT startScan,
                 UINT lines, const uint8_t* info, size_t infoBytes, const uint8_t* bits, size_t bitsBytes,
                 UINT usage, DWORD rop, bool toDevice) override {
        size_t headerBytes = 0, imageBytes = 0;
        if (!info || !DibLayout(info, infoBytes, usage, headerBytes, imageBytes))
            return FALSE;
        // The caller supplies only `lines` scans, so the size is cut to those. At 10 pixels of 24
        // bits a scan has 240 bits, (240 + 31) / 32 = 8 double words, or 32 bytes, and 5 lines
        // take 160. The minimum keeps this from exceeding the whole image.
        if (toDevice) {
            Reader head(info, infoBytes);
            uint32_t hsize = head.U32(0);
            // A header of 12 bytes is the old core header, with a 16-bit width and the bit depth
            // at offset 10. The later headers have a 32-bit width and the depth at 14.
            int64_t width = hsize == 12 ? head.U16(4) : head.I32(4);
            int bpp = hsize == 12 ? head.U16(10) : head.U16(14);
            imageBytes = std::min<size_t>(imageBytes, size_t(((width * bpp + 31) / 32) * 4) * lines);
        }
        // Checked after the trimming above, so a buffer that holds just the supplied scans is
        // accepted.
        if (!bits || bitsBytes < imageBytes || imageBytes > size_t(INT32_MAX))
            return FALSE;
        Bytes p;
        if (toDevice) {
            p.U16(usage);
            p.I16(lines);
            p.I16(startScan);
        } else {
            p.U32(rop);
            p.U16(usage);
            p.I16(hSrc);
            p.I16(wSrc);
        }
        p.I16(ySrc);
        p.I16(xSrc);
        p.I16(h);
        p.I16(w);
        p.I16(y);
        p.I16(x);
        // Header part and pixels are joined here into one packed DIB, though the caller passes
        // them separately.
        p.Raw(info, headerBytes);
        p.Raw(bits, imageBytes);
        Record(toDevice ? wmr::kSetDibToDev : wmr::kStretchDib, p);
        return TRUE;
    }

    // An object this recorder hasn't used has no slot, and its deletion leaves no record. The
    // mapping is dropped together with the slot; otherwise SlotFor would go on returning a number
    // that may soon belong to another object.
    void ObjectDeleted(uintptr_t handle) override {
        auto it = slotOf_.find(handle);
        if (it == slotOf_.end())
            return;
        int slot = it->second;
        slotOf_.erase(it);
        Delete(slot);
    }

    std::vector<uint8_t> Finish() override {
        Bytes eof;
        // The closing record has function 0 and no parameters. It goes in before the sizes are
        // worked out because it counts towards both. It is added to body_ itself, so Finish is
        // meant to be called once.
        Record(0, eof);
        Bytes out;
        // Sizes are in 16-bit words, and 18 is the length of the header written below. With
        // nothing recorded the body is the 6-byte closing record, giving (18 + 6) / 2 = 12 words.
        size_t words = (18 + body_.Size()) / 2;
        out.U16(file.empty() ? 1 : 2);
        // The header's own length in words: 18 bytes.
        out.U16(9);
        out.U16(0x0300);
        out.U32(uint32_t(words));
        // slots_ doesn't shrink, so this is the largest number of slots in use at one time, not
        // the number still alive.
        out.U16(uint32_t(slots_.size()));
        out.U32(maxRecord_);
        out.U16(0);
        out.Raw(body_.data.data(), body_.Size());
        // The result is a member of a local, which a return wouldn't move by itself; without
        // std::move the file would be copied.
        return std::move(out.data);
    }

private:
    void Record(uint16_t function, Bytes& params) {
        params.PadTo(2);
        // The 3 words are the 32-bit size and the 16-bit function. A delete record has one
        // parameter word and so a size of 4.
        uint32_t words = uint32_t(3 + params.Size() / 2);
        body_.U32(words);
        body_.U16(function);
        body_.Raw(params.data.data(), params.Size());
        maxRecord_ = std::max(maxRecord_, words);
    }

    // Arguments are walked from last to first. SetPixel(x, y, colour) writes the colour in 32
    // bits, as bit 2 of wide is set, then y and x in 16 bits each. Operations without a record are
    // dropped silently.
    void Fixed(Op op, std::initializer_list<int64_t> args) {
        const WmfCall* call = WmfCallOf(op);
        if (!call || call->function == 0)
            return;
        Bytes p;
        // The index is unsigned, so it is tested before being lowered; a test for i >= 0 would not
        // end the loop.
        for (size_t i = args.size(); i-- > 0;) {
            if (call->wide & (1u << i))
                p.U32(uint32_t(args.begin()[i]));
            else
                p.I16(args.begin()[i]);
        }
        Record(call->function, p);
    }

    // Points are stored x before y, unlike the reversed parameters of fixed calls. The count field
    // is a signed 16-bit number, so longer figures are refused rather than clamped.
    BOOL Points(uint16_t function, const POINT* points, int count) {
        if (count > INT16_MAX)
            return FALSE;
        Bytes p;
        p.I16(count);
        for (int i = 0; i < count; ++i) {
            p.I16(points[i].x);
            p.I16(points[i].y);
        }
        Record(function, p);
        return TRUE;
    }

    // Create records don't carry a slot number: a player gives each new object the lowest free
    // slot. This search has to make the same choice, or later records would name the wrong object.
    // With {a, 0, b} the result is 1. The handle must not be 0, which marks a free slot.
    int FreeSlot(uintptr_t handle) {
        auto it = std::find(slots_.begin(), slots_.end(), 0);
        // Taken before push_back, which may invalidate the iterator.
        int slot = int(it - slots_.begin());
        if (it == slots_.end())
            slots_.push_back(handle);
        else
            *it = handle;
        return slot;
    }

    // The entry is cleared and not erased, so the numbers of the other slots stay valid. An
    // out-of-range slot, such as the -1 of SlotFor, is ignored.
    void Delete(int slot) {
        if (slot < 0 || size_t(slot) >= slots_.size())
            return;
        slots_[size_t(slot)] = 0;
        Bytes p;
        p.U16(uint32_t(slot));
        Record(wmr::kDeleteObject, p);
    }

    // The slot of an object, recording its creation the first time.
    int SlotFor(const Object& o) {
        // A second use finds the slot here and writes no new create record.
        if (auto it = slotOf_.find(o.handle); it != slotOf_.end())
            return it->second;
        Bytes p;
        uint16_t function = 0;
        switch (o.kind) {
        // The width is stored as a point whose y is unused, hence the 0 after it. The mask keeps
        // the low 16 bits of the style. A DC pen takes its colour from the DC's state and not from
        // the object.
        case Kind::Pen: {
            auto& pen = static_cast<const PenObject&>(o);
            p.U16(pen.style & 0xFFFF);
            p.I16(pen.width);
            p.I16(0);
            p.U32(pen.dcPen ? dc->state.dcPenColor : pen.color);
            function = wmr::kCreatePenIndirect;
            break;
        }
        case Kind::Brush:
            function = BrushRecord(static_cast<const BrushObject&>(o), p);
            break;
        case Kind::Font:
            FontRecord(static_cast<const FontObject&>(o).font, p);
            function = wmr::kCreateFontIndirect;
            break;
        case Kind::Palette: {
            auto& pal = static_cast<const PaletteObject&>(o);
            p.U16(0x0300);
            p.U16(uint32_t(pal.entries.size()));
            for (const PALETTEENTRY& e : pal.entries)
                p.Raw(&e, 4);
            function = wmr::kCreatePalette;
            break;
        }
        // Other kinds return before a slot is taken, so the table stays in step with the create
        // records.
        default:
            return -1;
        }
        // Objects the DC's state will never select again need no slot.
        uintptr_t key = o.handle ? o.handle : uintptr_t(-1);
        int slot = FreeSlot(key);
        slotOf_[o.handle] = slot;
        Record(function, p);
        return slot;
    }

    // Fills p with the parameters and returns the function to record them under, since a pattern
    // needs a different record from a plain or hatched brush.
    uint16_t BrushRecord(const BrushObject& b, Bytes& p) {
        if ((b.style == BS_PATTERN || b.style == BS_DIBPATTERN || b.style == BS_DIBPATTERNPT) && b.pattern) {
            std::vector<uint8_t> dib = PackedDibOf(*b.pattern, 0, 0, b.pattern->Width(), b.pattern->Height());
            // A monochrome pattern keeps taking the DC's text and background
            // colours when played.
            p.U16(b.monoPattern ? BS_PATTERN : BS_DIBPATTERN);
            p.U16(DIB_RGB_COLORS);
            p.Raw(dib.data(), dib.size());
            return wmr::kDibCreatePatternBrush;
        }
        // Any other style is written as solid, including a pattern style whose pattern is missing.
        p.U16(b.style == BS_HATCHED || b.style == BS_NULL ? b.style : BS_SOLID);
        p.U32(b.dcBrush ? dc->state.dcBrushColor : b.color);
        p.U16(uint32_t(b.hatch));
        return wmr::kCreateBrushIndirect;
    }

    static void FontRecord(const LOGFONT& lf, Bytes& p) {
        p.I16(lf.lfHeight);
        p.I16(lf.lfWidth);
        p.I16(lf.lfEscapement);
        p.I16(lf.lfOrientation);
        p.I16(lf.lfWeight);
        // Copies eight one-byte fields in one go, from lfItalic to lfPitchAndFamily. This relies
        // on them being adjacent in LOGFONT and in the order of the record.
        p.Raw(&lf.lfItalic, 8);
        std::string face = ToCodePage(std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)),
                                      CodePageOfCharset(lf.lfCharSet));
        // Cut after conversion, because the encoded name can differ in length from the original.
        // The limit of 31 leaves at least one zero in the 32-byte field.
        face.resize(std::min<size_t>(face.size(), 31));
        p.Raw(face.data(), face.size());
        p.Zeros(32 - face.size());
    }

    // A region object: its rectangles grouped into scans of equal rows.
    int CreateRegion(const std::vector<RECT>& rects) {
        Bytes scans;
        int scanCount = 0, maxScan = 0;
        RECT box{0, 0, 0, 0};
        // Groups neighbours with the same top and bottom. Rectangles of one band must therefore be
        // adjacent in the list, or the band is split into several scans.
        for (size_t i = 0; i < rects.size();) {
            size_t j = i;
            while (j < rects.size() && rects[j].top == rects[i].top && rects[j].bottom == rects[i].bottom)
                ++j;
            int n = int(j - i);
            // Each scan gives its number of x coordinates both before and after them. Two
            // rectangles in rows 0 to 10 write 4, 0, 10, then the four edges, then 4 again.
            scans.U16(uint32_t(2 * n));
            scans.I16(rects[i].top);
            scans.I16(rects[i].bottom);
            for (size_t k = i; k < j; ++k) {
                scans.I16(rects[k].left);
                scans.I16(rects[k].right);
            }
            scans.U16(uint32_t(2 * n));
            ++scanCount;
            maxScan = std::max(maxScan, 2 * n);
            i = j;
        }
        // The box starts from the first rectangle, as starting from zeros would pull the origin
        // into the bounds. An empty list keeps the zero box.
        if (!rects.empty()) {
            box = rects.front();
            for (const RECT& r : rects) {
                box.left = std::min(box.left, r.left);
                box.top = std::min(box.top, r.top);
                box.right = std::max(box.right, r.right);
                box.bottom = std::max(box.bottom, r.bottom);
            }
        }
        Bytes p;
        p.U16(0);
        p.U16(6);
        p.U32(0);
        // 22 is the number of bytes in the fields from the first U16 to the box. The size field
        // has 16 bits, so a larger region is written with 0xFFFF.
        p.U16(uint32_t(std::min<size_t>(22 + scans.Size(), 0xFFFF)));
        p.U16(uint32_t(scanCount));
        p.U16(uint32_t(maxScan));
        p.I16(box.left);
        p.I16(box.top);
        p.I16(box.right);
        p.I16(box.bottom);
        p.Raw(scans.data.data(), scans.Size());
        // The slot is marked as taken but isn't entered in slotOf_, since this region has no
        // handle here. The caller has to pass the slot to Delete itself.
        int slot = FreeSlot(uintptr_t(-1));
        Record(wmr::kCreateRegion, p);
        return slot;
    }

    // The records alone; the header depends on the final totals and is added by Finish.
    Bytes body_;
    // Size in words of the largest record so far, kept by Record for the header.
    uint32_t maxRecord_ = 0;
    std::vector<uintptr_t> slots_; // 0: free
    // From object handle to slot, for objects recorded through SlotFor. Temporary regions appear
    // only in slots_.
    std::unordered_map<uintptr_t, int> slotOf_;
};

} // namespace

std::unique_ptr<Recorder> NewWmfRecorder(std::shared_ptr<DcObject> dc) {
    return std::make_unique<WmfRecorder>(std::move(dc));
}

} // namespace plat::gdi::meta
