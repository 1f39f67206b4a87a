// hvhost sheet convert, sheet dump and sheet formats: worksheet files read
// through the import filter and written through the export filter that the
// worksheet's filter table names for their formats.
#include "SheetConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <platform/base/Numbers.h>
#include <platform/gdi/Gdi.h>
#include <sheetgrid/StoredCells.h>
#include <toolbase/Progress.h>

#include "Command.h"
#include "HostCallback.h"
#include "OutputFile.h"
#include "SheetSession.h"

using namespace plat;

using hvsheet::Fail;

namespace {

bool g_strict = false;
// The file an export writes, as the user named it (the filter writes a
// temporary beside it).
std::string g_exportName;

// What the progress polls belong to, for the tests' interrupts: "sheet
// reading" or "sheet writing".
const char* g_phase = "sheet";

bool Interrupted() {
    return hvhost::HostCallback::Cancelled();
}

// The reading's or writing's progress on the bar every command shares
// (made at its first report, gone when the step ends).
std::unique_ptr<hvhost::ProgressReport> g_progress;

void ClearProgress() {
    g_progress.reset();
}

// The range an export writes, for the question about lost formatting.
struct ExportedRange {
    const hvsheet::Session* session = nullptr;
    int r1 = 0, c1 = 0, r2 = -1, c2 = -1;
};
ExportedRange g_exported;

bool SameFont(void* a, void* b) {
    if (a == b)
        return true;
    LOGFONT x{}, y{};
    if (a == nullptr || b == nullptr || GetObject(static_cast<HGDIOBJ>(a), sizeof x, &x) != int(sizeof x) ||
        GetObject(static_cast<HGDIOBJ>(b), sizeof y, &y) != int(sizeof y))
        return false;
    return x.lfHeight == y.lfHeight && x.lfWeight == y.lfWeight && x.lfItalic == y.lfItalic &&
           x.lfUnderline == y.lfUnderline && x.lfStrikeOut == y.lfStrikeOut &&
           std::strncmp(x.lfFaceName, y.lfFaceName, sizeof x.lfFaceName) == 0;
}

// A style that formats: numbers shown otherwise than as they are, an
// alignment or a colour.
bool Formats(const WksApiStyle& st) {
    return st.formatKind != 0 || (st.options & 1) != 0 || st.alignment != 0 || st.textColour != 0xFFFFFFFFu ||
           st.fillColour != 0xFFFFFFFFu;
}

bool Differs(const WksApiStyle& a, const WksApiStyle& base) {
    const bool decimalsShow = a.formatKind >= 1 && a.formatKind <= 3;
    return a.formatKind != base.formatKind || (decimalsShow && a.decimals != base.decimals) ||
           (a.options & 1) != (base.options & 1) || a.alignment != base.alignment ||
           a.textColour != base.textColour || a.fillColour != base.fillColour || !SameFont(a.font, base.font);
}

// Whether the cells of the range show formatting: a sheet default that
// formats, or a cell that looks other than the sheet default. The sheet's
// own font, widths and heights, which every workbook writer sets, are not
// formatting a format without styles loses.
bool RangeShowsFormatting(const ExportedRange& e) {
    const hvsheet::Session& s = *e.session;
    WksApiStyle sheet{};
    if (!s.table.SheetStyle(s.frame, &sheet))
        return true;
    if (Formats(sheet))
        return true;
    struct Walk {
        const ExportedRange* range;
        const WksApiStyle* sheet;
        bool shows = false;
    } walk{&e, &sheet};
    auto visit = [](void* context, int row, int column) {
        auto& w = *static_cast<Walk*>(context);
        const ExportedRange& r = *w.range;
        if (row < r.r1 || row > r.r2 || column < r.c1 || column > r.c2)
            return 1;
        WksApiStyle st{};
        w.shows = !r.session->table.CellStyle(r.session->frame, row, column, &st) || Differs(st, *w.sheet);
        return w.shows ? 0 : 1;
    };
    return wksVisitStoredCells(s.frame, visit, &walk) < 0 || walk.shows;
}

// Progress on a terminal; Ctrl-C, SIGTERM and SIGHUP cancel (the command
// runs under a HostCallback); the export's questions are answered "go on"
// with a warning (stop with --strict).
int ConvertNotify(void*, int code, void* data) {
    switch (code) {
    case kWksNotifyProgress: {
        const auto* p = static_cast<const _HVPROGRESS*>(data);
        if (p != nullptr) {
            if (!g_progress)
                g_progress = std::make_unique<hvhost::ProgressReport>(g_phase);
            g_progress->Show(p->dFraction);
        }
        return hvhost::HostCallback::Poll(g_phase) ? 1 : 0;
    }
    case kWksNotifyLosesFormatting: {
        // Asked whenever the sheet's styles differ from the worksheet's
        // standard ones; only formatting the cells show is worth a word.
        if (g_exported.session != nullptr && !RangeShowsFormatting(g_exported))
            return 1;
        const auto* e = static_cast<const WksFilterEntry*>(data);
        hvhost::ProgressReport::MakeRoomForMessage();
        std::fprintf(stderr, "hvhost sheet: warning: %s keeps only part of the formatting\n",
                     e != nullptr ? e->name : "the format");
        return g_strict ? 2 : 1;
    }
    case kWksNotifyLeavesSheets:
        hvhost::ProgressReport::MakeRoomForMessage();
        std::fprintf(stderr,
                     "hvhost sheet: warning: %s came from a file with other sheets, which it leaves out\n",
                     !g_exportName.empty() ? g_exportName.c_str()
                     : data != nullptr     ? static_cast<const char*>(data)
                                           : "the output");
        return g_strict ? 2 : 1;
    default:
        return 0;
    }
}

struct Filters {
    std::vector<WksFilterEntry> rows;
    explicit Filters(const hvsheet::Session& s) {
        int codes[64] = {};
        int n = s.table.ListFormatCodes(codes);
        for (int i = 0; i < n && i < 64; ++i) {
            WksFilterEntry e{};
            if (codes[i] != 0 && s.table.FilterOfCode(codes[i], &e))
                rows.push_back(e);
        }
    }
    // A format by code or table extension, else the file's extension; the
    // row must have a library for the direction.
    const WksFilterEntry* Find(const std::string& given, const std::string& path, bool import) const {
        std::string key = given;
        if (key.empty()) {
            size_t dot = path.rfind('.');
            if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
                return nullptr;
            key = path.substr(dot + 1);
        }
        char* end = nullptr;
        long code = std::strtol(key.c_str(), &end, 10);
        bool numeric = !key.empty() && *end == '\0';
        for (const WksFilterEntry& e : rows) {
            const char* library = import ? e.importLibrary : e.exportLibrary;
            if (library[0] == '\0')
                continue;
            if (numeric ? e.formatCode == code : strcasecmp(e.extension, key.c_str()) == 0)
                return &e;
        }
        return nullptr;
    }
};

// The most cells a conversion writes unless --max-cells says otherwise: a
// few bytes of a file can claim a cell at the sheet's far corner, and every
// position of the used range goes out.
constexpr double kDefaultMaxCells = 1e8;

struct ConvertOptions {
    std::string in, out, from, to, importOptions, options, at = "A1", range, sheet, maxCells;
};

bool TakeValue(const hvhost::Args& args, size_t& i, std::string& value) {
    if (i + 1 >= args.size())
        return false;
    value = args[++i];
    return true;
}

// `styles` is set by --styles, which only dump takes (null for convert).
int ParseConvert(const hvhost::Args& args, ConvertOptions& o, bool withOutput, bool* styles = nullptr) {
    std::vector<std::string> positional;
    struct Flag {
        const char* name;
        std::string* value;
    };
    const Flag flags[] = {{"--from", &o.from},
                          {"--to", &o.to},
                          {"--import-options", &o.importOptions},
                          {"--options", &o.options},
                          {"--at", &o.at},
                          {"--range", &o.range},
                          {"--sheet", &o.sheet},
                          {"--max-cells", &o.maxCells}};
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--strict") {
            g_strict = true;
            continue;
        }
        if (a == "--styles" && styles != nullptr) {
            *styles = true;
            continue;
        }
        const Flag* flag = nullptr;
        for (const Flag& f : flags)
            if (a == f.name)
                flag = &f;
        if (flag != nullptr) {
            if (!TakeValue(args, i, *flag->value))
                return hvhost::UsageError("sheet", a + " needs a value");
        } else if (a.size() > 1 && a[0] == '-') {
            return hvhost::UsageError("sheet", "unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != (withOutput ? 2u : 1u))
        return hvhost::UsageError("sheet", withOutput ? "expected IN and OUT" : "expected IN");
    o.in = positional[0];
    if (withOutput)
        o.out = positional[1];
    if (!o.sheet.empty()) {
        // The option list separates its entries with ';'.
        if (o.sheet.find(';') != std::string::npos)
            return hvhost::UsageError("sheet", "--sheet cannot pass a name holding ';'");
        o.importOptions +=
            (o.importOptions.empty() ? "" : ";") + std::string("Sheet=") + o.sheet + ";PromptForSheet=0";
    }
    return hvhost::kOk;
}

// Imports o.in at o.at into the session's window.
int ImportInto(hvsheet::Session& s, const Filters& filters, const ConvertOptions& o, WksImportRequest& q) {
    const WksFilterEntry* from = filters.Find(o.from, o.in, true);
    if (from == nullptr)
        return Fail("no import filter for " + (o.from.empty() ? o.in : o.from) +
                    " (see hvhost sheet formats)");
    if (!hvsheet::ParseCell(o.at, &q.targetRow, &q.targetColumn))
        return hvhost::UsageError("sheet", "bad --at cell '" + o.at + "'");
    _HVPROGRESS progress{};
    q.progress = &progress;
    q.path = o.in.c_str();
    q.formatCode = from->formatCode;
    q.options = o.importOptions.empty() ? nullptr : o.importOptions.c_str();
    g_phase = "sheet reading";
    int ok = s.table.ImportFile(s.frame, &q);
    g_phase = "sheet";
    ClearProgress();
    q.progress = nullptr;
    if (!ok)
        return Fail(Interrupted() ? "interrupted" : "cannot import " + o.in);
    return hvhost::kOk;
}

bool ParseRange(const std::string& text, int* r1, int* c1, int* r2, int* c2) {
    size_t colon = text.find(':');
    return colon != std::string::npos && hvsheet::ParseCell(text.substr(0, colon), r1, c1) &&
           hvsheet::ParseCell(text.substr(colon + 1), r2, c2) && *r1 <= *r2 && *c1 <= *c2;
}

int NoExportFilter(const ConvertOptions& o) {
    return Fail("no export filter for " + (o.to.empty() ? o.out : o.to) + " (see hvhost sheet formats)");
}

// OUT may be written: nothing there yet, or a regular file (a symbolic
// link is followed), and not the input under any name.
int CheckOutput(const std::string& in, const std::string& out) {
    if (int r = hvhost::RefuseSameFiles("sheet", {in}, {out}); r != hvhost::kOk)
        return r;
    std::string resolved, error;
    int code = 0;
    if (!plat::CheckReplaceable(out, resolved, error, code))
        return Fail("cannot write " + out + ": " + error);
    return hvhost::kOk;
}

// Whether a format's export writes every position of the range (the data
// texts separate the empty ones too), not only the cells the grid holds.
bool WritesEveryPosition(int formatCode) {
    return formatCode == 1 || formatCode == 3 || formatCode == 4 || formatCode == 13;
}

// The cells the grid holds in rows r1..r2, columns c1..c2 (`otherwise` when
// they cannot be read).
double StoredCellsIn(hvsheet::Session& s, int r1, int c1, int r2, int c2, double otherwise) {
    struct Count {
        int r1, c1, r2, c2;
        double n = 0;
    } count{r1, c1, r2, c2};
    auto add = [](void* context, int row, int column) {
        auto* c = static_cast<Count*>(context);
        if (row >= c->r1 && row <= c->r2 && column >= c->c1 && column <= c->c2)
            c->n += 1;
        return 1;
    };
    return wksVisitStoredCells(s.frame, add, &count) >= 0 ? count.n : otherwise;
}

// Exports rows r1..r2, columns c1..c2 of the session's window to o.out
// through the export filter of o.to (else of o.out's extension). The
// filter writes through a replacing write: a temporary of its own beside
// OUT, which takes OUT's name only when the whole file is written.
int ExportRange(hvsheet::Session& s, const Filters& filters, const ConvertOptions& o, int r1, int c1, int r2,
                int c2) {
    const WksFilterEntry* to = filters.Find(o.to, o.out, false);
    if (to == nullptr)
        return NoExportFilter(o);
    g_exportName = o.out;
    _HVPROGRESS progress{};
    WksExportRequest e{r1,
                       c1,
                       r2 - r1 + 1,
                       c2 - c1 + 1,
                       &progress,
                       o.out.c_str(),
                       nullptr,
                       0,
                       to->formatCode,
                       o.options.empty() ? nullptr : o.options.c_str()};
    g_phase = "sheet writing";
    g_exported = {&s, r1, c1, r2, c2};
    int ok = s.table.ExportFile(s.frame, &e);
    g_exported = {};
    g_phase = "sheet";
    ClearProgress();
    if (!ok)
        return Fail(Interrupted() ? "interrupted" : "cannot write " + o.out);
    // The data texts write every position of the range, the others the
    // cells the grid holds.
    const double area = double(r2 - r1 + 1) * (c2 - c1 + 1);
    const double written =
        WritesEveryPosition(to->formatCode) ? area : StoredCellsIn(s, r1, c1, r2, c2, area);
    hvhost::PrintSummary("sheet", o.out, plat::FormatDouble(written, 0, 'f') + " cells");
    return hvhost::kOk;
}

// The cells a conversion of rows r1..r2, columns c1..c2 writes against the
// bound the user can raise: every position of the range for the data texts,
// else the cells the grid holds there (with a session to count them in).
int CheckCellCount(const ConvertOptions& o, int r1, int c1, int r2, int c2, hvsheet::Session* s = nullptr,
                   bool everyPosition = true) {
    double bound = kDefaultMaxCells;
    if (!o.maxCells.empty()) {
        char* end = nullptr;
        bound = std::strtod(o.maxCells.c_str(), &end);
        if (end == o.maxCells.c_str() || *end != '\0' || !(bound >= 1))
            return hvhost::UsageError("sheet", "bad --max-cells '" + o.maxCells + "'");
    }
    if (r2 < r1 || c2 < c1)
        return hvhost::kOk;
    double cells = (double(r2) - r1 + 1) * (double(c2) - c1 + 1);
    if (cells > bound && !everyPosition && s != nullptr)
        cells = StoredCellsIn(*s, r1, c1, r2, c2, cells);
    if (cells <= bound)
        return hvhost::kOk;
    auto count = [](double n) { return n < 1e15 ? plat::FormatDouble(n, 0, 'f') : plat::FormatDouble(n); };
    return Fail(hvsheet::ColumnName(c1) + std::to_string(r1 + 1) + ":" + hvsheet::ColumnName(c2) +
                std::to_string(r2 + 1) + " holds " + count(cells) + " cells, more than the " + count(bound) +
                " a conversion writes (raise it with --max-cells N)");
}

int Convert(const hvhost::Args& args) {
    ConvertOptions o;
    if (int r = ParseConvert(args, o, true); r != hvhost::kOk)
        return r;
    int r1 = 0, c1 = 0, r2 = -1, c2 = -1;
    if (!o.range.empty() && !ParseRange(o.range, &r1, &c1, &r2, &c2))
        return hvhost::UsageError("sheet", "bad --range '" + o.range + "'");
    if (int r = CheckCellCount(o, 0, 0, -1, -1); r != hvhost::kOk)
        return r;
    if (int r = CheckOutput(o.in, o.out); r != hvhost::kOk)
        return r;
    hvhost::HostCallback callback;
    hvsheet::Session s;
    if (!s.Start(ConvertNotify) || s.MakeFrame(0, 640, 480) == nullptr)
        return Fail("the worksheet component did not start");
    Filters filters(s);
    if (filters.Find(o.to, o.out, false) == nullptr)
        return NoExportFilter(o);
    WksImportRequest q{};
    if (int r = ImportInto(s, filters, o, q); r != hvhost::kOk)
        return r;
    if (o.range.empty() && !s.table.UsedRange(s.frame, &r1, &c1, &r2, &c2))
        r1 = c1 = 0, r2 = c2 = -1; // nothing in use: an empty sheet
    const bool everyPosition = WritesEveryPosition(filters.Find(o.to, o.out, false)->formatCode);
    if (int r = CheckCellCount(o, r1, c1, r2, c2, &s, everyPosition); r != hvhost::kOk)
        return r;
    return ExportRange(s, filters, o, r1, c1, r2, c2);
}

std::string Colour(uint32_t c) {
    if (c == 0xFFFFFFFFu)
        return "system";
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", unsigned(c & 0xFFFFFF));
    return text;
}

const char* const kKinds[] = {"general", "fixed", "exponential", "currency", "date", "time"};
const char* const kAlignments[] = {"general", "left", "centre", "right"};

// The style a cell shows, on one line under the cell's.
void PrintStyle(const hvsheet::Session& s, int row, int column) {
    WksApiStyle st{};
    if (!s.table.CellStyle(s.frame, row, column, &st)) {
        std::printf("  style: unreadable\n");
        return;
    }
    LOGFONT lf{};
    std::string face = "?";
    double points = 0;
    if (st.font != nullptr && GetObject(static_cast<HGDIOBJ>(st.font), sizeof lf, &lf) == int(sizeof lf)) {
        face = lf.lfFaceName;
        HDC screen = GetDC(nullptr);
        int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen != nullptr)
            ReleaseDC(nullptr, screen);
        points = std::abs(lf.lfHeight) * 72.0 / (dpi > 0 ? dpi : 96);
    }
    std::printf("  style: %s, decimals %d, options %d, alignment %s, text %s, fill %s, font \"%s\" %gpt, "
                "date/time type %d\n",
                st.formatKind < 6 ? kKinds[st.formatKind] : "?", st.decimals, st.options,
                st.alignment < 4 ? kAlignments[st.alignment] : "?", Colour(st.textColour).c_str(),
                Colour(st.fillColour).c_str(), face.c_str(), points, st.dateTimeType);
}

// The shortest text that reads back as the same double, plain where that
// is shorter (-20, not -2e+01).
std::string Shortest(double v) {
    return plat::FormatDouble(v);
}

int Dump(const hvhost::Args& args) {
    ConvertOptions o;
    bool styles = false;
    if (int r = ParseConvert(args, o, false, &styles); r != hvhost::kOk)
        return r;
    hvhost::HostCallback callback;
    hvsheet::Session s;
    if (!s.Start(ConvertNotify) || s.MakeFrame(0, 640, 480) == nullptr)
        return Fail("the worksheet component did not start");
    Filters filters(s);
    WksImportRequest q{};
    if (int r = ImportInto(s, filters, o, q); r != hvhost::kOk)
        return r;
    // Error values arrive as empty cells; the summary says how many.
    const int64_t errors = hvsheet::ErrorCellsRead();
    const std::string errorText = errors > 0 ? "; " + std::to_string(errors) +
                                                   (errors == 1 ? " error value" : " error values") + " empty"
                                             : "";
    std::printf("read %d rows, %d columns%s; active %s; selection %d,%d %dx%d\n", q.rowsRead, q.columnsRead,
                errorText.c_str(),
                (hvsheet::ColumnName(q.activeColumn) + std::to_string(q.activeRow + 1)).c_str(),
                q.selectionFirstRow, q.selectionFirstColumn, q.selectionRows, q.selectionColumns);
    int r1, c1, r2, c2;
    if (!s.table.UsedRange(s.frame, &r1, &c1, &r2, &c2)) {
        std::printf("used: none\n");
        return hvhost::kOk;
    }
    std::printf("used: %s%d:%s%d\n", hvsheet::ColumnName(c1).c_str(), r1 + 1, hvsheet::ColumnName(c2).c_str(),
                r2 + 1);
    // Only the cells the grid holds, row by row: the empty ones between a
    // cell at A1 and a far one are never visited.
    std::vector<std::pair<int, int>> held;
    auto keep = [](void* context, int row, int column) {
        static_cast<std::vector<std::pair<int, int>>*>(context)->emplace_back(row, column);
        return 1;
    };
    if (wksVisitStoredCells(s.frame, keep, &held) < 0)
        return Fail("cannot read the cells of " + o.in);
    std::sort(held.begin(), held.end());
    for (auto [row, column] : held) {
        if (row < r1 || row > r2 || column < c1 || column > c2)
            continue;
        char value[1024] = "";
        int type = s.table.ReadCell(s.frame, row, column, value, sizeof value);
        bool ownStyle = styles && s.table.CellStyleSource(s.frame, row, column) == 3;
        if (type == 0 && !ownStyle)
            continue;
        char shown[512] = "";
        s.table.CellText(s.frame, row, column, shown, sizeof shown);
        std::string ref = hvsheet::ColumnName(column) + std::to_string(row + 1);
        if (type == 1) {
            double d;
            std::memcpy(&d, value, sizeof d);
            std::printf("%s number %s \"%s\"\n", ref.c_str(), Shortest(d).c_str(), shown);
        } else if (type == 2) {
            std::printf("%s text \"%s\"\n", ref.c_str(), value);
        } else {
            std::printf("%s empty\n", ref.c_str());
        }
        if (styles)
            PrintStyle(s, row, column);
    }
    return hvhost::kOk;
}

int Formats() {
    hvsheet::Session s;
    if (!s.Start())
        return Fail("the worksheet component did not start");
    std::printf("%-5s %-28s %-6s %-18s %s\n", "code", "name", "ext", "import", "export");
    for (const WksFilterEntry& e : Filters(s).rows)
        std::printf("%-5d %-28s %-6s %-18s %s\n", e.formatCode, e.name, e.extension,
                    e.importLibrary[0] ? e.importLibrary : "-", e.exportLibrary[0] ? e.exportLibrary : "-");
    return hvhost::kOk;
}

} // namespace

