// Framework dialogs: templates through the resource chain, data exchange
// both ways with the framework's prompts, the modal loop's message order,
// windows of any class seen from their creation, owner-drawn controls and
// tooltips.
#include "MfcUiTest.h"

#include <platform/base/StringTable.h>

#include <string>
#include <vector>

using namespace plat;

namespace {

constexpr UINT kIdCount = 1000;
constexpr UINT kIdName = 1001;
constexpr UINT kIdCheck = 1002;
constexpr UINT kIdRadioA = 1003;
constexpr UINT kIdRadioB = 1004;
constexpr UINT kIdRadioC = 1005;
constexpr UINT kIdCombo = 1006;
constexpr UINT kIdList = 1007;
constexpr UINT kIdReal = 1008;
constexpr UINT kDialog = 300;

// The order matters. WS_GROUP on button A opens a group and WS_GROUP on the combo box ends it, so
// A, B and C form one radio group with indices 0 to 2. Entries 9 and 10 are OK and Cancel, which
// another test borrows as kControls + 9, so a control inserted before them shifts that offset.
const DialogControl kControls[] = {
    {"EDIT", "", int(kIdCount), WS_TABSTOP | WS_BORDER, 7, 7, 60, 12},
    {"EDIT", "", int(kIdName), WS_TABSTOP | WS_BORDER, 7, 22, 60, 12},
    {"BUTTON", "Check", int(kIdCheck), WS_TABSTOP | BS_AUTOCHECKBOX, 7, 37, 60, 10},
    {"BUTTON", "A", int(kIdRadioA), WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 7, 50, 30, 10},
    {"BUTTON", "B", int(kIdRadioB), BS_AUTORADIOBUTTON, 40, 50, 30, 10},
    {"BUTTON", "C", int(kIdRadioC), BS_AUTORADIOBUTTON, 73, 50, 30, 10},
    {"COMBOBOX", "", int(kIdCombo), WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST, 7, 63, 60, 60},
    {"LISTBOX", "", int(kIdList), WS_TABSTOP | LBS_NOTIFY, 70, 63, 60, 40},
    {"EDIT", "", int(kIdReal), WS_TABSTOP | WS_BORDER, 70, 7, 60, 12},
    {"BUTTON", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 7, 110, 50, 14},
    {"BUTTON", "Cancel", IDCANCEL, WS_TABSTOP, 60, 110, 50, 14},
};
// The template points at kControls instead of holding a copy, and its count is computed from the
// array, so a control added there is picked up here.
const DialogResource kValuesDialog = {kDialogResourceSignature,
                                      WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT,
                                      0,
                                      0,
                                      140,
                                      130,
                                      "Values",
                                      "MS Shell Dlg",
                                      8,
                                      kControls,
                                      sizeof kControls / sizeof kControls[0]};

// Neither the combo box nor the list box has a sort style, so these positions are the indices the
// tests expect: 0 Linear, 1 Quadratic, 2 Cubic.
const char* const kItems[] = {"Linear", "Quadratic", "Cubic"};

// The dialog most tests here run. Its members start with values that an untouched control would
// not show, so a value seen in a control must have come through DoDataExchange, and a changed
// member must have come back the same way.
class CValuesDialog : public CDialog {
public:
    CValuesDialog() : CDialog(kDialog) {}

    int m_nCount = 3;
    CString m_strName = "grid";
    int m_nCheck = 1;
    int m_nRadio = 2;
    int m_nCombo = 1;
    CString m_strList = "Cubic";
    double m_dReal = 0.25;
    // The limits are members handed to the range check, and they also supply the numbers in its
    // prompt: "between 1 and 10".
    int m_nMin = 1;
    int m_nMax = 10;
    std::vector<UINT> keysSeenFirst;

