// CString: byte lengths of UTF-8 text, the pieces and searches, ASCII-only
// case folding and formatting in the C locale.
#include "MfcTestSupport.h"

#include <testkit/Locale.h>

namespace {

using namespace plat;
using mfctest::ThrownClass;

// Two characters of three bytes each, so a count of bytes gives 6 and a count of characters would
// give 2.
const char kChinese[] = "\xE7\xAD\x89\xE5\x80\xBC"; // 等值, six bytes

TEST(CString, CountsBytes) {
    CString s(kChinese);
    EXPECT_EQ(s.GetLength(), 6);
    EXPECT_EQ(CString('x', 3), "xxx");
    EXPECT_EQ(CString("abcdef", 3), "abc");
    // A null pointer makes an empty string.
    EXPECT_EQ(CString(static_cast<const char*>(nullptr)), "");
    EXPECT_TRUE(CString().IsEmpty());
    // The last valid index is 5. The index equal to the length is refused, as is a negative one.
    EXPECT_EQ(ThrownClass([&] { s.GetAt(6); }), RUNTIME_CLASS(CInvalidArgException));
    EXPECT_EQ(ThrownClass([&] { s.SetAt(-1, 'x'); }), RUNTIME_CLASS(CInvalidArgException));
    // The refused SetAt left the text as it was.
    EXPECT_EQ(s, kChinese);
}

TEST(CString, PiecesClampToTheString) {
    const CString s("abcdef");
    // Out-of-range arguments are cut to fit and do not throw. In Mid(-3, 2) the start becomes 0
    // and the count stays 2, giving "ab"; Mid(4, 99) has only "ef" left to give.
    const struct {
        CString got;
        const char* expected;
    } cases[] = {
        {s.Mid(2), "cdef"},
        {s.Mid(2, 2), "cd"},
        {s.Mid(-3, 2), "ab"},
        {s.Mid(4, 99), "ef"},
        {s.Mid(9), ""},
        {s.Left(2), "ab"},
        {s.Left(-1), ""},
        {s.Left(99), "abcdef"},
        {s.Right(2), "ef"},
        {s.Right(99), "abcdef"},
        {s.Right(-2), ""},
        {s.SpanIncluding("abx"), "ab"},
        {s.SpanExcluding("dc"), "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(CString, Searches) {
    // The positions are a0 ,1 b2 ;3 ;4 c5 ,6 d7, which the numbers below refer to.
    const CString s("a,b;;c,d");
    EXPECT_EQ(s.Find(','), 1);
    EXPECT_EQ(s.Find(',', 2), 6);
    EXPECT_EQ(s.Find(',', 99), -1);
    EXPECT_EQ(s.Find(";;"), 3);
    EXPECT_EQ(s.Find("x"), -1);
    EXPECT_EQ(s.ReverseFind(','), 6);
    // The earliest match of either character wins: the semicolon at 3 comes before the d at 7.
    EXPECT_EQ(s.FindOneOf(";d"), 3);
    EXPECT_EQ(s.FindOneOf(""), -1);
    std::vector<std::string> tokens;
    int at = 0;
    // Tokenize moves `at` forward and sets it to -1 when no token is left. A run of separators
    // counts as one, so ";;" yields no empty token.
    for (CString token = s.Tokenize(",;", at); at != -1; token = s.Tokenize(",;", at))
        tokens.push_back(token.str());
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(CString, CaseFoldingTouchesAsciiOnly) {
    // The umlaut has a lower-case form, so folding that went beyond ASCII would show in it.
    CString s = CString("Grid ") + kChinese + " Ä";
    s.MakeUpper();
    EXPECT_EQ(s, CString("GRID ") + kChinese + " Ä");
    s.MakeLower();
    EXPECT_EQ(s, CString("grid ") + kChinese + " Ä");
    EXPECT_EQ(CString("ABC").CompareNoCase("abc"), 0);
    EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
    EXPECT_GT(CString("b").Compare("a"), 0);
    EXPECT_TRUE(CString("a") < CString("b"));
}

TEST(CString, Edits) {
    CString s("  one two one  ");
    s.Trim();
    EXPECT_EQ(s, "one two one");
    EXPECT_EQ(s.Replace("one", "1"), 2);
    EXPECT_EQ(s, "1 two 1");
    // An empty search text matches nothing.
    EXPECT_EQ(s.Replace("", "x"), 0);
    EXPECT_EQ(s.Remove(' '), 2);
    EXPECT_EQ(s, "1two1");
    // Insert returns the new length. An index past the end, as in the next call, appends.
    EXPECT_EQ(s.Insert(1, "-"), 6);
    EXPECT_EQ(s.Insert(99, '!'), 7);
    EXPECT_EQ(s, "1-two1!");
    // Removes "-two" from index 1 and returns the 3 characters that remain.
    EXPECT_EQ(s.Delete(1, 4), 3);
    EXPECT_EQ(s, "11!");
    // Each trim returns the string itself, so calls can be chained; the second strips both ones.
    s.TrimRight('!').TrimLeft("1");
    EXPECT_EQ(s, "");

    CString buffer;
    char* p = buffer.GetBuffer(16);
    std::strcpy(p, "filled");
    // Without an argument the length is taken from the terminator that strcpy wrote.
    buffer.ReleaseBuffer();
    EXPECT_EQ(buffer, "filled");
    EXPECT_EQ(buffer.GetLength(), 6);
}

TEST(CString, FormatsInTheCLocaleAtAnyLength) {
    CString s;
    s.Format("%d|%5.2f|%s|%x", -12, 3.14159, kChinese, 255);
    EXPECT_EQ(s, CString("-12| 3.14|") + kChinese + "|ff");
    s.AppendFormat("+%c", 'z');
    EXPECT_EQ(s.Right(2), "+z");
    // Long enough to outgrow a small fixed buffer.
    s.Format("%s", std::string(5000, 'w').c_str());
    EXPECT_EQ(s.GetLength(), 5000);
}

// Under a decimal-comma locale, as a desktop host sets it, nothing changes.
TEST(CString, FormatIgnoresTheHostLocale) {
    testkit::DecimalCommaLocale comma;
    ASSERT_TRUE(comma.Ok()) << comma.Error();
    char check[16];
    std::snprintf(check, sizeof check, "%.1f", 2.5);
    // Proves that the locale is in force; otherwise the checks below would pass without testing
    // anything.
    ASSERT_STREQ(check, "2,5") << "the locale is not in force";
    CString s;
    s.Format("%.1f", 2.5);
    EXPECT_EQ(s, "2.5");
    s.AppendFormat(" %g", 0.75);
    EXPECT_EQ(s, "2.5 0.75");
}

} // namespace
