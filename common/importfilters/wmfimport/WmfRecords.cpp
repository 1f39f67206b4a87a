// The object records (pens, brushes, fonts, palettes, regions, bitmap
// placeholders) and the drawing records (lines, polygons, shapes, text and
// bitmaps) of a Windows metafile. Every count, slot and DIB size is checked
// against the record and the object table before it is used.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "WmfImport.h"

#include <platform/base/Text.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Window.h>

namespace wmf {

namespace {

// Turns the parameter bytes of the current metafile record into table objects or delivered drawing
// objects. ObjectRecord fills, selects and frees slots of the object table; selecting copies an
// object into the drawing state, from which DrawingRecord's handlers build their line, fill and
// text settings, so the order of records matters. Bitmaps pass through CopyDib, whose output with
// a 40-byte header and 4-byte colour entries is what Crop and DeliverBitmap expect. The
// little-endian readers here do no bounds check, so each handler tests the record's size first. A
// result of 1 means go on.
int16_t P16(const Bytes& p, size_t at) {
    return int16_t(uint16_t(p[at] | p[at + 1] << 8));
}
// Goes back to unsigned after the signed read, so bytes FF FF give 65535 and not -1. Counts and
// slot numbers need this form.
uint16_t PU16(const Bytes& p, size_t at) {
    return uint16_t(P16(p, at));
}
// The low word comes first: bytes 21 00 F0 00 give 0x00F00021.
uint32_t PU32(const Bytes& p, size_t at) {
    return uint32_t(PU16(p, at)) | uint32_t(PU16(p, at + 2)) << 16;
}

int32_t BadFormat(WmfImportContext* c) {
    return Fail(c, HVI_MSG_BAD_FORMAT);
}

// ---- DIBs ----

constexpr size_t kDibHeader = 40;

// The colour-table entries of a DIB header (the three masks of a bitfields
// DIB count as entries); -1 for a depth that cannot be told.
int64_t ColourCount(const uint8_t* header) {
    // The fields are copied out bytewise because a header inside a record need not be aligned for
    // 32-bit access.
    uint32_t used, compression;
    std::memcpy(&used, header + 32, 4);
    std::memcpy(&compression, header + 16, 4);
    const uint16_t bits = uint16_t(header[14] | header[15] << 8);
    if ((bits == 16 || bits == 32) && compression == plat::BI_BITFIELDS)
        return 3;
    // An explicit count overrides the depth's default: 8 bits with 16 used gives 16, with 0 used
    // 256. The value comes straight from the input and may be huge, so callers refuse more than
    // 256 before sizing a table.
    if (used != 0)
        return used;
    switch (bits) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    case 16:
    case 24:
    case 32:
        return 0;
    default:
        return -1;
    }
}

// Sizes of a DIB's pixels in bytes: row is one line padded to a multiple of 4, image is row times
// the height without its sign.
struct DibInfo {
    int32_t width, height;
    uint16_t bits;
    uint64_t row;
    uint64_t image;
};

DibInfo Info(const uint8_t* h) {
    DibInfo d{};
    std::memcpy(&d.width, h + 4, 4);
    std::memcpy(&d.height, h + 8, 4);
    d.bits = uint16_t(h[14] | h[15] << 8);
    const uint64_t w = uint64_t(std::llabs(int64_t(d.width)));
    // Rounds up to whole 32-bit units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
    // units, so 32 bytes.
    d.row = ((w * d.bits + 31) / 32) * 4;
    d.image = d.row * uint64_t(std::llabs(int64_t(d.height)));
    return d;
}

// Reported and passed over: a bitmap whose pixels cannot be read is left
// out, and the records after it are read on.
int32_t SkipBitmap(WmfImportContext* c) {
    HVI_REPORT(c, HVI_MSG_BAD_FORMAT, HVI_REPORT_WARNING);
    return 0;
}

// The colour table of the record's DIB at `table` as 4-byte colours: palette
// indexes looked up in the selected palette when `indexes` is set.
int32_t CopyColours(WmfImportContext* c, size_t table, int64_t colours, bool indexes, uint8_t* out) {
    // Callers have already checked that the table lies inside the record and that out has room for
    // 4 bytes per colour.
    const Bytes& p = c->record;
    if (!indexes) {
        std::memcpy(out, p.data() + table, size_t(colours) * 4);
        return 1;
    }
    // Indexes are resolved against the palette selected at this moment, so a palette selected
    // later does not alter the copied colours.
    const Palette& palette = c->state.palette;
    if (!palette.entries)
        return BadFormat(c);
    if (palette.Count() < size_t(colours))
        return Fail(c, HVI_MSG_INTERNAL);
    // A palette of sufficient size does not make each index valid, so each one is tested before it
    // is used.
    for (int64_t i = 0; i < colours; ++i) {
        const uint16_t index = PU16(p, table + 2 * size_t(i));
        if (index >= palette.Count())
            return BadFormat(c);
        const uint8_t* e = palette.entries->data() + 4 * index;
        // Palette entries hold red, green, blue, flags, while a DIB wants blue first: 10, 20, 30
        // becomes 30, 20, 10.
        out[4 * i] = e[2];
        out[4 * i + 1] = e[1];
        out[4 * i + 2] = e[0];
        out[4 * i + 3] = e[3];
    }
    return 1;
}

// A compressed DIB (or one with a longer header) made a plain packed DIB by
// the graphics layer's decoder; 0 when it cannot be read.
int32_t UnpackDib(WmfImportContext* c, size_t at, uint32_t headerSize, bool indexes, Bytes& out) {
    const Bytes& p = c->record;
    // The subtraction cannot wrap, since CopyDib has already found 40 bytes from `at` inside the
    // record.
    if (headerSize > p.size() - at)
        return BadFormat(c);
    const uint8_t* h = p.data() + at;
    const int64_t colours = ColourCount(h);
    if (colours < 0 || colours > 256)
        return SkipBitmap(c);
    // Three entries at 16 or 32 bits are taken as colour masks. Masks are 4 bytes each even when
    // the record otherwise stores 2-byte palette indexes.
    const bool masks = colours == 3 && (h[14] == 16 || h[14] == 32);
    const size_t tableBytes = size_t(colours) * (indexes && !masks ? 2 : 4);
    if (at + headerSize + tableBytes > p.size())
        return BadFormat(c);
    // The decoder gets a header followed by full 4-byte colours, so this block can be larger than
    // the same part of the record.
    Bytes info(headerSize + size_t(colours) * 4);
    std::memcpy(info.data(), h, headerSize);
    const int32_t result =
        CopyColours(c, at + headerSize, colours, indexes && !masks, info.data() + headerSize);
    if (result != 1)
        return result;
    // The pixel data begins after the table as stored in the record, not after the widened copy.
    // All that remains of the record is offered to the decoder.
    const size_t bitsAt = at + headerSize + tableBytes;
    if (!plat::UnpackDIB(info.data(), info.size(), p.data() + bitsAt, p.size() - bitsAt, out))
        return SkipBitmap(c);
    return 1;
}

// The packed DIB of a record from `at`, its colour table converted from
// palette indexes when `indexes` is set; `fixedOverhead` bytes before the
// bits are dropped when the bits are that much longer than the image. The
// copy holds exactly the header, the colour entries and the image the
// header describes, or the record is refused. 0: a bitmap that cannot be
// read, reported and left out.
int32_t CopyDib(WmfImportContext* c, size_t at, bool indexes, Bytes& out, uint64_t fixedOverhead = 0) {
    const Bytes& p = c->record;
    if (at + kDibHeader > p.size())
        return BadFormat(c);
    const uint8_t* h = p.data() + at;
    uint32_t headerSize, compression;
    std::memcpy(&headerSize, h, 4);
    std::memcpy(&compression, h + 16, 4);
    const DibInfo d = Info(h);
    // The lowest 32-bit height is refused because its positive counterpart does not fit in 32 bits
    // and the std::abs below would overflow.
    if (headerSize < kDibHeader || d.width == 0 || d.height == 0 || d.height == INT32_MIN)
        return BadFormat(c);
    // Only an uncompressed DIB with the plain 40-byte header is copied directly; the rest goes to
    // the decoder, which yields the same layout.
    if (headerSize != kDibHeader || compression != plat::BI_RGB)
        return UnpackDib(c, at, headerSize, indexes, out);
    const int64_t colours = ColourCount(h);
    if (colours < 0 || colours > 256)
        return SkipBitmap(c);
    const size_t tableBytes = size_t(colours) * (indexes ? 2 : 4);
    if (at + kDibHeader + tableBytes > p.size())
        return BadFormat(c);
    uint64_t bitsAvailable = p.size() - at - kDibHeader - tableBytes;
    // Bytes are dropped only on an exact fit: an image of 1000 with an overhead of 260 needs 1260
    // available. Any other surplus is left as unused bytes behind the image.
    if (fixedOverhead > 0 && bitsAvailable == d.image + fixedOverhead)
        bitsAvailable -= fixedOverhead;
    if (d.image > bitsAvailable)
        return BadFormat(c);
    // The last bracket equals the bytes just dropped, 0 or fixedOverhead, and moves the start of
    // the pixels past them.
    const size_t bitsAt =
        at + kDibHeader + tableBytes + size_t(p.size() - at - kDibHeader - tableBytes - bitsAvailable);
    out.assign(kDibHeader + size_t(colours) * 4 + size_t(d.image), 0);
    std::memcpy(out.data(), h, kDibHeader);
    // The copy holds positive sizes. Crop compares and bounds against them as signed numbers.
    int32_t width = std::abs(d.width), height = std::abs(d.height);
    std::memcpy(out.data() + 4, &width, 4);
    std::memcpy(out.data() + 8, &height, 4);
    // Narrowing is harmless at this point because the image was found to fit in the record.
    // DeliverBitmap later reads this size to count the rows.
    const uint32_t image = uint32_t(d.image);
    std::memcpy(out.data() + 20, &image, 4);
    const int32_t result = CopyColours(c, at + kDibHeader, colours, indexes, out.data() + kDibHeader);
    if (result != 1)
        return result;
    std::memcpy(out.data() + kDibHeader + size_t(colours) * 4, p.data() + bitsAt, size_t(d.image));
    return 1;
}

// Reads one pixel as a raw number. At 1 bit the leftmost pixel is the highest bit; at 4 bits an
// even x is the high half, so x = 3 is the low half of byte 1. The default case is the 24-bit one,
// as Crop admits no other depth.
uint32_t PixelAt(const uint8_t* row, int64_t x, uint16_t bits) {
    switch (bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
    case 8:
        return row[x];
    case 16:
        return uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
    case 32: {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v;
    }
    default:
        return uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
    }
}

// The counterpart of PixelAt. Depths 1 and 4 only add bits to a byte shared with neighbouring
// pixels, so the row must start out as zeros, as Crop's new buffer does.
void PutPixel(uint8_t* row, int64_t x, uint16_t bits, uint32_t v) {
    switch (bits) {
    case 1:
        row[x >> 3] = uint8_t(row[x >> 3] | (v & 1) << (7 - (x & 7)));
        break;
    case 4:
        row[x >> 1] = uint8_t(row[x >> 1] | (v & 0x0F) << ((x & 1) ? 0 : 4));
        break;
    case 8:
        row[x] = uint8_t(v);
        break;
    case 16:
        row[2 * x] = uint8_t(v), row[2 * x + 1] = uint8_t(v >> 8);
        break;
    case 32:
        std::memcpy(row + 4 * x, &v, 4);
        break;
    default:
        row[3 * x] = uint8_t(v), row[3 * x + 1] = uint8_t(v >> 8), row[3 * x + 2] = uint8_t(v >> 16);
        break;
    }
}

// The source rectangle cut out of the DIB when the DIB is larger.
int32_t Crop(WmfImportContext* c, Bytes& dib, int16_t sx, int16_t sy, int16_t sw, int16_t sh) {
    const DibInfo d = Info(dib.data());
    const int64_t w = sw, h = std::abs(int32_t(sh));
    // Nothing is cut when the DIB is no larger than the source size in both directions; the source
    // origin is then not looked at.
    if (!(d.width > w || d.height > h))
        return 1;
    // A depth that PixelAt and PutPixel do not handle leaves the DIB whole.
    if (d.bits != 1 && d.bits != 4 && d.bits != 8 && d.bits != 16 && d.bits != 24 && d.bits != 32)
        return 1;
    // A negative source height walks the rows from sy towards 0: sy = 9 with sh = -10 ends at row
    // 9 - 10 + 1 = 0. A positive one ends at sy + h - 1.
    const int64_t lastRow = sh >= 0 ? int64_t(sy) + h - 1 : int64_t(sy) - h + 1;
    // The first and last row and both column ends are checked here, so the copy loop needs no test
    // of its own.
    if (w <= 0 || h == 0 || sx < 0 || int64_t(sx) + w > d.width || sy < 0 || sy >= d.height || lastRow < 0 ||
        lastRow >= d.height)
        return BadFormat(c);
    const int64_t colours = ColourCount(dib.data());
    const size_t tableBytes = size_t(std::max<int64_t>(colours, 0)) * 4;
    // Narrower rows need their own padded length; a row of the source and one of the result seldom
    // start at the same offset.
    const uint64_t newRow = ((uint64_t(w) * d.bits + 31) / 32) * 4;
    Bytes out(kDibHeader + tableBytes + size_t(newRow * uint64_t(h)), 0);
    std::memcpy(out.data(), dib.data(), kDibHeader + tableBytes);
    const uint8_t* bits = dib.data() + kDibHeader + tableBytes;
    uint8_t* dst = out.data() + kDibHeader + tableBytes;
    for (int64_t k = 0; k < h; ++k) {
        const int64_t y = sh >= 0 ? sy + k : sy - k;
        const uint8_t* src = bits + uint64_t(y) * d.row;
        uint8_t* row = dst + uint64_t(k) * newRow;
        // Pixels go one at a time because at 1 or 4 bits a source column need not start on a byte
        // boundary.
        for (int64_t x = 0; x < w; ++x)
            PutPixel(row, x, d.bits, PixelAt(src, sx + x, d.bits));
    }
    const int32_t width = int32_t(w), height = int32_t(h);
    // The old image size no longer describes the pixels. Zero is allowed in the header of an
    // uncompressed DIB.
    const uint32_t zero = 0;
    std::memcpy(out.data() + 4, &width, 4);
    std::memcpy(out.data() + 8, &height, 4);
    std::memcpy(out.data() + 20, &zero, 4);
    dib.swap(out);
    return 1;
}

int32_t DeliverBitmap(WmfImportContext* c, Bytes& dib, double x, double y, double width, double height) {
    // Only the corner is transformed. Width and height are extents, so a flip just turns their
    // sign and the box grows the other way: width 50 under flipX gives a right edge of x - 50.
    x = TransformX(c, x);
    y = TransformY(c, y);
    if (c->flipX)
        width = -width;
    if (c->flipY)
        height = -height;
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Bitmap);
    o.bitmapBox[0] = x;
    o.bitmapBox[1] = y;
    o.bitmapBox[2] = x + width;
    o.bitmapBox[3] = y + height;
    const DibInfo d = Info(dib.data());
    const int64_t colours = std::max<int64_t>(ColourCount(dib.data()), 0);
    uint8_t* bits = dib.data() + kDibHeader + 4 * size_t(colours);
    uint32_t sizeImage;
    std::memcpy(&sizeImage, dib.data() + 20, 4);
    // A negative vertical window extent reverses the rows in place, which changes the caller's
    // DIB. An image size of 0 in the header leaves them as they are.
    if (c->state.windowExt[1] < 0 && sizeImage != 0 && d.row != 0) {
        // The rows swapped are limited both by the stated image size and by the height, whichever
        // is less.
        const uint64_t rows = std::min<uint64_t>(sizeImage / d.row, uint64_t(std::abs(d.height)));
        Bytes swap(size_t(d.row));
        // Of 5 rows, 0 and 4 then 1 and 3 change places and the middle one stays. With no rows,
        // rows - 1 wraps, and the test rows > 0 keeps the loop from starting.
        for (uint64_t a = 0, b = rows - 1; rows > 0 && a < b; ++a, --b) {
            std::memcpy(swap.data(), bits + a * d.row, size_t(d.row));
            std::memcpy(bits + a * d.row, bits + b * d.row, size_t(d.row));
            std::memcpy(bits + b * d.row, swap.data(), size_t(d.row));
        }
    }
    // Clears the fourth byte of each colour entry, where CopyColours may have put palette flags.
    for (int64_t i = 0; i < colours; ++i)
        dib[kDibHeader + 4 * size_t(i) + 3] = 0;
    // The run has a single bitmap object, filled anew for each picture, so its content lasts only
    // until the next one. If it cannot be made, the object still goes out with its box but without
    // a bitmap.
    if (c->bitmap->CreateFromDIB(reinterpret_cast<plat::BITMAPINFOHEADER*>(dib.data())) == HVBitLib::BL_OK)
        o.bitmap = c->bitmap;
    return HviDeliverObject(c, &o);
}

