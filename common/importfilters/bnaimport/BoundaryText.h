// What the two boundary-text importers (BNA and BLN) share: their option
// word with its keys and dialogs, the header object and the run around
// their own format test and record parser.
#pragma once

#include <cstdint>
#include <string>

#include <hviframework/HviFramework.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/DialogTemplate.h>
#include <platform/ui/Window.h>

namespace btext {

inline constexpr uint32_t kAreasToCurves = 0x01;
inline constexpr uint32_t kProjectionLatLong = 0x02;
inline constexpr uint32_t kDefaultOptions = kProjectionLatLong;
inline constexpr unsigned kKeyAreasToCurves = 2002;
inline constexpr unsigned kKeyProjectionLatLong = 2003;

struct BoundaryContext;

// One importer's identity and format.
struct Format {
    uint16_t moduleId;
    const char* optionsDialog;
    const char* projectionDialog;
    unsigned helpId;
    // The names of the header's named-ID template.
    const char* const* idNames;
    size_t idNameCount;
    // The format test over the open stream.
    bool (*test)(BoundaryContext* c);
    // The object pass after the header: records until the end.
    int32_t (*records)(BoundaryContext* c);
};

struct BoundaryContext : HviImportContext {
    const Format* format = nullptr;
    uint32_t options = kDefaultOptions;
    uint32_t workingOptions = 0;
    bool AreasToCurves() const { return (options & kAreasToCurves) != 0; }
};

// The dialogs' controls, shared by both importers' templates.
extern const plat::DialogControl kOptionsControls[];
extern const size_t kOptionsControlCount;
extern const plat::DialogControl kProjectionControls[];
extern const size_t kProjectionControlCount;

// The steps both importers' descriptors name; the context's format gives
// each importer's own parts. False from the options: the dialog was
// cancelled.
bool OptionStep(BoundaryContext* c);
bool FormatTest(BoundaryContext* c);
int32_t ImportPass(BoundaryContext* c);

// An ID text: UTF-8 of the token, cut at `width` bytes.
std::string IdText(const char* bytes, size_t length, size_t width);
void CopyId(char (&out)[80], const std::string& text);

int32_t Fail(BoundaryContext* c, uint16_t id);

} // namespace btext
