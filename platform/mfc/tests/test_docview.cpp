// Documents, views and frames: a template that makes them, a rich-edit
// document saved as RTF or text (through the save dialog too), views printed
// a page at a time onto a printer, and menu items that ask their update
// handlers as their menu opens.
#include "MfcTestSupport.h"
#include "MfcUiTest.h"

#include <platform/base/Files.h>
#include <platform/base/StringTable.h>
#include <platform/gdi/Capture.h>
#include <platform/gdi/Device.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace plat;

namespace {

constexpr UINT kReportTemplate = 17800;
constexpr UINT kBoxTemplate = 17900;
constexpr UINT kIdRecount = 33000;
constexpr UINT kIdNoHandler = 33001;

// A template string is split at its line breaks into seven parts: window title, document name,
// name for File New, filter name, filter extension, registered type id and registered type name.
// The second string stops after an empty third part, which gives the tests both an empty part and
// missing ones.
const StringEntry kStrings[] = {
    {kReportTemplate,
     "Report\nReport\nReport\nRich Text Format (*.rtf)\n.rtf\nReport.Document\nReport Document"},
    {kBoxTemplate, "Boxes\nBox\n"},
};
// MF_END marks the last item of a level: "Nothing" closes the Edit popup and "Print" closes the
// bar itself.
const MenuResourceItem kMenu[] = {
    {MF_POPUP, 0, "&Edit"},
    {MF_STRING, ID_EDIT_COPY, "&Copy"},
    {MF_STRING, kIdRecount, "&Recount"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, kIdNoHandler, "&Nothing"},
    {MF_STRING | MF_END, ID_FILE_PRINT, "&Print"},
};
const ACCEL kKeys[] = {{FVIRTKEY, VK_F5, WORD(kIdRecount)}};
// The menu and the keys are filed under the report template's id alone, so frames made from the
// box template have neither. One of the tests relies on that difference.
const ResourceEntry kResources[] = {
    {ResourceType::Menu, kReportTemplate, nullptr, kMenu, sizeof kMenu},
    {ResourceType::Accelerator, kReportTemplate, nullptr, kKeys, sizeof kKeys}};

std::string ReportFileText(const std::string& path) {
    // Binary mode keeps line ends as they are in the file, which the comparisons with "\r\n" need.
    // A file that can't be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- a view that draws boxes ----

class CBoxDoc : public CDocument {
    // Lets a document template create the object from its runtime class; nothing here constructs
    // one directly.
    DECLARE_DYNCREATE(CBoxDoc)
public:
    // The default of 2 differs from the values the tests store, so a count read from a file can't
    // be mistaken for it.
    int m_nBoxes = 2;
    // The archive's direction decides between writing and reading. The two branches must stay
    // alike in order and type, since the file carries no field names.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << m_nBoxes;
        else
            ar >> m_nBoxes;
    }
};
IMPLEMENT_DYNCREATE(CBoxDoc, CDocument)

class CBoxView : public CView {
    DECLARE_DYNCREATE(CBoxView)
public:
    std::vector<UINT> printedPages;
    // One box a page, a little lower on each page, in a mapping of
    // hundredths of an inch.
    void OnDraw(CDC* pDC) override {
        // The first page has m_nPage 0 and its box runs from 100 to 200; the third has 2 and its
        // box runs from 200 to 300. The shift makes each page tell itself apart from the others.
        CBrush black(RGB(0, 0, 0));
        pDC->FillRect(CRect(100, 100 + 50 * int(m_nPage), 300, 200 + 50 * int(m_nPage)), &black);
    }
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) override {
        CView::OnPrepareDC(pDC, pInfo);
        // pInfo is null when the view draws on the screen, so it is tested first. The mapping is
        // changed for printing alone.
        if (pInfo && pDC->IsPrinting()) {
            // The mode has to be set before the extents, which fixed modes ignore. 100 units then
            // span one inch of device pixels, so a unit is a hundredth of an inch at any
            // resolution.
            pDC->SetMapMode(MM_ANISOTROPIC);
            pDC->SetWindowExt(100, 100);
            pDC->SetViewportExt(pDC->GetDeviceCaps(LOGPIXELSX), pDC->GetDeviceCaps(LOGPIXELSY));
        }
    }
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override {
        auto* doc = static_cast<CBoxDoc*>(GetDocument());
        // The last page is set before DoPreparePrinting, so that the page range is known when the
        // print job or its dialog is set up. One box makes one page.
        pInfo->SetMaxPage(UINT(doc->m_nBoxes));
        return DoPreparePrinting(pInfo);
    }
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override {
        printedPages.push_back(pInfo->m_nCurPage);
        // Pages count from 1 and the drawing offset from 0. This must come before the base call,
        // which leads to OnDraw and so reads m_nPage.
        m_nPage = pInfo->m_nCurPage - 1;
        CView::OnPrint(pDC, pInfo);
    }
    afx_msg void OnRecount() { ++m_nRecounts; }
    // Runs when the frame asks about the item's state; the flag lets a test choose the answer.
    afx_msg void OnUpdateRecount(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bRecountAllowed); }
    int m_nRecounts = 0;
    BOOL m_bRecountAllowed = TRUE;

