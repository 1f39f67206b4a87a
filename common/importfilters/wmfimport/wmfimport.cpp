// The Windows-metafile import filter: identity, option and options dialog,
// locating the metafile in a placeable, plain or clipboard file, the header
// object, the whole-metafile object and the record loop with its drawing
// state.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

#include "WmfImport.h"

#include <platform/gdi/Gdi.h>
#include <platform/gdi/Metafile.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>

namespace {

using namespace wmf;

// Imports a Windows metafile and delivers it to the host, either as one metafile object or, with
// the break-apart option, as the objects its records draw. The descriptor at the end names the
// steps the host calls, and all of them share one WmfImportContext. Import opens the input;
// ImportPass finds the metafile, delivers the header object, works out where the records end, and
// then runs WholeMetafilePass or RecordLoop. Results travel upwards as numbers: 1 means carry on,
// and anything else ends the import without an end marker.
const plat::StringEntry kStrings[] = {
    {HVI_STR_MAKER, "Halvorn"},
    {HVI_STR_DESCRIPTION, "Windows Metafile"},
    {HVI_STR_SHORT_NAME, "WMFIMPORT"},
    {HVI_STR_EXTENSION, "CLP"},
    {HVI_STR_SECTION, "Options,WMFIMPORT"},
    {HVI_STR_VERSION, kVersion},
    {kKeyBreakApart, "BreakApart"},
    {kNoClipboardMetafile, "剪贴板没有图元文件格式的图片！"},
};

// These ids join the control table to the dialog procedure, which uses them to set the box and to
// tell the buttons apart.
constexpr int kBreakApartBox = 100;
constexpr int kDefaultsButton = 200;

const plat::DialogControl kOptionsControls[] = {
    {"BUTTON", "拆解图元文件(&B)", kBreakApartBox, plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX, 10, 10, 150, 10},
    {"BUTTON", "默认(&D)", kDefaultsButton, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 10, 30, 50, 14},
    {"BUTTON", "确认", plat::IDOK, plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 65, 30, 50, 14},
    {"BUTTON", "取消", plat::IDCANCEL, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 120, 30, 50, 14},
};
const plat::DialogResource kOptionsDialog = {plat::kDialogResourceSignature,
                                             plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU |
                                                 plat::DS_MODALFRAME | plat::DS_SETFONT,
                                             0,
                                             0,
                                             180,
                                             52,
                                             "Windows 图元文件选项",
                                             "MS Shell Dlg",
                                             9,
                                             kOptionsControls,
                                             std::size(kOptionsControls)};
const plat::ResourceEntry kResources[] = {plat::DialogResourceEntry("WMFOPTIONSDLG", kOptionsDialog)};

// Null until WM_INITDIALOG has stored the pointer. A dialog receives messages before that one, so
// callers check the result.
WmfImportContext* DialogContext(plat::HWND dialog) {
    return reinterpret_cast<WmfImportContext*>(plat::GetWindowLongPtr(dialog, plat::DWLP_USER));
}

// Edits a working copy of the options: clicks change workingOptions, and only OK copies it to
// options, so Cancel needs no undoing. Returns 1 for a command it handled and 0 to leave the
// message to the dialog's default handling.
intptr_t OptionsDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (message) {
    case plat::WM_INITDIALOG: {
        auto* c = reinterpret_cast<WmfImportContext*>(lParam);
        // Must be stored here, since later messages do not carry the context in lParam.
        plat::SetWindowLongPtr(dialog, plat::DWLP_USER, lParam);
        c->workingOptions = c->options;
        plat::CheckDlgButton(dialog, kBreakApartBox, (c->workingOptions & kBreakApart) ? 1 : 0);
        return HviInitOptionsDialog(dialog, c);
    }
    case plat::WM_COMMAND: {
        WmfImportContext* c = DialogContext(dialog);
        if (c == nullptr)
            return 0;
        // The low word is the control's id; the high word holds the notification code and is
        // masked off.
        switch (int(wParam & 0xFFFF)) {
        case plat::IDOK:
            c->options = c->workingOptions;
            plat::EndDialog(dialog, 1);
            return 1;
        case plat::IDCANCEL:
            plat::EndDialog(dialog, 0);
            return 1;
        case kBreakApartBox:
            // The box is an automatic one and changes its own tick when clicked. The flag is
            // toggled alongside, and the call after the switch sets the tick from the flag, so the
            // two cannot drift apart.
            c->workingOptions ^= kBreakApart;
            break;
        case kDefaultsButton:
            // Assigned and not or-ed in, so that every option returns to its default at once.
            c->workingOptions = kBreakApart;
            break;
        default:
            return 0;
        }
        plat::CheckDlgButton(dialog, kBreakApartBox, (c->workingOptions & kBreakApart) ? 1 : 0);
        return 1;
    }
    case plat::WM_SYSCOMMAND:
        if (WmfImportContext* c = DialogContext(dialog))
            return HviOptionsSysCommand(dialog, c, wParam, kOptionsHelpId) ? 1 : 0;
        return 0;
    default:
        return 0;
    }
}

