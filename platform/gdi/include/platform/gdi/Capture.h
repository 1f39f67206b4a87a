// Pictures of what a DC or bitmap holds, as PNG files, for tests and for
// looking at drawings.
#pragma once

#include <string>

#include <platform/gdi/Device.h>
#include <platform/gdi/GdiTypes.h>
#include <platform_gdi_capture/platform_gdi_capture_export.h>

namespace plat {

// Writes the whole surface behind the DC (or the bitmap); false with `error`
// set when there are no pixels or the file cannot be written.
PLATFORM_GDI_CAPTURE_API bool SaveDCAsPng(HDC hdc, const std::string& path, std::string& error);
PLATFORM_GDI_CAPTURE_API bool SaveBitmapAsPng(HBITMAP bitmap, const std::string& path, std::string& error);
PLATFORM_GDI_CAPTURE_API bool SavePageAsPng(const PrintedPage& page, const std::string& path,
                                            std::string& error);

// From now on every printed page goes to `folder` as DOCUMENT-N.png (the
// document name made safe for a file name); an empty folder keeps pages in
// memory again. Failures to write are reported on stderr.
PLATFORM_GDI_CAPTURE_API void WritePrintedPagesTo(const std::string& folder);

} // namespace plat
