// The pattern cell grid and the dash phase against their NumPy
// transcription (data/make_pattern_reference.py), read from the recorder's
// call log.
#include "DrawcoreTest.h"

#include <cmath>

using namespace drawcore_test;

namespace {

struct Segment {
    double x1, y1, x2, y2;
};

// The kind decides which fields are filled: "cells" uses area, origin, cell, scale, resolution and
// cells, while every other kind uses lengths, polylines and pieces. The rest keep their defaults.
struct ReferenceCase {
    std::string kind, name;
    std::vector<double> area, origin, cell, lengths;
    double scale = 1;
    int resolution = 1000;
    std::vector<std::vector<hvs::tagGPOINT>> polylines;
    std::vector<std::pair<int, int>> cells;
    std::vector<Segment> pieces;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) {
    *os << c.kind << " " << c.name;
}

// Splits at commas, so "10,-2.5" gives {10, -2.5} and empty text gives an empty vector. std::stod
// throws on a part that does not begin with a number.
std::vector<double> Numbers(const std::string& text) {
    std::vector<double> v;
    std::stringstream s(text);
    for (std::string part; std::getline(s, part, ',');)
        v.push_back(std::stod(part));
    return v;
}

// Reads one case per line, with the inputs before " :" and the expected result after it; every
// data line needs that separator. Blank lines and lines starting with '#' are skipped. If the file
// cannot be opened, the loop never runs and the list is empty.
std::vector<ReferenceCase> ReadReference() {
    std::vector<ReferenceCase> cases;
    std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/pattern_reference.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t colon = line.find(" :");
        std::stringstream head(line.substr(0, colon)), tail(line.substr(colon + 2));
        ReferenceCase c;
        head >> c.kind >> c.name;
        std::string a, b, d;
        if (c.kind == "cells") {
            head >> a >> b >> d >> c.scale >> c.resolution;
            c.area = Numbers(a);
            c.origin = Numbers(b);
            c.cell = Numbers(d);
            for (std::string p; tail >> p;) {
                auto xy = Numbers(p);
                c.cells.emplace_back(int(xy[0]), int(xy[1]));
            }
        } else {
            head >> a;
            c.lengths = Numbers(a);
            // What remains of the head is the input polylines, separated by '|', with blanks
            // between the points: "0,0 100,0 | 0,10 50,10" gives two polylines of two points each.
            std::string rest;
            std::getline(head, rest);
            std::stringstream lines(rest);
            for (std::string l; std::getline(lines, l, '|');) {
                std::vector<hvs::tagGPOINT> pts;
                std::stringstream ps(l);
                for (std::string p; ps >> p;) {
                    auto xy = Numbers(p);
                    pts.push_back({xy[0], xy[1]});
                }
                c.polylines.push_back(pts);
            }
            for (std::string p; tail >> p;) {
                // A piece is written x1,y1-x2,y2, and the separator looks like a minus sign.
                // Searching after the first comma passes the sign of x1, and a '-' straight after
                // a comma is the sign of y1, so it is passed too. In "-5,-3--2,4" the hit at index
                // 3 is skipped and the one at index 5 splits it into "-5,-3" and "-2,4".
                // Coordinates must be in plain decimal form, since the minus in an exponent of y1
                // would be taken for the separator.
                size_t dash = p.find('-', p.find(',') + 1);
                while (p[dash - 1] == ',')
                    dash = p.find('-', dash + 1);
                auto from = Numbers(p.substr(0, dash)), to = Numbers(p.substr(dash + 1));
                c.pieces.push_back({from[0], from[1], to[0], to[1]});
            }
        }
        cases.push_back(c);
    }
    return cases;
}

// Every segment the processor drew, polylines split at their vertices.
std::vector<Segment> DrawnSegments(const std::vector<std::string>& log) {
    std::vector<Segment> out;
    for (const auto& line : log) {
        // Comparing rfind from position 0 with 0 is a prefix test, so the call's number and name
        // must open the log line.
        bool poly = line.rfind("63 PolyPolyline", 0) == 0, single = line.rfind("44 Polyline", 0) == 0;
        if (!poly && !single)
            continue;
        std::stringstream s(line);
        std::string word;
        // Read twice on purpose: the first word is the call's number, the second its name.
        s >> word >> word;
        std::vector<unsigned> counts;
        if (poly) {
            s >> word;
            // The point counts follow a prefix of seven characters, which is cut off before the
            // numbers are parsed.
            for (double v : Numbers(word.substr(7)))
                counts.push_back(unsigned(v));
        }
        s >> word; // n=N
        std::vector<hvs::tagGPOINT> pts;
        for (std::string p; s >> p && p != "->";) {
            auto xy = Numbers(p);
            pts.push_back({xy[0], xy[1]});
        }
        if (single)
            counts.push_back(unsigned(pts.size()));
        // Here at is the index of the current polyline's first point. With counts {3, 2} the
        // segments are 0-1, 1-2 and 3-4; nothing joins point 2 to point 3, and a count below 2
        // adds no segment.
        size_t at = 0;
        for (unsigned c : counts) {
            for (unsigned i = 1; i < c; ++i)
                out.push_back({pts[at + i - 1].x, pts[at + i - 1].y, pts[at + i].x, pts[at + i].y});
            at += c;
        }
    }
    return out;
}

class DrawcoreReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(DrawcoreReference, MatchesTheTranscription) {
    const ReferenceCase& c = GetParam();
    Host host(StandardProcessors(), "Caps10000=0\nCaps10009=0\n");
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    if (c.kind == "cells") {
        dc->SetLogicalResolution(c.resolution);
        int32_t cw = int32_t(c.cell[0]), ch = int32_t(c.cell[1]);
        // Twelve 32-bit values make the 48 bytes given in the first one. The last four are the
        // cell's single line, from (10,10) to (110,10); its length of 100 and its offset of 10 are
        // what the expected values below are scaled from.
        std::vector<int32_t> record = {48, 0, 0, cw, ch, 1, 1, 2, 10, 10, 110, 10};
        int32_t id = dc->RegisterFillPattern(reinterpret_cast<const ImaVectorPattern*>(record.data()));
        ASSERT_GE(id, 1006);
        dc->SetFillStyle(h, id);
        dc->SetFillVectorPatternScale(h, c.scale);
        POINT origin{int32_t(c.origin[0]), int32_t(c.origin[1])};
        dc->SetFillVectorPatternOrg(h, &origin);
        hvs::tagGPOINT area[4] = {
            {c.area[0], c.area[1]}, {c.area[2], c.area[1]}, {c.area[2], c.area[3]}, {c.area[0], c.area[3]}};
        // Only the calls made by Polygon may be left in the log, as the cells are recovered from
        // it.
        host.ClearLog();
        ASSERT_EQ(dc->Polygon(h, area, 4), 1);
        // Rounds twice, first the scaled resolution and then the length. With resolution 600 and
        // scale 0.33, 198 is the scaled resolution and 19.8 becomes a length of 20; the offset of
        // 10 becomes 1.98 and so 2.
        double length = std::floor(100 * std::floor(c.resolution * c.scale + 0.5) / 1000 + 0.5);
        std::vector<std::pair<int, int>> cells;
        for (const Segment& s : DrawnSegments(host.Log()))
            if (std::fabs(std::fabs(s.x2 - s.x1) - length) < 1e-9 && s.y1 == s.y2) {
                // A line may be drawn from either end, so its left end is taken. Taking off the
                // offset gives the cell's corner: with length 20 and offset 2, a line from x 22 to
                // 42 belongs to the cell at 20. Segments of another length or with a slope are not
                // counted as cells.
                double start = std::min(s.x1, s.x2);
                double offset = std::floor(10 * std::floor(c.resolution * c.scale + 0.5) / 1000 + 0.5);
                cells.emplace_back(int(start - offset), int(s.y1 - offset));
            }
        // Both lists are sorted, so the drawing order does not matter, but a cell drawn twice or
        // left out still fails.
        std::sort(cells.begin(), cells.end());
        std::vector<std::pair<int, int>> expected = c.cells;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(cells, expected);
    } else {
        int32_t style = dc->RegisterLineStyle(c.lengths.data(), int32_t(c.lengths.size()));
        dc->SetLineStyle(h, style);
        host.ClearLog();
        // The log gathers the dashes of all polylines, so the expected pieces must follow the same
        // order, polyline by polyline.
        for (const auto& line : c.polylines)
            ASSERT_EQ(dc->Polyline(h, line.data(), int32_t(line.size())), 1);
        std::vector<Segment> drawn = DrawnSegments(host.Log());
        // Stops the test on a different count, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(drawn.size(), c.pieces.size());
        for (size_t i = 0; i < drawn.size(); ++i) {
            const Segment &d = drawn[i], &e = c.pieces[i];
            // The four coordinate differences are summed, and a piece also matches when its two
            // ends are swapped.
            bool same = std::fabs(d.x1 - e.x1) + std::fabs(d.y1 - e.y1) + std::fabs(d.x2 - e.x2) +
                            std::fabs(d.y2 - e.y2) <
                        1e-9;
            bool reversed = std::fabs(d.x1 - e.x2) + std::fabs(d.y1 - e.y2) + std::fabs(d.x2 - e.x1) +
                                std::fabs(d.y2 - e.y1) <
                            1e-9;
            EXPECT_TRUE(same || reversed)
                << "piece " << i << ": " << d.x1 << "," << d.y1 << "-" << d.x2 << "," << d.y2;
        }
    }
    dc->DestroyGDC(h);
}

// The file is read when GoogleTest registers the cases, before a test body runs. Kind and name
// form the test's name, so together they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(NumPy, DrawcoreReference, ::testing::ValuesIn(ReadReference()),
                         [](const auto& info) { return info.param.kind + "_" + info.param.name; });

} // namespace
