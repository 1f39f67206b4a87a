// hvhost export: files read through their import filters and drawn object by
// object through drawcore onto one export of the output processor that
// OUT's extension names, reprojected on request. The export is written into
// a private folder beside OUT and its files (OUT, its attribute file, its
// reference and world files) are moved into place together once everything
// succeeded.
#include "Command.h"
#include "Filters.h"
#include "HostCallback.h"
#include "OutputFile.h"
#include "Reproject.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include <drawcore/Fonts.h>
#include <drawcore/GDC.h>
#include <drawcore/HviLoad.h>
#include <drawcore/ImaBitmap.h>
#include <drawcore/ImaExport.h>
#include <drawcore/ImportDraw.h>
#include <drawcore/drawcore.h>
#include <geoxform/GeoTIFF.h>
#include <geoxform/Georef.h>
#include <hviframework/HviProtocol.h>
#include <hvoframework/Hvo.h>
#include <platform/base/Numbers.h>
#include <platform/base/Paths.h>
#include <toolbase/Arc.h>
#include <toolbase/Bitmap.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/NamedID.h>

namespace {

namespace fs = std::filesystem;
using hvhost::road::Reprojector;
using hvhost::road::SpatialReference;
using Pass = drawcore::ImportDrawing::Pass;

constexpr const char* kName = "export";

constexpr const char* kUsage = "usage: hvhost export IN... OUT [--filter NAME] [--processor NAME] "
                               "[--options \"K=V,...\"]\n"
                               "                     [--import-options \"K=V,...\"] [--keep-options] "
                               "[--profile FILE]\n"
                               "                     [--source-projection PROJ] [--source-datum D]\n"
                               "                     [--target-projection PROJ] [--target-datum D]\n"
                               "                     [--layer ATTR] [--columns LIST] [--strict]\n"
                               "                     [--size W[xH]] [--dpi N] [--depth 1|4|8|24] "
                               "[--quality Q]\n"
                               "       hvhost export --list [--profile FILE]\n"
                               "\n"
                               "Reads each IN through its import filter (\"HV Import Filters\" of the\n"
                               "profile, or --filter) and draws its objects through drawcore into OUT,\n"
                               "written by the output processor of OUT's extension (\"Output "
                               "Processors\",\n"
                               "or --processor). Coordinates come out as in IN; the inputs' union is the\n"
                               "world box and each of several inputs a layer named after its file.\n"
                               "  --source-projection PROJ, --source-datum D  give or replace IN's own\n"
                               "  --target-projection PROJ, --target-datum D  convert every point (PROJ "
                               "as\n"
                               "      'hvhost project' takes it, \"Type=0\" longitude/latitude; D a "
                               "number or\n"
                               "      name of 'hvhost datum list'); an object that cannot be converted "
                               "is\n"
                               "      skipped and counted, as is a text with a character its face has no\n"
                               "      glyph for (drawn up to it); --strict makes that a failure\n"
                               "  --layer ATTR       the layer of each object from its attribute ATTR\n"
                               "  --columns LIST     the attribute columns of a MIF after Primary, "
                               "Secondary\n"
                               "  --size, --dpi, --depth, --quality  the image of a bitmap export; --size "
                               "WxH\n"
                               "      fits the drawing inside W x H pixels keeping its aspect, W alone "
                               "fixes\n"
                               "      the width\n"
                               "  --options          the processor's option text (\"ForgetOptions=1\" is\n"
                               "      added unless --keep-options); --import-options the filters'\n"
                               "      (an image takes the first spatial reference it has: GeoTIFF keys,\n"
                               "      reference file, world file, .RSF; SpatialReferenceSource=N chooses)\n"
                               "--list loads and lists each output processor of the profile (by default\n"
                               "hvhost.ini beside the program).\n"
                               "OUT and its companion files appear together on success, none after a\n"
                               "failure or Ctrl-C; an earlier OUT stays then.\n"
                               "Exit status: 0 exported, 1 failed (the library's report on stderr), 2 bad "
                               "usage.\n";

constexpr const char* kProcessorSection = "Output Processors";

// ---- the spatial reference an image brings ---------------------------------

// The bitmap import filter reads the one source its SpatialReferenceSource
// option names (none by default). The export takes the first one the image
// has, in the filter's order, unless --import-options names one.
struct ReferenceSource {
    // Matches the case numbers in ReadsAs and is written as it stands into the
    // SpatialReferenceSource option.
    int index; // the filter's option value
    const char* name;
};

// Tries one reader and keeps only the yes or no; the filter reads the reference again itself. A
// reader that succeeds but leaves the low four flag bits at zero counts as having found nothing.
// Control points in georef are released on either outcome.
bool ReadsAs(const std::string& path, int index) {
    Geoxform::PROJDATA proj{};
    Geoxform::DatumType datum = Geoxform::DATUM_TYPE_NONE;
    Geoxform::DATUM2WGS84 params{};
    Geoxform::GEOREF georef{};
    unsigned flags = 0;
    bool ok = false;
    switch (index) {
    case 1:
        ok = Geoxform::GeoxformGetGeoTIFF(path.c_str(), &proj, &datum, &params, &georef, &flags);
        break;
    case 2:
        ok = Geoxform::GeoxformRefFileReadEx(path.c_str(), &proj, &datum, &params, &georef, &flags);
        break;
    case 3:
        ok = Geoxform::GeoxformReadESRIWorld(path.c_str(), &georef, &flags);
        break;
    default:
        ok = Geoxform::GeoxformReadBlueMarbleRSF(path.c_str(), &georef, &flags);
        break;
    }
    Geoxform::RefFreeControls(&georef);
    return ok && (flags & 0x0F) != 0;
}

// The order of the table is the order of preference: an image with both GeoTIFF keys and a world
// file gives source 1. The table is static, so the returned pointer outlives the call. Null means
// that no reader found a reference.
const ReferenceSource* FirstReferenceSource(const std::string& path) {
    static const ReferenceSource kSources[] = {
        {1, "its GeoTIFF keys"}, {2, "its reference file"}, {3, "its world file"}, {4, "its .RSF file"}};
    for (const ReferenceSource& s : kSources)
        if (ReadsAs(path, s.index))
            return &s;
    return nullptr;
}

// Compares only the start of the file name, in lower case, so the folder and the extension of the
// module do not matter.
bool IsBitmapFilter(const std::string& module) {
    return hvhost::imp::Lower(fs::path(module).filename().string()).rfind("bmpimport", 0) == 0;
}

// Searches the whole option text in any case. A user's own choice, whatever its value, keeps
// Export from adding a second one.
bool NamesReferenceSource(const std::string& options) {
    return hvhost::imp::Lower(options).find("spatialreferencesource") != std::string::npos;
}
constexpr double kDefaultPageInches = 10;

// One input: what its header said.
struct Input {
    std::string path, stem;
    std::string module; // the import filter's module
    // Stays false when the header gives no usable extent; the measuring pass then has to read the
    // objects to find the box.
    bool hasExtent = false;
    hvs::GRect extent; // y up
    // 0 means that the header gave no usable size, and the default page applies.
    double inchesWide = 0, inchesHigh = 0;
    SpatialReference reference;
    // Carries the method and the coefficients only. Its count and point pointers are set just
    // before use from the two vectors below, which own the control points, so moving an Input
    // leaves no stale pointers.
    Geoxform::GEOREF georef{};
    bool hasGeoref = false;
    std::vector<Geoxform::GEOREFPOINT> georefSource, georefTarget;
    std::vector<std::string> columns; // the attribute names the header lists
    bool headerSeen = false;
    long long bitmaps = 0,
              others = 0; // the drawable objects the measuring pass met
};

// Copies what the header holds into the input, since the vectors and strings here have to last
// until the drawing pass. Projection and datum are taken only where none is set yet; Export puts
// the --source values in first, and so they win over the file's own.
void TakeHeader(const HviObject& o, Input& in) {
    in.headerSeen = true;
    if (o.headerFlags & HVIHDR_EXTENT) {
        const double x1 = o.extent[0], y1 = o.extent[1], x2 = o.extent[2], y2 = o.extent[3];
        if (std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2) && x1 != x2 &&
            y1 != y2) {
            in.hasExtent = true;
            // Orders the corners so that top is the larger y: x from 10 to 0 and y from 0 to 5
            // give left 0, top 5, right 10, bottom 0. A box without width or height, or with a
            // value that is not finite, is left to the measuring pass.
            in.extent = hvs::GRect(std::min(x1, x2), std::max(y1, y2), std::max(x1, x2), std::min(y1, y2));
        }
    }
    // A width outside 0 to 10000 inches is ignored, which leaves the 0 that stands for unknown.
    if ((o.headerFlags & HVIHDR_WIDTH) && std::isfinite(o.width) && o.width > 0 && o.width < 1e4)
        in.inchesWide = o.width;
    if ((o.headerFlags & HVIHDR_HEIGHT) && std::isfinite(o.height) && o.height > 0 && o.height < 1e4)
        in.inchesHigh = o.height;
    if ((o.headerFlags & HVIHDR_PROJECTION) && !in.reference.hasProjection) {
        in.reference.hasProjection = true;
        in.reference.projection = o.projection;
    }
    if ((o.headerFlags & HVIHDR_DATUM) && !in.reference.hasDatum) {
        in.reference.hasDatum = true;
        in.reference.datum = o.datum;
        in.reference.datumParams = o.datumParams;
    }
    if (o.headerFlags & HVIHDR_GEOREF) {
        const HviHeaderGeoref& g = o.georef;
        in.georef = Geoxform::GEOREF{};
        // Control points win over coefficients when the header has both. The arrays hold x and y
        // in turn, so point i sits at 2i and 2i + 1, and 3 points take 6 values.
        if ((g.flags & 0x01) && g.count > 0 && g.source && g.target) {
            for (int32_t i = 0; i < g.count; ++i) {
                in.georefSource.push_back({g.source[2 * i], g.source[2 * i + 1]});
                in.georefTarget.push_back({g.target[2 * i], g.target[2 * i + 1]});
            }
            in.georef.Method = Geoxform::GEOREF_AFFINE;
            in.hasGeoref = true;
        } else if (g.flags & 0x02) {
            in.georef.Method = Geoxform::GEOREF_KNOWN_COEFFICIENTS;
            in.hasGeoref = true;
        }
        in.georef.A = g.A, in.georef.B = g.B, in.georef.C = g.C;
        in.georef.D = g.D, in.georef.E = g.E, in.georef.F = g.F;
    }
    // The names become the extra attribute columns of the output; entries without a name are
    // passed over.
    if ((o.headerFlags2 & 0x02) && o.headerNamedIds)
        for (int i = 0; i < o.headerNamedIds->GetNumItems(); ++i)
            if (const HVNamedID* id = o.headerNamedIds->GetItemPtr(i); id && id->GetNamePtr())
                in.columns.emplace_back(id->GetNamePtr());
}

