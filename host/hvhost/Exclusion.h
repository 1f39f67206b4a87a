// Exclusion expressions for data sets ("--exclude EXPR"): a point is left out
// when EXPR, over the variables x, y and z, is true (non-zero). The expression
// library supplies the factory when it is built into hvhost.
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

using ExclusionFactory = std::unique_ptr<ExclusionExpression> (*)(const std::string& expression,
                                                                  std::string& error);

void SetExclusionFactory(ExclusionFactory factory);
// Null when hvhost was built without the expression library.
ExclusionFactory GetExclusionFactory();

} // namespace hvhost
