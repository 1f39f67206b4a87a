// Cell resampling: reading each depth, the bilinear arithmetic, masks,
// transparent colours and the marks of the generic members.
#include "BxfTest.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

using namespace bxftest;
using namespace drawcore;

namespace {

// One cell rendered into a w x h 24-bit strip prefilled with `fill`; pixels
// read back as 0x00RRGGBB by strip row and column.
struct Cell {
    int w, h;
    int64_t stride;
    std::vector<uint8_t> strip;
    std::vector<uint8_t> marks;

    Cell(int width, int rows, uint32_t fill = 0x00ABCDEF)
        : w(width), h(rows), stride(BxfRowStride(width, 24)), strip(size_t(stride * rows)),
          marks(size_t(BxfRowStride(width, 1) * rows), 0xFF) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = strip.data() + stride * y + 3 * x;
                p[0] = uint8_t(fill);
                p[1] = uint8_t(fill >> 8);
                p[2] = uint8_t(fill >> 16);
            }
    }
    int Render(const std::vector<uint8_t>& dib, const double* rect, const double* quad, bool bilinear,
               const std::vector<uint8_t>* mask = nullptr, const uint32_t* colors = nullptr,
               uint32_t count = 0, bool marking = false, bool alpha = false) {
        BxfDibInfo source, m;
        EXPECT_TRUE(BxfReadDib(dib.data(), source));
        if (mask) {
            EXPECT_TRUE(BxfReadDib(mask->data(), m));
        }
        // The row pointer addresses the strip's last row (stored first).
        return BxfResampleCell(source, mask ? &m : nullptr, colors, count, rect, quad, strip.data(),
                               marking ? marks.data() : nullptr, nullptr, w, h, bilinear, alpha);
    }
    uint32_t At(int x, int y) const {
        const uint8_t* p = strip.data() + stride * (h - 1 - y) + 3 * x;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    bool Marked(int x, int y) const {
        const uint8_t* row = marks.data() + BxfRowStride(w, 1) * (h - 1 - y);
        return !(row[x / 8] & (0x80 >> (x % 8)));
    }
};

// The source's own grid: cell rect {0, 0, w - 1, h - 1} on the same quad.
void Grid(int w, int h, double rect[4], double quad[8]) {
    rect[0] = rect[1] = 0;
    rect[2] = w - 1;
    rect[3] = h - 1;
    const double q[8] = {0, 0, double(w - 1), 0, double(w - 1), double(h - 1), 0, double(h - 1)};
    std::copy(q, q + 8, quad);
}

TEST(BxfResample, MonoWithEqualEntriesIsBlackAndWhite) {
    const auto dib =
        MakeDib(4, 2, 1, {Quad(0x123456), Quad(0x123456)}, [](int x, int) { return uint32_t(x & 1); });
    double rect[4], quad[8];
    Grid(4, 2, rect, quad);
    Cell c(4, 2);
    ASSERT_EQ(c.Render(dib, rect, quad, false), 0);
    EXPECT_EQ(c.At(0, 0), 0u);
    EXPECT_EQ(c.At(1, 0), 0xFFFFFFu);
}

TEST(BxfResample, IndexBeyondTheTableIsBlack) {
    const auto dib =
        MakeDib(3, 2, 8, {Quad(0x102030), Quad(0x405060)}, [](int x, int) { return uint32_t(x * 100); });
    double rect[4], quad[8];
    Grid(3, 2, rect, quad);
    for (bool generic : {false, true}) {
        if (generic) {
            BxfEngineFlags |= BxfForceGeneric;
        }
        Cell c(3, 2);
        ASSERT_EQ(c.Render(dib, rect, quad, false), 0);
        EXPECT_EQ(c.At(0, 1), 0x102030u);
        EXPECT_EQ(c.At(1, 1), 0u);
        EXPECT_EQ(c.At(2, 1), 0u);
        BxfResetEngineFlagsForTest();
    }
}

// A transparent colour of an 8-bit source's table hides exactly the pixels
// of that index, also when another index has the same colour bytes reserved.
TEST(BxfResample, TransparentIndexOfAnIndexedSource) {
    const auto dib = MakeDib(4, 2, 8, {Quad(0x000000), Quad(0xFF0000), Quad(0x00FF00)},
                             [](int x, int) { return uint32_t(x % 3); });
    const uint32_t hidden[1] = {ToColorRef(0xFF0000)};
    double rect[4], quad[8];
    Grid(4, 2, rect, quad);
    Cell c(4, 2);
    ASSERT_EQ(c.Render(dib, rect, quad, false, nullptr, hidden, 1), 0);
    EXPECT_EQ(c.At(0, 0), 0u);
    EXPECT_EQ(c.At(1, 0), 0xABCDEFu);
    EXPECT_EQ(c.At(2, 0), 0x00FF00u);
    EXPECT_EQ(c.At(3, 0), 0u);
}

