// hvhost gdi: drawing scripts run through the drawing layer into a file, and
// the faces the text engine finds for face names.
#include "Command.h"
#include "CommandLine.h"
#include "FontReport.h"
#include "OutputFile.h"
#include "Outputs.h"
#include "Script.h"

#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace hvhost {

namespace {

constexpr const char* kName = "gdi";

// The usage text: the fixed part, the output kinds from their table, the
// script syntax.
const std::string& UsageText() {
    // The lambda builds the text once, on the first call, and the static string lives until the
    // program ends. The registration below keeps a c_str() into it, so this must not become a
    // local or a temporary.
    static const std::string text = [] {
        std::string s = "usage: hvhost gdi draw SCRIPT OUT [--size W,H] [--bpp N] [--dpi N] [--test-font]\n"
                        "       hvhost gdi play META OUT.png [--size W,H] [--test-font]\n"
                        "       hvhost gdi fonts [FACE...] [--height H] [--text T] [--dpi N]\n"
                        "\n"
                        "draw   runs SCRIPT, one drawing call a line, on a DC and writes OUT:\n"
                        "  --size W,H    the surface in pixels (default 640,480; 1 to 16384 each)\n"
                        "  --bpp N       bits a pixel: 1, 4, 8, 16, 24 or 32 (default 32)\n"
                        "  --dpi N       the screen's resolution, which sizes fonts (default 96)\n"
                        "  --test-font   every face is the built-in test font (no font files)\n"
                        "The surface starts white. OUT's extension says what is written:\n";
        // Pads the extension to a column of ten: ".png" has four characters and gets six blanks.
        // An extension may have at most ten characters, since the subtraction is unsigned and
        // would wrap.
        for (const gdi::OutputKind& kind : gdi::OutputKinds())
            s += std::string("  ") + kind.extension +
                 std::string(10 - std::string(kind.extension).size(), ' ') + kind.what + "\n";
        s += "A line that cannot be run stops with 'SCRIPT:LINE: message' and exit status 1,\n"
             "and OUT is not written.\n"
             "\n";
        s += gdi::kScriptSyntaxHelp;
        s += "\nCalls (arguments by name):\n" + gdi::ScriptCallList();
        s += "\nplay   plays a metafile (.wmf, with or without the placeable header, or .emf)\n"
             "onto a white surface and writes it as PNG:\n"
             "  --size W,H    the surface (default: the picture's size at 96 dpi, else 640,480)\n"
             "  --test-font   every face is the built-in test font\n";
        s += "\nExample:\n"
             "  SelectObject CreatePen PS_DASH 1 0x0000FF\n"
             "  brush = CreateSolidBrush RGB 255 255 0\n"
             "  SelectObject brush\n"
             "  Ellipse 10 10 110 70\n"
             "  SelectObject CreateFont -16 0 0 0 FW_NORMAL 0 0 0 0 0 0 0 0 \"Arial\"\n"
             "  TextOut 10 80 \"Hello, world\"\n"
             "\n"
             "fonts  prints, for each FACE (default: every face name the mapping table\n"
             "names), the face and file the text engine uses, the text metrics and the\n"
             "extent of the text:\n"
             "  --height H    the LOGFONT height (default -16: a 16-pixel em)\n"
             "  --text T      the text measured (default \"Hello, world\")\n"
             "  --dpi N       the screen's resolution (default 96)\n"
             "\n"
             "Exit status: 0 done, 1 a failed script or output, 2 bad usage.\n";
        return s;
    }();
    return text;
}

// Needs exactly two parts, so "640" and "640,480,1" are refused. The numbers are written before
// the range is checked, so w and h mean nothing after false; both callers return a usage error at
// once.
bool ParseSize(const std::string& text, int& w, int& h) {
    std::vector<std::string> parts = SplitList(text);
    return parts.size() == 2 && ParseInt(parts[0], w) && ParseInt(parts[1], h) && w >= 1 && h >= 1 &&
           w <= 16384 && h <= 16384;
}

// The lower bound also keeps zero out, which matters because OpenEmf divides by the dpi.
bool ParseDpi(const std::string& text, int& dpi) {
    return ParseInt(text, dpi) && dpi >= 24 && dpi <= 4800;
}

// Scripts are typed by people; a file this large is a mistake, not a drawing.
constexpr std::streamoff kMaxScriptBytes = std::streamoff(16) << 20;
// A metafile far past what any drawing records is refused before it is read.
constexpr std::streamoff kMaxMetafileBytes = std::streamoff(256) << 20;

// Reads a whole input file of at most maxBytes; what names the input in
// messages ("script", "metafile").
bool ReadInput(const std::string& path, const char* what, std::streamoff maxBytes, std::string& text,
               std::string& error) {
    std::error_code ec;
    // A path that does not exist passes this test and gets its message from the open below; a
    // directory or a pipe is stopped here, before an open or a read could block or behave oddly.
    // The error_code overloads keep the checks from throwing.
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
        error = std::string("the ") + what + " is not a regular file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::string("cannot read the ") + what;
        return false;
    }
    // The size comes from seeking to the end, so the limit is applied before the content is
    // loaded. A file of exactly maxBytes still passes.
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > maxBytes) {
        // The shift turns bytes back into the megabytes of the constants: 16777216 >> 20 is 16.
        error = std::string("the ") + what + " is larger than " + std::to_string(maxBytes >> 20) + " MB";
        return false;
    }
    std::ostringstream all;
    // An empty file inserts nothing, which sets the fail bit on the string stream and not on the
    // input, so it reads as an empty text and not as an error.
    all << in.rdbuf();
    text = all.str();
    if (in.bad()) {
        error = std::string("cannot read the ") + what;
        return false;
    }
    return true;
}

