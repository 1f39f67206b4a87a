// The image exporter: it draws nothing itself. Output processor 0 (the
// screen processor) makes a memory context over a 24-bit DIB section of the
// chosen size and the host draws into it through that processor's slots; a
// few slots of the host's table copy are replaced to keep the status moving,
// answer size queries, collect the spatial metadata and, at the end, save
// the section through the bitmap library with its GeoTIFF keys and write
// the georeference files beside it (bitcom). Here: the creation and the
// deletion, the replaced slots, the image's size, depth and quality from
// the options and the options dialog.
#include "bmpexport.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <drawcore/Fonts.h>
#include <platform/base/Kernel.h>
#include <platform/base/Library.h>
#include <platform/base/MessageBox.h>
#include <platform/base/Numbers.h>
#include <platform/base/Resource.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Input.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Metrics.h>
#include <platform/ui/Window.h>
#include <toolbase/FileUtil.h>

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where a plain floor(v +
// 0.5) would turn -2.5 into -2.
double RoundAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

namespace {

// The live exports, found by the handle the host holds.
std::vector<BitmapOdc*> g_exports;

// The handle compared is processor 0's own bitmap handle, the one BitCreateExportODC returns to
// the host. An unknown handle raises a modal message and gives null, so each replaced slot has to
// test the result before using it.
BitmapOdc* FindOurs(HVOODC handle) {
    for (BitmapOdc* o : g_exports)
        if (o->bitmapOdc == handle)
            return o;
    plat::MessageBox(nullptr, "BMPEXPORT: ghBITFindOurODC Internal Error!", "BMPEXPORT Error",
                     plat::MB_TASKMODAL | plat::MB_ICONHAND);
    return nullptr;
}

// Turns a computed length into a usable pixel count: 0.4 becomes 1, and anything beyond the int
// range, or NaN, becomes 2147483647. The tests must come before the cast, because converting an
// out-of-range double to an integer is undefined.
int32_t Pixels(double v) {
    const double r = RoundAway(v);
    return r < 1 ? 1 : r > 2147483647.0 || !std::isfinite(r) ? 2147483647 : static_cast<int32_t>(r);
}

// ---- format, sizes and options -----------------------------------------

struct ExtensionFormat {
    // Compared without regard to case, and without a dot.
    const char* extension;
    // The number is cast straight to HVBitLib::FORMAT_TYPE, so it has to agree with the library's
    // enumeration.
    int format;
};

// First match wins; the last four rows are never reached.
const ExtensionFormat kExtensions[] = {
    {"TIF", 0},  {"BMP", 1},  {"PCX", 2},  {"TGA", 3},  {"GIF", 4},  {"WPG", 5},  {"WMF", 6},  {"DCX", 11},
    {"JPG", 13}, {"EPS", 14}, {"PCT", 15}, {"CAL", 18}, {"LV", 19},  {"XBM", 20}, {"MAC", 21}, {"GX2", 22},
    {"KFX", 23}, {"ICA", 24}, {"ICO", 25}, {"IFF", 26}, {"CLP", 27}, {"IMG", 28}, {"301", 29}, {"MSP", 30},
    {"CUT", 31}, {"XPM", 35}, {"XWD", 36}, {"RAS", 37}, {"TXT", 38}, {"PCD", 39}, {"PSD", 41}, {"ATT", 34},
    {"PNG", 45}, {"BMP", 40}, {"BMP", 42}, {"BMP", 32}, {"BMP", 33},
};
// Catches a row added or dropped by accident; change the count together with the table.
static_assert(std::size(kExtensions) == 37);

// An extension that is not in the table is written as BMP. Because the search stops at the first
// match, "BMP" itself gives 1 and not one of the later numbers.
HVBitLib::FORMAT_TYPE FormatOf(const char* extension) {
    for (const ExtensionFormat& e : kExtensions)
        if (strcasecmp(e.extension, extension) == 0)
            return static_cast<HVBitLib::FORMAT_TYPE>(e.format);
    return HVBitLib::FORMAT_BMP;
}

// A result of 0 means the format has no export depth, and BitCreateExportODC refuses the export on
// it.
int DefaultDepth(HVBitLib::FORMAT_TYPE format) {
    return HVBitLib::BitsOfDepthMask(HVBitLib::GetDefaultExportColorDepth(format));
}

// The depths in the order the dialog lists them, with the mask value of
// the format's export depths that offers each.
struct DepthEntry {
    // Serves twice: FillDepthList puts it in the list and SelectedDepth compares the chosen entry
    // with it to get the depth back.
    const char* text;
    // Bits per pixel, as kept in the export's depth.
    int bits;
    // One bit of the value GetExportColorDepths returns.
    unsigned long mask;
};
// The order matters to DefaultListEntry, whose index 0 to 3 counts through these four rows.
const DepthEntry kDepths[] = {{"单色", 1, 1}, {"16 色", 4, 2}, {"256 色", 8, 4}, {"真彩色", 24, 8}};

// Translates a depth to its bit in the library's mask; whatever is not 1, 4 or 8 is tested as true
// colour. With a mask of 12 (4 + 8) the depths 8 and 24 pass, while depth 4 asks for bit 2 and
// fails.
bool DepthAccepted(HVBitLib::FORMAT_TYPE format, int depth) {
    const unsigned long mask = HVBitLib::GetExportColorDepths(format);
    const unsigned long bit = depth == 1 ? 1 : depth == 4 ? 2 : depth == 8 ? 4 : 8;
    return (mask & bit) != 0;
}

// Sizes may pass 32767 only where the system allows larger bitmaps.
bool LargeBitmapsAllowed() {
    // If the version cannot be read, the answer is no and the smaller limit applies.
    plat::OSVersionInfo version{};
    return plat::GetVersionEx(version) && version.platformId == plat::VER_PLATFORM_WIN32_NT;
}

// A computed width or height: rounded, at least 1, at most 32767 where the system says so.
int32_t Side(double v) {
    // Pixels runs first, so the minimum is taken of a finite value that is already at least 1.
    const int32_t pixels = Pixels(v);
    return LargeBitmapsAllowed() ? pixels : std::min(pixels, BIT_MAX_SIDE);
}

// Colour depth of the screen, used for the depth the Default button picks; 24 is assumed when no
// screen context can be had.
int ScreenBits() {
    plat::HDC screen = plat::GetDC(nullptr);
    if (!screen)
        return 24;
    const int bits = plat::GetDeviceCaps(screen, plat::BITSPIXEL);
    plat::ReleaseDC(nullptr, screen);
    return bits;
}

// Sets the starting size, resolution, depth, quality and flags. Creation calls it before
// ReadBitOptions, which then overrides what the options supply; the dialog's Default button calls
// it again. It needs widthInches and heightInches to be set and not zero, since the resolutions
// are quotients by them.
void DefaultSizes(BitmapOdc* o) {
    const bool dialog = (o->com.controlOptions & HVO_CTL_OPTIONS_DIALOG) != 0;
    // The whole flag word is replaced here, not merged, which is why Defaults saves and restores
    // it around the call.
    o->optionFlags = BIT_AUTO_QUALITY | BIT_KEEP_ASPECT | BIT_IGNORE_REF | BIT_GEOTIFF;
    // With an initial size the pixels are fixed and the resolution follows: 2000 pixels over 8
    // inches give 250 dpi. Without one it is the reverse: the screen's resolution is fixed and the
    // pixels follow, so 10 inches at 96 dpi give 960 pixels.
    if (o->initialGiven) {
        o->width = o->initialWidth;
        o->height = o->initialHeight;
        o->hdpi = o->width / o->widthInches;
        o->vdpi = o->height / o->heightInches;
        // The size is the georeference's: the user sets each side on its own.
        if (dialog)
            o->optionFlags &= ~BIT_KEEP_ASPECT;
    } else {
        plat::HDC screen = plat::GetDC(nullptr);
        o->hdpi = screen ? plat::GetDeviceCaps(screen, plat::LOGPIXELSX) : 96;
        o->vdpi = screen ? plat::GetDeviceCaps(screen, plat::LOGPIXELSY) : 96;
        if (screen)
            plat::ReleaseDC(nullptr, screen);
        o->width = Pixels(o->widthInches * o->hdpi);
        o->height = Pixels(o->heightInches * o->vdpi);
    }
    o->quality = 100;
    // On creation this holds just until ReadBitOptions sets the format's default depth; after the
    // Default button the depth comes from the list when OK is pressed.
    o->depth = o->bitmapDc ? plat::GetDeviceCaps(o->bitmapDc, plat::BITSPIXEL) : 24;
    // The spatial reference is kept by default only when there is a dialog, the host offers
    // spatial information and the size came with the export data.
    if (dialog && (o->com.controlOptions & BIT_CTL_SPATIAL) && o->initialGiven)
        o->optionFlags &= ~BIT_IGNORE_REF;
}

struct FlagKey {
    // Id of the option in kBitStrings, used both for reading and for storing.
    unsigned keyId;
    // The bit in optionFlags that the option switches.
    uint32_t bit;
    // The value assumed when the option is read without the Defaults option in force.
    bool defaultOn;
};

// In this processor string 2000 is "ForgetOptions" and 2001 "Defaults".
constexpr unsigned kForgetKey = 2000, kDefaultsKey = 2001;
// These ids must stay in step with kBitStrings, as must those in kBitFlags.
constexpr unsigned kWidthKey = 2002, kHeightKey = 2003, kQualityKey = 2005, kDepthKey = 2006;
constexpr unsigned kHdpiKey = 2013, kVdpiKey = 2014;
// One table drives both ReadBitOptions and StoreBitOptions, so a flag added here is read and
// written under the same id.
const FlagKey kBitFlags[] = {
    {2004, BIT_AUTO_QUALITY, true}, {2012, BIT_KEEP_ASPECT, true}, {2015, BIT_IGNORE_REF, true},
    {2016, BIT_GEOTIFF, true},      {2017, BIT_HVIREF, false},     {2018, BIT_RSF, false},
    {2019, BIT_WORLD, false},
};

// A resolution from the options; one that is no positive number keeps the default.
double ReadResolution(BitmapOdc* o, unsigned key, double current) {
    // NaN fails the first test and infinity the second, so neither can reach the size computation.
    const double dpi = HvoReadOptionReal(o, key, current);
    return dpi > 0 && std::isfinite(dpi) ? dpi : current;
}

// Lays the options over the values of DefaultSizes. The order counts: the format decides the
// default depth, the sizes and resolutions are read next, and only then is each side reconciled
// with its resolution and, if the aspect is kept, with the other side.
void ReadBitOptions(BitmapOdc* o) {
    o->format = FormatOf(o->com.processorEntry.extension);
    o->depth = DefaultDepth(o->format);
    // With the Defaults option set, an option is read only if HvoOptionGiven confirms it; the
    // others keep the values of DefaultSizes. Without it each option is read, with the current
    // value as its fallback.
    const bool defaults = HvoReadOptionInt(o, kDefaultsKey, 0) != 0;
    auto given = [&](unsigned key) { return !defaults || HvoOptionGiven(o, key); };
    for (const FlagKey& k : kBitFlags) {
        if (!given(k.keyId))
            continue;
        // Under Defaults the fallback is 0, so an option that was given but yields no value
        // switches the flag off.
        const bool on = HvoReadOptionInt(o, k.keyId, defaults ? 0 : (k.defaultOn ? 1 : 0)) != 0;
        o->optionFlags = on ? (o->optionFlags | k.bit) : (o->optionFlags & ~k.bit);
    }
    // An image has at least one pixel a side.
    if (given(kWidthKey))
        o->width = std::max(1, HvoReadOptionInt(o, kWidthKey, o->width));
    if (given(kHeightKey))
        o->height = std::max(1, HvoReadOptionInt(o, kHeightKey, o->height));
    if (given(kQualityKey))
        o->quality = HvoReadOptionInt(o, kQualityKey, o->quality);
    if (given(kDepthKey))
        o->depth = HvoReadOptionInt(o, kDepthKey, o->depth);
    if (given(kHdpiKey))
        o->hdpi = ReadResolution(o, kHdpiKey, o->hdpi);
    if (given(kVdpiKey))
        o->vdpi = ReadResolution(o, kVdpiKey, o->vdpi);
    // Any depth but 1, 4 and 8 asks for true colour.
    if (o->depth != 1 && o->depth != 4 && o->depth != 8)
        o->depth = 24;
    // Has to follow the normalising to 1, 4, 8 or 24 above. A depth the format cannot export is
    // replaced by the format's own default, so FillDepthList later finds an entry to select.
    if (!DepthAccepted(o->format, o->depth))
        o->depth = DefaultDepth(o->format);
    // Size and resolution must agree, and a given size wins: 1200 pixels over 6 inches set 200
    // dpi, even if a resolution was read too. If HvoOptionGiven denies the size, the pixels read
    // above are replaced by resolution times inches.
    const bool w = HvoOptionGiven(o, kWidthKey), h = HvoOptionGiven(o, kHeightKey);
    if (w)
        o->hdpi = o->width / o->widthInches;
    else
        o->width = Pixels(o->hdpi * o->widthInches);
    if (h)
        o->vdpi = o->height / o->heightInches;
    else
        o->height = Pixels(o->vdpi * o->heightInches);
    // An axis counts as fixed when its size or its resolution was given.
    const bool wide = w || HvoOptionGiven(o, kHdpiKey), high = h || HvoOptionGiven(o, kVdpiKey);
    // The fixed axis passes its resolution to the free one: with 200 dpi across and 4 inches of
    // height, the height becomes 800 pixels. When both axes are fixed, or neither is, nothing is
    // coupled and the two resolutions may differ.
    if (o->optionFlags & BIT_KEEP_ASPECT) {
        if (wide && !high) {
            o->vdpi = o->hdpi;
            o->height = Pixels(o->hdpi * o->heightInches);
        } else if (high && !wide) {
            o->hdpi = o->vdpi;
            o->width = Pixels(o->vdpi * o->widthInches);
        }
    }
    // Without a size from the export data, the one settled here, before the dialog can change it,
    // is recorded as the initial size.
    if (!o->initialGiven) {
        o->initialWidth = o->width;
        o->initialHeight = o->height;
    }
    // Quality is a percentage: 150 becomes 100 and -5 becomes 0.
    o->quality = std::max(0, std::min(100, o->quality));
}

// Writes back what ReadBitOptions reads. Creation calls it after the dialog has been accepted and
// the size limit checked, so a cancelled or refused export leaves the stored options as they were.
// The format is not stored, since it follows from the extension each time.
void StoreBitOptions(BitmapOdc* o) {
    for (const FlagKey& k : kBitFlags)
        HvoWriteProfileFlag(o, k.keyId, (o->optionFlags & k.bit) != 0);
    HvoWriteProfileLong(o, kWidthKey, o->width);
    HvoWriteProfileLong(o, kHeightKey, o->height);
    HvoWriteProfileLong(o, kQualityKey, o->quality);
    HvoWriteProfileLong(o, kDepthKey, o->depth);
    HvoWriteProfileReal(o, kHdpiKey, o->hdpi);
    HvoWriteProfileReal(o, kVdpiKey, o->vdpi);
}

// ---- the options dialog ------------------------------------------------------

using namespace plat;

// The numbers matter, not just the names: Enable walks through ranges such as 101 to 104, 106 to
// 108, 112 to 116 and 119 to 122, and these take in labels and check boxes that have no name here.
// Renumbering a control changes what is switched with it.
enum BitDialogControl : int {
    kWidthEdit = 101,
    kHeightEdit = 103,
    kAutoCheck = 105,
    kQualityLabel = 106,
    kQualityEdit = 107,
    kPercentLabel = 108,
    kDepthList = 109,
    kNominalSize = 111,
    kHdpiEdit = 112,
    kVdpiEdit = 114,
    kAspectCheck = 116,
    kIgnoreRadio = 117,
    kSaveRadio = 118,
    kGeoTiffCheck = 119,
    kWorldCheck = 122,
    kDefaultButton = 200,
};
// Handed to HvoOptionsDialogFrame with each message that reaches it.
constexpr unsigned kBitHelpTopic = 17099;
// Ids of the dialog's messages in kBitStrings: the common title, then the complaints about size,
// resolution and quality.
constexpr unsigned kMsgInvalidTitle = 2007, kMsgBadSize = 2008, kMsgBadDpi = 2009, kMsgBadQuality = 2010;
// kMsgRescale is the question Accept asks; kDescription is its caption, and also stands in the
// dialog's title when the processor entry has no name.
constexpr unsigned kMsgRescale = 2011, kDescription = 13703;

constexpr DWORD kEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// An automatic check box flips its own tick before it notifies the dialog. BitCommand flips the
// matching flag beside it, and UpdateControls then sets the tick from the flag, so the two stay
// equal.
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;

// The spatial-reference radio buttons and check boxes come last, below
// everything else, so that the dialog can be cut off above them.
const DialogControl kBitDialogControls[] = {
    {"BUTTON", "位图像素尺寸(&B)", -1, BS_GROUPBOX, 7, 4, 164, 66},
    {"STATIC", "宽度(&W):", 102, SS_LEFT, 14, 18, 54, 8},
    {"EDIT", "", kWidthEdit, kEdit | WS_GROUP, 70, 16, 50, 12},
    {"STATIC", "高度(&G):", 104, SS_LEFT, 14, 34, 54, 8},
    {"EDIT", "", kHeightEdit, kEdit, 70, 32, 50, 12},
    {"STATIC", "颜色深度(&C):", 110, SS_LEFT, 14, 52, 54, 8},
    {"COMBOBOX", "", kDepthList, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 70, 50, 94, 60},
    {"BUTTON", "每英寸点数(&O)", -1, BS_GROUPBOX, 7, 74, 164, 48},
    {"STATIC", "水平(&Z):", 113, SS_LEFT, 14, 88, 54, 8},
    {"EDIT", "", kHdpiEdit, kEdit | WS_GROUP, 70, 86, 50, 12},
    {"STATIC", "垂直(&V):", 115, SS_LEFT, 14, 104, 54, 8},
    {"EDIT", "", kVdpiEdit, kEdit, 70, 102, 50, 12},
    {"STATIC", "", kNominalSize, SS_LEFT, 7, 128, 230, 8},
    {"BUTTON", "保留纵横比(&M)", kAspectCheck, kCheck | WS_GROUP, 7, 142, 110, 10},
    {"BUTTON", "自动压缩(&A)", kAutoCheck, kCheck | WS_GROUP, 7, 158, 80, 10},
    {"STATIC", "品质(&Q)", kQualityLabel, SS_LEFT, 92, 159, 30, 8},
    {"EDIT", "", kQualityEdit, kEdit, 124, 157, 30, 12},
    {"STATIC", "%", kPercentLabel, SS_LEFT, 157, 159, 10, 8},
    {"BUTTON", "确认", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 180, 8, 56, 14},
    {"BUTTON", "取消", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 180, 26, 56, 14},
    {"BUTTON", "默认(&D)", kDefaultButton, BS_PUSHBUTTON | WS_TABSTOP, 180, 44, 56, 14},
    {"BUTTON", "忽略空间参考信息(&I)", kIgnoreRadio, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 7, 176, 160,
     10},
    {"BUTTON", "保存空间参考信息于(&S):", kSaveRadio, BS_AUTORADIOBUTTON, 7, 189, 160, 10},
    {"BUTTON", "Geo&TIFF 格式", kGeoTiffCheck, kCheck | WS_GROUP, 20, 202, 150, 10},
    {"BUTTON", "Halvorn 参考文件(&R)", 120, kCheck, 20, 214, 150, 10},
    {"BUTTON", "B&lue Marble .RSF 文件", 121, kCheck, 20, 226, 150, 10},
    {"BUTTON", "&ESRI World 文件", kWorldCheck, kCheck, 20, 238, 150, 10},
};

// The height of 256 has room for the spatial group down to the last check box, which ends at 248.
// CutOffSpatialGroup shortens the window at run time when that group is not offered.
const DialogResource kBitDialog = {kDialogResourceSignature,
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CONTEXTHELP,
                                   0,
                                   0,
                                   244,
                                   256,
                                   "输出",
                                   "MS Shell Dlg",
                                   8,
                                   kBitDialogControls,
                                   std::size(kBitDialogControls)};

// The name has to match the one RunBitDialog passes to DialogBoxParam.
const ResourceEntry kBitResources[] = {DialogResourceEntry("BITOPTIONSDLG", kBitDialog)};

// The check boxes 119 to 122 and their bits.
const uint32_t kReferenceBits[] = {BIT_GEOTIFF, BIT_HVIREF, BIT_RSF, BIT_WORLD};

// A string that is missing or empty gives an empty text, so callers can use the result without a
// test.
std::string Text(unsigned id) {
    char text[256];
    return HvoLoadString(id, text, sizeof text) > 0 ? text : "";
}

// Both ends are included, so a single control is switched by passing its id twice.
void Enable(HWND dialog, int first, int last, bool on) {
    for (int id = first; id <= last; ++id)
        EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

// UpdateControls treats the enabled state as a condition: a control switched off when the dialog
// opens, because the format or the host has no use for it, is passed over there.
bool Enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != 0;
}

// Writes an edit without its change notification being taken for the user's.
void ShowNumber(HWND dialog, BitmapOdc* o, int id, int32_t value) {
    // Setting the text sends EN_CHANGE to the dialog before the call returns. BitCommand ignores
    // it while the guard is up; without that, filling the width would recompute the resolution,
    // which would write the width again.
    o->editingGuard = true;
    SetDlgItemText(dialog, id, std::to_string(value).c_str());
    o->editingGuard = false;
}

// For display only; the export keeps the fraction. 1000 pixels over 7 inches are 142.857 dpi and
// show as 143. The limits keep the conversion to an integer defined.
int32_t ShownDpi(double value) {
    const double r = RoundAway(value);
    return r > 2147483647.0 || !std::isfinite(r) ? 2147483647 : r < -2147483647.0 ? -2147483647 : int32_t(r);
}

// Shows the four values as they stand, without recomputing one from another.
void FillSizeEdits(HWND dialog, BitmapOdc* o) {
    ShowNumber(dialog, o, kWidthEdit, o->width);
    ShowNumber(dialog, o, kHeightEdit, o->height);
    ShowNumber(dialog, o, kHdpiEdit, ShownDpi(o->hdpi));
    ShowNumber(dialog, o, kVdpiEdit, ShownDpi(o->vdpi));
}

// An edit's text as an unsigned integer; false for anything else or one beyond the int range.
bool ReadUnsigned(HWND dialog, int id, int64_t& value) {
    char text[64] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    std::string_view t(text);
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    // Ten digits are enough for 2147483647, and even 9999999999 fits the 64-bit value, so the loop
    // below cannot overflow.
    if (t.empty() || t.size() > 10)
        return false;
    value = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    // For a number beyond the int range the result is false but value keeps the number, and
    // ReadSide relies on that to tell "too large" from "not a number".
    return value <= 2147483647;
}

void Complain(HWND dialog, unsigned messageId) {
    MessageBox(dialog, Text(messageId).c_str(), Text(kMsgInvalidTitle).c_str(), MB_OK | MB_ICONINFORMATION);
}

// The corrected value goes back into the edit, selected for retyping.
int32_t Correct(HWND dialog, BitmapOdc* o, int id, int32_t value, unsigned messageId) {
    // The message comes first, then the guarded write and the selection (0 to -1 selects the whole
    // text), so the next keystroke replaces the corrected number.
    Complain(dialog, messageId);
    ShowNumber(dialog, o, id, value);
    SendDlgItemMessage(dialog, id, EM_SETSEL, 0, -1);
    return value;
}

// A width or height typed in: a positive integer, below 32768 unless the system takes more.
int32_t ReadSide(HWND dialog, BitmapOdc* o, int id) {
    // Must start at 0, because ReadUnsigned leaves the value untouched when it rejects a text by
    // its length.
    int64_t value = 0;
    const bool number = ReadUnsigned(dialog, id, value);
    // A number that is too large is pulled down to the maximum: 3000000000 fails the int range and
    // becomes BIT_MAX_SIDE.
    if (!number && value > 2147483647)
        return Correct(dialog, o, id, BIT_MAX_SIDE, kMsgBadSize);
    // An empty edit, a zero or a text with other characters becomes 1; "12a" does so too, although
    // 12 had been gathered before the letter.
    if (!number || value < 1)
        return Correct(dialog, o, id, 1, kMsgBadSize);
    // Where larger bitmaps are allowed, a value such as 40000 passes here, but BitCreateExportODC
    // still refuses it once the dialog is closed.
    if (value > BIT_MAX_SIDE && !LargeBitmapsAllowed())
        return Correct(dialog, o, id, BIT_MAX_SIDE, kMsgBadSize);
    return int32_t(value);
}

// A resolution typed in: a positive whole number.
int32_t ReadDpi(HWND dialog, BitmapOdc* o, int id) {
    int64_t value = 0;
    // An empty edit, 0, other characters and numbers beyond the int range are all corrected to 1.
    // A resolution is thus never zero, and sizes computed from it stay positive.
    if (!ReadUnsigned(dialog, id, value) || value < 1)
        return Correct(dialog, o, id, 1, kMsgBadDpi);
    return int32_t(value);
}

bool Ticked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// The vertical side follows the horizontal resolution, and the other way round.
void CoupleHeight(HWND dialog, BitmapOdc* o) {
    // The tick on the screen decides here, not dialogFlags, so the check box must be up to date
    // before a Recompute.
    if (!Ticked(dialog, kAspectCheck))
        return;
    o->vdpi = o->hdpi;
    ShowNumber(dialog, o, kVdpiEdit, ShownDpi(o->vdpi));
    // Each axis uses its own length in inches, so an equal resolution on both axes is what keeps
    // the proportions.
    o->height = Side(o->heightInches * o->vdpi);
    ShowNumber(dialog, o, kHeightEdit, o->height);
}

void CoupleWidth(HWND dialog, BitmapOdc* o) {
    if (!Ticked(dialog, kAspectCheck))
        return;
    o->hdpi = o->vdpi;
    ShowNumber(dialog, o, kHdpiEdit, ShownDpi(o->hdpi));
    o->width = Side(o->widthInches * o->hdpi);
    ShowNumber(dialog, o, kWidthEdit, o->width);
}

// The edit that changed is the master. A size sets the resolution of its axis, a resolution sets
// the size, and the coupling then carries the resolution to the other axis. For a page of 8 by 4
// inches, a width of 1600 gives 200 dpi and, with the aspect kept, a height of 800.
void Recompute(HWND dialog, BitmapOdc* o, int id) {
    switch (id) {
    case kWidthEdit:
        // The value may come back corrected, with the edit already rewritten, so the rest works
        // with what is shown.
        o->width = ReadSide(dialog, o, kWidthEdit);
        o->hdpi = o->width / o->widthInches;
        ShowNumber(dialog, o, kHdpiEdit, ShownDpi(o->hdpi));
        CoupleHeight(dialog, o);
        break;
    case kHeightEdit:
        o->height = ReadSide(dialog, o, kHeightEdit);
        o->vdpi = o->height / o->heightInches;
        ShowNumber(dialog, o, kVdpiEdit, ShownDpi(o->vdpi));
        CoupleWidth(dialog, o);
        break;
    case kHdpiEdit:
        o->hdpi = ReadDpi(dialog, o, kHdpiEdit);
        o->width = Side(o->hdpi * o->widthInches);
        ShowNumber(dialog, o, kWidthEdit, o->width);
        CoupleHeight(dialog, o);
        break;
    case kVdpiEdit:
        o->vdpi = ReadDpi(dialog, o, kVdpiEdit);
        o->height = Side(o->vdpi * o->heightInches);
        ShowNumber(dialog, o, kHeightEdit, o->height);
        CoupleWidth(dialog, o);
        break;
    default:
        break;
    }
}

// Brings ticks and enabled states into line with dialogFlags. It runs after the dialog is filled
// and after the commands that change a flag or a number.
void UpdateControls(HWND dialog, BitmapOdc* o) {
    // Keeps a notification raised by the changes below from starting a second pass inside the
    // first.
    if (o->updatingControls)
        return;
    o->updatingControls = true;
    // A reference, so that the aspect bit cleared below is cleared in the export itself.
    uint32_t& f = o->dialogFlags;
    // For formats other than JPG the box was switched off when the dialog opened, and the whole
    // quality group then stays off.
    if (Enabled(dialog, kAutoCheck)) {
        CheckDlgButton(dialog, kAutoCheck, f & BIT_AUTO_QUALITY ? BST_CHECKED : BST_UNCHECKED);
        // The quality can be typed only while automatic compression is off; label, edit and
        // percent sign change together.
        Enable(dialog, kQualityLabel, kPercentLabel, !(f & BIT_AUTO_QUALITY));
    }
    if (Enabled(dialog, kAspectCheck))
        CheckDlgButton(dialog, kAspectCheck, f & BIT_KEEP_ASPECT ? BST_CHECKED : BST_UNCHECKED);
    // When the spatial group is cut off both radio buttons are disabled, so neither branch runs
    // and the size edits stay usable.
    if ((f & BIT_IGNORE_REF) && Enabled(dialog, kIgnoreRadio)) {
        CheckRadioButton(dialog, kIgnoreRadio, kSaveRadio, kIgnoreRadio);
        Enable(dialog, kGeoTiffCheck, kWorldCheck, false);
        Enable(dialog, kWidthEdit, 104, true);
        Enable(dialog, kHdpiEdit, kAspectCheck, true);
    } else if (!(f & BIT_IGNORE_REF) && Enabled(dialog, kSaveRadio)) {
        CheckRadioButton(dialog, kIgnoreRadio, kSaveRadio, kSaveRadio);
        // A georeference that cannot be rescaled holds the image at its size.
        if (o->initialGiven && (o->com.controlOptions & BIT_CTL_SPATIAL) && !o->rescalable) {
            // Restores the initial size and the resolutions that belong to it, then locks the
            // size, resolution and aspect controls. Choosing to ignore the reference unlocks them
            // again.
            f &= ~BIT_KEEP_ASPECT;
            CheckDlgButton(dialog, kAspectCheck, BST_UNCHECKED);
            o->width = o->initialWidth;
            o->height = o->initialHeight;
            o->hdpi = o->width / o->widthInches;
            o->vdpi = o->height / o->heightInches;
            FillSizeEdits(dialog, o);
            Enable(dialog, kWidthEdit, 104, false);
            Enable(dialog, kHdpiEdit, kAspectCheck, false);
        }
        // GeoTIFF keys are written into a TIFF image, so this box opens for that format alone; the
        // three files written beside the image do not depend on the format.
        Enable(dialog, kGeoTiffCheck, kGeoTiffCheck, o->format == HVBitLib::FORMAT_TIF);
        Enable(dialog, kGeoTiffCheck + 1, kWorldCheck, true);
    }
    // Box 119 + i belongs to kReferenceBits[i]. Disabled boxes keep the tick they had.
    for (int i = 0; i < 4; ++i)
        if (Enabled(dialog, kGeoTiffCheck + i))
            CheckDlgButton(dialog, kGeoTiffCheck + i, f & kReferenceBits[i] ? BST_CHECKED : BST_UNCHECKED);
    o->updatingControls = false;
}

// The list entry the Default button picks for the screen's depth.
enum class EntryRule { Index, TgaJpg, First, Wpg, Second, RasPsd };
// Ties a format number to its rule; a format without a row falls under EntryRule::Index.
struct DefaultEntryRow {
    int format;
    EntryRule rule;
};
const DefaultEntryRow kDefaultEntries[] = {
    {3, EntryRule::TgaJpg},  {13, EntryRule::TgaJpg}, {4, EntryRule::First},   {18, EntryRule::First},
    {19, EntryRule::First},  {20, EntryRule::First},  {21, EntryRule::First},  {23, EntryRule::First},
    {24, EntryRule::First},  {29, EntryRule::First},  {30, EntryRule::First},  {31, EntryRule::First},
    {38, EntryRule::First},  {39, EntryRule::First},  {5, EntryRule::Wpg},     {22, EntryRule::Second},
    {25, EntryRule::Second}, {28, EntryRule::Second}, {37, EntryRule::RasPsd}, {41, EntryRule::RasPsd},
};

// Gives a position in the depth list, not a depth. Screens of 16 or 32 bits count as true colour,
// index 3. For format 3 an 8-bit screen gives entry 0 and any other entry 1; for format 37 the
// same screens give 1 and 2. The rules are needed because the list holds only the depths the
// format accepts.
int DefaultListEntry(HVBitLib::FORMAT_TYPE format, int screenBits) {
    const int index = screenBits == 1 ? 0 : screenBits == 4 ? 1 : screenBits == 8 ? 2 : 3;
    EntryRule rule = EntryRule::Index;
    for (const DefaultEntryRow& row : kDefaultEntries)
        if (row.format == format)
            rule = row.rule;
    switch (rule) {
    case EntryRule::TgaJpg:
        return index == 2 ? 0 : 1;
    case EntryRule::First:
        return 0;
    case EntryRule::Wpg:
        return index == 3 ? 2 : index;
    case EntryRule::Second:
        return 1;
    case EntryRule::RasPsd:
        return index == 2 ? 1 : 2;
    case EntryRule::Index:
        break;
    }
    return index;
}

void SelectDepth(HWND dialog, int entry) {
    // Read first because an empty list must be skipped: the clamp needs an upper bound of at least
    // 0.
    const auto count = static_cast<int>(SendDlgItemMessage(dialog, kDepthList, CB_GETCOUNT, 0, 0));
    // The list may be shorter than the screen's depth asks: its last entry then.
    if (count > 0)
        SendDlgItemMessage(dialog, kDepthList, CB_SETCURSEL, WPARAM(std::clamp(entry, 0, count - 1)), 0);
}

// Adds only the depths the format can export, so an entry's position varies with the format. With
// a mask of 12 the list holds two entries, and a depth of 24 selects position 1. The list is not a
// sorting one, so the entries stay in the order of kDepths.
void FillDepthList(HWND dialog, const BitmapOdc* o) {
    const unsigned long accepted = HVBitLib::GetExportColorDepths(o->format);
    int selected = -1, n = 0;
    for (const DepthEntry& d : kDepths) {
        if (!(accepted & d.mask))
            continue;
        SendDlgItemMessage(dialog, kDepthList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.text));
        if (d.bits == o->depth)
            selected = n;
        ++n;
    }
    if (selected >= 0)
        SendDlgItemMessage(dialog, kDepthList, CB_SETCURSEL, WPARAM(selected), 0);
}

// The list's text as a depth; 8 bits for a text it does not know, 0 with nothing selected.
int SelectedDepth(HWND dialog) {
    // A negative index means no selection; BitCommand then keeps the dialog open on OK.
    const auto index = SendDlgItemMessage(dialog, kDepthList, CB_GETCURSEL, 0, 0);
    if (index < 0)
        return 0;
    const auto length = SendDlgItemMessage(dialog, kDepthList, CB_GETLBTEXTLEN, WPARAM(index), 0);
    // One character more than the reported length, for the terminator the list writes; the resize
    // below drops it again.
    std::string text(size_t(std::max<LRESULT>(length, 0)) + 1, '\0');
    SendDlgItemMessage(dialog, kDepthList, CB_GETLBTEXT, WPARAM(index),
                       reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    // The depth is found by the entry's text, because its position depends on which depths were
    // left out.
    for (const DepthEntry& d : kDepths)
        if (strcasecmp(d.text, text.c_str()) == 0)
            return d.bits;
    return 8;
}

// Puts size, resolution, quality and depth selection back to their starting values. The callers go
// on to UpdateControls, which shows the new flags.
void Defaults(HWND dialog, BitmapOdc* o) {
    SelectDepth(dialog, DefaultListEntry(o->format, ScreenBits()));
    // DefaultSizes writes its flags to optionFlags. They are moved to dialogFlags and the old word
    // is put back, so optionFlags changes only when OK is pressed.
    const uint32_t options = o->optionFlags;
    DefaultSizes(o);
    o->dialogFlags = o->optionFlags;
    o->optionFlags = options;
    FillSizeEdits(dialog, o);
    ShowNumber(dialog, o, kQualityEdit, o->quality);
}

// The size in inches belongs to the export and cannot be edited here; the pixel sizes and
// resolutions are all computed against it.
void ShowNominalSize(HWND dialog, const BitmapOdc* o) {
    char text[160];
    std::snprintf(text, sizeof text, "图像的标称尺寸是 %.2f X %.2f 英寸 .......", o->widthInches,
                  o->heightInches);
    SetDlgItemText(dialog, kNominalSize, text);
}

// Without spatial information on offer the dialog ends above its spatial-reference group.
void CutOffSpatialGroup(HWND dialog) {
    RECT frame{}, first{};
    GetWindowRect(dialog, &frame);
    GetWindowRect(GetDlgItem(dialog, kIgnoreRadio), &first);
    // Both rectangles are in screen coordinates, so their difference is the height from the top of
    // the window, caption included, down to the first radio button. The frame's thickness is added
    // to leave room for the bottom border.
    const int height = first.top - frame.top + GetSystemMetrics(SM_CYDLGFRAME) + 1;
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The controls still exist below the new edge. Disabling them keeps the keyboard from reaching
    // them and tells UpdateControls to leave them alone.
    Enable(dialog, kIgnoreRadio, kWorldCheck, false);
}

// Centred over the owner's client area (the screen without one), kept on the screen.
void CentreOverParent(HWND dialog) {
    RECT own{};
    GetWindowRect(dialog, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (HWND parent = GetParent(dialog)) {
        GetClientRect(parent, &area);
        POINT corner{area.left, area.top};
        ClientToScreen(parent, &corner);
        // A client rectangle starts at 0,0, so its right and bottom are its width and height and
        // can be added to the corner in screen coordinates.
        area = {corner.x, corner.y, corner.x + area.right, corner.y + area.bottom};
    }
    // For an owner area from 100 to 900 and a dialog 300 wide, x is 100 + (800 - 300) / 2 = 350.
    // The inner maximum keeps the upper bound from falling below 0 when the dialog is wider than
    // the screen, as clamp needs ordered bounds.
    const int x = std::clamp(area.left + (area.right - area.left - width) / 2, 0,
                             std::max(0, GetSystemMetrics(SM_CXSCREEN) - width));
    const int y = std::clamp(area.top + (area.bottom - area.top - height) / 2, 0,
                             std::max(0, GetSystemMetrics(SM_CYSCREEN) - height));
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

intptr_t InitBitDialog(HWND dialog, BitmapOdc* o) {
    // Stored before any control is touched, because filling the edits already sends commands
    // through BitOptionsProc.
    SetWindowLongPtr(dialog, DWLP_USER, reinterpret_cast<LPARAM>(o));
    char caption[40] = "";
    // The caption is fetched before the title is replaced below, since HvoInitOptionsDialog takes
    // the original one.
    GetWindowText(dialog, caption, sizeof caption);
    // The dialog works on a copy of the flags, which goes back to optionFlags on OK.
    o->dialogFlags = o->optionFlags;
    if (o->initialGiven)
        o->dialogFlags &= ~BIT_KEEP_ASPECT;
    FillSizeEdits(dialog, o);
    CheckDlgButton(dialog, kAspectCheck, o->dialogFlags & BIT_KEEP_ASPECT ? BST_CHECKED : BST_UNCHECKED);
    ShowNumber(dialog, o, kQualityEdit, o->quality);
    ShowNominalSize(dialog, o);
    // The cut comes before UpdateControls, which looks at the disabled state, and before the
    // centring, which needs the final height.
    if (!(o->com.controlOptions & BIT_CTL_SPATIAL))
        CutOffSpatialGroup(dialog);
    // Covers the automatic check box, the label, the edit and the percent sign. Accept sees the
    // disabled edit and leaves the quality as it is.
    if (o->format != HVBitLib::FORMAT_JPG)
        Enable(dialog, kAutoCheck, kPercentLabel, false);
    FillDepthList(dialog, o);
    UpdateControls(dialog, o);
    CentreOverParent(dialog);
    const bool go = HvoInitOptionsDialog(dialog, o, caption);
    // The title names the processor's entry first.
    const char* entry = o->com.processorEntry.name;
    const std::string title = (entry[0] ? std::string(entry) : Text(kDescription)) + " " + o->dialogCaption +
                              " - " + HvoFileNamePart(o->com.fileName);
    SetWindowText(dialog, title.c_str());
    return go ? TRUE : FALSE;
}

// The size, the quality and, for a changed size, whether the georeference follows.
bool Accept(HWND dialog, BitmapOdc* o) {
    // A wrong entry is corrected and reported here, and the acceptance goes on with the corrected
    // value; only the quality and the question below can hold the dialog open.
    o->width = ReadSide(dialog, o, kWidthEdit);
    o->height = ReadSide(dialog, o, kHeightEdit);
    // The edit is disabled for formats other than JPG and under automatic compression; the stored
    // quality then stands.
    if (Enabled(dialog, kQualityEdit)) {
        char text[32] = "";
        GetDlgItemText(dialog, kQualityEdit, text, sizeof text);
        std::string_view rest(text);
        int64_t quality = -1;
        // The whole text must be one number from 0 to 100: 85 passes, while 101 and a text with
        // something left over after the number are refused.
        if (!plat::ScanInt(rest, quality) || !rest.empty() || quality < 0 || quality > 100) {
            Complain(dialog, kMsgBadQuality);
            return false;
        }
        o->quality = int32_t(quality);
    }
    // The question comes up only when the reference is to be saved, can be rescaled and came with
    // a size that has since been changed. It reads optionFlags, so BitCommand has to copy the
    // dialog's flags there before the call.
    if ((o->com.controlOptions & BIT_CTL_SPATIAL) && !(o->optionFlags & BIT_IGNORE_REF) &&
        (o->width != o->initialWidth || o->height != o->initialHeight) && o->initialGiven && o->rescalable &&
        MessageBox(dialog, Text(kMsgRescale).c_str(), Text(kDescription).c_str(),
                   MB_YESNO | MB_ICONQUESTION) != IDYES) {
        // Any answer but Yes brings back the starting values and leaves the dialog open.
        Defaults(dialog, o);
        return false;
    }
    return true;
}

// True when the command was one of the dialog's.
bool BitCommand(HWND dialog, BitmapOdc* o, int id, int code) {
    if (id == kWidthEdit || id == kHeightEdit || id == kHdpiEdit || id == kVdpiEdit) {
        // Changes made by ShowNumber are dropped here; only the user's typing leads to a
        // recomputation.
        if (code != EN_CHANGE || o->editingGuard)
            return false;
        Recompute(dialog, o, id);
        UpdateControls(dialog, o);
        return true;
    }
    if (code != BN_CLICKED)
        return false;
    switch (id) {
    case kAutoCheck:
        o->dialogFlags ^= BIT_AUTO_QUALITY;
        break;
    case kAspectCheck:
        o->dialogFlags ^= BIT_KEEP_ASPECT;
        // The box has already flipped its tick, so the coupling sees the new state: ticking it
        // carries the horizontal resolution over to the vertical side at once. The resolution is
        // read from the edit, as the whole number shown there.
        Recompute(dialog, o, kHdpiEdit);
        break;
    case kIgnoreRadio:
        o->dialogFlags |= BIT_IGNORE_REF;
        break;
    case kSaveRadio:
        o->dialogFlags &= ~BIT_IGNORE_REF;
        break;
    case kDefaultButton:
        Defaults(dialog, o);
        break;
    case IDOK: {
        const int depth = SelectedDepth(dialog);
        if (depth == 0)
            return true;
        // The flags are committed before Accept, which tests them. If Accept refuses, the dialog
        // stays open with dialogFlags unchanged, and the next OK commits again.
        o->optionFlags = o->dialogFlags;
        o->depth = depth;
        if (Accept(dialog, o)) {
            EndDialog(dialog, 1);
            return true;
        }
        // Goes on to UpdateControls, since Accept may have reset the values.
        break;
    }
    case IDCANCEL:
        EndDialog(dialog, 0);
        return true;
    default:
        if (id < kGeoTiffCheck || id > kWorldCheck)
            return false;
        // Only the flag is turned; the tick has turned by itself.
        o->dialogFlags ^= kReferenceBits[id - kGeoTiffCheck];
        break;
    }
    UpdateControls(dialog, o);
    return true;
}

// The opening message carries the export in lParam. Later messages go to the shared frame first,
// and commands it does not take are passed to BitCommand with the control id and the notification
// code split out of wParam.
intptr_t BitOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG)
        return InitBitDialog(dialog, reinterpret_cast<BitmapOdc*>(lParam));
    if (HvoOptionsDialogFrame(dialog, message, wParam, kBitHelpTopic))
        return TRUE;
    if (message != WM_COMMAND)
        return FALSE;
    // The export is found again through the dialog; without one the command is left unhandled.
    auto* o = static_cast<BitmapOdc*>(HvoOptionsDialogOdc(dialog));
    if (!o)
        return FALSE;
    return BitCommand(dialog, o, LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
}

// The dialog over the instance's owner: 1 for OK, 0 for Cancel, -1 when it cannot be shown.
intptr_t RunBitDialog(BitmapOdc* o) {
    // Without an instance the dialog has no owner, and CentreOverParent then uses the screen.
    HWND owner = o->com.instance ? o->com.instance->ownerWindow : nullptr;
    return DialogBoxParam(static_cast<HINSTANCE>(HvoModule()), "BITOPTIONSDLG", owner, BitOptionsProc,
                          reinterpret_cast<LPARAM>(o));
}

// Registers the dialog with the module, which has to happen before RunBitDialog asks for it by
// name.
bool BitStartup(plat::ModuleHandle module) {
    RegisterResources(module, kBitResources, std::size(kBitResources));
    return true;
}

// ---- output processor 0 ----------------------------------------------------

bool LoadProcessor0(BitmapOdc* o, const IMAFNTAB* services, HvoFunctionTable* gdcTable) {
    // A failure at any step below just returns false. What has been loaded or created by then is
    // already recorded in the export, and the caller's Release undoes it in reverse order.
    if (!services->GetOutputProcessorInfo)
        return false;
    HvoProcessorInfo info{};
    info.info.hostVersion = 3;
    if (!services->GetOutputProcessorInfo(0, &info))
        return false;
    char path[512];
    // The library name comes from the host's entry for processor 0. The located path replaces it
    // if the file is found; otherwise the name is loaded as given.
    const char* library = info.entry.library;
    if (LocateSharedFile(static_cast<plat::HINSTANCE>(HvoModule()), library, path, sizeof path, 0, 0))
        library = path;
    o->module0 = plat::LoadModule(library, HvoModule());
    if (!o->module0)
        return false;
    auto entry = reinterpret_cast<HvoInfoFunction>(plat::GetProcAddress(o->module0, HVO_INFO_NAME));
    HvPluginInfo handshake{};
    handshake.hostVersion = o->com.instance->version;
    // The handshake fills table0. The slots tested here are the ones called without a test later;
    // other slots, such as SetMapMode or CloseInstance, are tested where they are used.
    if (!entry || !entry(&handshake, &o->table0) || !o->table0.OpenInstance || !o->table0.CreateWindowODC ||
        !o->table0.CreateBitmapODC || !o->table0.GetAssociatedDC || !o->table0.DeleteODC)
        return false;
    const HvoInstance* inst = o->com.instance;
    HvPluginOpenParams params{inst->version, inst->hostModule,      inst->appName,
                              inst->iniPath, inst->messageCallback, inst->ownerWindow};
    // Processor 0 gets an instance of its own, opened with the host's version, names, message
    // callback and owner window, and closed by Release.
    o->instance0 = o->table0.OpenInstance(&params);
    if (!o->instance0)
        return false;
    // The window context comes first because the bitmap context is created from it.
    o->windowOdc = o->table0.CreateWindowODC(o->instance0, nullptr, services, gdcTable);
    if (!o->windowOdc)
        return false;
    o->bitmapOdc = o->table0.CreateBitmapODC(o->instance0, o->windowOdc, services, gdcTable);
    return o->bitmapOdc != nullptr;
}

// Frees an export in any state of completion, so each member is tested. The order is needed: the
// old bitmap goes back into the context before the section is deleted, since a selected bitmap
// cannot be deleted; contexts go before their instance, and the instance before the module that
// holds its code. The export is gone afterwards.
void Release(BitmapOdc* o) {
    if (o->bitmapDc && o->previousBitmap)
        plat::SelectObject(o->bitmapDc, o->previousBitmap);
    if (o->windowOdc)
        o->table0.DeleteODC(o->windowOdc);
    if (o->bitmapOdc)
        o->table0.DeleteODC(o->bitmapOdc);
    if (o->dib)
        plat::DeleteObject(o->dib);
    if (o->palette)
        plat::DeleteObject(o->palette);
    if (o->instance0 && o->table0.CloseInstance)
        o->table0.CloseInstance(o->instance0);
    if (o->module0)
        plat::FreeModule(o->module0);
    HvoClearStore(&o->com);
    delete o->clip;
    o->clip = nullptr;
    delete o;
}

// ---- replaced slots -------------------------------------------------------

void Tick(BitmapOdc* o) {
    HvoPumpMessages(o);
    HvoUpdateStatus(o);
}

// The image's size and resolution are answered from the export itself; other indexes go to
// processor 0, or give 0 if it has no such slot.
int32_t BitCaps(HVOODC h, int32_t index) {
    BitmapOdc* o = FindOurs(h);
    if (!o)
        return 0;
    switch (index) {
    case plat::HORZSIZE:
        // Inches to millimetres: 10 inches are 254.000508 and round to 254.
        return static_cast<int32_t>(RoundAway(o->widthInches * 25.4000508));
    case plat::VERTSIZE:
        return static_cast<int32_t>(RoundAway(o->heightInches * 25.4000508));
    case plat::HORZRES:
        return o->width;
    case plat::VERTRES:
        return o->height;
    case plat::LOGPIXELSX:
        // Derived from the pixels and not from hdpi, so the answer matches the image even where
        // its size was rounded.
        return static_cast<int32_t>(RoundAway(o->width / o->widthInches));
    case plat::LOGPIXELSY:
        return static_cast<int32_t>(RoundAway(o->height / o->heightInches));
    case HVOCAPS_RESERVED_4:
        return 0;
    case HVOCAPS_META_TYPES:
        // The same value as the capabilities in g_hvoProcessor; keep the two equal.
        return 1216;
    default:
        return o->table0.GetOutputCaps ? o->table0.GetOutputCaps(h, index) : 0;
    }
}

int32_t BitMetaData(HVOODC h, int32_t type, const void* record) {
    BitmapOdc* o = FindOurs(h);
    if (!o)
        return 0;
    // Other kinds of metadata are acknowledged with 1 but not stored.
    if (type != HVO_META_PROJECTION && type != HVO_META_DATUM && type != HVO_META_GEOREF)
        return 1;
    return HvoStoreMeta(o, type, record) ? 1 : 0;
}

// The first primitive's spatial reference, written when the image is kept.
void BitBeginPrimitive(HVOODC h) {
    BitmapOdc* o = FindOurs(h);
    if (o && o->com.referencePending)
        TakeReference(o);
}

// Ends the export and produces the file: the context is closed, the section saved, the reference
// files written and everything released. The result is 1 only if the context was deleted and the
// file and its references were written; a cancelled export gives 0.
int32_t BitDeleteODC(HVOODC h) {
    BitmapOdc* o = FindOurs(h);
    if (!o)
        return 0;
    // Taken off the list first, so the handle is no longer found while the saving goes on.
    std::erase(g_exports, o);
    // The section has to leave the context before the context is deleted; it stays alive in the
    // export, and Save writes it afterwards.
    if (o->previousBitmap)
        plat::SelectObject(o->bitmapDc, o->previousBitmap);
    o->previousBitmap = nullptr;
    const bool deleted = o->table0.DeleteODC(o->bitmapOdc) != 0;
    // Cleared so that Release does not delete the context a second time.
    o->bitmapOdc = nullptr;
    bool saved = !o->com.cancelFlag && Save(o);
    // A cancel that arrives during the saving removes the file just written.
    if (saved && o->com.cancelFlag) {
        std::remove(o->com.fileName);
        saved = false;
    }
    // An image whose reference files could not be written is not kept either.
    if (saved && !WriteReferences(o)) {
        std::remove(o->com.fileName);
        saved = false;
    }
    HvoEndControls(o);
    Release(o);
    return deleted && saved ? 1 : 0;
}

// Every drawing slot keeps the status moving, then draws through processor 0.
template <auto Slot, class... A>
auto Forward(HVOODC h, A... a) -> decltype((std::declval<HvoFunctionTable>().*Slot)(h, a...)) {
    // The slot is a template argument, so one body serves all signatures. An unknown handle, or a
    // slot processor 0 leaves empty, gives 0 without a tick.
    BitmapOdc* o = FindOurs(h);
    if (!o || !(o->table0.*Slot))
        return 0;
    Tick(o);
    return (o->table0.*Slot)(h, a...);
}

// Works on the host's copy of the table, while table0 keeps the originals that Forward calls.
// Slots not replaced here lead straight to processor 0. The lambdas capture nothing, as they must
// convert to plain function pointers, and find their export through the handle.
void Replace(HvoFunctionTable& t) {
    t.DeleteODC = BitDeleteODC;
    t.GetOutputCaps = BitCaps;
    t.MetaData = BitMetaData;
    t.BeginPrimitive = BitBeginPrimitive;
    t.Polyline = [](HVOODC h, const hvs::tagGPOINT* p, int32_t n) {
        return Forward<&HvoFunctionTable::Polyline>(h, p, n);
    };
    t.Polygon = [](HVOODC h, const hvs::tagGPOINT* p, int32_t n) {
        return Forward<&HvoFunctionTable::Polygon>(h, p, n);
    };
    t.PolyPolygon = [](HVOODC h, const hvs::tagGPOINT* p, const unsigned* c, int32_t n) {
        return Forward<&HvoFunctionTable::PolyPolygon>(h, p, c, n);
    };
    t.Rectangle = [](HVOODC h, const hvs::tagGRECT* r) {
        return Forward<&HvoFunctionTable::Rectangle>(h, r);
    };
    t.Ellipse = [](HVOODC h, const hvs::tagGRECT* r) { return Forward<&HvoFunctionTable::Ellipse>(h, r); };
    t.RoundRect = [](HVOODC h, const hvs::tagGRECT* r, const hvs::tagGPOINT* c) {
        return Forward<&HvoFunctionTable::RoundRect>(h, r, c);
    };
    t.DrawGlyphBitmap = [](HVOODC h, double x, double y, int32_t w, int32_t hh, const void* a, const void* b,
                           uint32_t c) {
        return Forward<&HvoFunctionTable::DrawGlyphBitmap>(h, x, y, w, hh, a, b, c);
    };
    t.TextOutPositioned = [](HVOODC h, hvs::tagGPOINT p, const double* dx, const double* dy, const char* s,
                             int32_t n, const _IMAFONTINFO* f, double a, double b, int32_t e, uint32_t c) {
        return Forward<&HvoFunctionTable::TextOutPositioned>(h, p, dx, dy, s, n, f, a, b, e, c);
    };
    t.TextOut = [](HVOODC h, hvs::tagGPOINT p, const double* dx, const double* dy, const char* s, int32_t n,
                   const _IMAFONTINFO* f, double a, double b, int32_t e, uint32_t c) {
        return Forward<&HvoFunctionTable::TextOut>(h, p, dx, dy, s, n, f, a, b, e, c);
    };
    t.Pie = [](HVOODC h, const hvs::tagGRECT* r, const hvs::tagGPOINT* a, const hvs::tagGPOINT* b) {
        return Forward<&HvoFunctionTable::Pie>(h, r, a, b);
    };
    t.DrawDIB = [](HVOODC h, const hvs::tagGRECT* r, const IMADIB* d) {
        return Forward<&HvoFunctionTable::DrawDIB>(h, r, d);
    };
    t.DrawHVBitmap = [](HVOODC h, const hvs::tagGRECT* r, IMABITMAP* b) {
        return Forward<&HvoFunctionTable::DrawHVBitmap>(h, r, b);
    };
    // The transformed bitmaps only where processor 0 draws them.
    if (t.DrawHVBitmapTransformed)
        t.DrawHVBitmapTransformed = [](HVOODC h, const hvs::tagGMAT3* m, const hvs::tagGRECT* r, IMABITMAP* b,
                                       CImaPolygon* clip) {
            return Forward<&HvoFunctionTable::DrawHVBitmapTransformed>(h, m, r, b, clip);
        };
    if (t.DrawDIBTransformed)
        t.DrawDIBTransformed = [](HVOODC h, const hvs::tagGMAT3* m, const hvs::tagGRECT* r, IMADIB* d,
                                  CImaPolygon* clip) {
            return Forward<&HvoFunctionTable::DrawDIBTransformed>(h, m, r, d, clip);
        };
}

// ---- creation ---------------------------------------------------------------

HVOODC BitCreateExportODC(HVOINSTANCE handle, const char* file, HvoExportRequest* request,
                          const IMAFNTAB* services, HvoFunctionTable* gdcTable) {
    auto* inst = static_cast<HvoInstance*>(handle);
    if (!HvoValidateInstance(inst))
        return nullptr;
    // The name must be shorter than the buffer, so that its terminator fits as well.
    if (!file || !request || !services || !gdcTable || std::strlen(file) >= sizeof(_HVOCOM::fileName)) {
        HvoReportError(inst, "bitinter", __LINE__, HVO_MSG_BAD_INSTANCE, nullptr, HVO_FLAGS_ERROR);
        return nullptr;
    }
    auto* o = new (std::nothrow) BitmapOdc();
    if (!o) {
        HvoReportError(inst, "bitinter", __LINE__, HVO_MSG_NO_LOCAL_MEMORY, nullptr, HVO_FLAGS_ERROR);
        return nullptr;
    }
    InitBitmapCommon(o, inst, file, request);
    o->services = services;
    o->clip = new (std::nothrow) CImaPolygon();
    // The tests run from left to right and stop at the first failure; processor 0 is loaded last,
    // when the export's own data is in place.
    if (!o->clip || !TakeExportData(o, request) || !CreateBitPalette(o) ||
        !LoadProcessor0(o, services, gdcTable)) {
        // The export can go before the report here, because the report uses the instance. The
        // later failures report through the export itself and so have to release it afterwards.
        Release(o);
        HvoReportError(inst, "bitinter", __LINE__, HVO_MSG_CANNOT_CREATE, nullptr, HVO_FLAGS_ERROR);
        return nullptr;
    }
    *gdcTable = o->table0;
    // Must follow the copy of table0, which would otherwise overwrite the replaced slots.
    Replace(*gdcTable);
    o->windowDc = static_cast<plat::HDC>(o->table0.GetAssociatedDC(o->windowOdc));
    // Needed before DefaultSizes, which reads the depth from this context.
    o->bitmapDc = static_cast<plat::HDC>(o->table0.GetAssociatedDC(o->bitmapOdc));
    // A format the bitmap library cannot write has no depth to offer.
    if (DefaultDepth(FormatOf(o->com.processorEntry.extension)) == 0) {
        HvoReport(o, HVO_MSG_CANNOT_CREATE, HVO_FLAGS_ERROR, "bitinter");
        Release(o);
        return nullptr;
    }
    // Defaults first, options over them, and then the dialog over both.
    DefaultSizes(o);
    ReadBitOptions(o);
    if (request->controlOptions & HVO_CTL_OPTIONS_DIALOG) {
        if (request->controlOptions & BIT_CTL_SPATIAL)
            o->optionFlags &= ~BIT_IGNORE_REF;
        // Cancel ends the export without a message; only a dialog that could not be shown is
        // reported.
        const intptr_t answer = RunBitDialog(o);
        if (answer != 1) {
            if (answer < 0)
                HvoReport(o, HVO_MSG_CANNOT_CREATE, HVO_FLAGS_ERROR, "bitinter");
            Release(o);
            return nullptr;
        }
    }
    // A size no bitmap can have is refused before it is stored, so that it
    // does not come back with the next export.
    if (o->width > BIT_MAX_SIDE || o->height > BIT_MAX_SIDE) {
        HvoReport(o, BIT_MSG_TOO_LARGE, HVO_FLAGS_ERROR, "bitinter");
        Release(o);
        return nullptr;
    }
    // With ForgetOptions set, the choices hold for this export alone.
    if (!HvoReadOptionInt(o, kForgetKey, 0))
        StoreBitOptions(o);
    // Waits until size and depth are final, since the section is made for them.
    if (!MakeSection(o)) {
        HvoReport(o, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR, "bitinter");
        Release(o);
        return nullptr;
    }
    if (o->table0.SetMapMode)
        o->table0.SetMapMode(o->bitmapOdc, 8);
    if (o->table0.SetViewport) {
        // The extent is the last pixel and not the count: a width of 800 gives 799.
        POINT origin{0, 0}, extent{o->width - 1, o->height - 1};
        o->table0.SetViewport(o->bitmapOdc, &origin, &extent);
    }
    // Listed only when complete. Until here a failure is cleaned up by Release directly; from here
    // on the host ends the export through BitDeleteODC.
    g_exports.push_back(o);
    NotifyStage(o, HVO_PROGRESS_START, "Creating bitmap...", 2);
    HvoStartControls(o);
    // The host gets processor 0's handle, so slots that were not replaced work with it unchanged.
    return o->bitmapOdc;
}

// Keeps the three shared instance slots, adds creation and deletion, and clears the rest. The
// drawing slots reach the host later, in the table BitCreateExportODC fills for each export.
void FillBitSlots(HvoFunctionTable& t) {
    HvoFunctionTable own{};
    own.OpenInstance = t.OpenInstance;
    own.CloseInstance = t.CloseInstance;
    own.QueryInfo = t.QueryInfo;
    own.CreateExportODC = BitCreateExportODC;
    own.DeleteODC = BitDeleteODC;
    t = own;
}

HvoOdc* NewBitmapOdc() {
    // Gives null when memory runs out, instead of throwing.
    return new (std::nothrow) BitmapOdc();
}

bool UnusedPrepare(HvoOdc*, bool&) {
    return false;
}

// Ids 2000 to 2006 and 2012 to 2019 are passed as option keys, and 2007 to 2011 are the dialog's
// messages. The ids are repeated as constants above, so a change has to be made in both places.
const plat::StringEntry kBitStrings[] = {
    {2000, "ForgetOptions"},
    {2001, "Defaults"},
    {2002, "Width"},
    {2003, "Height"},
    {2004, "自动"},
    {2005, "Quality"},
    {2006, "ColorDepth"},
    {2007, "非法值"},
    {2008, "尺寸必须是正整数 >= 1 且 <= 32767！"},
    {2009, "DPI 必须 > 0！"},
    {2010, "品质值必须是一个 <= 100 的正整数！"},
    {2011, "为新的位图尺寸重新计算地质参考参数？\n[警告: 可能会损失一些精度！]"},
    {2012, "KeepAspect"},
    {2013, "HDPI"},
    {2014, "VDPI"},
    {2015, "IgnoreRefInfo"},
    {2016, "SaveRefInfoAsGeoTIFF"},
    {2017, "SaveRefInfoAsHVIREF"},
    {2018, "SaveRefInfoAsBlueMarbleRSF"},
    {2019, "SaveRefInfoAsESRIWorld"},
    {13700, "Halvorn"},
    {13701, "HVDirectory"},
    {13703, "位图"},
    {13704, "BMPEXPORT"},
    {13705, "TIF"},
    {13707, "Options,BMPEXPORT"},
    {13709, "3.00.52"},
    {17002, "写空间参考文件错误！"},
    {17003, "位图尺寸的宽度和/或高度超过 32767！"},
};

} // namespace

// Ties the processor together: the strings, the startup that registers the dialog and the slots
// the host begins with. metaTypes names the same three kinds that BitMetaData stores, so a new
// kind has to be added in both places.
const HvoProcessorDesc g_hvoProcessor{
    .moduleId = 125,
    .capabilities = 1216,
    .version = "3.00.52",
    .formatName = "Bitmap",
    .strings = kBitStrings,
    .stringCount = std::size(kBitStrings),
    .sourceName = "bitinter",
    .metaTypes = (1u << HVO_META_PROJECTION) | (1u << HVO_META_DATUM) | (1u << HVO_META_GEOREF),
    .Startup = BitStartup,
    .NewOdc = NewBitmapOdc,
    .Prepare = UnusedPrepare,
    .FillSlots = FillBitSlots,
};
