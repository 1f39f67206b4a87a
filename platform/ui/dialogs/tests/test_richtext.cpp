/*
 * Tests the document model behind rich text directly, without a window. A RichText holds
 * characters beside two lists of runs, one for character styles and one for paragraphs, and each
 * edit has to keep the three in step. Fixed examples check splitting, merging and paragraph
 * formats, while a long random test compares the indexed lookups with WalkTo and the text with a
 * plain string. The rest covers RTF, its code pages, and the decoding of damaged UTF-8.
 */
#include "RichText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace plat::rich {
namespace {

// Only the lowest effects bit, bold, differs from the default style, so text in this style next to
// plain text must form a separate run.
CharStyle Bold() {
    CharStyle s;
    s.effects |= 1;
    return s;
}

TEST(RichText, AppendsMergeEqualRunsAndCountCharacters) {
    RichText doc;
    const CharStyle plain;
    for (int i = 0; i < 100; ++i)
        doc.Replace(doc.Length(), doc.Length(), "ab", plain);
    doc.Replace(doc.Length(), doc.Length(), "Größe\n", Bold());
    doc.Replace(doc.Length(), doc.Length(), "x\r\ny", Bold());
    // 200 plain characters, 6 for "Größe" with its break, and 3 for "x\r\ny", where CRLF is stored
    // as one break.
    EXPECT_EQ(doc.Length(), 200u + 6 + 3);
    // The hundred plain appends join into one run and the two bold ones into another; a paragraph
    // break does not split a run.
    ASSERT_EQ(doc.CharRuns().size(), 2u);
    EXPECT_EQ(doc.CharRuns()[0].length, 200u);
    EXPECT_EQ(doc.Paragraphs().size(), 3u);
    EXPECT_EQ(doc.PlainText(200, doc.Length()), "Größe\r\nx\r\ny");
}

// What a walk from the start finds: the item pos lies before the end of,
// else the last one; and where it starts.
size_t WalkTo(const std::vector<Run>& items, size_t pos, size_t& start) {
    start = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (pos < start + items[i].length || i + 1 == items.size())
            return i;
        start += items[i].length;
    }
    return 0;
}

// Reads one character at a time through Text(), so breaks stay single carriage returns as stored,
// and a wrong element width would show.
std::u32string AllOf(const RichText& doc) {
    std::u32string out;
    for (size_t i = 0; i < doc.Length(); ++i)
        out += doc.Text()[i];
    return out;
}

