// Settings of a filter: its strings, the option string of the request and
// the filter's section of the caller's profile, and the small text helpers
// the importers share.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include <hviframework/HviFramework.h>
#include <platform/base/Numbers.h>
#include <platform/base/Profile.h>
#include <platform/base/Text.h>

// Looks up a filter's settings by string id. Ids are first turned into section and key names from
// the module's string table; the option readers then go through HviLookupOption, where an item in
// the request's option text beats the caller's profile. The profile readers and writers skip the
// option text. HviMetafileOptionStep ties these together: it reads one flag, may let a dialog
// change it, and stores it for the next import. The remaining helpers cut file names and test
// number text without any settings. The string table has to be registered first, or readers that
// take a key id return their default or nothing.
int HviLoadString(unsigned id, char* buffer, int size) {
    return plat::LoadString(HviModule(), id, buffer, size);
}

// A string that loads with length 0 counts as missing and gives the fallback; a null fallback
// gives an empty string, so the result can always be used.
std::string HviString(unsigned id, const char* fallback) {
    char text[512];
    if (HviLoadString(id, text, sizeof text) > 0)
        return text;
    return fallback ? fallback : "";
}

namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Where the value of `key` starts in the option text (lower case both),
// or npos. Keys count only at the start of an item, so that one key's name
// inside another's ("Pen1" in "Pen10=") never matches.
size_t FindOptionValue(const std::string& options, const std::string& key) {
    if (key.empty())
        return std::string::npos;
    size_t item = 0;
    while (item <= options.size()) {
        size_t at = item;
        while (at < options.size() && (options[at] == ' ' || options[at] == '\t'))
            ++at;
        // `at` is at most options.size(), so compare cannot throw, and a key longer than the
        // remaining text simply compares unequal.
        if (options.compare(at, key.size(), key) == 0) {
            size_t after = at + key.size();
            while (after < options.size() && options[after] == ' ')
                ++after;
            // Without a '=' the item is no match and the scan goes on. For key "pen1" and item
            // "pen10=2" the next character is '0', so the item is passed over.
            if (after < options.size() && options[after] == '=')
                return after + 1;
        }
        const size_t comma = options.find(',', item);
        if (comma == std::string::npos)
            break;
        item = comma + 1;
    }
    return std::string::npos;
}

std::string Section(unsigned sectionId) {
    return HviString(sectionId);
}

const char* ProfilePath(const HviImportContext* context) {
    return context->instance->iniPath;
}

// Decimal conversion up to the first character that does not fit; no
// digits read as 0.
int ToInt(const char* text) {
    std::string_view view = text;
    int32_t value = 0;
    return plat::ScanInt(view, value) ? value : 0;
}

} // namespace

// Returns the length of the value put into `buffer`. An item in the option text wins even when its
// value is empty; the profile is asked only when the key is not there. Option values arrive in
// lower case and keep blanks after the '=': "Pen=3,Mode=Fast" with key "mode" gives "fast" and 4.
int HviLookupOption(HviImportContext* context, const char* section, const char* key, const char* defaultText,
                    char* buffer, int size) {
    if (size <= 0)
        return 0;
    if (context->options != nullptr && key != nullptr) {
        const std::string options = Lower(context->options);
        const size_t value = FindOptionValue(options, Lower(key));
        if (value != std::string::npos) {
            size_t end = options.find(',', value);
            if (end == std::string::npos)
                end = options.size();
            size_t n = end - value;
            // An 80-byte buffer takes at most 78 bytes of value. A size of 1 gives room 0, so the
            // terminator still fits.
            const size_t room = size >= 2 ? size_t(size - 2) : 0;
            if (n > room)
                n = plat::Utf8PrefixLength(options.data() + value, n, room);
            std::memcpy(buffer, options.data() + value, n);
            buffer[n] = '\0';
            return int(n);
        }
    }
    return int(plat::GetPrivateProfileString(section, key, defaultText ? defaultText : "", buffer,
                                             uint32_t(size), ProfilePath(context)));
}

