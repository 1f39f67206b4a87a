// WMF playback: each record becomes the drawing call it stands for on the
// target DC, in the DC's own mapping (the records' map mode and extents act
// on it). Objects live in a slot table for the play; the DC's state is
// restored and every object deleted at the end.
#include "MetafileInternal.h"

#include <algorithm>

namespace plat::gdi::meta {

// Accepts data exactly when WinMetafileLength finds a length for it. When the size in the header
// is believable, that test reads the header alone, so a damaged record further on still passes
// here and ends the play when Records reaches it.
bool ValidWmf(const uint8_t* data, size_t size) {
    return WinMetafileLength(data, size) != 0;
}

namespace {

// One entry of the object table that records address by index. A free entry has used false; a
// placeholder has used true and a null object, so used, not object, decides whether an index is
// taken.
struct Slot {
    HGDIOBJ object = nullptr;
    bool region = false;
    bool used = false; // placeholders keep the numbering
};

// Plays single records against a DC and holds what must last between them: the slots, the depth of
// saves and the objects still to be deleted. Play drives it through a whole file. EnumWmfBytes
// lends it to PlayWmfRecord, which copies the slots from and to a handle table around each record.
class WmfPlayer {
public:
    // A player that does not own its objects leaves them to the table it
    // was lent.
    WmfPlayer(HDC hdc, MetaFilePlayStats& stats, bool owns = true) : hdc_(hdc), stats_(stats), owns_(owns) {}

    // The DC must be restored before this runs, because a pen, brush or font cannot be deleted
    // while it is selected. Play and EnumWmfBytes both call RestoreDC before their player goes out
    // of scope.
    ~WmfPlayer() {
        if (!owns_)
            return;
        for (Slot& s : slots_)
            if (s.object)
                DeleteObject(s.object);
        for (HGDIOBJ o : pending_)
            DeleteObject(o);
    }
    // A copy would delete the same handles a second time.
    WmfPlayer(const WmfPlayer&) = delete;
    WmfPlayer& operator=(const WmfPlayer&) = delete;

    bool Play(const uint8_t* data, size_t size) {
        Reader file(data, size);
        size_t end = WinMetafileLength(data, size);
        // The header word at 10 sets the size of the object table. It stays fixed for the whole
        // play; Add never grows it.
        slots_.resize(file.U16(10));
        // Going back to this level at the end also drops any saves the records left open.
        int level = SaveDC(hdc_);
        bool ok = Records(file, end, [&](uint16_t function, const Reader& p, size_t) {
            PlayRecord(function, p);
            return true;
        });
        RestoreDC(hdc_, level);
        return ok;
    }

    // Calls visit(function, parameters, offset) for each record before the
    // end record while it answers true; false when a record does not fit or
    // the visit stopped.
    template <class Visit> static bool Records(const Reader& file, size_t end, Visit&& visit) {
        // Records follow the 18-byte header. Each has a 32-bit size in words that counts the whole
        // record, a 16-bit function, then the parameters: a size of 5 means 10 bytes, 4 of them
        // parameters. Arriving exactly at the end without an end record also counts as success.
        for (size_t at = 18; at < end;) {
            if (!file.Has(at, 6))
                return false;
            // Widened before doubling: 0x80000000 words would wrap to 0 in 32 bits.
            uint64_t bytes = uint64_t(file.U32(at)) * 2;
            uint16_t function = file.U16(at + 4);
            // Fewer than 6 bytes cannot hold the size and function, and a size of 0 would keep the
            // loop at the same place forever. Subtracting from end avoids an overflow that adding
            // to at could cause.
            if (bytes < 6 || bytes > end - at)
                return false;
            if (function == wmr::kEof)
                return true;
            if (!visit(function, file.Sub(at + 6, size_t(bytes - 6)), at))
                return false;
            at += size_t(bytes);
        }
        return true;
    }

    // Counts by recognition, not by result: a known record that was too short, or whose GDI call
    // failed, still adds to played.
    void PlayRecord(uint16_t function, const Reader& p) {
        if (Dispatch(function, p))
            ++stats_.played;
        else
            ++stats_.skipped;
    }

    HDC Dc() const { return hdc_; }
    void SetDc(HDC hdc) { hdc_ = hdc; }
    // Comes before SyncFrom and SyncTo, which walk as many table entries as there are slots.
    void SetSlots(size_t n) { slots_.resize(n); }

