// The gridding methods that 'hvhost grid' and 'hvhost xval' run besides
// inverse distance. Each registers itself from its own file with its name,
// its own options and two runners; the commands parse the shared options,
// load the inputs and hand them over.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <meshcore/BreakLine.h>
#include <meshcore/CrossValidation.h>
#include <meshcore/Data.h>
#include <meshcore/Fault.h>
#include <meshcore/Grid.h>
#include <meshcore/Search.h>

namespace hvhost {

// What the commands hand to a method.
struct MethodInputs {
    grd::CData& data;
    grd::CFaults& faults;
    grd::CBreakLines& breaklines;
    const std::optional<grd::CSearch>& search; // none: all data
    double ratio, angle;                       // --anisotropy
    double smoothing;                          // --smoothing
    double diagonal;                           // of the data's box, a default radius
    double localRadius;                        // the default radius of the local averages (LocalRadius)
    // The method's own options as given ("--basis" -> "thin-plate"); the
    // values of an option given more than once are joined by '\n' in order.
    const std::map<std::string, std::string>& options;
};

// The common options a method uses, besides the data, geometry, --dup and
// --exclude options every method takes.
enum MethodTakes : unsigned {
    kTakesSearch = 1u << 0,     // --search
    kTakesAnisotropy = 1u << 1, // --anisotropy
    kTakesFaults = 1u << 2,     // --faults
    kTakesBreaklines = 1u << 3, // --breaklines
    kTakesAll = kTakesSearch | kTakesAnisotropy | kTakesFaults | kTakesBreaklines,
};

// A runner answers "" when it ran (done tells whether the method finished),
// else a usage error to print.
struct GriddingMethod {
    const char* name;
    const char* summary;
    const char* usage; // its own options, one per line
    std::vector<std::string> options;
    std::string (*grid)(const MethodInputs& in, grd::CGrid& grid, bool& done);
    std::string (*xval)(const MethodInputs& in, grd::CResults& results, grd::CCrossValidationRules& rules,
                        bool& done);
    // Prints what 'hvhost grid METHOD --list' lists; null when the method has no list.
    void (*list)();
    unsigned takes = kTakesAll; // MethodTakes
};

struct MethodRegistration {
    explicit MethodRegistration(const GriddingMethod& method);
};

const GriddingMethod* FindGriddingMethod(const std::string& name);

// The geometry 'hvhost grid' uses when none is given: the data's box with 100
// columns (or the spacing dx, dy when positive) and rows of about the same spacing.
grd::CGridGeom DefaultGeometry(grd::CData& data, double dx, double dy);
const std::vector<GriddingMethod>& GriddingMethods();

// The data a local average sees around an average node: the radius of a
// circle that holds kLocalData data at the data's mean density over its box
// (the diagonal for fewer data or a box without area). Averages over all
// data would give one value at every node.
inline constexpr int kLocalData = 16;
double LocalRadius(grd::CData& data, double diagonal);

} // namespace hvhost
