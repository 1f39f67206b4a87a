// The Windows-metafile filter through the real loader: the containers, the
// options, the record loop's limits, the drawing state and the objects of
// its records.
#include <gtest/gtest.h>

#include "RecordingHost.h"
#include "WmfWriter.h"

#include <platform/base/Profile.h>
#include <platform/gdi/MetafileRecords.h>
#include <testkit/ToolbaseHost.h>

namespace {

using hvitest::Recorded;
using hvitest::RecordingHost;
using wmftest::WmfWriter;

using namespace plat::wmr;

// Builds small metafiles with WmfWriter, runs them through the import filter by way of
// RecordingHost, and checks the result code, the objects delivered and the messages reported. A
// result of 1 is success; other results are the id of the message that ended the import, or 5 when
// the format test turns the bytes down. Play clears the host's recording first, so one test can
// import several files, and Drawn leaves out the header and end objects to show what the records
// drew. The parameterised suites derive from this fixture, so each case starts with a caller and
// host of its own.
class Wmf : public ::testing::Test {
protected:
    // Declared before the host, so it is constructed first and destroyed last; the host's whole
    // life falls within the caller's.
    testkit::CallerInstanceFixture caller;
    RecordingHost host{"wmfimport"};

    int32_t Play(const std::vector<uint8_t>& bytes, uint16_t flags = 3, const char* options = nullptr) {
        host.Clear();
        return host.ImportMemory(bytes, flags, options);
    }
    // The pointers lead into host.objects, so they must not be used after the next Play, which
    // clears the recording before it imports.
    std::vector<const Recorded*> Drawn() const {
        std::vector<const Recorded*> out;
        for (const auto& r : host.objects)
            if (r.Kind() != HviObjectKind::Header && r.Kind() != HviObjectKind::EndOfObjects)
                out.push_back(&r);
        return out;
    }
    bool Reported(uint16_t id) {
        for (const auto& call : caller.Errors().Calls())
            if (call.messageId == id)
                return true;
        return false;
    }
};

// A font record: height, weight, italic/underline/strikeout, charset, face.
std::vector<uint8_t> Font(int16_t height, int16_t weight, bool decorated, const char* face,
                          int16_t escapement = 0) {
    // Five 16-bit values (height, width, escapement, orientation, weight), three flag bytes and
    // five zero bytes make 18 bytes, and the face with its closing zero follows them.
    std::vector<uint8_t> p;
    for (int16_t v : {height, int16_t(0), escapement, int16_t(0), weight}) {
        p.push_back(uint8_t(v));
        // The cast to unsigned comes before the shift so that a negative height splits cleanly:
        // -40 is 0xFFD8 and goes out as D8, FF.
        p.push_back(uint8_t(uint16_t(v) >> 8));
    }
    // One argument sets italic, underline and strikeout together.
    for (int i = 0; i < 3; ++i)
        p.push_back(decorated ? 1 : 0);
    p.insert(p.end(), {0, 0, 0, 0, 0});
    for (const char* f = face; *f; ++f)
        p.push_back(uint8_t(*f));
    p.push_back(0);
    return p;
}

// A 4 x 2 8-bit DIB, pixel value = x + 10 y, after `prefix` parameter bytes.
std::vector<uint8_t> DibRecord(std::initializer_list<int16_t> prefix, int width = 4, int height = 2) {
    // With the default size the DIB is 56 bytes after the prefix: a 40-byte header, two palette
    // entries of four bytes and two rows of four bytes.
    std::vector<uint8_t> p;
    for (int16_t v : prefix)
        WmfWriter::Put16(p, uint16_t(v));
    WmfWriter::Put32(p, 40);
    WmfWriter::Put32(p, uint32_t(width));
    // A positive height means the rows are stored bottom-up, so y 0 in the loop below is the
    // bottom row of the picture.
    WmfWriter::Put32(p, uint32_t(height));
    WmfWriter::Put16(p, 1);
    WmfWriter::Put16(p, 8);
    // Compression, image size and the two resolutions: zero stands for uncompressed pixels whose
    // size follows from width, height and depth.
    for (int i = 0; i < 4; ++i)
        WmfWriter::Put32(p, 0);
    WmfWriter::Put32(p, 2); // two colours
    WmfWriter::Put32(p, 0);
    WmfWriter::Put32(p, 0x000000);
    WmfWriter::Put32(p, 0xFFFFFF);
    // DIB rows are padded to four bytes: a width of 4 stays 4, a width of 5 would take 8. The
    // padding bytes continue the x count.
    const int row = (width + 3) & ~3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < row; ++x)
            p.push_back(uint8_t(x + 10 * y));
    return p;
}

