// Reading and running the scene text of `hvhost draw`.
#include "Scene.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include <drawcore/GDC.h>
#include <drawcore/ImaBitmap.h>
#include <drawcore/ImaPolygon.h>
#include <drawcore/ImportDraw.h>
#include <platform/base/Endian.h>
#include <platform/base/Numbers.h>
#include <platform/gdi/Metafile.h>
#include <shapemath/Geometry.h>
#include <toolbase/Bitmap.h>
#include <toolbase/Error.h>

namespace hvhost::draw {

namespace {

// What a call's arguments are.
enum class Shape {
    // Such a row refuses a number after its name; the PopCTM, PushGDC, PopGDC, BeginPath and
    // EndPath rows use this shape as well.
    None,        // PushCTM
    Points,      // x y pairs, at least one pair
    Sized,       // sizes then x y pairs matching them
    Ints,        // a fixed number of integers
    Doubles,     // a fixed number of numbers
    Colour,      // one #RRGGBB
    Lengths,     // one or more numbers
    OptionalBox, // nothing or four numbers
    Text,        // a fixed number of numbers, then one quoted text
    File,        // a destination box, then a file
    Import       // an extension and a file, then a destination box
};

// Marks a token that came from a quoted text.
constexpr char kTextMark = '\x01';

using Runner = std::function<int32_t(const IMAFNTAB&, GDCHANDLE, const SceneCall&)>;

// One row of the call table. CheckShape reads shape and count to test a line's arguments, and
// RunScene later calls run on the SceneCall that passed. The runners index numbers and colours
// without testing them, so a row whose shape or count does not fit its runner would read past the
// end of a vector.
struct CallForm {
    const char* name;
    Shape shape;
    // Text, File and Import compare it too: TextOut has 2 for the x y before its text, and the
    // file calls have 4 for their box. The other shapes have tests of their own in CheckShape and
    // ignore it.
    int count; // numbers of Ints and Doubles
    Runner run;
};

// Views the numbers in place as points, so 10 20 30 40 read as (10,20) and (30,40). This relies on
// tagGPOINT being two doubles, x then y, with nothing between them. The pointer is good only while
// the call's numbers stay unchanged.
const hvs::tagGPOINT* Points(const SceneCall& c) {
    return reinterpret_cast<const hvs::tagGPOINT*>(c.numbers.data());
}
// Six numbers give 3 points. CheckShape refuses an odd count for the Points shape, so the division
// drops nothing there.
int PointCount(const SceneCall& c) {
    return static_cast<int>(c.numbers.size() / 2);
}
std::vector<POINT> IntPoints(const SceneCall& c) {
    std::vector<POINT> p;
    for (size_t i = 0; i + 1 < c.numbers.size(); i += 2)
        p.push_back({static_cast<int32_t>(std::lround(c.numbers[i])),
                     static_cast<int32_t>(std::lround(c.numbers[i + 1]))});
    return p;
}
// Needs at least four numbers. x1 y1 x2 y2 go into left, top, right and bottom as written, without
// sorting. RoundRect and Pie take their box from here too and read their further numbers from
// index 4 on.
hvs::tagGRECT Rect(const SceneCall& c) {
    return {c.numbers[0], c.numbers[1], c.numbers[2], c.numbers[3]};
}
// For an Ints call the cast is exact, because CheckShape has let through only whole numbers within
// plus or minus 2147483647.
int32_t I(const SceneCall& c, size_t k) {
    return static_cast<int32_t>(c.numbers[k]);
}

// A file a call draws: only a regular file is read, so a scene naming a
// device or a FIFO cannot make the drawing wait.
bool IsRegularFile(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file passes. A path that does not exist
    // gives false as well.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Replaces what bytes held. An empty regular file gives true with no bytes, so the callers test
// the size themselves before they look inside.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    if (!IsRegularFile(path))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching the end of the file is how the loop normally stops, so only a real read error
    // counts as failure here.
    return !in.bad();
}

// A bitmap file: its packed DIB after the 14-byte file header, moved to the
// start of a block, where a packed DIB's header is read as a record.
int32_t DrawDibFile(const IMAFNTAB& t, GDCHANDLE h, const SceneCall& c) {
    std::vector<uint8_t> bytes;
    // 14 + 40 = 54 bytes is the least that holds the file header and a 40-byte information header,
    // so the reads at offsets 0, 4 and 8 further down stay inside the block.
    if (!ReadFileBytes(c.text, bytes) || bytes.size() < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M')
        return 0;
    bytes.erase(bytes.begin(), bytes.begin() + 14);
    const uint8_t* info = bytes.data();
    const int32_t width = int32_t(plat::ReadLE32(info + 4));
    const int32_t height = int32_t(plat::ReadLE32(info + 8));
    // INT32_MIN is refused because its negation below does not fit an int32_t.
    if (plat::ReadLE32(info) < 40 || width <= 0 || height == 0 || height == INT32_MIN)
        return 0;
    IMADIB dib;
    dib.srcWidth = width;
    // A negative height in a DIB means that its rows are stored from the top down. srcHeight takes
    // the plain row count, so -200 gives 200, while the header in the block keeps its sign.
    dib.srcHeight = height < 0 ? -height : height;
    // The record points into bytes, which therefore has to live until DrawDIB has returned.
    dib.dib = info;
    auto r = Rect(c);
    return t.DrawDIB(h, &r, &dib);
}

// Loads the file into a local HVBitmap and passes its address on inside the record, so both are
// valid only during the DrawHVBitmap call. The 0 returned for a file that does not load is what
// RunScene reports as a failed call.
int32_t DrawImageFile(const IMAFNTAB& t, GDCHANDLE h, const SceneCall& c) {
    HVBitmap image;
    if (!IsRegularFile(c.text) || image.LoadFromFile(c.text.c_str(), 1) != HVBitLib::BL_OK)
        return 0;
    HVBitLib::_HVBITMAPINFO info{};
    image.GetBitmapInfo(info);
    IMABITMAP bitmap;
    bitmap.srcWidth = int32_t(info.nWidth);
    bitmap.srcHeight = int32_t(info.nHeight);
    bitmap.bitmap = &image;
    auto r = Rect(c);
    return t.DrawHVBitmap(h, &r, &bitmap);
}

// A metafile drawn at its own extent into the box.
template <typename Handle, typename Load, typename Play, typename Release>
int32_t DrawMetafileFile(GDCHANDLE h, const SceneCall& c, Load load, Play play, Release release) {
    // Loading, playing and releasing come in as parameters because the two metafile kinds have
    // their own handle types and functions. A path that is not a regular file leaves the handle
    // null without calling load.
    Handle metafile = IsRegularFile(c.text) ? load(c.text.c_str()) : nullptr;
    if (!metafile)
        return 0;
    CGDC gdc;
    // The handle belongs to the caller. The wrapper borrows it for one call and is detached again
    // before its destructor runs; the metafile is released whether or not the drawing succeeded.
    gdc.SetHGDC(h);
    hvs::GRect source;
    source.SetBogus();
    const bool drawn = (gdc.*play)(metafile, Rect(c), source);
    gdc.SetHGDC(nullptr);
    release(metafile);
    return drawn ? 1 : 0;
}

// The filter takes the length as an int, so a file above 2147483647 bytes is refused before the
// cast could change its size. An empty file is refused too.
int32_t DrawImportedFile(GDCHANDLE h, const SceneCall& c) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(c.text, bytes) || bytes.empty() || bytes.size() > size_t(INT32_MAX))
        return 0;
    auto r = Rect(c);
    hvs::GRect source;
    source.SetBogus();
    return drawcore::DrawThroughImportFilter(h, c.extension.c_str(), bytes.data(), int(bytes.size()), &r,
                                             &source);
}

// The table is built on the first call and kept for the rest of the run, so the row pointers
// FindForm returns stay valid. A new call needs a row here; CheckShape needs a change only when
// the row brings a new shape.
const std::vector<CallForm>& Forms() {
    static const std::vector<CallForm> forms = {
        {"Polyline", Shape::Points, 0,
         [](auto& t, auto h, auto& c) { return t.Polyline(h, Points(c), PointCount(c)); }},
        {"Polygon", Shape::Points, 0,
         [](auto& t, auto h, auto& c) { return t.Polygon(h, Points(c), PointCount(c)); }},
        {"BezPolyline", Shape::Points, 0,
         [](auto& t, auto h, auto& c) { return t.BezPolyline(h, Points(c), PointCount(c)); }},
        {"BezPolygon", Shape::Points, 0,
         [](auto& t, auto h, auto& c) { return t.BezPolygon(h, Points(c), PointCount(c)); }},
        {"PolylineLog", Shape::Points, 0,
         [](auto& t, auto h, auto& c) {
             auto p = IntPoints(c);
             return t.PolylineLog(h, p.data(), static_cast<int32_t>(p.size()));
         }},
        {"PolygonLog", Shape::Points, 0,
         [](auto& t, auto h, auto& c) {
             auto p = IntPoints(c);
             return t.PolygonLog(h, p.data(), static_cast<int32_t>(p.size()));
         }},
        {"PolyPolygon", Shape::Sized, 0,
         [](auto& t, auto h, auto& c) {
             // The sizes cut one flat list of points into contours: with 4,3 the first four points
             // form the first contour and the next three the second. CheckShape has already
             // matched their sum to the points given.
             return t.PolyPolygon(h, Points(c), c.sizes.data(), static_cast<int32_t>(c.sizes.size()));
         }},
        {"PolyPolyline", Shape::Sized, 0,
         [](auto& t, auto h, auto& c) {
             return t.PolyPolyline(h, Points(c), c.sizes.data(), static_cast<int32_t>(c.sizes.size()));
         }},
        {"PolyPolygonDecomposed", Shape::Sized, 0,
         [](auto& t, auto h, auto& c) {
             return t.PolyPolygonDecomposed(h, Points(c), c.sizes.data(),
                                            static_cast<int32_t>(c.sizes.size()));
         }},
        {"Rectangle", Shape::Doubles, 4,
         [](auto& t, auto h, auto& c) {
             auto r = Rect(c);
             return t.Rectangle(h, &r);
         }},
        {"Ellipse", Shape::Doubles, 4,
         [](auto& t, auto h, auto& c) {
             auto r = Rect(c);
             return t.Ellipse(h, &r);
         }},
        {"RoundRect", Shape::Doubles, 6,
         [](auto& t, auto h, auto& c) {
             auto r = Rect(c);
             hvs::tagGPOINT corner{c.numbers[4], c.numbers[5]};
             return t.RoundRect(h, &r, &corner);
         }},
        {"Pie", Shape::Doubles, 8,
         [](auto& t, auto h, auto& c) {
             auto r = Rect(c);
             // Numbers 0 to 3 are the box, 4 and 5 the first point, 6 and 7 the second.
             hvs::tagGPOINT a{c.numbers[4], c.numbers[5]}, b{c.numbers[6], c.numbers[7]};
             return t.Pie(h, &r, &a, &b);
         }},
        {"SetLineColor", Shape::Colour, 0,
         [](auto& t, auto h, auto& c) { return t.SetLineColor(h, c.colours[0]); }},
        {"SetLineBkColor", Shape::Colour, 0,
         [](auto& t, auto h, auto& c) { return t.SetLineBkColor(h, c.colours[0]); }},
        {"SetFillColor", Shape::Colour, 0,
         [](auto& t, auto h, auto& c) { return t.SetFillColor(h, c.colours[0]); }},
        {"SetFillBkColor", Shape::Colour, 0,
         [](auto& t, auto h, auto& c) { return t.SetFillBkColor(h, c.colours[0]); }},
        {"SetLineStyle", Shape::Ints, 1, [](auto& t, auto h, auto& c) { return t.SetLineStyle(h, I(c, 0)); }},
        {"SetLineWidth", Shape::Ints, 1, [](auto& t, auto h, auto& c) { return t.SetLineWidth(h, I(c, 0)); }},
        {"SetLineBkMode", Shape::Ints, 1,
         [](auto& t, auto h, auto& c) { return t.SetLineBkMode(h, I(c, 0)); }},
        {"SetFillStyle", Shape::Ints, 1, [](auto& t, auto h, auto& c) { return t.SetFillStyle(h, I(c, 0)); }},
        {"SetFillBkMode", Shape::Ints, 1,
         [](auto& t, auto h, auto& c) { return t.SetFillBkMode(h, I(c, 0)); }},
        {"SetLineEndStyle", Shape::Ints, 2,
         [](auto& t, auto h, auto& c) { return t.SetLineEndStyle(h, I(c, 0), I(c, 1)); }},
        {"SetLineScale", Shape::Doubles, 1,
         [](auto& t, auto h, auto& c) { return t.SetLineScale(h, c.numbers[0]); }},
        {"SetLineEndScale", Shape::Doubles, 1,
         [](auto& t, auto h, auto& c) { return t.SetLineEndScale(h, c.numbers[0]); }},
        {"SetFillVectorPatternScale", Shape::Doubles, 1,
         [](auto& t, auto h, auto& c) { return t.SetFillVectorPatternScale(h, c.numbers[0]); }},
        {"SetFillVectorLineScale", Shape::Doubles, 1,
         [](auto& t, auto h, auto& c) { return t.SetFillVectorLineScale(h, c.numbers[0]); }},
        {"SetFillVectorPatternOrg", Shape::Ints, 2,
         [](auto& t, auto h, auto& c) {
             POINT p{I(c, 0), I(c, 1)};
             return t.SetFillVectorPatternOrg(h, &p);
         }},
        {"SetFillPatternOrg", Shape::Ints, 2,
         [](auto& t, auto h, auto& c) {
             POINT p{I(c, 0), I(c, 1)};
             return t.SetFillPatternOrg(h, &p);
         }},
        {"SetHatchSimulation", Shape::Ints, 1,
         [](auto& t, auto, auto& c) {
             // A runner has to return nonzero for success, and no result is taken from this slot,
             // so the call counts as done.
             t.SetHatchSimulation(I(c, 0));
             return 1;
         }},
        {"SetLogicalResolution", Shape::Ints, 1,
         [](auto& t, auto, auto& c) {
             t.SetLogicalResolution(I(c, 0));
             // Reading the value back is the test: a resolution drawcore did not take over shows
             // as a difference and fails the line.
             return t.GetLogicalResolution() == I(c, 0) ? 1 : 0;
         }},
        {"RegisterLineStyle", Shape::Lengths, 0,
         [](auto& t, auto, auto& c) {
             return t.RegisterLineStyle(c.numbers.data(), static_cast<int32_t>(c.numbers.size())) ? 1 : 0;
         }},
        {"SetClipRect", Shape::OptionalBox, 0,
         [](auto& t, auto h, auto& c) {
             // The form without numbers has to be handled first, since Rect would read four
             // numbers that are not there. It passes null in place of a box.
             if (c.numbers.empty())
                 return t.SetClipRect(h, nullptr);
             auto r = Rect(c);
             return t.SetClipRect(h, &r);
         }},
        {"SetClipPolygon", Shape::Sized, 0,
         [](auto& t, auto h, auto& c) {
             // World points through the current transformation, as the clip
             // polygon lives in output coordinates.
             std::vector<hvs::tagGPOINT> out(c.numbers.size() / 2);
             t.Eval(h, Points(c), out.data(), static_cast<int32_t>(out.size()), 17);
             // Built only after Eval has filled out; the sizes divide the transformed points just
             // as they divided the world points.
             CImaPolygon p(out.data(), c.sizes.data(), static_cast<unsigned>(c.sizes.size()));
             return t.SetClipPolygon(h, &p);
         }},
        {"SetCTM2", Shape::Doubles, 7,
         [](auto& t, auto h, auto& c) {
             // The first six numbers fill the matrix in their order, and the seventh goes along as
             // an integer.
             hvs::tagGMAT2 m{c.numbers[0], c.numbers[1], c.numbers[2],
                             c.numbers[3], c.numbers[4], c.numbers[5]};
             return t.SetCTM2(h, &m, I(c, 6));
         }},
        {"PushCTM", Shape::None, 0, [](auto& t, auto h, auto&) { return t.PushCTM(h); }},
        {"PopCTM", Shape::None, 0, [](auto& t, auto h, auto&) { return t.PopCTM(h); }},
        {"PushGDC", Shape::None, 0, [](auto& t, auto h, auto&) { return t.PushGDC(h); }},
        {"PopGDC", Shape::None, 0, [](auto& t, auto h, auto&) { return t.PopGDC(h); }},
        {"BeginPath", Shape::None, 0, [](auto& t, auto h, auto&) { return t.BeginPath(h); }},
        {"EndPath", Shape::None, 0,
         [](auto& t, auto h, auto&) {
             t.EndPath(h);
             return 1;
         }},
        {"SetMarker", Shape::Ints, 1, [](auto& t, auto h, auto& c) { return t.SetMarker(h, I(c, 0)); }},
        {"SetMarkerSize", Shape::Doubles, 1,
         [](auto& t, auto h, auto& c) { return t.SetMarkerSize(h, c.numbers[0]); }},
        {"SetMarkerSizingMethod", Shape::Ints, 1,
         [](auto& t, auto h, auto& c) { return t.SetMarkerSizingMethod(h, I(c, 0)); }},
        {"PolyMarker", Shape::Points, 0,
         [](auto& t, auto h, auto& c) { return t.PolyMarker(h, Points(c), PointCount(c)); }},
        {"Point", Shape::Doubles, 2,
         [](auto& t, auto h, auto& c) {
             return t.Point(h, hvs::tagGPOINT{c.numbers[0], c.numbers[1]});
         }},
        {"SetTextFace", Shape::Text, 0,
         [](auto& t, auto h, auto& c) { return t.SetTextFace(h, c.text.c_str()); }},
        {"SetTextColor", Shape::Colour, 0,
         [](auto& t, auto h, auto& c) { return t.SetTextColor(h, c.colours[0]); }},
        {"SetTextHeight", Shape::Doubles, 1,
         [](auto& t, auto h, auto& c) { return t.SetTextHeight(h, c.numbers[0]); }},
        {"SetTextAttributes", Shape::Ints, 1,
         [](auto& t, auto h, auto& c) { return t.SetTextAttributes(h, I(c, 0)); }},
        {"SetTextPitchAndFamily", Shape::Ints, 1,
         [](auto& t, auto h, auto& c) { return t.SetTextPitchAndFamily(h, I(c, 0)); }},
        {"SetTextAlignment", Shape::Ints, 1,
         [](auto& t, auto h, auto& c) { return t.SetTextAlignment(h, I(c, 0)); }},
        {"SetTextOptions", Shape::Ints, 1,
         [](auto& t, auto h, auto& c) { return t.SetTextOptions(h, static_cast<uint32_t>(I(c, 0))); }},
        {"TextOut", Shape::Text, 2,
         [](auto& t, auto h, auto& c) { return t.TextOut(h, Points(c), c.text.c_str()); }},
        {"TextOut3", Shape::Text, 9,
         [](auto& t, auto h, auto& c) {
             // The nine numbers are three triples: 0 to 2 the origin, 3 to 5 the first axis, 6 to
             // 8 the second.
             const hvs::tagGPOINT3 o{c.numbers[0], c.numbers[1], c.numbers[2]};
             const hvs::tagGPOINT3 axes[2] = {{c.numbers[3], c.numbers[4], c.numbers[5]},
                                              {c.numbers[6], c.numbers[7], c.numbers[8]}};
             return t.TextOut3(h, &o, axes, c.text.c_str());
         }},
        {"MTXTextOut", Shape::Text, 2,
         [](auto& t, auto h, auto& c) {
             // Math text lets internal errors out as exceptions; they have
             // been reported, and the call failed.
             try {
                 return t.MTXTextOut(h, Points(c), c.text.c_str(), nullptr);
             } catch (const HVException&) {
                 return 0;
             }
         }},
        {"DrawDIB", Shape::File, 4, [](auto& t, auto h, auto& c) { return DrawDibFile(t, h, c); }},
        {"DrawHVBitmap", Shape::File, 4, [](auto& t, auto h, auto& c) { return DrawImageFile(t, h, c); }},
        {"WinEnhMetafile", Shape::File, 4,
         [](auto&, auto h, auto& c) {
             return DrawMetafileFile<plat::HENHMETAFILE>(h, c, plat::GetEnhMetaFile, &CGDC::WinEnhMetafile,
                                                         plat::DeleteEnhMetaFile);
         }},
        {"WinMetafile", Shape::File, 4,
         [](auto&, auto h, auto& c) {
             return DrawMetafileFile<plat::HMETAFILE>(h, c, plat::GetMetaFile, &CGDC::WinMetafile,
                                                      plat::DeleteMetaFile);
         }},
        {"Import", Shape::Import, 4, [](auto&, auto h, auto& c) { return DrawImportedFile(h, c); }},
        {"MetaData", Shape::Ints, 3,
         [](auto& t, auto h, auto& c) {
             int32_t words[2] = {I(c, 1), I(c, 2)};
             return t.MetaData(h, I(c, 0), words);
         }},
    };
    return forms;
}

// The comparison is exact, upper and lower case included. Null for an unknown name becomes the
// "unknown call" message in ReadScene.
const CallForm* FindForm(const std::string& name) {
    for (const CallForm& s : Forms())
        if (name == s.name)
            return &s;
    return nullptr;
}

// Tokens uses this to tell a colour from a comment, CheckShape to test an argument. Six hex digits
// are enough, so #facade is a colour while #note is not. The cast matters because isxdigit is
// undefined for negative char values.
bool IsColourToken(const std::string& t) {
    if (t.size() != 7 || t[0] != '#')
        return false;
    for (size_t i = 1; i < 7; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(t[i])))
            return false;
    return true;
}