// ---- bundles ----

void LineBundle(const WmfImportContext* c, HviLineBundle& b) {
    // Styles 1 to 4 pass through unchanged, and 5, the null pen, also gets width 0 and black.
    // Other styles keep the bundle's default, with the pen's colour and width.
    b = HviLineBundle{};
    const Pen& pen = c->state.pen;
    b.red = pen.colour[0], b.green = pen.colour[1], b.blue = pen.colour[2];
    b.width = pen.widthX;
    if (pen.style >= 1 && pen.style <= 4) {
        b.style = pen.style;
    } else if (pen.style == 5) {
        b.style = 5;
        b.width = 0;
        b.red = b.green = b.blue = 0;
    }
}

void FillBundle(const WmfImportContext* c, HviFillBundle& b) {
    b = HviFillBundle{};
    const DcState& s = c->state;
    b.red = s.brush.colour[0], b.green = s.brush.colour[1], b.blue = s.brush.colour[2];
    b.backRed = s.backColour[0], b.backGreen = s.backColour[1], b.backBlue = s.backColour[2];
    b.backMode = s.backMode;
    // Maps the brush style to the bundle's: hollow is 0, solid 1, hatches 2 to 7 and patterns 8.
    // Hatch 3 gives 5, and the clamp keeps a stray hatch number from reaching the pattern value.
    switch (s.brush.style) {
    case 1:
        b.style = 0;
        break;
    case 2:
        b.style = 2 + std::clamp<int32_t>(s.brush.hatch, 0, 5);
        break;
    case 3:
    case 5:
        b.style = 8;
        // The bundle borrows the pixels from the brush in the drawing state, which must keep them
        // until the object is delivered. A pattern style without a DIB goes out with no pattern
        // data.
        if (s.brush.dib) {
            b.pattern = s.brush.dib->data();
            b.patternSize = uint32_t(s.brush.dib->size());
        }
        break;
    default:
        b.style = 1;
        break;
    }
}

