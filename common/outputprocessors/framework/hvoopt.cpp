// Options of an export: the request's option string first (key=value pairs
// separated by commas, keys found anywhere in it without regard to case),
// then the processor's section of the caller's profile; written back there
// unless the export says ForgetOptions.
#include "hvoout.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <platform/base/Numbers.h>
#include <platform/base/Profile.h>

namespace {

std::string Lower(std::string s) {
    for (char& ch : s)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

bool LoadText(unsigned id, std::string& out) {
    // Holds up to 79 characters and the terminator. A result of 0 counts as missing text and
    // leaves out unchanged.
    char buffer[80];
    if (HvoLoadString(id, buffer, sizeof buffer) == 0)
        return false;
    out = buffer;
    return true;
}

// Where the key's value starts in the lower-cased option string, or npos.
size_t FindValue(const std::string& options, const std::string& key) {
    // An empty key would match at position 0 of any string.
    if (key.empty())
        return std::string::npos;
    // In "a=1, width = 5" the key width is found at 5 and ends at 10, the blank is skipped, the
    // equals sign is at 11 and the result is 12. Only the first occurrence is examined: if no
    // equals sign follows it, the option counts as absent.
    size_t at = options.find(key);
    if (at == std::string::npos)
        return at;
    at += key.size();
    while (at < options.size() && options[at] == ' ')
        ++at;
    if (at >= options.size() || options[at] != '=')
        return std::string::npos;
    return at + 1;
}

bool FromOptionString(const HvoOdc* odc, unsigned keyId, std::string& value) {
    const char* text = odc->com.optionString;
    std::string key;
    if (!text || !LoadText(keyId, key))
        return false;
    // The value is cut from the lowered copy, so Name=ABC yields abc. Values read from the profile
    // do not pass through here.
    const std::string options = Lower(text);
    size_t start = FindValue(options, Lower(key.substr(0, 79)));
    if (start == std::string::npos)
        return false;
    // The value runs to the next comma or the end of the string, so it cannot contain a comma
    // itself. Blanks after the equals sign stay in it.
    size_t end = options.find(',', start);
    value = options.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

const char* Ini(const HvoOdc* odc) {
    return odc->com.instance ? odc->com.instance->iniPath : "";
}

void WriteKey(HvoOdc* odc, unsigned keyId, const char* value) {
    std::string section, key;
    // Without a section or key text nothing is written, and the caller is not told.
    if (!LoadText(HVO_SECTION, section) || !LoadText(keyId, key))
        return;
    plat::WritePrivateProfileString(section.c_str(), key.c_str(), value, Ini(odc));
}

} // namespace

// Looks at the option string alone, not at the profile. An empty value, as in "key=", counts as
// given.
bool HvoOptionGiven(const HvoOdc* odc, unsigned keyId) {
    std::string value;
    return FromOptionString(odc, keyId, value);
}

std::string HvoReadOptionString(HvoOdc* odc, unsigned keyId, const char* defaultValue) {
    std::string value;
    // The option string wins even with an empty value; the profile is not asked in that case.
    if (FromOptionString(odc, keyId, value))
        return value;
    std::string section, key;
    if (!LoadText(HVO_SECTION, section) || !LoadText(keyId, key))
        return defaultValue;
    // Limits a profile value to 79 characters; values from the option string have no such limit.
    char buffer[80];
    plat::GetPrivateProfileString(section.c_str(), key.c_str(), defaultValue, buffer, sizeof buffer,
                                  Ini(odc));
    return buffer;
}

int HvoReadOptionInt(HvoOdc* odc, unsigned keyId, int defaultValue) {
    std::string text = HvoReadOptionString(odc, keyId, "");
    // Empty stands for absent, so "key=" also gives the default, while text without a leading
    // number gives 0.
    if (text.empty())
        return defaultValue;
    // Like atoi: the leading number, 0 when there is none; held to the int range.
    std::string_view rest(text);
    int64_t value = 0;
    if (!plat::ScanInt(rest, value))
        return 0;
    // Clamped before the cast: 3000000000 becomes 2147483647 and does not wrap to a negative
    // number.
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

double HvoReadOptionReal(HvoOdc* odc, unsigned keyId, double defaultValue) {
    std::string text = HvoReadOptionString(odc, keyId, "");
    if (text.empty())
        return defaultValue;
    // Like atof: the leading number, 0 when there is none.
    std::string_view rest(text);
    double value = 0;
    return plat::ScanDouble(rest, value) ? value : 0.0;
}

void HvoWriteProfileFlag(HvoOdc* odc, unsigned keyId, bool value) {
    // Flags are kept as 1 and 0, so HvoReadOptionInt can read them back.
    WriteKey(odc, keyId, value ? "1" : "0");
}

void HvoWriteProfileReal(HvoOdc* odc, unsigned keyId, double value) {
    WriteKey(odc, keyId, HvoFormatReal(value).c_str());
}

void HvoWriteProfileLong(HvoOdc* odc, unsigned keyId, long value) {
    WriteKey(odc, keyId, std::to_string(value).c_str());
}

void HvoWriteProfileString(HvoOdc* odc, unsigned keyId, const char* value) {
    WriteKey(odc, keyId, value);
}

// ---- the application and file rectangles ---------------------------------

namespace {
// Two opposite corners for each of two rectangles: 0, 1 and 4, 5 are x and y in the application,
// 2, 3 and 6, 7 are x and y in the file. An option's key is firstKey plus this index.
constexpr unsigned kCornerKeys = 8;
}

// Equal corners make the factors infinite; such settings are refused.
bool HvoCornersFlat(const double* c) {
    // The finite test has to come first, because NaN compares unequal to everything and would pass
    // the comparison below.
    for (unsigned i = 0; i < kCornerKeys; ++i)
        if (!std::isfinite(c[i]))
            return true;
    return c[0] == c[4] || c[1] == c[5] || c[2] == c[6] || c[3] == c[7];
}

// Converts the application corners in place to context units, so it must run once per set of
// corners, even when it returns false. With resolution 100, scale 1, origin 0 and both rectangles
// from 0 to 10, the corners become 0, 0 and 1000, -1000. The factors are 0.01 and -0.01, and the
// point 500, -500 lands on 5, 5.
bool HvoSetCornerTransform(HvoOdc* odc) {
    double* c = odc->corners;
    const double k = odc->logicalResolution * odc->scale;
    // The sign of the origin tells which way y runs: from zero upwards, larger application values
    // mean smaller context values.
    const bool up = odc->originY >= 0;
    c[0] = k * c[0] + odc->originX;
    c[4] = k * c[4] + odc->originX;
    c[1] = up ? odc->originY - k * c[1] : odc->originY + k * c[1];
    c[5] = up ? odc->originY - k * c[5] : odc->originY + k * c[5];
    const double appW = c[4] - c[0], appH = c[5] - c[1];
    const double fileW = c[6] - c[2], fileH = c[7] - c[3];
    if (!(appW != 0 && appH != 0) || !std::isfinite(appW) || !std::isfinite(appH))
        return false;
    const double sx = std::fabs(fileW / appW);
    double sy = std::fabs(fileH / (c[1] - c[5]));
    // The factors were taken as absolute values; y is mirrored when the two heights run in
    // opposite directions.
    if ((appH < 0) != (fileH < 0))
        sy = -sy;
    // A zero file size gets through here as factor 0; HvoCornersFlat is the test that refuses it.
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return false;
    const IMAFNTAB* s = odc->services;
    // The order matters: the application corner moves to zero, the scale acts around it, and the
    // result moves to the file corner. Scaling first would also scale the offset.
    s->TranslateGMat3(&odc->transform, -c[0], -c[1], 0, 0);
    s->ScaleGMat3(&odc->transform, sx, sy, 0, 1);
    s->TranslateGMat3(&odc->transform, c[2], c[3], 0, 1);
    return true;
}

void HvoScalingCorners(HvoOdc* odc, bool fromApp, unsigned firstKey) {
    double* c = odc->corners;
    if (!fromApp) {
        // Without any settings both rectangles run from 0, 0 to 10, 10.
        for (unsigned i = 0; i < kCornerKeys; ++i)
            c[i] = HvoReadOptionReal(odc, firstKey + i, i < 4 ? 0.0 : 10.0);
        return;
    }
    // The reverse of the conversion in HvoSetCornerTransform. With resolution 100, scale 1 and
    // originX 100, a left edge of 300 becomes 2, and 100 * 2 + 100 gives 300 again. Resolution and
    // scale must not be zero.
    const double k = 1.0 / (odc->logicalResolution * odc->scale);
    const hvs::tagGRECT& s = odc->scalingBox;
    const hvs::tagGRECT& w = odc->worldBox;
    c[0] = k * (s.left - odc->originX);
    c[4] = k * (s.right - odc->originX);
    // Must make the same choice by the sign of originY as HvoSetCornerTransform, or y would not
    // come back to the same place.
    if (odc->originY >= 0) {
        c[1] = k * (odc->originY - s.bottom);
        c[5] = k * (odc->originY - s.top);
    } else {
        c[1] = k * (s.bottom - odc->originY);
        c[5] = k * (s.top - odc->originY);
    }
    c[2] = w.left;
    c[3] = w.bottom;
    c[6] = w.right;
    c[7] = w.top;
    // Single corners can be overridden from the option string. Corners stored in the profile are
    // not consulted here, so they cannot replace the application's own boxes.
    for (unsigned i = 0; i < kCornerKeys; ++i)
        if (HvoOptionGiven(odc, firstKey + i))
            c[i] = HvoReadOptionReal(odc, firstKey + i, 0.0);
}
