// The bitmap-image import filter: one image of any format the bitmap
// library reads (the page of a multi-image TIFF or DCX file chosen by
// number), placed as a bitmap object, with the spatial reference of one
// chosen source: GeoTIFF keys, the reference file, a world file or an RSF
// file.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

#include <geoxform/GeoTIFF.h>
#include <geoxform/Georef.h>
#include <hviframework/HviFramework.h>
#include <platform/base/Files.h>
#include <platform/base/Sound.h>
#include <platform/base/Text.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>
#include <toolbase/Bitmap.h>
#include <toolbase/CallerInstance.h>

namespace bmp {

constexpr uint16_t kModuleId = 120;
constexpr const char* kVersion = "5.00.30";
constexpr unsigned kKeyTifImageNum = 2003;
constexpr unsigned kKeyDcxImageNum = 2004;
constexpr unsigned kKeySource = 2005;
// Base of the string ids for the source names: a name's id is this plus its Source value, so
// WorldFile (3) is found at 2203. The names in kStrings and the lookup in InitDialog both build
// ids this way.
constexpr unsigned kSourceNone = 2200;
// Sizes the available array and bounds each loop and range check over sources, so it has to grow
// together with Source.
constexpr int kSourceCount = 5;
constexpr unsigned kHelpId = 15699;
constexpr uint16_t kMsgReferenceRead = 15606;

constexpr int kImageLabel = 100;
constexpr int kImageEdit = 101;
constexpr int kSourceLabel = 102;
constexpr int kSourceCombo = 103;
constexpr int kHelpButton = 500;

// These values are written to the profile under SpatialReferenceSource and are accepted from
// option strings, so renumbering them would change the meaning of settings users have already
// saved.
enum Source { None = 0, GeoTiff = 1, ReferenceFile = 2, WorldFile = 3, Rsf = 4 };

struct BitImportContext : HviImportContext {
    uint32_t options = 0;
    uint32_t workingOptions = 0;
    // Set by OptionStep from the format type; InitDialog enables the image number field by it.
    bool imageNumberApplies = false;
    // Counts the sources found besides None, so 0 means there is nothing to choose.
    int sourcesFound = 0;
    // Indexed by Source. None stays true through every probe, which makes it the first row of the
    // combo box.
    bool available[kSourceCount] = {true, false, false, false, false};
    int source = None;
    int imageNumber = 1;
    HVBitLib::FORMAT_TYPE formatType = HVBitLib::FORMAT_UNKNOWN;
    // Created in Prepare and kept for the whole run: it detects the format, loads the image and is
    // lent to the receiver as a plain pointer.
    std::unique_ptr<HVBitmap> bitmap;
    plat::TempFile copy; // a memory input's bytes, removed with the context
};

// The texts of the three kKey ids are the names used in option strings and in the profile, as in
// "TIFImageNum=2", so they are part of the stored format and not display text.
const plat::StringEntry kStrings[] = {
    {HVI_STR_MAKER, "Halvorn"},
    {HVI_STR_DESCRIPTION, "Bitmap Images"},
    {HVI_STR_SHORT_NAME, "BMPIMPORT"},
    {HVI_STR_EXTENSION, "TIF"},
    {HVI_STR_SECTION, "Options,BMPIMPORT"},
    {HVI_STR_VERSION, kVersion},
    {kKeyTifImageNum, "TIFImageNum"},
    {kKeyDcxImageNum, "DCXImageNum"},
    {kKeySource, "SpatialReferenceSource"},
    {kSourceNone + None, "(无)"},
    {kSourceNone + GeoTiff, "嵌入 GeoTIFF 参数"},
    {kSourceNone + ReferenceFile, "Halvorn Reference File"},
    {kSourceNone + WorldFile, "ESRI World File"},
    {kSourceNone + Rsf, "Blue Marble .RSF File"},
    {kMsgReferenceRead, "读取空间参考信息错误！"},
};

constexpr plat::DWORD kDialogStyle =
    plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME | plat::DS_SETFONT;
// The source row comes last on purpose: InitDialog may cut the window off at the combo box's top,
// so anything that must stay visible has to end above y = 44, as the Cancel button does at 26 + 14
// = 40. The combo's height of 80 is that of the opened list, which may reach beyond the 64-unit
// dialog.
const plat::DialogControl kOptionsControls[] = {
    {"STATIC", "图像编号(&I):", kImageLabel, plat::SS_LEFT, 10, 12, 60, 8},
    {"EDIT", "", kImageEdit, plat::WS_TABSTOP | plat::WS_BORDER | plat::ES_AUTOHSCROLL, 72, 10, 40, 12},
    {"BUTTON", "确认", plat::IDOK, plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 130, 8, 50, 14},
    {"BUTTON", "取消", plat::IDCANCEL, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 130, 26, 50, 14},
    {"STATIC", "空间参考源(&S):", kSourceLabel, plat::SS_LEFT, 10, 46, 60, 8},
    {"COMBOBOX", "", kSourceCombo, plat::WS_TABSTOP | plat::CBS_DROPDOWNLIST | plat::WS_VSCROLL, 72, 44, 108,
     80},
};
const plat::DialogResource kOptionsDialog = {plat::kDialogResourceSignature,
                                             kDialogStyle,
                                             0,
                                             0,
                                             190,
                                             64,
                                             "位图输入选项",
                                             "MS Shell Dlg",
                                             9,
                                             kOptionsControls,
                                             std::size(kOptionsControls)};
const plat::ResourceEntry kResources[] = {plat::DialogResourceEntry("BITOPTIONSDLG", kOptionsDialog)};

// Decides whether TIFImageNum applies to the image, and through MayHoldGeoKeys whether GeoTIFF
// keys are looked for.
bool IsTiffType(int type) {
    switch (type) {
    case 0:
    case 7:
    case 8:
    case 9:
    case 10:
    case 16:
    case 17:
        return true;
    default:
        return false;
    }
}

// Type 40 is searched for GeoTIFF keys as well, but takes no image number because IsTiffType
// leaves it out.
bool MayHoldGeoKeys(int type) {
    return IsTiffType(type) || type == 40;
}

// ---- spatial reference ----

struct Reference {
    Geoxform::PROJDATA projection{};
    Geoxform::DatumType datum = Geoxform::DATUM_TYPE_NONE;
    Geoxform::DATUM2WGS84 datumParams{};
    Geoxform::GEOREF georef{};
    // Tells which of the members above a read has filled; the others keep their initial values.
    unsigned flags = 0;
    // Frees the control points a reader may have attached to the georef. Pass a Reference by
    // reference, since a copy would run this a second time on the same contents.
    ~Reference() { Geoxform::RefFreeControls(&georef); }
};

// Reads one source into r. Success alone does not mean that anything was found, so callers look at
// r.flags too. The world file and RSF readers are handed just the georef and the flags, which
// leaves projection and datum as they were.
bool ReadSource(const char* path, int source, Reference& r) {
    // Set before the read so that a source without a projection leaves the same type value that
    // DeliverHeader starts its header with.
    r.projection.Type = Geoxform::ProjType(999);
    switch (source) {
    case GeoTiff:
        return Geoxform::GeoxformGetGeoTIFF(path, &r.projection, &r.datum, &r.datumParams, &r.georef,
                                            &r.flags);
    case ReferenceFile:
        return Geoxform::GeoxformRefFileReadEx(path, &r.projection, &r.datum, &r.datumParams, &r.georef,
                                               &r.flags);
    case WorldFile:
        return Geoxform::GeoxformReadESRIWorld(path, &r.georef, &r.flags);
    case Rsf:
        return Geoxform::GeoxformReadBlueMarbleRSF(path, &r.georef, &r.flags);
    // None ends here: it succeeds with flags still 0, and the header then goes out without a
    // spatial reference.
    default:
        return true;
    }
}

// Which sources the input has: each that reads.
void ProbeSources(BitImportContext* c) {
    // Start again from None alone, so nothing from an earlier probe survives the early return
    // below.
    std::fill(std::begin(c->available), std::end(c->available), false);
    c->available[None] = true;
    c->sourcesFound = 0;
    if (!(c->flags & HviRequestFlag::SpatialReference))
        return;
    // The order has no effect on the dialog, because each hit sets its own slot and the rows are
    // listed in Source order.
    const int order[] = {ReferenceFile, Rsf, WorldFile};
    for (int source : order) {
        // A fresh Reference for each turn keeps one source's flags from counting for the next and
        // frees its control points at once.
        Reference r;
        if (ReadSource(c->path, source, r) && (r.flags & Geoxform::REF_READ_FILE)) {
            c->available[source] = true;
            ++c->sourcesFound;
        }
    }
    // GeoTIFF is tried just for types that can carry the keys, and a hit is judged by the low four
    // flag bits instead of REF_READ_FILE.
    if (MayHoldGeoKeys(c->bitmap->GetFormatType(c->path))) {
        Reference r;
        if (ReadSource(c->path, GeoTiff, r) && (r.flags & 0x0F) != 0) {
            c->available[GeoTiff] = true;
            ++c->sourcesFound;
        }
    }
}

// ---- options dialog ----

BitImportContext* DialogContext(plat::HWND dialog) {
    // Yields null until WM_INITDIALOG has stored the context pointer.
    return reinterpret_cast<BitImportContext*>(plat::GetWindowLongPtr(dialog, plat::DWLP_USER));
}

void EnableControl(plat::HWND dialog, int id, bool on) {
    plat::EnableWindow(plat::GetDlgItem(dialog, id), on);
}

// Adds a row for each available source, so a row number is not a Source value; SourceOfRow turns
// it back. With None and WorldFile available, row 1 stands for source 3.
void InitDialog(plat::HWND dialog, BitImportContext* c) {
    plat::SetDlgItemInt(dialog, kImageEdit, unsigned(c->imageNumber), false);
    for (int s = 0; s < kSourceCount; ++s) {
        if (!c->available[s])
            continue;
        const std::string text = HviString(kSourceNone + unsigned(s), "Error: Call Tech Support!");
        // The combo box has no CBS_SORT style, so rows stay in the order they are added. Sorting
        // them would break the mapping in SourceOfRow.
        const auto row =
            plat::SendDlgItemMessage(dialog, kSourceCombo, plat::CB_ADDSTRING, 0, plat::LPARAM(text.c_str()));
        if (s == c->source)
            plat::SendDlgItemMessage(dialog, kSourceCombo, plat::CB_SETCURSEL, plat::WPARAM(row), 0);
    }
    // Disabling also matters on OK: AcceptDialog skips disabled controls and keeps the value
    // OptionStep has set.
    const bool sources = c->sourcesFound > 0 && (c->flags & HviRequestFlag::SpatialReference);
    EnableControl(dialog, kSourceLabel, sources);
    EnableControl(dialog, kSourceCombo, sources);
    EnableControl(dialog, kImageLabel, c->imageNumberApplies);
    EnableControl(dialog, kImageEdit, c->imageNumberApplies);
    if (!(c->flags & HviRequestFlag::SpatialReference)) {
        // Cut off at the top of the combo box.
        RECT box{}, own{};
        // Both rectangles are in screen coordinates, so the difference of their tops is the new
        // window height.
        plat::GetWindowRect(plat::GetDlgItem(dialog, kSourceCombo), &box);
        plat::GetWindowRect(dialog, &own);
        plat::SetWindowPos(dialog, nullptr, 0, 0, own.right - own.left, box.top - own.top,
                           plat::SWP_NOMOVE | plat::SWP_NOZORDER);
    }
}

// The n-th available source of a combo row; -1 for none.
int SourceOfRow(const BitImportContext* c, int row) {
    // Counts row down at each available source. With None and WorldFile available and row 1, None
    // lowers row to 0, sources 1 and 2 are skipped, and 3 is returned. A combo box without a
    // selection gives -1, and the loop does not run.
    for (int s = 0; s < kSourceCount && row >= 0; ++s)
        if (c->available[s] && row-- == 0)
            return s;
    return -1;
}

// Copies the enabled fields into the context. False keeps the dialog open for a correction.
bool AcceptDialog(plat::HWND dialog, BitImportContext* c) {
    if (plat::IsWindowEnabled(plat::GetDlgItem(dialog, kImageEdit))) {
        const unsigned n = plat::GetDlgItemInt(dialog, kImageEdit, nullptr, false);
        // Text that is not a number also arrives as 0. The upper limit keeps the conversion to int
        // from turning negative.
        if (n == 0 || n > 0x7FFFFFFF) {
            plat::MessageBeep(0);
            return false;
        }
        c->imageNumber = int(n);
    }
    if (plat::IsWindowEnabled(plat::GetDlgItem(dialog, kSourceCombo))) {
        const int s =
            SourceOfRow(c, int(plat::SendDlgItemMessage(dialog, kSourceCombo, plat::CB_GETCURSEL, 0, 0)));
        if (s >= 0)
            c->source = s;
    }
    return true;
}

intptr_t OptionsDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (message == plat::WM_INITDIALOG) {
        auto* c = reinterpret_cast<BitImportContext*>(lParam);
        // Stored before anything else so that later messages find the context.
        plat::SetWindowLongPtr(dialog, plat::DWLP_USER, lParam);
        InitDialog(dialog, c);
        return HviInitOptionsDialog(dialog, c);
    }
    BitImportContext* c = DialogContext(dialog);
    // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG, when no context is
    // stored yet.
    if (c == nullptr)
        return 0;
    if (message == plat::WM_SYSCOMMAND)
        return HviOptionsSysCommand(dialog, c, wParam, kHelpId) ? 1 : 0;
    if (message != plat::WM_COMMAND)
        return 0;
    switch (int(wParam & 0xFFFF)) {
    case plat::IDOK:
        // The 1 passed to EndDialog is what OptionStep takes as acceptance; Cancel passes 0.
        if (AcceptDialog(dialog, c))
            plat::EndDialog(dialog, 1);
        return 1;
    case plat::IDCANCEL:
        plat::EndDialog(dialog, 0);
        return 1;
    case kHelpButton:
        if (HVCallerInstance* caller = HVGetCallerInstancePtr())
            caller->InvokeHelp(dialog, HVCallerInstance::HELPCMD_CONTEXT, kHelpId);
        return 1;
    default:
        return 0;
    }
}

