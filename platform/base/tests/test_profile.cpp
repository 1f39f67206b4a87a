/*
 * Checks reading and writing of INI files through the Windows-style profile calls. Most tests
 * write a small file into a temporary folder, call the functions on it and compare either the
 * returned text and count or the exact bytes left on disk. Lists of keys, sections and entries
 * come back as strings that each end in a NUL, with one more NUL after the last; Split turns them
 * into vectors. The last test uses the calls that take no file name, which depend on the
 * configured folder.
 */
#include <platform/base/Config.h>
#include <platform/base/Profile.h>

#include <testkit/FileFailures.h>
#include <testkit/Fixtures.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace plat;
using testkit::ReadFile;
using testkit::TempDir;

namespace {

// Holds the awkward cases on purpose: a repeated key and a repeated section in another case,
// quotes closed and left open, a commented key, a line without '=' and blanks around names and
// values.
const char* kSample = "; settings of the test\n"
                      "[Main]\n"
                      "  Name = Survey One  \n"
                      "Count=12\n"
                      "name=second wins never\n"
                      "Quoted=\"  padded  \"\n"
                      "Single='x'\n"
                      "Half=\"open\n"
                      "; Hidden=1\n"
                      "Flag\n"
                      "\n"
                      "[ Other ]\n"
                      "Key=other\n"
                      "[main]\n"
                      "Late=never read\n";

// Looks up one value and returns it as a string. The default "?" appears as no value in the
// sample, so it tells a missing key from an empty one, which gives "".
std::string Read(const std::string& file, const char* section, const char* key, const char* def = "?",
                 uint32_t size = 256) {
    std::vector<char> out(size);
    GetPrivateProfileString(section, key, def, out.data(), size, file.c_str());
    return out.data();
}

// A double-zero-ended list as strings.
std::vector<std::string> Split(const char* block) {
    std::vector<std::string> items;
    // Steps over each string and its NUL and stops at an empty string, so "a\0b\0\0" gives a and
    // b. The block must end in two NULs, or the loop would run past it.
    for (const char* p = block; *p; p += std::strlen(p) + 1)
        items.emplace_back(p);
    return items;
}

} // namespace

