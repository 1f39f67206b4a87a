/*
 * Tests an estimator against known data. LoadRandomSubset draws a random sample of the data points
 * inside a box, CrossValidateWithSearch re-estimates each sampled point from its neighbours, and
 * WriteToFile saves the outcome as comma-separated text. A result ends with either an estimate or
 * a failure status. PartitionResults moves the results that are not active from one list to the
 * other, so positions in the active list hold only until it runs. Loading therefore comes first,
 * then the estimates, then the output.
 */
#include <meshcore/CrossValidation.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include <meshcore/Data.h>

#include "GriddingCommon.h"
#include "MFCFile.h"
#include "Random.h"
#include "SearchEngine.h"
#include "TextUtil.h"
#include "Utility.h"

namespace grd {

// Equal limits are accepted, so a box may shrink to a plane, a line or a single point.
bool CCrossValidationRules::IsValid() const {
    // Written so that a NaN fails the exclusion tests and passes the limits.
    if (!(xExclusion >= 0) || !(yExclusion >= 0))
        return false;
    if (xMin > xMax || yMin > yMax || zMin > zMax)
        return false;
    return maxCount >= 1;
}

// The status overwrites count, so a deactivated result no longer holds a number of data used.
void CResult::Deactivate(int status) {
    GRD_ASSERT(status >= kInterpolationFailure && status <= kOutOfBounds);
    count = status;
}

namespace {

// Compares the ID alone, so std::sort leaves results with equal IDs in no particular order.
bool ById(const CResult& a, const CResult& b) {
    return a.ID() < b.ID();
}

// The limits are inclusive. A NaN coordinate fails its comparisons and puts the point outside.
bool InBox(const CDatum& p, const CCrossValidationRules& r) {
    return p.x >= r.xMin && p.x <= r.xMax && p.y >= r.yMin && p.y <= r.yMax && p.z >= r.zMin && p.z <= r.zMax;
}

// A uniform value in 0 .. bound - 1 from the 15-bit generator: fresh 15-bit
// values are concatenated until the range covers bound, and draws from the
// incomplete last block of the range are rejected so that no value is favoured.
uint64_t UniformBelow(uint64_t bound) {
    // Bound must be at least 1 because it is used as a divisor below. Shuffle passes 2 or more.
    constexpr uint64_t kBlock = static_cast<uint64_t>(CRandom::kMax) + 1;
    uint64_t range = kBlock;
    int digits = 1;
    // With blocks of 32768, a bound of 40000 needs two digits: range grows to 1073741824.
    while (range < bound) {
        range *= kBlock;
        ++digits;
    }
    // The largest multiple of bound that fits the range. For 40000 it is 1073741824 - 21824 =
    // 1073720000, and a draw at or above that is thrown away and made again.
    const uint64_t limit = range - range % bound;
    for (;;) {
        uint64_t r = 0;
        for (int i = 0; i < digits; ++i)
            r = r * kBlock + static_cast<uint64_t>(CRandom::Shared().Next());
        if (r < limit)
            return r % bound;
    }
}

// Fisher-Yates: position k trades with a uniform position in 0 .. k.
template <class T> void Shuffle(std::vector<T>& items) {
    // Starts at 1 because position 0 could only trade with itself.
    for (size_t k = 1; k < items.size(); ++k)
        std::swap(items[k], items[UniformBelow(k + 1)]);
}

// Returns null for a value that is not a failure status, which WriteToFile uses as its
// completeness test.
const char* FailureLabel(int status) {
    switch (status) {
    case CResult::kInterpolationFailure:
        return "Interpolation failure";
    case CResult::kDataFailure:
        return "Data failure";
    case CResult::kSearchFailure:
        return "Search failure";
    case CResult::kOutOfBounds:
        return "Out of bounds";
    default:
        return nullptr;
    }
}

} // namespace

// Replaces both lists and the stored rules, and returns false when no point lies in the box.
bool CResults::LoadRandomSubset(const CData& data, const CCrossValidationRules& newRules) {
    GRD_ASSERT(newRules.IsValid());
    results.clear();
    failed.clear();
    rules = newRules;

    // Holds indices into the data's points. Each result keeps its index along with the coordinates
    // and the ID.
    std::vector<int> candidates;
    const std::vector<CDatum>& points = data.Points();
    for (size_t i = 0; i < points.size(); ++i)
        if (InBox(points[i], rules))
            candidates.push_back(static_cast<int>(i));
    // Shuffling is needed only when some candidates must be left out. Otherwise they are all taken
    // and the shared generator is not advanced.
    if (candidates.size() > static_cast<size_t>(rules.maxCount))
        Shuffle(candidates);

    const size_t take = std::min(candidates.size(), static_cast<size_t>(rules.maxCount));
    results.reserve(take);
    for (size_t k = 0; k < take; ++k) {
        const CDatum& p = points[candidates[k]];
        results.emplace_back(p.x, p.y, p.z, p.id, candidates[k]);
    }
    // Puts the sample in ID order, so the shuffle decides which points are chosen but not how they
    // are listed.
    std::sort(results.begin(), results.end(), ById);
    return !results.empty();
}

// Both groups keep their relative order. A second call finds no inactive results left and adds
// nothing to failed, so callers may repeat it freely.
void CResults::PartitionResults() {
    auto firstInactive =
        std::stable_partition(results.begin(), results.end(), [](const CResult& r) { return r.IsActive(); });
    failed.insert(failed.end(), firstInactive, results.end());
    results.erase(firstInactive, results.end());
}

bool CResults::WriteToFile(const char* path) {
    PartitionResults();
    std::sort(results.begin(), results.end(), ById);
    std::sort(failed.begin(), failed.end(), ById);
    // A failed result without a failure status means the run was never completed.
    for (const CResult& r : failed)
        GRD_ASSERT(FailureLabel(r.Status()) != nullptr);

    CMFCStdioFile file;
    if (!file.Open(path, CMFCFile::kModeWrite | CMFCFile::kCreate | CMFCFile::kText))
        return GRD_REPORT_ERROR(kErrCannotOpen, path);
    file.WriteString("\"X\", \"Y\", \"Z\", \"ID\", \"Estimate\", \"Residual\", \"nData\"\n");
    std::string line;
    for (const CResult& r : results) {
        FormatString(line, "%.14G, %.14G, %.14G, %d, %.14G, %.14G, %d\n", r.X(), r.Y(), r.Z(), r.ID(), r.E(),
                     r.R(), r.N());
        file.WriteString(line.c_str());
    }
    for (const CResult& r : failed) {
        FormatString(line, "%.14G, %.14G, %.14G, %d, \"N/A\", \"N/A\", \"N/A\", \"%s\"\n", r.X(), r.Y(),
                     r.Z(), r.ID(), FailureLabel(r.Status()));
        file.WriteString(line.c_str());
    }
    file.Close();
    return true;
}

// Returns false as soon as the progress object asks to stop. The results after that one are then
// left as they were.
bool CrossValidateWithSearch(CResults& results, const CCrossValidationRules& rules, CSearchEngine& engine,
                             CProgress& progress, const SearchValidation& how,
                             const SearchEstimator& estimator) {
    const auto excluded = how.openExclusion ? IsExcludedOpen : IsExcludedClosed;
    const int n = static_cast<int>(results.Size());
    CData selected;
    for (int k = 0; k < n; ++k) {
        CResult& r = results[k];
        const RPoint at(r.X(), r.Y());
        bool report = true;
        if (!engine.SelectNeighbors(at, selected)) {
            r.Deactivate(CResult::kSearchFailure);
            report = how.progressAfterSearchFailure;
        } else {
            std::vector<CDatum>& points = selected.Points();
            // Exclusion follows the neighbour selection, so points removed here are not replaced
            // by others, and the minimum below is tested against what is left.
            RemoveExcludedData(points, [&](const CDatum& d) { return excluded(d, r, rules); });
            int count = static_cast<int>(points.size());
            double e = 0;
            if (count < how.minimumData) {
                r.Deactivate(CResult::kDataFailure);
            } else if (estimator(at, points, e, count)) {
                SetEstimate(r, e, count);
            } else {
                r.Deactivate(CResult::kInterpolationFailure);
                report = how.progressAfterEstimateFailure;
            }
        }
        // When report is false, this result neither advances the progress nor gives a chance to
        // stop.
        if (report && !progress.SetProgress(k, n))
            return false;
    }
    return true;
}

} // namespace grd
