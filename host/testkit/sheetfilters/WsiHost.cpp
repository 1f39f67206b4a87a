/*
 * Loads a worksheet import filter module, opens an instance of it, and runs imports from a file or
 * from memory. For the length of one import run_ points at the result being built. The filter is
 * given Receive as its record callback with the host as context, and Receive counts the records,
 * keeps the first of them as text lines and decides whether to go on. The helpers at the top turn
 * one record into one line of text, so that a whole import can be compared or printed line by
 * line.
 */
#include <testkit/WsiHost.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <platform/base/Library.h>

namespace testkit {

namespace {

// Null reads as empty text. Quotes and backslashes get a backslash, and line breaks become \n and
// \r, so a record with a multi-line text still takes one line.
std::string Quoted(const char* text) {
    std::string out = "\"";
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        if (*p == '\n')
            out += "\\n";
        else if (*p == '\r')
            out += "\\r";
        else
            out += *p;
    }
    return out + "\"";
}

// Fifteen significant digits hide the rounding of binary fractions: 0.1 + 0.2 prints as 0.3, where
// seventeen digits would show 0.30000000000000004.
std::string Number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// The width counts the digits after 0x and is a minimum: 255 with width 4 gives 0x00ff, and a
// longer value is not cut.
std::string Hex(unsigned v, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", width, v);
    return text;
}

std::string Cell(const WsiRecord& r) {
    return std::to_string(r.row) + "," + std::to_string(r.column);
}

// Prints just the members whose flag is set, in the order of the table, so the line doesn't depend
// on what the filter leaves in the others.
std::string FormatLine(const WsiRecord& r) {
    const WsiFormatData& f = r.format;
    std::string s = "Format " + Cell(r) + " flags=" + Hex(f.flags, 4);
    struct Field {
        uint16_t flag;
        const char* name;
        int32_t value;
        bool colour;
    };
    const Field fields[] = {
        {WSI_FORMAT_WIDTH, "width", f.columnWidth, false},
        {WSI_FORMAT_HEIGHT, "height", f.rowHeight, false},
        {WSI_FORMAT_KIND, "kind", f.numberKind, false},
        {WSI_FORMAT_DECIMALS, "decimals", f.decimals, false},
        {WSI_FORMAT_ALIGNMENT, "align", f.alignment, false},
        {WSI_FORMAT_TEXT_COLOUR, "text", f.textColour, true},
        {WSI_FORMAT_FILL_COLOUR, "fill", f.fillColour, true},
    };
    for (const Field& field : fields) {
        if (!(f.flags & field.flag))
            continue;
        s += std::string(" ") + field.name + "=";
        // The cast makes a negative colour print as its 32-bit pattern: -1 gives 0xffffffff,
        // longer than the six digits asked for.
        s += field.colour ? Hex(static_cast<uint32_t>(field.value), 6) : std::to_string(field.value);
    }
    if (f.flags & WSI_FORMAT_STRING)
        s += " format=" + Quoted(f.formatString);
    if (f.flags & WSI_FORMAT_FONT) {
        // One byte more than is copied, and zeroed, so the text ends even when the name fills all
        // 80 bytes.
        char face[81] = {};
        std::memcpy(face, f.font.faceName, 80);
        s += " font=" + std::to_string(f.font.size) + "," + Quoted(face) + "," + Hex(f.font.style, 4) + "," +
             std::to_string(f.font.pitchAndFamily);
    }
    return s;
}

} // namespace

std::string FormatWsiRecord(const WsiRecord& r) {
    switch (r.type) {
    case WSI_RECORD_BEGIN:
        return "Begin module=" + std::to_string(r.begin.moduleId) +
               " version=" + std::to_string(r.begin.formatVersion);
    case WSI_RECORD_SHEET_INFO: {
        const WsiSheetInfoData& s = r.sheetInfo;
        std::string line = "SheetInfo flags=" + std::to_string(s.flags);
        if (s.flags & WSI_SHEET_ACTIVE_CELL)
            line += " active=" + std::to_string(s.activeRow) + "," + std::to_string(s.activeColumn);
        if (s.flags & WSI_SHEET_SELECTION)
            line += " selection=" + std::to_string(s.firstRow) + "," + std::to_string(s.firstColumn) + "," +
                    std::to_string(s.rowCount) + "," + std::to_string(s.columnCount);
        return line;
    }
    case WSI_RECORD_NUMBER:
        return "Number " + Cell(r) + " " + Number(r.value);
    case WSI_RECORD_TEXT:
        return "Text " + Cell(r) + " " + Quoted(r.text);
    case WSI_RECORD_EMPTY:
        return "Empty " + Cell(r);
    case WSI_RECORD_FORMAT:
        return FormatLine(r);
    case WSI_RECORD_TEXT_ITEM: {
        // Same as for the font name: the 81st byte stays zero and ends a title of full length.
        char title[81] = {};
        std::memcpy(title, r.textItem.title, 80);
        return "TextItem flags=" + std::to_string(r.textItem.flags) + " title=" + Quoted(title);
    }
    default:
        return "Unknown type=" + std::to_string(r.type);
    }
}

