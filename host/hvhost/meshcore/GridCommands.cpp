// hvhost's grid commands: information, conversion between the grid formats,
// blanking, transforms and spline resampling.
#include "Command.h"
#include "CommandLine.h"
#include "GridFiles.h"
#include "HostCallback.h"

#include <meshcore/Grid.h>
#include <meshcore/GridOps.h>
#include <platform/base/Numbers.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using hvhost::Args;

bool FormatByName(const std::string& name, int& code) {
    return hvhost::GridFormatByName(name, code);
}

int FormatByExtension(const std::string& path) {
    return hvhost::GridFormatByExtension(path);
}

// Turns SaveGrid's answer into an exit status. SaveGrid has already printed the reason when it is
// false, so no message is added here.
int Finish(bool ok) {
    return ok ? hvhost::kOk : hvhost::kFailed;
}

using hvhost::Guarded;

// Returns false on failure and prints nothing itself; the callers turn that into kFailed. sub is
// null when the command wants the whole grid, and only convert passes one.
bool Load(grd::CGrid& grid, const std::string& path, grd::CGrid::SubGrid* sub = nullptr) {
    return grid.Import(path.c_str(), sub);
}

struct GridFileLabel {
    int type;
    const char* name;
};
// A type without a row here is still read and reported, but info shows its format as "unknown".
constexpr GridFileLabel kGridFileNames[] = {
    {grd::kGridFileKvbb, "binary grid (kvbb)"},
    {grd::kGridFileKvaa, "text grid (kvaa)"},
    {grd::kGridFileDem, "DEM"},
    {grd::kGridFileGtopo, "GTOPO30"},
    {grd::kGridFileKvrb, "tagged grid (kvrb)"},
    {grd::kGridFileSdts, "SDTS raster"},
    {grd::kGridFileDted, "DTED"},
};

// Falls back to a text instead of a null pointer, so the result can go straight into a %s.
const char* GridFileName(int type) {
    for (const GridFileLabel& f : kGridFileNames)
        if (f.type == type)
            return f.name;
    return "unknown";
}

// What the information text of the file does not say: its format, the node
// spacing, the blank nodes and the statistics of the others.
std::string Statistics(grd::CGrid& grid, int type) {
    std::string text = plat::FormatC("Format:\t%s\n", GridFileName(type));
    text += plat::FormatC("Spacing:\tdx %.12g\tdy %.12g\n", grid.GetXSize(), grid.GetYSize());
    text += plat::FormatC("Blank nodes:\t%d of %d\n", grid.nBlanked(), grid.nNodes());
    // With every node blank there is no value to take a minimum or a mean of, so the whole line is
    // left out.
    if (grid.nFilled() > 0)
        text += plat::FormatC("z of the %d non-blank nodes:\tminimum %.12g\tmaximum %.12g\tmean %.12g\t"
                              "standard deviation %.12g\n",
                              grid.nFilled(), grid.ZMinimum(), grid.ZMaximum(), grid.ZMean(),
                              grid.ZStandardDeviation());
    return text;
}

// Works in three steps: the type of the file, its information text, then a full load for the
// statistics. The text is collected and printed only at the end, so a file that fails at a later
// step leaves nothing half printed on standard output.
int RunInfo(const Args& args) {
    if (args.size() != 1)
        return hvhost::UsageError("info", "expected one grid file");
    hvhost::HostCallback callback;
    return Guarded([&] {
        std::string text;
        int type = grd::GetGridFileType(args[0].c_str());
        // The two failing answers get different messages. Past this point type is a format the
        // library recognised, and Statistics can look its name up.
        if (type == -1 || type == 0) {
            std::fprintf(stderr, "hvhost info: %s: %s\n", args[0].c_str(),
                         type == -1 ? "no such file" : "not a grid file of a known format");
            return hvhost::kFailed;
        }
        if (!grd::GetGridInfo(args[0].c_str(), text))
            return hvhost::kFailed;
        grd::CGrid grid;
        if (!Load(grid, args[0]))
            return hvhost::kFailed;
        // The statistics must start on a line of their own, and the information text may end
        // without a newline. An empty text needs none.
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        text += Statistics(grid, type);
        // Carriage returns are dropped, so lines end in a plain newline whatever the information
        // text used.
        for (char c : text)
            if (c != '\r')
                std::putchar(c);
        return hvhost::kOk;
    });
}

