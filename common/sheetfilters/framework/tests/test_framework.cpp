// The framework services every importer calls: the input stream over
// memory and files, the text tests, the option lookup and run messages.
#include <sheetfilters/WsiFramework.h>

#include <testkit/ToolbaseHost.h>

#include <platform/base/ModuleEntry.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Plays a minimal import filter so the framework can be run without a real one: it supplies the
// hooks and strings that the framework expects from each filter. The Framework fixture attaches
// the module in its constructor and detaches it in its destructor, so each test starts from a
// fresh attach. Most tests build a run context, through Memory() or by hand for a file path, and
// then check return values, stream positions and the calls recorded by the caller's error
// function. The serial date test needs no module state and so runs without the fixture.
extern "C" bool HvModuleAttach(plat::ModuleHandle module);
extern "C" void HvModuleDetach(plat::ModuleHandle module);

namespace {

bool StandInStartup() {
    return true;
}
int32_t StandInImport(WsiInstance*, const WsiImportRequest*) {
    return 1;
}
int32_t StandInMemory(WsiInstance*, const WsiImportRequest*, const void*, int32_t) {
    return 1;
}

} // namespace

const WsiImporterHooks kWsiHooks = {StandInStartup, 117, 7, "1.0", StandInImport, StandInMemory};
// Attach returns false when the short name cannot be loaded, so the table must hold it. Id 2000 is
// the option name that OptionLookup searches for.
const plat::StringEntry kWsiFilterStrings[] = {{13802, "Stand-in"}, {13803, "STANDIN"}, {2000, "Sheet"}};
// Must match the array above: the framework copies exactly this many entries, so a larger number
// would read past its end.
const size_t kWsiFilterStringCount = 3;

namespace {

class Framework : public testing::Test {
protected:
    // The default answer is set before the attach, so a report raised while attaching would
    // already get it.
    Framework() {
        caller.Errors().DefaultAnswer(1);
        HvModuleAttach(PLAT_THIS_MODULE());
    }
    // The destructor body runs before the members are destroyed, so the caller fixture still
    // exists while the module detaches.
    ~Framework() override { HvModuleDetach(PLAT_THIS_MODULE()); }

    // A run context over memory bytes, with an option string.
    WsiImportContext& Memory(const std::string& bytes, const char* options = nullptr) {
        // The fixture keeps its own copy because the argument is often a temporary that dies
        // before the stream is read. Each call overwrites both data and context, and every
        // returned reference names that one context: finish with one input before asking for the
        // next.
        data = bytes;
        WsiImportRequest request{};
        request.path = "";
        request.options = options;
        context = WsiImportContext{};
        EXPECT_EQ(WsiInitContext(&context, &instance, &request, data.data(),
                                 static_cast<int32_t>(data.size()), true),
                  1);
        EXPECT_TRUE(WsiOpenInput(&context));
        return context;
    }
    // Keeps reading after the end has been met, so a test can show that -1 repeats.
    std::vector<int> Chars(WsiImportContext& c, int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i)
            out.push_back(WsiReadChar(&c));
        return out;
    }

    testkit::CallerInstanceFixture caller;
    WsiInstance instance{};
    WsiImportContext context;
    std::string data;
};

TEST_F(Framework, MemoryCharacters) {
    auto& c = Memory("A\r\nB");
    // CR LF arrives as one '\n', yet the position counts both bytes: four bytes give three
    // characters and then -1.
    EXPECT_THAT(Chars(c, 4), testing::ElementsAre('A', '\n', 'B', -1));
    EXPECT_EQ(c.inputPosition, 4);
    EXPECT_EQ(c.inputSize, 4);

    // The explicit length 5 keeps the zero byte in the string. That byte ends the input and is not
    // consumed, so the position stays at 2 and 'c' is never delivered.
    auto& n = Memory(std::string("ab\0cd", 5));
    EXPECT_THAT(Chars(n, 4), testing::ElementsAre('a', 'b', -1, -1));
    EXPECT_EQ(n.inputPosition, 2);
    // 0x1A ends the input just as the zero byte does, while a lone CR, tested next, passes through
    // unchanged.
    auto& z = Memory("x\x1Ay");
    EXPECT_THAT(Chars(z, 3), testing::ElementsAre('x', -1, -1));
    auto& cr = Memory("a\rb");
    EXPECT_THAT(Chars(cr, 3), testing::ElementsAre('a', '\r', 'b'));
}

