// hvhost gallery's toolbase/ pictures.
#include "ToolbaseGallery.h"

#include <toolbase/BitEdit.h>
#include <toolbase/Button.h>
#include <toolbase/DialogHelp.h>
#include <toolbase/Gauge.h>
#include <toolbase/MsgBox.h>
#include <toolbase/Palette.h>
#include <toolbase/Progress.h>
#include <toolbase/Ruler.h>
#include <toolbase/Toolbox.h>
#include <toolbase/UpDown.h>

#include <platform/base/GlobalMemory.h>
#include <platform/base/Kernel.h>
#include <platform/base/Module.h>
#include <platform/base/Resource.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Input.h>
#include <platform/ui/Responder.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace hvhost {

namespace {

using namespace plat;

// The class of the frame round each child picture, and also of the progress dialog's owner and the
// window the credits roll in.
constexpr const char* kGalleryFrame = "HvToolbaseFrame";
// Palettes and rulers tell their parent with messages numbered by their
// identifiers: one no window message uses.
constexpr int kChildId = 0x7000;

// ---- the host's progress dialogs and a dialog to fold ----

const DialogControl kGaugeControls[] = {
    {"STATIC", "", HVPROG_IDDESCRIPTION, SS_LEFT, 8, 6, 184, 10},
    {"HV_Gauge", "", HVPROG_IDGAUGE, WS_BORDER, 8, 20, 184, 12},
    {"BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 75, 38, 50, 14},
};
// Shares the identifiers of the description and the Cancel button with kGaugeControls, so
// ProgressDialogWindow can find either dialog by its description control.
const DialogControl kAnimateControls[] = {
    {"SysAnimate32", "", HVPROG_IDANIMATE, 0, 8, 4, 184, 20},
    {"STATIC", "", HVPROG_IDDESCRIPTION, SS_LEFT, 8, 26, 184, 10},
    {"BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 75, 40, 50, 14},
};
// Identifies the one-unit static at (64, 62) that FoldedPicture hands to ExpandDialog. The three
// buttons end at x 58 and y 58, inside that corner, and the options begin at x 72, outside it.
// Controls added to either group must keep to their side.
constexpr int kFoldMarker = 10;
const DialogControl kFoldControls[] = {
    {"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 8, 8, 50, 14},
    {"BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 8, 26, 50, 14},
    {"BUTTON", "&More >>", 11, BS_PUSHBUTTON | WS_TABSTOP, 8, 44, 50, 14},
    {"STATIC", "", kFoldMarker, SS_BLACKRECT, 64, 62, 1, 1},
    {"STATIC", "Options:", -1, SS_LEFT, 72, 8, 60, 10},
    {"EDIT", "12", 12, WS_BORDER | WS_TABSTOP, 72, 20, 60, 12},
};
// DS_SETFONT says that the template names a font, here 8 point MS Shell Dlg. WS_VISIBLE is left
// out because the progress dialogs show themselves later; kFoldDialog adds it, since FoldedPicture
// never shows its dialog explicitly.
constexpr uint32_t kDialogStyle = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
const DialogResource kGaugeDialog = {
    kDialogResourceSignature, kDialogStyle, 0, 0, 200, 58, "", "MS Shell Dlg", 8, kGaugeControls,
    std::size(kGaugeControls)};
const DialogResource kAnimateDialog = {
    kDialogResourceSignature,   kDialogStyle, 0, 0, 200, 60, "", "MS Shell Dlg", 8, kAnimateControls,
    std::size(kAnimateControls)};
const DialogResource kFoldDialog = {kDialogResourceSignature,
                                    kDialogStyle | WS_VISIBLE,
                                    0,
                                    0,
                                    140,
                                    70,
                                    "Options",
                                    "MS Shell Dlg",
                                    8,
                                    kFoldControls,
                                    std::size(kFoldControls)};
constexpr unsigned kFoldDialogId = 7101;
const ResourceEntry kResources[] = {DialogResourceEntry(HVPROG_GAUGEDLG, kGaugeDialog),
                                    DialogResourceEntry(HVPROG_ANIMATEDLG, kAnimateDialog),
                                    DialogResourceEntry(kFoldDialogId, kFoldDialog)};

// The animated progress dialog's clip: a block that sweeps along a track.
const std::vector<uint8_t>& ProgressClip() {
    // Built on the first call and kept until the program ends, because RegisterToolbaseWindows
    // registers a pointer into these bytes.
    static const std::vector<uint8_t> clip = [] {
        constexpr uint16_t kWidth = 160, kHeight = 12, kFrames = 16, kBlock = 40;
        const AnimationClipHeader header{{'H', 'V', 'A', 'N'}, kWidth, kHeight, kFrames, 80};
        // One header followed by the frames without gaps, four bytes a pixel: 160 * 12 * 16 * 4 =
        // 122880 bytes of pixels.
        std::vector<uint8_t> bytes(sizeof header + size_t(kWidth) * kHeight * kFrames * sizeof(uint32_t));
        std::memcpy(bytes.data(), &header, sizeof header);
        uint8_t* out = bytes.data() + sizeof header;
        for (int f = 0; f < kFrames; ++f) {
            // Spreads the travel of 160 - 40 = 120 pixels over the 15 gaps between 16 frames, so
            // the block moves 8 pixels a frame, from 0 in the first to exactly 120 in the last.
            const int left = f * (kWidth - kBlock) / (kFrames - 1);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const bool edge = x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1;
                    const bool block = x >= left && x < left + kBlock && y >= 2 && y < kHeight - 2;
                    // The edge is tested first, so the border stays whole where the block reaches
                    // the first or last column. The block itself covers rows 2 to 9 only.
                    const uint32_t pixel = edge ? 0xA0A0A0 : block ? 0x3366CC : 0xE8E8E8;
                    std::memcpy(out, &pixel, sizeof pixel);
                    out += sizeof pixel;
                }
        }
        return bytes;
    }();
    return clip;
}

// ---- the frame the windows stand in ----

LRESULT GalleryFrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The children ask their parent to draw for them, so this comes before the default handling.
    // WM_DRAWITEM expects TRUE once handled; the other requests get 0.
    if (DrawChildRequest(hwnd, message, wParam, lParam))
        return message == WM_DRAWITEM ? TRUE : 0;
    // The frame's class is registered without a background brush, so the default handling would
    // leave the area round the child unpainted. Returning 1 reports the background as erased.
    if (message == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH brush = CreateSolidBrush(RGB(240, 240, 240));
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        DeleteObject(brush);
        return 1;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Classes and resources are registered under this handle and looked up under it again, so
// registration and window creation must both use it.
HINSTANCE Module() {
    return PLAT_THIS_MODULE();
}

void CenteredText(HDC dc, const RECT& r, const char* text, bool enabled = true) {
    // DrawText takes a rectangle it may write to, hence the copy. DT_NOPREFIX shows an ampersand
    // as it stands instead of underlining the next letter.
    RECT box = r;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT));
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DrawText(dc, text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

// A child window of the frame, its identifier standing for its kind.
struct Child {
    const char* cls;
    int id;
    int x, y, cx, cy;
    DWORD style;
    const char* text;
};

// Makes the folder, lets pending painting finish and saves the window. The error code keeps
// create_directories from throwing and is not examined; the result is that of SaveWindowAsPng
// alone.
bool Shoot(HWND window, const std::string& path, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    UpdateAllWindows();
    return SaveWindowAsPng(window, path, error);
}

// Makes a frame of the given size with the child, runs `setup` on it and
// saves the frame.
bool ChildPicture(const Child& c, int width, int height, const std::function<void(HWND)>& setup,
                  const std::string& path, std::string& error) {
    RegisterToolbaseWindows();
    // A popup without border or caption, so width and height are also the size of the client area.
    // WS_CLIPCHILDREN keeps the frame's background from being painted over the child.
    HWND frame = CreateWindowEx(0, kGalleryFrame, "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100,
                                width, height, nullptr, nullptr, Module(), nullptr);
    // For a child window the menu argument carries the identifier. DrawChildRequest depends on it
    // to find the child that sent a request. If the frame failed, the child is not attempted and
    // both cases share the error below.
    HWND child = frame
                     ? CreateWindowEx(0, c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.cx, c.cy,
                                      frame, reinterpret_cast<HMENU>(uintptr_t(c.id)), Module(), nullptr)
                     : nullptr;
    if (!child) {
        error = std::string("cannot make the ") + c.cls + " window";
        DestroyWindow(frame);
        return false;
    }
    // Done before the set-up because activating a window by default gives it the keyboard focus,
    // which would take it away from a child whose set-up calls SetFocus.
    SetActiveWindow(frame);
    if (setup)
        setup(child);
    const bool ok = Shoot(frame, path, error);
    // Destroying the frame destroys the child with it.
    DestroyWindow(frame);
    return ok;
}

// One child picture: what to create, the size of the frame round it and what to do before the
// picture is taken. The set-up runs long after the function that made the row has returned, so its
// lambda must capture by value. A null set-up leaves the window as created.
struct Row {
    std::string name;
    Child child;
    int width, height;
    std::function<void(HWND)> setup;
};

// ---- the rows of each class ----

void GaugeRows(std::vector<Row>& rows) {
    for (int percent : {0, 50, 100}) {
        // The frame leaves 10 pixels on every side of the gauge: 10 + 200 + 10 = 220 wide and 10 +
        // 20 + 10 = 40 high.
        rows.push_back({"gauge-" + std::to_string(percent),
                        {"HV_Gauge", kChildId, 10, 10, 200, 20, WS_BORDER, ""},
                        220,
                        40,
                        [percent](HWND h) { SendMessage(h, GAUGE_SETPOS, WPARAM(percent), 0); }});
    }
    rows.push_back(
        {"gauge-hidden-text", {"HV_Gauge", kChildId, 10, 10, 200, 20, WS_BORDER, ""}, 220, 40, [](HWND h) {
             SendMessage(h, GAUGE_SETFLAGS, GAUGE_NOTEXT, 0);
             SendMessage(h, GAUGE_SETPOS, 35, 0);
         }});
}

void StatusRows(std::vector<Row>& rows) {
    rows.push_back({"status-panes", {"HV_Status", kChildId, 0, 10, 400, 22, 0, ""}, 400, 42, [](HWND h) {
                        // The spans 100 to 220, 225 to 300 and 305 to 390 leave gaps of 5 within
                        // the window's width of 400. The texts for the added panes go to 1, 2 and
                        // 3, since 0 is there without adding anything, as the status-line picture
                        // shows.
                        SendMessage(h, STATUS_ADDPANE, STATUS_ALIGN_LEFT, MAKELPARAM(100, 220));
                        SendMessage(h, STATUS_ADDPANE, STATUS_ALIGN_CENTER, MAKELPARAM(225, 300));
                        SendMessage(h, STATUS_ADDPANE, STATUS_ALIGN_RIGHT, MAKELPARAM(305, 390));
                        SendMessage(h, STATUS_SETTEXT, 0, 0);
                        SendMessage(h, STATUS_SETTEXT, 1, LPARAM("X 1024.5"));
                        SendMessage(h, STATUS_SETTEXT, 2, LPARAM("Y 88"));
                        SendMessage(h, STATUS_SETTEXT, 3, LPARAM("Z 12.25"));
                    }});
    rows.push_back({"status-line", {"HV_Status", kChildId, 0, 10, 400, 22, 0, ""}, 400, 42, [](HWND h) {
                        SendMessage(h, STATUS_SETTEXT, 0, LPARAM("Reading wells.csv: 1,250 points"));
                    }});
}

void PaletteRows(std::vector<Row>& rows) {
    struct Kind {
        const char* name;
        const char* cls;
    };
    for (const Kind k : {Kind{"palette", "HV_Palette"}, Kind{"palette2", "HV_Palette2"}}) {
        // The two classes are driven alike except for selecting a cell: HV_Palette2 takes the list
        // box message LB_SETCURSEL, HV_Palette its own PALETTE_SETSEL.
        const bool second = std::strcmp(k.cls, "HV_Palette2") == 0;
        // Room for five columns of 30 and four rows of 24, one pixel more each way for the closing
        // grid line, and 17 for the vertical scroll bar: 168 by 97.
        const Child child{k.cls, kChildId, 10, 10, 5 * 30 + 1 + 17, 4 * 24 + 1, WS_VSCROLL, ""};
        rows.push_back({k.name, child, 190, 118, [second](HWND h) {
                            // Four rows in the low word, five columns in the high word. The 20
                            // cells set next fill that grid exactly, so nothing needs scrolling.
                            SendMessage(h, PALETTE_SETGRID, 0, MAKELPARAM(4, 5));
                            SendMessage(h, PALETTE_SETCOUNT, 20, 0);
                            SendMessage(h, second ? UINT(LB_SETCURSEL) : PALETTE_SETSEL, 7, 0);
                        }});
        rows.push_back({std::string(k.name) + "-scrolled-focused", child, 190, 118, [second](HWND h) {
                            SendMessage(h, PALETTE_SETGRID, 0, MAKELPARAM(4, 5));
                            // Sixty cells make 12 rows, three times what fits. Cell 33 lies in row
                            // 6 counted from 0 (33 / 5), below the four rows visible at the start,
                            // so selecting it calls for scrolling.
                            SendMessage(h, PALETTE_SETCOUNT, 60, 0);
                            SendMessage(h, second ? UINT(LB_SETCURSEL) : PALETTE_SETSEL, 33, 0);
                            SetFocus(h);
                        }});
    }
}

void RulerRows(std::vector<Row>& rows) {
    // The scale comes from the frame: DrawChildRequest answers the ruler's mapping request with
    // ten logical units a pixel, so these 400 pixels span 4000 units.
    for (int divisions : {8, 10}) {
        rows.push_back({"ruler-" + std::to_string(divisions),
                        {"HV_Ruler", kChildId, 0, 10, 400, 24, RULER_HORIZONTAL, ""},
                        400,
                        44,
                        [divisions](HWND h) { SendMessage(h, RULER_SETDIVISIONS, WPARAM(divisions), 0); }});
    }
    rows.push_back(
        {"ruler-marker", {"HV_Ruler", kChildId, 0, 10, 400, 24, RULER_HORIZONTAL, ""}, 400, 44, [](HWND h) {
             SendMessage(h, RULER_SETDIVISIONS, 10, 0);
             SendMessage(h, RULER_SETMARKER, 0, 150);
         }});
}

void BitEditRows(std::vector<Row>& rows) {
    rows.push_back({"bitedit", {"HV_BitEdit", kChildId, 10, 10, 85, 85, 0, ""}, 105, 105, [](HWND h) {
                        // HV_BitEdit takes its eight rows as ints and HV_BitEdit2 takes them as
                        // bytes. The message carries only a bare pointer, so the compiler would
                        // not notice if the two array types were swapped.
                        const int pattern[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
                        SendMessage(h, BITEDIT_SETPATTERN, 0, reinterpret_cast<LPARAM>(pattern));
                    }});
    rows.push_back({"bitedit2", {"HV_BitEdit2", kChildId, 10, 10, 85, 85, 0, ""}, 105, 105, [](HWND h) {
                        const unsigned char pattern[8] = {0xFF, 0x81, 0xBD, 0xA5, 0xA5, 0xBD, 0x81, 0xFF};
                        SendMessage(h, BITEDIT_SETPATTERN, 0, reinterpret_cast<LPARAM>(pattern));
                    }});
}

HBITMAP ToolBitmap(int i) {
    HDC screen = GetDC(nullptr);
    // Made to match the screen and not the new memory context, which starts out with a monochrome
    // bitmap and would give a monochrome result.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 14, 14);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, 14, 14};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // For i from 0 to 3 the colour runs from (0, 80, 200) to (180, 80, 80), within the range of a
    // byte, while the square below shrinks from 10 by 10 to 7 by 7. Larger values of i would soon
    // leave both ranges.
    HBRUSH brush = CreateSolidBrush(RGB(60 * i, 80, 200 - 40 * i));
    const RECT mark{2 + i, 2, 12, 12 - i};
    FillRect(dc, &mark, brush);
    DeleteObject(brush);
    // The bitmap has to be deselected before its context is deleted, as the caller goes on using
    // it.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

void ToolRows(std::vector<Row>& rows) {
    // Four tools of 19 pixels each, 76 in all.
    const Child box{"HV_Toolbox", kChildId, 10, 10, 24, 4 * 19, 0, ""};
    auto fill = [](HWND h) {
        // The low word is the tool's place and the high word its command, 1000 to 1003. The
        // WM_COMMAND that follows names 1001, the second tool.
        for (int i = 0; i < 4; ++i)
            SendMessage(h, TOOLBOX_SETTOOL, MAKEWPARAM(i, 1000 + i), reinterpret_cast<LPARAM>(ToolBitmap(i)));
        SendMessage(h, WM_COMMAND, 1001, 0);
    };
    rows.push_back({"toolbox", box, 44, 96, fill});
    rows.push_back({"toolbox-pressed", box, 44, 96, [fill](HWND h) {
                        fill(h);
                        // y = 2 * 19 + 5 = 43 falls in the third tool, which covers 38 to 56. No
                        // button-up follows, so the tool is pictured in mid-press; the pressed
                        // look is painted before the mouse capture is given back.
                        SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 2 * 19 + 5));
                        UpdateAllWindows();
                        ReleaseCapture();
                    }});
    rows.push_back({"toolbox-disabled", box, 44, 96, [fill](HWND h) {
                        fill(h);
                        EnableWindow(h, FALSE);
                    }});
    const Child spin{"HV_UpDown", kChildId, 10, 10, 16, 40, UDS_HV_VERTICAL, ""};
    rows.push_back({"spin", spin, 36, 60, nullptr});
    rows.push_back({"spin-pressed", spin, 36, 60, [](HWND h) {
                        // y = 30 lies in the lower half of the 40 pixel high control.
                        SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 30));
                        UpdateAllWindows();
                    }});
    rows.push_back({"spin-disabled", spin, 36, 60, [](HWND h) { EnableWindow(h, FALSE); }});
    const Child button{"HV_Button", kChildId, 10, 10, 90, 30, 0, "Apply"};
    rows.push_back({"button", button, 110, 50, nullptr});
    // Style 1 is that of a default push button, and the nonzero LPARAM asks for a redraw.
    rows.push_back({"button-default", button, 110, 50, [](HWND h) { SendMessage(h, BM_SETSTYLE, 1, 1); }});
    rows.push_back({"button-pressed", button, 110, 50, [](HWND h) { SendMessage(h, BM_SETSTATE, 1, 0); }});
    rows.push_back({"button-disabled", button, 110, 50, [](HWND h) { EnableWindow(h, FALSE); }});
}

// ---- windows answered by the responder ----

// Saves the box once it is up and answers with its default.
bool ModalPicture(const std::string& path, std::string& error, const std::function<void()>& show) {
    // show() does not return while the box is up, so the picture has to be taken from inside it.
    // The responder's script first calls Shoot with the box's window and then presses Esc to close
    // it. The lambda may hold references to these locals because it is run while show() is still
    // on the stack.
    auto script = std::make_shared<ScriptResponder>(ScriptResponder::Unscripted::Default);
    bool saved = false;
    // Stays in place when the box never comes up and the call is never made; otherwise a failed
    // Shoot replaces it.
    std::string reason = "nothing was shown";
    script->Then(
        {respond::Call([&](HWND window) { saved = Shoot(window, path, reason); }), respond::Key("Esc")});
    {
        // The inner block removes the responder as soon as show() returns, so it cannot answer
        // later windows.
        ScopedResponder scope(script);
        show();
    }
    if (!saved)
        error = reason;
    return saved;
}

// type holds the standard MB_ bits and flags the HVMB_ extras, which go to HVMessageBox by
// different routes: one as an argument, the other inside MSGBOXEXTRA.
struct BoxRow {
    const char* name;
    unsigned type;
    unsigned flags;
    const char* text;
};

constexpr BoxRow kBoxRows[] = {
    {"msgbox-ok-hand", MB_OK | MB_ICONHAND, 0, "The grid file could not be written."},
    {"msgbox-okcancel-question", MB_OKCANCEL | MB_ICONQUESTION, 0, "Grid the 12,000 points now?"},
    {"msgbox-abortretryignore-exclamation", MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION, 0,
     "The disk is not ready."},
    {"msgbox-yesnocancel-asterisk", MB_YESNOCANCEL | MB_ICONASTERISK, 0,
     "Save the changes to 'surface.grd'?"},
    {"msgbox-yesno", MB_YESNO | MB_DEFBUTTON2, 0, "Replace the existing file?"},
    {"msgbox-retrycancel-help", MB_RETRYCANCEL | MB_ICONEXCLAMATION, HVMB_HELP,
     "The printer is not responding."},
    {"msgbox-ok-help-check-menu", MB_OK | MB_ICONASTERISK,
     HVMB_HELP | HVMB_CHECKBOX | HVMB_MENUITEM1 | HVMB_MENUITEM2,
     "Blanking files mark the areas a grid leaves empty."},
};

bool BoxPicture(const BoxRow& row, const std::string& path, std::string& error) {
    // The texts are filled in for every row; row.flags decides which of the extras a box asks for.
    MSGBOXEXTRA extra{};
    extra.flags = row.flags;
    extra.checkText = "Do not show this again";
    extra.menuText1 = "Log the messages";
    extra.menuText2 = "Beep";
    extra.hInstance = Module();
    return ModalPicture(path, error, [&] { HVMessageBox(nullptr, row.text, "Gallery", row.type, &extra); });
}

// ---- progress, credits, folding ----

HWND Owner() {
    RegisterToolbaseWindows();
    return CreateWindowEx(0, kGalleryFrame, "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 640, 400, nullptr, nullptr,
                          Module(), nullptr);
}

// The thread's shown progress dialog.
HWND ProgressDialogWindow() {
    HWND found = nullptr;
    // The callback has no captures, since it must convert to a plain function pointer, so the
    // result goes through the LPARAM. Returning TRUE continues the search, and a later match would
    // replace an earlier one.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM out) {
            // The owner is a visible window of this thread too; it is told apart by having no
            // description control.
            if (IsWindowVisible(hwnd) && GetDlgItem(hwnd, HVPROG_IDDESCRIPTION))
                *reinterpret_cast<HWND*>(out) = hwnd;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

bool ProgressPicture(bool animated, const std::string& path, std::string& error) {
    HWND owner = Owner();
    // The clock is set by hand before the start call, so that the start is taken at tick 0 and the
    // 3000 added below count as elapsed time without any waiting.
    UseManualTickCount(0);
    _HVPROGRESS progress{};
    progress.hParentWnd = owner;
    progress.wFlags = animated ? HVPROG_ANIMATED : 0;
    progress.pszTitle = "Gridding";
    progress.pszDescription = "Minimum curvature: 12,000 points";
    progress.wType = HVPROG_START;
    bool ok = HVShowProgressGauge(&progress) == 1;
    if (ok) {
        AdvanceTickCount(3000);
        progress.wType = HVPROG_PROGRESS;
        // The dialog appears on the first progress call after those 3 seconds, and the second call
        // moves it to the 0.42 seen in the picture.
        progress.dFraction = 0.2;
        HVShowProgressGauge(&progress); // shows the dialog
        progress.dFraction = 0.42;
        HVShowProgressGauge(&progress);
        HWND dialog = ProgressDialogWindow();
        ok = dialog && Shoot(dialog, path, error);
        if (!dialog)
            error = "the progress dialog did not show";
        // Sent even when the dialog was not found or not saved, since every successful start needs
        // its end before the owner is destroyed.
        progress.wType = HVPROG_END;
        HVShowProgressGauge(&progress);
    } else {
        error = "cannot start the progress dialog";
    }
    // Reached on failure as well; otherwise whatever runs next would find the clock standing
    // still.
    UseRealTickCount();
    DestroyWindow(owner);
    return ok;
}

// What ShootRoll needs and reports, passed through the sleep observer's untyped context pointer.
struct RollShot {
    HWND window = nullptr;
    std::string path;
    std::string error;
    int steps = 0;
    bool saved = false;
};

void ShootRoll(uint32_t, void* context) {
    auto* shot = static_cast<RollShot*>(context);
    // Counts the calls and acts on the 110th alone. Counting sleeps instead of time picks the same
    // step of the roll whatever the speed of the machine.
    if (++shot->steps != 110 || shot->saved)
        return;
    shot->saved = SaveWindowAsPng(shot->window, shot->path, shot->error);
    // The click is sent even if saving failed, so that the roll ends and ShowCredits returns.
    InjectClientClick(shot->window, 5, 5); // enough of the roll
}

bool CreditsPicture(const std::string& path, std::string& error) {
    RegisterToolbaseWindows();
    HWND window = CreateWindowEx(0, kGalleryFrame, "", WS_POPUP | WS_VISIBLE, 100, 100, 260, 140, nullptr,
                                 nullptr, Module(), nullptr);
    // ShootRoll saves directly and not through Shoot, so the folder has to be made here.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    RollShot shot;
    shot.window = window;
    shot.path = path;
    UseManualTickCount(0);
    // Must be in place before ShowCredits, which returns only when the roll is over. It is taken
    // out again straight after, because it points at a local variable.
    SetSleepObserver(ShootRoll, &shot);
    char text[] = "Gridding and contouring\n\nGrids, contours and maps\nfrom scattered data\n\nThanks to "
                  "everyone who tested it";
    const int answer = ShowCredits(window, text, 20);
    SetSleepObserver(nullptr, nullptr);
    UseRealTickCount();
    DestroyWindow(window);
    // Both conditions are needed. A roll that ends before the 110th sleep saves nothing and leaves
    // shot.error empty, which gives the general message.
    if (answer != 1 || !shot.saved) {
        error = shot.error.empty() ? "the credits did not roll" : shot.error;
        return false;
    }
    return true;
}

// TRUE for WM_INITDIALOG lets the dialog set its default focus; 0 for everything else leaves the
// message to the default handling.
intptr_t FoldDlgProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

bool FoldedPicture(const std::string& path, std::string& error) {
    RegisterToolbaseWindows();
    // Finds the template by number among the module's resources, so the registration above has to
    // come first. The dialog is modeless and is therefore closed with DestroyWindow.
    HWND dialog = CreateDialogParam(Module(), MAKEINTRESOURCE(kFoldDialogId), nullptr, FoldDlgProc, 0);
    if (!dialog) {
        error = "cannot make the dialog";
        return false;
    }
    ExpandDialog(dialog, GetDlgItem(dialog, kFoldMarker), 0);
    const bool ok = Shoot(dialog, path, error);
    DestroyWindow(dialog);
    return ok;
}

} // namespace

bool DrawChildRequest(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
    // Enough for either format below: the longest 32-bit number, sign included, is 11 characters
    // plus the terminator.
    char number[16];
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!item)
            return false;
        if (item->CtlType == ODT_BUTTON) {
            char text[128] = "";
            GetWindowText(item->hwndItem, text, sizeof text);
            // A disabled button's face: the text greyed, as the platform's buttons show it.
            CenteredText(item->hDC, item->rcItem, text, (item->itemState & ODS_DISABLED) == 0);
            return true;
        }
        if (item->CtlType == ODT_LISTBOX) {
            std::snprintf(number, sizeof number, "%u", item->itemID);
            CenteredText(item->hDC, item->rcItem, number);
            return true;
        }
        // Other kinds of owner-drawn item are reported as not handled, so the caller passes them
        // on.
        return false;
    }
    // HV_Palette's and HV_Ruler's requests come numbered by their identifiers.
    HWND child = message <= 0xFFFF ? GetDlgItem(parent, int(message)) : nullptr;
    char cls[16] = "";
    // An ordinary message may happen to equal some child's identifier, so a match proves little by
    // itself: the LPARAM, the child's class and the WPARAM must fit as well. Class names too long
    // for the buffer are cut to 15 characters and cannot equal the shorter names compared here.
    if (!child || !lParam || !GetClassName(child, cls, sizeof cls))
        return false;
    if (std::strcmp(cls, "HV_Ruler") == 0 && wParam == RULER_NOTIFY_MAPPING) {
        // Ten logical units a pixel.
        HDC dc = reinterpret_cast<HDC>(lParam);
        // The mapping mode goes first, because the fixed modes ignore the extents. A window extent
        // of 10 to a viewport extent of 1 puts logical 4000 at pixel 400.
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 10, 10, nullptr);
        SetViewportExtEx(dc, 1, 1, nullptr);
        return true;
    }
    if (std::strcmp(cls, "HV_Palette") != 0 || wParam != PALN_DRAWCELL)
        return false;
    HGLOBAL block = reinterpret_cast<HGLOBAL>(lParam);
    // The cell's description comes in a global memory block that has to be locked for reading;
    // each successful lock is matched by an unlock. The request counts as recognised even if the
    // lock fails.
    if (const auto* cell = static_cast<const PaletteCellDraw*>(GlobalLock(block))) {
        std::snprintf(number, sizeof number, "%d", cell->index);
        CenteredText(cell->hdc, cell->rc, number);
        GlobalUnlock(block);
    }
    return true;
}

