// Drawing a file held in memory through the import filter the host's profile
// lists for its extension: the filter delivers the objects, drawcore draws
// them into the destination rectangle.
#pragma once

#include <drawcore/drawcore.h>
#include <drawcore/drawcore_export.h>

namespace drawcore {

// 1 drawn, 0 failed (reported). An empty source rectangle (hvs::GRect's
// bogus form) is measured by two extra passes and handed back; otherwise the
// drawing's extent is taken as given.
DRAWCORE_API int32_t DrawThroughImportFilter(_GDC* gdc, const char* extension, const void* data, int size,
                                             const hvs::tagGRECT* destination, hvs::tagGRECT* source);

} // namespace drawcore
