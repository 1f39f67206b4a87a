// The binary metafile exporter: the fixed starts byte for byte against the
// golden an independent element lister reads, the short and long forms,
// split polylines and polygons, clamped coordinates, the attribute groups,
// text, the isotropic fit, options, capabilities and cancellation.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <testkit/HvoProbeFixture.h>

namespace {

// The directory comes from a macro the build must define. It holds the golden files and the probe
// script that makes the drawing.
const std::filesystem::path kData = std::filesystem::path(HV_TEST_DATA_DIR);

// One decoded element. params leaves out the header and the pad byte, so its size is the length
// the header declared.
struct Element {
    int cls, id;
    bool longForm;
    std::vector<uint8_t> params;
    // Reads the i-th big-endian word as signed, so 80 00 gives -32768. The index is not checked:
    // the caller must know that the element holds at least i + 1 words.
    int Word(size_t i) const { return int16_t(params[2 * i] << 8 | params[2 * i + 1]); }
    size_t Words() const { return params.size() / 2; }
};

// The elements of a file (empty when the file is damaged).
std::vector<Element> Elements(const std::string& file) {
    std::vector<Element> out;
    size_t at = 0;
    // The bytes pass through uint8_t first; where char is signed, a byte from 0x80 up would
    // otherwise spread its sign bits over the whole word.
    auto word = [&](size_t i) { return unsigned(uint8_t(file[i])) << 8 | uint8_t(file[i + 1]); };
    while (at + 2 <= file.size()) {
        const unsigned head = word(at);
        Element e{int(head >> 12), int((head >> 5) & 0x7F), false, {}};
        size_t length = head & 31;
        at += 2;
        // The value 31 is not a length but the mark of the long form, whose count is in the next
        // word. A file ending before that word counts as damaged.
        if (length == 31) {
            if (at + 2 > file.size())
                return {};
            length = word(at);
            e.longForm = true;
            at += 2;
        }
        if (at + length > file.size())
            return {};
        e.params.assign(file.begin() + long(at), file.begin() + long(at + length));
        // An odd length is followed by a pad byte that the length does not count. If it is missing
        // at the end of the file, the position passes the size by one and the final check returns
        // an empty list.
        at += length + (length % 2);
        out.push_back(std::move(e));
    }
    return at == file.size() ? out : std::vector<Element>{};
}

std::vector<Element> Only(const std::vector<Element>& all, int cls, int id) {
    std::vector<Element> out;
    for (const Element& e : all)
        if (e.cls == cls && e.id == id)
            out.push_back(e);
    return out;
}

// The elements after BEGIN PICTURE BODY and before END PICTURE.
std::vector<Element> Body(const std::vector<Element>& all) {
    std::vector<Element> out;
    bool inside = false;
    for (const Element& e : all) {
        if (e.cls == 0 && e.id == 5)
            break;
        if (inside)
            out.push_back(e);
        // The state changes after the push, so BEGIN PICTURE BODY itself stays out of the result.
        // END PICTURE leaves the loop before it can be added.
        inside = inside || (e.cls == 0 && e.id == 4);
    }
    return out;
}

// Reduces elements to their class and id, so that a test can compare the order of a whole run and
// ignore the parameters.
std::vector<std::pair<int, int>> Names(const std::vector<Element>& elements) {
    std::vector<std::pair<int, int>> out;
    for (const Element& e : elements)
        out.emplace_back(e.cls, e.id);
    return out;
}

// Builds one script line of n points that run along x and move up one in y after each 1000. With
// the default step, point 1234 is 234,1.
std::string PointsScript(const char* slot, int n, int stepX = 1) {
    std::string s = slot;
    for (int i = 0; i < n; ++i)
        s += " " + std::to_string(i * stepX % 1000) + "," + std::to_string(i / 1000);
    return s;
}

// The bytes from VDC TYPE on: what precedes names the application.
std::string AfterTheName(const std::string& file) {
    // Skips three elements: the metafile name, the version and the description, which holds the
    // name again. For "hvtest" they take 10, 4 and 24 bytes, so the rest starts at 38. The length
    // is read from the short form alone, so the name must leave the description at 30 parameter
    // bytes or fewer.
    size_t at = 0;
    for (int i = 0; i < 3 && at + 2 <= file.size(); ++i) {
        const size_t length = uint8_t(file[at + 1]) & 31;
        at += 2 + length + length % 2;
    }
    // substr throws when its start lies past the end, so the position is limited to the size and a
    // file that is too short gives an empty string.
    return file.substr(std::min(at, file.size()));
}

struct Cgm : testing::Test, testkit::ProcessorExport {
    // The options are set before anything is drawn. Tests that construct further exporters of
    // their own do not get this setting and have to pass their options themselves.
    Cgm() : ProcessorExport("cgmexport", "cgm") { Probe().SetOptions("ForgetOptions=1"); }
    // A damaged file gives an empty list here, so a test sees missing elements instead of
    // half-read ones.
    std::vector<Element> Draw(const std::string& script) { return Elements(Write(script)); }
};

TEST_F(Cgm, AnEmptyDrawingIsTheFixedStartsAndTheTrailer) {
    const std::string file = Write("");
    EXPECT_EQ(AfterTheName(file), AfterTheName(testkit::ReadWholeFile(kData / "empty.cgm")));
    const auto all = Elements(file);
    // Eleven elements come from the metafile start, eight from the picture start with BEGIN
    // PICTURE BODY, and two from the trailer.
    ASSERT_EQ(all.size(), 21u);
    // The first parameter byte is the length of the string, so the text begins one byte further
    // on.
    EXPECT_EQ(std::string(all[0].params.begin() + 1, all[0].params.end()), std::string("hvtest"));
    EXPECT_EQ(std::string(all[2].params.begin() + 1, all[2].params.end()),
              std::string("hvtest") + ", CGM ver 1.00");
    const auto list = Only(all, 1, 11);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].longForm);
    // The count word and 56 pairs of two words make 2 + 224 = 226 bytes, and the long header adds
    // four.
    EXPECT_EQ(list[0].params.size() + 4, 230u);
    EXPECT_EQ(list[0].Word(0), 56);
    EXPECT_TRUE(Body(all).empty());
    EXPECT_EQ(Names({all.end() - 2, all.end()}), (std::vector<std::pair<int, int>>{{0, 5}, {0, 2}}));
}

