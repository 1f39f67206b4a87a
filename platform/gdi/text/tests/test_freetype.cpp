// Faces from font files: the hinted advances and Windows metrics against
// FreeType's own (data/freetype_reference.py), the height rule, and what
// synthesised styles, quality, escapement and bars do to the drawing.
#include "text/Faces.h"
#include "text/FontEngine.h"
#include "text/TextLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace plat;
using namespace plat::gdi;

// Expected metrics of one family at one em size, in pixels, with one advance per character of the
// reference text.
struct Reference {
    int32_t em = 0, ascent = 0, descent = 0, average = 0;
    std::vector<int32_t> advances;
};

struct FamilyReferences {
    std::string family;
    std::vector<Reference> sizes;
};

struct References {
    std::string text;
    std::vector<FamilyReferences> families;
};

// Parses the reference file line by line by its first word. An "em" line belongs to the latest
// "family" line above it and is dropped if there is none. A file that cannot be opened gives empty
// references, which the caller's check of the text then reports.
References ReadReferences() {
    References refs;
    std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/freetype_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 can match only at the start, so this is a prefix test; substr(7)
        // skips "family " with its blank.
        if (line.rfind("family ", 0) == 0)
            refs.families.push_back(FamilyReferences{line.substr(7), {}});
        else if (line.rfind("text ", 0) == 0)
            refs.text = line.substr(5);
        else if (line.rfind("em ", 0) == 0 && !refs.families.empty()) {
            std::istringstream fields(line);
            std::string word;
            Reference r;
            // Labels and numbers alternate. The labels are read into word and ignored, so the
            // numbers count by position: em, ascent, descent, average, then a last label before
            // the advances.
            fields >> word >> r.em >> word >> r.ascent >> word >> r.descent >> word >> r.average >> word;
            // Takes numbers until extraction fails at the end of the line, so the text may have
            // any length.
            for (int32_t a; fields >> a;)
                r.advances.push_back(a);
            refs.families.back().sizes.push_back(r);
        }
    }
    return refs;
}

FontPtr Face(const char* face, int32_t height) {
    FontRequest r;
    r.lfHeight = height;
    r.faceName = face;
    return ResolveFont(r, 96);
}

TEST(FreeTypeFaces, HelloWorldMeasuresTheHintedAdvances) {
    // The face names that map to each family, and the family bits and
    // pitch the metrics report (TMPF_FIXED_PITCH set means variable).
    struct Mapped {
        const char* requested;
        const char* family;
        uint8_t pitchAndFamily;
    };
    // Matched to the file's families by index, so the order must be the file's. Liberation Mono
    // lacks TMPF_FIXED_PITCH because it really is fixed pitch.
    const Mapped mapped[] = {
        {"Arial", "Liberation Sans", FF_SWISS | TMPF_TRUETYPE | TMPF_VECTOR | TMPF_FIXED_PITCH},
        {"Times New Roman", "Liberation Serif", FF_ROMAN | TMPF_TRUETYPE | TMPF_VECTOR | TMPF_FIXED_PITCH},
        {"Courier New", "Liberation Mono", FF_MODERN | TMPF_TRUETYPE | TMPF_VECTOR},
    };
    const References refs = ReadReferences();
    ASSERT_EQ(refs.text, "Hello, world");
    // Keeps mapped[f] within bounds in the loop below.
    ASSERT_EQ(refs.families.size(), std::size(mapped));
    for (size_t f = 0; f < refs.families.size(); ++f) {
        const FamilyReferences& family = refs.families[f];
        ASSERT_EQ(family.family, mapped[f].family);
        ASSERT_EQ(family.sizes.size(), 2u);
        for (const Reference& ref : family.sizes) {
            SCOPED_TRACE(family.family + " em " + std::to_string(ref.em));
            // A negative height asks for the em itself, which makes the result comparable with the
            // reference size.
            const auto font = Face(mapped[f].requested, -ref.em);
            ASSERT_EQ(font->FaceName(), family.family) << "is fonts-liberation2 installed? (scripts/setup)";
            // Advances come one per byte; the text is ASCII, so that equals one per character.
            EXPECT_EQ(font->Advances(refs.text), ref.advances);
            int32_t cx = 0, cy = 0;
            font->Extent(refs.text, cx, cy);
            EXPECT_EQ(cx, std::accumulate(ref.advances.begin(), ref.advances.end(), 0));
            const TextMetrics& m = font->Metrics();
            EXPECT_EQ(cy, m.tmHeight);
            EXPECT_EQ(m.tmAscent, ref.ascent);
            EXPECT_EQ(m.tmDescent, ref.descent);
            EXPECT_EQ(m.tmHeight, ref.ascent + ref.descent);
            EXPECT_EQ(m.tmInternalLeading, m.tmHeight - ref.em);
            EXPECT_EQ(m.tmAveCharWidth, ref.average);
            EXPECT_EQ(m.tmWeight, 400);
            EXPECT_EQ(m.tmPitchAndFamily, mapped[f].pitchAndFamily);
        }
    }
}