    // The slots from a handle table of as many entries, where a caller may
    // have put or taken objects itself, and back.
    void SyncFrom(const HGDIOBJ* table) {
        // Rebuilds only entries whose handle changed. A placeholder is null in the table too, so
        // it compares equal and stays used; rebuilding it would free its number for the next
        // object. A handle the caller put in gets its region flag from its type, and one set to
        // null frees the slot.
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].object != table[i])
                slots_[i] =
                    Slot{table[i], table[i] && GetObjectType(table[i]) == OBJ_REGION, table[i] != nullptr};
    }
    void SyncTo(HGDIOBJ* table) const {
        for (size_t i = 0; i < slots_.size(); ++i)
            table[i] = slots_[i].object;
    }

private:
    // Coordinates come as signed 16-bit words.
    int W(const Reader& p, size_t at) const { return p.I16(at); }
    // Drops the top byte, which in a COLORREF marks palette-relative colours: 0x02112233 becomes
    // plain 0x00112233.
    COLORREF Color(const Reader& p, size_t at) const { return p.U32(at) & 0x00FFFFFF; }

    // Known records answer true (a short one is dropped), unknown false.
    bool Dispatch(uint16_t function, const Reader& p) {
        // The coordinate records handled inline hold their arguments in reverse, last one first,
        // so y lies before x. A rectangle has bottom at 0, right at 2, top at 4 and left at 6.
        switch (function) {
        case wmr::kSaveDc:
            // Counted so that Restore can tell the metafile's saves from those made before it.
            ++depth_;
            SaveDC(hdc_);
            return true;
        case wmr::kRestoreDc:
            Restore(W(p, 0));
            return true;
        case wmr::kSetBkMode:
            SetBkMode(hdc_, W(p, 0));
            return true;
        case wmr::kSetMapMode:
            SetMapMode(hdc_, W(p, 0));
            return true;
        case wmr::kSetRop2:
            SetROP2(hdc_, W(p, 0));
            return true;
        case wmr::kSetPolyFillMode:
            SetPolyFillMode(hdc_, W(p, 0));
            return true;
        case wmr::kSetStretchBltMode:
            SetStretchBltMode(hdc_, W(p, 0));
            return true;
        case wmr::kSetTextAlign:
            SetTextAlign(hdc_, p.U16(0));
            return true;
        case wmr::kSetRelAbs: // relative/absolute mode, mapper flags, character extra: no effect here
        case wmr::kSetMapperFlags:
        case wmr::kSetTextCharExtra:
        case wmr::kEscape: // escapes
            return true;
        case wmr::kSetBkColor:
            SetBkColor(hdc_, Color(p, 0));
            return true;
        case wmr::kSetTextColor:
            SetTextColor(hdc_, Color(p, 0));
            return true;
        case wmr::kSetWindowOrg:
            SetWindowOrgEx(hdc_, W(p, 2), W(p, 0), nullptr);
            return true;
        case wmr::kSetWindowExt:
            SetWindowExtEx(hdc_, W(p, 2), W(p, 0), nullptr);
            return true;
        case wmr::kSetViewportOrg:
            SetViewportOrgEx(hdc_, W(p, 2), W(p, 0), nullptr);
            return true;
        case wmr::kSetViewportExt:
            SetViewportExtEx(hdc_, W(p, 2), W(p, 0), nullptr);
            return true;
        case wmr::kOffsetWindowOrg:
            OffsetWindowOrgEx(hdc_, W(p, 2), W(p, 0), nullptr);
            return true;
        case wmr::kOffsetViewportOrg:
            OffsetViewportOrgEx(hdc_, W(p, 2), W(p, 0), nullptr);
            return true;
        case wmr::kScaleWindowExt:
            ScaleWindowExtEx(hdc_, W(p, 6), W(p, 4), W(p, 2), W(p, 0), nullptr);
            return true;
        case wmr::kScaleViewportExt:
            ScaleViewportExtEx(hdc_, W(p, 6), W(p, 4), W(p, 2), W(p, 0), nullptr);
            return true;
        case wmr::kMoveTo:
            MoveToEx(hdc_, W(p, 2), W(p, 0), nullptr);
            return true;
        case wmr::kLineTo:
            LineTo(hdc_, W(p, 2), W(p, 0));
            return true;
        case wmr::kIntersectClipRect:
            IntersectClipRect(hdc_, W(p, 6), W(p, 4), W(p, 2), W(p, 0));
            return true;
        case wmr::kExcludeClipRect:
            ExcludeClipRect(hdc_, W(p, 6), W(p, 4), W(p, 2), W(p, 0));
            return true;
        case wmr::kOffsetClipRgn:
            OffsetClipRgn(hdc_, W(p, 2), W(p, 0));
            return true;
        case wmr::kSetPixel:
            SetPixel(hdc_, W(p, 6), W(p, 4), Color(p, 0));
            return true;
        case wmr::kRectangle:
            Rectangle(hdc_, W(p, 6), W(p, 4), W(p, 2), W(p, 0));
            return true;
        case wmr::kEllipse:
            Ellipse(hdc_, W(p, 6), W(p, 4), W(p, 2), W(p, 0));
            return true;
        case wmr::kRoundRect:
            RoundRect(hdc_, W(p, 10), W(p, 8), W(p, 6), W(p, 4), W(p, 2), W(p, 0));
            return true;
        case wmr::kArc:
        case wmr::kPie:
        case wmr::kChord:
            ArcRecord(function, p);
            return true;
        case wmr::kPolyline:
        case wmr::kPolygon:
            PolyRecord(function == wmr::kPolygon, p);
            return true;
        case wmr::kPolyPolygon:
            PolyPolygonRecord(p);
            return true;
        case wmr::kTextOut:
            TextOutRecord(p);
            return true;
        case wmr::kExtTextOut:
            ExtTextOutRecord(p);
            return true;
        case wmr::kPatBlt:
            PatBlt(hdc_, W(p, 10), W(p, 8), W(p, 6), W(p, 4), p.U32(0));
            return true;
        case wmr::kDibBitBlt:
        case wmr::kDibStretchBlt:
        case wmr::kStretchDib:
        case wmr::kSetDibToDev:
            DibRecord(function, p);
            return true;
        case wmr::kCreatePenIndirect:
            // The pen width is stored as a point. Its x at 2 is the width and its y at 4 is passed
            // over, which puts the colour at 6.
            Add(CreatePen(W(p, 0), W(p, 2), Color(p, 6)));
            return true;
        case wmr::kCreateBrushIndirect:
            BrushRecord(p);
            return true;
        case wmr::kCreateFontIndirect:
            FontRecord(p);
            return true;
        case wmr::kDibCreatePatternBrush:
            PatternBrushRecord(p);
            return true;
        case wmr::kCreatePalette:
            PaletteRecord(p);
            return true;
        case wmr::kCreateRegion:
            RegionRecord(p);
            return true;
        case wmr::kCreatePatternBrush: // objects without a meaning here keep their slot
        case wmr::kCreateBitmapIndirect:
        case wmr::kCreateBitmap:
            // Without this entry the next object created would take the number, and later selects
            // and deletes would reach the wrong object. SelectSlot passes over the null.
            Add(nullptr);
            return true;
        case wmr::kSelectObject:
        case wmr::kSelectPalette:
            SelectSlot(p.U16(0));
            return true;
        case wmr::kRealizePalette:
            RealizePalette(hdc_);
            return true;
        case wmr::kSetPalEntries:
            PaletteEntriesRecord(p);
            return true;
        case wmr::kResizePalette:
            // The record names no slot; it acts on the palette currently selected into the DC.
            ResizePalette(static_cast<HPALETTE>(GetCurrentObject(hdc_, OBJ_PAL)), p.U16(0));
            return true;
        case wmr::kDeleteObject:
            DeleteSlot(p.U16(0));
            return true;
        case wmr::kSelectClipRegion: {
            Slot* s = At(p.U16(0));
            // An index that is free or holds something other than a region gives null, which
            // removes the clip region instead of leaving it as it was.
            SelectClipRgn(hdc_, s && s->region ? static_cast<HRGN>(s->object) : nullptr);
            return true;
        }
        case wmr::kFillRegion:
        case wmr::kFrameRegion:
        case wmr::kInvertRegion:
        case wmr::kPaintRegion:
            RegionDrawRecord(function, p);
            return true;
        default:
            return false;
        }
    }

