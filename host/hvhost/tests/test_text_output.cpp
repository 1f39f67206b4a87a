// The plain-text report renderer and the output writer.
#include "CommandLine.h"
#include "TextReport.h"

#include <meshcore/Data.h>

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>

#include <filesystem>
#include <functional>

using hvhost::TextReport;

namespace {

TEST(TextReport, ColumnsOfText) {
    struct Case {
        const char* text;
        int columns;
    };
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
        size_t at = text.find(std::string("\n") + label);
        ASSERT_NE(at, std::string::npos) << label;
        std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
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
    ASSERT_TRUE(hvhost::WriteOutput(path, "second\n", error)) << error;
    EXPECT_EQ(testkit::ReadFile(path), "second\n");

    // A folder in the way: nothing replaced, no temporary file left behind.
    std::filesystem::create_directory(dir / "taken");
    EXPECT_FALSE(hvhost::WriteOutput((dir / "taken").string(), "x", error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));

    EXPECT_FALSE(hvhost::WriteOutput((dir / "missing" / "r.txt").string(), "x", error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;

    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++entries;
    EXPECT_EQ(entries, 2); // report.txt and taken
}

} // namespace
