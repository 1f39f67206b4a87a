// The editors' button pictures, drawn here as character art (one character a
// pixel, '.' the mask colour) and made into this library's bitmap and icon
// resources when it is loaded: packed 4-bit DIBs of 32 x 32 cells for the
// two bitmaps, .ico images for the icons.
#include "EditorPictures.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include <platform/base/Resource.h>
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxGdi.h>
#include <platform/mfc/AfxMsgMap.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Window.h>
#include <widgetry/widgetry.h>

#include "LibraryResources.h"

namespace hvc {
// Named, not anonymous: the library is built in unity batches.
namespace editor_pictures {

// The sixteen colours of the pictures, in the usual 4-bit order; 6 is the
// mask colour.
constexpr plat::COLORREF kColors[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};
// The characters of the art for them: black, dark red, dark green, olive,
// navy, purple, mask, light grey, grey, red, green, yellow, blue, magenta,
// cyan, white.
constexpr char kColorChars[] = "krgonp.lGREyBmcw";
// Must stay the position of '.' in kColorChars and of the mask colour in kColors. The image list
// masks by colour, not by index, so kColors[6] also has to equal kToolMaskColor, and no other
// entry may share its value.
constexpr int kMaskIndex = 6;

// The tool bar of the text editor, bitmap 17998, one picture a cell.

constexpr char kBoldPicture[] = "...................."
                                "...................."
                                "...................."
                                "...................."
                                "...kkkkkkkkkk......."
                                "...kkkkkkkkkkk......"
                                "....kkkk...kkkk....."
                                "....kkkk....kkkk...."
                                "....kkkk....kkkk...."
                                "....kkkk...kkkk....."
                                "....kkkkkkkkkk......"
                                "....kkkkkkkkkkk....."
                                "....kkkk....kkkkk..."
                                "....kkkk.....kkkk..."
                                "....kkkk.....kkkk..."
                                "....kkkk....kkkkk..."
                                "...kkkkkkkkkkkkk...."
                                "...kkkkkkkkkkkk....."
                                "...................."
                                "....................";

// The adjacent literals join into one string of 400 characters with no row breaks. CellPixel finds
// a pixel as row * 20 + column, so a row one character short or long would shift everything below
// it sideways.
constexpr char kCopyPicture[] = "...................."
                                "...................."
                                "...................."
                                "..kkkkkkkkk........."
                                "..kwwwwwwwk........."
                                "..kwGGGGGwk........."
                                "..kwwwwwwwk........."
                                "..kwGGGkkkkkkkkk...."
                                "..kwwwwkwwwwwwwk...."
                                "..kwGGGkwGGGGGwk...."
                                "..kwwwwkwwwwwwwk...."
                                "..kwGGGkwGGGGGwk...."
                                "..kwwwwkwwwwwwwk...."
                                "..kkkkkkwGGGGGwk...."
                                ".......kwwwwwwwk...."
                                ".......kwGGGGGwk...."
                                ".......kwwwwwwwk...."
                                ".......kkkkkkkkk...."
                                "...................."
                                "....................";

// Case matters in the art: 'R' is the bright red at index 9, while 'r' would be the dark red at
// index 1.
constexpr char kCutPicture[] = "...................."
                               "...................."
                               ".....kk.....kk......"
                               ".....kk.....kk......"
                               "......kk...kk......."
                               "......kk...kk......."
                               ".......kk.kk........"
                               ".......kk.kk........"
                               "........kkk........."
                               "........kRk........."
                               ".......kk.kk........"
                               "......RRR.RRR......."
                               "....RRR.R.R.RRR....."
                               "...RR...RR.R...RR..."
                               "...RR...RR.R...RR..."
                               "...RR...RR.R...RR..."
                               "....RRRRR...RRRRR..."
                               ".....RRR.....RRR...."
                               "...................."
                               "....................";

constexpr char kItalicPicture[] = "...................."
                                  "...................."
                                  "...................."
                                  "...................."
                                  "........kkkkkkkk...."
                                  "........kkkkkkkk...."
                                  "...........kkk......"
                                  "..........kkk......."
                                  "..........kkk......."
                                  ".........kkk........"
                                  ".........kkk........"
                                  "........kkk........."
                                  "........kkk........."
                                  ".......kkk.........."
                                  ".......kkk.........."
                                  "......kkk..........."
                                  "....kkkkkkkk........"
                                  "....kkkkkkkk........"
                                  "...................."
                                  "....................";

// The order of these declarations has no effect. The place in kToolBarPictures decides the image
// number, which is 5 for this picture.
constexpr char kTemplatePicture[] = "...................."
                                    "...................."
                                    "...................."
                                    ".......BBBBBB......."
                                    ".......B....B......."
                                    ".......B....B......."
                                    ".......B....B......."
                                    ".......BBBBBB......."
                                    "...................."
                                    "....kkkkkkkkkkkk...."
                                    "....kkkkkkkkkkkk...."
                                    "...................."
                                    ".......BBBBBB......."
                                    ".......B....B......."
                                    ".......B....B......."
                                    ".......B....B......."
                                    ".......BBBBBB......."
                                    "...................."
                                    "...................."
                                    "....................";

// Any character outside kColorChars would turn into the mask colour without an error, so a typing
// slip in the art shows up as a hole in the picture.
constexpr char kPastePicture[] = "...................."
                                 "...................."
                                 "...................."
                                 "......kkkkk........."
                                 "..kkkkwwwwwkkkk....."
                                 "..kooklllllkook....."
                                 "..kookkkkkkkook....."
                                 "..kooooooooooook...."
                                 "..koooookkkkkkkkkk.."
                                 "..koooookwwwwwwwwk.."
                                 "..koooookwGGGGGGwk.."
                                 "..koooookwwwwwwwwk.."
                                 "..koooookwGGGGGGwk.."
                                 "..koooookwwwwwwwwk.."
                                 "..koooookwGGGGGGwk.."
                                 "..kkkkkkkwwwwwwwwk.."
                                 ".........kkkkkkkkk.."
                                 "...................."
                                 "...................."
                                 "....................";

// Image 7 of the tool bar. Rows 5 to 11 are the mirror image of the same rows in kUndoPicture,
// image 14, so a change to the arrow here is likely wanted there too.
constexpr char kRedoPicture[] = "...................."
                                "...................."
                                "...................."
                                "...................."
                                "...................."
                                ".......nnnnnn......."
                                ".....nnnnnnnnnn....."
                                "....nnn......nnn.n.."
                                "...nnn........nnnn.."
                                "...nn..........nnn.."
                                "...nn.........nnnn.."
                                "...nn........nnnnn.."
                                "...nn..............."
                                "...nnn.............."
                                "....nnn............."
                                "...................."
                                "...................."
                                "...................."
                                "...................."
                                "....................";

constexpr char kStrikethroughPicture[] = "...................."
                                         "...................."
                                         "...................."
                                         "...................."
                                         "...................."
                                         "......kkkkkk........"
                                         "....kkkk..kkkk......"
                                         "....kkk....kkk......"
                                         "....kkkk............"
                                         ".....kkkkkk........."
                                         "..RRRRRRRRRRRRRRR..."
                                         "..RRRRRRRRRRRRRRR..."
                                         "..........kkkk......"
                                         "....kkk....kkk......"
                                         "....kkkk..kkkk......"
                                         "......kkkkkk........"
                                         "...................."
                                         "...................."
                                         "...................."
                                         "....................";

// The large sign fills rows 5 to 12 and the small one rows 12 to 17. kSuperscriptPicture has the
// same two shapes at rows 9 to 16 and 3 to 8, so the pair differs just in how they are placed.
constexpr char kSubscriptPicture[] = "...................."
                                     "...................."
                                     "...................."
                                     "...................."
                                     "...................."
                                     "..kkk....kkk........"
                                     "...kkk..kkk........."
                                     "....kkkkkk.........."
                                     ".....kkkk..........."
                                     ".....kkkk..........."
                                     "....kkkkkk.........."
                                     "...kkk..kkk........."
                                     "..kkk....kkkBBBB...."
                                     "............B..BB..."
                                     "...............BB..."
                                     "..............BB...."
                                     ".............BB....."
                                     "............BBBBB..."
                                     "...................."
                                     "....................";

constexpr char kSuperscriptPicture[] = "...................."
                                       "...................."
                                       "...................."
                                       "............BBBB...."
                                       "............B..BB..."
                                       "...............BB..."
                                       "..............BB...."
                                       ".............BB....."
                                       "............BBBBB..."
                                       "..kkk....kkk........"
                                       "...kkk..kkk........."
                                       "....kkkkkk.........."
                                       ".....kkkk..........."
                                       ".....kkkk..........."
                                       "....kkkkkk.........."
                                       "...kkk..kkk........."
                                       "..kkk....kkk........"
                                       "...................."
                                       "...................."
                                       "....................";

constexpr char kSymbolPicture[] = "...................."
                                  "...................."
                                  "...................."
                                  "...................."
                                  "...................."
                                  "......kkkkkkk......."
                                  "....kkk.....kkk....."
                                  "...kk.........kk...."
                                  "..kk...........kk..."
                                  "..kk...........kk..."
                                  "..kk...........kk..."
                                  "..kk...........kk..."
                                  "...kk.........kk...."
                                  "....kk.......kk....."
                                  ".....kk.....kk......"
                                  "..kkkkk.....kkkkk..."
                                  "..kkkkk.....kkkkk..."
                                  "...................."
                                  "...................."
                                  "....................";

// The fading for a disabled button works on brightness, so colours must differ in brightness to
// stay apart: here black becomes grey 150, the red 167 and white 210.
constexpr char kDatetimePicture[] = "...................."
                                    "...................."
                                    "...................."
                                    "..kkkkkkkkkkkkkkk..."
                                    "..kRRRRRRRRRRRRRk..."
                                    "..kRRRRRRRRRRRRRk..."
                                    "..kkkkkkkkkkkkkkk..."
                                    "..kwwwwwwwwwwwwwk..."
                                    "..kwkkwkkwkkwkkwk..."
                                    "..kwwwwwwwwwwwwwk..."
                                    "..kwkkwkkwkkwkkwk..."
                                    "..kwwwwwwwwwwwwwk..."
                                    "..kwkkwkkwkkwkkwk..."
                                    "..kwwwwwwwwwwwwwk..."
                                    "..kwkkwkkwwwwwwwk..."
                                    "..kwwwwwwwwwwwwwk..."
                                    "..kkkkkkkkkkkkkkk..."
                                    "...................."
                                    "...................."
                                    "....................";

// 'B' is index 12, 0xFF0000 in kColors. A COLORREF holds red in its lowest byte, so that value is
// blue. Faded, it becomes grey 156, close to the 150 of black.
constexpr char kUnderlinePicture[] = "...................."
                                     "...................."
                                     "...................."
                                     "...................."
                                     "....kkk......kkk...."
                                     "....kkk......kkk...."
                                     "....kkk......kkk...."
                                     "....kkk......kkk...."
                                     "....kkk......kkk...."
                                     "....kkk......kkk...."
                                     "....kkk......kkk...."
                                     ".....kkk....kkk....."
                                     "......kkkkkkkk......"
                                     ".......kkkkkk......."
                                     "...................."
                                     "...BBBBBBBBBBBBBB..."
                                     "...BBBBBBBBBBBBBB..."
                                     "...................."
                                     "...................."
                                     "....................";

constexpr char kUndoPicture[] = "...................."
                                "...................."
                                "...................."
                                "...................."
                                "...................."
                                ".......nnnnnn......."
                                ".....nnnnnnnnnn....."
                                "..n.nnn......nnn...."
                                "..nnnn........nnn..."
                                "..nnn..........nn..."
                                "..nnnn.........nn..."
                                "..nnnnn........nn..."
                                "..............nn...."
                                ".............nnn...."
                                "............nnn....."
                                "...................."
                                "...................."
                                "...................."
                                "...................."
                                "....................";

// Images 15 to 17 share the long lines at rows 5, 9 and 13. The short lines, ten pixels wide,
// start at column 2 here, at 5 in kCentrePicture and at 8 in kRightPicture.
constexpr char kLeftPicture[] = "...................."
                                "...................."
                                "...................."
                                "...................."
                                "...................."
                                "..kkkkkkkkkkkkkkkk.."
                                "...................."
                                "..kkkkkkkkkk........"
                                "...................."
                                "..kkkkkkkkkkkkkkkk.."
                                "...................."
                                "..kkkkkkkkkk........"
                                "...................."
                                "..kkkkkkkkkkkkkkkk.."
                                "...................."
                                "..kkkkkkkkkk........"
                                "...................."
                                "...................."
                                "...................."
                                "....................";

constexpr char kCentrePicture[] = "...................."
                                  "...................."
                                  "...................."
                                  "...................."
                                  "...................."
                                  "..kkkkkkkkkkkkkkkk.."
                                  "...................."
                                  ".....kkkkkkkkkk....."
                                  "...................."
                                  "..kkkkkkkkkkkkkkkk.."
                                  "...................."
                                  ".....kkkkkkkkkk....."
                                  "...................."
                                  "..kkkkkkkkkkkkkkkk.."
                                  "...................."
                                  ".....kkkkkkkkkk....."
                                  "...................."
                                  "...................."
                                  "...................."
                                  "....................";

constexpr char kRightPicture[] = "...................."
                                 "...................."
                                 "...................."
                                 "...................."
                                 "...................."
                                 "..kkkkkkkkkkkkkkkk.."
                                 "...................."
                                 "........kkkkkkkkkk.."
                                 "...................."
                                 "..kkkkkkkkkkkkkkkk.."
                                 "...................."
                                 "........kkkkkkkkkk.."
                                 "...................."
                                 "..kkkkkkkkkkkkkkkk.."
                                 "...................."
                                 "........kkkkkkkkkk.."
                                 "...................."
                                 "...................."
                                 "...................."
                                 "....................";

// The line kinds of the template editor, images 6 to 9 of bitmap 17999.

constexpr char kLeftLinePicture[] = "...................."
                                    "...................."
                                    "..k.k.k.k.k.k.k.kk.."
                                    "...................."
                                    "..k..............k.."
                                    "...................."
                                    "..k..............k.."
                                    "...................."
                                    "..k..............k.."
                                    "..kkkkkkkkkkkk......"
                                    "..kkkkkkkkkkkk...k.."
                                    "...................."
                                    "..k..............k.."
                                    "...................."
                                    "..k..............k.."
                                    "...................."
                                    "..k..............k.."
                                    "..k.k.k.k.k.k.k.k..."
                                    "...................."
                                    "....................";

// Image 7 of the template strip. The dotted frame is the same in the four line pictures apart from
// where the solid bar crosses it; the bar alone tells them apart.
constexpr char kRightLinePicture[] = "...................."
                                     "...................."
                                     "..k.k.k.k.k.k.k.kk.."
                                     "...................."
                                     "..k..............k.."
                                     "...................."
                                     "..k..............k.."
                                     "...................."
                                     "..k..............k.."
                                     "......kkkkkkkkkkkk.."
                                     "..k...kkkkkkkkkkkk.."
                                     "...................."
                                     "..k..............k.."
                                     "...................."
                                     "..k..............k.."
                                     "...................."
                                     "..k..............k.."
                                     "..k.k.k.k.k.k.k.k..."
                                     "...................."
                                     "....................";

constexpr char kTopLinePicture[] = "...................."
                                   "...................."
                                   "..k.k.k.kkk.k.k.kk.."
                                   ".........kk........."
                                   "..k......kk......k.."
                                   ".........kk........."
                                   "..k......kk......k.."
                                   ".........kk........."
                                   "..k......kk......k.."
                                   ".........kk........."
                                   "..k......kk......k.."
                                   ".........kk........."
                                   "..k......kk......k.."
                                   ".........kk........."
                                   "..k..............k.."
                                   "...................."
                                   "..k..............k.."
                                   "..k.k.k.k.k.k.k.k..."
                                   "...................."
                                   "....................";

constexpr char kBottomLinePicture[] = "...................."
                                      "...................."
                                      "..k.k.k.k.k.k.k.kk.."
                                      "...................."
                                      "..k..............k.."
                                      "...................."
                                      "..k......kk......k.."
                                      ".........kk........."
                                      "..k......kk......k.."
                                      ".........kk........."
                                      "..k......kk......k.."
                                      ".........kk........."
                                      "..k......kk......k.."
                                      ".........kk........."
                                      "..k......kk......k.."
                                      ".........kk........."
                                      "..k......kk......k.."
                                      "..k.k.k.kkk.k.k.k..."
                                      "...................."
                                      "....................";

// The reset button of the text editor, icon 21033.

constexpr char kResetPicture[] = "...................."
                                 "........RR.........."
                                 "........RR.........."
                                 "........RR.........."
                                 "........RR.........."
                                 ".....RRRRRRRR......."
                                 "......RRRRRR........"
                                 ".......RRRR........."
                                 "........RR.........."
                                 "...................."
                                 "..kkk...kkk........."
                                 "...kkk.kkk.........."
                                 "....kkkkk..........."
                                 ".....kkk............"
                                 "....kkkkk..........."
                                 "...kkk.kkk.........."
                                 "..kkk...kkk........."
                                 "..BBBBBBBBBBBBBB...."
                                 "...................."
                                 "....................";

// The signs of the character position (icons 17954 to 17956: below, above,
// on the baseline), 8 x 12.

constexpr char kBelowPicture[] = "........"
                                 "...kk..."
                                 "...kk..."
                                 "...kk..."
                                 "...kk..."
                                 "...kk..."
                                 "...kk..."
                                 "kkkkkkkk"
                                 ".kkkkkk."
                                 "..kkkk.."
                                 "...kk..."
                                 "........";

// This is kBelowPicture turned upside down. The size is not kept with the art: Pictures passes 8
// and 12 to Icon, which then reads characters 0 to 95, so a new size needs a change at that call
// as well.
constexpr char kAbovePicture[] = "........"
                                 "...kk..."
                                 "..kkkk.."
                                 ".kkkkkk."
                                 "kkkkkkkk"
                                 "...kk..."
                                 "...kk..."
                                 "...kk..."
                                 "...kk..."
                                 "...kk..."
                                 "...kk..."
                                 "........";

// The sign fills rows 4 to 7 of the twelve. The blank rows keep it the same size as the two
// arrows, so OnPaint, which centres by icon size, places the three alike.
constexpr char kOnBaselinePicture[] = "........"
                                      "........"
                                      "........"
                                      "........"
                                      "..kkkk.."
                                      ".kk..kk."
                                      ".kk..kk."
                                      "..kkkk.."
                                      "........"
                                      "........"
                                      "........"
                                      "........";

// The signs of the sub-text x position (icons 21030 to 21032: left, right,
// none), 10 x 6.

constexpr char kLeftwardPicture[] = "..k......."
                                    ".kk......."
                                    "kkkkkkkkkk"
                                    "kkkkkkkkkk"
                                    ".kk......."
                                    "..k.......";

// The mirror image of kLeftwardPicture. Ten pixels do not fill whole 32-bit units: a colour row
// needs 5 bytes and is padded to 8, a mask row needs 2 and is padded to 4.
constexpr char kRightwardPicture[] = ".......k.."
                                     ".......kk."
                                     "kkkkkkkkkk"
                                     "kkkkkkkkkk"
                                     ".......kk."
                                     ".......k..";

constexpr char kNoShiftPicture[] = ".........."
                                   "....kk...."
                                   "...kkkk..."
                                   "...kkkk..."
                                   "....kk...."
                                   "..........";

// The position here is the image number a button passes to CPictureButton::Attach, so entries must
// not be moved or taken out. The nullptr keeps number 3 as a cell of pure mask colour, which
// leaves the numbers after it unchanged. Eighteen entries make a strip 576 pixels wide.
constexpr const char* kToolBarPictures[] = {kBoldPicture,      kCopyPicture,        kCutPicture,
                                            nullptr,           kItalicPicture,      kTemplatePicture,
                                            kPastePicture,     kRedoPicture,        kStrikethroughPicture,
                                            kSubscriptPicture, kSuperscriptPicture, kSymbolPicture,
                                            kDatetimePicture,  kUnderlinePicture,   kUndoPicture,
                                            kLeftPicture,      kCentrePicture,      kRightPicture};

// Images 0 to 5 are blank cells that hold the places, so that the four line kinds keep the numbers
// 6 to 9. Ten cells make a strip 320 pixels wide.
constexpr const char* kTemplateToolPictures[] = {
    nullptr, nullptr,          nullptr,           nullptr,         nullptr,
    nullptr, kLeftLinePicture, kRightLinePicture, kTopLinePicture, kBottomLinePicture};
// The side of the square pictures, and also the row length CellPixel uses to index them. In a
// 32-pixel cell it leaves a margin of 6 on each side.
constexpr int kArtSize = 20;

int ColorIndex(char c) {
    // strchr also finds the terminating zero, which would give 16, one past the last colour, so
    // '\0' is ruled out separately. For example, 'k' gives 0 and 'w' gives 15.
    const char* at = std::strchr(kColorChars, c);
    return at != nullptr && c != '\0' ? int(at - kColorChars) : kMaskIndex;
}

// Low byte first, as DIB and .ico data require on any host: 0x1234 is stored as 34 12. Bits above
// the sixteenth are dropped.
void Put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Low byte first again, so the header size 40 is stored as 28 00 00 00 in hexadecimal.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A BITMAPINFOHEADER of a 4-bit image and its sixteen colours.
void PutInfo(std::vector<uint8_t>& out, int width, int height) {
    // The header's own size. With the sixteen 4-byte colours after it, this function appends 104
    // bytes, a length that Icon, Faded and MakeImages all count on.
    Put32(out, 40);
    Put32(out, uint32_t(width));
    // A positive height means that the rows are stored from the bottom up, which is why Strip and
    // Icon run y downwards.
    Put32(out, uint32_t(height));
    Put16(out, 1);
    Put16(out, 4);
    // A count of 0 for colours used means the full sixteen at 4 bits a pixel, and a zero
    // compression field means plain uncompressed rows.
    for (int i = 0; i < 6; ++i)
        Put32(out, 0); // compression, image size, resolutions, colours used and important
    for (plat::COLORREF c : kColors) {
        // A COLORREF is 0x00BBGGRR, while the colour table wants blue, green, red and a zero byte.
        // Dark red, 0x000080, is therefore stored as 00 00 80 00.
        out.push_back(uint8_t(c >> 16));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c));
        out.push_back(0);
    }
}

