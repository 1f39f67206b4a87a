/*
 * Keeps one process-wide exclusion factory in a function-local static, null until
 * SetExclusionFactory replaces it.
 */
#include "Exclusion.h"

namespace hvhost {

namespace {
ExclusionFactory& Factory() {
    static ExclusionFactory factory = nullptr;
    return factory;
}
} // namespace

void SetExclusionFactory(ExclusionFactory factory) {
    Factory() = factory;
}

ExclusionFactory GetExclusionFactory() {
    return Factory();
}

} // namespace hvhost
