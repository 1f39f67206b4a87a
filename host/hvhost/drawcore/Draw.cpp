// hvhost draw: a scene of drawing calls through drawcore, as a PNG drawn by
// the screen processor or exported through the processor of the output's
// extension (a .rec output is the recorder's call log).
#include "Command.h"
#include "CommandLine.h"
#include "OutputFile.h"
#include "Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

#include <drawcore/ImaExport.h>
#include <drawcore/drawcore.h>
#include <platform/base/Endian.h>
#include <platform/base/Files.h>
#include <platform/base/Numbers.h>
#include <platform/gdi/Capture.h>
#include <platform/gdi/Gdi.h>
#include <platform/gdi/Metafile.h>
#include <toolbase/CallerInstance.h>

namespace {

// Turns a text scene of drawing calls into one output file. Run parses the arguments into an
// Options, gets the scene text from a file or a built-in sample, and reads it into a list of calls
// before the output is created. It then starts the toolbase and drawcore on a host profile, and
// DrawPng or DrawExport makes a drawing context, plays the calls through the function table and
// destroys the context. Both write to the temporary of a PendingOutput, which Run commits after
// drawcore has ended and only if the status is still kOk.
constexpr const char* kUsage =
    "usage: hvhost draw SCENE OUT [--size W,H] [--box X1,Y1,X2,Y2] [--page X1,Y1,X2,Y2]\n"
    "                   [--processor NAME] [--options \"K=V,...\"] [--profile FILE]\n"
    "       hvhost draw --sample lines|areas|patterns|map|text|markers|bitmaps OUT [options]\n"
    "\n"
    "Draws SCENE, one drawing call a line (a drawing-table slot name and its\n"
    "arguments: points as x y pairs, sizes first as 4,4,12, colours #RRGGBB,\n"
    "'#' comments). Files are drawn into a box: DrawDIB (a .bmp), DrawHVBitmap\n"
    "(any image), WinEnhMetafile and WinMetafile take X1 Y1 X2 Y2 FILE; Import\n"
    "EXT FILE X1 Y1 X2 Y2 draws FILE through the import filter the profile lists\n"
    "for EXT. OUT.png: the screen processor on a white 24-bit bitmap of\n"
    "--size (default 800,600; the map sample 6400,4800); --box maps that\n"
    "world box onto it with y up, else world units are pixels. Any other\n"
    "extension: the output processor for it (or --processor) exports, with\n"
    "--box as the logical box and --page in inches; OUT.rec is the recorder's\n"
    "call log. --options is the option text for the processor; --profile\n"
    "names the host profile (by default one\n"
    "listing the screen processor, the recorder and the metafile import filters).\n"
    "Exit status: 0 drawn, 1 drawcore refused (its report on stderr), 2 bad usage.\n";

// Run writes this to a temporary .ini when --profile is not given. The scene's Import calls depend
// on the import filter lines, and DrawExport can choose only among the processors listed here.
constexpr const char* kDefaultProfile =
    "[Output Processors]\nScreen=HVSCREEN.DLL N\nRecorder=HVRECORD.DLL F rec\n"
    "[Font Engines]\nFreeType=VYRFT.DLL\nSymbols=VYRSYM.DLL\n"
    "[HV Import Filters]\nWindows Enhanced Metafile=EMFIMPORT.DLL;emf;\nWindows "
    "Metafile=WMFIMPORT.DLL;wmf;\n";

// With a sample named, scene stays empty. The has... flags tell a given value from a default: a
// sample's own size, the box mapping and the page size are chosen by them.
struct Options {
    std::string scene;
    std::string sample;
    std::string out;
    int width = 800;
    int height = 600;
    bool hasSize = false;
    bool hasBox = false;
    hvs::tagGRECT box{};
    bool hasPage = false;
    hvs::tagGRECT page{};
    std::string processor;
    std::string options;
    std::string profile;
};

int g_reports = 0;

// Drops the CR before each LF. The search starts again from the front after every erase, so CR CR
// LF also ends as a single LF. A null text gives an empty string.
std::string Unix(const char* text) {
    std::string s(text ? text : "");
    for (size_t i; (i = s.find("\r\n")) != std::string::npos;)
        s.erase(i, 1);
    return s;
}

// Errors get their details printed; notices (the version banner) are quiet.
int PrintReport(const _HVERRINFO* info) {
    // Notices, and the version notes of the import filters a drawing goes
    // through, are not shown.
    if (info->wFlags == 0x8004 || info->wFlags == 4)
        return 0;
    // A report without the details flag is answered with a request for details and not printed;
    // the message is printed on a call that carries the flag.
    if (!(info->wFlags & HVERR_DETAILS))
        return HVERR_ANSWER_DETAILS;
    ++g_reports;
    std::fprintf(stderr, "hvhost draw: drawcore error %u: %s\n", info->wMessageID,
                 Unix(info->pszMessage).c_str());
    return 0;
}

// Takes exactly n finite numbers separated by commas. The k >= n test comes first so that a
// surplus part is not stored past the end of out: "800,600,1" with n = 2 fails at k = 2. On false,
// out may already hold some of the numbers.
bool ParseNumbers(const std::string& text, double* out, int n) {
    std::stringstream s(text);
    int k = 0;
    for (std::string part; std::getline(s, part, ',');) {
        if (k >= n || !plat::ParseDouble(part, out[k]) || !std::isfinite(out[k]))
            return false;
        ++k;
    }
    return k == n;
}

// Returns kOk or the status of a usage error. An option that needs a value but stands last fails
// its hasValue test and ends in the unknown option answer.
int ParseArgs(const hvhost::Args& args, Options& o) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        double v[4];
        if (a == "--size" && hasValue) {
            // ParseNumbers has to succeed before v is looked at, as v starts uninitialised. The
            // floor comparisons admit whole numbers only, so the casts below lose nothing: 800.5
            // is refused.
            if (!ParseNumbers(args[++i], v, 2) || v[0] < 1 || v[1] < 1 || v[0] > 20000 || v[1] > 20000 ||
                v[0] != std::floor(v[0]) || v[1] != std::floor(v[1]))
                return hvhost::UsageError("draw", "bad --size (W,H from 1 to 20000)");
            o.width = static_cast<int>(v[0]);
            o.height = static_cast<int>(v[1]);
            o.hasSize = true;
        } else if ((a == "--box" || a == "--page") && hasValue) {
            // The corners may come in either order, but equal ones are refused because MapBox
            // divides by both extents of the box.
            if (!ParseNumbers(args[++i], v, 4) || v[0] == v[2] || v[1] == v[3])
                return hvhost::UsageError("draw", "bad " + a + " (X1,Y1,X2,Y2 with an extent)");
            (a == "--box" ? o.hasBox : o.hasPage) = true;
            (a == "--box" ? o.box : o.page) = {v[0], v[1], v[2], v[3]};
        } else if (a == "--processor" && hasValue) {
            o.processor = args[++i];
        } else if (a == "--options" && hasValue) {
            o.options = args[++i];
        } else if (a == "--profile" && hasValue) {
            o.profile = args[++i];
        } else if (a == "--sample" && hasValue) {
            o.sample = args[++i];
        } else if (a.rfind("--", 0) == 0) {
            return hvhost::UsageError("draw", "unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    // A sample takes the place of SCENE, which leaves OUT as the one positional argument.
    size_t want = o.sample.empty() ? 2 : 1;
    if (positional.size() != want)
        return hvhost::UsageError("draw", o.sample.empty() ? "expected SCENE and OUT" : "expected OUT");
    // A size given with --size wins over the sample's own. An unknown sample name is not refused
    // here but in Run, where SampleScene returns null for it.
    if (o.sample.empty())
        o.scene = positional[0];
    else if (!o.hasSize)
        hvhost::draw::SampleSize(o.sample, o.width, o.height);
    o.out = positional.back();
    return hvhost::kOk;
}

// Case is ignored, so OUT.PNG is drawn by DrawPng as well. The length test keeps the pointer from
// starting before the text.
bool EndsWithPng(const std::string& path) {
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".png") == 0;
}

// The world box onto the bitmap, y up. The matrix only scales and moves
// (it mirrors nothing, so text and markers keep their way round); the
// processor's mapping turns its y up, as a device's mapping turns a page's.
void MapBox(const IMAFNTAB& t, GDCHANDLE h, const Options& o) {
    if (!o.hasBox)
        return;
    double left = std::min(o.box.left, o.box.right), right = std::max(o.box.left, o.box.right);
    double low = std::min(o.box.top, o.box.bottom), high = std::max(o.box.top, o.box.bottom);
    // The two scales are independent, so a box of other proportions than the bitmap is stretched.
    // With --size 800,600 and --box 0,0,400,300 both are 2: world (100, 50) becomes (200, 100),
    // and the viewport below puts it in pixel row 600 - 100 = 500.
    double sx = o.width / (right - left);
    double sy = o.height / (high - low);
    // The shift is in scaled units, so that the box's lower left corner lands at 0,0: for a left
    // edge of 100 and sx = 2 it is -200, and 2 * 100 - 200 = 0.
    hvs::tagGMAT2 m{sx, 0, 0, sy, -left * sx, -low * sy};
    t.SetCTM2(h, &m, 3);
    // The negative viewport height with its origin at the bottom row turns y up. The anisotropic
    // mode is set before the extents because GDI's fixed modes ignore them.
    POINT windowOrigin{0, 0}, windowExtent{o.width, o.height};
    POINT viewportOrigin{0, o.height}, viewportExtent{o.width, -o.height};
    t.SetMapMode(h, plat::MM_ANISOTROPIC);
    t.SetWindow(h, &windowOrigin, &windowExtent);
    t.SetViewport(h, &viewportOrigin, &viewportExtent);
}

// Draws on a white bitmap selected into the device context behind a compatible GDC, and saves that
// device context as a PNG. Failures after the contexts exist only set status, so that the one
// clean-up at the end serves every path.
int DrawPng(const IMAFNTAB& t, const Options& o, const std::vector<hvhost::draw::SceneCall>& calls,
            hvhost::PendingOutput& file) {
    // The window context is only the model for the compatible one that is drawn on. If the second
    // cannot be made, the first still has to be destroyed.
    GDCHANDLE screen = t.CreateWindowGDC(nullptr, 0, 0);
    GDCHANDLE h = screen ? t.CreateCompatibleGDC(screen, 0, 0) : nullptr;
    if (!h) {
        if (screen)
            t.DestroyGDC(screen);
        return hvhost::kFailed;
    }
    plat::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(plat::BITMAPINFOHEADER);
    info.bmiHeader.biWidth = o.width;
    info.bmiHeader.biHeight = o.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    plat::HBITMAP bitmap = plat::CreateDIBSection(nullptr, &info, plat::DIB_RGB_COLORS, &bits, nullptr, 0);
    int status = hvhost::kOk;
    std::string error;
    if (!bitmap) {
        std::fprintf(stderr, "hvhost draw: cannot make a %d x %d bitmap\n", o.width, o.height);
        status = hvhost::kFailed;
    } else {
        // Rows of a DIB are padded to a multiple of four bytes: 5 pixels take 15 bytes and become
        // 16. Setting all bytes to 0xFF gives the white ground.
        std::memset(bits, 0xFF, ((static_cast<size_t>(o.width) * 3 + 3) & ~size_t(3)) * o.height);
        auto dc = static_cast<plat::HDC>(t.GetAssociatedDC(h));
        // The bitmap must be selected before the mapping is set and the scene is run, or the
        // drawing would not reach its pixels.
        plat::SelectObject(dc, bitmap);
        MapBox(t, h, o);
        if (!hvhost::draw::RunScene(t, h, calls, error)) {
            std::fprintf(stderr, "hvhost draw: %s\n", error.c_str());
            status = hvhost::kFailed;
        } else if (!plat::SaveDCAsPng(dc, file.Temporary(), error)) {
            std::fprintf(stderr, "hvhost draw: %s\n", error.c_str());
            status = hvhost::kFailed;
        }
    }
    // The contexts go before the bitmap, since GDI does not delete a bitmap that is still selected
    // into a device context.
    t.DestroyGDC(h);
    t.DestroyGDC(screen);
    if (bitmap)
        plat::DeleteObject(bitmap);
    return status;
}

// Gives the index by which drawcore knows the processor, or -1 if none has the name. Case is
// ignored and the first match wins.
int ProcessorByName(const IMAFNTAB& t, const std::string& name) {
    for (int i = 0; i < t.GetOutputProcessorCount(); ++i) {
        HvoProcessorInfo info{};
        t.GetOutputProcessorInfo(i, &info);
        if (strcasecmp(info.entry.name, name.c_str()) == 0)
            return i;
    }
    return -1;
}

// The processor is chosen by --processor, else from the final name o.out, while Export is given
// the temporary's path. Finding no processor is a usage error; a failing export or scene is
// kFailed.
int DrawExport(const IMAFNTAB& t, const Options& o, const std::vector<hvhost::draw::SceneCall>& calls,
               hvhost::PendingOutput& file) {
    int32_t processor = -1;
    if (!o.processor.empty()) {
        processor = ProcessorByName(t, o.processor);
        if (processor < 0)
            return hvhost::UsageError("draw", "no output processor named '" + o.processor + "'");
    } else if (t.GetOutputProcessorForFile(o.out.c_str(), &processor) != 1) {
        return hvhost::UsageError("draw", "no output processor takes '" + o.out + "' (use --processor)");
    }
    // Without --box the logical box is the size from 0,0, and without --page 1000 logical units
    // make an inch: the default 800 x 600 gives a page of 0.8 x 0.6 inches.
    hvs::tagGRECT box = o.hasBox ? o.box : hvs::tagGRECT{0, 0, double(o.width), double(o.height)};
    hvs::tagGRECT page =
        o.hasPage ? o.page
                  : hvs::tagGRECT{0, 0, (box.right - box.left) / 1000, (box.bottom - box.top) / 1000};
    // The same box on both sides of the mapping makes world coordinates equal to logical ones, so
    // the scene's numbers are used as written.
    CImaExportInfo info(0, box, page, CImaLogToWorld(box, box),
                        o.options.empty() ? nullptr : o.options.c_str());
    GDCHANDLE h = t.Export(file.Temporary().c_str(), &info, processor, 0);
    if (!h)
        return hvhost::kFailed;
    std::string error;
    int status = hvhost::kOk;
    if (!hvhost::draw::RunScene(t, h, calls, error)) {
        std::fprintf(stderr, "hvhost draw: %s\n", error.c_str());
        status = hvhost::kFailed;
    }
    // DestroyGDC stands first in the condition so that it runs even after a failed scene. Its own
    // failure turns an export that went well so far into a failed one.
    if (!t.DestroyGDC(h) && status == hvhost::kOk)
        status = hvhost::kFailed;
    return status;
}

// Reads the whole file without translating line ends. An empty file is no error: copying no
// characters sets the fail bit of s, not a bad bit on in.
bool ReadText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

// The files --sample bitmaps draws, made in a folder of their own: a 24-bit
// bitmap and an enhanced and an old-style metafile of a few shapes.
class SampleFiles {
public:
    // Runs on whichever path Run returns, after the drawing that reads the files. The folder name
    // stays empty until a folder was really made, and removal errors are swallowed because a
    // destructor should not throw.
    ~SampleFiles() {
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    bool Make(std::string& error) {
        // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "hvdraw.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            error = "cannot make a folder for the sample's files";
            return false;
        }
        // Set before the files are written, so that the destructor also removes a folder whose
        // files could not all be made.
        folder_ = pattern;
        if (WriteBitmap(folder_ + "/gradient.bmp") && WriteEnhanced(folder_ + "/drawing.emf") &&
            WriteOldStyle(folder_ + "/drawing.wmf"))
            return true;
        error = "cannot write the sample's files";
        return false;
    }
    const std::string& Folder() const { return folder_; }

private:
    // Builds a BMP by hand: 14 bytes of file header, 40 of info header, then rows from the bottom
    // up at offset 54. A row of 96 pixels takes 288 bytes, already a multiple of four, so the file
    // has 54 + 288 * 64 = 18486 bytes.
    static bool WriteBitmap(const std::string& path) {
        const int w = 96, h = 64, stride = (w * 3 + 3) & ~3;
        std::vector<uint8_t> out(14 + 40 + size_t(stride) * h);
        uint8_t* p = out.data();
        p[0] = 'B';
        p[1] = 'M';
        // Header fields not written here keep the zero of the vector, which a BMP reads as no
        // compression and default image size, resolution and colour count.
        plat::WriteLE32(p + 2, uint32_t(out.size()));
        plat::WriteLE32(p + 10, 54);
        plat::WriteLE32(p + 14, 40);
        plat::WriteLE32(p + 18, w);
        plat::WriteLE32(p + 22, h);
        plat::WriteLE16(p + 26, 1);
        plat::WriteLE16(p + 28, 24);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* px = p + 54 + size_t(y) * stride + size_t(x) * 3;
                // A white ring of radius 24, about five pixels wide, around (48, 32): pixel (72,
                // 32) is at distance 24 and belongs to it, the centre does not.
                const bool ring = std::abs(std::hypot(x - 48, y - 32) - 24) < 2.5;
                px[0] = ring ? 255 : uint8_t(255 * y / (h - 1));       // blue rises upwards
                px[1] = ring ? 255 : uint8_t(160 * x / (w - 1));       // green rises rightwards
                px[2] = ring ? 255 : uint8_t(255 - 255 * x / (w - 1)); // red falls rightwards
            }
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
        return bool(file);
    }
    // A filled ellipse, a rectangle, a zigzag and a word in Arial, on a 200 x 150
    // window.
    static void DrawShapes(plat::HDC dc) {
        // Colours are 0x00BBGGRR, so this one is red E0, green A0, blue 40.
        plat::HBRUSH fill = plat::CreateSolidBrush(0x40A0E0);
        plat::HPEN pen = plat::CreatePen(plat::PS_SOLID, 3, 0x804020);
        plat::HGDIOBJ oldBrush = plat::SelectObject(dc, fill);
        plat::HGDIOBJ oldPen = plat::SelectObject(dc, pen);
        plat::Ellipse(dc, 10, 10, 110, 80);
        // The null brush leaves the rectangle hollow, so the part of the ellipse it overlaps stays
        // visible.
        plat::SelectObject(dc, plat::GetStockObject(plat::NULL_BRUSH));
        plat::Rectangle(dc, 90, 40, 190, 110);
        const POINT zigzag[] = {{10, 140}, {50, 100}, {90, 140}, {130, 100}, {170, 140}};
        plat::Polyline(dc, zigzag, 5);
        plat::LOGFONT face{};
        // A negative height asks for the height of the characters, not of the line cell.
        face.lfHeight = -20;
        face.lfWeight = 400;
        std::snprintf(face.lfFaceName, sizeof face.lfFaceName, "Arial");
        plat::HFONT font = plat::CreateFontIndirect(&face);
        plat::HGDIOBJ oldFont = plat::SelectObject(dc, font);
        plat::SetBkMode(dc, plat::TRANSPARENT);
        plat::TextOut(dc, 120, 10, "Grid", 4);
        // The earlier objects go back in before the new ones are deleted, because GDI does not
        // delete an object that is still selected.
        plat::SelectObject(dc, oldFont);
        plat::SelectObject(dc, oldBrush);
        plat::SelectObject(dc, oldPen);
        plat::DeleteObject(font);
        plat::DeleteObject(fill);
        plat::DeleteObject(pen);
    }
    static bool WriteEnhanced(const std::string& path) {
        // The description is two strings ended by a double null; the literal's own terminator
        // supplies the second one. Deleting the closed metafile's handle frees the handle and
        // leaves the file on disk.
        plat::HDC dc = plat::CreateEnhMetaFile(nullptr, path.c_str(), nullptr, "hvhost\0sample\0");
        if (!dc)
            return false;
        DrawShapes(dc);
        plat::HENHMETAFILE mf = plat::CloseEnhMetaFile(dc);
        return mf && plat::DeleteEnhMetaFile(mf);
    }
    static bool WriteOldStyle(const std::string& path) {
        plat::HDC dc = plat::CreateMetaFile(nullptr);
        if (!dc)
            return false;
        // The window origin and extent are recorded into the metafile itself, which as an
        // old-style one has no frame that would tell a player its extent.
        plat::SetWindowOrgEx(dc, 0, 0, nullptr);
        plat::SetWindowExtEx(dc, 200, 150, nullptr);
        DrawShapes(dc);
        plat::HMETAFILE mf = plat::CloseMetaFile(dc);
        if (!mf)
            return false;
        const RECT box{0, 0, 200, 150};
        // The first call, without a buffer, answers the size and the second fills the bytes. A
        // size of 0 makes got false.
        std::vector<uint8_t> bytes(plat::GetPlaceableMetaFileBits(mf, &box, 100, 0, nullptr));
        const bool got = !bytes.empty() && plat::GetPlaceableMetaFileBits(
                                               mf, &box, 100, plat::UINT(bytes.size()), bytes.data());
        plat::DeleteMetaFile(mf);
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return got && bool(file);
    }