TEST_F(Framework, MemoryLinesBlocksAndSeeks) {
    auto& c = Memory("abc");
    char line[16];
    EXPECT_EQ(WsiReadLine(&c, line, sizeof line), 3);
    EXPECT_STREQ(line, "abc");
    EXPECT_EQ(WsiReadLine(&c, line, sizeof line), 0);

    auto& b = Memory("0123456789");
    char block[32];
    // Six of ten bytes are skipped, so a request for 20 returns the 4 that remain, and the next
    // returns 0.
    EXPECT_TRUE(WsiSeekInput(&b, 6));
    EXPECT_EQ(WsiReadBlock(&b, block, 20), 4);
    EXPECT_EQ(WsiReadBlock(&b, block, 20), 0);
    // The end itself is a valid target, one past it is not, and the refused seek leaves the
    // position at 10.
    EXPECT_TRUE(WsiSeekInput(&b, 10));
    EXPECT_FALSE(WsiSeekInput(&b, 11));
    EXPECT_EQ(b.inputPosition, 10);
    EXPECT_EQ(WsiUngetChar(&b, 'x'), 'x');
    EXPECT_EQ(b.inputPosition, 9);
}

TEST_F(Framework, FileInputMatchesMemory) {
    testkit::TempDir dir;
    const auto path = dir.Write("in.txt", "line one\nline two");
    WsiImportRequest request{};
    request.path = path.c_str();
    WsiImportContext file;
    ASSERT_EQ(WsiInitContext(&file, &instance, &request, nullptr, 0, false), 1);
    ASSERT_TRUE(WsiOpenInputStream(&file));
    // 17 is 9 bytes for the first line with its newline plus 8 for the second without one; the
    // line counts below include the newline.
    EXPECT_EQ(file.inputSize, 17);
    char line[64];
    EXPECT_EQ(WsiReadLine(&file, line, sizeof line), 9);
    EXPECT_EQ(file.inputPosition, 9);
    EXPECT_EQ(WsiReadLine(&file, line, sizeof line), 8);
    EXPECT_EQ(WsiReadLine(&file, line, sizeof line), 0);
    WsiCloseInputStream(&file);
    // Closing a handle that is not open warns.
    EXPECT_EQ(WsiCloseInput(&file), -1);
    // Asserted rather than expected, since front() on an empty list is undefined.
    ASSERT_FALSE(caller.Errors().Calls().empty());
    EXPECT_EQ(caller.Errors().Calls().front().messageId, 13904);
    EXPECT_EQ(caller.Errors().Calls().front().flags, 3);
}

// A number needs a digit in its mantissa, and an exponent mark needs digits after it. Leading
// blanks, D as the exponent letter and text after a blank are accepted.
TEST_F(Framework, NumberText) {
    struct Case {
        const char* text;
        bool number;
    } cases[] = {{"  -1.5e+3", true}, {"1.", true},  {".5", true},     {"2D4", true},  {"7 x", true},
                 {".", false},        {"1e", false}, {"1.2.3", false}, {"..5", false}, {"-", false},
                 {"", false},         {"+3", true},  {"abc", false}};
    for (const Case& c : cases)
        EXPECT_EQ(WsiIsNumberText(c.text), c.number) << '"' << c.text << '"';
}

// The last case puts its control bytes after 400 plain ones, so a check that looked at a shorter
// stretch would wrongly pass it.
TEST_F(Framework, LooksLikeText) {
    struct Case {
        const char* name;
        std::string bytes;
        bool text;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"plain lines", "ID;PWXL\nC;Y1;X1;K1\nE\n", true},
        {"utf-8 text", "名前,値\n北京,1\n", true},
        {"control bytes", std::string(50, 'a') + std::string(5, '\x01'), false},
        {"one long line", std::string(400, 'a') + std::string(20, '\x01'), false},
    };
    for (const Case& c : cases) {
        auto& m = Memory(c.bytes);
        EXPECT_EQ(WsiLooksLikeText(&m), c.text) << c.name;
    }
}

