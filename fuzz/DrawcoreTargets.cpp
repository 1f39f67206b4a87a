// drawcore's readers of outside input: the scene text of `hvhost draw`, the
// processor list of the host profile, a caller's vector fill pattern
// registered and filled, any bytes as text, a profile's glyph metric
// override, and a file drawn through its import filter. drawcore runs on the
// recorder, which writes nothing.
#include "FuzzFiles.h"

#include "Scene.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include <drawcore/ImportDraw.h>
#include <drawcore/drawcore.h>
#include <platform/base/Library.h>
#include <toolbase/CallerInstance.h>

#include "Internal.h"

namespace {

int Quiet(const _HVERRINFO*) {
    return 0;
}

struct Host {
    fuzz::TempFolder folder;
    std::string profile;
    Host() {
        profile = folder.Write({"host.ini", "[Output Processors]\nRecorder=HVRECORD.DLL N rec\n"
                                            "[Font Engines]\nSymbols=VYRSYM.DLL\n"
                                            "[Options,HVRECORD]\nCaps10009=0\nCaps10000=0\n"});
        _HVCALLERINFO caller{nullptr, "fuzz", profile.c_str(), Quiet, nullptr};
        TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
        // The modules drawcore loads stay loaded for the whole run, although
        // drawcore ends after every input: the fuzzer counts coverage in each
        // module's own counters, which must not go away.
        KeepLoaded({"HVRECORD.DLL", "VYRSYM.DLL", "VYRFT.DLL", "HVCACH32.DLL"});
    }
    static bool KeepLoaded(std::initializer_list<const char*> names) {
        const std::string lib = std::filesystem::path(plat::ProgramFileName()).parent_path() / ".." / "lib";
        for (const char* name : names) {
            const std::string path = plat::FindModuleInFolder(lib, name);
            if (path.empty() || plat::LoadLibrary(path.c_str()) == nullptr)
                return false;
        }
        return true;
    }
};

Host& TheHost() {
    static Host host;
    return host;
}

// drawcore started for one input and ended after it.
class Started {
public:
    Started() { ok_ = ImaInit(&init_, &t_) == 1; }
    ~Started() {
        if (ok_)
            t_.TerminateInstance();
    }
    bool Ok() const { return ok_; }
    const IMAFNTAB& T() const { return t_; }

private:
    IMAINITINFO init_{3};
    IMAFNTAB t_{};
    bool ok_ = false;
};

[[maybe_unused]] void Scene(const uint8_t* data, size_t size) {
    std::vector<hvhost::draw::SceneCall> calls;
    std::string error;
    if (!hvhost::draw::ReadScene(std::string(reinterpret_cast<const char*>(data), size), calls, error)) {
        if (error.rfind("line ", 0) != 0)
            __builtin_trap();
        return;
    }
    TheHost();
    Started dc;
    if (!dc.Ok())
        __builtin_trap();
    GDCHANDLE h = dc.T().CreateWindowGDC(nullptr, 0, 0);
    hvhost::draw::RunScene(dc.T(), h, calls, error);
    dc.T().DestroyGDC(h);
}

[[maybe_unused]] void ProcessorList(const uint8_t* data, size_t size) {
    Host& host = TheHost();
    std::ofstream(host.profile, std::ios::trunc)
        << "[Output Processors]\n"
        << std::string(reinterpret_cast<const char*>(data), size)
        << "\n[Font Engines]\nSymbols=VYRSYM.DLL\n[Options,HVRECORD]\n";
    Started dc;
    if (dc.Ok() && dc.T().GetOutputProcessorCount() < 1)
        __builtin_trap();
}

[[maybe_unused]] void FillPattern(const uint8_t* data, size_t size) {
    if (size < 24 || size > 4096)
        return;
    TheHost();
    Started dc;
    if (!dc.Ok())
        __builtin_trap();
    // The record describes its own length: the caller's buffer holds that
    // many bytes (zero after the input), up to a little over the limit.
    int32_t claimed = 0;
    std::memcpy(&claimed, data, 4);
    size_t bytes = std::max(size, static_cast<size_t>(std::clamp(claimed, 0, (1 << 20) + 8)));
    std::vector<int32_t> words((bytes + 3) / 4);
    std::memcpy(words.data(), data, size);
    int32_t id = dc.T().RegisterFillPattern(reinterpret_cast<const ImaVectorPattern*>(words.data()));
    if (!id)
        return;
    GDCHANDLE h = dc.T().CreateWindowGDC(nullptr, 0, 0);
    dc.T().SetFillStyle(h, id);
    dc.T().SetFillBkMode(h, 2);
    hvs::tagGPOINT area[4] = {{0, 0}, {50, 3}, {47, 50}, {2, 44}};
    dc.T().Polygon(h, area, 4);
    dc.T().DestroyGDC(h);
}

// The first byte picks the face and the output mode, the second the height;
// the rest is the text.
[[maybe_unused]] void TextOut(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096)
        return;
    static const char* const kFaces[] = {"Arial", "宋体", "HV DEFAULT", "Symbol"};
    static const char* const kModes[] = {"Capabilities=1025\n", "Caps10001=1\n", "Caps10012=1\n", ""};
    Host& host = TheHost();
    std::ofstream(host.profile, std::ios::trunc)
        << "[Output Processors]\nRecorder=HVRECORD.DLL N rec\n[Font Engines]\nFreeType=VYRFT.DLL\n"
        << "Symbols=VYRSYM.DLL\n[Options,HVRECORD]\nCaps10008=0\nCaps10010=0\nCaps10011=0\n"
        << kModes[(data[0] >> 2) & 3];
    Started dc;
    if (!dc.Ok())
        __builtin_trap();
    GDCHANDLE h = dc.T().CreateWindowGDC(nullptr, 0, 0);
    if (!h)
        __builtin_trap();
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    dc.T().SetTextPitchAndFamily(h, 0);
    dc.T().SetTextAttributes(h, 0xC064);
    dc.T().SetTextFace(h, kFaces[data[0] & 3]);
    dc.T().SetTextHeight(h, 1 + data[1]);
    hvs::tagGPOINT at{10, 10}, extent{};
    hvs::tagGRECT bounds{};
    dc.T().TextOut(h, &at, text.c_str());
    dc.T().GetTextExtent(h, text.c_str(), &extent);
    dc.T().GetTextBounds(h, text.c_str(), &bounds);
    dc.T().DestroyGDC(h);
}

