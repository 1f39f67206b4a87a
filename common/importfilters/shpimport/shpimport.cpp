// The shapefile import filter: identity, options and the options dialog, the
// format test, the header object and the record pass with the attribute
// table beside the shape file.
#include <iterator>
#include <memory>
#include <new>
#include <string>

#include "ShpImport.h"

#include <platform/base/Paths.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>
#include <toolbase/NamedID.h>

namespace {

using namespace shp;

// Connects the shapefile reader to the import framework through kHviFilter, whose steps settle the
// options, test the format, run the import and release the context. The options step reads the
// stored settings, may let the user change them in a dialog and may write them back; the import
// step then finds them in the shared context. The import checks the file header, delivers the
// header object and leaves the shapes to RecordPass. The attribute table is opened separately for
// the dialog and for the import, and c->table returns to -1 after each use.
const plat::StringEntry kStrings[] = {
    {HVI_STR_MAKER, "Halvorn"},
    {HVI_STR_DESCRIPTION, "ESRI Shape"},
    {HVI_STR_SHORT_NAME, "SHPIMPORT"},
    {HVI_STR_EXTENSION, "SHP"},
    {HVI_STR_SECTION, "Options,SHPIMPORT"},
    {HVI_STR_VERSION, kVersion},
    {kKeyAreasToCurves, "AreasToCurves"},
    {kKeyPrimaryField, "PrimaryIDField"},
    {kKeySecondaryField, "SecondaryIDField"},
};

constexpr int kAreasBox = 100;
constexpr int kPrimaryCombo = 110;
constexpr int kSecondaryCombo = 111;
constexpr int kHelpButton = 500;
constexpr const char* kNone = "(NONE)";

constexpr uint32_t kComboStyle = plat::WS_TABSTOP | plat::WS_VSCROLL | plat::CBS_DROPDOWNLIST;
constexpr uint32_t kDialogStyle =
    plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME | plat::DS_SETFONT;

const plat::DialogControl kOptionsControls[] = {
    {"BUTTON", "区域转曲线(&A)", kAreasBox, plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX, 10, 10, 150, 10},
    {"STATIC", "第一 ID(&P):", -1, plat::SS_LEFT, 10, 28, 50, 10},
    {"COMBOBOX", "", kPrimaryCombo, kComboStyle, 65, 26, 120, 80},
    {"STATIC", "第二 ID(&S):", -1, plat::SS_LEFT, 10, 46, 50, 10},
    {"COMBOBOX", "", kSecondaryCombo, kComboStyle, 65, 44, 120, 80},
    {"BUTTON", "确认", plat::IDOK, plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 195, 26, 50, 14},
    {"BUTTON", "取消", plat::IDCANCEL, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 195, 44, 50, 14},
};
// The variant without field boxes, shown when the request has AttributeIds set. FillCombo and
// Selection notice the missing boxes themselves, so both dialogs share one procedure.
const plat::DialogControl kOptionsControls2[] = {
    {"BUTTON", "区域转曲线(&A)", kAreasBox, plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX, 10, 10, 150, 10},
    {"BUTTON", "确认", plat::IDOK, plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 80, 28, 50, 14},
    {"BUTTON", "取消", plat::IDCANCEL, plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 135, 28, 50, 14},
};
constexpr const char* kTitle = "ESRI 形文件输入选项";
const plat::DialogResource kOptionsDialog = {
    plat::kDialogResourceSignature, kDialogStyle, 0, 0, 255, 66, kTitle, "MS Shell Dlg", 9, kOptionsControls,
    std::size(kOptionsControls)};
const plat::DialogResource kOptionsDialog2 = {
    plat::kDialogResourceSignature, kDialogStyle, 0, 0, 195, 50, kTitle, "MS Shell Dlg", 9, kOptionsControls2,
    std::size(kOptionsControls2)};
// ShowOptionsDialog picks a dialog by these names; the strings must match there.
const plat::ResourceEntry kResources[] = {plat::DialogResourceEntry("SHPOPTIONSDLG", kOptionsDialog),
                                          plat::DialogResourceEntry("SHPOPTIONSDLG2", kOptionsDialog2)};

// Null until WM_INITDIALOG has stored the pointer, which is why the callers test it.
ShpImportContext* DialogContext(plat::HWND dialog) {
    return reinterpret_cast<ShpImportContext*>(plat::GetWindowLongPtr(dialog, plat::DWLP_USER));
}

// Field names in file order, then "(NONE)"; a stored index that names no
// field selects "(NONE)".
void FillCombo(plat::HWND dialog, int id, const ShpImportContext* c, int32_t selected) {
    if (plat::GetDlgItem(dialog, id) == nullptr)
        return;
    const int fields = DbfFieldCount(c->table);
    for (int i = 0; i < fields; ++i)
        plat::SendDlgItemMessage(dialog, id, plat::CB_ADDSTRING, 0,
                                 plat::LPARAM(DbfFieldName(c->table, i).c_str()));
    plat::SendDlgItemMessage(dialog, id, plat::CB_ADDSTRING, 0, plat::LPARAM(kNone));
    // "(NONE)" sits right after the fields, so its row equals the field count: with 5 fields the
    // rows 0 to 4 are fields and 5 is "(NONE)". A stored -1 or 9 selects row 5.
    const int32_t row = selected >= 0 && selected < fields ? selected : fields;
    plat::SendDlgItemMessage(dialog, id, plat::CB_SETCURSEL, plat::WPARAM(row), 0);
}

// Turns the chosen row back into a field index; a dialog without the box keeps the current one.
int32_t Selection(plat::HWND dialog, int id, const ShpImportContext* c, int32_t current) {
    if (plat::GetDlgItem(dialog, id) == nullptr)
        return current;
    const int32_t row = int32_t(plat::SendDlgItemMessage(dialog, id, plat::CB_GETCURSEL, 0, 0));
    // Both the "(NONE)" row and the -1 of an empty selection become -1. Without a table the field
    // count is 0, so the result is -1 whatever the row.
    return row >= 0 && row < DbfFieldCount(c->table) ? row : -1;
}

intptr_t Command(plat::HWND dialog, ShpImportContext* c, int id) {
    switch (id) {
    case plat::IDOK:
        // The checkbox works on workingOptions, and the combo boxes are read only here, so a
        // cancelled dialog leaves the context's settings as they were.
        c->options = c->workingOptions;
        c->primaryField = Selection(dialog, kPrimaryCombo, c, c->primaryField);
        c->secondaryField = Selection(dialog, kSecondaryCombo, c, c->secondaryField);
        plat::EndDialog(dialog, 1);
        return 1;
    case plat::IDCANCEL:
        plat::EndDialog(dialog, 0);
        return 1;
    case kAreasBox:
        c->workingOptions ^= kAreasToCurves;
        // The mark is set from the bit, so what the user sees and what OK stores cannot drift
        // apart.
        plat::CheckDlgButton(dialog, kAreasBox, (c->workingOptions & kAreasToCurves) ? 1 : 0);
        return 1;
    case kHelpButton:
        HviOptionsSysCommand(dialog, c, plat::SC_CONTEXTHELP, kOptionsHelpId);
        return 1;
    default:
        return 0;
    }
}

intptr_t OptionsDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (message) {
    case plat::WM_INITDIALOG: {
        auto* c = reinterpret_cast<ShpImportContext*>(lParam);
        plat::SetWindowLongPtr(dialog, plat::DWLP_USER, lParam);
        c->workingOptions = c->options;
        plat::CheckDlgButton(dialog, kAreasBox, (c->workingOptions & kAreasToCurves) ? 1 : 0);
        // The lists come from c->table, which ShowOptionsDialog has to open before it starts the
        // dialog.
        FillCombo(dialog, kPrimaryCombo, c, c->primaryField);
        FillCombo(dialog, kSecondaryCombo, c, c->secondaryField);
        return HviInitOptionsDialog(dialog, c);
    }
    case plat::WM_COMMAND:
        if (ShpImportContext* c = DialogContext(dialog))
            return Command(dialog, c, int(wParam & 0xFFFF));
        return 0;
    case plat::WM_SYSCOMMAND:
        if (ShpImportContext* c = DialogContext(dialog))
            return HviOptionsSysCommand(dialog, c, wParam, kOptionsHelpId) ? 1 : 0;
        return 0;
    default:
        return 0;
    }
}

