// EMF playback. The player keeps the metafile's own mapping (world
// transform, map mode, window and viewport) and composes it with the
// mapping of the picture frame onto the caller's rectangle, so every
// coordinate reaches the target DC in the target's logical units; the
// other state (colours, modes, clipping, brushes) acts on the target
// directly. Pens and fonts are made again whenever the scale changes.
#include "MetafileInternal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plat::gdi::meta {

// Accepts a buffer by its header alone: at least 88 bytes, the header record type at offset 0, the
// signature at 40, and sizes that fit inside each other. The records after the header are not
// looked at here; the player checks their sizes as it walks them.
bool ValidEmf(const uint8_t* data, size_t size) {
    Reader r(data, size);
    if (!data || size < 88 || r.U32(0) != emr::kHeader || r.U32(40) != ENHMETA_SIGNATURE)
        return false;
    // The declared total may be smaller than the buffer, so trailing bytes are tolerated. With
    // headerSize <= bytes <= size, playback can start at headerSize and stop at `bytes` without
    // leaving the buffer.
    uint32_t headerSize = r.U32(4), bytes = r.U32(48);
    return headerSize >= 88 && headerSize <= bytes && bytes <= size && headerSize % 4 == 0;
}

namespace {

// An affine map of row vectors: (x, y) -> (x m11 + y m21 + dx, x m12 + y m22 + dy).
struct Affine {
    // The defaults form the identity, which is also what the player falls back to when a computed
    // map is unusable.
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    // This map, then `next`.
    Affine Then(const Affine& n) const {
        // Order matters. Doubling followed by a shift of 10 sends x = 3 to 16, with dx = 10; the
        // shift followed by the doubling sends it to 26, with dx = 20.
        return Affine{m11 * n.m11 + m12 * n.m21,      m11 * n.m12 + m12 * n.m22,
                      m21 * n.m11 + m22 * n.m21,      m21 * n.m12 + m22 * n.m22,
                      dx * n.m11 + dy * n.m21 + n.dx, dx * n.m12 + dy * n.m22 + n.dy};
    }
    // Mirrored maps count as aligned too, since the signs of m11 and m22 are not tested. A quarter
    // turn does not, because its scale sits in m12 and m21.
    bool AxisAligned() const { return std::fabs(m12) < 1e-12 && std::fabs(m21) < 1e-12; }
    bool Finite() const {
        return std::isfinite(m11) && std::isfinite(m12) && std::isfinite(m21) && std::isfinite(m22) &&
               std::isfinite(dx) && std::isfinite(dy);
    }
};

// NaN and infinities become 0, since llround has no usable result for them. Finite values are
// clamped before the conversion, so 1e12 gives 2147483647 rather than overflowing. Halves round
// away from zero: 1.5 gives 2 and -2.5 gives -3.
LONG Round(double v) {
    if (!std::isfinite(v))
        return 0;
    return LONG(std::llround(std::clamp(v, double(INT32_MIN), double(INT32_MAX))));
}

// A pen as the metafile describes it, with its width in the metafile's logical units. It stays
// data until Realize builds a GDI pen for the current scale. While `stock` is true, stockIndex
// decides and the remaining fields are ignored.
struct PenData {
    bool stock = true;
    int stockIndex = BLACK_PEN;
    bool extended = false;
    DWORD style = PS_SOLID;
    int width = 0;
    COLORREF color = 0;
    std::vector<DWORD> dashes;
};

// A font held as data for the same reason as a pen: its height and width must be scaled afresh
// from the recorded values, not from an already rounded copy.
struct FontData {
    bool stock = true;
    int stockIndex = SYSTEM_FONT;
    LOGFONT font{};
};

// What SaveDC keeps of the metafile's own state.
struct PlayState {
    int mapMode = MM_TEXT;
    // Window and viewport origins and extents are doubles, so repeated scaling keeps its
    // fractions: an extent of 10 scaled by 1/4 stays 2.5.
    double wox = 0, woy = 0, wex = 1, wey = 1;
    double vox = 0, voy = 0, vex = 1, vey = 1;
    Affine world;
    PenData pen;
    FontData font;
    // Both flags start true so that the first Realize selects the metafile's default pen and font,
    // whatever the caller had selected in the DC.
    bool penDirty = true;
    bool fontDirty = true;
    HGDIOBJ realizedPen = nullptr;
    HGDIOBJ realizedFont = nullptr;
    // The scales the current pen and font were made for. Realize compares them exactly with the
    // present scales to decide whether new objects are needed.
    double penScale = 0, fontScaleX = 0, fontScaleY = 0;
};

// One slot of the metafile's object table. Pens and fonts are kept as descriptions because one
// slot may need several GDI objects at different scales; brushes and palettes do not depend on the
// scale and are created once.
struct Entry {
    enum Kind { None, Pen, Brush, Font, Palette } kind = None;
    PenData pen;
    FontData font;
    HGDIOBJ object = nullptr; // brushes and palettes
};

// One run of path points, already mapped to the target's logical units when they were added, so
// later mapping records do not move them. `closed` stands for the edge from the last point back to
// the first, which is not stored as a repeated point.
struct Figure {
    std::vector<POINT> points;
    bool closed = false;
};

// Plays one metafile onto a DC. Play derives the frame mapping from the header, saves the DC and
// passes the records one by one to Dispatch. Mapping records change only state_; drawing records
// map their coordinates through Full, call Realize where a pen or font is needed, then draw. While
// a path is open, most figures collect in path_ instead of reaching the DC.
class EmfPlayer {
public:
    // `stats` is kept by reference and counted into during playback, so it must outlive the
    // player.
    EmfPlayer(HDC hdc, const RECT& rect, MetaFilePlayStats& stats) : hdc_(hdc), rect_(rect), stats_(stats) {}

    // Runs after Play has restored the DC, which takes these objects out of it again; GDI objects
    // should not be deleted while a DC still has them selected.
    ~EmfPlayer() {
        for (HGDIOBJ o : made_)
            DeleteObject(o);
        if (baseClip_)
            DeleteObject(baseClip_);
    }

    bool Play(const uint8_t* data, size_t size) {
        Reader file(data, size);
        Header(file);
        // The level returned here is absolute, so restoring to it also unwinds saves the metafile
        // made and did not restore itself.
        int level = SaveDC(hdc_);
        baseClip_ = CreateRectRgn(0, 0, 0, 0);
        // GetClipRgn answers 1 only when the DC has a clip region. Otherwise the placeholder is
        // dropped, and a null baseClip_ means that there is nothing to stay inside.
        if (GetClipRgn(hdc_, baseClip_) != 1) {
            DeleteObject(baseClip_);
            baseClip_ = nullptr;
        }
        // The end is the size declared in the header, not the buffer's. The result is held until
        // the DC is restored, so a malformed record does not leave the caller's DC altered.
        bool ok = Records(file, file.U32(48));
        RestoreDC(hdc_, level);
        return ok;
    }

private:
    void Header(const Reader& h) {
        // The handle count sizes the table. Index 0 is refused by EntryAt, so a count of 0 or 1
        // leaves no usable slot.
        entries_.resize(std::max<size_t>(h.U16(52), 1));
        // The reference device's size in pixels, raised to at least 1 so that the scales derived
        // from it are not zero or negative.
        devX_ = std::max(1, h.I32(72));
        devY_ = std::max(1, h.I32(76));
        double mmX = h.I32(80), mmY = h.I32(84);
        // The size in micrometres is used when the header is long enough to hold it and the value
        // is positive; otherwise millimetres times 1000 stand in. The choice is made per axis, so
        // one can fall back while the other does not.
        umX_ = h.U32(4) >= 108 && h.I32(100) > 0 ? h.I32(100) : std::max(1.0, mmX) * 1000;
        umY_ = h.U32(4) >= 108 && h.I32(104) > 0 ? h.I32(104) : std::max(1.0, mmY) * 1000;
        // The frame (.01 mm) in reference pixels, mapped onto the rectangle.
        double kx = devX_ / (umX_ / 10), ky = devY_ / (umY_ / 10);
        // For example, 1000 pixels over 250000 micrometres give kx = 1000 / 25000 = 0.04, so a
        // frame from 2500 to 7500 covers pixels 100 to 300: fx0 = 100 and fw = 200.
        double fx0 = h.I32(24) * kx, fy0 = h.I32(28) * ky;
        double fw = (double(h.I32(32)) - h.I32(24)) * kx, fh = (double(h.I32(36)) - h.I32(28)) * ky;
        // An empty frame side has no scale to derive, so it gets 1 instead of a division by zero.
        double sx = fw != 0 ? (double(rect_.right) - rect_.left) / fw : 1;
        double sy = fh != 0 ? (double(rect_.bottom) - rect_.top) / fh : 1;
        // The translation puts the frame's corner on the rectangle's corner. With pixels 100 to
        // 300 going to 10 to 110, sx is 0.5 and dx is 10 - 50 = -40, so 100 lands on 10 and 300 on
        // 110.
        frame_ = Affine{sx, 0, 0, sy, rect_.left - fx0 * sx, rect_.top - fy0 * sy};
        if (!frame_.Finite())
            frame_ = Affine{};
    }

