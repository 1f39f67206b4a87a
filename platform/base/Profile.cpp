// The profile (INI) engine. Every call reads the file afresh and every write
// rewrites it through a temporary file in the same folder, so a failed write
// leaves the old file as it was and nothing is cached between calls.
#include <platform/base/Config.h>
#include <platform/base/Files.h>
#include <platform/base/Profile.h>
#include <platform/base/Text.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

constexpr const char* kBlanks = " \t\r\n\f\v";

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(kBlanks);
    return s.substr(b, e - b + 1);
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool SameName(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// One line of the file, classified.
struct Line {
    enum Kind { Other, Section, Entry } kind = Other;
    std::string name;  // section name or key, trimmed
    std::string value; // entry value, trimmed, quotes kept
};

Line Classify(const std::string& raw) {
    Line line;
    std::string t = Trim(raw);
    if (t.empty() || t[0] == ';')
        return line;
    if (t[0] == '[') {
        size_t close = t.find(']');
        line.kind = Line::Section;
        line.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return line;
    }
    line.kind = Line::Entry;
    size_t eq = t.find('=');
    line.name = Trim(t.substr(0, eq));
    if (eq != std::string::npos)
        line.value = Trim(t.substr(eq + 1));
    return line;
}

std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

struct File {
    std::vector<std::string> raw;
    std::vector<Line> lines;
    std::string eol = "\n";

    static File Load(const char* path) {
        File f;
        if (path == nullptr)
            return f;
        std::ifstream in(path, std::ios::binary);
        std::string line;
        bool first = true;
        while (std::getline(in, line)) {
            bool cr = !line.empty() && line.back() == '\r';
            if (cr)
                line.pop_back();
            if (first && cr)
                f.eol = "\r\n";
            first = false;
            f.raw.push_back(line);
            f.lines.push_back(Classify(line));
        }
        return f;
    }

    // Index of the first section of that name, or -1.
    long FindSection(const char* section) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == Line::Section && SameName(lines[i].name, section))
                return long(i);
        return -1;
    }

    // One past the last line of the section whose header is at `header`.
    size_t SectionEnd(long header) const {
        size_t i = size_t(header) + 1;
        while (i < lines.size() && lines[i].kind != Line::Section)
            ++i;
        return i;
    }

    long FindKey(long header, const char* key) const {
        size_t end = SectionEnd(header);
        for (size_t i = size_t(header) + 1; i < end; ++i)
            if (lines[i].kind == Line::Entry && SameName(lines[i].name, key))
                return long(i);
        return -1;
    }

    // Where a new entry of the section goes: after its last non-blank line.
    size_t InsertPoint(long header) const {
        size_t end = SectionEnd(header);
        while (end > size_t(header) + 1 && Trim(raw[end - 1]).empty())
            --end;
        return end;
    }

    void Insert(size_t at, const std::string& text) {
        raw.insert(raw.begin() + long(at), text);
        lines.insert(lines.begin() + long(at), Classify(text));
    }
    void Erase(size_t from, size_t to) {
        raw.erase(raw.begin() + long(from), raw.begin() + long(to));
        lines.erase(lines.begin() + long(from), lines.begin() + long(to));
    }
    void Replace(size_t at, const std::string& text) {
        raw[at] = text;
        lines[at] = Classify(text);
    }

    long AddSection(const char* section) {
        if (!raw.empty() && !Trim(raw.back()).empty())
            Insert(raw.size(), "");
        Insert(raw.size(), std::string("[") + section + "]");
        return long(raw.size() - 1);
    }

    bool Save(const char* path) const;
};

bool File::Save(const char* path) const {
    std::string data;
    for (const std::string& line : raw)
        data += line + eol;
    std::string error;
    return WriteFileReplacing(path, data, error);
}

// Writes are read-modify-write; one at a time within the process.
std::mutex& WriteLock() {
    static std::mutex lock;
    return lock;
}

uint32_t CopyValue(const std::string& value, char* out, uint32_t size) {
    if (out == nullptr || size == 0)
        return 0;
    size_t n = CopyTruncated(out, size, value.c_str());
    return value.size() > size - 1 ? size - 1 : uint32_t(n);
}

uint32_t CopyList(const std::vector<std::string>& items, char* out, uint32_t size) {
    if (out == nullptr || size == 0)
        return 0;
    std::string block;
    for (const std::string& item : items) {
        block += item;
        block += '\0';
    }
    block += '\0';
    if (block.size() <= size) {
        std::memcpy(out, block.data(), block.size());
        return uint32_t(block.size() - 1);
    }
    if (size < 2) {
        out[0] = '\0';
        return 0;
    }
    // Cut: keep what fits before the two final zero bytes, backing out of a
    // UTF-8 sequence that straddles the cut.
    size_t keep = Utf8PrefixLength(block.data(), block.size(), size - 2);
    std::memcpy(out, block.data(), keep);
    std::memset(out + keep, 0, size - keep);
    return size - 2;
}

bool HasLineBreak(const char* s) {
    return s != nullptr && std::strpbrk(s, "\r\n") != nullptr;
}

// Names and values that would break the file's line structure are refused.
bool Writable(const char* section, const char* key, const char* value) {
    if (section == nullptr || HasLineBreak(section) || std::strchr(section, ']') != nullptr)
        return false;
    if (HasLineBreak(key) || HasLineBreak(value))
        return false;
    if (key != nullptr) {
        std::string k = Trim(key);
        if (k.empty() || k.find('=') != std::string::npos || k[0] == '[' || k[0] == ';')
            return false;
    }
    return true;
}