private:
    UINT m_nPage = 0;
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CBoxView, CView)
BEGIN_MESSAGE_MAP(CBoxView, CView)
ON_COMMAND(kIdRecount, &CBoxView::OnRecount)
ON_UPDATE_COMMAND_UI(kIdRecount, &CBoxView::OnUpdateRecount)
END_MESSAGE_MAP()

class DocViewTest : public mfctest::MfcUiTest {
protected:
    void SetUp() override {
        MfcUiTest::SetUp();
        AfxSetInstanceHandle(module_);
        std::string error;
        // The temporary file is made to learn which folder is writable; the tests put their own
        // files beside it.
        ASSERT_TRUE(scratch_.Create(error, "mfcdoc", ".tmp")) << error;
        scratch_.Close();
        folder_ = std::filesystem::path(scratch_.Path()).parent_path().string();
        PrinterConfig printer;
        printer.name = "Test Printer";
        printer.dpiX = printer.dpiY = 100;
        // 850 by 1100 pixels at 100 dpi is a page of 8.5 by 11 inches. At that resolution a
        // hundredth of an inch is one pixel, which keeps the checks on printed pages simple.
        printer.paperWidth = 850;
        printer.paperHeight = 1100;
        AddPrinter(printer);
        // The result is dropped on purpose: taking the pages leaves none from an earlier job to be
        // counted here.
        TakePrintedPages();
    }
    void TearDown() override {
        for (const std::string& path : written_)
            std::filesystem::remove(path);
        TakePrintedPages();
        RemoveAllPrinters();
        AfxSetInstanceHandle(nullptr);
        MfcUiTest::TearDown();
    }
    std::string Scratch(const char* name) {
        // The path is noted for removal before the file exists. If the test stops early, removing
        // a file that was not written does no harm.
        written_.push_back(folder_ + "/" + name);
        return written_.back();
    }

    // Declared first because the two registrations below are built from it, and members are
    // initialised in this order.
    HINSTANCE module_ = reinterpret_cast<HINSTANCE>(0x7900);
    StringTableRegistration strings_{module_, kStrings};
    ResourceRegistration resources_{module_, kResources};
    CWinApp app_{"Reports"};
    TempFile scratch_;
    std::string folder_;
    std::vector<std::string> written_;
};

TEST_F(DocViewTest, TheTemplatesStringIsReadInParts) {
    auto* tmpl = new CMultiDocTemplate(kReportTemplate, RUNTIME_CLASS(CRichEditDoc), RUNTIME_CLASS(CFrameWnd),
                                       RUNTIME_CLASS(CRichEditView));
    // The application takes over the template, which is why the tests create templates with new
    // and don't delete them.
    app_.AddDocTemplate(tmpl);
    struct Part {
        CDocTemplate::DocStringIndex index;
        const char* text;
    };
    const Part parts[] = {{CDocTemplate::windowTitle, "Report"},
                          {CDocTemplate::filterName, "Rich Text Format (*.rtf)"},
                          {CDocTemplate::filterExt, ".rtf"},
                          {CDocTemplate::regFileTypeName, "Report Document"}};
    for (const Part& p : parts) {
        CString text;
        EXPECT_TRUE(tmpl->GetDocString(text, p.index));
        EXPECT_EQ(text, p.text);
    }
    auto* boxes = new CMultiDocTemplate(kBoxTemplate, RUNTIME_CLASS(CBoxDoc), RUNTIME_CLASS(CFrameWnd),
                                        RUNTIME_CLASS(CBoxView));
    app_.AddDocTemplate(boxes);
    CString text;
    // For "Boxes\nBox\n" the third part is there but empty, while the seventh does not exist; both
    // are reported as false.
    EXPECT_FALSE(boxes->GetDocString(text, CDocTemplate::fileNewName)) << "an empty part";
    EXPECT_FALSE(boxes->GetDocString(text, CDocTemplate::regFileTypeName)) << "a missing part";
    EXPECT_EQ(app_.GetDocTemplateCount(), 2);
}