    bool Records(const Reader& file, size_t end) {
        // Starts right after the header record, whose own size field says where that is. Running
        // up to `end` without an end record still counts as success.
        for (size_t at = file.U32(4); at < end;) {
            if (!file.Has(at, 8))
                return false;
            uint32_t type = file.U32(at), size = file.U32(at + 4);
            // A size below 8 could not cover the record's own type and size, and 0 would keep the
            // loop in place forever. Comparing with end - at cannot wrap, because at < end holds
            // here.
            if (size < 8 || size > end - at)
                return false;
            // The end record stops playback even if bytes follow it, and it counts as neither
            // played nor skipped.
            if (type == emr::kEof)
                return true;
            // The handlers see just this record. A field past its end reads as 0 instead of
            // running into the next record.
            Reader r = file.Sub(at, size);
            if (Dispatch(type, r))
                ++stats_.played;
            else
                ++stats_.skipped;
            at += size;
        }
        return true;
    }

    // Mapping.
    Affine Page() const {
        // Works out the map from the metafile's logical units to reference pixels, which is the
        // middle step of Full. The extents are copied to locals because some modes replace them
        // without changing the stored state.
        const PlayState& s = state_;
        double wex = s.wex, wey = s.wey, vex = s.vex, vey = s.vey;
        switch (s.mapMode) {
        case MM_TEXT:
            return Affine{1, 0, 0, 1, 0, 0}.Then(Affine{1, 0, 0, 1, 0, 0});
        case MM_LOMETRIC:
        case MM_HIMETRIC:
        case MM_LOENGLISH:
        case MM_HIENGLISH:
        case MM_TWIPS: {
            // Logical units per metre-like scale: micrometres per unit.
            double um = s.mapMode == MM_LOMETRIC    ? 100
                        : s.mapMode == MM_HIMETRIC  ? 10
                        : s.mapMode == MM_LOENGLISH ? 254
                        : s.mapMode == MM_HIENGLISH ? 25.4
                                                    : 25400.0 / 1440;
            // The metric modes ignore the recorded extents. With 250000 micrometres over 1000
            // pixels, MM_LOMETRIC gives wex = 2500 and a scale of 0.4, so 100 units, which are 10
            // mm, become 40 pixels.
            wex = umX_ / um;
            wey = umY_ / um;
            vex = devX_;
            // Negative because y grows upwards in the metric modes and downwards in pixels.
            vey = -devY_;
            break;
        }
        case MM_ISOTROPIC: {
            // Both axes take the smaller scale while keeping their signs. A 100 by 100 window on a
            // 200 by 100 viewport has scales 2 and 1, so the viewport shrinks to 100 by 100. A
            // zero window extent gives inf or NaN here and is caught by the test after the switch.
            double ax = std::fabs(vex / wex), ay = std::fabs(vey / wey);
            double a = std::min(ax, ay);
            vex = std::copysign(a * std::fabs(wex), vex);
            vey = std::copysign(a * std::fabs(wey), vey);
            break;
        }
        default:
            break;
        }
        if (wex == 0 || wey == 0)
            return Affine{};
        // The window origin lands on the viewport origin. With sx = 2, wox = 10 and vox = 50 the
        // shift is 30, so logical 10 becomes 50.
        double sx = vex / wex, sy = vey / wey;
        return Affine{sx, 0, 0, sy, s.vox - s.wox * sx, s.voy - s.woy * sy};
    }

    // Logical point to world transform, to page mapping, to picture frame: the order is fixed,
    // since Then applies its left side first. Extreme but finite inputs can still overflow when
    // multiplied, in which case the identity is used.
    Affine Full() const {
        Affine a = state_.world.Then(Page()).Then(frame_);
        return a.Finite() ? a : Affine{};
    }

    POINT Map(const Affine& a, double x, double y) const {
        return POINT{Round(x * a.m11 + y * a.m21 + a.dx), Round(x * a.m12 + y * a.m22 + a.dy)};
    }
    // Builds the full map anew on each call. Code that maps several points computes Full once and
    // uses the other overload.
    POINT Map(double x, double y) const { return Map(Full(), x, y); }
    // The length a horizontal unit has after mapping, free of sign and rotation. A quarter turn at
    // double size has m11 = 0 and m12 = 2 and still gives 2. ScaleY does the same for a vertical
    // unit.
    double ScaleX(const Affine& a) const { return std::hypot(a.m11, a.m12); }
    double ScaleY(const Affine& a) const { return std::hypot(a.m21, a.m22); }

    // Objects.
    HGDIOBJ Keep(HGDIOBJ o) {
        // Failed creations are not stored. The others live until the destructor, because a saved
        // DC level may still hold an object that is no longer current.
        if (o)
            made_.push_back(o);
        return o;
    }

    // Brings the DC's pen and font in line with state_. Drawing code calls it just before drawing,
    // so a run of selections and mapping changes creates no objects until one is needed.
    void Realize() {
        Affine a = Full();
        PlayState& s = state_;
        double ps = ScaleX(a);
        // Stock pens do not depend on the scale, so a scale change alone does not select them
        // again. Pens follow the horizontal scale.
        if (s.penDirty || (!s.pen.stock && ps != s.penScale)) {
            HGDIOBJ pen;
            if (s.pen.stock) {
                pen = GetStockObject(s.pen.stockIndex);
            } else {
                // Non-geometric pens of width 0 or 1 stay thin at every scale. Others grow with
                // the picture: width 4 at scale 0.5 becomes 2, and a geometric width of 1 at scale
                // 3 becomes 3.
                int width =
                    s.pen.width <= 1 && !(s.pen.style & PS_GEOMETRIC) ? s.pen.width : Round(s.pen.width * ps);
                if (s.pen.extended) {
                    LOGBRUSH lb{BS_SOLID, s.pen.color, 0};
                    pen =
                        ExtCreatePen(s.pen.style, DWORD(std::max(width, 0)), &lb, DWORD(s.pen.dashes.size()),
                                     s.pen.dashes.empty() ? nullptr : s.pen.dashes.data());
                    // If the extended pen is refused, a plain one with the same line style, width
                    // and colour replaces it, without the dash list and the remaining style bits.
                    if (!pen)
                        pen = CreatePen(int(s.pen.style & PS_STYLE_MASK), width, s.pen.color);
                } else {
                    pen = CreatePen(int(s.pen.style), width, s.pen.color);
                }
                Keep(pen);
            }
            if (pen)
                SelectObject(hdc_, pen);
            s.realizedPen = pen;
            s.penScale = ps;
            // Cleared even when no pen could be made, so a failing description is not retried for
            // each drawing record at the same scale. The pen selected before stays in use.
            s.penDirty = false;
        }
        double fx = ScaleX(a), fy = ScaleY(a);
        if (s.fontDirty || (!s.font.stock && (fx != s.fontScaleX || fy != s.fontScaleY))) {
            HGDIOBJ font;
            if (s.font.stock) {
                font = GetStockObject(s.font.stockIndex);
            } else {
                LOGFONT lf = s.font.font;
                // A size that was not zero must not round to zero, because 0 asks the font mapper
                // for a default size. A height of -12 at scale 0.01 rounds to 0 and becomes -1,
                // keeping the sign that tells character height from cell height.
                auto scale = [](LONG v, double k) {
                    LONG r = Round(v * k);
                    return v != 0 && r == 0 ? (v < 0 ? -1 : 1) : r;
                };
                // Height follows the vertical scale and width the horizontal one, starting from
                // the recorded values in a copy, so repeated rescaling does not pile up rounding.
                lf.lfHeight = scale(lf.lfHeight, fy);
                lf.lfWidth = scale(lf.lfWidth, fx);
                font = Keep(CreateFontIndirect(&lf));
            }
            if (font)
                SelectObject(hdc_, font);
            s.realizedFont = font;
            s.fontScaleX = fx;
            s.fontScaleY = fy;
            s.fontDirty = false;
        }
    }