    // The items must be in place before the base class runs, because it performs the first
    // exchange. With empty lists, selecting index 1 or the text "Cubic" would find nothing.
    BOOL OnInitDialog() override {
        for (const char* item : kItems) {
            SendDlgItemMessage(int(kIdCombo), CB_ADDSTRING, 0, LPARAM(item));
            SendDlgItemMessage(int(kIdList), LB_ADDSTRING, 0, LPARAM(item));
        }
        return CDialog::OnInitDialog();
    }
    // One routine serves both directions; pDX knows whether controls are being filled or read.
    // Each DDV check comes straight after the DDX call for its control, because a failed check
    // puts the focus back on the control exchanged last.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, int(kIdCount), m_nCount);
        DDV_MinMaxInt(pDX, m_nCount, m_nMin, m_nMax);
        DDX_Text(pDX, int(kIdName), m_strName);
        // While the controls are being filled, this call also sets the edit's own text limit to 8;
        // when they are read, it checks the length.
        DDV_MaxChars(pDX, m_strName, 8);
        DDX_Check(pDX, int(kIdCheck), m_nCheck);
        // The call names the first button of the group and moves an index: 2 stands for the third
        // button, C.
        DDX_Radio(pDX, int(kIdRadioA), m_nRadio);
        DDX_CBIndex(pDX, int(kIdCombo), m_nCombo);
        // This list is matched by its text, whereas the combo box above exchanges an index.
        DDX_LBString(pDX, int(kIdList), m_strList);
        DDX_Text(pDX, int(kIdReal), m_dReal);
    }
};

// The dialog's template lives in the module the test names.
class DialogTest : public mfctest::MfcUiTest {
protected:
    void SetUp() override {
        MfcUiTest::SetUp();
        // Makes app_ the module in which template lookups start when no separate resource module
        // is set.
        AfxSetInstanceHandle(app_);
    }
    void TearDown() override {
        // Both handles are process-wide, so they are cleared even though few tests set the
        // resource handle; otherwise the next test would search a module whose resources have been
        // withdrawn.
        AfxSetInstanceHandle(nullptr);
        AfxSetResourceHandle(nullptr);
        MfcUiTest::TearDown();
    }
    HINSTANCE app_ = reinterpret_cast<HINSTANCE>(0x7600);
    // The array is declared before registration_, because members are built in order and destroyed
    // in reverse: the registration is made from a finished array and gone before the array is.
    const ResourceEntry resources_[1] = {DialogResourceEntry(kDialog, kValuesDialog)};
    ResourceRegistration registration_{app_, resources_};
};

TEST_F(DialogTest, InitialValuesReachTheControls) {
    CValuesDialog dialog;
    // DoModal does not return until the dialog ends, so the responses are queued beforehand. The
    // script applies them to the dialog with this template id and records what it showed.
    script_->For(kDialog, {respond::Click(IDCANCEL)});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(script_->Record().size(), 1u);
    const Shown& shown = script_->Record()[0];
    EXPECT_EQ(shown.caption, "Values");
    EXPECT_EQ(mfctest::ControlOf(shown, int(kIdCount)).text, "3");
    EXPECT_EQ(mfctest::ControlOf(shown, int(kIdName)).text, "grid");
    EXPECT_EQ(mfctest::ControlOf(shown, int(kIdCheck)).check, 1);
    // A radio value of 2 checks the third button, so A is clear and C is set.
    EXPECT_EQ(mfctest::ControlOf(shown, int(kIdRadioA)).check, 0);
    EXPECT_EQ(mfctest::ControlOf(shown, int(kIdRadioC)).check, 1);
    EXPECT_EQ(mfctest::ControlOf(shown, int(kIdCombo)).selection, 1);
    // The member holds the text "Cubic", which was added third, so index 2 is selected.
    EXPECT_EQ(mfctest::ControlOf(shown, int(kIdList)).selection, 2);
    EXPECT_EQ(mfctest::ControlOf(shown, int(kIdReal)).text, "0.25");
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr) << "the object lets go of its window";
}

