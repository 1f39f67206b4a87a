// The profile's plug-in sections as hvhost plugins and the gallery read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hvhost::plug {

// A section of plug-ins: its handshake entry and the host version it is
// spoken with; the extension is the value's field at extensionField, when
// the section gives one.
struct Kind {
    const char* section;
    const char* entry;
    int16_t hostVersion;
    int extensionField; // -1: none
};

// Output processors, import filters, font engines, the glyph cache.
const std::vector<Kind>& Kinds();

struct Entry {
    std::string key, library, extension;
};

// The section's entries in the profile's order.
std::vector<Entry> ReadSection(const std::string& profile, const Kind& kind);

} // namespace hvhost::plug
