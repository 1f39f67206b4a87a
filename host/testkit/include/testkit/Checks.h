// Small checks many test programs share.
#pragma once

#include <cstddef>

namespace testkit {

// The int a call throws (the libraries' reported error ids), 0 when it
// returns normally.
int ThrownBy(auto&& call) {
    try {
        call();
    } catch (int code) {
        return code;
    }
    return 0;
}

// Two point sequences (anything with x and y members, indexable and sized)
// equal to the bit: same length, same coordinates in the same order.
template <typename A, typename B> bool SamePoints(const A& a, const B& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

} // namespace testkit