// Both bundles are filled whatever the kind; the flags say which of them count for the object.
HviObject Shape(const WmfImportContext* c, HviObjectKind kind, uint16_t flags) {
    HviObject o{};
    o.kind = int32_t(kind);
    o.flags = flags;
    LineBundle(c, o.lineBundle);
    FillBundle(c, o.fillBundle);
    return o;
}

// ---- objects ----

int32_t AddObject(WmfImportContext* c, std::unique_ptr<Object> object) {
    // The first empty slot is taken because records name objects by slot number and a metafile
    // assumes this numbering. Any other choice would make later selections pick the wrong object.
    // The table is not grown here, so a full one is an error.
    for (auto& slot : c->table)
        if (!slot) {
            slot = std::move(object);
            return 1;
        }
    return Fail(c, HVI_MSG_INTERNAL);
}

int32_t CreatePenRecord(WmfImportContext* c) {
    const Bytes& p = c->record;
    if (p.size() < 10)
        return BadFormat(c);
    auto o = std::make_unique<Object>();
    o->type = ObjectType::Pen;
    o->pen.style = P16(p, 0);
    o->pen.widthX = P16(p, 2);
    o->pen.widthY = P16(p, 4);
    std::memcpy(o->pen.colour, p.data() + 6, 4);
    return AddObject(c, std::move(o));
}