namespace hvsheet {

int FileNotify(void* host, int code, void* data) {
    return ConvertNotify(host, code, data);
}

int ImportSheetFile(Session& s, const std::string& in, const std::string& from) {
    ConvertOptions o;
    o.in = in;
    o.from = from;
    WksImportRequest q{};
    return ImportInto(s, Filters(s), o, q);
}

bool CanExportSheetFile(const Session& s, const std::string& out) {
    return Filters(s).Find("", out, false) != nullptr;
}

int CheckSheetOutput(const std::string& in, const std::string& out) {
    return CheckOutput(in, out);
}

int ExportSheetFile(Session& s, const std::string& out) {
    ConvertOptions o;
    o.out = out;
    int r1 = 0, c1 = 0, r2 = -1, c2 = -1;
    if (!s.table.UsedRange(s.frame, &r1, &c1, &r2, &c2))
        r1 = c1 = 0, r2 = c2 = -1;
    const Filters filters(s);
    const WksFilterEntry* to = filters.Find("", out, false);
    const bool everyPosition = to == nullptr || WritesEveryPosition(to->formatCode);
    if (int r = CheckCellCount(o, r1, c1, r2, c2, &s, everyPosition); r != hvhost::kOk)
        return r;
    return ExportRange(s, filters, o, r1, c1, r2, c2);
}

int RunFileCommand(const hvhost::Args& args) {
    if (args[0] == "convert")
        return Convert(args);
    if (args[0] == "dump")
        return Dump(args);
    return Formats();
}

} // namespace hvsheet