// The bytes as the value of a stroke glyph's metric override, then that
// glyph drawn as a marker.
[[maybe_unused]] void MarkerOverride(const uint8_t* data, size_t size) {
    if (size > 200)
        return;
    std::string value(reinterpret_cast<const char*>(data), size);
    std::replace_if(
        value.begin(), value.end(), [](char c) { return c == '\n' || c == '\r' || c == 0; }, ' ');
    Host& host = TheHost();
    std::ofstream(host.profile, std::ios::trunc)
        << "[Output Processors]\nRecorder=HVRECORD.DLL N rec\n[Font Engines]\nSymbols=VYRSYM.DLL\n"
        << "[DRAWCORE]\nHV DEFAULT:Metrics:65=" << value << "\n[Options,HVRECORD]\nCaps10008=0\n";
    Started dc;
    if (!dc.Ok())
        __builtin_trap();
    GDCHANDLE h = dc.T().CreateWindowGDC(nullptr, 0, 0);
    dc.T().SetTextAttributes(h, 0xC004);
    dc.T().SetTextPitchAndFamily(h, 0);
    dc.T().SetTextFace(h, "HV DEFAULT");
    const hvs::tagGPOINT centres[2] = {{5, 5}, {1e6, -1e6}};
    h->markerSize = 3;
    for (int method : {1, 2}) {
        h->markerSizingMethod = method;
        drawcore::DrawGlyphMarkers(h, 'A', centres, 2);
    }
    dc.T().DestroyGDC(h);
}

// The first byte picks the filter and whether the drawing's extent is
// measured or given; the rest is the file the filter reads.
[[maybe_unused]] void Import(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20))
        return;
    static const char* const kExtensions[] = {"emf", "wmf"};
    Host& host = TheHost();
    static const bool listed = [&] {
        std::ofstream(host.profile, std::ios::trunc)
            << "[Output Processors]\nRecorder=HVRECORD.DLL N rec\n[Font Engines]\nSymbols=VYRSYM.DLL\n"
            << "[Options,HVRECORD]\nCaps10009=0\nCaps10000=0\n"
            << "[HV Import Filters]\nWindows Enhanced Metafile=EMFIMPORT.DLL;emf;\n"
            << "Windows Metafile=WMFIMPORT.DLL;wmf;\n";
        return Host::KeepLoaded({"EMFIMPORT.DLL", "WMFIMPORT.DLL"});
    }();
    // drawcore stays started too, so that no module it loaded goes away.
    static Started dc;
    if (!listed || !dc.Ok())
        __builtin_trap();
    GDCHANDLE h = dc.T().CreateWindowGDC(nullptr, 0, 0);
    hvs::tagGRECT destination{0, 1000, 1000, 0};
    hvs::GRect source(0, 1000, 1000, 0);
    if (data[0] & 2)
        source.SetBogus();
    const int32_t result = drawcore::DrawThroughImportFilter(
        h, kExtensions[data[0] & 1], data + 1, static_cast<int>(size - 1), &destination, &source);
    if (result != 0 && result != 1)
        __builtin_trap();
    dc.T().DestroyGDC(h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FUZZ_DRAWCORE_TARGET(data, size);
    return 0;
}
