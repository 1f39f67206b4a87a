/*
 * Reads a sheet from a text description and drives an export filter over it as a worksheet would.
 * Parse fills the cells, sizes and styles of a WswSheet. Export then announces the sheet with
 * BeginExport and goes through it twice, sending the defaults and the row and column sizes each
 * time. The first pass offers the cells with a style of their own and ends with BeginCells, the
 * second sends each place of the range, and Selection and EndExport close the export. CellWalk
 * supplies the listed cells in that order, and CellRecord turns them into the filter's records.
 */
#include <testkit/WswHost.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>
#include <tuple>
#include <type_traits>

#include <platform/base/GlobalMemory.h>
#include <platform/base/Library.h>

namespace testkit {

// The bold style made in Parse is this one with another weight, so a change here shows in bold
// cells too.
WswStyle WswSheet::DefaultStyle() {
    WswStyle s{};
    s.textColour = -1;
    s.fillColour = -1;
    s.font.lfHeight = 200;
    s.font.lfWeight = 400;
    std::strcpy(s.font.lfFaceName, "Arial");
    std::strcpy(s.formatString, "General");
    return s;
}

namespace {

// The blanks of the "C" locale's isspace.
bool IsBlank(char ch) {
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed. A
    // carriage return before the line feed therefore ends a number instead of spoiling it.
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// The next token of `line` from `at` on, after blanks; empty at the end.
std::string_view Token(std::string_view line, size_t& at) {
    // The position is left just behind the token, so repeated calls walk along the line. The view
    // returned points into the line and copies nothing.
    while (at < line.size() && IsBlank(line[at]))
        ++at;
    const size_t start = at;
    while (at < line.size() && !IsBlank(line[at]))
        ++at;
    return line.substr(start, at - start);
}

// The token must be used up to its last character: "12" passes, while "12a" stops at the a and
// fails, as does a value out of range. from_chars takes no leading plus either, so "+5" fails here
// and is left to the stream.
template <class T> bool Whole(std::string_view token, T& out) {
    const char* end = token.data() + token.size();
    if (token.empty())
        return false;
    if constexpr (std::is_floating_point_v<T>) {
        // Only what a stream reads as a number: no "inf", "nan" or hex.
        for (const char ch : token)
            if (!std::isdigit(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-' && ch != '+' &&
                ch != 'e' && ch != 'E')
                return false;
    }
    const auto [ptr, ec] = std::from_chars(token.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// "number R C V" and "text R C TEXT" read without a stream, the lines a big
// sheet is made of; false for anything else, or any line not plainly so,
// which the stream reading then takes as before.
bool QuickCell(std::string_view line, WswSheetCell& cell) {
    size_t at = 0;
    const std::string_view word = Token(line, at);
    const bool number = word == "number";
    if (!number && word != "text")
        return false;
    // The left side of || is done first, which is what makes the first token the row and the
    // second the column. A failure may leave the cell half filled; Parse then drops it and starts
    // a new one.
    if (!Whole(Token(line, at), cell.row) || !Whole(Token(line, at), cell.column))
        return false;
    if (number) {
        cell.kind = WswSheetCell::Number;
        return Whole(Token(line, at), cell.value);
    }
    cell.kind = WswSheetCell::Text;
    // Just the blanks before the text are dropped. Those inside and at the end belong to it, and a
    // line that ends after the column gives an empty text.
    while (at < line.size() && IsBlank(line[at]))
        ++at;
    cell.text.assign(line.substr(at));
    return true;
}

} // namespace

// Adds to what out already holds. On a bad line it returns false with the line's number and text
// in error, and out keeps what was read up to there.
bool WswSheet::Parse(const std::string& text, WswSheet& out, std::string& error) {
    // "bold R C" styles the cells listed before it at that place; they are
    // found once, after the last line, instead of searching every cell at
    // each bold line.
    struct Bold {
        int32_t row, column;
        size_t before; // cells listed before the line
    };
    std::vector<Bold> bolds;
    auto applyBolds = [&out, &bolds] {
        if (bolds.empty())
            return;
        // The order among bold lines for the same place doesn't matter, since the search below
        // tries each of them.
        std::sort(bolds.begin(), bolds.end(), [](const Bold& a, const Bold& b) {
            return std::tie(a.row, a.column) < std::tie(b.row, b.column);
        });
        // One style serves all bold cells and is added only when there is a bold line, so sheets
        // without one get no extra style.
        WswStyle bold = DefaultStyle();
        bold.font.lfWeight = 700;
        out.styles.push_back(bold);
        const auto index = static_cast<int32_t>(out.styles.size() - 1);
        for (size_t i = 0; i < out.cells.size(); ++i) {
            WswSheetCell& cell = out.cells[i];
            auto it =
                std::lower_bound(bolds.begin(), bolds.end(), cell, [](const Bold& b, const WswSheetCell& c) {
                    return std::tie(b.row, b.column) < std::tie(c.row, c.column);
                });
            // A cell turns bold if any bold line for its place came after it. Take a cell at 1,1
            // with index 0, then "bold 1 1" with before = 1, then another cell at 1,1 with index
            // 1: the first is styled since 1 > 0, the second is not since 1 > 1 fails.
            for (; it != bolds.end() && it->row == cell.row && it->column == cell.column; ++it)
                if (it->before > i) {
                    cell.style = index;
                    break;
                }
        }
    };
    // A line gives at most one cell, so the line feeds plus one for an unended last line are
    // enough, and the vector needn't grow while reading.
    out.cells.reserve(out.cells.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    // Lines are taken from the text in place (a stream over it would copy
    // it), and one line stream serves every line the quick reading leaves:
    // building a stream per line costs more than reading the line.
    std::istringstream f;
    std::string line, word;
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        // Without a further line feed find gives npos, and min turns that into the end of the
        // text, so a last line without one is read too.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view view(text.data() + start, end - start);
        start = end + 1;
        // Counted before empty lines and comments are skipped, so the number in an error message
        // is the one an editor shows.
        ++number;
        if (view.empty() || view[0] == '#')
            continue;
        WswSheetCell quick;
        if (QuickCell(view, quick)) {
            out.cells.push_back(std::move(quick));
            continue;
        }
        line.assign(view);
        // Reading a line to its end leaves the end or fail state set, and str doesn't reset it;
        // without this every later line would fail.
        f.clear();
        f.str(line);
        // On a line of blanks the extraction fails without touching word, which would still hold
        // the keyword of an earlier line. Cleared, it matches no keyword and the line is reported
        // as an error.
        word.clear();
        f >> word;
        WswSheetCell cell;
        bool ok = true;
        if (word == "title") {
            std::getline(f >> std::ws, out.title);
        } else if (word == "range") {
            ok = static_cast<bool>(f >> out.rows >> out.columns);
        } else if (word == "width" || word == "height") {
            int32_t at = 0;
            double size = 0;
            // A later line for the same index replaces the earlier size.
            ok = static_cast<bool>(f >> at >> size);
            (word == "width" ? out.columnWidths : out.rowHeights)[at] = size;
        } else if (word == "number") {
            // Reached when the quick reading refused the line, such as "number +1 2 3", whose plus
            // sign the stream accepts.
            cell.kind = WswSheetCell::Number;
            ok = static_cast<bool>(f >> cell.row >> cell.column >> cell.value);
            out.cells.push_back(cell);
        } else if (word == "text") {
            cell.kind = WswSheetCell::Text;
            // Settled before the text is read, because an empty text puts the stream in the fail
            // state and is no error.
            ok = static_cast<bool>(f >> cell.row >> cell.column);
            std::getline(f >> std::ws, cell.text);
            out.cells.push_back(std::move(cell));
        } else if (word == "bold") {
            int32_t r = 0, c = 0;
            ok = static_cast<bool>(f >> r >> c);
            // The count of cells so far is what later tells the cells above this line from those
            // below it.
            bolds.push_back({r, c, out.cells.size()});
        } else if (word == "active") {
            ok = static_cast<bool>(f >> out.activeRow >> out.activeColumn);
        } else {
            ok = false;
        }
        if (!ok) {
            // Done on failure as well, so the cells already read carry the bold lines already
            // read.
            applyBolds();
            error = "line " + std::to_string(number) + ": " + line;
            return false;
        }
    }
    applyBolds();
    return true;
}

WswFilterHost::WswFilterHost(const std::string& module) {
    std::string path = module;
#ifdef HV_BUILD_DIR
    if (path.find('/') == std::string::npos)
        path = std::string(HV_BUILD_DIR) + "/lib/" + path;
#endif
    module_ = plat::LoadModule(path.c_str(), nullptr);
    if (!module_) {
        error_ = "cannot load " + path + ": " + plat::LastLoadError();
        return;
    }
    auto info = reinterpret_cast<WswInfoFunction>(plat::GetProcAddress(module_, WSW_INFO_NAME));
    info_.hostVersion = 1;
    // A module without the info function and one that refuses the host's version give the same
    // error text.
    if (!info || !info(&info_, &table_)) {
        error_ = "handshake refused";
        return;
    }
    Reopen();
}

// Replaces the filter instance by a new one, so that no state of an earlier export is carried over
// in it. Needs the function table filled by a successful handshake. If Create fails, instance_ is
// null and the next call has nothing to destroy.
void WswFilterHost::Reopen() {
    if (instance_)
        table_.Destroy(instance_);
    WswCreateParams params{1, nullptr};
    instance_ = table_.Create(&params);
    if (!instance_)
        error_ = "no instance";
}

WswFilterHost::~WswFilterHost() {
    // Destroy lies in the module, so it has to run before the module is freed.
    if (instance_)
        table_.Destroy(instance_);
    if (module_)
        plat::FreeModule(module_);
}

namespace {

// The listed cells in the order the passes visit them (row by row), the
// first listed of a place before the others; the passes walk it with a
// cursor instead of looking each place up.
class CellWalk {
public:
    // Sorts indices and leaves the sheet as it is. The sort must be stable, since At returns the
    // first entry of a place and that has to be the first one listed.
    explicit CellWalk(const WswSheet& s) : sheet_(s), order_(s.cells.size()) {
        for (size_t i = 0; i < order_.size(); ++i)
            order_[i] = static_cast<uint32_t>(i);
        const auto before = [&s](uint32_t a, uint32_t b) {
            return std::tie(s.cells[a].row, s.cells[a].column) < std::tie(s.cells[b].row, s.cells[b].column);
        };
        // Sheets are mostly listed row by row already.
        if (!std::is_sorted(order_.begin(), order_.end(), before))
            std::stable_sort(order_.begin(), order_.end(), before);
    }
    // The cursor only moves forward, so each pass has to begin with this; otherwise the places
    // already passed would come back as not listed.
    void Restart() { next_ = 0; }
    // The cell listed at (r, c), asked in the passes' order.
    const WswSheetCell* At(int32_t r, int32_t c) {
        // With cells listed at 0,0 twice and at 0,2 once, asking for 0,0 gives the first; asking
        // for 0,1 steps over both and gives null; asking for 0,2 gives the third. A match isn't
        // stepped over, so asking again gives it again.
        while (next_ < order_.size() && std::tie(Cell(next_).row, Cell(next_).column) < std::tie(r, c))
            ++next_;
        if (next_ < order_.size() && Cell(next_).row == r && Cell(next_).column == c)
            return &Cell(next_);
        return nullptr;
    }

private:
    const WswSheetCell& Cell(size_t k) const { return sheet_.cells[order_[k]]; }
    // Held by reference: the sheet must outlive the walk and its cell list must not change
    // meanwhile.
    const WswSheet& sheet_;
    std::vector<uint32_t> order_; // cell indices: 2^32 cells would never fit in memory
    size_t next_ = 0;
};

// For a place not listed, own is null and the record has just its position and the sheet's style
// as source. The text is the listed cell's own buffer, so the record is good only as long as that
// cell is. A style index outside the list counts as no own style.
WswCell CellRecord(const WswSheet& s, const WswSheetCell* own, int32_t r, int32_t c) {
    WswCell cell{};
    cell.row = r;
    cell.column = c;
    cell.styleSource = WSW_STYLE_SHEET;
    if (own) {
        cell.value = own->value;
        cell.text = own->text.c_str();
        if (own->style >= 0 && static_cast<size_t>(own->style) < s.styles.size()) {
            cell.flags = WSW_CELL_OWN_STYLE;
            cell.style = s.styles[static_cast<size_t>(own->style)];
            cell.styleSource = WSW_STYLE_OWN;
        }
    }
    return cell;
}

} // namespace

// Returns the name of the slot that failed, or an empty string on success. The host must be ready,
// since the instance and the table are used without a test.
std::string WswFilterHost::Export(const WswSheet& s, const std::string& path, int32_t formatCode,
                                  const char* options, std::vector<uint8_t>* memory) {
    plat::HGLOBAL block = nullptr;
    uint32_t size = 0;
    WswExportRequest request{};
    // An empty path selects memory output: the filter then gets places for a handle and a size in
    // place of a file name.
    request.path = path.empty() ? nullptr : path.c_str();
    request.memoryHandle = path.empty() ? &block : nullptr;
    request.memorySize = path.empty() ? &size : nullptr;
    request.rowCount = s.rows;
    request.columnCount = s.columns;
    request.activeRow = s.activeRow;
    request.activeColumn = s.activeColumn;
    request.selectionFirstRow = s.selection[0];
    request.selectionFirstColumn = s.selection[1];
    request.selectionRowCount = s.selection[2];
    request.selectionColumnCount = s.selection[3];
    request.formatCode = formatCode;
    request.options = options;
    request.title = s.title.c_str();
    CellWalk walk(s);
    WswFunctionTable& t = table_;
    if (!t.BeginExport(instance_, &request))
        return "BeginExport";
    for (int pass = 1; pass <= 2; ++pass) {
        WswSheetDefaults defaults{s.rowHeight, s.columnWidth, s.defaultStyle};
        if (!t.SheetDefaults(instance_, &defaults))
            return "SheetDefaults";
        for (const auto& [row, height] : s.rowHeights) {
            WswRowFormat f{WSW_ROW_SIZE, row, height, s.defaultStyle};
            if (!t.RowFormat(instance_, &f))
                return "RowFormat";
        }
        for (const auto& [column, width] : s.columnWidths) {
            WswRowFormat f{WSW_ROW_SIZE, column, width, s.defaultStyle};
            if (!t.ColumnFormat(instance_, &f))
                return "ColumnFormat";
        }
        walk.Restart();
        if (pass == 1) {
            // Each place of the range is looked up, but only those with their own style are sent.
            // Cells listed outside the range are passed over in both passes.
            for (int32_t r = 0; r < s.rows; ++r)
                for (int32_t c = 0; c < s.columns; ++c) {
                    const WswCell cell = CellRecord(s, walk.At(r, c), r, c);
                    if ((cell.flags & WSW_CELL_OWN_STYLE) && !t.CellFormat(instance_, &cell))
                        return "CellFormat";
                }
            if (!t.BeginCells(instance_, nullptr))
                return "BeginCells";
            continue;
        }
        for (int32_t r = 0; r < s.rows; ++r)
            for (int32_t c = 0; c < s.columns; ++c) {
                const WswSheetCell* own = walk.At(r, c);
                const WswCell cell = CellRecord(s, own, r, c);
                // A place not listed counts as blank, so a range of 3 rows and 4 columns makes 12
                // cell calls in this pass.
                const WswSheetCell::Kind kind = own ? own->kind : WswSheetCell::Blank;
                const bool ok = kind == WswSheetCell::Number ? t.NumberCell(instance_, &cell)
                                : kind == WswSheetCell::Text ? t.TextCell(instance_, &cell)
                                                             : t.BlankCell(instance_, &cell);
                if (!ok)
                    return "Cell";
            }
    }
    if (!t.Selection(instance_, nullptr))
        return "Selection";
    if (!t.EndExport(instance_, nullptr))
        return "EndExport";
    // The size was filled in by the filter through the request. assign replaces whatever the
    // caller's vector held.
    if (block && memory) {
        const auto* bytes = static_cast<const uint8_t*>(plat::GlobalLock(block));
        memory->assign(bytes, bytes + size);
        plat::GlobalUnlock(block);
    }
    // The block belongs to the host once the export has ended, and is freed even when the caller
    // asked for no copy.
    if (block)
        plat::GlobalFree(block);
    return {};
}

} // namespace testkit