TEST_F(Cgm, TheDrawingMatchesTheGoldenOthersRead) {
    std::ifstream script(kData / "drawing.probe");
    std::stringstream text;
    text << script.rdbuf();
    // The part naming the application is cut from both sides, so the golden does not depend on the
    // name of the program that made it.
    EXPECT_EQ(AfterTheName(Write(text.str())), AfterTheName(testkit::ReadWholeFile(kData / "drawing.cgm")));
    EXPECT_EQ(DeleteResult(), 1);
}

TEST_F(Cgm, PolylinesUseTheLongFormFromEightPoints) {
    // Seven points take 28 bytes and fit the short form's 30; eight take 32 and do not.
    const auto body = Body(Draw(PointsScript("polyline", 7) + "\n" + PointsScript("polyline", 8)));
    const auto lines = Only(body, 4, 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(lines[0].longForm);
    EXPECT_EQ(lines[0].params.size(), 28u);
    EXPECT_TRUE(lines[1].longForm);
    EXPECT_EQ(lines[1].params.size(), 32u);
    // each with its line group: colour, width, type
    EXPECT_EQ(Names({body.begin(), body.begin() + 4}),
              (std::vector<std::pair<int, int>>{{5, 4}, {5, 3}, {5, 2}, {4, 1}}));
}

TEST_F(Cgm, LongPolylinesArePiecesSharingAPoint) {
    Probe().SetRequest({0, 1000, 1000, 0}, {0, 1000, 1000, 0});
    const auto body = Body(Draw(PointsScript("polyline", 8192)));
    const auto lines = Only(body, 4, 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Words(), 2u * 8191);
    EXPECT_EQ(lines[1].Words(), 2u * 2);
    // Point 8190 is the last of the first piece, its x at word 2 * 8190. The second piece must
    // start with the same point, or the line would have a gap.
    EXPECT_EQ(lines[1].Word(0), lines[0].Word(2 * 8190));
    EXPECT_EQ(lines[1].Word(1), lines[0].Word(2 * 8190 + 1));
    EXPECT_EQ(Names(body), (std::vector<std::pair<int, int>>{
                               {5, 4}, {5, 3}, {5, 2}, {4, 1}, {5, 4}, {5, 3}, {5, 2}, {4, 1}}));
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Cgm, LongPolygonsWriteNoElementOverTheLimit) {
    // A comb: 20000 points around a long thin area.
    std::string script = "set fillstyle 1\npolygon";
    // The way out runs along x from 0 to 999 with y switching between 10 and 0; the way back
    // switches between 30 and 20. The area is closed by the polygon itself.
    for (int i = 0; i < 10000; ++i)
        script += " " + std::to_string(i / 10) + "," + std::to_string(i % 2 ? 0 : 10);
    for (int i = 9999; i >= 0; --i)
        script += " " + std::to_string(i / 10) + "," + std::to_string(20 + (i % 2 ? 0 : 10));
    Probe().SetRequest({0, 1000, 1000, 0}, {0, 1000, 1000, 0});
    const auto all = Draw(script);
    ASSERT_FALSE(all.empty());
    size_t polygons = 0;
    for (const Element& e : Body(all)) {
        EXPECT_LE(e.Words(), 2u * 8191) << e.cls << "," << e.id;
        polygons += e.cls == 4 && e.id == 7;
    }
    // 20000 points cannot fit in one element of 8191, so the fill has to arrive as several
    // polygons.
    EXPECT_GT(polygons, 1u);
    EXPECT_EQ(Only(Body(all), 4, 1).size(), 3u); // the outline: 20000 points in three pieces
}

TEST_F(Cgm, PointsBeyondTheBoxAreClampedNotWrapped) {
    // A thousand units cover the box and map to 32767, so 5000 would be 163835, far beyond 16
    // bits. The x stops at 32767 and the y at -32768 instead of wrapping.
    const auto lines = Only(Body(Draw("polyline 0,0 5000,-5000 1000,1000")), 4, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Word(0), 0);
    EXPECT_EQ(lines[0].Word(1), 0);
    EXPECT_EQ(lines[0].Word(2), 32767);
    EXPECT_EQ(lines[0].Word(3), -32768);
    EXPECT_EQ(lines[0].Word(4), 32767);
    EXPECT_EQ(lines[0].Word(5), 32767);
}

TEST_F(Cgm, AWideBoxFitsItsWidth) {
    Probe().SetRequest({0, 500, 1000, 0}, {0, 500, 1000, 0});
    const auto all = Draw("polyline 0,500 0,0");
    const auto extent = Only(all, 2, 6);
    ASSERT_EQ(extent.size(), 1u);
    EXPECT_EQ(extent[0].Word(0), 0);
    // The width sets one scale for both axes, 32.767 a unit. The height of 500 then takes half the
    // range, and the box sits in the upper half, from 16383 to 32767.
    EXPECT_EQ(extent[0].Word(1), 16383);
    EXPECT_EQ(extent[0].Word(2), 32767);
    EXPECT_EQ(extent[0].Word(3), 32767);
    const auto line = Only(Body(all), 4, 1);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].Word(1), 32767);
    EXPECT_EQ(line[0].Word(3), 16383);
}