int32_t CreateFontRecord(WmfImportContext* c) {
    const Bytes& p = c->record;
    if (p.size() < 18)
        return BadFormat(c);
    auto o = std::make_unique<Object>();
    o->type = ObjectType::Font;
    LogFont16& f = o->font;
    f.height = P16(p, 0), f.width = P16(p, 2), f.escapement = P16(p, 4), f.orientation = P16(p, 6);
    f.weight = P16(p, 8);
    f.italic = p[10], f.underline = p[11], f.strikeOut = p[12], f.charSet = p[13];
    f.outPrecision = p[14], f.clipPrecision = p[15], f.quality = p[16], f.pitchAndFamily = p[17];
    size_t n = 0;
    // The name may end at a zero byte, at the end of the record or at 31 bytes, whichever comes
    // first.
    while (n < 31 && 18 + n < p.size() && p[18 + n] != 0)
        ++n;
    // The conversion needs the character set read above. Converted text can be longer than its
    // source, so it is cut to the field afterwards.
    const std::string face = HviTextFromCharset(reinterpret_cast<const char*>(p.data() + 18), n, f.charSet);
    plat::CopyTruncated(f.face, sizeof f.face, face.c_str());
    return AddObject(c, std::move(o));
}

int32_t CreateBrushRecord(WmfImportContext* c) {
    const Bytes& p = c->record;
    if (p.size() < 8)
        return BadFormat(c);
    auto o = std::make_unique<Object>();
    o->type = ObjectType::Brush;
    o->brush.style = P16(p, 0);
    std::memcpy(o->brush.colour, p.data() + 2, 4);
    o->brush.hatch = P16(p, 6);
    return AddObject(c, std::move(o));
}

int32_t PatternBrushRecord(WmfImportContext* c) {
    const Bytes& p = c->record;
    if (p.size() < 4)
        return BadFormat(c);
    Bytes dib;
    // The DIB follows two words, the second of which is 1 when the colour table holds palette
    // indexes. They are resolved now, with the palette selected at creation, not when the brush is
    // used.
    const int32_t result = CopyDib(c, 4, PU16(p, 2) == 1, dib);
    // Result 0, a bitmap already reported and skipped, goes on to create an object. Returning here
    // would leave its slot free and shift the numbers of later objects.
    if (result != 1 && result != 0)
        return result;
    auto o = std::make_unique<Object>();
    o->type = ObjectType::Brush;
    std::memcpy(o->brush.colour, c->state.backColour, 4);
    if (result == 1) {
        o->brush.style = P16(p, 0);
        o->brush.dib = std::make_shared<const Bytes>(std::move(dib));
    } else {
        // The slot is still taken; a pattern that cannot be read fills nothing.
        o->brush.style = 1;
    }
    return AddObject(c, std::move(o));
}

int32_t CreateRegionRecord(WmfImportContext* c) {
    const Bytes& p = c->record;
    if (p.size() < 22)
        return BadFormat(c);
    auto o = std::make_unique<Object>();
    o->type = ObjectType::Region;
    // A region is reduced to one box, taken from the four words at bytes 14 to 21. It is
    // transformed now, so the flips in force at creation apply, and PaintRegion must not transform
    // it again.
    o->region[0] = TransformX(c, P16(p, 14));
    o->region[1] = TransformY(c, P16(p, 16));
    o->region[2] = TransformX(c, P16(p, 18));
    o->region[3] = TransformY(c, P16(p, 20));
    return AddObject(c, std::move(o));
}

int32_t CreatePaletteRecord(WmfImportContext* c) {
    const Bytes& p = c->record;
    if (p.size() < 4)
        return BadFormat(c);
    const size_t count = PU16(p, 2);
    // The entries follow two words: 16 colours need 4 + 64 = 68 bytes.
    if (4 + 4 * count > p.size())
        return BadFormat(c);
    auto o = std::make_unique<Object>();
    o->type = ObjectType::Palette;
    o->palette.version = P16(p, 0);
    o->palette.entries = std::make_shared<Bytes>(p.begin() + 4, p.begin() + 4 + long(4 * count));
    return AddObject(c, std::move(o));
}

int32_t SetPaletteEntriesRecord(WmfImportContext* c) {
    const Bytes& p = c->record;
    if (p.size() < 4)
        return BadFormat(c);
    const size_t start = PU16(p, 0), count = PU16(p, 2);
    if (4 + 4 * count > p.size() || !c->state.palette.entries)
        return BadFormat(c);
    // Writes through the shared pointer, so the change reaches the table's object and any saved
    // state holding the same palette. Copying the entries first would cut that link.
    Bytes& entries = *c->state.palette.entries;
    // Entries past the palette's end are dropped: with 16 colours, a start of 14 and a count of 4,
    // only 14 and 15 change.
    for (size_t i = 0; i < count && start + i < entries.size() / 4; ++i)
        std::memcpy(entries.data() + 4 * (start + i), p.data() + 4 + 4 * i, 4);
    return 1;
}