// Swaps red and blue, so that red ends up in the low byte: #FF8000 parses to 0xFF8000 and returns
// 0x0080FF. The token must have passed IsColourToken.
uint32_t ColourOf(const std::string& t) {
    uint32_t rgb = static_cast<uint32_t>(std::strtoul(t.c_str() + 1, nullptr, 16));
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// A quoted text from `at` (the opening quote); false when it does not close.
bool QuotedText(const std::string& line, size_t& at, std::string& out) {
    // With the mark in front, even an empty text gives a token that is not empty, and a quoted
    // "12" stays distinct from the number 12. CheckShape takes the mark off again.
    out.assign(1, kTextMark);
    for (size_t i = at + 1; i < line.size(); ++i) {
        // A backslash escapes only a quote or another backslash. Before any other character it
        // stays in the text, so \n remains two characters.
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
            out += line[++i];
        } else if (line[i] == '"') {
            // The position moves past the closing quote only on success; after a failure Tokens
            // stops reading the line.
            at = i + 1;
            return true;
        } else {
            out += line[i];
        }
    }
    return false;
}

// The tokens of a line up to a comment; an unclosed quote gives one token
// that no call accepts.
std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> tokens;
    size_t at = 0;
    while (at < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[at]))) {
            ++at;
            continue;
        }
        if (line[at] == '"') {
            std::string text;
            if (!QuotedText(line, at, text)) {
                tokens.push_back("\"");
                break;
            }
            tokens.push_back(std::move(text));
            continue;
        }
        size_t end = at;
        // A bare word runs to the next blank. A quote inside it is an ordinary character, since
        // only a quote at the start of a token opens a text.
        while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
            ++end;
        std::string t = line.substr(at, end - at);
        at = end;
        // Only a word that begins with # can start a comment, so a#1.bmp stays whole.
        if (t[0] == '#' && !IsColourToken(t))
            break;
        tokens.push_back(t);
    }
    return tokens;
}