// The dialog procedure sees only the context, so the options go in and come out through
// c->options. After Cancel the value written back is the one that came in. Any answer but 1 counts
// as cancelled, a dialog that could not be opened included.
bool RunOptionsDialog(HviImportContext* context, uint32_t* options) {
    auto* c = static_cast<WmfImportContext*>(context);
    c->options = *options;
    const intptr_t answer = plat::DialogBoxParam(HviModule(), "WMFOPTIONSDLG", c->instance->ownerWindow,
                                                 OptionsDialogProc, plat::LPARAM(c));
    *options = c->options;
    return answer == 1;
}

// Puts the bytes together one by one, low byte first, so the result depends neither on the
// pointer's alignment nor on the machine's byte order: 34 12 gives 0x1234.
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
int16_t I16(const uint8_t* p) {
    return int16_t(U16(p));
}
// The upper half is widened to unsigned before the shift; as a plain int, a value of 0x8000 or
// more would be shifted into the sign bit.
uint32_t U32(const uint8_t* p) {
    return uint32_t(U16(p)) | uint32_t(U16(p + 2)) << 16;
}

// A short read counts as a failure, so callers never go on with a partly filled buffer.
bool ReadExactly(WmfImportContext* c, void* out, uint32_t count) {
    return HviRawRead(c, out, count) == int32_t(count);
}

// A COLORREF holds red in its lowest byte: 0x000000FF becomes 255, 0, 0. The top byte is not
// colour and is dropped.
void SetColour(uint8_t out[4], uint32_t colorref) {
    out[0] = uint8_t(colorref);
    out[1] = uint8_t(colorref >> 8);
    out[2] = uint8_t(colorref >> 16);
    out[3] = 0;
}

// Finds the metafile header in the input and leaves the input there.
// Reports what went wrong (with quiet, the format test's reading, nothing).
bool LocateMetafile(WmfImportContext* c, bool quiet) {
    // Always returns false, so that a failure can be reported and returned in one statement.
    auto fail = [&](uint16_t id) {
        if (!quiet)
            Fail(c, id);
        return false;
    };
    // Without a placeable header the bounds are the whole 16-bit range, in the order left, top,
    // right, bottom, with top the larger y.
    c->bounds[0] = -32768, c->bounds[1] = 32767, c->bounds[2] = 32767, c->bounds[3] = -32768;
    // The length of a placeable header. When the key matches, this read has already left the input
    // at the metafile header that follows. Even the smallest plain metafile, 18 bytes of header
    // and a 6-byte end record, is long enough for it.
    uint8_t head[22];
    if (!ReadExactly(c, head, sizeof head))
        return fail(HVI_MSG_READ_ERROR);
    if (U32(head) == plat::PLACEABLE_KEY) {
        // An inch of zero or less leaves the scale unset, and DeliverHeader then announces no
        // units.
        c->unitsPerInch = I16(head + 14);
        if (c->unitsPerInch > 0)
            c->scaleX = c->scaleY = 1.0 / c->unitsPerInch;
        const double left = I16(head + 6), top = I16(head + 8), right = I16(head + 10),
                     bottom = I16(head + 12);
        // The corners may come in either order, so they are sorted. A top-down box with top 0 and
        // bottom 300 gets bounds[1] = 300 and bounds[3] = 0.
        c->bounds[0] = std::min(left, right);
        c->bounds[2] = std::max(left, right);
        c->bounds[1] = std::max(top, bottom);
        c->bounds[3] = std::min(top, bottom);
        return true;
    }
    if (!HviRawSeek(c, 0))
        return fail(HVI_MSG_READ_ERROR);
    uint8_t file[4];
    if (!ReadExactly(c, file, 4))
        return fail(HVI_MSG_READ_ERROR);
    if (U16(file) == 0xC350) {
        const uint16_t formats = U16(file + 2);
        for (uint16_t i = 0; i < formats; ++i) {
            // A directory entry: format (2 bytes), length (4), offset (4) and a name of 79. The
            // offset therefore starts at byte 6.
            uint8_t entry[89];
            if (!ReadExactly(c, entry, sizeof entry))
                return fail(HVI_MSG_READ_ERROR);
            // Format 3 is CF_METAFILEPICT; entries for other formats are passed over.
            if (U16(entry) != 3)
                continue;
            // The 16-bit METAFILEPICT stands in front of the metafile. Reading its 8 bytes moves
            // the input on to the metafile header; the values are not used.
            uint8_t picture[8];
            if (!HviRawSeek(c, U32(entry + 6)) || !ReadExactly(c, picture, sizeof picture))
                return fail(HVI_MSG_READ_ERROR);
            return true;
        }
        if (!quiet)
            Fail(c, kNoClipboardMetafile);
        return false;
    }
    if (!HviRawSeek(c, 0))
        return fail(HVI_MSG_READ_ERROR);
    return true;
}

