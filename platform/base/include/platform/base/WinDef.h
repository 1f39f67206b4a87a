// The integer widths of the desktop platform's interfaces as they stand in an
// LP64 build, and its integer point and rectangle records as the libraries
// exchange them with hosts and plug-ins (32-bit fields, in this order). The
// records live in the global namespace because every interface that takes
// them names them there.
#pragma once

#include <cstdint>

namespace plat {

using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;

} // namespace plat

struct tagPOINT {
    int32_t x;
    int32_t y;
};
using POINT = tagPOINT;

struct tagRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
using RECT = tagRECT;

static_assert(sizeof(tagPOINT) == 8, "POINT is two 32-bit fields");
static_assert(sizeof(tagRECT) == 16, "RECT is four 32-bit fields");
