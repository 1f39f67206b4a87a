// Exclusion expressions for data sets ("--exclude EXPR"): a point is left out
// when EXPR, over the variables x, y and z, is true (non-zero), as formix
// evaluates it.
#pragma once

#include <memory>
#include <string>

namespace hvhost {

class ExclusionExpression {
public:
    virtual ~ExclusionExpression() = default;
    // True when the point is to be excluded. A point whose expression cannot
    // be evaluated is kept and counted.
    virtual bool Excludes(double x, double y, double z) = 0;
    // How many points could not be evaluated, and the last reason.
    virtual int Failures() const = 0;
    virtual std::string LastFailure() const = 0;
};

// The parsed expression; null with `error` set when formix refuses it.
std::unique_ptr<ExclusionExpression> MakeExclusion(const std::string& expression, std::string& error);

} // namespace hvhost