// Reads the present configuration first so that only the dpi changes. Call it before a DC is made
// or a font is measured, as Draw and Fonts do.
void UseDpi(int dpi) {
    plat::ScreenConfig screen = plat::GetScreenConfig();
    screen.dpi = dpi;
    plat::SetScreenConfig(screen);
}

// Checks the options, the file count and the output's extension before it reads the script, so bad
// usage touches no file. After that it sets up the text engine, opens the target, runs the script,
// saves and closes, in that order.
int Draw(const Args& args) {
    gdi::CanvasOptions canvas;
    bool testFont = false;
    std::vector<std::string> files;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that needs a value but stands last matches none of the value branches and ends
        // up as an unknown option: "draw a b --size" complains about '--size'.
        bool hasValue = i + 1 < args.size();
        if (a == "--size" && hasValue) {
            if (!ParseSize(args[++i], canvas.width, canvas.height))
                return UsageError(kName, "--size takes W,H, each 1 to 16384");
        } else if (a == "--bpp" && hasValue) {
            // Parsed into a local first, so the canvas receives a depth only after it has been
            // found in the list. IndexedColors and OpenBitmap rely on that list.
            int bpp = 0;
            if (!ParseInt(args[++i], bpp) ||
                (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
                return UsageError(kName, "--bpp takes 1, 4, 8, 16, 24 or 32");
            canvas.bitsPerPixel = bpp;
        } else if (a == "--dpi" && hasValue) {
            if (!ParseDpi(args[++i], canvas.dpi))
                return UsageError(kName, "--dpi takes 24 to 4800");
        } else if (a == "--test-font") {
            testFont = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" has size 1, fails this branch's test and is taken as a file name.
            return UsageError(kName, "unknown option '" + a + "'");
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2)
        return UsageError(kName, "draw takes SCRIPT and OUT");
    const std::string& scriptPath = files[0];
    const std::string& out = files[1];
    const gdi::OutputKind* kind = gdi::FindOutputKind(out);
    if (!kind)
        return UsageError(kName, "OUT must end in one of the extensions 'hvhost help gdi' lists");
    std::string script, readError;
    if (!ReadInput(scriptPath, "script", kMaxScriptBytes, script, readError)) {
        std::fprintf(stderr, "hvhost gdi: %s: %s\n", scriptPath.c_str(), readError.c_str());
        return kFailed;
    }
    // Both settings come before open, because the DC made there and the fonts the script creates
    // depend on them.
    UseDpi(canvas.dpi);
    plat::UseTestFontForAllFaces(testFont);

    std::string error;
    gdi::DrawingTarget target;
    if (!kind->open(canvas, target, error)) {
        std::fprintf(stderr, "hvhost gdi: %s\n", error.c_str());
        return kFailed;
    }
    gdi::ScriptError scriptError;
    // The target is closed without a save, so lines that had already drawn leave no trace in OUT.
    // The message starts with the script's path and line, in the form the help text promises.
    if (!gdi::RunScript(target.dc, script, scriptError)) {
        kind->close(target);
        std::fprintf(stderr, "%s:%d: %s\n", scriptPath.c_str(), scriptError.line,
                     scriptError.message.c_str());
        return kFailed;
    }
    PendingOutput file;
    // The && chain stops at the first step that fails: save writes to the temporary path, and
    // Commit is reached only when that went well. The failing step leaves its message in error.
    bool saved = file.Create(out, error) && kind->save(target, file.Temporary(), error) && file.Commit(error);
    // Must follow save, which still needs the DC, and runs whether or not the save worked. It does
    // not touch error, which is printed below.
    kind->close(target);
    if (!saved) {
        std::fprintf(stderr, "hvhost gdi: %s: %s\n", out.c_str(), error.c_str());
        return kFailed;
    }
    return kOk;
}

// Works like Draw with a metafile in place of the script. There is no --bpp or --dpi, so the
// canvas keeps its 32 bits a pixel and 96 dpi.
int Play(const Args& args) {
    gdi::CanvasOptions canvas;
    // Remembers that --size was given, so that the picture's own size does not replace it further
    // down.
    bool sized = false, testFont = false;
    std::vector<std::string> files;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--size" && i + 1 < args.size()) {
            if (!ParseSize(args[++i], canvas.width, canvas.height))
                return UsageError(kName, "--size takes W,H, each 1 to 16384");
            sized = true;
        } else if (a == "--test-font") {
            testFont = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError(kName, "unknown option '" + a + "'");
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2)
        return UsageError(kName, "play takes META and OUT");
    const gdi::OutputKind* kind = gdi::FindOutputKind(files[1]);
    // Compares the extension of the row that was found, not the path, so "OUT.PNG" is accepted as
    // well: FindOutputKind has already ignored the case.
    if (!kind || std::string(kind->extension) != ".png")
        return UsageError(kName, "play writes a .png");
    std::string bytes;
    std::string readError;
    if (!ReadInput(files[0], "metafile", kMaxMetafileBytes, bytes, readError)) {
        std::fprintf(stderr, "hvhost gdi: %s: %s\n", files[0].c_str(), readError.c_str());
        return kFailed;
    }
    // A plain WMF states no size; MetafileSize then writes nothing and the canvas stays at 640 by
    // 480.
    if (!sized)
        gdi::MetafileSize(bytes, 96, canvas.width, canvas.height);
    plat::UseTestFontForAllFaces(testFont);
    std::string error;
    gdi::DrawingTarget target;
    if (!kind->open(canvas, target, error)) {
        std::fprintf(stderr, "hvhost gdi: %s\n", error.c_str());
        return kFailed;
    }
    // A metafile that breaks off half way may have drawn something already; closing the target
    // without saving drops that picture.
    if (!gdi::PlayMetafile(bytes, target, error)) {
        kind->close(target);
        std::fprintf(stderr, "hvhost gdi: %s: %s\n", files[0].c_str(), error.c_str());
        return kFailed;
    }
    PendingOutput file;
    bool saved =
        file.Create(files[1], error) && kind->save(target, file.Temporary(), error) && file.Commit(error);
    kind->close(target);
    if (!saved) {
        std::fprintf(stderr, "hvhost gdi: %s: %s\n", files[1].c_str(), error.c_str());
        return kFailed;
    }
    return kOk;
}

// FACE arguments are gathered in the order given. With none, query.faces stays empty, which asks
// ReportFonts for the names of the mapping table.
int Fonts(const Args& args) {
    gdi::FontQuery query;
    int dpi = 96;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        if (a == "--height" && hasValue) {
            // ++i consumes the value before the test for a leading '-' can see it, so "--height
            // -32" works. As in a LOGFONT, a negative height is the em and a positive one the
            // cell.
            if (!ParseInt(args[++i], query.height) || query.height < -16384 || query.height > 16384)
                return UsageError(kName, "--height takes -16384 to 16384");
        } else if (a == "--text" && hasValue) {
            query.text = args[++i];
        } else if (a == "--dpi" && hasValue) {
            if (!ParseDpi(args[++i], dpi))
                return UsageError(kName, "--dpi takes 24 to 4800");
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError(kName, "unknown option '" + a + "'");
        } else {
            query.faces.push_back(a);
        }
    }
    UseDpi(dpi);
    std::string report;
    // The one string has two uses: the report on success, the error message on failure.
    if (!gdi::ReportFonts(query, report)) {
        std::fprintf(stderr, "hvhost gdi: %s\n", report.c_str());
        return kFailed;
    }
    std::string error;
    if (!WriteOutput("", report, error)) {
        std::fprintf(stderr, "hvhost gdi: %s\n", error.c_str());
        return kFailed;
    }
    return kOk;
}

// Hands the whole argument list on, so args[0] is still the subcommand's name and the subcommands'
// loops start at 1.
int Run(const Args& args) {
    if (args.empty())
        return UsageError(kName, "no subcommand given (draw, play or fonts)");
    if (args[0] == "draw")
        return Draw(args);
    if (args[0] == "play")
        return Play(args);
    if (args[0] == "fonts")
        return Fonts(args);
    return UsageError(kName, "unknown subcommand '" + args[0] + "'");
}

// Built during static initialisation, which calls UsageText before Run can be reached. The tables
// that text is made of, kOutputKinds and kCalls, must therefore stay constant-initialised: one
// that needed code to fill it might still be empty at this point.
const Registration reg{
    {kName, "draw a script of drawing calls into a file; play a metafile; show the text engine's faces",
     UsageText().c_str(), Run}};

} // namespace

} // namespace hvhost
