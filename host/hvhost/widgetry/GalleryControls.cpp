// widgetry's attribute controls for hvhost gallery: the drop-down buttons in
// their states, the palettes they open, the attribute table controls, the
// table editors and both pages of the pattern editor.
#include <functional>
#include <memory>
#include <string>

#include "GalleryAdditions.h"
#include "Session.h"
#include <platform/base/Module.h>
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxApp.h>
#include <platform/mfc/AfxExcept.h>
#include <platform/mfc/AfxWin.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Responder.h>
#include <platform/ui/Window.h>
#include <widgetry/AttribButtons.h>
#include <widgetry/Palettes.h>
#include <widgetry/PatternEditor.h>
#include <widgetry/TabCtls.h>
#include <widgetry/TableCtl.h>
#include <widgetry/TableEditors.h>
#include <widgetry/widgetry.h>

namespace hvhost {
namespace {

// One name for registering the class, creating the host window and unregistering the class again.
constexpr const char* kHostClass = "HvGalleryControls";

// Handles whatever is queued for this thread and returns when the queue is empty; the bound stops
// an endless stream of messages.
void PumpAll() {
    plat::MSG msg;
    for (int guard = 0; guard < 100000 && plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE); ++guard) {
        plat::TranslateMessage(&msg);
        plat::DispatchMessage(&msg);
    }
}

// The owner-drawn children draw themselves, as in a framework window.
plat::LRESULT HostProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    // Windows sends the draw request to the parent of an owner-drawn control, so the host has to
    // pass it back to the child's object.
    if (message == plat::WM_DRAWITEM) {
        auto* item = reinterpret_cast<const plat::DRAWITEMSTRUCT*>(lParam);
        // Finds only handles with a lasting CWnd, that is, controls that went through Attach.
        // Others fall through to the default handling.
        if (plat::CWnd* child = plat::CWnd::FromHandlePermanent(item->hwndItem)) {
            plat::LRESULT result = 0;
            if (child->OnChildNotify(message, wParam, lParam, &result))
                return plat::TRUE;
        }
    }
    return plat::DefWindowProc(hwnd, message, wParam, lParam);
}

// widgetry started on the shipped attribute file, an application object
// and a top-level window to hold the controls.
class Stage {
public:
    // Has to succeed before Child or Attach is used, as they need host_. If it fails halfway, the
    // destructor still clears up what was made.
    bool Start(int width, int height, std::string& error) {
        if (plat::AfxGetApp() == nullptr)
            app_ = std::make_unique<plat::CWinApp>("hvhost");
        // Comes before any control is made, since the pictures read the global tables the session
        // loads.
        if (!session_.Start("gallery", "", error))
            return false;
        plat::WNDCLASS wc{};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = PLAT_THIS_MODULE();
        // Windows takes a system colour index plus one in place of a brush handle.
        wc.hbrBackground = reinterpret_cast<plat::HBRUSH>(uintptr_t(plat::COLOR_BTNFACE + 1));
        wc.lpszClassName = kHostClass;
        plat::RegisterClass(&wc);
        // A popup without caption or border, so width and height are the client area and the
        // controls' coordinates fit it directly.
        host_ = plat::CreateWindowEx(0, kHostClass, "", plat::WS_POPUP | plat::WS_VISIBLE, 40, 40, width,
                                     height, nullptr, nullptr, PLAT_THIS_MODULE(), nullptr);
        if (host_ == nullptr) {
            error = "no window for the controls";
            return false;
        }
        return true;
    }
    // The order matters: the host window goes first, then the messages it left behind, then the
    // temporary CWnd map, and the class last, because a class can't be unregistered while it has
    // windows. The next Stage registers it afresh. The pictures declare their controls after the
    // stage, so those objects are destroyed before this runs.
    ~Stage() {
        if (host_ != nullptr)
            plat::DestroyWindow(host_);
        PumpAll();
        plat::CWnd::DeleteTempMap();
        plat::UnregisterClass(kHostClass, PLAT_THIS_MODULE());
    }

