// Exclusion filters for data-set tests: the host's predicate as a lambda.
#pragma once

#include <functional>
#include <utility>

#include <meshcore/Data.h>

namespace testkit {

// Excludes the points for which `predicate` is true and counts its calls.
class PredicateFilter : public grd::CData::CExclusionFilter {
public:
    explicit PredicateFilter(std::function<bool(const grd::CDatum&)> predicate)
        : predicate_(std::move(predicate)) {}

    bool Excludes(const grd::CDatum& point) override {
        ++calls_;
        return predicate_(point);
    }
    int Calls() const { return calls_; }

private:
    std::function<bool(const grd::CDatum&)> predicate_;
    int calls_ = 0;
};

} // namespace testkit
