// The data-file exporter: rows of coordinates and identifiers, generated
// names and their counters, quoting, separators and the options that set them.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <testkit/HvoProbeFixture.h>

namespace {

// One row of the table test. The options go to SetOptions before the script is played, and file is
// the complete text that Write must hand back, so a missing separator or line end fails the case.
struct RecordCase {
    const char* name;
    const char* options;
    const char* script;
    const char* file;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RecordCase. Without it a failing case is printed as raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class DatRecords : public testing::TestWithParam<RecordCase> {};

TEST_P(DatRecords, AreWrittenAsGiven) {
    testkit::ProcessorExport e("datexport", "dat");
    e.Probe().SetOptions(GetParam().options);
    EXPECT_EQ(e.Write(GetParam().script), GetParam().file);
}

// Columns are x, y, Primary, one more identifier, ID3 and ID4. In AreasShareOneCounter the second
// area has two contours of three points: each contour repeats its first point and a last row goes
// back to 0,0, which makes 4 + 4 + 1 = 9 rows, all under one number.
const RecordCase kRecords[] = {
    {"SecondLineNamedByItsCounter", "ForgetOptions=1", "polyline 9,9 8,8\npolyline 0,0 5,5",
     "9,9,\"Pline 1\",,,\n8,8,\"Pline 1\",,,\n0,0,\"Pline 2\",,,\n5,5,\"Pline 2\",,,\n"},
    {"TabsAndNoQuotes", "ForgetOptions=1,TabsAsSeparators=1,QuoteText=0", "polygon 0,0 10,0 10,10",
     "0\t0\tPolygon 1\t\t\t\n10\t0\tPolygon 1\t\t\t\n10\t10\tPolygon 1\t\t\t\n"},
    {"OneContourAreaStaysOpen", "ForgetOptions=1", "polypolygon 3 0,0 10,0 10,10",
     "0,0,\"Polygon 1\",,,\n10,0,\"Polygon 1\",,,\n10,10,\"Polygon 1\",,,\n"},
    {"AreasShareOneCounter", "ForgetOptions=1",
     "polygon 0,0 1,0 1,1\npolypolygon 3,3 0,0 4,0 4,4 1,1 2,1 2,2",
     "0,0,\"Polygon 1\",,,\n1,0,\"Polygon 1\",,,\n1,1,\"Polygon 1\",,,\n"
     "0,0,\"Polygon 2\",,,\n4,0,\"Polygon 2\",,,\n4,4,\"Polygon 2\",,,\n0,0,\"Polygon 2\",,,\n"
     "1,1,\"Polygon 2\",,,\n2,1,\"Polygon 2\",,,\n2,2,\"Polygon 2\",,,\n1,1,\"Polygon 2\",,,\n"
     "0,0,\"Polygon 2\",,,\n"},
    {"NumericIdBare", "ForgetOptions=1", "id Primary \"42\"\nid ID4 \"x\"\npoint 1,2", "1,2,42,,,\"x\"\n"},
    {"PointsAndMarkersShareACounter", "ForgetOptions=1", "point 1,1\nmarker 2,2",
     "1,1,\"Point 1\",,,\n2,2,\"Point 2\",,,\n"},
    {"SeparatorAfterEachObject", "ForgetOptions=1,SeparateObjects=1,ObjectSeparator=END",
     "point 1,1\npoint 2,2", "1,1,\"Point 1\",,,\nend\n2,2,\"Point 2\",,,\nend\n"},
    {"DefaultsThenQuoteTextCleared", "ForgetOptions=1,Defaults=1,QuoteText=0", "point 1,1",
     "1,1,Point 1,,,\n"},
    {"BareTextHoldsNoSeparatorOrBreak", "ForgetOptions=1,QuoteText=0",
     "id Primary \"a,b\\nc\"\nid ID3 \"t\\ru\"\npoint 1,1", "1,1,a b c,,t u,\n"},
    {"BareTextUnderTabsKeepsItsCommas", "ForgetOptions=1,TabsAsSeparators=1,QuoteText=0",
     "id Primary \"a,b\tc\"\npoint 1,1", "1\t1\ta,b c\t\t\t\n"},
    {"QuotedTextKeepsItsSeparator", "ForgetOptions=1", "id Primary \"a,b\"\npoint 1,1", "1,1,\"a,b\",,,\n"},
    {"NoRectangleSlotNoText", "ForgetOptions=1", "text 1,1 10 0 0 \"a\"", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, DatRecords, testing::ValuesIn(kRecords),
                         [](const testing::TestParamInfo<RecordCase>& i) {
                             // GoogleTest accepts only unique names of letters, digits and
                             // underscores here, which limits what a row may be called.
                             return std::string(i.param.name);
                         });

TEST(Dat, CountersComeBackWithPop) {
    testkit::ProcessorExport e("datexport", "dat");
    e.Probe().SetOptions("ForgetOptions=1");
    // The second point uses number 2 after the push. The pop brings the counter back to 1, so the
    // third point is named Point 2 again.
    EXPECT_EQ(e.Write("point 1,1\npush\npoint 2,2\npop\npoint 3,3"),
              "1,1,\"Point 1\",,,\n2,2,\"Point 2\",,,\n3,3,\"Point 2\",,,\n");
    // These two slots must stay null in the table the exporter fills.
    EXPECT_EQ(e.Probe().Table().Rectangle, nullptr);
    EXPECT_EQ(e.Probe().Table().Ellipse, nullptr);
}

TEST(Dat, DefaultsIgnoreTheProfile) {
    // The profile asks for tabs and bare text, yet the row must come out with commas and quotes,
    // because Defaults=1 overrules stored settings.
    testkit::ProcessorExport e("datexport", "dat", "[Options,DATEXPORT]\nTabsAsSeparators=1\nQuoteText=0\n");
    e.Probe().SetOptions("Defaults=1,ForgetOptions=1");
    EXPECT_EQ(e.Write("point 1,1"), "1,1,\"Point 1\",,,\n");
}

TEST(Dat, StoresItsKeysAndTheSeparator) {
    testkit::ProcessorExport e("datexport", "dat");
    // ForgetOptions is left out on purpose, since the settings must reach the profile. Keys that
    // were not given are expected there too.
    e.Probe().SetOptions("QuoteText=0,ObjectSeparator=--");
    e.Write("point 1,1");
    EXPECT_EQ(e.Profile(), "[Options,DATEXPORT]\nScalingSourceApp=1\nTabsAsSeparators=0\nQuoteText=0\n"
                           "SeparateObjects=0\nObjectSeparator=--\n");
}

} // namespace
