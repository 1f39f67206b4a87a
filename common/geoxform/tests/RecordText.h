// Projection records written as "Key=value" fields, as the reference files
// and hvhost spell them.
#pragma once

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include <geoxform/Projection.h>

namespace geoxform_test {

inline Geoxform::PROJDATA ParseRecord(const std::string& text) {
    Geoxform::PROJDATA d;
    std::memset(&d, 0, sizeof d);
    d.Zone = Geoxform::STATE_ZONE_NONE;
    std::istringstream in(text);
    std::string field;
    while (in >> field) {
        const auto eq = field.find('=');
        const std::string key = field.substr(0, eq);
        const double v = std::strtod(field.c_str() + eq + 1, nullptr);
        struct {
            const char* key;
            double* target;
        } doubles[] = {{"Scale", &d.Scale},
                       {"xOrg", &d.xOrg},
                       {"yOrg", &d.yOrg},
                       {"Lat0", &d.Lat0},
                       {"Lon0", &d.Lon0},
                       {"Lat1", &d.Lat1},
                       {"Lat2", &d.Lat2},
                       {"Lat3", &d.Lat3},
                       {"Lon1", &d.Lon1},
                       {"Lon2", &d.Lon2},
                       {"Lon3", &d.Lon3},
                       {"K0", &d.K0},
                       {"Alpha", &d.Alpha},
                       {"MajorRadius", &d.MajorRadius},
                       {"Flattening", &d.Flattening}};
        bool done = false;
        for (auto& entry : doubles) {
            if (key == entry.key) {
                // A packed field cannot be bound by reference; copy through memcpy.
                std::memcpy(entry.target, &v, sizeof v);
                done = true;
            }
        }
        if (done)
            continue;
        const int i = static_cast<int>(v);
        if (key == "Type")
            d.Type = static_cast<Geoxform::ProjType>(i);
        else if (key == "Ellipsoid")
            d.Ellipsoid = i;
        else if (key == "Zone")
            d.Zone = i;
        else if (key == "bSouth")
            d.bSouth = i != 0;
        else if (key == "bUseAlpha")
            d.bUseAlpha = i != 0;
        else if (key == "bRotate")
            d.bRotate = i != 0;
        else if (key == "bUOffset")
            d.bUOffset = i != 0;
        else if (key == "bWrapLon")
            d.bWrapLon = static_cast<uint8_t>(i);
    }
    return d;
}

} // namespace geoxform_test