    // Null for index 0 and for indices beyond the table. A slot that was not filled, or was
    // cleared, is still returned with kind None, so callers must look at the kind.
    Entry* EntryAt(uint32_t index) {
        return index > 0 && index < entries_.size() ? &entries_[index] : nullptr;
    }

    // The high bit marks a stock object, whose number is in the lower bits. Anything that is not a
    // brush gives null, and the region calls then draw nothing.
    HBRUSH BrushAt(uint32_t index) {
        if (index & 0x80000000u) {
            HGDIOBJ o = GetStockObject(int(index & 0x7FFFFFFF));
            return GetObjectType(o) == OBJ_BRUSH ? static_cast<HBRUSH>(o) : nullptr;
        }
        Entry* e = EntryAt(index);
        return e && e->kind == Entry::Brush ? static_cast<HBRUSH>(e->object) : nullptr;
    }

    // Pens and fonts only change state_ and wait for Realize; brushes and palettes go to the DC at
    // once. Palette selection records come through here too, since palettes share the table.
    void Select(uint32_t index) {
        PlayState& s = state_;
        if (index & 0x80000000u) {
            int stock = int(index & 0x7FFFFFFF);
            HGDIOBJ o = GetStockObject(stock);
            switch (GetObjectType(o)) {
            case OBJ_PEN:
                s.pen = PenData{};
                // PenData's defaults already say "stock", so replacing the index is enough.
                s.pen.stockIndex = stock;
                s.penDirty = true;
                break;
            case OBJ_FONT:
                s.font = FontData{true, stock, {}};
                s.fontDirty = true;
                break;
            case OBJ_BRUSH:
                SelectObject(hdc_, o);
                break;
            case OBJ_PAL:
                SelectPalette(hdc_, static_cast<HPALETTE>(o), FALSE);
                break;
            default:
                break;
            }
            return;
        }
        Entry* e = EntryAt(index);
        if (!e)
            return;
        switch (e->kind) {
        case Entry::Pen:
            s.pen = e->pen;
            s.penDirty = true;
            break;
        case Entry::Font:
            s.font = e->font;
            s.fontDirty = true;
            break;
        case Entry::Brush:
            // The object is null when its creation failed; the DC then keeps the brush it has.
            if (e->object)
                SelectObject(hdc_, e->object);
            break;
        case Entry::Palette:
            SelectPalette(hdc_, static_cast<HPALETTE>(e->object), FALSE);
            break;
        case Entry::None:
            break;
        }
    }

    // Takes over the entry's object. Refilling a slot does not delete what was there, because that
    // object is in made_ and may still be selected.
    void Put(uint32_t index, Entry e) {
        if (Entry* slot = EntryAt(index)) {
            *slot = std::move(e);
            Keep(slot->object);
        } else if (e.object) {
            // The index is outside the table, so no slot or list would own the object; it is
            // deleted here to avoid a leak.
            DeleteObject(e.object);
        }
    }

    // Known records answer true (a short or bad one does nothing).
    bool Dispatch(uint32_t type, const Reader& r) {
        // The answer feeds the played and skipped counts: false means the type is unknown, not
        // that drawing failed. Types that have no effect here still answer true.
        switch (type) {
        case emr::kHeader: // a second header
        case emr::kComment:
        case emr::kSetMapperFlags:
        case emr::kSetMiterLimit:
        case emr::kFlattenPath: // paths hold flattened figures already
        case emr::kWidenPath:
        case emr::kSetIcmMode: // colour management and layout
        case emr::kSetLayout:
        case emr::kSetColorAdjustment:
            return true;
        case emr::kPolyBezier:
        case emr::kPolygon:
        case emr::kPolyline:
        case emr::kPolyBezierTo:
        case emr::kPolylineTo:
        case emr::kPolyBezier16:
        case emr::kPolygon16:
        case emr::kPolyline16:
        case emr::kPolyBezierTo16:
        case emr::kPolylineTo16:
            PolyRecord(type, r);
            return true;
        case emr::kPolyPolyline:
        case emr::kPolyPolygon:
        case emr::kPolyPolyline16:
        case emr::kPolyPolygon16:
            PolyPolyRecord(type, r);
            return true;
        case emr::kPolyDraw:
        case emr::kPolyDraw16:
            PolyDrawRecord(type == emr::kPolyDraw16, r);
            return true;
        case emr::kSetWindowExtEx:
            state_.wex = r.I32(8);
            state_.wey = r.I32(12);
            return true;
        case emr::kSetWindowOrgEx:
            state_.wox = r.I32(8);
            state_.woy = r.I32(12);
            return true;
        case emr::kSetViewportExtEx:
            state_.vex = r.I32(8);
            state_.vey = r.I32(12);
            return true;
        case emr::kSetViewportOrgEx:
            state_.vox = r.I32(8);
            state_.voy = r.I32(12);
            return true;
        case emr::kScaleViewportExtEx:
        case emr::kScaleWindowExtEx:
            ScaleExtent(type == emr::kScaleViewportExtEx, r);
            return true;
        case emr::kSetMapMode:
            SetMap(r.I32(8));
            return true;
        case emr::kSetBrushOrgEx: {
            // Brush origins are device positions, which the world transform and map mode do not
            // touch, so only the frame mapping applies.
            POINT p = Map(frame_, r.I32(8), r.I32(12));
            SetBrushOrgEx(hdc_, p.x, p.y, nullptr);
            return true;
        }
        case emr::kSetPixelV: {
            POINT p = Map(r.I32(8), r.I32(12));
            SetPixelV(hdc_, p.x, p.y, r.U32(16) & 0x00FFFFFF);
            return true;
        }
        case emr::kSetBkMode:
            SetBkMode(hdc_, r.I32(8));
            return true;
        case emr::kSetPolyFillMode:
            SetPolyFillMode(hdc_, r.I32(8));
            return true;
        case emr::kSetRop2:
            SetROP2(hdc_, r.I32(8));
            return true;
        case emr::kSetStretchBltMode:
            SetStretchBltMode(hdc_, r.I32(8));
            return true;
        case emr::kSetTextAlign:
            SetTextAlign(hdc_, r.U32(8));
            return true;
        case emr::kSetTextColor:
            SetTextColor(hdc_, r.U32(8) & 0x00FFFFFF);
            return true;
        case emr::kSetBkColor:
            SetBkColor(hdc_, r.U32(8) & 0x00FFFFFF);
            return true;
        case emr::kSetArcDirection:
            SetArcDirection(hdc_, r.I32(8));
            return true;
        case emr::kOffsetClipRgn: {
            Affine a = Full();
            // An offset is a distance, so dx and dy are left out; with them the clip region would
            // also move by the picture's position.
            OffsetClipRgn(hdc_, Round(r.I32(8) * a.m11 + r.I32(12) * a.m21),
                          Round(r.I32(8) * a.m12 + r.I32(12) * a.m22));
            return true;
        }
        case emr::kExcludeClipRect:
        case emr::kIntersectClipRect: {
            RECT b = MapBox(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
            if (type == emr::kIntersectClipRect)
                IntersectClipRect(hdc_, b.left, b.top, b.right, b.bottom);
            else
                ExcludeClipRect(hdc_, b.left, b.top, b.right, b.bottom);
            return true;
        }
        case emr::kExtSelectClipRgn:
            ClipRegionRecord(r);
            return true;
        case emr::kSelectClipPath:
            ClipPathRecord(r.I32(8));
            return true;
        case emr::kMoveToEx:
            MoveRecord(r.I32(8), r.I32(12));
            return true;
        case emr::kLineTo:
            LineRecord(r.I32(8), r.I32(12));
            return true;
        case emr::kSaveDC:
            // The two saves belong together: Restore takes the same number of levels off stack_
            // and off the DC, so their depths must stay equal.
            stack_.push_back(state_);
            SaveDC(hdc_);
            return true;
        case emr::kRestoreDC:
            Restore(r.I32(8));
            return true;
        case emr::kSetWorldTransform:
            state_.world = ReadAffine(r, 8);
            return true;
        case emr::kModifyWorldTransform:
            ModifyWorld(ReadAffine(r, 8), r.U32(32));
            return true;
        case emr::kSelectObject:
            Select(r.U32(8));
            return true;
        case emr::kCreatePen:
            CreatePenRecord(r);
            return true;
        case emr::kExtCreatePen:
            ExtCreatePenRecord(r);
            return true;
        case emr::kCreateBrushIndirect: {
            // The three fields after the table index. Styles other than solid, null and hatched
            // need data this record does not carry, so they are painted as solid.
            LOGBRUSH lb{r.U32(12), r.U32(16) & 0x00FFFFFF, r.U32(20)};
            if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED)
                lb.lbStyle = BS_SOLID;
            Entry e;
            e.kind = Entry::Brush;
            e.object = CreateBrushIndirect(&lb);
            Put(r.U32(8), std::move(e));
            return true;
        }
        case emr::kCreateMonoBrush:
        case emr::kCreateDibPatternBrushPt:
            PatternBrushRecord(type == emr::kCreateMonoBrush, r);
            return true;
        case emr::kExtCreateFontIndirectW:
            FontRecord(r);
            return true;
        case emr::kDeleteObject:
            // Clears the slot only. The GDI object stays in made_ because it may still be selected
            // in the DC or in a saved level; pens and fonts already copied into state_ keep
            // working as well.
            if (Entry* e = EntryAt(r.U32(8)))
                *e = Entry{};
            return true;
        case emr::kCreatePalette:
            PaletteRecord(r);
            return true;
        case emr::kSelectPalette:
            Select(r.U32(8));
            return true;
        case emr::kSetPaletteEntries:
            PaletteEntriesRecord(r);
            return true;
        case emr::kResizePalette:
            // The entry count is capped at 1024 so that a corrupt record cannot ask for a huge
            // palette.
            if (Entry* e = EntryAt(r.U32(8)); e && e->kind == Entry::Palette)
                ResizePalette(static_cast<HPALETTE>(e->object), std::min<uint32_t>(r.U32(12), 1024));
            return true;
        case emr::kRealizePalette:
            RealizePalette(hdc_);
            return true;
        case emr::kAngleArc:
            AngleArcRecord(r);
            return true;
        case emr::kEllipse:
        case emr::kRectangle:
        case emr::kRoundRect:
        case emr::kArc:
        case emr::kChord:
        case emr::kPie:
        case emr::kArcTo:
            ShapeRecord(type, r);
            return true;
        case emr::kBeginPath:
            // Starting a path discards whatever an earlier one left behind.
            path_.clear();
            inPath_ = true;
            return true;
        case emr::kEndPath:
            // The figures stay in path_ for a later fill, stroke or clip record, while drawing
            // goes to the DC again.
            inPath_ = false;
            return true;
        case emr::kAbortPath:
            path_.clear();
            inPath_ = false;
            return true;
        case emr::kCloseFigure:
            if (!path_.empty())
                path_.back().closed = true;
            return true;
        case emr::kFillPath:
        case emr::kStrokeAndFillPath:
        case emr::kStrokePath:
            PathDraw(type);
            return true;
        case emr::kFillRgn:
        case emr::kFrameRgn:
        case emr::kInvertRgn:
        case emr::kPaintRgn:
            RegionRecord(type, r);
            return true;
        case emr::kBitBlt:
        case emr::kStretchBlt:
            BlitRecord(type == emr::kStretchBlt, r);
            return true;
        case emr::kSetDIBitsToDevice:
        case emr::kStretchDIBits:
            DibRecord(type == emr::kSetDIBitsToDevice, r);
            return true;
        case emr::kExtTextOutA:
        case emr::kExtTextOutW:
            // In these records the text fields begin at byte 36; PolyTextRecord passes the place
            // of each of its own blocks instead.
            TextRecord(type == emr::kExtTextOutW, r, 36);
            return true;
        case emr::kPolyTextOutA:
        case emr::kPolyTextOutW:
            PolyTextRecord(type == emr::kPolyTextOutW, r);
            return true;
        default:
            return false;
        }
    }

