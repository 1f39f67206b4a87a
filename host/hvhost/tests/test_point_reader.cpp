// Reading XYZ points from delimited text.
#include "PointReader.h"

#include <gtest/gtest.h>

using hvhost::ParseNumber;
using hvhost::ReadPoints;
using hvhost::SplitFields;

namespace {

using Fields = std::vector<std::string>;

TEST(PointReader, SplitFieldsByCommaTabOrBlanks) {
    struct Case {
        const char* line;
        Fields fields;
    };
    const Case cases[] = {
        {"1,2,3", {"1", "2", "3"}},
        {"1, 2 ,  3", {"1", "2", "3"}},
        {"1,,3", {"1", "", "3"}},
        {"1\t2\t3\r", {"1", "2", "3"}},
        {"1\t\t3", {"1", "", "3"}},
        {"  1   2 3  ", {"1", "2", "3"}},
        {"\"a b\",\"2\",3", {"a b", "2", "3"}},
        {"x y z\r", {"x", "y", "z"}},
        {"", {}},
        {"7", {"7"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitFields(c.line), c.fields) << c.line;
    }
}

TEST(PointReader, NumbersAreWholeFiniteFields) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"1.5", true, 1.5}, {"+2", true, 2}, {"-3e2", true, -300}, {".25", true, 0.25},
        {"1,5", false, 0},  {"", false, 0},  {"nan", false, 0},    {"inf", false, 0},
        {"1.5x", false, 0}, {"+", false, 0}, {"1e999", false, 0},
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(ParseNumber(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(PointReader, HeaderBlankLinesAndIds) {
    auto result = ReadPoints("X,Y,Z\r\n1,2,3\r\n\r\n4,5,6\r\n  \n7,8,9", hvhost::kDefaultColumns);
    ASSERT_EQ(result.error, "");
    EXPECT_TRUE(result.hasHeader);
    ASSERT_EQ(result.points.size(), 3u);
    // Ids count data lines: the header and blank lines are not numbered.
    EXPECT_EQ(result.points[0].id, 1);
    EXPECT_EQ(result.points[1].id, 2);
    EXPECT_EQ(result.points[2].id, 3);
    EXPECT_EQ(result.points[2].x, 7);
    EXPECT_EQ(result.points[2].z, 9);

    auto bare = ReadPoints("1 2 3\n4 5 6\n", hvhost::kDefaultColumns);
    EXPECT_FALSE(bare.hasHeader);
    EXPECT_EQ(bare.points.size(), 2u);

    EXPECT_TRUE(ReadPoints("", hvhost::kDefaultColumns).points.empty());
    EXPECT_EQ(ReadPoints("", hvhost::kDefaultColumns).error, "");
}

TEST(PointReader, ChosenColumns) {
    auto result = ReadPoints("id name z x y\n10 a 5.5 100 200\n11 b 6.5 101 201\n", {4, 5, 3});
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.points.size(), 2u);
    EXPECT_EQ(result.points[1].x, 101);
    EXPECT_EQ(result.points[1].y, 201);
    EXPECT_EQ(result.points[1].z, 6.5);
}

TEST(PointReader, BadLinesNameTheirLineAndColumn) {
    struct Case {
        const char* text;
        hvhost::XyzColumns columns;
        const char* error;
    };
    const Case cases[] = {
        {"x,y,z\n1,2,3\n\n4,5,n/a\n", {1, 2, 3}, "line 4: Z (column 3) is not a number: 'n/a'"},
        {"1,2,3\n4,5\n", {1, 2, 3}, "line 2: Z (column 3) is missing"},
        {"1,2,3\n4,,6\n", {1, 2, 3}, "line 2: Y (column 2) is not a number: ''"},
        // A second header-like line is bad data, not a header.
        {"x,y,z\nx,y,z\n", {1, 2, 3}, "line 2: X (column 1) is not a number: 'x'"},
        {"1 2 3\n", {1, 2, 9}, "line 1: Z (column 9) is missing"},
    };
    for (const Case& c : cases) {
        auto result = ReadPoints(c.text, c.columns);
        EXPECT_EQ(result.error, c.error) << c.text;
    }
}

} // namespace