// ---- options ----

bool OptionStep(BitImportContext* c) {
    const int type = c->formatType;
    // Picks the option that holds the page number; 0 means the format has none. A TIFImageNum
    // given for a DCX file is therefore ignored and page 1 is loaded.
    const unsigned imageKey = IsTiffType(type)               ? kKeyTifImageNum
                              : type == HVBitLib::FORMAT_DCX ? kKeyDcxImageNum
                                                             : 0;
    c->imageNumberApplies = imageKey != 0;
    const bool defaults = HviReadOptionInt(c, HVI_STR_SECTION, HVI_KEY_DEFAULTS, 0) != 0;
    c->imageNumber = 1;
    c->source = None;
    // With defaults requested, a stored number is passed over unless HviOptionGivenById finds the
    // key given for this run.
    if (imageKey != 0 && (!defaults || HviOptionGivenById(c, imageKey))) {
        const int32_t n = HviReadOptionInt(c, HVI_STR_SECTION, imageKey, 1);
        c->imageNumber = n > 0 ? n : 1; // a stored 0 counts as absent
    }
    if (!defaults || HviOptionGivenById(c, kKeySource)) {
        const int32_t s = HviReadOptionInt(c, HVI_STR_SECTION, kKeySource, 0);
        // A remembered source counts just when this input has it: a stored 3 becomes None for an
        // image without a world file.
        c->source = s >= 0 && s < kSourceCount && c->available[s] ? s : None;
    }
    const bool dialog = (c->flags & HviRequestFlag::OptionsDialog) && (imageKey != 0 || c->sourcesFound > 0);
    if (dialog && plat::DialogBoxParam(HviModule(), "BITOPTIONSDLG", c->instance->ownerWindow,
                                       OptionsDialogProc, plat::LPARAM(c)) != 1)
        return false;
    // Saved after checking and after the dialog, so a stored image number of 0 comes back as 1.
    // The number is written under the key of the current format and left alone for formats without
    // pages.
    if (HviReadOptionInt(c, HVI_STR_SECTION, HVI_KEY_FORGET_OPTIONS, 0) == 0) {
        if (imageKey != 0)
            HviWriteProfileString(c, HVI_STR_SECTION, imageKey, std::to_string(c->imageNumber).c_str());
        HviWriteProfileString(c, HVI_STR_SECTION, kKeySource, std::to_string(c->source).c_str());
    }
    return true;
}