// Tells only whether the key stands in the option text. "Pen=" counts as given here, although the
// int and real readers treat its empty value as unset.
bool HviOptionGiven(const HviImportContext* context, const char* key) {
    if (context->options == nullptr || key == nullptr)
        return false;
    return FindOptionValue(Lower(context->options), Lower(key)) != std::string::npos;
}

bool HviOptionGivenById(const HviImportContext* context, unsigned keyId) {
    char key[80];
    if (HviLoadString(keyId, key, sizeof key) == 0)
        return false;
    return HviOptionGiven(context, key);
}

// The default covers a key name that will not load and a value that is missing or empty. A value
// that is present but has no number, such as "Pen=abc", reads as 0 and not as the default.
int32_t HviReadOptionInt(HviImportContext* context, unsigned sectionId, unsigned keyId,
                         int32_t defaultValue) {
    char key[80];
    if (HviLoadString(keyId, key, sizeof key) == 0)
        return defaultValue;
    char value[80];
    const std::string section = Section(sectionId);
    // The empty default text is what makes a length of 0 mean "not set".
    if (HviLookupOption(context, section.c_str(), key, "", value, sizeof value) == 0)
        return defaultValue;
    return ToInt(value);
}

double HviReadOptionReal(HviImportContext* context, unsigned sectionId, unsigned keyId, double defaultValue) {
    char key[80];
    if (HviLoadString(keyId, key, sizeof key) == 0)
        return defaultValue;
    char value[80];
    const std::string section = Section(sectionId);
    if (HviLookupOption(context, section.c_str(), key, "", value, sizeof value) == 0)
        return defaultValue;
    double result = 0;
    std::string_view text = value;
    // As with the integers, text that does not scan gives 0.0, not `defaultValue`.
    return plat::ScanDouble(text, result) ? result : 0.0;
}

// Takes the key as text, not as an id, for callers that build key names themselves. False means
// the value is missing or empty.
bool HviReadOptionString(HviImportContext* context, unsigned sectionId, const char* key, char* buffer,
                         int size) {
    const std::string section = Section(sectionId);
    return HviLookupOption(context, section.c_str(), key, "", buffer, size) > 0;
}

// Ignores the option text, so a value given with the request does not show here.
int32_t HviReadProfileInt(HviImportContext* context, unsigned sectionId, unsigned keyId,
                          int32_t defaultValue) {
    char key[80];
    if (HviLoadString(keyId, key, sizeof key) == 0)
        return defaultValue;
    return int32_t(
        plat::GetPrivateProfileInt(Section(sectionId).c_str(), key, defaultValue, ProfilePath(context)));
}

int HviReadProfileString(HviImportContext* context, unsigned sectionId, unsigned keyId, char* buffer,
                         int size) {
    char key[80];
    if (size <= 0)
        return 0;
    // Cleared before the key is loaded, so that the caller finds an empty string when that load
    // fails.
    buffer[0] = '\0';
    if (HviLoadString(keyId, key, sizeof key) == 0)
        return 0;
    return int(plat::GetPrivateProfileString(Section(sectionId).c_str(), key, "", buffer, uint32_t(size),
                                             ProfilePath(context)));
}

// Both names must load; if either is missing nothing is written and the caller is not told.
void HviWriteProfileString(HviImportContext* context, unsigned sectionId, unsigned keyId, const char* text) {
    char key[80];
    char section[256];
    if (HviLoadString(keyId, key, sizeof key) == 0 || HviLoadString(sectionId, section, sizeof section) == 0)
        return;
    plat::WritePrivateProfileString(section, key, text, ProfilePath(context));
}

void HviWriteProfileFlag(HviImportContext* context, unsigned sectionId, unsigned keyId, bool flag) {
    HviWriteProfileString(context, sectionId, keyId, flag ? "1" : "0");
}