// "4,4,12" gives 4, 4 and 12. A part that is no integer, or lies outside 1 to 10000000, fails the
// whole list; sizes may then hold the parts before it, but ReadScene drops that call.
bool ParseSizes(const std::string& t, std::vector<unsigned>& sizes) {
    std::stringstream s(t);
    for (std::string part; std::getline(s, part, ',');) {
        int v = 0;
        if (!plat::ParseInt(part, v) || v < 1 || v > 10000000)
            return false;
        sizes.push_back(static_cast<unsigned>(v));
    }
    return !sizes.empty();
}

// Fills call from the arguments and returns an empty string when they fit, or else the reason. The
// arguments that are no plain numbers are taken off first by moving first and last inwards; what
// lies between is parsed as numbers, and the switch then tests how many there are.
std::string CheckShape(const CallForm& form, const std::vector<std::string>& args, SceneCall& call) {
    size_t first = 0;
    if (form.shape == Shape::Sized) {
        if (args.empty() || !ParseSizes(args[0], call.sizes))
            return "expected the sizes first, as 4,4,12";
        first = 1;
    }
    if (form.shape == Shape::Colour) {
        if (args.size() != 1 || !IsColourToken(args[0]))
            return "expected one colour as #RRGGBB";
        call.colours.push_back(ColourOf(args[0]));
        return "";
    }
    size_t last = args.size();
    // A file or an extension may stand bare or in double quotes.
    auto word = [](const std::string& token) { return token[0] == kTextMark ? token.substr(1) : token; };
    if (form.shape == Shape::File) {
        if (args.size() != 5)
            return "expected x1 y1 x2 y2 and a file";
        call.text = word(args[4]);
        last = 4;
    }
    if (form.shape == Shape::Import) {
        if (args.size() != 6)
            return "expected an extension, a file and x1 y1 x2 y2";
        call.extension = word(args[0]);
        // Accepts .dxf and dxf alike. The length test comes after this, so the dot does not count
        // towards the 15 characters.
        if (!call.extension.empty() && call.extension[0] == '.')
            call.extension.erase(0, 1);
        call.text = word(args[1]);
        if (call.extension.empty() || call.extension.size() > 15)
            return "expected an extension of 1 to 15 characters";
        first = 2;
    }
    if (form.shape == Shape::File || form.shape == Shape::Import) {
        // Testing the file while the scene is read gives a message with the reason. The runners
        // test it again, as the file can change before the drawing, but they can report no more
        // than a failed call.
        struct stat st {};
        if (call.text.empty())
            return "an empty file name";
        if (::stat(call.text.c_str(), &st) != 0)
            return "cannot read '" + call.text + "' (no such file)";
        if (!S_ISREG(st.st_mode))
            return "'" + call.text + "' is not a regular file";
    }
    if (form.shape == Shape::Text) {
        if (args.empty() || args.back().empty() || args.back()[0] != kTextMark)
            return "expected " + std::to_string(form.count) + " numbers and a text in double quotes";
        // For TextOut 10 20 "Hi" this leaves 10 and 20 to be parsed as numbers and Hi as the text.
        call.text = args.back().substr(1);
        --last;
    }
    for (size_t i = first; i < last; ++i) {
        double v = 0;
        if (!args[i].empty() && args[i][0] == kTextMark)
            return "a text where a number belongs";
        // Infinities and NaN are refused here, so the runners get finite numbers only.
        if (!plat::ParseDouble(args[i], v) || !std::isfinite(v))
            return "'" + args[i] + "' is not a number";
        call.numbers.push_back(v);
    }
    size_t n = call.numbers.size();
    switch (form.shape) {
    case Shape::None:
        return n ? "takes no arguments" : "";
    case Shape::Points:
        return n >= 2 && n % 2 == 0 ? "" : "expected x y pairs";
    case Shape::Sized: {
        // Sizes 4,3 make 7 points and so need 14 numbers.
        size_t total = 0;
        for (unsigned s : call.sizes)
            total += s;
        return n == 2 * total ? "" : "the sizes do not match the points";
    }
    case Shape::Ints:
        // The test is on the value and not on the spelling: 3.0 passes and 2.5 does not. The count
        // is tested by the cases this falls through to.
        for (double v : call.numbers)
            if (v != std::floor(v) || std::fabs(v) > 2147483647.0)
                return "expected integers";
        [[fallthrough]];
    case Shape::Doubles:
    case Shape::Text:
    case Shape::File:
    case Shape::Import:
        return n == static_cast<size_t>(form.count) ? ""
                                                    : "expected " + std::to_string(form.count) + " numbers";
    case Shape::Lengths:
        return n >= 1 && n <= 10 ? "" : "expected 1 to 10 lengths";
    case Shape::OptionalBox:
        return n == 0 || n == 4 ? "" : "expected nothing or x1 y1 x2 y2";
    case Shape::Colour:
        break;
    }
    return "";
}

} // namespace

