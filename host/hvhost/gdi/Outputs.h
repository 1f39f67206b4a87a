// The files `hvhost gdi draw` can write, chosen by the output's extension:
// each kind opens a DC to draw on and saves what was drawn. A new kind is a
// new row of kOutputKinds.
#pragma once

#include <platform/gdi/GdiTypes.h>

#include <span>
#include <string>

namespace hvhost::gdi {

// The drawing surface the options ask for.
struct CanvasOptions {
    int width = 640;
    int height = 480;
    int bitsPerPixel = 32;
    int dpi = 96;
};

// A DC being drawn on, with whatever its kind needs to save and release it.
struct DrawingTarget {
    plat::HDC dc = nullptr;
    plat::HGDIOBJ object = nullptr;   // what the kind made for the DC (a bitmap)
    plat::HGDIOBJ previous = nullptr; // what the DC held before it
    CanvasOptions options;            // what it was opened with
};

struct OutputKind {
    const char* extension; // lower case, with the dot
    const char* what;      // for the help text
    // Makes the DC; false with a message.
    bool (*open)(const CanvasOptions& options, DrawingTarget& target, std::string& error);
    // Writes the drawing to path (the output's temporary); false with a message.
    bool (*save)(DrawingTarget& target, const std::string& path, std::string& error);
    // Releases the DC and what open made, saved or not.
    void (*close)(DrawingTarget& target);
};

std::span<const OutputKind> OutputKinds();
// The kind whose extension ends path (case ignored), or null.
const OutputKind* FindOutputKind(const std::string& path);

// A metafile's bytes (WMF, with or without the placeable header, or EMF)
// played onto a target's whole surface: an EMF's frame and a placeable
// header's box fill it; a plain WMF plays in the target's own units.
// False with a message for bytes that are not a metafile.
bool PlayMetafile(const std::string& bytes, DrawingTarget& target, std::string& error);
// The picture's size in pixels at `dpi` (the EMF frame, the placeable box);
// false when the bytes do not say.
bool MetafileSize(const std::string& bytes, int dpi, int& width, int& height);

} // namespace hvhost::gdi
