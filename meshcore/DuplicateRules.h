// The duplicate filter's keep rules, as the data-set report names them.
#pragma once

namespace grd {

inline constexpr int kDupRuleCount = 17;

// The name of keep rule `rule` (0 to 16), "" for any other code.
const char* DuplicateRuleName(int rule);

} // namespace grd