    // A negative n counts back from the current state; a positive n names a save by number, 1
    // being the metafile's first. With depth_ at 3, n = -1 undoes one level, n = 3 also one, and n
    // = 1 all three (3 - 1 + 1).
    void Restore(int n) {
        // Only the saves made by this metafile can be undone.
        int levels = n < 0 ? -n : depth_ - n + 1;
        // With depth_ at 1, n = -2 asks for 2 levels and n = 2 for 0, and both are ignored. Going
        // too far would pop the save that Play or EnumWmfBytes returns to at the end.
        if (n == 0 || levels < 1 || levels > depth_)
            return;
        depth_ -= levels;
        // The relative form is needed because the DC's own level numbers include saves made before
        // the metafile began.
        RestoreDC(hdc_, -levels);
    }

    // Null for a free or out-of-range index. A placeholder does come back, with a null object, so
    // callers must test that as well.
    Slot* At(size_t slot) { return slot < slots_.size() && slots_[slot].used ? &slots_[slot] : nullptr; }

    // Takes over the handle and puts it in the lowest free slot, which is the numbering the
    // records rely on: with 0, 1 and 2 taken and 1 deleted, the next object becomes 1. A null from
    // a failed creation takes a slot too, so later numbers still match.
    void Add(HGDIOBJ object, bool region = false) {
        auto it = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.used; });
        if (it == slots_.end()) {
            // A table too small for the records: the object is dropped.
            if (object)
                DeleteObject(object);
            return;
        }
        *it = Slot{object, region, true};
    }

    // Each kind needs its own call: a region becomes the clip, and palettes are not accepted by
    // SelectObject. Selecting a free slot or a placeholder leaves the DC unchanged.
    void SelectSlot(size_t slot) {
        Slot* s = At(slot);
        if (!s || !s->object)
            return;
        if (s->region)
            SelectClipRgn(hdc_, static_cast<HRGN>(s->object));
        else if (GetObjectType(s->object) == OBJ_PAL)
            SelectPalette(hdc_, static_cast<HPALETTE>(s->object), FALSE);
        else
            SelectObject(hdc_, s->object);
    }

    // The slot is free afterwards even if the object could not be deleted, so the next Add may
    // reuse the number while the old handle waits in pending_.
    void DeleteSlot(size_t slot) {
        Slot* s = At(slot);
        if (!s)
            return;
        // An object still selected goes when the play ends.
        if (s->object && !DeleteObject(s->object))
            pending_.push_back(s->object);
        *s = Slot{};
    }

    // The three shapes share one layout: end point at 0, start point at 4, then the bounding box
    // from 8 with bottom, right, top and left.
    void ArcRecord(uint16_t function, const Reader& p) {
        int l = W(p, 14), t = W(p, 12), r = W(p, 10), b = W(p, 8);
        int xs = W(p, 6), ys = W(p, 4), xe = W(p, 2), ye = W(p, 0);
        if (function == wmr::kArc)
            Arc(hdc_, l, t, r, b, xs, ys, xe, ye);
        else if (function == wmr::kPie)
            Pie(hdc_, l, t, r, b, xs, ys, xe, ye);
        else
            Chord(hdc_, l, t, r, b, xs, ys, xe, ye);
    }

    // All or nothing: the length is checked before the vector is sized, so a large count in a
    // short record allocates nothing. Points are stored x first, 4 bytes each, unlike the reversed
    // coordinate records.
    bool ReadPoints(const Reader& p, size_t at, size_t count, std::vector<POINT>& out) const {
        if (!p.Has(at, count * 4))
            return false;
        out.resize(count);
        for (size_t i = 0; i < count; ++i)
            out[i] = POINT{W(p, at + 4 * i), W(p, at + 4 * i + 2)};
        return true;
    }

    void PolyRecord(bool polygon, const Reader& p) {
        // Read as signed, so a count above 32767 turns negative and the record is dropped.
        int count = W(p, 0);
        std::vector<POINT> pts;
        if (count < 1 || !ReadPoints(p, 2, size_t(count), pts))
            return;
        if (polygon)
            Polygon(hdc_, pts.data(), count);
        else
            Polyline(hdc_, pts.data(), count);
    }

    // All the counts stand first and the points of all polygons follow in one run. Counts of 3 and
    // 4 give a total of 7, with the points starting at 2 + 2 * 2 = 6 and taking 28 bytes.
    void PolyPolygonRecord(const Reader& p) {
        int n = W(p, 0);
        if (n < 1 || !p.Has(2, size_t(n) * 2))
            return;
        std::vector<int> counts(static_cast<size_t>(n));
        size_t total = 0;
        for (int i = 0; i < n; ++i) {
            counts[size_t(i)] = W(p, 2 + 2 * size_t(i));
            // A negative count would become a huge value once converted to size_t and spoil the
            // total.
            if (counts[size_t(i)] < 0)
                return;
            total += size_t(counts[size_t(i)]);
        }
        std::vector<POINT> pts;
        if (!ReadPoints(p, 2 + 2 * size_t(n), total, pts))
            return;
        PolyPolygon(hdc_, pts.data(), counts.data(), n);
    }

    // Text records do not name their encoding; it follows from the font selected at that moment,
    // so a font must be selected before the text that depends on it. Falls back to 0,
    // ANSI_CHARSET, when the font cannot be read.
    int Charset() const {
        LOGFONT lf{};
        if (GetObject(GetCurrentObject(hdc_, OBJ_FONT), sizeof lf, &lf) != sizeof lf)
            return 0;
        return lf.lfCharSet;
    }

    void TextOutRecord(const Reader& p) {
        int count = W(p, 0);
        // The string is padded to an even length: 5 characters take 6 bytes, which puts y at 8 and
        // x at 10.
        size_t padded = (size_t(std::max(count, 0)) + 1) & ~size_t(1);
        if (count < 0 || !p.Has(2, padded + 4))
            return;
        std::string text =
            FromCodePage(std::string_view(reinterpret_cast<const char*>(p.Data() + 2), size_t(count)),
                         CodePageOfCharset(Charset()));
        TextOut(hdc_, W(p, 2 + padded + 2), W(p, 2 + padded), text.data(), int(text.size()));
    }

    void ExtTextOutRecord(const Reader& p) {
        int y = W(p, 0), x = W(p, 2), count = W(p, 4);
        UINT options = p.U16(6);
        bool withRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
        // The rectangle is stored only when one of the two options is set. Its 8 bytes then push
        // the text from 8 to 16.
        size_t at = withRect ? 16 : 8;
        if (count < 0 || !p.Has(at, size_t(count)))
            return;
        RECT rect{};
        if (withRect)
            rect = RECT{W(p, 8), W(p, 10), W(p, 12), W(p, 14)};
        std::vector<CharSpan> spans;
        std::string text =
            FromCodePage(std::string_view(reinterpret_cast<const char*>(p.Data() + at), size_t(count)),
                         CodePageOfCharset(Charset()), &spans);
        // The advances start at the next even offset: 3 characters at 8 put them at 12, where they
        // need 6 bytes. If they do not fit, the text is drawn with the font's own spacing.
        size_t dxAt = at + ((size_t(count) + 1) & ~size_t(1));
        std::vector<int> dx;
        if (count > 0 && p.Has(dxAt, size_t(count) * 2)) {
            std::vector<int> raw(static_cast<size_t>(count));
            for (size_t i = 0; i < raw.size(); ++i)
                raw[i] = W(p, dxAt + 2 * i);
            // The record has one advance for each original byte, while ExtTextOut needs them to
            // match the converted text, whose length can differ; spans ties the two together.
            dx = CarryAdvances(spans, raw.data(), text.size());
        }
        ExtTextOut(hdc_, x, y, options, withRect ? &rect : nullptr, text.data(), UINT(text.size()),
                   dx.empty() ? nullptr : dx.data());
    }

    // A packed DIB at `at` to the end of the record.
    static bool SplitDib(const Reader& p, size_t at, UINT usage, AlignedDib& dib) {
        // The Has test comes first so that the subtraction cannot wrap. 12 bytes is the size of
        // the smallest DIB header, BITMAPCOREHEADER.
        if (!p.Has(at, 0) || p.Size() - at < 12)
            return false;
        size_t headerBytes = 0, imageBytes = 0;
        if (!DibLayout(p.Data() + at, p.Size() - at, usage, headerBytes, imageBytes))
            return false;
        dib.Set(p.Data() + at, headerBytes, p.Data() + at + headerBytes, p.Size() - at - headerBytes);
        return true;
    }

    void DibRecord(uint16_t function, const Reader& p) {
        DWORD rop = p.U32(0);
        AlignedDib dib;
        // Called only after SplitDib has filled dib, so the pointer is read when it is needed and
        // not here.
        auto info = [&]() { return reinterpret_cast<const BITMAPINFO*>(dib.info); };
        switch (function) {
        case wmr::kDibBitBlt:
            // The form without a bitmap is 18 bytes long and has an extra word at 8, so its
            // destination fields lie 2 bytes further on: the height is at 10, not 8.
            if (p.Size() <= 18) {
                PatBlt(hdc_, W(p, 16), W(p, 14), W(p, 12), W(p, 10), rop);
                return;
            }
            // Source and destination share one size, so the width at 10 and the height at 8 are
            // each passed twice and nothing is scaled.
            if (SplitDib(p, 16, DIB_RGB_COLORS, dib))
                StretchDIBits(hdc_, W(p, 14), W(p, 12), W(p, 10), W(p, 8), W(p, 6), W(p, 4), W(p, 10),
                              W(p, 8), dib.bits, dib.bitsBytes, info(), dib.infoBytes, DIB_RGB_COLORS, rop);
            return;
        case wmr::kDibStretchBlt:
            // As above, with the extra word at 12: the destination height is at 14 here and at 12
            // when a bitmap follows.
            if (p.Size() <= 22) {
                PatBlt(hdc_, W(p, 20), W(p, 18), W(p, 16), W(p, 14), rop);
                return;
            }
            if (SplitDib(p, 20, DIB_RGB_COLORS, dib))
                StretchDIBits(hdc_, W(p, 18), W(p, 16), W(p, 14), W(p, 12), W(p, 10), W(p, 8), W(p, 6),
                              W(p, 4), dib.bits, dib.bitsBytes, info(), dib.infoBytes, DIB_RGB_COLORS, rop);
            return;
        case wmr::kStretchDib: {
            // This record states its colour usage itself, which moves the fields after it by 2
            // bytes compared with the stretch record above.
            UINT usage = p.U16(4);
            if (SplitDib(p, 22, usage, dib))
                StretchDIBits(hdc_, W(p, 20), W(p, 18), W(p, 16), W(p, 14), W(p, 12), W(p, 10), W(p, 8),
                              W(p, 6), dib.bits, dib.bitsBytes, info(), dib.infoBytes, usage, rop);
            return;
        }
        default: {
            // This layout begins with the usage and has no raster operation, so rop is not used
            // here. Negative widths and heights become 0, because as unsigned values they would
            // turn huge.
            UINT usage = p.U16(0);
            if (SplitDib(p, 18, usage, dib))
                SetDIBitsToDevice(hdc_, W(p, 16), W(p, 14), DWORD(std::max(0, W(p, 12))),
                                  DWORD(std::max(0, W(p, 10))), W(p, 8), W(p, 6), p.U16(4), p.U16(2),
                                  dib.bits, dib.bitsBytes, info(), dib.infoBytes, usage);
            return;
        }
        }
    }

    void BrushRecord(const Reader& p) {
        LOGBRUSH lb{p.U16(0), Color(p, 2), p.U16(6)};
        // Pattern styles need a bitmap, which this record does not carry, so they fall back to a
        // solid brush in the record's colour.
        if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED)
            lb.lbStyle = BS_SOLID;
        Add(CreateBrushIndirect(&lb));
    }

    void PatternBrushRecord(const Reader& p) {
        UINT style = p.U16(0), usage = p.U16(2);
        AlignedDib dib;
        if (!SplitDib(p, 4, usage, dib)) {
            Add(nullptr);
            return;
        }
        Reader head(dib.info, dib.infoBytes);
        // A header of 40 bytes or more has the BITMAPINFOHEADER layout, with width at 4, height at
        // 8 and bit count at 14. The check on its size must precede the others, since the 12-byte
        // header places its fields differently.
        if (style == BS_PATTERN && head.U32(0) >= 40 && head.U16(14) == 1) {
            Add(MonoPatternBrush(head.I32(4), head.I32(8), dib.bits, dib.bitsBytes));
            return;
        }
        Add(CreateDIBPatternBrushPt(dib.info, p.Size() - 4, usage));
    }

    void FontRecord(const Reader& p) {
        if (!p.Has(0, 18)) {
            Add(nullptr);
            return;
        }
        LOGFONT lf{};
        lf.lfHeight = W(p, 0);
        lf.lfWidth = W(p, 2);
        lf.lfEscapement = W(p, 4);
        lf.lfOrientation = W(p, 6);
        lf.lfWeight = W(p, 8);
        // Copies the eight single-byte fields from lfItalic to lfPitchAndFamily in one go, as the
        // record has them in the same order. This sets lfCharSet, which the face name conversion
        // below needs.
        std::memcpy(&lf.lfItalic, p.Data() + 10, 8);
        size_t n = 0;
        // The name ends at a zero byte, after 32 bytes or at the end of the record, whichever
        // comes first.
        while (n < 32 && p.Has(18 + n, 1) && p.Data()[18 + n])
            ++n;
        std::string face = FromCodePage(std::string_view(reinterpret_cast<const char*>(p.Data() + 18), n),
                                        CodePageOfCharset(lf.lfCharSet));
        CopyFaceName(lf.lfFaceName, face.c_str());
        Add(CreateFontIndirect(&lf));
    }

    void PaletteRecord(const Reader& p) {
        size_t count = p.U16(2);
        if (!p.Has(4, count * 4) || count == 0) {
            Add(nullptr);
            return;
        }
        // The record already has the LOGPALETTE layout of version, count and 4-byte entries, so 2
        // entries make a 12-byte copy.
        std::vector<uint8_t> buffer(4 + count * 4);
        std::memcpy(buffer.data(), p.Data(), 4 + count * 4);
        Add(CreatePalette(reinterpret_cast<const LOGPALETTE*>(buffer.data())));
    }

    void PaletteEntriesRecord(const Reader& p) {
        UINT start = p.U16(0), count = p.U16(2);
        if (!p.Has(4, size_t(count) * 4))
            return;
        std::vector<PALETTEENTRY> entries(count);
        if (count)
            std::memcpy(entries.data(), p.Data() + 4, size_t(count) * 4);
        SetPaletteEntries(static_cast<HPALETTE>(GetCurrentObject(hdc_, OBJ_PAL)), start, count,
                          entries.data());
    }

    // Builds the region as the union of the rectangles in its scans, starting from an empty one.
    // The bounding box at 14 is used only when there are no scans. The slot is taken in either
    // case.
    void RegionRecord(const Reader& p) {
        size_t scans = p.U16(10);
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        size_t at = 22;
        for (size_t i = 0; i < scans; ++i) {
            size_t count = p.U16(at);
            // A scan holds a count, top, bottom, that many x values and the count again: a count
            // of 4 takes 6 + 8 + 2 = 16 bytes. One that does not fit ends the loop, and the region
            // keeps the scans before it.
            if (!p.Has(at, 6 + count * 2 + 2))
                break;
            int top = W(p, at + 2), bottom = W(p, at + 4);
            // The x values come in left and right pairs, so a count of 4 gives two rectangles; a
            // last value without a partner is left out.
            for (size_t k = 0; k + 1 < count; k += 2) {
                HRGN piece = CreateRectRgn(W(p, at + 6 + 2 * k), top, W(p, at + 8 + 2 * k), bottom);
                CombineRgn(rgn, rgn, piece, RGN_OR);
                DeleteObject(piece);
            }
            at += 6 + count * 2 + 2;
        }
        if (scans == 0 && p.Has(14, 8)) {
            HRGN box = CreateRectRgn(W(p, 14), W(p, 16), W(p, 18), W(p, 20));
            CombineRgn(rgn, box, nullptr, RGN_COPY);
            DeleteObject(box);
        }
        Add(rgn, true);
    }

    void RegionDrawRecord(uint16_t function, const Reader& p) {
        Slot* r = At(p.U16(0));
        if (!r || !r->region)
            return;
        auto rgn = static_cast<HRGN>(r->object);
        if (function == wmr::kInvertRegion) {
            InvertRgn(hdc_, rgn);
            return;
        }
        if (function == wmr::kPaintRegion) {
            PaintRgn(hdc_, rgn);
            return;
        }
        // Read only for fill and frame. Inverting needs no brush and painting uses the one
        // selected into the DC, so both have returned by now.
        Slot* b = At(p.U16(2));
        if (!b || !b->object || GetObjectType(b->object) != OBJ_BRUSH)
            return;
        auto brush = static_cast<HBRUSH>(b->object);
        if (function == wmr::kFillRegion)
            FillRgn(hdc_, rgn, brush);
        else
            FrameRgn(hdc_, rgn, brush, W(p, 6), W(p, 4));
    }

    HDC hdc_;
    // Held by reference, so the stats must outlive the player.
    MetaFilePlayStats& stats_;
    bool owns_;
    std::vector<Slot> slots_;
    // Handles that DeleteSlot could not delete and that no longer have a slot.
    std::vector<HGDIOBJ> pending_;
    // Number of saves made by the records and not yet undone.
    int depth_ = 0;
};

} // namespace