// Bytes in one DIB row, rounded up to a multiple of four as the format demands. A 576-pixel strip
// at 4 bits takes 288 bytes; an icon row of 10 pixels takes 8 at 4 bits, and 4 for its 1-bit mask.
size_t Stride(int width, int bits) {
    return ((size_t(width) * size_t(bits) + 31) / 32) * 4;
}

// The colour index of a cell's pixel: the art centred in the cell.
int CellPixel(const char* art, int artWidth, int artHeight, int cell, int x, int y) {
    // For 20-pixel art in a 32-pixel cell both margins are 6, so the art covers 6 to 25 each way:
    // pixel (6, 6) reads character 0 and pixel (25, 25) character 399.
    const int left = (cell - artWidth) / 2, top = (cell - artHeight) / 2;
    // The null test comes first, so an empty place in a picture table never reaches the indexing
    // below and gives a cell of mask colour.
    if (art == nullptr || x < left || y < top || x >= left + artWidth || y >= top + artHeight)
        return kMaskIndex;
    return ColorIndex(art[(y - top) * artWidth + (x - left)]);
}

// A packed DIB of the pictures side by side, rows from the bottom.
std::vector<uint8_t> Strip(const char* const* pictures, size_t count) {
    // The cells lie in one row, picture i starting at x = 32 * i. ImageList_AddMasked later cuts
    // the strip at the same steps, which turns i into the image number.
    const int width = int(count) * kToolImageSize;
    std::vector<uint8_t> out;
    PutInfo(out, width, kToolImageSize);
    const size_t stride = Stride(width, 4);
    for (int y = kToolImageSize - 1; y >= 0; --y) {
        // Started at zero for two reasons: the pixels are merged in with OR, and any padding bytes
        // at the end of the row stay 0.
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < width; ++x) {
            // The division picks the picture and the remainder the column in its cell: x = 70 is
            // column 6 of picture 2, the first art column there.
            const int index = CellPixel(pictures[x / kToolImageSize], kArtSize, kArtSize, kToolImageSize,
                                        x % kToolImageSize, y);
            // Two pixels share a byte, the left one in the high four bits. Indices 4 and 12 side
            // by side give 0x4C.
            row[size_t(x) / 2] |= uint8_t(x % 2 == 0 ? index << 4 : index);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// An .ico file of one 4-bit image of the art; the mask colour is left out.
std::vector<uint8_t> Icon(const char* art, int width, int height) {
    std::vector<uint8_t> out;
    // The 6-byte directory at the start of an .ico: a reserved 0, type 1 for an icon, and one
    // image.
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 1);
    const size_t colourStride = Stride(width, 4), maskStride = Stride(width, 1);
    // The size of the image data without the 22 bytes before it: header, colour table, then a
    // colour row and a mask row for each line. An 8 x 12 icon takes 104 + (4 + 4) * 12 = 200
    // bytes. It must match what is appended below, because it is written ahead of the data.
    const size_t bytes = 40 + 16 * 4 + (colourStride + maskStride) * size_t(height);
    // Starts the 16-byte directory entry: width, height, number of colours and a reserved zero.
    // Width and height have one byte each here, so art of 256 pixels or more would not fit as it
    // is.
    out.push_back(uint8_t(width));
    out.push_back(uint8_t(height));
    out.push_back(16);
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, uint32_t(bytes));
    // The offset of the image data: the 6-byte directory plus its one 16-byte entry.
    Put32(out, 6 + 16);
    // An icon's header counts the colour rows and the mask rows together, so 12 lines are given as
    // 24. The directory entry above holds the real height.
    PutInfo(out, width, height * 2);
    // Gathered apart from the colour rows because the format wants the whole mask after the last
    // of them; both run from the bottom row up.
    std::vector<uint8_t> mask;
    for (int y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(colourStride, 0), maskRow(maskStride, 0);
        for (int x = 0; x < width; ++x) {
            int index = ColorIndex(art[y * width + x]);
            if (index == kMaskIndex) {
                // A set mask bit means transparent, and the leftmost pixel is the highest bit: x =
                // 3 sets 0x10 in byte 0, x = 9 sets 0x40 in byte 1.
                maskRow[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
                index = 0; // black under the mask: drawing leaves the background
            }
            row[size_t(x) / 2] |= uint8_t(x % 2 == 0 ? index << 4 : index);
        }
        out.insert(out.end(), row.begin(), row.end());
        mask.insert(mask.end(), maskRow.begin(), maskRow.end());
    }
    out.insert(out.end(), mask.begin(), mask.end());
    return out;
}

// The resources, made when the library registers them.
struct Pictures {
    // The vectors are filled by their member initialisers, which run before the constructor's
    // body, so their data pointers are final by the time entries takes them. Changing the size of
    // a vector afterwards could leave its entry pointing at freed memory.
    std::vector<uint8_t> editorStrip = Strip(kToolBarPictures, std::size(kToolBarPictures));
    std::vector<uint8_t> templateStrip = Strip(kTemplateToolPictures, std::size(kTemplateToolPictures));
    // The order must match iconIds in the constructor, since the two are paired by index alone.
    // The sizes must match the art, as Icon has no other way to know the row length.
    std::vector<uint8_t> icons[7] = {
        Icon(kBelowPicture, 8, 12),
        Icon(kAbovePicture, 8, 12),
        Icon(kOnBaselinePicture, 8, 12),
        Icon(kLeftwardPicture, 10, 6),
        Icon(kRightwardPicture, 10, 6),
        Icon(kNoShiftPicture, 10, 6),
        Icon(kResetPicture, kArtSize, kArtSize),
    };
    // Two bitmaps and seven icons. The entries hold pointers into the vectors above rather than
    // copies, so this object has to outlive their use.
    plat::ResourceEntry entries[9];
    Pictures() {
        using plat::ResourceType;
        const unsigned iconIds[7] = {kIconBelow,     kIconAbove,   kIconOnBaseline, kIconLeftward,
                                     kIconRightward, kIconNoShift, kIconReset};
        entries[0] = {ResourceType::Bitmap, kEditorToolBitmap, nullptr, editorStrip.data(),
                      editorStrip.size()};
        entries[1] = {ResourceType::Bitmap, kTemplateToolBitmap, nullptr, templateStrip.data(),
                      templateStrip.size()};
        // The icons follow the two bitmaps, so icon i takes entry 2 + i, ending at entry 8.
        for (int i = 0; i < 7; ++i)
            entries[2 + i] = {ResourceType::Icon, iconIds[i], nullptr, icons[i].data(), icons[i].size()};
    }
    // A copy's entries would still point into the vectors of the object it was copied from, so
    // copying is ruled out.
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;
};

// The faded colours of a disabled picture: each colour's brightness moved
// into the grey range between the frame and the face of a disabled button.
std::vector<uint8_t> Faded(const uint8_t* dib, size_t size) {
    // Works on a copy so that the registered picture keeps its colours. The sixteen table entries
    // alone are changed; the pixels hold indices and follow without being touched.
    std::vector<uint8_t> copy(dib, dib + size);
    for (int i = 0; i < 16; ++i) {
        // The mask colour must stay exact, or ImageList_AddMasked would no longer find it and the
        // background would be drawn as a solid square.
        if (i == kMaskIndex)
            continue;
        // The colour table starts after the 40-byte header, with four bytes a colour in the order
        // blue, green, red, zero.
        uint8_t* q = copy.data() + 40 + 4 * i;
        // The weights follow that byte order: 11 for blue, 59 for green, 30 for red, in
        // hundredths. The result runs from 0 for black to 255 for white.
        const int light = (q[0] * 11 + q[1] * 59 + q[2] * 30) / 100;
        // Maps 0 to 255 onto 150 to 210. Bright red has brightness 255 * 30 / 100 = 76, which adds
        // 76 * 60 / 255 = 17 and gives 167.
        const uint8_t grey = uint8_t(150 + light * 60 / 255);
        q[0] = q[1] = q[2] = grey;
    }
    return copy;
}

// Turns a registered strip into an image list, going through a screen bitmap that is gone again on
// return. The caller gets the list, or null if the data is too short or a GDI step fails;
// ToolImages stores either result.
plat::HIMAGELIST MakeImages(const plat::ResourceEntry& entry, bool disabled) {
    const auto* bytes = static_cast<const uint8_t*>(entry.data);
    // Header and colour table take 104 bytes. Anything shorter would make Faded, the header copy
    // and the pixel offset below run past the end of the data.
    if (entry.size < 40 + 64)
        return nullptr;
    const std::vector<uint8_t> dib =
        disabled ? Faded(bytes, entry.size) : std::vector<uint8_t>(bytes, bytes + entry.size);
    plat::BITMAPINFOHEADER header;
    // Copied out instead of cast, because a byte buffer promises no alignment for the header's
    // wider fields.
    std::memcpy(&header, dib.data(), sizeof header);
    const size_t infoBytes = 40 + 64;
    // CreateDIBitmap makes a bitmap in the format of the device context it is given, so a screen
    // context is needed for a colour one. It serves for that call alone and is deleted right
    // after.
    plat::HDC screen = plat::CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    // CBM_INIT has the new bitmap filled from the pixels, which start after the 104 bytes of
    // header and colours. DIB_RGB_COLORS says that the table holds real colours and not palette
    // indices.
    plat::HBITMAP strip = plat::CreateDIBitmap(
        screen, &header, plat::CBM_INIT, dib.data() + infoBytes, dib.size() - infoBytes,
        reinterpret_cast<const plat::BITMAPINFO*>(dib.data()), infoBytes, plat::DIB_RGB_COLORS);
    plat::DeleteDC(screen);
    if (strip == nullptr)
        return nullptr;
    // The number of cells comes from the strip's width: 576 / 32 = 18 for the text editor and 320
    // / 32 = 10 for the template editor. Adding a picture to either table therefore needs no
    // change here.
    plat::HIMAGELIST list =
        plat::ImageList_Create(kToolImageSize, kToolImageSize, plat::ILC_COLOR24 | plat::ILC_MASK,
                               int(header.biWidth / kToolImageSize), 0);
    // One call adds the whole strip as separate images and makes pixels of kToolMaskColor
    // transparent. It answers -1 on failure, and then the empty list is destroyed so that the
    // caller sees null.
    if (list != nullptr && plat::ImageList_AddMasked(list, strip, kToolMaskColor) < 0) {
        plat::ImageList_Destroy(list);
        list = nullptr;
    }
    // The image list has taken its own copy of the pixels, so the strip can go whether or not
    // adding it succeeded.
    plat::DeleteObject(strip);
    return list;
}

} // namespace editor_pictures

