/*
 * Writes text through a report and checks what arrives in its rich edit window and in saved files.
 * Streamed text waits in a buffer and goes to the window in pieces; a flush, a format change or
 * the report's destruction sends the rest, so the tests flush before they read. The report and its
 * window can end in either order, and the last two tests take one order each.
 */
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "WidgetryTest.h"
#include <platform/mfc/AfxApp.h>
#include <platform/ui/CommDlg.h>
#include <platform/ui/Responder.h>
#include <widgetry/Report.h>

namespace {

using widgetry_test::ReadFile;
using widgetry_test::WidgetryHost;

class ReportTest : public testing::Test {
protected:
    // A failed assertion here keeps the test body from running. The errors are cleared last, so
    // ReportedIds lists only what the test itself caused.
    void SetUp() override {
        ASSERT_TRUE(host.Started());
        ASSERT_TRUE(host.Init(""));
        host.Caller().Errors().Clear();
    }
    // Windows can outlive their reports, so the documents are closed here, while app still exists.
    // The temporary window wrappers are normally dropped when a message loop goes idle, so they
    // are deleted by hand.
    void TearDown() override {
        app.CloseAllDocuments(plat::TRUE);
        plat::CWnd::DeleteTempMap();
    }
    long Length(hvc::CReport& r) { return r.GetView()->GetTextLength(); }
    // Selects everything and reads the selection back, which leaves the whole text selected.
    std::string Text(hvc::CReport& r) {
        plat::CRichEditCtrl& ctrl = r.GetView()->GetRichEditCtrl();
        ctrl.SetSel(0, -1);
        return std::string(ctrl.GetSelText());
    }

