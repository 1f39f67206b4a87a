// Property sheets and wizards of framework pages: activation and leaving
// through the pages' virtual functions, data exchange on leaving, Apply
// and OK, and a wizard that skips a page.
#include "MfcTestSupport.h"
#include "MfcUiTest.h"

#include <string>
#include <vector>

using namespace plat;

namespace {

constexpr UINT kPageOne = 400;
constexpr UINT kPageTwo = 401;
constexpr UINT kPageThree = 402;
constexpr int kIdValue = 1100;
constexpr int kIdSkip = 1101;

// One table serves all three dialogs. The last number of each template is how many entries it
// takes: page One takes 2 and gets the check box, the others take 1 and have only the edit field.
const DialogControl kPageControls[] = {
    {"EDIT", "", kIdValue, WS_TABSTOP | WS_BORDER, 7, 7, 60, 12},
    {"BUTTON", "Skip the next page", kIdSkip, WS_TABSTOP | BS_AUTOCHECKBOX, 7, 24, 90, 10},
};
const DialogResource kOne = {
    kDialogResourceSignature, WS_CHILD | WS_CAPTION, 0, 0, 150, 60, "One", nullptr, 0, kPageControls, 2};
const DialogResource kTwo = {
    kDialogResourceSignature, WS_CHILD | WS_CAPTION, 0, 0, 150, 60, "Two", nullptr, 0, kPageControls, 1};
const DialogResource kThree = {
    kDialogResourceSignature, WS_CHILD | WS_CAPTION, 0, 0, 150, 60, "Three", nullptr, 0, kPageControls, 1};

// The pages write here and the tests compare the order of calls. It is one list for the whole
// program, so SetUp has to clear it between tests.
std::vector<std::string>& SheetLog() {
    static std::vector<std::string> log;
    return log;
}

// A page that logs the virtual calls the sheet makes on it. Most overrides log first and then hand
// over to the base class, so a call is recorded even when the base refuses it.
class CValuePage : public CPropertyPage {
public:
    CValuePage(UINT id, const char* name) : CPropertyPage(id), m_name(name) {}
    int m_nValue = 0;
    int m_nSkip = 0;

    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, kIdValue, m_nValue);
        // The range check follows the exchange of the same field, since it tests the value just
        // read and a failure refers to that control.
        DDV_MinMaxInt(pDX, m_nValue, 0, 100);
        // Only page One has the check box. Without this test the exchange would look for a control
        // that pages Two and Three lack.
        if (GetDlgItem(kIdSkip))
            DDX_Check(pDX, kIdSkip, m_nSkip);
    }
    BOOL OnSetActive() override {
        SheetLog().push_back(m_name + " active");
        // Outside wizard mode there are no Back, Next and Finish buttons to set, so the options
        // sheets skip this.
        if (CPropertySheet* sheet = GetParentSheet(); sheet && sheet->IsWizard()) {
            // Page three ends the wizard in these tests and offers Finish in place of Next.
            const bool last = m_name == "three";
            sheet->SetWizardButtons(PSWIZB_BACK | (last ? PSWIZB_FINISH : PSWIZB_NEXT));
        }
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override {
        // Logged before the base call, which runs the data exchange and may refuse. A refused Next
        // therefore still shows "leaves" in the log.
        SheetLog().push_back(m_name + " leaves");
        return CPropertyPage::OnKillActive();
    }
    void OnOK() override { SheetLog().push_back(m_name + " ok"); }
    // Returning a page's resource id sends the wizard to that page, while the base result moves to
    // the following one. With the box ticked, page one goes straight to 402.
    LRESULT OnWizardNext() override {
        // Next is asked before the page is left, so the box is read here.
        if (IsDlgButtonChecked(kIdSkip))
            return kPageThree;
        return CPropertyPage::OnWizardNext();
    }
    BOOL OnWizardFinish() override {
        SheetLog().push_back(m_name + " finish");
        return CPropertyPage::OnWizardFinish();
    }

private:
    std::string m_name;
};

// Registers the three page templates under a made-up instance handle and owns the pages. The
// handle is set in SetUp and taken back in TearDown so that it does not leak into other tests.
class SheetTest : public mfctest::MfcUiTest {
protected:
    void SetUp() override {
        MfcUiTest::SetUp();
        SheetLog().clear();
        AfxSetInstanceHandle(app_);
    }
    void TearDown() override {
        AfxSetInstanceHandle(nullptr);
        MfcUiTest::TearDown();
    }
    // The registration and AfxSetInstanceHandle use this same value, which is what ties the page
    // ids to the templates below. Members are built in order, so it and resources_ must stay above
    // registration_.
    HINSTANCE app_ = reinterpret_cast<HINSTANCE>(0x7700);
    const ResourceEntry resources_[3] = {DialogResourceEntry(kPageOne, kOne),
                                         DialogResourceEntry(kPageTwo, kTwo),
                                         DialogResourceEntry(kPageThree, kThree)};
    ResourceRegistration registration_{app_, resources_};
    CValuePage one_{kPageOne, "one"};
    CValuePage two_{kPageTwo, "two"};
    CValuePage three_{kPageThree, "three"};
};

