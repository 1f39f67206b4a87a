// What `hvhost gdi fonts` prints: for each face name, the face and file the
// text engine resolves it to, its text metrics and the extent of a text.
#pragma once

#include <string>
#include <vector>

namespace hvhost::gdi {

struct FontQuery {
    std::vector<std::string> faces; // empty: every name the face-mapping table names
    int height = -16;               // the LOGFONT height
    std::string text = "Hello, world";
};

// The report; false with a message in report when no DC can be made.
bool ReportFonts(const FontQuery& query, std::string& report);

} // namespace hvhost::gdi
