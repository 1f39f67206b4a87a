// UTM zone numbers, names and central meridians.
#include <geoxform/Projection.h>
#include <platform/base/Numbers.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Geoxform {

namespace {

// Converts between longitudes, UTM zone numbers and zone names. Zone numbers wrap around the 60
// zones instead of being rejected, and the offsets added before each remainder keep negative
// inputs from giving negative results.
constexpr int kZoneWrap = 3599;  // 60 * 60 - 1: keeps the dividend positive for any sane zone number
constexpr int kLonWrap = 129780; // 360 * 360 + 180

// Wraps into 1 to 60: 0 becomes 3599 % 60 + 1 = 60, and 61 becomes 1.
int NormalisedZone(int zone) {
    return (zone + kZoneWrap) % 60 + 1;
}

char EastWest(int lon) {
    return lon < 0 ? 'W' : 'E';
}

} // namespace

int ProjUTMLonToZoneNumber(double longitude) {
    // Rounds down, since truncation would put -0.5 in zone 31. Floor gives -1, then 129779 % 360 =
    // 179, and 179 / 6 + 1 = 30.
    const int whole = static_cast<int>(std::floor(longitude));
    return (whole + kLonWrap) % 360 / 6 + 1;
}

double ProjUTMZoneNumberToLon(int zone) {
    // Zone 1 is centred on -177 and each further zone lies 6 degrees east, so zone 31 gives 30 * 6
    // - 177 = 3.
    return ((zone + kZoneWrap) % 60) * 6 - 177;
}

bool ProjUTMZoneNumberToName(int zone, bool south, char* text, int size, UTMZoneNameFormat format) {
    if (!text)
        return false;
    const int n = NormalisedZone(zone);
    const int centre = static_cast<int>(ProjUTMZoneNumberToLon(n));
    const int west = centre - 3, east = centre + 3;
    const char letter = south ? 'S' : 'N';
    char buffer[80];
    switch (format) {
    case UTMZN_SHORT:
        plat::FormatCTo(buffer, sizeof buffer, "Zone %02d%c", n, letter);
        break;
    case UTMZN_EW_RANGE:
        plat::FormatCTo(buffer, sizeof buffer, "Zone %02d%c (%03d%c to %03d%c)", n, letter, std::abs(west),
                      EastWest(west), std::abs(east), EastWest(east));
        break;
    case UTMZN_SIGNED_RANGE:
        plat::FormatCTo(buffer, sizeof buffer, "Zone %02d%c (%+03d to %+03d)", n, letter, west, east);
        break;
    default:
        return false;
    }
    const size_t length = std::strlen(buffer);
    // The name must fit with its terminator; otherwise nothing is written, not even a shortened
    // name.
    if (size < 0 || length >= static_cast<size_t>(size))
        return false;
    std::memcpy(text, buffer, length + 1);
    return true;
}

// Reads the first number in the text and the letter after it: "Zone 17 S" gives 17 and south.
// Anything but an S, including no letter, counts as north.
bool ProjUTMZoneNameToNumber(const char* text, int* zone, bool* south) {
    if (!text)
        return false;
    const char* p = text;
    while (*p && !std::isdigit(static_cast<unsigned char>(*p)) && *p != '+' && *p != '-')
        ++p;
    if (!*p)
        return false;
    int sign = 1;
    if (*p == '+' || *p == '-') {
        sign = *p == '-' ? -1 : 1;
        ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    int value = 0;
    // Zone numbers are small; stop accumulating long before an int could overflow.
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (value < 100000)
            value = value * 10 + (*p - '0');
        ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (south)
        *south = *p == 's' || *p == 'S';
    if (zone)
        *zone = NormalisedZone(sign * value);
    return true;
}

} // namespace Geoxform
