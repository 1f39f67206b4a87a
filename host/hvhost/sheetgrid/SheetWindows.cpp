// hvhost sheet show and sheet print: a worksheet window painted headless
// from a worksheet file read through its import filter, with replayed input,
// and such a sheet paged through the draw-a-range call onto a printer.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <platform/base/Kernel.h>
#include <platform/gdi/Capture.h>
#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Ui.h>
#include <sheetgrid/Worksheet.h>
#include <toolbase/CallerInstance.h>

#include "Command.h"
#include "GalleryAdditions.h"
#include "HostCallback.h"
#include "OutputFile.h"
#include "SheetConvert.h"
#include "SheetSession.h"

using namespace plat;
using hvsheet::ColumnName;
using hvsheet::Fail;
using hvsheet::ParseCell;
using hvsheet::Session;

namespace {

using DrawRequest = WksDrawRangeRequest;

// Empties the thread's message queue, so that what was injected or posted is handled before the
// caller goes on. The bound of 100000 messages ends the loop even when handling one message keeps
// posting another.
void Pump() {
    MSG msg;
    for (int guard = 0; guard < 100000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

struct KeyName {
    const char* name;
    int vk;
};
// Names are matched exactly, case included: "Enter" is found, "enter" is not.
constexpr KeyName kKeys[] = {
    {"Enter", VK_RETURN}, {"Tab", VK_TAB},       {"Escape", VK_ESCAPE}, {"Backspace", VK_BACK},
    {"Left", VK_LEFT},    {"Right", VK_RIGHT},   {"Up", VK_UP},         {"Down", VK_DOWN},
    {"Home", VK_HOME},    {"End", VK_END},       {"PageUp", VK_PRIOR},  {"PageDown", VK_NEXT},
    {"F2", VK_F2},        {"Delete", VK_DELETE},
};

// Splits a key such as "Ctrl+Shift+c" into modifier bits and a virtual key code. Prefixes are
// peeled off the front in whatever order they come, so "Shift+Ctrl+c" gives the same result. On
// false, *vk is left as it was, while *modifiers may already hold the prefixes read.
bool ParseKey(std::string name, int* vk, unsigned* modifiers) {
    *modifiers = 0;
    for (;;) {
        // rfind with position 0 can match at the start alone, which makes it a starts-with test.
        if (name.rfind("Shift+", 0) == 0) {
            *modifiers |= INJECT_SHIFT;
            name = name.substr(6);
        } else if (name.rfind("Ctrl+", 0) == 0) {
            *modifiers |= INJECT_CONTROL;
            name = name.substr(5);
        } else {
            break;
        }
    }
    for (const KeyName& k : kKeys)
        if (name == k.name) {
            *vk = k.vk;
            return true;
        }
    // Virtual key codes of letters and digits equal their upper-case ASCII codes, so 'c' becomes
    // 67, the code of 'C', and '7' stays 55. A lower-case letter here does not imply the absence
    // of Shift; that comes from the prefix alone.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        *vk = std::toupper(static_cast<unsigned char>(name[0]));
        return true;
    }
    return false;
}

// Replays one event line; false with `error` for a line it cannot read.
bool Replay(HWND draw, const std::string& line, std::string& error) {
    std::istringstream in(line);
    std::string type;
    in >> type;
    // Blank lines and lines whose first word starts with '#' count as replayed, so a script can
    // hold spacing and remarks.
    if (type.empty() || type[0] == '#')
        return true;
    std::string rest;
    std::getline(in, rest);
    // Takes off just the one space that separates the event name from its argument. Further spaces
    // belong to the text, so "type  x" with two spaces types a space and then x.
    if (!rest.empty() && rest[0] == ' ')
        rest.erase(0, 1);
    if (type == "type") {
        InjectText(rest.c_str());
    } else if (type == "key") {
        int vk = 0;
        unsigned mods = 0;
        if (!ParseKey(rest, &vk, &mods)) {
            error = "unknown key '" + rest + "'";
            return false;
        }
        InjectKeyPress(vk, mods);
    } else if (type == "wait") {
        char* end = nullptr;
        long ms = std::strtol(rest.c_str(), &end, 10);
        // The whole argument must be a number: end == rest.c_str() catches an empty or non-numeric
        // one, *end catches a tail such as "5s". The upper bound is one hour in milliseconds.
        if (end == rest.c_str() || *end != '\0' || ms < 0 || ms > 3600000) {
            error = "bad wait";
            return false;
        }
        // Messages still waiting are handled at the old time before the clock moves. The Pump at
        // the end of the function then handles what the new time makes due.
        Pump();
        AdvanceTickCount(uint32_t(ms));
    } else {
        // The remaining events all take a point, so the point is read before the event name is
        // looked at. An unknown name without coordinates is therefore reported as "expected X,Y".
        int x = 0, y = 0;
        char extra;
        // The trailing %c is there to detect leftovers: "10,20" converts two items and passes,
        // "10,20x" converts three and "10" one, and both are refused.
        if (std::sscanf(rest.c_str(), "%d,%d%c", &x, &y, &extra) != 2) {
            error = "expected X,Y";
            return false;
        }
        // Scripts give points in the draw window's client pixels, while the injected mouse input
        // takes screen positions.
        POINT p{x, y};
        ClientToScreen(draw, &p);
        if (type == "press") {
            // The pointer is moved to the spot first, so the button event comes from where the
            // mouse already is.
            InjectMouseMove(p);
            InjectMouseButton(VK_LBUTTON, true, p);
        } else if (type == "move") {
            InjectMouseMove(p);
        } else if (type == "release") {
            InjectMouseMove(p);
            InjectMouseButton(VK_LBUTTON, false, p);
        } else if (type == "click") {
            InjectClick(VK_LBUTTON, p);
        } else if (type == "dblclick") {
            // The clock is not advanced between the two clicks, so they carry the same time and
            // place, as a double click needs.
            InjectClick(VK_LBUTTON, p);
            InjectClick(VK_LBUTTON, p);
        } else {
            error = "unknown event '" + type + "'";
            return false;
        }
    }
    // Each event is handled completely before the next one is injected, so a later line acts on
    // the state the earlier ones left.
    Pump();
    return true;
}

// Reads "W,H" with both values from 1 to 20000 and nothing after them. *a and *b may have been
// overwritten even when the result is false, so callers give up on false and don't use them.
bool ParsePair(const std::string& text, int* a, int* b) {
    char extra;
    return std::sscanf(text.c_str(), "%d,%d%c", a, b, &extra) == 2 && *a > 0 && *b > 0 && *a <= 20000 &&
           *b <= 20000;
}

// The command line of show as given. An empty string means that the option was absent; cells and
// ranges stay text here and are parsed by Show once the sheet is loaded.
struct ShowOptions {
    std::string in, out, from, top, active, select, input, save;
    int width = 800, height = 600;
    unsigned long style = 0x003F;
    bool testFont = false;
};

// Fills `o` from the arguments after the subcommand name, which is args[0]. Returns kOk or the
// status of the usage error it has reported.
int ParseShow(const hvhost::Args& args, ShowOptions& o) {
    std::vector<std::string> positional;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that needs a value but comes last fails its `has` test, falls through to the
        // '-' branch and is reported as unknown.
        bool has = i + 1 < args.size();
        if (a == "--size" && has) {
            if (!ParsePair(args[++i], &o.width, &o.height))
                return hvhost::UsageError("sheet", "bad size");
        } else if (a == "--style" && has) {
            // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal. The mask keeps the low
            // 16 bits, which belong to the window class, so the option cannot set general WS_
            // styles: 0x10014 becomes 0x0014.
            o.style = std::strtoul(args[++i].c_str(), nullptr, 0) & 0xFFFF;
        } else if (a == "--top" && has) {
            o.top = args[++i];
        } else if (a == "--active" && has) {
            o.active = args[++i];
        } else if (a == "--select" && has) {
            o.select = args[++i];
        } else if (a == "--input" && has) {
            o.input = args[++i];
        } else if (a == "--save" && has) {
            o.save = args[++i];
        } else if (a == "--from" && has) {
            o.from = args[++i];
        } else if (a == "--test-font") {
            o.testFont = true;
        } else if (!a.empty() && a[0] == '-') {
            return hvhost::UsageError("sheet", "unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2)
        return hvhost::UsageError("sheet", "expected IN and OUT.png");
    o.in = positional[0];
    o.out = positional[1];
    return hvhost::kOk;
}

// Loads a sheet into a window, brings it into the state asked for, and takes its picture. The
// order matters: output paths are checked before any work, the window must exist before the import
// can fill it, view and selection need the imported cells, and the replay comes last before the
// picture.
int Show(const hvhost::Args& args) {
    ShowOptions o;
    if (int r = ParseShow(args, o); r != hvhost::kOk)
        return r;
    if (!o.save.empty())
        if (int r = hvsheet::CheckSheetOutput(o.in, o.save); r != hvhost::kOk)
            return r;
    if (int r = hvhost::RefuseSameFiles("sheet", {o.in}, {o.out}); r != hvhost::kOk)
        return r;
    // Declared before the session, so it is destroyed after it and stays in place while the
    // worksheet component shuts down.
    hvhost::HostCallback callback;
    // With a manual clock, time stands still except for the "wait" events of the script, so the
    // picture doesn't depend on how fast the machine runs.
    UseManualTickCount(100000);
    UseTestFontForAllFaces(o.testFont);
    Session s;
    if (!s.Start(hvsheet::FileNotify))
        return Fail("the worksheet component did not start");
    // This needs the started component, but comes before the import so that an output without a
    // filter is refused before the sheet is read and painted.
    if (!o.save.empty() && !hvsheet::CanExportSheetFile(s, o.save))
        return Fail("no export filter for " + o.save + " (see hvhost sheet formats)");
    s.frame = CreateWindowEx(0, "HVWorksheet", "sheet", WS_VISIBLE | DWORD(o.style) | WS_VSCROLL | WS_HSCROLL,
                             0, 0, o.width, o.height, nullptr, nullptr, nullptr, nullptr);
    if (s.frame == nullptr)
        return Fail("cannot create the worksheet window");
    if (int r = hvsheet::ImportSheetFile(s, o.in, o.from); r != hvhost::kOk)
        return r;
    std::string error;
    int row = 0, column = 0;
    if (!o.top.empty()) {
        if (!ParseCell(o.top, &row, &column))
            return hvhost::UsageError("sheet", "bad --top cell");
        // The child window with id 1 is the one that draws the cells: scroll messages and the
        // scripts' mouse points go to it, not to the frame.
        HWND draw = GetDlgItem(s.frame, 1);
        // Scrolls by acting as a user who dropped the scroll thumb, rows first and then columns.
        for (bool vertical : {true, false}) {
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            si.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
            si.nMin = 0;
            // ParseCell accepts rows and columns up to 1000000000, so with this range the position
            // it yields is not clamped by the scroll bar.
            si.nMax = 1000000000;
            si.nPos = vertical ? row : column;
            // The position has to be in the scroll bar before the message goes out, since the
            // message carries 0 in its 16-bit position word, which couldn't hold a large row
            // anyway.
            SetScrollInfo(draw, vertical ? SB_VERT : SB_HORZ, &si, FALSE);
            si.fMask = SIF_TRACKPOS;
            SendMessage(draw, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
        }
    }
    if (!o.active.empty()) {
        if (!ParseCell(o.active, &row, &column))
            return hvhost::UsageError("sheet", "bad --active cell");
        s.table.MoveActive(s.frame, row, column);
    }
    // An empty --select gives no pieces and the loop does nothing. An empty piece between two
    // commas has no colon and is an error.
    std::istringstream ranges(o.select);
    for (std::string range; std::getline(ranges, range, ',');) {
        size_t colon = range.find(':');
        int r1, c1, r2, c2;
        if (colon == std::string::npos || !ParseCell(range.substr(0, colon), &r1, &c1) ||
            !ParseCell(range.substr(colon + 1), &r2, &c2))
            return hvhost::UsageError("sheet", "bad --select range '" + range + "'");
        // The corners may be given in either order: "C3:A1" parses to (2,0..2) mixed corners and
        // is passed on as rows 0 to 2, columns 0 to 2.
        s.table.SelectRange(s.frame, std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2));
    }
    // Injected keys go to the window with the focus, so it is set, and its messages handled,
    // before the replay starts.
    SetFocus(s.frame);
    Pump();
    if (!o.input.empty()) {
        std::ifstream in(o.input);
        if (!in)
            return Fail("cannot open " + o.input);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        HWND draw = GetDlgItem(s.frame, 1);
        // The first bad line ends the command before any picture is written; the message counts
        // lines from 1, blank ones and remarks included.
        for (size_t i = 0; i < lines.size(); ++i)
            if (!Replay(draw, lines[i], error))
                return Fail(o.input + ":" + std::to_string(i + 1) + ": " + error);
    }
    // Brings the windows' surfaces up to date, as the picture is taken from what has been painted.
    UpdateAllWindows();
    // The picture goes through a replacing write, as every output does.
    hvhost::PendingOutput png;
    // The steps stop at the first failure, so Commit, which puts the picture at its final name,
    // runs only after a complete save to the temporary one.
    if (!png.Create(o.out, error) || !SaveWindowAsPng(s.frame, png.Temporary(), error) || !png.Commit(error))
        return Fail(error.empty() ? "cannot write " + o.out : error);
    // The export comes after the replay, so it writes the sheet as the events left it. Its status
    // becomes the command's.
    if (!o.save.empty())
        return hvsheet::ExportSheetFile(s, o.save);
    return hvhost::kOk;
}

// Prints the sheet in two passes over the same page walk: the first measures and counts, the
// second draws into a print job whose pages the sink saves as numbered PNG files. --page and the
// margin are in tenths of a millimetre.
int Print(const hvhost::Args& args) {
    std::vector<std::string> positional;
    std::string from;
    int dpi = 300, pageW = 2100, pageH = 2970, scale = 100;
    int64_t maxPages = 10000;
    uint32_t flags = 0xF300;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool has = i + 1 < args.size();
        if (a == "--dpi" && has) {
            // atoi gives 0 for text that is no number, which the range check then refuses; the
            // same holds for --scale.
            dpi = std::atoi(args[++i].c_str());
            if (dpi < 50 || dpi > 1200)
                return hvhost::UsageError("sheet", "bad dpi");
        } else if (a == "--page" && has) {
            if (!ParsePair(args[++i], &pageW, &pageH))
                return hvhost::UsageError("sheet", "bad page");
        } else if (a == "--scale" && has) {
            scale = std::atoi(args[++i].c_str());
            if (scale < 1)
                return hvhost::UsageError("sheet", "bad scale");
        } else if (a == "--flags" && has) {
            // Base 16 takes the digits with or without a 0x prefix, so a value from one of the
            // hints below can be pasted back as it is.
            flags = uint32_t(std::strtoul(args[++i].c_str(), nullptr, 16));
        } else if (a == "--max-pages" && has) {
            char* end = nullptr;
            const std::string& text = args[++i];
            maxPages = std::strtoll(text.c_str(), &end, 10);
            if (end == text.c_str() || *end != '\0' || maxPages < 1)
                return hvhost::UsageError("sheet", "bad --max-pages '" + text + "'");
        } else if (a == "--from" && has) {
            from = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            return hvhost::UsageError("sheet", "unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2)
        return hvhost::UsageError("sheet", "expected IN and OUTDIR");
    hvhost::HostCallback callback;
    Session s;
    if (!s.Start(hvsheet::FileNotify))
        return Fail("the worksheet component did not start");
    // Created without WS_VISIBLE: this window holds the sheet for the import and the range drawing
    // and is never pictured itself.
    s.frame =
        CreateWindowEx(0, "HVWorksheet", "sheet", 0x003F, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    if (s.frame == nullptr)
        return Fail("cannot create the worksheet window");
    if (int r = hvsheet::ImportSheetFile(s, positional[0], from); r != hvhost::kOk)
        return r;
    std::filesystem::create_directories(positional[1]);
    PrinterConfig printer;
    printer.name = "hvhost sheet";
    printer.dpiX = printer.dpiY = dpi;
    // Tenths of a millimetre to device pixels, at 254 tenths to the inch. The default page at 300
    // dpi is 2100 * 300 / 254 = 2480 wide and 2970 * 300 / 254 = 3508 high, MulDiv rounding to the
    // nearest.
    printer.paperWidth = MulDiv(pageW, dpi, 254);
    printer.paperHeight = MulDiv(pageH, dpi, 254);
    AddPrinter(printer);
    // The device context is opened by the printer's name, so the printer has to be added first.
    HDC dc = CreateDC(nullptr, printer.name.c_str(), nullptr, nullptr);
    if (dc == nullptr)
        return Fail("cannot open the printer");
    int r1, c1, r2, c2;
    s.table.UsedRange(s.frame, &r1, &c1, &r2, &c2);
    const int margin = 100;
    // Walks the pages of the used range (measure: only counting them, at
    // most maxPages + 1); the page count, or -1 when a page could take no
    // cell (`failure` says why).
    std::string failure;
    auto walk = [&](bool measure) -> int64_t {
        int64_t count = 0;
        // Starts at row 0 and not at r1, so empty rows and columns before the used range take up
        // paper too. A negative r2 or c2 counts as 0, which leaves one cell to draw and so at
        // least one page to try.
        for (int row = 0; row <= std::max(r2, 0);) {
            int rowsDrawn = 0;
            // Pages go left to right across a band of rows before the walk moves down to the next
            // band.
            for (int column = 0; column <= std::max(c2, 0);) {
                // With maxPages 2, the measuring walk returns 3 before it looks at a fourth page.
                // That is enough to know the bound is passed, without walking a huge range to its
                // end.
                if (measure && count > maxPages)
                    return count;
                // The rest of the used range, as much of it as the page takes.
                DrawRequest q{};
                q.referenceDC = q.targetDC = dc;
                q.left = q.top = margin;
                q.right = pageW - margin;
                q.bottom = pageH - margin;
                q.scaleX = q.scaleY = scale;
                q.flags = measure ? flags | kWksDrawMeasureOnly : flags;
                q.firstRow = row;
                q.firstColumn = column;
                q.headingRow = -1;
                // What is left, counted inclusively: with r2 = 49 and row = 20, 30 rows remain.
                q.maxRows = std::max(r2, 0) - row + 1;
                q.maxColumns = std::max(c2, 0) - column + 1;
                if (!measure)
                    StartPage(dc);
                // The request works both ways: the call hands back in rowCount and columnCount how
                // much the page took, and in flags why it took nothing.
                int ok = s.table.DrawRange(s.frame, &q);
                if (!measure) {
                    // The page is ended before the result is checked, so StartPage is matched even
                    // when the walk then gives up.
                    EndPage(dc);
                    std::printf("%s%d %d rows %d columns flags 0x%02X\n", ColumnName(column).c_str(), row + 1,
                                q.rowCount, q.columnCount, q.flags & 0xFF);
                }
                // Both counts must be positive for the walk to move on; without this exit a page
                // that takes nothing would be repeated forever.
                if (!ok || q.columnCount <= 0 || q.rowCount <= 0) {
                    // A first column wider (a first row taller) than the page
                    // prints clipped only when asked for.
                    char hint[160] = "";
                    // The cause is read from q.flags, as the call returned them, but the suggested
                    // value is built from the command's own `flags`, so that the user keeps the
                    // options already in force and gains just the clipping bit.
                    if (ok && q.columnCount <= 0 && (q.flags & kWksDrawWideColumn))
                        std::snprintf(hint, sizeof hint,
                                      ": column %s is wider than the page; --flags 0x%X draws it clipped",
                                      ColumnName(column).c_str(), unsigned(flags | kWksDrawClipColumn));
                    else if (ok && q.rowCount <= 0 && (q.flags & kWksDrawTallRow))
                        std::snprintf(hint, sizeof hint,
                                      ": row %d is taller than the page; --flags 0x%X draws it clipped",
                                      row + 1, unsigned(flags | kWksDrawClipRow));
                    failure = std::string("the range does not fit the page") + hint;
                    return -1;
                }
                ++count;
                // The next page starts at the first column this one didn't take: from column 0
                // with 6 columns drawn, it starts at column 6.
                column += q.columnCount;
                rowsDrawn = q.rowCount;
            }
            row += rowsDrawn;
        }
        return count;
    };
    // A few bytes of a file can claim a cell at the sheet's far corner: the
    // pages are counted before any is printed.
    const int64_t planned = walk(true);
    // Refused before StartDoc, so no page file has been written yet. The message names the used
    // range, with negative corners shown as A1.
    if (planned > maxPages) {
        DeleteDC(dc);
        return Fail(ColumnName(std::max(c1, 0)) + std::to_string(std::max(r1, 0) + 1) + ":" +
                    ColumnName(std::max(c2, 0)) + std::to_string(std::max(r2, 0) + 1) + " takes more than " +
                    std::to_string(maxPages) + " pages (raise the bound with --max-pages N)");
    }
    int pages = 0;
    // The sink refers to `pages` and `positional` in this function, so it has to be removed before
    // they go out of scope. Numbering starts at page-001.png, and the width of three grows by
    // itself beyond 999.
    SetPrintedPageSink([&](const PrintedPage& page) {
        char name[32];
        std::snprintf(name, sizeof name, "page-%03d.png", ++pages);
        std::string e;
        if (!SavePageAsPng(page, (std::filesystem::path(positional[1]) / name).string(), e))
            std::fprintf(stderr, "hvhost sheet: %s\n", e.c_str());
    });
    DOCINFO doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = "sheet";
    StartDoc(dc, &doc);
    // When measuring has already failed nothing is drawn: the job is opened and closed empty, and
    // `failure` still holds the reason from the first walk.
    const int64_t printed = planned < 0 ? -1 : walk(false);
    EndDoc(dc);
    SetPrintedPageSink(nullptr);
    DeleteDC(dc);
    if (printed < 0)
        return Fail(failure);
    return hvhost::kOk;
}

// ---------------------------------------------------------------------------
// Gallery pictures

void FillSample(Session& s) {
    // Fixed contents, so the gallery pictures come out alike on each run. In these calls the last
    // argument of WriteCell goes with the pointer before it: 2 with a text, 1 with a double.
    const char* header[] = {"Well", "Easting", "Northing", "Depth", "Note"};
    for (int c = 0; c < 5; ++c)
        s.table.WriteCell(s.frame, 0, c, header[c], 2);
    for (int r = 1; r < 40; ++r) {
        std::string name = "W-" + std::to_string(100 + r);
        s.table.WriteCell(s.frame, r, 0, name.c_str(), 2);
        // % and * have equal rank and group from the left, so the depth of row 9 is 10.0 * 9 + (9
        // % 7) * 0.125 = 90.25.
        double values[3] = {512000.5 + r * 37.25, 4207000 + r * 91.5, 10.0 * r + r % 7 * 0.125};
        for (int c = 0; c < 3; ++c)
            s.table.WriteCell(s.frame, r, c + 1, &values[c], 1);
        // Rows 4, 8, ... 36 get a note; the other cells of that column stay unwritten.
        if (r % 4 == 0)
            s.table.WriteCell(s.frame, r, 4, "dry hole", 2);
    }
}

// Copies the visible popups of the thread over the frame's surface where
// they stand, so that its picture shows them as a screen would.
void ComposePopups(HWND frame) {
    RECT fr{};
    GetWindowRect(frame, &fr);
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND popup, LPARAM lp) {
            HWND owner = reinterpret_cast<HWND>(lp);
            if (popup == owner || !IsWindowVisible(popup) ||
                !(GetWindowLong(popup, GWL_STYLE) & LONG(WS_POPUP)))
                return TRUE;
            RECT pr{}, or_{};
            GetWindowRect(popup, &pr);
            GetWindowRect(owner, &or_);
            HDC from = GetWindowDC(popup), to = GetWindowDC(owner);
            // A window DC has its origin at the window's own top left corner, so the target is the
            // difference of the two screen positions: a popup at 140,90 over a frame at 100,50
            // lands at 40,40.
            BitBlt(to, pr.left - or_.left, pr.top - or_.top, pr.right - pr.left, pr.bottom - pr.top, from, 0,
                   0, SRCCOPY);
            ReleaseDC(popup, from);
            ReleaseDC(owner, to);
            // TRUE keeps the enumeration going, for skipped windows as well, so several popups can
            // be copied.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(frame));
}

// A frame over the sample sheet; `act` runs with the frame focused and the
// picture is the frame's surface afterwards.
bool FramePicture(const std::string& path, std::string& error, DWORD style, int width, int height,
                  const std::function<void(Session&)>& act) {
    // Clock, input state and font are shared by the whole process, so they are set back here to
    // keep one picture from influencing the next.
    UseManualTickCount(100000);
    ResetInputState();
    UseTestFontForAllFaces(false);
    Session s;
    if (!s.Start()) {
        error = "the worksheet component did not start";
        return false;
    }
    s.frame = CreateWindowEx(0, "HVWorksheet", "worksheet", WS_VISIBLE | style, 0, 0, width, height, nullptr,
                             nullptr, nullptr, nullptr);
    if (s.frame == nullptr) {
        error = "cannot create the worksheet window";
        return false;
    }
    FillSample(s);
    SetFocus(s.frame);
    Pump();
    UpdateAllWindows();
    // `act` may be empty, for pictures of the untouched sheet.
    if (act)
        act(s);
    UpdateAllWindows();
    // Popups are copied after the last painting, since a repaint of the frame would draw over
    // them.
    ComposePopups(s.frame);
    bool ok = SaveWindowAsPng(s.frame, path, error);
    // A drag still held for the picture ends before the window goes.
    InjectKeyPress(VK_ESCAPE);
    Pump();
    // Drops keys and buttons still held, so the next picture starts with none pressed.
    ResetInputState();
    return ok;
}

// Turns a point in the draw window's client pixels into the screen position that the injected
// mouse input takes.
POINT DrawPoint(Session& s, int x, int y) {
    POINT p{x, y};
    ClientToScreen(GetDlgItem(s.frame, 1), &p);
    return p;
}

// Clicks with modifier keys held the way a user would: keys down, click, keys up in reverse order,
// with the queue emptied between the steps so that the click is handled while they are down.
void ClickAt(Session& s, int x, int y, unsigned modifiers = 0) {
    if (modifiers & INJECT_SHIFT)
        InjectKey(VK_SHIFT, true);
    if (modifiers & INJECT_CONTROL)
        InjectKey(VK_CONTROL, true);
    Pump();
    InjectClick(VK_LBUTTON, DrawPoint(s, x, y));
    Pump();
    if (modifiers & INJECT_CONTROL)
        InjectKey(VK_CONTROL, false);
    if (modifiers & INJECT_SHIFT)
        InjectKey(VK_SHIFT, false);
    Pump();
    // A second of manual time separates this click from the next, which could otherwise count as
    // the second half of a double click.
    AdvanceTickCount(1000);
}

struct FrameOption {
    const char* name;
    DWORD style;
};

// Every option bit of the frame on its own, and the usual full set.
constexpr FrameOption kFrameOptions[] = {
    {"frame-bare", 0x0000},
    {"frame-editbar", 0x0001 | 0x0002},
    {"frame-column-headings", 0x0004},
    {"frame-row-headings", 0x0008},
    {"frame-grid-lines", 0x0010},
    {"frame-column-numbers", 0x0004 | 0x0008 | 0x0010 | 0x0040},
    {"frame-vertical-lines", 0x000C | 0x0100},
    {"frame-horizontal-lines", 0x000C | 0x0200},
    {"frame-full", 0x003F | WS_VSCROLL | WS_HSCROLL},
};

// Prints a single page of the sample sheet and keeps it as the picture. It draws once, without the
// walk that Print makes, so what doesn't fit the page is left out.
bool PrintedPagePicture(const std::string& path, std::string& error) {
    UseTestFontForAllFaces(false);
    Session s;
    if (!s.Start()) {
        error = "the worksheet component did not start";
        return false;
    }
    s.frame = CreateWindowEx(0, "HVWorksheet", "worksheet", 0x003F, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                             nullptr);
    if (s.frame == nullptr) {
        error = "cannot create the worksheet window";
        return false;
    }
    FillSample(s);
    PrinterConfig printer;
    printer.name = "gallery sheet";
    printer.dpiX = printer.dpiY = 150;
    // At 150 dpi, 1480 by 1050 tenths of a millimetre come to 874 by 620 pixels.
    printer.paperWidth = MulDiv(1480, 150, 254);
    printer.paperHeight = MulDiv(1050, 150, 254);
    AddPrinter(printer);
    HDC dc = CreateDC(nullptr, printer.name.c_str(), nullptr, nullptr);
    if (dc == nullptr) {
        error = "cannot open the printer";
        return false;
    }
    // Stays false unless the sink receives a page and saves it, so a job that delivers no page
    // counts as failed.
    bool ok = false;
    SetPrintedPageSink([&](const PrintedPage& page) { ok = SavePageAsPng(page, path, error); });
    DOCINFO doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = "sheet";
    StartDoc(dc, &doc);
    StartPage(dc);
    // The values follow the order of the request's fields. The rectangle leaves 100 tenths on each
    // side of the page: 1480 - 100 = 1380 and 1050 - 100 = 950.
    DrawRequest q{dc, dc, 100, 100, 1380, 950, 100, 100, 0xF300, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0, 0};
    s.table.DrawRange(s.frame, &q);
    EndPage(dc);
    EndDoc(dc);
    SetPrintedPageSink(nullptr);
    DeleteDC(dc);
    return ok;
}

// Builds the list without drawing: each entry holds a function that makes its picture when called.
// They can run after this function has returned, so they capture `o` and `full` by value.
std::vector<hvhost::GalleryPicture> SheetPictures() {
    std::vector<hvhost::GalleryPicture> all;
    for (const FrameOption& o : kFrameOptions)
        all.push_back({std::string("sheetgrid/") + o.name, [o](const std::string& p, std::string& e) {
                           return FramePicture(p, e, o.style, 520, 300, nullptr);
                       }});
    const DWORD full = 0x003F | WS_VSCROLL | WS_HSCROLL;
    all.push_back({"sheetgrid/edit", [full](const std::string& p, std::string& e) {
                       return FramePicture(p, e, full, 520, 300, [](Session& s) {
                           ClickAt(s, 150, 60);
                           // No Enter follows, so the picture shows the text while it is still
                           // being entered.
                           InjectText("=depth at W-103, checked");
                           Pump();
                       });
                   }});
    all.push_back({"sheetgrid/selection-ranges", [full](const std::string& p, std::string& e) {
                       return FramePicture(p, e, full, 520, 300, [](Session& s) {
                           // Two ranges, each from a click and a Shift click at the opposite
                           // corner. Ctrl on the third click starts the second range without
                           // giving up the first.
                           ClickAt(s, 60, 40);
                           ClickAt(s, 160, 90, INJECT_SHIFT);
                           ClickAt(s, 300, 60, INJECT_CONTROL);
                           ClickAt(s, 380, 150, INJECT_SHIFT);
                       });
                   }});
    all.push_back({"sheetgrid/column-resize", [full](const std::string& p, std::string& e) {
                       return FramePicture(p, e, full, 520, 300, [](Session& s) {
                           HWND draw = GetDlgItem(s.frame, 1);
                           RECT r{};
                           GetClientRect(draw, &r);
                           // The border right of column B, in the column headings.
                           int x = 32 + 67 * 2;
                           InjectMouseMove(DrawPoint(s, x, 6));
                           InjectMouseButton(VK_LBUTTON, true, DrawPoint(s, x, 6));
                           Pump();
                           AdvanceTickCount(250);
                           Pump();
                           // The button stays down after the drag to 211, so the picture catches
                           // the resize in progress.
                           InjectMouseMove(DrawPoint(s, x + 45, 6));
                           Pump();
                       });
                   }});
    all.push_back({"sheetgrid/thumb-tracker", [full](const std::string& p, std::string& e) {
                       return FramePicture(p, e, full | 0x0020, 520, 300, [](Session& s) {
                           HWND draw = GetDlgItem(s.frame, 1);
                           RECT wr{};
                           GetWindowRect(draw, &wr);
                           // The scroll bar lies outside the client area, so the point is worked
                           // out from the window's screen rectangle and needs no DrawPoint: the
                           // middle of the bar, 3 pixels below its upper arrow.
                           POINT thumb{wr.right - GetSystemMetrics(SM_CXVSCROLL) / 2,
                                       wr.top + GetSystemMetrics(SM_CYVSCROLL) + 3};
                           InjectMouseMove(thumb);
                           InjectMouseButton(VK_LBUTTON, true, thumb);
                           Pump();
                           InjectMouseMove(POINT{thumb.x, thumb.y + 90});
                           Pump();
                       });
                   }});
    all.push_back({"sheetgrid/disabled", [full](const std::string& p, std::string& e) {
                       return FramePicture(p, e, full, 520, 300,
                                           [](Session& s) { s.table.ShareGrid(nullptr, s.frame); });
                   }});
    all.push_back({"sheetgrid/printed-page", PrintedPagePicture});
    return all;
}

const hvhost::GalleryAddition kSheetGallery{SheetPictures};

// Picks the handler by args[0] and passes the arguments on whole, which is why ParseShow and Print
// start reading at index 1.
int Run(const hvhost::Args& args) {
    if (args.empty())
        return hvhost::UsageError("sheet", "expected show, print, convert, dump or formats");
    if (args[0] == "convert" || args[0] == "dump" || args[0] == "formats")
        return hvsheet::RunFileCommand(args);
    if (args[0] == "show")
        return Show(args);
    if (args[0] == "print")
        return Print(args);
    return hvhost::UsageError("sheet", "unknown subcommand '" + args[0] + "'");
}

// The help text is written by hand: an option or event added to ParseShow, Print or Replay shows
// up here only when it is added here too.
const hvhost::Registration kSheetWindows{
    {"sheet", "convert, dump, paint or print worksheets",
     "hvhost sheet show IN OUT.png [--from F] [--size W,H] [--style BITS] [--top CELL] [--active CELL]\n"
     "                 [--select A1:C3,...] [--input FILE] [--save OUT] [--test-font]\n"
     "hvhost sheet print IN OUTDIR [--from F] [--dpi N] [--page W,H] [--scale PCT] [--flags HEX]\n"
     "                 [--max-pages N]\n"
     "hvhost sheet convert IN OUT [--from F] [--to F] [--import-options \"K=V;...\"] [--options "
     "\"K=V;...\"]\n"
     "                 [--sheet NAME] [--at CELL] [--range A1:D9] [--strict]\n"
     "hvhost sheet dump IN [--from F] [--import-options \"K=V;...\"] [--sheet NAME] [--at CELL] [--styles]\n"
     "hvhost sheet formats\n"
     "F is a format code or extension of the worksheet's filter table (hvhost sheet formats); by default\n"
     "the files' extensions choose. --sheet reads the workbook's sheet of that name (no dialog asks).\n"
     "convert writes the used range (or --range) of IN read at CELL;\n"
     "show and print read IN as convert does; --save writes the used range as convert would.\n"
     "Events in FILE, one a line: type TEXT, key [Shift+][Ctrl+]NAME,\n"
     "press X,Y, move X,Y, release X,Y, click X,Y, dblclick X,Y, wait MS (draw-window pixels).",
     Run}};

} // namespace
