// The plot-call importer's dialogs: the options dialog with its pen list,
// the pen-width dialog and the modeless file-information dialog.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "PltImport.h"

#include <platform/base/GlobalMemory.h>
#include <platform/base/MessageBox.h>
#include <platform/base/Numbers.h>
#include <platform/base/Sound.h>
#include <platform/base/Text.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/DialogTemplate.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>
#include <toolbase/Palette.h>

namespace plt {

namespace {

// Lets the user edit the pens and look at the plot's figures before an import. RunOptionsDialog
// opens the modal options dialog, which copies the context's pens to a working set, draws and
// edits that set through the notices of its pen list, and copies it back on OK alone. The
// file-information button runs an import pass, keeps the figures in the plot state and shows them
// in a modeless dialog. The two windows reach each other through the handles in the context, so
// the information dialog has to be destroyed before the options dialog ends.
enum : int {
    kDefaultPens = 100,
    kPenList = 101,
    kFileInfo = 102,
    kWidthEdit = 120,
    kInfoYMin = 110,
    kInfoYMax = 111,
    kInfoXMin = 112,
    kInfoXMax = 113,
    kInfoPens = 114,
    kInfoClosed = 200,
    kHelpCommand = 500,
};

using plat::BS_DEFPUSHBUTTON;
using plat::BS_PUSHBUTTON;
using plat::WS_TABSTOP;
// DS_SETFONT says that the template carries a font, which the resources below supply; the flag and
// the font entries belong together.
constexpr plat::DWORD kStyle =
    plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME | plat::DS_SETFONT;

// Labels have id -1 because no code looks them up. The other ids come back in the low word of
// WM_COMMAND or, for the pen list, as a message number of their own.
const plat::DialogControl kOptionsControls[] = {
    {"STATIC", "宽度 (in.)", -1, plat::SS_LEFT, 40, 6, 50, 8},
    {"STATIC", "式样", -1, plat::SS_LEFT, 120, 6, 40, 8},
    {"HV_Palette", "", kPenList, WS_TABSTOP | plat::WS_BORDER | plat::WS_VSCROLL, 6, 16, 200, 130},
    {"BUTTON", "确认", plat::IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 214, 16, 70, 14},
    {"BUTTON", "取消", plat::IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 214, 34, 70, 14},
    {"BUTTON", "默认画笔(&D)", kDefaultPens, WS_TABSTOP | BS_PUSHBUTTON, 214, 58, 70, 14},
    {"BUTTON", "文件信息(&F)", kFileInfo, WS_TABSTOP | BS_PUSHBUTTON, 214, 76, 70, 14},
};
const plat::DialogResource kOptionsDialog = {plat::kDialogResourceSignature,
                                             kStyle,
                                             0,
                                             0,
                                             290,
                                             152,
                                             "Drawcue 输入选项",
                                             "MS Shell Dlg",
                                             9,
                                             kOptionsControls,
                                             std::size(kOptionsControls)};

const plat::DialogControl kWidthControls[] = {
    {"EDIT", "", kWidthEdit, WS_TABSTOP | plat::WS_BORDER | plat::ES_AUTOHSCROLL, 10, 10, 80, 12},
    {"BUTTON", "确认", plat::IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 30, 40, 14},
    {"BUTTON", "取消", plat::IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 55, 30, 40, 14},
};
const plat::DialogResource kWidthDialog = {
    plat::kDialogResourceSignature, kStyle, 0, 0, 104, 52, "画笔宽度", "MS Shell Dlg", 9, kWidthControls,
    std::size(kWidthControls)};

// The four empty labels are filled by InfoDialogProc, which finds them by id. The list box needs
// LBS_NOTIFY, or picking a pen would send no LBN_SELCHANGE.
const plat::DialogControl kInfoControls[] = {
    {"STATIC", "YMin", -1, plat::SS_LEFT, 6, 6, 30, 8},
    {"STATIC", "", kInfoYMin, plat::SS_LEFT, 40, 6, 80, 8},
    {"STATIC", "YMax", -1, plat::SS_LEFT, 6, 18, 30, 8},
    {"STATIC", "", kInfoYMax, plat::SS_LEFT, 40, 18, 80, 8},
    {"STATIC", "XMin", -1, plat::SS_LEFT, 6, 30, 30, 8},
    {"STATIC", "", kInfoXMin, plat::SS_LEFT, 40, 30, 80, 8},
    {"STATIC", "XMax", -1, plat::SS_LEFT, 6, 42, 30, 8},
    {"STATIC", "", kInfoXMax, plat::SS_LEFT, 40, 42, 80, 8},
    {"LISTBOX", "", kInfoPens, WS_TABSTOP | plat::WS_BORDER | plat::WS_VSCROLL | plat::LBS_NOTIFY, 6, 56, 114,
     60},
    {"BUTTON", "确认", plat::IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 40, 120, 40, 14},
};
const plat::DialogResource kInfoDialog = {plat::kDialogResourceSignature,
                                          plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU |
                                              plat::DS_SETFONT,
                                          0,
                                          0,
                                          126,
                                          140,
                                          "文件信息",
                                          "MS Shell Dlg",
                                          9,
                                          kInfoControls,
                                          std::size(kInfoControls)};

// Gives null until WM_INITDIALOG has stored the pointer. The dialog manager sends messages such as
// WM_SETFONT before that, so the callers test the result first.
PltImportContext* ContextOf(plat::HWND dialog) {
    return reinterpret_cast<PltImportContext*>(plat::GetWindowLongPtr(dialog, plat::DWLP_USER));
}

// Prints six decimals and keeps four characters, so the text is cut and not rounded: 0.125 becomes
// "0.125000" and then "0.12".
std::string WidthText(double width) {
    return plat::FormatC("%lf", width).substr(0, 4);
}

// ---- the pen-width dialog ----

struct WidthRequest {
    PltImportContext* c;
    // Points straight into the working pens, so an accepted width needs no copying back.
    HviLineBundle* pen;
};

// Works on a WidthRequest that lives on EditPen's stack, which holds because DialogBoxParam does
// not return before the dialog has ended. A refused value leaves the dialog open for another try.
intptr_t WidthDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (message == plat::WM_INITDIALOG) {
        plat::SetWindowLongPtr(dialog, plat::DWLP_USER, lParam);
        auto* r = reinterpret_cast<WidthRequest*>(lParam);
        plat::SetDlgItemText(dialog, kWidthEdit, WidthText(r->pen->width).c_str());
        HviCentreOverParent(dialog);
        return 1;
    }
    if (message != plat::WM_COMMAND)
        return 0;
    auto* r = reinterpret_cast<WidthRequest*>(plat::GetWindowLongPtr(dialog, plat::DWLP_USER));
    const int id = int(wParam & 0xFFFF);
    if (id == plat::IDCANCEL) {
        plat::EndDialog(dialog, 0);
        return 1;
    }
    // The edit control's own notices also arrive as WM_COMMAND and are passed over here.
    if (id != plat::IDOK || r == nullptr)
        return 0;
    char text[82] = "";
    plat::GetDlgItemText(dialog, kWidthEdit, text, sizeof text);
    char token[81] = "";
    // Takes the first word, at most 80 characters plus the terminator: " 0.25 in" gives "0.25". If
    // the text has no word, the token keeps its empty start value.
    std::sscanf(text, "%80s", token);
    const double width = std::atof(token);
    // The empty test matters because atof gives 0.0 for an empty token, which the range alone
    // would accept. Both ends are allowed: 0 and 0.5 pass, 0.51 does not. ParsePen has the same
    // limits, so change them together, or a width accepted here could be refused when it is read
    // back.
    if (token[0] != '\0' && HviIsNumber(token) && width >= 0.0 && width <= 0.5) {
        r->pen->width = width;
        plat::EndDialog(dialog, 1);
        return 1;
    }
    plat::MessageBeep(plat::MB_ICONASTERISK);
    const std::string caption = HviString(kStrInvalidValue, "Invalid Value");
    const std::string body = HviString(kStrWidthRange, "Value must be a number between 0.0 and 0.5");
    plat::MessageBoxWindow(dialog, body.c_str(), caption.c_str(), plat::MB_OK | plat::MB_ICONASTERISK);
    return 1;
}

// ---- the information dialog ----

void DestroyInfo(PltImportContext* c) {
    // The handle doubles as the sign that the dialog is open. Clearing it makes a second call
    // harmless, which RunOptionsDialog relies on after OK or Cancel has already closed the window.
    if (c->infoDialog != nullptr) {
        plat::DestroyWindow(c->infoDialog);
        c->infoDialog = nullptr;
    }
}

// Shows the figures that GatherFileInfo left in the plot state, and turns a picked pen into a
// selection in the options dialog. Being modeless, it is closed by DestroyWindow and not by
// EndDialog.
intptr_t InfoDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (message == plat::WM_INITDIALOG) {
        plat::SetWindowLongPtr(dialog, plat::DWLP_USER, lParam);
        auto* c = reinterpret_cast<PltImportContext*>(lParam);
        const double* e = c->plot.extent;
        // The extent array runs XMin, YMax, XMax, YMin for indexes 0 to 3, not minimum before
        // maximum on both axes.
        const std::pair<int, double> values[] = {
            {kInfoXMin, e[0]}, {kInfoYMax, e[1]}, {kInfoXMax, e[2]}, {kInfoYMin, e[3]}};
        for (const auto& [id, v] : values) {
            // A bound still at plus or minus the largest double gets a short fixed text, because
            // %lf would write it out with more than 300 digits.
            const bool never = std::fabs(v) == std::numeric_limits<double>::max();
            const std::string text = never ? (v > 0 ? "1.79e+308" : "-1.79e+308") : plat::FormatC("%lf", v);
            plat::SetDlgItemText(dialog, id, text.c_str());
        }
        const std::string label = HviString(kStrPenList, "Pen");
        // Lists just the pens marked as used, numbered from 1, so a row's position is not its pen
        // number: with pens 2 and 5 used, row 0 is pen 2.
        for (int p = 0; p < kPenCount; ++p)
            if (c->plot.used[p])
                plat::SendDlgItemMessage(dialog, kInfoPens, plat::LB_ADDSTRING, 0,
                                         plat::LPARAM(plat::FormatC("%s %d", label.c_str(), p + 1).c_str()));
        // Left of the options dialog at its top, not past the screen's edge.
        RECT owner{}, own{};
        plat::GetWindowRect(c->optionsDialog, &owner);
        plat::GetWindowRect(dialog, &own);
        const int x = std::max(0, int(owner.left - (own.right - own.left)));
        plat::SetWindowPos(dialog, nullptr, x, owner.top, 0, 0, plat::SWP_NOSIZE | plat::SWP_NOZORDER);
        return 1;
    }
    PltImportContext* c = ContextOf(dialog);
    if (c == nullptr)
        return 0;
    if (message == plat::WM_COMMAND) {
        const int id = int(wParam & 0xFFFF);
        if (id == plat::IDOK || id == plat::IDCANCEL) {
            plat::HWND options = c->optionsDialog;
            DestroyInfo(c);
            // Sent after the window is gone, so infoDialog is already null when the options dialog
            // enables its button again.
            if (options != nullptr)
                plat::SendMessage(options, plat::WM_COMMAND, kInfoClosed, 0);
            return 1;
        }
        if (id == kInfoPens && ((wParam >> 16) & 0xFFFF) == plat::LBN_SELCHANGE) {
            char text[32] = "";
            const plat::LRESULT pick = plat::SendDlgItemMessage(dialog, kInfoPens, plat::LB_GETCURSEL, 0, 0);
            plat::SendDlgItemMessage(dialog, kInfoPens, plat::LB_GETTEXT, plat::WPARAM(pick),
                                     plat::LPARAM(text));
            // The pen number is read back from the row's text, since the position does not give
            // it. Searching for the last blank copes with a translated label that has blanks of
            // its own. "Pen 12" gives 12 and selects cell 2 * 11 = 22, that pen's label cell; a
            // text without a blank gives 0 and selects nothing.
            const char* space = std::strrchr(text, ' ');
            const int pen = space ? std::atoi(space + 1) : 0;
            if (pen >= 1 && c->optionsDialog != nullptr)
                plat::SendDlgItemMessage(c->optionsDialog, kPenList, PALETTE_SETSEL,
                                         plat::WPARAM(2 * (pen - 1)), 0);
            return 1;
        }
    }
    return 0;
}

