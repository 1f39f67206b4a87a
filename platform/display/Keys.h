// X key symbols to the virtual keys of the windowing layer.
#pragma once

namespace plat::display {

// 0 for a key the layer has no virtual key for.
int VirtualKeyOf(unsigned long keysym);

} // namespace plat::display
