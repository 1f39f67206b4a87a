// The ISO 8211 record reader: leaders, field descriptions and their format
// lists, subfield walking, repeated-leader records, and damaged files.
#include <iso8211/iso8211.h>

#include "Iso8211Builder.h"

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>

#include <cstring>
#include <string>

using namespace testdata;
using testkit::TempDir;

namespace {

// Builds small ISO 8211 files from the builder's pieces, writes them to a temporary directory and
// drives the C reader over them. The path is set first, Open then reads the descriptive record,
// and each Read makes one data record current for the accessors, which take field and subfield
// indexes. The damage tests start from a good file and overwrite single bytes at known offsets, so
// each case has one cause of failure. Errors come back as codes from functions returning numbers
// and as null from those returning pointers.
struct Reader {
    Iso8211Reader r{};
    explicit Reader(const std::string& path) { std::snprintf(r.path, sizeof r.path, "%s", path.c_str()); }
    // Runs after failed opens as well, so the damage cases need no cleanup of their own.
    ~Reader() { Iso8211Close(&r); }
    int Open() { return Iso8211Open(&r); }
    int Read() { return Iso8211ReadRecord(&r); }
    std::string Sub(int i, int j) {
        // "<null>" keeps a missing subfield apart from an empty one, and building the string by
        // length keeps zero bytes in binary data.
        const char* p = Iso8211GetSubfieldData(&r, i, j);
        return p ? std::string(p, static_cast<size_t>(Iso8211GetSubfieldLength(&r, i, j))) : "<null>";
    }
};

// A DDR describing a record identifier, a text field and a binary field.
std::string Ddr(const std::string& extraFormats = "(A,I,3R)", const std::string& extraLabels = "A!B!C!D!E") {
    // The fields cover the ways a subfield gets its length: TEXT relies on terminators, BINS on
    // binary widths and FIXD on character counts. In TEXT the 3R stands for three formats, so the
    // default list of three items serves five labels.
    return Record('L',
                  {{"0001", ControlDef("RECORD ID")},
                   {"TEXT", FieldDef("TEXT", extraLabels, extraFormats)},
                   {"BINS", FieldDef("BINS", "*X!Y!W", "(B(16),B(32),B14)")},
                   {"FIXD", FieldDef("FIXD", "NAME!CODE", "(A(3),I(2))")}},
                  true);
}

std::string TextField() {
    // Five values for five labels. The two UT in a row make the fourth one empty, and FT ends the
    // last.
    return "ab" + UT + "12" + UT + "1.5" + UT + UT + "-2" + FT;
}

std::string Dr(char id = 'D') {
    // The id goes into the leader, where 'R' changes how the next record is read. The explicit
    // length of 10 for BINS is needed because the bytes contain zeros, at which a plain string
    // literal would end.
    return Record(id,
                  {{"0001", "1" + FT},
                   {"TEXT", TextField()},
                   {"BINS", std::string("\x12\x34\x00\x00\x00\x07wxyz", 10) + FT},
                   {"FIXD", "ABC07" + FT}},
                  false);
}

TEST(Iso8211, ReadsFieldDescriptionsAndFormats) {
    // Declared before the reader, so it is destroyed after it, and the file is closed before its
    // directory goes.
    TempDir dir;
    Reader rd((dir.Write("a.ddf", Ddr() + Dr())).string());
    ASSERT_EQ(rd.Open(), 1);
    ASSERT_EQ(Iso8211GetFieldDefCount(&rd.r), 4);
    EXPECT_STREQ(Iso8211GetFieldDef(&rd.r, 1)->tag, "TEXT");
    EXPECT_EQ(Iso8211GetSubfieldDefCount(&rd.r, 0), 0); // control field
    ASSERT_EQ(Iso8211GetSubfieldDefCount(&rd.r, 1), 5);
    // The repeat count is expanded: 3R shows up as three separate R entries.
    const char* expected[] = {"A", "I", "R", "R", "R"};
    for (int j = 0; j < 5; ++j)
        EXPECT_STREQ(Iso8211GetSubfieldDefFormat(&rd.r, 1, j), expected[j]) << j;
    EXPECT_STREQ(Iso8211GetSubfieldDef(&rd.r, 2, 0)->name, "*X");
    // Indexes 0 to 4 are valid here, so 5 is the first one past the end.
    EXPECT_EQ(Iso8211GetSubfieldDef(&rd.r, 1, 5), nullptr);
    EXPECT_EQ(Iso8211GetFieldDefLength(&rd.r, 9), ISO8211_BAD_INDEX);
    // No data record yet.
    EXPECT_EQ(Iso8211GetFieldCount(&rd.r), ISO8211_NO_RECORD);
    EXPECT_EQ(Iso8211GetField(&rd.r, 0), nullptr);
}

TEST(Iso8211, WalksSubfieldsOfADataRecord) {
    TempDir dir;
    Reader rd((dir.Write("a.ddf", Ddr() + Dr())).string());
    ASSERT_EQ(rd.Open(), 1);
    ASSERT_EQ(rd.Read(), 1);
    ASSERT_EQ(Iso8211GetFieldCount(&rd.r), 4);
    EXPECT_EQ(Iso8211GetSubfieldCount(&rd.r, 0), 0);
    EXPECT_EQ(rd.Sub(1, 0), "ab");
    EXPECT_EQ(rd.Sub(1, 1), "12");
    EXPECT_EQ(rd.Sub(1, 2), "1.5");
    // An empty subfield is still present: it yields an empty string and not "<null>".
    EXPECT_EQ(rd.Sub(1, 3), "");
    EXPECT_EQ(rd.Sub(1, 4), "-2");
    // B(16) is 2 bytes, B(32) 4, B14 4.
    EXPECT_EQ(rd.Sub(2, 0), std::string("\x12\x34", 2));
    EXPECT_EQ(rd.Sub(2, 1), std::string("\x00\x00\x00\x07", 4));
    EXPECT_EQ(rd.Sub(2, 2), "wxyz");
    EXPECT_EQ(rd.Sub(3, 0), "ABC");
    EXPECT_EQ(rd.Sub(3, 1), "07");
    // Past the last record.
    EXPECT_EQ(rd.Read(), ISO8211_SHORT_READ);
    EXPECT_EQ(Iso8211GetFieldCount(&rd.r), 4); // the last record stays current
}

TEST(Iso8211, FieldLengthCountsTheTerminatorAndNeedsARecord) {
    TempDir dir;
    Reader rd((dir.Write("a.ddf", Ddr() + Dr())).string());
    // The same index gives three outcomes as the state advances: not open, no record, then a
    // length. The state is thus judged before the index.
    EXPECT_EQ(Iso8211GetFieldLength(&rd.r, 0), ISO8211_NOT_OPEN);
    ASSERT_EQ(rd.Open(), 1);
    EXPECT_EQ(Iso8211GetFieldLength(&rd.r, 0), ISO8211_NO_RECORD);
    ASSERT_EQ(rd.Read(), 1);
    EXPECT_EQ(Iso8211GetFieldLength(&rd.r, 1), static_cast<int32_t>(TextField().size()));
    // 2 + 4 + 4 data bytes and the terminator.
    EXPECT_EQ(Iso8211GetFieldLength(&rd.r, 2), 11);
    EXPECT_EQ(Iso8211GetFieldLength(&rd.r, 4), ISO8211_BAD_INDEX);
    EXPECT_EQ(Iso8211GetFieldLength(&rd.r, -1), ISO8211_BAD_INDEX);
}

TEST(Iso8211, FindSubfieldMatchesNamesIgnoringCaseButKeepsTheRepeatStar) {
    TempDir dir;
    Reader rd((dir.Write("a.ddf", Ddr() + Dr())).string());
    ASSERT_EQ(rd.Open(), 1);
    ASSERT_EQ(rd.Read(), 1);
    int i = -1, j = -1;
    // The label is stored as "*X", so a plain "x" misses although the tag matches in lower case.
    EXPECT_EQ(Iso8211FindSubfield(&rd.r, "bins", "x", &i, &j), 0);
    EXPECT_EQ(i, 2); // the field index is stored even on a miss
    EXPECT_EQ(Iso8211FindSubfield(&rd.r, "BINS", "*x", &i, &j), 1);
    EXPECT_EQ(j, 0);
    EXPECT_EQ(Iso8211FindSubfield(&rd.r, "TEXT", "E", &i, &j), 1);
    EXPECT_EQ(j, 4);
    EXPECT_EQ(Iso8211FindSubfield(&rd.r, "NONE", "E", &i, &j), 0);
    EXPECT_EQ(Iso8211FindSubfield(&rd.r, "", "E", &i, &j), 0);
}

TEST(Iso8211, RepeatedLeaderRecordsReuseTheDirectory) {
    // After a record with leader identifier 'R' the next one holds only its field area.
    std::string first = Dr('R');
    // Each value is as wide as the one it replaces, because the offsets and lengths of the first
    // record's directory are applied to these bytes.
    std::string area = std::string("1") + FT + "zz" + UT + "34" + UT + "9.5" + UT + UT + "-1" + FT +
                       std::string("\x00\x01\x00\x00\x00\x02qrst", 10) + FT + "XYZ99" + FT;
    // The first FT in the record ends its directory, so what follows it is the field area, 33
    // bytes here.
    ASSERT_EQ(area.size(), first.size() - first.find(FT) - 1);
    TempDir dir;
    Reader rd((dir.Write("a.ddf", Ddr() + first + area)).string());
    ASSERT_EQ(rd.Open(), 1);
    ASSERT_EQ(rd.Read(), 1);
    EXPECT_EQ(rd.Sub(1, 0), "ab");
    ASSERT_EQ(rd.Read(), 1);
    // A record without a leader of its own counts like any other.
    EXPECT_EQ(rd.r.recordCount, 2);
    EXPECT_EQ(rd.Sub(1, 0), "zz");
    EXPECT_EQ(rd.Sub(3, 0), "XYZ");
    EXPECT_EQ(rd.Read(), ISO8211_SHORT_READ);
}

TEST(Iso8211, OpenRejectsShortAndMalformedFiles) {
    std::string ddr = Ddr();
    std::string caret = ddr;
    // Byte 4 is the last of the five digits that give the record length.
    caret[4] = '^';
    std::string noTag = ddr;
    // Byte 23, the last of the 24-byte leader, gives the width of the tags in the directory.
    noTag[23] = '0';
    std::string cut = ddr.substr(0, ddr.size() - 10);
    // A directory entry pointing past the record.
    std::string farField = ddr;
    // Skips the 24-byte leader and the first entry's 4-character tag and 4-character length, so
    // the position is what gets overwritten.
    farField.replace(24 + 4 + 4, 4, "9000");
    // A record length shorter than its own directory.
    std::string shortRecord = ddr;
    // 30 bytes leave 6 after the leader, less than a single 12-character directory entry.
    shortRecord.replace(0, 5, "00030");
    // 32 characters, one more than a label may have.
    std::string longLabel = Record('L', {{"TEXT", FieldDef("TEXT", std::string(32, 'L'), "(A)")}}, true);
    // "A(", 30 digits and ")" make 33 characters.
    std::string longFormat =
        Record('L', {{"TEXT", FieldDef("TEXT", "A", "(A(" + std::string(30, '9') + "))")}}, true);
    struct Case {
        const char* name;
        std::string bytes;
        int code;
    } cases[] = {
        {"empty", "", ISO8211_BAD_FORMAT},
        {"shorter than a leader", ddr.substr(0, 23), ISO8211_SHORT_LEADER},
        {"caret in the leader", caret, ISO8211_BAD_FORMAT},
        {"no tag size", noTag, ISO8211_BAD_FORMAT},
        {"cut short", cut, ISO8211_SHORT_READ},
        {"field past the record", farField, ISO8211_BAD_FORMAT},
        {"record shorter than its directory", shortRecord, ISO8211_BAD_FORMAT},
        {"more formats than labels", Ddr("(A,I,3R)", "A!B!C!D"), ISO8211_BAD_FORMAT},
        {"repeat count past 32 bits", Ddr("(66000000014R)", "A!B"), ISO8211_BAD_FORMAT},
        {"format list without parentheses", Ddr("A,I", "A!B"), ISO8211_BAD_FORMAT},
        {"unclosed format list", Ddr("((A,I)", "A!B"), ISO8211_BAD_FORMAT},
        {"label over 31 characters", longLabel, ISO8211_BAD_FORMAT},
        {"format over 31 characters", longFormat, ISO8211_BAD_FORMAT},
    };
    TempDir dir;
    for (const Case& c : cases) {
        Reader rd((dir.Write("x.ddf", c.bytes)).string());
        EXPECT_EQ(rd.Open(), c.code) << c.name;
        // The file handle is not compared after a short leader; the other codes must leave it
        // null.
        if (c.code != ISO8211_SHORT_LEADER) {
            EXPECT_EQ(rd.r.file, nullptr) << c.name;
        }
        EXPECT_EQ(rd.r.ddrBuffer, nullptr) << c.name;
    }
    Reader missing((dir / "none.ddf").string());
    EXPECT_EQ(missing.Open(), ISO8211_CANNOT_OPEN);
}

TEST(Iso8211, DamagedDataRecordsCloseTheFileWithTheirOffset) {
    std::string ddr = Ddr();
    std::string dr = Dr();
    std::string undescribed = Record('D', {{"NONE", "x" + FT}}, false);
    // The fixed subfield A(3) runs past its field.
    std::string overrun = Record('D', {{"FIXD", "A" + FT}}, false);
    std::string farField = dr;
    // The same edit as for the descriptive record: the position in the first directory entry.
    farField.replace(24 + 4 + 4, 4, "9000");
    struct Case {
        const char* name;
        std::string record;
        int code;
        // The expected value is the end of the descriptive record plus the 24-byte leader, which
        // is where the first directory entry starts. All three cases with an offset fail on their
        // first field.
        long offset; // of the failing field from the file start; -1 when not checked
    } cases[] = {
        {"undescribed tag", undescribed, ISO8211_BAD_FORMAT, long(ddr.size() + 24)},
        {"subfield past its field", overrun, ISO8211_BAD_FORMAT, long(ddr.size() + 24)},
        {"field past the record", farField, ISO8211_BAD_FORMAT, long(ddr.size() + 24)},
        {"cut short", dr.substr(0, dr.size() - 3), ISO8211_SHORT_READ, -1},
    };
    TempDir dir;
    for (const Case& c : cases) {
        Reader rd((dir.Write("x.ddf", ddr + c.record)).string());
        // The descriptive record is intact, so the failure belongs to reading the data record.
        ASSERT_EQ(rd.Open(), 1) << c.name;
        EXPECT_EQ(rd.Read(), c.code) << c.name;
        if (c.code == ISO8211_BAD_FORMAT) {
            EXPECT_EQ(rd.r.file, nullptr) << c.name;
        }
        if (c.offset >= 0) {
            EXPECT_EQ(rd.r.errorOffset, c.offset) << c.name;
        }
        // After a failed read no stale or half-read data may be handed out.
        EXPECT_EQ(Iso8211GetSubfieldData(&rd.r, 0, 0), nullptr) << c.name;
    }
}

TEST(Iso8211, AccessorsWithoutAnOpenFile) {
    // Zero-initialised and never opened, which is the state the accessors must recognise.
    Iso8211Reader r{};
    EXPECT_EQ(Iso8211ReadRecord(&r), ISO8211_NOT_OPEN);
    EXPECT_EQ(Iso8211ReadRecord(nullptr), ISO8211_NOT_OPEN);
    EXPECT_EQ(Iso8211GetFileSize(&r), ISO8211_NOT_OPEN);
    EXPECT_EQ(Iso8211GetFieldCount(&r), ISO8211_NOT_OPEN);
    EXPECT_EQ(Iso8211GetSubfieldLength(&r, 0, 0), ISO8211_NOT_OPEN);
    EXPECT_EQ(Iso8211GetRecordBuffer(&r), nullptr);
    Iso8211Close(&r); // nothing open: nothing happens
}

TEST(Iso8211, CopySubfieldTruncatesTerminatesAndStopsAtTheFieldEnd) {
    std::string field = "ABCDEF" + UT + "G" + FT;
    char buf[4];
    // The buffer of 4 holds three characters and the closing zero. The source is still walked to
    // its terminator, so next lands after the UT, at 6 + 1 = 7.
    const char* next = Iso8211CopySubfield(field.data(), nullptr, buf, sizeof buf);
    EXPECT_STREQ(buf, "ABC");
    EXPECT_EQ(next, field.data() + 7);
    next = Iso8211CopySubfield(next, nullptr, buf, sizeof buf);
    EXPECT_STREQ(buf, "G");
    // Without a terminator the field's end bounds the copy.
    std::string bare = "XYZ";
    // Only two characters lie before the end. As there is no terminator to step over, next is the
    // end itself.
    next = Iso8211CopySubfield(bare.data(), bare.data() + 2, buf, sizeof buf);
    EXPECT_STREQ(buf, "XY");
    EXPECT_EQ(next, bare.data() + 2);
    // The 'q' would show if the copy left the buffer untouched; a size of 1 has room for the
    // closing zero alone.
    buf[0] = 'q';
    Iso8211CopySubfield(field.data(), nullptr, buf, 1);
    EXPECT_STREQ(buf, "");
}

TEST(Iso8211, SwapBytesReverses) {
    // An odd length, so the middle byte has to stay where it is.
    unsigned char b[] = {1, 2, 3, 4, 5};
    Iso8211SwapBytes(b, 5);
    EXPECT_EQ(std::memcmp(b, "\5\4\3\2\1", 5), 0);
    // A single byte has nothing to swap with, so b[0] keeps the 5 it got from the reversal.
    Iso8211SwapBytes(b, 1);
    EXPECT_EQ(b[0], 5);
}

} // namespace