// Finds the object that the record's first word names. A null return means the failure is already
// reported and in result, so callers just pass it on.
Object* Slot(WmfImportContext* c, int32_t& result) {
    const Bytes& p = c->record;
    if (p.size() < 2) {
        result = BadFormat(c);
        return nullptr;
    }
    const uint16_t index = PU16(p, 0);
    // An index inside the table may still name a slot that was never filled or has been deleted.
    if (index >= c->table.size() || !c->table[index]) {
        result = BadFormat(c);
        return nullptr;
    }
    result = 1;
    return c->table[index].get();
}

int32_t SelectRecord(WmfImportContext* c) {
    int32_t result;
    Object* o = Slot(c, result);
    if (o == nullptr)
        return result;
    // The object is copied into the state, so deleting it afterwards does not disturb the drawing.
    // Pattern and palette bytes are not duplicated; the copy holds a share of them.
    DcState& s = c->state;
    switch (o->type) {
    case ObjectType::Pen:
        s.pen = o->pen;
        return 1;
    case ObjectType::Brush:
        s.brush = o->brush;
        return 1;
    case ObjectType::Font:
        s.font = o->font;
        return 1;
    case ObjectType::Palette:
        s.palette = o->palette;
        return 1;
    case ObjectType::Region:
        std::copy(o->region, o->region + 4, s.region);
        return 1;
    // The placeholder has nothing to put in the state, but selecting it has to succeed for the
    // reading to go on.
    case ObjectType::Bitmap:
        return 1;
    }
    return Fail(c, HVI_MSG_INTERNAL);
}

int32_t DeleteRecord(WmfImportContext* c) {
    int32_t result;
    if (Slot(c, result) == nullptr)
        return result;
    // Slot has checked the index. The emptied place is the one AddObject may give to a later
    // object.
    c->table[PU16(c->record, 0)].reset();
    return 1;
}

// ---- drawing ----

double TX(const WmfImportContext* c, int16_t x) {
    return TransformX(c, x);
}
double TY(const WmfImportContext* c, int16_t y) {
    return TransformY(c, y);
}

void SetBox(const WmfImportContext* c, HviObject& o, int16_t left, int16_t top, int16_t right,
            int16_t bottom) {
    // The corners are transformed one by one and not sorted, so under a flip left can exceed
    // right. The centre below comes out right either way.
    o.box[0] = TX(c, left), o.box[1] = TY(c, top), o.box[2] = TX(c, right), o.box[3] = TY(c, bottom);
    o.position[0] = o.box[0] + (o.box[2] - o.box[0]) / 2;
    o.position[1] = o.box[1] + (o.box[3] - o.box[1]) / 2;
}

// Points stored x, y from `at` (count of them), transformed.
bool ReadPoints(const WmfImportContext* c, size_t at, size_t count, std::vector<double>& out) {
    const Bytes& p = c->record;
    // Each point takes two words: 3 points from byte 2 need 2 + 12 = 14 bytes. On failure out is
    // left untouched.
    if (at + 4 * count > p.size())
        return false;
    out.resize(2 * count);
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = TX(c, P16(p, at + 4 * i));
        out[2 * i + 1] = TY(c, P16(p, at + 4 * i + 2));
    }
    return true;
}

int32_t LineTo(WmfImportContext* c) {
    const Bytes& p = c->record;
    if (p.size() < 4)
        return BadFormat(c);
    // The record stores y ahead of x, the reverse of the points in polylines and polygons.
    const int16_t y = P16(p, 0), x = P16(p, 2);
    double points[4] = {TX(c, c->position[0]), TY(c, c->position[1]), TX(c, x), TY(c, y)};
    HviObject o = Shape(c, HviObjectKind::Curve, HVIOBJ_LINE_BUNDLE);
    o.count = 2;
    o.points = points;
    // The position is kept in the record's own units and transformed at each use. Storing the
    // transformed value would apply the flips twice on the next line.
    c->position[0] = x, c->position[1] = y;
    return HviDeliverObject(c, &o);
}

int32_t Poly(WmfImportContext* c, bool closed) {
    const Bytes& p = c->record;
    if (p.size() < 2)
        return BadFormat(c);
    const size_t count = PU16(p, 0);
    std::vector<double> points;
    if (!ReadPoints(c, 2, count, points))
        return BadFormat(c);
    HviObject o = Shape(c, closed ? HviObjectKind::Area : HviObjectKind::Curve,
                        closed ? HVIOBJ_LINE_BUNDLE | HVIOBJ_FILL_BUNDLE : HVIOBJ_LINE_BUNDLE);
    int32_t contour = int32_t(count);
    // For an area, count is the number of contours and the points are counted in contourCounts;
    // for a curve, count is the number of points itself.
    o.count = closed ? 1 : int32_t(count);
    if (closed)
        o.contourCounts = &contour;
    o.points = points.data();
    return HviDeliverObject(c, &o);
}

int32_t PolyPolygon(WmfImportContext* c) {
    const Bytes& p = c->record;
    if (p.size() < 2)
        return BadFormat(c);
    const size_t polygons = PU16(p, 0);
    if (2 + 2 * polygons > p.size())
        return BadFormat(c);
    std::vector<int32_t> counts(polygons);
    size_t total = 0;
    // The points of all polygons follow the list of counts without gaps. Counts of 3 and 4 put the
    // first point at byte 6 and need 28 bytes from there.
    for (size_t i = 0; i < polygons; ++i)
        total += size_t(counts[i] = PU16(p, 2 + 2 * i));
    std::vector<double> points;
    if (!ReadPoints(c, 2 + 2 * polygons, total, points))
        return BadFormat(c);
    HviObject o = Shape(c, HviObjectKind::Area, HVIOBJ_LINE_BUNDLE | HVIOBJ_FILL_BUNDLE);
    o.count = int32_t(polygons);
    o.contourCounts = counts.data();
    o.points = points.data();
    return HviDeliverObject(c, &o);
}

