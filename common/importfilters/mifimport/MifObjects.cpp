// The MIF object pass: every graphic object after "Data" with its style
// clauses, read twice (the bounds pass collects the extent, the delivering
// pass hands the objects over with their attribute rows).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "MifImport.h"

#include <platform/base/Text.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Window.h>
#include <toolbase/NamedID.h>

namespace mif {

namespace {

// Reads the graphic objects one after another from the token stream and hands each over as an
// HviObject. Objects drives a pass: Object matches the keyword and calls a reader, which takes
// coordinates, then style clauses, and ends in Deliver. The bounds pass runs the same readers but
// only widens the extent, while the delivering pass also sends a header first, reads one attribute
// row per object and sends an end marker last. Readers share the token, the point and count
// buffers and the extent through MifImportContext. Input that ends inside an object is thrown as
// Truncated and becomes a message id in ObjectPass.
constexpr double kArcPi = 3.1415927;
constexpr double kFallbackAspect = 2.5309734513274;

// A missing token inside an object: the file ends there.
struct Truncated {};

// Each reader starts from a fresh MifStyle, so no style carries over from one object to the next.
// The line and fill marks turn true only when a pen or brush clause was read, and SetStyle relies
// on them.
struct MifStyle {
    bool line = false, fill = false;
    HviLineBundle lineBundle{};
    HviFillBundle fillBundle{};
    std::string font = "Arial";
    int fontStyle = 0, fontSize = 0;
    uint32_t fontColour = 0;
    double angle = 0;
    int justify = 0;
};

void SetColour(uint8_t& blue, uint8_t& green, uint8_t& red, double number) {
    // Zero, negative, NaN and figures of 2^32 or more become black before the cast, which would be
    // undefined for a double out of range. Blue is the lowest byte: 16711680 gives red 255, green
    // 0, blue 0.
    const uint32_t c = number > 0 && number < 4294967296.0 ? uint32_t(number) : 0;
    blue = uint8_t(c % 256);
    green = uint8_t((c / 256) % 256);
    red = uint8_t(c / 65536);
}

// ---- reading ----

// A number of the object: newlines between its numbers do not matter, the
// end of the input does.
double Number(MifImportContext* c) {
    SkipNewlines(c);
    if (AtEnd(c))
        throw Truncated{};
    // A token that is no number counts as 0 and is still consumed. The value must be taken before
    // Advance, which overwrites the token.
    const double value = TokenNumber(c);
    Advance(c);
    return value;
}

void Coordinate(MifImportContext* c, double& x, double& y) {
    x = Number(c);
    y = Number(c);
    // The extent starts inverted, with its minimum above its maximum, so the first point sets all
    // four sides.
    if (c->boundsPass) {
        c->extent[0] = std::min(c->extent[0], x);
        c->extent[1] = std::min(c->extent[1], y);
        c->extent[2] = std::max(c->extent[2], x);
        c->extent[3] = std::max(c->extent[3], y);
    }
}

// A count of items that each take at least bytesEach bytes of the input:
// refused when the rest of the input cannot hold them.
int32_t Count(MifImportContext* c, uint64_t bytesEach) {
    const double n = Number(c);
    // The negated test also refuses NaN. One item of slack allows for the token that Number has
    // already taken from the input: 3 points of 4 bytes need 12, so at least 8 bytes must be left.
    // This keeps a huge figure from driving a long loop.
    if (!(n >= 0) || n > 2147483647.0 || n * double(bytesEach) > double(BytesLeft(c) + bytesEach))
        throw Truncated{};
    return int32_t(n);
}

// Points take at least "0 0 " each.
int32_t ReadPoints(MifImportContext* c) {
    const int32_t n = Count(c, 4);
    // Points are appended as x, y pairs and nothing is cleared here, so callers empty c->points
    // before the first run and can then collect several runs in one buffer.
    for (int32_t i = 0; i < n; ++i) {
        double x, y;
        Coordinate(c, x, y);
        c->points.push_back(x);
        c->points.push_back(y);
    }
    return n;
}

// The arguments of a clause in parentheses (or the words after its
// keyword), without the commas.
std::vector<std::string> ClauseArguments(MifImportContext* c, std::vector<bool>* quoted = nullptr) {
    std::vector<std::string> args;
    Advance(c);
    const bool parenthesised = TokenIs(c, "(");
    if (parenthesised)
        Advance(c);
    // A newline ends the arguments even when the closing parenthesis has not come, so a clause
    // stays on its own line.
    while (!AtEnd(c) && !IsNewline(c)) {
        if (parenthesised && TokenIs(c, ")")) {
            Advance(c);
            break;
        }
        if (!TokenIs(c, ",") && !TokenIs(c, "(") && !TokenIs(c, ")")) {
            args.push_back(c->token);
            if (quoted)
                quoted->push_back(c->quoted);
        }
        // Without parentheses a clause takes one word. In "Justify center Pen (1,2,0)" the
        // argument is "center", and "Pen" is left as the current token for ReadClauses.
        if (!parenthesised && args.size() == 1) {
            Advance(c);
            break;
        }
        Advance(c);
    }
    return args;
}

double Arg(const std::vector<std::string>& args, size_t i) {
    if (i >= args.size())
        return 0;
    // TokenNumber reads from a context, so the argument is lent to an empty one as its token. An
    // argument that is absent gives 0, the same as one that is no number.
    MifImportContext probe;
    probe.token = args[i];
    return TokenNumber(&probe);
}

int ArgInt(const std::vector<std::string>& args, size_t i) {
    return WholeNumber(Arg(args, i));
}

// Patterns not listed, including the 0 of a missing argument, fall to style 0.
int PenStyle(int pattern) {
    switch (pattern) {
    case 1:
        return 5;
    case 3:
        return 2;
    case 5:
        return 1;
    case 14:
        return 3;
    case 20:
        return 4;
    default:
        return 0;
    }
}

int BrushStyle(int pattern) {
    switch (pattern) {
    case 1:
        return 0;
    case 3:
        return 2;
    case 4:
        return 3;
    case 5:
        return 5;
    case 6:
        return 4;
    case 7:
        return 6;
    case 8:
        return 7;
    default:
        return 1;
    }
}

void PenClause(MifImportContext* c, MifStyle& s) {
    const std::vector<std::string> args = ClauseArguments(c);
    s.line = true;
    s.lineBundle = HviLineBundle{};
    // Argument 1 picks the style and argument 2 the colour: "Pen (1,2,255)" gives style 0 and pure
    // blue.
    s.lineBundle.style = PenStyle(ArgInt(args, 1));
    SetColour(s.lineBundle.blue, s.lineBundle.green, s.lineBundle.red, Arg(args, 2));
}

void BrushClause(MifImportContext* c, MifStyle& s) {
    const std::vector<std::string> args = ClauseArguments(c);
    s.fill = true;
    HviFillBundle& b = s.fillBundle;
    // The bundle is reset first, so a second brush clause leaves nothing of the one before it.
    b = HviFillBundle{};
    SetColour(b.blue, b.green, b.red, Arg(args, 1));
    if (args.size() > 2)
        SetColour(b.backBlue, b.backGreen, b.backRed, Arg(args, 2));
    // The background mode depends on whether a third argument was written, not on its value.
    // "Brush (2,16711680,65280)" gives style 1, red in front, green behind and mode 2; without the
    // last figure the mode is 1.
    b.backMode = args.size() > 2 ? 2 : 1;
    b.style = BrushStyle(ArgInt(args, 0));
}

void FontClause(MifImportContext* c, MifStyle& s) {
    const std::vector<std::string> args = ClauseArguments(c);
    // A clause without a name keeps the default face, while style, size and colour are set to 0 by
    // their missing arguments.
    if (!args.empty())
        s.font = args[0];
    s.fontStyle = ArgInt(args, 1);
    s.fontSize = ArgInt(args, 2);
    s.fontColour = uint32_t(std::clamp(Arg(args, 3), 0.0, 16777215.0));
}

// TokenIs refuses quoted tokens, so a string that happens to read "Pen" is not taken for a clause.
bool IsClause(const MifImportContext* c) {
    static const char* const kClauses[] = {"symbol",  "pen",   "brush", "smooth", "center",
                                           "spacing", "label", "angle", "font",   "justify"};
    for (const char* k : kClauses)
        if (TokenIs(c, k))
            return true;
    return false;
}

// The rest of a clause's line, up to a clause that follows on it.
void EndClause(MifImportContext* c) {
    // Stopping at a clause keyword lets several clauses share a line, and stopping before the
    // newline leaves it to SkipNewlines in the caller.
    while (!AtEnd(c) && !IsNewline(c) && !IsClause(c))
        Advance(c);
}

void ReadClauses(MifImportContext* c, MifStyle& s) {
    while (true) {
        // Clauses may be spread over lines. The first token that is no clause ends the object and
        // stays current, since it is the keyword of the next object.
        SkipNewlines(c);
        if (AtEnd(c) || !IsClause(c))
            return;
        if (TokenIs(c, "pen")) {
            PenClause(c, s);
        } else if (TokenIs(c, "brush")) {
            BrushClause(c, s);
        } else if (TokenIs(c, "font")) {
            FontClause(c, s);
        } else if (TokenIs(c, "angle")) {
            s.angle = std::trunc(Arg(ClauseArguments(c), 0));
        } else if (TokenIs(c, "justify")) {
            // ClauseArguments takes the word before EndClause looks at the line. This matters for
            // "center", which is also a clause keyword and would otherwise start a clause of its
            // own.
            const std::vector<std::string> args = ClauseArguments(c);
            const std::string word = args.empty() ? "" : args[0];
            MifImportContext probe;
            probe.token = word;
            s.justify = TokenIs(&probe, "center") ? 1 : TokenIs(&probe, "right") ? 2 : 0;
        } else {
            // The remaining keywords do not touch the style. SkipLine already moves past the
            // newline, so EndClause is not run for them.
            SkipLine(c);
            continue;
        }
        EndClause(c);
    }
}

// ---- delivery ----

// The ID texts and named IDs of the current attribute row.
struct RowIds {
    char primary[80] = "";
    char secondary[80] = "";
    std::unique_ptr<HVNamedIDList> named;
};

void ReadRowIds(MifImportContext* c, RowIds& ids) {
    // Rows are taken only in the delivering pass, one for each object, which keeps row and object
    // in step. Every reader must therefore take exactly one row, whether or not it uses the
    // values.
    if (c->boundsPass)
        return;
    ReadAttributeRow(c);
    plat::CopyTruncated(ids.primary, sizeof ids.primary, Field(c, c->primaryField).c_str());
    plat::CopyTruncated(ids.secondary, sizeof ids.secondary, Field(c, c->secondaryField).c_str());
    if ((c->flags & HviRequestFlag::AttributeIds) == 0)
        return;
    ids.named = std::make_unique<HVNamedIDList>();
    for (size_t i = 0; i < c->columns.size(); ++i) {
        // Columns and fields are matched by position. Empty values are left out, so a short row
        // just yields fewer named IDs.
        const std::string value = Field(c, int32_t(i));
        if (!value.empty())
            ids.named->MergeID(HVNamedID(c->columns[i].c_str(), value.c_str(), HVNamedID::CONTENT_AUTO));
    }
}

void SetIds(HviObject& o, const RowIds& ids) {
    // The flags are assigned here, not added, so SetIds must run before SetStyle or the bundle
    // flags would be lost.
    o.flags = HVIOBJ_PRIMARY_ID | HVIOBJ_SECONDARY_ID;
    // The copy length is that of the object's field, so the buffers in RowIds must be at least as
    // large as those fields.
    std::memcpy(o.primaryId, ids.primary, sizeof o.primaryId);
    std::memcpy(o.secondaryId, ids.secondary, sizeof o.secondaryId);
    if (ids.named) {
        // The object only borrows the list. RowIds owns it and must live until Deliver has
        // returned.
        o.namedIds = ids.named.get();
        o.flags |= HVIOBJ_NAMED_IDS;
    }
}

void SetStyle(const MifImportContext* c, HviObject& o, const MifStyle& s, bool line, bool fill) {
    // With kIgnoreStyles the bundles are still filled in, but their flags stay off. The same holds
    // for an object that had no such clause.
    const bool styled = (c->options & kIgnoreStyles) == 0;
    if (line) {
        o.lineBundle = s.lineBundle;
        if (s.line && styled)
            o.flags |= HVIOBJ_LINE_BUNDLE;
    }
    if (fill) {
        o.fillBundle = s.fillBundle;
        if (s.fill && styled)
            o.flags |= HVIOBJ_FILL_BUNDLE;
    }
}

int32_t Deliver(MifImportContext* c, HviObject& o) {
    // The bounds pass drops the finished object here, as its coordinates were already counted when
    // they were read.
    return c->boundsPass ? HviResult::Ok : HviDeliverObject(c, &o);
}

// Each run of points of c->counts as a curve.
int32_t DeliverCurves(MifImportContext* c, const RowIds& ids, const MifStyle& s) {
    size_t from = 0;
    for (int32_t n : c->counts) {
        HviObject o{};
        o.kind = int32_t(HviObjectKind::Curve);
        SetIds(o, ids);
        SetStyle(c, o, s, true, false);
        o.count = n;
        o.points = c->points.data() + from;
        // The offset counts doubles, two per point: with counts of 3 and 2 the second curve starts
        // at index 6.
        from += 2 * size_t(n);
        // The first result other than Ok ends the loop and goes up to Objects, so the remaining
        // runs are not sent.
        const int32_t result = Deliver(c, o);
        if (result != HviResult::Ok)
            return result;
    }
    return HviResult::Ok;
}

// Box corners ordered: left, top, right, bottom.
void OrderedBox(const double corners[4], double box[4]) {
    // The y axis points up, so top is the larger y. Corners (10, 5) and (2, 8) give left 2, top 8,
    // right 10, bottom 5.
    box[0] = std::min(corners[0], corners[2]);
    box[1] = std::max(corners[1], corners[3]);
    box[2] = std::max(corners[0], corners[2]);
    box[3] = std::min(corners[1], corners[3]);
}

void ReadCorners(MifImportContext* c, double corners[4]) {
    Coordinate(c, corners[0], corners[1]);
    Coordinate(c, corners[2], corners[3]);
}

// ---- objects ----

int32_t PointObject(MifImportContext* c) {
    RowIds ids;
    ReadRowIds(c, ids);
    double x, y;
    Coordinate(c, x, y);
    // The rest of the coordinate line is dropped, so clauses are looked for from the next line on.
    SkipLine(c);
    MifStyle s;
    ReadClauses(c, s);
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Point);
    SetIds(o, ids);
    o.position[0] = o.symbol[0] = x;
    o.position[1] = o.symbol[1] = y;
    return Deliver(c, o);
}

int32_t LineObject(MifImportContext* c) {
    RowIds ids;
    ReadRowIds(c, ids);
    // The buffer gets its four places before Coordinate writes through references into it; growing
    // it while they are in use would leave them dangling.
    c->points.assign(4, 0);
    Coordinate(c, c->points[0], c->points[1]);
    Coordinate(c, c->points[2], c->points[3]);
    c->counts.assign(1, 2);
    MifStyle s;
    ReadClauses(c, s);
    return DeliverCurves(c, ids, s);
}

int32_t PolylineObject(MifImportContext* c) {
    RowIds ids;
    ReadRowIds(c, ids);
    c->points.clear();
    c->counts.clear();
    // Number skips newlines by itself, but this keyword test does not, so they are skipped here
    // first.
    SkipNewlines(c);
    if (TokenIs(c, "multiple")) {
        Advance(c);
        // A section takes at least a digit and a separator, hence two bytes each. ReadPoints then
        // checks the point count of each section on its own.
        const int32_t sections = Count(c, 2);
        for (int32_t i = 0; i < sections; ++i)
            c->counts.push_back(ReadPoints(c));
    } else {
        c->counts.push_back(ReadPoints(c));
    }
    MifStyle s;
    ReadClauses(c, s);
    return DeliverCurves(c, ids, s);
}

int32_t RegionObject(MifImportContext* c) {
    RowIds ids;
    ReadRowIds(c, ids);
    c->points.clear();
    c->counts.clear();
    const int32_t polygons = Count(c, 2);
    for (int32_t i = 0; i < polygons; ++i)
        c->counts.push_back(ReadPoints(c));
    MifStyle s;
    ReadClauses(c, s);
    // As curves, each polygon becomes an object of its own with the same IDs and pen, and the fill
    // is dropped. Otherwise a single area carries all contours, with counts giving the points of
    // each.
    if (c->options & kAreasToCurves)
        return DeliverCurves(c, ids, s);
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Area);
    SetIds(o, ids);
    SetStyle(c, o, s, true, true);
    o.count = polygons;
    o.contourCounts = c->counts.data();
    o.points = c->points.data();
    return Deliver(c, o);
}