// The whole pass over the file with every object accepted, for the
// information dialog.
void GatherFileInfo(plat::HWND dialog, PltImportContext* c) {
    // After one good pass the stored extent and used pens serve later openings, and the file is
    // not read again.
    if (!c->plot.gathered) {
        HviFunctionTable* table = c->callbacks;
        auto saved = table ? table->ReceiveObject : nullptr;
        // Swapped for this pass alone, so the receiver found in the table gets no objects from it.
        // It is put back before the result is examined, so a failed pass restores it too.
        if (table != nullptr)
            table->ReceiveObject = HviTable().ReceiveObject;
        HviShowStatusDialog(c);
        if (c->statusDialog != nullptr)
            plat::SetDlgItemText(c->statusDialog, 103,
                                 HviString(kStrFileInfoStatus, "Getting File Info").c_str());
        // Keeps the user from pressing OK or starting a second pass while this one is using the
        // context.
        plat::EnableWindow(dialog, false);
        const int32_t result = ImportPass(c);
        plat::EnableWindow(dialog, true);
        HviDestroyStatusDialog(c);
        if (table != nullptr)
            table->ReceiveObject = saved;
        if (result != HviResult::Ok) {
            // The partial figures of a failed pass are dropped and no dialog opens. The gathered
            // flag is not set, so the next press tries again.
            ResetPlot(c);
            return;
        }
        // Has to be ResetDrawing and not ResetPlot: the extent and the used pens must outlive the
        // pass for the dialog to show them.
        ResetDrawing(c);
        c->plot.gathered = true;
    }
    plat::EnableWindow(plat::GetDlgItem(dialog, kFileInfo), false);
    // Owned by the same window as the options dialog and not by that dialog, so ending the options
    // dialog would not destroy it; hence the DestroyInfo calls at its exits. The button is
    // disabled first, so it cannot open a second window, and is enabled again if creation fails.
    c->infoDialog = plat::CreateDialogParam(HviModule(), "PLTINFODLG", c->instance->ownerWindow,
                                            InfoDialogProc, plat::LPARAM(c));
    if (c->infoDialog == nullptr)
        plat::EnableWindow(plat::GetDlgItem(dialog, kFileInfo), true);
}

