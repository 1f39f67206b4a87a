// Pens and brushes into line and fill bundles, and the text and bitmap
// records into text, bitmap and filled-rectangle objects.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "EmfImport.h"

#include <platform/base/Text.h>
#include <platform/gdi/Gdi.h>
#include <platform/imaging/Codec.h>
#include <platform/ui/Window.h>
#include <toolbase/Bitmap.h>

namespace emf {

namespace {

// Radians in a tenth of a degree, the unit of the LOGFONT angles: 900 tenths come out as about
// 1.5708.
constexpr double kTenthDegree = 0.0017453292777777779;

// Packs the text alignment as horizontal in the high byte and vertical in the low byte, each 1 to
// 3. Centre (0x06) and baseline (0x18) contain the bit of right (0x02) and bottom (0x08), so both
// bits must be tested first. Flags 0 give 0x0101, and 0x1E, centred on the baseline, gives 0x0202.
uint16_t Alignment(uint32_t flags) {
    const uint16_t vertical = (flags & 0x18) == 0x18 ? 2 : (flags & 0x08) ? 3 : 1;
    const uint16_t horizontal = (flags & 0x06) == 0x06 ? 2 : (flags & 0x02) ? 3 : 1;
    return uint16_t(horizontal << 8 | vertical);
}

// A COLORREF keeps red in its lowest byte: 0x00FF8000 gives blue 255, green 128, red 0.
void Colour(uint32_t c, uint8_t& blue, uint8_t& green, uint8_t& red) {
    blue = uint8_t(c >> 16);
    green = uint8_t(c >> 8);
    red = uint8_t(c);
}

// The screen's metrics of a font made from the LOGFONT without rotation;
// the last one is kept, since runs of text share their font.
const plat::TEXTMETRIC& Metrics(EmfImportContext* c, const plat::LOGFONT& font) {
    // Both angles are cleared before the comparison, so runs that differ only in rotation share
    // one measurement.
    plat::LOGFONT upright = font;
    upright.lfEscapement = upright.lfOrientation = 0;
    if (c->haveMetrics && std::memcmp(&upright, &c->measuredFont, sizeof upright) == 0)
        return c->metrics;
    // Zeroed first, so a failed GetDC or CreateFontIndirect leaves zero metrics. These are cached
    // like any others, and FontFields tests for them before it divides.
    c->metrics = plat::TEXTMETRIC{};
    plat::HDC dc = plat::GetDC(nullptr);
    if (dc != nullptr) {
        plat::HFONT handle = plat::CreateFontIndirect(&upright);
        if (handle != nullptr) {
            plat::HGDIOBJ old = plat::SelectObject(dc, handle);
            plat::GetTextMetrics(dc, &c->metrics);
            // The font must be out of the DC before it is deleted, as GDI does not delete a
            // selected object.
            plat::SelectObject(dc, old);
            plat::DeleteObject(handle);
        }
        plat::ReleaseDC(nullptr, dc);
    }
    c->measuredFont = upright;
    c->haveMetrics = true;
    return c->metrics;
}

void FontFields(EmfImportContext* c, const ObjectEntry& entry, HviObject& o) {
    const plat::LOGFONT& f = entry.font;
    const DCState& s = c->Top();
    // The baseline angle; a font that gives only the escapement turns its
    // text by that.
    const int32_t tenths = f.lfOrientation != 0 ? f.lfOrientation : f.lfEscapement;
    o.textAngle = tenths * kTenthDegree;
    const plat::TEXTMETRIC& tm = Metrics(c, f);
    double hx, hy;
    s.MapSize(0, f.lfHeight, hx, hy);
    o.textHeight = std::fabs(hy);
    // A positive lfHeight is the height of the whole cell, so the internal leading is taken off to
    // leave the character height: a mapped height of 20 with tmHeight 20 and leading 4 becomes 16.
    // A negative lfHeight already means the character height and stays as mapped.
    if (f.lfHeight > 0 && tm.tmHeight > 0)
        o.textHeight *= double(tm.tmHeight - tm.tmInternalLeading) / tm.tmHeight;
    double ax, ay;
    s.MapSize(tm.tmAveCharWidth, tm.tmHeight, ax, ay);
    // Height over average width, both mapped first so that unequal axis scales count. It is 0 when
    // the mapped width is 0.
    o.textAspect = ax != 0 ? std::fabs(ay / ax) : 0;
    plat::CopyTruncated(o.face, sizeof o.face, entry.face.c_str());
    // The low four bits hold the weight in hundreds, and the style bits sit above them: a bold
    // italic font of weight 700 gives 0x17.
    o.textAttributes = uint16_t(((f.lfWeight / 100) & 0x0F) | (f.lfItalic ? 0x10 : 0) |
                                (f.lfUnderline ? 0x20 : 0) | (f.lfStrikeOut ? 0x40 : 0));
    o.pitchAndFamily = f.lfPitchAndFamily;
}

// Stands in when the state has no font selected, or the selected entry is not a font. The height
// is then worked out from the metafile header instead of a LOGFONT.
void FallbackFont(EmfImportContext* c, HviObject& o) {
    std::strcpy(o.face, "Arial");
    o.textAspect = 2.5309734513274;
    o.textAngle = 0;
    o.textAttributes = 0x104;
    o.pitchAndFamily = 0x22;
    // The reader must be open here: Header() gives null otherwise, while this Record claims 100
    // readable bytes.
    Record header{c->reader.Header(), 100};
    const double bounds = std::fabs(double(header.I32(20)) - header.I32(12));
    const double frame = std::fabs(double(header.I32(36)) - header.I32(28));
    // Bounds 1000 high with a frame 10000 high give 10000 / 28346.46, about 0.353. A frame without
    // height gives 0 instead of a division by zero.
    o.textHeight = frame > 0 ? bounds * 10 / (frame * 2.8346456692913384) : 0;
}

// Expects e to have been checked by DrawText, because the readers return 0 for fields outside the
// record and the text would silently land at the origin.
int32_t DeliverText(EmfImportContext* c, const Record& r, uint32_t e, const std::string& text) {
    const DCState& s = c->Top();
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Text);
    s.MapPoint(r.I32(e), r.I32(e + 4), o.position[0], o.position[1]);
    const ObjectEntry* font = s.Entry(s.font);
    if (font != nullptr && font->tag == Tag::Font)
        FontFields(c, *font, o);
    else
        FallbackFont(c, o);
    o.alignment = Alignment(s.textAlign);
    o.flags = HVIOBJ_LINE_BUNDLE | HVIOBJ_FILL_BUNDLE;
    LineBundleFromPen(c, s.Entry(s.pen), o.textLineBundle);
    HviFillBundle& fill = o.textFillBundle;
    // Text takes its fill from the state's text colour and not from the selected brush, so the
    // bundle is filled here and not by FillBundleFromBrush.
    Colour(s.textColour, fill.blue, fill.green, fill.red);
    Colour(s.backColour, fill.backBlue, fill.backGreen, fill.backRed);
    fill.backMode = s.backMode;
    fill.style = 1;
    // Only the pointer is stored; the caller's string has to live until the delivery returns.
    o.text = text.c_str();
    return HviDeliverObject(c, &o);
}

// The text of one EMRTEXT at offset e: its characters as UTF-8, or false
// when they do not fit the record.
bool TextOf(EmfImportContext* c, const Record& r, uint32_t e, bool wide, std::string& out) {
    const uint32_t count = r.U32(e + 8), offset = r.U32(e + 12);
    // Widened to 64 bits before doubling: a count of 0x80000000 would wrap to 0 bytes in 32 bits
    // and pass the check. The offset counts from the start of the record, not from e.
    const uint64_t bytes = uint64_t(count) * (wide ? 2 : 1);
    if (!r.Has(offset, bytes))
        return false;
    if (wide) {
        out = HviTextFromUtf16(r.data + offset, count);
    } else {
        const DCState& s = c->Top();
        const ObjectEntry* font = s.Entry(s.font);
        // Narrow characters mean nothing without a character set, so the selected font supplies
        // it; 0, the ANSI set, serves when there is none.
        const int charset = font && font->tag == Tag::Font ? font->font.lfCharSet : 0;
        out = HviTextFromCharset(reinterpret_cast<const char*>(r.data + offset), count, charset);
    }
    return true;
}

// True for the listed raster operations, which all combine the source bitmap. DrawBitmapRecord
// uses this only to decide whether a bitmap is drawn; which operation it was is not passed on.
bool StretchesSource(uint32_t rop) {
    static constexpr uint32_t kSourceRops[] = {0x1100A6, 0x330008, 0x440328, 0x660046, 0x8800C6,
                                               0xBB0226, 0xC000CA, 0xCC0020, 0xEE0086, 0xFB0A09};
    return std::find(std::begin(kSourceRops), std::end(kSourceRops), rop) != std::end(kSourceRops);
}

} // namespace