// ---- the import pass ----

int32_t DeliverHeader(BitImportContext* c) {
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Header);
    o.moduleId = kModuleId;
    o.context = c;
    o.inputSize = c->inputSize;
    o.projection.Type = Geoxform::ProjType(999);
    o.datum = Geoxform::DATUM_TYPE_NONE;
    Reference r;
    // An unreadable reference is just a warning: the header still goes out, without reference
    // data, and the image is imported.
    if (!ReadSource(c->path, c->source, r)) {
        HVI_REPORT(c, kMsgReferenceRead, HVI_REPORT_WARNING);
    } else {
        // Each part is copied only when its flag is set, and headerFlags tells the receiver which
        // members hold data.
        if (r.flags & Geoxform::REF_READ_PROJECTION) {
            o.projection = r.projection;
            o.headerFlags |= HVIHDR_PROJECTION;
        }
        if (r.flags & Geoxform::REF_READ_DATUM) {
            o.datum = r.datum;
            o.datumParams = r.datumParams;
            o.headerFlags |= HVIHDR_DATUM;
        }
        if (r.flags & (Geoxform::REF_READ_COEFFICIENTS | Geoxform::REF_READ_CONTROLS)) {
            // The header gets its own copy because r frees its control points when this function
            // ends.
            if (!HviCopyGeoref(r.flags, &o.georef, r.georef)) {
                HVI_REPORT(c, HVI_MSG_GLOBAL_MEMORY, HVI_REPORT_ERROR);
                return HVI_MSG_GLOBAL_MEMORY;
            }
            o.headerFlags |= HVIHDR_GEOREF;
        }
    }
    const int32_t result = HviDeliverObject(c, &o);
    // Released right after delivery, whatever the result, so a receiver that needs the georef
    // later has to copy it.
    HviFreeHeaderGeoref(&o.georef);
    return result;
}