// The header object carries the scale, the metafile object the box: an inch of 1000 gives 1/1000 =
// 0.001 units. BreakApart=0 leaves exactly three objects: header, metafile and end.
TEST_F(Wmf, PlaceableBoundsAndUnits) {
    ASSERT_TRUE(host.Loaded());
    WmfWriter w;
    // Rectangle parameters are stored last edge first: bottom 10, right 20, top 0, left 0.
    w.Record(kRectangle, {10, 20, 0, 0});
    EXPECT_EQ(Play(w.Placeable(0, 0, 500, 300, 1000), 3, "BreakApart=0"), 1);
    ASSERT_EQ(host.objects.size(), 3u);
    const HviObject& h = host.objects[0].object;
    EXPECT_EQ(h.moduleId, 121);
    EXPECT_EQ(h.headerFlags, HVIHDR_UNITS_X | HVIHDR_UNITS_Y);
    EXPECT_DOUBLE_EQ(h.unitsX, 0.001);
    const HviObject& m = host.objects[1].object;
    EXPECT_EQ(host.objects[1].Kind(), HviObjectKind::Metafile);
    EXPECT_EQ(m.metafileType, 1);
    EXPECT_EQ(m.metafileBounds[1], 300) << "a top-down box comes back with top and bottom exchanged";
    EXPECT_EQ(m.metafileBounds[3], 0);
    // The delivered bytes begin at the metafile's own header; the 22 bytes of the placeable header
    // are not part of them.
    EXPECT_EQ(host.objects[1].metafileBytes, w.Metafile());
    EXPECT_EQ(Play(w.Placeable(0, 0, 500, 300, 0)), 1);
    EXPECT_EQ(host.objects[0].object.headerFlags, 0) << "no units without a positive inch";
}

// An option given with a file import ends up in the caller's profile, in the section and under the
// key that the filter's string table names. The import from memory afterwards does not follow the
// stored 0.
TEST_F(Wmf, BreakApartZeroIsWrittenBack) {
    WmfWriter w;
    w.Record(kRectangle, {10, 20, 0, 0});
    // The lambda keeps the bytes in one vector because both iterators of the string must come from
    // the same container; two calls of Metafile would return two.
    const auto path = caller.Dir().Write("pic.wmf", [&] {
        auto b = w.Metafile();
        return std::string(b.begin(), b.end());
    }());
    EXPECT_EQ(host.ImportFile(path.string(), 3, "BreakApart=0"), 1);
    EXPECT_EQ(host.objects.size(), 3u);
    char value[8] = {};
    plat::GetPrivateProfileString("Options,WMFIMPORT", "BreakApart", "", value, sizeof value,
                                  caller.ProfilePath().string().c_str());
    EXPECT_STREQ(value, "0");
    host.Clear();
    EXPECT_EQ(host.ImportMemory(w.Metafile()), 1) << "memory without options always breaks apart";
    EXPECT_EQ(Drawn().size(), 1u);
}

// The message and the result differ on purpose of the code path: without a metafile entry
// LocateMetafile reports 15801, but ImportPass returns the read error, 14108, for every failure to
// locate. The format test probes quietly and only answers no.
TEST_F(Wmf, ClipboardFiles) {
    WmfWriter w;
    w.Record(kRectangle, {10, 20, 0, 0});
    EXPECT_EQ(Play(w.Clipboard(true)), 1);
    EXPECT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(Play(w.Clipboard(false), 2), 14108);
    EXPECT_TRUE(Reported(15801));
    EXPECT_EQ(Play(w.Clipboard(false), 1), 5) << "the format test does not accept it";
}

// The second metafile's records are valid but lie past the size written in the first header. The
// loop ends by that size, so one rectangle arrives and not two.
TEST_F(Wmf, RecordsStopAtTheHeadersEnd) {
    WmfWriter w;
    w.Record(kRectangle, {10, 20, 0, 0});
    std::vector<uint8_t> bytes = w.Metafile();
    WmfWriter more;
    more.Record(kRectangle, {1, 2, 0, 0});
    const std::vector<uint8_t> tail = more.Metafile();
    // Skips the second metafile's 18-byte header so that its records follow on directly.
    bytes.insert(bytes.end(), tail.begin() + 18, tail.end());
    EXPECT_EQ(Play(bytes), 1);
    EXPECT_EQ(Drawn().size(), 1u);
}

