// A worksheet import filter for tests: replays the records a script names,
// one per line, and ends with the result the script gives.
//
//   B size              begin record with the input size
//   P position          input position of the records that follow
//   N row column value  number          T row column text    text
//   E row column        empty           I flags title        text item
//   S flags activeRow activeColumn firstRow firstColumn rows columns
//   F flags row column width height kind decimals alignment text fill [format] [; face size style]
//   R result            what the import answers (1 when absent)
//
// Memory input is a script too. Texts that fill their record fields are sent
// without a terminating NUL.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <sheetfilters/WsiProtocol.h>

namespace {

struct Instance {
    int32_t version = 0;
};

WsiHandle Create(const HvPluginOpenParams* params) {
    auto* i = new Instance;
    i->version = params != nullptr ? params->version : 0;
    return i;
}

int32_t Destroy(WsiHandle h) {
    delete static_cast<Instance*>(h);
    return 1;
}

// Fills a text field as a filter would: a text as long as the field or
// longer fills all of it, without a terminating NUL.
template <size_t N> void Fill(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

void ReadFormat(std::istringstream& in, WsiRecord& r) {
    WsiFormatData& f = r.format;
    int flags = 0;
    in >> flags >> r.row >> r.column >> f.columnWidth >> f.rowHeight >> f.numberKind >> f.decimals >>
        f.alignment >> f.textColour >> f.fillColour;
    f.flags = uint16_t(flags);
    std::string rest;
    std::getline(in, rest);
    std::string format = rest, font;
    if (size_t semi = rest.find(';'); semi != std::string::npos) {
        format = rest.substr(0, semi);
        font = rest.substr(semi + 1);
    }
    while (!format.empty() && format.front() == ' ')
        format.erase(0, 1);
    while (!format.empty() && format.back() == ' ')
        format.pop_back();
    Fill(f.formatString, format);
    std::istringstream fin(font);
    std::string face;
    int size = 0, style = 0;
    if (fin >> face >> size >> style) {
        Fill(f.font.faceName, face);
        f.font.size = size;
        f.font.style = uint16_t(style);
    }
}

int32_t Replay(const WsiImportRequest* q, std::istream& script) {
    int32_t result = 1, position = 0;
    std::string line, text;
    while (std::getline(script, line)) {
        std::istringstream in(line);
        char kind = 0;
        if (!(in >> kind))
            continue;
        WsiRecord r{};
        r.inputPosition = position;
        switch (kind) {
        case 'B':
            r.type = WSI_RECORD_BEGIN;
            in >> r.begin.inputSize;
            break;
        case 'P':
            in >> position;
            continue;
        case 'N':
            r.type = WSI_RECORD_NUMBER;
            in >> r.row >> r.column >> r.value;
            break;
        case 'T':
            r.type = WSI_RECORD_TEXT;
            in >> r.row >> r.column;
            std::getline(in >> std::ws, text);
            r.text = text.c_str();
            break;
        case 'E':
            r.type = WSI_RECORD_EMPTY;
            in >> r.row >> r.column;
            break;
        case 'I': {
            int flags = 0;
            r.type = WSI_RECORD_TEXT_ITEM;
            in >> flags;
            r.textItem.flags = uint16_t(flags);
            std::getline(in >> std::ws, text);
            Fill(r.textItem.title, text);
            break;
        }
        case 'S': {
            int flags = 0;
            r.type = WSI_RECORD_SHEET_INFO;
            WsiSheetInfoData& s = r.sheetInfo;
            in >> flags >> s.activeRow >> s.activeColumn >> s.firstRow >> s.firstColumn >> s.rowCount >>
                s.columnCount;
            s.flags = uint16_t(flags);
            break;
        }
        case 'F':
            r.type = WSI_RECORD_FORMAT;
            ReadFormat(in, r);
            break;
        case 'R':
            in >> result;
            return result;
        default:
            continue;
        }
        if (!q->callbacks->ReceiveRecord(&r, q->hostContext))
            return 4;
    }
    return result;
}

int32_t ImportFile(WsiHandle, const WsiImportRequest* q) {
    std::ifstream in(q->path);
    if (!in)
        return WSI_RESULT_CANNOT_OPEN;
    return Replay(q, in);
}

int32_t ImportMemory(WsiHandle, const WsiImportRequest* q, const void* data, int32_t size) {
    std::istringstream in(std::string(static_cast<const char*>(data), size_t(size)));
    return Replay(q, in);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t WSI_INFO(HvPluginInfo* info,
                                                                   WsiFunctionTable* table) {
    if (info == nullptr || (info->hostVersion != 7 && info->hostVersion != 8))
        return 0;
    info->pluginVersion = 8;
    if (table != nullptr) {
        std::memset(table, 0, sizeof *table);
        table->Create = &Create;
        table->Destroy = &Destroy;
        table->ImportFile = &ImportFile;
        table->ImportMemory = &ImportMemory;
    }
    return 1;
}
