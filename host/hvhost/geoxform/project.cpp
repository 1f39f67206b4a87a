// hvhost project: converts "lon lat" or "x y" lines through a projection
// record given as Key=value fields, and lists the projections, ellipsoids
// and state plane zones.
#include "Command.h"
#include "CommandLine.h"
#include "MapText.h"

#include "ProjRecordText.h"
#include <platform/base/Numbers.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <geoxform/Ellipsoid.h>
#include <geoxform/ProjParams.h>
#include <geoxform/Projection.h>
#include <geoxform/StatePlane.h>

namespace {

using namespace Geoxform;

constexpr const char* kName = "project";

int List() {
    char name[300];
    hvhost::Print("Projections:\n");
    // The numbers printed in this section are the Type values a record takes and the argument of
    // params; name is one buffer reused by the three sections.
    for (int t = 0; t < ProjNumProjections(); ++t) {
        ProjGetProjectionInfo(static_cast<ProjType>(t), name);
        hvhost::Print(plat::FormatC("  %2d  %s\n", t, name));
    }
    hvhost::Print("Ellipsoids:\n");
    for (int e = 0; e < kNumEllipsoids; ++e) {
        double a = 0, f = 0;
        // An entry for which EllipsoidInfo returns false gets a line without radius and
        // flattening.
        if (EllipsoidInfo(e, name, &a, &f))
            hvhost::Print(hvhost::EllipsoidLine(e, name, a, f));
        else
            hvhost::Print(plat::FormatC("  %2d  %s\n", e, name));
    }
    hvhost::Print("State plane zones:\n");
    for (int z = 0; z < kNumStateZones; ++z) {
        // Reset per zone, so a lookup that stores nothing prints 0 rather than the code of the
        // zone before.
        int usgs = 0, c27 = 0, c83 = 0;
        ProjGetStateZoneInfo(z, name, &usgs);
        // The zone index is the same for both datums, but the EPSG code differs, hence one lookup
        // for each state plane type.
        ProjStateZoneToPOSCNumber(PROJ_STATE_PLANE_1927, z, &c27);
        ProjStateZoneToPOSCNumber(PROJ_STATE_PLANE_1983, z, &c83);
        hvhost::Print(
            plat::FormatC("  %3d  %-40s USGS %4d  EPSG 1927 %5d  1983 %5d\n", z, name, usgs, c27, c83));
    }
    return hvhost::kOk;
}

// The record keys of the parameters a projection type uses, in the order of its list.
std::vector<std::string> ParameterKeys(ProjType type) {
    // Two tables are joined through the byte offset in PROJDATA: the library gives the offset of a
    // parameter, and ProjRecordKey turns it into the key of the record text. A parameter whose
    // offset has no key is left out; the initial -1 matches none.
    std::vector<std::string> keys;
    for (int k = 0; k < ProjNumParams(type); ++k) {
        int offset = -1;
        if (ProjParamInfo(ProjEnumParam(type, k), nullptr, nullptr, &offset, nullptr))
            if (const char* key = hvhost::ProjRecordKey(offset))
                keys.emplace_back(key);
    }
    return keys;
}

std::string Joined(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys)
        text += (text.empty() ? "" : " ") + key;
    // Keys Lat1 and Lat2 become "Lat1 Lat2". An empty list becomes "none", so the message in
    // UnusedKey does not end in nothing.
    return text.empty() ? "none" : text;
}

// A key the projection type does not use would be ignored, and the points
// projected as if it had not been given ("Zone" of a state plane record in a
// UTM one): "" or the message. Type and the longitude wrapping are of every
// type; the user ellipsoid's radius and flattening go with Ellipsoid.
std::string UnusedKey(const PROJDATA& d, const std::string& text) {
    // Works on the text as well as on d, because a zero in d does not tell whether the field was
    // given. Convert calls this after ParseProjRecord has succeeded, so the keys are known ones. A
    // record without Type is checked as type 0, the value parsing leaves there.
    const std::vector<std::string> keys = ParameterKeys(d.Type);
    const bool ellipsoid = std::find(keys.begin(), keys.end(), "Ellipsoid") != keys.end();
    const bool stateZone = d.Type == PROJ_STATE_PLANE_1927 || d.Type == PROJ_STATE_PLANE_1983;
    for (const std::string& key : hvhost::ProjRecordKeys(text)) {
        // MajorRadius and Flattening do not come from the type's own list, so they are let through
        // whenever the type takes Ellipsoid.
        if (key == "Type" || key == "bWrapLon" ||
            (ellipsoid && (key == "MajorRadius" || key == "Flattening")))
            continue;
        // Stops at the first key that does not belong; further ones come to light when the command
        // is run again.
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            char name[300] = "";
            ProjGetProjectionInfo(d.Type, name);
            return key + " is not a parameter of projection type " + std::to_string(d.Type) + " (" + name +
                   "), which takes: " + Joined(keys) +
                   (ellipsoid ? " (MajorRadius Flattening with Ellipsoid=0)" : "") +
                   (stateZone ? " (a state plane zone brings its own ellipsoid)" : "");
        }
    }
    return {};
}

