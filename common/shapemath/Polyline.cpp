// Polylines with Bezier flattening, and the 2-D and 3-D dash generators.
#include <shapemath/Geometry.h>

#include <cmath>

#include "Raise.h"
#include "Rounding.h"

namespace hvs {

namespace {

// Deeper subdivisions add nothing visible and would only exhaust memory
// (each level doubles the points).
constexpr int kMaxBezierDepth = 20;

// A segment that would be cut into more pattern periods than this is drawn
// solid: its dashes are far below any device resolution, and walking them one
// by one would not finish in reasonable time.
constexpr double kMaxPeriodsPerSegment = 1e6;

} // namespace

// ---------------------------------------------------------------------------
// GPolyline

GPolyline::GPolyline() {
    // The inverted box lets the first appended point set all four edges. The other constructors
    // delegate here so that Append starts from that state.
    bounds.SetBogus();
}

GPolyline::GPolyline(const tagGPOINT* points, unsigned count) : GPolyline() {
    Append(points, count);
}

GPolyline::GPolyline(const tagPOINT* points, int count) : GPolyline() {
    Append(points, count);
}

GPolyline::GPolyline(tagGPOINT p0, tagGPOINT p1, tagGPOINT p2, tagGPOINT p3, int depth) : GPolyline() {
    Append(p0, p1, p2, p3, depth);
}

// Replays the vertices through Append, so the bounds are rebuilt from the stored vertices and not
// copied.
GPolyline::GPolyline(const GPolyline& other) : GPolyline() {
    Append(other.vertices.data(), static_cast<unsigned>(other.vertices.size()));
}

GPolyline& GPolyline::operator=(const GPolyline& other) {
    // Empty() would wipe the source of a self-assignment before it is read.
    if (this != &other) {
        Empty();
        Append(other.vertices.data(), static_cast<unsigned>(other.vertices.size()));
    }
    return *this;
}

GPolyline::~GPolyline() {
    Empty();
}

// A null out only asks for the count, so a caller can size its buffer first; otherwise out must
// have room for GetNumVertices() points.
unsigned GPolyline::GetVertices(tagGPOINT* out) const {
    if (out != nullptr)
        std::copy(vertices.begin(), vertices.end(), out);
    return GetNumVertices();
}

unsigned GPolyline::GetVertices(tagPOINT* out) const {
    if (out != nullptr)
        for (size_t i = 0; i < vertices.size(); ++i)
            out[i] = tagPOINT{GRoundToInt(vertices[i].x), GRoundToInt(vertices[i].y)};
    return GetNumVertices();
}

void GPolyline::GetVertices(std::vector<tagGPOINT>& out) const {
    HVS_GROW(out.resize(vertices.size()));
    // For an empty polyline data() may be null, which the pointer overload takes as a plain count
    // query.
    GetVertices(out.data());
}

void GPolyline::GetVertices(std::vector<tagPOINT>& out) const {
    HVS_GROW(out.resize(vertices.size()));
    GetVertices(out.data());
}

void GPolyline::AppendPoint(const tagGPOINT& p) {
    size_t n = vertices.size();
    // The collinear test below needs two stored vertices, so a repeat of the sole vertex is
    // dropped here.
    if (n == 1 && p.x == vertices[0].x && p.y == vertices[0].y)
        return;
    // A point in line with the last two replaces the last one: (0,0), (1,0), (2,0) is stored as
    // (0,0), (2,0). The vertex count can therefore be smaller than the number of points appended.
    if (n >= 2 && GAreCollinear(vertices[n - 2], vertices[n - 1], p))
        vertices[n - 1] = p;
    else
        HVS_GROW(vertices.push_back(p));
    bounds.AccumulatePoint(p);
}

void GPolyline::Append(const tagGPOINT* points, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        AppendPoint(points[i]);
}

void GPolyline::Append(const tagPOINT* points, int count) {
    for (int i = 0; i < count; ++i)
        AppendPoint(tagGPOINT{static_cast<double>(points[i].x), static_cast<double>(points[i].y)});
}

// The start point is appended here because SubDivideGBez adds just the points that follow p0.
void GPolyline::Append(tagGPOINT p0, tagGPOINT p1, tagGPOINT p2, tagGPOINT p3, int depth) {
    AppendPoint(p0);
    SubDivideGBez(p0, p1, p2, p3, depth);
}

namespace {

tagGPOINT Mid(const tagGPOINT& a, const tagGPOINT& b) {
    return tagGPOINT{(a.x + b.x) / 2, (a.y + b.y) / 2};
}

} // namespace

// Halves the curve by repeated midpoints: m is the curve point at parameter one half, and p0, p01,
// p012, m and m, p123, p23, p3 control the two halves. Depth d hands 2^d points to AppendPoint, so
// depth 3 gives 8; points in a straight run are merged there.
void GPolyline::SubDivideGBez(tagGPOINT p0, tagGPOINT p1, tagGPOINT p2, tagGPOINT p3, int depth) {
    // A depth below 1 would halve for ever.
    if (depth < 1)
        depth = 1;
    if (depth > kMaxBezierDepth)
        depth = kMaxBezierDepth;
    tagGPOINT p01 = Mid(p0, p1), p12 = Mid(p1, p2), p23 = Mid(p2, p3);
    tagGPOINT p012 = Mid(p01, p12), p123 = Mid(p12, p23);
    tagGPOINT m = Mid(p012, p123);
    if (depth == 1) {
        AppendPoint(m);
        AppendPoint(p3);
        return;
    }
    // The first half has to be finished before the second, because AppendPoint builds the line in
    // call order. The shared point m is added once, as the end of the first half.
    SubDivideGBez(p0, p01, p012, m, depth - 1);
    SubDivideGBez(m, p123, p23, p3, depth - 1);
}

void GPolyline::Empty() {
    vertices.clear();
    bounds.SetBogus();
}

void GPolyline::ThinByAngularDeviation(double maxAngle) {
    std::vector<tagGPOINT> kept;
    // The thinning reads the vertices in place, so its result goes to a separate vector before
    // Empty() discards them. Append then rebuilds the bounds from what was kept.
    GThinByAngularDeviation(vertices.data(), GetNumVertices(), maxAngle, kept);
    Empty();
    Append(kept.data(), static_cast<unsigned>(kept.size()));
}

void GPolyline::ThinToMinimalDetail() {
    std::vector<tagGPOINT> kept;
    GThinToMinimalDetail(vertices.data(), GetNumVertices(), kept);
    Empty();
    Append(kept.data(), static_cast<unsigned>(kept.size()));
}

// ---------------------------------------------------------------------------
// Dash generators. The 2-D and 3-D generators share one walk over points with
// two or three coordinates.

namespace {

// Holds a point or a difference of two points, so that one walk serves both dimensions.
template <int N> struct Vec { double c[N]; };

template <int N> double Length(const Vec<N>& d) {
    double sum = 0;
    for (double v : d.c)
        sum += v * v;
    return std::sqrt(sum);
}

// The dash phase of a generator, as the walk sees it.
struct Phase {
    // The references bind the generator's own fields, so the phase reached by one walk is still
    // there at the next Decompose call.
    const std::vector<double>& dashes;
    unsigned& index;
    bool& penDown;
    // Distance from the start of the current segment to the next pattern change.
    double& remaining;
    double period; // the pattern's total length; not positive means solid