    static Affine ReadAffine(const Reader& r, size_t at) {
        Affine a{r.F32(at), r.F32(at + 4), r.F32(at + 8), r.F32(at + 12), r.F32(at + 16), r.F32(at + 20)};
        return a.Finite() ? a : Affine{};
    }

    // Mode 1 resets, 2 applies `x` before the present transform, 3 applies it after, and 4
    // replaces. With a doubling in place and a shift of 10 in `x`, logical 3 becomes 26 in mode 2
    // and 16 in mode 3.
    void ModifyWorld(const Affine& x, uint32_t mode) {
        switch (mode) {
        case 1:
            state_.world = Affine{};
            break;
        case 2:
            state_.world = x.Then(state_.world);
            break;
        case 3:
            state_.world = state_.world.Then(x);
            break;
        case 4:
            state_.world = x;
            break;
        default:
            break;
        }
    }

    void SetMap(int mode) {
        // The map modes are consecutive numbers from MM_TEXT to MM_ANISOTROPIC; a value outside
        // them leaves the current mode alone.
        if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
            return;
        state_.mapMode = mode;
        if (mode == MM_ISOTROPIC) {
            // The platform starts isotropic from the metric mode's extents.
            state_.wex = umX_ / 10;
            // The window spans the device in hundredths of a millimetre: 250000 micrometres give
            // 25000 units. Extent records that follow replace these values.
            state_.wey = umY_ / 10;
            state_.vex = devX_;
            state_.vey = -devY_;
        }
    }

    void ScaleExtent(bool viewport, const Reader& r) {
        int xn = r.I32(8), xd = r.I32(12), yn = r.I32(16), yd = r.I32(20);
        // A zero divisor on either axis rejects the record as a whole, so the two axes are not
        // scaled by halves.
        if (xd == 0 || yd == 0)
            return;
        double& ex = viewport ? state_.vex : state_.wex;
        double& ey = viewport ? state_.vey : state_.wey;
        // Multiplying first in floating point avoids integer overflow and keeps fractions: 100 * 3
        // / 4 is 75, and 10 * 1 / 4 is 2.5.
        ex = ex * xn / xd;
        ey = ey * yn / yd;
    }

    void Restore(int relative) {
        // Only the saves made by this metafile can be undone.
        int64_t levels = relative < 0 ? -int64_t(relative) : 0;
        // Zero and positive values give levels = 0 and are ignored; a positive one would name an
        // absolute DC level, possibly one the caller saved. The negation is done in 64 bits so
        // that the smallest int does not overflow.
        if (levels < 1 || uint64_t(levels) > stack_.size())
            return;
        // With three saves and -2, state_ becomes stack_[1] and one save remains. The dirty flags
        // and scales come back with it, so they again describe the pen and font RestoreDC puts
        // back in the DC.
        state_ = stack_[stack_.size() - size_t(levels)];
        stack_.resize(stack_.size() - size_t(levels));
        RestoreDC(hdc_, int(-levels));
    }

    // Maps a rectangle by its four corners. A turned mapping gives the upright box around them,
    // with sorted edges.
    RECT MapBox(double l, double t, double r, double b) const {
        Affine a = Full();
        POINT c[4] = {Map(a, l, t), Map(a, r, t), Map(a, r, b), Map(a, l, b)};
        // Edges keep their order here, so a mirrored mapping can return left > right. Callers that
        // need sorted edges must sort them.
        if (a.AxisAligned())
            return RECT{c[0].x, c[0].y, c[2].x, c[2].y};
        RECT box{c[0].x, c[0].y, c[0].x, c[0].y};
        for (const POINT& p : c) {
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x);
            box.bottom = std::max(box.bottom, p.y);
        }
        return box;
    }

