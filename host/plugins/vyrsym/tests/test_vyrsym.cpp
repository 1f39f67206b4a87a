// The stroke symbol engine: the glyph set reader on good and broken text,
// and the engine's table as a plot filter uses it (the set by name, its
// font record, its design height, a glyph's strokes against the file).
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "JhfReader.h"
#include <drawcore/Fonts.h>
#include <platform/base/Library.h>

namespace {

// One text for the reader, with the expected result and the number of glyphs left in the list
// afterwards.
struct ReadCase {
    const char* name;
    std::string text;
    bool ok;
    size_t glyphs;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class JhfRead : public testing::TestWithParam<ReadCase> {};

TEST_P(JhfRead, AcceptsSetsAndRefusesTheRest) {
    const ReadCase& c = GetParam();
    std::vector<vyrsym::StrokeGlyph> glyphs;
    std::string error;
    EXPECT_EQ(vyrsym::ReadJhf(c.text, glyphs, error), c.ok) << error;
    EXPECT_EQ(glyphs.size(), c.glyphs);
    if (!c.ok) {
        EXPECT_FALSE(error.empty());
    }
}

// The continued line breaks inside the pair "RY", not between pairs. The control character case
// passes a length of 12, which ends the text right after the \x01. The last argument turns each
// case name into a test name, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, JhfRead,
    testing::Values(ReadCase{"SpaceAndBang", "12345  1JZ\n12345  6MWRFRT RRYQZ\n", true, 2},
                    // A glyph runs on over a line end.
                    ReadCase{"ContinuedLine", "  714  9MWRFRT RR\nYQZR[SZRY\n", true, 1},
                    ReadCase{"CrLf", "12345  1JZ\r\n", true, 1}, ReadCase{"Empty", "", false, 0},
                    ReadCase{"CountPastTheEnd", "12345 99JZRF\n", false, 0},
                    ReadCase{"ZeroPairs", "12345  0\n", false, 0},
                    ReadCase{"LettersForNumbers", "abcde  1JZ\n", false, 0},
                    ReadCase{"ControlCharacter", std::string("12345  2JZR\x01\n", 12), false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JhfRead, PointsAreOffsetsFromR) {
    std::vector<vyrsym::StrokeGlyph> glyphs;
    std::string error;
    // Six pairs: the edges M and W give -5 and 5, then two points, a pen lift and two more points,
    // hence two strokes. F in the first point gives -12, the cap line.
    ASSERT_TRUE(vyrsym::ReadJhf("12345  6MWRFRT RRYQZ\n", glyphs, error));
    const auto& g = glyphs[0];
    EXPECT_EQ(g.left, -5);
    EXPECT_EQ(g.right, 5);
    ASSERT_EQ(g.strokes.size(), 2u);
    EXPECT_EQ(g.strokes[0][0].y, -12);
    EXPECT_EQ(g.strokes[1].size(), 2u);
}

// One row of the reference file; points is the total over all strokes of the glyph.
struct Stroke {
    int code, advance, strokes, points;
};

// Keeps only the rows of the default set; 19 is the length of the prefix tested above it. A file
// that cannot be opened yields an empty list, which GlyphsMatchTheFile refuses before its loop
// could pass without checking anything.
std::vector<Stroke> References() {
    std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/font_reference.txt");
    std::vector<Stroke> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("stroke|DEFAULT.SYM|", 0) != 0)
            continue;
        std::stringstream s(line.substr(19));
        Stroke r{};
        char bar;
        s >> r.code >> bar >> r.advance >> bar >> r.strokes >> bar >> r.points;
        rows.push_back(r);
    }
    return rows;
}

// The engine loaded as a filter would load it.
class Engine : public testing::Test {
protected:
    // A failed assertion here skips the test body, but TearDown still runs, so it has to cope with
    // a null module and an unfilled table.
    void SetUp() override {
        module_ = plat::LoadModule((std::string(HV_BUILD_DIR) + "/lib/vyrsym.so").c_str(), nullptr);
        ASSERT_NE(module_, nullptr);
        auto info = reinterpret_cast<VyrInfoFunction>(plat::GetProcAddress(module_, VYR_INFO_NAME));
        ASSERT_NE(info, nullptr);
        HvPluginInfo block{};
        block.hostVersion = 5;
        ASSERT_TRUE(info(&block, &t_));
        ASSERT_TRUE(t_.OpenEngine());
    }
    void TearDown() override {
        // The function lives in the module, so it has to be called before the module is freed.
        if (t_.CloseEngine)
            t_.CloseEngine();
        if (module_)
            plat::FreeModule(module_);
    }
    plat::ModuleHandle module_ = nullptr;
    VyrFunctionTable t_{};
};

TEST_F(Engine, FindsTheDefaultSetAndItsDesignHeight) {
    // The lower-case name checks that the lookup ignores case. The id is 0 because the default set
    // is added before the others.
    const int32_t id = t_.FindFontByName("default.sym");
    EXPECT_EQ(id, 0);
    EXPECT_EQ(t_.FindFontByName("NOSUCH.SYM"), 0xFFFF);
    // Without a buffer the answer is a size in bytes, with one it is the number of records.
    const int32_t bytes = t_.EnumFonts(nullptr);
    ASSERT_GE(bytes, 72);
    std::vector<VyrFontRecord> records(size_t(bytes) / sizeof(VyrFontRecord));
    ASSERT_EQ(t_.EnumFonts(records.data()), int32_t(records.size()));
    EXPECT_STREQ(records[0].face, "HV DEFAULT");
    EXPECT_STREQ(reinterpret_cast<const char*>(records[0].engineData), "DEFAULT.SYM");
    EXPECT_EQ(records[0].attributes & (VYR_STROKES | VYR_CHARSET_MASK), VYR_STROKES | 0x200);
    std::vector<uint8_t> metrics(size_t(t_.GetFontMetrics(id, nullptr)));
    ASSERT_GE(metrics.size(), VYR_METRICS_FIXED_BYTES);
    t_.GetFontMetrics(id, metrics.data());
    VyrFontMetricsHeader h;
    std::memcpy(&h, metrics.data(), sizeof h);
    EXPECT_EQ(h.m[0], 21); // capitals from the cap line to the baseline
    EXPECT_EQ(h.m[1], h.m[0]);
}

TEST_F(Engine, GlyphsMatchTheFile) {
    const auto refs = References();
    ASSERT_FALSE(refs.empty());
    // The rows describe the default set, so the comparison relies on this key selecting font 0,
    // the same id given to GetGlyphMetrics.
    VyrContextKey key{};
    VyrContext c = t_.CreateContext(&key);
    ASSERT_NE(c, nullptr);
    for (const Stroke& r : refs) {
        VyrGlyphMetrics g{};
        ASSERT_TRUE(t_.GetGlyphMetrics(0, r.code, &g));
        EXPECT_EQ(g.advance, r.advance) << r.code;
        // The first call only asks for the size, which sits in the upper 16 bits; the second must
        // give the same answer while filling the buffer.
        const uint32_t answer = t_.RenderOutline(c, r.code, nullptr);
        ASSERT_TRUE(answer & 0xFFFF);
        std::vector<uint8_t> buffer(answer >> 16);
        ASSERT_EQ(t_.RenderOutline(c, r.code, buffer.data()), answer);
        uint16_t k;
        std::memcpy(&k, buffer.data(), 2);
        EXPECT_EQ(k, r.strokes) << r.code;
        // Two strokes with four points in total take 2 + 16 + 64 = 82 bytes.
        EXPECT_EQ(buffer.size(), 2u + 8u * r.strokes + 16u * r.points) << r.code;
    }
    EXPECT_EQ(t_.RenderOutline(c, 31, nullptr), 0u); // below the first code
    EXPECT_EQ(t_.RenderBitmap(c, 'A', nullptr), 0u); // strokes only
    EXPECT_TRUE(t_.DestroyContext(c));
}

} // namespace
