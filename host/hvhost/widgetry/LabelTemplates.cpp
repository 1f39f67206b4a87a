// hvhost label templates: a template library as the library dialog shows
// it: each template's main symbol and sub-texts, and its tile.
#include <cstdio>
#include <filesystem>
#include <string>

#include "LabelSubcommand.h"
#include "Session.h"
#include <drawcore/drawcore.h>
#include <platform/gdi/Capture.h>
#include <platform/gdi/Gdi.h>
#include <widgetry/TemplateLibrary.h>

namespace hvhost::label {
namespace {

// The edge in pixels of both the bitmap and the rectangle drawn into it, so the two always match.
constexpr int kTile = 75;

// Sides 0 to 3 index the table: 2 gives "line from the top". Any other value, negative ones
// included, means a string sub-text.
const char* SubTextKind(int ruleSide) {
    static const char* const kLines[] = {"line from the left", "line from the right", "line from the top",
                                         "line from the bottom"};
    return ruleSide >= 0 && ruleSide <= 3 ? kLines[ruleSide] : "string";
}

// Also run on a library that turned out damaged, so it relies only on what the array holds.
void Print(const hvc::CTemplateArray& library) {
    for (plat::INT_PTR i = 0; i < library.GetSize(); ++i) {
        const hvc::CMTXArray& t = library[i];
        std::printf("template %d: %d elements, %g x %g\n", int(i), int(t.GetSize()), t.Width(), t.Height());
        // An empty template keeps its heading line but has no t[0] to describe.
        if (t.GetSize() == 0)
            continue;
        const hvc::CMTXElement& main = t[0];
        // One byte longer than the face field and zeroed, so a name that fills the field
        // completely still ends in a NUL for %s.
        char face[sizeof main.fontItem.face + 1] = {};
        std::memcpy(face, main.fontItem.face, sizeof main.fontItem.face);
        std::printf("  main symbol: kind %d, code %d (0x%X), \"%s\", height %g\n", main.kind, main.code,
                    unsigned(main.code), face, main.height);
        for (plat::INT_PTR s = 0; s < main.subTexts.GetSize(); ++s) {
            const hvc::CMTXArray& sub = main.subTexts[s];
            std::printf("  sub-text %d: %s, alignment %d, at (%g, %g), text \"%s\"\n", int(s),
                        SubTextKind(sub.ruleSide), sub.alignment, sub.offset.x, sub.offset.y,
                        sub.GetTextString(false).GetString());
        }
    }
}

// The tile of each template as DIR/template-N.png.
bool DrawTiles(const hvc::CTemplateArray& library, const std::string& dir, std::string& error) {
    std::error_code ec;
    // With an error_code this does not throw; whether the folder is usable is settled by the save
    // below.
    std::filesystem::create_directories(dir, ec);
    for (plat::INT_PTR i = 0; i < library.GetSize(); ++i) {
        plat::HDC dc = plat::CreateCompatibleDC(nullptr);
        plat::BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(plat::BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kTile;
        info.bmiHeader.biHeight = kTile;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        plat::HBITMAP bitmap =
            dc ? plat::CreateDIBSection(dc, &info, plat::DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        bool saved = false;
        if (bitmap != nullptr) {
            // The previous object is kept because a bitmap has to be selected out of its device
            // context before it is deleted.
            plat::HGDIOBJ old = plat::SelectObject(dc, bitmap);
            hvc::DrawTemplateTile(dc, RECT{0, 0, kTile, kTile}, library[i], false, IMAGDC_BITMAP);
            saved = plat::SaveDCAsPng(dc, dir + "/template-" + std::to_string(i) + ".png", error);
            plat::SelectObject(dc, old);
            plat::DeleteObject(bitmap);
        } else {
            // Reached when either the device context or the bitmap could not be made.
            error = "cannot make a drawing surface";
        }
        if (dc != nullptr)
            plat::DeleteDC(dc);
        // Tested only after the device context is released. The first failure ends the run, and
        // tiles saved before it stay in the folder.
        if (!saved)
            return false;
    }
    return true;
}

// Checks all arguments before starting the session, so a usage error starts no library. args[0] is
// the subcommand's own name, hence the loop from 1.
int Templates(const Args& args) {
    std::string path, png;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--png") {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return UsageError(kName, "--png needs a folder");
            // Steps over the folder as well, so it is not taken for the library path on the next
            // turn.
            png = args[++i];
        } else if (args[i].size() > 1 && args[i][0] == '-' && args[i][1] == '-') {
            // Only a double dash marks an option; "-x" or a lone "-" is taken as the library path.
            return UsageError(kName, "unknown option '" + args[i] + "'");
        } else if (!path.empty()) {
            return UsageError(kName, "templates takes one library");
        } else {
            path = args[i];
        }
    }
    if (path.empty())
        return UsageError(kName, "templates needs a library file");
    // Declared before the library array, so it is destroyed after it and the libraries are still
    // up when the templates go.
    widgetry::Session session;
    std::string error;
    if (!session.Start("label", "", error))
        return Fail(error);
    hvc::CTemplateArray library;
    switch (hvc::ReadTemplateLibrary(path.c_str(), library)) {
    case hvc::LibraryRead::ok:
        break;
    case hvc::LibraryRead::cannotOpen:
        return Fail("cannot open '" + path + "'");
    case hvc::LibraryRead::damaged:
        // The templates read before the damage are still listed, then the command fails; the
        // array's size doubles as the number of good ones.
        Print(library);
        return Fail("'" + path + "' is damaged after template " + std::to_string(library.GetSize()));
    }
    std::printf("%s: %d templates\n", path.c_str(), int(library.GetSize()));
    Print(library);
    if (!png.empty() && !DrawTiles(library, png, error))
        return Fail(error);
    return kOk;
}

// Constructed during static initialisation, which enters the name in the subcommand table before
// main looks it up.
const Subcommand sub{"templates", Templates};

} // namespace
} // namespace hvhost::label