// The scale factors come from dividing by the world's size, which can overflow for extreme boxes;
// Export tests the matrix before it hands it to drawcore.
bool FiniteMatrix(const hvs::GMat3& m) {
    for (const auto& row : m.m)
        for (double v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

// The progress of all passes as one report on the bar every command shares:
// one bar for the whole export that only moves forward.
class ProgressBar {
public:
    // Gives each pass an equal share of the bar. With two inputs there are four passes, so the
    // last one (index 3) at half its way shows (3 + 0.5) / 4 = 0.875. A fraction that is not
    // finite is dropped, and others are held within 0 to 1.
    void Show(int index, int passes, double fraction) {
        if (!std::isfinite(fraction))
            return;
        if (!report_)
            report_ = std::make_unique<hvhost::ProgressReport>("exporting");
        report_->Show((index + std::clamp(fraction, 0.0, 1.0)) / std::max(passes, 1));
    }
    // Ends the current report; the next Show starts a new one, which goes on from the overall
    // position because the pass index is part of the fraction.
    void End() { report_.reset(); }

private:
    std::unique_ptr<hvhost::ProgressReport> report_;
};

// The command line as read, before it is checked against profile or files. A 0 in width, height,
// depth or dpi means not given; quality uses -1 for that because 0 is a quality of its own.
struct Options {
    std::vector<std::string> inputs;
    std::string out, filter, processor, options, importOptions, profile;
    bool hasImportOptions = false, keepOptions = false, strict = false, list = false;
    std::string sourceProjection, sourceDatum, targetProjection, targetDatum, layer;
    std::vector<std::string> columns;
    bool columnsGiven = false;
    int width = 0, height = 0, depth = 0, quality = -1;
    double dpi = 0;
};

// Returns the exit status, so a caller can write the message and leave in one statement.
int Usage(const std::string& message) {
    return hvhost::UsageError(kName, message);
}

// For failures that the libraries have not reported themselves; where they have, the code returns
// kFailed directly so that there is no second message.
int Fail(const std::string& message) {
    std::fprintf(stderr, "hvhost %s: %s\n", kName, message.c_str());
    return hvhost::kFailed;
}

// Keeps empty parts: "a,,b" gives a, an empty name and b, and an empty text gives one empty name.
// ParseArgs relies on this to refuse such lists.
std::vector<std::string> SplitComma(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        out.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            return out;
        from = comma + 1;
    }
}

// Parses into 64 bits first, so a number too large for an int is seen as out of range instead of
// being cut. value is written only on success.
bool WholeNumber(const std::string& text, int low, int high, int& value) {
    int64_t n = 0;
    if (!plat::ParseInt(text, n) || n < low || n > high)
        return false;
    value = static_cast<int>(n);
    return true;
}

// "800x600" splits at the x. For "800" the position is npos, so the first substr takes the whole
// text and the height is left alone, which by default is the 0 that lets the width decide.
int ParseSize(const std::string& text, Options& o) {
    const size_t x = text.find_first_of("xX");
    if (!WholeNumber(text.substr(0, x), 1, 32767, o.width) ||
        (x != std::string::npos && !WholeNumber(text.substr(x + 1), 1, 32767, o.height)))
        return Usage("--size takes W or WxH, each from 1 to 32767");
    return hvhost::kOk;
}

// Sorts the arguments into o and returns kOk, or the status of the first usage error. Files are
// collected as they come, and the last of them becomes OUT once the whole line has been read.
int ParseArgs(const hvhost::Args& args, Options& o) {
    static const char* const kValued[] = {"--filter",
                                          "--processor",
                                          "--options",
                                          "--import-options",
                                          "--profile",
                                          "--layer",
                                          "--columns",
                                          "--source-projection",
                                          "--source-datum",
                                          "--target-datum",
                                          "--target-projection",
                                          "--size",
                                          "--dpi",
                                          "--depth",
                                          "--quality"};
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool valued = std::find_if(std::begin(kValued), std::end(kValued),
                                         [&](const char* k) { return a == k; }) != std::end(kValued);
        if (valued) {
            if (i + 1 >= args.size())
                return Usage(a + " needs a value");
            // The next argument is taken as the value even when it begins with a dash.
            const std::string& v = args[++i];
            if (a == "--filter")
                o.filter = v;
            else if (a == "--processor")
                o.processor = v;
            else if (a == "--options")
                o.options = v;
            else if (a == "--import-options")
                o.importOptions = v, o.hasImportOptions = true;
            else if (a == "--profile")
                o.profile = v;
            else if (a == "--layer")
                o.layer = v;
            else if (a == "--columns")
                o.columns = SplitComma(v), o.columnsGiven = true;
            else if (a == "--source-projection")
                o.sourceProjection = v;
            else if (a == "--source-datum")
                o.sourceDatum = v;
            else if (a == "--target-projection")
                o.targetProjection = v;
            else if (a == "--target-datum")
                o.targetDatum = v;
            else if (a == "--size") {
                if (int status = ParseSize(v, o))
                    return status;
            } else if (a == "--dpi") {
                // Written as !(dpi > 0) so that NaN, which fails every comparison, is refused as
                // well.
                if (!plat::ParseDouble(v, o.dpi) || !(o.dpi > 0) || o.dpi > 100000)
                    return Usage("--dpi takes a number above 0");
            } else if (a == "--depth") {
                if (!WholeNumber(v, 1, 24, o.depth) ||
                    (o.depth != 1 && o.depth != 4 && o.depth != 8 && o.depth != 24))
                    return Usage("--depth takes 1, 4, 8 or 24");
            } else if (!WholeNumber(v, 0, 100, o.quality)) {
                return Usage("--quality takes a number from 0 to 100");
            }
        } else if (a == "--keep-options") {
            o.keepOptions = true;
        } else if (a == "--strict") {
            o.strict = true;
        } else if (a == "--list") {
            // A single dash on its own is no option here and counts as a file name.
            o.list = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    // Leaves before the file and column checks, as a listing needs neither.
    if (o.list)
        return positional.empty() ? hvhost::kOk : Usage("--list takes no files");
    if (positional.size() < 2)
        return Usage(positional.empty() ? "no input file" : "no output file (IN... OUT)");
    o.out = positional.back();
    positional.pop_back();
    o.inputs = positional;
    // An empty name comes from two commas in a row or from one at either end of the list.
    for (const std::string& c : o.columns)
        if (c.empty() || c.size() > 255)
            return Usage("--columns takes names of 1 to 255 bytes separated by commas");
    return hvhost::kOk;
}

// ---- the export: processor, geometry, reference, commit --------------------

int ProcessorByName(const IMAFNTAB& t, const std::string& name) {
    for (int i = 0; i < t.GetOutputProcessorCount(); ++i) {
        HvoProcessorInfo info{};
        t.GetOutputProcessorInfo(i, &info);
        if (strcasecmp(info.entry.name, name.c_str()) == 0)
            return i;
    }
    return -1;
}

// Tests how the library's file name begins. The name is lowered first, so the library argument has
// to be given in lower case or it will not match.
bool IsProcessor(const HvoProcessorInfo& info, const char* library) {
    const std::string name = hvhost::imp::Lower(std::string(plat::FileNameOf(info.entry.library)));
    return name.rfind(library, 0) == 0;
}

bool IsBitmapProcessor(const HvoProcessorInfo& info) {
    return IsProcessor(info, "bmpexport");
}

// The bytes of made written over what `to` names, through a replacing write.
bool CopyOver(const fs::path& made, const std::string& to, std::string& error) {
    // Reads in blocks of 65536 bytes. Reads that a signal interrupts are tried again, and the new
    // content is committed only when every block was read and written.
    const int in = plat::OpenInput(made.string());
    if (in < 0) {
        error = "cannot read " + made.string() + ": " + std::strerror(errno);
        return false;
    }
    plat::ReplacingFile file;
    bool ok = file.Open(to, error);
    std::vector<char> buffer(1 << 16);
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read " + made.string() + ": " + std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else {
            ok = file.Write(buffer.data(), size_t(n), error);
        }
    }
    ::close(in);
    // Commit is reached only with ok still true, so a failed read or write does not go on to
    // replace the target.
    return ok && file.Commit(error);
}