TEST_F(Cgm, RectanglesAndEllipsesFromTheirCorners) {
    // 32.767 VDC units a logical unit: these land on whole VDC values.
    Probe().SetRequest({0, 32767, 32767, 0}, {0, 32767, 32767, 0});
    const auto body = Body(Draw("rectangle 10 20 30 40\nellipse 10 20 30 40"));
    const auto r = Only(body, 4, 11), e = Only(body, 4, 17);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ((std::vector<int>{r[0].Word(0), r[0].Word(1), r[0].Word(2), r[0].Word(3)}),
              (std::vector<int>{10, 40, 30, 20}));
    // The words are the centre 20,30 and then one end of each axis, 20,20 and 30,30.
    EXPECT_EQ((std::vector<int>{e[0].Word(0), e[0].Word(1), e[0].Word(2), e[0].Word(3), e[0].Word(4),
                                e[0].Word(5)}),
              (std::vector<int>{20, 30, 20, 20, 30, 30}));
}

TEST_F(Cgm, FillStylesChooseTheInteriorAndItsIndex) {
    struct Case {
        int style;
        std::vector<std::pair<int, int>> group; // up to TRANSPARENCY
        // An index of -1 means that the style writes no index element, so TRANSPARENCY directly
        // follows the interior style.
        int interior, index;
    };
    const Case cases[] = {
        {0, {{5, 22}, {3, 4}}, 0, -1},         {1, {{5, 22}, {3, 4}}, 1, -1},
        {5, {{5, 22}, {5, 24}, {3, 4}}, 3, 3}, {2, {{5, 22}, {5, 24}, {3, 4}}, 3, 1},
        {7, {{5, 22}, {5, 24}, {3, 4}}, 3, 6}, {8, {{5, 22}, {5, 25}, {3, 4}}, 2, 1},
    };
    for (const Case& c : cases) {
        // Each style gets a new exporter and a drawing of one polygon, so that the body begins
        // with the fill group under test.
        testkit::ProcessorExport e(Caller(), "cgmexport", "cgm");
        e.Probe().SetOptions("ForgetOptions=1");
        const auto body =
            Body(Elements(e.Write("set fillstyle " + std::to_string(c.style) + "\npolygon 0,0 9,0 9,9")));
        ASSERT_GE(body.size(), c.group.size()) << c.style;
        EXPECT_EQ(Names({body.begin(), body.begin() + long(c.group.size())}), c.group) << c.style;
        EXPECT_EQ(body[0].Word(0), c.interior) << c.style;
        if (c.index >= 0) {
            EXPECT_EQ(body[1].Word(0), c.index) << c.style;
        }
    }
}

