/*
 * Joins a parsed exclusion expression to the data set's filter interface. MakeDataExclusionFilter
 * hands ownership of the expression to the filter; ApplyExclusion runs that filter over the data
 * and then reads the failure count from its expression.
 */
#include "ExclusionFilter.h"

#include <cstdio>

namespace hvhost {

std::unique_ptr<DataExclusionFilter> MakeDataExclusionFilter(const std::string& expression,
                                                             std::string& error) {
    std::unique_ptr<ExclusionExpression> parsed = MakeExclusion(expression, error);
    if (!parsed) {
        error = "--exclude: " + error;
        return nullptr;
    }
    return std::make_unique<DataExclusionFilter>(std::move(parsed));
}

bool ApplyExclusion(grd::CData& data, DataExclusionFilter& filter, const std::string& expression) {
    bool done = data.FilterExclusions(&filter, expression.c_str(), true);
    // Warns whether or not the run was finished, since done is returned only afterwards.
    if (int failures = filter.Expression().Failures(); failures > 0)
        std::fprintf(stderr,
                     "hvhost: --exclude could not be evaluated for %d point(s), which were kept: %s\n",
                     failures, filter.Expression().LastFailure().c_str());
    return done;
}

} // namespace hvhost
