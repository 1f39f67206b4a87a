// The integer point and rectangle records of the desktop platform, as the
// libraries exchange them with hosts and plug-ins (32-bit fields, in this
// order). They live in the global namespace because every interface that
// takes them names them there.
#pragma once

#include <cstdint>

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