// The 18-byte metafile header at the input's position.
bool ReadMetafileHeader(WmfImportContext* c, uint8_t header[18]) {
    // The second word is the header's own length in words, and 9 words are the 18 bytes read here.
    // On success the input stands at the first record.
    return ReadExactly(c, header, 18) && U16(header + 2) == 9;
}

// Runs the same search as the import, but quietly, because a file of another kind is no error
// here. Once opened, the input is closed whatever the answer, and Import opens it anew.
bool FormatTest(WmfImportContext* c) {
    if (!HviRawOpen(c, 0))
        return false;
    uint8_t header[18];
    const bool ours = LocateMetafile(c, true) && ReadMetafileHeader(c, header);
    HviRawClose(c);
    return ours;
}

int32_t DeliverHeader(WmfImportContext* c) {
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Header);
    o.moduleId = kModuleId;
    o.context = c;
    o.inputSize = c->inputSize;
    // The flag tells the host that the scale is given; without a positive scale both flag and
    // value stay zero.
    if (c->scaleX > 0) {
        o.headerFlags |= HVIHDR_UNITS_X;
        o.unitsX = c->scaleX;
    }
    if (c->scaleY > 0) {
        o.headerFlags |= HVIHDR_UNITS_Y;
        o.unitsY = c->scaleY;
    }
    o.projection.Type = Geoxform::ProjType(999);
    o.datum = Geoxform::DATUM_TYPE_NONE;
    if (!HviReadReference(c, &o))
        return HviResult::Cancelled;
    const int32_t result = HviDeliverObject(c, &o);
    // Frees the reference data only after delivery, and also when the host refused the object.
    HviFreeHeaderGeoref(&o.georef);
    return result;
}

// The metafile's end when its header's size runs past the input (some
// writers count a placeable header into it): the graphics layer's rule, over
// the bytes from the header to the input's end; 0 when no whole metafile
// lies there.
uint32_t EndOfRecords(WmfImportContext* c, uint32_t from, uint32_t inputEnd) {
    // Also keeps the subtraction below from wrapping round to a huge size.
    if (inputEnd <= from)
        return 0;
    Bytes bytes;
    try {
        bytes.resize(inputEnd - from);
    } catch (const std::bad_alloc&) {
        // Running out of memory is treated like finding no end, so the caller keeps the header's
        // claim and its later checks decide.
        return 0;
    }
    // Moves the input away from the records; ImportPass seeks back afterwards.
    if (!HviRawSeek(c, from) || !ReadExactly(c, bytes.data(), uint32_t(bytes.size())))
        return 0;
    const size_t length = plat::WinMetafileLength(bytes.data(), bytes.size());
    // The length counts from the metafile header, so the offset is added back: a header at 22 and
    // a length of 2680 give an end at 2702.
    return length == 0 ? 0 : from + uint32_t(length);
}

