// The plot-call interpreter: the binary and text encodings of the command
// set, the plot state they drive, and the import pass that delivers each
// completed polyline and symbol.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include "PltImport.h"

#include <platform/base/Text.h>

namespace plt {

namespace {

// Turns a plot-call file, binary or text, into a header, curves, areas and symbols for the host.
// Each command is decoded into a Command by ReadBinary or ReadText, and Execute applies it to the
// plot state in the context. Interpret repeats this until a polyline or symbol is complete, and
// ObjectLoop delivers that before asking for more. The state outlives each Interpret call, so a
// pass has to start from ResetDrawing or ResetPlot. TestPass uses the same opening and interpreter
// but delivers nothing.
constexpr char kBinaryMagic[] = "102758";
// Binary commands begin at this offset; the bytes between the magic and here are skipped unread.
constexpr uint32_t kBinaryStart = 256;
constexpr int kLineBytes = 255;
constexpr size_t kMaxText = 255;
// Must stay distinct from 1, which means a command was read, and from the message ids that Fail
// returns, since all three share one return value.
constexpr int32_t kEndOfInput = 0;
// Rounded, so a turn of 90 degrees is not quite exact and turned coordinates come out off by a
// tiny amount.
constexpr double kDegrees = 0.017453293;

enum class Op { PA, MA, MR, PR, TR, PS, SC, SS, SP, PI, RW, FL };

// One decoded command, whichever encoding it came from. Numbers go to `v` in file order, the
// integer operand of SP and FL to `n`, and the text of SS and PS to `text`. `start` is the input
// position before the command, which Interpret needs to go back to it.
struct Command {
    Op op = Op::FL;
    double v[4] = {};
    int n = 0;
    std::string text;
    uint32_t start = 0;
};

// Only these two extend a pending polyline; every other command ends it.
bool IsDraw(Op op) {
    return op == Op::PA || op == Op::PR;
}

// ---- binary encoding ----

float LittleFloat(const uint8_t* p) {
    // Built by shifts, so the host's byte order does not matter: 00 00 80 3F gives 0x3F800000,
    // which is 1.0.
    const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A short read counts as failure. Zero bytes succeed without touching the input, which lets a
// counted text be empty.
bool ReadBytes(PltImportContext* c, void* out, uint32_t n) {
    return n == 0 || HviRawRead(c, out, n) == int32_t(n);
}

bool ReadFloats(PltImportContext* c, Command& cmd, int count) {
    // Room for four floats, the most that a command asks for (PS); a larger `count` would overrun
    // it.
    uint8_t bytes[16];
    if (!ReadBytes(c, bytes, uint32_t(4 * count)))
        return false;
    for (int k = 0; k < count; ++k)
        cmd.v[k] = LittleFloat(bytes + 4 * k);
    return true;
}

// Reads a length byte, then that many bytes. A length of at most 255 fits the buffer, and the text
// is kept by length, not by a terminator.
bool ReadCounted(PltImportContext* c, std::string& text) {
    uint8_t n = 0;
    if (!ReadBytes(c, &n, 1))
        return false;
    char bytes[256];
    if (!ReadBytes(c, bytes, n))
        return false;
    text.assign(bytes, n);
    return true;
}

// Running out of input at the opcode is the regular end. Running out inside the operands, or
// meeting an unknown opcode, leaves `ok` false and becomes a format error.
int32_t ReadBinary(PltImportContext* c, Command& cmd) {
    // Taken before the opcode is read, so that seeking here rereads the whole command.
    cmd.start = c->inputPosition;
    uint8_t op = 0;
    if (HviRawRead(c, &op, 1) != 1)
        return kEndOfInput;
    bool ok = false;
    uint8_t byte = 0;
    switch (op) {
    case 1:
    case 2:
    case 3:
    case 5:
        cmd.op = op == 1 ? Op::PA : op == 2 ? Op::MA : op == 3 ? Op::TR : Op::SC;
        ok = ReadFloats(c, cmd, 2);
        break;
    case 4:
        cmd.op = Op::PS;
        ok = ReadFloats(c, cmd, 4) && ReadCounted(c, cmd.text);
        break;
    case 6:
        cmd.op = Op::SS;
        ok = ReadCounted(c, cmd.text);
        break;
    case 7:
    case 8:
        cmd.op = op == 7 ? Op::SP : Op::FL;
        ok = ReadBytes(c, &byte, 1);
        // Execute makes no use of the value for FL, but the byte has to be consumed or the next
        // opcode would be read from the wrong place.
        cmd.n = byte;
        break;
    default:
        break;
    }
    return ok ? 1 : Fail(c, HVI_MSG_BAD_FORMAT);
}

// ---- text encoding ----

struct Token {
    // Half-open offsets into the line rather than copies, so ReadText can carry on in the raw line
    // after a given token.
    size_t from, to;
};

// Runs of separators count as one: "ma\t0,0" gives the ranges 0-2, 3-4 and 5-6. Blanks inside
// quotes split as well, which is why the text of PS is not taken from the tokens.
std::vector<Token> Tokens(const char* line) {
    std::vector<Token> out;
    const size_t n = std::strlen(line);
    size_t at = 0;
    auto separator = [](char ch) { return ch == ' ' || ch == ',' || ch == '\t' || ch == '\r' || ch == '\n'; };
    while (at < n) {
        while (at < n && separator(line[at]))
            ++at;
        const size_t from = at;
        while (at < n && !separator(line[at]))
            ++at;
        // Trailing separators leave `from` at the end of the line, which must not yield an empty
        // token.
        if (at > from)
            out.push_back({from, at});
    }
    return out;
}

// The quoted operand in `rest`: from the first quote to the next one of the
// same kind, a doubled quote standing for one.
std::string Quoted(const char* rest) {
    const char* open = std::strpbrk(rest, "'\"");
    std::string out;
    if (open == nullptr)
        return out;
    const char quote = *open;
    for (const char* p = open + 1; *p; ++p) {
        if (*p == quote) {
            // 'it''s' gives it's: the first of the two quotes is skipped and the second falls
            // through to be appended. A single quote ends the operand; a missing one lets it run
            // to the end of the line.
            if (p[1] != quote)
                break;
            ++p;
        }
        if (*p == '\r' || *p == '\n')
            break;
        out += *p;
    }
    return out;
}

struct TextCommand {
    const char* name;
    Op op;
    int numbers; // decimal operands
    bool integer;
};

// Names are matched on two letters without regard to case. The count for PS leaves out its text,
// and SS has a count of 0 because its one operand is not a number; ReadText handles both apart. An
// integer command can have one operand only, since Command has a single `n`.
constexpr TextCommand kTextCommands[] = {
    {"MA", Op::MA, 2, false}, {"MR", Op::MR, 2, false}, {"PA", Op::PA, 2, false}, {"PR", Op::PR, 2, false},
    {"PS", Op::PS, 4, false}, {"SP", Op::SP, 1, true},  {"SS", Op::SS, 0, false}, {"PI", Op::PI, 2, false},
    {"RW", Op::RW, 1, false}, {"SC", Op::SC, 2, false}, {"TR", Op::TR, 2, false}, {"FL", Op::FL, 1, true},
};

int32_t ReadText(PltImportContext* c, Command& cmd) {
    cmd.start = c->inputPosition;
    char line[kLineBytes];
    const int length = HviStreamGetLine(c, line, sizeof line);
    if (length < 0)
        return Fail(c, HVI_MSG_READ_ERROR);
    // A blank line ends the drawing even when commands follow it, and so does a line that starts
    // with Ctrl-Z (26).
    if (length <= 2 || line[0] == 26)
        return kEndOfInput;
    // Numbers the line for error messages. Interpret takes one off again when it sends the input
    // back to a command.
    const int number = ++c->plot.line;
    const std::vector<Token> tokens = Tokens(line);
    const TextCommand* found = nullptr;
    // The length check keeps the two-letter comparison inside the first token.
    if (!tokens.empty() && tokens[0].to - tokens[0].from >= 2)
        for (const TextCommand& t : kTextCommands)
            if (strncasecmp(line + tokens[0].from, t.name, 2) == 0)
                found = &t;
    if (found == nullptr)
        return Fail(c, HVI_MSG_BAD_FORMAT, number);
    cmd.op = found->op;
    // The command word is a token too, hence the 1: "MA 0" has two tokens where three are needed.
    // Surplus operands are ignored.
    if (tokens.size() < size_t(1 + found->numbers) || (found->op == Op::SS && tokens.size() < 2))
        return Fail(c, HVI_MSG_BAD_FORMAT, number);
    for (int k = 0; k < found->numbers; ++k) {
        const std::string word(line + tokens[size_t(1 + k)].from,
                               tokens[size_t(1 + k)].to - tokens[size_t(1 + k)].from);
        if (found->integer)
            cmd.n = int(std::strtol(word.c_str(), nullptr, 10));
        else
            cmd.v[k] = std::strtod(word.c_str(), nullptr);
    }
    if (found->op == Op::SS) {
        // The set name is a single token, so it ends at the first blank or comma; quotes are
        // dropped wherever they stand.
        for (size_t p = tokens[1].from; p < tokens[1].to; ++p)
            if (line[p] != '\'' && line[p] != '"')
                cmd.text += line[p];
    } else if (found->op == Op::PS) {
        // tokens[4] is the last of the four numbers. Searching the raw line from its end keeps the
        // blanks and commas within the text.
        cmd.text = Quoted(line + tokens[4].to);
    }
    // The same limit that the binary encoding's length byte imposes.
    if (cmd.text.size() > kMaxText)
        cmd.text.resize(kMaxText);
    return 1;
}

// ---- the plot state ----

void Transform(const PlotState& s, double x, double y, double out[2]) {
    // The matrix has the columns (a, b) and (c, d) and the shift (e, f). x and y come by value, so
    // `out` may be a member of the same state.
    out[0] = x * s.a + y * s.c + s.e;
    out[1] = x * s.b + y * s.d + s.f;
}

// Applies the turn after the existing matrix, about a pivot that is already in transformed
// coordinates. With pivot (1, 1) and 90 degrees, the identity becomes a=0, b=1, c=-1, d=0, e=2,
// f=0, which takes (2, 1) to (1, 2).
void Rotate(PlotState& s, double angle) {
    // Summed up in degrees for symbols, whose angle cannot be taken from their position.
    s.rotation += angle;
    const double t = angle * kDegrees, k = std::cos(t), n = std::sin(t);
    const double px = s.pivot[0], py = s.pivot[1];
    // All six results are worked out from the old values before any is stored.
    const double a = k * s.a - n * s.b, b = k * s.b + n * s.a;
    const double c = k * s.c - n * s.d, d = n * s.c + k * s.d;
    const double e = px + k * s.e - n * s.f - k * px + n * py;
    const double f = py + n * s.e + k * s.f - n * px - k * py;
    s.a = a, s.b = b, s.c = c, s.d = d, s.e = e, s.f = f;
}

bool AppendPoint(PltImportContext* c, const double p[2]) {
    PlotState& s = c->plot;
    // `capacity` counts points while the vector holds two doubles for each. Starting from 500 the
    // room goes to 1000, then 2000.
    if (s.points.size() / 2 >= s.capacity) {
        // The room at least doubles: growing by a fixed step copied a long
        // polyline's points once per step (a million points took seconds).
        const size_t more = std::max<size_t>(500, s.capacity);
        try {
            s.points.reserve(2 * (s.capacity + more));
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Raised only after the reservation succeeded, so it never claims room that is not there
        // and the push_backs below need no allocation.
        s.capacity += more;
    }
    s.points.push_back(p[0]);
    s.points.push_back(p[1]);
    HviExtendRect(s.extent, p[0], p[1]);
    return true;
}

// Executes one command; Completed::Symbol for a symbol.
int32_t Execute(PltImportContext* c, const Command& cmd, Completed& what) {
    // `move` and `draw` are separate positions in untransformed coordinates, so a relative draw
    // continues from the last draw, not from the last move. MA 1 1, MR 1 0, PR 0 1, PR 1 0 gives
    // (2, 1), (0, 1), (1, 1).
    PlotState& s = c->plot;
    switch (cmd.op) {
    case Op::MA:
    case Op::MR:
        if (cmd.op == Op::MA)
            s.move[0] = cmd.v[0], s.move[1] = cmd.v[1];
        else
            s.move[0] += cmd.v[0], s.move[1] += cmd.v[1];
        // Uses the matrix in force now; a later scale or turn does not shift a point already set.
        Transform(s, s.move[0], s.move[1], s.current);
        HviExtendRect(s.extent, s.current[0], s.current[1]);
        break;
    case Op::PA:
    case Op::PR: {
        if (cmd.op == Op::PA)
            s.draw[0] = cmd.v[0], s.draw[1] = cmd.v[1];
        else
            s.draw[0] += cmd.v[0], s.draw[1] += cmd.v[1];
        // A polyline starts at the last move's point. Draws leave `current` alone, so after a pen
        // change the next polyline starts at that same point again.
        if (!s.pending) {
            s.points.clear();
            s.pending = true;
            if (!AppendPoint(c, s.current))
                return Fail(c, HVI_MSG_GLOBAL_MEMORY);
        }
        double p[2];
        Transform(s, s.draw[0], s.draw[1], p);
        if (!AppendPoint(c, p))
            return Fail(c, HVI_MSG_GLOBAL_MEMORY);
        break;
    }
    case Op::PS:
        Transform(s, cmd.v[0], cmd.v[1], s.symbol);
        HviExtendRect(s.extent, s.symbol[0], s.symbol[1]);
        s.symbolHeight = cmd.v[2];
        // A symbol turns with the drawing: its own angle is added to the turns made so far, then
        // changed to radians.
        s.symbolAngle = (cmd.v[3] + s.rotation) * kDegrees;
        s.symbolText = cmd.text;
        what = Completed::Symbol;
        break;
    case Op::SP:
        // Pens count from 1 in the file and from 0 here, and wrap at 16: 1 gives 0, 16 gives 15
        // and 17 gives 0 again.
        s.pen = (cmd.n - 1) & 15;
        s.used[s.pen] = true;
        break;
    case Op::SS:
        SelectSymbolSet(c, cmd.text.c_str());
        break;
    case Op::PI:
        // Stored transformed, as Rotate expects it, so later scaling does not move the pivot.
        Transform(s, cmd.v[0], cmd.v[1], s.pivot);
        break;
    case Op::RW:
        Rotate(s, cmd.v[0]);
        break;
    case Op::SC:
        // The shift e, f is left alone, so the origin stays where it is. After SC 2 3 and TR 1 1
        // the shift is (2, 3), and the point (1, 1) lands on (4, 6).
        s.a *= cmd.v[0], s.c *= cmd.v[0];
        s.b *= cmd.v[1], s.d *= cmd.v[1];
        break;
    case Op::TR: {
        double p[2];
        // The shift passes through the current matrix, so it is scaled and turned like any point.
        Transform(s, cmd.v[0], cmd.v[1], p);
        s.e = p[0], s.f = p[1];
        break;
    }
    // Changes no state, yet as a command that does not draw it has already ended a pending
    // polyline in Interpret.
    case Op::FL:
        break;
    }
    return 1;
}

// One call: 1 with `what` completed, kEndOfInput, or the result that ends
// the pass.
int32_t Interpret(PltImportContext* c, Completed& what) {
    PlotState& s = c->plot;
    what = Completed::None;
    try {
        // ResetDrawing gives the storage back, so the room that `capacity` promises to AppendPoint
        // is restored here.
        s.points.reserve(2 * s.capacity);
    } catch (const std::bad_alloc&) {
        return Fail(c, HVI_MSG_GLOBAL_MEMORY);
    }
    for (;;) {
        HviPumpMessages(c);
        // Fresh on each turn, because ReadText appends to `text` for SS.
        Command cmd;
        int32_t r = s.ended ? kEndOfInput : c->binary ? ReadBinary(c, cmd) : ReadText(c, cmd);
        s.ended = r == kEndOfInput;
        if (r == kEndOfInput) {
            // A polyline still open at the end is delivered first. `ended` then makes the next
            // call report the end without reading again.
            if (!s.pending)
                return kEndOfInput;
            s.pending = false;
            what = Completed::Polyline;
            return 1;
        }
        if (r != 1)
            return r;
        if (c->cancelled)
            return HviResult::Cancelled;
        // The command that ends a polyline must not run yet: an SP would change the pen that
        // DeliverPolyline is about to read. The input goes back to it, and the next call reads and
        // executes it.
        if (s.pending && !IsDraw(cmd.op)) {
            const bool back = c->binary ? HviRawSeek(c, cmd.start) : HviStreamSeek(c, cmd.start);
            if (!back)
                return Fail(c, HVI_MSG_READ_ERROR);
            // The line will be counted again when it is reread.
            if (!c->binary)
                --s.line;
            s.pending = false;
            what = Completed::Polyline;
            return 1;
        }
        r = Execute(c, cmd, what);
        if (r != 1)
            return r;
        if (what != Completed::None)
            return 1;
        HviReportProgress(c);
    }
}

// ---- opening and delivery ----

int32_t Open(PltImportContext* c) {
    // Opened raw first to look at the first six bytes. If the seek below fails the file stays open
    // with `rawOpen` set, so callers run Close after a failure too.
    if (!HviRawOpen(c, 0))
        return Fail(c, HVI_MSG_CANNOT_OPEN);
    c->rawOpen = true;
    char head[6];
    const int32_t got = HviRawRead(c, head, sizeof head);
    if (got < 0) {
        HviRawClose(c);
        c->rawOpen = false;
        return Fail(c, HVI_MSG_CANNOT_OPEN);
    }
    // A file shorter than six bytes is not an error here; it is treated as text.
    c->binary = got == 6 && std::memcmp(head, kBinaryMagic, 6) == 0;
    if (c->binary) {
        // A file that ends before the commands begin is positioned at its end, where the first
        // opcode read finds nothing.
        if (!HviRawSeek(c, std::min(kBinaryStart, c->inputSize)))
            return Fail(c, HVI_MSG_READ_ERROR);
        return 1;
    }
    HviRawClose(c);
    c->rawOpen = false;
    if (!HviStreamOpen(c, "rb"))
        return Fail(c, HVI_MSG_CANNOT_OPEN);
    c->streamOpen = true;
    return 1;
}

// The flags say what is open, so this works after a partial Open and does nothing the second time.
void Close(PltImportContext* c) {
    if (c->rawOpen)
        HviRawClose(c);
    if (c->streamOpen)
        HviStreamClose(c);
    c->rawOpen = c->streamOpen = false;
}

int32_t DeliverHeader(PltImportContext* c) {
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Header);
    o.headerFlags = HVIHDR_UNITS_X | HVIHDR_UNITS_Y;
    o.unitsX = o.unitsY = 1.0;
    o.moduleId = kModuleId;
    o.context = c;
    o.inputSize = c->inputSize;
    o.coordSystem = 0;
    o.projection.Type = Geoxform::PROJ_NONE;
    o.datum = Geoxform::DATUM_TYPE_NONE;
    // A refusal ends the pass as cancelled before anything has been delivered.
    if (!HviReadReference(c, &o))
        return HviResult::Cancelled;
    const int32_t result = HviDeliverObject(c, &o);
    // Done after delivery and before the result is looked at, so the data is freed on failure as
    // well.
    HviFreeHeaderGeoref(&o.georef);
    return result;
}

int32_t DeliverPolyline(PltImportContext* c) {
    std::vector<double>& pts = c->plot.points;
    const size_t n = pts.size() / 2;
    if (n < 2)
        return HviResult::Ok;
    HviObject o{};
    // Exact comparison of the transformed end points. A draw onto the move's own point therefore
    // counts as closed, with just two points.
    const bool closed = pts[0] == pts[2 * n - 2] && pts[1] == pts[2 * n - 1];
    int32_t count = int32_t(n);
    o.kind = int32_t(closed ? HviObjectKind::Area : HviObjectKind::Curve);
    // For an area this is the number of contours, and `contourCounts` gives the points in each;
    // for a curve it is the number of points. `count` must live until the delivery returns, since
    // the object points at it.
    o.count = closed ? 1 : count;
    o.contourCounts = closed ? &count : nullptr;
    o.points = pts.data();
    o.flags = HVIOBJ_LINE_BUNDLE;
    o.lineBundle = c->pens[c->plot.pen];
    // Changes the object's copy only; the pen table keeps its width and colour.
    if (o.lineBundle.style == 5) {
        o.lineBundle.width = 0;
        o.lineBundle.red = o.lineBundle.green = o.lineBundle.blue = 0;
    }
    const int32_t result = HviDeliverObject(c, &o);
    // Keeps the allocation for the next polyline.
    pts.clear();
    return result;
}

int32_t DeliverSymbol(PltImportContext* c) {
    const PlotState& s = c->plot;
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Text);
    o.flags = HVIOBJ_FILL_BUNDLE;
    o.position[0] = s.symbol[0];
    o.position[1] = s.symbol[1];
    // A set with a design height of 21 leaves the height as given; other sets scale it in
    // proportion.
    double height = s.symbolHeight * s.set.designHeight / 21.0;
    // Keeps a zero height from reaching the host; larger negative heights pass unchanged.
    if (std::fabs(height) < 1e-9)
        height = 1e-9;
    o.textHeight = height;
    o.textAspect = s.set.aspect;
    std::memcpy(o.face, s.set.face, sizeof o.face);
    o.textAttributes = s.set.attributes;
    o.pitchAndFamily = s.set.pitchAndFamily;
    o.alignment = s.set.alignment;
    o.textAngle = s.symbolAngle;
    const HviLineBundle& pen = c->pens[s.pen];
    o.textFillBundle.red = pen.red;
    o.textFillBundle.green = pen.green;
    o.textFillBundle.blue = pen.blue;
    o.textFillBundle.backMode = 1;
    o.textFillBundle.style = 1;
    // Has to stay alive through the delivery, because the object holds only a pointer to its
    // characters.
    const std::string text = HviTextUndeclared(s.symbolText.data(), s.symbolText.size());
    o.text = text.c_str();
    return HviDeliverObject(c, &o);
}

// The end marker is sent only after a regular end of input; an error, a cancel or a refused object
// leaves the loop without it.
int32_t ObjectLoop(PltImportContext* c) {
    for (;;) {
        Completed what = Completed::None;
        const int32_t r = Interpret(c, what);
        if (r == kEndOfInput)
            return HviSendEndMarker(c);
        if (r != 1)
            return r;
        const int32_t result = what == Completed::Symbol ? DeliverSymbol(c) : DeliverPolyline(c);
        if (result != HviResult::Ok)
            return result;
    }
}

} // namespace

// Returns the drawing state to its start but keeps the extent and the used pens. ResetPlot clears
// those too.
void ResetDrawing(PltImportContext* c) {
    PlotState& s = c->plot;
    s.a = s.d = 1;
    s.b = s.c = s.e = s.f = 0;
    s.rotation = 0;
    s.pivot[0] = s.pivot[1] = 0;
    s.current[0] = s.current[1] = 0;
    s.move[0] = s.move[1] = 0;
    s.draw[0] = s.draw[1] = 0;
    s.pen = 0;
    s.pending = false;
    s.ended = false;
    s.points.clear();
    s.points.shrink_to_fit();
    // Goes with the release of the storage above; a larger value left here would make Interpret
    // reserve that room again.
    s.capacity = 500;
    s.line = 0;
    SelectSymbolSet(c, "DEFAULT.SYM");
}

void ResetPlot(PltImportContext* c) {
    PlotState& s = c->plot;
    ResetDrawing(c);
    s.gathered = false;
    std::fill(std::begin(s.used), std::end(s.used), false);
    // The first pen is in force until an SP, so it counts as used from the start.
    s.used[0] = true;
    HviEmptyRect(s.extent);
}

int32_t ImportPass(PltImportContext* c) {
    c->plot.ended = false;
    int32_t result = Open(c);
    if (result != 1) {
        // Open can fail with the raw file still open.
        Close(c);
        return result;
    }
    result = DeliverHeader(c);
    if (result == HviResult::Ok)
        result = ObjectLoop(c);
    c->plot.points.clear();
    Close(c);
    return result;
}

// The format is accepted once a first polyline or symbol completes, so a file holding only moves
// is refused. With `gathered` set the answer is yes without opening the file.
bool TestPass(PltImportContext* c) {
    if (c->plot.gathered)
        return true;
    bool passed = false;
    c->plot.ended = false;
    if (Open(c) == 1) {
        Completed what = Completed::None;
        passed = Interpret(c, what) == 1;
    }
    Close(c);
    // Drops the matrix, pens and extent that the trial left behind, so they cannot leak into the
    // import.
    ResetPlot(c);
    return passed;
}

} // namespace plt
