// Archives: the byte layout of values, strings and counts, reading back,
// and the failures a bad or short archive must raise.
#include "MfcTestSupport.h"

#include <cstdio>
#include <unistd.h>

namespace {

using namespace plat;
using mfctest::ThrownClass;

// Stores with f into a memory file and answers the bytes.
std::string Stored(const std::function<void(CArchive&)>& f) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        f(ar);
        // Closing flushes the archive's buffer into the file; without it the bytes read below
        // could be incomplete.
        ar.Close();
    }
    return mfctest::Contents(file);
}

// Loads bytes with f; answers the cause of the archive exception f raised,
// CArchiveException::none when it raised none.
int LoadCause(std::string bytes, const std::function<void(CArchive&)>& f) {
    // The by-value parameter is a writable copy, and it has to outlive the file and archive that
    // read from it.
    CMemFile file(reinterpret_cast<BYTE*>(bytes.data()), UINT(bytes.size()));
    CArchive ar(&file, CArchive::load);
    int cause = CArchiveException::none;
    const CRuntimeClass* thrown = ThrownClass([&] { f(ar); }, &cause);
    if (thrown) {
        // A cause means something only for an archive exception, so any other class fails the test
        // here.
        EXPECT_EQ(thrown, RUNTIME_CLASS(CArchiveException));
    }
    return cause;
}

TEST(Archive, ValuesAndStringsHaveTheReferenceLayout) {
    const auto references = mfctest::ArchiveReferences();
    const std::string bytes = Stored([](CArchive& ar) {
        // The casts matter: the operand's type picks the operator and with it the number of bytes
        // written. Several values set the top bit, which shows up a wrong sign extension.
        ar << BYTE(0x81) << short(-2) << WORD(0xBEEF) << int(-123456) << DWORD(0xDEADBEEF)
           << LONGLONG(-(LONGLONG(1) << 40)) << ULONGLONG(1ull << 63) << 1.5f << -0.25 << true;
        ar << "abc" << CString();
    });
    EXPECT_EQ(bytes, references.at("mixed"));

    std::string copy = bytes;
    CMemFile file(reinterpret_cast<BYTE*>(copy.data()), UINT(copy.size()));
    CArchive ar(&file, CArchive::load);
    BYTE b;
    short s;
    WORD w;
    int i;
    DWORD dw;
    LONGLONG ll;
    ULONGLONG ull;
    float f;
    double d;
    bool flag;
    // Starts with text so that loading the empty string has to clear it.
    CString text, empty("not yet");
    ar >> b >> s >> w >> i >> dw >> ll >> ull >> f >> d >> flag >> text >> empty;
    EXPECT_EQ(b, 0x81);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(w, 0xBEEF);
    EXPECT_EQ(i, -123456);
    EXPECT_EQ(dw, 0xDEADBEEFu);
    EXPECT_EQ(ll, -(LONGLONG(1) << 40));
    EXPECT_EQ(ull, 1ull << 63);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -0.25);
    EXPECT_TRUE(flag);
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(empty.IsEmpty());
    // Shows that the reads consumed exactly what the writes produced.
    EXPECT_TRUE(ar.IsBufferEmpty());
}

// A text length and the number of bytes its length field should take.
struct PrefixCase {
    int length;
    size_t prefixBytes;
};

class StringPrefix : public testing::TestWithParam<PrefixCase> {};

TEST_P(StringPrefix, HasItsSizeAndReadsBack) {
    const PrefixCase c = GetParam();
    const auto references = mfctest::ArchiveReferences();
    std::string text(size_t(c.length), 'x');
    // Changing letters reveal a text that is shifted or has a piece missing, which a run of one
    // letter would hide.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + i % 26);
    const std::string bytes = Stored([&](CArchive& ar) { ar << CString(text); });
    ASSERT_EQ(bytes.size(), c.prefixBytes + text.size());
    // The size alone does not fix the bytes of the prefix, so they are compared with a reference
    // stored under the length, such as "prefix255".
    EXPECT_EQ(bytes.substr(0, c.prefixBytes), references.at("prefix" + std::to_string(c.length)));

    CString back;
    EXPECT_EQ(LoadCause(bytes, [&](CArchive& ar) { ar >> back; }), CArchiveException::none);
    EXPECT_EQ(back.str(), text);
}