// The files the export made, moved from its private folder beside OUT into
// place: companions first, OUT last. A folder, device or FIFO in the way
// refuses the whole move before anything is moved.
// The inputs with the files their readers open beside them: none of them may
// take an output's place.
std::vector<std::string> InputsAndCompanions(const std::vector<std::string>& inputs) {
    // For roads.mif this looks for roads.mid, roads.dbf and so on, and lists those that exist.
    // MoveIntoPlace compares the list with its targets, so that an export cannot replace a file
    // its own input was read from.
    static const char* const kBeside[] = {".mid", ".dbf", ".shx", ".cpg", ".prj", ".wld"};
    std::vector<std::string> all;
    for (const std::string& in : inputs) {
        all.push_back(in);
        for (const char* ext : kBeside)
            if (const auto found = plat::FindCompanion(plat::ReplaceExtension(in, ext)))
                all.push_back(*found);
    }
    return all;
}

// Works in three steps whose order counts: list the files made, test every target, and only then
// delete and move. A conflict or a target that cannot be replaced is thus found while the files
// beside OUT are still as they were.
bool MoveIntoPlace(const fs::path& folder, const std::string& out, const std::vector<std::string>& inputs,
                   bool clearReferences, std::string& error) {
    const fs::path target = fs::path(out).parent_path();
    const std::string name = fs::path(out).filename().string();
    std::vector<fs::path> made;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        made.push_back(entry.path());
    if (ec) {
        error = "cannot read " + folder.string() + ": " + ec.message();
        return false;
    }
    // false sorts before true, so the file with OUT's own name comes last and the others stand in
    // path order before it: for a.bmp that is a.bpw, a.tab, a.bmp. OUT appears only after its
    // companions are there.
    std::sort(made.begin(), made.end(), [&](const fs::path& a, const fs::path& b) {
        return (a.filename() == name) < (b.filename() == name) ||
               ((a.filename() == name) == (b.filename() == name) && a < b);
    });
    std::vector<std::string> targets;
    for (const fs::path& p : made)
        targets.push_back((target / p.filename()).string());
    if (std::string conflict = hvhost::SameFileConflict(InputsAndCompanions(inputs), targets);
        !conflict.empty()) {
        error = conflict;
        return false;
    }
    std::vector<std::string> resolved(made.size());
    for (size_t k = 0; k < made.size(); ++k) {
        std::string why;
        int code = 0;
        if (!plat::CheckReplaceable((target / made[k].filename()).string(), resolved[k], why, code)) {
            error = why;
            return false;
        }
    }
    // Removes the reference files of an earlier OUT, which might otherwise describe the new image.
    // This has to come before the moves, or it would delete the ones just made.
    if (clearReferences)
        Geoxform::GeoxformRefFilesDelete(out.c_str());
    for (size_t k = 0; k < made.size(); ++k) {
        const fs::path to = target / made[k].filename();
        // A symbolic link stays and its target gets the bytes, wherever it lies.
        if (fs::is_symlink(fs::symlink_status(to, ec))) {
            if (!CopyOver(made[k], to.string(), error))
                return false;
            continue;
        }
        // A rename cannot cross file systems; it works here because the private folder was made in
        // the same folder as the target.
        fs::rename(made[k], to, ec);
        if (ec) {
            error = "cannot move " + to.string() + " into place: " + ec.message();
            return false;
        }
    }
    return true;
}