// Each step that fails sets error_ and returns, so the later steps can rely on the module and the
// function table. The destructor then releases just what was reached.
WsiFilterHost::WsiFilterHost(const std::string& module) {
    std::string path = module;
#ifdef HV_BUILD_DIR
    // A bare file name is looked for in the lib directory of the build; a name with a slash is
    // used as given.
    if (path.find('/') == std::string::npos)
        path = std::string(HV_BUILD_DIR) + "/lib/" + path;
#endif
    module_ = plat::LoadModule(path.c_str(), nullptr);
    if (!module_) {
        error_ = "cannot load " + path + ": " + plat::LastLoadError();
        return;
    }
    auto info = reinterpret_cast<WsiInfoFunction>(plat::GetProcAddress(module_, WSI_INFO_NAME));
    if (!info) {
        error_ = "no WSI_INFO in " + path;
        return;
    }
    info_.hostVersion = 7;
    if (!info(&info_, &table_)) {
        error_ = "handshake refused";
        return;
    }
    HvPluginOpenParams params{};
    params.version = 7;
    params.appName = "wsitest";
    params.iniPath = "";
    instance_ = table_.Create(&params);
    if (!instance_)
        error_ = "no instance";
}

// The instance goes first, because Destroy is code inside the module and can't be called once that
// is unloaded.
WsiFilterHost::~WsiFilterHost() {
    if (instance_)
        table_.Destroy(instance_);
    if (module_)
        plat::FreeModule(module_);
}

// Called by the filter for each record while an import runs. recordCount counts every record, also
// those past keepLines. With abortAt = 2 the records 0 and 1 are answered 1 and those from index 2
// on 0; a negative abortAt answers 1 throughout.
int32_t WsiFilterHost::Receive(WsiRecord* record, void* hostContext) {
    auto* host = static_cast<WsiFilterHost*>(hostContext);
    WsiRun& run = *host->run_;
    const int64_t index = run.recordCount++;
    if (host->onRecord)
        host->onRecord(*record);
    if (record->type == WSI_RECORD_BEGIN)
        run.inputSize = record->begin.inputSize;
    // Lines and positions grow together, so the same index in both belongs to the same record.
    if (index < host->keepLines) {
        run.lines.push_back(FormatWsiRecord(*record));
        run.positions.push_back(record->inputPosition);
        if (host->echo)
            std::printf("%s\n", run.lines.back().c_str());
    }
    return host->abortAt >= 0 && index >= host->abortAt ? 0 : 1;
}

WsiImportRequest WsiFilterHost::Request(const char* path, uint16_t flags, const char* options) {
    WsiImportRequest request{};
    request.flags = flags;
    request.path = path;
    request.callbacks = &table_;
    request.hostContext = this;
    request.options = options;
    request.subType = subType;
    // Set in the host's own table, whose address the request carries; the filter finds its
    // callback there.
    table_.ReceiveRecord = Receive;
    return request;
}

WsiRun WsiFilterHost::ImportFile(const std::string& path, uint16_t flags, const char* options) {
    WsiRun run;
    // Receive uses run_ without a test, so it has to be set before the filter is called, and it is
    // cleared before the local result goes out of reach.
    run_ = &run;
    const WsiImportRequest request = Request(path.c_str(), flags, options);
    run.result = table_.ImportFile(instance_, &request);
    run_ = nullptr;
    return run;
}

WsiRun WsiFilterHost::ImportMemory(const std::string& bytes, uint16_t flags, const char* options) {
    WsiRun run;
    run_ = &run;
    const WsiImportRequest request = Request("", flags, options);
    // The content travels beside the request, whose path is left empty. The size is passed as a
    // signed 32-bit count.
    run.result = table_.ImportMemory(instance_, &request, bytes.data(), static_cast<int32_t>(bytes.size()));
    run_ = nullptr;
    return run;
}

} // namespace testkit