    plat::HWND Child(const char* cls, const char* text, int id, plat::DWORD style, int x, int y, int cx,
                     int cy) {
        // For a child window the menu argument carries the control id.
        return plat::CreateWindowEx(0, cls, text, plat::WS_CHILD | plat::WS_VISIBLE | style, x, y, cx, cy,
                                    host_, reinterpret_cast<plat::HMENU>(uintptr_t(id)), PLAT_THIS_MODULE(),
                                    nullptr);
    }
    // Creates a plain window and hooks the control object onto it, so the object must live as long
    // as the window is in use. False if either half fails.
    bool Attach(plat::CWnd& control, const char* cls, int id, plat::DWORD style, int x, int y, int cx,
                int cy) {
        plat::HWND hwnd = Child(cls, "", id, style, x, y, cx, cy);
        return hwnd != nullptr && control.SubclassWindow(hwnd);
    }
    plat::HWND Host() const { return host_; }

private:
    // Declared first and so destroyed last, after the session.
    std::unique_ptr<plat::CWinApp> app_;
    widgetry::Session session_;
    plat::HWND host_ = nullptr;
};

// Queued messages are handled before painting, so that changes they make are in the picture.
bool Save(plat::HWND hwnd, const std::string& path, std::string& error) {
    PumpAll();
    plat::UpdateAllWindows();
    return plat::SaveWindowAsPng(hwnd, path, error);
}

// Runs `open` with a responder that pictures the window the template (or
// the caption) names and then closes it with Cancel.
bool PictureModal(unsigned templateId, const char* caption, const std::function<void()>& open,
                  const std::function<bool(plat::HWND, std::string&)>& picture, std::string& error) {
    // Windows that match no entry get the default answers.
    auto script = std::make_shared<plat::ScriptResponder>(plat::ScriptResponder::Unscripted::Default);
    bool ok = false, shown = false;
    // The lambda refers to locals of this function. That holds because `open` is modal: the
    // actions run before it returns.
    std::vector<plat::ResponderAction> actions = {plat::respond::Call([&](plat::HWND window) {
                                                      // Tells a dialog that never opened from one whose
                                                      // picture failed.
                                                      shown = true;
                                                      ok = picture(window, error);
                                                  }),
                                                  plat::respond::Key("Esc")};
    // A caption takes precedence, and the template id is then ignored.
    if (caption != nullptr)
        script->ForText(caption, actions);
    else
        script->For(templateId, actions);
    // Questions on the way out ("... permanent?") are answered No.
    script->Then({plat::respond::Answer(plat::IDNO)});
    // The responder must be in place before `open` runs, and it stops answering when this function
    // returns.
    plat::ScopedResponder scope(script);
    try {
        open();
    } catch (plat::CException* e) {
        // The exception came by pointer and is released by its own Delete.
        e->Delete();
        error = "the dialog failed";
        return false;
    }
    // A message that is already there is kept, as it says more than this one.
    if (!shown && error.empty())
        error = "the dialog did not open";
    return ok && shown;
}

// The three drop-down buttons and the three display buttons, in one of the
// states a person sees them in.
enum class ButtonState { Plain, Pressed, Focused, Dropped };