bool ShowOptionsDialog(ShpImportContext* c) {
    // Input in memory has no file beside it to look for. A table that does not open gives -1, and
    // the lists then hold only "(NONE)".
    c->table = c->memoryData ? -1 : DbfOpen(TablePath(c->path));
    const char* name = (c->flags & HviRequestFlag::AttributeIds) ? "SHPOPTIONSDLG2" : "SHPOPTIONSDLG";
    // The dialog is modal, so c stays valid throughout. Only OK ends it with 1; cancelling, or a
    // dialog that could not be created, counts as not confirmed.
    const bool ok = plat::DialogBoxParam(HviModule(), name, c->instance->ownerWindow, OptionsDialogProc,
                                         plat::LPARAM(c)) == 1;
    // Gives back one of the four table slots; DbfClose ignores -1.
    DbfClose(c->table);
    c->table = -1;
    return ok;
}

void ReadOptions(ShpImportContext* c) {
    const bool defaults = HviReadOptionInt(c, HVI_STR_SECTION, HVI_KEY_DEFAULTS, 0) != 0;
    // When the defaults setting is on, a stored value counts only if HviOptionGivenById reports
    // its key; the others keep the defaults set below.
    auto wanted = [&](unsigned key) { return !defaults || HviOptionGivenById(c, key); };
    c->options = 0;
    c->primaryField = c->secondaryField = -1;
    if (wanted(kKeyAreasToCurves) && HviReadOptionInt(c, HVI_STR_SECTION, kKeyAreasToCurves, 0) != 0)
        c->options |= kAreasToCurves;
    if (wanted(kKeyPrimaryField))
        c->primaryField = HviReadOptionInt(c, HVI_STR_SECTION, kKeyPrimaryField, -1);
    if (wanted(kKeySecondaryField))
        c->secondaryField = HviReadOptionInt(c, HVI_STR_SECTION, kKeySecondaryField, -1);
}