// IN and OUT are the first and second words that are not taken by an option, so the options may
// stand before, between or after them.
int RunConvert(const Args& args) {
    std::string in, out;
    // 0 means that no --format was given. It can serve as the mark because no entry of the format
    // table has the code 0.
    int code = 0;
    grd::CGrid::SubGrid sub{};
    bool haveSub = false;
    for (size_t k = 0; k < args.size(); ++k) {
        if (args[k] == "--format" && k + 1 < args.size()) {
            if (!FormatByName(args[++k], code))
                return hvhost::UsageError("convert", "unknown format '" + args[k] + "'");
        } else if (args[k] == "--sub" && k + 1 < args.size()) {
            std::vector<std::string> f = hvhost::SplitList(args[++k]);
            // The pointers stand in the order of the numbers in the option, so the loop below can
            // fill the structure by index. Changing this order changes the meaning of the command
            // line.
            int* fields[6] = {&sub.firstRow, &sub.lastRow, &sub.rowStep,
                              &sub.firstCol, &sub.lastCol, &sub.colStep};
            // The count is tested first, which keeps f[i] inside the list; after that the loop
            // stops at the first item that is not a whole number.
            bool ok = f.size() == 6;
            for (size_t i = 0; ok && i < 6; ++i)
                ok = hvhost::ParseInt(f[i], *fields[i]);
            if (!ok)
                return hvhost::UsageError("convert",
                                          "--sub wants firstRow,lastRow,rowStep,firstCol,lastCol,colStep");
            haveSub = true;
        } else if (in.empty()) {
            in = args[k];
        } else if (out.empty()) {
            out = args[k];
        } else {
            return hvhost::UsageError("convert", "unexpected argument '" + args[k] + "'");
        }
    }
    if (out.empty())
        return hvhost::UsageError("convert", "expected an input and an output grid file");
    // A chosen format frees the output from the extension rule, so 'convert a.grd b.txt --format
    // xyz' is accepted while the same line without --format is refused.
    if (int status = hvhost::CheckGridOutputs("convert", {in}, {out}, code != 0); status != hvhost::kOk)
        return status;
    // Has to come after the check above: GridFormatByExtension answers with the tagged format for
    // an extension it does not know, so asking it first would hide a mistyped name.
    if (code == 0)
        code = FormatByExtension(out);
    hvhost::HostCallback callback;
    return Guarded([&] {
        grd::CGrid grid;
        if (haveSub) {
            // Sub-grid ranges must lie inside the file's grid.
            grd::CGrid header;
            if (!header.ImportHeader(in.c_str()))
                return hvhost::kFailed;
            // The ranges are 0-based and inclusive, so the last row must be below the row count:
            // in a grid of 100 rows, 0 to 99 fits and 0 to 100 does not. A range must also end
            // after it starts, and a step must be at least 1.
            if (sub.firstRow < 0 || sub.lastRow <= sub.firstRow || sub.lastRow >= header.GetNRow() ||
                sub.rowStep < 1 || sub.firstCol < 0 || sub.lastCol <= sub.firstCol ||
                sub.lastCol >= header.GetNCol() || sub.colStep < 1) {
                std::fprintf(stderr, "hvhost convert: the sub-grid does not fit the %d x %d grid\n",
                             header.GetNRow(), header.GetNCol());
                return hvhost::kUsage;
            }
        }
        if (!Load(grid, in, haveSub ? &sub : nullptr))
            return hvhost::kFailed;
        return Finish(hvhost::SaveGrid("convert", grid, out, code));
    });
}

// The grid is blanked in place in memory and then saved under the new name. The polygon file
// counts as an input in the check, so OUT cannot replace it any more than it can replace the grid.
int RunBlank(const Args& args) {
    if (args.size() != 3)
        return hvhost::UsageError("blank", "expected GRID POLYGONS.bln OUT");
    if (int status = hvhost::CheckGridOutputs("blank", {args[0], args[1]}, {args[2]}); status != hvhost::kOk)
        return status;
    hvhost::HostCallback callback;
    return Guarded([&] {
        grd::CGrid grid;
        // The polygons are applied only when the grid has loaded; either failure ends the command
        // before an output is created.
        if (!Load(grid, args[0]) || !grd::BlankGrid(grid, args[1].c_str()))
            return hvhost::kFailed;
        return Finish(hvhost::SaveGrid("blank", grid, args[2]));
    });
}