// Builds six buttons in two rows of three, gives them sample values and then brings them into the
// wanted state. In each state it is the host window that gets saved, with all six buttons on it.
bool ButtonsPicture(ButtonState state, const std::string& path, std::string& error) {
    Stage stage;
    if (!stage.Start(330, 96, error))
        return false;
    hvc::HvcGlobals& g = hvc::Globals();
    hvc::CColorButton colour;
    hvc::CFillPatternButton pattern;
    hvc::CLineStyleButton line;
    hvc::CFillButton fill;
    hvc::CLineButton lineBundle;
    hvc::CMarkerButton marker;
    const plat::DWORD owner = plat::BS_OWNERDRAW | plat::WS_TABSTOP;
    // Each object gets its window before its values are set. The chain stops at the first failure,
    // and windows made so far are cleaned up as the objects and the stage go out of scope.
    if (!stage.Attach(colour, "BUTTON", 10, owner, 10, 10, 96, 30) ||
        !stage.Attach(pattern, "BUTTON", 11, owner, 116, 10, 96, 30) ||
        !stage.Attach(line, "BUTTON", 12, owner, 222, 10, 96, 30) ||
        !stage.Attach(fill, "BUTTON", 13, owner, 10, 54, 96, 30) ||
        !stage.Attach(lineBundle, "BUTTON", 14, owner, 116, 54, 96, 30) ||
        !stage.Attach(marker, "BUTTON", 15, owner, 222, 54, 96, 30)) {
        error = "the buttons could not be made";
        return false;
    }
    colour.Initialize(0x3070D0, 10);
    // The first table entry, or the stock pattern -1 when the table is empty.
    pattern.Initialize(g.fillPatternTable.GetCount(0) > 0 ? 0 : -1, g.fillPatternTable, 11);
    line.Initialize(2, g.lineStyleTable, 12);
    hvc::FILLBUNDLE fb{};
    hvc::LINEBUNDLE lb{};
    hvc::CFontTable fonts;
    hvc::MARKERBUNDLE mb{};
    // The fill and line readers answer 0 on failure, while the marker reader's result is tested as
    // a plain true or false. The names in the strings are looked up in the tables, so the text has
    // to suit the attributes loaded.
    if (hvc::AsciiToFillBundle(g.fillPatternTable,
                               "\"R0 G96 B48\" \"R240 G240 B255\" \"Diagonal Lines\" 1 1 3", fb) == 0 ||
        hvc::AsciiToLineBundle(g.lineStyleTable, "\"R192 G0 B0\" \"纯色\" 30", lb) == 0 ||
        !hvc::AsciiToMarkerBundle(fonts, "\"默认符号\" \"R0 G0 B160\" 12 0.3", mb)) {
        error = "the sample bundles do not read";
        return false;
    }
    fill.SetFill(fb, g.fillPatternTable);
    lineBundle.SetLine(lb, g.lineStyleTable);
    marker.SetMarker(mb, fonts);
    switch (state) {
    case ButtonState::Plain:
        return Save(stage.Host(), path, error);
    case ButtonState::Pressed:
        // BM_SETSTATE changes the look of a button without clicking it, so no palette opens. The
        // three display buttons in the lower row stay as they are.
        for (plat::CWnd* b : {static_cast<plat::CWnd*>(&colour), static_cast<plat::CWnd*>(&pattern),
                              static_cast<plat::CWnd*>(&line)})
            b->SendMessage(plat::BM_SETSTATE, plat::TRUE, 0);
        return Save(stage.Host(), path, error);
    case ButtonState::Focused:
        // One window has the focus at a time, so the colour button stands for the rest.
        plat::SetFocus(colour.m_hWnd);
        return Save(stage.Host(), path, error);
    case ButtonState::Dropped:
        // Space opens the palette as a person would, the button held down.
        plat::SetFocus(colour.m_hWnd);
        // The palette serves only as the moment to take the picture: the callback ignores its
        // handle and saves the host, where the button is held down. Esc then closes the palette
        // and SendMessage returns.
        return PictureModal(
            hvc::kColorPaletteTemplate, nullptr,
            [&] { colour.SendMessage(plat::WM_KEYDOWN, plat::VK_SPACE, 0); },
            [&](plat::HWND, std::string& e) { return Save(stage.Host(), path, e); }, error);
    }
    // Reached only with a value outside the enumeration, as each case above returns.
    return false;
}

