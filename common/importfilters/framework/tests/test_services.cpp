// The framework's services as an importer calls them: option lookup, the
// input stream over memory and files, the number and file-name helpers and
// the text conversions. The framework is linked in here (with the test
// filter's hooks) and attached to the test program itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include <hviframework/HviFramework.h>
#include <platform/base/ModuleEntry.h>
#include <testkit/ToolbaseHost.h>

// Calls the framework's functions directly, with no handshake and no loaded filter. The Services
// fixture attaches the framework to the test program, fills in an instance by hand and builds
// contexts from it over an option string, a block of memory or a file path; the tests then open,
// read and close their input through such a context. Several tests run the same calls over memory
// and over a file, or in text and in binary mode, and compare what comes back. The number, file
// name and character set tests need no context.
extern "C" bool HvModuleAttach(plat::ModuleHandle module);

namespace {

plat::ModuleHandle ThisProgram() {
    // Set once, at the first call, so the framework is attached a single time although SetUp comes
    // here before each test.
    static const plat::ModuleHandle module = [] {
        const plat::ModuleHandle m = plat::ModuleFromAddress(reinterpret_cast<const void*>(&ThisProgram));
        HvModuleAttach(m);
        return m;
    }();
    return module;
}

class Services : public ::testing::Test {
protected:
    void SetUp() override {
        ThisProgram();
        // The instance does not come from OpenInstance, so the fields the services need are set
        // here and the others stay zero.
        instance.magic = HviInstanceMagic;
        // Points lookups that fall back at the test's own profile.
        std::strcpy(instance.iniPath, caller.ProfilePath().string().c_str());
    }
    // With a memory block the context reads from that; without one it reads the file at path.
    HviImportContext Context(const char* options, const void* memory = nullptr, uint32_t size = 0,
                             const char* path = "") {
        HviImportRequest request{0, 0, path, nullptr, nullptr, options};
        HviImportContext c;
        HviInitContext(&c, &instance, &request, memory, size);
        return c;
    }
    testkit::CallerInstanceFixture caller;
    HviInstance instance{};
};

struct LookupCase {
    const char* name;
    const char* options;
    const char* key;
    const char* value; // what the lookup gives; "profile" when it falls back
    friend void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }
};

class Lookup : public Services, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(Lookup, KeysMatchAtAnItemsStart) {
    // Each key holds the word profile, so the value alone tells whether the option string or the
    // profile answered.
    caller.Dir().Write("hvtest.ini", "[Options,HVITEST]\nDefaults=profile\nPen1=profile\nBreakApart=profile\n"
                                     "Key=profile\nFace=profile\n");
    HviImportContext c = Context(GetParam().options);
    char value[80];
    HviLookupOption(&c, "Options,HVITEST", GetParam().key, "", value, sizeof value);
    EXPECT_STREQ(value, GetParam().value);
    // Has to agree with the lookup: true just when the option string supplied the value.
    EXPECT_EQ(HviOptionGiven(&c, GetParam().key), std::string(GetParam().value) != "profile");
}

// Keys match in either case, and values come back in lower case. For Pen1 in Pen10=3,Pen1=5 the
// first item begins with the same letters but goes on with 0, so it is passed over and the second
// gives 5. An item without an equals sign counts as absent, and XKey does not answer for Key.
INSTANTIATE_TEST_SUITE_P(
    Cases, Lookup,
    ::testing::Values(LookupCase{"LowerCaseKey", "defaults=1", "Defaults", "1"},
                      LookupCase{"SecondItem", "ForgetOptions=1,Defaults=1", "Defaults", "1"},
                      LookupCase{"LongerKeyFirst", "Pen10=3,Pen1=5", "Pen1", "5"},
                      LookupCase{"OnlyTheLongerKey", "Pen10=3", "Pen1", "profile"},
                      LookupCase{"BlanksBeforeTheSign", "BreakApart  =0", "BreakApart", "0"},
                      LookupCase{"NoSign", "BreakApart,Defaults=1", "BreakApart", "profile"},
                      LookupCase{"ValueInLowerCase", "Face=ARIAL", "Face", "arial"},
                      LookupCase{"BlanksAfterTheComma", "a=1,   Key=v", "Key", "v"},
                      LookupCase{"KeyInsideAnother", "XKey=1", "Key", "profile"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Services, NumbersFromOptions) {
    HviImportContext c = Context("Defaults=abc");
    EXPECT_EQ(HviReadOptionInt(&c, HVI_STR_SECTION, HVI_KEY_DEFAULTS, 7), 0) << "not a number reads as 0";
    // With no option string, and no profile written by this test, nothing supplies the key.
    HviImportContext d = Context(nullptr);
    EXPECT_EQ(HviReadOptionInt(&d, HVI_STR_SECTION, HVI_KEY_DEFAULTS, 7), 7) << "absent gives the default";
}

struct NumberCase {
    const char* text;
    bool number;
    friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.text; }
};

class Number : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Number, IsNumber) {
    EXPECT_EQ(HviIsNumber(GetParam().text), GetParam().number) << GetParam().text;
}