// The first call builds the pictures and later ones reuse them, so the data pointers in the
// entries stay the same. It has to run before ToolImages or ToolIcon is first used, since both
// look their pictures up in the module.
void RegisterEditorPictures(plat::ModuleHandle module) {
    // Lives as long as the registration, which ends when the library is unloaded.
    static const editor_pictures::Pictures pictures;
    plat::RegisterResources(module, pictures.entries, std::size(pictures.entries));
}

// Returns the shared image list of a strip, built on first request for each pair of bitmap and
// disabled state. The cache keeps the list, so callers must not destroy it, and they have to cope
// with null.
plat::HIMAGELIST ToolImages(unsigned bitmap, bool disabled) {
    // Kept for the life of the process, as the system's own images are.
    static auto* lists = new std::map<std::pair<unsigned, bool>, plat::HIMAGELIST>;
    static std::mutex lock;
    // Held while the list is built as well as during the lookup, so two threads asking for the
    // same strip at once cannot both create it.
    std::lock_guard guard(lock);
    using namespace editor_pictures;
    auto found = lists->find({bitmap, disabled});
    if (found != lists->end())
        return found->second;
    const plat::ResourceEntry* entry =
        plat::FindResource(Globals().module, plat::ResourceType::Bitmap, bitmap);
    // A null is stored like any other result, so a strip that could not be found or built is not
    // tried again. This is why the pictures must be registered before the first call.
    plat::HIMAGELIST list = entry != nullptr ? MakeImages(*entry, disabled) : nullptr;
    (*lists)[{bitmap, disabled}] = list;
    return list;
}