// For each h, a positive height must give a cell of exactly h with the internal leading inside it,
// while a negative one gives an em of h and a taller cell. The em is recovered as height less
// internal leading.
TEST(FreeTypeFaces, HeightRuleNegativeIsTheEmPositiveTheCell) {
    for (int32_t h : {11, 19, 40}) {
        SCOPED_TRACE(h);
        const auto cell = Face("Arial", h);
        EXPECT_EQ(cell->Metrics().tmHeight, h);
        EXPECT_GT(cell->Metrics().tmInternalLeading, 0);
        const auto em = Face("Arial", -h);
        EXPECT_EQ(em->Metrics().tmHeight - em->Metrics().tmInternalLeading, h);
        EXPECT_GT(em->Metrics().tmHeight, h);
    }
}

TEST(FreeTypeFaces, AWidthSetsTheAverageCharacterWidth) {
    FontRequest r;
    r.lfHeight = -16;
    r.faceName = "Arial";
    const auto natural = ResolveFont(r, 96);
    r.lfWidth = 4;
    const auto narrow = ResolveFont(r, 96);
    EXPECT_EQ(narrow->Metrics().tmAveCharWidth, 4);
    EXPECT_EQ(narrow->Metrics().tmHeight, natural->Metrics().tmHeight);
    // A narrower average must squeeze the real advances too, not just the reported metric; the
    // text has to lose more than a quarter of its width.
    EXPECT_LT(narrow->TextWidth("Hello, world"), natural->TextWidth("Hello, world") * 3 / 4);
}

// Sums the coverage as a measure of how much is drawn. The uint64_t start value matters:
// accumulate adds in that type, and a uint8_t would wrap.
uint64_t Ink(const TextMask& mask) {
    return std::accumulate(mask.coverage.begin(), mask.coverage.end(), uint64_t(0));
}

TEST(FreeTypeFaces, GreyCoverageUnlessNonAntialiased) {
    FontRequest r;
    r.lfHeight = -16;
    r.faceName = "Arial";
    TextMask grey, mono;
    ASSERT_TRUE(ResolveFont(r, 96)->Render("Hello", {}, grey));
    r.lfQuality = NONANTIALIASED_QUALITY;
    ASSERT_TRUE(ResolveFont(r, 96)->Render("Hello", {}, mono));
    EXPECT_FALSE(grey.mono);
    EXPECT_TRUE(mono.mono);
    // Counts pixels neither empty nor full: smoothing produces some, a mono mask must have none.
    auto partial = [](const TextMask& m) {
        return std::count_if(m.coverage.begin(), m.coverage.end(),
                             [](uint8_t v) { return v != 0 && v != 255; });
    };
    EXPECT_GT(partial(grey), 0);
    EXPECT_EQ(partial(mono), 0);
    EXPECT_GT(Ink(mono), 0u);
    // Both stand on the baseline within the cell: "H" and "l" reach the cap
    // height, nothing descends.
    for (const TextMask* m : {&grey, &mono}) {
        // Rows count downwards from the baseline, so top is negative above it, and top + height at
        // or below 0 means that no row lies under the baseline.
        EXPECT_GE(m->top, -14);
        EXPECT_LE(m->top + m->height, 0);
        EXPECT_GE(m->left, 0);
        // Both masks are held to the width of the default-quality font, so quality must not change
        // the advances.
        EXPECT_EQ(m->endX, Face("Arial", -16)->TextWidth("Hello"));
    }
}

