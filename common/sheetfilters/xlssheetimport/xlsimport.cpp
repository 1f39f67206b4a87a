// The Excel import driver: options, the walk over the workbook's records,
// the choice of one worksheet and its cells as records.
#include "Xls.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <strings.h>

#include <platform/base/Menu.h>
#include <platform/base/Resource.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Menu.h>
#include <platform/ui/Messages.h>

namespace {

// Turns one worksheet of an Excel workbook into a stream of cell, format and sheet records for the
// host's import framework. Run builds a context, and the framework calls the steps in kSteps, of
// which Import opens the input, sends the begin record and walks the records. Walk hands each
// record to HandleRecord, which collects fonts, formats, shared strings and the sheet list first;
// at the end of the globals EnterSheet picks a sheet, seeks to it, and the same loop then delivers
// its cells. The context carries the shared state between records: version, code page, current
// cell, nesting depth and read failures. A handler that returns anything but WSI_RESULT_OK ends
// the walk with that code.
constexpr uint16_t kModuleId = 113;
constexpr const char* kInterUnit = "xlsinter";
// These numbers are also the string ids under which kWsiFilterStrings lists the option names, so
// both places have to change together.
constexpr unsigned kOptSheet = 2000, kOptPick = 2001, kOptCount = 2002, kOptPrompt = 2003, kOptDate = 2004,
                   kOptText = 2005;
constexpr int kSheetList = 100;
constexpr unsigned kAboutCommand = 600;

// ---- text ----

void TextConversionWarning(XlsImportContext* c) {
    // One message a run is enough: a large workbook may hold thousands of strings that do not
    // convert fully, and each is still delivered.
    if (c->textErrorReported)
        return;
    c->textErrorReported = true;
    WsiReportRunMessage(c, kInterUnit, __LINE__, WSI_MSG_TEXT_CONVERSION, -1, WSI_FLAGS_ERROR);
}

// Notes of the import: a formula whose file holds no result for it, and
// how many error values arrived as empty cells.
constexpr unsigned kMsgFormulaWithoutResult = 13920;
constexpr unsigned kMsgErrorCells = 13921;

// Delivers the current cell as empty. Only the first such formula of a run is reported, with its
// position counted from one: row 0, column 2 gives "1,3".
int32_t SendEmptyFormula(XlsImportContext* c) {
    if (!c->formulaWithoutResultReported) {
        c->formulaWithoutResultReported = true;
        const std::string cell =
            std::to_string(c->currentRow + 1) + "," + std::to_string(c->currentColumn + 1);
        WsiReportRunMessageArg(c, kInterUnit, __LINE__, kMsgFormulaWithoutResult, cell.c_str(),
                               WSI_FLAGS_WARNING);
    }
    return WsiSendCell(c, WSI_RECORD_EMPTY, c->currentRow, c->currentColumn, 0, nullptr);
}

// Counts the cell instead of reporting it; Import sends one message with the total after a
// successful walk.
int32_t SendErrorCell(XlsImportContext* c) {
    ++c->errorCells;
    return WsiSendCell(c, WSI_RECORD_EMPTY, c->currentRow, c->currentColumn, 0, nullptr);
}

int32_t SendText(XlsImportContext* c, const std::string& text) {
    return WsiSendCell(c, WSI_RECORD_TEXT, c->currentRow, c->currentColumn, 0, text.c_str());
}

// Sends a number either as text or as a number. XlsNumberToText decides: when it returns true, the
// text it filled in replaces the value. The row and column must already be set in the context, as
// MulRecord does for each of its cells.
int32_t NumberDelivery(XlsImportContext* c, double value) {
    c->currentValue = value;
    std::string text;
    if (XlsNumberToText(c, value, text))
        return SendText(c, text);
    return WsiSendCell(c, WSI_RECORD_NUMBER, c->currentRow, c->currentColumn, value, nullptr);
}

// Unpacks a 4-byte RK number. Bit 1 chooses a 30-bit signed integer over the upper 30 bits of a
// double, and bit 0 asks for division by 100. For example 4939 has both bits set: 4939 >> 2 is
// 1234, and the result is 12.34.
double Rk(uint32_t v) {
    double number;
    if (v & 2) {
        // The cast to a signed type comes before the shift so that the sign is kept: 0xFFFFFFFE
        // gives -1, not a large positive number.
        number = static_cast<double>(static_cast<int32_t>(v) >> 2);
    } else {
        // The two flag bits are cleared, and the rest becomes the high half of the double with a
        // low half of zero; 0x3FF00000 gives 1.0.
        const uint64_t bits = static_cast<uint64_t>(v & 0xFFFFFFFCu) << 32;
        std::memcpy(&number, &bits, sizeof number);
    }
    return (v & 1) ? number * 0.01 : number;
}

double Double(const uint8_t* p) {
    uint64_t bits = 0;
    // The file stores the low byte first. Building the value from byte 7 down makes the result
    // independent of the byte order of the machine.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// ---- cells ----

// The cell's style: its XF (BIFF3 on) or its attribute bytes (BIFF2).
int32_t CellStyle(XlsImportContext* c) {
    // BIFF2 has three attribute bytes at 4 to 6, later versions a two-byte XF index at 4 and 5.
    // This is why cell contents start at 7 in BIFF2 and at 6 otherwise throughout the cell
    // handlers. CellRecord has checked that these bytes exist.
    const uint8_t* b = c->record.data();
    if (c->biffVersion == kBiff2)
        return XlsCellAttributes(c, b + 4);
    return XlsDeliverStyle(c, c->currentRow, c->currentColumn, XlsU16(b + 4));
}

// The 8-bit or BIFF8 string of a LABEL or STRING body at `at`.
bool CellString(XlsImportContext* c, size_t at, bool byteLength, std::string& out) {
    const uint8_t* b = c->record.data();
    // BIFF8 strings bring their own length and width, so byteLength plays no part here. The
    // position is a local copy, and the caller does not learn where the string ended.
    if (c->biffVersion == kBiff8) {
        bool clean = true;
        if (!XlsUnicodeString(c, at, out, clean))
            return false;
        // A string that converts only in part is still used; it costs a warning, not the import.
        if (!clean)
            TextConversionWarning(c);
        return true;
    }
    // The length is checked before it is read, and the text before it is converted, so a length
    // pointing past the record ends in false.
    const size_t head = byteLength ? 1 : 2;
    if (!XlsHolds(c, at + head))
        return false;
    const size_t n = byteLength ? b[at] : XlsU16(b + at);
    if (!XlsHolds(c, at + head + n))
        return false;
    XlsBytesText(c, b + at + head, n, out);
    return true;
}

// The style goes out before the text. If sending it fails, the text is not sent and the failure
// code goes back to Walk.
int32_t LabelRecord(XlsImportContext* c) {
    const bool old = c->biffVersion == kBiff2;
    const int32_t styled = CellStyle(c);
    if (styled != WSI_RESULT_OK)
        return styled;
    std::string text;
    if (!CellString(c, old ? 7 : 6, old, text))
        return XlsFormatError(c, __LINE__);
    return SendText(c, text);
}

// Sends the text result of a formula. The record has no position of its own, so the text goes to
// the row and column that the FORMULA record left in the context.
int32_t StringRecord(XlsImportContext* c) {
    std::string text;
    if (!CellString(c, 0, c->biffVersion == kBiff2, text))
        return XlsFormatError(c, __LINE__);
    return SendText(c, text);
}

int32_t FormulaRecord(XlsImportContext* c) {
    const size_t at = c->biffVersion == kBiff2 ? 7 : 6;
    if (!XlsHolds(c, at + 8))
        return XlsFormatError(c, __LINE__);
    const int32_t styled = CellStyle(c);
    if (styled != WSI_RESULT_OK)
        return styled;
    const uint8_t* r = c->record.data() + at;
    // The result field is eight bytes. When its last two are 0xFFFF it is not a number, and its
    // first byte tells the kind of result; as a double this pattern would be a NaN, so ordinary
    // numbers do not collide with it.
    if (XlsU16(r + 6) != 0xFFFF)
        return NumberDelivery(c, Double(r));
    switch (r[0]) {
    case 0:
        return WSI_RESULT_OK; // the STRING record behind it holds the text
    case 1:
        // A boolean result lies in the third byte and is delivered as the number 0 or 1.
        return NumberDelivery(c, r[2]);
    case 2:
        return SendErrorCell(c);
    default:
        // No result kept (some writers store formulas uncalculated).
        return SendEmptyFormula(c);
    }
}

int32_t BoolErrRecord(XlsImportContext* c) {
    const size_t at = c->biffVersion == kBiff2 ? 7 : 6;
    if (!XlsHolds(c, at + 2))
        return XlsFormatError(c, __LINE__);
    const uint8_t* b = c->record.data();
    // The second byte tells the two uses apart: 0 means that the first byte is a boolean, anything
    // else that it is an error code. Any nonzero boolean byte is sent as 1.
    if (b[at + 1] == 0)
        return WsiSendCell(c, WSI_RECORD_NUMBER, c->currentRow, c->currentColumn, b[at] ? 1 : 0, nullptr);
    return SendErrorCell(c);
}

// Here the empty cell goes out first and its format after it, the reverse of the other cell
// handlers.
int32_t BlankRecord(XlsImportContext* c) {
    int32_t r = WsiSendCell(c, WSI_RECORD_EMPTY, c->currentRow, c->currentColumn, 0, nullptr);
    if (r != WSI_RESULT_OK)
        return r;
    if (c->biffVersion == kBiff2) {
        WsiFormatValues v;
        static constexpr int kCodes[] = {0, 2, 3, 4};
        // The low three bits of the last attribute byte hold the alignment. The table maps 0, 1, 2
        // and 3 to 0, 2, 3 and 4; values from 4 to 7 fall back to 0. Byte 6 exists because
        // CellRecord requires seven bytes in BIFF2.
        const int a = c->record[6] & 7;
        v.alignment = a <= 3 ? kCodes[a] : 0;
        return WsiSendFormat(c, WSI_FORMAT_ALIGNMENT, c->currentRow, c->currentColumn, v, nullptr, nullptr);
    }
    return XlsDeliverStyle(c, c->currentRow, c->currentColumn, XlsU16(c->record.data() + 4));
}

// Delivers a run of neighbouring cells in one row. The body is row, first column, the items, then
// last column. An item is a 2-byte XF index, followed by a 4-byte RK number when rk is set.
int32_t MulRecord(XlsImportContext* c, bool rk) {
    const size_t n = c->record.size();
    const size_t each = rk ? 6 : 2;
    // Row, first and last column take six bytes, and the rest must be whole items. The length test
    // comes first because the last column is read from the end of the body.
    if (n < 6 || (n - 6) % each != 0)
        return XlsFormatError(c, __LINE__);
    const uint8_t* b = c->record.data();
    const int first = XlsU16(b + 2), last = XlsU16(b + n - 2);
    // The column range must agree with the number of items, otherwise the loop would read past
    // them. A MULRK body of 24 bytes holds (24 - 6) / 6 = 3 items, so columns 2 to 4 fit and 2 to
    // 5 are a format error.
    if (last < first || static_cast<size_t>(last - first + 1) != (n - 6) / each)
        return XlsFormatError(c, __LINE__);
    for (int col = first; col <= last; ++col) {
        const uint8_t* item = b + 4 + static_cast<size_t>(col - first) * each;
        // NumberDelivery takes its column from the context, so this has to be set before each
        // item.
        c->currentColumn = col;
        int32_t r = XlsDeliverStyle(c, c->currentRow, col, XlsU16(item));
        if (r == WSI_RESULT_OK)
            r = rk ? NumberDelivery(c, Rk(XlsU32(item + 2)))
                   : WsiSendCell(c, WSI_RECORD_EMPTY, c->currentRow, col, 0, nullptr);
        if (r != WSI_RESULT_OK)
            return r;
    }
    return WSI_RESULT_OK;
}

int32_t LabelSstRecord(XlsImportContext* c) {
    if (!XlsHolds(c, 10))
        return XlsFormatError(c, __LINE__);
    const uint32_t index = XlsU32(c->record.data() + 6);
    // The index refers to the list that SstRecord filled from the globals. It is checked before
    // the style goes out, so a bad index sends nothing for the cell.
    if (index >= c->sharedStrings.size())
        return XlsFormatError(c, __LINE__);
    const int32_t styled = CellStyle(c);
    if (styled != WSI_RESULT_OK)
        return styled;
    return SendText(c, c->sharedStrings[index]);
}

// Cell records by number and the versions that write them: BIFF2 only, or
// BIFF3 on.
enum class CellKind {
    Blank,
    Integer,
    Number,
    Label,
    BoolErr,
    Formula,
    String,
    MulRk,
    MulBlank,
    LabelSst,
    Rk
};
// One record number and its meaning. The biff2 flag tells which versions may use the number, not
// which layout applies; the handlers take the layout from the context's version.
struct CellRecordKind {
    uint16_t number;
    CellKind kind;
    bool biff2;
};
constexpr CellRecordKind kCells[] = {
    {1, CellKind::Blank, true},       {2, CellKind::Integer, true},     {3, CellKind::Number, true},
    {4, CellKind::Label, true},       {5, CellKind::BoolErr, true},     {6, CellKind::Formula, true},
    {7, CellKind::String, true},      {513, CellKind::Blank, false},    {515, CellKind::Number, false},
    {516, CellKind::Label, false},    {517, CellKind::BoolErr, false},  {518, CellKind::Formula, false},
    {1030, CellKind::Formula, false}, {519, CellKind::String, false},   {189, CellKind::MulRk, false},
    {190, CellKind::MulBlank, false}, {253, CellKind::LabelSst, false}, {638, CellKind::Rk, false},
};

// A null result is normal: it tells HandleRecord that the record is not a cell and goes to its own
// switch.
const CellRecordKind* FindCell(uint16_t number) {
    for (const CellRecordKind& k : kCells)
        if (k.number == number)
            return &k;
    return nullptr;
}

// Checks that the record number fits the file's version, sets the current cell and passes the
// record to its handler. The handlers rely on both, and on the row, column and style bytes being
// present.
int32_t CellRecord(XlsImportContext* c, const CellRecordKind& k) {
    const bool biff2 = c->biffVersion == kBiff2;
    // Records 6 and 7 are also the BIFF5/BIFF8 FORMULA and STRING.
    const bool known = k.biff2 ? (biff2 || ((k.number == 6 || k.number == 7) && c->biffVersion >= kBiff5))
                               : (!biff2 && c->biffVersion != 0);
    if (!known)
        return XlsFormatError(c, __LINE__);
    const bool stringRecord = k.kind == CellKind::String;
    // STRING is left out because its body starts with the text. Reading a position from it would
    // move the formula's result to a wrong cell.
    if (!stringRecord) {
        if (!XlsHolds(c, biff2 ? 7 : 6))
            return XlsFormatError(c, __LINE__);
        c->currentRow = XlsU16(c->record.data());
        c->currentColumn = XlsU16(c->record.data() + 2);
    }
    const uint8_t* b = c->record.data();
    int32_t r;
    switch (k.kind) {
    case CellKind::Blank:
        return BlankRecord(c);
    case CellKind::Integer:
        if (!XlsHolds(c, 9))
            return XlsFormatError(c, __LINE__);
        // Record 2 is accepted in BIFF2 only, so the attribute bytes are read directly and the
        // value is the unsigned two bytes behind them.
        r = XlsCellAttributes(c, b + 4);
        return r == WSI_RESULT_OK ? NumberDelivery(c, XlsU16(b + 7)) : r;
    case CellKind::Number: {
        const size_t at = biff2 ? 7 : 6;
        if (!XlsHolds(c, at + 8))
            return XlsFormatError(c, __LINE__);
        r = CellStyle(c);
        return r == WSI_RESULT_OK ? NumberDelivery(c, Double(b + at)) : r;
    }
    case CellKind::Label:
        return LabelRecord(c);
    case CellKind::BoolErr:
        return BoolErrRecord(c);
    case CellKind::Formula:
        return FormulaRecord(c);
    case CellKind::String:
        return StringRecord(c);
    case CellKind::MulRk:
        return MulRecord(c, true);
    case CellKind::MulBlank:
        return MulRecord(c, false);
    case CellKind::LabelSst:
        return LabelSstRecord(c);
    case CellKind::Rk:
        if (!XlsHolds(c, 10))
            return XlsFormatError(c, __LINE__);
        r = CellStyle(c);
        return r == WSI_RESULT_OK ? NumberDelivery(c, Rk(XlsU32(b + 6))) : r;
    }
    return WSI_RESULT_OK;
}

// ---- workbook globals ----

int32_t SstRecord(XlsImportContext* c) {
    if (!XlsHolds(c, 8))
        return XlsFormatError(c, __LINE__);
    const uint32_t count = XlsU32(c->record.data() + 4);
    size_t at = 8;
    // The count comes from the file and is not used to reserve memory. Each string needs at least
    // three bytes, so a count that is too high ends in a format error once the record is used up.
    for (uint32_t i = 0; i < count; ++i) {
        std::string text;
        bool clean = true;
        if (!XlsUnicodeString(c, at, text, clean))
            return XlsFormatError(c, __LINE__);
        if (!clean)
            TextConversionWarning(c);
        c->sharedStrings.push_back(std::move(text));
    }
    return WSI_RESULT_OK;
}

// This list is separate from kCells. A sheet whose records are all outside it counts as empty in
// the sheet choice.
bool IsSheetCell(uint16_t number) {
    static constexpr uint16_t kNumbers[] = {189, 190, 215, 253, 513, 515, 516, 517, 518, 519, 638, 1030};
    for (uint16_t n : kNumbers)
        if (n == number)
            return true;
    return false;
}

// Whether the sheet at the offset holds a cell before its EOF. The position
// and the record in hand are restored. Each offset is looked at once, and
// all looks together read at most twice the stream (and a megabyte): a
// file whose sheet list points into one long run of records again and
// again must not make the look quadratic. A sheet not looked at for want of
// budget counts as not empty.
bool SheetIsEmpty(XlsImportContext* c, int32_t offset, bool& seekFailed) {
    seekFailed = false;
    const auto seen = c->sheetEmptiness.find(offset);
    if (seen != c->sheetEmptiness.end())
        return seen->second;
    // For an input of 1,000,000 bytes the budget is 2,000,000 + 1,048,576 = 3,048,576 bytes,
    // shared by all sheets of the run.
    const int64_t budget = 2 * int64_t(c->inputSize) + (int64_t(1) << 20);
    if (c->emptinessBytesRead >= budget)
        return false;
    const int32_t back = XlsTell(c);
    // Reading ahead replaces the record, so a copy is needed to let the caller continue with the
    // BOUNDSHEET record it was handling.
    std::vector<uint8_t> saved = c->record;
    const uint16_t savedNumber = c->recordNumber;
    const int32_t savedStart = c->recordStart;
    bool empty = true;
    if (XlsSeek(c, offset)) {
        while (XlsReadRecord(c)) {
            // The four bytes of the record header are counted too, so that a long run of records
            // with empty bodies also uses up the budget.
            c->emptinessBytesRead += int64_t(c->record.size()) + 4;
            if (c->recordNumber == 10)
                break;
            // A budget that runs out in the middle of a sheet gives the same answer as a found
            // cell: not empty.
            if (IsSheetCell(c->recordNumber) || c->emptinessBytesRead >= budget) {
                empty = false;
                break;
            }
        }
    }
    // A read failure during the look must not remain, or Walk would later take it for a failure of
    // its own reading.
    c->readFailure = 0;
    // Only the way back counts as a failure. An offset that cannot be reached leaves the sheet
    // marked empty and the walk goes on.
    seekFailed = !XlsSeek(c, back);
    c->record = std::move(saved);
    c->recordNumber = savedNumber;
    c->recordStart = savedStart;
    return empty;
}

// Adds one worksheet to the sheet list, in file order, with its name, stream offset and whether it
// is empty. The emptiness is found out here because ChooseSheet needs it for the whole list at the
// end of the globals.
int32_t BoundSheetRecord(XlsImportContext* c) {
    if (c->biffVersion != kBiff5 && c->biffVersion != kBiff8)
        return WSI_RESULT_OK;
    if (!XlsHolds(c, 8))
        return XlsFormatError(c, __LINE__);
    const uint8_t* b = c->record.data();
    XlsSheet sheet;
    // The stored offset counts from the start of the globals. The sum is made in 64 bits so that a
    // large value is caught by the range check below instead of wrapping.
    const int64_t offset = int64_t(XlsU32(b)) + c->globalsOffset;
    sheet.typeWord = XlsU16(b + 4);
    // The high byte is the sheet type, with 0 for a worksheet. A hidden worksheet with 0x0001
    // stays in the list, while a chart with 0x0200 is passed over.
    if (sheet.typeWord >= 256)
        return WSI_RESULT_OK;
    if (offset > INT32_MAX)
        return XlsFormatError(c, __LINE__);
    sheet.offset = static_cast<int32_t>(offset);
    if (c->biffVersion == kBiff5) {
        if (!XlsHolds(c, 7u + b[6]))
            return XlsFormatError(c, __LINE__);
        XlsBytesText(c, b + 7, b[6], sheet.name);
    } else {
        size_t at = 6;
        bool clean = true;
        // Sheet names have a one-byte length, unlike the BIFF8 strings of cells, hence the last
        // argument.
        if (!XlsUnicodeString(c, at, sheet.name, clean, true))
            return XlsFormatError(c, __LINE__);
        if (!clean)
            TextConversionWarning(c);
    }
    // The limit matches the 80-byte buffer into which ReadOptions takes the requested name, its
    // terminator included.
    plat::Utf8Truncate(sheet.name, 79);
    bool seekFailed = false;
    // This call replaces the record's buffer, so the pointer b must not be used after it. The
    // offset and name have been copied out by then.
    sheet.empty = SheetIsEmpty(c, sheet.offset, seekFailed);
    if (seekFailed) {
        WsiReportRunMessage(c, kInterUnit, __LINE__, WSI_MSG_READ, -1, WSI_FLAGS_ERROR);
        return WSI_MSG_READ;
    }
    // Later entries with the same offset get this answer without another read. An answer given for
    // want of budget is kept as well.
    c->sheetEmptiness.emplace(sheet.offset, sheet.empty);
    c->sheets.push_back(std::move(sheet));
    return WSI_RESULT_OK;
}

// ---- the sheet dialog ----

XlsImportContext* g_dialogContext = nullptr; // the run the open sheet dialog belongs to

// Copies the selected list entry into the context. Without a selection the earlier choice stays,
// which is the first sheet if nothing else was picked.
void CopySelectedName(plat::HWND dialog, XlsImportContext* c) {
    const auto index = plat::SendDlgItemMessage(dialog, kSheetList, plat::LB_GETCURSEL, 0, 0);
    if (index < 0)
        return;
    // LB_GETTEXT is given no buffer size. BoundSheetRecord cuts names to 79 before they reach the
    // list; raising that limit means checking this size too.
    char name[256] = {};
    plat::SendDlgItemMessage(dialog, kSheetList, plat::LB_GETTEXT, static_cast<plat::WPARAM>(index),
                             reinterpret_cast<plat::LPARAM>(name));
    c->chosenName = name;
}

// Runs the sheet dialog and leaves its answer in chosenName. It ends with 1 for a choice and 0 for
// a cancel, which AskForSheet turns into result codes.
intptr_t SheetDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    XlsImportContext* c = g_dialogContext;
    switch (message) {
    case plat::WM_INITDIALOG: {
        c = reinterpret_cast<XlsImportContext*>(lParam);
        char about[64];
        if (!WsiLoadString(WSI_STR_ABOUT, about, sizeof about))
            std::strcpy(about, "&About...");
        if (plat::HMENU menu = plat::GetSystemMenu(dialog, 0)) {
            plat::AppendMenu(menu, plat::MF_SEPARATOR, 0, nullptr);
            plat::AppendMenu(menu, plat::MF_STRING, kAboutCommand, about);
        }
        WsiCentreInParent(dialog);
        for (const XlsSheet& s : c->sheets)
            plat::SendDlgItemMessage(dialog, kSheetList, plat::LB_ADDSTRING, 0,
                                     reinterpret_cast<plat::LPARAM>(s.name.c_str()));
        plat::SendDlgItemMessage(dialog, kSheetList, plat::LB_SETCURSEL, 0, 0);
        // The name is set along with the first selection because setting a selection by message
        // sends no LBN_SELCHANGE.
        c->chosenName = c->sheets.empty() ? std::string() : c->sheets.front().name;
        // When the host's callback returns false, the procedure returns 0, which by the Win32
        // convention leaves the input focus where the callback put it.
        if (c->callbacks && c->callbacks->DialogCreated && !c->callbacks->DialogCreated(dialog, c))
            return 0;
        return 1;
    }
    case plat::WM_COMMAND: {
        const int id = static_cast<int>(wParam & 0xFFFF);
        const int code = static_cast<int>((wParam >> 16) & 0xFFFF);
        if (id == kSheetList && (code == plat::LBN_SELCHANGE || code == plat::LBN_DBLCLK)) {
            CopySelectedName(dialog, c);
            // A double click selects and confirms in one step, so the name is copied before the
            // dialog ends.
            if (code == plat::LBN_DBLCLK)
                plat::EndDialog(dialog, 1);
            return 1;
        }
        if (id == plat::IDOK || id == plat::IDCANCEL) {
            if (id == plat::IDOK)
                CopySelectedName(dialog, c);
            plat::EndDialog(dialog, id == plat::IDOK ? 1 : 0);
            return 1;
        }
        return 0;
    }
    case plat::WM_CLOSE:
        // Closing the window counts as a choice: the import goes on with the name selected last.
        plat::EndDialog(dialog, 1);
        return 1;
    case plat::WM_SYSCOMMAND:
        if (wParam == kAboutCommand) {
            WsiShowAbout(c, dialog);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

const plat::DialogControl kSheetControls[] = {
    {"STATIC", "选择一个工作表:", -1, plat::SS_LEFT, 7, 7, 150, 8},
    {"LISTBOX", "", kSheetList, plat::WS_TABSTOP | plat::WS_BORDER | plat::WS_VSCROLL | plat::LBS_NOTIFY, 7,
     18, 150, 80},
    {"BUTTON", "确定", plat::IDOK, plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 164, 18, 50, 14},
    {"BUTTON", "取消", plat::IDCANCEL, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 164, 36, 50, 14},
};
const plat::DialogResource kSheetDialog = {plat::kDialogResourceSignature,
                                           plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU |
                                               plat::DS_MODALFRAME | plat::DS_SETFONT,
                                           0,
                                           0,
                                           221,
                                           105,
                                           "找到的工作表",
                                           "宋体",
                                           9,
                                           kSheetControls,
                                           sizeof kSheetControls / sizeof kSheetControls[0]};
// The name here must be the one AskForSheet passes to DialogBoxParam; Startup registers the table
// before any import can ask for it.
const plat::ResourceEntry kXlsDialogs[] = {plat::DialogResourceEntry("XLSINFODLG", kSheetDialog)};

int32_t AskForSheet(XlsImportContext* c) {
    // The previous pointer is put back afterwards, so that a sheet dialog opened while another one
    // is up leaves the outer one its own context.
    XlsImportContext* previous = g_dialogContext;
    g_dialogContext = c;
    const intptr_t answer =
        plat::DialogBoxParam(static_cast<plat::HINSTANCE>(WsiModule()), "XLSINFODLG", c->ownerWindow,
                             SheetDialogProc, reinterpret_cast<plat::LPARAM>(c));
    g_dialogContext = previous;
    if (answer == 0)
        return WSI_RESULT_DIALOG_CANCELLED;
    if (answer < 0) {
        WsiReportRunMessage(c, kInterUnit, __LINE__, WSI_MSG_INTERNAL, -1, WSI_FLAGS_ERROR);
        return WSI_MSG_INTERNAL;
    }
    return WSI_RESULT_OK;
}

// ---- sheet choice ----

const XlsSheet* ChooseSheet(XlsImportContext* c, int32_t& result) {
    result = WSI_RESULT_OK;
    const XlsSheet* firstFull = nullptr;
    int full = 0;
    for (const XlsSheet& s : c->sheets)
        if (!s.empty && full++ == 0)
            firstFull = &s;
    // The flag is also set when no sheet has cells. SendTitle passes it to the host, so it must be
    // set before the title goes out.
    c->severalSheets = full != 1;
    if (!c->sheetName.empty()) {
        // A requested name is compared without regard to ASCII case and may name an empty sheet.
        // If it is not found and prompting is on, the dialog opens instead of an error.
        for (const XlsSheet& s : c->sheets)
            if (strcasecmp(s.name.c_str(), c->sheetName.c_str()) == 0)
                return &s;
        if (!c->promptForSheet) {
            WsiReportRunMessageArg(c, kInterUnit, __LINE__, WSI_MSG_SHEET_NOT_FOUND, c->sheetName.c_str(),
                                   WSI_FLAGS_ERROR);
            result = WSI_MSG_SHEET_NOT_FOUND;
            return nullptr;
        }
    } else if ((full == 1 || !c->promptForSheet) && firstFull) {
        return firstFull;
    }
    result = AskForSheet(c);
    if (result != WSI_RESULT_OK)
        return nullptr;
    // The dialog returns a name, not an index; of two sheets with equal names the first is taken.
    for (const XlsSheet& s : c->sheets)
        if (s.name == c->chosenName)
            return &s;
    result = XlsFormatError(c, __LINE__);
    return nullptr;
}

int32_t SendTitle(XlsImportContext* c) {
    WsiRecord record{};
    record.type = WSI_RECORD_TEXT_ITEM;
    record.textItem.flags =
        static_cast<uint16_t>(WSI_TEXT_TITLE | (c->severalSheets ? WSI_TEXT_SEVERAL_SHEETS : 0));
    plat::CopyTruncated(record.textItem.title, sizeof record.textItem.title, c->sheetName.c_str());
    return WsiSendRecord(c, &record);
}

// At the globals' EOF: choose the sheet and move to it. `done` when the walk
// ends here.
int32_t EnterSheet(XlsImportContext* c, bool& done) {
    if (c->sheets.empty()) {
        WsiReportRunMessage(c, kInterUnit, __LINE__, WSI_MSG_NO_SHEET, -1, WSI_FLAGS_ERROR);
        return WSI_MSG_NO_SHEET;
    }
    // Counting needs no sheet of its own. Without a seek, the next record read is the one behind
    // the end of the globals, and the title goes out with an empty name.
    if (c->countSheetsAndStop) {
        int full = 0;
        for (const XlsSheet& s : c->sheets)
            full += s.empty ? 0 : 1;
        c->severalSheets = full != 1;
        c->sheetName.clear();
    } else {
        int32_t result = WSI_RESULT_OK;
        const XlsSheet* sheet = ChooseSheet(c, result);
        if (!sheet)
            return result;
        c->sheetName = sheet->name;
        if (!XlsSeek(c, sheet->offset))
            return XlsFormatError(c, __LINE__);
    }
    // The sheet's own BOF is consumed here, so Walk starts with the record behind it and does not
    // count it as nested. Anything else in its place ends the walk without cells, and only a read
    // failure is returned as an error.
    if (!XlsReadRecord(c) || !XlsBofTest(c)) {
        done = true;
        return c->readFailure ? c->readFailure : WSI_RESULT_OK;
    }
    int32_t result = SendTitle(c);
    if (result != WSI_RESULT_OK)
        return result;
    // In both modes the title is the whole answer: the chosen name or the flag for several sheets.
    if (c->pickSheetAndStop || c->countSheetsAndStop) {
        done = true;
        return WSI_RESULT_OK;
    }
    // Row and column -1 name no single cell. XF 15 is the default cell format of BIFF5 and BIFF8
    // workbooks.
    XlsDeliverStyle(c, -1, -1, 15);
    return WSI_RESULT_OK;
}

// Keeps the first selected range that is more than the active cell alone; Import sends it at the
// end. With the active cell at row 4, column 2 and a range of rows 4 to 9 in column 2, firstRow is
// 4, rowCount 6, firstColumn 2 and columnCount 1.
int32_t SelectionRecord(XlsImportContext* c) {
    if (c->selectionFound)
        return WSI_RESULT_OK;
    if (!XlsHolds(c, 9))
        return XlsFormatError(c, __LINE__);
    const uint8_t* b = c->record.data();
    const int activeRow = XlsU16(b + 1), activeColumn = XlsU16(b + 3);
    const size_t count = XlsU16(b + 7);
    // The count comes from the file, so the whole list of 6-byte ranges is checked before the loop
    // reads it.
    if (!XlsHolds(c, 9 + 6 * count))
        return XlsFormatError(c, __LINE__);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = b + 9 + 6 * i;
        const int firstRow = XlsU16(r), lastRow = XlsU16(r + 2), firstCol = r[4], lastCol = r[5];
        if (firstRow == activeRow && lastRow == activeRow && firstCol == activeColumn &&
            lastCol == activeColumn)
            continue;
        // The last row is 16383 in versions before BIFF8 and 65535 in BIFF8. Both are passed on as
        // start -1 and 65536 rows, so the host sees one form of whole columns.
        const bool allRows = firstRow == 0 && (lastRow == 16383 || lastRow == 65535);
        const bool allColumns = firstCol == 0 && lastCol == 255;
        c->firstRow = allRows ? -1 : firstRow;
        c->rowCount = allRows ? 65536 : lastRow - firstRow + 1;
        c->firstColumn = allColumns ? -1 : firstCol;
        c->columnCount = allColumns ? 256 : lastCol - firstCol + 1;
        c->activeRow = activeRow;
        c->activeColumn = activeColumn;
        c->selectionFound = true;
        break;
    }
    return WSI_RESULT_OK;
}

// Decides what an EOF record closes. The globals (type 5) lead to the sheet choice, an embedded
// substream lowers the nesting by one, and an EOF at nesting 0 is the end of the sheet and of the
// walk.
int32_t EndOfSubstream(XlsImportContext* c, bool& done) {
    if (c->substreamType == 5) {
        // One sheet a run: a sheet offset that leads back into the globals
        // ends the walk instead of choosing again.
        if (c->sheetEntered) {
            done = true;
            return WSI_RESULT_OK;
        }
        c->sheetEntered = true;
        return EnterSheet(c, done);
    }
    if (c->nesting <= 0) {
        done = true;
        return WSI_RESULT_OK;
    }
    --c->nesting;
    return WSI_RESULT_OK;
}

// Routes one record by its number. Cells are looked up first and everything else goes through the
// switch; unknown numbers are ignored, so records this import has no use for do no harm.
int32_t HandleRecord(XlsImportContext* c, bool& done) {
    const uint16_t number = c->recordNumber;
    // Inside an embedded substream (a chart) only its end counts.
    if (c->nesting > 0 && number != 10 && number != 2057)
        return WSI_RESULT_OK;
    if (const CellRecordKind* cell = FindCell(number))
        return CellRecord(c, *cell);
    const uint8_t* b = c->record.data();
    switch (number) {
    case 8:
    case 37:
    case 520:
    case 549:
        return XlsRowRecord(c);
    case 10:
        return EndOfSubstream(c, done);
    case 29:
        return SelectionRecord(c);
    case 30:
    case 1054:
        return XlsFormatRecord(c);
    case 34:
        if (XlsHolds(c, 2) && XlsU16(b) == 1)
            c->system1904 = true;
        return WSI_RESULT_OK;
    case 36:
    case 85:
    case 125:
    case 153:
        return XlsColumnRecord(c);
    case 47:
        // The records behind this one are encrypted, so the import stops here with a message
        // instead of delivering unreadable cells.
        WsiReportRunMessage(c, kInterUnit, __LINE__, WSI_MSG_ENCRYPTED, -1, WSI_FLAGS_ERROR);
        return WSI_MSG_ENCRYPTED;
    case 49:
    case 561:
        return XlsFontRecord(c);
    case 66:
        // XlsBytesText uses this page for the 8-bit strings that come after it; strings already
        // converted are not touched.
        if (XlsHolds(c, 2))
            c->codePage = XlsU16(b);
        return WSI_RESULT_OK;
    case 67:
    case 224:
    case 579:
    case 1091:
        return XlsXfRecord(c);
    case 68:
        if (XlsHolds(c, 2))
            c->ixfe = XlsU16(b);
        return WSI_RESULT_OK;
    case 133:
        return BoundSheetRecord(c);
    case 146:
        return XlsPaletteRecord(c);
    case 252:
        return SstRecord(c);
    case 2057:
        // EnterSheet has consumed the BOF of the sheet itself, so one met in the sheet opens an
        // embedded substream. Its EOF takes the count down again.
        ++c->nesting;
        return WSI_RESULT_OK;
    case 4098:
        // Everything up to the next EOF is skipped without being handled, and that EOF is then
        // treated as if HandleRecord had received it.
        while (XlsReadRecord(c))
            if (c->recordNumber == 10)
                return EndOfSubstream(c, done);
        done = true;
        return c->readFailure ? c->readFailure : WSI_RESULT_OK;
    default:
        return WSI_RESULT_OK;
    }
}

int32_t Walk(XlsImportContext* c) {
    // The sheet list is built only for BIFF5 and BIFF8. Earlier versions have nothing to pick or
    // count, so these modes end at once with success.
    if ((c->pickSheetAndStop || c->countSheetsAndStop) && c->biffVersion < kBiff5)
        return WSI_RESULT_OK;
    while (XlsReadRecord(c)) {
        bool done = false;
        const int32_t result = HandleRecord(c, done);
        if (result != WSI_RESULT_OK)
            return result;
        if (done)
            return WSI_RESULT_OK;
        WsiUpdateStatus(c);
        WsiPumpMessages(c);
    }
    // The read loop ends in the same way at the end of the stream and on an error; readFailure
    // tells the two apart.
    return c->readFailure ? c->readFailure : WSI_RESULT_OK;
}

// ---- run steps ----

int32_t ReadOptions(XlsImportContext* c) {
    char sheet[80] = {};
    WsiGetOption(c, kOptSheet, sheet, sizeof sheet);
    c->sheetName = sheet;
    int value = 0;
    if (WsiGetOptionInt(c, kOptPick, &value))
        c->pickSheetAndStop = value;
    if (WsiGetOptionInt(c, kOptCount, &value))
        c->countSheetsAndStop = value;
    // The default depends on the name: without one the user is asked, with one a missing sheet is
    // an error. An explicit PromptForSheet option overrides it, so the default has to be set
    // first.
    c->promptForSheet = c->sheetName.empty() ? 1 : 0;
    if (WsiGetOptionInt(c, kOptPrompt, &value))
        c->promptForSheet = value;
    if (WsiGetOptionInt(c, kOptDate, &value))
        c->convertDateFormat = value;
    if (WsiGetOptionInt(c, kOptText, &value))
        c->convertTextFormat = value;
    return WSI_RESULT_OK;
}

int32_t Setup(WsiImportContext* base) {
    auto* c = static_cast<XlsImportContext*>(base);
    c->record.reserve(kMaxRecordBody);
    return ReadOptions(c);
}

// Turns the outcome of opening into a result code and a message. While testing, a file that is not
// Excel is an ordinary answer and is returned without a message, so that other formats can be
// tried.
int32_t OpenFailure(XlsImportContext* c, XlsOpen opened, bool testing) {
    switch (opened) {
    case XlsOpen::Ready:
        return WSI_RESULT_OK;
    case XlsOpen::NotExcel:
        if (testing)
            return WSI_RESULT_OTHER_FORMAT;
        WsiReportRunMessage(c, kInterUnit, __LINE__, WSI_MSG_FORMAT, -1, WSI_FLAGS_ERROR);
        return WSI_MSG_FORMAT;
    case XlsOpen::CannotOpen:
        WsiReportRunMessage(c, kInterUnit, __LINE__, WSI_MSG_CANNOT_OPEN, -1, WSI_FLAGS_ERROR);
        return WSI_MSG_CANNOT_OPEN;
    case XlsOpen::Other:
        break;
    }
    WsiReportRunMessage(c, kInterUnit, __LINE__, WSI_MSG_INTERNAL, -1, WSI_FLAGS_ERROR);
    return WSI_MSG_INTERNAL;
}

int32_t Test(WsiImportContext* base) {
    auto* c = static_cast<XlsImportContext*>(base);
    const XlsOpen opened = XlsOpenInput(c);
    if (opened == XlsOpen::Ready)
        XlsCloseInput(c);
    // The version found by the test is dropped, so that it does not remain in the context after
    // the input is closed.
    c->biffVersion = 0;
    return OpenFailure(c, opened, true);
}

// Sends the records of a run in a fixed order: begin, then what the walk delivers, then the sheet
// information. A failure skips the remaining steps but still closes the opened input.
int32_t Import(WsiImportContext* base) {
    auto* c = static_cast<XlsImportContext*>(base);
    const XlsOpen opened = XlsOpenInput(c);
    if (opened != XlsOpen::Ready)
        return OpenFailure(c, opened, false);
    WsiRecord begin{};
    begin.type = WSI_RECORD_BEGIN;
    begin.begin.moduleId = kModuleId;
    begin.begin.context = c;
    begin.begin.inputSize = c->inputSize;
    begin.begin.formatVersion = c->biffVersion;
    int32_t result = WsiSendRecord(c, &begin);
    if (result == WSI_RESULT_OK)
        result = Walk(c);
    if (result == WSI_RESULT_OK && c->errorCells > 0)
        WsiReportRunMessageArg(c, kInterUnit, __LINE__, kMsgErrorCells, std::to_string(c->errorCells).c_str(),
                               WSI_FLAGS_WARNING);
    // The sheet information goes out even without a selection, then with all fields zero.
    if (result == WSI_RESULT_OK)
        result = c->selectionFound ? WsiSendSheetInfo(c, WSI_SHEET_ACTIVE_CELL | WSI_SHEET_SELECTION,
                                                      c->activeRow, c->activeColumn, c->firstRow,
                                                      c->firstColumn, c->rowCount, c->columnCount)
                                   : WsiSendSheetInfo(c, 0, 0, 0, 0, 0, 0, 0);
    XlsCloseInput(c);
    return result;
}

// Empties the containers that hold workbook data. Options and counters stay until Run deletes the
// context.
void Release(WsiImportContext* base) {
    auto* c = static_cast<XlsImportContext*>(base);
    c->sharedStrings.clear();
    c->sheets.clear();
    c->sheetEmptiness.clear();
    c->formats.clear();
    c->formatByIndex.clear();
    c->fonts.clear();
    c->fontColours.clear();
    c->styles.clear();
}

constexpr WsiRunSteps kSteps = {Setup, nullptr, Test, Import, Release};

int32_t Run(WsiInstance* instance, const WsiImportRequest* request, const void* data, int32_t size,
            bool memory) {
    // The form of new that does not throw lets a lack of memory for the context come back as a
    // result code. The message goes through the instance because there is no context yet.
    auto* context = new (std::nothrow) XlsImportContext;
    if (!context) {
        WsiReport(instance, kInterUnit, __LINE__, WSI_MSG_MEMORY, nullptr, WSI_FLAGS_ERROR);
        return WSI_MSG_MEMORY;
    }
    int32_t result = WsiInitContext(context, instance, request, data, size, memory);
    if (result == WSI_RESULT_OK)
        result = WsiRunImport(context, kSteps);
    // Run owns the context. Both the failed and the successful path end here, so no step may keep
    // a pointer to it.
    delete context;
    return result;
}

bool Startup() {
    plat::RegisterResources(WsiModule(), kXlsDialogs, sizeof kXlsDialogs / sizeof kXlsDialogs[0]);
    return true;
}

int32_t ImportFile(WsiInstance* instance, const WsiImportRequest* request) {
    return Run(instance, request, nullptr, 0, false);
}

int32_t ImportMemory(WsiInstance* instance, const WsiImportRequest* request, const void* data, int32_t size) {
    return Run(instance, request, data, size, true);
}

} // namespace

// ---- strings of the records ----

void XlsBytesText(const XlsImportContext* c, const uint8_t* bytes, size_t n, std::string& out) {
    WsiCodePageToUtf8(c->codePage, reinterpret_cast<const char*>(bytes), n, out);
}

namespace {

// Latin-1 bytes (a BIFF8 string stored in 8 bits) to UTF-8.
void AppendLatin1(const uint8_t* p, size_t n, std::string& out) {
    for (size_t i = 0; i < n; ++i)
        WsiAppendUtf8(p[i], out);
}

// The next CONTINUE boundary of the record after `at`, or its end. The
// boundaries are in ascending order: a search, not a walk over all of them
// for each string of a large SST.
size_t NextBoundary(const XlsImportContext* c, size_t at) {
    const auto& offsets = c->continueOffsets;
    const auto it = std::upper_bound(offsets.begin(), offsets.end(), at, [](size_t value, int offset) {
        return value < static_cast<size_t>(offset);
    });
    return it == offsets.end() ? c->record.size() : static_cast<size_t>(*it);
}

bool IsBoundary(const XlsImportContext* c, size_t at) {
    const auto& offsets = c->continueOffsets;
    const auto it = std::lower_bound(offsets.begin(), offsets.end(), at, [](int offset, size_t value) {
        return static_cast<size_t>(offset) < value;
    });
    return it != offsets.end() && static_cast<size_t>(*it) == at;
}

} // namespace

// Reads one BIFF8 string at the position and moves it behind the string, ready for the next one in
// an SST. The bytes 02 00 00 41 42 give "AB" and move it by five. On false the position may have
// moved part of the way. The clean flag is only ever set to false, so the caller must start it as
// true.
bool XlsUnicodeString(XlsImportContext* c, size_t& at, std::string& out, bool& clean, bool lengthByte) {
    const std::vector<uint8_t>& r = c->record;
    const size_t countBytes = lengthByte ? 1 : 2;
    if (at + countBytes + 1 > r.size())
        return false;
    size_t remaining = lengthByte ? r[at] : XlsU16(r.data() + at);
    at += countBytes;
    uint8_t option = r[at++];
    size_t runs = 0, extended = 0;
    // Bit 3 announces formatting runs and bit 2 extended data. Their sizes stand before the
    // characters but the data itself behind them, so both are kept for the skip at the end.
    if (option & 8) {
        if (at + 2 > r.size())
            return false;
        runs = XlsU16(r.data() + at);
        at += 2;
    }
    if (option & 4) {
        if (at + 4 > r.size())
            return false;
        extended = XlsU32(r.data() + at);
        at += 4;
    }
    out.clear();
    bool wide = option & 1;
    // Characters segment by segment: where a CONTINUE body begins inside
    // the characters, a fresh option byte gives the width of the rest.
    while (remaining > 0) {
        // With ten narrow characters and a boundary after four, the first pass takes four; the
        // byte at the boundary then gives the width of the other six. If the characters end
        // exactly at a boundary, the loop is over and no option byte is read.
        if (IsBoundary(c, at)) {
            if (at >= r.size())
                return false;
            wide = r[at++] & 1;
        }
        const size_t end = NextBoundary(c, at);
        const size_t width = wide ? 2 : 1;
        const size_t take = std::min(remaining, (end - at) / width);
        // No whole character fits before the boundary, as when the record ends early or a two-byte
        // character is split. Returning here also keeps the loop from running forever.
        if (take == 0)
            return false;
        if (wide) {
            std::string part;
            if (!WsiUtf16ToUtf8(r.data() + at, take, part))
                clean = false;
            out += part;
        } else {
            AppendLatin1(r.data() + at, take, out);
        }
        at += take * width;
        remaining -= take;
    }
    // A run takes four bytes, so two runs and ten bytes of extended data skip 18. The sum is made
    // in 64 bits because the extended size may use all 32. This data has no option byte at a
    // CONTINUE boundary, so a plain addition is enough.
    const uint64_t skip = uint64_t(runs) * 4 + extended;
    if (at + skip > r.size())
        return false;
    at += static_cast<size_t>(skip);
    return true;
}

const WsiImporterHooks kWsiHooks = {Startup, kModuleId, 7, "8.00.17", ImportFile, ImportMemory};

// The ids 2000 to 2005 are the option numbers at the top, and 13920 and 13921 the two import
// notes. In the notes %s takes the cell position and the number of error cells.
const plat::StringEntry kWsiFilterStrings[] = {
    {13802, "Microsoft Excel Worksheet"},
    {13803, "XLSSHEETIMPORT"},
    {13804, "XLS"},
    {13806, "Options,XLSSHEETIMPORT"},
    {13808, "8.00.17"},
    {2000, "Sheet"},
    {2001, "PickSheetAndStop"},
    {2002, "CountSheetsAndStop"},
    {2003, "PromptForSheet"},
    {2004, "ConvertDateFormat"},
    {2005, "ConvertTextFormat"},
    {13920, "公式单元格没有保存的结果，导入为空单元格: 行,列 %s"},
    {13921, "%s 个错误值单元格导入为空单元格"},
};
const size_t kWsiFilterStringCount = sizeof kWsiFilterStrings / sizeof kWsiFilterStrings[0];
