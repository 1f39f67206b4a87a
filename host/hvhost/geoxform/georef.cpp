// hvhost georef: fits a georeference transform to control points, and shows
// what the reference, world or registration file beside a data file holds.
#include "Command.h"
#include "MapText.h"

#include <platform/base/Numbers.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <strings.h>
#include <vector>

#include <geoxform/Datum.h>
#include <geoxform/Georef.h>

namespace {

using namespace Geoxform;

constexpr const char* kName = "georef";

// A method number or its name (case does not matter).
bool ParseMethod(const std::string& text, TransformMethod& method) {
    // A number is tried first and must lie in the method range. GEOREF_KNOWN_COEFFICIENTS is
    // refused in both forms, because Fit supplies control points and no coefficients. A refused
    // number falls through to the name search.
    int32_t n = 0;
    if (hvhost::ReadWholeNumber(text, n) && n >= 0 && n <= GEOREF_INVERSE_DISTANCE_SQUARED &&
        n != GEOREF_KNOWN_COEFFICIENTS) {
        method = static_cast<TransformMethod>(n);
        return true;
    }
    // Names come from RefMethodName, the same source Fit and Read print from, so a printed method
    // name can be typed back in.
    for (int m = 0; m <= GEOREF_INVERSE_DISTANCE_SQUARED; ++m)
        if (m != GEOREF_KNOWN_COEFFICIENTS &&
            strcasecmp(RefMethodName(static_cast<TransformMethod>(m)), text.c_str()) == 0) {
            method = static_cast<TransformMethod>(m);
            return true;
        }
    return false;
}

// Fills two parallel lists: source[i] and target[i] are the two sides of one control point, so
// they must grow together. The line "1 2 300 400" adds (1, 2) to source and (300, 400) to target.
// Lines without four leading numbers are skipped, and a readable file with no points still returns
// true, which leaves the decision to the fit.
bool ReadPoints(const std::string& file, std::vector<GEOREFPOINT>& source, std::vector<GEOREFPOINT>& target) {
    std::ifstream in(file);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        double xyXY[4];
        if (hvhost::ReadLeadingNumbers(line, xyXY, 4)) {
            source.push_back({xyXY[0], xyXY[1]});
            target.push_back({xyXY[2], xyXY[3]});
        }
    }
    return true;
}

// The polynomial terms of each fitted method, as they are printed.
struct Term {
    const char* Name;
    // The powers of x and y in the term. "x^2y" has 2 and 1, so at x = 3, y = 2 it is worth 9 * 2
    // = 18.
    int Px, Py;
};
// The order matters: TermsOf picks entries by index and takes the first six as the second order
// polynomial, so terms must stay sorted by degree. The constant must stay first because
// Coefficients adds the origin's value back to term 0.
constexpr Term kTerms[] = {{"1", 0, 0},   {"x", 1, 0},   {"y", 0, 1},    {"x^2", 2, 0},  {"xy", 1, 1},
                           {"y^2", 0, 2}, {"x^3", 3, 0}, {"x^2y", 2, 1}, {"xy^2", 1, 2}, {"y^3", 0, 3}};

// Returns the terms to solve for, constant first. The first order takes index 4 (xy) and leaves
// out x^2 at index 3, so it has four terms rather than three.
std::vector<Term> TermsOf(TransformMethod m) {
    switch (m) {
    case GEOREF_HELMERT:
    case GEOREF_AFFINE:
        return {kTerms[0], kTerms[1], kTerms[2]};
    case GEOREF_FIRST_ORDER:
        return {kTerms[0], kTerms[1], kTerms[2], kTerms[4]};
    case GEOREF_SECOND_ORDER:
        return {std::begin(kTerms), std::begin(kTerms) + 6};
    case GEOREF_THIRD_ORDER:
        return {std::begin(kTerms), std::end(kTerms)};
    // An empty list tells Fit that the method has no polynomial to print.
    default:
        return {};
    }
}

