// The BNA import filter: the token grammar (the header layout decided by
// the first line), records of points, polylines, ellipses and polygons with
// islands, and the ring check with its question.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "BoundaryText.h"

#include <toolbase/NamedID.h>

namespace bna {

using btext::BoundaryContext;

// Turns comma- or blank-separated text into drawing objects, one record at a time. ReadToken feeds
// ReadHeader and ReadRecord, which leave a count, two IDs and a flat x, y list in the context;
// DeliverRecord then picks the object kind from the count. ReadHeader depends on the token count
// of the first line, so Test and Records both count that line and rewind before they read a
// record. Along the delivery path 1 means go on, and another value ends the run as its result. The
// descriptor at the end hooks these parts into the shared btext steps.
constexpr uint16_t kModuleId = 108;
constexpr const char* kVersion = "5.00.41";
// Characters beyond this are read but not stored, so an overlong token still ends at its own
// separator.
constexpr size_t kTokenBytes = 79;
// Stays below the 80 bytes of the object's ID arrays that CopyId fills.
constexpr size_t kIdWidth = 64;
constexpr uint16_t kMsgIgnoreQuestion = 11600;
constexpr uint16_t kMsgTooFewPoints = 11601;
constexpr uint16_t kMsgIslandPoint = 11602;
constexpr uint16_t kMsgNotClosed = 11603;
constexpr uint16_t kReportQuestion = 2;

// State of one run. ReadRecord overwrites the token, IDs, count and points for each record, so a
// record has to be delivered before the next one is read.
struct BnaImportContext : BoundaryContext {
    std::string token;
    bool lineEnded = false; // the last token ended its line (or the input)
    int line = 1;
    // Tokens on the first line, which fix the header layout for every record of the input.
    int firstLineTokens = 0;
    // Never 0 after a good header. 3 or more is a polygon, 2 an ellipse, 1 or -1 a point, and -2
    // or less a polyline of that many points.
    int count = 0;
    std::string primary, secondary;
    // x and y alternate, so point i sits at 2 * i and 2 * i + 1.
    std::vector<double> points;
    // Set once the question is answered with go on; later malformed polygons are then skipped
    // without a report.
    bool ignoreMalformed = false;
};

enum class Token { Got, End };

bool IsBlank(int ch) {
    return ch == ' ' || ch == '\t';
}

// Drops carriage returns and byte 26, so CRLF and LF input read alike. The negative end value
// passes through to the caller.
int NextChar(BnaImportContext* c) {
    for (;;) {
        const int ch = HviStreamGetChar(c);
        if (ch == '\r' || ch == 26)
            continue;
        if (ch == '\n')
            ++c->line;
        return ch;
    }
}

// One token; its separator is consumed with it (blanks, then one comma or
// line end). End when the input ends before a token starts.
Token ReadToken(BnaImportContext* c) {
    c->token.clear();
    int ch = NextChar(c);
    while (IsBlank(ch))
        ch = NextChar(c);
    // An empty line is not the end: its line feed gives an empty token with lineEnded set.
    if (ch < 0)
        return Token::End;
    c->lineEnded = false;
    if (ch == '"' || ch == '\'') {
        const int quote = ch;
        // Commas, blanks, line ends and the other quote character are kept as text here. A quote
        // that is never closed takes the rest of the input.
        while ((ch = NextChar(c)) >= 0 && ch != quote)
            if (c->token.size() < kTokenBytes)
                c->token += char(ch);
        ch = NextChar(c);
    } else {
        while (ch >= 0 && ch != ',' && ch != '\n' && !IsBlank(ch)) {
            if (c->token.size() < kTokenBytes)
                c->token += char(ch);
            ch = NextChar(c);
        }
    }
    while (IsBlank(ch))
        ch = NextChar(c);
    // A blank or comma separator may be followed by the line end.
    if (ch == ',') {
        // The comma ends the separator; what follows starts the next token.
    } else if (ch == '\n' || ch < 0) {
        c->lineEnded = true;
    } else {
        // The first character of the next token: one token was read past.
        // Blanks separated the two; step back over that character.
        HviStreamSeek(c, c->inputPosition - 1);
    }
    return Token::Got;
}

// Succeeds as soon as strtod converts a leading part of the text, and fails on empty text or a
// word.
bool ParseReal(const std::string& text, double& out) {
    const char* start = text.c_str();
    char* end = nullptr;
    out = std::strtod(start, &end);
    return end != start;
}

// Counts up to the first token that ends its line. The stream is left on the second line, so
// callers rewind afterwards.
int CountFirstLineTokens(BnaImportContext* c) {
    int n = 0;
    while (ReadToken(c) == Token::Got) {
        ++n;
        if (c->lineEnded)
            break;
    }
    return n;
}

enum class Parse { Record, End, Bad };

// The header tokens of a record, its count last.
Parse ReadHeader(BnaImportContext* c) {
    c->primary.clear();
    c->secondary.clear();
    // Only here is the end of input a normal end; once a header has begun, running out of tokens
    // makes the record bad.
    if (ReadToken(c) == Token::End)
        return Parse::End;
    const int n = c->firstLineTokens;
    std::string count = c->token;
    // A first token that ends its line is taken as the count itself, with both IDs left empty,
    // even when the first line had more tokens.
    if (n >= 2 && !c->lineEnded) {
        c->primary = btext::IdText(c->token.data(), c->token.size(), kIdWidth);
        if (ReadToken(c) == Token::End)
            return Parse::Bad;
        count = c->token;
        if (n >= 3) {
            c->secondary = btext::IdText(c->token.data(), c->token.size(), kIdWidth);
            if (ReadToken(c) == Token::End)
                return Parse::Bad;
            count = c->token;
            // Coordinates come in pairs, so parity tells the header size: 3 or 5 tokens mean two
            // IDs and a count, the 5 including one point, while 4 or 6 mean a third ID before the
            // count. That third ID is read and dropped.
            if (n % 2 == 0 && ReadToken(c) == Token::End)
                return Parse::Bad;
            if (n % 2 == 0)
                count = c->token;
        }
    }
    double value = 0;
    // The count must be whole, nonzero and within int range before the cast below; -2147483647
    // still passes.
    if (!HviIsNumber(count.c_str()) || !ParseReal(count, value) || value != std::floor(value) || value == 0 ||
        std::fabs(value) > 2147483647.0)
        return Parse::Bad;
    c->count = int(value);
    return Parse::Record;
}

// The pairs of a record; the buffer grows with what arrives.
Parse ReadRecord(BnaImportContext* c) {
    const Parse head = ReadHeader(c);
    if (head != Parse::Record)
        return head;
    // Widened to 64 bits so that doubling a large count in the loop below cannot overflow.
    const int64_t pairs = c->count == 2 ? 2 : std::llabs(int64_t(c->count));
    // Nothing is reserved from the declared count. A count far beyond the data runs into the end
    // of input and gives Bad instead of a huge allocation.
    c->points.clear();
    for (int64_t i = 0; i < 2 * pairs; ++i) {
        double v = 0;
        if (ReadToken(c) == Token::End || !ParseReal(c->token, v))
            return Parse::Bad;
        c->points.push_back(v);
    }
    return Parse::Record;
}

// Exact comparison: a ring closes only when both coordinates parse to equal values.
bool Same(const std::vector<double>& p, size_t i, size_t j) {
    return p[2 * i] == p[2 * j] && p[2 * i + 1] == p[2 * j + 1];
}

struct Ring {
    size_t start, count;
};

// Message 0 means no fault. The vertex is counted from 1 over all points of the record.
struct RingFault {
    uint16_t message = 0;
    long vertex = 0;
};

// The outer ring and its islands, each followed by a return to P0.
RingFault CheckRings(const std::vector<double>& p, std::vector<Ring>& rings) {
    const size_t n = p.size() / 2;
    const size_t last = n - 1;
    size_t i = 1;
    while (i < n && !Same(p, 0, i))
        ++i;
    // No point returns to P0, so the fault names the place just past the last point: 5 for four
    // points.
    if (i == n)
        return {kMsgNotClosed, long(n + 1)};
    if (i < 3)
        return {kMsgTooFewPoints, long(i + 1)};
    rings.push_back({0, i + 1});
    // From here on j is the index of the latest point equal to P0, and an island, if there is one,
    // starts at j + 1.
    size_t j = i;
    while (j < last) {
        const size_t q = j + 1;
        if (Same(p, q, 0))
            return {kMsgIslandPoint, long(j + 2)};
        size_t k = j + 2;
        for (; k < n && !Same(p, k, q); ++k)
            if (Same(p, k, 0))
                return {kMsgIslandPoint, long(k + 1)};
        // Refuses an island that never closes, one that leaves no room for its return point, and
        // one with fewer than three points before its closing point.
        if (k >= last || k - j - 1 < 3)
            return {kMsgNotClosed, long(k + 1)};
        if (!Same(p, k + 1, 0))
            return {kMsgNotClosed, long(k + 2)};
        rings.push_back({q, k - j});
        j = k + 1;
    }
    return {};
}

// The three ring messages serve as printf formats in ReportRingFault, so each must take a string
// and then a long, in that order.
const plat::StringEntry kStrings[] = {
    {HVI_STR_MAKER, "Halvorn"},
    {HVI_STR_DESCRIPTION, "Zarid Avavozuz (ASCII)"},
    {HVI_STR_SHORT_NAME, "BNAIMPORT"},
    {HVI_STR_EXTENSION, "BNA"},
    {HVI_STR_SECTION, "Options,BNAIMPORT"},
    {HVI_STR_VERSION, kVersion},
    {btext::kKeyAreasToCurves, "AreasToCurves"},
    {btext::kKeyProjectionLatLong, "ProjectionLatLong"},
    {kMsgIgnoreQuestion, "区域格式不正确！\r\n忽略该类错误？"},
    {kMsgTooFewPoints, "区域包含太多点！\r\n主 ID='%s'\r\n于顶点 #%ld"},
    {kMsgIslandPoint, "子区域点 = 首区域点！\r\n主 ID='%s'\r\n于顶点 #%ld"},
    {kMsgNotClosed, "区域未正确封闭！\r\n主 ID='%s'\r\n于顶点 #%ld"},
};

// The fault's message with the record's ID and vertex as arguments.
void ReportRingFault(BnaImportContext* c, const RingFault& fault) {
    const std::string format = HviString(fault.message);
    // The first call only measures. The buffer gets one extra byte for the terminator, which the
    // resize then removes; a negative result leaves an empty text.
    const int n = std::snprintf(nullptr, 0, format.c_str(), c->primary.c_str(), fault.vertex);
    std::string text(size_t(std::max(n, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), c->primary.c_str(), fault.vertex);
    text.resize(size_t(std::max(n, 0)));
    HviReportError(c->instance, __FILE__, __LINE__, fault.message, text.c_str(), HVI_REPORT_ERROR);
}

int32_t Deliver(BnaImportContext* c, HviObject& o) {
    o.flags = HVIOBJ_PRIMARY_ID | HVIOBJ_SECONDARY_ID;
    btext::CopyId(o.primaryId, c->primary);
    btext::CopyId(o.secondaryId, c->secondary);
    // Owns the list beyond the if block, because the object holds a bare pointer to it until
    // HviDeliverObject returns.
    std::unique_ptr<HVNamedIDList> list;
    if (c->flags & HviRequestFlag::AttributeIds) {
        list = std::make_unique<HVNamedIDList>();
        list->MergeID(HVNamedID("PrimaryID", c->primary.c_str(), HVNamedID::CONTENT_AUTO));
        list->MergeID(HVNamedID("SecondID", c->secondary.c_str(), HVNamedID::CONTENT_AUTO));
        o.namedIds = list.get();
        o.flags |= HVIOBJ_NAMED_IDS;
    }
    return HviDeliverObject(c, &o);
}

int32_t DeliverCurve(BnaImportContext* c, size_t start, size_t count) {
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Curve);
    o.count = int32_t(count);
    // Points straight into the context's buffer, at twice the start because each point is two
    // doubles.
    o.points = &c->points[2 * start];
    return Deliver(c, o);
}

int32_t DeliverPolygon(BnaImportContext* c) {
    std::vector<Ring> rings;
    const RingFault fault = CheckRings(c->points, rings);
    if (fault.message != 0) {
        if (c->ignoreMalformed)
            return 1;
        ReportRingFault(c, fault);
        // Asked after the first fault only. A refusal makes the question's id the result of the
        // run; otherwise the polygon is skipped and the run goes on.
        if (!HviReportFileError(c, __FILE__, __LINE__, kMsgIgnoreQuestion, c->line, kReportQuestion))
            return kMsgIgnoreQuestion;
        c->ignoreMalformed = true;
        return 1;
    }
    if (c->AreasToCurves()) {
        for (const Ring& r : rings)
            if (int32_t result = DeliverCurve(c, r.start, r.count); result != 1)
                return result;
        return 1;
    }
    // Copies the rings back to back. The return points between islands fall away, so the sizes add
    // up to exactly the points packed.
    std::vector<double> packed;
    std::vector<int32_t> sizes;
    for (const Ring& r : rings) {
        packed.insert(packed.end(), c->points.begin() + ptrdiff_t(2 * r.start),
                      c->points.begin() + ptrdiff_t(2 * (r.start + r.count)));
        sizes.push_back(int32_t(r.count));
    }
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Area);
    o.count = int32_t(sizes.size());
    o.contourCounts = sizes.data();
    o.points = packed.data();
    return Deliver(c, o);
}

