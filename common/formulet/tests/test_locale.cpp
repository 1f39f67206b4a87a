// Math text lays out the same runs whatever locale the host has set: sizes
// and shifts in tenths and halves of the height, read from the directives
// and handed to the text interface.
#include <formulet/MTXContext.h>
#include <testkit/Locale.h>
#include <testkit/RecordingTextIF.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Laid {
    std::vector<double> numbers; // each run's position and height
    std::vector<std::string> calls;
};

Laid Lay(const char* markup) {
    testkit::RecordingTextIF textIF;
    hvs::CMTXContext context(textIF, 4, hvs::CMTXContext::OPT_BOXES);
    std::vector<hvs::CMTXSubStringList> lines;
    EXPECT_EQ(context.Parse(markup, lines), hvs::CMTXContext::MTX_OK);
    Laid laid;
    for (const hvs::CMTXSubStringList& line : lines)
        for (int r = 0; r < line.GetNumItems(); ++r) {
            const hvs::CMTXSubString& run = *line.GetItemPtr(r);
            laid.numbers.insert(laid.numbers.end(),
                                {run.GetPosition().x, run.GetPosition().y, run.GetHeight()});
        }
    laid.numbers.push_back(context.GetHorizontalExtent());
    laid.calls = textIF.Calls();
    return laid;
}

TEST(MathTextLocale, SameRunsUnderADecimalComma) {
    const char* markup = "{\\fs50 {\\fs50 x}\\up50 b}c\\dn25 d\tq";
    const Laid inC = Lay(markup);
    std::string log;
    for (const std::string& call : inC.calls)
        log += call + "\n";
    EXPECT_NE(log.find("SetHeight 2.5\n"), std::string::npos) << log;
    testkit::DecimalCommaLocale comma;
    ASSERT_TRUE(comma.Ok()) << comma.Error();
    const Laid inComma = Lay(markup);
    EXPECT_EQ(inComma.numbers, inC.numbers);
    EXPECT_EQ(inComma.calls, inC.calls);
}

} // namespace