// Called by the bitmap library while it loads. Returning 0 asks it to stop, which DeliverBitmap
// sees as BL_CANCELLED.
int LoadProgress(void* data, int percent) {
    auto* c = static_cast<BitImportContext*>(data);
    HviPumpMessages(c);
    if (c->statusDialog != nullptr)
        plat::SendDlgItemMessage(c->statusDialog, 100, plat::WM_USER + 1, plat::WPARAM(percent), 0);
    c->status.stage = 3;
    // Percent to fraction: 50 becomes 0.5.
    c->status.fraction = percent * 0.01;
    HviCallStatus(c);
    // The flag is not cleared here, so after one cancel each further call also answers 0.
    if (c->status.cancel != 0)
        c->cancelled = true;
    return c->cancelled ? 0 : 1;
}

int32_t DeliverBitmap(BitImportContext* c) {
    c->bitmap->SetProgressCallback(LoadProgress, c);
    // Reads through the handle that ImportPass opened. A page beyond the last one fails here and
    // is reported as a bad format.
    const HVBitmap::RETVAL loaded = c->bitmap->LoadFromFD(c->rawHandle, c->imageNumber);
    // Detached before the result is looked at, so no return path leaves the bitmap holding a
    // pointer to the context.
    c->bitmap->SetProgressCallback(nullptr, nullptr);
    // Handled ahead of the general failure, since a cancel by the user should not be reported as
    // an error.
    if (loaded == HVBitLib::BL_CANCELLED)
        return HviResult::Cancelled;
    if (loaded != HVBitLib::BL_OK) {
        HVI_REPORT(c, HVI_MSG_BAD_FORMAT, HVI_REPORT_ERROR);
        return HVI_MSG_BAD_FORMAT;
    }
    HVBitLib::_HVBITMAPINFO info{};
    c->bitmap->GetBitmapInfo(info);
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Bitmap);
    // Lent, not given away: the context still owns the bitmap.
    o.bitmap = c->bitmap.get();
    // A 640 by 480 image gives the box 0, 480, 640, 0.
    o.bitmapBox[0] = 0;
    o.bitmapBox[1] = info.nHeight;
    o.bitmapBox[2] = info.nWidth;
    o.bitmapBox[3] = 0;
    return HviDeliverObject(c, &o);
}