// The result is the length of the value, so an empty value and a missing option both give 0. Case
// is ignored, but a blank before '=' spoils the match, and an empty field, as in ";;", ends the
// search.
TEST_F(Framework, OptionLookup) {
    struct Case {
        const char* options;
        int found;
        const char* value;
        int syntaxReports;
    };
    const Case cases[] = {
        {"sheet=Data", 4, "Data", 0},      {"SHEET=Data;Other=1", 4, "Data", 0}, {"Sheet =Data", 0, "", 0},
        {"Other=1;;Sheet=Data", 0, "", 0}, {"broken;Sheet=x", 1, "x", 1},        {"Sheet=", 0, "", 0},
    };
    for (const Case& c : cases) {
        // Calls pile up in the fixture, so each case starts with an empty record.
        caller.Errors().Clear();
        auto& m = Memory("", c.options);
        char value[64] = "untouched";
        EXPECT_EQ(WsiGetOption(&m, 2000, value, sizeof value), c.found) << c.options;
        EXPECT_STREQ(value, c.value) << c.options;
        int syntax = 0;
        for (const auto& call : caller.Errors().Calls())
            syntax += call.messageId == 13915 && !(call.flags & HVERR_DETAILS);
        EXPECT_EQ(syntax, c.syntaxReports) << c.options;
    }
    // With no option string at all the buffer is left alone, unlike a failed search, which empties
    // it.
    auto& none = Memory("");
    char value[8] = "keep";
    EXPECT_EQ(WsiGetOption(&none, 2000, value, sizeof value), 0);
    EXPECT_STREQ(value, "keep");
}

TEST_F(Framework, RunMessagesNameThePathAndLine) {
    WsiImportRequest request{};
    request.path = "/data/in.slk";
    WsiImportContext c;
    ASSERT_EQ(WsiInitContext(&c, &instance, &request, nullptr, 0, false), 1);
    WsiReportRunMessage(&c, "unit", 1, 13909, 12, 0x8001);
    // The argument holds format marks on purpose: they must come out as plain text and not be
    // interpreted.
    WsiReportRunMessageArg(&c, "unit", 2, 13913, "%s%n", 0x8001);
    std::vector<std::string> texts;
    for (const auto& call : caller.Errors().Calls())
        if (call.message)
            texts.push_back(*call.message);
    EXPECT_THAT(texts, testing::ElementsAre("工作表文件格式或类型不正确\r\n/data/in.slk Line 12",
                                            "找不到需要的表格名称: '%s%n'\r\n/data/in.slk"));
}

// Years are checked as two digits, so 0 stands for 1900, 2000 or 2100. 37000 is 19 April 2001; in
// the 1904 system 1462 days are added, giving 38462, or 20 April 2005. 73109 and 73110 show that
// 2100 has no 29 February.
TEST(FrameworkDates, SerialNumbers) {
    struct Case {
        double value;
        bool system1904;
        unsigned month, day, year, hour, minute, second;
    } cases[] = {
        {37000, false, 4, 19, 1, 0, 0, 0},     {37000, true, 4, 20, 5, 0, 0, 0},
        {60, false, 2, 29, 0, 0, 0, 0},        {61, false, 3, 1, 0, 0, 0, 0},
        {0.75, false, 0, 0, 0, 18, 0, 0},      {35494.6043403, false, 3, 5, 97, 14, 30, 15},
        {2958465, false, 12, 31, 99, 0, 0, 0}, {73109, false, 2, 28, 0, 0, 0, 0},
        {73110, false, 3, 1, 0, 0, 0, 0},      {1, false, 1, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        WsiDateParts t;
        ASSERT_TRUE(WsiSerialToDate(c.value, c.system1904, t)) << c.value;
        EXPECT_EQ(t.month, c.month) << c.value;
        EXPECT_EQ(t.day, c.day) << c.value;
        EXPECT_EQ(t.year, c.year) << c.value;
        EXPECT_EQ(t.hour, c.hour) << c.value;
        EXPECT_EQ(t.minute, c.minute) << c.value;
        EXPECT_EQ(t.second, c.second) << c.value;
    }
    WsiDateParts t;
    EXPECT_FALSE(WsiSerialToDate(-1, false, t));
    EXPECT_FALSE(WsiSerialToDate(1e300, false, t));
}

} // namespace
