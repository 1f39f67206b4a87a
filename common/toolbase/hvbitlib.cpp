// The bitmap library's handles, settings, reporter, formats, files and tags,
// over platform/imaging's codecs.
#include "BitKit.h"
#include "LzwLibrary.h"
#include "Module.h"

#include <toolbase/CallerInstance.h>

#include <platform/base/GlobalMemory.h>
#include <platform/base/LargeMemory.h>
#include <platform/base/StringTable.h>
#include <platform/gdi/Gdi.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace toolbase::bitkit {

namespace {

// Keeps pictures behind opaque handles and loads them, saves them and reads their tags through the
// platform's codecs. A handle is a record's address, followed only after a process-wide set
// confirms it. The pixels sit in a lent bitmap section, an image or a packed DIB, and ReadForm,
// DecodedForm and DibForm move between these under the record's lock. Codec statuses become
// internal codes, which MapKitCode turns into results and Finish reports to the host. A progress
// callback serves a single load or file save: it is cleared once the codec has run, unless the LZW
// fallback takes over.
struct KitRow {
    int low, high; // inclusive
    HVBitLib::RETVAL result;
};

// The back end's codes and the results they give.
const KitRow kKitTable[] = {
    {-163, -163, HVBitLib::BL_TAG_NOT_FOUND},
    {-140, -140, HVBitLib::BL_TAG_NOT_FOUND},
    {-146, -146, HVBitLib::BL_LZW_UNSUPPORTED},
    {-143, -143, HVBitLib::BL_INTERNAL},
    {-142, -142, HVBitLib::BL_BAD_FILE},
    {-123, -122, HVBitLib::BL_BAD_FILE},
    {-110, -109, HVBitLib::BL_BAD_FILE},
    {-78, -70, HVBitLib::BL_BAD_FILE},
    {-65, -63, HVBitLib::BL_BAD_FILE},
    {-19, -19, HVBitLib::BL_BAD_FILE},
    {-124, -124, HVBitLib::BL_NO_MEMORY},
    {-107, -107, HVBitLib::BL_NO_MEMORY},
    {-3, -3, HVBitLib::BL_NO_MEMORY},
    {-1, -1, HVBitLib::BL_NO_MEMORY},
    {-104, -104, HVBitLib::BL_OPEN_FAILED},
    {-10, -10, HVBitLib::BL_OPEN_FAILED},
    {-6, -6, HVBitLib::BL_OPEN_FAILED},
    {-103, -103, HVBitLib::BL_READ_FAILED},
    {-14, -14, HVBitLib::BL_READ_FAILED},
    {-7, -7, HVBitLib::BL_READ_FAILED},
    {-4, -4, HVBitLib::BL_READ_FAILED},
    {-102, -102, HVBitLib::BL_WRITE_FAILED},
    {-5, -5, HVBitLib::BL_WRITE_FAILED},
    {-101, -101, HVBitLib::BL_FORMAT_UNSUPPORTED},
    {-15, -15, HVBitLib::BL_FORMAT_UNSUPPORTED},
    {-12, -12, HVBitLib::BL_FORMAT_UNSUPPORTED},
    {-9, -9, HVBitLib::BL_FORMAT_UNSUPPORTED},
    {-100, -100, HVBitLib::BL_USER_CANCELLED},
    {-90, -90, HVBitLib::BL_USER_CANCELLED},
    {-29, -29, HVBitLib::BL_USER_CANCELLED},
    {-89, -79, HVBitLib::BL_TWAIN_ERROR},
    {-28, -26, HVBitLib::BL_BAD_PARAMETER},
    {-23, -23, HVBitLib::BL_BAD_PARAMETER},
    {-21, -21, HVBitLib::BL_BAD_PARAMETER},
    {-17, -16, HVBitLib::BL_BAD_PARAMETER},
    {-13, -13, HVBitLib::BL_BAD_PARAMETER},
    {-11, -11, HVBitLib::BL_BAD_PARAMETER},
    {-8, -8, HVBitLib::BL_BAD_PARAMETER},
    {-25, -24, HVBitLib::BL_OUT_OF_RANGE},
    {-2, -2, HVBitLib::BL_BAD_HANDLE},
    {kPageNotFound, kPageNotFound, HVBitLib::BL_PAGE_NOT_FOUND},
    {kTooManyColors, kTooManyColors, HVBitLib::BL_TOO_MANY_COLORS},
};

struct StatusRow {
    plat::ImageStatus status;
    int code;
};
// A status without a row is treated by KitCodeOf as damaged data, so a new status needs its own
// row to be told apart.
const StatusRow kStatusCodes[] = {
    {plat::ImageStatus::Ok, kOk},
    {plat::ImageStatus::CannotOpen, kCannotOpen},
    {plat::ImageStatus::Damaged, kDamaged},
    {plat::ImageStatus::ShortData, kShortData},
    {plat::ImageStatus::WriteError, kWrite},
    {plat::ImageStatus::OutOfMemory, kMemory},
    {plat::ImageStatus::NotHandled, kNotHandled},
    {plat::ImageStatus::PageNotFound, kPageNotFound},
    {plat::ImageStatus::Cancelled, kAbort},
};

// Every live record, so a handle that names none is refused, not followed.
struct Registry {
    // Guards the set alone; what a record holds is guarded by the record's own lock.
    std::mutex lock;
    std::unordered_set<HVBitLib::Record*> records;
};
Registry& TheRegistry() {
    // The set is allocated and not deleted, so lookups still work while static objects are being
    // destroyed at exit.
    static Registry* registry = new Registry;
    return *registry;
}

} // namespace

// Success is answered before the table. After that the first row whose inclusive range holds the
// code wins: -75 lies in -78 to -70 and gives BL_BAD_FILE. A code in no range gives BL_UNKNOWN.
HVBitLib::RETVAL MapKitCode(int code) {
    if (code == kOk)
        return HVBitLib::BL_OK;
    for (const KitRow& row : kKitTable)
        if (code >= row.low && code <= row.high)
            return row.result;
    return HVBitLib::BL_UNKNOWN;
}

int KitCodeOf(plat::ImageStatus status) {
    for (const StatusRow& row : kStatusCodes)
        if (row.status == status)
            return row.code;
    return kDamaged;
}

// The handle is only compared with the set's members here, so a stale or invented value is not
// dereferenced. The set's lock is gone on return: the pointer stays good as long as the caller's
// share of the image does.
HVBitLib::Record* Lookup(HVBitLib::HIMAGE handle) {
    auto* record = reinterpret_cast<HVBitLib::Record*>(handle);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.records.count(record) ? record : nullptr;
}

HVBitLib::HIMAGE HandleOf(HVBitLib::Record* record) {
    return reinterpret_cast<HVBitLib::HIMAGE>(record);
}

void Register(HVBitLib::Record* record) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.records.insert(record);
}

// Must run before the record is deleted, or Lookup would go on accepting its address.
void Unregister(HVBitLib::Record* record) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.records.erase(record);
}