    // Members are destroyed in reverse order: app goes first and host last, after everything that
    // may use it.
    WidgetryHost host;
    std::shared_ptr<plat::ScriptResponder> script = std::make_shared<plat::ScriptResponder>();
    plat::ScopedResponder scope{script};
    plat::CWinApp app{"hvtest"};
};

TEST_F(ReportTest, TextReachesTheWindowIn127CharacterPieces) {
    hvc::CReport report(RECT{0, 0, 0, 0}, false);
    ASSERT_TRUE(report.WindowExists());
    report << std::string(300, 'x');
    // 300 characters make two pieces of 127, together 254, and the other 46 wait for the flush.
    EXPECT_EQ(Length(report), 254) << "two pieces while writing";
    report.flush();
    EXPECT_EQ(Length(report), 300);
    report.Bold(true);
    report << "bold";
    report.Bold(false);
    EXPECT_EQ(Length(report), 304) << "a format change flushes first";
}

// The window keeps all of a report, past the rich edit control's default
// limit of 32,767 characters.
TEST_F(ReportTest, ALongReportKeepsAllItsText) {
    hvc::CReport report(RECT{0, 0, 0, 0}, false);
    const std::string line = std::string(99, 'x') + "\n";
    for (int i = 0; i < 500; ++i)
        report << line;
    report << "end" << std::flush;
    // 500 lines of 99 letters and a newline give 50,000 characters, and "end" adds 3.
    EXPECT_EQ(Length(report), 50'003);
    const std::string text = Text(report);
    EXPECT_EQ(std::count(text.begin(), text.end(), 'x'), 49'500);
    EXPECT_EQ(text.substr(text.size() - 3), "end");
}

TEST_F(ReportTest, APieceNeverEndsInsideACharacter) {
    hvc::CReport report(RECT{0, 0, 0, 0}, false);
    // The first wide character starts at byte 127, so a plain cut after 127 bytes would separate
    // its first byte from the rest.
    std::string text = std::string(126, 'x') + "造数据";
    report << text << std::flush;
    EXPECT_EQ(Text(report), text) << "the character across the 127th byte reached the window whole";
}

TEST_F(ReportTest, PrintfTriesGrowingBuffersUpTo8192) {
    hvc::CReport report(RECT{0, 0, 0, 0}, false);
    report.Printf("%s", std::string(300, 'a').c_str());
    // Nothing is flushed here, so Printf has to bring its text to the window by itself.
    EXPECT_EQ(Length(report), 300);
    EXPECT_TRUE(widgetry_test::Raises<plat::CUserException>(
        [&] { report.Printf("%s", std::string(9000, 'b').c_str()); }));
    EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{17836});
    // The refused text left nothing behind, not even a first part.
    EXPECT_EQ(Length(report), 300);
}

TEST_F(ReportTest, FormatsOfTheNextText) {
    hvc::CReport report(RECT{0, 0, 0, 0}, false);
    EXPECT_EQ(report.GetTextHeight(), 200);
    report.Superscript();
    EXPECT_EQ(report.GetTextHeight(), 150);
    EXPECT_EQ(report.GetTextBaseline(), 50);
    report.Subscript();
    // Each call works on the current format: three quarters of 200 is 150, and three quarters of
    // 150 is 112.5, expected as 113. The baseline rises by a quarter of 200 to 50, then falls by
    // about 37 to 13.
    EXPECT_EQ(report.GetTextHeight(), 113);
    EXPECT_EQ(report.GetTextBaseline(), 13);
    long tabs[40];
    for (int i = 0; i < 40; ++i)
        tabs[i] = 720 * (i + 1);
    report.SetTabStops(tabs, 40);
    ASSERT_NE(report.GetParaFormat(), nullptr);
    // Of the 40 stops passed, 32 are kept, the most a rich edit paragraph format can hold.
    EXPECT_EQ(report.GetParaFormat()->cTabCount, 32);
    report.SetTextColor(0x0000FF);
    EXPECT_EQ(report.GetTextColor(), 0x0000FFu);
    // While this effect is set, the control uses the system text colour and ignores the one given.
    EXPECT_EQ(report.GetView()->m_CharFormat.dwEffects & plat::CFE_AUTOCOLOR, 0u);
    EXPECT_TRUE(widgetry_test::Raises<plat::CUserException>([&] { report.SetFont("", 0, 0); }));
    EXPECT_TRUE(widgetry_test::Raises<plat::CUserException>([&] { report.SetTextHeight(0); }));
    report.SaveState();
    report.SetFont("宋体", 134, 0);
    report.RestoreState();
    // The face from before SaveState, which also shows that the refused empty name changed
    // nothing.
    EXPECT_STREQ(report.GetView()->m_CharFormat.szFaceName, "Arial");
}

TEST_F(ReportTest, SavesRtfAndTextByTheSaveType) {
    hvc::CReport report(RECT{0, 0, 0, 0}, false);
    report.SetFont("宋体", 134, 0);
    report << "报告\n";
    report.Bold(true);
    report << "Nodes: 2500\n";
    report.Bold(false);
    report << "end" << std::flush;
    std::string rtf = host.Path("r.rtf").string(), txt = host.Path("r.txt").string();
    ASSERT_TRUE(report.GetDocument()->DoSave(rtf.c_str(), plat::FALSE));
    std::string saved = ReadFile(rtf);
    EXPECT_EQ(saved.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(saved.find("\\fcharset134"), std::string::npos);
    EXPECT_NE(saved.find("\\b"), std::string::npos);
    // Read as unsigned: as a signed char, a byte of 0x80 or more would be negative and pass the
    // check.
    for (unsigned char c : saved)
        EXPECT_LT(c, 0x80) << "RTF stays 7-bit";
    // Type 1 saves plain text: the font and bold marks vanish, and the Chinese characters are
    // written as they are.
    report.SetDefaultSaveType(1);
    ASSERT_TRUE(report.GetDocument()->DoSave(txt.c_str(), plat::FALSE));
    EXPECT_EQ(ReadFile(txt), "报告\nNodes: 2500\nend");
}

TEST_F(ReportTest, TheSaveDialogProposesTheTitleAndItsTypeSetsTheExtension) {
    hvc::CReport report(RECT{0, 0, 0, 0}, false);
    report << "asked" << std::flush;
    report.SetFileTitle("report");
    report.SetDefaultSaveType(1);
    std::string proposed, renamed;
    std::string typed = host.Path("report.txt").string();
    // The proposed name is read before the script types over it. The typed path ends in .txt, and
    // choosing the RTF type must then change it to .rtf in the name field.
    script->Then({plat::respond::Call([&](plat::HWND w) {
                      proposed = plat::GetWindowTextString(plat::GetDlgItem(w, plat::edt1));
                  }),
                  plat::respond::Text(plat::edt1, typed),
                  plat::respond::Select(plat::cmb1, "Rich Text Format (RTF)"),
                  plat::respond::Call([&](plat::HWND w) {
                      renamed = plat::GetWindowTextString(plat::GetDlgItem(w, plat::edt1));
                  }),
                  plat::respond::Click(plat::IDOK)});
    ASSERT_TRUE(report.GetDocument()->DoSave(nullptr));
    EXPECT_EQ(proposed, "report.txt");
    EXPECT_EQ(renamed, host.Path("report.rtf").string());
    EXPECT_EQ(ReadFile(host.Path("report.rtf")).rfind("{\\rtf1", 0), 0u) << "the RTF type saves RTF";
}

TEST_F(ReportTest, DatesAndTimesLongerThanTheirFieldAppendNothing) {
    hvc::CReport report(RECT{0, 0, 0, 0}, false);
    report.InsertDate("yyyy");
    EXPECT_EQ(Length(report), 4);
    report.InsertTime("HH'h'");
    // The year gave 4 characters and two hour digits with a literal h add 3, which makes 7.
    EXPECT_EQ(Length(report), 7);
    // Quotes make the letters literal, so this picture expands to 90 characters, too long for the
    // field.
    std::string longPicture = "'" + std::string(90, 'x') + "'";
    report.InsertDate(longPicture.c_str());
    report.InsertTime(longPicture.c_str());
    EXPECT_EQ(Length(report), 7);
}

TEST_F(ReportTest, AClosedWindowTakesNoMoreText) {
    auto report = std::make_unique<hvc::CReport>(RECT{0, 0, 0, 0}, false);
    // The window goes first here; later writes, format changes and the destructor must do nothing
    // and report no error.
    report->GetDocument()->OnCloseDocument();
    EXPECT_FALSE(report->WindowExists());
    *report << "after" << std::flush;
    report->Bold(true);
    report->Printf("%d", 1);
    report.reset();
    EXPECT_TRUE(host.ReportedIds().empty());
}

TEST_F(ReportTest, TheWindowOutlivesTheReport) {
    hvc::CReportDoc* doc = nullptr;
    {
        hvc::CReport report(RECT{10, 10, 400, 300}, true);
        EXPECT_TRUE(report.IsVisible());
        // Kept to look at the document after the report is gone; the destructor must clear the
        // pointer back to it, or the document would hold a dangling one.
        doc = report.GetDocument();
        report << "waiting";
    }
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_pReport, nullptr);
    EXPECT_EQ(doc->GetView()->GetRichEditCtrl().GetTextLength(), 7) << "the destructor appends what waited";
}

} // namespace
