// The EMF recorder: 32-bit records (16-bit point forms where the points fit),
// an object table from index 1 that reuses its lowest free index, stock
// objects by their index, text as UTF-16 with advances, and the bounds of
// what was drawn in the reference device's pixels.
#include "MetafileInternal.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace plat::gdi::meta {

namespace {

// What a fixed-argument call draws, for the bounds.
enum class Extent { None, Point, LineFromPosition, Box };

struct EmfCall {
    Op op;
    uint32_t type;
    Extent extent;
};
// The extent tells Draw how to read the first arguments: Point uses two, LineFromPosition two plus
// the DC's position, Box four. The two offset calls share the record types of the absolute origin
// calls, which is why State has to turn their arguments into absolute origins before Fixed writes
// them.
constexpr EmfCall kEmfCalls[] = {
    {Op::SaveDC, emr::kSaveDC, Extent::None},
    {Op::RestoreDC, emr::kRestoreDC, Extent::None},
    {Op::SetBkMode, emr::kSetBkMode, Extent::None},
    {Op::SetMapMode, emr::kSetMapMode, Extent::None},
    {Op::SetROP2, emr::kSetRop2, Extent::None},
    {Op::SetPolyFillMode, emr::kSetPolyFillMode, Extent::None},
    {Op::SetStretchBltMode, emr::kSetStretchBltMode, Extent::None},
    {Op::SetTextAlign, emr::kSetTextAlign, Extent::None},
    {Op::SetBkColor, emr::kSetBkColor, Extent::None},
    {Op::SetTextColor, emr::kSetTextColor, Extent::None},
    {Op::SetWindowOrg, emr::kSetWindowOrgEx, Extent::None},
    {Op::SetWindowExt, emr::kSetWindowExtEx, Extent::None},
    {Op::SetViewportOrg, emr::kSetViewportOrgEx, Extent::None},
    {Op::SetViewportExt, emr::kSetViewportExtEx, Extent::None},
    {Op::OffsetWindowOrg, emr::kSetWindowOrgEx, Extent::None},
    {Op::OffsetViewportOrg, emr::kSetViewportOrgEx, Extent::None},
    {Op::ScaleWindowExt, emr::kScaleWindowExtEx, Extent::None},
    {Op::ScaleViewportExt, emr::kScaleViewportExtEx, Extent::None},
    {Op::MoveTo, emr::kMoveToEx, Extent::None},
    {Op::IntersectClipRect, emr::kIntersectClipRect, Extent::None},
    {Op::ExcludeClipRect, emr::kExcludeClipRect, Extent::None},
    {Op::OffsetClipRgn, emr::kOffsetClipRgn, Extent::None},
    {Op::SetArcDirection, emr::kSetArcDirection, Extent::None},
    {Op::SetBrushOrg, emr::kSetBrushOrgEx, Extent::None},
    {Op::RealizePalette, emr::kRealizePalette, Extent::None},
    {Op::SetPixel, emr::kSetPixelV, Extent::Point},
    {Op::LineTo, emr::kLineTo, Extent::LineFromPosition},
    {Op::Rectangle, emr::kRectangle, Extent::Box},
    {Op::Ellipse, emr::kEllipse, Extent::Box},
    {Op::RoundRect, emr::kRoundRect, Extent::Box},
    {Op::Arc, emr::kArc, Extent::Box},
    {Op::Pie, emr::kPie, Extent::Box},
    {Op::Chord, emr::kChord, Extent::Box},
    {Op::ArcTo, 55, Extent::Box},
};

const EmfCall* EmfCallOf(Op op) {
    for (const EmfCall& c : kEmfCalls)
        if (c.op == op)
            return &c;
    return nullptr;
}

bool Fits16(const POINT* points, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (points[i].x < INT16_MIN || points[i].x > INT16_MAX || points[i].y < INT16_MIN ||
            points[i].y > INT16_MAX)
            return false;
    return true;
}

void RegionData(const std::vector<RECT>& rects, Bytes& out) {
    RECT box{0, 0, 0, 0};
    if (!rects.empty()) {
        // Starting from the first rectangle keeps the origin out of the box: a single rectangle
        // from 10, 10 to 20, 20 must not give a box from 0, 0.
        box = rects.front();
        for (const RECT& r : rects) {
            box.left = std::min(box.left, r.left);
            box.top = std::min(box.top, r.top);
            box.right = std::max(box.right, r.right);
            box.bottom = std::max(box.bottom, r.bottom);
        }
    }
    out.U32(32);
    out.U32(1);
    out.U32(uint32_t(rects.size()));
    out.U32(uint32_t(rects.size() * 16));
    for (LONG v : {box.left, box.top, box.right, box.bottom})
        out.I32(v);
    for (const RECT& r : rects)
        for (LONG v : {r.left, r.top, r.right, r.bottom})
            out.I32(v);
}

class EmfRecorder final : public Recorder {
public:
    EmfRecorder(std::shared_ptr<DcObject> dcObject, const RECT* frame, std::u16string description)
        : Recorder(std::move(dcObject)), description_(std::move(description)) {
        // The frame is copied, so the caller's pointer need not outlive the constructor. Without
        // one, Finish derives the frame from what was drawn.
        if (frame) {
            frame_ = *frame;
            hasFrame_ = true;
        }
        slots_.push_back(uintptr_t(-1)); // index 0 is the metafile's own
    }
    bool Enhanced() const override { return true; }