// LoadIcon hands out a shared icon, so neither the callers here nor anyone they pass it to should
// destroy it. An id that cannot be loaded gives null.
plat::HICON ToolIcon(unsigned id) {
    return plat::LoadIcon(Globals().module, plat::MAKEINTRESOURCE(id));
}

// Takes the top left corner, not the centre, and draws at the icon's own size. A caller that wants
// it centred asks ToolIconSize first, as OnPaint does. An icon that fails to load leaves the
// surface untouched.
void DrawToolIcon(plat::HDC dc, int x, int y, unsigned id) {
    if (plat::HICON icon = ToolIcon(id))
        PaintIcon(dc, x, y, icon);
}

// A missing icon measures 0 by 0, so a caller's centring still works out and DrawToolIcon then
// paints nothing.
SIZE ToolIconSize(unsigned id) {
    plat::HICON icon = ToolIcon(id);
    return icon != nullptr ? IconSize(icon) : SIZE{0, 0};
}

// Painting alone is replaced. Clicks, keys, focus and the pushed state stay with CButton, and
// OnPaint reads the outcome through GetState.
BEGIN_MESSAGE_MAP(CPictureButton, plat::CButton)
ON_WM_PAINT()
END_MESSAGE_MAP()

bool CPictureButton::Attach(plat::CWnd* parent, int id, unsigned bitmap, int image) {
    // The fields are set before the control is subclassed, because from that point on OnPaint may
    // run and choose its picture from them. The control must already exist, so this belongs after
    // the dialog has created its children; the result is false if subclassing fails.
    bitmap_ = bitmap;
    image_ = image;
    icon_ = 0;
    return SubclassDlgItem(plat::UINT(id), parent) != plat::FALSE;
}