TEST_F(DocViewTest, ANewInvisibleDocumentHasItsFrameAndView) {
    auto* tmpl = new CMultiDocTemplate(kBoxTemplate, RUNTIME_CLASS(CBoxDoc), RUNTIME_CLASS(CFrameWnd),
                                       RUNTIME_CLASS(CBoxView));
    app_.AddDocTemplate(tmpl);
    // A null path asks for a new document, and FALSE keeps its frame hidden.
    CDocument* doc = tmpl->OpenDocumentFile(nullptr, FALSE);
    ASSERT_NE(doc, nullptr);
    POSITION pos = doc->GetFirstViewPosition();
    // GetNextView returns the view at pos and moves pos on, so pos has to be a variable of its
    // own.
    CView* view = doc->GetNextView(pos);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsKindOf(RUNTIME_CLASS(CBoxView)));
    CFrameWnd* frame = view->GetParentFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->IsWindowVisible()) << "OpenDocumentFile(NULL, FALSE) stays hidden";
    EXPECT_EQ(frame->GetActiveView(), view);
    // The title is the template's document name followed by a running number, and the frame puts
    // the template's window title in front of it.
    EXPECT_EQ(doc->GetTitle(), "Box1");
    CString caption;
    frame->GetWindowText(caption);
    EXPECT_EQ(caption, "Boxes - Box1");
    CRect frameClient, viewRect;
    frame->GetClientRect(&frameClient);
    view->GetClientRect(&viewRect);
    EXPECT_EQ(viewRect.Size(), frameClient.Size()) << "the view fills the frame";

    EXPECT_EQ(tmpl->OpenDocumentFile(nullptr, TRUE)->GetTitle(), "Box2");
    // Closing destroys the document along with its frame and view, so doc, view and frame must not
    // be used after this line.
    doc->OnCloseDocument();
    EXPECT_EQ(tmpl->GetFirstDocPosition() != nullptr, true);
    POSITION docs = tmpl->GetFirstDocPosition();
    // One step forward empties the position, so exactly one document, Box2, is left.
    tmpl->GetNextDoc(docs);
    EXPECT_EQ(docs, nullptr) << "the closed document left the template";
}

TEST_F(DocViewTest, ADocumentRoundTripsThroughItsFileAndStaysOffTheRecentList) {
    auto* tmpl = new CMultiDocTemplate(kBoxTemplate, RUNTIME_CLASS(CBoxDoc), RUNTIME_CLASS(CFrameWnd),
                                       RUNTIME_CLASS(CBoxView));
    app_.AddDocTemplate(tmpl);
    auto* doc = static_cast<CBoxDoc*>(tmpl->OpenDocumentFile(nullptr, FALSE));
    ASSERT_NE(doc, nullptr);
    doc->m_nBoxes = 5;
    // Set so that the check after DoSave can see the flag being cleared.
    doc->SetModifiedFlag();
    const std::string path = Scratch("boxes.box");
    // Saving under a path also makes it the document's path, names the document after the file and
    // enters it in the recent files, as the next checks show.
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), CString(path));
    EXPECT_EQ(doc->GetTitle(), "boxes.box");
    EXPECT_EQ(app_.GetRecentFileCount(), 1);
    doc->SetPathName(path.c_str(), FALSE);
    EXPECT_EQ(app_.GetRecentFileCount(), 1) << "kept off the recent files";

    // The second document starts with the default of 2, so the 5 below can have come from the file
    // alone.
    auto* again = static_cast<CBoxDoc*>(tmpl->OpenDocumentFile(path.c_str(), FALSE));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_nBoxes, 5);
}

