// hvhost gallery: a PNG of every control state, message box kind, common
// dialog, sheet, wizard and rich-edit page, so that a person can look at
// what the windowing layer draws.
#include "Command.h"
#include "GalleryAdditions.h"

#include <platform/base/Menu.h>
#include <platform/base/Module.h>
#include <platform/gdi/Capture.h>
#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/CommDlg.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/PropSheet.h>
#include <platform/ui/Responder.h>
#include <platform/ui/RichEdit.h>

#ifdef HVHOST_WITH_DISPLAY
#include <platform/display/Display.h>
#endif
#include <platform/base/Kernel.h>
#include <platform/ui/Input.h>

#include "../toolbase/ToolbaseGallery.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

namespace hvhost {

namespace {

using namespace plat;

// The --seconds default of 5 quoted here repeats the initial value in Presenting, and the options
// are parsed by hand in RunGallery, so a change to either has to be made in this text too.
const char kUsageText[] = "usage: hvhost gallery OUTDIR [--only NAMES] [--list]\n"
                          "\n"
                          "Writes a PNG of each control state, message box kind, common dialog,\n"
                          "property sheet, wizard and rich-edit page into OUTDIR (the rich-edit\n"
                          "page also as RTF), and OUTDIR/index.html that shows them all.\n"
                          "\n"
                          "  --only NAMES  only these pictures (comma-separated names or prefixes)\n"
                          "  --list        print the names instead of writing pictures\n"
                          "  --show        also present each window on the X11 display, one by one\n"
                          "                (Esc moves on); without a display the status is 1\n"
                          "  --seconds N   how long each window stays up with --show (default 5)\n";

// --show: how long each window stays on the display.
struct Presenting {
    bool on = false;
    double seconds = 5;
} g_presenting;

// Keeps a window on the display until Esc or the time is up, running its
// messages (a dialog's through IsDialogMessage).
void Present(HWND window) {
#ifdef HVHOST_WITH_DISPLAY
    // Without --show this returns at once, so the capture functions can call it unconditionally
    // after saving their picture. The IsWindow test covers a handle whose window has already gone.
    if (!g_presenting.on || !IsWindow(window))
        return;
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
    // current count of 0x10 give 0x20, which is 32 ms. RunGallery accepts at most 3600 seconds, so
    // the product of 3,600,000 ms fits a DWORD. The window tests come first because a dispatched
    // message may destroy or hide the window.
    while (IsWindow(window) && IsWindowVisible(window) &&
           GetTickCount() - start < DWORD(g_presenting.seconds * 1000)) {
        PumpPresenter(30);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Esc has to be caught before IsDialogMessage, which would turn it into a cancel
            // command for the dialog. Here it ends the showing and nothing more; closing the
            // window is left to the caller or to the responder's later actions.
            if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
                return;
            // A true result means the message has already been processed as dialog input, so it
            // must not be translated and dispatched a second time.
            if (!IsDialogMessage(window, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
    }
#else
    (void)window;
#endif
}

// Window class shared by the frames around controls, the report, the popup menu and the hidden
// owner of the find dialogs. RegisterFrame has to run before a window of this class is created.
constexpr const char* kFrameClass = "HvGalleryFrame";

// One entry of the gallery. The name serves as file name without the extension, as the text that
// --only matches and as the caption in the index, so two entries with one name would write to the
// same PNG. A slash in it puts the picture into a subfolder.
struct Picture {
    std::string name;
    // Receives the full path of the PNG to write. It returns false on failure and leaves the
    // reason in error, which RunGallery prints after the picture's name.
    std::function<bool(const std::string& path, std::string& error)> make;
};

// Paints a plain light gray background behind whatever stands in the frame and leaves all other
// messages to DefWindowProc. For WM_ERASEBKGND the device context arrives in wParam.
LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH brush = CreateSolidBrush(RGB(240, 240, 240));
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        // The brush is created anew for each erase, so it has to be deleted here or every repaint
        // would leak a GDI object.
        DeleteObject(brush);
        // A nonzero result tells the system that the background is done, so it does not erase
        // again.
        return 1;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Registers the frame class on the first call and does nothing afterwards. Each function that
// makes a frame can therefore call it first, whichever pictures --only selects and in whatever
// order they are made.
void RegisterFrame() {
    static bool done = false;
    if (done)
        return;
    WNDCLASS wc{};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = kFrameClass;
    wc.hInstance = PLAT_THIS_MODULE();
    RegisterClass(&wc);
    done = true;
}

// ---- control states ----

struct ControlState {
    const char* name;
    const char* cls;
    const char* text;
    // Control-specific bits; CaptureControl adds WS_CHILD and WS_VISIBLE itself.
    DWORD style;
    // Size of the control in pixels, without the margin. For a combo box with a dropping list the
    // height includes the open list, so 120 there does not mean a control 120 pixels high when
    // closed.
    int width, height;
    // Runs after the control has its font and its frame is active, so it may set the focus. Left
    // empty where the freshly created control already shows the wanted state.
    std::function<void(HWND)> setup;
};

// Adds the strings in order by sending the given message once for each. The message must be one
// that takes the string in lParam and ignores wParam, as LB_ADDSTRING and CB_ADDSTRING do.
void Items(HWND control, UINT message, std::initializer_list<const char*> items) {
    for (const char* item : items)
        SendMessage(control, message, 0, LPARAM(item));
}

// Builds the table of control pictures. Related states share a name prefix, so that "--only check"
// selects all the check box pictures at once. A new row needs no other change, since Pictures
// turns each one into an entry.
std::vector<ControlState> ControlStates() {
    const auto focus = [](HWND c) { SetFocus(c); };
    const auto disable = [](HWND c) { EnableWindow(c, FALSE); };
    const auto check = [](WPARAM state) {
        // The state is captured by value because the returned function runs long after check has
        // returned; a reference to the parameter would dangle by then.
        return [state](HWND c) { SendMessage(c, BM_SETCHECK, state, 0); };
    };
    // Fills a list box with the four file names. The rows below copy this lambda into their own
    // setup, since the table outlives this function's locals.
    const auto files = [](HWND c) {
        Items(c, LB_ADDSTRING, {"contours.grd", "faults.bln", "samples.dat", "wells.csv"});
    };
    return {
        {"button-push", "BUTTON", "Apply", BS_PUSHBUTTON, 90, 26, {}},
        {"button-default", "BUTTON", "OK", BS_DEFPUSHBUTTON, 90, 26, {}},
        {"button-focused", "BUTTON", "Options...", BS_PUSHBUTTON, 90, 26, focus},
        {"button-pressed", "BUTTON", "Cancel", BS_PUSHBUTTON, 90, 26,
         [](HWND c) { SendMessage(c, BM_SETSTATE, TRUE, 0); }},
        {"button-disabled", "BUTTON", "Help", BS_PUSHBUTTON, 90, 26, disable},
        {"check-unchecked", "BUTTON", "Show grid lines", BS_AUTOCHECKBOX, 150, 20, {}},
        {"check-checked", "BUTTON", "Show grid lines", BS_AUTOCHECKBOX, 150, 20, check(BST_CHECKED)},
        {"check-indeterminate", "BUTTON", "Mixed selection", BS_AUTO3STATE, 150, 20,
         check(BST_INDETERMINATE)},
        {"check-focused", "BUTTON", "Show grid lines", BS_AUTOCHECKBOX, 150, 20,
         [](HWND c) {
             SetFocus(c);
             SendMessage(c, BM_SETCHECK, BST_CHECKED, 0);
         }},
        {"check-disabled", "BUTTON", "Show grid lines", BS_AUTOCHECKBOX, 150, 20,
         [](HWND c) {
             SendMessage(c, BM_SETCHECK, BST_CHECKED, 0);
             EnableWindow(c, FALSE);
         }},
        {"radio-unchecked", "BUTTON", "Kriging", BS_AUTORADIOBUTTON, 150, 20, {}},
        {"radio-checked", "BUTTON", "Kriging", BS_AUTORADIOBUTTON, 150, 20, check(BST_CHECKED)},
        {"radio-disabled", "BUTTON", "Kriging", BS_AUTORADIOBUTTON, 150, 20,
         [](HWND c) {
             SendMessage(c, BM_SETCHECK, BST_CHECKED, 0);
             EnableWindow(c, FALSE);
         }},
        {"groupbox", "BUTTON", "Gridding method", BS_GROUPBOX, 180, 70, {}},
        {"static-left", "STATIC", "Search radius (map units):", SS_LEFT, 180, 16, {}},
        {"static-wrapped",
         "STATIC",
         "Long labels break between words to fit the width of the control.",
         SS_LEFT,
         180,
         34,
         {}},
        {"static-centered", "STATIC", "Centred", SS_CENTER, 180, 16, {}},
        {"static-disabled", "STATIC", "Not available", SS_LEFT, 180, 16, disable},
        {"static-etched", "STATIC", "", SS_ETCHEDHORZ, 180, 2, {}},
        {"edit-empty", "EDIT", "", WS_BORDER | ES_AUTOHSCROLL, 180, 22, {}},
        {"edit-text", "EDIT", "1250.75", WS_BORDER | ES_AUTOHSCROLL, 180, 22, {}},
        {"edit-selected", "EDIT", "surface.grd", WS_BORDER | ES_AUTOHSCROLL, 180, 22,
         [](HWND c) {
             // An edit control without ES_NOHIDESEL hides its selection while it lacks the focus,
             // so the focus is needed for the highlight to appear. The range 0 to 7 then covers
             // "surface" and leaves ".grd" unselected.
             SetFocus(c);
             SendMessage(c, EM_SETSEL, 0, 7);
         }},
        {"edit-caret", "EDIT", "Größe", WS_BORDER | ES_AUTOHSCROLL, 180, 22,
         [](HWND c) {
             // An edit control has a caret only while it holds the focus. Equal start and end in
             // EM_SETSEL place the caret without selecting anything.
             SetFocus(c);
             SendMessage(c, EM_SETSEL, 3, 3);
         }},
        {"edit-readonly", "EDIT", "read only", WS_BORDER | ES_READONLY, 180, 22, {}},
        {"edit-disabled", "EDIT", "disabled", WS_BORDER, 180, 22, disable},
        {"edit-password", "EDIT", "secret", WS_BORDER | ES_PASSWORD, 180, 22, {}},
        {"edit-multiline",
         "EDIT",
         "First line\r\nSecond line\r\nThird line",
         WS_BORDER | ES_MULTILINE,
         180,
         60,
         {}},
        {"listbox", "LISTBOX", "", WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 180, 80,
         [files](HWND c) {
             // The strings must go in before the selection, because an index into an empty list
             // selects nothing. Indexes count from zero, so 1 is "faults.bln".
             files(c);
             SendMessage(c, LB_SETCURSEL, 1, 0);
         }},
        {"listbox-focused", "LISTBOX", "", WS_BORDER | LBS_NOTIFY, 180, 80,
         [files](HWND c) {
             files(c);
             SendMessage(c, LB_SETCURSEL, 2, 0);
             SetFocus(c);
         }},
        {"listbox-multiple", "LISTBOX", "", WS_BORDER | LBS_MULTIPLESEL, 180, 80,
         [files](HWND c) {
             files(c);
             // LB_SETSEL takes the on/off flag in wParam and the index in lParam, the other way
             // round from LB_SETCURSEL. The first and third items end up selected, which shows a
             // selection with a gap in it.
             SendMessage(c, LB_SETSEL, TRUE, 0);
             SendMessage(c, LB_SETSEL, TRUE, 2);
         }},
        {"listbox-disabled", "LISTBOX", "", WS_BORDER, 180, 80,
         [files](HWND c) {
             files(c);
             SendMessage(c, LB_SETCURSEL, 1, 0);
             EnableWindow(c, FALSE);
         }},
        {"combobox-droplist", "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL, 180, 120,
         [](HWND c) {
             Items(c, CB_ADDSTRING, {"Kriging", "Minimum curvature", "Nearest neighbour"});
             SendMessage(c, CB_SETCURSEL, 0, 0);
         }},
        {"combobox-focused", "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL, 180, 120,
         [](HWND c) {
             Items(c, CB_ADDSTRING, {"Kriging", "Minimum curvature"});
             SendMessage(c, CB_SETCURSEL, 1, 0);
             SetFocus(c);
         }},
        {"combobox-dropdown", "COMBOBOX", "", CBS_DROPDOWN | WS_VSCROLL, 180, 120,
         [](HWND c) {
             Items(c, CB_ADDSTRING, {"0.5", "1", "2"});
             // This is an index and not the value to show; it picks the third string, which
             // happens to read "2".
             SendMessage(c, CB_SETCURSEL, 2, 0);
         }},
        {"combobox-simple", "COMBOBOX", "", CBS_SIMPLE, 180, 90,
         [](HWND c) {
             Items(c, CB_ADDSTRING, {"Arial", "Courier New", "Times New Roman"});
             SendMessage(c, CB_SETCURSEL, 0, 0);
         }},
        {"updown", UPDOWN_CLASS, "", 0, 18, 24,
         [](HWND c) {
             // The range goes first, as a position is held within the range in force when it is
             // set. UDM_SETRANGE32 takes the low end in wParam and the high end in lParam.
             SendMessage(c, UDM_SETRANGE32, 0, 10);
             SendMessage(c, UDM_SETPOS32, 0, 3);
         }},
        {"progress", PROGRESS_CLASS, "", 0, 180, 18, [](HWND c) { SendMessage(c, PBM_SETPOS, 62, 0); }},
        {"combobox-disabled", "COMBOBOX", "", CBS_DROPDOWNLIST, 180, 120,
         [](HWND c) {
             Items(c, CB_ADDSTRING, {"Kriging"});
             SendMessage(c, CB_SETCURSEL, 0, 0);
             EnableWindow(c, FALSE);
         }},
    };
}

// Puts the control into a frame of its own with a margin of 10 pixels on each side, applies the
// state and saves the whole frame. Destroying the frame takes the child control with it, so
// nothing is left over for the next picture.
bool CaptureControl(const ControlState& state, const std::string& path, std::string& error) {
    RegisterFrame();
    const int margin = 10;
    // The low two bits of a combo box style hold its kind: 1 is simple, 2 is dropdown, 3 is
    // drop-down list. They have to be compared as a number, since the bit of CBS_SIMPLE is also
    // set in CBS_DROPDOWNLIST.
    const bool dropdown = std::strcmp(state.cls, "COMBOBOX") == 0 && (state.style & 3) != CBS_SIMPLE;
    // A closed combo box shows just its top field, so the frame is sized for 26 pixels and not for
    // the list: 26 + 2 * 10 = 46 instead of 140. A simple combo box keeps its list open and needs
    // the full height.
    const int frameHeight = (dropdown ? 26 : state.height) + 2 * margin;
    HWND frame = CreateWindowEx(0, kFrameClass, "", WS_POPUP | WS_VISIBLE, 100, 100, state.width + 2 * margin,
                                frameHeight, nullptr, nullptr, PLAT_THIS_MODULE(), nullptr);
    HWND control = CreateWindowEx(0, state.cls, state.text, WS_CHILD | WS_VISIBLE | state.style, margin,
                                  margin, state.width, state.height, frame,
                                  reinterpret_cast<HMENU>(uintptr_t(100)), PLAT_THIS_MODULE(), nullptr);
    if (frame == nullptr || control == nullptr) {
        error = "cannot make the window";
        DestroyWindow(frame);
        return false;
    }
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // Controls start out with the system font; without this message the texts would not be drawn
    // in the GUI font.
    SendMessage(control, WM_SETFONT, WPARAM(font), TRUE);
    // The frame is made active before setup runs, so that a SetFocus there lands in the active
    // window and the focused looks are drawn.
    SetActiveWindow(frame);
    if (state.setup)
        state.setup(control);
    // Setup may have changed the look of the control, so the whole frame is marked for repainting,
    // background included, before the picture is taken.
    InvalidateRect(frame, nullptr, TRUE);
    UpdateAllWindows();
    const bool ok = SaveWindowAsPng(frame, path, error);
    Present(frame);
    DestroyWindow(frame);
    return ok;
}

// ---- windows answered by the responder ----

// Saves the window the responder is shown, then takes the default answer.
class CaptureResponder : public plat::Responder {
public:
    explicit CaptureResponder(std::string path) : path_(std::move(path)) {}
    // Returns the actions to carry out on a window that has just been shown. Saving comes first
    // and closing last, because the window must still be open and unanswered when the picture is
    // taken. If a call shows more than one window, each one is written to the same path and the
    // last result counts.
    std::vector<plat::ResponderAction> Respond(const plat::Shown& shown) override {
        // The lambda keeps a pointer to this responder and runs after Respond has returned, so the
        // responder must outlive the window. Capture holds it in a shared_ptr until the result has
        // been read.
        std::vector<plat::ResponderAction> actions{plat::respond::Call([this](HWND window) {
            UpdateAllWindows();
            saved_ = SaveWindowAsPng(window, path_, error_);
            Present(window);
        })};
        // Message boxes get the default actions and other windows get Esc. Esc would not do for
        // all boxes: in Win32 a box with Yes and No, or with Abort, Retry and Ignore, has no
        // Cancel and does not react to it.
        const std::vector<plat::ResponderAction> rest =
            shown.kind == plat::ShownKind::MessageBox
                ? plat::DefaultActions(shown)
                : std::vector<plat::ResponderAction>{plat::respond::Key("Esc")};
        actions.insert(actions.end(), rest.begin(), rest.end());
        return actions;
    }
    // Gives the outcome once the modal call is over. On failure error is never left empty: if no
    // message came from saving, for instance because no window appeared at all, it says "nothing
    // was shown".
    bool Result(std::string& error) const {
        error = saved_ ? std::string() : error_.empty() ? "nothing was shown" : error_;
        return saved_;
    }

private:
    std::string path_;
    bool saved_ = false;
    std::string error_;
};

// Runs show, which is expected to block in a modal window, with a CaptureResponder in place to
// save and close that window. Without the responder the modal call would have nobody to answer it.
// The value the dialog returns plays no part; success means that a picture was saved.
bool Capture(const std::string& path, std::string& error, const std::function<void()>& show) {
    auto responder = std::make_shared<CaptureResponder>(path);
    {
        plat::ScopedResponder scope(responder);
        show();
    }
    return responder->Result(error);
}

// One message box picture: the name in the gallery, the MB_ flags for buttons, icon and default
// button, and the text. The caption is the same for all and is given in Pictures.
struct BoxKind {
    const char* name;
    UINT type;
    const char* text;
};

constexpr BoxKind kBoxes[] = {
    {"msgbox-ok", MB_OK, "The grid was written."},
    {"msgbox-okcancel-info", MB_OKCANCEL | MB_ICONASTERISK,
     "Gridding 120,000 points takes a few minutes. Go on?"},
    {"msgbox-abortretryignore-error", MB_ABORTRETRYIGNORE | MB_ICONHAND,
     "The file 'wells.csv' could not be read: the disk is not ready."},
    {"msgbox-yesnocancel-question", MB_YESNOCANCEL | MB_ICONQUESTION, "Save the changes to 'surface.grd'?"},
    {"msgbox-yesno-warning", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2,
     "The output file exists.\nDo you want to replace it?"},
    {"msgbox-retrycancel", MB_RETRYCANCEL, "The printer is not responding."},
};

// ---- sheets and wizards ----

std::vector<uint8_t> PageBytes(const char* caption, std::initializer_list<plat::DialogItemModel> items) {
    // Sizes here are dialog units, which scale with the font named in the template, and not
    // pixels. The result is the template in its binary form; whoever passes its address on must
    // keep the vector alive.
    plat::DialogTemplateModel t;
    t.style = WS_CHILD | DS_SETFONT;
    t.caption = caption;
    t.pointSize = 8;
    t.face = "MS Shell Dlg";
    t.cx = 210;
    t.cy = 110;
    t.items = items;
    return plat::WriteDialogTemplate(t);
}

// Describes one control of a page in dialog units. WS_CHILD and WS_VISIBLE are added here, so
// callers pass just what is special to the control. Coordinates are narrowed to 16 bits, as the
// template stores them.
plat::DialogItemModel Item(const char* cls, const char* text, int id, DWORD style, int x, int y, int cx,
                           int cy) {
    plat::DialogItemModel item;
    item.className = cls;
    item.text.text = text;
    // An id of -1, used for labels and group boxes that no code addresses, becomes 0xFFFFFFFF.
    item.id = uint32_t(id);
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = int16_t(x);
    item.y = int16_t(y);
    item.cx = int16_t(cx);
    item.cy = int16_t(cy);
    return item;
}

// Dialog procedure of both pages in both the sheet and the wizard.
intptr_t PageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Controls 201 and 203 stand on the first page. The second page comes through here as
        // well, where these messages find no such control and have no effect.
        SendDlgItemMessage(page, 201, BM_SETCHECK, BST_CHECKED, 0);
        SendDlgItemMessage(page, 203, CB_ADDSTRING, 0, LPARAM("Solid"));
        SendDlgItemMessage(page, 203, CB_ADDSTRING, 0, LPARAM("Dashed"));
        SendDlgItemMessage(page, 203, CB_SETCURSEL, 0, 0);
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // A wizard page sets the buttons when it becomes active, and the message goes to the
        // parent because the sheet, not the page, owns them. Both pages ask for Back and Next, so
        // neither shows a Finish button.
        if (hdr->code == plat::PSN_SETACTIVE)
            SendMessage(GetParent(page), plat::PSM_SETWIZBUTTONS, 0, plat::PSWIZB_BACK | plat::PSWIZB_NEXT);
    }
    return FALSE;
}

// Shows a two-page property sheet, or the same pages as a wizard with other captions and a longer
// first label. It blocks until the sheet closes, so it is meant to be called inside Capture, whose
// responder sends the Esc.
intptr_t RunSheet(bool wizard) {
    // The page structures below hold bare pointers into first and second, so both vectors have to
    // stay alive and unchanged until PropertySheet returns.
    const std::vector<uint8_t> first = PageBytes(
        wizard ? "Welcome" : "Lines",
        {Item("STATIC", wizard ? "This wizard fetches and installs the latest update." : "Line &style:", -1,
              SS_LEFT, 7, 9, 190, wizard ? 20 : 8),
         Item("COMBOBOX", "", 203, CBS_DROPDOWNLIST | WS_TABSTOP, 7, 32, 120, 60),
         Item("BUTTON", "Draw &outline", 201, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 52, 120, 10),
         Item("BUTTON", "Draw &labels", 202, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 66, 120, 10)});
    const std::vector<uint8_t> second =
        PageBytes(wizard ? "Connect" : "Fill",
                  {Item("STATIC", "&Colour:", -1, SS_LEFT, 7, 9, 40, 8),
                   Item("EDIT", "255, 255, 255", 204, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 50, 7, 90, 12),
                   Item("BUTTON", "Pattern", -1, BS_GROUPBOX, 7, 28, 190, 50),
                   Item("BUTTON", "&None", 205, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 42, 60, 10),
                   Item("BUTTON", "&Hatched", 206, BS_AUTORADIOBUTTON, 14, 56, 60, 10)});
    plat::PROPSHEETPAGE pages[2] = {};
    const std::vector<uint8_t>* bytes[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        pages[i].dwSize = sizeof pages[i];
        // With this flag pszTemplate is taken as the address of a template in memory instead of a
        // resource name, which is why the byte pointer is cast to that type.
        pages[i].dwFlags = plat::PSP_DLGINDIRECT;
        pages[i].pszTemplate = reinterpret_cast<const char*>(bytes[i]->data());
        pages[i].templateSize = bytes[i]->size();
        pages[i].pfnDlgProc = PageProc;
    }
    plat::PROPSHEETHEADER header{};
    header.dwSize = sizeof header;
    header.dwFlags = plat::PSH_PROPSHEETPAGE | (wizard ? plat::PSH_WIZARD : 0);
    header.pszCaption = wizard ? "Update Wizard" : "Line and Fill";
    header.nPages = 2;
    header.ppsp = pages;
    return plat::PropertySheet(&header);
}

// ---- common dialogs ----

void ShowFileDialog(bool save) {
    // The buffer works both ways: its content is the name proposed on opening, and the dialog
    // writes the chosen path back into it. It must therefore be writable and its size passed in
    // nMaxFile.
    char file[512] = "surface.grd";
    plat::OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    // Pairs of label and pattern, each closed by a null. The list ends at an empty string, made
    // here by the written \0 at the end together with the literal's own terminator; a missing \0
    // would let the reader run past the end.
    ofn.lpstrFilter =
        "Grid files (*.grd)\0*.grd\0Data files (*.dat;*.csv)\0*.dat;*.csv\0All files (*.*)\0*.*\0";
    // Filter indexes count from 1, so this selects the grid files.
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = plat::OFN_EXPLORER | plat::OFN_HIDEREADONLY | (save ? plat::OFN_OVERWRITEPROMPT : 0);
    if (save)
        plat::GetSaveFileName(&ofn);
    else
        plat::GetOpenFileName(&ofn);
}

// Adds a printer when none is configured, so that the print pictures do not depend on the machine.
// An existing printer is left as it is, and a second call finds the one added by the first.
void EnsurePrinter() {
    if (!plat::ConfiguredPrinters().empty())
        return;
    plat::PrinterConfig printer;
    printer.name = "Gallery Printer";
    printer.dpiX = printer.dpiY = 150;
    // The paper is given in dots: 1275 / 150 = 8.5 inches wide and 1650 / 150 = 11 inches high. A
    // change of the resolution has to change these two as well.
    printer.paperWidth = 1275;
    printer.paperHeight = 1650;
    plat::AddPrinter(printer);
}

// Saves a dialog that is already open and whose creating call has returned, so no responder is
// needed. It takes over the window and destroys it; a null window is reported as an error.
bool CaptureModeless(const std::string& path, std::string& error, HWND window) {
    if (window == nullptr) {
        error = "cannot make the dialog";
        return false;
    }
    UpdateAllWindows();
    const bool ok = SaveWindowAsPng(window, path, error);
    Present(window);
    DestroyWindow(window);
    return ok;
}

// Find and replace dialogs are modeless and need an owner window. The owner is created without
// WS_VISIBLE, so it does not appear itself.
bool CaptureFind(bool replace, const std::string& path, std::string& error) {
    RegisterFrame();
    HWND owner = CreateWindowEx(0, kFrameClass, "Owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                PLAT_THIS_MODULE(), nullptr);
    char what[80] = "contour";
    char with[80] = "isoline";
    // The dialog keeps using this structure and the two text buffers while it is open. They may be
    // locals because CaptureModeless destroys the dialog before it returns; the owner goes after
    // that.
    plat::FINDREPLACE fr{};
    fr.lStructSize = sizeof fr;
    fr.hwndOwner = owner;
    fr.Flags = plat::FR_DOWN;
    fr.lpstrFindWhat = what;
    fr.wFindWhatLen = sizeof what;
    fr.lpstrReplaceWith = with;
    fr.wReplaceWithLen = sizeof with;
    const bool ok = CaptureModeless(path, error, replace ? plat::ReplaceText(&fr) : plat::FindText(&fr));
    DestroyWindow(owner);
    return ok;
}

// ---- rich edit ----

struct Format {
    // While CFE_AUTOCOLOR is set the rich edit uses the system text colour and ignores the color
    // field. A format that wants its own colour has to leave this bit out, as the warning line in
    // MakeReport does.
    DWORD effects = CFE_AUTOCOLOR;
    LONG height = 200;
    COLORREF color = 0;
    LONG offset = 0;
};

// Appends as the report window does: the caret to the end, the format on
// the empty selection there, then the text.
void Append(HWND edit, const char* text, const Format& format) {
    // The length is asked for in characters because EM_EXSETSEL counts positions in characters. A
    // byte count would go wrong as soon as the UTF-8 text held anything beyond ASCII.
    GETTEXTLENGTHEX g{GTL_NUMCHARS, CP_UTF8};
    const LONG chars = LONG(SendMessage(edit, EM_GETTEXTLENGTHEX, WPARAM(&g), 0));
    CHARRANGE at{chars, chars};
    SendMessage(edit, EM_EXSETSEL, 0, LPARAM(&at));
    CHARFORMAT cf{};
    cf.cbSize = sizeof cf;
    // The mask names the attributes to be set, and those outside it keep their value. All five are
    // listed each time, so bold or a raised offset from the previous piece does not carry over
    // into the next.
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_SIZE | CFM_COLOR | CFM_OFFSET;
    cf.dwEffects = format.effects;
    cf.yHeight = format.height;
    cf.crTextColor = format.color;
    cf.yOffset = format.offset;
    SendMessage(edit, EM_SETCHARFORMAT, SCF_SELECTION, LPARAM(&cf));
    SendMessage(edit, EM_REPLACESEL, FALSE, LPARAM(text));
}

// A short report of the kind the report window shows.
HWND MakeReport() {
    // The frame is returned and belongs to the caller, who destroys it and with it the edit
    // control. CaptureRichWindow saves it as a window, while CaptureRichPage prints the text
    // inside.
    RegisterFrame();
    HWND frame = CreateWindowEx(0, kFrameClass, "", WS_POPUP | WS_VISIBLE, 0, 0, 620, 420, nullptr, nullptr,
                                PLAT_THIS_MODULE(), nullptr);
    HWND edit =
        CreateWindowEx(0, plat::RICHEDIT_CLASS, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 620, 420,
                       frame, reinterpret_cast<HMENU>(uintptr_t(100)), PLAT_THIS_MODULE(), nullptr);
    const Format title{CFE_BOLD | CFE_AUTOCOLOR, 320};
    const Format plain{};
    const Format bold{CFE_BOLD | CFE_AUTOCOLOR};
    Append(edit, "Gridding Report\n", title);
    Append(edit, "Data source: wells.csv, 1,204 points (3 duplicates removed).\n\n", plain);
    PARAFORMAT pf{};
    pf.cbSize = sizeof pf;
    pf.dwMask = PFM_TABSTOPS;
    pf.cTabCount = 3;
    // Tab stops are in twips, 1440 to the inch, so the columns start at 1.5, 2.5 and 3.5 inches.
    pf.rgxTabs[0] = 2160;
    pf.rgxTabs[1] = 3600;
    pf.rgxTabs[2] = 5040;
    // Applies to the paragraph that holds the caret, which the last Append left at the end of the
    // text. The lines added afterwards continue that paragraph format, so the tabs must be set
    // before the table is appended.
    SendMessage(edit, EM_SETPARAFORMAT, 0, LPARAM(&pf));
    Append(edit, "Statistic\tX\tY\tZ\n", bold);
    Append(edit, "Minimum\t0.25\t10.0\t-12.5\nMaximum\t980.5\t1204.0\t311.75\nMean\t488.1\t603.9\t140.2\n\n",
           plain);
    Append(edit, "Variogram: spherical, scale 2, range 500 m", plain);
    // A raised digit, which makes the unit read as square metres: 7.5 points high and lifted by 3
    // points. The full stop that follows goes back to the plain format.
    Append(edit, "2", Format{CFE_AUTOCOLOR, 150, 0, 60});
    Append(edit, ".\n", plain);
    Append(edit, "Warning: 12 nodes lie more than two search radii from the nearest point.\n",
           Format{CFE_ITALIC, 200, RGB(180, 30, 30)});
    return frame;
}

HWND ReportEdit(HWND frame) {
    // The id 100 is the one MakeReport gives the edit control; the two have to agree.
    return GetDlgItem(frame, 100);
}

// Callback for EM_STREAMOUT. The cookie is the address of the std::string to fill, and the text
// may arrive in several pieces, so each is appended.
DWORD WriteToString(uintptr_t cookie, BYTE* buffer, LONG cb, LONG* pcb) {
    reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<const char*>(buffer), size_t(cb));
    *pcb = cb;
    // Zero lets the streaming go on; another value would stop it. The count stored in pcb tells
    // the control that the whole piece was taken.
    return 0;
}

// Prints the report to a printer DC and saves the printed page as the picture, then writes the
// same text as RTF under the same name with another extension. Unlike the window pictures, this
// one shows the layout for paper.
bool CaptureRichPage(const std::string& path, std::string& error) {
    EnsurePrinter();
    HWND frame = MakeReport();
    HWND edit = ReportEdit(frame);
    const std::string printer = plat::SelectedPrinterName();
    HDC hdc = plat::CreateDC(nullptr, printer.c_str(), nullptr, nullptr);
    if (hdc == nullptr) {
        error = "no printer DC";
        DestroyWindow(frame);
        return false;
    }
    plat::DOCINFO doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = "Gridding Report";
    plat::StartDoc(hdc, &doc);
    plat::StartPage(hdc);
    // Turns device dots into twips, the unit EM_FORMATRANGE expects. At 150 dpi, 1275 dots give
    // 1275 * 1440 / 150 = 12240 twips, or 8.5 inches. Multiplying first matters: 1275 / 150 in
    // integers would be 8 and lose half an inch.
    const int width = GetDeviceCaps(hdc, HORZRES) * 1440 / GetDeviceCaps(hdc, LOGPIXELSX);
    const int height = GetDeviceCaps(hdc, VERTRES) * 1440 / GetDeviceCaps(hdc, LOGPIXELSY);
    // The text area leaves a margin of 1440 twips, one inch, on each side of the page rectangle.
    // The range from 0 to -1 stands for the whole text.
    plat::FORMATRANGE fr{hdc, hdc, {1440, 1440, width - 1440, height - 1440}, {0, 0, width, height}, {0, -1}};
    SendMessage(edit, plat::EM_FORMATRANGE, TRUE, LPARAM(&fr));
    plat::EndPage(hdc);
    plat::EndDoc(hdc);
    DeleteDC(hdc);
    std::vector<plat::PrintedPage> pages = plat::TakePrintedPages();
    // The test for an empty list has to come first, since back() on an empty vector is undefined.
    bool ok = !pages.empty() && plat::SavePageAsPng(pages.back(), path, error);
    if (pages.empty())
        error = "nothing was printed";
    // The same text as RTF beside the page.
    std::string rtf;
    plat::EDITSTREAM stream{uintptr_t(&rtf), 0, WriteToString};
    SendMessage(edit, plat::EM_STREAMOUT, plat::SF_RTF, LPARAM(&stream));
    std::ofstream out(std::filesystem::path(path).replace_extension(".rtf"), std::ios::binary);
    out << rtf;
    ok = ok && bool(out);
    DestroyWindow(frame);
    return ok;
}

bool CaptureRichWindow(const std::string& path, std::string& error) {
    HWND frame = MakeReport();
    UpdateAllWindows();
    const bool ok = SaveWindowAsPng(frame, path, error);
    Present(frame);
    DestroyWindow(frame);
    return ok;
}

// ---- popup menu ----

// A popup menu drawn as it stands: items, the shortcut after a tab
// right-aligned, separators, check marks and grayed items.
bool CapturePopupMenu(const std::string& path, std::string& error) {
    // The menu is never popped up. Its items are read back through the menu functions and drawn by
    // hand into a frame, so no modal menu loop has to be answered.
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, 1, "&Copy\tCtrl+C");
    AppendMenu(menu, MF_STRING | MF_GRAYED, 2, "&Paste\tCtrl+V");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING | MF_CHECKED, 3, "Show &grid");
    AppendMenu(menu, MF_STRING, 4, "&Properties...");
    RegisterFrame();
    const int rowHeight = 22, width = 200;
    const int count = GetMenuItemCount(menu);
    // Adds up the row heights plus 2 pixels above and below. Four items and a separator give 4 + 4
    // * 22 + 7 = 99. The drawing loop must advance y by the same amounts, or the rows would not
    // fit the frame.
    int height = 4;
    for (int i = 0; i < count; ++i)
        height += IsMenuSeparator(menu, i) ? 7 : rowHeight;
    HWND frame = CreateWindowEx(0, kFrameClass, "", WS_POPUP | WS_VISIBLE, 100, 100, width, height, nullptr,
                                nullptr, PLAT_THIS_MODULE(), nullptr);
    HDC hdc = GetDC(frame);
    RECT all{0, 0, width, height};
    HBRUSH white = CreateSolidBrush(RGB(250, 250, 250)), border = CreateSolidBrush(RGB(150, 150, 150));
    FillRect(hdc, &all, white);
    FrameRect(hdc, &all, border);
    HGDIOBJ oldFont = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(hdc, TRANSPARENT);
    int y = 2;
    for (int i = 0; i < count; ++i) {
        if (IsMenuSeparator(menu, i)) {
            // A line one pixel high in the middle of the 7 pixels a separator takes up, with 3
            // free above and below.
            RECT line{6, y + 3, width - 6, y + 4};
            FillRect(hdc, &line, border);
            y += 7;
            continue;
        }
        char text[128] = {};
        GetMenuString(menu, unsigned(i), text, int(sizeof text), MF_BYPOSITION);
        const unsigned state = GetMenuState(menu, unsigned(i), MF_BYPOSITION);
        const std::string label = text;
        const size_t tab = label.find('\t');
        SetTextColor(hdc, (state & MF_GRAYED) ? RGB(150, 150, 150) : RGB(0, 0, 0));
        // Labels start at 28 to leave a column for the check mark, which has its own rectangle
        // from 8 to 24. Label and shortcut share this rectangle, one drawn from the left and the
        // other against the right edge.
        RECT r{28, y, width - 12, y + rowHeight};
        // For "&Copy\tCtrl+C" the tab is at 5, so "&Copy" is drawn here and "Ctrl+C" below.
        // Without a tab, find gives npos and substr(0, npos) is the whole text.
        DrawText(hdc, label.substr(0, tab).c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER);
        if (tab != std::string::npos)
            DrawText(hdc, label.substr(tab + 1).c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        if (state & MF_CHECKED) {
            RECT mark{8, y, 24, y + rowHeight};
            DrawText(hdc, "\xE2\x9C\x93", -1, &mark, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        }
        y += rowHeight;
    }
    // The old font goes back before the DC is released. The GUI font is a stock object and is not
    // deleted, while the two brushes were created here and are.
    SelectObject(hdc, oldFont);
    DeleteObject(white);
    DeleteObject(border);
    ReleaseDC(frame, hdc);
    const bool ok = SaveWindowAsPng(frame, path, error);
    Present(frame);
    DestroyWindow(frame);
    DestroyMenu(menu);
    return ok;
}

// Puts together the complete list in the order in which pictures are made and shown in the index.
// Nothing is drawn yet: each entry holds a function that RunGallery calls later, so --list can
// print the names without opening a window.
std::vector<Picture> Pictures() {
    std::vector<Picture> all;
    // Each lambda copies its state, because the vector from ControlStates is gone when the loop
    // ends, long before the lambda runs.
    for (const auto& state : ControlStates())
        all.push_back({state.name, [state](const std::string& p, std::string& e) {
                           return CaptureControl(state, p, e);
                       }});
    for (const auto& box : kBoxes)
        all.push_back({box.name, [box](const std::string& p, std::string& e) {
                           return Capture(
                               p, e, [&] { plat::MessageBoxWindow(nullptr, box.text, "Gallery", box.type); });
                       }});
    all.push_back({"dialog-open", [](const std::string& p, std::string& e) {
                       return Capture(p, e, [] { ShowFileDialog(false); });
                   }});
    all.push_back({"dialog-save", [](const std::string& p, std::string& e) {
                       return Capture(p, e, [] { ShowFileDialog(true); });
                   }});
    all.push_back({"dialog-print", [](const std::string& p, std::string& e) {
                       EnsurePrinter();
                       return Capture(p, e, [] {
                           plat::PRINTDLG pd{};
                           pd.lStructSize = sizeof pd;
                           pd.nMinPage = 1;
                           pd.nMaxPage = 9;
                           pd.Flags = plat::PD_NOSELECTION;
                           plat::PrintDlg(&pd);
                       });
                   }});
    all.push_back({"dialog-pagesetup", [](const std::string& p, std::string& e) {
                       return Capture(p, e, [] {
                           plat::PAGESETUPDLG psd{};
                           psd.lStructSize = sizeof psd;
                           psd.Flags = plat::PSD_INTHOUSANDTHSOFINCHES;
                           plat::PageSetupDlg(&psd);
                       });
                   }});
    all.push_back(
        {"dialog-find", [](const std::string& p, std::string& e) { return CaptureFind(false, p, e); }});
    all.push_back(
        {"dialog-replace", [](const std::string& p, std::string& e) { return CaptureFind(true, p, e); }});
    all.push_back({"sheet", [](const std::string& p, std::string& e) {
                       return Capture(p, e, [] { RunSheet(false); });
                   }});
    all.push_back({"wizard", [](const std::string& p, std::string& e) {
                       return Capture(p, e, [] { RunSheet(true); });
                   }});
    all.push_back({"popupmenu", CapturePopupMenu});
    all.push_back({"richedit-window", CaptureRichWindow});
    all.push_back({"richedit-page", CaptureRichPage});
    // The prefix puts these pictures into a subfolder and under a heading of their own in the
    // index, and lets "--only toolbase/" select them together. Keeping them next to one another in
    // the list matters to WriteIndex.
    for (auto& [name, make] : ToolbasePictures())
        all.push_back({"toolbase/" + name, std::move(make)});
    for (GalleryPicture& p : GalleryAdditions())
        all.push_back({p.name, std::move(p.make)});
    return all;
}

// An empty list selects everything. Otherwise the name has to begin with one of the entries, upper
// and lower case kept apart: "combobox-drop" selects combobox-droplist and combobox-dropdown. An
// entry longer than the name does not match.
bool Wanted(const std::string& name, const std::vector<std::string>& only) {
    if (only.empty())
        return true;
    for (const auto& o : only)
        if (name.compare(0, o.size(), o) == 0)
            return true;
    return false;
}

// Splits at commas and drops empty pieces, so "a,,b" gives two names. An empty piece must not get
// through, as Wanted would take it for a prefix of every name. Blanks are kept as part of a name.
std::vector<std::string> SplitNames(const std::string& list) {
    std::vector<std::string> names;
    std::stringstream in(list);
    std::string name;
    while (std::getline(in, name, ','))
        if (!name.empty())
            names.push_back(name);
    return names;
}

// index.html beside the pictures: each one under its name, grouped by the
// folder its name gives.
std::string HtmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '&'   ? "&amp;"
               : c == '<' ? "&lt;"
               : c == '>' ? "&gt;"
               : c == '"' ? "&quot;"
                          : std::string(1, c);
    return out;
}

// Writes the page afresh from the names given, replacing an earlier one. RunGallery passes the
// pictures that were made in this run, so the page has no entry for one that failed or was not
// selected.
bool WriteIndex(const std::string& folder, const std::vector<std::string>& names) {
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>hvhost gallery</title>\n"
         << "<style>body{font-family:sans-serif} figure{display:inline-block;margin:8px;vertical-align:top}"
         << " figcaption{font-size:small}</style></head><body>\n";
    // A value that no folder name is expected to have, so the first picture gets a heading even
    // though its group may be the empty string.
    std::string group = "\x01";
    for (const std::string& name : names) {
        const size_t slash = name.rfind('/');
        const std::string g = slash == std::string::npos ? std::string() : name.substr(0, slash);
        // A heading is written whenever the folder differs from that of the previous picture.
        // Names are not sorted here, so a folder whose pictures were scattered over the list would
        // get its heading more than once.
        if (g != group) {
            html << "<h2>" << HtmlEscaped(g.empty() ? "windowing layer" : g) << "</h2>\n";
            group = g;
        }
        html << "<figure><img src=\"" << HtmlEscaped(name) << ".png\" alt=\"" << HtmlEscaped(name)
             << "\"><figcaption>" << HtmlEscaped(name) << "</figcaption></figure>\n";
    }
    html << "</body></html>\n";
    const std::string path = (std::filesystem::path(folder) / "index.html").string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << html.str();
    // Closing flushes the buffer, so the test that follows also catches a write that fails at the
    // very end, for instance on a full disk.
    out.close();
    if (!out) {
        std::fprintf(stderr, "hvhost gallery: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Reads the options, builds the list of pictures, then makes the selected ones in turn and writes
// the index. A picture that fails is reported and counted but does not stop the rest; the status
// is kOk when no picture failed and the index was written.
int RunGallery(const Args& args) {
    std::string folder;
    std::vector<std::string> only;
    bool list = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--list") {
            list = true;
        } else if (args[i] == "--show") {
            g_presenting.on = true;
        } else if (args[i] == "--seconds") {
            char* end = nullptr;
            g_presenting.seconds = i + 1 < args.size() ? std::strtod(args[i + 1].c_str(), &end) : 0;
            // Refuses a missing value, text that is no number, trailing characters as in "5s", and
            // numbers outside the range. Writing the test as !(x > 0) also refuses NaN, for which
            // every comparison is false. The check for a missing value must come first, since the
            // ones after it read args[i + 1].
            if (i + 1 >= args.size() || end == args[i + 1].c_str() || *end || !(g_presenting.seconds > 0) ||
                g_presenting.seconds > 3600)
                return UsageError("gallery", "--seconds needs a number of seconds up to 3600");
            ++i;
        } else if (args[i] == "--only") {
            if (i + 1 >= args.size())
                return UsageError("gallery", "--only needs a list of names");
            // A second --only replaces the first list instead of adding to it.
            only = SplitNames(args[++i]);
        } else if (!args[i].empty() && args[i][0] == '-') {
            return UsageError("gallery", "unknown option '" + args[i] + "'");
        } else if (folder.empty()) {
            folder = args[i];
        } else {
            return UsageError("gallery", "one output folder only");
        }
    }
    const std::vector<Picture> pictures = Pictures();
    // Comes before the checks for the folder and the display, so listing needs neither. It honours
    // --only, which makes it a way to try out a selection.
    if (list) {
        for (const auto& p : pictures)
            if (Wanted(p.name, only))
                std::printf("%s\n", p.name.c_str());
        return kOk;
    }
    if (folder.empty())
        return UsageError("gallery", "no output folder");
    if (g_presenting.on) {
#ifdef HVHOST_WITH_DISPLAY
        if (!StartPresenter()) {
            std::fprintf(stderr, "hvhost gallery: no display to show the windows on (is DISPLAY set?)\n");
            return kFailed;
        }
#else
        std::fprintf(stderr, "hvhost gallery: this hvhost was built without the display layer\n");
        return kFailed;
#endif
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The return value of create_directories is no use here, as it is false for a folder that
    // already exists. The error code and a look at the result tell whether the folder can be used.
    if (ec || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "hvhost gallery: cannot make the folder '%s'\n", folder.c_str());
        return kFailed;
    }
    int written = 0, failed = 0;
    std::vector<std::string> made;
    for (const auto& p : pictures) {
        if (!Wanted(p.name, only))
            continue;
        std::string error;
        const std::filesystem::path file = std::filesystem::path(folder) / (p.name + ".png");
        // Names such as those under "toolbase/" contain a folder, which has to exist before the
        // PNG can be written.
        std::filesystem::create_directories(file.parent_path(), ec);
        const std::string path = file.string();
        if (p.make(path, error)) {
            ++written;
            made.push_back(p.name);
        } else {
            ++failed;
            std::fprintf(stderr, "hvhost gallery: %s: %s\n", p.name.c_str(), error.c_str());
        }
    }
    // Neither a success nor a failure means that --only matched no name. That counts as an error,
    // and an index from an earlier run is left untouched.
    if (written + failed == 0) {
        std::fprintf(stderr, "hvhost gallery: no picture is named so\n");
        return kFailed;
    }
#ifdef HVHOST_WITH_DISPLAY
    if (g_presenting.on)
        StopPresenter();
#endif
    if (!WriteIndex(folder, made))
        ++failed;
    std::printf("%d pictures written to %s\n", written, folder.c_str());
    return failed ? kFailed : kOk;
}

// Ties the command name to its summary, the usage text and RunGallery, which has no direct caller
// here. The name is the same one that RunGallery passes to UsageError.
const Registration kGallery{
    {"gallery", "pictures of the windows and controls as PNG files", kUsageText, RunGallery}};

} // namespace

} // namespace hvhost