TEST_F(DialogTest, OkMovesTheControlsIntoTheMembers) {
    CValuesDialog dialog;
    // The steps run in order, and the final OK moves the controls into the members. Spaces around
    // the 7 are accepted, "-1.5e3" is read as -1500, clicking A gives radio index 0, and "Cubic"
    // gives combo index 2.
    script_->For(kDialog, {respond::Text(int(kIdCount), " 7 "), respond::Text(int(kIdName), "surface"),
                           respond::Check(int(kIdCheck), 0), respond::Click(int(kIdRadioA)),
                           respond::Select(int(kIdCombo), "Cubic"), respond::Select(int(kIdList), "Linear"),
                           respond::Text(int(kIdReal), "-1.5e3"), respond::Click(IDOK)});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nCount, 7);
    EXPECT_EQ(dialog.m_strName, "surface");
    EXPECT_EQ(dialog.m_nCheck, 0);
    EXPECT_EQ(dialog.m_nRadio, 0);
    EXPECT_EQ(dialog.m_nCombo, 2);
    EXPECT_EQ(dialog.m_strList, "Linear");
    EXPECT_DOUBLE_EQ(dialog.m_dReal, -1500.0);
}

// One bad entry. The text in typed goes into control, and prompt serves twice: it picks out the
// message box the script has to answer, and it is the text that box must have shown.
struct BadValueCase {
    const char* name;
    UINT control;
    const char* typed;
    const char* prompt;
};

class DialogBadValueTest : public DialogTest, public ::testing::WithParamInterface<BadValueCase> {};

// A value that does not convert or validate: the prompt, the focus and the
// whole text back in its control, the dialog still open; a good value then
// ends it.
TEST_P(DialogBadValueTest, PromptsAndKeepsTheDialogOpen) {
    const BadValueCase& c = GetParam();
    CValuesDialog dialog;
    int focusAfterPrompt = 0;
    DWORD selectionAfterPrompt = 0;
    // The prompt opens on top of the dialog while the dialog's own steps are still under way, so
    // it needs a separate answer, found by its text.
    script_->ForText(c.prompt, {respond::Answer(IDOK)});
    script_->For(kDialog,
                 {respond::Text(int(c.control), c.typed), respond::Click(IDOK), respond::Call([&](HWND) {
                      // This step runs after the prompt has closed and before the next step
                      // replaces the text, the one moment when the focus and selection left by the
                      // failure can be seen.
                      focusAfterPrompt = GetDlgCtrlID(GetFocus());
                      // EM_GETSEL packs the start into the low word and the end into the high
                      // word. For "11" a full selection reads as 0 and 2, which the checks below
                      // compare with the length typed.
                      selectionAfterPrompt = DWORD(::plat::SendMessage(GetFocus(), EM_GETSEL, 0, 0));
                  }),
                  respond::Text(int(c.control), c.control == kIdReal ? "2.5" : "5"), respond::Click(IDOK)});
    // The first OK is refused and the second accepted, so one DoModal call covers both; the single
    // message box shows that the corrected value raised no further prompt.
    EXPECT_EQ(dialog.DoModal(), IDOK);
    const std::vector<Shown> boxes = ShownOf(ShownKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.prompt);
    EXPECT_EQ(focusAfterPrompt, int(c.control));
    EXPECT_EQ(LOWORD(selectionAfterPrompt), 0);
    EXPECT_EQ(HIWORD(selectionAfterPrompt), std::string(c.typed).size());
    // Just the member behind the control under test is compared, with the good value typed second.
    if (c.control == kIdCount) {
        EXPECT_EQ(dialog.m_nCount, 5);
    }
    if (c.control == kIdReal) {
        EXPECT_DOUBLE_EQ(dialog.m_dReal, 2.5);
    }
}

// Leftover text after the digits ("5x") is refused, not cut off. A number beyond int counts as no
// integer at all instead of wrapping around. 0 and 11 sit just outside the limits 1 and 10, and
// the comma in "1,5" does not pass as a decimal point.
const BadValueCase kBadValues[] = {
    {"NotANumber", kIdCount, "abc", "Please enter an integer."},
    {"TrailingText", kIdCount, "5x", "Please enter an integer."},
    {"TooLargeForInt", kIdCount, "99999999999", "Please enter an integer."},
    {"BelowRange", kIdCount, "0", "Please enter an integer between 1 and 10."},
    {"AboveRange", kIdCount, "11", "Please enter an integer between 1 and 10."},
    {"NotAReal", kIdReal, "1,5", "Please enter a number."},
};