TEST_F(Cgm, TheNullPenHidesEdgesAndLines) {
    // With the null pen, the hollow polygon, the rectangle and the polyline leave nothing to see
    // and write no primitive. The solid polygon remains, with one fill group whose edges are
    // hidden.
    const auto body = Body(Draw("set linestyle 5\nset fillstyle 0\npolygon 0,0 9,0 9,9\nrectangle 0 9 9 0\n"
                                "polyline 0,0 9,9\nset fillstyle 1\npolygon 0,0 9,0 9,9"));
    const auto visibility = Only(body, 5, 30);
    ASSERT_EQ(visibility.size(), 1u);
    EXPECT_EQ(visibility[0].Word(0), 0);
    EXPECT_EQ(Only(body, 5, 27)[0].Word(0), 1); // the null style's edge type is solid
    EXPECT_EQ(Only(body, 4, 7).size(), 1u);
    EXPECT_TRUE(Only(body, 4, 1).empty());
    EXPECT_TRUE(Only(body, 4, 11).empty());
}

TEST_F(Cgm, PolyPolygonsAreFilledWithoutEdgesThenOutlined) {
    const auto body = Body(Draw("set fillstyle 1\npolypolygon 4,4 0,1000 1000,1000 1000,0 0,0 "
                                "200,800 800,800 800,200 200,200"));
    const auto polygons = Only(body, 4, 7);
    EXPECT_GE(polygons.size(), 1u);
    for (const Element& v : Only(body, 5, 30))
        EXPECT_EQ(v.Word(0), 0);
    EXPECT_EQ(Only(body, 4, 1).size(), 2u);
    ASSERT_FALSE(body.empty());
    // The last four elements are the second contour's line group and polyline, so the outlines
    // come after the fill and are not covered by it.
    EXPECT_EQ(Names({body.end() - 4, body.end()}),
              (std::vector<std::pair<int, int>>{{5, 4}, {5, 3}, {5, 2}, {4, 1}}));
}

TEST_F(Cgm, TextCarriesItsGroupAndStaysInOneElement) {
    const auto body = Body(Draw("text 100,100 100 0 0x0000FF \"twenty-four characters..\"\n"
                                "text 100,100 100 900 0 \"" +
                                std::string(300, 'x') + "\""));
    const auto texts = Only(body, 4, 4);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0].longForm);
    // Four bytes of position, two of flag, one of length and 24 characters make 31, the smallest
    // size that needs the long form.
    EXPECT_EQ(texts[0].params.size(), 31u);
    // Byte 6 is the string's length, after the position and the flag. The 300 characters are cut
    // to 254 and not continued in a second element.
    EXPECT_EQ(texts[1].params[6], 254);
    EXPECT_EQ(texts[1].params.size(), 7u + 254u);
    EXPECT_EQ(Names({body.begin(), body.begin() + 9}),
              (std::vector<std::pair<int, int>>{
                  {5, 13}, {5, 11}, {5, 15}, {5, 12}, {5, 16}, {5, 10}, {5, 18}, {5, 14}, {4, 4}}));
    const int h = Only(body, 5, 15)[0].Word(0);
    // 100 units at 32.767 are 3276.7, rounded to 3277. The orientation below holds the up vector
    // first and then the base vector.
    EXPECT_EQ(h, 3277);
    const auto orientation = Only(body, 5, 16);
    EXPECT_EQ((std::vector<int>{orientation[0].Word(0), orientation[0].Word(1), orientation[0].Word(2),
                                orientation[0].Word(3)}),
              (std::vector<int>{0, h - 1, h, 0}));
    EXPECT_EQ(Only(body, 5, 10)[0].Word(0), 1);
    EXPECT_EQ(orientation[1].Word(2), 0); // turned a quarter: the base points up
    EXPECT_EQ(orientation[1].Word(3), h - 1);
}

