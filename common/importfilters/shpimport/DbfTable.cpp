// The dBASE attribute tables beside the shape files: at most four open at a
// time in the process, each with its field descriptors, its code page and
// a buffer for the record last read. Records are read through a buffered
// stream, so a run that walks the table in order costs few system calls.
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "ShpImport.h"

#include <platform/base/Files.h>
#include <platform/base/Paths.h>

namespace shp {

namespace {

// How the table's text reads: UTF-8 kept, a font character set the
// framework converts from, or text of no declared encoding.
enum : int { kUndeclared = -1, kUtf8 = -2 };

struct Table {
    bool inUse = false;
    std::FILE* file = nullptr;
    std::string path;
    uint32_t records = 0;
    uint16_t headerLength = 0, recordLength = 0;
    std::vector<DbfField> fields;
    std::vector<uint8_t> record;
    bool haveRecord = false;
    long position = -1; // the stream's position, -1 unknown
    int encoding = kUndeclared;
};

Table g_tables[4];

Table* At(int slot) {
    if (slot < 0 || slot >= 4 || !g_tables[slot].inUse)
        return nullptr;
    return &g_tables[slot];
}

uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(Le16(p)) | uint32_t(Le16(p + 2)) << 16;
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Locate(const std::string& path) {
    std::string wanted = path;
    if (plat::ExtensionOf(wanted).empty())
        wanted += ".dbf";
    if (IsFile(wanted))
        return wanted;
    const std::optional<std::string> found = plat::FindCompanion(wanted);
    return found && IsFile(*found) ? *found : std::string();
}

struct EncodingName {
    const char* name;
    int encoding;
};
constexpr EncodingName kCodePages[] = {
    {"UTF-8", kUtf8},   {"UTF8", kUtf8},   {"1252", 0},       {"CP1252", 0},     {"WINDOWS-1252", 0},
    {"ANSI 1252", 0},   {"ISO-8859-1", 0}, {"ISO8859-1", 0},  {"88591", 0},      {"LATIN1", 0},
    {"936", 134},       {"CP936", 134},    {"GBK", 134},      {"ANSI 936", 134}, {"950", 136},
    {"CP950", 136},     {"BIG5", 136},     {"ANSI 950", 136}, {"932", 128},      {"CP932", 128},
    {"SHIFT_JIS", 128}, {"ANSI 932", 128}, {"949", 129},      {"CP949", 129},    {"ANSI 949", 129},
};

// The code page file beside the table: its first line names the encoding
// (undeclared when there is none or it names one we do not read).
int EncodingFromCpg(const std::string& tablePath) {
    const std::optional<std::string> cpg = plat::FindCompanion(plat::ReplaceExtension(tablePath, ".cpg"));
    if (!cpg)
        return kUndeclared;
    std::FILE* f = plat::OpenInputStream(*cpg);
    if (f == nullptr)
        return kUndeclared;
    char line[64] = "";
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = '\0';
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' '))
        name.pop_back();
    for (const EncodingName& entry : kCodePages)
        if (strcasecmp(name.c_str(), entry.name) == 0)
            return entry.encoding;
    return kUndeclared;
}

// The language driver byte of the header.
int EncodingFromDriver(uint8_t driver) {
    switch (driver) {
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59:
        return 0;
    case 0x13:
    case 0x7B:
        return 128;
    case 0x4D:
    case 0x7A:
        return 134;
    case 0x4E:
    case 0x79:
        return 129;
    case 0x4F:
    case 0x78:
        return 136;
    default:
        return kUndeclared;
    }
}

std::string Text(const Table& t, const char* bytes, size_t length) {
    if (t.encoding >= 0)
        return HviTextFromCharset(bytes, length, t.encoding);
    return HviTextUndeclared(bytes, length);
}

bool ReadDescriptors(Table& t) {
    uint32_t offset = 0;
    for (uint32_t at = 32; at + 32 < t.headerLength; at += 32) {
        uint8_t d[32];
        if (std::fread(d, 1, sizeof d, t.file) != sizeof d || d[0] == 0x0D)
            break;
        DbfField field{};
        std::memcpy(field.name, d, 10);
        field.name[10] = '\0';
        field.type = char(d[11]);
        field.length = d[16];
        field.offset = offset;
        offset += field.length;
        t.fields.push_back(field);
    }
    return true;
}

