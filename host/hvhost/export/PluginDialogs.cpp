// hvhost gallery: every dialog template of the plug-ins the shipped profile
// lists, and of drawcore, laid out as its module registers it (a framework's
// template that several plug-ins carry alike is shown once). A template is
// shown without its module's dialog procedure; the frameworks' about, status
// and file-type boxes get the texts their procedures put there at open (the
// module's own strings, the profile's import filters); an options dialog whose
// list its procedure fills is shown by a run of its filter, and other lists
// and edits the procedures fill stand empty.
#include "Filters.h"
#include "PluginSections.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <drawcore/HviLoad.h>
#include <drawcore/drawcore.h>
#include <platform/base/Library.h>
#include <platform/base/Resource.h>
#include <platform/base/StringTable.h>
#include <platform/ui/CommDlg.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/DialogTemplate.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>

#include "GalleryAdditions.h"

namespace {

using namespace plat;

// A dialog template of a module: its name, or its number when it has none,
// and its layout in the published form (to tell templates apart).
struct Template {
    std::string name;
    unsigned id = 0;
    std::vector<uint8_t> layout;
    bool child = false; // a part of a common dialog, shown inside one

    // The gallery's name: the template's, or "dialog-ID".
    std::string Label() const { return name.empty() ? "dialog-" + std::to_string(id) : name; }
    // What the dialog calls take for it.
    const char* Key() const { return name.empty() ? MAKEINTRESOURCE(id) : name.c_str(); }
};

// Copies of what the module registers: its storage goes with it.
std::vector<Template> Templates(ModuleHandle module) {
    std::vector<Template> out;
    for (const ResourceEntry& e : EnumResources(module, ResourceType::Dialog)) {
        if (e.size != sizeof(DialogResource))
            continue; // not a template this program can lay out
        const auto& dialog = *static_cast<const DialogResource*>(e.data);
        out.push_back({e.name ? e.name : "", e.name ? 0 : e.id,
                       WriteDialogTemplate(ModelFromResource(dialog)), (dialog.style & WS_CHILD) != 0});
    }
    return out;
}

// A part of the file dialog, shown below the platform's Save As.
bool CaptureFileDialogPart(HINSTANCE instance, const Template& t, const std::string& path,
                           std::string& error) {
    return hvhost::CaptureShown(path, error, [&] {
        char file[512] = "map.dxf";
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = "AutoCAD DXF (*.dxf)\0*.dxf\0All files (*.*)\0*.*\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.hInstance = instance;
        ofn.lpTemplateName = t.Key();
        ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLETEMPLATE;
        GetSaveFileName(&ofn);
    });
}

std::string ModuleText(ModuleHandle module, unsigned id, const char* fallback) {
    char text[256] = "";
    return LoadString(module, id, text, sizeof text) > 0 ? std::string(text) : std::string(fallback);
}

// The import filters of the shipped profile, as the file-type box lists them.
std::vector<std::string> ImportFilterNames() {
    std::vector<std::string> out;
    const std::string profile = hvhost::imp::ShippedProfile();
    if (profile.empty())
        return out;
    for (const hvhost::plug::Kind& kind : hvhost::plug::Kinds())
        if (std::string(kind.section) == hvhost::imp::kFilterSection)
            for (const hvhost::plug::Entry& e : hvhost::plug::ReadSection(profile, kind))
                out.push_back(e.key);
    return out;
}

// What the frameworks' procedures write into their boxes at open, from the
// module's own strings: the about boxes' title and version lines, the import
// status box's filter and file, the file-type box's file and filters.
void FillAsAtOpen(HWND dialog, ModuleHandle module, const Template& t, const std::string& stem) {
    if (t.name == "HVOABOUTDLG") {
        std::string name = stem;
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        SetDlgItemText(dialog, 100, name.c_str());
        SetDlgItemText(
            dialog, 101,
            (ModuleText(module, 13708, "Unknown Version") + " " + ModuleText(module, 13709, "???")).c_str());
    } else if (t.name == "HVIABOUTDLG") {
        SetDlgItemText(dialog, 100, ModuleText(module, 14002, "Unknown Title").c_str());
        SetDlgItemText(
            dialog, 101,
            (ModuleText(module, 14007, "Unknown Version") + ModuleText(module, 14008, "???")).c_str());
    } else if (t.name == "HVISTATUSDLG") {
        SetDlgItemText(dialog, 101, ModuleText(module, 14002, "Unknown Filter").c_str());
        SetDlgItemText(dialog, 102, "survey.dat");
    } else if (t.name == "HVITYPEDLG") {
        SetDlgItemText(dialog, 102, "survey.dat");
        for (const std::string& filter : ImportFilterNames())
            SendDlgItemMessage(dialog, 101, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(filter.c_str()));
    }
}

bool CaptureTemplate(ModuleHandle module, const Template& t, const std::string& path, std::string& error,
                     const std::string& stem = "") {
    const auto instance = static_cast<HINSTANCE>(module);
    if (t.child)
        return CaptureFileDialogPart(instance, t, path, error);
    const auto noProcedure = [](HWND, UINT, WPARAM, LPARAM) -> intptr_t { return 0; };
    HWND dialog = CreateDialogParam(instance, t.Key(), nullptr, noProcedure, 0);
    if (dialog == nullptr) {
        error = "the template does not make a dialog";
        return false;
    }
    FillAsAtOpen(dialog, module, t, stem);
    ShowWindow(dialog, SW_SHOW);
    UpdateAllWindows();
    const bool ok = SaveWindowAsPng(dialog, path, error);
    DestroyWindow(dialog);
    return ok;
}

// Options dialogs whose lists their procedure fills, shown by a run of the
// filter over a small file of its format with the dialog asked for (the
// snapped dialog is cancelled, so the run stores no options).
struct LiveDialog {
    const char* stem;
    const char* name;
    const char* suffix;
    const char* content;
};
constexpr LiveDialog kLiveDialogs[] = {
    {"pltimport", "PLTOPTIONSDLG", ".plt", "IN;SP1;PU0,0;PD1000,1000;\n"},
};

const LiveDialog* LiveDialogFor(const std::string& stem, const Template& t) {
    for (const LiveDialog& live : kLiveDialogs)
        if (stem == live.stem && t.name == live.name)
            return &live;
    return nullptr;
}

int QuietReport(const _HVERRINFO*) {
    return 0;
}

bool CaptureLive(const std::string& library, const LiveDialog& live, const std::string& path,
                 std::string& error) {
    // The dialog's title shows the file's name: a folder of our own holds it
    // under a plain one.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec) /
                                         ("hvgallery-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder, ec);
    struct Remove {
        std::filesystem::path folder;
        ~Remove() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } remove{folder};
    const std::string input = (folder / (std::string("drawing") + live.suffix)).string();
    std::FILE* f = std::fopen(input.c_str(), "wb");
    if (f == nullptr) {
        error = "cannot write " + input;
        return false;
    }
    std::fputs(live.content, f);
    std::fclose(f);
    hvhost::imp::ProfileChoice profile;
    if (!profile.Choose("", "[HV Import Filters]\n", error, false))
        return false;
    const bool own = HVGetCallerInstancePtr() == nullptr;
    if (own) {
        _HVCALLERINFO caller{nullptr, "hvhost", profile.Path().c_str(), QuietReport, nullptr};
        TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
    }
    bool ok = false;
    {
        drawcore::ImportFilter filter;
        const std::string located = filter.Locate(library.c_str());
        if (located.empty() || !filter.Load(located.c_str())) {
            error = "cannot load " + library;
        } else {
            HviFunctionTable callbacks = filter.Table();
            callbacks.DrawLineSample = &hvhost::imp::DrawPenSample;
            const HviImportRequest request{
                uint16_t(HviRequestFlag::Test | HviRequestFlag::Import | HviRequestFlag::OptionsDialog),
                0,
                input.c_str(),
                &callbacks,
                nullptr,
                nullptr};
            ok = hvhost::CaptureShown(path, error,
                                      [&] { filter.Table().ImportFile(filter.Instance(), &request); });
        }
    }
    if (own)
        TOOLBASETerminate();
    return ok;
}

// The libraries of the shipped profile's plug-in sections, each once.
std::vector<std::string> ShippedLibraries() {
    std::vector<std::string> out;
    const std::string profile = hvhost::imp::ShippedProfile();
    if (profile.empty())
        return out;
    std::set<std::string> seen;
    for (const hvhost::plug::Kind& kind : hvhost::plug::Kinds())
        for (const hvhost::plug::Entry& e : hvhost::plug::ReadSection(profile, kind))
            if (!e.library.empty() && seen.insert(hvhost::imp::Lower(e.library)).second)
                out.push_back(e.library);
    return out;
}

ModuleHandle Near() {
    return ModuleFromAddress(reinterpret_cast<const void*>(&HVGetCallerInstancePtr));
}

std::string Stem(const std::string& library) {
    const size_t dot = library.rfind('.');
    return hvhost::imp::Lower(dot == std::string::npos ? library : library.substr(0, dot));
}

std::vector<hvhost::GalleryPicture> PluginPictures() {
    std::vector<hvhost::GalleryPicture> all;
    std::set<std::pair<std::string, std::vector<uint8_t>>> shown;
    for (const std::string& library : ShippedLibraries()) {
        ModuleHandle module = LoadModule(library.c_str(), Near());
        if (module == nullptr)
            continue; // hvhost plugins reports what does not load
        for (const Template& t : Templates(module)) {
            if (!shown.insert({t.name, t.layout}).second)
                continue;
            all.push_back({"plugins/" + Stem(library) + "/" + t.Label(),
                           [library, t](const std::string& path, std::string& error) {
                               if (const LiveDialog* live = LiveDialogFor(Stem(library), t))
                                   return CaptureLive(library, *live, path, error);
                               ModuleHandle m = LoadModule(library.c_str(), Near());
                               if (m == nullptr) {
                                   error = "cannot load " + library + ": " + LastLoadError();
                                   return false;
                               }
                               const bool ok = CaptureTemplate(m, t, path, error, Stem(library));
                               FreeModule(m);
                               return ok;
                           }});
        }
        FreeModule(module);
    }
    // The handshake starts drawcore, which registers its dialogs then.
    IMAINFO handshake{};
    handshake.clientVersion = IMA_INTERFACE_VERSION;
    ImaGetInfo(&handshake);
    const ModuleHandle drawcore = ModuleFromAddress(reinterpret_cast<const void*>(&HviCreateLoader));
    for (const Template& t : Templates(drawcore))
        all.push_back({"drawcore/" + t.Label(), [drawcore, t](const std::string& path, std::string& error) {
                           return CaptureTemplate(drawcore, t, path, error);
                       }});
    return all;
}

const hvhost::GalleryAddition kPluginGallery{PluginPictures};

} // namespace