int32_t WholeMetafilePass(WmfImportContext* c) {
    const uint32_t length = c->endOffset - c->headerOffset;
    // Checked before the buffer is sized, so that a false size in the header cannot ask for more
    // memory than the input is long.
    if (c->endOffset > c->inputBytes)
        return Fail(c, HVI_MSG_READ_ERROR);
    Bytes bytes;
    bytes.resize(length);
    if (!HviRawSeek(c, c->headerOffset) || HviRawReadHuge(c, bytes.data(), length) != int32_t(length))
        return Fail(c, HVI_MSG_READ_ERROR);
    // A size corrected by EndOfRecords goes into the copy too, so that the
    // handle is made from a consistent metafile.
    const uint32_t words = length / 2;
    // The size field, four bytes low byte first, counts words: 2680 bytes are 1340 words, 0x053C,
    // stored as 3C 05 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[size_t(6 + i)] = uint8_t(words >> (8 * i));
    plat::HMETAFILE handle = plat::SetMetaFileBitsEx(length, bytes.data());
    if (handle == nullptr)
        return Fail(c, HVI_MSG_GLOBAL_MEMORY);
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Metafile);
    std::copy(c->bounds, c->bounds + 4, o.metafileBounds);
    o.metafileHandle = handle;
    o.metafileType = 1;
    const int32_t result = HviDeliverObject(c, &o);
    // The handle belongs to this function and goes away whatever the host answered, so the host
    // must take what it needs during delivery.
    plat::DeleteMetaFile(handle);
    return result;
}

// Turns the record's argument into a number of newer states to discard before one is taken. With
// three states saved, -1 discards 0 and takes the third, -3 discards 2 and takes the first, and 0
// likewise discards 3 - 0 - 1 = 2 and takes the first. An index too high gives a count that the
// check below is sure to refuse.
void RestoreDC(WmfImportContext* c, int16_t n, int32_t& result) {
    size_t discard = 0;
    if (n < -1)
        discard = size_t(-int32_t(n)) - 1; // relative: that many states back
    else if (n >= 0)
        discard = c->saved.size() > size_t(n) ? c->saved.size() - size_t(n) - 1 : c->saved.size() + 1;
    // One state must be left to take after discarding. If not, the current state stays untouched;
    // the report is only a warning, but the result is the message id and ends the record loop.
    if (discard + 1 > c->saved.size()) {
        result = Fail(c, HVI_MSG_INTERNAL, HVI_REPORT_WARNING);
        return;
    }
    c->saved.resize(c->saved.size() - discard);
    c->state = std::move(c->saved.back());
    c->saved.pop_back();
}

// Plays the records that change only drawing state. handled tells RecordLoop whether the function
// was known here; a known record that is too short is handled as well, and its failure ends the
// import. Pairs of coordinates are stored y first, which is why x is read at offset 2.
int32_t StateRecord(WmfImportContext* c, uint16_t function, bool& handled) {
    const Bytes& p = c->record;
    handled = true;
    auto need = [&](size_t n) { return p.size() >= n; };
    DcState& s = c->state;
    int32_t result = 1;
    switch (function) {
    case plat::wmr::kSaveDc:
        // Saves a copy, so later changes to the state do not reach it.
        c->saved.push_back(s);
        return 1;
    case plat::wmr::kRestoreDc:
        if (!need(2))
            return Fail(c, HVI_MSG_BAD_FORMAT);
        RestoreDC(c, I16(p.data()), result);
        return result;
    case plat::wmr::kSetBkMode:
    case plat::wmr::kSetMapMode:
    case plat::wmr::kSetRop2:
    case plat::wmr::kSetPolyFillMode:
    case plat::wmr::kSetStretchBltMode:
    case plat::wmr::kSetTextAlign: {
        if (!need(2))
            return Fail(c, HVI_MSG_BAD_FORMAT);
        const int16_t v = I16(p.data());
        // The last branch has no test of its own and takes whatever is left. A case label added
        // above needs its own line here, or its value would land in textAlign.
        int16_t* field = function == plat::wmr::kSetBkMode           ? &s.backMode
                         : function == plat::wmr::kSetMapMode        ? &s.mapMode
                         : function == plat::wmr::kSetRop2           ? &s.drawMode
                         : function == plat::wmr::kSetPolyFillMode   ? &s.fillMode
                         : function == plat::wmr::kSetStretchBltMode ? &s.stretchMode
                                                                     : &s.textAlign;
        *field = v;
        return 1;
    }
    case plat::wmr::kSetBkColor:
    case plat::wmr::kSetTextColor:
        if (!need(4))
            return Fail(c, HVI_MSG_BAD_FORMAT);
        SetColour(function == plat::wmr::kSetBkColor ? s.backColour : s.textColour, U32(p.data()));
        return 1;
    case plat::wmr::kSetWindowOrg:
        if (!need(4))
            return Fail(c, HVI_MSG_BAD_FORMAT);
        s.windowOrg[0] = I16(p.data() + 2);
        s.windowOrg[1] = I16(p.data());
        // Setting the origin also moves the current position there, so a line-to that follows
        // without a move-to starts at the window's origin.
        c->position[0] = s.windowOrg[0];
        c->position[1] = s.windowOrg[1];
        return 1;
    case plat::wmr::kSetWindowExt:
        if (!need(4))
            return Fail(c, HVI_MSG_BAD_FORMAT);
        s.windowExt[0] = I16(p.data() + 2);
        s.windowExt[1] = I16(p.data());
        // The two axes follow opposite rules, because output y runs upwards: x turns over for a
        // negative extent, y for one of zero or more.
        c->flipX = s.windowExt[0] < 0;
        c->flipY = s.windowExt[1] >= 0;
        return 1;
    case plat::wmr::kMoveTo:
        if (!need(4))
            return Fail(c, HVI_MSG_BAD_FORMAT);
        c->position[0] = I16(p.data() + 2);
        c->position[1] = I16(p.data());
        return 1;
    default:
        handled = false;
        return 1;
    }
}