void LineBundleFromPen(EmfImportContext* c, const ObjectEntry* pen, HviLineBundle& b) {
    // Reset before the check, so a missing pen leaves a default bundle. The error is reported, but
    // the caller carries on and still delivers its object.
    b = HviLineBundle{};
    if (pen == nullptr || pen->tag != Tag::Pen) {
        HVI_REPORT(c, HVI_MSG_INTERNAL, HVI_REPORT_ERROR);
        return;
    }
    Colour(pen->colour, b.blue, b.green, b.red);
    // Indexed by the low four bits of the pen style, the line style without its cap, join and type
    // bits. Style 6, inside frame, is drawn solid as 0, and 7, the user-defined style, becomes -1
    // with its dashes copied below.
    static constexpr int32_t kStyles[16] = {0, 1, 2, 3, 4, 5, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0};
    b.style = kStyles[pen->penStyle & 0x0F];
    double wx, wy;
    c->Top().MapSize(std::max(pen->widthX, pen->widthY), 0, wx, wy);
    // A mirrored mapping gives a negative length, hence the absolute value.
    b.width = std::fabs(wx);
    if (pen->userDashes) {
        b.dashCount = pen->dashCount;
        // Relies on dashCount being at most 10, the size of pen->dashes.
        for (int32_t i = 0; i < pen->dashCount; ++i)
            b.dashes[i] = float(pen->dashes[i]);
    }
}