    // The length is added, not assigned, because remaining is measured from the segment start:
    // with dashes 3, 2 the changes fall at 3, 5, 8, 10. The pen flips independently of the index,
    // so with an odd count a length that was a dash in one pass is a gap in the next.
    void Advance() {
        penDown = !penDown;
        index = (index + 1) % dashes.size();
        remaining += dashes[index];
    }
};

double PatternTotal(const std::vector<double>& dashes) {
    double total = 0;
    for (double d : dashes)
        total += d;
    return total;
}

// Refuses lengths that are negative or not numbers; a null array with a count is an error.
void CheckPattern(const double* dashes, unsigned count) {
    if (dashes == nullptr && count != 0)
        HVS_RAISE_INCONSISTENCY();
    for (unsigned i = 0; i < count; ++i)
        if (!(dashes[i] >= 0))
            HVS_RAISE_INCONSISTENCY();
}

void FillPattern(std::vector<double>& pattern, const double* dashes, unsigned count) {
    CheckPattern(dashes, count);
    // An empty pattern is stored as one zero length. Its total is 0, which draws solid, whereas a
    // generator with no lengths at all draws nothing.
    if (count == 0)
        HVS_GROW(pattern.push_back(0.0));
    else
        HVS_GROW(pattern.assign(dashes, dashes + count));
}

// Cuts one polyline into drawn pieces. Emit(a, b) receives each piece segment.
template <int N, class P, class Emit>
void DashWalk(const P* points, unsigned count, Phase& phase, Emit emit) {
    auto at = [&](unsigned i) {
        Vec<N> v;
        v.c[0] = points[i].x;
        v.c[1] = points[i].y;
        if constexpr (N == 3)
            v.c[2] = points[i].z;
        return v;
    };
    // Points of the dash being drawn. It is empty inside a gap; the point that ends the gap
    // becomes its first entry.
    std::vector<Vec<N>> run;
    auto flush = [&] {
        for (size_t k = 1; k < run.size(); ++k)
            emit(run[k - 1], run[k]);
        run.clear();
    };
    if (!(phase.period > 0)) {
        // A pattern without length draws the line solid.
        for (unsigned i = 1; i < count; ++i)
            emit(at(i - 1), at(i));
        return;
    }
    // The pen may be down from an earlier call, in which case the dash simply goes on from the
    // first point.
    if (phase.penDown)
        HVS_GROW(run.push_back(at(0)));
    for (unsigned i = 1; i < count; ++i) {
        Vec<N> a = at(i - 1), b = at(i), d;
        for (int k = 0; k < N; ++k)
            d.c[k] = b.c[k] - a.c[k];
        double len = Length(d);
        // With dashes 1, 1 the period is 2, so a segment longer than about 2000000 goes this way.
        // The open dash is emitted first to keep the pieces in order, and the pattern restarts at
        // b.
        if ((len - phase.remaining) / phase.period > kMaxPeriodsPerSegment) {
            flush();
            emit(a, b);
            phase.index = 0;
            phase.penDown = true;
            phase.remaining = phase.dashes[0];
            HVS_GROW(run.push_back(b));
            continue;
        }
        // The strict comparison leaves a change that falls exactly on b to the next segment. It
        // also keeps a zero-length segment out of the loop, so the division by len is never by
        // zero.
        while (phase.remaining < len) {
            Vec<N> q;
            for (int k = 0; k < N; ++k)
                q.c[k] = a.c[k] + d.c[k] * phase.remaining / len;
            HVS_GROW(run.push_back(q));
            if (phase.penDown)
                flush();
            phase.Advance();
            // Step over zero lengths: they would give zero-length dashes or gaps.
            if (phase.dashes[phase.index] == 0) {
                // This ends because the period is positive, so at least one length is not zero. If
                // the pen ends up, the start point just stored is dropped; if it ends down with
                // nothing stored, a new dash starts at q.
                while (phase.dashes[phase.index] == 0)
                    phase.Advance();
                if (!phase.penDown)
                    run.clear();
                else if (run.empty())
                    HVS_GROW(run.push_back(q));
            }
        }
        // A dash that reaches a vertex bends there and is emitted as several segments.
        if (phase.penDown)
            HVS_GROW(run.push_back(b));
        // Rebases the distance to b, the start of the next segment; the loop above leaves it at no
        // less than len, so it stays non-negative.
        phase.remaining -= len;
    }
    // The dash is cut off at the last point, but the phase is kept, so a following call that
    // starts there can continue it.
    if (phase.penDown && run.size() >= 2)
        flush();
}

} // namespace

GDashLineGenerator::GDashLineGenerator(const double* lengths, unsigned count) {
    Construct(lengths, count);
}

GDashLineGenerator::~GDashLineGenerator() = default;

// The pattern is read into a fresh vector first: refused lengths leave the
// pattern and phase in hand as they were.
void GDashLineGenerator::Construct(const double* lengths, unsigned count) {
    std::vector<double> pattern;
    FillPattern(pattern, lengths, count);
    dashes.swap(pattern);
    InitState();
}

void GDashLineGenerator::InitState() {
    // No ordinary point equals these values, so the next Decompose starts the pattern afresh.
    lastX = lastY = DBL_MAX;
    index = 0;
    penDown = true;
    remaining = dashes.empty() ? 0.0 : dashes[0];
}

void GDashLineGenerator::FreeAll() {
    dashes.clear();
}

void GDashLineGenerator::Decompose(const tagGPOINT* points, unsigned count, std::vector<GLine2>& lines) {
    // Nothing is added to lines here, and the phase is reset, so the next call does not continue
    // an earlier line.
    if (count < 2 || dashes.empty()) {
        InitState();
        return;
    }
    // A line that starts exactly where the previous one ended continues its dash phase; any other
    // start resets it.
    if (points[0].x != lastX || points[0].y != lastY)
        InitState();
    Phase phase{dashes, index, penDown, remaining, PatternTotal(dashes)};
    DashWalk<2>(points, count, phase, [&](const Vec<2>& a, const Vec<2>& b) {
        HVS_GROW(lines.emplace_back(GPoint2(a.c[0], a.c[1]), GPoint2(b.c[0], b.c[1])));
    });
    lastX = points[count - 1].x;
    lastY = points[count - 1].y;
}

void GDashLineGenerator::Decompose(const GPolyline& line, std::vector<GLine2>& lines) {
    std::vector<tagGPOINT> points;
    line.GetVertices(points);
    Decompose(points.data(), static_cast<unsigned>(points.size()), lines);
}

GDashLine3Generator::GDashLine3Generator(const double* lengths, unsigned count) {
    Construct(lengths, count);
}

GDashLine3Generator::~GDashLine3Generator() = default;

// The swap comes after FillPattern so that refused lengths leave the current pattern and phase
// alone.
void GDashLine3Generator::Construct(const double* lengths, unsigned count) {
    std::vector<double> pattern;
    FillPattern(pattern, lengths, count);
    dashes.swap(pattern);
    InitState();
}

void GDashLine3Generator::InitState() {
    lastX = lastY = lastZ = DBL_MAX;
    index = 0;
    penDown = true;
    remaining = dashes.empty() ? 0.0 : dashes[0];
}

void GDashLine3Generator::FreeAll() {
    dashes.clear();
}

void GDashLine3Generator::Decompose(const tagGPOINT3* points, unsigned count, std::vector<GLine3>& lines) {
    if (count < 2 || dashes.empty()) {
        InitState();
        return;
    }
    // As in 2-D, but z has to agree as well for the phase to carry on.
    if (points[0].x != lastX || points[0].y != lastY || points[0].z != lastZ)
        InitState();
    Phase phase{dashes, index, penDown, remaining, PatternTotal(dashes)};
    DashWalk<3>(points, count, phase, [&](const Vec<3>& a, const Vec<3>& b) {
        HVS_GROW(lines.emplace_back(GPoint3(a.c[0], a.c[1], a.c[2]), GPoint3(b.c[0], b.c[1], b.c[2])));
    });
    lastX = points[count - 1].x;
    lastY = points[count - 1].y;
    lastZ = points[count - 1].z;
}

} // namespace hvs
