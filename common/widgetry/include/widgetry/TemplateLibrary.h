// The math-text template library file ("template.lbt"): a 4-byte count
// followed by that many math-text array records.
#pragma once

#include <string>

#include <platform/gdi/GdiTypes.h>
#include <platform/mfc/AfxColl.h>

#include <widgetry/MathText.h>
#include <widgetry/widgetry_export.h>

namespace hvc {

using CTemplateArray = plat::CArray<CMTXArray, CMTXArray&>;

enum class LibraryRead {
    ok,
    cannotOpen, // nothing read
    damaged,    // the templates before the damage were read
};

// Appends the templates of the library file at path to out.
WIDGETRY_API LibraryRead ReadTemplateLibrary(const char* path, CTemplateArray& out);
// Writes the library through a temporary renamed over path; false (and the
// earlier file as it was) when that fails, with the reason in error.
WIDGETRY_API bool WriteTemplateLibrary(const char* path, const CTemplateArray& templates, std::string& error);
// Draws a template as the library dialog draws its tiles: centred in rect,
// on the window colour with a raised edge, or on the highlight colour with a
// sunken edge and in the highlight text colour when selected. kind is
// drawcore's kind of drawing context for dc.
WIDGETRY_API void DrawTemplateTile(plat::HDC dc, const RECT& rect, const CMTXArray& t, bool selected,
                                   int kind = 1);
// Where the library is: the path InitWidgetry set, else "template.lbt" in
// the folder of the instance module.
WIDGETRY_API plat::CString TemplateLibraryPath();

} // namespace hvc