// One window extent and the output y it leads to, with the window origin at y 100 and a point at y
// 10.
struct FlipCase {
    const char* name;
    int16_t extentY;
    double y; // output y of logical y 10
    friend void PrintTo(const FlipCase& c, std::ostream* os) { *os << c.name; }
};

// Takes its fixture members from Wmf and adds only the parameter, so Play and Drawn work as in the
// plain tests.
class Flip : public Wmf, public ::testing::WithParamInterface<FlipCase> {};

// A vertical extent of zero or more turns y over within the window: 300 + 100 - 10 = 390. With
// -300 the point keeps its y of 10. The horizontal extent of 200 is positive, and x turns over
// only for a negative one, so x stays 0 in both cases.
TEST_P(Flip, WindowExtentFlipsY) {
    WmfWriter w;
    // Window records store y before x, so the origin is x 0, y 100 and the extent's first word is
    // the vertical one.
    w.Record(kSetWindowOrg, {100, 0});
    w.Record(kSetWindowExt, {GetParam().extentY, 200});
    // A count of 2 and then the points, here x before y: (0, 10) and (5, 10).
    w.Record(kPolyline, {2, 0, 10, 5, 10});
    ASSERT_EQ(Play(w.Metafile()), 1);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->points[1], GetParam().y);
    EXPECT_EQ(drawn[0]->points[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Flip,
                         ::testing::Values(FlipCase{"PositiveExtentFlips", 300, 300 + 100 - 10},
                                           FlipCase{"NegativeExtentPasses", -300, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// The restore arguments played in turn after two saves, and the result the import must end with.
struct RestoreCase {
    const char* name;
    std::vector<int16_t> restores;
    int32_t result;
    friend void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }
};

class Restore : public Wmf, public ::testing::WithParamInterface<RestoreCase> {};

// Negative arguments count back from the newest saved state, others index from the oldest. Two
// saves allow two restores of -1; a third finds nothing saved. Argument 0 drops the newer state
// and takes the oldest, while 5 lies beyond the two that exist. Both failures return 14104, the
// internal-error message, and end the import.
TEST_P(Restore, SavedStatesAreCounted) {
    WmfWriter w;
    w.Record(kSaveDc, {});
    w.Record(kSaveDc, {});
    for (int16_t n : GetParam().restores)
        w.Record(kRestoreDc, {n});
    EXPECT_EQ(Play(w.Metafile()), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Cases, Restore,
                         ::testing::Values(RestoreCase{"TwoRelative", {-1, -1}, 1},
                                           RestoreCase{"OneTooMany", {-1, -1, -1}, 14104},
                                           RestoreCase{"AbsoluteFirst", {0}, 1},
                                           RestoreCase{"AbsoluteBeyond", {5}, 14104}),
                         [](const auto& info) { return std::string(info.param.name); });

// Font and alignment are state that the text records pick up when they are played, so the second
// text shows the changed alignment but still has a selected font. The negative height of -40 comes
// back as 40.
TEST_F(Wmf, TextTakesTheFontAndAlignment) {
    WmfWriter w;
    w.Raw(kCreateFontIndirect, Font(-40, 700, true, "Arial"));
    w.Record(kSelectObject, {0});
    // Centre with baseline; the second alignment record below is right with bottom.
    w.Record(kSetTextAlign, {6 | 24});
    // The three characters are padded to an even length, so y starts at byte 6 and not at byte 5.
    w.Raw(kTextOut, {3, 0, 'a', 'b', 'c', 0, 7, 0, 5, 0}); // count 3, "abc", y 7, x 5
    w.Record(kSetTextAlign, {2 | 8});
    // 0xE9 is a single byte in the record and must come back as the two UTF-8 bytes C3 A9.
    w.Raw(kExtTextOut, {9, 0, 8, 0, 2, 0, 0, 0, 0xE9, 'x'}); // y 9, x 8, count 2, options 0
    ASSERT_EQ(Play(w.Metafile()), 1);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    const HviObject& a = drawn[0]->object;
    EXPECT_EQ(drawn[0]->text, "abc");
    EXPECT_EQ(a.position[0], 5);
    EXPECT_EQ(a.position[1], 7);
    EXPECT_EQ(a.textHeight, 40);
    EXPECT_EQ(a.textAttributes, 0x70 | 7 | 1 << 8);
    EXPECT_STREQ(a.face, "Arial");
    EXPECT_EQ(a.alignment, 2 << 8 | 2);
    EXPECT_EQ(drawn[1]->text, "\xC3\xA9x") << "the text right after the options word, as UTF-8";
    EXPECT_EQ(drawn[1]->object.alignment, 3 << 8 | 3);
}

// The arc must leave the current position alone. Move-to stores y 3, x 4, so the line runs from
// (4, 3) to (8, 9) as if no arc lay between.
TEST_F(Wmf, LineToAfterArcStartsAtThePosition) {
    WmfWriter w;
    w.Record(kMoveTo, {3, 4});
    w.Record(kArc, {0, 0, 10, 10, 20, 20, 0, 0});
    w.Record(kLineTo, {9, 8});
    ASSERT_EQ(Play(w.Metafile()), 1);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0]->Kind(), HviObjectKind::Arc);
    EXPECT_EQ(drawn[1]->points, (std::vector<double>{4, 3, 8, 9}));
}

// Object records carry no slot number, so the reader must assign the same slots as the writer.
// Deleting slot 0 makes it the lowest free one and the third pen goes there; selecting slot 0 then
// gives width 3, where the first pen had 1 and the second 2.
TEST_F(Wmf, ObjectsTakeTheLowestFreeSlot) {
    // A table of two slots: the third pen fits only because the deleted slot is used again.
    WmfWriter w(2);
    w.Record(kCreatePenIndirect, {0, 1, 1, 0xFF, 0}); // slot 0, red
    w.Record(kCreatePenIndirect, {0, 2, 2, 0, 0xFF}); // slot 1, blue
    w.Record(kDeleteObject, {0});
    w.Record(kCreatePenIndirect, {0, 3, 3, 0x00, 0x00}); // slot 0 again, black
    w.Record(kSelectObject, {0});
    w.Record(kRectangle, {1, 1, 0, 0});
    ASSERT_EQ(Play(w.Metafile()), 1);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->object.lineBundle.width, 3);
}

// The record has nine words and no bitmap, with the raster operation 0x00F00021 (pattern copy),
// low word first. It is drawn as a filled rectangle, and its width of 0 becomes 1 so that the box
// is not empty.
TEST_F(Wmf, PatternCopyWithoutWidthIsOneUnitWide) {
    WmfWriter w;
    w.Record(kDibBitBlt, {0x0021, 0x00F0, 0, 0, 0, 6, 0, 20, 10}); // height 6, width 0, y 20, x 10
    ASSERT_EQ(Play(w.Metafile()), 1);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->Kind(), HviObjectKind::Rectangle);
    EXPECT_EQ(drawn[0]->object.box[2] - drawn[0]->object.box[0], 1);
    EXPECT_EQ(drawn[0]->object.lineBundle.style, 5);
}