// Empty text passes as a number. Blanks may stand before the sign and after it but not at the end,
// and D marks an exponent as in Fortran. A second point, a second exponent or a second sign in the
// exponent is refused.
INSTANTIATE_TEST_SUITE_P(Cases, Number,
                         ::testing::Values(NumberCase{"", true}, NumberCase{" - 12.5", true},
                                           NumberCase{"1e-3", true}, NumberCase{"2D+4", true},
                                           NumberCase{"1.2.3", false}, NumberCase{"1e2e3", false},
                                           NumberCase{"12 ", false}, NumberCase{"1e+-3", false}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(FileNames, BothSeparatorsCount) {
    char name[64];
    HviFileNamePart("C:\\maps\\roads.emf", name, sizeof name);
    EXPECT_STREQ(name, "roads.emf");
    HviFileNamePart("/data/maps/roads.emf", name, sizeof name);
    EXPECT_STREQ(name, "roads.emf");
    // Arrays, because the extension is cut off in place. Only a dot after the last separator
    // counts, so dir.v2/name stays whole, and only the last extension goes: name.tar.gz becomes
    // name.tar.
    char a[] = "dir.v2/name", b[] = "dir/name.tar.gz", c[] = "";
    HviStripExtension(a);
    HviStripExtension(b);
    HviStripExtension(c);
    EXPECT_STREQ(a, "dir.v2/name");
    EXPECT_STREQ(b, "dir/name.tar");
}

TEST_F(Services, MemoryAndFileGiveTheSameLines) {
    const std::string bytes = "A\nB";
    const std::string path = caller.Dir().Write("lines.txt", bytes).string();
    // The same expectations run over both kinds of input, so a difference between them fails one
    // of the two rounds.
    for (bool memory : {true, false}) {
        HviImportContext c = memory ? Context(nullptr, bytes.data(), uint32_t(bytes.size()))
                                    : Context(nullptr, nullptr, 0, path.c_str());
        ASSERT_TRUE(HviStreamOpen(&c, "rt"));
        EXPECT_EQ(c.inputSize, 3u);
        char line[16];
        EXPECT_EQ(HviStreamGetLine(&c, line, sizeof line), 2);
        EXPECT_STREQ(line, "A\n");
        // The last line has no newline: it counts 1 character, and only the call after it returns
        // 0 for the end.
        EXPECT_EQ(HviStreamGetLine(&c, line, sizeof line), 1);
        EXPECT_EQ(HviStreamGetLine(&c, line, sizeof line), 0);
        HviStreamClose(&c);
    }
}

TEST_F(Services, TextModeReadsCrLfAsLfAndStopsAtCtrlZ) {
    // The literal is split after the Ctrl-Z because the C would otherwise be read as another digit
    // of the hex escape.
    const std::string path = caller.Dir()
                                 .Write("crlf.txt", std::string("A\r\nB\x1A"
                                                                "C\n"))
                                 .string();
    HviImportContext c = Context(nullptr, nullptr, 0, path.c_str());
    ASSERT_TRUE(HviStreamOpen(&c, "r"));
    char line[16];
    EXPECT_EQ(HviStreamGetLine(&c, line, sizeof line), 2);
    EXPECT_STREQ(line, "A\n");
    // The line has 2 characters, but A, CR and LF took 3 bytes of the file.
    EXPECT_EQ(c.inputPosition, 3u) << "positions count file bytes";
    EXPECT_EQ(HviStreamGetLine(&c, line, sizeof line), 1);
    // Ctrl-Z ends the text here, although C and a newline still follow in the file.
    EXPECT_EQ(HviStreamGetChar(&c), -1);
    HviStreamClose(&c);
    HviImportContext b = Context(nullptr, nullptr, 0, path.c_str());
    ASSERT_TRUE(HviStreamOpen(&b, "rb"));
    EXPECT_EQ(HviStreamGetLine(&b, line, sizeof line), 3) << "binary mode keeps the CR";
    HviStreamClose(&b);
}

TEST_F(Services, RawReadsOverMemory) {
    // Takes three pieces: 30000, 30000 and 10001 bytes. The values repeat every 256 bytes, and
    // 30000 is no multiple of that, so a piece copied to the wrong place shows up.
    std::string bytes(70001, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    bytes[0] = 'x';
    bytes[5] = 0x1A;
    HviImportContext c = Context(nullptr, bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(HviRawOpen(&c, 0));
    std::string copy(bytes.size(), '\0');
    EXPECT_EQ(HviRawReadHuge(&c, copy.data(), uint32_t(copy.size())), 70001);
    EXPECT_EQ(copy, bytes) << "pieces of 30000 bytes, the rest last";
    // The position just past the last byte is a valid target; one further is refused.
    EXPECT_TRUE(HviRawSeek(&c, uint32_t(bytes.size())));
    EXPECT_FALSE(HviRawSeek(&c, uint32_t(bytes.size() + 1)));
    ASSERT_TRUE(HviRawSeek(&c, uint32_t(bytes.size() - 4)));
    char ten[10];
    // Ten bytes are asked for but four are left, so the count is short and the position stops at
    // the end.
    EXPECT_EQ(HviRawRead(&c, ten, 10), 4);
    EXPECT_EQ(c.inputPosition, bytes.size());
    // The raw context has already moved to the end, so the character stream gets a new one over
    // the same bytes.
    HviImportContext s = Context(nullptr, bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(HviStreamOpen(&s, "rt"));
    int n = 0;
    while (HviStreamGetChar(&s) >= 0)
        ++n;
    EXPECT_EQ(n, 5) << "Ctrl-Z ends the character stream; raw reads went past it";
}

// Raw reads of a file are served from blocks; reads and seeks of every
// size, within a block, across blocks, larger than one and at the end, give
// the bytes, counts and positions the same calls give over memory.
TEST_F(Services, RawReadsOfAFileMatchTheSameReadsOverMemory) {
    std::string bytes(300007, '\0');
    // A fixed seed gives the same bytes and the same steps in each run, so the step number in a
    // failure can be reproduced.
    std::mt19937 random(31);
    for (char& b : bytes)
        b = char(random());
    const std::string path = caller.Dir().Write("raw.bin", bytes).string();
    HviImportContext file = Context(nullptr, nullptr, 0, path.c_str());
    HviImportContext memory = Context(nullptr, bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(HviRawOpen(&file, 0));
    ASSERT_TRUE(HviRawOpen(&memory, 0));
    // Large enough for the biggest request below, 199999 bytes.
    std::string a(200000, '\0'), b(200000, '\0');
    for (int step = 0; step < 20000; ++step) {
        // Out of ten values, 0 seeks anywhere, 1 goes back a little, 3 goes on a little, 2 reads
        // up to 199999 bytes and the other six read fewer than 300.
        const unsigned what = random() % 10;
        if (what == 0) {
            // The added 1 makes the end of the file a possible target as well.
            const uint32_t at = uint32_t(random() % (bytes.size() + 1));
            ASSERT_TRUE(HviRawSeek(&file, at));
            ASSERT_TRUE(HviRawSeek(&memory, at));
        } else if (what == 1) {
            // Back a little, as readers that peek do.
            const uint32_t at =
                memory.inputPosition - std::min<uint32_t>(memory.inputPosition, random() % 64);
            // The step back is limited to the current position: from 10, a step of 63 lands on 0
            // instead of wrapping round.
            ASSERT_TRUE(HviRawSeek(&file, at));
            ASSERT_TRUE(HviRawSeek(&memory, at));
        } else if (what == 3) {
            // On a little, as readers that skip do: often just past the block.
            const uint32_t at =
                std::min<uint32_t>(uint32_t(bytes.size()), memory.inputPosition + uint32_t(random() % 64));
            ASSERT_TRUE(HviRawSeek(&file, at));
            ASSERT_TRUE(HviRawSeek(&memory, at));
        } else {
            const uint32_t n = what == 2 ? uint32_t(random() % 200000) : uint32_t(random() % 300);
            const int32_t got = HviRawRead(&file, a.data(), n);
            ASSERT_EQ(got, HviRawRead(&memory, b.data(), n)) << "step " << step;
            // Only the bytes that were read are compared; what lies behind them is left over from
            // earlier steps.
            ASSERT_EQ(a.compare(0, size_t(got), b, 0, size_t(got)), 0) << "step " << step;
        }
        // Checked after each step, so that a drift shows at the step that caused it and not at
        // some later read.
        ASSERT_EQ(file.inputPosition, memory.inputPosition) << "step " << step;
    }
    EXPECT_EQ(HviRawClose(&file), 0);
}

TEST_F(Services, ClosingAnUnopenedRawHandleIsReported) {
    HviImportContext c = Context(nullptr, nullptr, 0, "x");
    EXPECT_EQ(HviRawClose(&c), -1);
    ASSERT_FALSE(caller.Errors().Calls().empty());
    EXPECT_EQ(caller.Errors().Calls().back().messageId, 14104);
    // Only the low byte is compared; the flags above it are left open.
    EXPECT_EQ(caller.Errors().Calls().back().flags & 0xFF, 3);
}

TEST_F(Services, MessagesFallBackWhenMissing) {
    EXPECT_EQ(HviMessageText(14109), "输入文件格式或类型不正确");
    // A number without a message gets this fixed English text instead of an empty string.
    EXPECT_EQ(HviMessageText(9999), "Unable to load error message string");
}

struct TextCase {
    const char* name;
    // Built from a plain literal, so a case cannot contain a zero byte.
    std::string bytes;
    int charset;
    std::string utf8;
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class Charset : public ::testing::TestWithParam<TextCase> {};

TEST_P(Charset, BytesBecomeUtf8) {
    EXPECT_EQ(HviTextFromCharset(GetParam().bytes.data(), GetParam().bytes.size(), GetParam().charset),
              GetParam().utf8);
}

// Set 0 reads as Windows-1252, where 0x80 is the euro sign, and the unknown set 77 is read the
// same way. Symbol text moves into the private use area: a, 0x61, becomes U+F061, written as EF 81
// A1. The double-byte sets turn each pair of bytes into one character.
INSTANTIATE_TEST_SUITE_P(
    Cases, Charset,
    ::testing::Values(TextCase{"Ansi", "\x80\xE9", 0, "\xE2\x82\xAC\xC3\xA9"},
                      TextCase{"UnknownSetIsAnsi", "\x93x\x94", 77, "\xE2\x80\x9Cx\xE2\x80\x9D"},
                      TextCase{"Symbol", "a", 2, "\xEF\x81\xA1"},
                      TextCase{"ShiftJis", "\x93\xFA\x96\x7B", 128, "\xE6\x97\xA5\xE6\x9C\xAC"},
                      TextCase{"Gbk", "\xD6\xD0", 134, "\xE4\xB8\xAD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Text, WideAndUndeclared) {
    const uint8_t pair[] = {'A', 0, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xD8};
    // The 4 counts 16-bit units, not bytes, low byte first: 0041 is A, D83D with DE00 makes
    // U+1F600, and D800 has no partner and becomes the replacement character U+FFFD.
    EXPECT_EQ(HviTextFromUtf16(pair, 4), "A\xF0\x9F\x98\x80\xEF\xBF\xBD") << "a pair, then a lone surrogate";
    // Bytes that are valid UTF-8 are kept as they are. A single E9 is not, so it is read as a
    // Windows character and gives the same letter.
    EXPECT_EQ(HviTextUndeclared("\xC3\xA9", 2), "\xC3\xA9");
    EXPECT_EQ(HviTextUndeclared("\xE9", 1), "\xC3\xA9");
}

} // namespace