// The row's name becomes the end of the test's name, so it must be unique and hold just letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Values, DialogBadValueTest, ::testing::ValuesIn(kBadValues),
                         [](const ::testing::TestParamInfo<BadValueCase>& info) { return info.param.name; });

TEST_F(DialogTest, MaxCharsLimitsWhatTheEditTakes) {
    CValuesDialog dialog;
    // Ten characters are offered and the edit keeps eight, because the limit was set when the
    // dialog was filled. The check on OK then finds nothing too long, so no prompt appears.
    script_->For(kDialog, {respond::Text(int(kIdName), "abcdefghij"), respond::Click(IDOK)});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strName, "abcdefgh");
    EXPECT_TRUE(ShownOf(ShownKind::MessageBox).empty());
}

// A value longer than the limit that got in another way is refused.
TEST_F(DialogTest, MaxCharsRefusesALongerValue) {
    CValuesDialog dialog;
    // This prompt is reached only because the first step below sends EM_LIMITTEXT with 0, which
    // lifts the edit's own limit, so all ten characters get in and the check on OK has to catch
    // them.
    script_->ForText("Please enter no more than 8 characters.", {respond::Answer(IDOK)});
    script_->For(kDialog,
                 {respond::Call([](HWND window) {
                      ::plat::SendDlgItemMessage(window, int(kIdName), EM_LIMITTEXT, 0, 0);
                  }),
                  respond::Text(int(kIdName), "abcdefghij"), respond::Click(IDOK), respond::Click(IDCANCEL)});
    // The refused OK leaves the dialog open, and it takes the Cancel step to end it.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(ShownOf(ShownKind::MessageBox).size(), 1u);
}

// A prompt text a module of the chain gives replaces the framework's own.
TEST_F(DialogTest, ThePromptComesFromTheChainWhenAModuleHasIt) {
    // %1 and %2 are filled with the limits 1 and 10, which gives the text the script waits for
    // below.
    const StringEntry strings[] = {{AFX_IDP_PARSE_INT_RANGE, "Between %1 and %2, please."}};
    // The table is registered under app_, the module the chain searches here, and is withdrawn
    // when the test ends.
    StringTableRegistration table(app_, strings);
    CValuesDialog dialog;
    script_->ForText("Between 1 and 10, please.", {respond::Answer(IDOK)});
    script_->For(kDialog,
                 {respond::Text(int(kIdCount), "12"), respond::Click(IDOK), respond::Click(IDCANCEL)});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(ShownOf(ShownKind::MessageBox).size(), 1u);
}

// Records which handlers run, so the test can tell whether Enter was stopped before it turned into
// OK.
class CKeyFilterDialog : public CValuesDialog {
public:
    std::vector<std::string> order;
    BOOL PreTranslateMessage(MSG* pMsg) override {
        // Enter alone is held back. Other messages go to the base class, so Esc still works and
        // can end the dialog.
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
            order.push_back("pretranslate");
            return TRUE; // the dialog manager never sees it
        }
        return CValuesDialog::PreTranslateMessage(pMsg);
    }
    void OnOK() override {
        // Had Enter got through to the default button, "ok" would appear in order and the
        // comparison would fail.
        order.push_back("ok");
        CValuesDialog::OnOK();
    }
};

TEST_F(DialogTest, TheModalLoopOffersMessagesToPreTranslateFirst) {
    CKeyFilterDialog dialog;
    // Since Enter is swallowed, the dialog is still open when Esc arrives, and the result is
    // IDCANCEL.
    script_->For(kDialog, {respond::Key("Enter"), respond::Key("Esc")});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.order, std::vector<std::string>{"pretranslate"});
}