    void State(Op op, std::initializer_list<int64_t> args) override {
        const DcState& s = dc->state;
        // The offset is added to the origin the DC holds now, so this call has to come before the
        // DC moves its origin: with origin 10 and offset 5 the record says 15, and after the move
        // it would say 20.
        if (op == Op::OffsetWindowOrg) {
            Fixed(Op::OffsetWindowOrg, {s.windowOrg.x + args.begin()[0], s.windowOrg.y + args.begin()[1]});
            return;
        }
        if (op == Op::OffsetViewportOrg) {
            Fixed(Op::OffsetViewportOrg,
                  {s.viewportOrg.x + args.begin()[0], s.viewportOrg.y + args.begin()[1]});
            return;
        }
        Fixed(op, args);
    }

    BOOL Draw(Op op, std::initializer_list<int64_t> args) override {
        const EmfCall* call = EmfCallOf(op);
        if (!call)
            return FALSE;
        // `args` is read without a length check, so the caller must pass at least what the op's
        // extent needs. The bounds grow in device pixels; Fixed then writes the arguments in
        // logical units.
        const int64_t* a = args.begin();
        Xform xf = MakeXform(*dc);
        switch (call->extent) {
        case Extent::Point:
            Grow(xf.X(a[0]), xf.Y(a[1]), xf.X(a[0]), xf.Y(a[1]), 0);
            break;
        case Extent::LineFromPosition: {
            POINT from = dc->state.position;
            GrowLine(xf, {from.x, from.y}, {a[0], a[1]});
            dc->state.position = POINT{LONG(a[0]), LONG(a[1])};
            break;
        }
        case Extent::Box:
            GrowBox(xf, a[0], a[1], a[2], a[3]);
            break;
        case Extent::None:
            break;
        }
        Fixed(op, args);
        return TRUE;
    }

    void Select(HGDIOBJ object) override {
        auto o = LookupObject(object);
        if (!o)
            return;
        // A region goes on to SelectClipRgn, which records it.
        if (o->kind == Kind::Region)
            return;
        // IndexFor may write the creation record, so it has to run before the select record is
        // written. Zero means a kind the object table does not hold, and nothing is recorded.
        uint32_t index = IndexFor(*o);
        if (!index)
            return;
        Bytes p;
        p.U32(index);
        Record(o->kind == Kind::Palette ? emr::kSelectPalette : emr::kSelectObject, p);
    }

    void SelectPalette(HPALETTE palette) override { Select(palette); }

    void SelectClip(HRGN region, int mode) override {
        Bytes rgn;
        // No region leaves the data empty and its size 0. That differs from a region without
        // rectangles, which still gets the 32-byte header with a count of 0.
        if (region)
            RegionData(RegionRects(region), rgn);
        Bytes p;
        p.U32(uint32_t(rgn.Size()));
        p.U32(uint32_t(mode));
        p.Raw(rgn.data.data(), rgn.Size());
        Record(emr::kExtSelectClipRgn, p);
    }

    BOOL Poly(PolyKind kind, const POINT* points, const int* counts, int groups) override {
        size_t total = 0;
        for (int i = 0; i < groups; ++i)
            total += size_t(counts[i]);
        // At up to 8 bytes a point, this keeps the point data below 2 GiB, so that the 32-bit size
        // field can hold it.
        if (total > size_t(INT32_MAX / 8))
            return FALSE;
        Xform xf = MakeXform(*dc);
        std::vector<POINT> all(points, points + total);
        bool fromPosition = kind == PolyKind::PolylineTo || kind == PolyKind::BezierTo;
        // Put in front so that the bounds take in the stroke from the current position; the record
        // itself gets only `points`.
        if (fromPosition)
            all.insert(all.begin(), dc->state.position);
        // Consecutive points are joined across the groups too. That does not widen the bounds,
        // because each box spans only two points that count anyway. For the Bézier kinds the
        // control points enclose the curve, so the bounds may be larger than the curve but not
        // smaller.
        for (size_t i = 0; i + 1 < all.size(); ++i)
            GrowLine(xf, {all[i].x, all[i].y}, {all[i + 1].x, all[i + 1].y});
        if (all.size() == 1)
            GrowLine(xf, {all[0].x, all[0].y}, {all[0].x, all[0].y});
        if (fromPosition)
            dc->state.position = points[total - 1];
        bool small = Fits16(points, total);
        bool multi = kind == PolyKind::PolyPolyline || kind == PolyKind::PolyPolygon;
        Bytes p;
        size_t boundsAt = p.Size();
        p.Zeros(16);
        if (multi) {
            p.U32(uint32_t(groups));
            p.U32(uint32_t(total));
            for (int i = 0; i < groups; ++i)
                p.U32(uint32_t(counts[i]));
        } else {
            p.U32(uint32_t(total));
        }
        for (size_t i = 0; i < total; ++i) {
            if (small) {
                p.I16(points[i].x);
                p.I16(points[i].y);
            } else {
                p.I32(points[i].x);
                p.I32(points[i].y);
            }
        }
        PutBounds(p, boundsAt, xf, points, total, fromPosition);
        Record(PolyType(kind, small), p);
        return TRUE;
    }