bool CPictureButton::AttachIcon(plat::CWnd* parent, int id, unsigned icon) {
    bitmap_ = 0;
    // OnPaint tests image_ >= 0 first, so -1 is what sends it on to the icon. Attach does the
    // reverse: it clears icon_ and sets an image number.
    image_ = -1;
    icon_ = icon;
    return SubclassDlgItem(plat::UINT(id), parent) != plat::FALSE;
}

void CPictureButton::OnPaint() {
    // Must be created even if nothing were drawn: its BeginPaint marks the area as painted, and
    // without that Windows would keep sending WM_PAINT.
    plat::CPaintDC paint(this);
    plat::CRect r;
    GetClientRect(&r);
    const plat::UINT state = GetState();
    const bool enabled = IsWindowEnabled() != plat::FALSE;
    using namespace editor_pictures;
    // The low two bits of the state are the check state. Comparing them as a whole makes 1,
    // checked, look pressed, but not 2, indeterminate. A plain button looks pressed just while it
    // is held down.
    const bool down = (state & plat::BST_PUSHED) != 0 || (state & 3) == plat::BST_CHECKED;
    // The face is filled first, since it covers the whole client area; frame, picture and focus
    // mark then go on top in that order.
    paint.FillSolidRect(r, down ? plat::RGB(204, 228, 247) : plat::RGB(225, 225, 225));
    // Disabled is tested first and wins over the other states, so a checked button that is
    // disabled keeps its pressed face but gets the pale frame. Pressed and focused share the blue
    // one.
    const plat::COLORREF frame = !enabled                            ? plat::RGB(190, 190, 190)
                                 : down || (state & plat::BST_FOCUS) ? plat::RGB(0, 120, 215)
                                                                     : plat::RGB(122, 122, 122);
    plat::CBrush border(frame);
    paint.FrameRect(r, &border);
    // Moves the picture one pixel right and down while the button looks pressed.
    const int shift = down ? 1 : 0;
    if (image_ >= 0) {
        // A disabled button takes the faded list under the same image number. If the list could
        // not be made, the button still shows its face and frame.
        if (plat::HIMAGELIST list = ToolImages(bitmap_, !enabled))
            plat::ImageList_Draw(list, image_, paint.GetSafeHdc(),
                                 r.left + (r.Width() - kToolImageSize) / 2 + shift,
                                 r.top + (r.Height() - kToolImageSize) / 2 + shift, plat::ILD_TRANSPARENT);
    } else if (icon_ != 0) {
        // Measured at each paint because the icons differ in size: 8 x 12, 10 x 6 and 20 x 20.
        // They have no faded form, so a disabled icon button shows its state by the frame alone.
        const SIZE size = ToolIconSize(icon_);
        DrawToolIcon(paint.GetSafeHdc(), r.left + (r.Width() - size.cx) / 2 + shift,
                     r.top + (r.Height() - size.cy) / 2 + shift, icon_);
    }
    if (state & plat::BST_FOCUS) {
        // A copy, because DeflateRect changes the rectangle it is called on. Three pixels in, the
        // dotted line stays clear of the frame. DrawFocusRect inverts what is below it, so it has
        // to come after the face and the picture.
        plat::CRect focus = r;
        focus.DeflateRect(3, 3);
        paint.DrawFocusRect(focus);
    }
}

} // namespace hvc