// 16.16 bilinear of a horizontal ramp: the position moves back by 0x7FFF,
// the fraction is the next byte, and the blend floors at each step.
TEST(BxfResample, BilinearFixedArithmetic) {
    const uint8_t levels[4] = {0, 100, 200, 255};
    const auto dib = MakeDib(4, 1, 24, {}, [&](int x, int) { return uint32_t(levels[x]) * 0x010101u; });
    // Twice the size: the quad spans 0..6 for columns 0..3 (+0.9999).
    const double rect[4] = {0, 0, 3, 0};
    const double quad[8] = {0, 0, 6, 0, 6, 0, 0, 0};
    Cell c(7, 1);
    ASSERT_EQ(c.Render(dib, rect, quad, true), 0);
    // Column j: U = j * trunc(3.9999 * 65536 / 6); U' = U - 0x7FFF.
    const int64_t slope = int64_t((3 + 0.9999) * 65536 / 6);
    for (int j = 0; j < 7; ++j) {
        uint32_t u = uint32_t(j * slope);
        u -= std::min<uint32_t>(u, 0x7FFF);
        const int iu = int(u >> 16), fu = int((u >> 8) & 0xFF);
        const int i1 = iu >= 3 ? iu : iu + 1;
        const int c0 = levels[iu] << 8, c1 = levels[i1] << 8;
        const int top = c0 + (((c1 - c0) * fu) >> 8);
        const uint32_t expected = uint32_t(top >> 8) * 0x010101u;
        EXPECT_EQ(c.At(j, 0), expected) << j;
    }
    // The last column samples itself for its missing neighbour.
    EXPECT_EQ(c.At(6, 0), 255u * 0x010101u);
}

// A bilinear mask form beside a cleared mask bit keeps p00's colour unblended.
TEST(BxfResample, BilinearMaskBesideAClearedBit) {
    const auto dib = MakeDib(2, 1, 24, {}, [](int x, int) { return x ? 0xFFFFFFu : 0u; });
    const auto mask = MakeDib(2, 1, 1, {Quad(0), Quad(0xFFFFFF)}, [](int x, int) { return x ? 0u : 1u; });
    const double rect[4] = {0, 0, 1, 0};
    const double quad[8] = {0, 0, 3, 0, 3, 0, 0, 0};
    for (bool generic : {false, true}) {
        if (generic) {
            BxfEngineFlags |= BxfForceGeneric;
        }
        Cell c(4, 1);
        ASSERT_EQ(c.Render(dib, rect, quad, true, &mask), 0);
        // Columns sampling pixel 0 draw it plain black; those at pixel 1 are masked.
        EXPECT_EQ(c.At(1, 0), 0u) << generic;
        EXPECT_EQ(c.At(3, 0), 0xABCDEFu) << generic;
        BxfResetEngineFlagsForTest();
    }
}

// The generic members clear exactly the marks of the pixels they write.
TEST(BxfResample, MarksAreTheWrittenPixels) {
    const auto dib = MakeDib(6, 3, 24, {}, [](int x, int y) { return uint32_t(x * 40 + y); });
    const uint32_t hidden[1] = {ToColorRef(2 * 40 + 1)};
    double rect[4], quad[8];
    Grid(6, 3, rect, quad);
    Cell c(8, 3);
    ASSERT_EQ(c.Render(dib, rect, quad, false, nullptr, hidden, 1, true), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool written = x < 6 && !(x == 2 && y == 1);
            EXPECT_EQ(c.Marked(x, y), written) << x << "," << y;
        }
}