// The lengths sit on both sides of each change of form. Up to 254 one byte is enough; from 255 an
// FF comes first and two bytes follow, 3 in all. 65534 is FFFE, which after an FF marks UTF-16, so
// from there on the two bytes are FFFF and four more hold the length, 7 in all.
INSTANTIATE_TEST_SUITE_P(Lengths, StringPrefix,
                         testing::Values(PrefixCase{0, 1}, PrefixCase{254, 1}, PrefixCase{255, 3},
                                         PrefixCase{65533, 3}, PrefixCase{65534, 7}, PrefixCase{70000, 7}),
                         [](const testing::TestParamInfo<PrefixCase>& info) {
                             // GoogleTest needs a distinct name for each case, made only of
                             // letters, digits and underscores.
                             return "length" + std::to_string(info.param.length);
                         });

TEST(Archive, CutAnywhereRaisesEndOfFileAndKeepsTheTarget) {
    const std::string bytes =
        Stored([](CArchive& ar) { ar << CString(std::string(300, 'q')) << DWORD(7) << CString("tail"); });
    // The stream is 3 + 300 bytes for the first string, 4 for the number and 1 + 4 for the tail,
    // 312 together. Cuts from 0 to 311 thus fall inside prefixes, texts and the number, as well as
    // between them.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        CString first("kept"), last("kept");
        DWORD number = 1;
        const int cause =
            LoadCause(bytes.substr(0, cut), [&](CArchive& ar) { ar >> first >> number >> last; });
        EXPECT_EQ(cause, CArchiveException::endOfFile) << "cut at " << cut;
        // Only the last string is checked, because a cut at 303 or later leaves the first one
        // fully loaded.
        EXPECT_EQ(last, "kept") << "cut at " << cut;
    }
}

TEST(Archive, LengthBeyondTheDataFailsBeforeAllocating) {
    // A 32-bit length of 4 GB - 2 and a 64-bit one of 2^62, each with a few bytes after it.
    const std::string cases[] = {
        std::string("\xFF\xFF\xFF\xFE\xFF\xFF\xFF"
                    "abc",
                    10),
        std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00\x00\x00\x00\x00\x00\x40"
                    "abc",
                    18),
        std::string("\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\x7F"
                    "ab",
                    11), // UTF-16 units count twice
    };
    for (const std::string& bytes : cases) {
        CString s("kept");
        // The length has to be held against the bytes that remain before memory is requested. A
        // memory exception would be of another class and fail inside LoadCause.
        EXPECT_EQ(LoadCause(bytes, [&](CArchive& ar) { ar >> s; }), CArchiveException::endOfFile);
        EXPECT_EQ(s, "kept");
    }
}

TEST(Archive, OldCodePageAndUtf16StringsReadAsUtf8) {
    // A plain string carries no mark of its encoding, so the bytes decide: D6 D0 cannot be UTF-8
    // and is converted from the code page, while a valid UTF-8 sequence stays as it is. The bytes
    // are a std::string because UTF-16 data may contain zeros.
    struct Case {
        const char* name;
        std::string bytes;
        const char* utf8;
    };
    // In the surrogate case the units are D834, DD1E and D800, low byte first. The first two join
    // into one character of four UTF-8 bytes; the last has no partner and becomes U+FFFD, EF BF
    // BD.
    const Case cases[] = {
        // "中文" in the GB code page.
        {"cp936", std::string("\x04\xD6\xD0\xCE\xC4", 5), "\xE4\xB8\xAD\xE6\x96\x87"},
        // "等值线" (contour line) in the GB code page beside ASCII.
        {"cp936 mixed",
         std::string("\x08"
                     "a\xB5\xC8\xD6\xB5\xCF\xDF"
                     "b",
                     9),
         "a\xE7\xAD\x89\xE5\x80\xBC\xE7\xBA\xBF"
         "b"},
        // UTF-16: the marker, a one-byte count of units, "中文".
        {"utf16", std::string("\xFF\xFE\xFF\x02\x2D\x4E\x87\x65", 8), "\xE4\xB8\xAD\xE6\x96\x87"},
        // UTF-16 with a surrogate pair (U+1D11E) and a lone surrogate.
        {"utf16 pairs", std::string("\xFF\xFE\xFF\x03\x34\xD8\x1E\xDD\x00\xD8", 10),
         "\xF0\x9D\x84\x9E\xEF\xBF\xBD"},
        // Already UTF-8: kept byte for byte.
        {"utf8", std::string("\x06\xE4\xB8\xAD\xE6\x96\x87", 7), "\xE4\xB8\xAD\xE6\x96\x87"},
    };
    for (const Case& c : cases) {
        CString s;
        EXPECT_EQ(LoadCause(c.bytes, [&](CArchive& ar) { ar >> s; }), CArchiveException::none) << c.name;
        EXPECT_EQ(s.str(), c.utf8) << c.name;
    }
}

