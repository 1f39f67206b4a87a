// The face-mapping table and what the engine makes of it with the installed
// faces (scripts/setup installs them; fontconfig finds them).
#include "text/FaceMap.h"
#include "text/FontEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace plat;
using namespace plat::gdi;

// One row of the table test. The name becomes part of the test's name, where GoogleTest accepts no
// spaces or punctuation, so it is kept apart from the face.
struct MappingCase {
    const char* name;
    const char* face;
    uint8_t charSet;
    const char* family; // nullptr: fontconfig decides
};

// This fixture hides the engine's type of the same name, which is why the test body spells out
// plat::gdi::FaceMapping.
class FaceMapping : public testing::TestWithParam<MappingCase> {};

// Checks the table first and then the engine: the family the row names must also be the face that
// ResolveFont opens. A case without a family ends after the table lookup, as its result would
// depend on fontconfig.
TEST_P(FaceMapping, NamesTheStandIn) {
    const MappingCase& c = GetParam();
    const plat::gdi::FaceMapping* row = MapFace(c.face, c.charSet);
    if (c.family == nullptr) {
        EXPECT_EQ(row, nullptr);
        return;
    }
    // Fatal, because the next check dereferences row.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->family, c.family);

    FontRequest r;
    r.lfHeight = -16;
    r.lfCharSet = c.charSet;
    r.faceName = c.face;
    EXPECT_EQ(ResolveFont(r, 96)->FaceName(), c.family) << "is the face installed? (scripts/setup)";
}

// Besides plain names, the cases pin the lookup rules: case is ignored, "Aria" does not match as a
// prefix of "Arial", and GB2312_CHARSET wins over the face name, so Arial with that charset gives
// the Chinese face, as does an empty name.
INSTANTIATE_TEST_SUITE_P(
    Table, FaceMapping,
    testing::Values(MappingCase{"Arial", "Arial", ANSI_CHARSET, "Liberation Sans"},
                    MappingCase{"ArialAnyCase", "aRIAL", ANSI_CHARSET, "Liberation Sans"},
                    MappingCase{"Helv", "Helv", ANSI_CHARSET, "Liberation Sans"},
                    MappingCase{"MsSansSerif", "MS Sans Serif", ANSI_CHARSET, "Liberation Sans"},
                    MappingCase{"MsShellDlg", "MS Shell Dlg", DEFAULT_CHARSET, "Liberation Sans"},
                    MappingCase{"TimesNewRoman", "Times New Roman", ANSI_CHARSET, "Liberation Serif"},
                    MappingCase{"CourierNew", "Courier New", ANSI_CHARSET, "Liberation Mono"},
                    MappingCase{"Songti", "宋体", DEFAULT_CHARSET, "WenQuanYi Zen Hei"},
                    MappingCase{"NewSongti", "新宋体", GB2312_CHARSET, "WenQuanYi Zen Hei"},
                    MappingCase{"SimSun", "SimSun", ANSI_CHARSET, "WenQuanYi Zen Hei"},
                    MappingCase{"Gb2312ArialToo", "Arial", GB2312_CHARSET, "WenQuanYi Zen Hei"},
                    MappingCase{"Gb2312NoFace", "", GB2312_CHARSET, "WenQuanYi Zen Hei"},
                    MappingCase{"Unlisted", "DejaVu Serif", ANSI_CHARSET, nullptr},
                    MappingCase{"Prefix", "Aria", ANSI_CHARSET, nullptr}),
    [](const testing::TestParamInfo<MappingCase>& info) { return std::string(info.param.name); });

TEST(FaceResolution, UnlistedFacesGoToFontconfig) {
    FontRequest r;
    r.lfHeight = -16;
    r.faceName = "DejaVu Serif";
    EXPECT_EQ(ResolveFont(r, 96)->FaceName(), "DejaVu Serif");
    // No name: the family bits choose a generic face.
    r.faceName.clear();
    // The height stays set from above; with the name cleared, only the family and pitch bits are
    // left to steer the choice.
    r.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    const auto mono = ResolveFont(r, 96);
    EXPECT_FALSE(mono->IsTestFont());
    // The flag works in reverse: a clear TMPF_FIXED_PITCH bit means the face is fixed pitch.
    EXPECT_EQ(mono->Metrics().tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << mono->FaceName();
}

// A request without a name, a name no installed face carries and the stock
// fonts' faces resolve to the same faces on every machine, whatever else is
// installed there.
TEST(FaceResolution, DefaultFacesDoNotDependOnTheMachine) {
    struct Case {
        const char* face;
        uint8_t pitchAndFamily;
        const char* resolved;
    };
    // The same missing name appears with three families, so the result must come from the family
    // bits and not from the name.
    const Case cases[] = {
        {"", FF_SWISS | VARIABLE_PITCH, "Liberation Sans"},
        {"", FF_DONTCARE, "Liberation Sans"},
        {"", FF_ROMAN, "Liberation Serif"},
        {"", FIXED_PITCH, "Liberation Mono"},
        {"No Such Face", FF_ROMAN, "Liberation Serif"},
        {"No Such Face", FF_MODERN, "Liberation Mono"},
        {"No Such Face", FF_DONTCARE, "Liberation Sans"},
        {"System", VARIABLE_PITCH | FF_SWISS, "Liberation Sans"},
        {"Fixedsys", FIXED_PITCH | FF_MODERN, "Liberation Mono"},
        {"Terminal", FIXED_PITCH | FF_MODERN, "Liberation Mono"},
        {"Courier", FIXED_PITCH | FF_MODERN, "Liberation Mono"},
    };
    for (const Case& c : cases) {
        FontRequest r;
        r.lfHeight = -16;
        r.faceName = c.face;
        r.lfPitchAndFamily = c.pitchAndFamily;
        const auto font = ResolveFont(r, 96);
        // Stops before a null font is dereferenced.
        ASSERT_NE(font, nullptr) << c.face;
        // The cast makes the message print a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(font->FaceName(), c.resolved) << "'" << c.face << "' " << int(c.pitchAndFamily);
    }
}

// The request leaves the family bits unset and the charset at DEFAULT_CHARSET, so the values
// checked here cannot be an echo of the request.
TEST(FaceResolution, TheTableGivesFamilyAndCharset) {
    FontRequest r;
    r.lfHeight = -16;
    r.lfCharSet = DEFAULT_CHARSET;
    r.faceName = "Times New Roman";
    const auto serif = ResolveFont(r, 96);
    // TMPF_FIXED_PITCH is expected here because the face has variable pitch.
    EXPECT_EQ(serif->Metrics().tmPitchAndFamily, FF_ROMAN | TMPF_TRUETYPE | TMPF_VECTOR | TMPF_FIXED_PITCH);
    EXPECT_EQ(serif->Metrics().tmCharSet, ANSI_CHARSET);
    r.faceName = "宋体";
    // The charset follows from the face name alone, as r still asks for DEFAULT_CHARSET.
    EXPECT_EQ(ResolveFont(r, 96)->Metrics().tmCharSet, GB2312_CHARSET);
}

} // namespace