TEST_F(Cgm, TextMetricsTakeTheirShareOfTheHeight) {
    const auto body = Body(Draw("metrics 6 1 2 1\ntext 0,0 100 0 0 \"m\""));
    EXPECT_EQ(Only(body, 5, 15)[0].Word(0), 1966); // 3277 * 6 / 10, truncated
}

// The character height is the capital height, baseline to capital line:
// the H's black box over the em (the cell less its internal leading), here
// 7 of 10. Without the glyph's metrics the share of the cell above stays.
TEST_F(Cgm, TheCharacterHeightIsTheCapitalHeight) {
    const auto body = Body(Draw("metrics 11 8 3 1\ncapital 7\ntext 0,0 100 0 0 \"Pond\""));
    const int h = Only(body, 5, 15)[0].Word(0);
    EXPECT_EQ(h, 2293); // 3277 * 7 / 10, truncated
    const auto orientation = Only(body, 5, 16);
    // For upright text the x of the base vector is the character height, so it has to follow the
    // capital height and not the cell's.
    EXPECT_EQ(orientation[0].Word(2), h);
}

TEST_F(Cgm, TextOutsideTheClipOrBeyondLatinOneIsHandled) {
    // The first text starts outside the clip area and is dropped. In the second, the accented
    // letter becomes the single byte E9, while the Chinese character has no Latin-1 code and
    // becomes a question mark, with a report.
    const auto body = Body(Draw("clip 0,0 10,0 10,10 0,10\ntext 50,50 10 0 0 \"outside\"\n"
                                "text 5,5 10 0 0 \"caf\xC3\xA9 \xE4\xB8\xAD\""));
    const auto texts = Only(body, 4, 4);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(std::string(texts[0].params.begin() + 7, texts[0].params.end()), "caf\xE9 ?");
    EXPECT_EQ(Reports(), (std::vector<uint16_t>{13625}));
}

TEST_F(Cgm, ControlCharactersOfEitherSetBecomeBlanks) {
    // The literal is broken before the d because a hexadecimal escape takes as many digits as it
    // can: \x85 followed by d would be read as one number.
    const auto texts = Only(Body(Draw("text 5,5 10 0 0 \"a\\nb\\rc\x01\xC2\x85"
                                      "d\x7F\"")),
                            4, 4);
    ASSERT_EQ(texts.size(), 1u);
    // The 01 and the 85 stand side by side, which gives the two blanks between c and d. Characters
    // are replaced and not removed, so the length stays the same.
    EXPECT_EQ(std::string(texts[0].params.begin() + 7, texts[0].params.end()), "a b c  d ");
}

TEST_F(Cgm, OptionsAnswerTheCapabilities) {
    EXPECT_EQ(Script("caps 10001\ncaps 10010\ncaps 10005\ncaps 44\ncaps 10015"),
              "create -> odc\ncaps 10001 -> 1\ncaps 10010 -> 0\ncaps 10005 -> 1216\ncaps 44 -> 141\n"
              "caps 10015 -> 0\n");
    EXPECT_EQ(Reports(), (std::vector<uint16_t>{13620}));
    testkit::ProcessorExport polygons(Caller(), "cgmexport", "cgm");
    // ForgetOptions is left out here, because the profile is searched for the option after an
    // export.
    polygons.Probe().SetOptions("AllTextToPolygons=1");
    // The option swaps the two answers: 10001 falls from 1 to 0 and 10010 rises from 0 to 1.
    EXPECT_EQ(polygons.Script("caps 10001\ncaps 10010"), "create -> odc\ncaps 10001 -> 0\ncaps 10010 -> 1\n");
    polygons.Write("");
    EXPECT_NE(polygons.Profile().find("AllTextToPolygons=1"), std::string::npos);
    testkit::ProcessorExport defaults(Caller(), "cgmexport", "cgm");
    defaults.Probe().SetOptions("Defaults=1,ForgetOptions=1");
    EXPECT_EQ(defaults.Script("caps 10001"), "create -> odc\ncaps 10001 -> 0\n");
}

TEST_F(Cgm, ACancelledExportLeavesNoFile) {
    // There is a polyline on either side of the cancel, so the file must be gone although drawing
    // was asked for both before and after it. Delete returns 0 here, where the finished golden
    // drawing gives 1.
    Script("polyline 0,0 9,9\ncancel\npolyline 0,0 9,9");
    EXPECT_EQ(Probe().Delete(), 0);
    EXPECT_FALSE(std::filesystem::exists(Out()));
}

} // namespace