int32_t DeliverRecord(BnaImportContext* c) {
    HviObject o{};
    const std::vector<double>& p = c->points;
    if (c->count >= 3)
        return DeliverPolygon(c);
    if (c->count <= -2)
        return DeliverCurve(c, 0, p.size() / 2);
    if (c->count == 2) {
        const double rx = p[2];
        // A second radius of 0 or less means a circle: centre 5, 5 with radii 5, 0 gives the box
        // 0, 10, 10, 0.
        const double ry = p[3] > 0 ? p[3] : rx;
        o.kind = int32_t(HviObjectKind::Ellipse);
        o.position[0] = p[0];
        o.position[1] = p[1];
        o.box[0] = p[0] - rx;
        o.box[1] = p[1] + ry;
        o.box[2] = p[0] + rx;
        o.box[3] = p[1] - ry;
        return Deliver(c, o);
    }
    // Reached by the counts 1 and -1, which both carry a single pair.
    o.kind = int32_t(HviObjectKind::Point);
    o.position[0] = o.symbol[0] = p[0];
    o.position[1] = o.symbol[1] = p[1];
    return Deliver(c, o);
}

// Position and line number go back together; otherwise the line named in the question would
// include lines read while counting.
void Rewind(BnaImportContext* c) {
    HviStreamSeek(c, 0);
    c->line = 1;
}

