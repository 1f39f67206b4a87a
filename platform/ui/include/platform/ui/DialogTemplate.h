// Dialog templates: the published in-memory layout (the classic form and the
// extended form with help ids and font weight) read from a sized block, and
// the C++ form a module keeps in its resources. Both become one model, which
// the dialog manager creates windows from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <platform/base/Module.h>
#include <platform/base/Resource.h>
#include <platform_ui/platform_ui_export.h>

namespace plat {

// Dialog styles read by the dialog manager.
inline constexpr uint32_t DS_ABSALIGN = 0x01;
inline constexpr uint32_t DS_SYSMODAL = 0x02;
inline constexpr uint32_t DS_3DLOOK = 0x04;
inline constexpr uint32_t DS_FIXEDSYS = 0x08;
inline constexpr uint32_t DS_NOFAILCREATE = 0x10;
inline constexpr uint32_t DS_LOCALEDIT = 0x20;
inline constexpr uint32_t DS_SETFONT = 0x40;
inline constexpr uint32_t DS_MODALFRAME = 0x80;
inline constexpr uint32_t DS_NOIDLEMSG = 0x100;
inline constexpr uint32_t DS_SETFOREGROUND = 0x200;
inline constexpr uint32_t DS_CONTROL = 0x400;
inline constexpr uint32_t DS_CENTER = 0x800;
inline constexpr uint32_t DS_CENTERMOUSE = 0x1000;
inline constexpr uint32_t DS_CONTEXTHELP = 0x2000;
inline constexpr uint32_t DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// A name that is either a string or a 16-bit ordinal (the template's
// 0xFFFF-prefixed form).
struct TemplateName {
    std::string text;
    int ordinal = -1; // -1: the name is `text` (empty: none)

    bool IsOrdinal() const { return ordinal >= 0; }
    bool Empty() const { return ordinal < 0 && text.empty(); }
};

struct DialogItemModel {
    uint32_t helpId = 0;
    uint32_t exStyle = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0; // dialog units
    uint32_t id = 0;                      // 16 bits in the classic form
    std::string className;                // the predefined classes by their names ("BUTTON", ...)
    TemplateName text;                    // an ordinal text names an icon or bitmap resource
    std::vector<uint8_t> creationData;
};

struct DialogTemplateModel {
    bool extended = false;
    uint32_t helpId = 0;
    uint32_t exStyle = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    TemplateName menu;
    TemplateName className; // empty: the dialog class
    std::string caption;
    // DS_SETFONT: the font every control gets.
    uint16_t pointSize = 0;
    uint16_t weight = 0;
    bool italic = false;
    uint8_t charSet = 1; // DEFAULT_CHARSET
    std::string face;
    std::vector<DialogItemModel> items;
};

// Reads a published in-memory template of `size` bytes. False (with the
// reason in `error` when given) when the block is shorter than what it
// claims, a string runs past its end, or the extended form has a version
// other than 1; nothing is read past `size`.
PLATFORM_UI_API bool ReadDialogTemplate(const void* data, size_t size, DialogTemplateModel& out,
                                        std::string* error = nullptr);

// Writes the model in the published layout (the extended form when
// `extended` is set), each item on a 4-byte boundary.
PLATFORM_UI_API std::vector<uint8_t> WriteDialogTemplate(const DialogTemplateModel& model);

// The name of a predefined class for its template atom (0x80 "BUTTON" ..
// 0x85 "COMBOBOX"); empty for another atom.
PLATFORM_UI_API const char* PredefinedClassName(unsigned atom);

// The C++ form of a template as a module keeps it in its resources. Its
// controls are visible, as a resource compiler makes them.
struct DialogControl {
    const char* className;
    const char* text;
    int id;
    uint32_t style;
    int16_t x, y, cx, cy;
    uint32_t exStyle = 0;
};

inline constexpr uint32_t kDialogResourceSignature = 0xFFFF0002u; // never a valid published template

struct DialogResource {
    uint32_t signature = kDialogResourceSignature;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    const char* caption = "";
    const char* face = nullptr; // with DS_SETFONT
    uint16_t pointSize = 0;
    const DialogControl* controls = nullptr;
    size_t count = 0;
    uint32_t exStyle = 0;
    const char* className = nullptr;
};

// The resource entry of a C++ template.
inline ResourceEntry DialogResourceEntry(unsigned id, const DialogResource& dialog) {
    return {ResourceType::Dialog, id, nullptr, &dialog, sizeof dialog};
}
inline ResourceEntry DialogResourceEntry(const char* name, const DialogResource& dialog) {
    return {ResourceType::Dialog, 0, name, &dialog, sizeof dialog};
}

PLATFORM_UI_API DialogTemplateModel ModelFromResource(const DialogResource& dialog);

// The template of a module's dialog resource, by id or by name (an id given
// as a name pointer below 0x10000 is taken as the id), in either form.
// False when the module has no such resource or its bytes are not a valid
// template.
PLATFORM_UI_API bool LoadDialogTemplate(ModuleHandle module, const char* name, DialogTemplateModel& out);

} // namespace plat