    BOOL Text(int x, int y, UINT options, const RECT* rect, std::string_view text, const int* dx) override {
        auto hdc = reinterpret_cast<HDC>(dc->handle);
        std::vector<int> advances;
        // `dx` has one entry per byte of `text`. Without it the measured advances are used, kept
        // in a local vector that must live as long as `dx` is read.
        if (!dx) {
            advances = MeasuredAdvances(hdc, text);
            dx = advances.data();
        }
        std::vector<CharSpan> spans;
        std::u16string units = ToUtf16(text, &spans);
        // Moves the advances from UTF-8 bytes to UTF-16 units: the three bytes of U+20AC with {9,
        // 0, 0} become the single entry 9.
        std::vector<int> unitDx = CarryAdvances(spans, dx, units.size());
        bool updateCp = (dc->state.textAlign & TA_UPDATECP) != 0;
        // Read before the position moves on. `at` only places the box for the bounds; the record
        // keeps `x` and `y` as passed.
        POINT at = updateCp ? dc->state.position : POINT{x, y};
        RECT box = TextBox(hdc, at, text);
        if (updateCp)
            dc->state.position.x = LONG(
                std::clamp<int64_t>(int64_t(at.x) + (int64_t(box.right) - box.left), INT32_MIN, INT32_MAX));
        Xform xf = MakeXform(*dc);
        if (!text.empty())
            GrowBox(xf, box.left, box.top, box.right, box.bottom);
        bool withRect = rect && (options & (ETO_OPAQUE | ETO_CLIPPED));
        // Only an opaque rectangle paints. One that just clips draws nothing itself, so it leaves
        // the bounds alone.
        if (withRect && (options & ETO_OPAQUE))
            GrowBox(xf, rect->left, rect->top, rect->right, rect->bottom);
        Bytes p;
        RECT drawn = Device(xf, box);
        for (LONG v : {drawn.left, drawn.top, drawn.right, drawn.bottom})
            p.I32(v);
        p.U32(1); // compatible graphics mode
        p.F32(0);
        p.F32(0);
        p.I32(x);
        p.I32(y);
        p.U32(uint32_t(units.size()));
        // The fixed part is 76 bytes including the 8 of type and size that Record adds, and the
        // offsets count from the start of the record. Three units take 6 bytes, padded to 8, so
        // the advances start at 84; the PadTo after the string must agree with this.
        size_t stringAt = 76, dxAt = stringAt + ((units.size() * 2 + 3) & ~size_t(3));
        p.U32(units.empty() ? 0 : uint32_t(stringAt));
        p.U32(options);
        RECT r = withRect ? *rect : RECT{0, 0, -1, -1};
        for (LONG v : {r.left, r.top, r.right, r.bottom})
            p.I32(v);
        p.U32(units.empty() ? 0 : uint32_t(dxAt));
        for (char16_t u : units)
            p.U16(u);
        p.PadTo(4);
        for (int d : unitDx)
            p.I32(d);
        Record(emr::kExtTextOutW, p);
        return TRUE;
    }

    BOOL RegionCall(RegionOp op, HRGN region, HBRUSH brush, int width, int height) override {
        uint32_t brushIndex = 0;
        if (op == RegionOp::Fill || op == RegionOp::Frame) {
            auto b = LookupObject(brush);
            if (!b || b->kind != Kind::Brush)
                return FALSE;
            // Taken before this record is written, because it may write the brush's creation
            // record, which has to come first in the stream.
            brushIndex = IndexFor(*b);
        }
        std::vector<RECT> rects = RegionRects(region);
        Bytes rgn;
        RegionData(rects, rgn);
        Xform xf = MakeXform(*dc);
        for (const RECT& r : rects)
            GrowBox(xf, r.left, r.top, r.right, r.bottom);
        Bytes p;
        RECT box = BoxOf(rects);
        RECT drawn = Device(xf, box);
        for (LONG v : {drawn.left, drawn.top, drawn.right, drawn.bottom})
            p.I32(v);
        p.U32(uint32_t(rgn.Size()));
        // IndexFor gives a brush a nonzero index, so zero here means Paint or Invert, whose
        // records get no brush field.
        if (brushIndex)
            p.U32(brushIndex);
        if (op == RegionOp::Frame) {
            p.I32(width);
            p.I32(height);
        }
        p.Raw(rgn.data.data(), rgn.Size());
        uint32_t type = op == RegionOp::Fill    ? uint32_t(emr::kFillRgn)
                        : op == RegionOp::Frame ? uint32_t(emr::kFrameRgn)
                        : op == RegionOp::Paint ? uint32_t(emr::kPaintRgn)
                                                : uint32_t(emr::kInvertRgn);
        Record(type, p);
        return TRUE;
    }