bool Test(BoundaryContext* base) {
    auto* c = static_cast<BnaImportContext*>(base);
    // Reads the raw bytes, not through NextChar, so a line end among the first three refuses the
    // input, as does input shorter than three bytes.
    for (int i = 0; i < 3; ++i) {
        const int ch = HviStreamGetChar(c);
        if (ch < 0 || (ch != '\t' && ch < ' '))
            return false;
    }
    Rewind(c);
    c->firstLineTokens = CountFirstLineTokens(c);
    Rewind(c);
    // One complete record is enough to accept the input. The stream is left after it, so Records
    // starts over.
    return ReadRecord(c) == Parse::Record;
}

int32_t Records(BoundaryContext* base) {
    auto* c = static_cast<BnaImportContext*>(base);
    Rewind(c);
    // Counted afresh, so this pass does not rely on what Test left in the context.
    c->firstLineTokens = CountFirstLineTokens(c);
    Rewind(c);
    for (;;) {
        HviPumpMessages(c);
        const Parse parse = ReadRecord(c);
        if (parse == Parse::End)
            break;
        if (parse == Parse::Bad)
            return btext::Fail(c, HVI_MSG_BAD_FORMAT);
        if (int32_t result = DeliverRecord(c); result != 1)
            return result;
        HviReportProgress(c);
        if (c->cancelled)
            return HviResult::Cancelled;
    }
    // Moves the position to the end so that the last progress report covers the whole input,
    // whatever was left unread.
    c->inputPosition = c->inputSize;
    HviReportProgress(c);
    if (c->cancelled)
        return HviResult::Cancelled;
    return HviSendEndMarker(c);
}