TEST_F(DocViewTest, AModifiedDocumentAsksBeforeItCloses) {
    auto* tmpl = new CMultiDocTemplate(kBoxTemplate, RUNTIME_CLASS(CBoxDoc), RUNTIME_CLASS(CFrameWnd),
                                       RUNTIME_CLASS(CBoxView));
    app_.AddDocTemplate(tmpl);
    CDocument* doc = tmpl->OpenDocumentFile(nullptr, TRUE);
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag();
    // Cancel means the caller must not go on closing, so SaveModified returns false. No, answered
    // below, lets it go on without saving. The document stays modified after the first answer,
    // which is why it asks again.
    script_->ForText("Save changes to Box1?", {respond::Answer(IDCANCEL)});
    EXPECT_FALSE(doc->SaveModified());
    script_->ForText("Save changes to Box1?", {respond::Answer(IDNO)});
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_EQ(ShownOf(ShownKind::MessageBox).size(), 2u);
}

TEST_F(DocViewTest, AViewPrintsItsPagesOntoThePrinter) {
    auto* tmpl = new CMultiDocTemplate(kBoxTemplate, RUNTIME_CLASS(CBoxDoc), RUNTIME_CLASS(CFrameWnd),
                                       RUNTIME_CLASS(CBoxView));
    app_.AddDocTemplate(tmpl);
    auto* doc = static_cast<CBoxDoc*>(tmpl->OpenDocumentFile(nullptr, FALSE));
    ASSERT_NE(doc, nullptr);
    doc->m_nBoxes = 3;
    POSITION pos = doc->GetFirstViewPosition();
    auto* view = static_cast<CBoxView*>(doc->GetNextView(pos));
    // TRUE prints straight away without the print dialog; ThePrintDialogCanCancelTheJob passes
    // FALSE to get it.
    ASSERT_TRUE(view->PrintDocument(TRUE));
    EXPECT_EQ(view->printedPages, (std::vector<UINT>{1, 2, 3}));
    const std::vector<PrintedPage> pages = TakePrintedPages();
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        const PrintedPage& page = pages[i];
        EXPECT_EQ(page.document, "Box1");
        // The mapping gives one pixel per unit on this printer, so the box's top in OnDraw is also
        // its pixel row. On the third page that is 200: row 210 is black and row 190 still white.
        const int top = 100 + 50 * int(i);
        // The pixels are stored row by row, so a point is found at y * width + x.
        auto at = [&page](int x, int y) { return page.pixels[size_t(y) * size_t(page.width) + size_t(x)]; };
        EXPECT_EQ(at(200, top + 10), RGB(0, 0, 0)) << "page " << i + 1;
        EXPECT_EQ(at(200, top - 10), RGB(255, 255, 255)) << "page " << i + 1;
        std::string error;
        EXPECT_TRUE(
            SavePageAsPng(page, Scratch(("boxes-page" + std::to_string(i + 1) + ".png").c_str()), error))
            << error;
    }
}

TEST_F(DocViewTest, ThePrintDialogCanCancelTheJob) {
    auto* tmpl = new CMultiDocTemplate(kBoxTemplate, RUNTIME_CLASS(CBoxDoc), RUNTIME_CLASS(CFrameWnd),
                                       RUNTIME_CLASS(CBoxView));
    app_.AddDocTemplate(tmpl);
    CDocument* doc = tmpl->OpenDocumentFile(nullptr, FALSE);
    POSITION pos = doc->GetFirstViewPosition();
    auto* view = static_cast<CBoxView*>(doc->GetNextView(pos));
    // The print dialog is the next one to open, so an answer without an id reaches it. Cancel must
    // stop the job before any page is made.
    script_->Then({respond::Click(IDCANCEL)});
    EXPECT_FALSE(view->PrintDocument(FALSE));
    EXPECT_TRUE(TakePrintedPages().empty());
    EXPECT_EQ(ShownOf(ShownKind::Print).size(), 1u);
}