    // Points of a record: 16-bit pairs or 32-bit pairs.
    bool ReadPoints(const Reader& r, size_t at, size_t count, bool small, std::vector<POINT>& out) const {
        size_t each = small ? 4 : 8;
        // The first test divides, so the product in the second cannot wrap for a huge count. On
        // failure `out` is left as it was.
        if (count > r.Size() / each || !r.Has(at, count * each))
            return false;
        Affine a = Full();
        out.resize(count);
        for (size_t i = 0; i < count; ++i) {
            double x = small ? r.I16(at + i * 4) : r.I32(at + i * 8);
            double y = small ? r.I16(at + i * 4 + 2) : r.I32(at + i * 8 + 4);
            out[i] = Map(a, x, y);
        }
        return true;
    }

    // Paths.
    void PathMove(POINT p) { path_.push_back(Figure{{p}, false}); }
    // A line needs an open figure. After a closed one, or at the start of a path, a new figure
    // begins at current_, so callers must not update current_ until the first point has been
    // added.
    void PathLine(POINT p) {
        if (path_.empty() || path_.back().closed)
            PathMove(current_);
        path_.back().points.push_back(p);
    }

    void MoveRecord(int x, int y) {
        POINT p = Map(x, y);
        current_ = p;
        if (inPath_)
            PathMove(p);
        else
            MoveToEx(hdc_, p.x, p.y, nullptr);
    }

    void LineRecord(int x, int y) {
        POINT p = Map(x, y);
        if (inPath_) {
            PathLine(p);
        } else {
            // Only a direct line needs the pen now; path figures get theirs when the path is
            // drawn.
            Realize();
            LineTo(hdc_, p.x, p.y);
        }
        current_ = p;
    }

    void PolyRecord(uint32_t type, const Reader& r) {
        bool small = type >= emr::kPolyBezier16;
        // Turns a 16-bit record type into its 32-bit counterpart, so one set of comparisons serves
        // both. This relies on the two groups being numbered in the same order at a constant
        // distance.
        uint32_t kind = small ? type - (emr::kPolyBezier16 - emr::kPolyBezier) : type;
        std::vector<POINT> pts;
        // The point count is at 24 and the points follow at 28. Later code uses front() and
        // back(), so an empty list ends here.
        if (!ReadPoints(r, 28, r.U32(24), small, pts) || pts.empty())
            return;
        bool bezier = kind == emr::kPolyBezier || kind == emr::kPolyBezierTo;
        bool to = kind == emr::kPolyBezierTo || kind == emr::kPolylineTo;
        if (inPath_) {
            std::vector<POINT> line = pts;
            if (bezier) {
                // The "to" forms leave out their starting point, which the curve needs for
                // flattening. It is taken out again afterwards because the open figure already
                // ends there.
                if (to)
                    line.insert(line.begin(), current_);
                line = FlattenBezier(line.data(), line.size());
                if (to)
                    line.erase(line.begin());
            }
            if (!to)
                PathMove(line.front());
            // A "to" record continues the figure from its first point; the others have just
            // started a figure with theirs.
            for (size_t i = to ? 0 : 1; i < line.size(); ++i)
                PathLine(line[i]);
            if (kind == emr::kPolygon && !path_.empty())
                path_.back().closed = true;
            if (!line.empty())
                current_ = line.back();
            return;
        }
        Realize();
        int n = int(pts.size());
        switch (kind) {
        case emr::kPolyBezier:
            PolyBezier(hdc_, pts.data(), DWORD(n));
            break;
        case emr::kPolygon:
            Polygon(hdc_, pts.data(), n);
            break;
        case emr::kPolyline:
            Polyline(hdc_, pts.data(), n);
            break;
        case emr::kPolyBezierTo:
            PolyBezierTo(hdc_, pts.data(), DWORD(n));
            break;
        default:
            PolylineTo(hdc_, pts.data(), DWORD(n));
            break;
        }
        // Only the "to" calls move the DC's current position, and current_ must follow it for
        // later relative curves.
        if (to)
            current_ = pts.back();
    }

    void PolyPolyRecord(uint32_t type, const Reader& r) {
        bool small = type >= emr::kPolyPolyline16;
        bool polygon = type == emr::kPolyPolygon || type == emr::kPolyPolygon16;
        uint32_t groups = r.U32(24), total = r.U32(28);
        // Refuses a count whose list of group sizes would not fit in the record, before memory is
        // allocated for it.
        if (groups == 0 || groups > r.Size() / 4 || !r.Has(32, size_t(groups) * 4))
            return;
        std::vector<int> counts(groups);
        uint64_t sum = 0;
        for (uint32_t i = 0; i < groups; ++i) {
            counts[i] = int(std::min<uint32_t>(r.U32(32 + 4 * size_t(i)), INT32_MAX));
            // The sum is kept in 64 bits so that large group sizes cannot wrap round to the
            // declared total.
            sum += uint32_t(counts[i]);
        }
        std::vector<POINT> pts;
        // Equality with the total is what keeps base + k inside `pts` in the path branch and the
        // counts valid for the GDI calls.
        if (sum != total || !ReadPoints(r, 32 + 4 * size_t(groups), total, small, pts))
            return;
        if (inPath_) {
            size_t base = 0;
            for (int c : counts) {
                if (c > 0) {
                    PathMove(pts[base]);
                    for (int k = 1; k < c; ++k)
                        PathLine(pts[base + size_t(k)]);
                    path_.back().closed = polygon;
                }
                base += size_t(c);
            }
            return;
        }
        Realize();
        if (polygon) {
            PolyPolygon(hdc_, pts.data(), counts.data(), int(groups));
        } else {
            std::vector<DWORD> dcounts(counts.begin(), counts.end());
            PolyPolyline(hdc_, pts.data(), dcounts.data(), groups);
        }
    }

    void PolyDrawRecord(bool small, const Reader& r) {
        uint32_t count = r.U32(24);
        std::vector<POINT> pts;
        if (!ReadPoints(r, 28, count, small, pts))
            return;
        // One type byte per point follows the points, so where the types start depends on the
        // point size: 10 small points put them at 28 + 40 = 68.
        size_t typesAt = 28 + size_t(count) * (small ? 4 : 8);
        if (!r.Has(typesAt, count))
            return;
        Realize();
        // Where the present figure began. A close flag returns here, including when the record
        // starts with lines instead of a move.
        POINT start = current_;
        for (size_t i = 0; i < count; ++i) {
            uint8_t t = r.Data()[typesAt + i];
            // Bits 1 and 2 give the kind: 6 moves, 2 draws a line, 4 begins a curve. Bit 0 is
            // separate and closes the figure after the point.
            switch (t & 6) {
            case 6:
                start = pts[i];
                current_ = pts[i];
                if (inPath_)
                    PathMove(pts[i]);
                else
                    MoveToEx(hdc_, pts[i].x, pts[i].y, nullptr);
                break;
            case 2:
                if (inPath_)
                    PathLine(pts[i]);
                else
                    LineTo(hdc_, pts[i].x, pts[i].y);
                current_ = pts[i];
                break;
            case 4:
                // A curve uses three points, two controls and the end. If fewer are left, this
                // point draws nothing.
                if (i + 2 < count) {
                    POINT b[4] = {current_, pts[i], pts[i + 1], pts[i + 2]};
                    std::vector<POINT> line = FlattenBezier(b, 4);
                    for (size_t k = 1; k < line.size(); ++k) {
                        if (inPath_)
                            PathLine(line[k]);
                        else
                            LineTo(hdc_, line[k].x, line[k].y);
                    }
                    current_ = pts[i + 2];
                    i += 2;
                    // The close flag of a curve sits on its last point, so the type is read again
                    // after skipping ahead. The loop's own step then moves on to the next segment.
                    t = r.Data()[typesAt + i];
                }
                break;
            default:
                break;
            }
            if (t & 1) {
                if (inPath_ && !path_.empty())
                    path_.back().closed = true;
                else if (!inPath_)
                    LineTo(hdc_, start.x, start.y);
                // Later segments continue from the figure's start, in a path as well as on the DC.
                current_ = start;
            }
        }
    }