// Owns the folder the processor writes into and removes it with whatever is left inside when it
// goes out of scope, so each way out of Export cleans up.
class PrivateFolder {
public:
    bool Make(const std::string& out, std::string& error) {
        const fs::path parent = fs::path(out).parent_path();
        // For maps/a.dxf the pattern is maps/.a.dxf.XXXXXX, and without a folder in OUT it begins
        // with ./ instead. mkdtemp writes the final name over the X characters in place.
        std::string pattern = (parent.empty() ? fs::path(".") : parent).string() + "/." +
                              fs::path(out).filename().string() + ".XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            error = "cannot make a folder beside " + out + ": " + std::strerror(errno);
            return false;
        }
        path_ = pattern;
        return true;
    }
    const fs::path& Path() const { return path_; }
    ~PrivateFolder() {
        std::error_code ec;
        // The path stays empty until Make has succeeded, so nothing is removed after a failed one.
        // The error code form keeps the destructor from throwing.
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }

private:
    fs::path path_;
};

// The export request's notification: Ctrl-C cancels the export.
void Notify(_HVOCOM*, int32_t code, void* data) {
    if (code == HVO_NOTIFY_PROGRESS && data && hvhost::HostCallback::Cancelled())
        static_cast<HvoProgressBlock*>(data)->progress->bCancelled = 1;
}

// The image inside W x H with the drawing's aspect (wide over high); H 0
// lets W alone fix the width.
void FitImage(int w, int h, double aspect, int& width, int& height) {
    // For 800 x 600 and an aspect of 1, 800/600 is above 1, so the height limits and the image is
    // 600 x 600. For an aspect of 2 the width limits and gives 800 x 400. The clamps keep each
    // side at 1 pixel or more.
    if (h > 0 && w / double(h) > aspect) {
        height = h;
        width = std::clamp(int(std::lround(h * aspect)), 1, w);
    } else {
        width = w;
        height = std::clamp(int(std::lround(w / aspect)), 1, 32767);
        if (h > 0)
            height = std::min(height, h);
    }
}

// Joins the options with commas; width and height are the size Export has worked out, not the raw
// --size. --size 800 with a drawing twice as wide as high gives
// "ForgetOptions=1,IgnoreRefInfo=0,SaveRefInfoAsESRIWorld=1,Width=800,Height=400".
std::string OptionText(const Options& o, bool bitmap, bool dxf, int width, int height) {
    std::vector<std::string> parts;
    if (!o.keepOptions)
        parts.emplace_back("ForgetOptions=1");
    if (bitmap) {
        parts.emplace_back("IgnoreRefInfo=0");
        parts.emplace_back("SaveRefInfoAsESRIWorld=1");
        // Without --size the processor picks the size itself, from the resolution if one is given.
        if (o.width) {
            parts.push_back("Width=" + std::to_string(width));
            parts.push_back("Height=" + std::to_string(height));
        }
        if (o.dpi > 0)
            parts.push_back("HDPI=" + plat::FormatDouble(o.dpi)),
                parts.push_back("VDPI=" + plat::FormatDouble(o.dpi));
        if (o.depth)
            parts.push_back("ColorDepth=" + std::to_string(o.depth));
        // -1 means not given, so --quality 0 is passed on like any other value.
        if (o.quality >= 0) {
            // A quality of the user's own: the processor's automatic one off.
            parts.emplace_back("自动=0"); // the processor's key of its automatic quality
            parts.push_back("Quality=" + std::to_string(o.quality));
        }
    }
    if (!o.options.empty())
        parts.push_back(o.options);
    // Text as TEXT entities, not as the outlines of its glyphs, unless the
    // user's options (read first) say otherwise.
    if (dxf)
        parts.emplace_back("AllTextToAreas=0");
    std::string text;
    for (const std::string& p : parts)
        text += (text.empty() ? "" : ",") + p;
    return text;
}

// A box with an extent both ways: a point or a line gets one.
hvs::GRect Widened(hvs::GRect b) {
    if (b.IsBogus() || !std::isfinite(b.Width()) || !std::isfinite(b.Height()))
        return hvs::GRect(0, 1, 1, 0);
    const double w = b.Width(), h = b.Height();
    if (w <= 0 && h <= 0)
        b.Inflate(0.5, 0.5);
    else if (w <= 0)
        b.Inflate(h / 200, 0);
    else if (h <= 0)
        b.Inflate(0, w / 200);
    return b;
}

// What Run prepares and Export works on. Entry i of inputs, filters and converters belongs to the
// same file; converters stays empty unless points are converted.
struct Job {
    Options o;
    std::vector<Input> inputs;
    std::vector<std::unique_ptr<drawcore::ImportFilter>> filters;
    std::vector<std::unique_ptr<Reprojector>> converters;
    // The target options hold only what the user gave, so a target datum alone leaves the
    // projection without one here.
    SpatialReference sourceOption, target;
    bool converting = false;
};