TEST_F(DocViewTest, MenuItemsAskTheirUpdateHandlersAsTheMenuOpens) {
    auto* tmpl = new CMultiDocTemplate(kReportTemplate, RUNTIME_CLASS(CBoxDoc), RUNTIME_CLASS(CFrameWnd),
                                       RUNTIME_CLASS(CBoxView));
    app_.AddDocTemplate(tmpl);
    CDocument* doc = tmpl->OpenDocumentFile(nullptr, TRUE);
    POSITION pos = doc->GetFirstViewPosition();
    auto* view = static_cast<CBoxView*>(doc->GetNextView(pos));
    CFrameWnd* frame = view->GetParentFrame();
    CMenu* bar = frame->GetMenu();
    ASSERT_NE(bar, nullptr);
    // Position 0 is the Edit popup, the menu whose items are queried below.
    HMENU edit = ::plat::GetSubMenu(bar->m_hMenu, 0);
    // Masking leaves just the grayed bit, so the result is either 0 or MF_GRAYED and can be
    // compared directly.
    auto state = [edit](UINT id) { return ::plat::GetMenuState(edit, id, MF_BYCOMMAND) & MF_GRAYED; };
    struct Case {
        BOOL allowed;
        UINT recount;
    };
    for (const Case& c : {Case{TRUE, 0u}, Case{FALSE, MF_GRAYED}}) {
        view->m_bRecountAllowed = c.allowed;
        // Sends by hand what the system sends when a menu is about to open; the frame then asks
        // the update handler of each item. It has to be sent again after each change of the flag.
        frame->SendMessage(WM_INITMENUPOPUP, WPARAM(edit), 0);
        EXPECT_EQ(state(kIdRecount), c.recount);
        EXPECT_EQ(state(kIdNoHandler), MF_GRAYED) << "no handler: disabled";
        // Copy belongs to the framework, but CBoxView has no handler for it, so it is disabled
        // like the unknown command.
        EXPECT_EQ(state(ID_EDIT_COPY), MF_GRAYED);
    }
    frame->SendMessage(WM_COMMAND, kIdRecount);
    EXPECT_EQ(view->m_nRecounts, 1) << "the frame's command reached its view";
}

// LoadFrame takes the accelerator table of the template's id: its keys become
// the frame's commands. A template without one gets no keys.
TEST_F(DocViewTest, TheFramesKeysComeFromItsAcceleratorResource) {
    struct Case {
        UINT id;
        int recounts;
    };
    // Both templates use the same view class, so the different outcome can come from the
    // accelerator resource alone.
    for (const Case& c : {Case{kReportTemplate, 1}, Case{kBoxTemplate, 0}}) {
        auto* tmpl = new CMultiDocTemplate(c.id, RUNTIME_CLASS(CBoxDoc), RUNTIME_CLASS(CFrameWnd),
                                           RUNTIME_CLASS(CBoxView));
        app_.AddDocTemplate(tmpl);
        CDocument* doc = tmpl->OpenDocumentFile(nullptr, TRUE);
        ASSERT_NE(doc, nullptr);
        POSITION pos = doc->GetFirstViewPosition();
        auto* view = static_cast<CBoxView*>(doc->GetNextView(pos));
        CFrameWnd* frame = view->GetParentFrame();
        MSG key{frame->GetSafeHwnd(), WM_KEYDOWN, VK_F5, 0, 0, {0, 0}};
        // The result tells whether the key was consumed. When it is, the command has already run
        // by the time the call returns, so the count can be read at once.
        EXPECT_EQ(frame->PreTranslateMessage(&key), c.recounts == 1) << c.id;
        EXPECT_EQ(view->m_nRecounts, c.recounts) << c.id;
    }
}

// ---- the rich-edit document ----

struct RichFixture {
    CRichEditDoc* doc = nullptr;
    CRichEditView* view = nullptr;
};

RichFixture OpenReport(CWinApp& app) {
    auto* tmpl = new CMultiDocTemplate(kReportTemplate, RUNTIME_CLASS(CRichEditDoc), RUNTIME_CLASS(CFrameWnd),
                                       RUNTIME_CLASS(CRichEditView));
    app.AddDocTemplate(tmpl);
    RichFixture f;
    f.doc = static_cast<CRichEditDoc*>(tmpl->OpenDocumentFile(nullptr, FALSE));
    if (f.doc)
        f.view = f.doc->GetView();
    return f;
}

