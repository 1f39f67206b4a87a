// Which font file draws a DC's text: for tools that show how face names
// were resolved.
#pragma once

#include <string>

#include <platform/gdi/GdiTypes.h>
#include <platform_gdi/platform_gdi_export.h>

namespace plat {

// The file of the face the DC's selected font resolves to; empty for the
// built-in test font and for a handle that is no DC.
PLATFORM_GDI_API std::string GetFontFile(HDC hdc);

} // namespace plat