void FillBundleFromBrush(EmfImportContext* c, const ObjectEntry* brush, HviFillBundle& b) {
    b = HviFillBundle{};
    if (brush == nullptr || brush->tag != Tag::Brush) {
        HVI_REPORT(c, HVI_MSG_INTERNAL, HVI_REPORT_ERROR);
        return;
    }
    const DCState& s = c->Top();
    Colour(brush->colour, b.blue, b.green, b.red);
    Colour(s.backColour, b.backBlue, b.backGreen, b.backRed);
    b.backMode = s.backMode;
    switch (brush->brushStyle) {
    case 1:
        b.style = 0;
        break;
    case 2:
        // Hatches 0 to 4 become styles 2 to 6, so hatch 3 gives 5; a higher hatch becomes 7.
        b.style = brush->hatch <= 4 ? int32_t(brush->hatch) + 2 : 7;
        break;
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        b.style = 8;
        if (brush->pattern) {
            // Borrowed from the brush entry, not copied: the bundle must not be used after the
            // last state sharing this pattern has gone. A brush without a pattern keeps style 8
            // with the bundle's default pattern fields.
            b.pattern = brush->pattern->data();
            b.patternSize = uint32_t(brush->pattern->size());
        }
        break;
    default:
        b.style = 1;
        break;
    }
}