    // An ellipse's outline, for paths and turned mappings.
    std::vector<POINT> EllipsePoints(double l, double t, double r, double b) const {
        Affine a = Full();
        double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
        // The larger radius in target units decides how finely to divide: two points per unit,
        // between 8 and 256. A radius of 50 gives 100 points, 3 gives 8 and 1000 gives 256.
        double reach = std::max(std::fabs(rx) * ScaleX(a), std::fabs(ry) * ScaleY(a));
        int n = int(std::clamp(reach * 2, 8.0, 256.0));
        std::vector<POINT> pts;
        for (int i = 0; i < n; ++i) {
            double th = 2 * std::numbers::pi * i / n;
            pts.push_back(Map(a, cx + rx * std::cos(th), cy + ry * std::sin(th)));
        }
        return pts;
    }

    void ShapeRecord(uint32_t type, const Reader& r) {
        double l = r.I32(8), t = r.I32(12), rr = r.I32(16), b = r.I32(20);
        Affine a = Full();
        if (inPath_) {
            std::vector<POINT> fig = type == emr::kEllipse ? EllipsePoints(l, t, rr, b)
                                                           : std::vector<POINT>{Map(a, l, t), Map(a, rr, t),
                                                                                Map(a, rr, b), Map(a, l, b)};
            path_.push_back(Figure{fig, true});
            return;
        }
        Realize();
        // GDI draws rectangles and ellipses upright only, so a turned or sheared one is drawn as a
        // polygon of mapped points.
        if (!a.AxisAligned() && (type == emr::kEllipse || type == emr::kRectangle)) {
            std::vector<POINT> fig = type == emr::kEllipse ? EllipsePoints(l, t, rr, b)
                                                           : std::vector<POINT>{Map(a, l, t), Map(a, rr, t),
                                                                                Map(a, rr, b), Map(a, l, b)};
            Polygon(hdc_, fig.data(), int(fig.size()));
            return;
        }
        RECT box = MapBox(l, t, rr, b);
        if (type == emr::kRectangle) {
            Rectangle(hdc_, box.left, box.top, box.right, box.bottom);
        } else if (type == emr::kEllipse) {
            Ellipse(hdc_, box.left, box.top, box.right, box.bottom);
        } else if (type == emr::kRoundRect) {
            // The corner sizes are lengths, so they are scaled without the translation.
            RoundRect(hdc_, box.left, box.top, box.right, box.bottom, Round(r.I32(24) * ScaleX(a)),
                      Round(r.I32(28) * ScaleY(a)));
        } else {
            POINT s = Map(a, r.I32(24), r.I32(28)), e = Map(a, r.I32(32), r.I32(36));
            switch (type) {
            case emr::kArc:
                Arc(hdc_, box.left, box.top, box.right, box.bottom, s.x, s.y, e.x, e.y);
                break;
            case emr::kChord:
                Chord(hdc_, box.left, box.top, box.right, box.bottom, s.x, s.y, e.x, e.y);
                break;
            case emr::kPie:
                Pie(hdc_, box.left, box.top, box.right, box.bottom, s.x, s.y, e.x, e.y);
                break;
            default: {
                ArcTo(hdc_, box.left, box.top, box.right, box.bottom, s.x, s.y, e.x, e.y);
                POINT at{};
                // ArcTo ends at a point GDI computes on the curve, not at the given end point, so
                // the position is read back to keep current_ in step with the DC.
                GetCurrentPositionEx(hdc_, &at);
                current_ = at;
                break;
            }
            }
        }
    }

    void AngleArcRecord(const Reader& r) {
        double cx = r.I32(8), cy = r.I32(12), radius = r.U32(16);
        double start = r.F32(20), sweep = r.F32(24);
        // NaN or infinite angles and huge radii are refused before they reach the trigonometry.
        if (!std::isfinite(start) || !std::isfinite(sweep) || radius > 1e7)
            return;
        // At most ten full turns either way, which bounds the number of segments.
        sweep = std::clamp(sweep, -3600.0, 3600.0);
        Affine a = Full();
        // About one segment per 5 degrees: 90 degrees give 18, small arcs at least 2, and ten
        // turns 720.
        int n = int(std::clamp(std::fabs(sweep) / 5, 2.0, 720.0));
        Realize();
        // Step 0 draws the line from the current position to the start of the arc; the last step
        // lands on its end.
        for (int i = 0; i <= n; ++i) {
            double th = (start + sweep * i / n) * std::numbers::pi / 180;
            // Angles run counter-clockwise while logical y grows downwards, hence the minus. The
            // points are mapped afterwards, so turned and mirrored mappings come out right.
            POINT p = Map(a, cx + radius * std::cos(th), cy - radius * std::sin(th));
            if (inPath_)
                PathLine(p);
            else
                LineTo(hdc_, p.x, p.y);
            current_ = p;
        }
    }

    void PathDraw(uint32_t type) {
        std::vector<POINT> pts;
        std::vector<int> counts;
        for (const Figure& f : path_) {
            // A single point encloses no area and has no edge.
            if (f.points.size() < 2)
                continue;
            pts.insert(pts.end(), f.points.begin(), f.points.end());
            counts.push_back(int(f.points.size()));
        }
        Realize();
        if (!counts.empty() && (type == emr::kFillPath || type == emr::kStrokeAndFillPath)) {
            // The fill is done without an outline because PolyPolygon would also draw the closing
            // edge of open figures. The outline is drawn separately below, and the DC's pen is put
            // back in between.
            HGDIOBJ pen = SelectObject(hdc_, GetStockObject(NULL_PEN));
            PolyPolygon(hdc_, pts.data(), counts.data(), int(counts.size()));
            SelectObject(hdc_, pen);
        }
        if (type == emr::kStrokeAndFillPath || type == emr::kStrokePath) {
            for (const Figure& f : path_) {
                std::vector<POINT> line = f.points;
                // Polyline does not join the ends, so a closed figure repeats its first point.
                if (f.closed && line.size() > 1)
                    line.push_back(line.front());
                if (line.size() > 1)
                    Polyline(hdc_, line.data(), int(line.size()));
            }
        }
        // Drawing uses the path up; a second fill or stroke would find it empty.
        path_.clear();
        inPath_ = false;
    }

    void ClipPathRecord(int mode) {
        std::vector<POINT> pts;
        std::vector<int> counts;
        for (const Figure& f : path_) {
            if (f.points.size() < 2)
                continue;
            std::vector<POINT> dev = f.points;
            // Clip regions are in device units while path points are in the target's logical
            // units, so a copy is converted.
            LPtoDP(hdc_, dev.data(), int(dev.size()));
            pts.insert(pts.end(), dev.begin(), dev.end());
            counts.push_back(int(dev.size()));
        }
        // A path without area gives an empty region instead of being skipped, so copying it clips
        // everything away.
        HRGN rgn = counts.empty() ? CreateRectRgn(0, 0, 0, 0)
                                  : CreatePolyPolygonRgn(pts.data(), counts.data(), int(counts.size()),
                                                         GetPolyFillMode(hdc_));
        ExtSelectClipRgn(hdc_, rgn, mode);
        // ExtSelectClipRgn works on a copy of the region, so this one is still ours to delete.
        DeleteObject(rgn);
        KeepInsideBase();
        path_.clear();
        inPath_ = false;
    }

    // Metafile clipping may replace or widen the clip region. Intersecting with the region the DC
    // had on entry keeps the picture out of areas the caller had excluded. Both are in device
    // units.
    void KeepInsideBase() {
        if (baseClip_)
            ExtSelectClipRgn(hdc_, baseClip_, RGN_AND);
    }

    // RGNDATA at `at`: rectangles mapped by `a` into a region of the
    // target's logical units, or of its device units.
    HRGN ReadRegion(const Reader& r, size_t at, size_t bytes, const Affine& a, bool device) {
        Reader rgn = r.Sub(at, bytes);
        uint32_t count = rgn.U32(8);
        // The rectangle count is limited by what fits after a 32-byte header, dividing so that
        // nothing wraps. The header size is stored in the data and may be larger.
        if (rgn.Size() < 32 || rgn.U32(0) < 32 || count > (rgn.Size() - 32) / 16)
            return nullptr;
        HRGN out = CreateRectRgn(0, 0, 0, 0);
        size_t base = rgn.U32(0);
        for (uint32_t i = 0; i < count; ++i) {
            size_t o = base + 16 * size_t(i);
            // A longer header can push rectangles past the end; the ones read so far are kept.
            if (!rgn.Has(o, 16))
                break;
            POINT c[2] = {Map(a, rgn.I32(o), rgn.I32(o + 4)), Map(a, rgn.I32(o + 8), rgn.I32(o + 12))};
            if (device)
                LPtoDP(hdc_, c, 2);
            // Mirroring can swap the corners, so the edges are sorted before the rectangle is
            // joined to the result. The caller owns and deletes that result.
            HRGN piece = CreateRectRgn(std::min(c[0].x, c[1].x), std::min(c[0].y, c[1].y),
                                       std::max(c[0].x, c[1].x), std::max(c[0].y, c[1].y));
            CombineRgn(out, out, piece, RGN_OR);
            DeleteObject(piece);
        }
        return out;
    }