    std::string folder_;
};

int Run(const hvhost::Args& args) {
    Options o;
    if (int status = ParseArgs(args, o))
        return status;
    std::string text;
    SampleFiles sampleFiles;
    if (o.sample == "bitmaps") {
        std::string problem;
        if (!sampleFiles.Make(problem)) {
            std::fprintf(stderr, "hvhost draw: %s\n", problem.c_str());
            return hvhost::kFailed;
        }
        text = hvhost::draw::BitmapSampleScene(sampleFiles.Folder());
    } else if (!o.sample.empty()) {
        const char* sample = hvhost::draw::SampleScene(o.sample);
        if (!sample)
            return hvhost::UsageError("draw", "unknown sample '" + o.sample + "'");
        text = sample;
    } else if (!ReadText(o.scene, text)) {
        std::fprintf(stderr, "hvhost draw: cannot read '%s'\n", o.scene.c_str());
        return hvhost::kFailed;
    }
    std::vector<hvhost::draw::SceneCall> calls;
    std::string error;
    if (!hvhost::draw::ReadScene(text, calls, error))
        return hvhost::UsageError("draw", error);

    plat::TempFile profile;
    std::string profilePath = o.profile;
    if (profilePath.empty()) {
        if (!profile.Create(error, "hvdraw", ".ini")) {
            std::fprintf(stderr, "hvhost draw: %s\n", error.c_str());
            return hvhost::kFailed;
        }
        // Closed so that the file can be written through a stream of its own.
        profile.Close();
        profilePath = profile.Path();
        // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
        // closed before the toolbase is given the path.
        std::ofstream(profilePath) << kDefaultProfile;
    }
    // Created before drawcore starts, so that an OUT that cannot be made is reported before
    // anything is drawn.
    hvhost::PendingOutput file;
    if (!file.Create(o.out, error)) {
        std::fprintf(stderr, "hvhost draw: %s\n", error.c_str());
        return hvhost::kFailed;
    }
    // The caller block points into profilePath, which must therefore stay unchanged until
    // TOOLBASETerminate.
    _HVCALLERINFO caller{nullptr, "hvhost", profilePath.c_str(), PrintReport, nullptr};
    TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
    IMAINFO version{IMA_INTERFACE_VERSION, 0};
    IMAINITINFO init{IMA_INTERFACE_VERSION};
    IMAFNTAB t{};
    int status = hvhost::kFailed;
    // TerminateInstance belongs to a successful ImaInit, which fills the table, whereas
    // TOOLBASETerminate below is due in either case.
    if (ImaGetInfo(&version) && ImaInit(&init, &t)) {
        status = EndsWithPng(o.out) ? DrawPng(t, o, calls, file) : DrawExport(t, o, calls, file);
        t.TerminateInstance();
    }
    TOOLBASETerminate();
    // The commit is last, so a drawing that failed at any step is never put forward as OUT.
    if (status == hvhost::kOk && !file.Commit(error)) {
        std::fprintf(stderr, "hvhost draw: %s\n", error.c_str());
        status = hvhost::kFailed;
    }
    return status;
}

const hvhost::Registration reg{
    {"draw", "draw a scene of drawing calls as a PNG or through an output processor", kUsage, Run}};

} // namespace