TEST_F(SheetTest, AWizardWhoseNextSkipsAPage) {
    CPropertySheet sheet("Wizard");
    sheet.AddPage(&one_);
    sheet.AddPage(&two_);
    sheet.AddPage(&three_);
    sheet.SetWizardMode();
    // A starting value other than the 42 typed later, so that the final check proves the control
    // was read back.
    one_.m_nValue = 4;
    // The answers run in order inside DoModal: fill in page one, tick the skip box, press Next,
    // then press Finish on page three.
    script_->Then({respond::Text(kIdValue, "42"), respond::Check(kIdSkip, 1), respond::Click(ID_WIZNEXT),
                   respond::Click(ID_WIZFINISH)});
    EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
    // Finishing applies the other pages that were made.
    EXPECT_EQ(SheetLog(), (std::vector<std::string>{"one active", "one leaves", "three active",
                                                    "three leaves", "three finish", "one ok"}));
    EXPECT_EQ(one_.m_nValue, 42) << "leaving the page saved its controls";
    EXPECT_EQ(one_.m_nSkip, 1);
    // Moving between pages stays within one shown window, so the whole wizard leaves one record.
    ASSERT_EQ(script_->Record().size(), 1u);
    EXPECT_EQ(script_->Record()[0].kind, ShownKind::Wizard);
}

TEST_F(SheetTest, APageWithABadValueCannotBeLeft) {
    CPropertySheet sheet("Wizard");
    sheet.AddPage(&one_);
    sheet.AddPage(&two_);
    sheet.SetWizardMode();
    // The message box appears in the middle of the main script, so its answer is registered by
    // text instead of by position.
    script_->ForText("Please enter an integer between 0 and 100.", {respond::Answer(IDOK)});
    // 101 is one above the upper limit of 100, so Next is refused and page one is still showing
    // when Cancel comes.
    script_->Then({respond::Text(kIdValue, "101"), respond::Click(ID_WIZNEXT), respond::Click(IDCANCEL)});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(SheetLog(), (std::vector<std::string>{"one active", "one leaves"}));
    // One box means that Cancel did not check the bad value a second time.
    EXPECT_EQ(ShownOf(ShownKind::MessageBox).size(), 1u);
}

TEST_F(SheetTest, OkAppliesEveryPageThatWasMade) {
    CPropertySheet sheet("Options");
    sheet.AddPage(&one_);
    sheet.AddPage(&two_);
    sheet.AddPage(&three_);
    // Begins as FALSE so the test fails if the scripted call does not run.
    BOOL applyEnabled = FALSE;
    // Selecting the tab makes page two, which has to exist before the call can mark it modified.
    // The lambda may capture locals by reference because it runs inside DoModal.
    script_->Then({respond::Select(ID_TABCONTROL, "Two"), respond::Call([&](HWND window) {
                       two_.SetModified();
                       applyEnabled = IsWindowEnabled(GetDlgItem(window, ID_APPLY_NOW));
                   }),
                   respond::Text(kIdValue, "9"), respond::Click(IDOK)});
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_TRUE(applyEnabled) << "SetModified lets Apply be pressed";
    EXPECT_EQ(two_.m_nValue, 9);
    // Only presence is checked here, not the order in which the pages are applied.
    EXPECT_NE(std::find(SheetLog().begin(), SheetLog().end(), "one ok"), SheetLog().end());
    EXPECT_NE(std::find(SheetLog().begin(), SheetLog().end(), "two ok"), SheetLog().end());
    EXPECT_EQ(std::find(SheetLog().begin(), SheetLog().end(), "three ok"), SheetLog().end())
        << "page three was never made";
    // The window is gone once DoModal returns, though the sheet object lives on.
    EXPECT_EQ(sheet.GetSafeHwnd(), nullptr);
}

TEST_F(SheetTest, PagesAreCheckedByIndex) {
    CPropertySheet sheet("Options");
    sheet.AddPage(&one_);
    EXPECT_EQ(sheet.GetPageIndex(&one_), 0);
    EXPECT_EQ(sheet.GetPageIndex(&two_), -1);
    // With a single page, index 1 is the first one past the end.
    EXPECT_EQ(mfctest::ThrownClass([&] { sheet.GetPage(1); }), RUNTIME_CLASS(CInvalidArgException));
    EXPECT_EQ(mfctest::ThrownClass([&] { sheet.AddPage(nullptr); }), RUNTIME_CLASS(CInvalidArgException));
    CPropertySheet empty("Nothing");
    // A sheet without pages reports failure at once, and no script is needed because nothing is
    // shown.
    EXPECT_EQ(empty.DoModal(), -1);
}

} // namespace
