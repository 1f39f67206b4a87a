// Custom datums: named DATUM2WGS84 records kept as entries of the section
// "Custom Datums" of a profile file that the caller names.
#include "DatumInternal.h"

#include <geoxform/Ellipsoid.h>
#include <platform/base/Numbers.h>
#include <platform/base/Profile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace Geoxform {

namespace {

constexpr const char* kSection = "Custom Datums";
// Load gives up at 32765 characters and Write refuses blocks above 32765. Both limits derive from
// this size and must move together.
constexpr uint32_t kSectionBuffer = 32767;
constexpr size_t kMaxEscapedName = 258;
// Covers key, "=" and value together, so a key of the full 258 characters leaves 260 for the
// record.
constexpr size_t kMaxEntry = 519;
// Numbers below this are built-in datums. A custom datum's number is this plus its position in the
// section, so it changes when an entry before it is removed.
constexpr DatumType kFirstCustom = 244;

// A comma splits record fields, "=" ends the key and "%" opens an escape, so none of them may
// appear raw. The range test adds control characters and everything from 0x7B up, which includes
// all bytes above ASCII.
bool MustEscape(unsigned char c) {
    const unsigned char lower = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return c == ',' || c == '=' || c == '%' || c == '\\' || lower < 0x20 || lower > 0x7A;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// "A,B" becomes "A%044B". Since "%" itself is written as "%037", a name that already contains
// "%044" comes back unchanged from DatUnescapeName.
std::string DatEscapeName(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (MustEscape(c)) {
            char buf[8];
            plat::FormatCTo(buf, sizeof buf, "%%%03u", static_cast<unsigned>(c));
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// "%" followed by three decimal digits is one byte; any other "%" is copied.
std::string DatUnescapeName(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        // The tests run left to right and the terminating null is no digit, so a "%" near the end
        // never reads past the string.
        if (p[0] == '%' && IsDigit(p[1]) && IsDigit(p[2]) && IsDigit(p[3])) {
            const int v = (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
            out += static_cast<char>(v % 256);
            p += 3;
        } else {
            out += *p;
        }
    }
    return out;
}

namespace {

const char* MethodWord(int method) {
    switch (method) {
    case DATUM_NONE:
        return "none";
    case DATUM_NADCON:
        return "nadcon";
    case DATUM_BURSA_WOLF:
        return "bursa";
    case DATUM_MOLODENSKY:
        return "molodensky";
    case DATUM_MRE:
        return "mre";
    default:
        return nullptr;
    }
}

void AppendNumber(std::string& out, const char* format, double v) {
    char buf[400];
    plat::FormatCTo(buf, sizeof buf, format, v);
    out += buf;
    out += ',';
}

} // namespace

// Every field, the last included, ends in a comma. On false, out may already hold part of a
// record, so callers must discard it.
bool DatFormatCustomRecord(const DATUM2WGS84* p, std::string& out) {
    const char* word = MethodWord(p->Method);
    if (!word)
        return false;
    out = word;
    out += ',';
    if (p->Method == DATUM_NONE)
        return true;
    out += p->bReversed ? "1," : "0,";
    // Ellipsoid 0 keeps this word and the record's own radius and flattening. DatParseCustomRecord
    // maps the same word back to type 0.
    char name[128] = "user-defined";
    double a = p->MajorRadius, f = p->Flattening;
    if (p->Ellipsoid != 0 && !EllipsoidInfo(p->Ellipsoid, name, &a, &f))
        return false;
    out += DatEscapeName(name);
    out += ',';
    if (p->Method != DATUM_BURSA_WOLF && p->Method != DATUM_MOLODENSKY)
        return true;
    // Ten decimals round a flattening of 1/298.257223563 to 0.0033528107. That only matters for
    // user-defined ellipsoids, because the parser replaces both values when the record names an
    // ellipsoid.
    AppendNumber(out, "%.10f", a);
    AppendNumber(out, "%.10f", f);
    AppendNumber(out, "%.6f", p->PrimeMeridian);
    for (double v : {p->dX, p->dY, p->dZ})
        AppendNumber(out, "%.10f", v);
    if (p->Method == DATUM_BURSA_WOLF)
        for (double v : {p->rX, p->rY, p->rZ, p->Scale})
            AppendNumber(out, "%.10f", v);
    return true;
}

namespace {

void SkipBlanks(const char*& s) {
    while (*s == ' ' || *s == '\t')
        ++s;
}

// Stops on the comma or the end without consuming it, so NextField must follow to reach the next
// field. Blanks before the comma stay in the result.
std::string Field(const char*& s) {
    const char* start = s;
    while (*s && *s != ',')
        ++s;
    return std::string(start, s);
}

void NextField(const char*& s) {
    if (*s == ',')
        ++s;
    SkipBlanks(s);
}

// A missing or unreadable number becomes 0 rather than an error, so a bursa record cut after dZ
// parses with zero rotations and scale.
double ReadNumber(const char*& s) {
    const std::string f = Field(s);
    NextField(s);
    std::string_view text = f;
    double v = 0;
    return plat::ScanDouble(text, v) ? v : 0.0;
}

} // namespace

// Accepts only none, bursa and molodensky, in any letter case. A failed parse leaves *p as it was,
// and "none" changes nothing but Method.
bool DatParseCustomRecord(const char* text, DATUM2WGS84* p) {
    const char* s = text;
    SkipBlanks(s);
    const std::string word = Field(s);
    int method;
    if (strcasecmp(word.c_str(), "none") == 0)
        method = DATUM_NONE;
    else if (strcasecmp(word.c_str(), "bursa") == 0)
        method = DATUM_BURSA_WOLF;
    else if (strcasecmp(word.c_str(), "molodensky") == 0)
        method = DATUM_MOLODENSKY;
    else
        return false;
    if (method == DATUM_NONE) {
        p->Method = DATUM_NONE;
        return true;
    }
    NextField(s);
    if (*s != '0' && *s != '1')
        return false;
    const uint8_t reversed = *s == '1' ? 1 : 0;
    while (*s && *s != ',' && *s != ' ' && *s != '\t')
        ++s;
    NextField(s);
    const std::string ellipsoid = DatUnescapeName(Field(s).c_str());
    NextField(s);
    EllipsoidType type = 0;
    if (strcasecmp(ellipsoid.c_str(), "user-defined") != 0 && !EllipsoidFromName(&type, ellipsoid.c_str()))
        return false;
    // Starts from the caller's values: a molodensky record has no rotations or scale, so those
    // members keep what *p held.
    DATUM2WGS84 r = *p;
    r.Method = static_cast<DatumMethod>(method);
    r.bReversed = reversed;
    r.Ellipsoid = type;
    // The record is packed: its fields are set by value, never through pointers.
    r.MajorRadius = ReadNumber(s);
    r.Flattening = ReadNumber(s);
    r.PrimeMeridian = ReadNumber(s);
    r.dX = ReadNumber(s);
    r.dY = ReadNumber(s);
    r.dZ = ReadNumber(s);
    if (method == DATUM_BURSA_WOLF) {
        r.rX = ReadNumber(s);
        r.rY = ReadNumber(s);
        r.rZ = ReadNumber(s);
        r.Scale = ReadNumber(s);
    }
    if (r.Ellipsoid != 0) {
        r.MajorRadius = EllipsoidRadius(r.Ellipsoid);
        r.Flattening = EllipsoidFlattening(r.Ellipsoid);
    }
    *p = r;
    return true;
}

namespace {

// The working copy of the section for one call.
class CustomDatumSection {
public:
    // Keeps the pointer, not a copy, so the profile name must outlive the object. The order is
    // Load, then lookups or edits, then Write; edits stay in memory until Write.
    explicit CustomDatumSection(const char* profile) : profile_(profile) {}

    // False when the section is too large to be kept whole.
    bool Load() {
        std::vector<char> buffer(kSectionBuffer + 1, '\0');
        const uint32_t n = plat::GetPrivateProfileSection(kSection, buffer.data(), kSectionBuffer, profile_);
        // Set even when the section proves too large. Callers must stop on false, because a Write
        // after that would store an empty section.
        loaded_ = true;
        entries_.clear();
        if (n < 3)
            return true;
        if (n >= kSectionBuffer - 2)
            return false;
        for (const char* p = buffer.data(); *p; p += std::strlen(p) + 1)
            entries_.emplace_back(p);
        return true;
    }

    int Count() const { return static_cast<int>(entries_.size()); }
    const std::string& Entry(int i) const { return entries_[static_cast<size_t>(i)]; }

    // The "=" in the prefix keeps "Foo" from matching "Foobar=...". Case is ignored and the first
    // match wins. Stored keys are compared in their escaped form, without decoding.
    int Find(const char* name) const {
        const std::string prefix = DatEscapeName(name) + "=";
        for (size_t i = 0; i < entries_.size(); ++i)
            if (strncasecmp(entries_[i].c_str(), prefix.c_str(), prefix.size()) == 0)
                return static_cast<int>(i);
        return -1;
    }

    void Remove(int i) { entries_.erase(entries_.begin() + i); }

    // The key arrives escaped, so it is decoded for Find, which escapes it again. A replaced entry
    // moves to the end: saving the first of three again changes its number from 244 to 246 and
    // lowers the other two by one.
    void Put(const std::string& key, const std::string& value) {
        const int i = Find(DatUnescapeName(key.c_str()).c_str());
        if (i >= 0)
            Remove(i);
        entries_.push_back(key + "=" + value);
    }

    // The section as one block; false when it would not fit the buffer the
    // next Load reads it into.
    bool Write() const {
        if (!loaded_)
            return true;
        std::string block;
        for (const std::string& e : entries_) {
            block += e;
            block += '\0';
        }
        // Closes the list: entries "a=1" and "b=2" make 4 + 4 + 1 = 9 characters. An empty section
        // is this null plus the one that c_str() supplies.
        block += '\0';
        if (block.size() > kSectionBuffer - 2)
            return false;
        return plat::WritePrivateProfileSection(kSection, block.c_str(), profile_);
    }

private:
    const char* profile_;
    bool loaded_ = false;
    std::vector<std::string> entries_;
};

bool IsBuiltInName(const char* name) {
    DatumType type;
    return DatGetDatumFromName(&type, name);
}

// The record text of a custom entry; false when there is none.
bool CustomRecordText(const char* profile, const char* name, std::string& text) {
    if (!profile || !name)
        return false;
    CustomDatumSection section(profile);
    if (!section.Load())
        return false;
    const int i = section.Find(name);
    if (i < 0)
        return false;
    const std::string& entry = section.Entry(i);
    const size_t eq = entry.find('=');
    if (eq == std::string::npos)
        return false;
    text = entry.substr(eq + 1);
    return true;
}

bool ReadCustom(const char* profile, const char* name, DATUM2WGS84* params) {
    std::string text;
    return CustomRecordText(profile, name, text) && DatParseCustomRecord(text.c_str(), params);
}

} // namespace

// Three custom entries give 247. A null profile, or a section that cannot be loaded, counts the
// built-in datums alone.
int NDatNumDatums(const char* profile) {
    if (!profile)
        return kFirstCustom;
    CustomDatumSection section(profile);
    if (!section.Load())
        return kFirstCustom;
    return kFirstCustom + section.Count();
}

// For custom entries, name must have room for 259 characters, the null included. Built-in indexes
// need no profile.
bool NDatEnumDatumName(const char* profile, char* name, int index) {
    if (index < 0 || !name)
        return false;
    if (index < kFirstCustom) {
        DatGetDatumName(index, name);
        return true;
    }
    if (!profile)
        return false;
    CustomDatumSection section(profile);
    if (!section.Load() || index - kFirstCustom >= section.Count())
        return false;
    const std::string& entry = section.Entry(index - kFirstCustom);
    const std::string key = DatUnescapeName(entry.substr(0, entry.find('=')).c_str());
    plat::FormatCTo(name, kMaxEscapedName + 1, "%s", key.c_str());
    return true;
}

bool NDatSave(const char* profile, const char* name, const DATUM2WGS84* params) {
    // Built-in names are refused because the lookups try the built-in datums first and would never
    // reach such an entry.
    if (!profile || !name || !params || IsBuiltInName(name))
        return false;
    std::string value;
    if (!DatFormatCustomRecord(params, value))
        return false;
    const std::string key = DatEscapeName(name);
    if (key.empty() || key.size() > kMaxEscapedName || key.size() + 1 + value.size() > kMaxEntry)
        return false;
    CustomDatumSection section(profile);
    if (!section.Load())
        return false;
    section.Put(key, value);
    return section.Write();
}

bool NDatDelete(const char* profile, const char* name) {
    if (!profile || !name || IsBuiltInName(name))
        return false;
    CustomDatumSection section(profile);
    if (!section.Load())
        return false;
    const int i = section.Find(name);
    if (i < 0)
        return false;
    section.Remove(i);
    return section.Write();
}

bool NDatGetDatumParams(const char* profile, const char* name, DATUM2WGS84* params) {
    if (!name || !params)
        return false;
    DatumType type;
    if (DatGetDatumFromName(&type, name))
        return DatGetDatumParams(type, params);
    return ReadCustom(profile, name, params);
}

// Looks only for the key and does not parse the record, so a name can exist here and still fail in
// NDatGetDatumParams. The number is optional and is written only on success.
bool NDatExists(const char* profile, const char* name, int* number) {
    if (!name)
        return false;
    DatumType type;
    int found = -1;
    if (DatGetDatumFromName(&type, name)) {
        found = type;
    } else if (profile) {
        CustomDatumSection section(profile);
        if (section.Load()) {
            const int i = section.Find(name);
            if (i >= 0)
                found = kFirstCustom + i;
        }
    }
    if (found < 0)
        return false;
    if (number)
        *number = found;
    return true;
}

bool NDatIsBuiltIn(const char*, const char* name, DatumType* type) {
    return DatGetDatumFromName(type, name);
}

bool NDatReversible(const char* profile, const char* name) {
    if (!name)
        return false;
    DatumType type;
    if (DatGetDatumFromName(&type, name))
        return DatReversible(type);
    DATUM2WGS84 p{};
    if (!ReadCustom(profile, name, &p))
        return false;
    return p.Method == DATUM_NONE || p.Method == DATUM_BURSA_WOLF || p.Method == DATUM_MOLODENSKY;
}

bool NDatGetDatumMethod(const char* profile, const char* name, DatumMethod* method) {
    if (!name || !method)
        return false;
    DatumType type;
    // The call comes first, so for type 0 the result is false although the method lookup has
    // already run.
    if (DatGetDatumFromName(&type, name))
        return DatGetDatumMethod(type, method) && type != 0;
    DATUM2WGS84 p{};
    if (!ReadCustom(profile, name, &p))
        return false;
    *method = p.Method;
    return true;
}

} // namespace Geoxform