int32_t BoxObject(MifImportContext* c, HviObjectKind kind) {
    RowIds ids;
    ReadRowIds(c, ids);
    double corners[4];
    ReadCorners(c, corners);
    double corner = 0, angles[2] = {0, 0};
    // The extra figures follow the corners in the input and must be read before the clauses: one
    // for a rounded rectangle, two angles for an arc, none for the other kinds.
    if (kind == HviObjectKind::RoundRect)
        corner = Number(c);
    if (kind == HviObjectKind::Arc) {
        angles[0] = Number(c);
        angles[1] = Number(c);
    }
    MifStyle s;
    ReadClauses(c, s);
    HviObject o{};
    o.kind = int32_t(kind);
    SetIds(o, ids);
    SetStyle(c, o, s, true, kind != HviObjectKind::Arc);
    OrderedBox(corners, o.box);
    o.rotation = 0;
    const double rx = (o.box[2] - o.box[0]) / 2, ry = (o.box[1] - o.box[3]) / 2;
    const double cx = o.box[0] + rx, cy = o.box[3] + ry;
    if (kind == HviObjectKind::RoundRect) {
        o.position[0] = cx, o.position[1] = cy;
        o.corner[0] = o.corner[1] = corner;
    }
    if (kind == HviObjectKind::Arc) {
        o.position[0] = cx, o.position[1] = cy;
        // The angles are degrees, and each radial is the point on the box's ellipse at that angle.
        // For a box from (0, 0) to (4, 2) the centre is (2, 1), and 90 degrees gives about (2, 2).
        const double a = angles[0] * kArcPi / 180, b = angles[1] * kArcPi / 180;
        o.radials[0] = cx + rx * std::cos(a), o.radials[1] = cy + ry * std::sin(a);
        o.radials[2] = cx + rx * std::cos(b), o.radials[3] = cy + ry * std::sin(b);
    }
    return Deliver(c, o);
}