int Params(const hvhost::Args& args) {
    int type = -1;
    // The type is checked as an int before it is cast to ProjType, so the calls below get a number
    // from 0 to the last projection.
    if (args.size() != 2 || !hvhost::ParseInt(args[1], type) || type < 0 || type >= ProjNumProjections())
        return hvhost::UsageError(kName, "params takes a projection type from 0 to " +
                                             std::to_string(ProjNumProjections() - 1) +
                                             " ('hvhost project list')");
    char name[300] = "";
    ProjGetProjectionInfo(static_cast<ProjType>(type), name);
    hvhost::Print(plat::FormatC("Parameters of projection type %d (%s):\n", type, name));
    // Follows the same path from parameter to offset to key as ParameterKeys, but also fetches the
    // readable name. The projection's name in the buffer is overwritten here, which is fine
    // because the heading is already printed.
    for (int k = 0; k < ProjNumParams(static_cast<ProjType>(type)); ++k) {
        const int id = ProjEnumParam(static_cast<ProjType>(type), k);
        int offset = -1;
        if (ProjParamInfo(id, name, nullptr, &offset, nullptr))
            if (const char* key = hvhost::ProjRecordKey(offset))
                hvhost::Print(plat::FormatC("  %-12s %s\n", key, name));
    }
    if (ProjNumParams(static_cast<ProjType>(type)) == 0)
        hvhost::Print("  none\n");
    return hvhost::kOk;
}

// Checks run from the text to the library: syntax, keys that do not fit the type, parameter
// values, then creation. Usage errors therefore appear before any projection exists. After that,
// points are converted one line at a time, and a bad line does not stop the rest.
int Convert(bool forward, const hvhost::Args& args) {
    if (args.size() < 2 || args.size() > 3)
        return hvhost::UsageError(kName, "fwd and inv take a record and an optional input file");
    // Left uninitialized on purpose: ParseProjRecord clears the record before it stores a field.
    PROJDATA d;
    std::string bad;
    if (!hvhost::ParseProjRecord(args[1], d, bad))
        return hvhost::UsageError(kName, "unknown or malformed field '" + bad + "'");
    if (std::string unused = UnusedKey(d, args[1]); !unused.empty())
        return hvhost::UsageError(kName,
                                  unused + "; see 'hvhost project params " + std::to_string(d.Type) + "'");
    char message[512];
    // Zero means the parameters are accepted; otherwise message holds the text to show.
    if (ProjCheckParams(&d, message, false) != 0) {
        std::fprintf(stderr, "hvhost %s: %s\n", kName, message);
        return hvhost::kFailed;
    }
    // From here on, every way out must go through ProjDeleteProjection, including the return for
    // an input file that cannot be opened.
    HPROJ proj = ProjCreateProjection(&d);
    if (!proj) {
        std::fprintf(stderr, "hvhost %s: the projection cannot be created\n", kName);
        return hvhost::kFailed;
    }
    std::ifstream file;
    if (args.size() == 3) {
        file.open(args[2]);
        if (!file) {
            ProjDeleteProjection(proj);
            std::fprintf(stderr, "hvhost %s: cannot open %s\n", kName, args[2].c_str());
            return hvhost::kFailed;
        }
    }
    // A third argument names the input file; with two arguments the points come from stdin.
    std::istream& in = args.size() == 3 ? static_cast<std::istream&>(file) : std::cin;
    std::string line;
    int status = hvhost::kOk;
    while (std::getline(in, line)) {
        double pair[2];
        if (!hvhost::ReadLeadingNumbers(line, pair, 2)) {
            // A blank line is skipped quietly, and '\r' counts as blank so that files with CRLF
            // line ends work. Other text without two leading numbers, such as "abc", is reported
            // and makes the final status a failure, but reading goes on.
            if (line.find_first_not_of(" \t\r") != std::string::npos) {
                std::fprintf(stderr, "hvhost %s: not a coordinate pair: %s\n", kName, line.c_str());
                status = hvhost::kFailed;
            }
            continue;
        }
        PROJPOINT p{pair[0], pair[1]};
        // The point is converted in place: longitude and latitude become x and y going forward,
        // and the reverse for inv.
        const bool ok = forward ? ProjForward(proj, &p, 1) : ProjInverse(proj, &p, 1);
        // ProjResult is asked right after the call, so it speaks of this one point. An unplottable
        // point takes its own output line and leaves the status as it is.
        if (!ok || ProjResult(proj) == 1)
            hvhost::Print("unplottable\n");
        else
            hvhost::Print(hvhost::PointLine(p.x, p.y));
    }
    ProjDeleteProjection(proj);
    return status;
}

int Run(const hvhost::Args& args) {
    if (args.empty())
        return hvhost::UsageError(kName, "missing fwd, inv or list");
    if (args[0] == "list")
        return args.size() == 1 ? List() : hvhost::UsageError(kName, "list takes no arguments");
    if (args[0] == "params")
        return Params(args);
    // Both directions share Convert; the flag is the sole difference between them.
    if (args[0] == "fwd" || args[0] == "inv")
        return Convert(args[0] == "fwd", args);
    return hvhost::UsageError(kName, "unknown action '" + args[0] + "'");
}

const hvhost::Registration reg{
    {kName, "project coordinates forward or inverse; list projections",
     "hvhost project fwd|inv 'Type=5 Lat1=33 Lat2=45 Lat0=23 Lon0=-96 Ellipsoid=15 ...' "
     "[file]\n"
     "  reads \"lon lat\" (fwd) or \"x y\" (inv) lines from the file or stdin and writes\n"
     "  \"x y\" lines; a point that cannot be converted prints \"unplottable\".\n"
     "  Fields: Type Scale xOrg yOrg Lat0 Lon0 Lat1 Lat2 Lat3 Lon1 Lon2 Lon3 K0 bSouth\n"
     "  Zone bUseAlpha Alpha bRotate bUOffset Ellipsoid MajorRadius Flattening bWrapLon\n"
     "  A field the projection type does not use is refused (see params).\n"
     "hvhost project params TYPE\n"
     "  lists the fields projection type TYPE takes, with their names.\n"
     "hvhost project list\n"
     "  lists the projections, ellipsoids and state plane zones.\n",
     Run}};

} // namespace