    BOOL Blit(int x, int y, int w, int h, HDC source, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop,
              bool stretch) override {
        std::vector<uint8_t> dib;
        bool withSource = source && UsesSourceRop(rop);
        if (!stretch) {
            wSrc = w;
            hSrc = h;
        }
        if (withSource) {
            dib = BlitSourceDib(source, xSrc, ySrc, wSrc, hSrc);
            if (dib.empty())
                return FALSE;
            // BlitSourceDib returns the pixels in ascending order whatever the sign of the
            // extents, so the flip that a negative source extent asks for has to pass to the
            // destination.
            if (wSrc < 0)
                Mirror(x, w);
            if (hSrc < 0)
                Mirror(y, h);
        }
        Xform xf = MakeXform(*dc);
        GrowBox(xf, x, y, int64_t(x) + w, int64_t(y) + h);
        Reader head(dib.data(), dib.size());
        // 40 bytes of header, plus two 4-byte colours if the bit count at offset 14 is 1, which
        // matches what PackedDibOf writes. Without a source it is 0, and so are the sizes below.
        size_t headerBytes = dib.empty() ? 0 : 40 + (head.U16(14) == 1 ? 8 : 0);
        bool stretched = stretch && withSource;
        // Type and size take 8 bytes, bounds and destination 32, rop 4, source origin 8, transform
        // 24, colour and usage 8, offsets and sizes 16: 100 in all. The two source extents add 8
        // in the stretched form. The offsets rest on these figures, so a change of fields must
        // change them too.
        size_t fixed = stretched ? 108 : 100;
        Bytes p;
        RECT drawn = Device(xf, RECT{Clamp32(std::min<int64_t>(x, int64_t(x) + w)),
                                     Clamp32(std::min<int64_t>(y, int64_t(y) + h)),
                                     Clamp32(std::max<int64_t>(x, int64_t(x) + w)),
                                     Clamp32(std::max<int64_t>(y, int64_t(y) + h))});
        for (LONG v : {drawn.left, drawn.top, drawn.right, drawn.bottom})
            p.I32(v);
        for (int v : {x, y, w, h})
            p.I32(v);
        p.U32(rop);
        // Source origin 0, 0, with the identity transform after it: the DIB holds only the wanted
        // rectangle, already in the source's device pixels.
        p.I32(0);
        p.I32(0);
        for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f})
            p.F32(f);
        p.U32(withSource ? COLORREF(0xFFFFFF) : 0);
        p.U32(DIB_RGB_COLORS);
        p.U32(withSource ? uint32_t(fixed) : 0);
        p.U32(uint32_t(headerBytes));
        p.U32(withSource ? uint32_t(fixed + headerBytes) : 0);
        p.U32(uint32_t(dib.size() - headerBytes));
        if (stretched) {
            // The source extents are the DIB's own width and height, since the source's mapping
            // can turn `wSrc` and `hSrc` into other numbers of pixels.
            p.I32(head.I32(4));
            p.I32(head.I32(8));
        }
        p.Raw(dib.data(), dib.size());
        Record(stretched ? emr::kStretchBlt : emr::kBitBlt, p);
        return TRUE;
    }

    BOOL DibBlit(int x, int y, int w, int h, int xSrc, int ySrc, int wSrc, int hSrc, UINT startScan,
                 UINT lines, const uint8_t* info, size_t infoBytes, const uint8_t* bits, size_t bitsBytes,
                 UINT usage, DWORD rop, bool toDevice) override {
        size_t headerBytes = 0, imageBytes = 0;
        bool withSource = !toDevice ? UsesSourceRop(rop) : true;
        if (withSource) {
            if (!info || !DibLayout(info, infoBytes, usage, headerBytes, imageBytes))
                return FALSE;
            if (toDevice) {
                Reader head(info, infoBytes);
                uint32_t hsize = head.U32(0);
                int64_t width = hsize == 12 ? head.U16(4) : head.I32(4);
                int bpp = hsize == 12 ? head.U16(10) : head.U16(14);
                // No more than `lines` rows need be supplied: 10 pixels at 24 bits take 32 bytes a
                // row, so 4 lines are 128 bytes even if the header describes 100 rows.
                imageBytes = std::min<size_t>(imageBytes, size_t(((width * bpp + 31) / 32) * 4) * lines);
            }
            // DibLayout checked the header against `infoBytes` but not the pixels, so the copy of
            // `imageBytes` further down relies on this test.
            if (!bits || bitsBytes < imageBytes || imageBytes > size_t(INT32_MAX))
                return FALSE;
        }
        Xform xf = MakeXform(*dc);
        GrowBox(xf, x, y, int64_t(x) + w, int64_t(y) + h);
        size_t fixed = toDevice ? 76 : 80;
        Bytes p;
        RECT drawn = Device(xf, RECT{Clamp32(std::min<int64_t>(x, int64_t(x) + w)),
                                     Clamp32(std::min<int64_t>(y, int64_t(y) + h)),
                                     Clamp32(std::max<int64_t>(x, int64_t(x) + w)),
                                     Clamp32(std::max<int64_t>(y, int64_t(y) + h))});
        for (LONG v : {drawn.left, drawn.top, drawn.right, drawn.bottom})
            p.I32(v);
        for (int v : {x, y, xSrc, ySrc, wSrc, hSrc})
            p.I32(v);
        p.U32(withSource ? uint32_t(fixed) : 0);
        p.U32(uint32_t(headerBytes));
        p.U32(withSource ? uint32_t(fixed + headerBytes) : 0);
        p.U32(uint32_t(imageBytes));
        p.U32(usage);
        if (toDevice) {
            p.U32(startScan);
            p.U32(lines);
        } else {
            p.U32(rop);
            p.I32(w);
            p.I32(h);
        }
        if (withSource) {
            p.Raw(info, headerBytes);
            p.Raw(bits, imageBytes);
        }
        Record(toDevice ? emr::kSetDIBitsToDevice : emr::kStretchDIBits, p);
        return TRUE;
    }

    void ObjectDeleted(uintptr_t handle) override {
        // An object that was never recorded has no index and leaves no trace.
        auto it = indexOf_.find(handle);
        if (it == indexOf_.end())
            return;
        uint32_t index = it->second;
        // Forgetting the handle matters as much as freeing the slot: if the same value later names
        // a new object, IndexFor must write a new creation record for it.
        indexOf_.erase(it);
        slots_[index] = 0;
        Bytes p;
        p.U32(index);
        Record(emr::kDeleteObject, p);
    }

    std::vector<uint8_t> Finish() override {
        // Record appends the end record to `body_`, so Finish has to be the last call and run
        // once. The record is 20 bytes long, 8 from Record and 12 here, and its last field repeats
        // that length.
        Bytes eof;
        eof.U32(0);
        eof.U32(16);
        eof.U32(20);
        Record(emr::kEof, eof);
        auto hdc = reinterpret_cast<HDC>(dc->handle);
        int pxX = GetDeviceCaps(hdc, HORZRES), pxY = GetDeviceCaps(hdc, VERTRES);
        int dpiX = std::max(1, GetDeviceCaps(hdc, LOGPIXELSX)),
            dpiY = std::max(1, GetDeviceCaps(hdc, LOGPIXELSY));
        RECT bounds = drew_ ? bounds_ : RECT{0, 0, -1, -1};
        RECT frame = frame_;
        if (!hasFrame_) {
            auto hundredths = [](int64_t px, int dpi) {
                return LONG(std::llround(double(px) * 2540.0 / dpi));
            };
            // The bounds include their last pixel, so 1 is added to reach the far edge: pixels 0
            // to 95 at 96 dpi give 96 * 2540 / 96 = 2540, one inch in hundredths of a millimetre.
            frame = drew_ ? RECT{hundredths(bounds.left, dpiX), hundredths(bounds.top, dpiY),
                                 hundredths(int64_t(bounds.right) + 1, dpiX),
                                 hundredths(int64_t(bounds.bottom) + 1, dpiY)}
                          : RECT{0, 0, 0, 0};
        }
        // Rounded up to four bytes, as PadTo does below: 5 units are 10 bytes and take 12, which
        // makes the header 120.
        size_t descBytes = ((description_.size() * 2) + 3) & ~size_t(3);
        size_t headerSize = 108 + descBytes;
        Bytes out;
        out.U32(emr::kHeader);
        out.U32(uint32_t(headerSize));
        for (LONG v : {bounds.left, bounds.top, bounds.right, bounds.bottom})
            out.I32(v);
        for (LONG v : {frame.left, frame.top, frame.right, frame.bottom})
            out.I32(v);
        out.U32(ENHMETA_SIGNATURE);
        out.U32(0x10000);
        out.U32(uint32_t(headerSize + body_.Size()));
        // `records_` counts the end record but not the header being written here.
        out.U32(records_ + 1);
        // Freed slots stay in the vector, so this is the largest number of objects held at once
        // plus the reserved index 0, not the number alive at the end.
        out.U16(uint32_t(std::min<size_t>(slots_.size(), 0xFFFF)));
        out.U16(0);
        out.U32(uint32_t(description_.size()));
        out.U32(description_.empty() ? 0 : 108);
        out.U32(0);
        out.I32(pxX);
        out.I32(pxY);
        out.I32(GetDeviceCaps(hdc, HORZSIZE));
        out.I32(GetDeviceCaps(hdc, VERTSIZE));
        out.U32(0);
        out.U32(0);
        out.U32(0);
        // The device size in micrometres, 25400 to the inch: 1920 pixels at 96 dpi give 508000.
        out.I32(int64_t(pxX) * 25400 / dpiX);
        out.I32(int64_t(pxY) * 25400 / dpiY);
        for (char16_t u : description_)
            out.U16(u);
        out.PadTo(4);
        out.Raw(body_.data.data(), body_.Size());
        return std::move(out.data);
    }