// The source words run height, width, y, x, and the destination words follow in the same order.
// The first record cuts two columns and one row out of the 4 x 2 DIB; the second names the full
// area.
TEST_F(Wmf, StretchDibIsCroppedToItsSource) {
    WmfWriter w;
    // rop, usage 0, source 1 x 2 at (1, 0), destination 10 x 20 at (0, 0).
    w.Raw(kStretchDib, DibRecord({0x0020, 0x00CC, 0, 1, 2, 0, 1, 20, 10, 0, 0}));
    w.Raw(kStretchDib, DibRecord({0x0020, 0x00CC, 0, 2, 4, 0, 0, 20, 10, 0, 0}));
    ASSERT_EQ(Play(w.Metafile()), 1);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_TRUE(drawn[0]->hadBitmap);
    EXPECT_EQ(drawn[0]->bitmapWidth, 2);
    EXPECT_EQ(drawn[0]->bitmapHeight, 1);
    EXPECT_EQ(drawn[1]->bitmapWidth, 4) << "a source covering the DIB keeps it whole";
    EXPECT_EQ(drawn[1]->object.bitmapBox[2], 10);
}

// A 4 x 2 DIB of the given depth and coding, after `prefix` parameter
// words: the header, two colours for the indexed depths, then `bits`.
std::vector<uint8_t> CodedDibRecord(std::initializer_list<int16_t> prefix, uint16_t bpp, uint32_t compression,
                                    const std::vector<uint8_t>& bits) {
    // After the prefix the layout matches DibRecord, except that depth, compression and image size
    // are set. The size is that of the bits passed in, which coded rows need because it does not
    // follow from width and height.
    std::vector<uint8_t> p;
    for (int16_t v : prefix)
        WmfWriter::Put16(p, uint16_t(v));
    for (uint32_t v : {40u, 4u, 2u})
        WmfWriter::Put32(p, v);
    WmfWriter::Put16(p, 1);
    WmfWriter::Put16(p, bpp);
    WmfWriter::Put32(p, compression);
    WmfWriter::Put32(p, uint32_t(bits.size()));
    for (int i = 0; i < 2; ++i)
        WmfWriter::Put32(p, 0);
    // Indexed depths announce two colours and store them below; deeper ones announce none, so the
    // bits follow the header directly.
    WmfWriter::Put32(p, bpp <= 8 ? 2 : 0);
    WmfWriter::Put32(p, 0);
    if (bpp <= 8) {
        WmfWriter::Put32(p, 0x000000);
        WmfWriter::Put32(p, 0xFFFFFF);
    }
    p.insert(p.end(), bits.begin(), bits.end());
    return p;
}