// ---- the options dialog ----

void DrawCell(PltImportContext* c, plat::HGLOBAL block) {
    // The drawing request arrives in a global memory block. Once locked it must reach the unlock
    // at the end, so an index out of range skips the drawing but does not return early.
    auto* cell = static_cast<PaletteCellDraw*>(plat::GlobalLock(block));
    if (cell == nullptr)
        return;
    // A pen takes two cells: cell 6 holds the label and width of pen index 3, shown as pen 4, and
    // cell 7 holds its line sample.
    const int pen = cell->index / 2;
    if (pen >= 0 && pen < kPenCount) {
        RECT r = cell->rc;
        if (cell->index % 2 == 0) {
            const std::string label = plat::FormatC(HviString(kStrPenLabel, "Pen %2d:  ").c_str(), pen + 1);
            RECT left = r, right = r;
            left.right = right.left = (r.left + r.right) / 2;
            plat::DrawText(cell->hdc, label.c_str(), -1, &left, plat::DT_SINGLELINE | plat::DT_VCENTER);
            const std::string width = WidthText(c->working[pen].width);
            plat::DrawText(cell->hdc, width.c_str(), -1, &right,
                           plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_CENTER);
        } else if (c->callbacks && c->callbacks->DrawLineSample) {
            // Step 2 draws one sample; steps 0 and 1 come from the begin and end notices in
            // PenListNotice. The working pen is passed, so edits not yet confirmed show up.
            c->callbacks->DrawLineSample(2, cell->hwnd, cell->hdc, &r, &c->working[pen]);
        }
    }
    plat::GlobalUnlock(block);
}