TEST_F(DialogTest, EscapeStillReachesTheDialogManager) {
    CValuesDialog dialog;
    // With no override in the way, Esc turns into the Cancel command, although no step clicks the
    // button.
    script_->For(kDialog, {respond::Key("Esc")});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// The chain: the current resource module, the application, then the
// extension modules in the order they were loaded.
TEST_F(DialogTest, TemplatesAndStringsAreFoundAlongTheChain) {
    // Both small templates reuse the last two entries of kControls, OK and Cancel. Their captions
    // differ, which is how the test tells afterwards where a dialog came from.
    const DialogResource other = {kDialogResourceSignature,
                                  WS_POPUP | WS_CAPTION,
                                  0,
                                  0,
                                  140,
                                  130,
                                  "From the extension",
                                  nullptr,
                                  0,
                                  kControls + 9,
                                  2};
    const DialogResource current = {kDialogResourceSignature,
                                    WS_POPUP | WS_CAPTION,
                                    0,
                                    0,
                                    140,
                                    130,
                                    "From the resource module",
                                    nullptr,
                                    0,
                                    kControls + 9,
                                    2};
    HINSTANCE extensionA = reinterpret_cast<HINSTANCE>(0x7610);
    HINSTANCE extensionB = reinterpret_cast<HINSTANCE>(0x7620);
    HINSTANCE resourceModule = reinterpret_cast<HINSTANCE>(0x7630);
    const ResourceEntry inA[] = {DialogResourceEntry(kDialog + 1, other)};
    const ResourceEntry inCurrent[] = {DialogResourceEntry(kDialog, current)};
    // Id 77 is in both extensions and shows which one is asked first; id 78 is in the second alone
    // and shows that the search goes on past a module without it.
    const StringEntry stringsA[] = {{77, "first extension"}};
    const StringEntry stringsB[] = {{77, "second extension"}, {78, "only in the second"}};
    ResourceRegistration regA(extensionA, inA);
    ResourceRegistration regCurrent(resourceModule, inCurrent);
    StringTableRegistration tableA(extensionA, stringsA);
    StringTableRegistration tableB(extensionB, stringsB);
    AFX_EXTENSION_MODULE moduleA, moduleB;
    ASSERT_TRUE(AfxInitExtensionModule(moduleA, extensionA));
    ASSERT_TRUE(AfxInitExtensionModule(moduleB, extensionB));
    // Constructing the object puts the module on the chain, so the order of these two lines is the
    // search order. The test does not delete them; AfxTermExtensionModule takes them off the chain
    // again.
    auto* entryA = new CDynLinkLibrary(moduleA);
    auto* entryB = new CDynLinkLibrary(moduleB);
    (void)entryA;
    (void)entryB;

    CString text;
    EXPECT_TRUE(AfxLoadString(77, text));
    EXPECT_EQ(text, "first extension");
    EXPECT_TRUE(AfxLoadString(78, text));
    EXPECT_EQ(text, "only in the second");
    EXPECT_FALSE(AfxLoadString(79, text));

    // No resource module is set yet, so the application's own template is found first.
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(kDialog), ResourceType::Dialog), app_);
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(kDialog + 1), ResourceType::Dialog), extensionA);
    // From here the same id resolves to resourceModule, which is asked before the application.
    AfxSetResourceHandle(resourceModule);
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(kDialog), ResourceType::Dialog), resourceModule);

    CDialog fromCurrent(kDialog);
    CDialog fromExtension(kDialog + 1);
    // Each Then answers one dialog, in the order they open.
    script_->Then({respond::Click(IDCANCEL)}).Then({respond::Click(IDCANCEL)});
    EXPECT_EQ(fromCurrent.DoModal(), IDCANCEL);
    EXPECT_EQ(fromExtension.DoModal(), IDCANCEL);
    ASSERT_EQ(script_->Record().size(), 2u);
    EXPECT_EQ(script_->Record()[0].caption, "From the resource module");
    EXPECT_EQ(script_->Record()[1].caption, "From the extension");

    // Taking the first extension off the chain lets id 77 fall through to the second. The tables
    // and templates are still registered at this point, so the change comes from the chain alone.
    AfxTermExtensionModule(moduleA);
    EXPECT_EQ(AfxGetExtensionChain().size(), 1u);
    EXPECT_TRUE(AfxLoadString(77, text));
    EXPECT_EQ(text, "second extension");
    AfxTermExtensionModule(moduleB);
    EXPECT_TRUE(AfxGetExtensionChain().empty());
    CDialog missing(kDialog + 1);
    // The chain is empty and app_ has no template with this id, so DoModal reports -1 without
    // showing a dialog.
    EXPECT_EQ(missing.DoModal(), -1) << "the extension's template went with it";
}