TEST(FreeTypeFaces, ARepeatedWordDrawsTheSamePixels) {
    // The second word's glyphs come from the face's glyph cache.
    const auto font = Face("Arial", -16);
    TextMask mask;
    ASSERT_TRUE(font->Render("Hello Hello", {}, mask));
    // The blank is included, so this is the distance from the first word's origin to the second's.
    const int32_t shift = font->TextWidth("Hello ");
    const int32_t word = font->TextWidth("Hello");
    // Together these two checks keep the mask within the text's own advances, so column x + shift
    // of the second word pairs with column x of the first.
    ASSERT_GE(mask.left, 0);
    ASSERT_LE(mask.left + mask.width, shift + word);
    for (int32_t y = 0; y < mask.height; ++y)
        for (int32_t x = mask.left; x < mask.left + mask.width - shift; ++x)
            EXPECT_EQ(mask.At(x - mask.left, y), mask.At(x + shift - mask.left, y)) << x << ',' << y;
}

TEST(FreeTypeFaces, EscapementTurnsTheText) {
    FontRequest r;
    r.lfHeight = -16;
    r.faceName = "Arial";
    TextMask flat, up;
    ASSERT_TRUE(ResolveFont(r, 96)->Render("Hello", {}, flat));
    // Escapement is in tenths of a degree, so 900 is 90 degrees.
    r.lfEscapement = 900;
    ASSERT_TRUE(ResolveFont(r, 96)->Render("Hello", {}, up));
    EXPECT_EQ(up.endX, 0);
    // y grows downwards, so text running up the screen ends at a negative y as long as the flat
    // text is wide.
    EXPECT_EQ(up.endY, -flat.endX);
    // A quarter turn counterclockwise: columns become rows, the glyphs lie
    // left of the baseline, which runs up from the reference point.
    EXPECT_NEAR(up.width, flat.height, 1);
    EXPECT_NEAR(up.height, flat.width, 1);
    EXPECT_LE(up.left + up.width, 1);
    EXPECT_LE(up.top + up.height, 1);
    // Rasterising the turned outlines may shift single pixels, so the total ink only has to agree
    // within 5 percent.
    EXPECT_NEAR(double(Ink(up)), double(Ink(flat)), 0.05 * double(Ink(flat)));
}