void SetBundles(EmfImportContext* c, HviObject& o) {
    const DCState& s = c->Top();
    // Added with OR, so flags the caller has already set survive.
    o.flags |= HVIOBJ_LINE_BUNDLE | HVIOBJ_FILL_BUNDLE;
    LineBundleFromPen(c, s.Entry(s.pen), o.lineBundle);
    FillBundleFromBrush(c, s.Entry(s.brush), o.fillBundle);
}

int32_t DrawText(EmfImportContext* c, const Record& r, uint32_t e, bool wide) {
    // Must come before the count is read: in a truncated record the count would read as 0 and pass
    // for an empty string.
    if (!r.Has(e, 40))
        return BadRecord(c);
    if (r.U32(e + 8) == 0)
        return 1;
    std::string text;
    if (!TextOf(c, r, e, wide, text))
        return BadRecord(c);
    return DeliverText(c, r, e, text);
}

int32_t DrawPolyText(EmfImportContext* c, const Record& r, bool wide) {
    const uint32_t strings = r.U32(36);
    // This also bounds the loop: once the whole array fits the record, 40 + 40 * i cannot wrap.
    // The third string, i = 2, starts at 120.
    if (!r.Has(40, uint64_t(strings) * 40))
        return BadRecord(c);
    for (uint32_t i = 0; i < strings; ++i) {
        // The first result other than 1 ends the record and goes to the caller; strings before it
        // have already been delivered.
        const int32_t result = DrawText(c, r, 40 + 40 * i, wide);
        if (result != 1)
            return result;
    }
    return 1;
}

namespace {

// A DIB whose pixels are a JPEG or PNG file, decoded and laid out as a
// plain packed DIB.
Rebuilt DecodeEmbedded(const Record& r, uint32_t compression, uint32_t offBits, uint32_t cbBits,
                       std::vector<uint8_t>& out) {
    if (offBits == 0 || cbBits == 0 || !r.Has(offBits, cbBits))
        return Rebuilt::Bad;
    const plat::ImageDriver* driver =
        plat::FindImageDriver(compression == kBiJpeg ? plat::ImageFormat::Jpeg : plat::ImageFormat::Png);
    plat::Image image;
    if (driver == nullptr || !driver->decode({r.data + offBits, cbBits}, 0, image, {}))
        return Rebuilt::Unreadable;
    const size_t table = image.bitsPerPixel <= 8 ? image.palette.size() : 0;
    const size_t bytes = image.Stride() * size_t(image.height);
    // The copy below reads this many bytes from the decoded image, so a shorter buffer is refused
    // here.
    if (image.bits.size() < bytes)
        return Rebuilt::Unreadable;
    // The size comes from the embedded picture and may be more than memory allows; that costs this
    // bitmap, not the run.
    try {
        out.assign(40 + 4 * table + bytes, 0);
    } catch (const std::bad_alloc&) {
        return Rebuilt::Unreadable;
    }
    // Zero-initialised, which leaves biCompression at BI_RGB, as the pixels are now plain.
    plat::BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = image.width;
    h.biHeight = image.height;
    h.biPlanes = 1;
    h.biBitCount = plat::WORD(image.bitsPerPixel);
    h.biSizeImage = uint32_t(bytes);
    h.biClrUsed = uint32_t(table);
    std::memcpy(out.data(), &h, 40);
    for (size_t i = 0; i < table; ++i) {
        const plat::PaletteEntry& e = image.palette[i];
        const uint8_t quad[4] = {e.blue, e.green, e.red, 0};
        std::memcpy(out.data() + 40 + 4 * i, quad, 4);
    }
    std::memcpy(out.data() + 40 + 4 * table, image.bits.data(), bytes);
    return Rebuilt::Done;
}

} // namespace