// False can also mean that playing stopped at a record that did not fit; what came before it has
// been drawn by then.
bool PlayWmfBytes(HDC hdc, const uint8_t* data, size_t size, MetaFilePlayStats& stats) {
    if (!ValidWmf(data, size))
        return false;
    WmfPlayer player(hdc, stats);
    return player.Play(data, size);
}

namespace {

// The enumerations under way on this thread, innermost last: a record played
// with one's table plays in its player.
struct Enumeration {
    HANDLETABLE* table;
    WmfPlayer* player;
};
// Kept per thread, so a callback finds only the enumerations of its own thread. The entries point
// at locals of EnumWmfBytes and are valid only while that call runs.
thread_local std::vector<Enumeration> enumerations;

// Keeps an enumeration on the list while it runs, whichever way it ends.
struct Enumerating {
    explicit Enumerating(Enumeration e) { enumerations.push_back(e); }
    ~Enumerating() { enumerations.pop_back(); }
    Enumerating(const Enumerating&) = delete;
    Enumerating& operator=(const Enumerating&) = delete;
};

} // namespace

// Hands each record to the callback and draws nothing itself. Drawing, and counting in stats,
// happens when the callback passes the record and this table on to PlayWmfRecord. A callback that
// returns 0 ends the run with false.
bool EnumWmfBytes(HDC hdc, const uint8_t* data, size_t size, MFENUMPROC proc, LPARAM lparam,
                  MetaFilePlayStats& stats) {
    if (!ValidWmf(data, size) || !proc)
        return false;
    Reader file(data, size);
    const size_t end = WinMetafileLength(data, size);
    const uint16_t objects = file.U16(10);
    // At least one entry, so that table points at real storage even without objects; PlayWmfRecord
    // recognises the enumeration by this address.
    std::vector<HGDIOBJ> handles(std::max<size_t>(objects, 1), nullptr);
    auto* table = reinterpret_cast<HANDLETABLE*>(handles.data());
    WmfPlayer player(hdc, stats);
    player.SetSlots(objects);
    // Records go out in storage of their own, aligned as METARECORD wants.
    std::vector<uint32_t> copy;
    int level = SaveDC(hdc);
    bool ok = false;
    {
        Enumerating on(Enumeration{table, &player});
        ok = WmfPlayer::Records(file, end, [&](uint16_t, const Reader&, size_t at) {
            size_t bytes = size_t(file.U32(at)) * 2;
            // Rounded up to whole 32-bit units plus one spare: a 6-byte record gets 12 bytes,
            // enough for a full METARECORD, which is larger than the shortest record. The callback
            // may alter the copy without touching data.
            copy.assign((bytes + 3) / 4 + 1, 0);
            std::memcpy(copy.data(), data + at, bytes);
            int go = proc(hdc, table, reinterpret_cast<METARECORD*>(copy.data()), int(objects), lparam);
            // Picks up handles the callback put in or took out without playing a record, so that
            // the player deletes what is left in the table at the end.
            player.SyncFrom(handles.data());
            return go != 0;
        });
    }
    RestoreDC(hdc, level);
    return ok;
}

