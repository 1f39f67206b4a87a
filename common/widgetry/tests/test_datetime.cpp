#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "WidgetryTest.h"
#include <platform/base/Kernel.h>
#include <platform/mfc/AfxApp.h>
#include <widgetry/DateTimeFormat.h>
#include <widgetry/MathText.h>

namespace datetime_test {

using widgetry_test::WidgetryHost;

plat::COleDateTime At(const std::string& instant) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    EXPECT_EQ(std::sscanf(instant.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6) << instant;
    return plat::COleDateTime(y, mo, d, h, mi, s);
}

TEST(MakeStrftimeFormat, ConvertsRunsOfFormatLetters) {
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"M/d/yy", "%#m/%#d/%y"},
        {"h:nn tt", "%#I:%M %p"},
        {"HH:nn:ss", "%#H:%M:%S"},
        // A run the table does not know stands for its letter once.
        {"M/d/y", "%#m/%#d/y"},
        {"yyy ddddd n sss", "y d n s"},
        {"dddd, mmmm d, yyyy", "%A, %B %#d, %Y"},
        {"MMM dd, yyyy", "%b %d, %Y"},
        // A user's percent sign is text to the formatter.
        {"50%", "50%%"},
        {"%d", "%%%#d"},
        {"", ""},
        // Bytes of other scripts pass as they are.
        {"yyyy年m月", "%Y年%#m月"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(hvc::MakeStrftimeFormat(c.format).GetString(), c.expected) << c.format;
}

// The widgetry library started on a profile of its own, so that the custom
// formats have somewhere to live.
class DateFormats : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.Started());
        profile = host.Path("hvtest.ini").string();
        app.m_pszProfileName = profile.c_str();
        hvc::Globals().profilePrefix = "Test ";
    }
    void TearDown() override { hvc::Globals().profilePrefix = ""; }

    void WriteProfile(const std::string& text) { widgetry_test::WriteFile(profile, text); }

    WidgetryHost host;
    std::string profile;
    plat::CWinApp app{"hvtest"};
};

// Every built-in format, and a few custom ones, at fixed instants against
// GNU date in the C locale (data/make_date_reference.sh).
TEST_F(DateFormats, AgreeWithGnuDate) {
    std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/date_reference.txt");
    ASSERT_TRUE(in) << "date_reference.txt";
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(tab2, std::string::npos) << line;
        const std::string key = line.substr(0, tab1);
        const std::string instant = line.substr(tab1 + 1, tab2 - tab1 - 1);
        const std::string expected = line.substr(tab2 + 1);
        const bool custom = key[0] == '=';
        const int index = custom ? 27 : std::stoi(key);
        const plat::CString formatText(custom ? key.substr(1).c_str() : "");
        EXPECT_EQ(std::string(hvc::FormatDateTimeByIndex(index, At(instant), formatText).GetString()),
                  expected)
            << key << " at " << instant;
        ++checked;
    }
    EXPECT_GE(checked, 27 * 5);
}

TEST_F(DateFormats, CustomFormatsComeFromTheProfile) {
    WriteProfile("[Test Custom Date Formats]\nCount=3\n0=yyyy\n2=d mmmm\n");
    const plat::COleDateTime when = At("2026-01-05 07:08:09");
    EXPECT_EQ(hvc::GetCustomDateFormatCount(), 3);
    EXPECT_STREQ(hvc::FormatDateTimeByIndex(27, when, "").GetString(), "2026");
    // A missing key formats with the default custom format.
    EXPECT_STREQ(hvc::FormatDateTimeByIndex(28, when, "").GetString(), "1/5/y");
    EXPECT_STREQ(hvc::FormatDateTimeByIndex(29, when, "").GetString(), "5 January");
    EXPECT_STREQ(hvc::FormatDateTimeByIndex(40, when, "").GetString(), "1/5/y");
    // A format text given with the index wins over the index.
    EXPECT_STREQ(hvc::FormatDateTimeByIndex(27, when, "mm").GetString(), "01");
    EXPECT_STREQ(hvc::FormatDateTimeByIndex(-1, when, "").GetString(), "");
}

TEST_F(DateFormats, ACountNoDialogWroteReadsAsNone) {
    for (const char* count : {"-3", "99999999", "many"}) {
        WriteProfile(std::string("[Test Custom Date Formats]\nCount=") + count + "\n");
        EXPECT_EQ(hvc::GetCustomDateFormatCount(), 0) << count;
    }
}

TEST(DateFormatsWithoutApplication, TakeTheDefaultCustomFormat) {
    WidgetryHost host;
    ASSERT_EQ(plat::AfxGetApp(), nullptr);
    EXPECT_EQ(hvc::GetCustomDateFormatCount(), 0);
    EXPECT_STREQ(hvc::FormatDateTimeByIndex(27, plat::COleDateTime(2026, 1, 5, 7, 8, 9), "").GetString(),
                 "1/5/y");
}

// Date and time fields of a text show the pinned "now" in their formats.
TEST_F(DateFormats, FieldsShowNowInTheirFormats) {
    plat::UseManualLocalTime(plat::SYSTEMTIME{2026, 1, 1, 5, 19, 8, 9, 0});
    struct Case {
        uint16_t kind;
        int code;
        const char* formatText;
        const char* expected;
    };
    const Case cases[] = {
        {hvc::MTX_DATE, 0, "", "1/5/26"},
        {hvc::MTX_DATE, 15, "", "Monday"},
        // The text an element keeps wins over the format's current text.
        {hvc::MTX_DATE, 27, "yyyy", "2026"},
        {hvc::MTX_TIME, 0, "", "7:08 PM"},
        {hvc::MTX_TIME, 3, "", "19:08:09"},
        {hvc::MTX_TIME, 4, "", ""},
    };
    for (const Case& c : cases) {
        hvc::CMTXElement e;
        e.kind = c.kind;
        e.code = c.code;
        e.formatText = c.formatText;
        EXPECT_STREQ(e.GetText().GetString(), c.expected) << c.kind << " " << c.code;
    }
    plat::UseRealLocalTime();
}

} // namespace datetime_test