namespace {

// The section's pixels copied into an image of the record's own; the
// section goes. False (the section kept) when there is no room.
bool OwnSectionPixels(HVBitLib::Record& record) {
    auto image = std::make_unique<plat::Image>();
    const plat::Image& lent = record.lent;
    // Reserving and copying can both throw. Nothing in the record has changed by then, so a
    // failure leaves the section in use.
    try {
        const size_t bytes = lent.PixelBytes();
        // Filled from the section in one pass, not zeroed first.
        plat::ReserveLarge(image->bits, bytes);
        image->bits.assign(lent.lentBits, lent.lentBits + bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // `lent` refers to the record's own member, which DropSection clears, so its fields have to be
    // copied before that call. No palette is needed because LendSection takes 24-bit sections
    // only.
    image->width = lent.width;
    image->height = lent.height;
    image->bitsPerPixel = lent.bitsPerPixel;
    image->xDpi = lent.xDpi;
    image->yDpi = lent.yDpi;
    DropSection(record);
    record.image = std::move(image);
    return true;
}

} // namespace

// On true the record owns the bitmap, and DropSection will delete it; on false it stays with the
// caller.
bool LendSection(HVBitLib::Record& record, plat::HBITMAP bitmap) {
    plat::DIBSECTION ds{};
    // GetObject fills a whole DIBSECTION only for a DIB section. For an ordinary bitmap it returns
    // a smaller size, and there are no bits to lend.
    if (plat::GetObject(bitmap, sizeof ds, &ds) != int(sizeof ds) || ds.dsBm.bmBits == nullptr)
        return false;
    const plat::BITMAPINFOHEADER& h = ds.dsBmih;
    // What reading it at 24 bits gives as it stands: rows bottom-up, 4-byte strides.
    if (h.biBitCount != 24 || h.biCompression != plat::BI_RGB || h.biWidth <= 0 || h.biHeight <= 0 ||
        ds.dsBm.bmWidthBytes != static_cast<plat::LONG>(plat::Image::StrideOf(h.biWidth, 24)))
        return false;
    std::lock_guard<std::recursive_mutex> guard(record.lock);
    record.image.reset();
    record.lent = plat::Image{};
    record.lent.width = h.biWidth;
    record.lent.height = h.biHeight;
    record.lent.bitsPerPixel = 24;
    // This points into the section's memory, so it is good only until DropSection deletes the
    // bitmap.
    record.lent.lentBits = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    record.section = bitmap;
    return true;
}

void DropSection(HVBitLib::Record& record) {
    std::lock_guard<std::recursive_mutex> guard(record.lock);
    // Without a section this does nothing, so DropRecord can call it for a record in whatever
    // form.
    if (record.section == nullptr)
        return;
    plat::DeleteObject(record.section);
    record.section = nullptr;
    // The lent image holds a pointer into the deleted section, so it is cleared along with it.
    record.lent = plat::Image{};
}

// For callers that only read: a lent section is handed out as it stands, without a copy. The
// pointer stays valid while the form does not change, so hold the record's lock as long as it is
// in use, as the save functions do.
const plat::Image* ReadForm(HVBitLib::Record& record) {
    std::lock_guard<std::recursive_mutex> guard(record.lock);
    return record.section != nullptr ? &record.lent : DecodedForm(record);
}

// Gives pixels the record owns as an image, copying a section or converting a DIB first. Null
// means there was no room for the copy or there is no picture.
plat::Image* DecodedForm(HVBitLib::Record& record) {
    std::lock_guard<std::recursive_mutex> guard(record.lock);
    if (record.section != nullptr && !OwnSectionPixels(record))
        return nullptr;
    if (record.dib != nullptr) {
        auto image = std::make_unique<plat::Image>();
        std::string error;
        const auto* header = static_cast<const plat::BITMAPINFOHEADER*>(record.dibPtr);
        // A DIB that cannot be converted is kept, and the result is whatever image the record
        // already has, which may be null.
        if (header == nullptr || DibToImage(header, plat::GlobalSize(record.dib), *image, error) != kOk)
            return record.image.get();
        // Undoes the single lock that DibForm or PackedRoom::Take left on the block. Pointers that
        // LockBitmap gave out from it end here.
        plat::GlobalUnlock(record.dib);
        plat::GlobalFree(record.dib);
        record.dib = nullptr;
        record.dibPtr = nullptr;
        record.image = std::move(image);
    }
    return record.image.get();
}

// The counterpart of DecodedForm: afterwards the picture is a packed DIB. If there is already one
// it is returned as it is, so repeated calls give the same pointer.
void* DibForm(HVBitLib::Record& record) {
    std::lock_guard<std::recursive_mutex> guard(record.lock);
    if (record.section != nullptr && !OwnSectionPixels(record))
        return nullptr;
    if (record.image) {
        plat::HGLOBAL dib = ImageToDib(*record.image);
        // The image is kept when the DIB cannot be made, so the record does not lose its picture.
        if (dib == nullptr)
            return nullptr;
        record.dib = dib;
        // The block stays locked for as long as the record keeps it, which is what makes dibPtr
        // usable between calls.
        record.dibPtr = plat::GlobalLock(dib);
        record.image.reset();
    }
    return record.dibPtr;
}

} // namespace toolbase::bitkit

using namespace toolbase::bitkit;

namespace {

// ---- formats ----

struct FormatRow {
    // The number callers pass as FORMAT_TYPE, not an index: the values have gaps, so rows are
    // found by searching.
    int value;
    const char* extension;     // what the bitmap output processor offers, or null
    unsigned long depths;      // mask: 1 = 1 bit, 2 = 4 bits, 4 = 8 bits, 8 = 24 bits
    unsigned long defaultBits; // one bit of the mask
    bool tags;
    bool written; // read and written by a codec of ours
    plat::ImageFormat codec;
};

// JPG's mask of 12 offers 8 and 24 bits, and its default of 8 means 24 bits; GIF's 4 offers 8 bits
// alone. Rows not written by a codec have empty masks and a codec field that means nothing.
const FormatRow kFormats[] = {
    {0, "TIF", 15, 8, true, true, plat::ImageFormat::Tiff},
    {1, "BMP", 15, 8, false, true, plat::ImageFormat::Bmp},
    {2, "PCX", 15, 8, false, true, plat::ImageFormat::Pcx},
    {3, "TGA", 12, 8, false, true, plat::ImageFormat::Tga},
    {4, "GIF", 4, 4, false, true, plat::ImageFormat::Gif},
    {5, "WPG", 0, 0, false, false, {}},
    {6, "WMF", 0, 0, false, false, {}},
    {7, nullptr, 0, 0, true, false, {}},
    {8, nullptr, 0, 0, true, false, {}},
    {9, nullptr, 0, 0, true, false, {}},
    {10, nullptr, 0, 0, true, false, {}},
    {11, "DCX", 15, 8, false, true, plat::ImageFormat::Dcx},
    {12, nullptr, 0, 0, false, false, {}},
    {13, "JPG", 12, 8, false, true, plat::ImageFormat::Jpeg},
    {14, "EPS", 0, 0, false, false, {}},
    {15, "PCT", 0, 0, false, false, {}},
    {16, nullptr, 0, 0, true, false, {}},
    {17, nullptr, 0, 0, true, false, {}},
    {18, "CAL", 0, 0, false, false, {}},
    {24, "ICA", 0, 0, false, false, {}},
    {25, "ICO", 0, 0, false, false, {}},
    {33, nullptr, 0, 0, false, false, {}},
    {34, "ATT", 0, 0, false, false, {}},
    {37, "RAS", 0, 0, false, false, {}},
    {39, "PCD", 0, 0, false, false, {}},
    {40, nullptr, 0, 0, true, false, {}},
    {41, "PSD", 0, 0, false, false, {}},
    {43, nullptr, 0, 0, false, false, {}},
    {44, nullptr, 0, 0, false, false, {}},
    {45, "PNG", 15, 8, false, true, plat::ImageFormat::Png},
    {46, nullptr, 0, 0, false, false, {}},
};

const FormatRow* RowOf(int format) {
    for (const FormatRow& row : kFormats)
        if (row.value == format)
            return &row;
    return nullptr;
}

// Null both for an unlisted format and for one that is listed without a codec, so callers need a
// single test.
const FormatRow* WrittenRowOf(int format) {
    const FormatRow* row = RowOf(format);
    return row && row->written ? row : nullptr;
}

// The written test matters: rows without a codec hold the enum's zero value, which could equal a
// real codec.
HVBitLib::FORMAT_TYPE FormatOfCodec(plat::ImageFormat codec) {
    for (const FormatRow& row : kFormats)
        if (row.written && row.codec == codec)
            return static_cast<HVBitLib::FORMAT_TYPE>(row.value);
    return HVBitLib::FORMAT_UNKNOWN;
}

// The widest depth each codec writes without widening (32 bits only with alpha).
struct CodecDepth {
    plat::ImageFormat codec;
    int widest;
    bool alpha;
};
const CodecDepth kCodecDepths[] = {
    {plat::ImageFormat::Tiff, 24, true},  {plat::ImageFormat::Bmp, 24, false},
    {plat::ImageFormat::Pcx, 24, false},  {plat::ImageFormat::Dcx, 24, false},
    {plat::ImageFormat::Tga, 24, true},   {plat::ImageFormat::Gif, 8, false},
    {plat::ImageFormat::Jpeg, 24, false}, {plat::ImageFormat::Png, 24, true},
};

// True when saving the image in the codec would drop colours.
bool NarrowsColours(const plat::Image& image, plat::ImageFormat codec) {
    // A 24-bit image narrows in GIF, an 8-bit one does not. Losing the fourth byte of a 32-bit
    // image in a 24-bit codec does not count as narrowing.
    for (const CodecDepth& row : kCodecDepths) {
        if (row.codec != codec)
            continue;
        if (image.bitsPerPixel == 32 && image.hasAlpha && row.alpha)
            return false;
        return image.bitsPerPixel > 8 && row.widest == 8;
    }
    return false;
}

// ---- tags written with an image ----

bool LayoutTag(int id) {
    // These TIFF tags describe size, sample layout and where strips or tiles lie, such as 256 for
    // the width and 273 for the strip offsets. Values taken from another file would not fit the
    // data being written.
    static const int kLayout[] = {256, 257, 258, 262, 273, 277, 278, 279,
                                  284, 320, 322, 323, 324, 325, 338, 339};
    return std::find(std::begin(kLayout), std::end(kLayout), id) != std::end(kLayout);
}

// Reads the first item alone. An empty tag or a type not handled below gives 0, and signed items
// keep their bits: an SSHORT of -1 gives 65535.
unsigned FirstUnsigned(const HVBitmapTag& tag) {
    if (tag.GetItemCount() == 0 || tag.GetDataPtr() == nullptr)
        return 0;
    switch (tag.GetType()) {
    case HVBitmapTag::TAG_SHORT:
    case HVBitmapTag::TAG_SSHORT: {
        uint16_t v;
        // Copied rather than read through a cast pointer, so the tag's data needs no particular
        // alignment.
        std::memcpy(&v, tag.GetDataPtr(), 2);
        return v;
    }
    case HVBitmapTag::TAG_LONG:
    case HVBitmapTag::TAG_SLONG: {
        uint32_t v;
        std::memcpy(&v, tag.GetDataPtr(), 4);
        return v;
    }
    case HVBitmapTag::TAG_BYTE:
    case HVBitmapTag::TAG_SBYTE:
        return *static_cast<const uint8_t*>(tag.GetDataPtr());
    default:
        return 0;
    }
}

struct CompressionRow {
    unsigned code;
    plat::TiffCompression scheme;
};
// Keys are the values of TIFF's compression tag. Deflate has two codes in use, 8 and 32946, and
// both choose the same scheme.
const CompressionRow kCompressions[] = {
    {1, plat::TiffCompression::None},         {5, plat::TiffCompression::Lzw},
    {8, plat::TiffCompression::Deflate},      {32946, plat::TiffCompression::Deflate},
    {32773, plat::TiffCompression::PackBits}, {7, plat::TiffCompression::Jpeg},
    {3, plat::TiffCompression::G3},           {4, plat::TiffCompression::G4},
};

// The tags of the list as the codec takes them: layout tags dropped, the
// compression and predictor tags turned into the encoder's options.
int CodecTags(const HVBitmapTagList& list, std::vector<plat::ImageTag>& out, plat::ImageOptions& options,
              std::string& error) {
    // On an error `out` may already hold some tags and `options` may be changed, so callers give
    // up the save instead of going on with them.
    for (unsigned i = 0; i < list.GetNumItems(); ++i) {
        const int id = list.GetTagID(i);
        const HVBitmapTag* tag = list.GetTagPtr(i);
        if (LayoutTag(id))
            continue;
        // Tag 259 is TIFF's compression. A code without a row, such as 2, fails the save instead
        // of quietly choosing another scheme; so does an empty tag, which reads as 0.
        if (id == 259) {
            const unsigned code = FirstUnsigned(*tag);
            const auto row = std::find_if(std::begin(kCompressions), std::end(kCompressions),
                                          [code](const CompressionRow& r) { return r.code == code; });
            if (row == std::end(kCompressions)) {
                error = "compression " + std::to_string(code) + " is not written";
                return kNotHandled;
            }
            options.tiffCompression = row->scheme;
            continue;
        }
        // Tag 317 is TIFF's predictor, passed to the encoder as a plain number.
        if (id == 317) {
            options.tiffPredictor = static_cast<int>(FirstUnsigned(*tag));
            continue;
        }
        // TIFF stores tag ids in 16 bits, so a larger id would be cut to a different tag by the
        // cast below.
        if (id <= 0 || id > 0xFFFF || tag->GetDataPtr() == nullptr) {
            error = "tag " + std::to_string(id) + " cannot be written";
            return kBadParameter;
        }
        plat::ImageTag t;
        t.id = static_cast<uint16_t>(id);
        t.type = static_cast<plat::TagType>(HVBitmapTag::FileTypeOf(tag->GetType()));
        t.count = tag->GetItemCount();
        const auto* bytes = static_cast<const uint8_t*>(tag->GetDataPtr());
        t.data.assign(bytes, bytes + tag->GetSize());
        out.push_back(std::move(t));
    }
    // TIFF wants directory entries in ascending order of id, whatever order the caller's list has.
    std::sort(out.begin(), out.end(),
              [](const plat::ImageTag& a, const plat::ImageTag& b) { return a.id < b.id; });
    return kOk;
}

// ---- the reporter ----

struct MessageRow {
    int code;
    unsigned id;
};
// The keys are RETVAL values, as PassError passes them, not the back end's codes that MapKitCode
// takes. Codes without a row share message 19703.
const MessageRow kMessageIds[] = {
    {-1, 19700},  {-2, 19703},  {-3, 19704},  {-4, 19701},  {-5, 19702},  {-6, 19705},  {-7, 19706},
    {-8, 19707},  {-9, 19708},  {-10, 19709}, {-11, 19710}, {-12, 19711}, {-13, 19712}, {-14, 19713},
    {-15, 19714}, {-16, 19715}, {-17, 19716}, {-18, 19717}, {-19, 19718}, {-20, 19719}, {-21, 19720},
    {-23, 19722}, {-24, 19723}, {-25, 19703}, {-26, 19703},
};

unsigned MessageIdOf(int code) {
    for (const MessageRow& row : kMessageIds)
        if (row.code == code)
            return row.id;
    return 19703;
}

// The progress relay of the codecs' decodes and encodes: each band of rows
// they finish goes to the object's running total.
bool RelayRows(void* lib, int32_t rows, int32_t total) {
    // The context is the library object given in RelayOf. False asks the codec to stop, and comes
    // from a 0 returned by the caller's callback.
    return static_cast<HVBitLib*>(lib)->LeadToolsLoadSaveProgFunc(rows, total) != 0;
}

plat::ImageProgress RelayOf(HVBitLib& lib, bool relay) {
    return relay ? plat::ImageProgress{RelayRows, &lib} : plat::ImageProgress{};
}

bool IsGif(std::span<const uint8_t> head) {
    const plat::ImageDriver* driver = plat::DetectImageFormat(head);
    return driver != nullptr && driver->id == plat::ImageFormat::Gif;
}

// Builds 236 entries: a cube of 6 * 6 * 6 = 216 colours, then 20 greys. Blue runs fastest, so a
// cube colour's index is 36 * red level + 6 * green level + blue level: red 255, green 0, blue 51
// is at 180 + 0 + 1 = 181.
std::vector<plat::RGBQUAD> MakeFixedPalette() {
    std::vector<plat::RGBQUAD> p;
    static const uint8_t kLevels[] = {0, 51, 102, 153, 204, 255};
    for (uint8_t r : kLevels)
        for (uint8_t g : kLevels)
            for (uint8_t b : kLevels)
                p.push_back({b, g, r, 0});
    for (int k = 0; k < 20; ++k) {
        // The greys run from 0 to 255 in 19 steps, cut to whole numbers: k = 1 gives 13 and k = 19
        // gives 255.
        const auto v = static_cast<uint8_t>(k * 255 / 19);
        p.push_back({v, v, v, 0});
    }
    return p;
}

} // namespace

// ---- objects and settings ----

HVBitLib::HVBitLib() = default;
HVBitLib::HVBitLib(const HVBitLib& other) = default;
HVBitLib& HVBitLib::operator=(const HVBitLib& other) = default;
HVBitLib::~HVBitLib() = default;

// Has to be set again before each load or file save that should report, since those clear it when
// the codec is done.
void HVBitLib::SetProgressCallback(ProgressFunc callback, void* userData) {
    m_progress = callback;
    m_progressData = userData;
}

// -1 is kept as the mark for the default; other values are clamped, so 150 becomes 100 and -5
// becomes 0.
void HVBitLib::SetCompressionQuality(int quality) {
    m_quality = quality == -1 ? -1 : std::clamp(quality, 0, 100);
}

// The codec's factor runs the other way, with smaller meaning better: quality 100 gives 2, 50
// gives 128 and 0 gives 255. The default of 78 is what quality 70 would give.
int HVBitLib::QualityFactor() const {
    if (m_quality == -1)
        return 78;
    // 255 - quality * 253 / 100 with MulDiv's rounding.
    return 255 - static_cast<int>(std::floor((m_quality * 253.0) / 100.0 + 0.5));
}

// Built on the first call and kept, so the pointer stays valid and is not the caller's to free.
// The 236 entries are not counted for the caller.
const plat::RGBQUAD* HVBitLib::FixedPalette() {
    static const std::vector<plat::RGBQUAD> palette = MakeFixedPalette();
    return palette.data();
}

// ---- the reporter ----

int HVBitLib::PassError(const char* sourceFile, int line, RETVAL code, const char* text, int flags) const {
    // Asks the host in two steps: the first call carries just the flags and ids, and only an
    // answer of HVERR_ANSWER_DETAILS brings a second one with texts and source position. The
    // result is 1 to go on and 0 to stop; without a host there is nobody to ask and it is 0.
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    if (caller == nullptr)
        return 0;
    const unsigned id = MessageIdOf(code);
    if (HVErrorFunc fn = caller->GetErrorFunc()) {
        _HVERRINFO info{};
        info.wFlags = static_cast<uint16_t>(flags);
        info.wMessageID = static_cast<uint16_t>(id);
        info.wModuleID = 59;
        info.wEventID = 13;
        int answer = fn(&info);
        if (answer == HVERR_ANSWER_DETAILS) {
            char loaded[257] = {};
            char failed[64];
            // The caller's text comes first, then the string resource of the message id, then a
            // line saying that the resource could not be loaded, so the host does not get an empty
            // message.
            const char* message = text;
            if (message == nullptr || *message == 0) {
                if (plat::LoadString(caller->GetInstHandle(), id, loaded, 256) > 0) {
                    message = loaded;
                } else {
                    std::snprintf(failed, sizeof failed, "LoadString of ID (%u) failed!", id);
                    message = failed;
                }
            }
            info.hInstance = toolbase::LibraryModule();
            info.pszModule = toolbase::kModuleName;
            info.pszSourceFile = sourceFile;
            info.nSourceLine = line;
            // The message may lie in a buffer on this stack frame, so the host's function has to
            // copy what it wants to keep.
            info.pszMessage = message;
            info.pszHelpFile = caller->GetHelpFileNamePtr();
            info.wFlags = static_cast<uint16_t>(flags | HVERR_DETAILS);
            answer = fn(&info);
        }
        if (answer == HVERR_ANSWER_ABORT)
            return 0;
    }
    // Without an abort the flags decide: a report marked HVERR_FAILURE gives 0 even when the host
    // wants to go on.
    return (flags & HVERR_FAILURE) ? 0 : 1;
}

HVBitLib::RETVAL HVBitLib::Finish(int kitResult, const char* file, int line, const char* text) {
    // A stop asked for by the caller's own callback is no error and is not reported. kAbort
    // without m_cancelled came from elsewhere and takes the normal path below.
    if (m_cancelled && kitResult == kAbort)
        return BL_CANCELLED;
    if (kitResult == kOk)
        return BL_OK;
    const RETVAL result = MapKitCode(kitResult);
    PassError(file, line, result, text, 0x8001);
    return result;
}

// ---- handles ----

HVBitLib::Record* HVBitLib::NewRecord() {
    // Gives null instead of throwing when memory is short. A record made here has to end in
    // DropRecord, which undoes both the registration and the count.
    auto* record = new (std::nothrow) Record;
    if (record == nullptr)
        return nullptr;
    Register(record);
    ++m_liveImages;
    return record;
}

// Unregistering comes first, so that a lookup on another thread refuses the handle before the
// contents start to go.
void HVBitLib::DropRecord(Record* record) {
    Unregister(record);
    DropSection(*record);
    if (record->dib != nullptr) {
        // GlobalUnlock returns nonzero while locks remain, so the loop runs until the block is
        // fully unlocked and can be freed.
        while (plat::GlobalUnlock(record->dib)) {
        }
        plat::GlobalFree(record->dib);
    }
    delete record;
    --m_liveImages;
}

void HVBitLib::ShareImageHandle(HIMAGE handle) {
    Record* record = Lookup(handle);
    if (record == nullptr) {
        BL_REPORT(*this, handle ? BL_BAD_HANDLE : BL_BAD_PARAMETER, nullptr);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(record->lock);
    // Each share taken here needs its own FreeImage.
    ++record->refCount;
}

void HVBitLib::FreeImage(HIMAGE handle) {
    Record* record = Lookup(handle);
    if (record == nullptr) {
        BL_REPORT(*this, handle ? BL_BAD_HANDLE : BL_BAD_PARAMETER, nullptr);
        return;
    }
    // The decision is taken under the record's lock, but the drop has to wait until the guard is
    // gone: the mutex is part of the record that DropRecord deletes.
    bool last;
    {
        std::lock_guard<std::recursive_mutex> guard(record->lock);
        last = --record->refCount <= 0;
    }
    if (last)
        DropRecord(record);
}

// An unknown handle gives 0 without a report, so this can be used to ask whether a handle is live.
int HVBitLib::GetShareCount(HIMAGE handle) {
    Record* record = Lookup(handle);
    if (record == nullptr)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(record->lock);
    return record->refCount;
}

const plat::BITMAPINFOHEADER* HVBitLib::LockBitmap(HIMAGE handle) {
    Record* record = Lookup(handle);
    if (record == nullptr)
        return nullptr;
    // The calling thread keeps this lock until its last UnlockBitmap, so other threads wait and
    // cannot change the picture's form under the returned pointer.
    record->lock.lock();
    ++record->lockCount;
    void* dib = DibForm(*record);
    // When no DIB can be made, the count and the lock taken above are both given back, so a null
    // result needs no UnlockBitmap.
    if (dib == nullptr) {
        --record->lockCount;
        record->lock.unlock();
        return nullptr;
    }
    // Nested locks on one thread hold the record's lock once.
    if (record->lockCount > 1)
        record->lock.unlock();
    return static_cast<const plat::BITMAPINFOHEADER*>(dib);
}

// Must run on the thread that locked, since a recursive mutex can be released only by its owner.
// Three locks need three unlocks, and the third releases the record.
HVBitLib::RETVAL HVBitLib::UnlockBitmap(HIMAGE handle) {
    Record* record = Lookup(handle);
    if (record == nullptr || record->lockCount <= 0) {
        BL_REPORT(*this, BL_INTERNAL, "the image is not locked");
        return BL_INTERNAL;
    }
    if (--record->lockCount == 0)
        record->lock.unlock();
    return BL_OK;
}

// ---- progress ----

void HVBitLib::BeginProgress() {
    // Both fields survive from one operation to the next. A total left over would push the next
    // percentages too high, and an old cancel would hide a later abort.
    m_cancelled = false;
    m_progressTotal = 0;
}

int HVBitLib::LeadToolsLoadSaveProgFunc(int lines, int totalLines) {
    if (m_progress == nullptr)
        return 1;
    // `lines` counts the rows since the previous call, not since the start: with 400 rows in bands
    // of 100, the third call makes 300 and reports 75. A total of 0 or less reports 100 instead of
    // dividing by it.
    m_progressTotal += lines;
    const int percent =
        totalLines > 0 ? static_cast<int>(std::floor(m_progressTotal * 100.0 / totalLines + 0.5)) : 100;
    if (m_progress(m_progressData, percent) == 0) {
        // Remembered so that Finish can tell the caller's own cancel from an abort inside the
        // codec.
        m_cancelled = true;
        return 0;
    }
    return 1;
}

// For work that already knows its percentage; the running total is neither read nor changed.
int HVBitLib::LeadToolsProgFunc(int percent) {
    if (m_progress == nullptr)
        return 1;
    if (m_progress(m_progressData, percent) == 0) {
        m_cancelled = true;
        return 0;
    }
    return 1;
}

// ---- formats ----

void HVBitLib::GetExportColorDepthInfo(FORMAT_TYPE format, unsigned long* depths,
                                       unsigned long* defaultDepth) {
    // Formats that are not written give 0 for both values. Either pointer may be null when the
    // caller wants just one.
    const FormatRow* row = WrittenRowOf(format);
    if (depths)
        *depths = row ? row->depths : 0;
    if (defaultDepth)
        *defaultDepth = row ? row->defaultBits : 0;
}

int HVBitLib::SupportsTagData(FORMAT_TYPE format) {
    // Uses RowOf, not WrittenRowOf, so a listed format can carry tags even if no codec writes it.
    const FormatRow* row = RowOf(format);
    return row && row->tags ? 1 : 0;
}

unsigned long HVBitLib::GetExportColorDepths(FORMAT_TYPE format) {
    unsigned long depths = 0;
    GetExportColorDepthInfo(format, &depths, nullptr);
    return depths;
}

unsigned long HVBitLib::GetDefaultExportColorDepth(FORMAT_TYPE format) {
    unsigned long depth = 0;
    GetExportColorDepthInfo(format, nullptr, &depth);
    return depth;
}

// Takes one bit of a depth mask at a time; a combination such as 12 gives 0.
int HVBitLib::BitsOfDepthMask(unsigned long maskBit) {
    switch (maskBit) {
    case 1:
        return 1;
    case 2:
        return 4;
    case 4:
        return 8;
    case 8:
        return 24;
    default:
        return 0;
    }
}

HVBitLib::FORMAT_TYPE HVBitLib::GetFormatType(const char* path) {
    if (path == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return FORMAT_UNKNOWN;
    }
    std::FILE* f = std::fopen(path, "rb");
    // A file that cannot be opened is simply unknown, without the report that a null path gets.
    if (f == nullptr)
        return FORMAT_UNKNOWN;
    uint8_t head[1024];
    // The format is judged from at most the first 1024 bytes; a shorter file passes the count that
    // was really read.
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    const plat::ImageDriver* driver = plat::DetectImageFormat({head, n});
    return driver ? FormatOfCodec(driver->id) : FORMAT_UNKNOWN;
}

HVBitLib::FORMAT_TYPE HVBitLib::GetFormatType(unsigned char* data, unsigned int size) {
    if (data == nullptr || size == 0) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return FORMAT_UNKNOWN;
    }
    const plat::ImageDriver* driver = plat::DetectImageFormat({data, size});
    return driver ? FormatOfCodec(driver->id) : FORMAT_UNKNOWN;
}

int HVBitLib::GetPageCount(const char* path) {
    // A null path and a file that cannot be read both give 0 pages, without a report.
    plat::ImageInfo info;
    if (path == nullptr || !plat::ReadImageInfo(plat::ImageSource::FromPath(path), info))
        return 0;
    return info.pages;
}

// ---- loading ----

namespace {

// Decodes one page (from 0) of the source into the record, its rows
// reported to the relay band by band; `gif` says what the source holds.
// A packed DIB whose pixels a decode writes in place: the block, locked,
// with room for the header in front.
struct PackedRoom {
    // Owned by this object until DecodeInto moves it into a record; null means no room has been
    // given out.
    plat::HGLOBAL block = nullptr;
    uint8_t* at = nullptr;