// Goes through the inputs twice with one ImportDrawing: the first pass reads headers and finds the
// world box, the second draws. Between them the page, the reference and the columns are settled,
// because the processor gets these before the first object.
int Export(Job& job, const IMAFNTAB& t) {
    const Options& o = job.o;
    int32_t processor = -1;
    if (!o.processor.empty()) {
        processor = ProcessorByName(t, o.processor);
        if (processor < 0)
            return Usage("no output processor named '" + o.processor + "'");
    } else if (t.GetOutputProcessorForFile(o.out.c_str(), &processor) != 1) {
        return Usage("no output processor takes '" + o.out + "' (use --processor)");
    }
    HvoProcessorInfo processorInfo{};
    if (!t.GetOutputProcessorInfo(processor, &processorInfo))
        return hvhost::kFailed; // drawcore reported why
    const bool bitmap = IsBitmapProcessor(processorInfo);

    std::string error;
    const std::vector<hvhost::imp::FilterEntry> entries = hvhost::imp::ReadFilterList();
    for (Input& in : job.inputs) {
        auto filter = std::make_unique<drawcore::ImportFilter>();
        // An empty error means that the loader has written its own report, so only the status is
        // returned; a text means the choice of filter was wrong, which is a usage error.
        if (!hvhost::imp::OpenFilter(*filter, in.path, o.filter, entries, error))
            return error.empty() ? hvhost::kFailed : Usage(error); // the loader reported why
        in.module = hvhost::imp::ChooseFilter(in.path, o.filter, entries, error);
        job.filters.push_back(std::move(filter));
    }

    // Pass 1: headers, and extents where they are not given or points move.
    drawcore::ImportDrawing road;
    road.sendAttributes = true;
    road.hostStyle = true;
    road.layerAttribute = o.layer;
    road.alignmentFallback = 0x0102; // left, on the baseline
    // The filters keep what they read in the profile unless told to forget.
    std::string importOptions = o.keepOptions ? "" : "ForgetOptions=1";
    if (o.hasImportOptions && !o.importOptions.empty())
        importOptions += (importOptions.empty() ? "" : ",") + o.importOptions;
    // One text per input, since the reference source added below depends on the file. Both passes
    // use the same text, so that they read the file alike.
    std::vector<std::string> inputOptions(o.inputs.size(), importOptions);
    for (size_t i = 0; i < o.inputs.size(); ++i) {
        const Input& in = job.inputs[i];
        if (!IsBitmapFilter(in.module) || NamesReferenceSource(o.importOptions))
            continue;
        if (const ReferenceSource* s = FirstReferenceSource(in.path)) {
            // An image whose first reference is a world file gets
            // "ForgetOptions=1,SpatialReferenceSource=3". The choice is printed unless the program
            // runs quietly, so that the user can see where the coordinates come from.
            inputOptions[i] +=
                (inputOptions[i].empty() ? "" : ",") + ("SpatialReferenceSource=" + std::to_string(s->index));
            if (!hvhost::HostCallback::Quiet())
                std::fprintf(stderr,
                             "hvhost export: %s: the spatial reference of %s (SpatialReferenceSource=%d)\n",
                             in.path.c_str(), s->name, s->index);
        }
    }
    const uint16_t requestFlags = HviRequestFlag::Test | HviRequestFlag::Import |
                                  HviRequestFlag::PumpMessages | HviRequestFlag::AttributeIds |
                                  HviRequestFlag::SpatialReference;
    // A bogus box stands for no extent yet; the extents of the inputs are joined into it one after
    // another.
    hvs::GRect box;
    box.SetBogus();
    // One measuring and one drawing pass for each input. Measuring takes the indices from 0 and
    // drawing those after them.
    const int passes = static_cast<int>(o.inputs.size()) * 2;
    ProgressBar progress;
    int passIndex = 0;
    road.onStatus = [&](Pass pass, int32_t stage, double fraction) {
        if (stage == 3)
            progress.Show(passIndex, passes, fraction);
        return hvhost::HostCallback::Poll(pass == Pass::Measure ? "reading" : "drawing");
    };
    // The function holds a plain pointer; the Reprojector is owned by job.converters, and growing
    // that vector moves only the unique_ptr and not the object. A null converter gives an empty
    // function, which leaves the points as they are.
    auto convertWith = [](Reprojector* converter) -> std::function<bool(double*, size_t)> {
        if (!converter)
            return nullptr;
        return [converter](double* xy, size_t n) { return converter->Convert(xy, n); };
    };
    bool usage = false;
    for (size_t i = 0; i < o.inputs.size(); ++i) {
        Input& in = job.inputs[i];
        // Set before the header is read, because TakeHeader fills in only what is still missing.
        if (job.sourceOption.hasProjection)
            in.reference.hasProjection = true, in.reference.projection = job.sourceOption.projection;
        if (job.sourceOption.hasDatum) {
            in.reference.hasDatum = true;
            in.reference.datum = job.sourceOption.datum;
            in.reference.datumParams = job.sourceOption.datumParams;
        }
        road.convert = nullptr;
        // The measuring pass starts from the union so far, so road.box afterwards covers this
        // input and the ones before it.
        road.box = box;
        // Converted points need a box of their own, as the header's extent is in source
        // coordinates. So when converting, the extent is not enough and the objects are read.
        bool measuring = job.converting;
        road.onHeader = [&](const HviObject& header) {
            TakeHeader(header, in);
            // Creates one converter for an input, even if the filter sends a further header. An
            // input that gets past this pass has therefore added exactly one entry, and
            // job.converters[i] fits input i in the drawing pass.
            if (job.converting && !road.convert) {
                if (!in.reference.hasProjection) {
                    road.failure = in.path + " has no projection to convert from (give --source-projection)";
                    // Marks the failure as a matter of the command line, so that it ends with the
                    // usage status and not with that of a failed export.
                    usage = true;
                    return -1;
                }
                auto converter = std::make_unique<Reprojector>();
                if (!converter->Create(in.reference, job.target, road.failure))
                    return -1;
                road.convert = convertWith(converter.get());
                job.converters.push_back(std::move(converter));
            }
            if (!measuring && in.hasExtent)
                return 0; // the header's extent is the box: nothing more to read
            measuring = true;
            return 1;
        };
        passIndex = int(i);
        const int32_t result = road.Run(*job.filters[i], Pass::Measure, nullptr, in.path.c_str(), nullptr, 0,
                                        requestFlags, inputOptions[i].c_str());
        progress.End();
        in.bitmaps = road.bitmapsMeasured;
        in.others = road.othersMeasured;
        if (!road.failure.empty()) {
            if (usage)
                return Usage(road.failure);
            // The message about the missing projection already begins with the path, so it is not
            // put in front a second time.
            if (road.failure.rfind(in.path, 0) == 0)
                return Fail(road.failure);
            return Fail(in.path + ": " + road.failure +
                        (job.converting && road.failure.find("reprojected") != std::string::npos
                             ? " (use 'hvhost image warp' for images)"
                             : ""));
        }
        // Comes before the test of the result, because that one accepts AbortedByHost once a
        // header was seen and would let an interrupted pass go on as complete.
        if (hvhost::HostCallback::Cancelled())
            return Fail("cancelled");
        // AbortedByHost is expected here: onHeader itself ends the pass when the header's extent
        // is all that is needed.
        if (result != HviResult::Ok && !(result == HviResult::AbortedByHost && in.headerSeen))
            return Fail(in.path + ": the import filter failed (result " + std::to_string(result) + ")");
        if (!in.headerSeen)
            return Fail(in.path + ": the import filter sent no header");
        // road.box already holds the earlier inputs, so it replaces the box. When the extent came
        // from the header nothing was measured, and the extent has to be joined in here.
        if (job.converting || !in.hasExtent)
            box = road.box;
        else
            box.Union(in.extent);
        // Each later input is compared with the first one, and only where both name a projection.
        // Conversion makes the test needless, as the points then end in one target.
        if (!job.converting && i > 0 && in.reference.hasProjection && job.inputs[0].reference.hasProjection &&
            !hvhost::road::SameProjection(in.reference.projection, job.inputs[0].reference.projection))
            return Usage("the inputs' projections differ (give --target-projection)");
    }
    // The callback captures variables of the loop above, so it must not stay in place for the
    // drawing pass.
    road.onHeader = nullptr;

    // The drawing: the world box on a page of the header's inches (10 on
    // the longer side without them), y up.
    const hvs::GRect world = Widened(box);
    const bool wide = world.Width() >= world.Height();
    // A header's size is used for a single input only, since it says nothing about a union. A
    // world of 200 x 100 without one gets 10 x 5 inches; with a header width of 8 it gets 8 x 4.
    // Only the longer side is taken, and the other follows from the world's aspect.
    double longer = kDefaultPageInches;
    if (o.inputs.size() == 1) {
        const double given = wide ? job.inputs[0].inchesWide : job.inputs[0].inchesHigh;
        if (given > 0)
            longer = given;
    }
    const double inchesWide = wide ? longer : longer * world.Width() / world.Height();
    const double inchesHigh = wide ? longer * world.Height() / world.Width() : longer;
    // The bitmap processor sizes its image from the drawing's logical units
    // (so many an inch): the world is scaled onto them. The others take the
    // world's own coordinates as logical ones, so that what is written is
    // what was read.
    const double resolution = t.GetLogicalResolution();
    const hvs::tagGRECT worldBox{world.left, world.top, world.right, world.bottom};
    // Rounded to whole units and held at 1 or more, because the window set later takes integers.
    // At 100 units an inch, 10 x 5 inches become 1000 x 500.
    const double logicalWide = std::max(1.0, std::round(inchesWide * resolution));
    const double logicalHigh = std::max(1.0, std::round(inchesHigh * resolution));
    const hvs::tagGRECT logBox = bitmap ? hvs::tagGRECT{0, logicalHigh, logicalWide, 0} : worldBox;
    // The others get a page of the world's size: one logical unit a page
    // unit, which the processors' scaling undoes without rounding.
    const hvs::tagGRECT page = bitmap ? hvs::tagGRECT{0, 0, inchesWide, inchesHigh}
                                      : hvs::tagGRECT{0, 0, world.Width(), world.Height()};
    // A tenth of an inch on the page, in world units: for a world 200 wide on 10 inches this is 2.
    road.markerSize = 0.1 * world.Width() / inchesWide;
    // Line widths and dashes in the source's units, drawn in the world's.
    const hvs::GRect source = job.converting ? Widened(road.sourceBox) : world;
    // Without conversion source and world are the same box and the factor is 1. If the source is
    // 50 high and the converted world 100, a line width of 1 is drawn as 2.
    road.lengthScale = world.Height() / source.Height();

    // The reference the output carries.
    SpatialReference reference = job.inputs[0].reference;
    for (const Input& in : job.inputs) {
        if (!reference.hasProjection && in.reference.hasProjection)
            reference.hasProjection = true, reference.projection = in.reference.projection;
        if (!reference.hasDatum && in.reference.hasDatum) {
            reference.hasDatum = true;
            reference.datum = in.reference.datum;
            reference.datumParams = in.reference.datumParams;
        }
    }
    if (job.converting) {
        if (job.target.hasProjection)
            reference.hasProjection = true, reference.projection = job.target.projection;
        if (job.target.hasDatum) {
            reference.hasDatum = true;
            reference.datum = job.target.datum;
            reference.datumParams = job.target.datumParams;
        }
    }
    Geoxform::GEOREF georef{};
    bool hasGeoref = false;
    // These vectors own the points georef refers to and have to stay unchanged from the moment its
    // pointers are set until the processor has received it.
    std::vector<Geoxform::GEOREFPOINT> georefSource, georefTarget;
    BitmapExportData exportData{};
    int imageWidth = 0, imageHeight = 0;
    if (bitmap) {
        // Image pixels onto the world box: the corners of the image, in the
        // size the processor is expected to choose (it rescales otherwise).
        const double dpi = o.dpi > 0 ? o.dpi : 96;
        // 10 x 5 inches at the default of 96 dots an inch make 960 x 480 pixels. --size replaces
        // this: with 800 alone FitImage gives 800 x 400.
        int width = std::max(1, int(std::lround(inchesWide * dpi)));
        int height = std::max(1, int(std::lround(inchesHigh * dpi)));
        if (o.width)
            FitImage(o.width, o.height, inchesWide / inchesHigh, width, height);
        imageWidth = width, imageHeight = height;
        // Both lists name the corners in the same order: top left, top right, bottom left, bottom
        // right. Pixel 0,0 goes to the world's left and top, as image rows count downwards while
        // world y goes up.
        georefSource = {{0, 0}, {double(width), 0}, {0, double(height)}, {double(width), double(height)}};
        georefTarget = {{world.left, world.top},
                        {world.right, world.top},
                        {world.left, world.bottom},
                        {world.right, world.bottom}};
        georef.Method = Geoxform::GEOREF_AFFINE;
        hasGeoref = true;
        exportData = {3, width, height, nullptr};
        // An input whose own georeference takes its coordinates to the world:
        // the corners go on through it. An image's georeference reads its
        // pixels from the top row down, its drawing is y up.
        const Input& first = job.inputs[0];
        if (o.inputs.size() == 1 && !job.converting && first.hasGeoref) {
            // Done only if the input held nothing but bitmaps. With a top of 480, world y 480
            // becomes row 0 and y 0 becomes row 480, which is how the image's own georeference
            // counts.
            if (first.bitmaps > 0 && first.others == 0)
                for (Geoxform::GEOREFPOINT& p : georefTarget)
                    p.y = world.top - p.y;
            Geoxform::GEOREF g = first.georef;
            // g points into these local copies, so they have to live until Forward is done.
            std::vector<Geoxform::GEOREFPOINT> source = first.georefSource, target = first.georefTarget;
            g.nPoints = static_cast<int32_t>(source.size());
            g.pSource = source.empty() ? nullptr : source.data();
            g.pTarget = target.empty() ? nullptr : target.data();
            Geoxform::CGeorefTransform onward(&g);
            // Works on a copy, so the corners in world coordinates stay as they are if the
            // transform cannot be created or fails.
            std::vector<Geoxform::GEOREFPOINT> corners = georefTarget;
            if (onward.IsCreated() && onward.Forward(corners.data(), static_cast<int>(corners.size())))
                georefTarget = corners;
        }
    } else if (o.inputs.size() == 1 && !job.converting && job.inputs[0].hasGeoref) {
        georef = job.inputs[0].georef;
        georefSource = job.inputs[0].georefSource;
        georefTarget = job.inputs[0].georefTarget;
        hasGeoref = true;
    }
    if (hasGeoref) {
        // The pointers are set only now, after the last assignment to the vectors; a later change
        // to either could leave them dangling.
        georef.nPoints = static_cast<int32_t>(georefSource.size());
        georef.pSource = georefSource.empty() ? nullptr : georefSource.data();
        georef.pTarget = georefTarget.empty() ? nullptr : georefTarget.data();
    }
    // Decides whether a bitmap export asks for spatial data and whether the reference files of an
    // earlier OUT are removed.
    const bool hasReference = reference.hasProjection || reference.hasDatum || hasGeoref;

    // The attribute columns: Primary, Secondary, then the inputs' own (or
    // the ones --columns picks).
    std::vector<std::string> names = {"Primary", "Secondary"};
    // Collects the inputs' names in order of first appearance, each once, so two files with the
    // same columns give one set.
    std::vector<std::string> known;
    for (const Input& in : job.inputs)
        for (const std::string& c : in.columns)
            if (std::find(known.begin(), known.end(), c) == known.end())
                known.push_back(c);
    // Names can be checked only against a list. When no input's header names its attributes,
    // --columns is taken as it is.
    if (o.columnsGiven) {
        for (const std::string& c : o.columns)
            if (!known.empty() && std::find(known.begin(), known.end(), c) == known.end())
                return Usage("--columns: the inputs have no attribute '" + c + "'");
        names.insert(names.end(), o.columns.begin(), o.columns.end());
    } else {
        names.insert(names.end(), known.begin(), known.end());
    }
    std::vector<MifColumn> columns(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        // snprintf cuts a name that is too long for the fixed field and still ends it with a zero
        // byte.
        std::snprintf(columns[i].name, sizeof columns[i].name, "%s", names[i].c_str());
        columns[i].type = 1;
        columns[i].width = 32;
    }
    // Refers to columns without copying, so that vector has to stay as it is until the metadata
    // has been sent.
    const MifColumnList columnList{static_cast<int32_t>(columns.size()), columns.data()};

    PrivateFolder folder;
    if (!folder.Make(o.out, error))
        return Fail(error);
    // Carries OUT's own file name, so companions the processor names after it already have their
    // final names and the move changes only the folder.
    const std::string written = (folder.Path() / fs::path(o.out).filename()).string();
    const std::string optionText =
        OptionText(o, bitmap, IsProcessor(processorInfo, "dxfexport"), imageWidth, imageHeight);
    int control = 0;
    if (bitmap)
        control |= BIT_CTL_EXPORT_DATA | (hasReference ? BIT_CTL_SPATIAL : 0);
    CImaExportInfo info(control, logBox, page, CImaLogToWorld(logBox, worldBox), optionText.c_str(), nullptr,
                        nullptr, Notify, bitmap ? &exportData : nullptr);
    // From here on an export is open. Later failures set ok to false and do not return, so that
    // the code always gets to DestroyGDC below.
    GDCHANDLE h = t.Export(written.c_str(), &info, processor, 0);
    if (!h)
        return hvhost::kFailed; // the processor reported why
    bool ok = true;
    if (bitmap) {
        // The world onto the drawing.
        hvs::GMat3 m;
        m.SetIdentity();
        // Takes the world's lower left corner to 0,0 and its upper right to logicalWide,
        // logicalHigh. For a world of 200 x 100 that starts at 50,20, and 1000 x 500 units, the
        // point 150,70 moves to 100,50 and then scales to 500,250.
        m.PreTranslate(-world.left, -world.bottom, 0);
        m.PostScale(logicalWide / world.Width(), logicalHigh / world.Height(), 1);
        // The image's window: its logical units, y up.
        POINT origin{0, static_cast<int32_t>(logicalHigh)};
        POINT extent{static_cast<int32_t>(logicalWide), -static_cast<int32_t>(logicalHigh)};
        ok = FiniteMatrix(m) && t.SetCTM3(h, &m, 1) && t.SetWindow(h, &origin, &extent);
    }
    // The reference and the columns go out before the first object, and each call runs only if
    // those before it succeeded.
    if (ok && reference.hasProjection)
        ok = t.MetaData(h, HVO_META_PROJECTION, &reference.projection);
    if (ok && reference.hasDatum) {
        const HvoDatumRecord d{reference.datum, reference.datumParams};
        ok = t.MetaData(h, HVO_META_DATUM, &d);
    }
    if (ok && hasGeoref)
        ok = t.MetaData(h, HVO_META_GEOREF, &georef);
    if (ok)
        ok = t.MetaData(h, HVO_META_COLUMNS, &columnList);
    if (!ok)
        road.failure = "the output processor refused the drawing's reference";

    // Pass 2: the drawing.
    for (size_t i = 0; ok && i < o.inputs.size(); ++i) {
        const Input& in = job.inputs[i];
        // Takes the converter made in this input's measuring pass, so both passes move the points
        // in the same way and the drawing fits the box.
        road.convert = convertWith(job.converting ? job.converters[i].get() : nullptr);
        // Several inputs are kept apart by a layer named after the file; a single one gets no
        // default layer.
        road.defaultLayer = o.inputs.size() > 1 ? in.stem : std::string();
        // Reset for each input; a value of 0 or more after the run marks the object that could not
        // be drawn.
        road.failedPosition = -1;
        passIndex = int(o.inputs.size() + i);
        const int32_t result = road.Run(*job.filters[i], Pass::Draw, h, in.path.c_str(), nullptr, 0,
                                        requestFlags, inputOptions[i].c_str());
        progress.End();
        // The causes are tested from the most exact to the most general: a cancel, a message of
        // the drawing code, an object drawcore refused, and last the filter's bare result.
        if (hvhost::HostCallback::Cancelled()) {
            ok = false;
        } else if (!road.failure.empty()) {
            road.failure = in.path + ": " + road.failure;
            ok = false;
        } else if (road.failedPosition >= 0) {
            road.failure = in.path + ": drawcore could not draw the object at input position " +
                           std::to_string(road.failedPosition) + " (its report is above)";
            ok = false;
        } else if (result != HviResult::Ok) {
            road.failure = in.path + ": the import filter failed (result " + std::to_string(result) + ")";
            ok = false;
        }
    }
    if (hvhost::HostCallback::Cancelled()) {
        // The processor sees the cancel and keeps nothing.
        road.failure = "cancelled";
        ok = false;
    }
    // Reached after success and failure alike. The handle has to be closed before the folder is
    // looked at, and a close that fails makes the export fail even when every object was drawn.
    const bool closed = t.DestroyGDC(h) != 0;
    if (!ok)
        return road.failure.empty() ? hvhost::kFailed : Fail(road.failure);
    if (!closed)
        return hvhost::kFailed; // the processor reported why
    // Comes before the move, so that a strict export with skipped objects leaves an earlier OUT as
    // it was.
    if (o.strict && road.counts.skipped > 0)
        return Fail(std::to_string(road.counts.skipped) + " object" + (road.counts.skipped == 1 ? "" : "s") +
                    " could not be converted or drawn (--strict)");
    if (!fs::exists(written))
        return Fail("the output processor wrote no " + o.out);
    if (!MoveIntoPlace(folder.Path(), o.out, o.inputs, hasReference, error))
        return Fail(error);
    // Gives, for example, "120 objects read, 117 drawn, 3 skipped", followed by a colon and the
    // reasons if there are any.
    std::string summary = std::to_string(road.counts.read) + " objects read, " +
                          std::to_string(road.counts.drawn) + " drawn, " +
                          std::to_string(road.counts.skipped) + " skipped";
    // What was skipped, by what it was: "1 bitmap the output cannot hold".
    std::string why;
    for (const auto& [what, n] : road.skippedWhy)
        why += (why.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    if (!why.empty())
        summary += ": " + why;
    hvhost::PrintSummary(kName, o.out, summary);
    return hvhost::kOk;
}

// The processors that write files (the native one draws on screens), one
// line a library with its extensions, each loaded through drawcore.
int ListProcessors(const IMAFNTAB& t) {
    int status = hvhost::kOk;
    // The map sorts by library name, so this list keeps the order in which the libraries first
    // appear in the profile's processors.
    std::vector<std::string> order;
    std::map<std::string, std::vector<int>> byLibrary;
    for (int i = 0; i < t.GetOutputProcessorCount(); ++i) {
        HvoProcessorInfo info{};
        if (!t.GetOutputProcessorInfo(i, &info)) {
            // A processor that does not load is passed over and the rest are still listed, but the
            // command ends with the failed status.
            status = hvhost::kFailed;
            continue;
        }
        if (std::strcmp(info.entry.extension, "???") == 0)
            continue;
        // Lower case makes entries that spell the same library differently share one line.
        const std::string key = hvhost::imp::Lower(info.entry.library);
        if (!byLibrary.count(key))
            order.push_back(key);
        byLibrary[key].push_back(i);
    }
    for (const std::string& key : order) {
        std::string extensions, name;
        for (int i : byLibrary[key]) {
            HvoProcessorInfo info{};
            t.GetOutputProcessorInfo(i, &info);
            if (name.empty())
                name = info.entry.name;
            extensions += (extensions.empty() ? "" : ",") + std::string(info.entry.extension);
        }
        // Read again because the key was lowered; the line shows the library as its first entry
        // spells it.
        HvoProcessorInfo first{};
        t.GetOutputProcessorInfo(byLibrary[key][0], &first);
        std::printf("%-16s id %-4u %-28s %s\n", first.entry.library, unsigned(first.info.moduleId),
                    extensions.c_str(), name.c_str());
    }
    return status;
}

// Checks all it can from the command line first, then starts the libraries, and takes them down in
// reverse order. Mistakes in the arguments are thus reported without a profile or a library being
// touched.
int Run(const hvhost::Args& args) {
    Job job;
    Options& o = job.o;
    if (int status = ParseArgs(args, o))
        return status;
    std::string error;
    if (!o.sourceProjection.empty()) {
        job.sourceOption.hasProjection = true;
        if (!hvhost::road::ParseProjection(o.sourceProjection, job.sourceOption.projection, error))
            return Usage("--source-projection: " + error);
    }
    if (!o.sourceDatum.empty()) {
        job.sourceOption.hasDatum = true;
        if (!hvhost::road::ParseDatum(o.sourceDatum, job.sourceOption.datum, job.sourceOption.datumParams,
                                      error))
            return Usage("--source-datum: " + error);
    }
    if (!o.targetProjection.empty()) {
        job.target.hasProjection = true;
        if (!hvhost::road::ParseProjection(o.targetProjection, job.target.projection, error))
            return Usage("--target-projection: " + error);
    }
    if (!o.targetDatum.empty()) {
        job.target.hasDatum = true;
        if (!hvhost::road::ParseDatum(o.targetDatum, job.target.datum, job.target.datumParams, error))
            return Usage("--target-datum: " + error);
    }
    // Either target option turns on conversion; source options alone only describe the input.
    job.converting = job.target.hasProjection || job.target.hasDatum;
    if (!o.list) {
        if (int status = hvhost::RefuseSameFiles(kName, o.inputs, {o.out}))
            return status;
        for (const std::string& in : o.inputs)
            if (!fs::is_regular_file(in))
                return Fail("cannot read " + in);
    }
    hvhost::imp::ProfileChoice profile;
    if (!profile.Choose(o.profile, nullptr, error))
        return Fail(error);
    if (!o.list) {
        for (const std::string& path : o.inputs) {
            Input in;
            in.path = path;
            // Becomes the layer name when there are several inputs: maps/roads.mif gives roads.
            in.stem = fs::path(path).stem().string();
            job.inputs.push_back(std::move(in));
        }
        // Layers are named after the files; two files of one stem keep their
        // extensions.
        for (Input& in : job.inputs)
            for (const Input& other : job.inputs)
                if (&other != &in && other.stem == in.stem)
                    in.stem = fs::path(in.path).filename().string();
    }
    _HVCALLERINFO caller{nullptr, "hvhost", profile.Path().c_str(), hvhost::imp::PrintReport, nullptr};
    TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
    // Declared right after the start of the toolbase, so each return below it also shuts the
    // toolbase down. Objects declared later, such as the callback, are destroyed before it.
    struct Terminate {
        ~Terminate() { TOOLBASETerminate(); }
    } terminate;
    hvhost::HostCallback callback; // Ctrl-C cancels
    IMAINFO version{IMA_INTERFACE_VERSION, 0};
    IMAINITINFO init{IMA_INTERFACE_VERSION};
    IMAFNTAB t{};
    if (!ImaGetInfo(&version) || !ImaInit(&init, &t))
        return Fail("drawcore did not start");
    int status;
    try {
        status = o.list ? ListProcessors(t) : Export(job, t);
    } catch (const std::bad_alloc&) {
        status = Fail("out of memory");
    }
    // job was declared before terminate and is destroyed after it, so without this the import
    // filters would still be open when drawcore and the toolbase are shut down.
    job.filters.clear();
    t.TerminateInstance();
    return status;
}

const hvhost::Registration reg{
    {kName, "draw files through their import filters into an output processor's file", kUsage, Run}};

} // namespace