TEST(Archive, CountsHaveTheReferenceLayout) {
    const auto references = mfctest::ArchiveReferences();
    // FFFE is the largest count that fits the two-byte form. FFFF is the mark for a longer one, so
    // it must itself be written in the long form.
    for (DWORD_PTR n : {DWORD_PTR(0), DWORD_PTR(0xFFFE), DWORD_PTR(0xFFFF), DWORD_PTR(0x10000)}) {
        const std::string bytes = Stored([&](CArchive& ar) { ar.WriteCount(n); });
        EXPECT_EQ(bytes, references.at("count" + std::to_string(n)));
        // Starts at 1, which is not among the counts, so a read that does nothing is noticed even
        // for 0.
        DWORD_PTR back = 1;
        EXPECT_EQ(LoadCause(bytes, [&](CArchive& ar) { back = ar.ReadCount(); }), CArchiveException::none);
        EXPECT_EQ(back, n);
    }
}

TEST(Archive, WrongDirectionIsRefused) {
    CMemFile file;
    CArchive store(&file, CArchive::store);
    int cause = 0;
    EXPECT_EQ(ThrownClass(
                  [&] {
                      int i;
                      store >> i;
                  },
                  &cause),
              RUNTIME_CLASS(CArchiveException));
    // The cause names what the archive can do, not what was tried: reading from a storing archive
    // gives writeOnly.
    EXPECT_EQ(cause, CArchiveException::writeOnly);
    store.Close();

    // Eight bytes are more than an int needs, so a lack of data cannot be what raises the
    // exceptions below.
    std::string bytes(8, '\0');
    EXPECT_EQ(LoadCause(bytes, [](CArchive& ar) { ar << 1; }), CArchiveException::readOnly);
    EXPECT_EQ(LoadCause(bytes,
                        [](CArchive& ar) {
                            // After closing, the archive has no direction left to violate, hence
                            // the generic cause.
                            ar.Close();
                            int i;
                            ar >> i;
                        }),
              CArchiveException::genericException);
}

TEST(Archive, LinesReadWithoutTheirEnds) {
    // WriteString writes the characters without a length in front, so line ends are the only
    // separators.
    const std::string bytes = Stored([](CArchive& ar) { ar.WriteString("first\r\nsecond\n\nlast"); });
    std::string copy = bytes;
    CMemFile file(reinterpret_cast<BYTE*>(copy.data()), UINT(copy.size()));
    CArchive ar(&file, CArchive::load);
    std::vector<std::string> lines;
    // The call answers false only when nothing is left: the empty line between two newlines still
    // counts, and so does a last line without an end.
    for (CString line; ar.ReadString(line);)
        lines.push_back(line.str());
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "last"}));
}

TEST(Archive, OverAFileClosingGivesBackWhatWasReadAhead) {
    char path[] = "/tmp/hv_archive_XXXXXX";
    // mkstemp also creates and opens the file; only the name is wanted, so the descriptor is
    // closed at once.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        // A buffer of 128 bytes against 11000 bytes of data forces many flushes, some of them in
        // the middle of a record.
        CArchive ar(&file, CArchive::store, 128);
        for (int i = 0; i < 1000; ++i)
            ar << i << CString("record");
        // The archive closes before the file because it still has buffered bytes to write into it.
        ar.Close();
        file.Close();
    }
    {
        CFile file(path, CFile::modeRead);
        // A record takes 4 bytes for the number, 1 for the string's length and 6 for its text.
        EXPECT_EQ(file.GetLength(), 1000u * 11);
        CArchive ar(&file, CArchive::load, 128);
        int i = -1;
        CString s;
        ar >> i >> s;
        EXPECT_EQ(i, 0);
        EXPECT_EQ(s, "record");
        // Loading filled the buffer well past the first record. Closing must move the file back
        // over the unread part, so that whoever reads next starts at byte 11.
        ar.Close();
        EXPECT_EQ(file.GetPosition(), 11u);
    }
    std::remove(path);
}

} // namespace