// ---- text ----

struct MeasuredAspect {
    std::string face;
    uint16_t attributes;
    double aspect;
};
std::vector<MeasuredAspect> g_aspects;

// Height over average character width of the face at a large size on the
// screen; the fallback when the face cannot be measured. Faces are slow to
// open, and a file names few, so answers are kept for the library's life.
double TextAspect(const char* face, uint16_t attributes, double fallback) {
    // The fallback is stored like a measured value, so the lookup also answers for a face that
    // could not be measured before.
    for (const MeasuredAspect& m : g_aspects)
        if (m.attributes == attributes && m.face == face)
            return m.aspect;
    double aspect = fallback;
    plat::LOGFONT lf{};
    lf.lfHeight = 1000;
    // The low four bits hold the weight in hundreds: 7 asks for 700 and 4 for 400. Values outside
    // 1 to 9 leave the weight at 0.
    const int weight = attributes & 0x0F;
    lf.lfWeight = weight >= 1 && weight <= 9 ? weight * 100 : 0;
    lf.lfItalic = (attributes & 0x10) ? 1 : 0;
    lf.lfUnderline = (attributes & 0x20) ? 1 : 0;
    lf.lfStrikeOut = (attributes & 0x40) ? 1 : 0;
    lf.lfOutPrecision = 3, lf.lfClipPrecision = 2, lf.lfQuality = 2, lf.lfPitchAndFamily = 2;
    plat::CopyTruncated(lf.lfFaceName, sizeof lf.lfFaceName, face);
    if (plat::HDC dc = plat::GetDC(nullptr)) {
        if (plat::HFONT font = plat::CreateFontIndirect(&lf)) {
            plat::HGDIOBJ old = plat::SelectObject(dc, font);
            plat::TEXTMETRIC tm{};
            if (plat::GetTextMetrics(dc, &tm) && tm.tmAveCharWidth > 0)
                aspect = double(tm.tmHeight) / tm.tmAveCharWidth;
            // The old font must be back in the device context before the new one is deleted,
            // because GDI objects must not be deleted while selected.
            plat::SelectObject(dc, old);
            plat::DeleteObject(font);
        }
        plat::ReleaseDC(nullptr, dc);
    }
    // The list holds at most 16 entries. The oldest makes room, and its face is measured again if
    // it comes back.
    if (g_aspects.size() >= 16)
        g_aspects.erase(g_aspects.begin());
    g_aspects.push_back({face, attributes, aspect});
    return aspect;
}