    // Frees a block that the decode did not use or did not finish, whichever way DecodeInto
    // returns.
    ~PackedRoom() { Free(); }
    void Free() {
        if (block == nullptr)
            return;
        plat::GlobalUnlock(block);
        plat::GlobalFree(block);
        block = nullptr;
        at = nullptr;
    }
    // The pixels begin right behind the header, which holds because Take refuses images with a
    // colour table.
    const uint8_t* Pixels() const { return at ? at + sizeof(plat::BITMAPINFOHEADER) : nullptr; }

    static uint8_t* Take(void* context, const plat::Image& image, size_t bytes) {
        auto& room = *static_cast<PackedRoom*>(context);
        // A decoder that asks again gets a new block and the earlier one is freed, so its old
        // pointer must not be used any more.
        room.Free();
        // Indexed pixels follow a colour table whose length the decoder
        // knows only after it has asked for them; those are copied as before.
        if (image.bitsPerPixel <= 8 || bytes > SIZE_MAX - sizeof(plat::BITMAPINFOHEADER))
            return nullptr;
        // The header is 40 bytes: 100 by 50 pixels at 24 bits are 50 rows of 300 bytes, so the
        // block takes 15040. The test above keeps this sum from wrapping.
        room.block = plat::GlobalAlloc(plat::GMEM_MOVEABLE, sizeof(plat::BITMAPINFOHEADER) + bytes);
        if (room.block == nullptr)
            return nullptr;
        room.at = static_cast<uint8_t*>(plat::GlobalLock(room.block));
        return const_cast<uint8_t*>(room.Pixels());
    }
};

// The page decoded into the record: as an image, or with `packed` as the
// DIB its first lock would make of that image.
int DecodeInto(HVBitLib& lib, bool relay, const plat::ImageSource& source, bool gif, int page,
               HVBitLib::Record& record, std::string& error, bool packed = false) {
    // Forced refusal stops a GIF before it is decoded and leaves the record empty.
    if (toolbase::lzw::LzwRefusalForced() && gif) {
        error = "LZW images are not read";
        return kLzwRefused;
    }
    auto image = std::make_unique<plat::Image>();
    PackedRoom room;
    // With no Take function the decoder uses its own storage and the room stays empty.
    const plat::PixelRoom offer{packed ? PackedRoom::Take : nullptr, &room};
    const plat::ImageResult r = plat::ReadImage(source, page, *image, RelayOf(lib, relay), offer);
    if (!r) {
        error = r.message;
        return KitCodeOf(r.status);
    }
    // A decoder may ask for the room and still put its pixels elsewhere. The block is taken only
    // when the image really points into it; otherwise the image is stored and the block freed.
    if (room.block != nullptr && image->lentBits == room.Pixels()) {
        WriteDibHeader(*image, room.at);
        // The exchange empties the room, so its destructor does not free the block the record now
        // owns. The block stays locked, as DibForm leaves it.
        record.dib = std::exchange(room.block, nullptr);
        record.dibPtr = room.at;
        return kOk;
    }
    record.image = std::move(image);
    return kOk;
}

} // namespace

// Leaves the picture as an image; the first LockBitmap converts it.
HVBitLib::RETVAL HVBitLib::LoadFromFile(int fileHandle, HIMAGE* out, int page) {
    return LoadFile(fileHandle, out, page, false);
}

// Asks for the packed DIB at once, which spares LockBitmap a conversion and a second copy in
// memory. Pictures that cannot be packed in place end up as LoadFromFile leaves them.
HVBitLib::RETVAL HVBitLib::LoadDIBFromFile(int fileHandle, HIMAGE* out, int page) {
    return LoadFile(fileHandle, out, page, true);
}

HVBitLib::RETVAL HVBitLib::LoadFile(int fileHandle, HIMAGE* out, int page, bool packed) {
    // Pages count from 1 here and from 0 in the codecs, hence the page - 1 below.
    if (out == nullptr || page < 1) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    Record* record = NewRecord();
    if (record == nullptr) {
        BL_REPORT(*this, BL_NO_MEMORY, nullptr);
        return BL_NO_MEMORY;
    }
    m_cancelled = false;
    *out = 0;
    std::string error;
    // Going to the end and back shows that the descriptor can seek, which a pipe cannot, and
    // leaves the file at its start.
    if (::lseek(fileHandle, 0, SEEK_END) < 0 || ::lseek(fileHandle, 0, SEEK_SET) != 0) {
        DropRecord(record);
        m_progress = nullptr;
        BL_REPORT(*this, BL_READ_FAILED, "cannot seek in the image file");
        return BL_READ_FAILED;
    }
    uint8_t head[64];
    ssize_t got;
    // pread does not move the file position, and a read interrupted by a signal is tried again. A
    // failed read gives an empty head, which does not count as a GIF.
    while ((got = ::pread(fileHandle, head, sizeof head, 0)) < 0 && errno == EINTR) {
    }
    const bool relay = m_progress != nullptr;
    BeginProgress();
    int code =
        DecodeInto(*this, relay, plat::ImageSource::FromFd(fileHandle),
                   IsGif({head, got > 0 ? static_cast<size_t>(got) : 0}), page - 1, *record, error, packed);
    // Kept aside because the callback is cleared for every outcome, yet the LZW fallback still has
    // to report to it.
    ProgressFunc callback = m_progress;
    void* callbackData = m_progressData;
    m_progress = nullptr;
    if (code == kOk) {
        *out = HandleOf(record);
        return BL_OK;
    }
    // The empty record goes before the fallback, which receives `out` and not this record.
    DropRecord(record);
    if (!(m_cancelled && code == kAbort) && MapKitCode(code) == BL_LZW_UNSUPPORTED) {
        SetProgressCallback(callback, callbackData);
        return LoadLZWFile(fileHandle, out, page);
    }
    return Finish(code, "hvbitlib", __LINE__, error.c_str());
}

HVBitLib::RETVAL HVBitLib::LoadFromMemory(const char* data, unsigned int size, HIMAGE* out) {
    // Loads the first page only, and an LZW refusal ends in Finish here instead of a second
    // attempt.
    if (data == nullptr || size == 0 || out == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    Record* record = NewRecord();
    if (record == nullptr) {
        BL_REPORT(*this, BL_NO_MEMORY, nullptr);
        return BL_NO_MEMORY;
    }
    *out = 0;
    const bool relay = m_progress != nullptr;
    BeginProgress();
    std::string error;
    const int code = DecodeInto(*this, relay, plat::ImageSource::FromMemory(data, size),
                                IsGif({reinterpret_cast<const uint8_t*>(data), size}), 0, *record, error);
    m_progress = nullptr;
    if (code == kOk) {
        *out = HandleOf(record);
        return BL_OK;
    }
    DropRecord(record);
    return Finish(code, "hvbitlib", __LINE__, error.c_str());
}

// ---- saving ----

namespace {

// Encodes an image whose pixels are lent or made as rows.
int EncodeView(HVBitLib& lib, bool relay, const plat::Image* image, const FormatRow& row,
               plat::ImageOptions options, const std::vector<plat::ImageTag>* tags,
               const plat::ImageSink& sink, std::string& error);

int EncodeRecord(HVBitLib& lib, bool relay, HVBitLib::Record& record, const FormatRow& row,
                 plat::ImageOptions options, const std::vector<plat::ImageTag>* tags,
                 const plat::ImageSink& sink, std::string& error) {
    // Reading through ReadForm lets a lent section be saved without a copy. The caller holds the
    // record's lock during the encode, since the pixels are borrowed all the while.
    const plat::Image* image = ReadForm(record);
    if (image == nullptr) {
        error = "the image's DIB cannot be read";
        return kDamaged;
    }
    return EncodeView(lib, relay, image, row, options, tags, sink, error);
}

int EncodeView(HVBitLib& lib, bool relay, const plat::Image* image, const FormatRow& row,
               plat::ImageOptions options, const std::vector<plat::ImageTag>* tags,
               const plat::ImageSink& sink, std::string& error) {
    if (toolbase::lzw::LzwRefusalForced() && row.codec == plat::ImageFormat::Gif) {
        error = "LZW images are not written";
        return kLzwRefused;
    }
    // Checked before WriteImage is called, so a refused image does not touch the target file.
    if (NarrowsColours(*image, row.codec)) {
        error = "the format holds at most 256 colours";
        return kTooManyColors;
    }
    options.progress = RelayOf(lib, relay);
    // The codec reads the pixels where they are, with the caller's tags in
    // place of the image's own.
    plat::Image view;
    view.width = image->width;
    view.height = image->height;
    view.bitsPerPixel = image->bitsPerPixel;
    view.palette = image->palette;
    view.xDpi = image->xDpi;
    view.yDpi = image->yDpi;
    view.hasAlpha = image->hasAlpha;
    // An image fed by rows has no pixels in memory to lend; the codec asks `rows` for them
    // instead.
    view.lentBits = image->rows ? nullptr : image->Pixels();
    view.rows = image->rows;
    // With null tags the view has none at all; the image's own are not passed on.
    if (tags != nullptr)
        view.tags = *tags;
    const plat::ImageResult r = plat::WriteImage(sink, view, row.codec, options);
    if (!r) {
        error = r.message;
        return KitCodeOf(r.status);
    }
    // A warning of the codec's (tags it passed over): the save goes on.
    if (!r.message.empty())
        lib.PassError("hvbitlib", __LINE__, HVBitLib::BL_OK, r.message.c_str(), 0x0001);
    return kOk;
}

// A caller's rows for the codecs; after a null row the rest are blank and
// the save fails.
class CallerRows : public plat::ImageRows {
public:
    CallerRows(HVBitLib::RowFunc row, void* context, size_t stride)
        : row_(row), context_(context), stride_(stride) {}
    // The caller's row is passed on without a copy, so it has to stay valid while the codec uses
    // it. A null row sets `failure`, and from then on the callback is not asked again.
    const uint8_t* Row(int32_t y) override {
        if (failure) {
            if (const void* r = row_(context_, y))
                return static_cast<const uint8_t*>(r);
            failure = {plat::ImageStatus::Cancelled, "the picture's rows stopped"};
        }
        // The blank row is as long as the image's stride, so a codec that keeps reading stays
        // within the buffer.
        blank_.assign(stride_, 0);
        return blank_.data();
    }

private:
    HVBitLib::RowFunc row_;
    void* context_;
    size_t stride_;
    std::vector<uint8_t> blank_;
};

// The codecs that ask for each row once, as their files store them.
bool WritesRowsInOrder(plat::ImageFormat codec) {
    static const plat::ImageFormat kInOrder[] = {plat::ImageFormat::Tiff, plat::ImageFormat::Png,
                                                 plat::ImageFormat::Bmp,  plat::ImageFormat::Jpeg,
                                                 plat::ImageFormat::Pcx,  plat::ImageFormat::Tga};
    return std::find(std::begin(kInOrder), std::end(kInOrder), codec) != std::end(kInOrder);
}

} // namespace

HVBitLib::RETVAL HVBitLib::SaveRowsToFile(const char* path, const plat::BITMAPINFOHEADER* dib, RowFunc row,
                                          void* context, FORMAT_TYPE format, HVBitmapTagList* tags) {
    if (path == nullptr || dib == nullptr || row == nullptr) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    const FormatRow* formatRow = WrittenRowOf(format);
    if (formatRow == nullptr || !WritesRowsInOrder(formatRow->codec)) {
        BL_REPORT(*this, BL_FORMAT_UNSUPPORTED, nullptr);
        return BL_FORMAT_UNSUPPORTED;
    }
    std::string error;
    plat::Image image;
    // The DIB gives the header's data only; the pixels come from the row function during the
    // encode.
    if (const int code = DibHeaderToImage(dib, image, error); code != kOk) {
        const RETVAL result = MapKitCode(code);
        BL_REPORT(*this, result, error.c_str());
        return result;
    }
    // As SaveToFile: the library's quality and the caller's tags.
    plat::ImageOptions options;
    options.jpegFactor = QualityFactor();
    std::vector<plat::ImageTag> codecTags;
    // Tags for a format that carries none are passed over without an error.
    if (tags != nullptr && formatRow->tags) {
        const int code = CodecTags(*tags, codecTags, options, error);
        if (code != kOk) {
            const RETVAL result = MapKitCode(code);
            BL_REPORT(*this, result, error.c_str());
            return result;
        }
    }
    // Lives on this stack frame and the image just points to it, which is enough because
    // EncodeView finishes before the return.
    CallerRows rows(row, context, image.Stride());
    image.rows = &rows;
    const bool relay = m_progress != nullptr;
    BeginProgress();
    const int code = EncodeView(*this, relay, &image, *formatRow, options, &codecTags,
                                plat::ImageSink::ToPath(path), error);
    m_progress = nullptr;
    // Stopped by the caller's rows: theirs to report, as a cancel is.
    if (!rows.failure)
        m_cancelled = true;
    return Finish(code, "hvbitlib", __LINE__, error.c_str());
}

HVBitLib::RETVAL HVBitLib::SaveToFile(const char* path, HIMAGE handle, FORMAT_TYPE format,
                                      HVBitmapTagList* tags) {
    if (path == nullptr || handle == 0) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    Record* record = Lookup(handle);
    if (record == nullptr) {
        BL_REPORT(*this, BL_BAD_HANDLE, nullptr);
        return BL_BAD_HANDLE;
    }
    // The format is checked before the tags are converted or the file is touched.
    const FormatRow* row = WrittenRowOf(format);
    if (row == nullptr) {
        BL_REPORT(*this, BL_FORMAT_UNSUPPORTED, nullptr);
        return BL_FORMAT_UNSUPPORTED;
    }
    plat::ImageOptions options;
    options.jpegFactor = QualityFactor();
    std::vector<plat::ImageTag> codecTags;
    std::string error;
    if (tags != nullptr && row->tags) {
        const int code = CodecTags(*tags, codecTags, options, error);
        if (code != kOk) {
            const RETVAL result = MapKitCode(code);
            BL_REPORT(*this, result, error.c_str());
            return result;
        }
    }
    const bool relay = m_progress != nullptr;
    BeginProgress();
    int code;
    {
        // Held for the whole encode, because the codec reads the record's pixels in place. The
        // lock is recursive, so ReadForm can take it again.
        std::lock_guard<std::recursive_mutex> guard(record->lock);
        code = EncodeRecord(*this, relay, *record, *row, options, &codecTags, plat::ImageSink::ToPath(path),
                            error);
    }
    ProgressFunc callback = m_progress;
    void* callbackData = m_progressData;
    m_progress = nullptr;
    // An LZW refusal that is not the caller's cancel goes to SaveLZWFile, with the callback
    // restored. That call takes no tags, so the caller's list does not reach it.
    if (code != kOk && !(m_cancelled && code == kAbort) && MapKitCode(code) == BL_LZW_UNSUPPORTED) {
        SetProgressCallback(callback, callbackData);
        return SaveLZWFile(path, handle, format);
    }
    return Finish(code, "hvbitlib", __LINE__, error.c_str());
}

HVBitLib::RETVAL HVBitLib::SaveToMemory(void** outData, unsigned int* outSize, HIMAGE handle,
                                        FORMAT_TYPE format) {
    if (outData == nullptr || outSize == nullptr || handle == 0) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    Record* record = Lookup(handle);
    if (record == nullptr) {
        BL_REPORT(*this, BL_BAD_HANDLE, nullptr);
        return BL_BAD_HANDLE;
    }
    const FormatRow* row = WrittenRowOf(format);
    if (row == nullptr) {
        BL_REPORT(*this, BL_FORMAT_UNSUPPORTED, nullptr);
        return BL_FORMAT_UNSUPPORTED;
    }
    plat::ImageOptions options;
    options.jpegFactor = QualityFactor();
    std::vector<uint8_t> bytes;
    std::string error;
    int code;
    {
        std::lock_guard<std::recursive_mutex> guard(record->lock);
        // Runs without progress or tags, and leaves a callback that was set in place.
        code = EncodeRecord(*this, false, *record, *row, options, nullptr, plat::ImageSink::ToMemory(bytes),
                            error);
    }
    // The size is returned as a 32-bit unsigned int, which could not hold a larger count.
    if (code == kOk && bytes.size() > 0xFFFFFFFFu) {
        code = kMemory;
        error = "the encoded image is 4 GiB or more";
    }
    void* block = nullptr;
    // malloc may return null for 0 bytes, which would look like a lack of memory, so at least 1
    // byte is asked for.
    if (code == kOk && (block = std::malloc(bytes.size() ? bytes.size() : 1)) == nullptr)
        code = kMemory;
    if (code != kOk) {
        const RETVAL result = MapKitCode(code);
        BL_REPORT(*this, result, error.c_str());
        return result;
    }
    // The outputs are written only from here on, so a failure leaves them as they were. The block
    // comes from malloc and the caller has to free it.
    std::memcpy(block, bytes.data(), bytes.size());
    *outData = block;
    *outSize = static_cast<unsigned int>(bytes.size());
    return BL_OK;
}

// ---- tags ----

namespace {

// The tag from a source whose format carries tags (`tagged`, known from its
// first bytes): the codec reads the file's header, its directories as far as
// the page and their values, never the whole file.
HVBitLib::RETVAL ReadTagInto(HVBitLib& lib, const plat::ImageSource& source, bool tagged, int tagId,
                             HVBitmapTag& tag, int page) {
    // A format without tags and a missing tag are ordinary answers and are not reported to the
    // host, so callers can probe for tags.
    if (!tagged)
        return HVBitLib::BL_TAGS_UNSUPPORTED;
    std::vector<plat::ImageTag> tags;
    const plat::ImageResult r = plat::ReadImageTags(source, page - 1, tags);
    int code = r ? kOk : KitCodeOf(r.status);
    const plat::ImageTag* found = nullptr;
    // The loop does not stop at a match, so the last of several tags with the same id is used.
    for (const plat::ImageTag& t : tags)
        if (t.id == tagId)
            found = &t;
    // Absence counts only after a successful read; otherwise the read's own error is kept.
    if (code == kOk && found == nullptr)
        code = kTagAbsent;
    if (code != kOk)
        return MapKitCode(code);
    const size_t itemSize = plat::TagTypeSize(found->type);
    // Count and data have to agree: 3 items of 2 bytes need exactly 6 bytes. A type of unknown
    // size is refused as a bad file.
    if (itemSize == 0 || found->data.size() != static_cast<size_t>(found->count) * itemSize)
        return HVBitLib::BL_BAD_FILE;
    if (!tag.Redefine(HVBitmapTag::TypeOfFileType(static_cast<int>(found->type)), found->count)) {
        BL_REPORT(lib, HVBitLib::BL_NO_MEMORY, nullptr);
        return HVBitLib::BL_NO_MEMORY;
    }
    // The tag works out its size from its own type. The sizes are compared before the copy, so the
    // data cannot run past the tag's buffer.
    if (tag.GetSize() != found->data.size())
        return HVBitLib::BL_BAD_FILE;
    if (!found->data.empty())
        std::memcpy(tag.GetDataPtr(), found->data.data(), found->data.size());
    return HVBitLib::BL_OK;
}

} // namespace

HVBitLib::RETVAL HVBitLib::GetTagData(const char* path, int tagId, HVBitmapTag& tag, int page) {
    if (path == nullptr || page < 1) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    // A file of a format without tags (or none that is known, or none at
    // all) is answered from its first bytes.
    return ReadTagInto(*this, plat::ImageSource::FromPath(path), SupportsTagData(GetFormatType(path)) != 0,
                       tagId, tag, page);
}

HVBitLib::RETVAL HVBitLib::GetTagData(unsigned char* data, unsigned int size, int tagId, HVBitmapTag& tag,
                                      int page) {
    // The same answers as for a path, except that here an empty buffer also counts as a bad
    // parameter.
    if (data == nullptr || size == 0 || page < 1) {
        BL_REPORT(*this, BL_BAD_PARAMETER, nullptr);
        return BL_BAD_PARAMETER;
    }
    return ReadTagInto(*this, plat::ImageSource::FromMemory(data, size),
                       SupportsTagData(GetFormatType(data, size)) != 0, tagId, tag, page);
}