// A palette as its button opens it.
bool PalettePicture(int which, const std::string& path, std::string& error) {
    Stage stage;
    if (!stage.Start(140, 50, error))
        return false;
    hvc::HvcGlobals& g = hvc::Globals();
    hvc::CColorButton colour;
    hvc::CFillPatternButton pattern;
    hvc::CLineStyleButton line;
    // `which` is 0 for colours, 1 for patterns and 2 for line styles. The same number indexes
    // `templates` below, so both must keep this order.
    hvc::CDropButton* button = which == 0   ? static_cast<hvc::CDropButton*>(&colour)
                               : which == 1 ? static_cast<hvc::CDropButton*>(&pattern)
                                            : static_cast<hvc::CDropButton*>(&line);
    // Only the chosen button gets a window, so the same place and id serve for all three.
    if (!stage.Attach(*button, "BUTTON", 10, plat::BS_OWNERDRAW, 10, 10, 110, 30)) {
        error = "the button could not be made";
        return false;
    }
    colour.Initialize(0x0000FF, 10);
    pattern.Initialize(-2, g.fillPatternTable, 10);
    line.Initialize(1, g.lineStyleTable, 10);
    const unsigned templates[] = {hvc::kColorPaletteTemplate, hvc::kPatternPaletteTemplate,
                                  hvc::kLineStylePaletteTemplate};
    // DoDropDown has to be modal for this to work, since the palette is saved and closed from
    // within the call. Here the palette itself is pictured, not the host.
    return PictureModal(
        templates[which], nullptr, [&] { button->DoDropDown(); },
        [&](plat::HWND palette, std::string& e) { return Save(palette, path, e); }, error);
}

// The four attribute table controls, each with its name label.
bool TablesPicture(const std::string& path, std::string& error) {
    Stage stage;
    if (!stage.Start(560, 250, error))
        return false;
    hvc::HvcGlobals& g = hvc::Globals();
    hvc::CColorTabCtl colours;
    hvc::CFillPatternTabCtl patterns;
    hvc::CLineStyleTabCtl lines;
    hvc::CMarkerTabCtl markers;
    const plat::DWORD style = plat::WS_BORDER | plat::WS_VSCROLL | plat::WS_TABSTOP;
    const plat::DWORD label = plat::SS_LEFT | plat::SS_SUNKEN;
    // The Initialize calls below name these labels by id: 100 for colours, 101 and 102 for
    // patterns, 103 for lines and 104 for markers. A new id has to be changed in both places.
    stage.Child("STATIC", "", 100, label, 10, 8, 120, 16);
    stage.Child("STATIC", "", 101, label, 140, 8, 130, 16);
    stage.Child("STATIC", "", 102, label, 140, 26, 130, 16);
    stage.Child("STATIC", "", 103, label, 280, 8, 130, 16);
    stage.Child("STATIC", "", 104, label, 420, 8, 130, 16);
    if (!stage.Attach(colours, hvc::CTableCtl::kClassName, 10, style, 10, 46, 120, 190) ||
        !stage.Attach(patterns, hvc::CTableCtl::kClassName, 11, style, 140, 46, 130, 190) ||
        !stage.Attach(lines, hvc::CTableCtl::kClassName, 12, style, 280, 46, 130, 190) ||
        !stage.Attach(markers, hvc::CTableCtl::kClassName, 13, style, 420, 46, 130, 190)) {
        error = "the table controls could not be made";
        return false;
    }
    colours.Initialize(8, 5, 100, 0x0000FF, 0);
    patterns.Initialize(5, 4, 101, 102, 0, 0, g.fillPatternTable, 0, 0);
    lines.Initialize(8, 1, 103, 1, g.lineStyleTable, 0);
    markers.Initialize(8, 8, 104, 0, 12, 0);
    // Gives the keyboard focus to the colour table; the other three are shown without it.
    plat::SetFocus(colours.m_hWnd);
    return Save(stage.Host(), path, error);
}

bool ColorEditorPicture(const std::string& path, std::string& error) {
    Stage stage;
    // The small host is never pictured. The stage is here for its session and application object.
    if (!stage.Start(10, 10, error))
        return false;
    hvc::CColorEditDlg editor(nullptr);
    editor.m_Color = 0x3070D0;
    return PictureModal(
        hvc::kColorEditTemplate, nullptr, [&] { editor.DoModal(); },
        [&](plat::HWND d, std::string& e) { return Save(d, path, e); }, error);
}