int32_t BoxShape(WmfImportContext* c, uint16_t function) {
    const Bytes& p = c->record;
    const bool round = function == plat::wmr::kRoundRect, arc = function == plat::wmr::kArc ||
                                                                function == plat::wmr::kPie ||
                                                                function == plat::wmr::kChord;
    // The parameters are stored last argument first, so what a shape needs beyond its box comes
    // before it: two words for a rounded rectangle, four for an arc, pie or chord.
    const size_t need = arc ? 16 : round ? 12 : 8;
    if (p.size() < need)
        return BadFormat(c);
    const size_t b = arc ? 8 : round ? 4 : 0;
    const int16_t bottom = P16(p, b), right = P16(p, b + 2), top = P16(p, b + 4), left = P16(p, b + 6);
    HviObjectKind kind = HviObjectKind::Rectangle;
    uint16_t flags = HVIOBJ_LINE_BUNDLE | HVIOBJ_FILL_BUNDLE;
    switch (function) {
    case plat::wmr::kEllipse:
        kind = HviObjectKind::Ellipse;
        break;
    case plat::wmr::kRoundRect:
        kind = HviObjectKind::RoundRect;
        break;
    case plat::wmr::kArc:
        kind = HviObjectKind::Arc;
        // An arc is an open line, so it goes without a fill, unlike the pie and the chord.
        flags = HVIOBJ_LINE_BUNDLE;
        break;
    case plat::wmr::kPie:
        kind = HviObjectKind::Pie;
        break;
    case plat::wmr::kChord:
        kind = HviObjectKind::Chord;
        break;
    default:
        break;
    }
    HviObject o = Shape(c, kind, flags);
    SetBox(c, o, left, top, right, bottom);
    if (round) {
        // The record gives the full height and then the full width of the corner ellipse; halving
        // them makes radii, x first. A width of 30 gives 15.
        o.corner[0] = P16(p, 2) / 2.0;
        o.corner[1] = P16(p, 0) / 2.0;
    }
    if (arc) {
        // The start point lies at bytes 4 to 7 and the end point at 0 to 3, each with y first, so
        // the words are read from the back.
        o.radials[0] = TX(c, P16(p, 6)), o.radials[1] = TY(c, P16(p, 4));
        o.radials[2] = TX(c, P16(p, 2)), o.radials[3] = TY(c, P16(p, 0));
    }
    return HviDeliverObject(c, &o);
}

int32_t FilledRectangle(WmfImportContext* c, const double box[4]) {
    // The box arrives already transformed, so it is copied as it is and SetBox is not used.
    HviObject o = Shape(c, HviObjectKind::Rectangle, HVIOBJ_LINE_BUNDLE | HVIOBJ_FILL_BUNDLE);
    std::copy(box, box + 4, o.box);
    o.position[0] = box[0] + (box[2] - box[0]) / 2;
    o.position[1] = box[1] + (box[3] - box[1]) / 2;
    // Sets the values LineBundle gives a null pen, so that the selected pen draws no outline round
    // the filled area.
    o.lineBundle.style = 5;
    o.lineBundle.width = 0;
    o.lineBundle.red = o.lineBundle.green = o.lineBundle.blue = 0;
    return HviDeliverObject(c, &o);
}

int32_t PaintRegion(WmfImportContext* c) {
    int32_t result;
    Object* o = Slot(c, result);
    if (o == nullptr)
        return result;
    // The slot can hold an object of any type, and only a region has a box to paint.
    if (o->type != ObjectType::Region)
        return Fail(c, HVI_MSG_INTERNAL);
    return FilledRectangle(c, o->region);
}

// The screen metrics of a logical font. Faces are slow to open, and a
// metafile names few fonts, so the last few answers are kept for the
// library's life (the filter runs on its host's thread only).
struct MeasuredFont {
    // The font serves as the search key, compared by SameFont; the metrics may be all zero when
    // measuring failed.
    LogFont16 font;
    plat::TEXTMETRIC metrics;
};
std::vector<MeasuredFont> g_measured;

// Escapement and orientation are left out because MeasureFont does not use them, so the same face
// at different angles shares one entry. A field newly used there must be added here as well.
bool SameFont(const LogFont16& a, const LogFont16& b) {
    return a.height == b.height && a.width == b.width && a.weight == b.weight && a.italic == b.italic &&
           a.underline == b.underline && a.strikeOut == b.strikeOut && a.charSet == b.charSet &&
           a.outPrecision == b.outPrecision && a.clipPrecision == b.clipPrecision && a.quality == b.quality &&
           a.pitchAndFamily == b.pitchAndFamily && std::strcmp(a.face, b.face) == 0;
}

const plat::TEXTMETRIC& MeasureFont(const LogFont16& f, plat::TEXTMETRIC& tm);

const plat::TEXTMETRIC& FontMetrics(const LogFont16& f, plat::TEXTMETRIC& tm) {
    for (const auto& m : g_measured)
        if (SameFont(m.font, f))
            return tm = m.metrics;
    MeasureFont(f, tm);
    // At most 16 answers are held. The one added first goes first, however often it has been used.
    if (g_measured.size() >= 16)
        g_measured.erase(g_measured.begin());
    g_measured.push_back({f, tm});
    return tm;
}

const plat::TEXTMETRIC& MeasureFont(const LogFont16& f, plat::TEXTMETRIC& tm) {
    tm = plat::TEXTMETRIC{};
    plat::LOGFONT lf{};
    lf.lfHeight = f.height, lf.lfWidth = f.width, lf.lfWeight = f.weight;
    lf.lfItalic = f.italic, lf.lfUnderline = f.underline, lf.lfStrikeOut = f.strikeOut;
    lf.lfCharSet = f.charSet, lf.lfOutPrecision = f.outPrecision, lf.lfClipPrecision = f.clipPrecision;
    lf.lfQuality = f.quality, lf.lfPitchAndFamily = f.pitchAndFamily;
    plat::CopyTruncated(lf.lfFaceName, sizeof lf.lfFaceName, f.face);
    plat::HDC dc = plat::GetDC(nullptr);
    // Without a screen context, or if the font cannot be made, the metrics stay zero, and
    // DeliverText tests for that before dividing.
    if (dc == nullptr)
        return tm;
    if (plat::HFONT font = plat::CreateFontIndirect(&lf)) {
        plat::HGDIOBJ old = plat::SelectObject(dc, font);
        plat::GetTextMetrics(dc, &tm);
        // The former font is put back before the delete, since GDI objects must not be deleted
        // while selected.
        plat::SelectObject(dc, old);
        plat::DeleteObject(font);
    }
    plat::ReleaseDC(nullptr, dc);
    return tm;
}