// Seeded edits of every kind (appends most, as a report makes them): the
// text matches a plain model whatever the widest character so far, every
// position finds its run and paragraph as a walk from the start does, and
// the paragraphs before the one TakeChangedParagraphs names are untouched.
TEST(RichText, IndexedLookupsMatchAWalkOverRandomEdits) {
    std::mt19937 random(2024);
    // The pieces hold characters that fit in 8 bits, need 16, or need more, so the stored text has
    // to widen along the way. The empty piece makes a replacement a pure erasure.
    const char* pieces[] = {"word ", "\n",         "a\r\nb", "Größe", "中文\n", "\xF0\x9F\x98\x80",
                            "",      "tab\there\n"};
    RichText doc;
    std::u32string model;
    std::vector<std::pair<std::u32string, uint32_t>> paragraphsBefore;
    // Pairs each paragraph's text with its style number, so an untouched paragraph must keep both.
    auto paragraphs = [&] {
        std::vector<std::pair<std::u32string, uint32_t>> out;
        size_t start = 0;
        const std::u32string all = AllOf(doc);
        for (const rich::Run& p : doc.Paragraphs()) {
            out.emplace_back(all.substr(start, p.length), p.style);
            start += p.length;
        }
        return out;
    };
    for (int step = 0; step < 400; ++step) {
        paragraphsBefore = paragraphs();
        // The answer is dropped on purpose: the call after the edit should speak of this step
        // alone, to match paragraphsBefore.
        doc.TakeChangedParagraphs();
        const std::string piece = pieces[random() % 8];
        CharStyle style;
        style.effects |= random() % 2;
        style.height = 200 + 20 * int(random() % 3);
        // The + 1 lets a position fall at the very end, and it keeps the remainder defined while
        // the document is empty.
        const size_t a = random() % (doc.Length() + 1), b = random() % (doc.Length() + 1);
        const size_t from = std::min(a, b), to = std::max(a, b);
        std::u32string decoded;
        // The model stores a break as one carriage return, as the document does. Changing
        // characters one by one would leave two for CRLF, so that piece is spelled out by hand
        // below.
        for (char32_t c : DecodeUtf8(piece))
            decoded += c == U'\n' ? U'\r' : c;
        if (piece == "a\r\nb")
            decoded = U"a\rb";
        switch (random() % 8) {
        case 0:
            doc.Replace(from, to, piece, style);
            model.replace(from, to - from, decoded);
            break;
        case 1:
            // Flipping the bit, rather than setting it, lets later edits both split runs and make
            // neighbours equal again. The model stays as it is, since styles do not touch the
            // text.
            doc.ChangeChars(from, to, [&](CharStyle& s) { s.effects ^= 2; });
            break;
        case 2:
            doc.ChangeParas(from, to, [&](ParaStyle& p) { p.alignment = uint16_t(1 + random() % 3); });
            break;
        case 3:
            // Clears about one step in eighty; otherwise this case falls through and appends, as
            // five of the eight cases do.
            if (random() % 10 == 0) {
                doc.Clear();
                model.clear();
                break;
            }
            [[fallthrough]];
        default:
            doc.Replace(doc.Length(), doc.Length(), piece, style);
            model += decoded;
        }
        ASSERT_EQ(AllOf(doc), model) << "step " << step;
        EXPECT_EQ(doc.Text().Count(U'\r', 0, doc.Length()),
                  size_t(std::count(model.begin(), model.end(), U'\r')));
        const size_t changed = doc.TakeChangedParagraphs();
        const auto after = paragraphs();
        // An edit can remove paragraphs, so the comparison stops at the shortest of the three
        // counts.
        for (size_t i = 0; i < std::min({changed, after.size(), paragraphsBefore.size()}); ++i)
            ASSERT_EQ(after[i], paragraphsBefore[i]) << "step " << step << ", paragraph " << i;
        for (int probe = 0; probe < 40; ++probe) {
            // The first probe is always the end of the text, which lies inside no item, so the
            // last one has to be found.
            const size_t pos = probe == 0 ? doc.Length() : random() % (doc.Length() + 1);
            size_t walked = 0, found = 0;
            const size_t para = WalkTo(doc.Paragraphs(), pos, walked);
            ASSERT_EQ(doc.ParagraphIndexAt(pos), para) << "step " << step << ", position " << pos;
            size_t start = 0, end = 0;
            doc.ParagraphAround(pos, start, end);
            EXPECT_EQ(start, walked);
            EXPECT_EQ(end, walked + doc.Paragraphs()[para].length);
            EXPECT_EQ(doc.ParaStyleAt(pos), doc.ParaStyleOf(doc.Paragraphs()[para].style));
            // An empty document has no character runs. The paragraph checks above need no such
            // test, as they rely on at least one paragraph being there even then.
            if (doc.CharRuns().empty())
                continue;
            const size_t run = WalkTo(doc.CharRuns(), pos, walked);
            ASSERT_EQ(doc.RunAt(pos, found), run) << "step " << step << ", position " << pos;
            EXPECT_EQ(found, walked);
            EXPECT_EQ(doc.CharStyleAt(pos), doc.CharStyleOf(doc.CharRuns()[run].style));
        }
    }
}