TEST(FreeTypeFaces, BoldAndItalicAreSynthesisedWhereTheFaceLacksThem) {
    // The CJK face comes in one weight and one slant.
    const auto regular = Face("SimSun", -16);
    FontRequest r;
    r.lfHeight = -16;
    r.faceName = "SimSun";
    r.lfWeight = FW_BOLD;
    const auto bold = ResolveFont(r, 96);
    ASSERT_EQ(bold->FaceName(), "WenQuanYi Zen Hei");
    EXPECT_EQ(bold->Metrics().tmWeight, FW_BOLD);
    // Synthesised bold widens the advance by one pixel.
    EXPECT_EQ(bold->CharWidth(U'中'), regular->CharWidth(U'中') + 1);
    TextMask thin, thick;
    ASSERT_TRUE(regular->Render("中文", {}, thin));
    ASSERT_TRUE(bold->Render("中文", {}, thick));
    // Thickened strokes must add more than a tenth to the ink, so widening the advance alone would
    // not pass.
    EXPECT_GT(Ink(thick), Ink(thin) * 11 / 10);

    r.lfWeight = FW_NORMAL;
    r.lfItalic = 1;
    const auto italic = ResolveFont(r, 96);
    EXPECT_EQ(italic->Metrics().tmItalic, 255);
    // Unlike bold, the synthesised slant leaves the advance alone; the ink leans past it, as the
    // right edge checked below shows.
    EXPECT_EQ(italic->CharWidth(U'中'), regular->CharWidth(U'中'));
    TextMask slanted;
    ASSERT_TRUE(italic->Render("中文", {}, slanted));
    EXPECT_NE(slanted.coverage, thin.coverage);
    EXPECT_GT(slanted.left + slanted.width, thin.left + thin.width);

    // A face that has a bold is used as it is.
    r.faceName = "Arial";
    // r is reused, so the slant has to be cleared for the request to differ from plain Arial by
    // weight only.
    r.lfItalic = 0;
    r.lfWeight = FW_BOLD;
    const auto arialBold = ResolveFont(r, 96);
    EXPECT_EQ(arialBold->Metrics().tmWeight, FW_BOLD);
    // An exact width, so the extra pixel that synthesis adds to an advance would show here.
    EXPECT_EQ(arialBold->CharWidth(U'H'), 12);
}

TEST(FreeTypeFaces, UnderlineRunsBelowTheBaseline) {
    FontRequest r;
    r.lfHeight = -16;
    r.faceName = "Arial";
    TextMask plain, underlined;
    ASSERT_TRUE(ResolveFont(r, 96)->Render("ab", {}, plain));
    r.lfUnderline = 1;
    const auto font = ResolveFont(r, 96);
    ASSERT_TRUE(font->Render("ab", {}, underlined));
    // underlineTop and the mask's top both count from the baseline; their difference is the bar's
    // first row within the mask.
    const int32_t row = font->Bars().underlineTop - underlined.top;
    ASSERT_LT(row, underlined.height);
    EXPECT_GT(underlined.top + underlined.height, plain.top + plain.height);
    // Walks the whole advance, gaps between the glyphs included, since the bar has to be unbroken
    // and at full coverage.
    for (int32_t x = 0; x < font->TextWidth("ab"); ++x)
        EXPECT_EQ(underlined.At(x - underlined.left, row), 255) << x;
}

TEST(FreeTypeFaces, IdeographsBreakBetweenThemselves) {
    const auto font = Face("宋体", -16);
    const int32_t ideograph = font->CharWidth(U'中');
    ASSERT_GT(ideograph, 0);
    // Two ideographs and a spare pixel: the break after the second fits at 2 * ideograph, the one
    // after the third would need 3 * ideograph. Four characters therefore make two lines of two,
    // without a blank in the text.
    const TextLayout layout = LayoutText(*font, "中文字符", {0, 0, 2 * ideograph + 1, 100}, DT_WORDBREAK);
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_EQ(layout.lines[0].text, "中文");
    EXPECT_EQ(layout.lines[1].text, "字符");
    EXPECT_EQ(layout.lines[1].y, font->Metrics().tmHeight);
    EXPECT_EQ(layout.height, 2 * font->Metrics().tmHeight);
}

// Coverage at (x, y) from the reference point; 0 outside the mask.
uint8_t CoverageAt(const TextMask& m, int32_t x, int32_t y) {
    // Masks start at different offsets, so pixels of two masks can be compared only after both are
    // brought back to the reference point.
    const int32_t mx = x - m.left, my = y - m.top;
    return mx >= 0 && my >= 0 && mx < m.width && my < m.height ? m.At(mx, my) : 0;
}