// Checks the pieces in the order they depend on each other, then writes a 40-byte header, the
// colour table or masks, and the pixels without gaps. Bad means the header or sizes contradict
// each other or the record; Unreadable means a well-placed bitmap in a form not handled.
Rebuilt RebuildDib(const Record& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits,
                   std::vector<uint8_t>& out) {
    if (offBmi == 0 || !r.Has(offBmi, 40) || cbBmi < 40)
        return Rebuilt::Bad;
    const uint32_t headerSize = r.U32(offBmi);
    const int32_t width = r.I32(offBmi + 4), height = r.I32(offBmi + 8);
    const uint16_t planes = r.U16(offBmi + 12), bits = r.U16(offBmi + 14);
    const uint32_t compression = r.U32(offBmi + 16);
    uint32_t colours = r.U32(offBmi + 32);
    // INT32_MIN is refused because its magnitude does not fit an int32. Other negative heights are
    // valid and mean rows stored top-down.
    if (headerSize < 40 || width <= 0 || height == 0 || height == INT32_MIN || planes != 1)
        return Rebuilt::Bad;
    // Branches off before the depth check, since a header for JPEG or PNG data may give a bit
    // count of 0.
    if (compression == kBiJpeg || compression == kBiPng)
        return DecodeEmbedded(r, compression, offBits, cbBits, out);
    static constexpr uint16_t kDepths[] = {1, 4, 8, 16, 24, 32};
    if (std::find(std::begin(kDepths), std::end(kDepths), bits) == std::end(kDepths))
        return Rebuilt::Unreadable;
    const bool rle = compression == plat::BI_RLE8 || compression == plat::BI_RLE4;
    if (compression != plat::BI_RGB && compression != plat::BI_BITFIELDS && !rle)
        return Rebuilt::Unreadable;
    // A count of 0 means the full table for the depth, such as 16 entries at 4 bits.
    if (colours == 0 && bits <= 8)
        colours = 1u << bits;
    if (bits <= 8 && colours > (1u << bits))
        return Rebuilt::Bad;
    // BI_BITFIELDS has three 4-byte colour masks where the table would be. Other images deeper
    // than 8 bits carry nothing over, even if the header names a count.
    const uint32_t tableEntries = compression == plat::BI_BITFIELDS ? 3 : (bits <= 8 ? colours : 0);
    if (uint64_t(headerSize) + 4ull * tableEntries > cbBmi ||
        !r.Has(uint64_t(offBmi) + headerSize, 4ull * tableEntries))
        return Rebuilt::Bad;
    if (rle) {
        // The graphics layer decodes the runs; what it cannot read is left out.
        if (offBits == 0 || !r.Has(offBits, cbBits))
            return Rebuilt::Bad;
        return plat::UnpackDIB(r.data + offBmi, headerSize + 4 * size_t(tableEntries), r.data + offBits,
                               cbBits, out)
                   ? Rebuilt::Done
                   : Rebuilt::Unreadable;
    }
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, giving 16 bytes, and a height
    // of -3 makes the image 48 bytes. Even the largest width, depth and height stay within 64
    // bits.
    const uint64_t row = ((uint64_t(width) * bits + 31) / 32) * 4;
    const uint64_t image = row * uint64_t(height < 0 ? -int64_t(height) : height);
    if (offBits == 0 || image > cbBits || !r.Has(offBits, image))
        return Rebuilt::Bad;
    out.assign(40 + 4 * size_t(tableEntries) + size_t(image), 0);
    std::memcpy(out.data(), r.data + offBmi, 40);
    // A longer header is cut to its first 40 bytes, so its size field must say 40 or the table
    // would be looked for in the wrong place. The cast of the image size cannot lose bits, as it
    // was checked against the 32-bit cbBits.
    const uint32_t fixedSize = 40, imageSize = uint32_t(image);
    std::memcpy(out.data(), &fixedSize, 4);
    std::memcpy(out.data() + 20, &imageSize, 4);
    // Set to 0 above 8 bits because no palette is copied; a count left from the source would make
    // a reader skip pixels as table entries.
    const uint32_t used = bits <= 8 ? colours : 0;
    std::memcpy(out.data() + 32, &used, 4);
    std::memcpy(out.data() + 40, r.data + offBmi + headerSize, 4 * size_t(tableEntries));
    std::memcpy(out.data() + 40 + 4 * tableEntries, r.data + offBits, size_t(image));
    return Rebuilt::Done;
}

