/*
 * Hosts widgetry's edit control in a popup window so that a label's text can be painted into a PNG
 * or copied through the clipboard into files. PaintLabel and CopyLabel start alike: they size the
 * window from the text, take the font attributes from the text and bind it to a control through
 * EditHost. The host sets the caller's text to alignment 0 while it lives and restores it in its
 * destructor, so the text must outlive the host. CopyLabel then reads the results back from the
 * shared system clipboard.
 */
#include "LabelPaint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "OutputFile.h"
#include <platform/base/GlobalMemory.h>
#include <platform/gdi/Metafile.h>
#include <platform/ui/Clipboard.h>
#include <platform/ui/Input.h>

namespace hvhost::widgetry {
namespace {

constexpr const char* kHostClass = "HVLabelHost";
constexpr int kControlId = 100;
constexpr int kMargin = 6;

// Every EditHost calls this, so a class that is already registered is left alone.
void RegisterHostClass() {
    plat::WNDCLASS wc{};
    const plat::HINSTANCE module = nullptr;
    if (plat::GetClassInfo(module, kHostClass, &wc))
        return;
    wc.lpfnWndProc = plat::DefWindowProc;
    wc.hInstance = module;
    wc.lpszClassName = kHostClass;
    plat::RegisterClass(&wc);
}

bool WriteBytes(const std::string& path, const void* data, size_t size, std::string& error) {
    return WriteOutput(path, std::string(static_cast<const char*>(data), size), error);
}

} // namespace

// A text 100 wide gives (100 + 6) * 1.5 = 159, plus 24 = 183. The factor has to match the zoom
// that EditHost sets.
void FittingSize(const hvc::CMTXArray& text, int& width, int& height) {
    // The text at 150 % and the room the scroll bars leave.
    width = int(std::ceil((text.Width() + kMargin) * 1.5)) + 24;
    height = int(std::ceil((text.Height() + kMargin) * 1.5)) + 24;
    // An empty text would come to 33 wide and is raised to 40; very large texts stop at 4000, so
    // the window may then show only part of them.
    width = std::clamp(width, 40, 4000);
    height = std::clamp(height, 30, 4000);
}

EditHost::EditHost(hvc::CMTXArray& text, int width, int height, const hvc::FONTITEM& font,
                   const hvc::FONTBUNDLE& bundle) {
    RegisterHostClass();
    parent_ = plat::CreateWindowEx(0, kHostClass, "label", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, width,
                                   height, nullptr, nullptr, nullptr, nullptr);
    // For a child window the menu parameter carries the control's id.
    plat::HWND child =
        plat::CreateWindowEx(0, "HV_MTEditCtrl", "", plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, width, height,
                             parent_, reinterpret_cast<plat::HMENU>(kControlId), nullptr, nullptr);
    control_.SubclassWindow(child);
    // The control shows a text from the window's top left corner when the
    // text is anchored there; a label's own anchor matters only where it is
    // placed on a drawing.
    text_ = &text;
    // Saved before it is overwritten, for the destructor to put back.
    alignment_ = text.alignment;
    text.alignment = 0;
    hvc::FONTITEM f = font;
    hvc::FONTBUNDLE b = bundle;
    control_.Initialize(f, b, text, "");
    // Shown at the control's own first zoom rather than fitted to the window.
    control_.SetZoom(150, false);
}

// The control is detached while its window still exists, because destroying the parent destroys
// the child window with it.
EditHost::~EditHost() {
    if (text_ != nullptr)
        text_->alignment = alignment_;
    if (control_.GetSafeHwnd() != nullptr)
        control_.UnsubclassWindow();
    if (parent_ != nullptr)
        plat::DestroyWindow(parent_);
}

bool EditHost::SavePng(const std::string& path, std::string& error) {
    // UpdateWindow paints at once instead of waiting for a message loop, so the pixels are current
    // when they are read. Focus comes first so that the painting shows the focused state.
    control_.SetFocus();
    control_.Invalidate(plat::FALSE);
    plat::UpdateWindow(control_.GetSafeHwnd());
    PendingOutput out;
    if (!out.Create(path, error))
        return false;
    if (!plat::SaveWindowAsPng(control_.GetSafeHwnd(), out.Temporary(), error))
        return false;
    return out.Commit(error);
}

bool PaintLabel(hvc::CMTXArray& text, const std::string& path, std::string& error) {
    int width, height;
    FittingSize(text, width, height);
    hvc::FONTITEM font{};
    hvc::FONTBUNDLE bundle{};
    text.GetTextAttr(font, bundle);
    // The text is taken as non-const because the host changes its alignment; it is restored when
    // the host goes out of scope on return.
    EditHost host(text, width, height, font, bundle);
    return host.SavePng(path, error);
}

bool CopyLabel(hvc::CMTXArray& text, const std::string& wmf, const std::string& plain,
               const std::string& record, std::string& error) {
    int width, height;
    FittingSize(text, width, height);
    hvc::FONTITEM font{};
    hvc::FONTBUNDLE bundle{};
    text.GetTextAttr(font, bundle);
    EditHost host(text, width, height, font, bundle);
    // The copy works on the selection, which is kept in the text itself, so it is cleared again
    // afterwards.
    text.SelectAll();
    host.Control().DoCopyText();
    text.DeselectAll();
    if (!plat::OpenClipboard(nullptr)) {
        error = "the clipboard cannot be opened";
        return false;
    }
    bool ok = false;
    // Runs once; the loop only gives each failure a break that still reaches CloseClipboard.
    do {
        // The clipboard keeps ownership of the handles it returns, so none is freed here, and they
        // are used only until it is closed.
        plat::HGLOBAL picture = plat::HGLOBAL(plat::GetClipboardData(plat::CF_METAFILEPICT));
        if (picture == nullptr || plat::GlobalSize(picture) < sizeof(plat::METAFILEPICT)) {
            error = "the copy left no metafile on the clipboard";
            break;
        }
        plat::METAFILEPICT mfp{};
        std::memcpy(&mfp, plat::GlobalLock(picture), sizeof mfp);
        plat::GlobalUnlock(picture);
        // The placeable header's box in hundredths of a millimetre.
        const RECT box{0, 0, int(mfp.xExt), int(mfp.yExt)};
        // An inch is 2540 hundredths of a millimetre, so an extent of 5080 is two inches. The
        // first call, without a buffer, asks for the size; the second must fill exactly that many
        // bytes.
        const plat::UINT size = plat::GetPlaceableMetaFileBits(mfp.hMF, &box, 2540, 0, nullptr);
        std::vector<plat::BYTE> bytes(size);
        if (size == 0 || plat::GetPlaceableMetaFileBits(mfp.hMF, &box, 2540, size, bytes.data()) != size) {
            error = "the copied metafile cannot be read";
            break;
        }
        if (!WriteBytes(wmf, bytes.data(), bytes.size(), error))
            break;
        // An empty path means the format was not asked for and counts as success.
        auto writeBlock = [&](plat::UINT format, const std::string& path, bool text) {
            if (path.empty())
                return true;
            plat::HGLOBAL block = plat::HGLOBAL(plat::GetClipboardData(format));
            if (block == nullptr) {
                error = "the copy left no such format on the clipboard";
                return false;
            }
            const char* data = static_cast<const char*>(plat::GlobalLock(block));
            // A global block may be larger than what was put in it, so text ends at its first NUL,
            // searched for within the block. The private record is written at the block's full
            // size.
            size_t length = plat::GlobalSize(block);
            if (text)
                length = strnlen(data, length);
            const bool written = WriteBytes(path, data, length, error);
            plat::GlobalUnlock(block);
            return written;
        };
        // Stops at the first failure: the record is not tried if the plain text fails, and files
        // written before that stay.
        ok = writeBlock(plat::CF_TEXT, plain, true) &&
             writeBlock(hvc::CMTXArray::GetClipboardFormat(), record, false);
    } while (false);
    plat::CloseClipboard();
    return ok;
}

} // namespace hvhost::widgetry