// Reads records by the input's position until the end offset, one at a time into c->record, which
// holds the parameters without size and function and is overwritten by the next record.
int32_t RecordLoop(WmfImportContext* c) {
    while (c->inputPosition < c->endOffset) {
        HviPumpMessages(c);
        uint8_t head[6];
        if (!ReadExactly(c, head, sizeof head))
            return Fail(c, HVI_MSG_READ_ERROR);
        const uint32_t words = U32(head);
        const uint16_t function = U16(head + 4);
        // The size counts the record's own head, which is 3 words, so a smaller one is impossible,
        // and the subtraction below cannot go negative.
        if (words > c->largestRecord || words < 3)
            return Fail(c, HVI_MSG_BAD_FORMAT);
        // Worked out in 64 bits because doubling a 32-bit word count can overflow: 0x80000000
        // words would otherwise become 0 bytes.
        const uint64_t bytes = uint64_t(words) * 2 - 6;
        // The header's largest record may lie: no record reads past the
        // input, so the buffer never grows beyond it.
        if (bytes > c->inputBytes - std::min(c->inputPosition, c->inputBytes))
            return Fail(c, HVI_MSG_READ_ERROR);
        c->record.resize(size_t(bytes));
        if (bytes > 0 && !ReadExactly(c, c->record.data(), uint32_t(bytes)))
            return Fail(c, HVI_MSG_READ_ERROR);
        bool handled = false;
        int32_t result = StateRecord(c, function, handled);
        if (!handled) {
            result = ObjectRecord(c, function);
            // -1 means that the function is no object record either; only then is it tried as a
            // drawing record.
            if (result == -1)
                result = DrawingRecord(c, function);
        }
        if (result != 1)
            return result;
        HviReportProgress(c);
    }
    return 1;
}

void StartState(WmfImportContext* c) {
    c->state = DcState{};
    // Set after the reset above, which would otherwise wipe the colours again.
    SetColour(c->state.backColour, plat::GetSysColor(plat::COLOR_BACKGROUND));
    SetColour(c->state.textColour, plat::GetSysColor(plat::COLOR_WINDOWTEXT));
}