TEST_F(DocViewTest, ARichEditDocumentSavesRtfAndText) {
    RichFixture f = OpenReport(app_);
    ASSERT_NE(f.view, nullptr);
    CRichEditCtrl& ctrl = f.view->GetRichEditCtrl();
    // "\r" ends a paragraph in a rich-edit control; it comes out as "\r\n" when the text is saved.
    ctrl.ReplaceSel("Grid report\r");
    CHARFORMAT bold{};
    // The mask names the fields that count, so only boldness changes and the zeros in the rest are
    // ignored.
    bold.dwMask = CFM_BOLD;
    bold.dwEffects = CFE_BOLD;
    // Nothing is selected after ReplaceSel, so the format applies to the text inserted next and
    // not to the first line.
    ctrl.SetSelectionCharFormat(bold);
    ctrl.ReplaceSel("Nodes: 2500");
    EXPECT_TRUE(f.doc->IsModified());

    const std::string rtf = Scratch("report.rtf");
    ASSERT_TRUE(f.doc->DoSave(rtf.c_str()));
    EXPECT_FALSE(f.doc->IsModified());
    const std::string saved = ReportFileText(rtf);
    // Searching backwards from position 0 can match at the start alone, so this tests for a
    // prefix.
    EXPECT_EQ(saved.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(saved.find("Grid report"), std::string::npos);
    EXPECT_NE(saved.find("\\b"), std::string::npos);

    f.doc->m_bRTF = FALSE;
    const std::string txt = Scratch("report.txt");
    // FALSE writes a copy: the document's path stays that of the RTF file, as the check below
    // shows.
    ASSERT_TRUE(f.doc->DoSave(txt.c_str(), FALSE));
    EXPECT_EQ(ReportFileText(txt), "Grid report\r\nNodes: 2500");
    EXPECT_EQ(f.doc->GetPathName(), CString(rtf)) << "saving a copy keeps the path";

    // Read back: the RTF opens as the same text.
    f.doc->m_bRTF = TRUE;
    ASSERT_TRUE(f.doc->OnOpenDocument(rtf.c_str()));
    // The control counts the paragraph break as two characters: 11 + 2 + 11 = 24.
    EXPECT_EQ(f.view->GetRichEditCtrl().GetTextLength(),
              long(std::string("Grid report\r\nNodes: 2500").size()));
}

// report.rtf is what the document saves for this text; unrtf read it as
// report.unrtf.txt (make_rtf_reference.sh), so the saved bytes are RTF
// another reader takes for this text.
TEST_F(DocViewTest, TheSavedRtfIsTheReferenceAnotherReaderRead) {
    RichFixture f = OpenReport(app_);
    ASSERT_NE(f.view, nullptr);
    CRichEditCtrl& ctrl = f.view->GetRichEditCtrl();
    ctrl.ReplaceSel("Grid report\r");
    CHARFORMAT bold{};
    bold.dwMask = CFM_BOLD;
    bold.dwEffects = CFE_BOLD;
    ctrl.SetSelectionCharFormat(bold);
    ctrl.ReplaceSel("Nodes: 2500");
    // Turned off again so that the last line is plain and the file also records the end of the
    // bold run.
    bold.dwEffects = 0;
    ctrl.SetSelectionCharFormat(bold);
    // The two escaped bytes are one letter in UTF-8, an o with two dots, which tests a character
    // outside ASCII.
    ctrl.ReplaceSel("\rKriging, 50 x 50 \xc3\xb6");
    const std::string path = Scratch("reference.rtf");
    ASSERT_TRUE(f.doc->DoSave(path.c_str()));
    // The whole file is compared byte for byte, so any change to the RTF writer means that both
    // reference files have to be made anew.
    EXPECT_EQ(ReportFileText(path), ReportFileText(mfctest::DataPath("report.rtf").c_str()));
    std::vector<std::string> read;
    std::ifstream in(mfctest::DataPath("report.unrtf.txt"));
    // Drops blank lines and the lines the reader adds itself, which start with "###" or "-----",
    // leaving the document's text.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.rfind("###", 0) != 0 && line.rfind("-----", 0) != 0)
            read.push_back(line);
    // The reader's text mode shows a \u character by the fallback after it:
    // here the code page's own byte for it (0xF6 in Windows-1252).
    EXPECT_EQ(read, (std::vector<std::string>{"Grid report", "Nodes: 2500", "Kriging, 50 x 50 \xF6"}));
}

TEST_F(DocViewTest, SavingWithoutAPathAsksWithTheSaveDialog) {
    RichFixture f = OpenReport(app_);
    ASSERT_NE(f.view, nullptr);
    f.view->GetRichEditCtrl().ReplaceSel("asked");
    const std::string path = Scratch("asked.rtf");
    std::string suggested;
    // The first step notes the suggested name before the second overwrites it with the path to
    // save under.
    script_->Then(
        {respond::Call([&](HWND window) { suggested = GetWindowTextString(GetDlgItem(window, edt1)); }),
         respond::Text(edt1, path), respond::Click(IDOK)});
    ASSERT_TRUE(f.doc->DoSave(nullptr));
    EXPECT_EQ(suggested, "Report1.rtf") << "the title with the template's extension";
    EXPECT_EQ(f.doc->GetPathName(), CString(path));
    EXPECT_NE(ReportFileText(path).find("asked"), std::string::npos);
    script_->Then({respond::Click(IDCANCEL)});
    // A null path brings up the dialog again even though the document has had a path since the
    // first save.
    EXPECT_FALSE(f.doc->DoSave(nullptr)) << "a cancelled dialog saves nothing";
}

TEST_F(DocViewTest, ARichEditViewPrintsPageAfterPage) {
    RichFixture f = OpenReport(app_);
    ASSERT_NE(f.view, nullptr);
    std::string text;
    // 120 paragraphs are more than fit on one page, so the view has to break the text.
    for (int i = 0; i < 120; ++i)
        text += "Line " + std::to_string(i) + " of the report\r";
    f.view->GetRichEditCtrl().ReplaceSel(text.c_str());
    // Margins are in twips, 1440 to the inch, so this leaves half an inch on each side.
    f.view->m_rectMargin.SetRect(720, 720, 720, 720);
    ASSERT_TRUE(f.view->PrintDocument(TRUE));
    const std::vector<PrintedPage> pages = TakePrintedPages();
    const CDWordArray& starts = f.view->PageStarts();
    ASSERT_GT(pages.size(), 1u);
    // There is one start for each printed page. The loop below needs each to lie past the one
    // before, which means that every page took in some text.
    ASSERT_EQ(size_t(starts.GetSize()), pages.size());
    for (INT_PTR i = 1; i < starts.GetSize(); ++i)
        EXPECT_GT(starts[i], starts[i - 1]);
    // Counts pixels that are not white, each comparison adding 0 or 1. This tells a page with text
    // from a blank one printed after the end.
    int dark = 0;
    for (COLORREF c : pages.back().pixels)
        dark += c != RGB(255, 255, 255);
    EXPECT_GT(dark, 100) << "the last page has text";
    std::string error;
    EXPECT_TRUE(SavePageAsPng(pages[0], Scratch("report-page1.png"), error)) << error;
}

// The replace dialog stays open beside the view; each of its requests
// reaches the view through the registered message.
TEST_F(DocViewTest, TheReplaceDialogWorksOnTheView) {
    RichFixture f = OpenReport(app_);
    ASSERT_NE(f.view, nullptr);
    CRichEditCtrl& ctrl = f.view->GetRichEditCtrl();
    ctrl.ReplaceSel("kriging and kriging again");
    // Selects the first word, characters 0 to 6, which the dialog should offer as the text to
    // find.
    ctrl.SetSel(0, 7);
    f.view->GetParentFrame()->SendMessage(WM_COMMAND, ID_EDIT_REPLACE);
    CFindReplaceDialog* dialog = nullptr;
    // The dialog is not modal and the view does not hand it out, so it is looked for among the
    // thread's windows. The callback can't capture anything, so the result travels through the
    // last argument.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM lp) {
            // The permanent lookup gives null for windows without a C++ object and makes no
            // temporary wrappers along the way.
            CWnd* wnd = CWnd::FromHandlePermanent(h);
            if (wnd && wnd->IsKindOf(RUNTIME_CLASS(CFindReplaceDialog)))
                *reinterpret_cast<CFindReplaceDialog**>(lp) = static_cast<CFindReplaceDialog*>(wnd);
            return TRUE;
        },
        LPARAM(&dialog));
    ASSERT_NE(dialog, nullptr);
    CString what;
    dialog->GetDlgItemText(edt1, what);
    EXPECT_EQ(what, "kriging") << "the selection is what is sought";
    dialog->SetDlgItemText(edt2, "splines");
    // SendMessage returns after the view has handled the request, so the text can be checked on
    // the next lines.
    dialog->SendMessage(WM_COMMAND, psh2); // Replace All
    CString text;
    f.view->GetWindowText(text);
    EXPECT_EQ(text, "splines and splines again");
    dialog->SendMessage(WM_COMMAND, IDCANCEL);
    dialog = nullptr; // the dialog deleted itself with its window
    // The caret goes to the start so that the repeated search covers the whole text. No "kriging"
    // is left, so the selection stays at 0.
    ctrl.SetSel(0, 0);
    f.view->GetParentFrame()->SendMessage(WM_COMMAND, ID_EDIT_REPEAT);
    long from = 0, to = 0;
    ctrl.GetSel(from, to);
    EXPECT_EQ(from, 0) << "nothing left to find; the search remembered 'kriging'";
}

