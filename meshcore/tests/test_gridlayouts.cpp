// Field-by-field record layouts and the locale-independent number text of the grid files.
#include "GridIO/GridLayouts.h"
#include "GridIO/KvText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace layout = grd::layout;

namespace {

// Two lower-case digits per byte, in memory order, so a little-endian field shows its lowest byte
// first: the int 3 reads 03000000.
std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t k = 0; k < n; ++k) {
        std::snprintf(b, sizeof b, "%02x", p[k]);
        s += b;
    }
    return s;
}

TEST(GridLayoutTest, TaggedGridRecordIsLittleEndianAtItsOffsets) {
    // Two 4-byte counts precede eight doubles, so double k, counted from 0, starts at 8 + 8k: the
    // x spacing (k = 2) at 24, the rotation (k = 6) at 56, the blank value (k = 7) at 64.
    layout::KvrbGridRecord r{3, -2, 1.0, 2.0, 0.5, 0.25, -1.0, 4.0, 0.0, 1.70141e38};
    uint8_t bytes[layout::kKvrbGridBytes];
    layout::Encode(r, bytes);
    // -2 is fffffffe in two's complement; a negative column count shows that the sign survives
    // both ways.
    EXPECT_EQ(Hex(bytes, 8), "03000000feffffff");
    EXPECT_EQ(Hex(bytes + 8, 8), "000000000000f03f");  // x of the lower-left node
    EXPECT_EQ(Hex(bytes + 24, 8), "000000000000e03f"); // x spacing
    EXPECT_EQ(Hex(bytes + 56, 8), "0000000000000000"); // rotation
    double blank;
    // Copying avoids a misaligned read through a cast pointer. The comparison holds only on a
    // little-endian host, since the raw bytes become the double directly.
    std::memcpy(&blank, bytes + 64, 8);
    EXPECT_EQ(blank, 1.70141e38);

    layout::KvrbGridRecord back = layout::DecodeKvrbGrid(bytes);
    EXPECT_EQ(back.rows, 3);
    EXPECT_EQ(back.cols, -2);
    EXPECT_EQ(back.ySize, 0.25);
    EXPECT_EQ(back.zMax, 4.0);

    layout::SectionHead head{{'D', 'A', 'T', 'A'}, 96};
    uint8_t h[8];
    layout::Encode(head, h);
    // The tag fills its four bytes without a terminator, so the length must be given or the string
    // would run on into the length field.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 4), "DATA");
    EXPECT_EQ(Hex(h + 4, 4), "60000000");
    EXPECT_TRUE(layout::HasTag(layout::DecodeSectionHead(h), "DATA"));
    EXPECT_EQ(layout::DecodeSectionHead(h).length, 96);
}

TEST(GridLayoutTest, Version6HeaderHasShortCountsAndNoPadding) {
    // Here the column count comes first, while the tagged record starts with the rows. Two 2-byte
    // counts put the six doubles at 4, 12, 20, 28, 36 and 44, positions a plain struct copy would
    // normally miss because compilers align doubles.
    layout::KvbbHeader hd{4, 3, 0, 3, 10, 12, -5, 5};
    uint8_t bytes[layout::kKvbbHeaderBytes];
    layout::Encode(hd, bytes);
    EXPECT_EQ(Hex(bytes, 4), "04000300");
    EXPECT_EQ(Hex(bytes + 4, 8), "0000000000000000");
    EXPECT_EQ(Hex(bytes + 44, 8), "0000000000001440"); // z maximum 5 ends the record
    layout::KvbbHeader back = layout::DecodeKvbbHeader(bytes);
    EXPECT_EQ(back.cols, 4);
    EXPECT_EQ(back.rows, 3);
    EXPECT_EQ(back.yMax, 12);
}

TEST(GridLayoutTest, FloatNodesNarrowWithoutUndefinedOverflow) {
    // Converting a double beyond float range is undefined in C++, so the encoder has to choose the
    // infinities itself for ±1e300.
    const double values[] = {1.5, 1.70141e38, 1e300, -1e300, NAN};
    uint8_t bytes[20];
    layout::EncodeFloats(values, 5, bytes);
    double back[5];
    layout::DecodeFloats(bytes, 5, back);
    EXPECT_EQ(back[0], 1.5);
    EXPECT_EQ(back[1], static_cast<double>(1.70141e38f));
    EXPECT_GE(back[1], 1.70141e38); // still blank by the blank rule
    EXPECT_EQ(back[2], INFINITY);
    EXPECT_EQ(back[3], -INFINITY);
    EXPECT_TRUE(std::isnan(back[4]));
}

