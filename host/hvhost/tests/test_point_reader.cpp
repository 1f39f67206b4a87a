// Reading XYZ points from delimited text, and the options that say how.
#include "CommandLine.h"
#include "PointReader.h"

#include "OutputFile.h"

#include <gtest/gtest.h>

#include <platform/base/Files.h>

#include <cstdio>
#include <unistd.h>

using hvhost::ParseNumber;
using hvhost::PointFormat;
using hvhost::ReadPoints;
using hvhost::Separator;
using hvhost::SplitFields;

namespace {

using Fields = std::vector<std::string>;

// Checks how delimited text becomes XYZ points, from splitting a line to finding the separator,
// the header and the columns. Most tests run a table of cases through ReadPoints, whose result
// carries the points together with what was detected and what was skipped. The file tests write a
// temporary file and hold ReadPointFile to the result for the same text, or to a refusal. The last
// tests cover the command-line options that fill a PointFormat, and the check that an output does
// not overwrite an input.
PointFormat Named(const char* x, const char* y, const char* z) {
    PointFormat format;
    const char* names[] = {x, y, z};
    // Number 0 together with a name means the column is looked up in the header. An axis given as
    // null keeps PointFormat's default column.
    for (size_t k = 0; k < 3; ++k)
        if (names[k] != nullptr)
            format.columns[k] = {0, names[k]};
    return format;
}

// Fields come back without the blanks round them, without their enclosing quotes and without the
// carriage return of a CRLF line end.
TEST(PointReader, SplitFields) {
    struct Case {
        const char* line;
        Separator separator;
        Fields fields;
    };
    // Every comma, semicolon or tab ends a field, so "1,,3," has four fields and an empty line has
    // one empty field. Blanks work differently: a run of blanks and tabs is one separator, those
    // at the ends count for nothing, and an empty line has no fields. A quote is special only at
    // the start of a field, so x"y" keeps its quotes, and one that is never closed runs to the end
    // of the line.
    const Case cases[] = {
        {"1,2,3", Separator::kComma, {"1", "2", "3"}},
        {"1, 2 ,\t3", Separator::kComma, {"1", "2", "3"}},
        {"1,,3,", Separator::kComma, {"1", "", "3", ""}},
        {"1;2,5;3", Separator::kSemicolon, {"1", "2,5", "3"}},
        {"1\t2\t3\r", Separator::kTab, {"1", "2", "3"}},
        {"1\t\t 3", Separator::kTab, {"1", "", "3"}},
        {"  1 \t  2 3  ", Separator::kBlank, {"1", "2", "3"}},
        {"", Separator::kBlank, {}},
        {"", Separator::kComma, {""}},
        // Quotes hold separators and blanks; "" inside them is one quote.
        {"\"a,b\",\"2\",3", Separator::kComma, {"a,b", "2", "3"}},
        {"\"say \"\"hi\"\"\";4", Separator::kSemicolon, {"say \"hi\"", "4"}},
        {"\"a b\" 2", Separator::kBlank, {"a b", "2"}},
        {"\"open,1", Separator::kComma, {"open,1"}},
        {"x\"y\",2", Separator::kComma, {"x\"y\"", "2"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitFields(c.line, c.separator), c.fields) << c.line;
    }
}

// ParseNumber wants the whole field to be one finite number. It does not trim: " 1" is refused,
// since SplitFields has already removed such blanks.
TEST(PointReader, NumbersAreWholeFiniteFields) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // A leading plus is fine, but a sign alone is not a number. 1e999 does not fit a double and is
    // refused rather than read as infinity.
    const Case cases[] = {
        {"1.5", true, 1.5}, {"+2", true, 2}, {"-3e2", true, -300}, {".25", true, 0.25},
        {"1,5", false, 0},  {"", false, 0},  {"nan", false, 0},    {"inf", false, 0},
        {"1.5x", false, 0}, {"+", false, 0}, {"1e999", false, 0},  {" 1", false, 0},
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(ParseNumber(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(PointReader, SeparatorFoundFromTheFirstLines) {
    struct Case {
        const char* name;
        const char* text;
        Separator separator;
        double y; // of the first point
    };
    // Separators inside quotes do not count, and most lines decide, not the first one alone. Tabs
    // and blanks are the hard pair: "1.5   2", tab, "3" must split at blanks, as a tab split would
    // leave "1.5   2" for x, which is no number. "1 2 3 new well" with tabs between the fields
    // must split at tabs, so that the blank in the note stays text.
    const Case cases[] = {
        {"commas", "x,y,z\n1,2,3\n", Separator::kComma, 2},
        {"semicolons beside commas in text", "x;y;z;note\n1;2;3;a,b\n", Separator::kSemicolon, 2},
        {"a tie goes to semicolons", "1;2;3;a,b\n", Separator::kSemicolon, 2},
        {"tabs beside commas in text", "name, first\tx\ty\tz\n1\t2\t3\t4\n", Separator::kTab, 2},
        {"blanks", "  x   y   z\n 1.5 2.5 3.5\n", Separator::kBlank, 2.5},
        {"commas in quotes only", "1 2 \"a,b\"\n3 4 \"c,d\" 5\n", Separator::kBlank, 2},
        {"most lines win over a blank header", "x y z\n1,2,3\n4,5,6\n", Separator::kComma, 2},
        {"blanks between numbers beside a tab", "x  y\tz\n1.5   2\t3\n4 5\t6\n", Separator::kBlank, 2},
        {"text with blanks between tabs", "1\t2\t3\tnew well\n", Separator::kTab, 2},
    };
    for (const Case& c : cases) {
        PointFormat format;
        // Z is read from column 1, so a row whose third field is text, such as 1 2 "a,b", still
        // gives a point. Y stays in column 2, where a wrong separator would show.
        format.columns[2] = {1, {}};
        auto result = ReadPoints(c.text, format);
        EXPECT_EQ(result.separator, c.separator) << c.name;
        // Stops here when there is no point, because the next line reads the first one.
        ASSERT_FALSE(result.points.empty()) << c.name;
        EXPECT_EQ(result.points[0].y, c.y) << c.name;
    }
    // A chosen separator holds even where another would be found.
    PointFormat semicolons;
    semicolons.separator = Separator::kSemicolon;
    // With semicolons fixed, the second line has "4,5" for x. That is not a number, so the line is
    // skipped and the comma is not tried.
    auto chosen = ReadPoints("1;2;3\n4,5;6;7\n", semicolons);
    EXPECT_EQ(chosen.points.size(), 1u);
    EXPECT_EQ(chosen.skipped, 1);
}

TEST(PointReader, HeaderBlankLinesAndIds) {
    // Mixes CRLF ends, an empty line, a line of blanks and a last line without a line end. The n/a
    // line uses up id 2, so the point 7,8,9 gets id 3.
    auto result = ReadPoints("X,Y,Z\r\n1,2,3\r\n\r\n4,5,n/a\r\n  \n7,8,9", PointFormat());
    ASSERT_EQ(result.error, "");
    EXPECT_TRUE(result.hasHeader);
    ASSERT_EQ(result.points.size(), 2u);
    // Ids count data lines, the skipped one too: the header and blank lines are not numbered.
    EXPECT_EQ(result.points[0].id, 1);
    EXPECT_EQ(result.points[1].id, 3);
    EXPECT_EQ(result.points[1].x, 7);
    EXPECT_EQ(result.points[1].z, 9);

    // A first line of numbers is data, not a header.
    auto bare = ReadPoints("1 2 3\n4 5 6\n", PointFormat());
    EXPECT_FALSE(bare.hasHeader);
    EXPECT_EQ(bare.points.size(), 2u);

    // Empty text is no error: it gives no points and nothing skipped.
    auto empty = ReadPoints("", PointFormat());
    EXPECT_TRUE(empty.points.empty());
    EXPECT_EQ(empty.error, "");
    EXPECT_EQ(empty.skipped, 0);
}

TEST(PointReader, WhichFirstLineIsAHeader) {
    struct Case {
        const char* text;
        bool header;
        int skipped;
    };
    // A first line is a header when its chosen columns hold text and no number. Empty fields are
    // not text, so ",," is a bad data line and is counted as skipped.
    const Case cases[] = {
        {"x,y,z\n1,2,3\n", true, 0},
        {"\xEF\xBB\xBFx,y,z\n1,2,3\n", true, 0},
        // A damaged first data line holds a number in a chosen column: it is
        // skipped and counted, not taken for a header.
        {"1,2,n/a\n1,2,3\n", false, 1},
        {",,\n1,2,3\n", false, 1},
        // Text everywhere, even with a chosen column missing.
        {"easting northing\n1 2 3\n", true, 0},
        {"1,2\n1,2,3\n", false, 1},
    };
    for (const Case& c : cases) {
        auto result = ReadPoints(c.text, PointFormat());
        EXPECT_EQ(result.hasHeader, c.header) << c.text;
        EXPECT_EQ(result.skipped, c.skipped) << c.text;
        EXPECT_EQ(result.points.size(), 1u) << c.text;
    }
}

TEST(PointReader, ColumnsByNumberOrName) {
    // Columns count from 1, so Easting is 4, northing 5 and Depth 3, in a different order from X,
    // Y, Z. An axis mixed up with another would show in the values.
    const char* text = "id\tname\tDepth\tEasting\tnorthing\n10\ta\t5.5\t100\t200\n11\tb\t6.5\t101\t201\n";
    struct Case {
        const char* name;
        PointFormat format;
    };
    PointFormat numbers;
    numbers.columns = {{{4, {}}, {5, {}}, {3, {}}}};
    PointFormat mixed = Named("Easting", nullptr, "depth"); // y by number, z in another case
    mixed.columns[1] = {5, {}};
    const Case cases[] = {
        {"numbers", numbers},
        {"names", Named("Easting", "northing", "Depth")},
        {"names and a number, any case", mixed},
    };
    for (const Case& c : cases) {
        auto result = ReadPoints(text, c.format);
        ASSERT_EQ(result.error, "") << c.name;
        EXPECT_TRUE(result.hasHeader) << c.name;
        // Names are resolved to column numbers, so each way of choosing ends in the same three, in
        // the order X, Y, Z.
        EXPECT_EQ(result.columns, (std::array<int, 3>{4, 5, 3})) << c.name;
        ASSERT_EQ(result.points.size(), 2u) << c.name;
        EXPECT_EQ(result.points[1].x, 101) << c.name;
        EXPECT_EQ(result.points[1].y, 201) << c.name;
        EXPECT_EQ(result.points[1].z, 6.5) << c.name;
    }
    // An exact match wins over one in another letter case.
    auto exact = ReadPoints("z,Z,y\n1,2,3\n", Named("y", "y", "Z"));
    EXPECT_EQ(exact.columns[2], 2);
}

TEST(PointReader, NameTheHeaderLacks) {
    struct Case {
        const char* text;
        PointFormat format;
        int axis;
        const char* error;
    };
    // The axis is 0, 1 or 2 for X, Y or Z. The message lists the fields of the first line even
    // when they are numbers, which shows that the file has no header. After twelve names the list
    // ends in "...": the last case has thirteen, and 'm' is left out.
    const Case cases[] = {
        {"x,y,z\n1,2,3\n", Named(nullptr, nullptr, "Depth"), 2,
         "no column named 'Depth' in the header ('x', 'y', 'z')"},
        {"1,2,3\n", Named("Easting", nullptr, nullptr), 0,
         "no column named 'Easting' in the header ('1', '2', '3')"},
        {"a;b;c;d;e;f;g;h;i;j;k;l;m\n", Named(nullptr, "n", nullptr), 1,
         "no column named 'n' in the header ('a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', "
         "...)"},
    };
    for (const Case& c : cases) {
        auto result = ReadPoints(c.text, c.format);
        EXPECT_EQ(result.unknownColumn, c.axis) << c.text;
        EXPECT_EQ(result.error, c.error) << c.text;
        // A name that is not found stops the reading, although the data line below could have been
        // read.
        EXPECT_TRUE(result.points.empty()) << c.text;
    }
}

TEST(PointReader, SkippedLinesAreCountedWithTheFirst) {
    struct Case {
        const char* text;
        std::array<int, 3> columns;
        int skipped, points, firstLine;
        const char* reason;
    };
    const Case cases[] = {
        {"x,y,z\n1,2,3\n\n4,5,n/a\n7,8,\n", {1, 2, 3}, 2, 1, 4, "Z (column 3) is not a number: 'n/a'"},
        {"1,2,3\n4,5\n6,7,8\n", {1, 2, 3}, 1, 2, 2, "Z (column 3) is missing"},
        {"1,2,3\n4,,6\n", {1, 2, 3}, 1, 1, 2, "Y (column 2) is not a number: ''"},
        // A second header-like line is a bad data line.
        {"x,y,z\nx,y,z\n1,2,3\n", {1, 2, 3}, 1, 1, 2, "X (column 1) is not a number: 'x'"},
        {"1 2 3\n4 5 6\n", {1, 2, 9}, 2, 0, 1, "Z (column 9) is missing"},
        {"1,2,3\n4,5,六六六六六六六六六六六六六六六\n",
         {1, 2, 3},
         1,
         1,
         2,
         "Z (column 3) is not a number: '六六六六六六六六六六六六六...'"},
    };
    for (const Case& c : cases) {
        PointFormat format;
        for (size_t k = 0; k < 3; ++k)
            format.columns[k] = {c.columns[k], {}};
        auto result = ReadPoints(c.text, format);
        // Skipped lines are not an error, not even when column 9 does not exist and no point is
        // left.
        EXPECT_EQ(result.error, "") << c.text;
        EXPECT_EQ(result.skipped, c.skipped) << c.text;
        EXPECT_EQ(result.points.size(), static_cast<size_t>(c.points)) << c.text;
        EXPECT_EQ(result.firstSkippedLine, c.firstLine) << c.text;
        EXPECT_EQ(result.firstSkipReason, c.reason) << c.text;
    }
}

TEST(PointReader, ControlCharactersInASkippedFieldAreShownEscaped) {
    using namespace std::string_literals;
    // The literal is split after \0 because "\06" would be one octal escape. The s suffix keeps
    // the full length; as a plain C string the text would end at the zero byte.
    const std::string text = "1,2,3\n4,5\0"
                             "6\x01,7\n"s;
    PointFormat format;
    for (size_t k = 0; k < 3; ++k)
        format.columns[k] = {int(k) + 1, {}};
    auto result = ReadPoints(text, format);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(result.firstSkipReason, "Y (column 2) is not a number: '5\\x006\\x01'");
}

// The file reader takes its lines block by block; what it reads must be what
// the whole text gives, whatever falls on a block's edge.
TEST(PointReader, AFileReadsAsItsWholeText) {
    // The literal is split after the byte order mark because the E of "Easting" is a hex digit and
    // would be read as part of \xBF.
    std::string lines = "\xEF\xBB\xBF"
                        "Easting;Northing;Depth\n\n";
    // Number lengths vary and every third line ends in CRLF, so a block's edge can fall in
    // different places within a line. Nine lines hold n/a (k = 7, 1007, up to 8007), so the skip
    // counts are compared as well.
    for (int k = 0; k < 9000; ++k)
        lines += std::to_string(k) + ";" + std::to_string(k % 97) + ".25;" + (k % 1000 == 7 ? "n/a" : "-3") +
                 (k % 3 == 0 ? "\r\n" : "\n");
    // Besides the long text: the same with a last line that has no line end, a single line, an
    // empty file, and line ends alone.
    const std::string texts[] = {lines, lines + "1;2;3", "1 2 3", "", "\n\n"};
    for (const std::string& text : texts) {
        plat::TempFile file;
        std::string error;
        ASSERT_TRUE(file.Create(error, "points", ".csv")) << error;
        // All the bytes have to be written in one call, or the file would not hold the text it is
        // compared with.
        ASSERT_EQ(write(file.Descriptor(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
        file.Close();
        const auto whole = ReadPoints(text, PointFormat());
        const auto read = hvhost::ReadPointFile(file.Path(), PointFormat());
        EXPECT_EQ(read.error, "");
        EXPECT_EQ(read.separator, whole.separator);
        EXPECT_EQ(read.hasHeader, whole.hasHeader);
        EXPECT_EQ(read.skipped, whole.skipped);
        EXPECT_EQ(read.firstSkippedLine, whole.firstSkippedLine);
        // Must stop on a difference, since the loop below uses one index for both lists.
        ASSERT_EQ(read.points.size(), whole.points.size()) << text.size();
        for (size_t i = 0; i < read.points.size(); ++i) {
            EXPECT_EQ(read.points[i].x, whole.points[i].x) << i;
            EXPECT_EQ(read.points[i].z, whole.points[i].z) << i;
            EXPECT_EQ(read.points[i].id, whole.points[i].id) << i;
        }
    }
}

// A stream of bytes that is no text, and a line longer than any data line,
// end the reading with a message instead of taking all memory.
TEST(PointReader, AFileOfNoTextLinesIsRefused) {
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {std::string(100000, '\0'), "not a text file (control characters in its first bytes)"},
        {"1,2,3\n" + std::string(2u << 20, '7') + "\n", "line 2 is longer than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        plat::TempFile file;
        std::string error;
        ASSERT_TRUE(file.Create(error, "points", ".csv")) << error;
        ASSERT_EQ(write(file.Descriptor(), c.text.data(), c.text.size()),
                  static_cast<ssize_t>(c.text.size()));
        file.Close();
        const auto read = hvhost::ReadPointFile(file.Path(), PointFormat());
        EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
        // The good first line of the second case is not handed out either: a refused file gives no
        // points.
        EXPECT_TRUE(read.points.empty());
    }
}

// An output is another name of an input (or of another output) when it is
// the same file: the same name, a symbolic link or a hard link to it.
TEST(SameFileConflict, FindsTheFileUnderEveryName) {
    plat::TempFile data, other;
    std::string error;
    ASSERT_TRUE(data.Create(error, "data", ".csv")) << error;
    ASSERT_TRUE(other.Create(error, "other", ".grd")) << error;
    const std::string symbolic = data.Path() + ".symlink", hard = data.Path() + ".hardlink";
    ASSERT_EQ(symlink(data.Path().c_str(), symbolic.c_str()), 0);
    ASSERT_EQ(link(data.Path().c_str(), hard.c_str()), 0);
    const std::string missing = data.Path() + ".missing";
    struct Case {
        std::vector<std::string> inputs, outputs;
        bool conflict;
    };
    // Outputs are compared with each other too, so naming one output twice is a conflict. A file
    // that does not exist yet cannot be an input. "-" and "" do not stand for files, so "-" on
    // both sides is no conflict.
    const Case cases[] = {
        {{data.Path()}, {data.Path()}, true},
        {{data.Path()}, {symbolic}, true},
        {{symbolic}, {hard}, true},
        {{data.Path()}, {other.Path()}, false},
        {{data.Path()}, {other.Path(), other.Path()}, true},
        {{data.Path(), data.Path()}, {other.Path()}, false}, // one file read twice is fine
        {{data.Path()}, {missing, "-", ""}, false},
        {{"-", ""}, {"-"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!hvhost::SameFileConflict(c.inputs, c.outputs).empty(), c.conflict)
            << c.inputs[0] << " -> " << c.outputs[0];
    // The links were made with plain system calls, so they are removed by hand.
    std::remove(symbolic.c_str());
    std::remove(hard.c_str());
}

TEST(PointOptions, TakeTheirValues) {
    struct Case {
        std::vector<std::string> args;
        std::array<int, 3> numbers;
        std::array<const char*, 3> names;
        Separator separator;
        std::array<const char*, 3> chosenBy;
    };
    // With no option the columns are 1, 2, 3 and count as chosen by --columns. A value that is not
    // a whole number is a header name, so "2.5" gives number 0 and the name "2.5". A later --y
    // replaces only its own axis of an earlier --columns, and chosenBy keeps the option to name in
    // a message.
    const Case cases[] = {
        {{"--x", "4", "--z", "Depth"},
         {4, 2, 0},
         {"", "", "Depth"},
         Separator::kAuto,
         {"--x", "--columns", "--z"}},
        {{"--columns", "3,Northing,1"},
         {3, 0, 1},
         {"", "Northing", ""},
         Separator::kAuto,
         {"--columns", "--columns", "--columns"}},
        {{"--columns", "1,2,3", "--y", "7"},
         {1, 7, 3},
         {"", "", ""},
         Separator::kAuto,
         {"--columns", "--y", "--columns"}},
        {{"--separator", "tab", "--x", "2.5"},
         {0, 2, 3},
         {"2.5", "", ""},
         Separator::kTab,
         {"--x", "--columns", "--columns"}},
        {{"--separator", "semicolon"},
         {1, 2, 3},
         {"", "", ""},
         Separator::kSemicolon,
         {"--columns", "--columns", "--columns"}},
    };
    for (const Case& c : cases) {
        hvhost::PointOptions options;
        std::string error;
        for (size_t i = 0; i < c.args.size(); ++i) {
            // TakePointOption moves i on to the value it used, and the loop then steps to the next
            // option: for "--x" "4" i goes from 0 to 1 to 2. If i stayed put, the value would be
            // offered as an option and this would fail.
            ASSERT_TRUE(hvhost::TakePointOption(c.args, i, options, error)) << c.args[i];
            EXPECT_EQ(error, "") << c.args[i];
        }
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(options.format.columns[k].number, c.numbers[k]) << c.args[0] << " axis " << k;
            EXPECT_EQ(options.format.columns[k].name, c.names[k]) << c.args[0] << " axis " << k;
            EXPECT_EQ(options.chosenBy[k], c.chosenBy[k]) << c.args[0] << " axis " << k;
        }
        EXPECT_EQ(options.format.separator, c.separator) << c.args[0];
    }
}

TEST(PointOptions, BadValuesNameTheOption) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // A number too large for a column, such as 99999999999, is an error and is not taken as a
    // header name. An empty name is refused on its own and inside --columns.
    const Case cases[] = {
        {{"--x", "0"}, "--x takes a column number from 1 on or a header name, not '0'"},
        {{"--z", ""}, "--z takes a column number from 1 on or a header name, not ''"},
        {{"--y"}, "--y needs a value"},
        {{"--columns", "1,2"},
         "--columns takes three columns as X,Y,Z (numbers from 1 on or header names), not '1,2'"},
        {{"--columns", "1,,3"}, "--columns takes a column number from 1 on or a header name, not ''"},
        {{"--columns", "1,2,99999999999"},
         "--columns takes a column number from 1 on or a header name, not '99999999999'"},
        {{"--separator", "pipe"}, "--separator takes auto, comma, semicolon, tab or blank, not 'pipe'"},
    };
    for (const Case& c : cases) {
        hvhost::PointOptions options;
        std::string error;
        size_t i = 0;
        // True even for a bad value: it says the option was recognised, and the error text says
        // what is wrong with it.
        EXPECT_TRUE(hvhost::TakePointOption(c.args, i, options, error)) << c.args[0];
        EXPECT_EQ(error, c.error) << c.args[0];
    }
    // Other options are left for the command.
    hvhost::PointOptions options;
    std::string error;
    size_t i = 0;
    // "--x-order" only begins like --x. It must be refused with i unmoved, so that the command can
    // read it itself.
    EXPECT_FALSE(hvhost::TakePointOption({"--x-order", "2"}, i, options, error));
    EXPECT_EQ(i, 0u);
}

} // namespace