// False when the dialog was cancelled.
bool OptionStep(ShpImportContext* c) {
    // Must come before the dialog, which shows these values as its starting state.
    ReadOptions(c);
    if ((c->flags & HviRequestFlag::OptionsDialog) && !ShowOptionsDialog(c))
        return false;
    // A cancelled dialog has already returned, so only confirmed or unprompted settings are
    // stored.
    if (HviReadOptionInt(c, HVI_STR_SECTION, HVI_KEY_FORGET_OPTIONS, 0) == 0) {
        HviWriteProfileFlag(c, HVI_STR_SECTION, kKeyAreasToCurves, (c->options & kAreasToCurves) != 0);
        // The field is stored by its index, not its name, and "-1" stands for none. With another
        // table the same number may mean a different field.
        HviWriteProfileString(c, HVI_STR_SECTION, kKeyPrimaryField, std::to_string(c->primaryField).c_str());
        HviWriteProfileString(c, HVI_STR_SECTION, kKeySecondaryField,
                              std::to_string(c->secondaryField).c_str());
    }
    return true;
}

uint32_t FileCode(const uint8_t* header) {
    return uint32_t(header[0]) << 24 | uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 | header[3];
}

// Accepts a whole 100-byte header whose first four bytes read 9994 in big-endian order (00 00 27
// 0A), and leaves the input at byte 100, where the records begin.
bool CheckHeader(ShpImportContext* c) {
    return HviRawRead(c, c->header, sizeof c->header) == int32_t(sizeof c->header) &&
           FileCode(c->header) == 9994 && HviRawSeek(c, 100);
}