// Bitmaps other writers use arrive whole: 32-bit rows, run-length coded
// rows (drawn and as a brush's pattern); pixels that cannot be read leave
// out their bitmap with a warning, and the records after it are read on.
TEST_F(Wmf, CodedAndDeepDibsArriveAndUnreadableOnesAreLeftOut) {
    const std::initializer_list<int16_t> stretch = {0x0020, 0x00CC, 0, 2, 4, 0, 0, 20, 10, 0, 0};
    // Run-length pairs of count and value: 4 1 fills the bottom row with ones, 0 0 ends the row, 2
    // 0 and 2 1 make the top row 0 0 1 1, and 0 1 ends the bitmap.
    const std::vector<uint8_t> rle8 = {4, 1, 0, 0, 2, 0, 2, 1, 0, 1};
    WmfWriter w(1);
    // Four pixels by two rows at four bytes each make the 32 bytes.
    w.Raw(kStretchDib, CodedDibRecord(stretch, 32, 0, std::vector<uint8_t>(32, 0x80)));
    w.Raw(kStretchDib, CodedDibRecord(stretch, 8, plat::BI_RLE8, rle8));
    w.Raw(kStretchDib, CodedDibRecord(stretch, 24, 4, {0xFF, 0xD8, 0xFF, 0xE0})); // JPEG pixels
    // The brush takes slot 0, the only one of the table, and the rectangle after it shows its
    // pattern.
    w.Raw(kDibCreatePatternBrush, CodedDibRecord({3, 0}, 8, plat::BI_RLE8, rle8));
    w.Record(kSelectObject, {0});
    w.Record(kRectangle, {10, 20, 0, 0});
    ASSERT_EQ(Play(w.Metafile()), 1);
    auto drawn = Drawn();
    // Four pictures were written but the one with JPEG pixels is left out: two bitmaps and the
    // rectangle remain.
    ASSERT_EQ(drawn.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(drawn[i]->Kind(), HviObjectKind::Bitmap) << i;
        EXPECT_TRUE(drawn[i]->hadBitmap) << i;
        EXPECT_EQ(drawn[i]->bitmapWidth, 4) << i;
        EXPECT_EQ(drawn[i]->bitmapHeight, 2) << i;
    }
    EXPECT_EQ(drawn[0]->bitmapBits, 32);
    EXPECT_EQ(drawn[1]->bitmapBits, 8);
    ASSERT_EQ(drawn[2]->Kind(), HviObjectKind::Rectangle);
    EXPECT_EQ(drawn[2]->object.fillBundle.style, 8);
    // The pattern as plain rows: bottom 1 1 1 1, top 0 0 1 1.
    const std::vector<uint8_t> rows = {1, 1, 1, 1, 0, 0, 1, 1};
    // Header 40, two palette entries 8 and eight plain pixel bytes: the run-length coding is gone
    // from the delivered pattern.
    ASSERT_EQ(drawn[2]->pattern.size(), 40u + 8 + rows.size());
    EXPECT_EQ(std::vector<uint8_t>(drawn[2]->pattern.end() - 8, drawn[2]->pattern.end()), rows);
    int warnings = 0;
    // Counts the bad-format message only with flags 3. Exactly one is expected, for the one bitmap
    // left out, although the import as a whole returns 1.
    for (const auto& call : caller.Errors().Calls())
        warnings += call.messageId == 14109 && call.flags == 3;
    EXPECT_EQ(warnings, 1);
}

