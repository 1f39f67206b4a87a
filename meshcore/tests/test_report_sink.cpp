// The layout members of the report sink, seen through a recording sink.
#include <meshcore/GrdReport.h>

#include <gtest/gtest.h>
#include <testkit/GrdRecorder.h>
#include <testkit/Locale.h>
#include <testkit/ReportRecorder.h>

#include <cstdarg>
#include <ctime>
#include <functional>
#include <string>

using testkit::ReportRecorder;

namespace {

// The dash takes several bytes in UTF-8, so the string is built by appending; the fill constructor
// repeats only a single char. Zero or a negative n gives an empty string.
std::string Dashes(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "—";
    return s;
}

TEST(ReportSink, ReportLineWritesDashesInOneWrite) {
    struct Case {
        int n;
        bool lineFeed;
        std::string text;
    };
    // A negative count behaves like zero, and the line feed depends on the flag alone: -2 with the
    // flag still writes a newline, -2 without it writes nothing.
    const Case cases[] = {
        {3, true, Dashes(3) + "\n"},
        {1, false, Dashes(1)},
        {0, true, "\n"},
        {-2, true, "\n"},
        {-2, false, ""},
    };
    for (const Case& c : cases) {
        ReportRecorder report;
        report.ReportLine(c.n, c.lineFeed);
        EXPECT_EQ(report.Text(), c.text) << c.n << " " << c.lineFeed;
        // The bound is at most one, not exactly one, because a call with no dashes and no line
        // feed may leave the log empty.
        EXPECT_LE(report.Log().size(), 1u);
    }
}

TEST(ReportSink, HeadingsByLevel) {
    struct Case {
        int level;
        const char* text;
        std::string log;
    };
    const std::string six = Dashes(6);
    // The rule counts characters, not bytes: the eight Chinese characters take 24 bytes in UTF-8,
    // which would give 16 dashes where 5 are expected. Level 1 also ends with an empty line in
    // normal size, level 4 has no line feed so that text can follow on the same line, and levels
    // outside 1 to 4 fall back to emphasis.
    const Case cases[] = {
        // The rule is two thirds of the characters: 9 ASCII or 9 Chinese characters give 6.
        {1, "123456789",
         "size 400, strong on, text:" + six + "\n123456789\n" + six + "\n, strong off, size 200, text:\n"},
        {1, "数据集统计报告书", // 8 characters: 16 / 3 = 5
         "size 400, strong on, text:" + Dashes(5) + "\n数据集统计报告书\n" + Dashes(5) +
             "\n, strong off, size 200, text:\n"},
        {2, "H2", "size 300, strong on, text:H2\n, strong off, size 200"},
        {3, "H3", "size 200, strong on, text:H3\n, strong off, size 200"},
        {4, "Run-in", "size 200, strong on, text:Run-in, strong off, size 200"},
        {0, "Other", "size 200, emphasis on, text:Other\n, emphasis off, size 200"},
        {7, "Other", "size 200, emphasis on, text:Other\n, emphasis off, size 200"},
    };
    for (const Case& c : cases) {
        ReportRecorder report;
        report.Heading(c.level, c.text);
        EXPECT_EQ(report.LogLine(), c.log) << c.level;
        // A heading must leave the default format behind, or the text after it would inherit its
        // size or weight.
        EXPECT_EQ(report.Current(), ReportRecorder::Format{}) << c.level;
    }
}

TEST(ReportSink, TabStops) {
    struct Case {
        const char* name;
        std::function<void(ReportRecorder&)> set;
        std::vector<int> stops;
    };
    // Lists count stops as first + k * step; every(2645, 2070, 10) runs from 2645 to 21275.
    auto every = [](int first, int step, int count) {
        std::vector<int> v;
        for (int k = 0; k < count; ++k)
            v.push_back(first + k * step);
        return v;
    };
    // One unit of width is 115, so a width of 13 puts the stops at 1495, 2990 and 4485. The
    // two-argument form takes width and count, the three-argument form puts the position of the
    // first stop in front. Widths are raised to at least 1 and counts held within 1 to 32, while a
    // first position of 0 stays 0.
    const Case cases[] = {
        {"style 0", [](ReportRecorder& r) { r.SetTabStyle(0); }, every(1150, 1150, 20)},
        {"style 1", [](ReportRecorder& r) { r.SetTabStyle(1); }, {3450, 5750, 8050, 10350, 12650}},
        {"style 2", [](ReportRecorder& r) { r.SetTabStyle(2); }, every(1725, 1725, 10)},
        {"style 3",
         [](ReportRecorder& r) { r.SetTabStyle(3); },
         {575, 2300, 4025, 5750, 7475, 9200, 10925, 12650}},
        {"spacing 13 x 3", [](ReportRecorder& r) { r.SetTabSpacing(13, 3); }, {1495, 2990, 4485}},
        {"spacing clamps width and count", [](ReportRecorder& r) { r.SetTabSpacing(0, 40); },
         every(115, 115, 32)},
        {"spacing count 0 is one stop", [](ReportRecorder& r) { r.SetTabSpacing(4, 0); }, {460}},
        {"first 23, every 18", [](ReportRecorder& r) { r.SetTabSpacing(23, 18, 10); }, every(2645, 2070, 10)},
        {"first 2, width 0, one stop", [](ReportRecorder& r) { r.SetTabSpacing(2, 0, 1); }, {230}},
        {"first is not clamped", [](ReportRecorder& r) { r.SetTabSpacing(0, 5, 3); }, {0, 575, 1150}},
        {"first form clamps the count", [](ReportRecorder& r) { r.SetTabSpacing(1, 1, 99); },
         every(115, 115, 32)},
    };
    for (const Case& c : cases) {
        ReportRecorder report;
        c.set(report);
        EXPECT_EQ(report.Tabs(), c.stops) << c.name;
    }
}

TEST(ReportSink, AnUnknownTabStyleIsAnInternalError) {
    testkit::GrdRecorder callback;
    ReportRecorder report;
    // Styles run from 0 to 3, so 4 is the first one outside. The error arrives as a thrown int,
    // and its code can still be read afterwards.
    EXPECT_THROW(report.SetTabStyle(4), int);
    EXPECT_EQ(grd::GetLastError(), 25001u);
}

TEST(ReportSink, ErrorLinesRestoreTheFormat) {
    struct Case {
        int kind;
        const char* style;
    };
    const Case cases[] = {{1, "size 400, strong on"},
                          {2, "size 300, strong on"},
                          {3, "size 200, strong on"},
                          {0, "size 200, emphasis on"},
                          {9, "size 200, emphasis on"}};
    for (const Case& c : cases) {
        ReportRecorder report;
        // Size, underline and colour all differ from the defaults, so that a true restore can be
        // told from a plain reset to the default format.
        report.SetFontSize(300);
        report.SetUnderline(true);
        report.SetColor(0x00FF00);
        ReportRecorder::Format before = report.Current();
        // Clears the log of the three setters, since the expected log starts at the push. The
        // format itself has to survive this call, because it is compared with the saved copy
        // below.
        report.Reset();
        report.ReportError(c.kind, "bad data");
        // No "strong off" or "size 200" follows the text as it does for a heading: the pop alone
        // brings the earlier format back. Kinds other than 1 to 3 use emphasis.
        EXPECT_EQ(report.LogLine(),
                  std::string("push, ") + c.style + ", color 255, text:\nERROR: bad data\n, pop")
            << c.kind;
        EXPECT_EQ(report.Current(), before) << c.kind;
        EXPECT_EQ(report.UnbalancedPops(), 0);
    }
}

TEST(ReportSink, HistogramBars) {
    const std::string rule = Dashes(43) + "\n";
    struct Case {
        const char* name;
        double min, max;
        int bins;
        std::vector<int> counts;
        std::string text;
    };
    // Each label is the upper edge of its bin, min + (i + 1) * (max - min) / bins, so 0 to 10 in
    // two bins gives 5 and 10. The bar is 50 * count / largest, rounded up: 1 of 4 is 12.5 and
    // prints 13. The largest is taken from the first bins only, so {2, 100} with one bin still
    // prints a full bar for 2. With no bins or only zero counts nothing is written, not even the
    // rules.
    const Case cases[] = {
        {"all empty", 0, 10, 2, {0, 0}, ""},
        {"no bins", 0, 10, 0, {5}, ""},
        {"bars scale to the largest",
         0,
         10,
         2,
         {1, 4},
         rule + "    5.0000E+00 \t|" + std::string(13, 'X') + "\n    1.0000E+01 \t|" + std::string(50, 'X') +
             "\n" + rule},
        // 2 of 4 is exactly 25 bars; a whole length is not rounded up.
        {"whole lengths stay",
         -1,
         1,
         2,
         {2, 4},
         rule + "    0.0000E+00 \t|" + std::string(25, 'X') + "\n    1.0000E+00 \t|" + std::string(50, 'X') +
             "\n" + rule},
        {"only the first bins count",
         0,
         3,
         1,
         {2, 100},
         rule + "    3.0000E+00 \t|" + std::string(50, 'X') + "\n" + rule},
        {"a short list counts as zeros",
         0,
         2,
         2,
         {7},
         rule + "    1.0000E+00 \t|" + std::string(50, 'X') + "\n    2.0000E+00 \t|\n" + rule},
    };
    for (const Case& c : cases) {
        ReportRecorder report;
        report.Histogram(c.min, c.max, c.bins, c.counts);
        EXPECT_EQ(report.Text(), c.text) << c.name;
        // The stops are checked only when something was printed; they equal those of a spacing of
        // 13 with 3 stops.
        if (!c.text.empty()) {
            EXPECT_EQ(report.Tabs(), (std::vector<int>{1495, 2990, 4485})) << c.name;
        }
    }
}

TEST(ReportSink, PrintfHasNoLengthLimit) {
    testkit::GrdRecorder callback;
    ReportRecorder report;
    // Far longer than a typical fixed formatting buffer; the two arguments after it show that
    // nothing is cut off at the end.
    std::string longText(20000, 'e');
    report.Printf("[%s|%d|%.3f]", longText.c_str(), 42, 2.5);
    EXPECT_EQ(report.Text(), "[" + longText + "|42|2.500]");
    EXPECT_TRUE(callback.Messages().empty());
}

// InternalPrintf is the sized formatting step the host's own sinks may use.
class SizedSink : public ReportRecorder {
public:
    // The implicit object counts as argument 1, so the format string is argument 3 and the values
    // start at 4.
    bool Print(int size, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        va_list args;
        va_start(args, format);
        // The result is kept in a variable so that va_end runs before the return.
        bool ok = InternalPrintf(size, format, args);
        va_end(args);
        return ok;
    }
};

TEST(ReportSink, InternalPrintfWritesOnlyWhatFits) {
    struct Case {
        int size;
        bool fits;
    };
    // "abc-7" has five characters and needs a sixth byte for the terminator, so 6 fits and 5 does
    // not. When the text does not fit, nothing is written, not a shortened piece.
    const Case cases[] = {{6, true}, {5, false}, {256, true}, {0, false}};
    for (const Case& c : cases) {
        SizedSink sink;
        EXPECT_EQ(sink.Print(c.size, "%s-%d", "abc", 7), c.fits) << c.size;
        EXPECT_EQ(sink.Text(), c.fits ? "abc-7" : "") << c.size;
    }
}

TEST(ReportSink, NumbersKeepTheirPointUnderTheHostLocale) {
    testkit::DecimalCommaLocale comma;
    // Without a comma locale in force the checks below would pass without proving anything, so the
    // test stops here.
    ASSERT_TRUE(comma.Ok()) << comma.Error();
    ReportRecorder report;
    report.Printf("%.3f;", 2.5);
    SizedSink sink;
    EXPECT_TRUE(sink.Print(16, "%.1f", 0.5));
    EXPECT_EQ(report.Text(), "2.500;");
    EXPECT_EQ(sink.Text(), "0.5");
}

TEST(ReportSink, TimeStampIsTheAsctimeForm) {
    ReportRecorder report;
    report.TimeStamp();
    const std::string& text = report.Text();
    std::tm parsed{};
    // strptime returns the first character it did not consume. The format ends at the year, so
    // exactly the newline must be left.
    const char* end = strptime(text.c_str(), "%a %b %e %H:%M:%S %Y", &parsed);
    ASSERT_NE(end, nullptr) << text;
    EXPECT_STREQ(end, "\n");
    // The form has 24 characters plus the newline. This also pins the padding of the day, which
    // strptime alone would not insist on.
    EXPECT_EQ(text.size(), 25u) << text;
}

} // namespace
