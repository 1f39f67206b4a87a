// The transfer reader: module files are found beside the catalogue by the
// transfer's file-name prefix and read with the ISO 8211 reader, one module
// at a time, never more than one file open.
#include "TvpTransfer.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <strings.h>
#include <unordered_map>

#include <iso8211/iso8211.h>
#include <platform/base/Endian.h>
#include <platform/base/Files.h>
#include <platform/base/LargeMemory.h>
#include <platform/base/Paths.h>
#include <toolbase/CallerInstance.h>

namespace tvp {

namespace {

// Equal ignoring the case of ASCII letters.
bool SameAscii(const char* a, const char* b) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; };
    for (;; ++a, ++b) {
        if (fold(*a) != fold(*b))
            return false;
        if (*a == '\0')
            return true;
    }
}

constexpr int kTextBytes = 512;
constexpr int kRefBytes = 255;

std::string UpperText(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string LowerText(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

bool SameText(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

int32_t DecimalInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    constexpr int64_t kPast = int64_t(INT32_MAX) + 1; // enough to clamp either way
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min(v * 10 + (text[i] - '0'), kPast);
    return int32_t(std::clamp<int64_t>(negative ? -v : v, INT32_MIN, INT32_MAX));
}

namespace {

// A subfield's text as Iso8211CopySubfield and a C string leave it: up to
// the first terminator or NUL, at most `limit` bytes.
std::string_view TextBefore(const char* data, size_t limit) {
    size_t k = 0;
    while (k < limit && data[k] != ISO8211_UT && data[k] != ISO8211_FT && data[k] != '\0')
        ++k;
    return {data, k};
}

double DecimalReal(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

} // namespace

// Found with a plain ASCII comparison (the library's locale-aware one cost
// a tenth of a whole import); without a record the library answers (the
// offset it notes on a miss is never read here).
bool FindSubfield(Iso8211Reader* r, const char* tag, const char* label, int& field, int& sub) {
    if (r->file != nullptr && r->drBuffer != nullptr && r->recordCount >= 1 && r->drFields != nullptr &&
        tag[0] != '\0' && label[0] != '\0') {
        for (int i = 0; i < r->drLeader.entryCount; ++i) {
            const Iso8211Field& f = r->drFields[i];
            if (!SameAscii(f.tag, tag))
                continue;
            field = i; // set on a miss too, as the library does
            for (int j = 0; j < f.subfieldCount; ++j)
                if (SameAscii(f.subfields[j].name, label)) {
                    sub = j;
                    return true;
                }
            break;
        }
        return false;
    }
    return Iso8211FindSubfield(r, tag, label, &field, &sub) == 1;
}

namespace {

// One open module file; closed when it goes.
class ModuleFile {
public:
    ModuleFile() = default;
    ~ModuleFile() { Iso8211Close(&r_); }
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;

    bool Open(const std::string& path) {
        Iso8211Close(&r_);
        std::memset(&r_, 0, sizeof r_);
        if (path.size() >= ISO8211_PATH_SIZE)
            return false;
        std::memcpy(r_.path, path.c_str(), path.size() + 1);
        return Iso8211Open(&r_) == ISO8211_OK;
    }
    bool Next() { return Iso8211ReadRecord(&r_) == ISO8211_OK; }
    Iso8211Reader* Get() { return &r_; }

    // The text of a subfield of the current record (at most n - 1 bytes),
    // up to its terminator and never past its own bytes.
    bool Text(const char* tag, const char* label, std::string& out, int n = kTextBytes) {
        int field = 0, sub = 0;
        return Find(tag, label, field, sub) && SubfieldText(field, sub, out, n);
    }
    bool SubfieldText(int field, int sub, std::string& out, int n = kTextBytes) {
        const char* data = Iso8211GetSubfieldData(&r_, field, sub);
        const int32_t length = Iso8211GetSubfieldLength(&r_, field, sub);
        if (data == nullptr || length < 0)
            return false;
        // Every caller's limit fits the stack; a larger one gets the heap.
        char small[kTextBytes];
        std::unique_ptr<char[]> large(n > kTextBytes ? new char[size_t(n)] : nullptr);
        char* buffer = large ? large.get() : small;
        Iso8211CopySubfield(data, data + length, buffer, n);
        out = buffer;
        return true;
    }
    // SubfieldText without the copy: the same text, in the record's bytes.
    bool SubfieldView(int field, int sub, std::string_view& out, int n = kTextBytes) {
        const char* data = Iso8211GetSubfieldData(&r_, field, sub);
        const int32_t length = Iso8211GetSubfieldLength(&r_, field, sub);
        if (data == nullptr || length < 0)
            return false;
        out = TextBefore(data, size_t(std::min(length, n - 1)));
        return true;
    }
    bool Find(const char* tag, const char* label, int& field, int& sub) {
        return FindSubfield(&r_, tag, label, field, sub);
    }
    // FindSubfield in two steps, so that the subfields of one field are
    // looked up without finding the field again: the first field with the
    // tag (-1 when none), then the subfield with the label in it (-1).
    int FirstField(const char* tag) const {
        if (r_.file == nullptr || r_.drBuffer == nullptr || r_.recordCount < 1 || r_.drFields == nullptr ||
            tag[0] == '\0')
            return -1;
        for (int i = 0; i < r_.drLeader.entryCount; ++i)
            if (SameAscii(r_.drFields[i].tag, tag))
                return i;
        return -1;
    }
    int SubfieldOf(int field, const char* label) const {
        if (field < 0 || label[0] == '\0')
            return -1;
        const Iso8211Field& f = r_.drFields[field];
        for (int j = 0; j < f.subfieldCount; ++j)
            if (SameAscii(f.subfields[j].name, label))
                return j;
        return -1;
    }

private:
    Iso8211Reader r_{};
};

bool Exists(const std::string& path) {
    std::FILE* f = plat::OpenInputStream(path);
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

// The file of a module: its name as given, then the part after the prefix
// in upper case, then in lower case. Only plain names are tried, so the
// search never leaves the transfer's folder.
std::string ModulePath(const std::string& prefix, const std::string& file) {
    const std::string candidates[] = {prefix + file, prefix + UpperText(file), prefix + LowerText(file)};
    for (const std::string& c : candidates)
        if (Exists(c))
            return c;
    if (const auto found = plat::FindCompanion(prefix + file); found && Exists(*found))
        return *found;
    return prefix + file;
}

std::string NamedModulePath(const std::string& prefix, const std::string& name) {
    return ModulePath(prefix, name + ".ddf");
}

// Subfield `label` of field `tag` of data record `number` (1 the first).
bool ReadSubfield(const std::string& prefix, const char* module, int number, const char* tag,
                  const char* label, std::string& out, int n = kTextBytes) {
    ModuleFile f;
    if (!f.Open(NamedModulePath(prefix, module)))
        return false;
    for (int k = 0; k < number; ++k)
        if (!f.Next())
            return false;
    return f.Text(tag, label, out, n);
}

// The transfer a module file belongs to: its own folder and the prefix its
// name carries before the module name and ".ddf" ("TR01" of
// ".../TR01LE01.DDF"). Empty when the name carries no prefix, so that no
// part of a folder name is ever taken for one.
std::string PrefixOf(const char* path) {
    const std::string_view whole(path);
    const std::string_view name = plat::FileNameOf(whole);
    if (name.size() <= 8 || !plat::EqualsIgnoringCase(name.substr(name.size() - 4), ".ddf"))
        return {};
    return std::string(whole.substr(0, whole.size() - 8));
}

void ReadReferenceSystem(Transfer& t) {
    std::string v;
    const std::pair<const char*, double*> iref[] = {
        {"SFAX", &t.sfax}, {"SFAY", &t.sfay}, {"XORG", &t.xorg}, {"YORG", &t.yorg}};
    for (const auto& [label, target] : iref)
        if (ReadSubfield(t.prefix, "IREF", 1, "IREF", label, v))
            *target = DecimalReal(v);

    t.projection = Geoxform::PROJDATA{};
    t.projection.Scale = 1.0;
    t.projection.Ellipsoid = 15;
    t.zone = 0;
    t.projectionFlagged = false;
    if (ReadSubfield(t.prefix, "XREF", 1, "XREF", "RSNM", v)) {
        v = TrimRight(v);
        if (SameText(v, "UTM")) {
            t.projectionFlagged = true;
            t.projection.Type = Geoxform::PROJ_UTM;
            std::string zone;
            if (ReadSubfield(t.prefix, "XREF", 1, "XREF", "ZONE", zone))
                t.zone = DecimalInt(zone);
            t.projection.Zone = t.zone;
            t.projection.Lon0 = Geoxform::ProjUTMZoneNumberToLon(t.zone);
            t.projection.K0 = 0.9996;
        } else if (SameText(v, "GEO")) {
            t.projectionFlagged = true;
            t.projection.Type = Geoxform::PROJ_UNPROJECTED;
        }
    }

    static const std::pair<const char*, Geoxform::DatumType> kDatums[] = {
        {"NAS", 2}, {"NAX", 1}, {"PRD", 175}, {"OHD", 151}, {"WGC", 215}, {"WGE", 3}};
    t.datum = 3;
    t.datumFlagged = false;
    if (ReadSubfield(t.prefix, "XREF", 1, "XREF", "HDAT", v)) {
        v = TrimRight(v);
        for (const auto& [code, datum] : kDatums)
            if (SameText(v, code)) {
                t.datum = datum;
                t.datumFlagged = true;
            }
    }
}

bool ReadCatalogue(Transfer& t) {
    ModuleFile f;
    if (!f.Open(ModulePath(t.prefix, "cats.ddf")))
        return false;
    while (f.Next()) {
        std::string name, type;
        if (!f.Text("CATS", "NAME", name))
            return false;
        name = UpperText(TrimRight(name));
        Module m;
        m.name = name;
        if (IsObjectModuleName(name)) {
            m.kind = ModuleKind::Object;
        } else {
            if (!f.Text("CATS", "TYPE", type))
                return false;
            type = TrimRight(type);
            if (SameText(type, "Attribute Primary"))
                m.kind = ModuleKind::PrimaryAttributes;
            else if (SameText(type, "Attribute Secondary"))
                m.kind = ModuleKind::SecondaryAttributes;
            else
                continue;
        }
        if (!IsUsableModuleName(name))
            continue;
        t.modules.push_back(std::move(m));
    }
    return true;
}

const char* AttributeField(ModuleKind kind) {
    return kind == ModuleKind::SecondaryAttributes ? "ATTS" : "ATTP";
}

// Drops the modules whose file is missing and takes the attribute
// modules' labels from their descriptions.
void FindModuleFiles(Transfer& t) {
    std::vector<Module> kept;
    for (Module& m : t.modules) {
        ModuleFile f;
        m.path = NamedModulePath(t.prefix, m.name);
        if (!f.Open(m.path))
            continue;
        if (m.kind != ModuleKind::Object) {
            Iso8211Reader* r = f.Get();
            const int defs = Iso8211GetFieldDefCount(r);
            for (int i = 0; i < defs; ++i) {
                const Iso8211Field* def = Iso8211GetFieldDef(r, i);
                if (def == nullptr || strcasecmp(def->tag, AttributeField(m.kind)) != 0)
                    continue;
                for (int j = 0; j < Iso8211GetSubfieldDefCount(r, i); ++j)
                    if (const Iso8211Subfield* s = Iso8211GetSubfieldDef(r, i, j))
                        m.labels.emplace_back(s->name);
                break;
            }
        }
        kept.push_back(std::move(m));
    }
    t.modules = std::move(kept);
}

void Report(Transfer& t, double percent) {
    t.lastProgress = percent;
    if (t.progress != nullptr)
        t.progress(t.progressUser, percent);
}

// The module a name names, its trailing blanks dropped first; the name
// ends at a NUL, as the C string it once was did.
int32_t FindModule(const Transfer& t, std::string_view name) {
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    name = name.substr(0, name.find('\0'));
    for (size_t i = 0; i < t.modules.size(); ++i) {
        const std::string& m = t.modules[i].name;
        if (m.size() == name.size() && strncasecmp(m.data(), name.data(), name.size()) == 0)
            return int32_t(i);
    }
    return -1;
}

// A MODN/RCID reference field (PIDL, PIDR, SNID, ENID, ARID).
Reference ReadObjectRef(const Transfer& t, ModuleFile& f, const char* tag) {
    Reference ref;
    const int field = f.FirstField(tag);
    int sub = f.SubfieldOf(field, "MODN");
    if (sub < 0)
        sub = f.SubfieldOf(field, "*MODN");
    if (sub < 0)
        return ref;
    const int32_t length = Iso8211GetSubfieldLength(f.Get(), field, sub);
    std::string_view text;
    if (length < 1 || length > kRefBytes || !f.SubfieldView(field, sub, text, kRefBytes + 1))
        return ref;
    ref.module = FindModule(t, text);
    if (ref.module < 0)
        return ref;
    const int id = f.SubfieldOf(field, "RCID");
    const int32_t idLength = id < 0 ? -1 : Iso8211GetSubfieldLength(f.Get(), field, id);
    if (idLength < 1 || idLength > kRefBytes || !f.SubfieldView(field, id, text, kRefBytes + 1)) {
        ref.module = -1;
        return ref;
    }
    ref.recordId = DecimalInt(text);
    return ref;
}

// The ATID pairs: fixed-width module names and record IDs back to back.
void ReadAttributeRefs(const Transfer& t, ModuleFile& f, Record& rec) {
    const int field = f.FirstField("ATID");
    int modn = f.SubfieldOf(field, "MODN");
    if (modn < 0)
        modn = f.SubfieldOf(field, "*MODN");
    const int rcid = f.SubfieldOf(field, "RCID");
    if (modn < 0 || rcid < 0)
        return;
    Iso8211Reader* r = f.Get();
    const int32_t wm = Iso8211GetSubfieldLength(r, field, modn);
    const int32_t wr = Iso8211GetSubfieldLength(r, field, rcid);
    const int32_t length = Iso8211GetFieldLength(r, field);
    const char* data = Iso8211GetFieldData(r, field);
    if (wm < 1 || wr < 1 || length < 1 || data == nullptr)
        return;
    const int64_t pair = int64_t(wm) + wr;
    for (int64_t at = 0; at + pair <= length && rec.attributes.size() < size_t(kMaxAttributeRefs);
         at += pair) {
        Reference ref;
        ref.module = FindModule(t, std::string_view(data + at, size_t(wm)));
        // The ID's digits end at a NUL too.
        const std::string_view id(data + at + wm, size_t(wr));
        ref.recordId = DecimalInt(id.substr(0, id.find('\0')));
        rec.attributes.push_back(ref);
    }
}

bool ReadBigEndian(ModuleFile& f, int field, const char* label, int32_t& value) {
    const int sub = f.SubfieldOf(field, label);
    if (sub < 0)
        return false;
    const char* data = Iso8211GetSubfieldData(f.Get(), field, sub);
    if (data == nullptr || Iso8211GetSubfieldLength(f.Get(), field, sub) < 4)
        return false;
    value = plat::ReadBEInt32(data);
    return true;
}

bool ReadLinePoints(const Transfer& t, ModuleFile& f, Record& rec) {
    const int field = f.FirstField("SADR");
    if (f.SubfieldOf(field, "X") < 0 && f.SubfieldOf(field, "*X") < 0)
        return false;
    const int32_t length = Iso8211GetFieldLength(f.Get(), field);
    const char* data = Iso8211GetFieldData(f.Get(), field);
    if (length < 0 || data == nullptr)
        return false;
    const size_t count = size_t(length) / 8;
    rec.points.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const int32_t x = plat::ReadBEInt32(data + 8 * i), y = plat::ReadBEInt32(data + 8 * i + 4);
        rec.points[i] = {x * t.sfax + t.xorg, y * t.sfay + t.yorg};
    }
    return true;
}

// The kind of the current record and its ID, from the first identifying
// field it has.
bool ReadKind(ModuleFile& f, Record& rec) {
    static const std::pair<const char*, RecordKind> kTags[] = {
        {"PNTS", RecordKind::Point},     {"LINE", RecordKind::Line},      {"POLY", RecordKind::Polygon},
        {"COMP", RecordKind::Composite}, {"ATPR", RecordKind::Attribute}, {"ATSC", RecordKind::Attribute}};
    for (const auto& [tag, kind] : kTags) {
        const int field = f.FirstField(tag);
        const int sub = f.SubfieldOf(field, "RCID");
        std::string_view id;
        if (sub >= 0 && f.SubfieldView(field, sub, id)) {
            rec.kind = kind;
            rec.id = DecimalInt(id);
            return true;
        }
    }
    return false;
}

bool ReadRecord(const Transfer& t, const Module& m, ModuleFile& f, Record& rec) {
    if (!ReadKind(f, rec))
        return false;
    switch (rec.kind) {
    case RecordKind::Point: {
        int32_t x = 0, y = 0;
        const int sadr = f.FirstField("SADR");
        if (!ReadBigEndian(f, sadr, "X", x) || !ReadBigEndian(f, sadr, "Y", y))
            return false;
        rec.x = x * t.sfax + t.xorg;
        rec.y = y * t.sfay + t.yorg;
        rec.area = ReadObjectRef(t, f, "ARID");
        break;
    }
    case RecordKind::Polygon: {
        const int poly = f.FirstField("POLY");
        const int sub = f.SubfieldOf(poly, "OBRP");
        std::string_view obrp;
        if (sub < 0 || !f.SubfieldView(poly, sub, obrp))
            return false;
        rec.representation = obrp.size() >= 2 ? obrp[1] : 0;
        break;
    }
    case RecordKind::Line:
        if (!ReadLinePoints(t, f, rec))
            return false;
        rec.left = ReadObjectRef(t, f, "PIDL");
        rec.right = ReadObjectRef(t, f, "PIDR");
        rec.start = ReadObjectRef(t, f, "SNID");
        rec.end = ReadObjectRef(t, f, "ENID");
        break;
    case RecordKind::Attribute:
        rec.values.resize(m.labels.size());
        for (size_t i = 0; i < m.labels.size(); ++i) {
            int field = 0, sub = 0;
            if (!f.Find(AttributeField(m.kind), m.labels[i].c_str(), field, sub) ||
                Iso8211GetSubfieldLength(f.Get(), field, sub) < 1)
                continue;
            std::string_view value;
            if (f.SubfieldView(field, sub, value)) {
                while (!value.empty() && value.back() == ' ')
                    value.remove_suffix(1);
                rec.values[i] = value;
            }
        }
        break;
    default:
        break;
    }
    ReadAttributeRefs(t, f, rec);
    return true;
}

bool ReadModule(const Transfer& t, Module& m) {
    // One pass: counting the records first read every record twice.
    ModuleFile f;
    if (!f.Open(m.path))
        return false;
    if (!m.scanned) {
        ModuleScan scan;
        ScanModuleFile(m.path, scan);
        m.recordHint = scan.records;
    }
    m.records.reserve(m.recordHint);
    // Tens of megabytes of records for a large module: each fresh 4 KB
    // page a fault of its own when first written.
    plat::AdviseHugePages(m.records.data(), m.records.capacity() * sizeof(Record));
    while (f.Next()) {
        Record& rec = m.records.emplace_back();
        if (!ReadRecord(t, m, f, rec))
            return false;
    }
    return true;
}

Record* Target(Transfer& t, const Reference& ref) {
    return ref.Resolved() ? &t.modules[size_t(ref.module)].records[size_t(ref.record)] : nullptr;
}

void LinkRecord(Transfer& t, const RecordIndex& index, Record& rec) {
    if (rec.kind == RecordKind::Point) {
        index.Resolve(rec.area);
        if (Record* polygon = Target(t, rec.area)) {
            polygon->referenced = true;
            rec.referenced = true;
        }
    } else if (rec.kind == RecordKind::Line) {
        for (Reference* side : {&rec.left, &rec.right}) {
            index.Resolve(*side);
            if (Record* polygon = Target(t, *side)) {
                polygon->referenced = true;
                polygon->boundingCount += 1;
                rec.referenced = true;
            }
        }
        for (Reference* node : {&rec.start, &rec.end}) {
            index.Resolve(*node);
            if (Record* point = Target(t, *node))
                point->referenced = true;
        }
    }
    for (Reference& ref : rec.attributes) {
        index.Resolve(ref);
        if (Record* target = Target(t, ref))
            target->referenced = true;
        if ((rec.kind == RecordKind::Point || rec.kind == RecordKind::Line ||
             rec.kind == RecordKind::Polygon) &&
            ref.module >= 0)
            t.modules[size_t(ref.module)].used = true;
    }
}

void ResolveReferences(Transfer& t) {
    const RecordIndex index(t);
    const size_t n = t.modules.size();
    for (size_t m = 0; m < n; ++m) {
        if (t.modules[m].kind == ModuleKind::Object)
            for (Record& rec : t.modules[m].records)
                LinkRecord(t, index, rec);
        Report(t, 20 + 30.0 * double(m + 1) / double(n));
    }
    // Each polygon's lines in module and file order, a line with the
    // polygon on both sides twice.
    for (Module& m : t.modules)
        for (Record& rec : m.records)
            if (rec.kind == RecordKind::Polygon && rec.boundingCount > 0)
                rec.lines.reserve(size_t(rec.boundingCount));
    for (size_t m = 0; m < n; ++m) {
        Module& module = t.modules[m];
        if (module.kind == ModuleKind::Object && !module.name.empty() && module.name[0] == 'L')
            for (Record& line : module.records) {
                if (line.kind != RecordKind::Line)
                    continue;
                const std::pair<const Reference*, uint8_t> sides[] = {{&line.left, 1}, {&line.right, 0}};
                for (const auto& [side, left] : sides) {
                    Record* polygon = Target(t, *side);
                    if (polygon != nullptr && polygon->kind == RecordKind::Polygon &&
                        polygon->boundingCount > 0)
                        polygon->lines.push_back({&line, left});
                }
            }
        Report(t, 50 + 30.0 * double(m + 1) / double(n));
    }
}

bool SameNode(const Reference& a, const Reference& b) {
    return a.module == b.module && a.record == b.record;
}

} // namespace

RecordIndex::RecordIndex(const Transfer& t) : modules_(t.modules.size()) {
    for (size_t m = 0; m < t.modules.size(); ++m) {
        const auto& records = t.modules[m].records;
        ModuleIndex& index = modules_[m];
        int64_t largest = -1;
        for (const Record& r : records)
            largest = std::max<int64_t>(largest, r.id);
        if (largest < int64_t(kTableSlack + 2 * records.size())) {
            index.table.assign(size_t(largest + 1), -1);
            // Negative IDs are never looked up (Resolve refuses them).
            for (size_t i = 0; i < records.size(); ++i)
                if (records[i].id >= 0 && index.table[size_t(records[i].id)] < 0)
                    index.table[size_t(records[i].id)] = int32_t(i);
            continue;
        }
        index.hashed = true;
        index.map.reserve(records.size());
        for (size_t i = 0; i < records.size(); ++i)
            index.map.emplace(records[i].id, int32_t(i));
    }
}

void RecordIndex::Resolve(Reference& ref) const {
    ref.record = -1;
    if (ref.module < 0 || size_t(ref.module) >= modules_.size() || ref.recordId < 0)
        return;
    const ModuleIndex& index = modules_[size_t(ref.module)];
    if (!index.hashed) {
        if (size_t(ref.recordId) < index.table.size())
            ref.record = index.table[size_t(ref.recordId)];
        return;
    }
    const auto it = index.map.find(ref.recordId);
    if (it != index.map.end())
        ref.record = it->second;
}

const Reference& TraversedStart(const BoundingLine& b) {
    return b.left ? b.line->start : b.line->end;
}

const Reference& TraversedEnd(const BoundingLine& b) {
    return b.left ? b.line->end : b.line->start;
}

bool IsObjectModuleName(const std::string& name) {
    if (name.size() < 2)
        return false;
    const char a = char(std::toupper(static_cast<unsigned char>(name[0])));
    const char b = char(std::toupper(static_cast<unsigned char>(name[1])));
    switch (a) {
    case 'F':
        return b == 'F';
    case 'N':
        return std::strchr("ELAO", b) != nullptr;
    case 'L':
        return std::strchr("SQEL", b) != nullptr;
    case 'P':
        return std::strchr("GRCUWVX", b) != nullptr;
    default:
        return false;
    }
}

bool IsUsableModuleName(const std::string& name) {
    if (name.empty() || name.size() > 11)
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

namespace {

// "The first slot at or after i that is still free" over slots 0..n (n is
// never taken), with path halving: taking slots one by one costs nearly
// constant time each.
class FreeSlots {
public:
    explicit FreeSlots(size_t n) : next_(n + 1) {
        for (size_t i = 0; i <= n; ++i)
            next_[i] = uint32_t(i);
    }
    uint32_t First(uint32_t i) {
        while (next_[i] != i) {
            next_[i] = next_[next_[i]];
            i = next_[i];
        }
        return i;
    }
    void Take(uint32_t i) { next_[i] = i + 1; }

private:
    std::vector<uint32_t> next_;
};

struct NodeKey {
    int32_t module, record;
    bool operator<(const NodeKey& o) const {
        return module != o.module ? module < o.module : record < o.record;
    }
};

NodeKey KeyOf(const Reference& r) {
    return {r.module, r.record};
}

} // namespace

void OrderPolygonRings(Record& polygon) {
    // Ringing takes the first line not yet placed, then repeatedly the
    // first one after the last taken, in the lines' cyclic order, whose
    // traversed start is the ring's open end; a ring closes when a line
    // ends where it began. The lines not yet placed keep their given order,
    // so "first after" is a cyclic search from a cursor: the lines are
    // indexed by their traversed start node, and free slots are kept both
    // in that index and in the given order.
    const std::vector<BoundingLine>& lines = polygon.lines;
    const uint32_t n = uint32_t(lines.size());
    struct Entry {
        NodeKey node;
        uint32_t line;
    };
    std::vector<Entry> byStart(n);
    for (uint32_t i = 0; i < n; ++i)
        byStart[i] = {KeyOf(TraversedStart(lines[i])), i};
    std::sort(byStart.begin(), byStart.end(), [](const Entry& a, const Entry& b) {
        return a.node < b.node || (!(b.node < a.node) && a.line < b.line);
    });
    std::vector<uint32_t> slotOf(n);
    for (uint32_t k = 0; k < n; ++k)
        slotOf[byStart[k].line] = k;
    FreeSlots freeLines(n), freeStarts(n);
    auto take = [&](uint32_t line) {
        freeLines.Take(line);
        freeStarts.Take(slotOf[line]);
    };
    // The first free line at or after `cursor`, cyclically; n when none.
    auto firstFree = [&](uint32_t cursor) {
        const uint32_t i = freeLines.First(cursor);
        return i < n ? i : freeLines.First(0);
    };
    // The first free line at or after `cursor`, cyclically, whose start is
    // `node`; n when none.
    auto firstFrom = [&](const NodeKey& node, uint32_t cursor) -> uint32_t {
        const auto less = [](const Entry& e, const NodeKey& k) { return e.node < k; };
        const auto from = std::lower_bound(byStart.begin(), byStart.end(), node, less);
        const auto to =
            std::partition_point(from, byStart.end(), [&](const Entry& e) { return !(node < e.node); });
        const uint32_t b = uint32_t(from - byStart.begin()), e = uint32_t(to - byStart.begin());
        const auto at = std::partition_point(from, to, [&](const Entry& x) { return x.line < cursor; });
        uint32_t k = freeStarts.First(uint32_t(at - byStart.begin()));
        if (k >= e)
            k = freeStarts.First(b);
        return k < e ? byStart[k].line : n;
    };

    std::vector<BoundingLine> placed;
    placed.reserve(n);
    std::vector<int32_t> starts;
    size_t s = 0;
    uint32_t cursor = 0;
    bool stuck = false;
    while (placed.size() < n) {
        const size_t j = placed.size();
        uint32_t i;
        if (j == s) {
            i = firstFree(cursor);
            starts.push_back(int32_t(s));
            if (SameNode(TraversedEnd(lines[i]), TraversedStart(lines[i])))
                s = j + 1;
        } else {
            i = firstFrom(KeyOf(TraversedEnd(placed.back())), cursor);
            if (i == n) {
                stuck = true;
                break;
            }
            if (SameNode(TraversedStart(placed[s]), TraversedEnd(lines[i])))
                s = j + 1;
        }
        placed.push_back(lines[i]);
        take(i);
        cursor = i + 1 < n ? i + 1 : 0;
    }
    if (stuck) {
        // The lines that join nothing follow in their cyclic order, from
        // where a search that gave up after one miss per line of the
        // polygon would have left off.
        std::vector<uint32_t> rest;
        rest.reserve(n - placed.size());
        for (uint32_t i = freeLines.First(cursor); i < n; i = freeLines.First(i + 1))
            rest.push_back(i);
        for (uint32_t i = freeLines.First(0); i < cursor && i < n; i = freeLines.First(i + 1))
            rest.push_back(i);
        const size_t shift = size_t(n) % rest.size();
        for (size_t k = 0; k < rest.size(); ++k)
            placed.push_back(lines[rest[(k + shift) % rest.size()]]);
    }
    // A ring left open (its start was the last one noted) is not a ring.
    if (s < placed.size())
        starts.pop_back();
    polygon.lines = std::move(placed);
    polygon.ringStarts = std::move(starts);
}

namespace {

// Follows the record leaders through a module's bytes as they stream past:
// each leader's five digits give the length to the next one.
class RecordCounter {
public:
    void Take(const unsigned char* bytes, size_t n, uint64_t base) {
        size_t i = 0;
        while (counting_) {
            if (have_ == 0) {
                if (next_ >= base + n)
                    return;
                i = size_t(next_ - base);
            }
            while (have_ < 5 && i < n)
                digits_[have_++] = bytes[i++];
            if (have_ < 5)
                return; // the digits go on in the next block
            have_ = 0;
            uint64_t length = 0;
            for (unsigned char d : digits_) {
                if (d < '0' || d > '9') {
                    length = 0;
                    break;
                }
                length = length * 10 + (d - '0');
            }
            if (length < 24) {
                counting_ = false;
                return;
            }
            ++leaders_;
            next_ += length;
        }
    }
    // The data records whose bytes are all there (the first record
    // describes the fields).
    size_t DataRecords(uint64_t size) const {
        const size_t whole = leaders_ - (leaders_ > 0 && next_ > size ? 1 : 0);
        return whole > 0 ? whole - 1 : 0;
    }

private:
    bool counting_ = true;
    unsigned char digits_[5] = {};
    int have_ = 0;
    uint64_t next_ = 0;
    size_t leaders_ = 0;
};

constexpr uint64_t kDigestFactor = 0x9E3779B97F4A7C15ull;

uint64_t DigestWord(uint64_t h, uint64_t w) {
    h = (h ^ w) * kDigestFactor;
    return h ^ (h >> 29);
}

} // namespace

bool ScanModuleFile(const std::string& path, ModuleScan& out) {
    out = ModuleScan{};
    std::FILE* file = plat::OpenInputStream(path);
    if (file == nullptr)
        return false;
    // Read straight through in large blocks (a seek per record costs a
    // system call each).
    constexpr size_t kBlock = size_t(1) << 16;
    std::unique_ptr<unsigned char[]> block(new unsigned char[kBlock]);
    RecordCounter counter;
    // Four lanes, so that the multiplications do not wait on each other;
    // every block but the last is a whole number of their 32 bytes.
    uint64_t size = 0, lanes[4] = {kDigestFactor, kDigestFactor + 1, kDigestFactor + 2, kDigestFactor + 3};
    for (;;) {
        const size_t n = std::fread(block.get(), 1, kBlock, file);
        if (n == 0)
            break;
        counter.Take(block.get(), n, size);
        size_t i = 0;
        for (; i + 32 <= n; i += 32)
            for (int k = 0; k < 4; ++k) {
                uint64_t w;
                std::memcpy(&w, block.get() + i + 8 * k, 8);
                lanes[k] = DigestWord(lanes[k], w);
            }
        for (; i < n; ++i)
            lanes[0] = DigestWord(lanes[0], block[i]);
        size += n;
        if (n < kBlock)
            break;
    }
    uint64_t h = lanes[0];
    for (int k = 1; k < 4; ++k)
        h = DigestWord(h, lanes[k]);
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    out.size = int64_t(size);
    out.digest = DigestWord(h, size);
    out.records = counter.DataRecords(size);
    return read;
}

bool OpenTransfer(const char* path, Transfer& t) {
    FreeTransfer(t);
    if (path == nullptr || (t.prefix = PrefixOf(path)).empty())
        return false;
    t.sfax = t.sfay = 1.0;
    t.xorg = t.yorg = 0.0;
    if (!ReadSubfield(t.prefix, "IDEN", 1, "IDEN", "TITL", t.title))
        return false;
    ReadReferenceSystem(t);
    if (!ReadCatalogue(t)) {
        FreeTransfer(t);
        return false;
    }
    FindModuleFiles(t);
    return true;
}

bool IsRasterTransfer(const char* path) {
    const std::string prefix = path == nullptr ? std::string() : PrefixOf(path);
    if (prefix.empty())
        return false;
    std::string v;
    return ReadSubfield(prefix, "IDEN", 1, "IDEN", "TITL", v) &&
           ReadSubfield(prefix, "LDEF", 1, "LDEF", "NROW", v);
}

bool ReadTransfer(Transfer& t) {
    try {
        const size_t n = t.modules.size();
        for (size_t m = 0; m < n; ++m) {
            if (!ReadModule(t, t.modules[m])) {
                FreeTransfer(t);
                return false;
            }
            Report(t, double(m + 1) * 20 / double(n));
        }
        for (Module& m : t.modules)
            for (std::string& label : m.labels)
                label = TrimRight(label);
        ResolveReferences(t);
        for (size_t m = 0; m < n; ++m) {
            for (Record& rec : t.modules[m].records)
                if (rec.kind == RecordKind::Polygon)
                    OrderPolygonRings(rec);
            Report(t, 80 + double(m + 1) * 10 / double(n));
        }
        for (size_t m = 0; m < n; ++m) {
            for (const Record& rec : t.modules[m].records)
                if (rec.kind == RecordKind::Polygon && rec.representation == 'C' && rec.lines.empty()) {
                    FreeTransfer(t);
                    return false;
                }
            Report(t, 90 + double(m + 1) * 10 / double(n));
        }
        Report(t, 100);
        return true;
    } catch (const std::bad_alloc&) {
        FreeTransfer(t);
        return false;
    }
}

namespace {

int QuietReports(const _HVERRINFO*) {
    return 0;
}

// The caller's error function answers nothing while it lives.
class QuietErrors {
public:
    QuietErrors() : caller_(HVGetCallerInstancePtr()) {
        pushed_ = caller_ != nullptr && caller_->PushErrorFunc(QuietReports);
    }
    ~QuietErrors() {
        if (pushed_)
            caller_->PopErrorFunc();
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    HVCallerInstance* caller_;
    bool pushed_ = false;
};

struct ProjectionDeleter {
    void operator()(Geoxform::ProjHandle* h) const { Geoxform::ProjDeleteProjection(h); }
};

} // namespace

bool ConvertToLonLat(Transfer& t) {
    if (!t.projectionFlagged || t.projection.Type == Geoxform::PROJ_UNPROJECTED)
        return true;
    QuietErrors quiet;
    Geoxform::PROJDATA data = t.projection;
    std::unique_ptr<Geoxform::ProjHandle, ProjectionDeleter> proj(Geoxform::ProjCreateProjection(&data));
    if (!proj)
        return false;
    std::vector<Geoxform::PROJPOINT> buffer;
    for (Module& m : t.modules) {
        if (m.kind != ModuleKind::Object)
            continue;
        for (Record& rec : m.records) {
            if (rec.kind == RecordKind::Point) {
                Geoxform::PROJPOINT p{rec.x, rec.y};
                if (!Geoxform::ProjInverse(proj.get(), &p, 1))
                    return false;
                rec.x = p.x;
                rec.y = p.y;
            } else if (rec.kind == RecordKind::Line && !rec.points.empty()) {
                buffer.resize(rec.points.size());
                for (size_t i = 0; i < rec.points.size(); ++i)
                    buffer[i] = {rec.points[i].x, rec.points[i].y};
                if (!Geoxform::ProjInverse(proj.get(), buffer.data(), int(buffer.size())))
                    return false;
                for (size_t i = 0; i < rec.points.size(); ++i)
                    rec.points[i] = {buffer[i].x, buffer[i].y};
            }
        }
    }
    t.projection.Type = Geoxform::PROJ_UNPROJECTED;
    return true;
}

void FreeTransfer(Transfer& t) {
    t.title.clear();
    t.modules.clear();
    t.modules.shrink_to_fit();
}

} // namespace tvp