// Solves the square system a x = b in place (partial pivoting).
bool Solve(std::vector<std::vector<double>>& a, std::vector<double>& b) {
    // Gauss-Jordan elimination: each column is cleared in the rows above and below the pivot,
    // which leaves a diagonal matrix and needs no back substitution. The solution replaces b, and
    // a is destroyed. For rows (0 2) and (4 0) with b = (6, 8), the swap gives (4 0), (0 2) and
    // (8, 6), so the result is (2, 3).
    const size_t n = b.size();
    for (size_t c = 0; c < n; ++c) {
        size_t p = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        // The largest entry left in the column is zero, so the system is singular. Going on would
        // divide by zero.
        if (a[p][c] == 0)
            return false;
        std::swap(a[p], a[c]);
        std::swap(b[p], b[c]);
        for (size_t r = 0; r < n; ++r) {
            if (r == c)
                continue;
            const double f = a[r][c] / a[c][c];
            // Starting at column c is enough, since earlier passes have already zeroed the pivot
            // row to the left of it.
            for (size_t k = c; k < n; ++k)
                a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    for (size_t i = 0; i < n; ++i)
        b[i] /= a[i][i];
    return true;
}

// The fitted polynomial recovered from the transform itself: it is evaluated
// on a small grid of sources and solved for its terms, one axis at a time.
bool Coefficients(CGeorefTransform& t, const std::vector<Term>& terms, std::vector<double> out[2]) {
    const size_t n = terms.size();
    std::vector<GEOREFPOINT> grid;
    // Sixteen points with x and y from 0 to 3. A cubic needs four distinct values along an axis to
    // be determined, so a smaller grid would make the third order system singular. Point (0, 0)
    // must come first, as its mapped value is the reference below.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            grid.push_back({static_cast<double>(i), static_cast<double>(j)});
    // Forward overwrites the points it is given, so it works on a copy and the grid keeps the
    // source coordinates.
    std::vector<GEOREFPOINT> mapped = grid;
    if (!t.Forward(mapped.data(), static_cast<int>(mapped.size())))
        return false;
    for (int axis = 0; axis < 2; ++axis) {
        // Both are built anew for each axis because Solve destroys the matrix and turns rhs into
        // the answer.
        std::vector<std::vector<double>> normal(n, std::vector<double>(n, 0));
        std::vector<double> rhs(n, 0);
        for (size_t g = 0; g < grid.size(); ++g) {
            std::vector<double> row(n);
            // At the origin std::pow(0, 0) gives 1, so the constant term is 1 on the whole grid,
            // as it must be.
            for (size_t k = 0; k < n; ++k)
                row[k] = std::pow(grid[g].x, terms[k].Px) * std::pow(grid[g].y, terms[k].Py);
            // Taken relative to the value at the origin (grid[0]), which is
            // large for world coordinates and would drown the other terms.
            const double v = axis == 0 ? mapped[g].x - mapped[0].x : mapped[g].y - mapped[0].y;
            // Adds this point to the least squares normal equations, which reduce the sixteen
            // equations to n by n, with n at most 10.
            for (size_t r = 0; r < n; ++r) {
                rhs[r] += row[r] * v;
                for (size_t c = 0; c < n; ++c)
                    normal[r][c] += row[r] * row[c];
            }
        }
        if (!Solve(normal, rhs))
            return false;
        // Undoes the shift to the origin; this relies on terms[0] being the constant. For X =
        // 500000 + 2x the solved values are about 0 and 2, and the constant becomes 500000 here.
        rhs[0] += axis == 0 ? mapped[0].x : mapped[0].y;
        out[axis] = rhs;
    }
    return true;
}

int Fit(const hvhost::Args& args) {
    if (args.size() != 3)
        return hvhost::UsageError(kName, "fit takes METHOD and POINTS.txt");
    TransformMethod method{};
    if (!ParseMethod(args[1], method))
        return hvhost::UsageError(kName, "unknown method '" + args[1] + "'");
    std::vector<GEOREFPOINT> source, target;
    if (!ReadPoints(args[2], source, target)) {
        std::fprintf(stderr, "hvhost georef: cannot read %s\n", args[2].c_str());
        return hvhost::kFailed;
    }
    GEOREF g{};
    g.Method = method;
    // The record points into the two vectors, so they must not be resized or destroyed while the
    // transform may use them. They are declared before t and therefore outlive it.
    g.pSource = source.data();
    g.pTarget = target.data();
    g.nPoints = static_cast<int32_t>(source.size());
    CGeorefTransform t(&g);
    // Too few or unsuitable points show up here, since ReadPoints does not judge the number of
    // points.
    if (!t.IsCreated()) {
        std::fputs(plat::FormatC("hvhost georef: %s cannot be fitted to these %zu points\n",
                                 RefMethodName(method), source.size())
                       .c_str(),
                   stderr);
        return hvhost::kFailed;
    }
    hvhost::Print(plat::FormatC("method %s, %zu points\n", RefMethodName(method), source.size()));
    const std::vector<Term> terms = TermsOf(method);
    std::vector<double> coeff[2];
    if (terms.empty())
        hvhost::Print("no coefficients: the method interpolates the points\n");
    else if (Coefficients(t, terms, coeff))
        for (int axis = 0; axis < 2; ++axis)
            for (size_t k = 0; k < terms.size(); ++k)
                hvhost::Print(hvhost::CoefficientLine(axis, terms[k].Name, coeff[axis][k]));
    // ComputeError gets room for one residual per control point, though just the mean is printed.
    std::vector<double> residuals(source.size());
    double mean = 0;
    if (!t.ComputeError(&mean, residuals.data())) {
        std::fprintf(stderr, "hvhost georef: the error cannot be computed\n");
        return hvhost::kFailed;
    }
    hvhost::Print(hvhost::MeanErrorLine(mean));
    return hvhost::kOk;
}

void PrintReference(const PROJDATA& p, DatumType type, const DATUM2WGS84& d, unsigned flags) {
    // The flags say which parts a reader filled in. Without its flag a part still holds Read's
    // initial values and must not be printed as if it came from the file.
    if (flags & REF_READ_PROJECTION) {
        char name[260] = "";
        ProjGetProjectionInfo(p.Type, name);
        hvhost::Print(hvhost::ProjectionText(name, p));
    }
    if (flags & REF_READ_DATUM) {
        char name[260] = "";
        DatGetDatumName(type, name);
        hvhost::Print(hvhost::DatumText(type, name, d));
    }
}

// Tries three readers in turn on the same g and flags. Each reader's return value tells whether
// reading went wrong, while REF_READ_FILE in flags tells whether a file was there. A failed read
// ends the search, so a later kind of file does not hide the error.
int Read(const hvhost::Args& args) {
    if (args.size() != 2)
        return hvhost::UsageError(kName, "read takes FILE");
    const char* file = args[1].c_str();
    PROJDATA p{};
    DatumType type = DATUM_TYPE_NONE;
    DATUM2WGS84 d{};
    GEOREF g{};
    unsigned flags = 0;
    const char* kind = "reference file";
    bool ok = GeoxformRefFileReadEx(file, &p, &type, &d, &g, &flags);
    if (ok && !(flags & REF_READ_FILE)) {
        kind = "world file";
        ok = GeoxformReadESRIWorld(file, &g, &flags);
    }
    // The test is for coefficients or controls and not for REF_READ_FILE, so a reference file that
    // gave just a projection or datum also leads on to the registration file.
    if (ok && !(flags & (REF_READ_COEFFICIENTS | REF_READ_CONTROLS))) {
        kind = "registration file";
        // Releases what an earlier reader may have left in g before the next one fills it.
        RefFreeControls(&g);
        ok = GeoxformReadBlueMarbleRSF(file, &g, &flags);
    }
    int status = hvhost::kOk;
    if (!ok) {
        std::fprintf(stderr, "hvhost georef: the georeference file of %s cannot be read\n", file);
        // Reading errors and the absence of a file give different messages but the same failed
        // status.
        status = hvhost::kFailed;
    } else if (!(flags & REF_READ_FILE)) {
        std::fprintf(stderr, "hvhost georef: no georeference file beside %s\n", file);
        status = hvhost::kFailed;
    } else {
        hvhost::Print(std::string(kind) + "\n");
        PrintReference(p, type, d, flags);
        if (flags & (REF_READ_COEFFICIENTS | REF_READ_CONTROLS))
            hvhost::Print(hvhost::GeorefText(RefMethodName(g.Method), g));
    }
    // Reached on success and on failure alike, so control points held by g are released on each
    // path through the readers.
    RefFreeControls(&g);
    return status;
}

int Run(const hvhost::Args& args) {
    if (args.empty())
        return hvhost::UsageError(kName, "missing fit or read");
    if (args[0] == "fit")
        return Fit(args);
    if (args[0] == "read")
        return Read(args);
    return hvhost::UsageError(kName, "unknown action '" + args[0] + "'");
}

const hvhost::Registration reg{
    {kName, "fit a georeference to control points; show a data file's georeference",
     "hvhost georef fit METHOD POINTS.txt\n"
     "  fits METHOD (a number 0-11 but 5, or a name such as \"Helmert\" or \"2nd Order\n"
     "  Polynomial\") to the control points of POINTS.txt, one \"x y X Y\" per line, and\n"
     "  prints the coefficients of X and Y by term and the mean error.\n"
     "hvhost georef read FILE\n"
     "  prints what the reference file (FILE.hvr), else the world file, else the\n"
     "  registration file (.RSF) beside FILE holds.",
     Run}};

} // namespace
