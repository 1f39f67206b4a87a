// The pictures of the text and template editors' buttons: bitmaps 17998
// (the text editor's tool bar) and 17999 (the template editor's line kinds),
// 32 x 32 cells masked with RGB(0, 128, 128), and the sign and reset icons.
// They are this library's resources; the buttons that show them are
// subclassed into CPictureButton.
#pragma once

#include <platform/mfc/AfxDlg.h>
#include <platform/ui/Controls.h>

namespace hvc {

inline constexpr unsigned kEditorToolBitmap = 17998;
inline constexpr unsigned kTemplateToolBitmap = 17999;
inline constexpr int kToolImageSize = 32;
inline constexpr plat::COLORREF kToolMaskColor = 0x00808000; // RGB(0, 128, 128)

// The character position's signs, the sub-text x position's signs and the
// editor's reset button.
inline constexpr unsigned kIconBelow = 17954, kIconAbove = 17955, kIconOnBaseline = 17956;
inline constexpr unsigned kIconLeftward = 21030, kIconRightward = 21031, kIconNoShift = 21032;
inline constexpr unsigned kIconReset = 21033;

// The images of one of the two bitmaps as an image list, or the faded
// images disabled buttons show; made once for the process, null when the
// bitmap is missing.
plat::HIMAGELIST ToolImages(unsigned bitmap, bool disabled);
// One of the icons above (shared, never destroyed), null when missing.
plat::HICON ToolIcon(unsigned id);
// Draws one of them at its own size with its top left corner at (x, y).
void DrawToolIcon(plat::HDC dc, int x, int y, unsigned id);
// Its size in pixels (0 x 0 when missing).
SIZE ToolIconSize(unsigned id);

// The drawing layer's icon calls, kept in a file of their own: their header
// and the window headers name the cursor type differently.
void PaintIcon(plat::HDC dc, int x, int y, plat::HICON__* icon);
SIZE IconSize(plat::HICON__* icon);

// A push button, push-like check box or radio button that shows a picture
// in place of its text: pressed or checked it is drawn sunken, disabled
// faded, focused with the focus rectangle.
class CPictureButton : public plat::CButton {
public:
    // Subclasses the parent's control id to show image `image` of the bitmap.
    bool Attach(plat::CWnd* parent, int id, unsigned bitmap, int image);
    // The same with an icon.
    bool AttachIcon(plat::CWnd* parent, int id, unsigned icon);

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    unsigned bitmap_ = 0;
    int image_ = -1;
    unsigned icon_ = 0;
};

} // namespace hvc