int32_t ImportPass(WmfImportContext* c) {
    // LocateMetafile has already reported the precise reason; the result is the read error in
    // every case, even when the message was that the clipboard file holds no metafile.
    if (!LocateMetafile(c, false))
        return HVI_MSG_READ_ERROR;
    int32_t result = DeliverHeader(c);
    if (result != 1)
        return result;
    // Relies on DeliverHeader leaving the input where LocateMetafile put it, for example at 22
    // behind a placeable header.
    c->headerOffset = c->inputPosition;
    uint8_t header[18];
    if (!ReadMetafileHeader(c, header))
        return Fail(c, HVI_MSG_READ_ERROR);
    // The size in words is doubled in 64 bits and capped, so a huge claim cannot wrap round to a
    // small offset. A size that wrongly includes the placeable header shows here: 22 + 2702 = 2724
    // in a file of 2702 bytes.
    c->endOffset =
        uint32_t(std::min<uint64_t>(uint64_t(c->headerOffset) + uint64_t(U32(header + 6)) * 2, 0xFFFFFFFFu));
    if (c->endOffset > c->inputSize) {
        // When no end is found the claimed one stays, and the checks against inputBytes in the two
        // passes deal with it.
        if (const uint32_t end = EndOfRecords(c, c->headerOffset, c->inputSize); end != 0)
            c->endOffset = end;
        // EndOfRecords has moved the input, so it goes back to the first record, 18 bytes after
        // the header's start.
        if (!HviRawSeek(c, c->headerOffset + 18))
            return Fail(c, HVI_MSG_READ_ERROR);
    }
    c->slots = U16(header + 10);
    c->largestRecord = U32(header + 12);
    // Keeps the real length before inputSize is replaced by the metafile's end. Swapping these two
    // lines would make the passes check sizes against the header's own claim.
    c->inputBytes = c->inputSize;
    c->inputSize = c->endOffset;
    if (!(c->options & kBreakApart)) {
        result = WholeMetafilePass(c);
        if (result != 1)
            return result;
        HviReportProgress(c);
        HviPumpMessages(c);
        return HviSendEndMarker(c);
    }
    // Cleared first so that each slot starts empty; resizing alone would keep objects already in
    // the table.
    c->table.clear();
    c->table.resize(c->slots);
    result = RecordLoop(c);
    if (result != 1)
        return result;
    return HviSendEndMarker(c);
}

// Makes what the import needs, the bitmap and the starting state. If the bitmap cannot be
// allocated its pointer is null, which Release can still delete.
int32_t Prepare(WmfImportContext* c) {
    c->bitmap = new (std::nothrow) HVBitmap;
    if (c->bitmap == nullptr)
        return Fail(c, HVI_MSG_INTERNAL);
    StartState(c);
    return HviResult::Ok;
}

int32_t Options(WmfImportContext* c) {
    // Kept in 64 bits so that a negative answer for cancelling stays distinct from every 32-bit
    // option value.
    const int64_t options =
        HviMetafileOptionStep(c, {kKeyBreakApart, kBreakApart, kBreakApart}, RunOptionsDialog);
    if (options < 0)
        return HviResult::OptionsCancelled;
    c->options = uint32_t(options);
    return HviResult::Ok;
}

int32_t Import(WmfImportContext* c) {
    if (!HviRawOpen(c, 0))
        return Fail(c, HVI_MSG_CANNOT_OPEN);
    // ImportPass returns from many places; closing the input here covers all of them.
    const int32_t result = ImportPass(c);
    HviRawClose(c);
    return result;
}

void Release(WmfImportContext* c) {
    delete c->bitmap;
    c->bitmap = nullptr;
}

} // namespace

namespace wmf {

// Returns the id it reports, so a caller can write return Fail(...) and the message becomes the
// import's result.
int32_t Fail(WmfImportContext* c, uint16_t id, uint16_t flags) {
    HVI_REPORT(c, id, flags);
    return id;
}

// Mirrors x within the window when the extent is negative. With origin 0 and extent -200, 0
// becomes -200 and -200 becomes 0, so the window's edges change places. The sum is taken in
// double, since two 16-bit values can exceed that range.
double TransformX(const WmfImportContext* c, double x) {
    return c->flipX ? double(c->state.windowExt[0]) + c->state.windowOrg[0] - x : x;
}

// With origin 100 and extent 300 the window's edges change places: 100 becomes 400 and 400 becomes
// 100. Without a flip y passes unchanged.
double TransformY(const WmfImportContext* c, double y) {
    return c->flipY ? double(c->state.windowExt[1]) + c->state.windowOrg[1] - y : y;
}

} // namespace wmf

// The filter's entry for the host. HviStep adapts the functions above to the host's signature.
// Prepare has to come before import, which relies on its bitmap and starting state, and release
// frees the bitmap at the end. Designated initialisers must keep the order in which the fields are
// declared.
const HviFilterDescriptor kHviFilter = {
    .moduleId = kModuleId,
    .capabilities = 18431,
    .version = kVersion,
    .context = HviContextOf<WmfImportContext>,
    .steps = {.prepare = HviStep<Prepare>,
              .options = HviStep<Options>,
              .test = HviStep<FormatTest>,
              .import = HviStep<Import>,
              .release = HviStep<Release>},
    .resources = {kStrings, std::size(kStrings), kResources, std::size(kResources)},
};
