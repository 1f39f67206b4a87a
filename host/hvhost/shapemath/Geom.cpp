// hvhost geom: thin wrappers over the geometry library's boolean operations,
// rectangle and polygon clipping, dashing and triangle-strip decomposition.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <platform/base/Numbers.h>
#include <string>
#include <vector>

#include <shapemath/ContourText.h>
#include <shapemath/Geometry.h>

#include "Command.h"

namespace hvhost {

namespace {

// Exposes single operations of the geometry library on small text files. Run picks a handler by
// the first argument; the handler checks its argument count, reads polygons or points, calls one
// library class and prints the result. The argument vector is passed on whole, so in the handlers
// args[0] is the subcommand and the operands start at args[1]. Readers report their own errors and
// return false, which the handlers turn into kFailed.
const char kName[] = "geom";

const char kUsage[] = "usage: hvhost geom bool OP A.txt B.txt\n"
                      "       hvhost geom clip-rect LEFT TOP RIGHT BOTTOM POLYGON.txt\n"
                      "       hvhost geom clip-rect LEFT TOP RIGHT BOTTOM --line POINTS.txt\n"
                      "       hvhost geom clip-line POLYGON.txt POINTS.txt\n"
                      "       hvhost geom dash LENGTHS POINTS.txt\n"
                      "       hvhost geom tristrip POLYGON.txt\n"
                      "\n"
                      "  bool       A OP B, OP one of intersection, union, difference (A minus B), xor;\n"
                      "             the result goes to standard output as a polygon file\n"
                      "  clip-rect  clips a polygon (or, with --line, a polyline) to the rectangle;\n"
                      "             y points up, so TOP is the larger y; prints a polygon file, or the\n"
                      "             pieces of the polyline as a contour file without hole flags\n"
                      "  clip-line  clips a polyline to the inside of a polygon in integer units;\n"
                      "             prints one piece per line as \"x1 y1 x2 y2\"\n"
                      "  dash       cuts a polyline by the dash pattern LENGTHS (comma-separated,\n"
                      "             drawn first, e.g. 2,1); prints one piece per line as \"x1 y1 x2 y2\"\n"
                      "  tristrip   decomposes a polygon into triangle strips; prints them as a contour\n"
                      "             file without hole flags (each vertex with the two before it forms a\n"
                      "             triangle)\n"
                      "\n"
                      "Polygon file (the clipper's text form), numbers separated by white space:\n"
                      "  the number of contours, then for each contour its vertex count, its hole\n"
                      "  flag (0 outer, 1 hole; holes are decided by the even-odd rule on input and\n"
                      "  reported on output) and one \"x y\" pair per vertex. Contours are closed\n"
                      "  implicitly. Example, a square with a square hole:\n"
                      "    2\n"
                      "    4\n"
                      "    0\n"
                      "    0 0\n    10 0\n    10 10\n    0 10\n"
                      "    4\n"
                      "    1\n"
                      "    3 3\n    7 3\n    7 7\n    3 7\n"
                      "Points file: \"x y\" pairs separated by white space, in polyline order.\n"
                      "Exit status: 0 done, 1 unreadable input, 2 bad usage.\n";

// A polygon built from, and read back as, the clipper's contour list with
// its hole flags (which the polygon class keeps for itself).
class ListPolygon : public hvs::GPolygon {
public:
    ListPolygon() = default;
    explicit ListPolygon(const hvs::GPolygon& p) : GPolygon(p) {}
    explicit ListPolygon(const tagGCONTOURLIST& list) { Construct(list); }
    // The reference points into the polygon, so it must not be used after the polygon is gone or
    // changed.
    const tagGCONTOURLIST& List() const { return contourList; }
};

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Returns false, not a status, so that the readers can end with "return Fail(...)". The command
// name is spelled out here and has to follow kName.
bool Fail(const std::string& message) {
    std::fprintf(stderr, "hvhost geom: %s\n", message.c_str());
    return false;
}

// Reads through a temporary contour list, which the polygon is built from; out is assigned only
// when the whole file was readable.
bool ReadPolygon(const std::string& path, ListPolygon& out) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return Fail("cannot open '" + path + "'");
    hvs::GPolygon::tagGCONTOURLIST list{0, nullptr, nullptr};
    std::string error;
    if (!hvs::GReadContourList(f.get(), 1, &list, &error))
        return Fail(path + ": " + error);
    // The polygon must be complete before the list is freed in the next step, and it must not keep
    // pointers into that list.
    out = ListPolygon(list);
    hvs::GFreeContourList(&list);
    return true;
}

// Accepts a finite number that fills the whole text, with a decimal point in any locale. On false,
// value is not to be used.
bool ParseDouble(const std::string& text, double& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (begin != end && *begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // The end test refuses "12abc", where from_chars stops after 12 and still reports success. The
    // finite test refuses "inf" and "nan", which from_chars reads as valid; "1e999" already fails
    // through ec.
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

// Splits the file into tokens by hand and pairs the numbers up at the end. New points are appended
// to what points already holds, and nothing is appended when the file is refused. An empty file
// succeeds with no points.
bool ReadPoints(const std::string& path, std::vector<hvs::tagGPOINT>& points) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return Fail("cannot open '" + path + "'");
    std::vector<double> values;
    std::string token;
    // Ends the current token. An empty token is fine, so runs of blanks and line ends count as one
    // separator.
    auto flush = [&]() {
        if (token.empty())
            return true;
        double v;
        if (!ParseDouble(token, v))
            return Fail(path + ": '" + token + "' is not a finite number");
        values.push_back(v);
        token.clear();
        return true;
    };
    // ch is an int so that EOF stays distinct from each byte value.
    for (int ch; (ch = std::fgetc(f.get())) != EOF;) {
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
            if (!flush())
                return false;
        } else if (token.size() < 64) {
            // Takes up to 64 characters; the 65th ends the read, so a file without white space
            // cannot grow the token without limit.
            token.push_back(static_cast<char>(ch));
        } else {
            return Fail(path + ": token too long");
        }
    }
    // The last number has no separator after it when the file does not end in a line break, so it
    // is still waiting in token.
    if (!flush())
        return false;
    // Guarantees that values[i + 1] exists below: five numbers are refused, six make three points.
    if (values.size() % 2 != 0)
        return Fail(path + ": odd number of coordinates");
    for (size_t i = 0; i < values.size(); i += 2)
        points.push_back(hvs::tagGPOINT{values[i], values[i + 1]});
    return true;
}

std::string Number(double v) {
    return plat::FormatDouble(v);
}

void PrintSegments(const std::vector<hvs::GLine2>& lines) {
    // The temporary strings from Number live until the printf call is done, so their c_str()
    // pointers are valid for it.
    for (const hvs::GLine2& l : lines)
        std::printf("%s %s %s %s\n", Number(l.begin.x).c_str(), Number(l.begin.y).c_str(),
                    Number(l.end.x).c_str(), Number(l.end.y).c_str());
}

int RunBool(const Args& args) {
    if (args.size() != 4)
        return UsageError(kName, "bool needs OP A.txt B.txt");
    // The operations return nothing: they replace the polygon they are called on with the result,
    // which is why they are called on a copy.
    const std::map<std::string, void (hvs::GPolygon::*)(const hvs::GPolygon&)> ops = {
        {"intersection", &hvs::GPolygon::Intersection},
        {"union", &hvs::GPolygon::Union},
        {"difference", &hvs::GPolygon::Difference},
        {"xor", &hvs::GPolygon::XOR}};
    auto op = ops.find(args[1]);
    if (op == ops.end())
        return UsageError(kName, "unknown operation '" + args[1] + "'");
    ListPolygon a, b;
    // B is not opened when A could not be read, so one error is printed at most.
    if (!ReadPolygon(args[2], a) || !ReadPolygon(args[3], b))
        return kFailed;
    // The polygon keeps (other op this), and its Difference leaves other minus
    // this, so B takes the operation with A as the other operand.
    ListPolygon result(b);
    (result.*(op->second))(a);
    hvs::GWriteContourList(stdout, 1, &result.List());
    return kOk;
}

// Reads args[1] to args[4] in the order LEFT TOP RIGHT BOTTOM; the caller must have checked the
// count. "0 10 5 0" spans x 0 to 5 and y 0 to 10. The order of opposite sides is not tested.
bool ParseRect(const Args& args, hvs::tagGRECT& r) {
    double v[4];
    for (int i = 0; i < 4; ++i)
        if (!ParseDouble(args[static_cast<size_t>(i) + 1], v[i]))
            return false;
    r = hvs::tagGRECT{v[0], v[1], v[2], v[3]};
    return true;
}

int RunClipRect(const Args& args) {
    // "clip-rect 0 10 5 0 --line p.txt" has seven arguments with the flag at index 5; without the
    // flag, six are needed and index 5 is the polygon file.
    bool line = args.size() == 7 && args[5] == "--line";
    if (args.size() != 6 && !line)
        return UsageError(kName, "clip-rect needs LEFT TOP RIGHT BOTTOM and a file");
    hvs::tagGRECT rect;
    if (!ParseRect(args, rect))
        return UsageError(kName, "clip-rect: the rectangle needs four finite numbers");
    hvs::GClipRect clipper(rect);
    if (line) {
        std::vector<hvs::tagGPOINT> points;
        if (!ReadPoints(args[6], points))
            return kFailed;
        std::vector<hvs::GPolyline> pieces;
        clipper.Clip(points.data(), static_cast<unsigned>(points.size()), pieces);
        // Writes the contour form by hand: the number of pieces, then each piece's vertex count
        // and vertices. Pieces are open lines, so no hole flag is written.
        std::printf("%zu\n", pieces.size());
        for (const hvs::GPolyline& piece : pieces) {
            std::printf("%u\n", piece.GetNumVertices());
            for (unsigned i = 0; i < piece.GetNumVertices(); ++i)
                std::printf("%s %s\n", Number(piece[static_cast<int>(i)].x).c_str(),
                            Number(piece[static_cast<int>(i)].y).c_str());
        }
        return kOk;
    }
    ListPolygon in, out;
    if (!ReadPolygon(args[5], in))
        return kFailed;
    clipper.Clip(in, out);
    hvs::GWriteContourList(stdout, 1, &out.List());
    return kOk;
}

int RunClipLine(const Args& args) {
    if (args.size() != 3)
        return UsageError(kName, "clip-line needs POLYGON.txt POINTS.txt");
    ListPolygon polygon;
    std::vector<hvs::tagGPOINT> points;
    // Both files are read before clipping, so an unreadable one leaves standard output empty.
    if (!ReadPolygon(args[1], polygon) || !ReadPoints(args[2], points))
        return kFailed;
    hvs::GLineClipPolygon clipper(polygon);
    std::vector<hvs::GLine2> pieces;
    clipper.Clip(points.data(), static_cast<unsigned>(points.size()), pieces);
    PrintSegments(pieces);
    return kOk;
}

int RunDash(const Args& args) {
    if (args.size() != 3)
        return UsageError(kName, "dash needs LENGTHS POINTS.txt");
    std::vector<double> lengths;
    // The added comma gives the last length an end like the others: "2,1" becomes "2,1," and
    // yields "2" and "1", after which find returns npos and the loop stops.
    std::string text = args[1] + ",";
    for (size_t start = 0, comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
        double v;
        // An empty item is not a number, so "2,,1" and an empty LENGTHS are refused, and lengths
        // holds at least one entry afterwards. Zero is allowed.
        if (!ParseDouble(text.substr(start, comma - start), v) || v < 0)
            return UsageError(kName, "dash: LENGTHS are non-negative numbers separated by commas");
        lengths.push_back(v);
    }
    std::vector<hvs::tagGPOINT> points;
    if (!ReadPoints(args[2], points))
        return kFailed;
    // Receives the lengths as pointer and count, so the vector has to stay unchanged while dashes
    // is in use; it outlives it here.
    hvs::GDashLineGenerator dashes(lengths.data(), static_cast<unsigned>(lengths.size()));
    std::vector<hvs::GLine2> pieces;
    dashes.Decompose(points.data(), static_cast<unsigned>(points.size()), pieces);
    PrintSegments(pieces);
    return kOk;
}

// Holds the strips until all are known, because the output starts with their number.
struct Strips {
    std::vector<std::vector<hvs::tagGPOINT>> list;
};

// Called by Decompose with one strip at a time. The vertices are copied into a vector of their
// own, so the strip does not depend on the caller's array after the return.
bool CollectStrip(const hvs::tagGPOINT* points, unsigned count, unsigned long user) {
    reinterpret_cast<Strips*>(user)->list.emplace_back(points, points + count);
    return true;
}

int RunTriStrip(const Args& args) {
    if (args.size() != 2)
        return UsageError(kName, "tristrip needs POLYGON.txt");
    ListPolygon polygon;
    if (!ReadPolygon(args[1], polygon))
        return kFailed;
    Strips strips;
    polygon.Decompose(CollectStrip, reinterpret_cast<unsigned long>(&strips));
    // Printed only now that Decompose has returned and the list is complete.
    std::printf("%zu\n", strips.list.size());
    for (const auto& strip : strips.list) {
        std::printf("%zu\n", strip.size());
        for (const hvs::tagGPOINT& p : strip)
            std::printf("%s %s\n", Number(p.x).c_str(), Number(p.y).c_str());
    }
    return kOk;
}

// Finds the handler by exact name and is the one place where exceptions from the handlers are
// caught.
int Run(const Args& args) {
    if (args.empty())
        return UsageError(kName, "missing subcommand");
    const std::map<std::string, int (*)(const Args&)> subcommands = {{"bool", RunBool},
                                                                     {"clip-rect", RunClipRect},
                                                                     {"clip-line", RunClipLine},
                                                                     {"dash", RunDash},
                                                                     {"tristrip", RunTriStrip}};
    auto sub = subcommands.find(args[0]);
    if (sub == subcommands.end())
        return UsageError(kName, "unknown subcommand '" + args[0] + "'");
    try {
        return sub->second(args);
    } catch (...) {
        // The library has reported its raise already.
        Fail("the operation failed inside the geometry library");
        // The status has to be given explicitly: Fail returns false, which would become 0, the
        // exit status for success.
        return kFailed;
    }
}

// Makes the command known by being constructed during static initialization; Run and the handlers
// cannot be named from outside.
const Registration reg{{kName, "polygon booleans, clipping, dashes and triangle strips", kUsage, Run}};

} // namespace

} // namespace hvhost