std::string Entry(const std::string& key, const char* value) {
    return key + "=" + value;
}

} // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                 uint32_t size, const char* file) {
    File f = File::Load(file);
    if (section == nullptr) {
        std::vector<std::string> names;
        for (const Line& l : f.lines)
            if (l.kind == Line::Section)
                names.push_back(l.name);
        return CopyList(names, out, size);
    }
    long header = f.FindSection(section);
    if (key == nullptr) {
        std::vector<std::string> keys;
        if (header >= 0) {
            size_t end = f.SectionEnd(header);
            for (size_t i = size_t(header) + 1; i < end; ++i)
                if (f.lines[i].kind == Line::Entry)
                    keys.push_back(f.lines[i].name);
        }
        return CopyList(keys, out, size);
    }
    long at = header >= 0 ? f.FindKey(header, key) : -1;
    if (at < 0) {
        std::string def = defaultValue ? defaultValue : "";
        size_t last = def.find_last_not_of(' ');
        def.resize(last == std::string::npos ? 0 : last + 1);
        return CopyValue(def, out, size);
    }
    return CopyValue(Unquote(f.lines[size_t(at)].value), out, size);
}

unsigned int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
    char text[64];
    if (section == nullptr || key == nullptr ||
        GetPrivateProfileString(section, key, "", text, sizeof text, file) == 0)
        return unsigned(defaultValue);
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    unsigned base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    uint32_t value = 0; // wraps as the 32-bit original does
    for (;; ++p) {
        unsigned digit;
        if (*p >= '0' && *p <= '9')
            digit = unsigned(*p - '0');
        else if (base == 16 && Lower(*p) >= 'a' && Lower(*p) <= 'f')
            digit = unsigned(Lower(*p) - 'a' + 10);
        else
            break;
        value = value * base + digit;
    }
    return negative ? 0u - value : value;
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
    if (file == nullptr)
        return false;
    if (section == nullptr && key == nullptr && value == nullptr)
        return true; // a flush request: nothing is cached
    if (!Writable(section, key, value))
        return false;
    std::lock_guard guard(WriteLock());
    File f = File::Load(file);
    long header = f.FindSection(section);
    if (key == nullptr) {
        if (header < 0)
            return true;
        f.Erase(size_t(header), f.SectionEnd(header));
        return f.Save(file);
    }
    long at = header >= 0 ? f.FindKey(header, key) : -1;
    if (value == nullptr) {
        if (at < 0)
            return true;
        f.Erase(size_t(at), size_t(at) + 1);
        return f.Save(file);
    }
    if (at >= 0) {
        f.Replace(size_t(at), Entry(f.lines[size_t(at)].name, value));
    } else {
        if (header < 0)
            header = f.AddSection(section);
        f.Insert(f.InsertPoint(header), Entry(Trim(key), value));
    }
    return f.Save(file);
}

// The entries of one line of a section. Entries are handed out
// NUL-separated, so a NUL byte inside a line ends an entry and the rest
// of the line reads as entries of its own; a piece that reads like a
// section header or a comment is no entry (no write could take it back).
static void AddEntries(const std::string& raw, std::vector<std::string>& entries) {
    for (size_t start = 0; start <= raw.size();) {
        const size_t nul = std::min(raw.find('\0', start), raw.size());
        const std::string piece = raw.substr(start, nul - start);
        if (Classify(piece).kind == Line::Entry)
            entries.push_back(Trim(piece));
        start = nul + 1;
    }
}

uint32_t GetPrivateProfileSection(const char* section, char* out, uint32_t size, const char* file) {
    File f = File::Load(file);
    std::vector<std::string> entries;
    long header = section ? f.FindSection(section) : -1;
    if (header >= 0) {
        size_t end = f.SectionEnd(header);
        for (size_t i = size_t(header) + 1; i < end; ++i)
            if (f.lines[i].kind == Line::Entry)
                AddEntries(f.raw[i], entries);
    }
    return CopyList(entries, out, size);
}

bool WritePrivateProfileSection(const char* section, const char* entries, const char* file) {
    if (file == nullptr || !Writable(section, nullptr, nullptr))
        return false;
    std::vector<std::string> lines;
    for (const char* p = entries; p != nullptr && *p; p += std::strlen(p) + 1) {
        if (Classify(p).kind != Line::Entry)
            return false;
        // An entry is written as given but for its leading blanks: a value
        // may end in a blank that its format spells out.
        std::string line(p);
        line.erase(0, line.find_first_not_of(" \t"));
        lines.push_back(std::move(line));
    }
    std::lock_guard guard(WriteLock());
    File f = File::Load(file);
    long header = f.FindSection(section);
    if (entries == nullptr) {
        if (header < 0)
            return true;
        f.Erase(size_t(header), f.SectionEnd(header));
        return f.Save(file);
    }
    if (header < 0) {
        header = f.AddSection(section);
    } else {
        // Drop the old entries and comments, keep the blank lines that
        // separate the section from the next one.
        f.Erase(size_t(header) + 1, f.InsertPoint(header));
    }
    size_t at = size_t(header) + 1;
    for (const std::string& line : lines)
        f.Insert(at++, line);
    return f.Save(file);
}

uint32_t GetPrivateProfileSectionNames(char* out, uint32_t size, const char* file) {
    return GetPrivateProfileString(nullptr, nullptr, nullptr, out, size, file);
}

uint32_t GetProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                          uint32_t size) {
    return GetPrivateProfileString(section, key, defaultValue, out, size, WindowsProfilePath().c_str());
}

unsigned int GetProfileInt(const char* section, const char* key, int defaultValue) {
    return GetPrivateProfileInt(section, key, defaultValue, WindowsProfilePath().c_str());
}

bool WriteProfileString(const char* section, const char* key, const char* value) {
    EnsureConfigFolder();
    return WritePrivateProfileString(section, key, value, WindowsProfilePath().c_str());
}

} // namespace plat