// Checks the text without drawing. Calls are appended, so those before a bad line are still in the
// vector when it returns false.
bool ReadScene(const std::string& text, std::vector<SceneCall>& calls, std::string& error) {
    std::stringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Blank and comment lines count too, so the number in a message is the line's number in
        // the text.
        ++number;
        std::vector<std::string> tokens = Tokens(line);
        if (tokens.empty())
            continue;
        const CallForm* form = FindForm(tokens[0]);
        if (!form) {
            error = "line " + std::to_string(number) + ": unknown call '" + tokens[0] + "'";
            return false;
        }
        SceneCall call;
        call.line = number;
        call.name = tokens[0];
        std::string problem = CheckShape(*form, {tokens.begin() + 1, tokens.end()}, call);
        if (!problem.empty()) {
            error = "line " + std::to_string(number) + ": " + tokens[0] + ": " + problem;
            return false;
        }
        calls.push_back(std::move(call));
    }
    return true;
}

// Runs the calls in order on one handle, so colours, matrices and clips set by earlier calls act
// on later ones. A zero result stops the run, and what was drawn before it stays in the handle.
bool RunScene(const IMAFNTAB& t, GDCHANDLE h, const std::vector<SceneCall>& calls, std::string& error) {
    for (const SceneCall& c : calls) {
        // The lookup is not tested for null: the calls have to come from ReadScene, which lets
        // through only names the table has.
        if (!FindForm(c.name)->run(t, h, c)) {
            error = "line " + std::to_string(c.line) + ": " + c.name + " failed";
            return false;
        }
    }
    return true;
}

} // namespace hvhost::draw