// Each case builds its bytes through a plain function pointer, so the lambdas below must not
// capture anything, and the bytes are made when the test runs.
struct HostileCase {
    const char* name;
    std::vector<uint8_t> (*write)();
    int32_t result;
    friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
};

class Hostile : public Wmf, public ::testing::WithParamInterface<HostileCase> {};

// The end marker tells the host that the import is complete, so a failed import may have delivered
// objects but must not close with it.
TEST_P(Hostile, EndsWithItsMessage) {
    EXPECT_EQ(Play(GetParam().write()), GetParam().result);
    EXPECT_TRUE(Reported(uint16_t(GetParam().result)));
    EXPECT_TRUE(host.objects.empty() || host.objects.back().Kind() != HviObjectKind::EndOfObjects);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Hostile,
    ::testing::Values(
        HostileCase{"RecordAboveLargest",
                    [] {
                        // Three head words and four parameters make 7 words, above the 4 that the
                        // header allows.
                        return WmfWriter().Record(kRectangle, {1, 2, 3, 4}).Metafile(4);
                    },
                    14109},
        HostileCase{"RecordBelowItsHeader",
                    [] {
                        // The size claims 2 words, but size and function number alone take 3.
                        return WmfWriter().Raw(kRectangle, {1, 2}, 2).Metafile();
                    },
                    14109},
        HostileCase{"LargestLiesBeyondTheFile",
                    [] {
                        // The claimed size of 0x7FFFFFF words passes the check against the
                        // header's largest record, so the check against the input's real length
                        // has to catch it; hence the read error and not the format message.
                        return WmfWriter().Raw(kRectangle, {1, 2, 3, 4}, 0x7FFFFFF).Metafile(0x7FFFFFFF);
                    },
                    14108},
        HostileCase{"MetafileAndRecordSizesBothLie",
                    [] {
                        // A record of four gigabytes: the buffer must not follow the claim.
                        auto b = WmfWriter().Raw(kRectangle, {1, 2, 3, 4}, 0x7FFFFFFF).Metafile(0x7FFFFFFF);
                        // Bytes 6 to 9 of the header are its size in words. With that inflated
                        // too, neither header field bounds the record, and only the input's true
                        // length remains as a limit.
                        b[6] = b[7] = b[8] = 0xFF, b[9] = 0x0F; // a metafile of a billion words
                        return b;
                    },
                    14108},
        HostileCase{"TextCount",
                    [] {
                        // Claims 200 characters where only two follow.
                        return WmfWriter().Raw(kTextOut, {200, 0, 'a', 'b'}).Metafile();
                    },
                    14109},
        HostileCase{"SlotOutsideTheTable", [] { return WmfWriter(2).Record(kSelectObject, {7}).Metafile(); },
                    14109},
        HostileCase{"EmptySlot", [] { return WmfWriter(2).Record(kDeleteObject, {1}).Metafile(); }, 14109},
        HostileCase{"PaletteEntriesWithoutPalette",
                    [] {
                        return WmfWriter().Record(kSetPalEntries, {0, 1, 0, 0}).Metafile();
                    },
                    14109},
        HostileCase{"DibWithoutItsBits",
                    [] {
                        auto p = DibRecord({0x0020, 0x00CC, 0, 0, 0, 0, 2, 4, 0, 0});
                        p.resize(p.size() - 4);
                        return WmfWriter().Raw(kDibBitBlt, p).Metafile();
                    },
                    14109},
        HostileCase{"PatBltBeyondReason",
                    [] {
                        return WmfWriter().Record(kPatBlt, {0x0021, 0x00F0, 32000, 32000, 0, 0}).Metafile();
                    },
                    14109},
        HostileCase{"NoObjectSlotLeft",
                    [] {
                        // The table has one slot, so the second brush finds none free. This
                        // returns the internal-error message, as a restore without a saved state
                        // does.
                        return WmfWriter(1)
                            .Record(kCreateBrushIndirect, {0, 0, 0, 0})
                            .Record(kCreateBrushIndirect, {0, 0, 0, 0})
                            .Metafile();
                    },
                    14104}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