// Interior runs go a word a pixel (nearest) or three channels at a time
// (bilinear, 24 bits); the byte-by-byte step gives the same bytes, at 24 and
// 32 bits. Seeded random sources and cells
// turned, scaled and sheared, some reaching past the source's right and
// bottom edges (where the runs hand over to the clamped step) and some
// exactly as wide as the source.
TEST(BxfResample, WordAndByteRunsAgree) {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    };
    auto real = [&](double lo, double hi) { return lo + (hi - lo) * (next() % 100000) / 100000.0; };
    for (int trial = 0; trial < 120; ++trial) {
        const bool bilinear = trial % 2 == 0;
        const int bits = trial % 4 < 2 ? 24 : 32;
        const int sw = 2 + int(next() % 70), sh = 2 + int(next() % 50);
        const auto dib = MakeDib(sw, sh, bits, {}, [&](int, int) { return next(); });
        double rect[4] = {0, 0, double(sw - 1), double(sh - 1)};
        // The source's corners placed by a random linear map and offset.
        const double a = real(-1.6, 1.6), b = real(-1.6, 1.6), c = real(-1.6, 1.6), d = real(-1.6, 1.6);
        const double ox = real(0, 90), oy = real(0, 70);
        const double corners[4][2] = {
            {0, 0}, {double(sw - 1), 0}, {double(sw - 1), double(sh - 1)}, {0, double(sh - 1)}};
        double quad[8];
        for (int k = 0; k < 4; ++k) {
            quad[2 * k] = ox + a * corners[k][0] + b * corners[k][1];
            quad[2 * k + 1] = oy + c * corners[k][0] + d * corners[k][1];
        }
        if (trial % 10 < 2) // one to one: runs as wide as the source
            Grid(sw, sh, rect, quad);
        Cell fast(200, 160, 0x00123456), bytes(200, 160, 0x00123456);
        ASSERT_EQ(fast.Render(dib, rect, quad, bilinear), 0);
        BxfEngineFlags |= BxfForceScalar;
        ASSERT_EQ(bytes.Render(dib, rect, quad, bilinear), 0);
        BxfResetEngineFlagsForTest();
        ASSERT_EQ(fast.strip, bytes.strip) << "trial " << trial << " source " << sw << " x " << sh << " at "
                                           << bits << " bits" << (bilinear ? ", bilinear" : "");
    }
}

// The fast members' bands of columns and interior runs (word copies, the
// vector blend, loads running past a pixel's taps) against whole rows
// stepped byte by byte, at every depth: sources of odd widths and of widths
// whose 24-bit rows have no padding (where a wide load at the end of row 0
// would run past the pixels), cells over a window of the source, placements
// cut by the strip's edges, and strips wider than a nearest band.
TEST(BxfResample, BandsAndRunsAgreeWithWholeRows) {
    struct Case {
        const char* name;
        int bits, sw, sh;     // the source
        int width, rows;      // the strip
        double scale, spread; // of the placement: scale +- spread
        bool window;          // a cell over part of the source
    };
    static const Case kCases[] = {
        {"1 bit, odd width", 1, 37, 23, 120, 90, 1.5, 1.2, false},
        {"4 bits, window", 4, 29, 31, 120, 90, 1.5, 1.2, true},
        {"8 bits, odd width", 8, 41, 33, 120, 90, 1.2, 1.0, false},
        {"16 bits, window", 16, 35, 22, 120, 90, 1.5, 1.2, true},
        {"24 bits, odd width", 24, 37, 29, 120, 90, 1.5, 1.2, false},
        {"24 bits, rows without padding", 24, 40, 24, 120, 90, 1.2, 1.0, false},
        {"24 bits, window without padding", 24, 44, 28, 120, 90, 1.5, 1.2, true},
        {"24 bits, wider than a nearest band", 24, 40, 16, 1500, 120, 33, 3, false},
        {"32 bits, odd width", 32, 33, 21, 120, 90, 1.5, 1.2, false},
        {"32 bits, wider than a nearest band", 32, 36, 12, 1500, 120, 38, 3, true},
    };
    uint64_t state = 0x2545F4914F6CDD1Dull;
    auto next = [&]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    };
    auto real = [&](double lo, double hi) { return lo + (hi - lo) * (next() % 100000) / 100000.0; };
    for (const Case& c : kCases) {
        std::vector<RGBQUAD> table;
        if (c.bits <= 8)
            for (int k = 0; k < (1 << c.bits); ++k)
                table.push_back(Quad(next()));
        const auto dib = MakeDib(c.sw, c.sh, c.bits, table, [&](int, int) { return next(); });
        for (int trial = 0; trial < 16; ++trial) {
            const bool bilinear = trial % 2 == 1;
            double rect[4] = {0, 0, double(c.sw - 1), double(c.sh - 1)};
            if (c.window) {
                rect[0] = double(next() % (c.sw / 2));
                rect[1] = double(next() % (c.sh / 2));
                rect[2] = double(c.sw / 2 + int(next() % (c.sw - c.sw / 2)));
                rect[3] = double(c.sh / 2 + int(next() % (c.sh - c.sh / 2)));
            }
            // The cell's corners turned, scaled and sheared, some reaching
            // past the strip; the first two trials place it one to one, so
            // that its runs end on the source's last column and on row 0.
            const double turn = real(0, 6.2832), sx = real(c.scale - c.spread, c.scale + c.spread),
                         sy = real(c.scale - c.spread, c.scale + c.spread), shear = real(-0.5, 0.5);
            const double a = sx * std::cos(turn), b = -sy * std::sin(turn) + shear, d = sx * std::sin(turn),
                         e = sy * std::cos(turn);
            const double ox = real(-0.2, 0.8) * c.width, oy = real(-0.2, 0.8) * c.rows;
            const double corners[4][2] = {
                {rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}, {rect[0], rect[3]}};
            double quad[8];
            for (int k = 0; k < 4; ++k) {
                const double x = corners[k][0] - rect[0], y = corners[k][1] - rect[1];
                quad[2 * k] = ox + a * x + b * y;
                quad[2 * k + 1] = oy + d * x + e * y;
            }
            if (trial < 2)
                for (int k = 0; k < 4; ++k) {
                    quad[2 * k] = corners[k][0];
                    quad[2 * k + 1] = corners[k][1];
                }
            Cell fast(c.width, c.rows, 0x00123456), whole(c.width, c.rows, 0x00123456);
            ASSERT_EQ(fast.Render(dib, rect, quad, bilinear), 0);
            BxfEngineFlags |= BxfForceScalar;
            ASSERT_EQ(whole.Render(dib, rect, quad, bilinear), 0);
            BxfResetEngineFlagsForTest();
            ASSERT_EQ(fast.strip, whole.strip)
                << c.name << ", trial " << trial << (bilinear ? ", bilinear" : "");
        }
    }
}