// A small code for the character set, placed from bit 8 up in the text attributes. Sets without a
// code of their own give 0.
uint16_t CharsetBits(uint8_t charset) {
    switch (charset) {
    case 0:
        return 1;
    case 2:
        return 2;
    case 128:
        return 3;
    case 255:
        return 4;
    default:
        return 0;
    }
}

int32_t DeliverText(WmfImportContext* c, int16_t x, int16_t y, const uint8_t* bytes, size_t count) {
    const DcState& s = c->state;
    const LogFont16& f = s.font;
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Text);
    o.flags = HVIOBJ_FILL_BUNDLE;
    // The brush bundle supplies the background colours and mode; its main colour is then replaced,
    // as text has a colour of its own.
    FillBundle(c, o.textFillBundle);
    o.textFillBundle.red = s.textColour[0], o.textFillBundle.green = s.textColour[1];
    o.textFillBundle.blue = s.textColour[2];
    o.position[0] = TX(c, x), o.position[1] = TY(c, y);
    plat::TEXTMETRIC tm;
    FontMetrics(f, tm);
    // A negative height is the character height itself. A positive one is the cell height and
    // loses its share of internal leading: 20 with a measured height of 16 and leading of 4 gives
    // 20 * 12 / 16 = 15. Without metrics it is taken as it stands.
    o.textHeight = f.height < 0      ? -double(f.height)
                   : tm.tmHeight > 0 ? f.height * double(tm.tmHeight - tm.tmInternalLeading) / tm.tmHeight
                                     : f.height;
    o.textAspect = tm.tmAveCharWidth > 0 ? double(tm.tmHeight) / tm.tmAveCharWidth : 0;
    // Escapement is in tenths of a degree: 900 gives about 1.5708 radians.
    o.textAngle = f.escapement * 0.0017453293;
    // The angle changes sign unless the y axis is flipped, so that the text turns the right way in
    // the transformed coordinates.
    if (f.escapement != 0 && !c->flipY)
        o.textAngle = -o.textAngle;
    plat::CopyTruncated(o.face, sizeof o.face, f.face);
    // The low four bits hold the weight in hundreds. Weight 700, italic, character set 0 gives
    // 0x07 + 0x10 + 0x100 = 0x117.
    o.textAttributes = uint16_t(((f.weight / 100) & 0x0F) | (f.italic ? 0x10 : 0) | (f.underline ? 0x20 : 0) |
                                (f.strikeOut ? 0x40 : 0) | CharsetBits(f.charSet) << 8);
    o.pitchAndFamily = f.pitchAndFamily;
    const uint16_t a = uint16_t(s.textAlign);
    // Centre includes the bit for right, and baseline the bit for bottom, so the fuller pattern
    // has to be tested first. An alignment of 30 means centre and baseline, and gives 0x0202.
    const uint16_t horizontal = (a & 6) == 6 ? 2 : (a & 2) ? 3 : 1;
    const uint16_t vertical = (a & 0x18) == 0x18 ? 2 : (a & 8) ? 3 : 1;
    o.alignment = uint16_t(horizontal << 8 | vertical);
    // The object only borrows the characters, so this string has to live until the delivery
    // returns.
    const std::string text = HviTextFromCharset(reinterpret_cast<const char*>(bytes), count, f.charSet);
    o.text = text.c_str();
    return HviDeliverObject(c, &o);
}

int32_t TextOut(WmfImportContext* c) {
    const Bytes& p = c->record;
    if (p.size() < 2)
        return BadFormat(c);
    const size_t count = PU16(p, 0);
    // The string is padded to an even length: 5 characters take 6 bytes, which puts y at byte 8
    // and x at byte 10. Only the real count is passed on as text.
    const size_t padded = (count + 1) & ~size_t(1);
    if (2 + padded + 4 > p.size())
        return BadFormat(c);
    int16_t y = P16(p, 2 + padded), x = P16(p, 4 + padded);
    // With the lowest alignment bit set, the text starts at the current position and the record's
    // coordinates are ignored.
    if (c->state.textAlign & 1)
        x = c->position[0], y = c->position[1];
    return DeliverText(c, x, y, p.data() + 2, count);
}

int32_t ExtTextOut(WmfImportContext* c) {
    const Bytes& p = c->record;
    if (p.size() < 8)
        return BadFormat(c);
    const size_t count = PU16(p, 4);
    // A non-zero options word means that a rectangle of 8 bytes stands before the string. Its
    // values are not used, nor are bytes behind the string.
    const size_t at = PU16(p, 6) != 0 ? 16 : 8;
    if (at + count > p.size())
        return BadFormat(c);
    return DeliverText(c, P16(p, 2), P16(p, 0), p.data() + at, count);
}

int32_t PatBlt(WmfImportContext* c) {
    const Bytes& p = c->record;
    if (p.size() < 12)
        return BadFormat(c);
    const int16_t h = P16(p, 4), w = P16(p, 6), y = P16(p, 8), x = P16(p, 10);
    Bytes dib;
    if (c->state.brush.dib) {
        // A real copy, because DeliverBitmap may reorder rows and clear bytes, while the brush's
        // DIB is shared with the object table and saved states.
        dib = *c->state.brush.dib;
    } else {
        // A solid fill as a bitmap of its size; sizes the input cannot
        // justify are refused rather than allocated.
        const int64_t aw = std::abs(int32_t(w)), ah = std::abs(int32_t(h));
        // One byte a pixel, padded to 4: a width of 10 takes 12 bytes. The limit below is 2^24
        // bytes, 16 MB.
        const uint64_t row = (uint64_t(aw) + 3) & ~uint64_t(3);
        if (aw == 0 || ah == 0 || row * uint64_t(ah) > (uint64_t(1) << 24))
            return BadFormat(c);
        // The zero bytes make every pixel index 0, so the one colour entry after the header paints
        // the whole bitmap. The header fields not written below rightly stay 0.
        dib.assign(kDibHeader + 4 + size_t(row * uint64_t(ah)), 0);
        const uint32_t size = 40, used = 1, image = uint32_t(row * uint64_t(ah));
        const int32_t width = int32_t(aw), height = int32_t(ah);
        const uint16_t planes = 1, bits = 8;
        std::memcpy(dib.data(), &size, 4);
        std::memcpy(dib.data() + 4, &width, 4);
        std::memcpy(dib.data() + 8, &height, 4);
        std::memcpy(dib.data() + 12, &planes, 2);
        std::memcpy(dib.data() + 14, &bits, 2);
        std::memcpy(dib.data() + 20, &image, 4);
        std::memcpy(dib.data() + 32, &used, 4);
        dib[40] = c->state.brush.colour[2];
        dib[41] = c->state.brush.colour[1];
        dib[42] = c->state.brush.colour[0];
    }
    // The signs of width and height, dropped for the bitmap's own size, are kept here to place the
    // box.
    return DeliverBitmap(c, dib, x, y, w, h);
}