// Header, bitmap and end marker go out in this order, each only if the step before returned 1. Any
// other result skips the rest and is returned unchanged, after the handle is closed.
int32_t ImportPass(BitImportContext* c) {
    if (!HviRawOpen(c, 0))
        return HviResult::CannotOpen;
    int32_t result = DeliverHeader(c);
    if (result == 1)
        result = DeliverBitmap(c);
    if (result == 1)
        result = HviSendEndMarker(c);
    HviRawClose(c);
    return result;
}

// A memory input becomes a file of our own, which the run reads instead.
bool CopyMemoryInput(BitImportContext* c) {
    std::string error;
    if (!c->copy.Create(error, "HVI"))
        return false;
    const uint8_t* p = c->memoryData;
    size_t left = c->memorySize;
    // write may take fewer bytes than asked, so go on from where it stopped until nothing is left.
    while (left > 0) {
        const ssize_t n = ::write(c->copy.Descriptor(), p, left);
        if (n <= 0)
            return false;
        p += n;
        left -= size_t(n);
    }
    c->copy.Close();
    // Checked before copying, because a shortened path would name a different file. A path exactly
    // as long as the buffer is refused too, as the terminator needs a byte.
    if (c->copy.Path().size() >= sizeof c->path)
        return false;
    plat::CopyTruncated(c->path, sizeof c->path, c->copy.Path().c_str());
    // From here on the context describes a file input, read by path like any other.
    c->memoryData = nullptr;
    c->memorySize = 0;
    return true;
}

