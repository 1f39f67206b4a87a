// The drawing road of hvhost export: the objects an import filter delivers
// for one input, measured (its header, its extent) and then drawn object by
// object through drawcore onto an export's handle, each point converted by a
// reprojector when one is given, with the object's identifiers, attributes
// and layer sent ahead of it.
#pragma once

#include "Filters.h"
#include "Reproject.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <drawcore/drawcore.h>
#include <hviframework/HviProtocol.h>
#include <shapemath/Geometry.h>

namespace hvhost::road {

// ---- one input: what its header said ---------------------------------------

struct Input {
    std::string path, module, stem;
    bool hasExtent = false;
    hvs::GRect extent; // y up
    double inchesWide = 0, inchesHigh = 0;
    SpatialReference reference;
    Geoxform::GEOREF georef{};
    bool hasGeoref = false;
    std::vector<Geoxform::GEOREFPOINT> georefSource, georefTarget;
    std::vector<std::string> columns; // the attribute names the header lists
    bool headerSeen = false;
    long long bitmaps = 0, others = 0; // the drawable objects the survey measured
};

// ---- the road: import, convert, draw ---------------------------------------

enum class Pass { Survey, Draw };

struct Counts {
    long long read = 0, drawn = 0, skipped = 0;
};

class Road {
public:
    explicit Road(const IMAFNTAB& table) : t_(table) {}

    // Pass 1 of an input: its header, and the extent of its objects when the
    // header gives none or the points are converted.
    int32_t Survey(Input& in, hvhost::imp::LoadedFilter& filter, bool measure, int index, int passes);
    // Pass 2: every object drawn on h.
    int32_t Draw(Input& in, hvhost::imp::LoadedFilter& filter, GDCHANDLE h, int index, int passes);

    Reprojector* converter = nullptr;
    // Called at each input's header in the survey; false stops the run.
    std::function<bool(Input&)> onHeader;
    hvs::GRect box;       // the world box so far (y up)
    hvs::GRect sourceBox; // the extent before conversion
    Counts counts;
    std::string failure; // why the run stopped, when it did not fail in a filter
    bool several = false;
    double markerSize = 0, widthScale = 0; // world units of a marker; output units per source unit
    bool nativeText = false;               // the processor writes text itself
    std::string importOptions;             // the filters' option text
    std::string layerAttribute;            // the attribute naming an object's layer, or ""

    // Ends the progress bar's line.
    void EndProgress();

private:
    int32_t Run(Input& in, hvhost::imp::LoadedFilter& filter, int index, int passes);
    bool Receive(const HviObject& o);
    bool Measure(const HviObject& o);
    bool DrawObject(const HviObject& o);
    bool StrokeFace(const char* face);
    bool SendAttributes(const HviObject& o);
    bool ApplyLine(const HviLineBundle& b);
    void ApplyFill(const HviFillBundle& b);
    bool ApplyBundles(const HviObject& o, const HviLineBundle& line, const HviFillBundle* fill);
    bool Converted(std::vector<double>& xy);
    bool DrawOutline(const HviObject& o, std::vector<double>& xy, bool closed);
    bool DrawText(const HviObject& o);
    bool DrawShape(const HviObject& o);
    void Accumulate(const double* xy, size_t n);
    void Skip();
    void Progress(double fraction);

    static int32_t OnObject(const HviObject* object, void* context);
    static int32_t OnStatus(HviImportContext*, void* context, int32_t, HviStatusBlock* status);

    const IMAFNTAB& t_;
    std::map<std::string, bool> strokeFaces_; // face name -> drawn by strokes
    Pass pass_ = Pass::Survey;
    bool measure_ = false;
    Input* input_ = nullptr;
    GDCHANDLE h_ = nullptr;
    std::map<int32_t, std::string> layerNames_;
    std::map<std::string, int32_t> layerNumbers_;
    std::string layer_;
    int32_t layerNumber_ = 0;
    std::map<std::vector<double>, int32_t> dashStyles_;
    std::vector<double> scratch_;
    std::vector<unsigned> contourScratch_;
    int index_ = 0, passes_ = 1;
    int lastPercent_ = -1;
    bool terminal_ = ::isatty(2) != 0;
};

// What a header tells of its input.
void TakeHeader(const HviObject& o, Input& in);

bool FiniteMatrix(const hvs::GMat3& m);

} // namespace hvhost::road