TEST(FreeTypeFallback, AMissingCharacterMeasuresFromAFaceThatHasIt) {
    const auto latin = Face("Arial", -20);
    const auto cjk = Face("WenQuanYi Zen Hei", -20);
    ASSERT_EQ(latin->FaceName(), "Liberation Sans");
    ASSERT_EQ(cjk->FaceName(), "WenQuanYi Zen Hei");
    const std::vector<int32_t> advances = latin->Advances("A宋B");
    // "A宋B" is 1 + 3 + 1 bytes in UTF-8, so the ideograph's advance sits at index 1 and B's at
    // index 4.
    ASSERT_EQ(advances.size(), 5u);
    EXPECT_EQ(advances[0], latin->CharWidth(U'A'));
    EXPECT_EQ(advances[1], cjk->CharWidth(U'宋'));
    EXPECT_EQ(advances[4], latin->CharWidth(U'B'));
    // Guards against a pass in which both faces merely gave the missing-glyph box.
    EXPECT_NE(advances[1], latin->CharWidth(U'\U0010FFFD')); // not the box's advance
}

TEST(FreeTypeFallback, AMissingCharacterDrawsFromAFaceThatHasIt) {
    const auto latin = Face("Arial", -20);
    const auto cjk = Face("WenQuanYi Zen Hei", -20);
    TextMask line, alone;
    ASSERT_TRUE(latin->Render("A宋B", {}, line));
    ASSERT_TRUE(cjk->Render("宋", {}, alone));
    ASSERT_GT(Ink(alone), 0u);
    const int32_t start = latin->CharWidth(U'A');
    const int32_t width = cjk->CharWidth(U'宋');
    EXPECT_EQ(line.endX, start + width + latin->CharWidth(U'B'));
    // Inside the middle cell (a pixel in from either side, where A and B
    // cannot reach) the line holds exactly the ideograph's own pixels.
    uint64_t inkInCell = 0;
    // Takes the rows of both masks together, so ink that only one of them has is also compared.
    const int32_t top = std::min(line.top, alone.top);
    const int32_t bottom = std::max(line.top + line.height, alone.top + alone.height);
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = 1; x < width - 1; ++x) {
            EXPECT_EQ(CoverageAt(line, start + x, y), CoverageAt(alone, x, y)) << x << ',' << y;
            // Without this sum, a middle cell left empty in both masks would compare equal and
            // pass.
            inkInCell += CoverageAt(line, start + x, y);
        }
    EXPECT_GT(inkInCell, 0u);
}

TEST(FreeTypeFallback, ACharacterNoFaceHasDrawsTheBoxAndIsLookedUpOnce) {
    const auto latin = Face("Arial", -21);
    TextMask first, other;
    ASSERT_TRUE(latin->Render("\U0010FFFD", {}, first));
    // Read after the first character is drawn, so the difference below counts the second
    // character's search alone.
    const size_t searches = FallbackSearches();
    ASSERT_TRUE(latin->Render("\U0010FFFC", {}, other));
    // Both are the face's missing-glyph box.
    EXPECT_GT(Ink(first), 0u);
    EXPECT_EQ(first.coverage, other.coverage);
    EXPECT_EQ(first.endX, other.endX);
    const size_t afterOther = FallbackSearches();
    // Needs U+10FFFC to be new to the fallback at this point; an earlier test that draws or
    // measures it could make the count differ.
    EXPECT_EQ(afterOther, searches + 1);
    // Drawing and measuring share the remembered failure: neither may start another search, also
    // when the characters stand between ones the face has.
    for (int i = 0; i < 3; ++i) {
        TextMask again;
        ASSERT_TRUE(latin->Render("x\U0010FFFDx\U0010FFFC", {}, again));
        EXPECT_EQ(latin->TextWidth("\U0010FFFD\U0010FFFC"), 2 * first.endX);
    }
    EXPECT_EQ(FallbackSearches(), afterOther);
}

// The counter is shared beyond this font, so the test compares it before and after instead of
// expecting zero.
TEST(FreeTypeFallback, CharactersTheFaceHasNeedNoSearch) {
    const auto latin = Face("Arial", -22);
    const size_t searches = FallbackSearches();
    TextMask mask;
    ASSERT_TRUE(latin->Render("Hello, world", {}, mask));
    EXPECT_EQ(FallbackSearches(), searches);
}

} // namespace