    void ClipRegionRecord(const Reader& r) {
        uint32_t bytes = r.U32(8);
        int mode = r.I32(12);
        if (bytes == 0) {
            // No region data with RGN_COPY means "no clipping", which here goes back to the
            // caller's clip region. With other modes an empty record changes nothing.
            if (mode == RGN_COPY) {
                SelectClipRgn(hdc_, nullptr);
                KeepInsideBase();
            }
            return;
        }
        // Recorded clip regions are in reference pixels, so the world transform and map mode are
        // skipped and only the frame mapping applies.
        HRGN rgn = ReadRegion(r, 16, bytes, frame_, true);
        if (!rgn)
            return;
        ExtSelectClipRgn(hdc_, rgn, mode);
        DeleteObject(rgn);
        KeepInsideBase();
    }

    void RegionRecord(uint32_t type, const Reader& r) {
        uint32_t bytes = r.U32(24);
        // Where the region data starts depends on what comes before it: fill has a brush index at
        // 28, frame has that and two sizes at 32 and 36, and the other two have neither.
        size_t at = type == emr::kFillRgn ? 32 : type == emr::kFrameRgn ? 40 : 28;
        HRGN rgn = ReadRegion(r, at, bytes, Full(), false);
        if (!rgn)
            return;
        if (type == emr::kFillRgn || type == emr::kFrameRgn) {
            // A missing brush skips the drawing, but the region is still deleted at the end.
            if (HBRUSH brush = BrushAt(r.U32(28))) {
                if (type == emr::kFillRgn)
                    FillRgn(hdc_, rgn, brush);
                else
                    FrameRgn(hdc_, rgn, brush, Round(r.I32(32) * ScaleX(Full())),
                             Round(r.I32(36) * ScaleY(Full())));
            }
        } else if (type == emr::kInvertRgn) {
            InvertRgn(hdc_, rgn);
        } else {
            PaintRgn(hdc_, rgn);
        }
        DeleteObject(rgn);
    }

    // The DIB a record points at, checked against the record.
    struct Dib : AlignedDib {
        // Taken from the header. Positive means bottom-up rows, which decides how BlitRecord
        // counts its source rows.
        int height = 0;
    };
    // Checks that both ranges lie in the record and that the header can be read, then copies them
    // into aligned storage. `dib` is filled only on success.
    static bool RecordDib(const Reader& r, size_t offInfo, size_t infoBytes, size_t offBits, size_t bitsBytes,
                          UINT usage, Dib& dib) {
        size_t headerBytes = 0, imageBytes = 0;
        if (infoBytes == 0 || !r.Has(offInfo, infoBytes) || !r.Has(offBits, bitsBytes) ||
            !DibLayout(r.Data() + offInfo, infoBytes, usage, headerBytes, imageBytes))
            return false;
        dib.Set(r.Data() + offInfo, infoBytes, r.Data() + offBits, bitsBytes);
        Reader head(r.Data() + offInfo, infoBytes);
        // The 12-byte header keeps a 16-bit height at offset 6; the longer ones keep a signed
        // 32-bit height at 8, negative for top-down rows.
        dib.height = head.U32(0) == 12 ? head.U16(6) : head.I32(8);
        return true;
    }

    // Rounds both corners instead of the size, so neighbours meet: at scale 1.5, the cells 0 to 1
    // and 1 to 2 become 0 to 2 and 2 to 3. Edges are not sorted, so mirroring shows as a negative
    // extent. The sums are made in double to avoid int overflow.
    RECT DestRect(int x, int y, int w, int h) const {
        Affine a = Full();
        POINT p0 = Map(a, x, y), p1 = Map(a, double(x) + w, double(y) + h);
        return RECT{p0.x, p0.y, p1.x, p1.y};
    }