// Handles StretchDIBits and the bit-block records, whose fields lie at different offsets.
// Operations needing no source become rectangles, those in StretchesSource become bitmaps, and
// others draw nothing and return 1.
int32_t DrawBitmapRecord(EmfImportContext* c, const Record& r) {
    const uint32_t type = r.Type();
    const bool dibits = type == plat::emr::kStretchDIBits;
    if (!r.Has(0, dibits ? 80 : 100))
        return BadRecord(c);
    const int32_t x = r.I32(24), y = r.I32(28);
    const int32_t w = dibits ? r.I32(72) : r.I32(32);
    const int32_t h = dibits ? r.I32(76) : r.I32(36);
    const uint32_t rop = dibits ? r.U32(68) : r.U32(40);
    if (w == 0 || h == 0)
        return 1;
    const DCState& s = c->Top();
    double box[4];
    s.MapPoint(x, y, box[0], box[1]);
    // Added as doubles, so x + w cannot overflow. A negative width or height is allowed and puts
    // the second corner on the other side of the first.
    s.MapPoint(double(x) + w, double(y) + h, box[2], box[3]);
    // Blackness, whiteness and pattern copy: the result depends on no source, so the bitmap fields
    // are not looked at.
    if (rop == 0x42 || rop == 0xFF0062 || rop == 0xF00021) {
        HviObject o{};
        o.kind = int32_t(HviObjectKind::Rectangle);
        o.flags = HVIOBJ_LINE_BUNDLE | HVIOBJ_FILL_BUNDLE;
        std::copy(box, box + 4, o.box);
        // The position is the centre of the box: edges at 10 and 30 give 20.
        o.position[0] = box[0] + (box[2] - box[0]) / 2;
        o.position[1] = box[1] + (box[3] - box[1]) / 2;
        // Style 5 is the null pen's, so the filled area gets no outline.
        o.lineBundle.style = 5;
        if (rop == 0xF00021) {
            FillBundleFromBrush(c, s.Entry(s.brush), o.fillBundle);
        } else {
            const uint8_t v = rop == 0x42 ? 0 : 0xFF;
            o.fillBundle.blue = o.fillBundle.green = o.fillBundle.red = v;
            o.fillBundle.style = 1;
        }
        return HviDeliverObject(c, &o);
    }
    if (!StretchesSource(rop))
        return 1;
    const uint32_t offBmi = dibits ? r.U32(48) : r.U32(84), cbBmi = dibits ? r.U32(52) : r.U32(88);
    const uint32_t offBits = dibits ? r.U32(56) : r.U32(92), cbBits = dibits ? r.U32(60) : r.U32(96);
    std::vector<uint8_t> dib;
    // Header and pixels cannot share a place. This also catches a record whose operation needs a
    // source but whose offsets are both 0.
    if (offBmi == offBits)
        return BadRecord(c);
    switch (RebuildDib(r, offBmi, cbBmi, offBits, cbBits, dib)) {
    case Rebuilt::Bad:
        return BadRecord(c);
    case Rebuilt::Unreadable:
        return SkipBitmap(c);
    case Rebuilt::Done:
        break;
    }
    HVBitmap bitmap;
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Bitmap);
    std::copy(box, box + 4, o.bitmapBox);
    // When creation fails, the object is still delivered with its box but no bitmap set. Both
    // bitmap and dib are locals, so the pointer is good only during the delivery.
    if (bitmap.CreateFromDIB(reinterpret_cast<plat::BITMAPINFOHEADER*>(dib.data())) == HVBitLib::BL_OK)
        o.bitmap = &bitmap;
    return HviDeliverObject(c, &o);
}

} // namespace emf