// Parses every option into a list of steps before it loads the grid, so a mistake in the last
// option is reported without any work done. GRID and OUT must be the first two words; everything
// from the third on is an option.
int RunTransform(const Args& args) {
    if (args.size() < 2)
        return hvhost::UsageError("transform", "expected GRID OUT and at least one transform");
    // Each option is applied in the order given.
    struct Step {
        std::string option;
        // What these hold depends on the option: the x and y numbers for --offset and --scale, the
        // angle in a for --rotate, and 0 or 1 in a for --mirror.
        double a = 0, b = 0;
    };
    std::vector<Step> steps;
    for (size_t k = 2; k < args.size(); ++k) {
        Step s{args[k]};
        // Reads the next word as two numbers into s and moves k past it, so the loop does not see
        // the value as an option. A missing word leaves f empty and ends in the same message as a
        // malformed one.
        auto pair = [&](const char* what) {
            std::vector<std::string> f;
            if (k + 1 < args.size())
                f = hvhost::SplitList(args[++k]);
            if (f.size() == 2 && hvhost::ParseDouble(f[0], s.a) && hvhost::ParseDouble(f[1], s.b))
                return true;
            hvhost::UsageError("transform", std::string(what) + " wants two numbers, as in 1.5,2");
            return false;
        };
        if (s.option == "--offset" || s.option == "--scale") {
            if (!pair(s.option.c_str()))
                return hvhost::kUsage;
        } else if (s.option == "--rotate") {
            // The angle is then compared with the nearest whole number of quarter turns: 450 gives
            // 5 and passes, 45 gives 0.5 and is refused. The finite test there is needed, because
            // for an infinite angle the difference is not a number, compares false and would pass.
            if (k + 1 >= args.size() || !hvhost::ParseDouble(args[++k], s.a))
                return hvhost::UsageError("transform", "--rotate wants an angle in degrees");
            // The grid turns by whole quarter turns only; another angle would be
            // cut to one without a word.
            if (!std::isfinite(s.a) || std::fabs(s.a / 90 - std::round(s.a / 90)) > 1e-7)
                return hvhost::UsageError("transform",
                                          "--rotate turns by quarter turns: give a multiple of 90 degrees "
                                          "(90, 180, 270, -90, ...)");
        } else if (s.option == "--mirror") {
            // A missing word becomes an empty axis, which the next test refuses along with any
            // other text.
            std::string axis = k + 1 < args.size() ? args[++k] : "";
            if (axis != "x" && axis != "y")
                return hvhost::UsageError("transform", "--mirror wants x or y");
            // The axis is kept as a number so that the steps need no further field. It is exactly
            // 0 or 1, which is why it can be compared with == when the steps are applied.
            s.a = axis == "x" ? 0 : 1;
        } else {
            return hvhost::UsageError("transform", "unknown option '" + s.option + "'");
        }
        steps.push_back(s);
    }
    // Reached with an empty list when only GRID and OUT were given, since the loop then never
    // runs.
    if (steps.empty())
        return hvhost::UsageError("transform", "expected at least one transform");
    if (int status = hvhost::CheckGridOutputs("transform", {args[0]}, {args[1]}); status != hvhost::kOk)
        return status;
    hvhost::HostCallback callback;
    return Guarded([&] {
        grd::CGrid grid;
        if (!Load(grid, args[0]))
            return hvhost::kFailed;
        for (const Step& s : steps) {
            // The last two branches serve --mirror without naming it: parsing let no other option
            // through. An option added to the parser needs its own branch here, or it would mirror
            // the grid.
            bool ok = s.option == "--offset"   ? grd::OffsetGrid(grid, s.a, s.b)
                      : s.option == "--scale"  ? grd::ScaleGrid(grid, s.a, s.b)
                      : s.option == "--rotate" ? grd::RotateGrid(grid, s.a)
                      : s.a == 0               ? grd::MirrorXGrid(grid)
                                               : grd::MirrorYGrid(grid);
            // The first failing transform ends the command. Nothing has been written yet, because
            // the grid is saved only after the last step.
            if (!ok)
                return hvhost::kFailed;
        }
        return Finish(hvhost::SaveGrid("transform", grid, args[1]));
    });
}