// The find dialog may still be open when its view goes.
TEST_F(DocViewTest, AnOpenFindDialogGoesWithItsView) {
    RichFixture f = OpenReport(app_);
    ASSERT_NE(f.view, nullptr);
    f.view->GetParentFrame()->SendMessage(WM_COMMAND, ID_EDIT_FIND);
    // Counts the open dialogs with the same walk over the thread's windows; the counter's address
    // is passed as the last argument.
    auto countDialogs = [] {
        int count = 0;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND h, LPARAM lp) {
                CWnd* wnd = CWnd::FromHandlePermanent(h);
                if (wnd && wnd->IsKindOf(RUNTIME_CLASS(CFindReplaceDialog)))
                    ++*reinterpret_cast<int*>(lp);
                return TRUE;
            },
            LPARAM(&count));
        return count;
    };
    EXPECT_EQ(countDialogs(), 1);
    f.view->GetParentFrame()->SendMessage(WM_COMMAND, ID_EDIT_FIND);
    EXPECT_EQ(countDialogs(), 1) << "a second request brings back the open one";
    // Closing the document destroys its view, and the dialog has to go too, or it would send its
    // requests to a view that no longer exists.
    f.doc->OnCloseDocument();
    EXPECT_EQ(countDialogs(), 0);
}

