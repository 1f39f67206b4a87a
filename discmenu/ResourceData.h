// The program's pictures and sound, as bytes (written by tools/make_resources.py).
#pragma once

#include <cstddef>

namespace discmenu::data {

// The menu picture: a packed 8-bit DIB (header, colour table, bits).
extern const unsigned char kPicture[];
extern const size_t kPictureSize;
// The sound played as the mouse enters an entry: a PCM WAV.
extern const unsigned char kHoverSound[];
extern const size_t kHoverSoundSize;
// The program icon (ICO) and the hand cursor shown over an entry (CUR).
extern const unsigned char kIcon[];
extern const size_t kIconSize;
extern const unsigned char kHandCursor[];
extern const size_t kHandCursorSize;

} // namespace discmenu::data