double ExtentDiagonal(const MifImportContext* c) {
    return std::hypot(c->extent[2] - c->extent[0], c->extent[3] - c->extent[1]);
}

void TextGeometry(const MifImportContext* c, HviObject& o, const double k[4], size_t length) {
    // A corner exactly at the origin opposite one off both axes, or two equal corners, gives no
    // usable box. The height is then a hundredth of the extent's diagonal: 5 for an extent of 300
    // by 400. This needs the extent of a finished bounds pass.
    const bool originCorner = (k[0] == 0 && k[1] == 0 && k[2] != 0 && k[3] != 0) ||
                              (k[2] == 0 && k[3] == 0 && k[0] != 0 && k[1] != 0);
    const bool same = k[0] == k[2] && k[1] == k[3];
    if (originCorner || same) {
        o.textHeight = ExtentDiagonal(c) / 100;
    } else {
        // The box width is laid along the text direction, so textAngle must be set before this
        // call. Corners (10, 10) and (50, 20) at angle 0 put the end at (50, 10).
        const double dx = k[2] - k[0], cs = std::cos(o.textAngle), sn = std::sin(o.textAngle);
        o.textEnd[0] = k[0] + dx * cs;
        o.textEnd[1] = k[1] + dx * sn;
        o.headerFlags |= 0x01;
        // The height is the larger of the box height and the diagonal shared among the characters.
        // For a box of 40 by 10 and 3 characters that is 41.23 / 4, about 10.3. The added 1 avoids
        // a division by zero for empty text.
        o.textHeight = std::max(k[3] - k[1], std::hypot(k[2] - k[0], k[3] - k[1]) / double(length + 1));
    }
    // A zero height, as when the extent is a single point, becomes 1.
    if (o.textHeight <= 1.1920928955078125e-7)
        o.textHeight = 1.0;
}