// ---- windows of other classes, owner-drawn items, tooltips ----

std::vector<std::string>& DialogLog() {
    // One log is shared by the window classes below, so entries from several controls keep their
    // true order. It outlives a test, which is why WindowsTest clears it in SetUp.
    static std::vector<std::string> log;
    return log;
}

class CLoggingEdit : public CEdit {
public:
    // Logs the window class named in the creation data, then passes the message on so that the
    // control's own procedure can set itself up.
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct) {
        DialogLog().push_back(std::string("create ") + lpCreateStruct->lpszClass);
        return CEdit::OnCreate(lpCreateStruct);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLoggingEdit, CEdit)
ON_WM_CREATE()
END_MESSAGE_MAP()

class CDrawnButton : public CButton {
public:
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override {
        DialogLog().push_back("draw button " + std::to_string(lpDrawItemStruct->CtlID));
        // The wrapper is a temporary one around a context that belongs to the sender of the
        // message, so it is neither deleted nor released here.
        CDC* dc = CDC::FromHandle(lpDrawItemStruct->hDC);
        dc->FillSolidRect(&lpDrawItemStruct->rcItem, RGB(0, 0, 255));
    }
};

// An owner-drawn list that logs each request and sorts by item data. The number 21 for the height
// is there to be recognised when the test asks for it.
class CDrawnList : public CListBox {
public:
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override {
        DialogLog().push_back("measure list");
        lpMeasureItemStruct->itemHeight = 21;
    }
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override {
        DialogLog().push_back("draw list " + std::to_string(lpDrawItemStruct->itemID));
    }
    int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct) override {
        DialogLog().push_back("compare");
        // Smaller data sorts first, so 10 goes before 20. Equal data gives 1, not 0.
        return lpCompareItemStruct->itemData1 < lpCompareItemStruct->itemData2 ? -1 : 1;
    }
};

class CToolWnd : public CWnd {
public:
    // Logs the point as it arrives, which lets the test check the coordinates, and leaves the
    // search for the tool to the base class.
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override {
        DialogLog().push_back("hit " + std::to_string(point.x) + "," + std::to_string(point.y));
        return CWnd::OnToolHitTest(point, pTI);
    }
};

class WindowsTest : public mfctest::MfcUiTest {
protected:
    void SetUp() override {
        MfcUiTest::SetUp();
        // Cleared before any window is made, so the log holds entries of the current test alone.
        DialogLog().clear();
        ASSERT_TRUE(parent_.CreateEx(0, nullptr, "Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                                     nullptr, nullptr));
    }
    void TearDown() override {
        parent_.DestroyWindow();
        MfcUiTest::TearDown();
    }
    CWnd parent_;
};

TEST_F(WindowsTest, AnObjectSeesTheCreationOfAWindowOfAnyClass) {
    CLoggingEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER, CRect(10, 10, 110, 30), &parent_, 50));
    // The entry is already there when Create returns, so the object was tied to its window before
    // WM_CREATE was sent, not afterwards.
    EXPECT_EQ(DialogLog(), std::vector<std::string>{"create EDIT"});
    // The permanent lookup returns the C++ object itself and would give null if just a temporary
    // wrapper existed.
    EXPECT_EQ(CWnd::FromHandlePermanent(edit.m_hWnd), &edit);
    edit.SetWindowText("typed");
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, "typed") << "the control's own procedure still does its work";
}