TEST(Profile, ReadsValues) {
    TempDir dir;
    std::string file = dir.Write("a.ini", kSample).string();
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Main", "Name", "Survey One"}, // blanks trimmed; the first of two keys wins
        {"MAIN", "nAmE", "Survey One"}, // names ignore case
        {"Main", "Count", "12"},        {"Main", "Quoted", "  padded  "}, // one pair of quotes comes off
        {"Main", "Single", "x"},        {"Main", "Half", "\"open"},
        {"Main", "Hidden", "?"},                              // a comment is no key
        {"Main", "; Hidden", "?"},      {"Main", "Flag", ""}, // a line without '=' is a key
        {"Main", "Late", "?"},                                // only the first [Main] counts
        {"Other", "Key", "other"},                            // blanks inside the brackets trimmed
        {"Missing", "Key", "?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(file, c.section, c.key), c.expected) << c.section << "/" << c.key;
    // A missing file gives the default, and the default loses its trailing blanks.
    EXPECT_EQ(Read(dir.Path() / "none.ini", "Main", "Name", "fallback  "), "fallback");
    // A null default counts as an empty one.
    EXPECT_EQ(Read(file, "Main", "Missing", nullptr), "");
}

TEST(Profile, ValueCutsReturnSizeMinusOne) {
    TempDir dir;
    std::string file = dir.Write("a.ini", "[s]\nk=abcdef\nu=ab\xC3\xA9\n").string();
    char out[8];
    // The returned count leaves out the terminator: six letters and a NUL fill the size of 7. A
    // size of 4 leaves room for three letters, and the answer 3 is size - 1.
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", out, 7, file.c_str()), 6u); // fits exactly
    EXPECT_STREQ(out, "abcdef");
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", out, 4, file.c_str()), 3u);
    EXPECT_STREQ(out, "abc");
    // A cut never splits a UTF-8 sequence.
    EXPECT_EQ(GetPrivateProfileString("s", "u", "", out, 4, file.c_str()), 3u);
    // Three bytes would be a, b and the first half of the two-byte character, so the text stops at
    // ab. The count is still size - 1 = 3, which signals the cut but is not the length here.
    EXPECT_STREQ(out, "ab");
    // The default is cut by the same rule: a size of 5 keeps "long" and returns 4.
    EXPECT_EQ(GetPrivateProfileString("s", "missing", "longdefault", out, 5, file.c_str()), 4u);
    EXPECT_STREQ(out, "long");
}

TEST(Profile, ListsAndTheirCuts) {
    TempDir dir;
    std::string file = dir.Write("a.ini", kSample).string();
    char out[256];
    // A null key asks for the key names of the section. Repeated keys are all listed, in file
    // order and as spelled, while the commented key and those of the second [main] are not.
    uint32_t n = GetPrivateProfileString("main", nullptr, nullptr, out, sizeof out, file.c_str());
    EXPECT_EQ(Split(out),
              (std::vector<std::string>{"Name", "Count", "name", "Quoted", "Single", "Half", "Flag"}));
    // The blanks stand for the NUL after each name: the count of 40 includes those but not the
    // extra NUL that ends the list.
    EXPECT_EQ(n, std::string("Name Count name Quoted Single Half Flag ").size());
    n = GetPrivateProfileSectionNames(out, sizeof out, file.c_str());
    EXPECT_EQ(Split(out), (std::vector<std::string>{"Main", "Other", "main"}));
    // Main, Other and main with their NULs take 5 + 6 + 5 bytes.
    EXPECT_EQ(n, 16u);

    // Too small: size - 2, still ended by two zero bytes.
    EXPECT_EQ(GetPrivateProfileSectionNames(out, 8, file.c_str()), 6u);
    // Six bytes hold Main, its NUL and the O of Other; the last two bytes of the eight are the end
    // marks.
    EXPECT_EQ(Split(out), (std::vector<std::string>{"Main", "O"}));
    EXPECT_EQ(out[6], '\0');
    EXPECT_EQ(out[7], '\0');

    // The callers' growth loop: grow while the answer is >= size - 2.
    std::vector<char> buffer;
    uint32_t size = 4;
    for (;; size *= 2) {
        // Filled with x so that a missing end mark would not be hidden by bytes that happen to be
        // zero.
        buffer.assign(size, 'x');
        // The list needs 40 bytes plus the end mark, so sizes 4 to 32 answer size - 2 and the loop
        // goes on; at 64 the answer 40 is below 62 and it stops. Starting at 4 keeps the unsigned
        // size - 2 from wrapping.
        if (GetPrivateProfileString("Main", nullptr, nullptr, buffer.data(), size, file.c_str()) < size - 2)
            break;
    }
    EXPECT_EQ(Split(buffer.data()).size(), 7u);

    // An empty list.
    EXPECT_EQ(GetPrivateProfileString("Missing", nullptr, nullptr, out, sizeof out, file.c_str()), 0u);
    EXPECT_EQ(out[0], '\0');
    // A missing file reads as an empty list, not as an error of its own.
    EXPECT_EQ(GetPrivateProfileSectionNames(out, sizeof out, (dir.Path() / "none.ini").c_str()), 0u);
}

TEST(Profile, IntegersParseAsTheOriginal) {
    TempDir dir;
    std::string file = dir.Write("a.ini", "[n]\ndec=12\nneg= -7\nplus=+5\nhex=0x1F\nhex2=0XfF\ntail=12abc\n"
                                          "word=abc\nempty=\nminus1=-1\nbig=4294967297\n")
                           .string();
    struct Case {
        const char* key;
        unsigned expected;
    };
    // Reading stops at the first character that is no digit, so 12abc gives 12 and abc gives 0.
    // Only an empty or missing value gives the default of 99. Negative values come back as
    // unsigned, -7 as 4294967289, and 4294967297 is 2^32 + 1, hence 1.
    const Case cases[] = {
        {"dec", 12},  {"neg", unsigned(-7)}, {"plus", 5},   {"hex", 31},     {"hex2", 255},
        {"tail", 12}, {"word", 0},           {"empty", 99}, {"missing", 99}, {"minus1", 0xFFFFFFFFu},
        {"big", 1}, // wraps at 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileInt("n", c.key, 99, file.c_str()), c.expected) << c.key;
}

TEST(Profile, WritesKeepTheRestOfTheFile) {
    TempDir dir;
    std::string file = dir.Write("a.ini", "; head\n[A]\nx=1\n; note\ny=2\n\n[B]\nz=3\n").string();
    ASSERT_TRUE(
        WritePrivateProfileString("a", "X", "10", file.c_str())); // replace, keeping the key's spelling
    ASSERT_TRUE(WritePrivateProfileString("A", "new", "n", file.c_str()));   // added after the last entry
    ASSERT_TRUE(WritePrivateProfileString("B", "z", nullptr, file.c_str())); // delete a key
    ASSERT_TRUE(WritePrivateProfileString("C", "c", "v", file.c_str()));     // new section
    // The new key goes after y=2 and before the blank line, not at the very end of the section.
    // [B] stays though its only key is gone, and a blank line is put before the added [C].
    EXPECT_EQ(ReadFile(file), "; head\n[A]\nx=10\n; note\ny=2\nnew=n\n\n[B]\n\n[C]\nc=v\n");
    ASSERT_TRUE(WritePrivateProfileString("b", nullptr, nullptr, file.c_str())); // delete a section
    // The blank line after [B] went with it, so one blank line still parts the two sections.
    EXPECT_EQ(ReadFile(file), "; head\n[A]\nx=10\n; note\ny=2\nnew=n\n\n[C]\nc=v\n");
    // Deleting what is not there changes nothing and succeeds.
    EXPECT_TRUE(WritePrivateProfileString("Q", "q", nullptr, file.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Q", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(Read(file, "A", "x"), "10");
}

TEST(Profile, WritesCreateFilesAndKeepLineEnds) {
    TempDir dir;
    std::string fresh = (dir.Path() / "fresh.ini").string();
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", fresh.c_str()));
    EXPECT_EQ(ReadFile(fresh), "[S]\nk=v\n");
    // Reading drops the carriage return from the value, and an added line takes the line ends the
    // file already uses.
    std::string dos = dir.Write("dos.ini", "[S]\r\nk=v\r\n").string();
    EXPECT_EQ(Read(dos, "S", "k"), "v");
    ASSERT_TRUE(WritePrivateProfileString("S", "j", "w", dos.c_str()));
    EXPECT_EQ(ReadFile(dos), "[S]\r\nk=v\r\nj=w\r\n");
}

TEST(Profile, RefusesWhatWouldBreakTheFile) {
    TempDir dir;
    std::string file = dir.Write("a.ini", "[S]\nk=v\n").string();
    // Written as given, each of these would read back differently: a line break starts another
    // line, '=' ends the key early, ']' ends the section name, and a blank key has no name.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "two\nlines", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("S", "a=b", "v", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("S]", "k", "v", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("S", "  ", "v", file.c_str()));
    // Missing folders on the way to the file are not created.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", (dir.Path() / "no/such/dir.ini").c_str()));
    EXPECT_EQ(ReadFile(file), "[S]\nk=v\n");
    // A folder in the file's place cannot be replaced; no temporary is left.
    std::filesystem::create_directory(dir.Path() / "folder.ini");
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", (dir.Path() / "folder.ini").c_str()));
    // The two entries are a.ini and folder.ini; a leftover temporary would make a third.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

TEST(Profile, FailedWriteLeavesTheOldFile) {
    TempDir dir;
    std::string file = dir.Write("a.ini", "[S]\nk=v\n").string();
    // The new value differs from the old one, so the contents tell which of the two a failed write
    // left. The comparison turns the integer answer into a bool that is true on success.
    testkit::ForEachFileFailure([&] { return WritePrivateProfileString("S", "k", "new", file.c_str()) != 0; },
                                {file});
}

TEST(Profile, WholeSections) {
    TempDir dir;
    std::string file = dir.Write("a.ini", "[A]\nx = 1\n; c\ny=2\n\n[B]\nz=3\n").string();
    char out[64];
    // Comments and blank lines are left out while blanks inside an entry stay: "x = 1" and "y=2"
    // with their NULs make 6 + 4 = 10.
    EXPECT_EQ(GetPrivateProfileSection("a", out, sizeof out, file.c_str()), 10u);
    EXPECT_EQ(Split(out), (std::vector<std::string>{"x = 1", "y=2"}));
    // Cut as the other lists are: a size of 6 keeps four bytes, "x = ", and two NULs.
    EXPECT_EQ(GetPrivateProfileSection("a", out, 6, file.c_str()), 4u);
    EXPECT_EQ(Split(out), (std::vector<std::string>{"x = "}));
    // The literal's own terminator after the written \0 supplies the second NUL that ends the
    // block.
    const char block[] = "p=1\0q=2\0";
    ASSERT_TRUE(WritePrivateProfileSection("A", block, file.c_str()));
    // The write replaces the whole body, comment included, but keeps the blank line before [B].
    EXPECT_EQ(ReadFile(file), "[A]\np=1\nq=2\n\n[B]\nz=3\n");
    // Entries keep what follows their start, and an entry without a key
    // reads back as written.
    const char spelled[] = "  d=100 50 \0=1 2 3\0";
    ASSERT_TRUE(WritePrivateProfileSection("C", spelled, file.c_str()));
    EXPECT_NE(ReadFile(file).find("[C]\nd=100 50 \n=1 2 3\n"), std::string::npos);
    // The blank after 50 is kept in the file but trimmed on reading, so the entries count 9 + 7 =
    // 16 bytes with their NULs.
    EXPECT_EQ(GetPrivateProfileSection("C", out, sizeof out, file.c_str()), 16u);
    EXPECT_EQ(Split(out), (std::vector<std::string>{"d=100 50", "=1 2 3"}));
    ASSERT_TRUE(WritePrivateProfileSection("New", block, file.c_str()));
    EXPECT_EQ(Read(file, "new", "q"), "2");
    // A null block deletes the section, so its keys fall back to the default.
    ASSERT_TRUE(WritePrivateProfileSection("A", nullptr, file.c_str()));
    EXPECT_EQ(Read(file, "A", "p"), "?");
}

// A NUL byte inside a line ends an entry and the rest reads as entries of
// its own, but never as one that looks like a section header (which no
// write would take back), so a section read can always be written again.
TEST(Profile, ALineSplitsAtNulBytesIntoEntriesOnly) {
    TempDir dir;
    // The length of 24 is given because the text holds NUL bytes; without it the string would end
    // after x=1.
    const std::string text("[A]\nx=1\0[y=2\0 w = 4\nz=3\n", 24);
    std::string file = dir.Write("nul.ini", text).string();
    char out[64];
    GetPrivateProfileSection("A", out, sizeof out, file.c_str());
    // The piece "[y=2" starts like a header and is dropped; " w = 4" becomes an entry without its
    // leading blank.
    EXPECT_EQ(Split(out), (std::vector<std::string>{"x=1", "w = 4", "z=3"}));
    EXPECT_EQ(Read(file, "A", "x"), "1");
    // The buffer goes back as it came, since reading and writing a section share the same
    // double-NUL form.
    EXPECT_TRUE(WritePrivateProfileSection("A", out, file.c_str()));
}

TEST(Profile, WindowsProfileLivesInTheConfigFolder) {
    TempDir dir;
    SetConfigFolder((dir.Path() / "cfg").string());
    // The test never creates cfg itself, yet this write must succeed, unlike a named file in a
    // missing folder.
    EXPECT_TRUE(WriteProfileString("Apps", "Folder", "/opt/x"));
    char out[32];
    EXPECT_EQ(GetProfileString("apps", "folder", "", out, sizeof out), 6u);
    EXPECT_STREQ(out, "/opt/x");
    EXPECT_EQ(GetProfileInt("apps", "none", 3), 3u);
    EXPECT_EQ(WindowsProfilePath(), (dir.Path() / "cfg" / "WIN.INI").string());
    // The folder setting outlives the test, so it is set back before another test can use it.
    SetConfigFolder("");
}