// Cells against an independent transcription of the span walk, the 16.16
// stepping, the bilinear shift and the alpha blend (data/make_cells.py).
TEST(BxfResample, CellsMatchTheTranscription) {
    std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/cells.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    std::getline(in, line);
    int cells = 0;
    while (!line.empty()) {
        std::istringstream head(line);
        std::string word, name;
        int bits, sw, sh, width, rows, bilinear, alpha;
        double rect[4], quad[8];
        head >> word >> name >> bits >> sw >> sh >> width >> rows >> bilinear >> alpha;
        ASSERT_EQ(word, "cell");
        for (double& v : rect)
            head >> v;
        for (double& v : quad)
            head >> v;
        std::map<std::pair<int, int>, uint32_t> expected;
        while (std::getline(in, line) && line.rfind("px", 0) == 0) {
            std::istringstream px(line.substr(2));
            int i, j, b, g, r;
            px >> i >> j >> b >> g >> r;
            expected[{i, j}] = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        }
        if (in.eof() && line.rfind("px", 0) == 0)
            line.clear();
        const auto dib = MakeDib(sw, sh, bits, {}, [](int x, int y) {
            return uint32_t((x * 37 + y * 11) & 255) | uint32_t((x * 5 + y * 71) & 255) << 8 |
                   uint32_t(((x ^ y) * 13) & 255) << 16 | uint32_t((x * 29 + y * 3) & 255) << 24;
        });
        Cell c(width, rows, 0x00C86432);
        ASSERT_EQ(c.Render(dib, rect, quad, bilinear != 0, nullptr, nullptr, 0, false, alpha != 0), 0);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < width; ++j) {
                auto it = expected.find({i, j});
                ASSERT_EQ(c.At(j, i), it == expected.end() ? 0x00C86432u : it->second)
                    << name << " row " << i << " column " << j;
            }
        ++cells;
        if (in.eof())
            break;
    }
    EXPECT_EQ(cells, 5);
}

TEST(BxfResample, EmptyStripAndUnknownDepth) {
    auto dib = MakeDib(2, 2, 24, {}, [](int, int) { return 0u; });
    double rect[4], quad[8];
    Grid(2, 2, rect, quad);
    Cell c(2, 2);
    BxfDibInfo info;
    ASSERT_TRUE(BxfReadDib(dib.data(), info));
    EXPECT_EQ(
        BxfResampleCell(info, nullptr, nullptr, 0, rect, quad, c.strip.data(), nullptr, nullptr, 0, 2, 0, 0),
        0);
    info.bits = 2;
    EXPECT_EQ(
        BxfResampleCell(info, nullptr, nullptr, 0, rect, quad, c.strip.data(), nullptr, nullptr, 2, 2, 0, 0),
        BXF_E_DEPTH);
}

} // namespace