const char* const kIdNames[] = {"PrimaryID", "SecondID"};

// The dialog names must match the entries in kResources, and the 2 must match the size of
// kIdNames.
const btext::Format kFormat = {kModuleId, "BNAOPTIONSDLG", "BNAOPTIONSWITHPROJDLG", 11699, kIdNames, 2,
                               Test,      Records};

constexpr plat::DWORD kDialogStyle =
    plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME | plat::DS_SETFONT;
const plat::DialogResource kOptionsDialog = {plat::kDialogResourceSignature,
                                             kDialogStyle,
                                             0,
                                             0,
                                             182,
                                             50,
                                             "地图边界输入选项",
                                             "MS Shell Dlg",
                                             9,
                                             btext::kOptionsControls,
                                             btext::kOptionsControlCount};
const plat::DialogResource kProjectionDialog = {plat::kDialogResourceSignature,
                                                kDialogStyle,
                                                0,
                                                0,
                                                190,
                                                78,
                                                "地图边界输入选项",
                                                "MS Shell Dlg",
                                                9,
                                                btext::kProjectionControls,
                                                btext::kProjectionControlCount};
const plat::ResourceEntry kResources[] = {
    plat::DialogResourceEntry("BNAOPTIONSDLG", kOptionsDialog),
    plat::DialogResourceEntry("BNAOPTIONSWITHPROJDLG", kProjectionDialog),
};

// The format pointer starts out null and the shared btext steps work through it, so it is set in
// the prepare step.
int32_t Start(BnaImportContext* c) {
    c->format = &kFormat;
    return HviResult::Ok;
}

} // namespace bna

// The context type named here is what makes the downcasts in Test and Records valid.
const HviFilterDescriptor kHviFilter = {
    .moduleId = bna::kModuleId,
    .capabilities = 7,
    .version = bna::kVersion,
    .context = HviContextOf<bna::BnaImportContext>,
    .steps = {.prepare = HviStep<bna::Start>,
              .options = HviDialogOptions<btext::OptionStep>,
              .test = HviStep<btext::FormatTest>,
              .import = HviStep<btext::ImportPass>},
    .resources = {bna::kStrings, std::size(bna::kStrings), bna::kResources, std::size(bna::kResources)},
    .testAlways = true,
};
