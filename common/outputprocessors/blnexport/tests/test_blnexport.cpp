// The blanking-file exporter: headers, z values, closed areas and how the
// contours of one area are joined or broken apart.
#include <string>

#include <gtest/gtest.h>

#include <testkit/HvoProbeFixture.h>

namespace {

// Runs short scripts through the exporter and compares the complete output text, so a changed
// separator, count or closing point fails a case. The table drives one parameterised test, while
// two separate tests check the module's identity and the options it stores.
struct RecordCase {
    const char* name;
    const char* options;
    const char* script;
    const char* file;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class BlnRecords : public testing::TestWithParam<RecordCase> {};

TEST_P(BlnRecords, AreWrittenAsGiven) {
    testkit::ProcessorExport e("blnexport", "bln");
    // The options must be in place before Write runs the script.
    e.Probe().SetOptions(GetParam().options);
    EXPECT_EQ(e.Write(GetParam().script), GetParam().file);
}

// A polypolygon line gives the point counts first, then the points of all contours in one run. In
// JoinedContoursRunBack the contours of 4 and 5 points close to 5 and 6, and one point leads back
// to the first start: 12 in all.
const RecordCase kRecords[] = {
    {"NamedArea", "ForgetOptions=1", "id Primary \"Zone A\"\npolygon 0,0 10,0 10,10 0,10 0,0",
     "5,0 \"Zone A\"\n0,0\n10,0\n10,10\n0,10\n0,0\n"},
    {"FlagFromTheLongValue", "ForgetOptions=1", "long 1\npolygon 0,0 10,0 10,10 0,10",
     "5,1\n0,0\n10,0\n10,10\n0,10\n0,0\n"},
    {"ZOnEveryLine", "ForgetOptions=1", "z 12.5\npolyline 0,0 1,1 2,0",
     "3,0\n0,0,12.5\n1,1,12.5\n2,0,12.5\n"},
    {"PointCountsOne", "ForgetOptions=1", "point 3,4", "1,0\n3,4\n"},
    {"RectangleFivePoints", "ForgetOptions=1", "rectangle 0 10 20 0", "5,0\n0,0\n0,10\n20,10\n20,0\n0,0\n"},
    {"JoinedContoursRunBack", "ForgetOptions=1,BreakApartCompoundAreas=0",
     "polypolygon 4,5 0,0 10,0 10,10 0,10 2,2 4,2 4,4 2,4 3,3",
     "12,0\n0,0\n10,0\n10,10\n0,10\n0,0\n2,2\n4,2\n4,4\n2,4\n3,3\n2,2\n0,0\n"},
    {"ThreeContoursBackThroughEachStart", "ForgetOptions=1,BreakApartCompoundAreas=0",
     "polypolygon 3,3,3 0,0 9,0 9,9 1,1 2,1 2,2 5,5 6,5 6,6",
     "14,0\n0,0\n9,0\n9,9\n0,0\n1,1\n2,1\n2,2\n1,1\n5,5\n6,5\n6,6\n5,5\n1,1\n0,0\n"},
    {"BrokenApartByDefault", "ForgetOptions=1", "id Primary \"Z\"\npolypolygon 3,3 0,0 9,0 9,9 1,1 2,1 2,2",
     "4,0 \"Z\"\n0,0\n9,0\n9,9\n0,0\n4,0 \"Z\"\n1,1\n2,1\n2,2\n1,1\n"},
    {"NoEllipseSlotNoText", "ForgetOptions=1", "text 1,1 10 0 0 \"a\"", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, BlnRecords, testing::ValuesIn(kRecords),
                         [](const testing::TestParamInfo<RecordCase>& i) {
                             // The name becomes part of the test's name, so it must be unique and
                             // hold only letters, digits and underscores.
                             return std::string(i.param.name);
                         });

TEST(Bln, IdentifiesItself) {
    testkit::ProcessorExport e("blnexport", "bln");
    EXPECT_EQ(e.Probe().Info().moduleId, 140);
    EXPECT_EQ(e.Probe().Info().capabilities, 576);
    // Neither FillSlots nor the common slots it starts from may set Ellipse.
    EXPECT_EQ(e.Probe().Table().Ellipse, nullptr);
    // The expected 3809 is the metaMask of g_lineExport.
    EXPECT_EQ(e.Script("caps 10005"), "create -> odc\ncaps 10005 -> 3809\n");
}

TEST(Bln, StoresItsOwnKeys) {
    testkit::ProcessorExport e("blnexport", "bln");
    e.Probe().SetOptions("BreakApartCompoundAreas=0");
    e.Write("point 1,1");
    // The changed key is stored together with ScalingSourceApp at its default of 1, while
    // SaveScalingInfo must not appear.
    EXPECT_EQ(e.Profile(), "[Options,BLNEXPORT]\nScalingSourceApp=1\nBreakApartCompoundAreas=0\n");
}

} // namespace