TEST_F(WindowsTest, OwnerDrawnControlsDrawThroughTheirObjects) {
    CDrawnButton button;
    ASSERT_TRUE(button.Create("b", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 60, 40), &parent_, 51));
    CDrawnList list;
    ASSERT_TRUE(
        list.Create(WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_SORT, CRect(10, 50, 150, 200), &parent_, 52));
    // A list with a fixed item height asks for it once, during creation, so the object must be
    // reachable by then. If it were not, the height of 21 below would be missing.
    EXPECT_EQ(DialogLog().front(), "measure list") << "measured while the list is made";
    EXPECT_EQ(list.GetItemHeight(0), 21);
    // The list lacks LBS_HASSTRINGS, so the last argument is stored as item data, not read as a
    // string pointer. 20 goes in first, yet 10 ends up at index 0 because the sort style compares
    // the items.
    list.SendMessage(LB_ADDSTRING, 0, 20);
    list.SendMessage(LB_ADDSTRING, 0, 10);
    EXPECT_EQ(list.GetItemData(0), 10u) << "the list's object ordered the items";
    // The parent's WM_COMPAREITEM comes back to the list's object.
    COMPAREITEMSTRUCT compare{ODT_LISTBOX, 52, list.m_hWnd, 0, 20, 1, 10, 0};
    // The structure sets 20 against 10. As 20 < 10 is false, CompareItem gives 1, and that answer
    // must come back through the parent.
    EXPECT_EQ(parent_.SendMessage(WM_COMPAREITEM, 52, LPARAM(&compare)), 1);
    EXPECT_NE(std::find(DialogLog().begin(), DialogLog().end(), "compare"), DialogLog().end());
    // Emptied so that the entries found below come from this update and not from the creation of
    // the controls.
    DialogLog().clear();
    UpdateAllWindows();
    EXPECT_NE(std::find(DialogLog().begin(), DialogLog().end(), "draw button 51"), DialogLog().end());
    EXPECT_NE(std::find(DialogLog().begin(), DialogLog().end(), "draw list 0"), DialogLog().end());
    EXPECT_NE(std::find(DialogLog().begin(), DialogLog().end(), "draw list 1"), DialogLog().end());
    EXPECT_EQ(GetWindowPixel(button.m_hWnd, 20, 15), RGB(0, 0, 255));
}

TEST_F(WindowsTest, ToolTipsFollowTheToolUnderTheMouse) {
    CToolWnd owner;
    // For a child window the menu argument carries the control id, here 60.
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Tools", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, parent_.m_hWnd,
                               reinterpret_cast<HMENU>(uintptr_t(60))));
    CButton tool;
    ASSERT_TRUE(tool.Create("tool", WS_VISIBLE, CRect(10, 10, 60, 40), &owner, 61));
    owner.EnableToolTips(TRUE);
    HWND tip = CWnd::GetToolTipWindow();
    ASSERT_NE(tip, nullptr);
    // Feeds a mouse move through the pre-translate walk from the target up to owner, as the
    // message loop would. The coordinates are relative to the target window.
    auto move = [&](HWND target, int x, int y) {
        MSG msg{target, WM_MOUSEMOVE, 0, MAKELPARAM(x, y), 0, {0, 0}};
        return CWnd::WalkPreTranslateTree(owner.m_hWnd, &msg);
    };
    EXPECT_FALSE(move(tool.m_hWnd, 5, 5)) << "a tooltip never takes the message";
    // (5, 5) in the button, which sits at (10, 10) in its owner, becomes (15, 15) in the owner's
    // coordinates.
    EXPECT_EQ(DialogLog(), std::vector<std::string>{"hit 15,15"});
    EXPECT_EQ(::plat::SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    // (200, 150) is clear of the button, which ends at 60 by 40, so the hit test finds nothing and
    // the tool is taken out again.
    move(owner.m_hWnd, 200, 150);
    EXPECT_EQ(::plat::SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 0) << "away from the tool, the tool goes";
    owner.EnableToolTips(FALSE);
    // With tooltips off, the move must not even reach the hit test, so the log stays empty.
    DialogLog().clear();
    move(tool.m_hWnd, 5, 5);
    EXPECT_TRUE(DialogLog().empty());
}

} // namespace
