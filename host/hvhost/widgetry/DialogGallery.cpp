// widgetry's dialogs and property pages for hvhost gallery, each as it
// comes up with a few attributes set, and some in the states their
// options give them.
#include <functional>
#include <memory>
#include <string>

#include "GalleryAdditions.h"
#include "Session.h"
#include <platform/mfc/AfxApp.h>
#include <platform/mfc/AfxExcept.h>
#include <platform/ui/Responder.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>
#include <widgetry/AttribDlgs.h>
#include <widgetry/AttribPages.h>
#include <widgetry/InputDlg.h>
#include <widgetry/Units.h>
#include <widgetry/widgetry.h>

namespace hvhost {
namespace {

using plat::RGB;

// Saves the first window the responder is shown, after `prepare` ran on
// it, and closes it with Esc.
class SnapResponder : public plat::Responder {
public:
    // The callback is kept as a std::function and may be empty; Respond tests it before use.
    SnapResponder(std::string path, std::function<void(plat::HWND)> prepare)
        : path_(std::move(path)), prepare_(std::move(prepare)) {}
    // The first window gets up to three actions, in this order: the preparation, the save, then
    // Esc. A later window gets the platform's default actions, so it can't overwrite the picture.
    std::vector<plat::ResponderAction> Respond(const plat::Shown& shown) override {
        if (done_)
            return plat::DefaultActions(shown);
        // Set before the actions are handed out, so a box that opens while they run already counts
        // as a later window.
        done_ = true;
        std::vector<plat::ResponderAction> actions;
        // Calling an empty std::function throws, so the step is left out when there is nothing to
        // prepare.
        if (prepare_)
            actions.push_back(plat::respond::Call(prepare_));
        // The lambda holds a bare `this`, so the responder must outlive the modal loop; Snap keeps
        // a shared_ptr to it until after Result. Pending painting is done first so that the
        // picture isn't half drawn.
        actions.push_back(plat::respond::Call([this](plat::HWND window) {
            plat::UpdateAllWindows();
            saved_ = plat::SaveWindowAsPng(window, path_, error_);
        }));
        // Last in the list, because the window has to be open still when it is saved.
        actions.push_back(plat::respond::Key("Esc"));
        return actions;
    }
    // Three outcomes: saved gives true and an empty error, a failed save gives its own message,
    // and no message at all means that no window reached the save.
    bool Result(std::string& error) const {
        error = saved_ ? std::string() : error_.empty() ? "nothing was shown" : error_;
        return saved_;
    }

private:
    std::string path_;
    std::function<void(plat::HWND)> prepare_;
    bool done_ = false, saved_ = false;
    std::string error_;
};

// Starts widgetry on the shipped attributes, runs `show` with the snapping
// responder and answers whether the picture was saved.
bool Snap(const std::string& path, std::string& error, const std::function<void()>& show,
          std::function<void(plat::HWND)> prepare = nullptr) {
    // Declared before the session, so it is destroyed after it. An application object that exists
    // already is used as it is.
    std::unique_ptr<plat::CWinApp> app;
    if (plat::AfxGetApp() == nullptr)
        app = std::make_unique<plat::CWinApp>("hvhost");
    widgetry::Session session;
    // A caller instance that is already set means widgetry is running, and then this local session
    // stays unstarted.
    if (HVGetCallerInstancePtr() == nullptr && !session.Start("gallery", "", error))
        return false;
    // Fixes the scale at 96 pixels an inch. Line widths below are in thousandths of an inch, so a
    // width of 40 comes to 0.04 * 96 = 3.84 pixels.
    hvc::SetDisplayLogPerInch(plat::CSize(96, 96));
    auto responder = std::make_shared<SnapResponder>(path, std::move(prepare));
    // The responder is in force just for this block, and `show` blocks until its window has
    // closed, so the result is settled when the block ends.
    try {
        plat::ScopedResponder scope(responder);
        show();
    } catch (plat::CException* e) {
        // Framework exceptions are thrown by pointer and free themselves through Delete, not
        // through the delete operator.
        e->Delete();
        error = "the dialog failed";
        return false;
    }
    return responder->Result(error);
}

// The address of the shared table, not a copy: the dialogs work on the session's own line styles
// and must not free them.
hvc::CLineStyleTable* Lines() {
    return &hvc::Globals().lineStyleTable;
}

// Shared with the session in the same way as Lines.
hvc::CFillPatternTable* Patterns() {
    return &hvc::Globals().fillPatternTable;
}

// The first vector pattern of the table, else the first hatch.
int16_t AVectorPattern() {
    // Depends on a started session, so call it from inside a `show` callback, where Snap has
    // already loaded the tables.
    hvc::CFillPatternTable& table = *Patterns();
    for (int i = 0; i < table.GetCount(0); ++i) {
        hvc::PATITEM item;
        table.Get(i, item);
        // The index doubles as the pattern code: if entries 0 and 1 are passed over here and entry
        // 2 is not, the answer is 2.
        if (item.GetType() != -3000 && !item.IsStdType())
            return int16_t(i);
    }
    // Negative codes are stock patterns, so this can't be mistaken for a table index, and it works
    // with an empty table too.
    return -4;
}

// Every member is filled before DoModal, which returns only after the responder has closed the
// dialog.
bool LineDialog(const std::string& path, std::string& error) {
    return Snap(path, error, [] {
        hvc::CLineAttribDlg dlg;
        dlg.m_pTable = Lines();
        hvc::InitLineBundle(dlg.m_Line, RGB(200, 0, 0), 2, 40);
        dlg.m_bEndStyles = 1;
        dlg.m_EndStyle = hvc::LINEENDSTYLE{2, 4, 2.0};
        dlg.DoModal();
    });
}

// No dialog object appears here. GetLineAttributes opens the dialog itself, and the responder
// pictures whatever window comes up.
bool LineDialogWithoutStyles(const std::string& path, std::string& error) {
    return Snap(path, error, [] {
        hvc::LINEBUNDLE line;
        hvc::InitLineBundle(line, RGB(0, 0, 160), 0, 250);
        hvc::GetLineAttributes(line, nullptr, nullptr);
    });
}

// The pattern is looked up at run time, so the picture depends on the attribute tables that are
// loaded.
bool FillDialog(const std::string& path, std::string& error) {
    return Snap(path, error, [] {
        hvc::CFillAttribDlg dlg;
        dlg.m_pTable = Patterns();
        hvc::InitFillBundle(dlg.m_Fill, RGB(0, 96, 0), RGB(255, 255, 200), 2, AVectorPattern(), 1.5f);
        dlg.DoModal();
    });
}

// Needs both tables, since one dialog edits the line and the fill. The fill uses the negative code
// -5, which is independent of the table's contents.
bool LineFillDialog(const std::string& path, std::string& error) {
    return Snap(path, error, [] {
        hvc::CLineFillDlg dlg;
        dlg.m_pFillTable = Patterns();
        dlg.m_pLineTable = Lines();
        dlg.m_strTitle = "区域属性";
        hvc::InitLineBundle(dlg.m_Line, RGB(0, 0, 0), 0, 30);
        hvc::InitFillBundle(dlg.m_Fill, RGB(0, 0, 200), RGB(255, 255, 255), 2, -5, 1.0f);
        dlg.DoModal();
    });
}

bool TextDialog(const std::string& path, std::string& error) {
    return Snap(path, error, [] {
        hvc::CFontAttribDlg dlg;
        plat::CString text("范例文本\nSample");
        // The dialog gets the address of this local string, which stays valid for the whole
        // DoModal call.
        dlg.m_pText = &text;
        dlg.m_FontBundle = hvc::FONTBUNDLE{0x10, 0, 12.0, RGB(128, 0, 0), 0};
        dlg.DoModal();
    });
}

// The same dialog class as TextDialog with three options changed and no text handed in.
bool TextDialogShort(const std::string& path, std::string& error) {
    return Snap(path, error, [] {
        hvc::CFontAttribDlg dlg;
        dlg.m_nAlignOptions = 1;
        dlg.m_bShowColor = 0;
        dlg.m_bEnableStrikeOut = 0;
        dlg.DoModal();
    });
}

bool SymbolDialog(const std::string& path, std::string& error) {
    return Snap(path, error, [] {
        hvc::CMarkerAttribDlg dlg;
        dlg.m_Marker = hvc::MARKERBUNDLE{-1, 3, 150.0, RGB(0, 0, 200), 0};
        dlg.DoModal();
    });
}

bool InputDialog(const std::string& path, std::string& error) {
    return Snap(path, error, [] {
        hvc::CInputDlg dlg;
        dlg.m_strTitle = "比例";
        dlg.m_strPrompt = "新的比例 (0.1 到 10):";
        dlg.m_bNumeric = true;
        dlg.m_dMin = 0.1;
        dlg.m_dMax = 10;
        // The start value 2.5 lies between the limits 0.1 and 10 set above.
        dlg.m_dValue = 2.5;
        dlg.DoModal();
    });
}

// A sheet holding `page`, shown on it.
bool SheetWith(plat::CPropertyPage& page) {
    // The sheet stores the page's address, so the caller's page must live until DoModal returns.
    // The dialog's result is dropped, because Snap learns the outcome from the responder.
    plat::CPropertySheet sheet("属性");
    sheet.AddPage(&page);
    sheet.DoModal();
    return true;
}

bool LineFillPage(const std::string& path, std::string& error) {
    return Snap(path, error, [] {
        hvc::CLineFillPage page;
        page.m_pFillTable = Patterns();
        page.m_pLineTable = Lines();
        page.m_strTitle = "线条填充";
        hvc::InitLineBundle(page.m_Line, RGB(160, 0, 0), 0, 40);
        hvc::InitFillBundle(page.m_Fill, RGB(0, 0, 160), RGB(255, 255, 255), 1, AVectorPattern(), 1.0f);
        page.m_EndStyle = hvc::LINEENDSTYLE{1, 2, 1.5};
        SheetWith(page);
    });
}

bool LinePageWithoutEnds(const std::string& path, std::string& error) {
    return Snap(path, error, [] {
        // The constructor arguments can't be changed through members afterwards here, so this
        // variant needs its own page object.
        hvc::CLinePropPage page(false, 17826);
        page.m_pTable = Lines();
        // Width 0.01 inch: one pixel, so the sample shows the stock dashes.
        hvc::InitLineBundle(page.m_Line, RGB(0, 0, 0), 1, 10);
        SheetWith(page);
    });
}

bool FontPageWithoutText(const std::string& path, std::string& error) {
    return Snap(path, error, [] {
        hvc::CFontPropPage page;
        SheetWith(page);
    });
}

// The framework's sheet in wizard mode, over a line page and a text page.
bool AttributeWizard(const std::string& path, std::string& error) {
    return Snap(path, error, [] {
        // Both pages are declared before the sheet and so outlive it, as the sheet holds just
        // their addresses.
        hvc::CLinePropPage line(false, 17826);
        line.m_pTable = Lines();
        hvc::InitLineBundle(line.m_Line, RGB(0, 0, 160), 0, 20);
        hvc::CFontPropPage text;
        plat::CPropertySheet sheet("属性");
        sheet.AddPage(&line);
        sheet.AddPage(&text);
        // Must come before DoModal, as the mode decides how the sheet is built. The page added
        // first is the one it opens on, so the picture shows the line page.
        sheet.SetWizardMode();
        sheet.DoModal();
    });
}

// Variants of one class carry a suffix, such as -no-style, to keep the names distinct.
std::vector<GalleryPicture> DialogPictures() {
    return {{"widgetry/CLineAttribDlg", LineDialog},
            {"widgetry/CLineAttribDlg-no-style", LineDialogWithoutStyles},
            {"widgetry/CFillAttribDlg", FillDialog},
            {"widgetry/CLineFillDlg", LineFillDialog},
            {"widgetry/CFontAttribDlg", TextDialog},
            {"widgetry/CFontAttribDlg-options", TextDialogShort},
            {"widgetry/CMarkerAttribDlg", SymbolDialog},
            {"widgetry/CInputDlg", InputDialog},
            {"widgetry/CLineFillPage", LineFillPage},
            {"widgetry/CLinePropPage-no-ends", LinePageWithoutEnds},
            {"widgetry/CFontPropPage-no-text", FontPageWithoutText},
            {"widgetry/CPropertySheet-wizard", AttributeWizard}};
}

// Nothing refers to this object by name, so its construction is what counts. It is given the
// function, not the list.
const GalleryAddition kDialogGallery{DialogPictures};

} // namespace
} // namespace hvhost