// Every word that is not --rows or --cols with a value is collected as a file name. An unknown
// option therefore makes more than two files and ends in the usage message.
int RunSpline(const Args& args) {
    // 0 stands for "not given"; it cannot come from the command line, since counts below 2 are
    // refused.
    int rows = 0, cols = 0;
    std::vector<std::string> files;
    for (size_t k = 0; k < args.size(); ++k) {
        if ((args[k] == "--rows" || args[k] == "--cols") && k + 1 < args.size()) {
            int& target = args[k] == "--rows" ? rows : cols;
            // k has moved on to the value by the time the message is built, so args[k - 1] is the
            // option's name. The limit written in the text is fixed and has to follow
            // kMaxDimension if that changes.
            if (!hvhost::ParseInt(args[++k], target) || target < 2 || target > grd::CGrid::kMaxDimension)
                return hvhost::UsageError("spline", args[k - 1] + " wants a count from 2 to 32767");
        } else {
            files.push_back(args[k]);
        }
    }
    if (files.size() != 2 || rows == 0 || cols == 0)
        return hvhost::UsageError("spline", "expected GRID OUT --rows R --cols C");
    if (int status = hvhost::CheckGridOutputs("spline", {files[0]}, {files[1]}); status != hvhost::kOk)
        return status;
    hvhost::HostCallback callback;
    return Guarded([&] {
        grd::CGrid in, out;
        // The resampled nodes go into a grid of their own, and it is out, not in, that is saved. A
        // failed load skips the resampling.
        if (!Load(in, files[0]) || !grd::SplineSmooth(in, out, rows, cols))
            return hvhost::kFailed;
        return Finish(hvhost::SaveGrid("spline", out, files[1]));
    });
}

// The commands' functions are in an unnamed namespace, so these registration objects are the only
// way the rest of the program reaches them. A new command needs one as well.
const hvhost::Registration infoReg{{"info", "print the information text of a grid file",
                                    "usage: hvhost info GRID\n"
                                    "Prints the name, size and limits of any readable grid file, its\n"
                                    "format, node spacing, blank nodes and the minimum, maximum, mean\n"
                                    "and standard deviation of the other nodes.\n",
                                    RunInfo}};
// The extensions named in this text repeat what IsGridExtension and GridFormatByExtension accept,
// and have to be changed together with them.
const hvhost::Registration convertReg{
    {"convert", "read a grid file and write it in another format",
     "usage: hvhost convert IN OUT [--format kvrb|kvbb|kvaa|xyz]\n"
     "                      [--sub firstRow,lastRow,rowStep,firstCol,lastCol,colStep]\n"
     "Without --format the output's extension decides (.kvbb, .kvaa, .xyz or .dat;\n"
     ".grd, .kvrb or none is kvrb; another is refused). --sub keeps every rowStep-th row from firstRow to "
     "lastRow\n"
     "and every colStep-th column from firstCol to lastCol (0-based, inclusive).\n",
     RunConvert}};
const hvhost::Registration blankReg{
    {"blank", "blank a grid inside or outside polygons",
     "usage: hvhost blank GRID POLYGONS.bln OUT\n"
     "Each polygon of the boundary-line file blanks the nodes inside it (flag 1)\n"
     "or outside it (flag 0). OUT's format follows its extension.\n",
     RunBlank}};
const hvhost::Registration transformReg{
    {"transform", "move, scale, turn or mirror a grid",
     "usage: hvhost transform GRID OUT [--offset DX,DY] [--scale SX,SY] [--rotate DEGREES]\n"
     "                        [--mirror x|y] ...\n"
     "The transforms are applied in the order given; --rotate turns by whole quarter\n"
     "turns, counter-clockwise. Faults move with the grid.\n",
     RunTransform}};
const hvhost::Registration splineReg{
    {"spline", "resample a grid with natural cubic splines",
     "usage: hvhost spline GRID OUT --rows R --cols C\n"
     "Resamples to R x C nodes over the same limits; blank regions stay blank.\n",
     RunSpline}};

} // namespace