int32_t DibBitBlt(WmfImportContext* c) {
    const Bytes& p = c->record;
    if (p.size() < 4)
        return BadFormat(c);
    const uint32_t rop = PU32(p, 0);
    // These two raster operations draw nothing here, and reading goes on with the next record.
    if (rop == 0x550009 || rop == 0x5A0049)
        return 1;
    // This operation needs no source bitmap: the area is filled with the selected brush. The
    // record is then laid out differently, with the height at byte 10 and not at 8.
    if (rop == 0xF00021) {
        if (p.size() < 18)
            return BadFormat(c);
        int16_t h = P16(p, 10), w = P16(p, 12);
        const int16_t y = P16(p, 14), x = P16(p, 16);
        if (w == 0)
            w = 1;
        if (h == 0)
            h = 1;
        const double box[4] = {TX(c, x), TY(c, y), TX(c, int16_t(x + w)), TY(c, int16_t(y + h))};
        return FilledRectangle(c, box);
    }
    if (p.size() < 16)
        return BadFormat(c);
    Bytes dib;
    const int32_t result = CopyDib(c, 16, false, dib);
    // A bitmap already reported as skipped becomes 1 here, so that the rest of the metafile is
    // still read.
    if (result != 1)
        return result == 0 ? 1 : result;
    return DeliverBitmap(c, dib, P16(p, 14), P16(p, 12), P16(p, 10), P16(p, 8));
}

int32_t StretchBlit(WmfImportContext* c, bool dibStretch) {
    const Bytes& p = c->record;
    // One form has an additional word at byte 4, which is 1 when colours are palette indexes. It
    // moves all that follows by two, so the DIB starts at byte 20 or 22.
    const size_t base = dibStretch ? 4 : 6;
    if (p.size() < base + 16)
        return BadFormat(c);
    const bool indexes = !dibStretch && PU16(p, 4) == 1;
    const int16_t sh = P16(p, base), sw = P16(p, base + 2), sy = P16(p, base + 4), sx = P16(p, base + 6);
    const int16_t dh = P16(p, base + 8), dw = P16(p, base + 10), dy = P16(p, base + 12),
                  dx = P16(p, base + 14);
    Bytes dib;
    // Only the DibStretchBlt form allows for 260 bytes ahead of the pixels, and CopyDib drops them
    // only on an exact fit.
    int32_t result = CopyDib(c, base + 16, indexes, dib, dibStretch ? 260 : 0);
    if (result != 1)
        return result == 0 ? 1 : result;
    // Cutting comes before delivery, because the whole of the remaining DIB is spread over the
    // destination box.
    result = Crop(c, dib, sx, sy, sw, sh);
    if (result != 1)
        return result;
    return DeliverBitmap(c, dib, dx, dy, dw, dh);
}

} // namespace

int32_t ObjectRecord(WmfImportContext* c, uint16_t function) {
    switch (function) {
    case plat::wmr::kCreatePenIndirect:
        return CreatePenRecord(c);
    case plat::wmr::kCreateFontIndirect:
        return CreateFontRecord(c);
    case plat::wmr::kCreateBrushIndirect:
        return CreateBrushRecord(c);
    case plat::wmr::kDibCreatePatternBrush:
        return PatternBrushRecord(c);
    case plat::wmr::kCreateBitmapIndirect:
    // These bitmaps are not drawn, yet they must occupy a slot, or the numbers of all objects
    // created after them would be wrong.
    case plat::wmr::kCreateBitmap: {
        auto o = std::make_unique<Object>();
        o->type = ObjectType::Bitmap;
        return AddObject(c, std::move(o));
    }
    case plat::wmr::kCreateRegion:
        return CreateRegionRecord(c);
    case plat::wmr::kCreatePalette:
        return CreatePaletteRecord(c);
    case plat::wmr::kSetPalEntries:
        return SetPaletteEntriesRecord(c);
    case plat::wmr::kSelectObject:
    case plat::wmr::kSelectPalette:
        return SelectRecord(c);
    case plat::wmr::kDeleteObject:
        return DeleteRecord(c);
    default:
        // Tells the caller that the function is not an object record, which sets it apart from 1
        // and from a reported failure.
        return -1;
    }
}

int32_t DrawingRecord(WmfImportContext* c, uint16_t function) {
    switch (function) {
    case plat::wmr::kLineTo:
        return LineTo(c);
    case plat::wmr::kPolyline:
        return Poly(c, false);
    case plat::wmr::kPolygon:
        return Poly(c, true);
    case plat::wmr::kPolyPolygon:
        return PolyPolygon(c);
    case plat::wmr::kRectangle:
    case plat::wmr::kRoundRect:
    case plat::wmr::kEllipse:
    case plat::wmr::kArc:
    case plat::wmr::kPie:
    case plat::wmr::kChord:
        return BoxShape(c, function);
    case plat::wmr::kPaintRegion:
        return PaintRegion(c);
    case plat::wmr::kTextOut:
        return TextOut(c);
    case plat::wmr::kExtTextOut:
        return ExtTextOut(c);
    case plat::wmr::kPatBlt:
        return PatBlt(c);
    case plat::wmr::kDibBitBlt:
        return DibBitBlt(c);
    case plat::wmr::kDibStretchBlt:
        return StretchBlit(c, true);
    case plat::wmr::kStretchDib:
        return StretchBlit(c, false);
    default:
        // A function without a case here counts as done, so records this importer does not draw do
        // not end the pass.
        return 1;
    }
}

} // namespace wmf