TEST_F(DocViewTest, PageSetUpSetsTheViewsMarginsInTwips) {
    RichFixture f = OpenReport(app_);
    ASSERT_NE(f.view, nullptr);
    std::string shownLeft;
    // The first step reads the left margin before it is overwritten. The dialog works in
    // thousandths of an inch and the view in twips.
    script_->Then(
        {respond::Call([&](HWND window) { shownLeft = GetWindowTextString(GetDlgItem(window, edt4)); }),
         respond::Text(edt4, "500"), respond::Text(edt7, "2000"), respond::Click(IDOK)});
    f.view->GetParentFrame()->SendMessage(WM_COMMAND, ID_FILE_PAGE_SETUP);
    EXPECT_EQ(shownLeft, "1250") << "1800 twips in thousandths of an inch";
    // 500 thousandths * 1440 / 1000 = 720 twips on the left, and 2000 give 2880 at the bottom. The
    // top and right edges were not touched and keep 1440 and 1800.
    EXPECT_EQ(f.view->m_rectMargin, CRect(720, 1440, 1800, 2880));
    script_->Then({respond::Text(edt4, "100"), respond::Click(IDCANCEL)});
    f.view->GetParentFrame()->SendMessage(WM_COMMAND, ID_FILE_PAGE_SETUP);
    EXPECT_EQ(f.view->m_rectMargin.left, 720) << "a cancelled dialog changes nothing";
}

TEST_F(DocViewTest, TheViewFindsWholeWordsBothWays) {
    RichFixture f = OpenReport(app_);
    ASSERT_NE(f.view, nullptr);
    CRichEditCtrl& ctrl = f.view->GetRichEditCtrl();
    // The words start at 0, 5, 14 and 19, and the text ends at 23. "gridding" is there to be
    // passed over by a whole-word search, and "Grid" by one that matches case.
    ctrl.ReplaceSel("grid gridding Grid grid");
    struct Case {
        long caret;
        BOOL matchCase;
        BOOL down;
        long found; // -1: not found
    };
    // From 4 with matching case, the search skips "gridding" and "Grid" and stops at 19; from 5
    // without it, "Grid" at 14 is taken. From 23 downwards there is no match, so the search does
    // not wrap around. The last two rows go up from the caret.
    const Case cases[] = {
        {0, TRUE, TRUE, 0},   {4, TRUE, TRUE, 19},   {5, FALSE, TRUE, 14},
        {23, TRUE, TRUE, -1}, {23, TRUE, FALSE, 19}, {19, FALSE, FALSE, 14},
    };
    for (const Case& c : cases) {
        ctrl.SetSel(c.caret, c.caret);
        // The third argument asks for whole words and is TRUE in each case.
        const BOOL hit = f.view->FindText("grid", c.matchCase, TRUE, c.down);
        long from = 0, to = 0;
        ctrl.GetSel(from, to);
        // The start of the selection counts only after a hit; otherwise -1 stands for not found,
        // as in the table.
        EXPECT_EQ(hit ? from : -1, c.found) << "from " << c.caret << (c.down ? " down" : " up");
        if (hit) {
            EXPECT_EQ(to - from, 4);
        }
    }
}

} // namespace
