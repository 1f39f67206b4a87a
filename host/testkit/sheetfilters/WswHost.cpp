#include <testkit/WswHost.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include <platform/base/GlobalMemory.h>
#include <platform/base/Library.h>

namespace testkit {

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

bool WswSheet::Parse(const std::string& text, WswSheet& out, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream f(line);
        std::string word;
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
            ok = static_cast<bool>(f >> at >> size);
            (word == "width" ? out.columnWidths : out.rowHeights)[at] = size;
        } else if (word == "number") {
            cell.kind = WswSheetCell::Number;
            ok = static_cast<bool>(f >> cell.row >> cell.column >> cell.value);
            out.cells.push_back(cell);
        } else if (word == "text") {
            cell.kind = WswSheetCell::Text;
            ok = static_cast<bool>(f >> cell.row >> cell.column);
            std::getline(f >> std::ws, cell.text);
            out.cells.push_back(cell);
        } else if (word == "bold") {
            int32_t r = 0, c = 0;
            ok = static_cast<bool>(f >> r >> c);
            for (WswSheetCell& existing : out.cells)
                if (existing.row == r && existing.column == c) {
                    existing.ownStyle = true;
                    existing.style = DefaultStyle();
                    existing.style.font.lfWeight = 700;
                }
        } else if (word == "active") {
            ok = static_cast<bool>(f >> out.activeRow >> out.activeColumn);
        } else {
            ok = false;
        }
        if (!ok) {
            error = "line " + std::to_string(number) + ": " + line;
            return false;
        }
    }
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
    if (!info || !info(&info_, &table_)) {
        error_ = "handshake refused";
        return;
    }
    Reopen();
}

void WswFilterHost::Reopen() {
    if (instance_)
        table_.Destroy(instance_);
    WswCreateParams params{1, nullptr};
    instance_ = table_.Create(&params);
    if (!instance_)
        error_ = "no instance";
}

WswFilterHost::~WswFilterHost() {
    if (instance_)
        table_.Destroy(instance_);
    if (module_)
        plat::FreeModule(module_);
}

namespace {

using CellIndex = std::map<std::pair<int32_t, int32_t>, const WswSheetCell*>;

const WswSheetCell* Find(const CellIndex& index, int32_t r, int32_t c) {
    const auto it = index.find({r, c});
    return it == index.end() ? nullptr : it->second;
}

WswCell CellRecord(const CellIndex& s, int32_t r, int32_t c) {
    WswCell cell{};
    cell.row = r;
    cell.column = c;
    cell.styleSource = WSW_STYLE_SHEET;
    if (const WswSheetCell* own = Find(s, r, c)) {
        cell.value = own->value;
        cell.text = own->text.c_str();
        if (own->ownStyle) {
            cell.flags = WSW_CELL_OWN_STYLE;
            cell.style = own->style;
            cell.styleSource = WSW_STYLE_OWN;
        }
    }
    return cell;
}

} // namespace

std::string WswFilterHost::Export(const WswSheet& s, const std::string& path, int32_t formatCode,
                                  const char* options, std::vector<uint8_t>* memory) {
    plat::HGLOBAL block = nullptr;
    uint32_t size = 0;
    WswExportRequest request{};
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
    CellIndex index;
    for (const WswSheetCell& cell : s.cells)
        index.emplace(std::make_pair(cell.row, cell.column), &cell);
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
        if (pass == 1) {
            for (int32_t r = 0; r < s.rows; ++r)
                for (int32_t c = 0; c < s.columns; ++c) {
                    const WswCell cell = CellRecord(index, r, c);
                    if ((cell.flags & WSW_CELL_OWN_STYLE) && !t.CellFormat(instance_, &cell))
                        return "CellFormat";
                }
            if (!t.BeginCells(instance_, nullptr))
                return "BeginCells";
            continue;
        }
        for (int32_t r = 0; r < s.rows; ++r)
            for (int32_t c = 0; c < s.columns; ++c) {
                const WswCell cell = CellRecord(index, r, c);
                const WswSheetCell* own = Find(index, r, c);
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
    if (block && memory) {
        const auto* bytes = static_cast<const uint8_t*>(plat::GlobalLock(block));
        memory->assign(bytes, bytes + size);
        plat::GlobalUnlock(block);
    }
    if (block)
        plat::GlobalFree(block);
    return {};
}

} // namespace testkit
