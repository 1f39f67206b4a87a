// The BLN import filter: blanking-line records (a header line of count,
// blanking flag and name, then one line per point) as points, polylines
// and closed polygons that carry their blanking flag.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "../bnaimport/BoundaryText.h"

#include <toolbase/NamedID.h>

namespace bln {

using btext::BoundaryContext;

constexpr uint16_t kModuleId = 114;
constexpr const char* kVersion = "5.00.35";
// Both the size of the line buffer and the limit given to HviStreamGetLine, so the two cannot
// drift apart.
constexpr int kLineBytes = 210;
constexpr size_t kNameWidth = 67;

// Holds one record at a time. DeliverRecord hands out pointers to blanking and points, not copies,
// so they are good only until the next ReadRecord overwrites them.
struct BlnImportContext : BoundaryContext {
    int32_t count = 0;
    int32_t blanking = 1;
    std::string name;
    std::vector<double> points;
    char line[kLineBytes] = {};
    int lineNumber = 0;
    // Set just before Parse::Bad is returned and meaningful only then.
    int badLine = 0;
};

// A run of separators counts as one, so "1,,2" holds two tokens and an empty field cannot be told
// from no field.
bool IsSeparator(char ch) {
    return ch == ' ' || ch == ',' || ch == '\t' || ch == '\n' || ch == '\r';
}

// The next token of a line from `at`; false when none is left.
bool NextToken(const char* text, size_t& at, std::string& token) {
    while (text[at] && IsSeparator(text[at]))
        ++at;
    if (!text[at])
        return false;
    const size_t start = at;
    while (text[at] && !IsSeparator(text[at]))
        ++at;
    // at is left on the separator that ended the token, which ReadHeaderLine relies on to find the
    // start of the name.
    token.assign(text + start, at - start);
    return true;
}

bool ReadLine(BlnImportContext* c) {
    const int n = HviStreamGetLine(c, c->line, kLineBytes);
    if (n <= 0)
        return false;
    // Counts lines that were read, so the number is one-based and stays put at the end of the
    // stream.
    ++c->lineNumber;
    return true;
}

// The name: the rest of the line up to a comma, tab or line end, with one
// pair of surrounding double quotes removed.
std::string NameFrom(const char* text, size_t at) {
    while (text[at] == ' ')
        ++at;
    size_t end = at;
    while (text[end] && text[end] != ',' && text[end] != '\t' && text[end] != '\n' && text[end] != '\r')
        ++end;
    // Trailing blanks go first, or a closing quote followed by blanks would not be seen as the
    // last character.
    while (end > at && text[end - 1] == ' ')
        --end;
    // The length check keeps a lone quote from being taken as both the opening and the closing
    // one.
    if (end - at >= 2 && text[at] == '"' && text[end - 1] == '"') {
        ++at;
        --end;
    }
    return btext::IdText(text + at, end - at, kNameWidth);
}

// End is the normal stop: no more lines, a header without a token, or a count of 0 or less. Bad
// means that a header promised points that are missing or incomplete.
enum class Parse { Record, End, Bad };

Parse ReadHeaderLine(BlnImportContext* c) {
    if (!ReadLine(c))
        return Parse::End;
    size_t at = 0;
    std::string token;
    if (!NextToken(c->line, at, token))
        return Parse::End;
    // strtol gives 0 for text that is not a number, so such a header ends the data as a count of 0
    // does.
    c->count = int32_t(std::strtol(token.c_str(), nullptr, 10));
    if (c->count <= 0)
        return Parse::End;
    // Reset for each record, or a header with just a count would keep the flag and name of the
    // record before.
    c->blanking = 1;
    c->name.clear();
    if (NextToken(c->line, at, token)) {
        c->blanking = int32_t(std::strtol(token.c_str(), nullptr, 10));
        // Steps over the one separator after the flag, unless the line ends there. In "5,0,My
        // Lake" the flag ends at index 3, the comma, so the name starts at 4.
        c->name = NameFrom(c->line, at < std::strlen(c->line) ? at + 1 : at);
    }
    return Parse::Record;
}

// The point lines of a record, the buffer growing line by line.
Parse ReadRecord(BlnImportContext* c) {
    const Parse head = ReadHeaderLine(c);
    if (head != Parse::Record)
        return head;
    c->points.clear();
    // The count is not used to reserve memory, so a count far beyond the real lines costs no more
    // than the lines that are there.
    for (int32_t i = 0; i < c->count; ++i) {
        std::string x, y;
        size_t at = 0;
        if (!ReadLine(c)) {
            // The missing line was never counted, hence the + 1; a short line below has been
            // counted and reports its own number.
            c->badLine = c->lineNumber + 1;
            return Parse::Bad;
        }
        if (!NextToken(c->line, at, x) || !NextToken(c->line, at, y)) {
            c->badLine = c->lineNumber;
            return Parse::Bad;
        }
        // A token that is not a number becomes 0 here. Only a missing token makes the record bad.
        c->points.push_back(std::strtod(x.c_str(), nullptr));
        c->points.push_back(std::strtod(y.c_str(), nullptr));
    }
    return Parse::Record;
}

int32_t DeliverRecord(BlnImportContext* c) {
    HviObject o{};
    o.flags = HVIOBJ_PRIMARY_ID | HVIOBJ_BLANKING;
    btext::CopyId(o.primaryId, c->name);
    o.blankingFlag = &c->blanking;
    // Declared outside the if because o keeps a bare pointer to the list, which must live until
    // HviDeliverObject returns.
    std::unique_ptr<HVNamedIDList> list;
    if (c->flags & HviRequestFlag::AttributeIds) {
        list = std::make_unique<HVNamedIDList>();
        list->MergeID(HVNamedID("PrimaryID", c->name.c_str(), HVNamedID::CONTENT_AUTO));
        o.namedIds = list.get();
        o.flags |= HVIOBJ_NAMED_IDS;
    }
    const std::vector<double>& p = c->points;
    const size_t n = p.size() / 2;
    int32_t contour = int32_t(n);
    // n is at least 1, as ReadRecord refuses counts below 1 and reads each promised point.
    if (n == 1) {
        o.kind = int32_t(HviObjectKind::Point);
        o.position[0] = o.symbol[0] = p[0];
        o.position[1] = o.symbol[1] = p[1];
    } else {
        // Closed means that the first and last points are exactly equal. With five points these
        // are p[0], p[1] and p[8], p[9]. Two equal points stay a curve.
        const bool closed = n >= 3 && p[0] == p[2 * n - 2] && p[1] == p[2 * n - 1];
        o.kind = int32_t(closed && !c->AreasToCurves() ? HviObjectKind::Area : HviObjectKind::Curve);
        // For an area count is the number of contours, 1, and the contour entry holds the points;
        // for a curve count is the number of points itself.
        o.count = o.kind == int32_t(HviObjectKind::Area) ? 1 : int32_t(n);
        o.contourCounts = o.kind == int32_t(HviObjectKind::Area) ? &contour : nullptr;
        o.points = const_cast<double*>(p.data());
    }
    return HviDeliverObject(c, &o);
}

bool Test(BoundaryContext* base) {
    auto* c = static_cast<BlnImportContext*>(base);
    // A cheap check before parsing: a file with fewer than six characters, or with control
    // characters other than tab and line breaks among them, is refused.
    for (int i = 0; i < 6; ++i) {
        const int ch = HviStreamGetChar(c);
        if (ch < 0 || (ch != '\n' && ch != '\r' && ch != '\t' && ch < ' '))
            return false;
    }
    // The six characters belong to the first header, so the stream must go back before ReadRecord,
    // and the line count starts again with it.
    HviStreamSeek(c, 0);
    c->lineNumber = 0;
    return ReadRecord(c) == Parse::Record;
}

int32_t Records(BoundaryContext* base) {
    auto* c = static_cast<BlnImportContext*>(base);
    for (;;) {
        HviPumpMessages(c);
        const Parse parse = ReadRecord(c);
        if (parse == Parse::End)
            break;
        // A bad record is reported and not delivered, but the import still ends with the end
        // marker, as it does at a normal end.
        if (parse == Parse::Bad) {
            HviReportFileError(c, __FILE__, __LINE__, HVI_MSG_BAD_FORMAT, c->badLine, HVI_REPORT_ERROR);
            break;
        }
        // 1 means go on. Another result is handed straight back, without the end marker.
        if (int32_t result = DeliverRecord(c); result != 1)
            return result;
        HviReportProgress(c);
        if (c->cancelled)
            return HviResult::Cancelled;
    }
    return HviSendEndMarker(c);
}

const plat::StringEntry kStrings[] = {
    {HVI_STR_MAKER, "Halvorn"},
    {HVI_STR_DESCRIPTION, "Halvorn Boundary Line"},
    {HVI_STR_SHORT_NAME, "BLNIMPORT"},
    {HVI_STR_EXTENSION, "BLN"},
    {HVI_STR_SECTION, "Options,BLNIMPORT"},
    {HVI_STR_VERSION, kVersion},
    {btext::kKeyAreasToCurves, "AreasToCurves"},
    {btext::kKeyProjectionLatLong, "ProjectionLatLong"},
};

// The count after kIdNames in kFormat has to match the number of entries here.
const char* const kIdNames[] = {"PrimaryID"};

// The two dialog names must be the same as those in kResources. Test and Records are reached
// through this table by the shared steps.
const btext::Format kFormat = {kModuleId, "BLNOPTIONSDLG", "BLNOPTIONSWITHPROJDLG", 14499, kIdNames, 1,
                               Test,      Records};

constexpr plat::DWORD kDialogStyle =
    plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME | plat::DS_SETFONT;
const plat::DialogResource kOptionsDialog = {plat::kDialogResourceSignature,
                                             kDialogStyle,
                                             0,
                                             0,
                                             182,
                                             50,
                                             "HV Blanking 输入选项",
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
                                                "HV Blanking 输入选项",
                                                "MS Shell Dlg",
                                                9,
                                                btext::kProjectionControls,
                                                btext::kProjectionControlCount};
const plat::ResourceEntry kResources[] = {
    plat::DialogResourceEntry("BLNOPTIONSDLG", kOptionsDialog),
    plat::DialogResourceEntry("BLNOPTIONSWITHPROJDLG", kProjectionDialog),
};

// Runs as the prepare step and sets the format, through which the shared steps find Test and
// Records.
int32_t Start(BlnImportContext* c) {
    c->format = &kFormat;
    return HviResult::Ok;
}

} // namespace bln

// The context type has to be BlnImportContext, because Test and Records cast the base pointer to
// it without a check.
const HviFilterDescriptor kHviFilter = {
    .moduleId = bln::kModuleId,
    .capabilities = 7,
    .version = bln::kVersion,
    .context = HviContextOf<bln::BlnImportContext>,
    .steps = {.prepare = HviStep<bln::Start>,
              .options = HviDialogOptions<btext::OptionStep>,
              .test = HviStep<btext::FormatTest>,
              .import = HviStep<btext::ImportPass>},
    .resources = {bln::kStrings, std::size(bln::kStrings), bln::kResources, std::size(bln::kResources)},
};
