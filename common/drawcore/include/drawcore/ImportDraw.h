// Drawing through an import filter: the objects a filter delivers become
// drawcore's own drawing calls. DrawThroughImportFilter plays a file held in
// memory through the filter the host's profile lists for its extension;
// ImportDrawing is the same road for a host that runs its own filters over
// files: a measuring pass (headers, the extent of the points, each point
// through the host's conversion), then a drawing pass onto a handle with the
// objects' identifiers, attributes and layers sent ahead of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <drawcore/drawcore.h>
#include <drawcore/drawcore_export.h>
#include <shapemath/Geometry.h>

struct HviObject;
struct HviLineBundle;
struct HviFillBundle;

namespace drawcore {

class ImportFilter;

// 1 drawn, 0 failed (reported). An empty source rectangle (hvs::GRect's
// bogus form) is measured by two extra passes and handed back; otherwise the
// drawing's extent is taken as given.
DRAWCORE_API int32_t DrawThroughImportFilter(_GDC* gdc, const char* extension, const void* data, int size,
                                             const hvs::tagGRECT* destination, hvs::tagGRECT* source);

struct ImportCounts {
    long long read = 0, drawn = 0, skipped = 0;
};

class DRAWCORE_API ImportDrawing {
public:
    enum class Pass { Measure, Draw };

    // ---- what the host sets ----
    // Converts count (x, y) pairs in place; false skips the object (counted).
    std::function<bool(double* xy, size_t count)> convert;
    // Each header of the measuring pass: 1 reads on (measuring), 0 ends the
    // pass (the header said enough), -1 fails (failure says why).
    std::function<int(const HviObject&)> onHeader;
    // The filter's status reports: true cancels the import.
    std::function<bool(Pass pass, int32_t stage, double fraction)> onStatus;
    // Identifiers, named attributes and layers go to the processor ahead of
    // each object; layerAttribute names the attribute that gives an object's
    // layer, defaultLayer the layer of objects without one ("" none).
    bool sendAttributes = false;
    std::string layerAttribute, defaultLayer;
    // Objects without a line or fill bundle are drawn in one look on every
    // output (a black solid hairline, no fill) instead of the processor's
    // current attributes.
    bool hostStyle = false;
    // Line widths and dash lengths are scaled by this before the CTM (the
    // change of scale of the conversion).
    double lengthScale = 1;
    // A point marker's size in world units; 0 takes a tenth of an inch of
    // the destination.
    double markerSize = 0;
    // A text's alignment that is none of the known ones: refused (0) or
    // taken as this one.
    uint16_t alignmentFallback = 0;
    // The source's y axis runs up (text glyphs are turned over to stand).
    bool sourceYUp = true;

    // ---- what the passes leave ----
    hvs::GRect box;       // the extent of the measured points after conversion
    hvs::GRect sourceBox; // and before it (only while converting)
    ImportCounts counts;
    std::map<std::string, long long> skippedWhy;       // the skipped objects by what they were
    long long bitmapsMeasured = 0, othersMeasured = 0; // the objects of the last measuring pass
    std::string failure;                               // why a pass stopped, when drawcore did not report it
    int32_t failedPosition = -1; // the input position of the object that could not be drawn

    ImportDrawing();
    // One pass over a file (path) or memory (data, size) through a loaded
    // filter; the filter's result. Draw needs the handle.
    int32_t Run(ImportFilter& filter, Pass pass, GDCHANDLE h, const char* path, const void* data,
                uint32_t size, uint16_t requestFlags, const char* options);

    // The callbacks of the filter's table (internal).
    bool Receive(const HviObject& o);
    bool Status(int32_t stage, double fraction);

private:
    bool Measure(const HviObject& o);
    bool DrawObject(const HviObject& o);
    bool DrawPoint(const HviObject& o);
    bool DrawArea(const HviObject& o);
    bool DrawOutline(const HviObject& o, std::vector<double>& xy, bool closed);
    bool DrawShape(const HviObject& o);
    bool DrawText(const HviObject& o);
    bool DrawBitmap(const HviObject& o);
    bool DrawMetafile(const HviObject& o);
    bool SendAttributes(const HviObject& o);
    bool ApplyLine(const HviLineBundle& b);
    void ApplyFill(const HviFillBundle& b);
    bool ApplyBundles(const HviObject& o, const HviLineBundle& line, const HviFillBundle* fill);
    bool Converted(std::vector<double>& xy);
    bool StrokeFace(const char* face);
    void Accumulate(const double* xy, size_t n);
    void Skip(const char* why);

    Pass pass_ = Pass::Measure;
    GDCHANDLE h_ = nullptr;
    bool nativeText_ = false;
    std::map<std::string, bool> strokeFaces_;
    std::map<int32_t, std::string> layerNames_;
    std::map<std::string, int32_t> layerNumbers_;
    std::string layer_;
    int32_t layerNumber_ = 0;
    std::vector<double> scratch_;
    std::vector<unsigned> contours_;
};

} // namespace drawcore
