// The library's resources: each unit's dialog templates, menus, bitmaps,
// icons and strings, registered together by the library's start-up.
#pragma once

#include <platform/base/Module.h>

namespace hvc {

// Registers every resource of the library for `module`, once; they stay
// registered until the library is unloaded. Globals() calls it when it first
// builds the library's state.
void RegisterLibraryResources(plat::ModuleHandle module);

// What each unit registers.
void RegisterAttribTemplates(plat::ModuleHandle module);
void RegisterDateTimeFormatDlgResources(plat::ModuleHandle module);
void RegisterEditorPictures(plat::ModuleHandle module);
void RegisterInputDlgResources(plat::ModuleHandle module);
void RegisterMTEditDlgResources(plat::ModuleHandle module);
void RegisterMTEditOpsResources(plat::ModuleHandle module);
void RegisterPaletteResources(plat::ModuleHandle module);
void RegisterPatternEditorResources(plat::ModuleHandle module);
void RegisterReportResources(plat::ModuleHandle module);
void RegisterTableEditorResources(plat::ModuleHandle module);
void RegisterTemplateEditDlgResources(plat::ModuleHandle module);
void RegisterTemplateLibraryDlgResources(plat::ModuleHandle module);
void RegisterVectorEditCtrlResources(plat::ModuleHandle module);
void RegisterWidgetryStrings(plat::ModuleHandle module);

} // namespace hvc
