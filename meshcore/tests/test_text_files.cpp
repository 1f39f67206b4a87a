// The library's text files and reports whatever locale the host has set:
// faults, breaklines, blanking files, the cross-validation results and the
// data-set and cross-validation reports read and write the same values and
// bytes under a decimal-comma locale as under C. Their writers leave an
// earlier file as it was when any step of the write fails, refuse what is not
// a regular file, and replace a symbolic link's target.
#include <meshcore/BreakLine.h>
#include <meshcore/CrossValidation.h>
#include <meshcore/Data.h>
#include <meshcore/Fault.h>
#include <meshcore/Grid.h>
#include <meshcore/GridOps.h>

#include <gtest/gtest.h>
#include <testkit/Checks.h>
#include <testkit/FileFailures.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>
#include <testkit/Locale.h>
#include <testkit/ReportRecorder.h>

#include <platform/base/Files.h>
#include <platform/base/Numbers.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace grd;
using testkit::GrdRecorder;
using testkit::TempDir;
using testkit::ThrownBy;

namespace {

// ---- The families, each as one run that answers what it read and wrote ----

std::string Values(const std::vector<double>& values) {
    std::string text;
    // Each number is followed by a space, the last one too, which the expected strings in the
    // layout test include.
    for (double v : values)
        text += plat::FormatDouble(v) + " ";
    return text;
}

// Reads a file that mixes spaces, commas and exponents, saves it again and answers the values read
// plus the bytes written. A comma between coordinates has to stay a separator even where the
// locale makes it the decimal sign.
std::string FaultsRun(const TempDir& dir) {
    const std::string in =
        dir.Write("in.bln", "2\n1.5 2.5\n-3.25,4e-3\n3 0\n0.125 1e5\n2,2\n7.75 -0.5\n").string();
    const std::string out = (dir / "out.bln").string();
    CFaults faults;
    // Saving is tried only after a successful load, and either failure gives the word the locale
    // test checks for.
    if (!faults.LoadFromFile(in.c_str()) || !faults.SaveToFile(out.c_str()))
        return "failed";
    std::vector<double> read;
    for (const auto& line : faults.lines)
        for (const xy& v : line)
            read.insert(read.end(), {v.x, v.y});
    return Values(read) + "\n" + testkit::ReadFile(out);
}

// The same round trip with a third coordinate on each vertex.
std::string BreakLinesRun(const TempDir& dir) {
    const std::string in = dir.Write("in.bln", "2\n1.5 2.5 -0.75\n3.25,4e-3,1e10\n").string();
    const std::string out = (dir / "out.bln").string();
    CBreakLines lines;
    if (!lines.LoadFromFile(in.c_str()) || !lines.SaveToFile(out.c_str()))
        return "failed";
    std::vector<double> read;
    for (const CBreakLine& line : lines.Lines())
        for (const CDatum& v : line.Vertices())
            read.insert(read.end(), {v.x, v.y, v.z});
    return Values(read) + "\n" + testkit::ReadFile(out);
}

// A square of half-unit corners blanks the nodes inside it.
std::string BlankingRun(const TempDir& dir) {
    const std::string in = dir.Write("square.bln", "4,1\n0.5,0.5\n2.5 0.5\n2.5 2.5\n0.5,2.5\n").string();
    // Four nodes from 0 to 3 put the nodes at whole coordinates, and the square from 0.5 to 2.5
    // encloses those with row and column 1 or 2. Corners cut to whole numbers by a wrong decimal
    // sign would enclose other nodes.
    CGrid grid(4, 4);
    grid.SetXMin(0), grid.SetXMax(3), grid.SetYMin(0), grid.SetYMax(3);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            grid.SetNode(r, c, r * 4 + c + 0.5);
    grid.UpdateZLimits();
    if (!BlankGrid(grid, in.c_str()))
        return "failed";
    std::string nodes;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            nodes += grid.IsBlanked(r, c) ? "b " : plat::FormatDouble(grid.GetNode(r, c)) + " ";
    // A blanked node is written as b and the others by value, so the text shows which nodes were
    // hit as well as what the rest hold.
    return nodes;
}

// Builds finished cross-validation results without running a gridding method. Each row holds x, y,
// the measured z and a made-up estimate.
CResults Validated() {
    CData data;
    const double rows[][4] = {{0.5, 0, 10.25, 11.5}, {10, 0.75, 12, 10.125}, {0, 10.5, 12.5, 12.5}};
    for (int k = 0; k < 3; ++k)
        data.AddDatum(rows[k][0], rows[k][1], rows[k][2], k + 1);
    CCrossValidationRules rules;
    rules.maxCount = 3;
    CResults results;
    EXPECT_TRUE(results.LoadRandomSubset(data, rules));
    for (CResult& r : results.Results()) {
        // The subset is drawn at random, so a result is matched to its row by id and not by
        // position; ids start at 1.
        const double* row = rows[r.ID() - 1];
        r.E(row[3]);
        // The residual is the estimate minus the measured value: 11.5 - 10.25 = 1.25 for the first
        // row and 10.125 - 12 = -1.875 for the second.
        r.R(row[3] - row[2]);
        r.N(3);
    }
    return results;
}

// Joins the results file and the report into one text, so a single comparison covers both.
std::string CrossValidationRun(const TempDir& dir) {
    CResults results = Validated();
    const std::string out = (dir / "results.csv").string();
    if (!results.WriteToFile(out.c_str()))
        return "failed";
    testkit::ReportRecorder report;
    results.GenerateReport(report);
    return testkit::ReadFile(out) + report.Text();
}

// Writes no file, so the directory goes unused; the parameter is there to fit the signature the
// families share.
std::string DataReportRun(const TempDir&) {
    CData data;
    const double rows[][3] = {{0.5, 0.25, 1.5}, {10.75, 0.5, 2.25}, {0.125, 9.5, 3.5}, {7.5, 8.25, 4.75}};
    for (int k = 0; k < 4; ++k)
        data.AddDatum(rows[k][0], rows[k][1], rows[k][2], k + 1);
    testkit::ReportRecorder report;
    data.GenerateReport(report, 10, 10, 10);
    return report.Text();
}

// One kind of text file or report. The name also becomes part of the test name, so it must be
// unique and made of letters, digits and underscores.
struct Family {
    const char* name;
    std::function<std::string(const TempDir&)> run;
};

// GoogleTest finds this overload through the type's namespace and prints the name; otherwise it
// would dump the bytes of the struct.
void PrintTo(const Family& family, std::ostream* out) {
    *out << family.name;
}

const Family kFamilies[] = {
    {"faults", FaultsRun},          {"breaklines", BreakLinesRun},
    {"blanking", BlankingRun},      {"cross_validation", CrossValidationRun},
    {"data_report", DataReportRun},
};

class TextFileLocale : public testing::TestWithParam<Family> {};

// Runs a family once under the starting locale and once under a decimal-comma locale and requires
// the same text. One recorder spans both runs, so an error message from either fails the test.
TEST_P(TextFileLocale, SameValuesAndBytesUnderADecimalComma) {
    GrdRecorder recorder;
    std::string inC;
    {
        // Each run has a directory of its own, so the second cannot pick up a file left by the
        // first.
        TempDir dir;
        inC = GetParam().run(dir);
    }
    ASSERT_NE(inC, "failed");
    // Without a decimal point in the output the two runs would agree whatever the locale did, and
    // the comparison would prove nothing.
    EXPECT_NE(inC.find('.'), std::string::npos) << inC;
    std::string inComma;
    {
        // The inner block limits the locale object to this one run, so the comparisons below are
        // made after it is gone.
        testkit::DecimalCommaLocale locale;
        ASSERT_TRUE(locale.Ok()) << locale.Error();
        TempDir dir;
        inComma = GetParam().run(dir);
    }
    EXPECT_EQ(inComma, inC);
    EXPECT_TRUE(recorder.Of(kGrdError).empty());
}

INSTANTIATE_TEST_SUITE_P(Families, TextFileLocale, testing::ValuesIn(kFamilies),
                         [](const testing::TestParamInfo<Family>& info) {
                             return std::string(info.param.name);
                         });

// The locale test only shows that two runs agree; this one pins the exact bytes. Saved files use
// commas between coordinates, drop the second header number and write 1e5 as 100000, while the
// values read back are printed as 1e+05.
TEST(TextFileLocale, FaultAndBreaklineFilesKeepTheirLayout) {
    TempDir dir;
    EXPECT_EQ(FaultsRun(dir), "1.5 2.5 -3.25 0.004 0.125 1e+05 2 2 7.75 -0.5 \n"
                              "2\n1.5,2.5\n-3.25,0.004\n3\n0.125,100000\n2,2\n7.75,-0.5\n");
    // Uses the same directory again; this run writes its own in.bln over the one before.
    EXPECT_EQ(BreakLinesRun(dir), "1.5 2.5 -0.75 3.25 0.004 1e+10 \n"
                                  "2\n1.5,2.5,-0.75\n3.25,0.004,10000000000\n");
}

// ---- Failed and refused writes ----------------------------------------------

// The writers below reach the disk through the library's file classes; the
// failures can be injected only where those write through replacing files.
bool FileClassesReplace() {
    // Finds out by trial: it counts the file steps the hook sees during one save, and a count of
    // zero means the save went another way.
    struct Probe {
        static int Hook(plat::FileStep, void* context) {
            ++*static_cast<int*>(context);
            return 0;
        }
    };
    TempDir dir;
    CFaults faults;
    faults.lines = {{{0, 0}, {1, 1}}};
    int steps = 0;
    plat::SetFileFailureHook(&Probe::Hook, &steps);
    faults.SaveToFile((dir / "probe.bln").string().c_str());
    // The hook must be removed before returning, since it holds a pointer to the local counter.
    plat::SetFileFailureHook(nullptr, nullptr);
    return steps > 0;
}

// This is a macro because GTEST_SKIP returns from the function it stands in. Inside a helper
// function it would leave the helper and the test would go on.
#define SKIP_UNLESS_FILE_CLASSES_REPLACE()                                                                   \
    do {                                                                                                     \
        if (!FileClassesReplace())                                                                           \
            GTEST_SKIP() << "the library's file classes do not write through replacing files yet";           \
    } while (0)

struct Writer {
    const char* name;
    // Writes to path; true on success. Failures are reported, or thrown as
    // the reported id.
    std::function<bool(const std::string&)> write;
};

void PrintTo(const Writer& writer, std::ostream* out) {
    *out << writer.name;
}

// Folds both ways of failing into false: a save that answers false, and one that throws, in which
// case ok is never set.
bool Saved(const std::function<bool()>& save) {
    bool ok = false;
    return ThrownBy([&] { ok = save(); }) == 0 && ok;
}

const Writer kWriters[] = {
    {"faults",
     [](const std::string& path) {
         CFaults faults;
         faults.lines = {{{0.5, 1}, {2, 3}}, {{4, 5}, {6, 7.25}, {8, 9}}};
         return Saved([&] { return faults.SaveToFile(path.c_str()); });
     }},
    {"breaklines",
     [](const std::string& path) {
         CBreakLines lines;
         CBreakLine line;
         line.AddDatum(CDatum(0.5, 1, 2, 0, 0));
         line.AddDatum(CDatum(3, 4, 5.5, 0, 0));
         lines.Add(line);
         return Saved([&] { return lines.SaveToFile(path.c_str()); });
     }},
    {"cross_validation",
     [](const std::string& path) {
         // The results are built outside Saved, so an exception while building them is not taken
         // for a failed write.
         CResults results = Validated();
         return Saved([&] { return results.WriteToFile(path.c_str()); });
     }},
};

class TextFileWriter : public testing::TestWithParam<Writer> {};

// Repeats the write with file steps made to fail, over a file that already has content. The lambda
// tells the helper whether the write succeeded, and the path names the file to watch.
TEST_P(TextFileWriter, EveryFailedStepKeepsTheEarlierFileAndIsReported) {
    SKIP_UNLESS_FILE_CLASSES_REPLACE();
    TempDir dir;
    const std::string path = dir.Write("out.txt", "an earlier file\n").string();
    GrdRecorder recorder;
    size_t reported = 0;
    testkit::ForEachFileFailure(
        [&] {
            // The recorder keeps messages from earlier rounds, so a write counts as reported only
            // if the number of errors grew during it.
            const size_t before = recorder.Of(kGrdError).size();
            const bool ok = GetParam().write(path);
            if (!ok)
                reported += recorder.Of(kGrdError).size() > before ? 1 : 0;
            return ok;
        },
        {path});
    const std::vector<testkit::GrdMessageRecord> errors = recorder.Of(kGrdError);
    EXPECT_FALSE(errors.empty());
    // Each error text must contain the path, so that the user can tell which file was not written.
    for (const testkit::GrdMessageRecord& e : errors)
        EXPECT_NE(e.text.find(path), std::string::npos) << e.text;
    EXPECT_GT(reported, 0u);
}

// Covers a pipe, a directory and a device. Opening a pipe for writing without a reader normally
// blocks, so a writer that did not check the kind of file first could hang here.
TEST_P(TextFileWriter, RefusesWhatIsNotARegularFile) {
    SKIP_UNLESS_FILE_CLASSES_REPLACE();
    TempDir dir;
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    for (const std::string& path : {fifo, (dir / "folder").string(), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        // A new recorder for each path makes each refusal produce its own error instead of passing
        // on an earlier one.
        GrdRecorder recorder;
        EXPECT_FALSE(GetParam().write(path));
        EXPECT_FALSE(recorder.Of(kGrdError).empty());
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

// Writing through the link must change the file it points to. Renaming a new file over the link
// itself would leave the target with its old content and turn the link into a plain file.
TEST_P(TextFileWriter, ReplacesTheTargetOfASymbolicLink) {
    SKIP_UNLESS_FILE_CLASSES_REPLACE();
    TempDir dir;
    const std::string target = dir.Write("target.txt", "an earlier file\n").string();
    const std::filesystem::path link = dir / "link.txt";
    std::filesystem::create_symlink(target, link);
    GrdRecorder recorder;
    ASSERT_TRUE(GetParam().write(link.string()));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // The writers produce different contents, so the test asks only that the old text is gone and
    // that link and target read the same.
    EXPECT_NE(testkit::ReadFile(target), "an earlier file\n");
    EXPECT_EQ(testkit::ReadFile(link), testkit::ReadFile(target));
}

INSTANTIATE_TEST_SUITE_P(Writers, TextFileWriter, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<Writer>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
