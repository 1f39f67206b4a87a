// The plain-text report renderer and the output writers.
#include "CommandLine.h"
#include "OutputFile.h"
#include "TextReport.h"

#include <meshcore/Data.h>

#include <gtest/gtest.h>
#include <testkit/FileFailures.h>
#include <testkit/Fixtures.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

using hvhost::TextReport;

namespace {

// Checks the renderer that turns tabbed report text into aligned plain text, and the writers that
// put output into files. Widths are measured in screen columns, not bytes, because labels mix
// Chinese and Latin text. The file tests rest on one path: an output is written to a temporary
// file beside its target, and Commit moves it into place. Around that path they try dropped
// outputs, sets of outputs, failing steps, targets that are not regular files and symbolic links,
// and look into the folder afterwards for anything left behind.
TEST(TextReport, ColumnsOfText) {
    struct Case {
        const char* text;
        int columns;
    };
    // A Chinese character takes two columns and a dash one: "X 重复公差 :" is 1 + 1 + 8 + 1 + 1 = 12.
    // A byte that is not valid UTF-8 counts as one column. Its literal is split because "\xFFa"
    // would be a single escape.
    const Case cases[] = {{"abc", 3},
                          {"数据", 4},
                          {"—", 1},
                          {"X 重复公差 :", 12},
                          {"", 0},
                          {"\xFF"
                           "a",
                           2}};
    for (const Case& c : cases) {
        EXPECT_EQ(hvhost::TextColumns(c.text), c.columns) << c.text;
    }
}

TEST(TextReport, TabsMoveToTheNextStop) {
    struct Case {
        const char* name;
        std::function<void(TextReport&)> tabs;
        const char* text;
        std::string rendered;
    };
    auto blanks = [](int n) { return std::string(static_cast<size_t>(n), ' '); };
    // The first number is the distance between stops and the second is how many there are. With
    // (5, 3) the stops are 5, 10 and 15: "abcde" ends on the first, so its tab goes on to 10, and
    // after "f" at column 11 the next goes to 15. Past the last stop, or with none set, stops come
    // every 8 columns, so with (2, 1) "abc" is followed by 5 blanks.
    const Case cases[] = {
        {"first stop", [](TextReport& r) { r.SetTabSpacing(23, 18, 10); }, "ab\tc", "ab" + blanks(21) + "c"},
        {"wide characters", [](TextReport& r) { r.SetTabSpacing(23, 18, 10); }, "数据\t1",
         "数据" + blanks(19) + "1"},
        {"at a stop: the next one", [](TextReport& r) { r.SetTabSpacing(5, 3); }, "abcde\tf\tg",
         "abcde" + blanks(5) + "f" + blanks(4) + "g"},
        {"beyond the last stop", [](TextReport& r) { r.SetTabSpacing(2, 1); }, "abc\td",
         "abc" + blanks(5) + "d"},
        {"a line feed starts over", [](TextReport& r) { r.SetTabSpacing(4, 2); }, "abcdef\n\tx",
         "abcdef\n" + blanks(4) + "x"},
        {"no stops", [](TextReport&) {}, "a\tb", "a" + blanks(7) + "b"},
        {"rules are one column a dash", [](TextReport& r) { r.SetTabSpacing(5, 1); }, "———\tx",
         "———" + blanks(2) + "x"},
    };
    for (const Case& c : cases) {
        TextReport report;
        c.tabs(report);
        report.Write(c.text);
        EXPECT_EQ(report.Text(), c.rendered) << c.name;
    }
}

// The data-set report pads its labels to 26 columns, so its tables line up
// in the rendered text whether a label is Chinese or not.
TEST(TextReport, DataReportTablesLineUp) {
    grd::CData data;
    data.AddDatum(0, 0, 1, 1);
    data.AddDatum(10, 0, 2, 2);
    data.AddDatum(0, 10, 4, 3);
    data.AddDatum(10, 10, 3, 4);
    TextReport report;
    data.GenerateReport(report, 10, 10, 10);
    const std::string& text = report.Text();
    int rows = 0;
    for (const char* label :
         {"最小值 :", "中间四分位数范围 :", "已修改均值(10%):", "变异 :", "Lambda:", "Skellam:"}) {
        // The line feed before the label makes sure it is found only at the start of a line.
        size_t at = text.find(std::string("\n") + label);
        ASSERT_NE(at, std::string::npos) << label;
        std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
        // This is a byte offset, which differs between Chinese and Latin labels even when the
        // values line up. The next check therefore measures the text before the value in columns.
        size_t value = line.find_first_not_of(' ', std::string(label).size());
        EXPECT_EQ(hvhost::TextColumns(line.substr(0, value)), 41) << line;
        ++rows;
    }
    EXPECT_EQ(rows, 6);
}

TEST(WriteOutput, ReplacesTheFileOnlyWhenTheWriteSucceeds) {
    testkit::TempDir dir;
    std::string error;
    std::string path = (dir / "report.txt").string();
    ASSERT_TRUE(hvhost::WriteOutput(path, "first\n", error)) << error;
    // The second write goes to a file that already exists and must replace it whole.
    ASSERT_TRUE(hvhost::WriteOutput(path, "second\n", error)) << error;
    EXPECT_EQ(testkit::ReadFile(path), "second\n");

    // A folder in the way: nothing replaced, no temporary file left behind.
    std::filesystem::create_directory(dir / "taken");
    EXPECT_FALSE(hvhost::WriteOutput((dir / "taken").string(), "x", error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));

    // With no parent folder the temporary file cannot even be made, so the message differs from
    // that of a target that cannot be replaced.
    EXPECT_FALSE(hvhost::WriteOutput((dir / "missing" / "r.txt").string(), "x", error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;

    // Counting the entries shows that neither failed write left a temporary file here.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++entries;
    EXPECT_EQ(entries, 2); // report.txt and taken
}

// Sorted, because a directory iterator gives its entries in no fixed order. Temporary files are
// listed too, which is how the tests below notice leftovers.
std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What the commands' outputs rely on: the temporary sits beside the target
// with its extension; until it is moved into place the target keeps what
// it held, and an output that is never finished leaves nothing behind.
TEST(PendingOutput, TouchesTheTargetOnlyOnCommit) {
    testkit::TempDir dir;
    const std::string path = (dir / "grid.kvaa").string();
    dir.Write("grid.kvaa", "earlier\n");
    // A mode set by hand, to be found again on the new file after the commit.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::string error;
    std::string temporary;
    {
        hvhost::PendingOutput file;
        ASSERT_TRUE(file.Create(path, error)) << error;
        // Copied, because the path is needed after the object is gone.
        temporary = file.Temporary();
        EXPECT_EQ(std::filesystem::path(temporary).parent_path(), dir.Path());
        EXPECT_EQ(std::filesystem::path(temporary).extension(), ".kvaa");
        // Goes into the temporary file; with no Commit before the scope ends, the destructor
        // removes it.
        ASSERT_TRUE(hvhost::WriteWholeFile(file, "half", error)) << error;
    } // dropped: as after a cancel
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_EQ(testkit::ReadFile(path), "earlier\n");

    {
        hvhost::PendingOutput file;
        ASSERT_TRUE(file.Create(path, error)) << error;
        ASSERT_TRUE(hvhost::WriteWholeFile(file, "later\n", error)) << error;
        ASSERT_TRUE(file.Commit(error)) << error;
    }
    EXPECT_EQ(testkit::ReadFile(path), "later\n");
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask keeps only the permission bits, without the file type.
    EXPECT_EQ(info.st_mode & 0777, 0640u); // the replaced file's mode
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"grid.kvaa"});
}

TEST(PendingOutput, SetsCommitTogetherAndSignalCleanupRemovesTemporaries) {
    testkit::TempDir dir;
    std::string error;
    {
        hvhost::PendingOutputs outputs;
        hvhost::PendingOutput* a = outputs.Add((dir / "a.grd").string(), error);
        hvhost::PendingOutput* b = outputs.Add((dir / "b").string(), error);
        ASSERT_TRUE(a && b) << error;
        // Add already creates the temporary files, though nothing has been written yet.
        EXPECT_EQ(Names(dir.Path()).size(), 2u);
        // The cleanup meant for signals works without the output objects, which are still alive
        // here. They must also cope with their files being gone when the scope ends.
        plat::RemovePendingTemporaries();
        EXPECT_TRUE(Names(dir.Path()).empty());
        // An output that cannot be created gives null and an error text, and leaves the set
        // usable.
        EXPECT_EQ(outputs.Add((dir / "no" / "c").string(), error), nullptr);
        EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    }
    // A second set under the same names: nothing of the first was committed, so the folder is
    // empty again.
    hvhost::PendingOutputs outputs;
    ASSERT_TRUE(outputs.Add((dir / "a.grd").string(), error)) << error;
    ASSERT_TRUE(outputs.Add((dir / "b").string(), error)) << error;
    ASSERT_TRUE(outputs.CommitAll(error)) << error;
    // Only the target names are left, so both temporary files were moved and not copied.
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"a.grd", "b"}));
}

} // namespace