// The order counts: the bitmap object is needed to detect the format, and a memory input must be
// on disk before anything reads c->path.
int32_t Prepare(BitImportContext* c) {
    // The nothrow form returns null instead of throwing, which the check below relies on.
    c->bitmap.reset(new (std::nothrow) HVBitmap);
    if (c->bitmap == nullptr)
        return HVI_MSG_INTERNAL;
    if (c->memoryData != nullptr && !CopyMemoryInput(c))
        return HviResult::CannotOpen;
    c->formatType = c->bitmap->GetFormatType(c->path);
    ProbeSources(c);
    return HviResult::Ok;
}

// Opens nothing itself: the answer was found when Prepare detected the format.
bool FormatTest(BitImportContext* c) {
    return c->formatType != HVBitLib::FORMAT_UNKNOWN;
}

} // namespace bmp

// The options, test and import steps use what Prepare leaves in the context, so prepare has to run
// first.
const HviFilterDescriptor kHviFilter = {
    .moduleId = bmp::kModuleId,
    .capabilities = 64,
    .version = bmp::kVersion,
    .context = HviContextOf<bmp::BitImportContext>,
    .steps = {.prepare = HviStep<bmp::Prepare>,
              .options = HviDialogOptions<bmp::OptionStep>,
              .test = HviStep<bmp::FormatTest>,
              .import = HviStep<bmp::ImportPass>},
    .resources = {bmp::kStrings, std::size(bmp::kStrings), bmp::kResources, std::size(bmp::kResources)},
};
