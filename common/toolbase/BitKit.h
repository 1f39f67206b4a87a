// The bitmap library's insides shared by its units: the image record behind
// a handle, the codes its back end answers (the table of results they map
// to), the conversions between decoded images and packed DIBs, and the image
// operations the processing units implement.
#pragma once

#include <toolbase/BitLib.h>

#include <platform/base/Handles.h>
#include <platform/imaging/Codec.h>

#include <memory>
#include <mutex>
#include <string>

// One image: the decoded form, a packed DIB in a movable block, or a DIB
// section taken over from its caller (exactly one of them outside a
// conversion). The section's pixels are read where they are, through `lent`
// (its size, depth and a pointer to the section's bits), until an operation
// needs an image of its own: saving a drawn picture then costs no copy of it.
struct HVBitLib::Record {
    std::unique_ptr<plat::Image> image;
    plat::HGLOBAL dib = nullptr;
    void* dibPtr = nullptr;
    plat::HBITMAP section = nullptr;
    plat::Image lent;
    int lockCount = 0;
    int refCount = 1;
    std::recursive_mutex lock;
};

namespace toolbase::bitkit {

// Back-end result codes (1 success) and the ones the codecs' failures give.
inline constexpr int kOk = 1;
inline constexpr int kAbort = -100;       // cancelled through the progress relay
inline constexpr int kMemory = -1;        // -> -5
inline constexpr int kWrite = -5;         // -> -11
inline constexpr int kShortData = -7;     // -> -14
inline constexpr int kNotHandled = -9;    // -> -9
inline constexpr int kCannotOpen = -10;   // -> -6
inline constexpr int kBadParameter = -13; // -> -3
inline constexpr int kDamaged = -19;      // -> -7
inline constexpr int kTagAbsent = -140;   // -> -26
inline constexpr int kLzwRefused = -146;  // -> -24
// Codes of this back end beyond the kit table.
inline constexpr int kPageNotFound = -1013;  // -> -13
inline constexpr int kTooManyColors = -1023; // -> -23

HVBitLib::RETVAL MapKitCode(int code);
int KitCodeOf(plat::ImageStatus status);

// The record behind a handle, or null for a handle that names none.
HVBitLib::Record* Lookup(HVBitLib::HIMAGE handle);
HVBitLib::HIMAGE HandleOf(HVBitLib::Record* record);
void Register(HVBitLib::Record* record);
void Unregister(HVBitLib::Record* record);

// The decoded form of the record, made from its DIB or its section when it
// holds one (under the record's lock). Null when the DIB cannot be read or
// there is no memory for the section's copy.
plat::Image* DecodedForm(HVBitLib::Record& record);
// The image to read: a section's pixels where they are, else the decoded form.
const plat::Image* ReadForm(HVBitLib::Record& record);
// Gives the record a 24-bit bottom-up DIB section as it is; false (nothing
// taken) for a bitmap of another kind.
bool LendSection(HVBitLib::Record& record, plat::HBITMAP bitmap);
// Lets the record's section go (deleting it), if it holds one.
void DropSection(HVBitLib::Record& record);
// The packed-DIB form, made from the decoded image; null on failure.
void* DibForm(HVBitLib::Record& record);

// A packed DIB (header, colour table, bits) of the image in a new movable block.
plat::HGLOBAL ImageToDib(const plat::Image& image);
// The packed DIB header (and colour table) of the image at p, its pixels to
// follow; the bytes it takes.
size_t WriteDibHeader(const plat::Image& image, uint8_t* p);
// The image of a packed DIB of `size` bytes (0: trusted); a kit code.
int DibToImage(const plat::BITMAPINFOHEADER* dib, size_t size, plat::Image& image, std::string& error);

// The image a DIB header (and its colour table) describes, without pixels:
// its size, depth, palette and resolution as DibToImage gives them, for a
// picture whose rows come from elsewhere. Uncompressed 1, 4, 8 and 24 bits
// only (a 32-bit picture's alpha is known only from all of its pixels).
int DibHeaderToImage(const plat::BITMAPINFOHEADER* dib, plat::Image& image, std::string& error);

// The colour-table entries a DIB header implies.
size_t DibColourEntries(const plat::BITMAPINFOHEADER& header);

// The percent of an operation's rows done, handed to the library's progress
// relay each time it grows. The caller sends 0 before the operation and 100
// after it; the rows report what lies between. Silent without a library.
class RowProgress {
public:
    explicit RowProgress(HVBitLib* lib = nullptr) : lib_(lib) {}

    // False once the receiver has asked to stop.
    bool Rows(int64_t done, int64_t total) {
        if (lib_ == nullptr || total <= 0)
            return true;
        const int percent = static_cast<int>(done * 100 / total);
        if (percent <= last_ || percent >= 100)
            return true;
        last_ = percent;
        return lib_->LeadToolsProgFunc(percent) != 0;
    }

private:
    HVBitLib* lib_;
    int last_ = 0;
};

// ---- image operations (bitproc.cpp, bitfilter.cpp) ----
// Each answers a kit code (kAbort when the progress receiver stops it);
// `image` is changed only on success.
int Resize(plat::Image& image, int width, int height, bool resample, RowProgress progress = RowProgress());
int Crop(plat::Image& image, int left, int top, int width, int height);
int ToDepth(plat::Image& image, int bits, const plat::RGBQUAD* palette, int count, int dither);
// True when ToDepth would leave the image as it is.
bool AtDepth(const plat::Image& image, int bits);
int ToGrey8(plat::Image& image, RowProgress progress = RowProgress());
int Filter3x3(plat::Image& image, int type, RowProgress progress = RowProgress());
int Median(plat::Image& image, int size, RowProgress progress = RowProgress());
int Sharpen(plat::Image& image, double amount, RowProgress progress = RowProgress());
int Brightness(plat::Image& image, double amount, RowProgress progress = RowProgress());
int Contrast(plat::Image& image, double amount, RowProgress progress = RowProgress());
int Saturation(plat::Image& image, double amount, RowProgress progress = RowProgress());

// The image widened to 24 bits (indexed and 16-bit images), or itself.
int Widen24(plat::Image& image);
// True when an indexed image's palette is the grey ramp of its depth.
bool IsGreyIndexed(const plat::Image& image);

} // namespace toolbase::bitkit

// Reports through the library's reporter with this unit's name.
#define BL_REPORT(lib, code, text) (lib).PassError("hvbitlib", __LINE__, (code), (text), 0x8001)