bool FormatTest(ShpImportContext* c) {
    if (!HviRawOpen(c, 0))
        return false;
    const bool ours = CheckHeader(c);
    // Closed whether or not the header fits, since the import step opens the input again for
    // itself.
    HviRawClose(c);
    return ours;
}

int32_t DeliverHeader(ShpImportContext* c) {
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Header);
    o.headerFlags2 = 0x01;
    o.moduleId = kModuleId;
    o.context = c;
    o.inputSize = c->inputSize;
    o.coordSystem = 0;
    o.projection.Type = Geoxform::ProjType(999);
    o.datum = Geoxform::DATUM_TYPE_NONE;
    if (!HviReadReference(c, &o))
        return HviResult::Cancelled;
    // Declared outside the block below because the object holds only a raw pointer: the list has
    // to live until the delivery returns.
    std::unique_ptr<HVNamedIDList> names;
    if ((c->flags & HviRequestFlag::AttributeIds) && c->table >= 0) {
        names = std::make_unique<HVNamedIDList>();
        for (int i = 0; i < DbfFieldCount(c->table); ++i) {
            const char type = DbfFieldAt(c->table, i)->type;
            // The value is empty because the header announces only the names and types of the
            // fields; ReadIds supplies the values with each shape.
            names->MergeID(HVNamedID(DbfFieldName(c->table, i).c_str(), "",
                                     type == 'F'   ? HVNamedID::CONTENT_REAL
                                     : type == 'N' ? HVNamedID::CONTENT_INTEGER
                                                   : HVNamedID::CONTENT_STRING));
        }
        o.headerNamedIds = names.get();
        o.headerFlags2 |= 0x02;
    }
    const int32_t result = HviDeliverObject(c, &o);
    // Runs for a failed delivery too, so the result is kept and returned afterwards.
    HviFreeHeaderGeoref(&o.georef);
    return result;
}

int32_t ImportPass(ShpImportContext* c) {
    if (!HviRawOpen(c, 0))
        return HviResult::CannotOpen;
    // Opened ahead of the header object, which lists the table's fields, and kept open for the
    // records. A missing table is no error: the shapes then go out with empty IDs.
    c->table = c->memoryData ? -1 : DbfOpen(TablePath(c->path));
    int32_t result;
    if (!CheckHeader(c)) {
        // Failures are held in result instead of returned, so that the table and the input are
        // closed below on these paths too.
        result = Fail(c, HVI_MSG_BAD_FORMAT);
    } else {
        result = DeliverHeader(c);
        if (result == HviResult::Ok)
            result = RecordPass(c);
    }
    DbfClose(c->table);
    // The slot may soon belong to another run; without this reset the release step would close
    // that run's table.
    c->table = -1;
    HviRawClose(c);
    return result;
}

// Does nothing after a finished import or dialog, as both leave c->table at -1; it matters only if
// a slot is still held.
void Release(ShpImportContext* c) {
    DbfClose(c->table);
}

} // namespace

namespace shp {

// If no file has exactly this name, DbfOpen goes on to the companion lookup.
std::string TablePath(const char* path) {
    return plat::ReplaceExtension(path, ".DBF");
}

// Handing back the id lets a caller report and leave in one statement, and the id then travels up
// as the result of the pass.
int32_t Fail(ShpImportContext* c, uint16_t id) {
    HVI_REPORT(c, id, HVI_REPORT_ERROR);
    return id;
}

} // namespace shp

// The string and dialog tables are passed with their computed sizes, so an entry added to either
// needs no change here.
const HviFilterDescriptor kHviFilter = {
    .moduleId = kModuleId,
    .capabilities = 7,
    .version = kVersion,
    .context = HviContextOf<ShpImportContext>,
    .steps = {.options = HviDialogOptions<OptionStep>,
              .test = HviStep<FormatTest>,
              .import = HviStep<ImportPass>,
              .release = HviStep<Release>},
    .resources = {kStrings, std::size(kStrings), kResources, std::size(kResources)},
};