// Even cells open the width dialog and odd ones the line attributes callback; without that
// callback an odd cell opens nothing. Cell 9 is odd and belongs to pen index 4.
void EditPen(plat::HWND dialog, PltImportContext* c, int cell) {
    const int pen = cell / 2;
    if (pen < 0 || pen >= kPenCount)
        return;
    if (cell % 2 == 0) {
        WidthRequest request{c, &c->working[pen]};
        plat::DialogBoxParam(HviModule(), "PLTWIDTHDLG", dialog, WidthDialogProc, plat::LPARAM(&request));
    } else if (c->callbacks && c->callbacks->LineAttributesDialog) {
        // A copy is edited, so a callback that changes the bundle and then returns 0 leaves the
        // working pen as it was.
        HviLineBundle edited = c->working[pen];
        if (c->callbacks->LineAttributesDialog(dialog, &edited) != 0)
            c->working[pen] = edited;
    }
    // Both cells of the pen are redrawn whichever was edited, since new line attributes can change
    // the width shown on the left, and a new width the sample on the right.
    plat::SendDlgItemMessage(dialog, kPenList, PALETTE_REDRAWCELL, plat::WPARAM(2 * pen), 0);
    plat::SendDlgItemMessage(dialog, kPenList, PALETTE_REDRAWCELL, plat::WPARAM(2 * pen + 1), 0);
}

void PenListNotice(plat::HWND dialog, PltImportContext* c, plat::WPARAM code, plat::LPARAM arg) {
    const bool sampling = c->callbacks && c->callbacks->DrawLineSample;
    switch (code) {
    case PALN_BEGINPAINT:
    case PALN_ENDPAINT:
        if (sampling)
            c->callbacks->DrawLineSample(code == PALN_BEGINPAINT ? 0 : 1, plat::GetDlgItem(dialog, kPenList),
                                         nullptr, nullptr, nullptr);
        break;
    case PALN_DRAWCELL:
        DrawCell(c, reinterpret_cast<plat::HGLOBAL>(arg));
        break;
    case PALN_ACTIVATE:
        EditPen(dialog, c, int(arg & 0xFFFF));
        break;
    default:
        break;
    }
}

