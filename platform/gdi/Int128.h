// A 128-bit integer for exact products of 64-bit coordinates.
#pragma once

namespace plat::gdi {
__extension__ typedef __int128 Int128;
} // namespace plat::gdi