int32_t TextObject(MifImportContext* c) {
    // Text objects carry no IDs, but their row must still be consumed to keep later objects
    // matched to theirs.
    if (!c->boundsPass)
        ReadAttributeRow(c);
    if (AtEnd(c))
        throw Truncated{};
    // The string may stand on the keyword's line or on the next one.
    if (IsNewline(c))
        Advance(c);
    if (AtEnd(c))
        throw Truncated{};
    // The text is copied out before SkipLine replaces the token, and o.text points into this copy
    // until Deliver returns.
    const std::string text = FileText(c, c->token);
    SkipLine(c);
    double k[4];
    ReadCorners(c, k);
    MifStyle s;
    ReadClauses(c, s);
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Text);
    o.position[0] = k[0], o.position[1] = k[1];
    o.textAngle = s.angle * M_PI / 180;
    TextGeometry(c, o, k, plat::Utf8Length(text.c_str()));
    plat::CopyTruncated(o.face, sizeof o.face, FileText(c, s.font).c_str());
    // The low bits hold the weight that TextAspect reads back. Font style 3 gives 7 with 0x10,
    // which is 0x17: weight 700 and italic.
    o.textAttributes = uint16_t(((s.fontStyle & 1) ? 7 : 4) | ((s.fontStyle & 2) ? 0x10 : 0) |
                                ((s.fontStyle & 4) ? 0x20 : 0));
    o.pitchAndFamily = 0;
    HviFillBundle& fill = o.textFillBundle;
    SetColour(fill.blue, fill.green, fill.red, s.fontColour);
    fill.backMode = 1;
    fill.style = 1;
    if ((c->options & kIgnoreStyles) == 0)
        o.flags |= HVIOBJ_FILL_BUNDLE;
    // The high byte is the justification plus one: left gives 0x0102, centre 0x0202 and right
    // 0x0302.
    o.alignment = uint16_t((s.justify + 1) << 8 | 2);
    // The bounds pass discards the object, so it does not open fonts.
    o.textAspect = c->boundsPass ? 0 : TextAspect(o.face, o.textAttributes, kFallbackAspect);
    o.text = text.c_str();
    return Deliver(c, o);
}