void Release(Table& t) {
    if (t.file != nullptr)
        std::fclose(t.file);
    t = Table{};
}

} // namespace

int DbfOpen(const std::string& path) {
    int slot = 0;
    while (slot < 4 && g_tables[slot].inUse)
        ++slot;
    if (slot == 4)
        return -1;
    Table& t = g_tables[slot];
    t.path = Locate(path);
    if (t.path.empty() || (t.file = plat::OpenInputStream(t.path)) == nullptr) {
        Release(t);
        return -1;
    }
    uint8_t header[32];
    if (std::fread(header, 1, sizeof header, t.file) != sizeof header) {
        Release(t);
        return -1;
    }
    t.records = Le32(header + 4);
    t.headerLength = Le16(header + 8);
    t.recordLength = Le16(header + 10);
    ReadDescriptors(t);
    t.position = -1;
    // A code page file it names, else the header's language driver.
    const int cpg = EncodingFromCpg(t.path);
    t.encoding = cpg != kUndeclared ? cpg : EncodingFromDriver(header[29]);
    t.inUse = true;
    return slot;
}

void DbfClose(int slot) {
    if (Table* t = At(slot))
        Release(*t);
}

int DbfFieldCount(int slot) {
    const Table* t = At(slot);
    return t ? int(t->fields.size()) : 0;
}

const DbfField* DbfFieldAt(int slot, int index) {
    const Table* t = At(slot);
    if (t == nullptr || index < 0 || size_t(index) >= t->fields.size())
        return nullptr;
    return &t->fields[size_t(index)];
}

int32_t DbfFieldOffset(int slot, int index) {
    const DbfField* field = DbfFieldAt(slot, index);
    return field ? int32_t(field->offset) : -1;
}

bool DbfReadRecord(int slot, uint32_t index) {
    Table* t = At(slot);
    if (t == nullptr)
        return false;
    t->haveRecord = false;
    if (index >= t->records || t->recordLength == 0)
        return false;
    const uint64_t start = uint64_t(t->headerLength) + uint64_t(index) * t->recordLength + 1;
    if (start > 0x7FFFFFFFFFFFull)
        return false;
    if (long(start) != t->position && std::fseek(t->file, long(start), SEEK_SET) != 0) {
        t->position = -1;
        return false;
    }
    t->record.resize(size_t(t->recordLength) - 1);
    const size_t got = std::fread(t->record.data(), 1, t->record.size(), t->file);
    // The next record's deletion flag, so that reading in order needs no seek.
    const bool flag = got == t->record.size() && std::fgetc(t->file) != EOF;
    t->position = flag ? long(start + t->record.size() + 1) : -1;
    t->haveRecord = got == t->record.size();
    return t->haveRecord;
}

std::string DbfValue(int slot, int index) {
    const Table* t = At(slot);
    const DbfField* field = DbfFieldAt(slot, index);
    if (t == nullptr || field == nullptr || !t->haveRecord)
        return {};
    const size_t size = t->record.size();
    size_t from = std::min<size_t>(field->offset, size);
    size_t to = std::min<size_t>(size_t(field->offset) + field->length, size);
    const char* bytes = reinterpret_cast<const char*>(t->record.data());
    while (to > from && bytes[to - 1] == ' ')
        --to;
    if (to == from)
        return field->length > 0 && size_t(field->offset) < size ? " " : "";
    // Numbers stand right-aligned in their field: the blanks before them
    // are padding, not part of the value.
    if (field->type == 'N' || field->type == 'F')
        while (from < to && bytes[from] == ' ')
            ++from;
    return Text(*t, bytes + from, to - from);
}

std::string DbfFieldName(int slot, int index) {
    const Table* t = At(slot);
    const DbfField* field = DbfFieldAt(slot, index);
    if (t == nullptr || field == nullptr)
        return {};
    return Text(*t, field->name, std::strlen(field->name));
}

} // namespace shp