void HviWriteProfileReal(HviImportContext* context, unsigned sectionId, unsigned keyId, double value) {
    const std::string text = plat::FormatC("%lf", value);
    HviWriteProfileString(context, sectionId, keyId, text.c_str());
}

// Both separators count: paths from the host may be written either way.
void HviFileNamePart(const char* path, char* buffer, size_t size) {
    // Moves past each separator in turn, so the last one decides: "C:\art/logo.cgm" gives
    // "logo.cgm", and a path ending in a separator gives an empty name.
    const char* start = path;
    for (const char* p = path; *p; ++p)
        if (*p == ':' || *p == '\\' || *p == '/')
            start = p + 1;
    plat::CopyTruncated(buffer, size, start);
}

void HviStripExtension(char* text) {
    char* dot = nullptr;
    for (char* p = text; *p; ++p) {
        if (*p == '.')
            dot = p;
        else if (*p == ':' || *p == '\\' || *p == '/')
            dot = nullptr;
    }
    if (dot != nullptr)
        *dot = '\0';
}

// Checks the shape of the text without converting it: one point, which must come before the
// exponent, and one exponent letter, where 'd' counts like 'e'. "- 1.5d-3" passes, while "1.2.3"
// fails at the second point.
bool HviIsNumber(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*p))
        ++p;
    if (*p == '+' || *p == '-') {
        ++p;
        while (std::isspace(*p))
            ++p;
    }
    bool point = false, exponent = false, exponentSign = false;
    for (; *p; ++p) {
        if (std::isdigit(*p))
            continue;
        if (*p == '.' && !point && !exponent) {
            point = true;
        } else if ((*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') && !exponent) {
            exponent = true;
        } else if ((*p == '+' || *p == '-') && exponent && !exponentSign) {
            exponentSign = true;
        } else {
            return false;
        }
    }
    return true;
}

// Returns the option bits, or -1 when the user cancels the dialog. The 64-bit result keeps -1
// apart from every possible 32-bit set of options.
int64_t HviMetafileOptionStep(HviImportContext* context, const HviFlagOption& option,
                              bool (*dialog)(HviImportContext* context, uint32_t* options)) {
    const bool optionsDialog = (context->flags & HviRequestFlag::OptionsDialog) != 0;
    // An import from memory with no option text and no dialog takes the defaults without reading
    // or writing the profile.
    if (context->options == nullptr && context->memoryData != nullptr && !optionsDialog)
        return option.defaults;
    uint32_t options = 0;
    if (HviReadOptionInt(context, HVI_STR_SECTION, HVI_KEY_DEFAULTS, 0) != 0) {
        options = option.defaults;
        // In defaults mode only the request's own text may change the bit; a flag left in the
        // profile by an earlier import is ignored.
        if (HviOptionGivenById(context, option.keyId)) {
            const bool on = HviReadOptionInt(context, HVI_STR_SECTION, option.keyId, 1) != 0;
            options = on ? (options | option.bit) : (options & ~option.bit);
        }
    } else if (HviReadOptionInt(context, HVI_STR_SECTION, option.keyId, 1) != 0) {
        options |= option.bit;
    }
    // The dialog needs the request flag, the setting and a function to call. It edits `options` in
    // place, and cancelling returns before anything is stored.
    if (optionsDialog && HviReadOptionInt(context, HVI_STR_SECTION, HVI_KEY_SHOW_OPTION_DIALOG, 0) != 0 &&
        dialog != nullptr && !dialog(context, &options))
        return -1;
    // Stores the final state of the bit, whether it came from the dialog, the request or the
    // defaults.
    if (HviReadOptionInt(context, HVI_STR_SECTION, HVI_KEY_FORGET_OPTIONS, 0) == 0)
        HviWriteProfileFlag(context, HVI_STR_SECTION, option.keyId, (options & option.bit) != 0);
    return options;
}