TEST(RichText, ReplacingInsideSplitsAndMergesRuns) {
    RichText doc;
    doc.Replace(0, 0, "one two three", CharStyle{});
    doc.ChangeChars(4, 7, [](CharStyle& s) { s.effects |= 1; });
    // The end of a range is not included: "one ", "two" and " three" become three runs, and
    // position 7, the space, stays plain.
    ASSERT_EQ(doc.CharRuns().size(), 3u);
    EXPECT_TRUE(doc.CharStyleAt(5).effects & 1);
    EXPECT_FALSE(doc.CharStyleAt(7).effects & 1);
    // Replacing the bold word by plain text leaves one run.
    doc.Replace(4, 7, "2", CharStyle{});
    EXPECT_EQ(doc.CharRuns().size(), 1u);
    EXPECT_EQ(doc.PlainText(0, doc.Length()), "one 2 three");
    // Erasing everything and inserting again works from nothing.
    doc.Replace(0, doc.Length(), "", CharStyle{});
    EXPECT_EQ(doc.Length(), 0u);
    EXPECT_TRUE(doc.CharRuns().empty());
    doc.Replace(0, 0, "again", Bold());
    EXPECT_EQ(doc.CharRuns().size(), 1u);
}

TEST(RichText, ParagraphsKeepTheirFormatsAcrossEdits) {
    RichText doc;
    doc.Replace(0, 0, "first\nsecond\nthird", CharStyle{});
    // An empty range still formats the paragraph it lies in. "second" starts at 6, so position 7
    // is inside it.
    doc.ChangeParas(7, 7, [](ParaStyle& p) {
        p.alignment = 3;
        for (int i = 0; i < 40; ++i)
            p.tabs.push_back(720 * (i + 1));
    });
    EXPECT_EQ(doc.ParaStyleAt(0).alignment, 1);
    EXPECT_EQ(doc.ParaStyleAt(8).alignment, 3);
    // 40 stops were pushed, and the document cuts the list to its limit after the callback
    // returns.
    EXPECT_EQ(doc.ParaStyleAt(8).tabs.size(), kMostTabStops);
    doc.Replace(0, 0, "new\n", CharStyle{}); // one paragraph more before it
    EXPECT_EQ(doc.Paragraphs().size(), 4u);
    // The four inserted characters move old position 8 to 12, still in "second", and 15 to 19, in
    // "third".
    EXPECT_EQ(doc.ParaStyleAt(4 + 8).alignment, 3);
    EXPECT_EQ(doc.ParaStyleAt(4 + 15).alignment, 1);
    size_t start = 0, end = 0;
    doc.ParagraphAround(13, start, end);
    // "second" began at 6 and now begins at 10; its 6 letters and the break end it at 17.
    EXPECT_EQ(start, 10u);
    EXPECT_EQ(end, 17u);
}

TEST(RichText, RtfCarriesRunsParagraphsAndEscapes) {
    RichText doc;
    CharStyle red;
    // Red is in the lowest byte, which is why the colour table gets \red255. The height of 240
    // twips is 12 points, written in half points as \fs24.
    red.color = 0x0000FF;
    red.effects = 0;
    red.height = 240;
    doc.Replace(0, 0, "a{b}\\c\t", CharStyle{});
    doc.Replace(doc.Length(), doc.Length(), "bold\n", Bold());
    doc.Replace(doc.Length(), doc.Length(), "é€😀", red);
    doc.ChangeParas(0, 0, [](ParaStyle& p) { p.tabs = {1440, 2880}; });
    const std::string rtf = doc.Rtf(0, doc.Length());
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi", 0), 0u);
    for (const char* part :
         {"{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}", "{\\colortbl ;\\red255\\green0\\blue0;}",
          "\\tx1440\\tx2880", "a\\{b\\}\\\\c\\tab ", "\\b bold\\par", "\\fs24\\cf1",
          "\\u233\\'e9\\u8364\\'80\\u-10179?\\u-8704?"})
        EXPECT_NE(rtf.find(part), std::string::npos) << part << "\n" << rtf;
    EXPECT_EQ(rtf.substr(rtf.size() - 2), "}\n");
}

