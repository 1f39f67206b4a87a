// "--exclude EXPR" as the data set's exclusion filter.
#pragma once

#include "Exclusion.h"

#include <meshcore/Data.h>

#include <memory>
#include <string>

namespace hvhost {

class DataExclusionFilter final : public grd::CData::CExclusionFilter {
public:
    explicit DataExclusionFilter(std::unique_ptr<ExclusionExpression> expression)
        : expression_(std::move(expression)) {}
    bool Excludes(const grd::CDatum& p) override { return expression_->Excludes(p.x, p.y, p.z); }
    const ExclusionExpression& Expression() const { return *expression_; }

private:
    std::unique_ptr<ExclusionExpression> expression_;
};

// Builds the filter of `expression`; null with `error` set when the expression
// is refused.
std::unique_ptr<DataExclusionFilter> MakeDataExclusionFilter(const std::string& expression,
                                                             std::string& error);

// Runs the filter over `data` (the expression is recorded as the filter's
// text); prints a warning for points that could not be evaluated. False when
// cancelled.
bool ApplyExclusion(grd::CData& data, DataExclusionFilter& filter, const std::string& expression);

} // namespace hvhost