int32_t NoneObject(MifImportContext* c) {
    if (!c->boundsPass)
        ReadAttributeRow(c);
    SkipLine(c);
    return HviResult::Ok;
}

// The object the keyword introduces; -1 for a keyword of no object.
int32_t Object(MifImportContext* c) {
    struct Keyword {
        const char* word;
        int kind;
    };
    // The negative kinds serve only the switch below. "line" needs one because its object kind,
    // Curve, already leads to PolylineObject, which expects a point count that a line does not
    // have.
    static const Keyword kKeywords[] = {
        {"none", -2},
        {"point", int(HviObjectKind::Point)},
        {"line", -3},
        {"pline", int(HviObjectKind::Curve)},
        {"region", int(HviObjectKind::Area)},
        {"arc", int(HviObjectKind::Arc)},
        {"text", int(HviObjectKind::Text)},
        {"rect", int(HviObjectKind::Rectangle)},
        {"roundrect", int(HviObjectKind::RoundRect)},
        {"ellipse", int(HviObjectKind::Ellipse)},
    };
    int kind = -1;
    for (const Keyword& k : kKeywords)
        if (TokenIs(c, k.word))
            kind = k.kind;
    if (kind == -1)
        return -1;
    Advance(c);
    switch (kind) {
    case -2:
        return NoneObject(c);
    case -3:
        return LineObject(c);
    case int(HviObjectKind::Point):
        return PointObject(c);
    case int(HviObjectKind::Curve):
        return PolylineObject(c);
    case int(HviObjectKind::Area):
        return RegionObject(c);
    case int(HviObjectKind::Text):
        return TextObject(c);
    // Arc, rectangle, rounded rectangle and ellipse remain, and all of them start with two
    // corners.
    default:
        return BoxObject(c, HviObjectKind(kind));
    }
}