// After each \uN comes the character in the code page of its font's
// character set, for readers without Unicode; a reader with it skips those
// bytes, and only those.
TEST(RichText, UnicodeCharactersCarryTheirCodePageFallback) {
    struct Case {
        const char* name;
        uint8_t charSet;
        const char* text;
        const char* rtf;
    } const cases[] = {
        {"western", 0, "é", "\\u233\\'e9"},
        {"not in the page", 0, "你", "\\u20320?"},
        {"simplified Chinese, two bytes", 134, "你好", "{\\uc2\\u20320\\'c4\\'e3}{\\uc2\\u22909\\'ba\\'c3}"},
        {"traditional Chinese", 136, "你", "{\\uc2\\u20320\\'a7\\'41}"},
        {"Greek", 161, "α", "\\u945\\'e1"},
        {"Cyrillic", 204, "Ж", "\\u1046\\'c6"},
    };
    for (const Case& c : cases) {
        CharStyle style;
        style.charSet = c.charSet;
        style.face = "宋体";
        RichText doc;
        // The "x" after the character shows that a reader skips just the fallback bytes: one
        // skipped too many would swallow it, and one too few would leave a stray character before
        // it.
        doc.Replace(0, 0, std::string(c.text) + "x", style);
        const std::string rtf = doc.Rtf(0, doc.Length());
        EXPECT_NE(rtf.find(std::string(c.rtf) + "x"), std::string::npos) << c.name << "\n" << rtf;
        RichText back;
        ASSERT_TRUE(back.ReadRtf(rtf, CharStyle{})) << c.name;
        EXPECT_EQ(back.PlainText(0, back.Length()), std::string(c.text) + "x") << c.name;
    }
    // \uc belongs to its group: after {\uc2 ...} one byte follows each \u again.
    RichText doc;
    // If the count of 2 outlived its group, the "a" would be skipped along with \'e9.
    ASSERT_TRUE(doc.ReadRtf("{\\rtf1\\uc1{\\uc2\\u20320\\'c4\\'e3}\\u233\\'e9ab}", CharStyle{}));
    EXPECT_EQ(doc.PlainText(0, doc.Length()), "你éab");
}

// Text written as \'xx bytes alone, as older writers do, is read in the code
// page of its font's character set, or the document's.
TEST(RichText, HexBytesReadInTheCodePageOfTheirFont) {
    // Under character set 134 two hex bytes make one character, c4 e3 being 你. A first byte with
    // no second reads as U+FFFD.
    struct Case {
        const char* name;
        const char* rtf;
        const char* text;
    } const cases[] = {
        {"western", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80}", "café €"},
        {"Chinese font",
         "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
         "\\f1 \\'c4\\'e3\\'ba\\'c3\\f0  ok}",
         "你好 ok"},
        {"the document's code page", "{\\rtf1\\ansi\\ansicpg1251 \\'c6}", "Ж"},
        {"a style change between the bytes", "{\\rtf1\\ansi \\'e9\\b \\'e9}", "éé"},
        {"a lone lead byte", "{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset134 X;}}\\f1 \\'c4}", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        RichText doc;
        ASSERT_TRUE(doc.ReadRtf(c.rtf, CharStyle{})) << c.name;
        EXPECT_EQ(doc.PlainText(0, doc.Length()), c.text) << c.name;
    }
    RichText doc;
    // Uses the second case by its index, so it has to stay the one with the Chinese font.
    ASSERT_TRUE(doc.ReadRtf(cases[1].rtf, CharStyle{}));
    EXPECT_EQ(doc.CharStyleAt(0).face, "宋体") << "the font's name is read in its own code page";
    EXPECT_EQ(doc.CharStyleAt(0).charSet, 134);
}

TEST(RichText, MalformedUtf8BecomesReplacementCharacters) {
    // Each byte that cannot be decoded gives its own U+FFFD, and the valid "x" after a cut
    // sequence is kept. C0 80 is an overlong form of zero and is refused rather than read as a
    // null character.
    EXPECT_EQ(DecodeUtf8("a\xC3"), (std::u32string{U'a', 0xFFFD}));
    EXPECT_EQ(DecodeUtf8("\xE2\x82x"), (std::u32string{0xFFFD, 0xFFFD, U'x'}));
    EXPECT_EQ(DecodeUtf8("\xC0\x80"), (std::u32string{0xFFFD, 0xFFFD}));
}

} // namespace
} // namespace plat::rich