void RegisterToolbaseWindows() {
    // Several picture makers call this, in whatever order the pictures are asked for, and
    // registering a class a second time would fail.
    static bool done = false;
    if (done)
        return;
    HINSTANCE module = Module();
    RegisterGauge(module);
    RegisterStatus(module);
    RegisterPalette(module);
    RegisterPalette2(module);
    RegisterBitEdit(module);
    RegisterBitEdit2(module);
    RegisterRuler(module);
    RegisterUpDown(module);
    RegisterToolbox(module);
    RegisterButton(module);
    RegisterResources(module, kResources, std::size(kResources));
    // The entry carries a pointer into the clip's bytes and not the bytes themselves, so both it
    // and ProgressClip's vector have static storage.
    static const ResourceEntry clip{ResourceType::Animation, 0, HVPROG_AVI, ProgressClip().data(),
                                    ProgressClip().size()};
    RegisterResources(module, &clip, 1);
    // Zeroed, so the class has no background brush; GalleryFrameProc does the erasing.
    WNDCLASS wc{};
    wc.lpfnWndProc = GalleryFrameProc;
    wc.lpszClassName = kGalleryFrame;
    wc.hInstance = module;
    RegisterClass(&wc);
    done = true;
}

std::vector<std::pair<std::string, ToolbasePictureMaker>> ToolbasePictures() {
    // Nothing is drawn here: each entry pairs a name with a function that makes its window only
    // when called. The row is copied into that function because this vector is gone by then.
    std::vector<Row> rows;
    GaugeRows(rows);
    StatusRows(rows);
    PaletteRows(rows);
    RulerRows(rows);
    BitEditRows(rows);
    ToolRows(rows);
    std::vector<std::pair<std::string, ToolbasePictureMaker>> out;
    for (const Row& row : rows)
        out.emplace_back(row.name, [row](const std::string& path, std::string& error) {
            return ChildPicture(row.child, row.width, row.height, row.setup, path, error);
        });
    for (const BoxRow& box : kBoxRows)
        out.emplace_back(box.name, [box](const std::string& path, std::string& error) {
            return BoxPicture(box, path, error);
        });
    out.emplace_back("progress-gauge",
                     [](const std::string& p, std::string& e) { return ProgressPicture(false, p, e); });
    out.emplace_back("progress-animate",
                     [](const std::string& p, std::string& e) { return ProgressPicture(true, p, e); });
    out.emplace_back("credits", CreditsPicture);
    out.emplace_back("dialog-folded", FoldedPicture);
    return out;
}

} // namespace hvhost