bool LineStyleEditorPicture(const std::string& path, std::string& error) {
    Stage stage;
    if (!stage.Start(10, 10, error))
        return false;
    // The editor works on this local table, so the shared one is only read.
    hvc::CLineStyleTable own;
    hvc::CLineStyleEditDlg editor(nullptr);
    editor.m_pTable = &own;
    // Stock style 2 is the fallback when the shared table is empty or the copy can't be added.
    editor.m_nStyle = 2;
    if (hvc::Globals().lineStyleTable.GetCount() > 0) {
        hvc::LINEITEM first;
        hvc::Globals().lineStyleTable.Get(0, first);
        // The local table was empty, so a successful Add returns index 0, and table entry 0 has
        // the style code 1000.
        if (own.Add(first, false) == 0)
            editor.m_nStyle = 1000;
    }
    return PictureModal(
        hvc::kLineStyleEditTemplate, nullptr, [&] { editor.DoModal(); },
        [&](plat::HWND d, std::string& e) { return Save(d, path, e); }, error);
}

bool ColorSelectPicture(const std::string& path, std::string& error) {
    Stage stage;
    if (!stage.Start(10, 10, error))
        return false;
    hvc::CColorSelectDlg select;
    // Set before the dialog opens, so that it comes up with this colour, a green of 160.
    select.m_Color = 0x00A000;
    return PictureModal(
        hvc::kColorSelectTemplate, nullptr, [&] { select.DoModal(); },
        [&](plat::HWND d, std::string& e) { return Save(d, path, e); }, error);
}

// A pattern editor page showing the first pattern of its kind.
bool PatternPagePicture(int page, const std::string& path, std::string& error) {
    Stage stage;
    if (!stage.Start(10, 10, error))
        return false;
    hvc::CFillPatternTable& global = hvc::Globals().fillPatternTable;
    hvc::CFillPatternTable own;
    // Stays -1 when the shared table has no pattern of the wanted kind; otherwise the loop stops
    // at the first match.
    int first = -1;
    for (int i = 0; i < int(global.GetSize()) && first < 0; ++i)
        if (global.GetType(i) == (page == 0 ? hvc::PAT_BITMAP : hvc::PAT_VECTOR))
            first = i;
    hvc::CPatternEditSheet sheet(nullptr);
    // An empty local table, so the sheet isn't handed the shared one to change.
    sheet.m_pTable = &own;
    sheet.m_nSelection = first;
    // Page 0 is the bitmap editor and page 1 the vector editor, matching the type chosen in the
    // loop. It is set before DoModal so that the sheet opens on that page.
    sheet.SetActivePage(page);
    // A property sheet is found by its title, so the template id is 0. The caption here must match
    // the one the sheet shows.
    return PictureModal(
        0, "定制图案", [&] { sheet.DoModal(); },
        [&](plat::HWND d, std::string& e) { return Save(d, path, e); }, error);
}

std::vector<GalleryPicture> ControlPictures() {
    using namespace std::placeholders;
    // The gallery calls each entry with a path and an error string. std::bind fixes the leading
    // argument and passes these two through, the error by reference, so messages reach the caller.
    return {
        {"widgetry/buttons-plain", std::bind(ButtonsPicture, ButtonState::Plain, _1, _2)},
        {"widgetry/buttons-pressed", std::bind(ButtonsPicture, ButtonState::Pressed, _1, _2)},
        {"widgetry/buttons-focused", std::bind(ButtonsPicture, ButtonState::Focused, _1, _2)},
        {"widgetry/buttons-dropped", std::bind(ButtonsPicture, ButtonState::Dropped, _1, _2)},
        {"widgetry/CColorDlg", std::bind(PalettePicture, 0, _1, _2)},
        {"widgetry/CFillPatternDlg", std::bind(PalettePicture, 1, _1, _2)},
        {"widgetry/CLineStyleDlg", std::bind(PalettePicture, 2, _1, _2)},
        {"widgetry/table-controls", TablesPicture},
        {"widgetry/CColorEditDlg", ColorEditorPicture},
        {"widgetry/CLineStyleEditDlg", LineStyleEditorPicture},
        {"widgetry/CColorSelectDlg", ColorSelectPicture},
        {"widgetry/CBitmapEditorPage", std::bind(PatternPagePicture, 0, _1, _2)},
        {"widgetry/CVectorEditorPage", std::bind(PatternPagePicture, 1, _1, _2)},
    };
}

// Passes on the function, so no control is made until the list is asked for and a picture is run.
const GalleryAddition kControlsGallery{ControlPictures};

} // namespace
} // namespace hvhost
