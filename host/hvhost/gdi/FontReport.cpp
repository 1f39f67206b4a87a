/*
 * Builds a text report of how requested font faces resolve on a memory device context. ReportFonts
 * makes the context, chooses the faces from the query or else from the face map, and appends one
 * block per face. FaceLines selects a font into the shared context, reads back the face, file,
 * metrics and text extent, and restores the old font before the next face.
 */
#include "FontReport.h"

#include <platform/base/Numbers.h>
#include <platform/gdi/FontFile.h>
#include <platform/gdi/Gdi.h>

#include "text/FaceMap.h"

namespace hvhost::gdi {

using namespace plat;

namespace {

// Rows with an empty requested name are passed over, as there is no face to ask for.
std::vector<std::string> MappedFaces() {
    std::vector<std::string> faces;
    for (const plat::gdi::FaceMapping& row : plat::gdi::kFaceMap)
        if (!row.requested.empty())
            faces.emplace_back(row.requested);
    return faces;
}

std::string FaceLines(HDC dc, const std::string& face, const FontQuery& query) {
    HFONT font = CreateFont(query.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face.c_str());
    HGDIOBJ old = SelectObject(dc, font);
    char used[LF_FACESIZE] = {};
    GetTextFace(dc, LF_FACESIZE, used);
    std::string file = GetFontFile(dc);
    TEXTMETRIC m{};
    GetTextMetrics(dc, &m);
    SIZE extent{0, 0};
    GetTextExtentPoint32(dc, query.text.data(), int(query.text.size()), &extent);
    // The old font goes back first, because a font should not be deleted while it is selected into
    // a context.
    SelectObject(dc, old);
    DeleteObject(font);

    std::string s = FormatC("%s -> %s (%s)\n", face.c_str(), used, file.empty() ? "built in" : file.c_str());
    s += FormatC("  height %d  ascent %d  descent %d  internal leading %d  external leading %d\n",
                 int(m.tmHeight), int(m.tmAscent), int(m.tmDescent), int(m.tmInternalLeading),
                 int(m.tmExternalLeading));
    s += FormatC("  average width %d  maximum width %d  weight %d  italic %d  pitch and family 0x%02X  "
                 "charset %d\n",
                 int(m.tmAveCharWidth), int(m.tmMaxCharWidth), int(m.tmWeight), int(m.tmItalic),
                 unsigned(m.tmPitchAndFamily), int(m.tmCharSet));
    s += FormatC("  \"%s\"  %d x %d\n", query.text.c_str(), int(extent.cx), int(extent.cy));
    return s;
}

} // namespace

// On false the report holds the reason instead of the listing.
bool ReportFonts(const FontQuery& query, std::string& report) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        report = "cannot make a device context";
        return false;
    }
    const std::vector<std::string> faces = query.faces.empty() ? MappedFaces() : query.faces;
    report = FormatC("height %d, %d dpi\n", query.height, GetDeviceCaps(dc, LOGPIXELSY));
    for (const std::string& face : faces)
        report += FaceLines(dc, face, query);
    DeleteDC(dc);
    return true;
}

} // namespace hvhost::gdi
