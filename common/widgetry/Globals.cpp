// The library's settings and start-up.
#include <widgetry/MTEditCtrl.h>
#include <widgetry/widgetry.h>

#include <cstring>

#include <drawcore/drawcore.h>
#include <platform/base/Library.h>
#include <platform/base/MessageBox.h>
#include <platform/base/Resource.h>
#include <platform/base/StringTable.h>
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxApp.h>
#include <platform/mfc/AfxExcept.h>
#include <platform/ui/Window.h>
#include <toolbase/BitEdit.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/Palette.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/TableCtl.h>
#include <widgetry/VectorEditCtrl.h>

#include "LibraryResources.h"

namespace hvc {
namespace {

constexpr const char* kUnit = "HvcInter";
constexpr const char* kDefaultTemplateLibrary = "template.lbt";

IMAFNTAB g_imaTable{};
// The library's place in the framework's resource chain, for the process.
plat::CDynLinkLibrary* volatile g_chainEntry = nullptr;

// Falls back to 96 by 96 dots per inch if the desktop yields no device context.
plat::CSize ScreenResolution() {
    plat::HWND desktop = plat::GetDesktopWindow();
    plat::HDC dc = plat::GetDC(desktop);
    plat::CSize size(96, 96);
    if (dc != nullptr) {
        size =
            plat::CSize(plat::GetDeviceCaps(dc, plat::LOGPIXELSX), plat::GetDeviceCaps(dc, plat::LOGPIXELSY));
        plat::ReleaseDC(desktop, dc);
    }
    return size;
}

// What the library does when it is loaded: joins the framework's resource
// chain and registers the toolbase window classes its dialogs hold. Done
// once, at the first start, so that a failure reaches the host as a report.
bool LoadLibraryOnce() {
    static int state = 0; // 0 not yet, 1 done, -1 failed
    if (state != 0)
        return state > 0;
    static plat::AFX_EXTENSION_MODULE extension;
    HvcGlobals& g = Globals();
    // Failure is recorded before the work starts, so each early return leaves it in force and
    // later calls report it without trying again.
    state = -1;
    if (!plat::AfxInitExtensionModule(extension, g.module))
        return false;
    g_chainEntry = new plat::CDynLinkLibrary(extension);
    if (RegisterPalette(g.module) == 0 || RegisterBitEdit(g.module) == 0)
        return false;
    try {
        CTableCtl::Register();
        RegisterVectorEditCtrl(g.module);
        CMTEditCtrl::m_bRegistered = CMTEditCtrl::Register();
    } catch (plat::CException* e) {
        // Framework exceptions are caught by pointer, and the handler that ends one has to free
        // it.
        e->Delete();
        return false;
    }
    state = 1;
    return true;
}

// The path of a file on the search path, empty when it is not found.
plat::CString Locate(const char* name) {
    char buffer[260] = {};
    if (plat::SearchPath(name, buffer, sizeof buffer) == 0)
        return plat::CString();
    return plat::CString(buffer);
}

} // namespace

// The registration is a static local, so only the first call has an effect; a later call with
// another module registers nothing.
void RegisterLibraryResources(plat::ModuleHandle module) {
    using Registrar = void (*)(plat::ModuleHandle);
    static constexpr Registrar kUnits[] = {
        RegisterAttribTemplates,          RegisterDateTimeFormatDlgResources,
        RegisterEditorPictures,           RegisterInputDlgResources,
        RegisterMTEditDlgResources,       RegisterMTEditOpsResources,
        RegisterPaletteResources,         RegisterPatternEditorResources,
        RegisterReportResources,          RegisterTableEditorResources,
        RegisterTemplateEditDlgResources, RegisterTemplateLibraryDlgResources,
        RegisterVectorEditCtrlResources,  RegisterWidgetryStrings,
    };
    // Taken away again when the library is unloaded.
    struct Registration {
        // Kept because the destructor has to unregister the same module the constructor
        // registered.
        plat::ModuleHandle module;
        explicit Registration(plat::ModuleHandle m) : module(m) {
            for (Registrar unit : kUnits)
                unit(m);
        }
        ~Registration() {
            plat::UnregisterResources(module);
            plat::UnregisterStringTable(module);
        }
    };
    static const Registration registration(module);
}

// The library's state, built on first use; building it registers the
// library's resources, so every lookup through its module finds them.
HvcGlobals& Globals() {
    // The object is never deleted, so references to it remain valid even while other statics are
    // being destroyed. Code called from this initializer must not call Globals() itself, as that
    // would re-enter the unfinished initialization; this is why the module is passed to
    // RegisterLibraryResources as an argument.
    static HvcGlobals* globals = [] {
        auto* g = new HvcGlobals;
        g->module = static_cast<plat::HINSTANCE>(PLAT_THIS_MODULE());
        RegisterLibraryResources(g->module);
        // A starting value taken from the screen, which SetDisplayLogPerInch can replace later.
        g->displayLogPerInch = ScreenResolution();
        return g;
    }();
    return *globals;
}

// The table is all zeros until InitWidgetry has copied the host's table into it.
const IMAFNTAB& ImaTable() {
    return g_imaTable;
}

// Starts the library for a host: it checks for the caller instance, does the one-time loading,
// settles the file names and then imports the tables. A failed step ends the start there, but
// settings already stored are not rolled back.
bool InitWidgetry(const IMAFNTAB& table, const char* attributeFile, const char* templateLibrary,
                  const char* profilePrefix) {
    // The structure is copied, so the host need not keep its own, though anything its members
    // point to is still shared.
    std::memcpy(&g_imaTable, &table, sizeof(IMAFNTAB));
    if (HVGetCallerInstancePtr() == nullptr) {
        plat::MessageBox(
            nullptr, "InitWidgetry: No global caller instance object!\r\nContact Halvorn Technical Support.",
            "Internal Error!", plat::MB_TASKMODAL | plat::MB_ICONHAND);
        return false;
    }
    HvcGlobals& g = Globals();
    if (!LoadLibraryOnce()) {
        HVC_SOURCE(kUnit);
        SignalError(kInternalError, kMsgInternal);
        return false;
    }
    // A name given by the host is used as it is, without a search. Only a null one makes the
    // library look for Attrib.ini on the search path, and an empty result stops the start with a
    // user error.
    plat::CString attributes = attributeFile != nullptr ? plat::CString(attributeFile) : Locate("Attrib.ini");
    if (attributes.IsEmpty()) {
        HVC_SOURCE(kUnit);
        return SignalError(kUserError, kMsgNotFound, "Attrib.ini");
    }
    g.attributeFile = attributes;
    // Unlike the attribute file, a template library that is not found does not stop the start; the
    // setting is left empty.
    g.templateLibrary =
        templateLibrary != nullptr ? plat::CString(templateLibrary) : Locate(kDefaultTemplateLibrary);
    // A null prefix keeps the one already in place.
    if (profilePrefix != nullptr)
        g.profilePrefix = profilePrefix;
    // The file settings are stored before the imports run. The result depends on the last two
    // tables only, and a failed pattern import skips the line styles.
    g.colorTable.Import(nullptr);
    if (!g.fillPatternTable.Import(nullptr))
        return false;
    return g.lineStyleTable.Import(nullptr);
}

void SetLogPerInch(int logPerInch) {
    Globals().logPerInch = logPerInch;
}

void SetPageUnits(int units) {
    Globals().pageUnits = units;
}

void SetDisplayLogPerInch(plat::CSize size) {
    Globals().displayLogPerInch = size;
}

void SetPalette(plat::HPALETTE palette) {
    Globals().palette = palette;
}

// This and the next two functions return addresses inside the global state, so callers must not
// delete them; they stay valid for the life of the process.
CColorTable* GetGlobalColorTable() {
    return &Globals().colorTable;
}

CLineStyleTable* GetGlobalLineStyleTable() {
    return &Globals().lineStyleTable;
}

CFillPatternTable* GetGlobalFillPatternTable() {
    return &Globals().fillPatternTable;
}

} // namespace hvc