namespace {

// Every step of every output write failing in turn: the failure is reported
// and the earlier file stays. Of a set, the outputs are all written before any
// is moved into place, so the last one keeps its earlier file on any failure.
TEST(PendingOutput, EveryFailedStepKeepsTheEarlierFiles) {
    testkit::TempDir dir;
    const std::string report = dir.Write("report.txt", "earlier report\n").string();
    const std::string grid = dir.Write("grid.kvaa", "earlier grid\n").string();
    testkit::ForEachFileFailure(
        [&] {
            std::string error;
            const bool ok = hvhost::WriteOutput(report, "a new report\n", error);
            // The result and the error text must agree: a failure without a message, or a message
            // after success, is wrong too.
            EXPECT_EQ(ok, error.empty()) << error;
            return ok;
        },
        {report});
    // Only the grid is listed as having to keep its content. When moving the grid into place
    // fails, the report before it has already been replaced, so the last function puts the earlier
    // report back.
    testkit::ForEachFileFailure(
        [&] {
            std::string error;
            hvhost::PendingOutputs outputs;
            hvhost::PendingOutput* a = outputs.Add(report, error);
            // The chain stops at the first failure, so the error text belongs to the step that
            // failed.
            hvhost::PendingOutput* b = a ? outputs.Add(grid, error) : nullptr;
            const bool ok = b && hvhost::WriteWholeFile(*a, "new report\n", error) &&
                            hvhost::WriteWholeFile(*b, "new grid\n", error) && outputs.CommitAll(error);
            EXPECT_EQ(ok, error.empty()) << error;
            return ok;
        },
        {grid}, [&] { std::ofstream(report, std::ios::trunc) << "earlier report\n"; });
}

TEST(PendingOutput, RefusesWhatIsNotARegularFile) {
    testkit::TempDir dir;
    const std::string fifo = (dir / "fifo").string();
    // Opening a FIFO for writing normally waits for a reader, so a writer that did not look at the
    // file type first could hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    const struct {
        std::string path;
        const char* says;
    } cases[] = {{fifo, "a FIFO"}, {(dir / "folder").string(), "a directory"}, {"/dev/null", "a device"}};
    for (const auto& c : cases) {
        std::string error;
        hvhost::PendingOutput file;
        EXPECT_FALSE(file.Create(c.path, error)) << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // Cleared so that the next search cannot find the text of the first failure.
        error.clear();
        EXPECT_FALSE(hvhost::WriteOutput(c.path, "x", error)) << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // The refusal must come without leaving a temporary file beside the target.
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"fifo", "folder"}));
}

TEST(PendingOutput, ReplacesTheTargetOfASymbolicLink) {
    testkit::TempDir dir;
    const std::string target = dir.Write("target.kvaa", "earlier\n").string();
    const std::filesystem::path link = dir / "link.kvaa";
    // The link holds a relative name, which counts from the link's own folder and not from the
    // current one.
    std::filesystem::create_symlink("target.kvaa", link);
    std::string error;
    hvhost::PendingOutput file;
    ASSERT_TRUE(file.Create(link.string(), error)) << error;
    ASSERT_TRUE(hvhost::WriteWholeFile(file, "later\n", error)) << error;
    ASSERT_TRUE(file.Commit(error)) << error;
    // Moving the new file onto the link's own name would replace the link with a regular file and
    // leave the target with its earlier text. The commit therefore has to go to the file the link
    // points at.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(testkit::ReadFile(target), "later\n");
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"link.kvaa", "target.kvaa"}));
}

} // namespace
