/*
 * Gives the attribute dialogs their common parts: filling and reading lists, enabling controls,
 * and painting owner-drawn samples. The line samples convert widths to screen pixels and set up
 * the drawing context through the same small helpers, so they agree on scale and style. For fonts,
 * FillFaceList stores a font index with each entry, SelectedFace turns the selected entry back
 * into a font, and DrawTextSample draws with it. The functions keep no state between calls;
 * results go into the caller's variables or the controls.
 */
#include "AttribDlgCommon.h"

#include <cmath>
#include <string>

#include <drawcore/Fonts.h>
#include <drawcore/drawcore.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Metrics.h>
#include <platform/ui/Window.h>
#include <widgetry/HvcDC.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/Units.h>
#include <widgetry/widgetry.h>

namespace hvc::attrib {
namespace {

// The order matters: ReadEndStyle takes the index of the selected entry as the style value.
constexpr const char* kEndStyleNames[] = {"无", "简单箭头", "填充箭头", "三角箭头", "双箭头"};

// The product is formed in double, so a * b can't overflow an int. Halves round away from zero.
int MulDivRounded(int a, int b, int c) {
    return c == 0 ? 0 : int(std::lround(double(a) * b / c));
}

double ScreenLineScale() {
    const HvcGlobals& g = Globals();
    return double(g.displayLogPerInch.cx) / g.logPerInch;
}

// The pixel width of a line width in thousandths of an inch.
int PixelWidth(int width) {
    // At 96 pixels per inch, a width of 10 gives 0.96 and so 1 pixel, while 5 gives 0.48 and so 0.
    return MulDivRounded(width, Globals().displayLogPerInch.cy, 1000);
}

void ApplyLine(HvcDC& dc, const LINEBUNDLE& line, const CLineStyleTable* table, int w) {
    dc.SetLineBkMode(1);
    dc.SetLineColor(line.color);
    dc.SetLineStyle(SampleLineStyle(table, line.style));
    dc.SetLineScale(ScreenLineScale());
    dc.SetLineWidth(w);
}

// Keeps the outermost pixel on each side of the item free of the sample.
void ClipInside(HvcDC& dc, const RECT& r) {
    hvs::tagGRECT clip{double(r.left + 1), double(r.top + 1), double(r.right - 1), double(r.bottom - 1)};
    dc.SetClipRect(&clip);
}

} // namespace

// Fills only an empty list, so a repeated call adds no duplicates.
void FillEndStyleList(plat::HWND list) {
    if (list == nullptr || plat::SendMessage(list, plat::CB_GETCOUNT, 0, 0) > 0)
        return;
    for (const char* name : kEndStyleNames)
        plat::SendMessage(list, plat::CB_ADDSTRING, 0, plat::LPARAM(name));
}

// CB_GETCURSEL is negative when nothing is selected; style then keeps its value. The upper bound
// is what a uint8_t can hold.
bool ReadEndStyle(plat::CWnd& dlg, int list, uint8_t& style) {
    const plat::LRESULT selection = plat::SendDlgItemMessage(dlg.m_hWnd, list, plat::CB_GETCURSEL, 0, 0);
    if (selection < 0 || selection > 255)
        return false;
    style = uint8_t(selection);
    return true;
}

// Without a table, types 0 to 5 serve directly as styles and others fall back to 0.
int SampleLineStyle(const CLineStyleTable* table, int lt) {
    if (table != nullptr)
        return table->LTtoLS(lt);
    return lt >= 0 && lt <= 5 ? lt : 0;
}

void DrawLineSample(const plat::DRAWITEMSTRUCT* item, const LineSample& s) {
    HvcDeviceDC dc(item->hDC, IMAGDC_WINDOW, 0, 0);
    const RECT& r = item->rcItem;
    ClipInside(dc, r);
    const int w = PixelWidth(s.line->width);
    ApplyLine(dc, *s.line, s.table, w);
    if (s.endStyles && s.endScale > kMinEndScale) {
        dc.SetLineEndStyle(0, s.startStyle);
        dc.SetLineEndStyle(1, s.endStyle);
        // At 96 pixels per inch an end scale of 250 gives 96 * 250 * 0.001 = 24 pixels.
        dc.SetLineEndScale(Globals().displayLogPerInch.cx * s.endScale * 0.001);
    }
    const int y = MidPoint(r.top, r.bottom);
    // Moves the ends in by half the line width plus a margin, so a thick line isn't cut by the
    // clip. A width of 5 gives 2 + 3 = 5.
    const int inset = 2 + (w + 1) / 2;
    dc.Line(r.left + inset, y, r.right - inset, y);
}

void DrawFillSample(const plat::DRAWITEMSTRUCT* item, const FILLBUNDLE& fill,
                    const CFillPatternTable& table) {
    HvcDeviceDC dc(item->hDC, IMAGDC_WINDOW, 0, 0);
    const RECT& r = item->rcItem;
    SetFillBundle(dc, fill, table);
    SetScreenFillVectorPatternParams(dc, fill, table, POINT{r.left, r.top}, fill.scale);
    dc.Rectangle(r.left, r.top, r.right - 1, r.bottom - 1);
}

void DrawLineFillSample(const plat::DRAWITEMSTRUCT* item, const LINEBUNDLE& line,
                        const CLineStyleTable& lines, const FILLBUNDLE& fill,
                        const CFillPatternTable& patterns) {
    HvcDeviceDC dc(item->hDC, IMAGDC_WINDOW, 0, 0);
    const RECT& r = item->rcItem;
    ClipInside(dc, r);
    const int w = PixelWidth(line.width);
    ApplyLine(dc, line, &lines, w);
    SetFillBundle(dc, fill, patterns);
    // The outline is centred on the rectangle's edge, so the edge moves in by half the width plus
    // the clipped pixel: for w = 4, d is 3 and the line starts about one pixel inside the item.
    const int d = (w + 1) / 2 + 1;
    const RECT inner{r.left + d, r.top + d, r.right - d - 1, r.bottom - d - 1};
    SetScreenFillVectorPatternParams(dc, fill, patterns, POINT{inner.left, inner.top}, fill.scale);
    dc.Rectangle(inner.left, inner.top, inner.right, inner.bottom);
}

// Brings the background check box and the scale controls in line with the pattern. Patterns -1 and
// -2 clear and lock the box, -3 to -8 let it follow bkMode, and lower values leave it alone. From
// 0 up the table decides: a bitmap locks the box on, and other types free both the box and the
// scale.
void EnableFillControls(plat::CWnd& dlg, const FillControls& ids, const FILLBUNDLE& fill,
                        const CFillPatternTable& table, CSpinDoubleCtrl& scaleSpin, int& mask) {
    plat::HWND check = plat::GetDlgItem(dlg.m_hWnd, ids.backCheck);
    auto enableScale = [&](bool on) {
        for (int id : ids.scaleIds)
            plat::EnableWindow(plat::GetDlgItem(dlg.m_hWnd, id), on);
    };
    auto noScale = [&] {
        scaleSpin.SetPos(1.0);
        enableScale(false);
        // Comes after SetPos, so the reset to 1.0 leaves no change bit behind.
        mask &= ~0x10;
    };
    const bool opaque = fill.bkMode == 2;
    if (fill.pattern < 0) {
        noScale();
        if (fill.pattern >= -2) {
            plat::CheckDlgButton(dlg.m_hWnd, ids.backCheck, 0);
            plat::EnableWindow(check, plat::FALSE);
        } else if (fill.pattern >= -8) {
            plat::CheckDlgButton(dlg.m_hWnd, ids.backCheck, opaque ? 1 : 0);
            plat::EnableWindow(check, plat::TRUE);
        }
        return;
    }
    PATITEM item;
    table.Get(fill.pattern, item);
    if (item.GetType() == PAT_BITMAP) {
        plat::CheckDlgButton(dlg.m_hWnd, ids.backCheck, 1);
        plat::EnableWindow(check, plat::FALSE);
        noScale();
        return;
    }
    plat::CheckDlgButton(dlg.m_hWnd, ids.backCheck, opaque ? 1 : 0);
    plat::EnableWindow(check, plat::TRUE);
    enableScale(true);
}

void RedrawItem(plat::CWnd& dlg, int id) {
    if (plat::HWND item = plat::GetDlgItem(dlg.m_hWnd, id))
        plat::InvalidateRect(item, nullptr, plat::TRUE);
}

bool ReadEndScale(plat::CWnd& dlg, double& scale) {
    double v = 0;
    // Written as a negated comparison so that NaN is refused too. On failure scale is left
    // untouched.
    if (!GetDlgItemDouble(dlg.m_hWnd, kEndScaleEdit, &v) || !(v > kMinEndScale))
        return false;
    scale = v;
    return true;
}

// Cuts the dialog off just above the given control. Both rectangles are in screen coordinates, so
// their difference is a height: tops at 100 and 300 with a frame of 3 give 204.
void ShrinkAbove(plat::CWnd& dlg, int control) {
    plat::HWND item = plat::GetDlgItem(dlg.m_hWnd, control);
    if (item == nullptr)
        return;
    RECT window, group;
    plat::GetWindowRect(dlg.m_hWnd, &window);
    plat::GetWindowRect(item, &group);
    const int height = (group.top - window.top) + plat::GetSystemMetrics(plat::SM_CYDLGFRAME) + 1;
    plat::SetWindowPos(dlg.m_hWnd, nullptr, 0, 0, window.right - window.left, height,
                       plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

void FillFaceList(plat::HWND list, bool all) {
    const IMAFNTAB& t = ImaTable();
    if (list == nullptr || t.GetFontCount == nullptr || t.GetFontInfo == nullptr)
        return;
    const int count = t.GetFontCount();
    for (int i = 0; i < count; ++i) {
        _IMAFONTINFO info{};
        if (t.GetFontInfo(i, &info) == 0)
            break;
        info.face[sizeof info.face - 1] = '\0';
        // A face already listed is skipped, so the entry keeps the index of its first listed font.
        if (plat::SendMessage(list, plat::CB_FINDSTRINGEXACT, plat::WPARAM(-1), plat::LPARAM(info.face)) >= 0)
            continue;
        if (!all && (info.attributes & 0x2000))
            continue;
        const plat::LRESULT at = plat::SendMessage(list, plat::CB_ADDSTRING, 0, plat::LPARAM(info.face));
        if (at < 0)
            break;
        // Skipped fonts make list positions differ from font indexes: if font 1 is left out, font
        // 2 may stand at position 1. SelectedFace needs the real index.
        plat::SendMessage(list, plat::CB_SETITEMDATA, plat::WPARAM(at), plat::LPARAM(i));
    }
}

// An unknown face selects the first entry.
void SelectFace(plat::HWND list, const char* face) {
    plat::LRESULT at =
        plat::SendMessage(list, plat::CB_FINDSTRINGEXACT, plat::WPARAM(-1), plat::LPARAM(face));
    plat::SendMessage(list, plat::CB_SETCURSEL, plat::WPARAM(at >= 0 ? at : 0), 0);
}

bool SelectedFace(plat::HWND list, FONTITEM& item, int* data) {
    const plat::LRESULT at = plat::SendMessage(list, plat::CB_GETCURSEL, 0, 0);
    if (at < 0)
        return false;
    const int index = int(plat::SendMessage(list, plat::CB_GETITEMDATA, plat::WPARAM(at), 0));
    if (data != nullptr)
        *data = index;
    // A negative index still returns true but leaves item unfilled, so callers must initialise it,
    // as DrawTextSample does before testing for an empty face name.
    if (index < 0)
        return true;
    _IMAFONTINFO info{};
    const IMAFNTAB& t = ImaTable();
    if (t.GetFontInfo == nullptr || t.GetFontInfo(index, &info) == 0)
        return false;
    item = FONTITEM{};
    SafeStrCopy(item.face, info.face, int(sizeof item.face));
    item.attributes = int16_t(info.attributes);
    item.pitchAndFamily = int16_t(info.pitchAndFamily);
    return true;
}

void DrawTextSample(const plat::DRAWITEMSTRUCT* item, plat::HWND faceList, const FONTBUNDLE& bundle) {
    FONTITEM face{};
    if (!SelectedFace(faceList, face) || face.face[0] == '\0')
        return;
    RECT client;
    plat::GetClientRect(item->hwndItem, &client);
    HvcDeviceDC dc(item->hDC, IMAGDC_WINDOW, 0, 0);
    hvs::tagGRECT clip{double(client.left), double(client.top), double(client.right), double(client.bottom)};
    dc.SetClipRect(&clip);
    dc.SetTextFace(face.face);
    dc.SetTextPitchAndFamily(face.pitchAndFamily);
    dc.SetTextColor(bundle.color);
    const double h = client.bottom - client.top;
    const std::string sample = LoadResString(kMsgSampleText);
    const char* text = sample.c_str();
    dc.SetTextHeight(h);
    hvs::tagGPOINT extent{0, 0};
    // The first height is only a trial. If text set at 20 measures 25, the second height is 20 *
    // 20 / 25 = 16, which makes the measured text fit the item.
    if (dc.GetTextExtent(text, extent) && extent.y > 0)
        dc.SetTextHeight(h * h / extent.y);
    // Each part has bits of its own, so adding works like combining flags: flags of 0x30 give 7 +
    // 0x10 = 0x17, plus the face's bits under 0x700.
    int attributes = (bundle.flags & 0x10) ? 7 : 4;
    attributes += face.attributes & 0x700;
    if (bundle.flags & 0x20)
        attributes += 0x10;
    if (bundle.flags & 0x40)
        attributes += 0x40;
    if (bundle.flags & 0x80)
        attributes += 0x20;
    dc.SetTextAttributes(attributes);
    dc.TextOut(hvs::tagGPOINT{0, 0}, text);
}

} // namespace hvc::attrib