int32_t DeliverHeader(MifImportContext* c) {
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Header);
    o.moduleId = kModuleId;
    o.context = c;
    o.inputSize = c->inputSize;
    // These values mark the projection and datum as unset before HviReadReference may fill the
    // header.
    o.projection.Type = Geoxform::ProjType(999);
    o.datum = Geoxform::DATUM_TYPE_NONE;
    if (!HviReadReference(c, &o))
        return HviResult::Cancelled;
    // The CoordSys clause is applied after the reference has been read, so the file's own
    // projection and datum win.
    if (c->projectionPresent) {
        o.projection = c->projection;
        o.datum = c->datum;
        o.headerFlags |= HVIHDR_PROJECTION | HVIHDR_DATUM;
    }
    if (o.headerFlags & (HVIHDR_PROJECTION | HVIHDR_GEOREF | HVIHDR_DATUM))
        o.headerFlags2 |= 0x01;
    std::unique_ptr<HVNamedIDList> names;
    if (c->flags & HviRequestFlag::AttributeIds) {
        names = std::make_unique<HVNamedIDList>();
        // The header carries the column names with a blank as value; the real values travel with
        // the objects.
        for (const std::string& column : c->columns)
            names->MergeID(HVNamedID(column.c_str(), " ", HVNamedID::CONTENT_AUTO));
        o.headerNamedIds = names.get();
        o.headerFlags2 |= 0x02;
    }
    const int32_t result = HviDeliverObject(c, &o);
    HviFreeHeaderGeoref(&o.georef);
    return result;
}

int32_t Objects(MifImportContext* c) {
    if (!c->boundsPass) {
        const int32_t result = DeliverHeader(c);
        if (result != HviResult::Ok)
            return result;
    }
    // The pass expects the tokenizer where ReadHeader leaves it, with "Data" as the current token.
    Advance(c); // past "Data"
    SkipNewlines(c);
    while (!AtEnd(c)) {
        const int32_t result = Object(c);
        // The result -1 means an unknown keyword and must be turned into a message before the
        // general test passes it on as a result.
        if (result == -1)
            return Fail(c, HVI_MSG_BAD_FORMAT);
        if (result != HviResult::Ok)
            return result;
        SkipNewlines(c);
        HviPumpMessages(c);
        HviReportProgress(c);
    }
    return c->boundsPass ? HviResult::Ok : HviSendEndMarker(c);
}

} // namespace

// Readers can throw from any depth, and their local buffers and lists are released as the stack
// unwinds, so only this function has to turn failures into message ids.
int32_t ObjectPass(MifImportContext* c) {
    try {
        return Objects(c);
    } catch (const Truncated&) {
        return Fail(c, HVI_MSG_BAD_FORMAT);
    } catch (const std::bad_alloc&) {
        return Fail(c, HVI_MSG_GLOBAL_MEMORY);
    } catch (...) {
        // The named-ID lists raise their memory error as the library's own.
        return Fail(c, HVI_MSG_GLOBAL_MEMORY);
    }
}

} // namespace mif
