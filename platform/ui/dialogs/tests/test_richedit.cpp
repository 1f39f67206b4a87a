/*
 * Drives the rich edit control through its window messages, as a program would. The fixture makes
 * a fresh multiline control for each of its tests; Append adds formatted text at the end and
 * Stream collects what the control writes out. The tests compare lengths, scrolling, tab stops,
 * RTF in both directions and printed pages with known results. Positions are counted in characters
 * throughout, with a paragraph break as one.
 */
#include <platform/ui/Controls.h>
#include <platform/ui/RichEdit.h>

#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace plat {
namespace {

// The cookie is the address of the std::string to fill. Reporting all cb bytes as taken and
// returning 0 keeps the control streaming; a nonzero return would stop it.
DWORD CollectStream(uintptr_t cookie, BYTE* buffer, LONG cb, LONG* pcb) {
    reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<const char*>(buffer), size_t(cb));
    *pcb = cb;
    return 0;
}

class RichEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        edit_ = CreateWindowEx(0, RICHEDIT_CLASS, "", WS_POPUP | ES_MULTILINE, 0, 0, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
        ASSERT_NE(edit_, nullptr);
        // Sets the limit to 1,048,576 characters, so that no test depends on the control's default
        // limit.
        SendMessage(edit_, EM_EXLIMITTEXT, 0, 1 << 20);
    }
    void TearDown() override { DestroyWindow(edit_); }
    // The order matters: the caret goes to the end, the empty selection there gets the format, and
    // the inserted text then takes it. Without the format step the text would take over the style
    // before it. The mask names bold and italic together, so effects of 0 switch both off.
    void Append(const char* text, DWORD effects) {
        GETTEXTLENGTHEX g{GTL_NUMCHARS, CP_UTF8};
        const LONG end = LONG(SendMessage(edit_, EM_GETTEXTLENGTHEX, WPARAM(&g), 0));
        CHARRANGE at{end, end};
        SendMessage(edit_, EM_EXSETSEL, 0, LPARAM(&at));
        CHARFORMAT cf{};
        cf.cbSize = sizeof cf;
        cf.dwMask = CFM_BOLD | CFM_ITALIC;
        cf.dwEffects = effects;
        SendMessage(edit_, EM_SETCHARFORMAT, SCF_SELECTION, LPARAM(&cf));
        SendMessage(edit_, EM_REPLACESEL, FALSE, LPARAM(text));
    }
    std::string Stream(WPARAM format) {
        std::string out;
        // The local string can serve as the cookie because SendMessage returns only after the last
        // callback.
        EDITSTREAM es{uintptr_t(&out), 0, CollectStream};
        SendMessage(edit_, EM_STREAMOUT, format, LPARAM(&es));
        return out;
    }
    HWND edit_ = nullptr;
};

TEST_F(RichEditTest, LengthsCountCharactersAndRefuseTheMixedRequest) {
    Append("Größe\n", 0);
    Append("ok", CFE_BOLD);
    struct Case {
        DWORD flags;
        UINT codepage;
        LRESULT expected;
    };
    // "Größe" and its break are 6 characters and "ok" adds 2, which gives 8; counting the break as
    // CRLF gives 9. In UTF-8 ö and ß take two bytes each, so 10 bytes, and in UTF-16 (code page
    // 1200) 8 characters take 16. Asking for characters and bytes at once is an error, not a
    // length.
    const Case cases[] = {
        {GTL_NUMCHARS, CP_UTF8, 8},
        {GTL_NUMCHARS | GTL_USECRLF, CP_UTF8, 9},
        {GTL_NUMBYTES, CP_UTF8, 10},
        {GTL_NUMBYTES, 1200, 16},
        {GTL_NUMCHARS | GTL_NUMBYTES, CP_UTF8, E_INVALIDARG},
    };
    for (const auto& c : cases) {
        GETTEXTLENGTHEX g{c.flags, c.codepage};
        EXPECT_EQ(SendMessage(edit_, EM_GETTEXTLENGTHEX, WPARAM(&g), 0), c.expected) << c.flags;
    }
    // "ok" starts at character 6 although it is byte 8 in UTF-8, so a control that mixed up the
    // two units would select the wrong text.
    CHARRANGE r{6, 8};
    SendMessage(edit_, EM_EXSETSEL, 0, LPARAM(&r));
    char text[16] = {};
    EXPECT_EQ(SendMessage(edit_, EM_GETSELTEXT, 0, LPARAM(text)), 2);
    EXPECT_STREQ(text, "ok");
    CHARFORMAT cf{};
    cf.cbSize = sizeof cf;
    SendMessage(edit_, EM_GETCHARFORMAT, SCF_SELECTION, LPARAM(&cf));
    EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
}