private:
    void Record(uint32_t type, Bytes& params) {
        // Padding comes before the size is written, so that the size counts it and the next record
        // starts on a four-byte boundary.
        params.PadTo(4);
        body_.U32(type);
        body_.U32(uint32_t(8 + params.Size()));
        body_.Raw(params.data.data(), params.Size());
        ++records_;
    }

    void Fixed(Op op, std::initializer_list<int64_t> args) {
        const EmfCall* call = EmfCallOf(op);
        if (!call)
            return;
        Bytes p;
        // The upper limit is that of an unsigned value, so a word above INT32_MAX keeps its bits;
        // with INT32_MAX as the limit, 0xFFFFFFFF would become 0x7FFFFFFF.
        for (int64_t v : args)
            p.U32(uint32_t(int32_t(std::clamp<int64_t>(v, INT32_MIN, UINT32_MAX))));
        Record(call->type, p);
    }

    static uint32_t PolyType(PolyKind kind, bool small) {
        // `small` must be the value Poly used when it wrote the points, as the record type alone
        // tells a reader whether they are 16 or 32 bits wide.
        switch (kind) {
        case PolyKind::Polyline:
            return small ? uint32_t(87) : uint32_t(emr::kPolyline);
        case PolyKind::Polygon:
            return small ? uint32_t(86) : uint32_t(emr::kPolygon);
        case PolyKind::PolylineTo:
            return small ? uint32_t(89) : uint32_t(emr::kPolylineTo);
        case PolyKind::PolyPolyline:
            return small ? uint32_t(90) : uint32_t(emr::kPolyPolyline);
        case PolyKind::PolyPolygon:
            return small ? uint32_t(91) : uint32_t(emr::kPolyPolygon);
        case PolyKind::Bezier:
            return small ? uint32_t(85) : uint32_t(emr::kPolyBezier);
        case PolyKind::BezierTo:
            return small ? uint32_t(88) : uint32_t(emr::kPolyBezierTo);
        }
        return 0;
    }

    // Half the pen's width in device pixels: how far a stroke reaches past
    // its path.
    int64_t PenReach(const Xform& xf) const {
        const PenObject* pen = dc->state.pen.get();
        // A width of 0 or 1 adds nothing beyond the path's own pixels. Otherwise the half is
        // rounded up: a device width of 5 reaches 3 pixels.
        if (!pen || pen->Style() == PS_NULL || pen->width <= 1)
            return 0;
        return (xf.Width(pen->width) + 1) / 2;
    }

    void Grow(int64_t l, int64_t t, int64_t r, int64_t b, int64_t reach) {
        if (l > r)
            std::swap(l, r);
        if (t > b)
            std::swap(t, b);
        l -= reach;
        t -= reach;
        r += reach;
        b += reach;
        auto c = [](int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        // The first box replaces the initial value, which would otherwise pull 0, 0 into the
        // bounds. The edges are inclusive.
        if (!drew_) {
            bounds_ = RECT{c(l), c(t), c(r), c(b)};
            drew_ = true;
            return;
        }
        bounds_.left = std::min(bounds_.left, c(l));
        bounds_.top = std::min(bounds_.top, c(t));
        bounds_.right = std::max(bounds_.right, c(r));
        bounds_.bottom = std::max(bounds_.bottom, c(b));
    }

    struct LPoint {
        int64_t x, y;
    };
    void GrowLine(const Xform& xf, LPoint a, LPoint b) {
        Grow(xf.X(a.x), xf.Y(a.y), xf.X(b.x), xf.Y(b.y), PenReach(xf));
    }

    // A figure inside [l, r) x [t, b): its last row and column are r - 1
    // and b - 1 in device pixels.
    void GrowBox(const Xform& xf, int64_t l, int64_t t, int64_t r, int64_t b) {
        int64_t x0 = xf.X(l), x1 = xf.X(r), y0 = xf.Y(t), y1 = xf.Y(b);
        if (x0 > x1)
            std::swap(x0, x1);
        if (y0 > y1)
            std::swap(y0, y1);
        // A figure that collapses in device pixels adds nothing. Otherwise a box from 10 to 20
        // covers pixels 10 to 19, and a pen reach of 3 makes that 7 to 22.
        if (x1 == x0 || y1 == y0)
            return;
        Grow(x0, y0, x1 - 1, y1 - 1, PenReach(xf));
    }

    static RECT Device(const Xform& xf, const RECT& r) {
        auto c = [](int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        // The same last-pixel rule as in GrowBox, but without the pen's reach and without dropping
        // a collapsed box: equal edges at 10 give 10 and 9, an empty rectangle.
        int64_t x0 = xf.X(r.left), x1 = xf.X(r.right), y0 = xf.Y(r.top), y1 = xf.Y(r.bottom);
        return RECT{c(std::min(x0, x1)), c(std::min(y0, y1)), c(std::max(x0, x1) - 1),
                    c(std::max(y0, y1) - 1)};
    }

    static RECT BoxOf(const std::vector<RECT>& rects) {
        if (rects.empty())
            return RECT{0, 0, 0, 0};
        RECT box = rects.front();
        for (const RECT& r : rects) {
            box.left = std::min(box.left, r.left);
            box.top = std::min(box.top, r.top);
            box.right = std::max(box.right, r.right);
            box.bottom = std::max(box.bottom, r.bottom);
        }
        return box;
    }

    void PutBounds(Bytes& p, size_t at, const Xform& xf, const POINT* points, size_t n, bool fromPosition) {
        int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
        auto take = [&](POINT q) {
            l = std::min(l, xf.X(q.x));
            r = std::max(r, xf.X(q.x));
            t = std::min(t, xf.Y(q.y));
            b = std::max(b, xf.Y(q.y));
        };
        for (size_t i = 0; i < n; ++i)
            take(points[i]);
        (void)fromPosition;
        // Without points the starting extremes would end up, clamped, in the record.
        if (n == 0)
            l = t = r = b = 0;
        int64_t reach = PenReach(xf);
        auto c = [](int64_t v) { return uint32_t(int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX))); };
        p.Put32At(at, c(l - reach));
        p.Put32At(at + 4, c(t - reach));
        p.Put32At(at + 8, c(r + reach));
        p.Put32At(at + 12, c(b + reach));
    }

    // The advances direct drawing uses: differences of the prefix extents.
    static std::vector<int> MeasuredAdvances(HDC hdc, std::string_view text) {
        std::vector<int> dx(text.size(), 0);
        int before = 0;
        for (size_t i = 0; i < text.size();) {
            // The trailing bytes of a character are measured together with its first byte and keep
            // an advance of 0, so the character's sum is right when CarryAdvances adds them up.
            size_t n = 1;
            while (i + n < text.size() && (uint8_t(text[i + n]) & 0xC0) == 0x80)
                ++n;
            SIZE size{0, 0};
            GetTextExtentPoint32(hdc, text.data(), int(i + n), &size);
            // Prefix extents of 7 and 15 give advances of 7 and 8, so the sum equals the extent of
            // the whole text and no rounding builds up.
            dx[i] = size.cx - before;
            before = size.cx;
            i += n;
        }
        return dx;
    }

    // The text's cell in logical units, placed by the DC's alignment.
    static RECT TextBox(HDC hdc, POINT at, std::string_view text) {
        SIZE size{0, 0};
        GetTextExtentPoint32(hdc, text.data(), int(text.size()), &size);
        TEXTMETRIC tm{};
        GetTextMetrics(hdc, &tm);
        UINT align = GetTextAlign(hdc);
        int64_t x = at.x, y = at.y;
        // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the wider
        // value is tested first and as a whole mask; the other way round, centred text would be
        // placed as right-aligned.
        if ((align & TA_CENTER) == TA_CENTER)
            x -= size.cx / 2;
        else if (align & TA_RIGHT)
            x -= size.cx;
        if ((align & TA_BASELINE) == TA_BASELINE)
            y -= tm.tmAscent;
        else if (align & TA_BOTTOM)
            y -= size.cy;
        auto c = [](int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        return RECT{c(x), c(y), c(x + size.cx), c(y + size.cy)};
    }

    static int StockIndex(uintptr_t handle) {
        for (int i = 0; i <= DC_PEN; ++i)
            if (reinterpret_cast<uintptr_t>(GetStockObject(i)) == handle && handle)
                return i;
        return -1;
    }

    // The index of an object, recording its creation the first time; stock
    // objects go by their stock index.
    uint32_t IndexFor(const Object& o) {
        if (o.stock) {
            int stock = StockIndex(o.handle);
            // The high bit marks a stock index, so BLACK_PEN, 7, becomes 0x80000007 and needs no
            // creation record. A stock object that StockIndex does not find falls through and is
            // treated like any other.
            if (stock >= 0)
                return 0x80000000u | uint32_t(stock);
        }
        if (auto it = indexOf_.find(o.handle); it != indexOf_.end())
            return it->second;
        if (o.kind != Kind::Pen && o.kind != Kind::Brush && o.kind != Kind::Font && o.kind != Kind::Palette)
            return 0;
        // The search starts behind index 0, whose nonzero filler is never handed out. With 1 to 3
        // in use and 2 freed, the next object gets 2; with none free, the vector grows by one.
        auto free = std::find(slots_.begin() + 1, slots_.end(), 0);
        uint32_t index = uint32_t(free - slots_.begin());
        if (free == slots_.end())
            slots_.push_back(o.handle);
        else
            *free = o.handle;
        indexOf_[o.handle] = index;
        Bytes p;
        p.U32(index);
        uint32_t type = 0;
        switch (o.kind) {
        case Kind::Pen:
            type = PenRecord(static_cast<const PenObject&>(o), p);
            break;
        case Kind::Brush:
            type = BrushRecord(static_cast<const BrushObject&>(o), p);
            break;
        case Kind::Font:
            FontRecord(static_cast<const FontObject&>(o).font, p);
            type = emr::kExtCreateFontIndirectW;
            break;
        case Kind::Palette: {
            auto& pal = static_cast<const PaletteObject&>(o);
            p.U16(0x0300);
            p.U16(uint32_t(pal.entries.size()));
            for (const PALETTEENTRY& e : pal.entries)
                p.Raw(&e, 4);
            type = emr::kCreatePalette;
            break;
        }
        default:
            return 0;
        }
        // Written before the index is returned, so that the creation precedes the first record
        // that uses the index.
        Record(type, p);
        return index;
    }

    uint32_t PenRecord(const PenObject& pen, Bytes& p) {
        COLORREF color = pen.dcPen ? dc->state.dcPenColor : pen.color;
        if (!pen.extended) {
            p.U32(pen.style);
            p.I32(pen.width);
            p.I32(0);
            p.U32(color);
            return emr::kCreatePen;
        }
        for (int i = 0; i < 4; ++i)
            p.U32(0); // no brush bitmap
        p.U32(pen.style);
        p.U32(uint32_t(pen.width));
        p.U32(BS_SOLID);
        p.U32(color);
        p.U32(0);
        p.U32(uint32_t(pen.userStyle.size()));
        for (DWORD d : pen.userStyle)
            p.U32(d);
        return emr::kExtCreatePen;
    }

    uint32_t BrushRecord(const BrushObject& b, Bytes& p) {
        if ((b.style == BS_PATTERN || b.style == BS_DIBPATTERN || b.style == BS_DIBPATTERNPT) && b.pattern) {
            std::vector<uint8_t> dib = PackedDibOf(*b.pattern, 0, 0, b.pattern->Width(), b.pattern->Height());
            // Matches PackedDibOf, which adds two colours for a one-bit surface. The 32 below is
            // the distance from the start of the record to the DIB: 8 for type and size, 4 for the
            // index already in `p`, and five fields of 4.
            size_t headerBytes = 40 + (b.pattern->Bpp() == 1 ? 8 : 0);
            p.U32(DIB_RGB_COLORS);
            p.U32(32);
            p.U32(uint32_t(headerBytes));
            p.U32(uint32_t(32 + headerBytes));
            p.U32(uint32_t(dib.size() - headerBytes));
            p.Raw(dib.data(), dib.size());
            return b.monoPattern ? emr::kCreateMonoBrush : emr::kCreateDibPatternBrushPt;
        }
        p.U32(b.style == BS_HATCHED || b.style == BS_NULL ? b.style : BS_SOLID);
        p.U32(b.dcBrush ? dc->state.dcBrushColor : b.color);
        p.U32(uint32_t(b.hatch));
        return emr::kCreateBrushIndirect;
    }

    static void FontRecord(const LOGFONT& lf, Bytes& p) {
        for (LONG v : {lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation, lf.lfWeight})
            p.I32(v);
        // Copies eight one-byte fields at once, from lfItalic to lfPitchAndFamily, and relies on
        // their lying side by side in LOGFONT.
        p.Raw(&lf.lfItalic, 8);
        std::u16string face = ToUtf16(std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)));
        // Cut to 31 units so that at least one zero follows; name and padding together make 64
        // bytes.
        face.resize(std::min<size_t>(face.size(), 31));
        for (char16_t u : face)
            p.U16(u);
        p.Zeros(2 * (32 - face.size()));
    }

    std::u16string description_;
    // Goes into the header as given, so it has to be in hundredths of a millimetre, like the frame
    // Finish computes.
    RECT frame_{0, 0, 0, 0};
    bool hasFrame_ = false;
    RECT bounds_{0, 0, -1, -1};
    bool drew_ = false;
    Bytes body_;
    uint32_t records_ = 0;
    std::vector<uintptr_t> slots_; // 0: free
    // The inverse of `slots_`: IndexFor and ObjectDeleted change both together, and a handle is in
    // here exactly while its slot is taken.
    std::unordered_map<uintptr_t, uint32_t> indexOf_;
};

} // namespace

std::unique_ptr<Recorder> NewEmfRecorder(std::shared_ptr<DcObject> dc, const RECT* frame,
                                         std::u16string description) {
    return std::make_unique<EmfRecorder>(std::move(dc), frame, std::move(description));
}

} // namespace plat::gdi::meta