void PlayWmfRecord(HDC hdc, HANDLETABLE* table, UINT objects, uint16_t function, const uint8_t* params,
                   size_t bytes) {
    Reader p(params, bytes);
    // Searched from the innermost outwards and matched by table address, so a nested enumeration
    // can still play a record with the outer one's table.
    for (auto it = enumerations.rbegin(); it != enumerations.rend(); ++it) {
        if (it->table != table)
            continue;
        WmfPlayer& player = *it->player;
        HDC was = player.Dc();
        // The callback may draw on another DC than the enumeration's, so the player is switched
        // for this one record and then set back.
        player.SetDc(hdc);
        player.SyncFrom(table->objectHandle);
        player.PlayRecord(function, p);
        player.SyncTo(table->objectHandle);
        player.SetDc(was);
        return;
    }
    // A table of the caller's own: the objects stay in it.
    MetaFilePlayStats stats;
    WmfPlayer player(hdc, stats, false);
    // Without a table there are no slots, so Add deletes whatever a create record makes.
    player.SetSlots(table ? objects : 0);
    if (table)
        player.SyncFrom(table->objectHandle);
    player.PlayRecord(function, p);
    if (table)
        player.SyncTo(table->objectHandle);
}

} // namespace plat::gdi::meta

namespace plat {

// Gives the length from the header up to the end of the records, or 0 when the data is not a
// usable metafile. The 9 is the header size in words, matching the 18 bytes skipped before the
// first record.
size_t WinMetafileLength(const BYTE* data, size_t size) {
    gdi::meta::Reader r(data, size);
    if (!data || size < 18 || r.U16(2) != 9)
        return 0;
    const uint64_t claimed = uint64_t(r.U32(6)) * 2;
    // A believable claim is taken without walking the records; bytes after it are ignored.
    if (claimed >= 18 && claimed <= size)
        return size_t(claimed);
    // Some writers count a placeable or clipboard header into the size, or
    // leave it 0: the records then end with the end-of-file record.
    for (size_t at = 18; r.Has(at, 6);) {
        const uint64_t bytes = uint64_t(r.U32(at)) * 2;
        if (bytes < 6 || bytes > size - at)
            return 0;
        // Moves on before testing for the end record, so that the returned length includes it. The
        // function is therefore read back at the start of the record just passed.
        at += size_t(bytes);
        if (r.U16(at - size_t(bytes) + 4) == 0)
            return at;
    }
    return 0;
}

} // namespace plat