void SetUpPenList(plat::HWND dialog) {
    // Static, so the pointer stays valid even if the list holds on to it.
    static const int32_t widths[2] = {50, 50};
    plat::SendDlgItemMessage(dialog, kPenList, PALETTE_SETGRID, 0, plat::LPARAM(10 | (2 << 16)));
    plat::SendDlgItemMessage(dialog, kPenList, PALETTE_SETCOLWIDTHS, 0, plat::LPARAM(widths));
    // Two cells for a pen make 32 for the 16 pens. DrawCell and EditPen depend on this pairing
    // when they halve the index.
    plat::SendDlgItemMessage(dialog, kPenList, PALETTE_SETCOUNT, 2 * kPenCount, 0);
    plat::SendDlgItemMessage(dialog, kPenList, PALETTE_SETSEL, 0, 0);
}

// Edits the working pens and leaves the real ones alone until OK. Cancel therefore has nothing to
// undo, and OptionStep saves what OK copied back.
intptr_t OptionsDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (message == plat::WM_INITDIALOG) {
        auto* c = reinterpret_cast<PltImportContext*>(lParam);
        plat::SetWindowLongPtr(dialog, plat::DWLP_USER, lParam);
        // Stored before the information dialog can be opened, as that dialog places itself by this
        // window and sends its commands here.
        c->optionsDialog = dialog;
        std::copy(std::begin(c->pens), std::end(c->pens), std::begin(c->working));
        SetUpPenList(dialog);
        return HviInitOptionsDialog(dialog, c);
    }
    PltImportContext* c = ContextOf(dialog);
    if (c == nullptr)
        return 0;
    // The pen list reports through a message whose number is its own control id, with the notice
    // code in wParam and the argument in lParam.
    if (message == plat::UINT(kPenList)) {
        PenListNotice(dialog, c, wParam, lParam);
        return 1;
    }
    if (message == plat::WM_SYSCOMMAND)
        return HviOptionsSysCommand(dialog, c, wParam, kOptionsHelpId) ? 1 : 0;
    if (message != plat::WM_COMMAND)
        return 0;
    switch (int(wParam & 0xFFFF)) {
    case plat::IDOK:
        std::copy(std::begin(c->working), std::end(c->working), std::begin(c->pens));
        DestroyInfo(c);
        plat::EndDialog(dialog, 1);
        return 1;
    case plat::IDCANCEL:
        DestroyInfo(c);
        plat::EndDialog(dialog, 0);
        return 1;
    case kDefaultPens:
        // Touches the working pens alone, so Cancel still brings back the earlier ones.
        DefaultPens(c->working);
        plat::InvalidateRect(plat::GetDlgItem(dialog, kPenList), nullptr, true);
        return 1;
    case kFileInfo:
        GatherFileInfo(dialog, c);
        return 1;
    // Sent by the information dialog when its own OK or Cancel closes it; no control has this id.
    case kInfoClosed:
        plat::EnableWindow(plat::GetDlgItem(dialog, kFileInfo), true);
        return 1;
    case kHelpCommand:
        HviOptionsSysCommand(dialog, c, plat::SC_CONTEXTHELP, kOptionsHelpId);
        return 1;
    default:
        return 0;
    }
}

} // namespace

// The names must match the strings given to DialogBoxParam and CreateDialogParam.
const plat::ResourceEntry kDialogResources[] = {plat::DialogResourceEntry("PLTOPTIONSDLG", kOptionsDialog),
                                                plat::DialogResourceEntry("PLTWIDTHDLG", kWidthDialog),
                                                plat::DialogResourceEntry("PLTINFODLG", kInfoDialog)};
const size_t kDialogResourceCount = std::size(kDialogResources);

bool RunOptionsDialog(PltImportContext* c) {
    const intptr_t answer = plat::DialogBoxParam(HviModule(), "PLTOPTIONSDLG", c->instance->ownerWindow,
                                                 OptionsDialogProc, plat::LPARAM(c));
    // Covers an end that did not pass through OK or Cancel.
    DestroyInfo(c);
    c->optionsDialog = nullptr;
    // A dialog that could not be opened does not answer 1 and so counts as cancelled.
    return answer == 1;
}

} // namespace plt