TEST(KvTextTest, G14MatchesTheCLocalePrintf) {
    // The values sit around the switches of %G with 14 digits: the exponent form starts at 1e14
    // and below 1e-4. 99999999999999.5 has to be rounded before the form is chosen, as it becomes
    // 1E+14.
    const double values[] = {
        0,    -0.0,      1,       0.1,   1.70141e38, 123456789012345678.0, 1e-5,  100000,   1e14,
        1e15, -2.5e-300, 1.0 / 3, 65535, 4.9e-324,   99999999999999.5,     1e100, INFINITY, -INFINITY};
    for (double v : values) {
        char expected[64];
        // The reference text has a decimal point only while the process stays in the C locale, in
        // which a program starts.
        std::snprintf(expected, sizeof expected, "%.14G", v);
        std::string got;
        grd::AppendG14(got, v);
        EXPECT_EQ(got, expected);
    }
}

// A source that hands out its text `chunk` bytes at a time.
grd::CNumberScanner::Source Chunked(std::string text, size_t chunk) {
    // The position is shared, so copies of the source continue one read instead of each starting
    // over.
    auto pos = std::make_shared<size_t>(0);
    return [text = std::move(text), chunk, pos](char* buffer, size_t size) {
        // Limited by the chunk, the caller's buffer and the text left; once the text is used up
        // this gives 0, which marks the end.
        size_t n = std::min({chunk, size, text.size() - *pos});
        std::memcpy(buffer, text.data() + *pos, n);
        *pos += n;
        return n;
    };
}

TEST(KvTextTest, ScannerReadsTokensAcrossLinesAndChunks) {
    // Chunks of 1 and 3 bytes cut tokens such as KVAA and 1.70141E+38 across refills; the large
    // one never limits a read of this text.
    for (size_t chunk : {size_t(1), size_t(3), size_t(1 << 20)}) {
        SCOPED_TRACE(chunk);
        grd::CNumberScanner s(Chunked("KVAA\r\n 4 +3\r\n-1.5e2\t.25\n\n1.70141E+38 inf 7x", chunk));
        long a = 0, b = 0;
        double d[4] = {};
        EXPECT_TRUE(s.Literal("KVAA"));
        EXPECT_TRUE(s.Integer(a));
        EXPECT_TRUE(s.Integer(b));
        EXPECT_EQ(a, 4);
        EXPECT_EQ(b, 3);
        for (double& v : d)
            EXPECT_TRUE(s.Real(v));
        EXPECT_EQ(d[0], -150);
        EXPECT_EQ(d[1], 0.25);
        EXPECT_EQ(d[2], 1.70141e38);
        EXPECT_EQ(d[3], INFINITY);
        double v = 0;
        EXPECT_TRUE(s.Real(v)); // "7x": the number, then the letters fail
        EXPECT_EQ(v, 7);
        EXPECT_FALSE(s.Real(v));
    }
}

TEST(KvTextTest, ScannerFailsOnWhatScanfRejects) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // A number too large for a double still counts as read and gives infinity, and the smallest
    // denormal must not become 0. A second sign, as in +-1, is no number.
    const Case cases[] = {{"", false, 0},
                          {"   \n", false, 0},
                          {"abc", false, 0},
                          {"+-1", false, 0},
                          {"1e400", true, INFINITY},
                          {"-7", true, -7},
                          {"4.9406564584124654E-324", true, 4.9406564584124654E-324}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        grd::CNumberScanner s(Chunked(c.text, 100));
        double v = 0;
        EXPECT_EQ(s.Real(v), c.ok);
        // After a failed read nothing is assumed about the value.
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    grd::CNumberScanner s(Chunked("1 2 3", 100));
    EXPECT_TRUE(s.Skip(3));
    EXPECT_FALSE(s.Skip(1));
    // The two tags agree in their first two letters, so a match on a prefix would be caught here.
    grd::CNumberScanner t(Chunked("KVBB", 100));
    EXPECT_FALSE(t.Literal("KVAA"));
}

} // namespace