// Scrolling to the caret after each append keeps the heights of the
// paragraphs it laid out. On seeded paragraphs of mixed sizes, the first line
// shown is the same whether the control scrolled after every append, only
// once at the end, or wraps in a window too wide to break a line (so every
// paragraph is laid out word by word rather than from its styles alone).
TEST(RichEditScroll, FirstShownParagraphAgreesHoweverItWasReached) {
    auto make = [](int width, bool wrap) {
        HWND h = CreateWindowEx(0, RICHEDIT_CLASS, "", WS_POPUP | ES_MULTILINE, 0, 0, width, 300, nullptr,
                                nullptr, nullptr, nullptr);
        SendMessage(h, EM_EXLIMITTEXT, 0, 1 << 20);
        // A last argument of 0 wraps at the window's edge and 1 turns wrapping off, so only the
        // wide control wraps.
        SendMessage(h, EM_SETTARGETDEVICE, 0, wrap ? 0 : 1);
        return h;
    };
    HWND stepwise = make(400, false), wide = make(20000, true), once = make(400, false);
    auto append = [](HWND h, const std::string& text, LONG twips, bool bold, bool scroll) {
        GETTEXTLENGTHEX g{GTL_NUMCHARS, CP_UTF8};
        const LONG end = LONG(SendMessage(h, EM_GETTEXTLENGTHEX, WPARAM(&g), 0));
        CHARRANGE at{end, end};
        SendMessage(h, EM_EXSETSEL, 0, LPARAM(&at));
        // The scroll comes before the new text goes in, so it covers the earlier appends only.
        // That is why the stepwise control is scrolled once more after the loop.
        if (scroll)
            SendMessage(h, EM_SCROLLCARET, 0, 0);
        CHARFORMAT cf{};
        cf.cbSize = sizeof cf;
        cf.dwMask = CFM_BOLD | CFM_SIZE;
        cf.dwEffects = bold ? CFE_BOLD : 0;
        cf.yHeight = twips;
        SendMessage(h, EM_SETCHARFORMAT, SCF_SELECTION, LPARAM(&cf));
        SendMessage(h, EM_REPLACESEL, FALSE, LPARAM(text.c_str()));
    };
    std::mt19937 random(7);
    // Heights are in twips, twenty to a point: 8, 10, 14 and 24 points.
    const LONG sizes[] = {160, 200, 280, 480};
    for (int n = 0; n < 300; ++n) {
        // About one append in three ends its paragraph, so many paragraphs mix several sizes, and
        // their height depends on more than one run.
        const std::string text = std::string(1 + random() % 12, 'w') + (random() % 3 ? " " : "\n");
        const LONG twips = sizes[random() % 4];
        const bool bold = random() % 2;
        append(stepwise, text, twips, bold, true);
        append(wide, text, twips, bold, true);
        append(once, text, twips, bold, false);
        ASSERT_EQ(SendMessage(stepwise, EM_GETFIRSTVISIBLELINE, 0, 0),
                  SendMessage(wide, EM_GETFIRSTVISIBLELINE, 0, 0))
            << "append " << n;
    }
    SendMessage(stepwise, EM_SCROLLCARET, 0, 0);
    SendMessage(once, EM_SCROLLCARET, 0, 0);
    const LRESULT first = SendMessage(stepwise, EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_GT(first, 10);
    EXPECT_EQ(SendMessage(once, EM_GETFIRSTVISIBLELINE, 0, 0), first);
    for (HWND h : {stepwise, wide, once})
        DestroyWindow(h);
}

TEST_F(RichEditTest, TabStopsStopAtThirtyTwo) {
    PARAFORMAT pf{};
    pf.cbSize = sizeof pf;
    pf.dwMask = PFM_TABSTOPS;
    pf.cTabCount = 40; // more than the record holds: only its 32 are read
    for (int i = 0; i < MAX_TAB_STOPS; ++i)
        pf.rgxTabs[i] = 360 * (i + 1);
    EXPECT_EQ(SendMessage(edit_, EM_SETPARAFORMAT, 0, LPARAM(&pf)), 1);
    PARAFORMAT back{};
    back.cbSize = sizeof back;
    SendMessage(edit_, EM_GETPARAFORMAT, 0, LPARAM(&back));
    EXPECT_EQ(back.cTabCount, MAX_TAB_STOPS);
    // The last stop kept is the thirty-second, at 360 * 32 = 11520 twips.
    EXPECT_EQ(back.rgxTabs[31], 360 * 32);
    pf.cbSize = 3; // a record of no known size is refused
    EXPECT_EQ(SendMessage(edit_, EM_SETPARAFORMAT, 0, LPARAM(&pf)), 0);
}

TEST_F(RichEditTest, StreamsOutRtfAndText) {
    Append("Plain ", 0);
    Append("bold", CFE_BOLD);
    Append("\nnext", 0);
    // The break is one character inside the control but leaves as CRLF.
    EXPECT_EQ(Stream(SF_TEXT), "Plain bold\r\nnext");
    const std::string rtf = Stream(SF_RTF);
    EXPECT_NE(rtf.find("\\b bold"), std::string::npos) << rtf;
    // RTF font sizes are in half points, so \fs20 is 10 points.
    EXPECT_NE(rtf.find("\\plain\\f0\\fs20 Plain "), std::string::npos) << rtf;
    // "Plain " takes characters 0 to 5, so the range 6 to 10, its end not included, is exactly
    // "bold".
    CHARRANGE r{6, 10};
    SendMessage(edit_, EM_EXSETSEL, 0, LPARAM(&r));
    EXPECT_EQ(Stream(SF_TEXT | SFF_SELECTION), "bold");
}

TEST_F(RichEditTest, RtfReadsBackWhatItWrote) {
    Append("Plain ", 0);
    Append("bold", CFE_BOLD);
    Append(" and ", 0);
    Append("italic é€😀 {braces}\n", CFE_ITALIC);
    PARAFORMAT pf{};
    pf.cbSize = sizeof pf;
    pf.dwMask = PFM_TABSTOPS | PFM_ALIGNMENT;
    pf.cTabCount = 2;
    pf.rgxTabs[0] = 720;
    pf.rgxTabs[1] = 2880;
    pf.wAlignment = PFA_CENTER;
    // The caret stands after the line break, so the centring and the tabs go to the second
    // paragraph; the first keeps its defaults. The two formats must both survive the round trip.
    SendMessage(edit_, EM_SETPARAFORMAT, 0, LPARAM(&pf));
    Append("second\tcell", 0);
    const std::string rtf = Stream(SF_RTF);
    HWND other = CreateWindowEx(0, RICHEDIT_CLASS, "", WS_POPUP | ES_MULTILINE, 0, 0, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
    struct Source {
        const std::string* text;
        size_t at;
    } source{&rtf, 0};
    // The lambda captures nothing, since it has to convert to a plain function pointer; its
    // reading position travels in the cookie. Once the text is used up, n is 0, which tells the
    // control that the stream has ended.
    EDITSTREAM in{uintptr_t(&source), 0, [](uintptr_t cookie, BYTE* buffer, LONG cb, LONG* pcb) -> DWORD {
                      auto* src = reinterpret_cast<Source*>(cookie);
                      const size_t n = std::min(size_t(cb), src->text->size() - src->at);
                      std::memcpy(buffer, src->text->data() + src->at, n);
                      src->at += n;
                      *pcb = LONG(n);
                      return 0;
                  }};
    EXPECT_EQ(SendMessage(other, EM_STREAMIN, SF_RTF, LPARAM(&in)), LRESULT(rtf.size()));
    // Stream always reads edit_, so the second control takes its place for the two checks.
    // Swapping back afterwards leaves the fixture's own window for TearDown, and this test
    // destroys only the one it made.
    std::swap(edit_, other);
    EXPECT_EQ(Stream(SF_RTF), rtf);
    EXPECT_EQ(Stream(SF_TEXT), "Plain bold and italic é€😀 {braces}\r\nsecond\tcell");
    std::swap(edit_, other);
    DestroyWindow(other);

    // Text that is not RTF changes nothing.
    const std::string plain = "just text";
    // The cookie still points at source, so a new text and position are enough. Clearing dwError
    // means that a nonzero value afterwards comes from this call.
    source = {&plain, 0};
    in.dwError = 0;
    EXPECT_EQ(SendMessage(edit_, EM_STREAMIN, SF_RTF, LPARAM(&in)), 0);
    EXPECT_NE(in.dwError, 0u);
    EXPECT_EQ(Stream(SF_RTF), rtf);
}

// The RTF of the fixture's document, as the reference script gave it to
// unrtf: the text and the bold run must read back.
TEST_F(RichEditTest, UnrtfReadsTheTextAndTheBoldRuns) {
    Append("Report of ", 0);
    Append("kriging", CFE_BOLD);
    Append(" with 3 points.\nSecond ", 0);
    Append("line", CFE_BOLD);
    const std::string rtf = Stream(SF_RTF);
    std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/richedit.rtf", std::ios::binary);
    ASSERT_TRUE(in) << "fixture missing";
    std::stringstream expected;
    expected << in.rdbuf();
    // Compared byte for byte, hence the binary mode. This also ties the stored HTML below to the
    // RTF written today: unrtf itself is not run here, so a change in the writer calls for both
    // fixture files to be made anew.
    EXPECT_EQ(rtf, expected.str());
    std::ifstream html(std::string(HV_TEST_DATA_DIR) + "/richedit.unrtf.html", std::ios::binary);
    std::stringstream read;
    read << html.rdbuf();
    EXPECT_NE(read.str().find("<b>kriging</b>"), std::string::npos);
    EXPECT_NE(read.str().find("<b>line</b>"), std::string::npos);
    EXPECT_NE(read.str().find("with 3 points."), std::string::npos);
}

TEST_F(RichEditTest, FormatRangePrintsToAPrinterPage) {
    // The printers are registered outside the fixture, so the list is emptied before and after to
    // keep other tests from seeing this one.
    RemoveAllPrinters();
    PrinterConfig printer;
    printer.name = "Range";
    printer.dpiX = printer.dpiY = 100;
    printer.paperWidth = 850;
    printer.paperHeight = 1100;
    AddPrinter(printer);
    for (int i = 0; i < 200; ++i)
        Append("A line of the report that is long enough to be seen.\n", i % 2 ? CFE_BOLD : 0);
    HDC hdc = CreateDC(nullptr, "Range", nullptr, nullptr);
    ASSERT_NE(hdc, nullptr);
    DOCINFO doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = "report";
    StartDoc(hdc, &doc);
    // Rectangles are in twips, 1440 to an inch: text goes from 1 to 7 inches across and 1 to 10
    // down, on a page of 8 by 11. The range 0 to -1 means the whole text.
    FORMATRANGE fr{hdc, hdc, {1440, 1440, 7 * 1440, 10 * 1440}, {0, 0, 8 * 1440, 11 * 1440}, {0, -1}};
    std::vector<LRESULT> starts;
    GETTEXTLENGTHEX g{GTL_NUMCHARS, CP_UTF8};
    const LRESULT length = SendMessage(edit_, EM_GETTEXTLENGTHEX, WPARAM(&g), 0);
    // The limit of 20 pages and the check that each page moves forward keep a faulty layout from
    // looping for ever.
    while (fr.chrg.cpMin < length && starts.size() < 20) {
        StartPage(hdc);
        const LRESULT next = SendMessage(edit_, EM_FORMATRANGE, TRUE, LPARAM(&fr));
        EndPage(hdc);
        ASSERT_GT(next, fr.chrg.cpMin);
        // EM_FORMATRANGE returns the first character that did not fit, which is where the next
        // page begins. The last entry is therefore the length of the text.
        starts.push_back(next);
        fr.chrg.cpMin = LONG(next);
    }
    EndDoc(hdc);
    DeleteDC(hdc);
    EXPECT_GT(starts.size(), 2u);
    EXPECT_EQ(starts.back(), length);
    const std::vector<PrintedPage> pages = TakePrintedPages();
    ASSERT_EQ(pages.size(), starts.size());
    int dark = 0;
    for (COLORREF c : pages[0].pixels)
        dark += c == 0;
    // Counts only pure black pixels, to show that the first page carries drawn text and is not
    // blank.
    EXPECT_GT(dark, 1000);
    RemoveAllPrinters();
}

} // namespace
} // namespace plat