    void BlitRecord(bool stretch, const Reader& r) {
        RECT d = DestRect(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
        DWORD rop = r.U32(40);
        int xSrc = r.I32(44), ySrc = r.I32(48);
        UINT usage = r.U32(80);
        Dib dib;
        // Without a bitmap, or with a raster operation that does not read one, the record only
        // combines the brush with the destination.
        if (r.U32(88) == 0 || !UsesSourceRop(rop)) {
            PatBlt(hdc_, d.left, d.top, Extent32(d.left, d.right), Extent32(d.top, d.bottom), rop);
            return;
        }
        if (!RecordDib(r, r.U32(84), r.U32(88), r.U32(92), r.U32(96), usage, dib))
            return;
        // A plain transfer has no source size of its own and uses the recorded destination size.
        // For a bottom-up DIB of height 100, ySrc = 10 and h = 20 become row 100 - 10 - 20 = 70.
        int w = stretch ? r.I32(100) : r.I32(32), h = stretch ? r.I32(104) : r.I32(36);
        // Block-transfer sources count rows from the top; DIB calls count a
        // bottom-up DIB's rows from its bottom.
        int ySrcDib = dib.height > 0
                          ? int(std::clamp<int64_t>(int64_t(dib.height) - ySrc - h, INT32_MIN, INT32_MAX))
                          : ySrc;
        StretchDIBits(hdc_, d.left, d.top, Extent32(d.left, d.right), Extent32(d.top, d.bottom), xSrc,
                      ySrcDib, w, h, dib.bits, dib.bitsBytes, reinterpret_cast<const BITMAPINFO*>(dib.info),
                      dib.infoBytes, usage, rop);
    }

    void DibRecord(bool toDevice, const Reader& r) {
        int x = r.I32(24), y = r.I32(28), xSrc = r.I32(32), ySrc = r.I32(36), w = r.I32(40), h = r.I32(44);
        UINT usage = r.U32(64);
        Dib dib;
        if (toDevice) {
            if (!RecordDib(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), usage, dib))
                return;
            // This call copies pixels one to one, so only the position is mapped and the size is
            // passed on unscaled; negative sizes become 0.
            POINT p = Map(x, y);
            SetDIBitsToDevice(hdc_, p.x, p.y, DWORD(std::max(w, 0)), DWORD(std::max(h, 0)), xSrc, ySrc,
                              r.U32(68), r.U32(72), dib.bits, dib.bitsBytes,
                              reinterpret_cast<const BITMAPINFO*>(dib.info), dib.infoBytes, usage);
            return;
        }
        DWORD rop = r.U32(68);
        RECT d = DestRect(x, y, r.I32(72), r.I32(76));
        // Tested before the bitmap is read, so a record whose operation needs no source works
        // without a valid one.
        if (!UsesSourceRop(rop)) {
            PatBlt(hdc_, d.left, d.top, Extent32(d.left, d.right), Extent32(d.top, d.bottom), rop);
            return;
        }
        if (!RecordDib(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), usage, dib))
            return;
        StretchDIBits(hdc_, d.left, d.top, Extent32(d.left, d.right), Extent32(d.top, d.bottom), xSrc, ySrc,
                      w, h, dib.bits, dib.bitsBytes, reinterpret_cast<const BITMAPINFO*>(dib.info),
                      dib.infoBytes, usage, rop);
    }

    void CreatePenRecord(const Reader& r) {
        Entry e;
        e.kind = Entry::Pen;
        // The width is the first half of a point at 16; the second half is not read, and the
        // colour follows at 24. Negative widths become 0.
        e.pen = PenData{false, 0, false, r.U32(12), std::max(0, r.I32(16)), r.U32(24) & 0x00FFFFFF, {}};
        Put(r.U32(8), std::move(e));
    }

    void ExtCreatePenRecord(const Reader& r) {
        Entry e;
        e.kind = Entry::Pen;
        uint32_t n = r.U32(48);
        e.pen = PenData{
            false, 0, true, r.U32(28), int(std::min<uint32_t>(r.U32(32), INT32_MAX)), r.U32(40) & 0x00FFFFFF,
            {}};
        // A dash list that is too long or does not fit in the record is left out; the pen is still
        // stored.
        if (n <= 16 && r.Has(52, size_t(n) * 4))
            for (uint32_t i = 0; i < n; ++i)
                e.pen.dashes.push_back(r.U32(52 + 4 * size_t(i)));
        Put(r.U32(8), std::move(e));
    }

    void PatternBrushRecord(bool mono, const Reader& r) {
        UINT usage = r.U32(12);
        Dib dib;
        if (!RecordDib(r, r.U32(16), r.U32(20), r.U32(24), r.U32(28), usage, dib))
            return;
        Entry e;
        e.kind = Entry::Brush;
        Reader head(dib.info, dib.infoBytes);
        // One-bit bitmaps with a full header become brushes in the DC's text and background
        // colours. Other bitmaps, and the second record type, use the colours in the bitmap
        // itself.
        if (mono && head.U32(0) >= 40 && head.U16(14) == 1) {
            e.object = MonoPatternBrush(head.I32(4), head.I32(8), dib.bits, dib.bitsBytes);
        } else {
            // Header and bits are one block already.
            e.object = CreateDIBPatternBrushPt(dib.info, dib.infoBytes + dib.bitsBytes, usage);
        }
        Put(r.U32(8), std::move(e));
    }

    void FontRecord(const Reader& r) {
        // Twenty bytes of sizes, eight single-byte fields and 32 UTF-16 units for the name make
        // 92. The raw copy below relies on this check.
        if (!r.Has(12, 92))
            return;
        Entry e;
        e.kind = Entry::Font;
        LOGFONT& lf = e.font.font;
        e.font.stock = false;
        lf.lfHeight = r.I32(12);
        lf.lfWidth = r.I32(16);
        lf.lfEscapement = r.I32(20);
        lf.lfOrientation = r.I32(24);
        lf.lfWeight = r.I32(28);
        // Copies the eight single-byte fields from lfItalic on in one go, which needs them to lie
        // next to each other in LOGFONT in the recorded order.
        std::memcpy(&lf.lfItalic, r.Data() + 32, 8);
        std::u16string face;
        // The name may fill its 32 units without a terminator, so the loop stops at either limit.
        for (size_t i = 0; i < 32 && r.U16(40 + 2 * i); ++i)
            face += char16_t(r.U16(40 + 2 * i));
        CopyFaceName(lf.lfFaceName, FromUtf16(face).c_str());
        Put(r.U32(8), std::move(e));
    }

    void PaletteRecord(const Reader& r) {
        size_t count = r.U16(14);
        if (count == 0 || !r.Has(16, count * 4))
            return;
        // Four bytes of version and count, then four per colour: the same layout as LOGPALETTE, so
        // the record is copied as it stands. A count of 3 needs 16 bytes.
        std::vector<uint8_t> buffer(4 + count * 4);
        std::memcpy(buffer.data(), r.Data() + 12, buffer.size());
        Entry e;
        e.kind = Entry::Palette;
        e.object = CreatePalette(reinterpret_cast<const LOGPALETTE*>(buffer.data()));
        Put(r.U32(8), std::move(e));
    }

    void PaletteEntriesRecord(const Reader& r) {
        Entry* e = EntryAt(r.U32(8));
        uint32_t start = r.U32(12), count = r.U32(16);
        // The limit matches the one for resizing, and the entries must lie in the record before
        // they are copied.
        if (!e || e->kind != Entry::Palette || count > 1024 || !r.Has(20, size_t(count) * 4))
            return;
        std::vector<PALETTEENTRY> entries(count);
        if (count)
            std::memcpy(entries.data(), r.Data() + 20, size_t(count) * 4);
        SetPaletteEntries(static_cast<HPALETTE>(e->object), start, count, entries.data());
    }

    // EMRTEXT at `at`: the reference point, the string and its advances.
    void TextRecord(bool wide, const Reader& r, size_t at) {
        // These fields are found relative to `at`, but the two offsets they hold count from the
        // start of the record.
        uint32_t chars = r.U32(at + 8), offString = r.U32(at + 12), options = r.U32(at + 16),
                 offDx = r.U32(at + 36);
        size_t unit = wide ? 2 : 1;
        if (chars > r.Size() || !r.Has(offString, size_t(chars) * unit))
            return;
        std::vector<CharSpan> spans;
        std::string text;
        if (wide) {
            std::u16string units(chars, u'\0');
            for (uint32_t i = 0; i < chars; ++i)
                units[i] = char16_t(r.U16(offString + 2 * size_t(i)));
            text = FromUtf16(units, &spans);
        } else {
            LOGFONT lf{};
            GetObject(GetCurrentObject(hdc_, OBJ_FONT), sizeof lf, &lf);
            text = FromCodePage(std::string_view(reinterpret_cast<const char*>(r.Data() + offString), chars),
                                CodePageOfCharset(lf.lfCharSet), &spans);
        }
        Affine a = Full();
        std::vector<int> dx;
        if (offDx && chars && r.Has(offDx, size_t(chars) * 4)) {
            // Positions are scaled as a whole so rounding does not drift.
            std::vector<int> scaled(chars);
            // Advances 3, 3, 3 at scale 0.5 end at 1.5, 3 and 4.5, rounded to 2, 3 and 5, so the
            // steps are 2, 1, 2. Rounding each step alone would give 2, 2, 2 and a line one unit
            // too long.
            double sum = 0, sx = ScaleX(a);
            LONG before = 0;
            for (uint32_t i = 0; i < chars; ++i) {
                sum += r.I32(offDx + 4 * size_t(i));
                LONG pos = Round(sum * sx);
                scaled[i] = Extent32(before, pos);
                before = pos;
            }
            // The advances were given per recorded character, but ExtTextOut gets UTF-8 bytes
            // here; the spans carry each advance to the right byte.
            dx = CarryAdvances(spans, scaled.data(), text.size());
        }
        RECT rc{};
        // The rectangle matters only for filling or clipping. Those two options are also the only
        // ones passed on.
        bool withRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
        if (withRect)
            rc = MapBox(r.I32(at + 20), r.I32(at + 24), r.I32(at + 28), r.I32(at + 32));
        POINT p = Map(a, r.I32(at), r.I32(at + 4));
        Realize();
        ExtTextOut(hdc_, p.x, p.y, options & (ETO_OPAQUE | ETO_CLIPPED), withRect ? &rc : nullptr,
                   text.data(), UINT(text.size()), dx.empty() ? nullptr : dx.data());
    }

    void PolyTextRecord(bool wide, const Reader& r) {
        uint32_t strings = r.U32(36);
        // Each string has a 40-byte block, so a count the record cannot hold is refused before the
        // loop.
        if (strings > r.Size() / 40)
            return;
        for (uint32_t i = 0; i < strings; ++i)
            TextRecord(wide, r, 40 + 40 * size_t(i));
    }

    HDC hdc_;
    RECT rect_;
    MetaFilePlayStats& stats_;
    // From reference pixels to the target's logical units; set once from the header.
    Affine frame_;
    double devX_ = 1, devY_ = 1, umX_ = 1, umY_ = 1;
    PlayState state_;
    // Grows and shrinks together with the saves this metafile makes on the DC.
    std::vector<PlayState> stack_;
    std::vector<Entry> entries_;
    // Objects to delete at the end, whether or not a table slot still names them.
    std::vector<HGDIOBJ> made_;
    std::vector<Figure> path_;
    bool inPath_ = false;
    // In the target's logical units. It is tracked here because paths and flattened curves need it
    // when the DC's own position is not being moved.
    POINT current_{0, 0};
    HRGN baseClip_ = nullptr;
};

} // namespace

// The header must pass ValidEmf first, since the player takes its sizes as given. False can also
// mean that a record broke off midway; what was drawn before it stays.
bool PlayEmfBytes(HDC hdc, const uint8_t* data, size_t size, const RECT& rect, MetaFilePlayStats& stats) {
    if (!ValidEmf(data, size))
        return false;
    EmfPlayer player(hdc, rect, stats);
    return player.Play(data, size);
}

} // namespace plat::gdi::meta
