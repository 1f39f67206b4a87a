// Painting a sheet: headings, grid lines, cells by their styles and number
// formats, the selection and the focus mark, on the draw window or, through
// the draw-a-range call, on a caller's device context.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include <platform/base/Kernel.h>
#include <platform/ui/Dialog.h>

#include "style.h"
#include "view.h"
#include "wkserror.h"

using namespace plat;

namespace {

// Adapts a device context to the interface that number formatting measures with. The widths are
// those of the font selected into the context at the time of the call, so the style's font has to
// be selected before a measure is used, as DrawCellNumber does.
class DcMeasure : public WksTextMeasure {
public:
    explicit DcMeasure(HDC dc) : m_dc(dc) {}
    int TextWidth(const char* text, int length) const override {
        SIZE s{};
        GetTextExtentPoint32(m_dc, text, length, &s);
        return s.cx;
    }

private:
    HDC m_dc;
};

// Yields a usable style for any index: an unknown one is reported and replaced by style 0, and if
// that is missing too, by a static default. It returns a reference that DrawCell may keep by
// address in a WksOverflow, so it has to stay good for the whole drawing pass.
const WksCellStyle& StyleOrDefault(int index) {
    static const WksCellStyle fallback = WksCellStyle::Default();
    const WksCellStyle* s = WksStyleTable::Instance().Get(index);
    if (s == nullptr) {
        WksReportError(__FILE_NAME__, __LINE__, 0, kWksNotice, "Can't get CellStyle");
        s = WksStyleTable::Instance().Get(0);
    }
    return s != nullptr ? *s : fallback;
}

// A cell's text in its box: one line, or with DT_WORDBREAK the lines of a
// wrapped text, set at the box's bottom (DT_BOTTOM) or middle (DT_VCENTER);
// a wrapped text taller than the box starts at its top and is cut below.
void CellTextIn(HDC dc, const char* text, RECT box, UINT format) {
    // DrawText places a text at the bottom or middle by itself only together with DT_SINGLELINE,
    // so one line needs no measuring here while wrapped text does.
    if (!(format & DT_WORDBREAK)) {
        DrawText(dc, text, -1, &box, format | DT_SINGLELINE);
        return;
    }
    UINT lines = format & ~UINT(DT_BOTTOM | DT_VCENTER | DT_SINGLELINE);
    if (format & (DT_BOTTOM | DT_VCENTER)) {
        // DT_CALCRECT draws nothing but rewrites the rectangle it is given, so the measuring works
        // on a copy and the box keeps its own edges.
        RECT measured = box;
        int height = DrawText(dc, text, -1, &measured, lines | DT_CALCRECT);
        int room = box.bottom - box.top;
        // Moving the top edge down does the vertical placing. With a box 40 high and a text 26
        // high there are 14 left over: the top moves by 14 for the bottom and by 7 for the middle.
        // A text as tall as the box or taller leaves the top where it is.
        if (height < room)
            box.top += (format & DT_BOTTOM) ? room - height : (room - height) / 2;
    }
    DrawText(dc, text, -1, &box, lines);
}

} // namespace

// One drawing pass over a target.
class WksPainter {
public:
    // The font found in the context is remembered so that the destructor can put it back. The
    // context must outlive the painter.
    WksPainter(HDC target, WksView* v) : dc(target), view(v) { startFont = GetCurrentObject(dc, OBJ_FONT); }
    virtual ~WksPainter() {
        // The caller's font goes back first, because a cached font that is still selected into a
        // context must not be deleted.
        SelectObject(dc, startFont);
        for (auto& [colour, brush] : m_brushes)
            DeleteObject(brush);
        for (auto& f : m_fonts)
            DeleteObject(f.second);
    }
    WksPainter(const WksPainter&) = delete;
    WksPainter& operator=(const WksPainter&) = delete;

    // Fills a cell given by its edges, where r and b are the pixels on which its right and bottom
    // grid lines lie. Each painter decides which of the edge pixels the fill covers, depending on
    // vLines and hLines.
    virtual void FillCell(int l, int t, int r, int b, uint32_t colour) = 0;
    // A fill over several cells, hiding the grid lines inside it.
    virtual void FillBand(const RECT& band, uint32_t colour) {
        FillCell(band.left, band.top, band.right, band.bottom, colour);
    }
    // The text in the style's font and in `colour` (kWksSystemColour: the
    // target's text colour).
    virtual void DrawCellText(const WksCellStyle& s, const char* text, RECT r, UINT format,
                              uint32_t colour) = 0;
    virtual void DrawHeadingText(const std::string& text, RECT r) = 0;
    // Formats a number to the width of its cell and passes the text on to DrawCellText. The colour
    // comes from the value, since a section of the number format may have its own.
    void DrawCellNumber(const WksCellStyle& s, double value, bool typed, RECT r, UINT format) {
        char buffer[128];
        // The font has to be in the context before Format runs, because the measure reads text
        // widths from there.
        SelectFont(s.font);
        DcMeasure measure(dc);
        // The 3 taken off the width is the screen painter's inset, 2 units left and 1 right. A
        // cell 64 wide gives the format 61, and one narrower than 3 gives 0 instead of a negative
        // width.
        s.numberFormat.Format(&measure, value, typed, std::max(0, int(r.right - r.left) - 3), buffer,
                              sizeof buffer);
        // Word breaking is taken out so that a number stays on one line even if the caller asks
        // for wrapping.
        DrawCellText(s, buffer, r, format & ~UINT(DT_WORDBREAK), s.TextColourFor(value));
    }

    // Brushes are kept by colour for the life of the painter, which deletes them in its
    // destructor. Callers must not delete what they get, nor use it after the painter has gone.
    HBRUSH Brush(COLORREF colour) {
        auto it = m_brushes.find(colour);
        if (it != m_brushes.end())
            return it->second;
        HBRUSH b = CreateSolidBrush(colour);
        m_brushes[colour] = b;
        return b;
    }
    // Leaves a font equal to lf selected, creating it on first use and finding it again with
    // WksFontsEqual later. The font stays selected after the call, and text measured next on dc
    // depends on that.
    void SelectFont(const LOGFONT& lf) {
        for (auto& f : m_fonts)
            if (WksFontsEqual(f.first, lf)) {
                SelectObject(dc, f.second);
                return;
            }
        HFONT font = CreateFontIndirect(&lf);
        m_fonts.emplace_back(lf, font);
        SelectObject(dc, font);
    }
    void Line(int x1, int y1, int x2, int y2, COLORREF colour) {
        // A pen of width 0 is one device pixel wide under any mapping mode, so lines stay thin on
        // a scaled page as well.
        HPEN pen = CreatePen(PS_SOLID, 0, colour);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, x1, y1, nullptr);
        // LineTo leaves out its end point: a line from y 10 to y 20 covers pixels 10 to 19.
        // Callers that need the last pixel pass an end one further.
        LineTo(dc, x2, y2);
        // The pen has to be out of the context before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    void Frame(const RECT& r, COLORREF colour) {
        RECT f = r;
        FrameRect(dc, &f, Brush(colour));
    }
    // The outline of a heading box whose last pixels are `box`'s right and
    // bottom edges, where the next box and the grid lines begin.
    virtual void Outline(const RECT& box) {
        // FrameRect draws inside the right and bottom edges of its rectangle, so a box with right
        // edge 50 needs 51 for the line to fall on pixel 50.
        Frame(RECT{box.left, box.top, box.right + 1, box.bottom + 1}, frameColour);
    }

    HDC dc;
    HGDIOBJ startFont;
    WksView* view;
    // The row and column whose top left corner lies at area's top left corner. The drawing steps
    // start counting from here, so these and area have to be set together.
    int firstRow = 0, firstColumn = 0;
    // The cell area. Its left and top are the start of the first column and row, which may lie
    // before the clip box when painting begins in the middle of a cell.
    RECT area{};
    // The box that needs painting. The steps use it to pass over cells and to end their loops, on
    // top of whatever clipping the context has.
    RECT clip{};
    int rowHeadingRight = 0, columnHeadingBottom = 0;
    COLORREF gridColour = 0, frameColour = 0, headingText = 0;
    HFONT headingFont = nullptr;
    // face gives the headings their button look and also tells a screen pass from a printed one in
    // OverflowFromTheLeft. background asks for a fill beyond the end of the sheet. The print
    // painter leaves both off.
    bool face = false, background = false;
    COLORREF faceColour = 0, backgroundColour = 0;
    bool vLines = false, hLines = false;
    bool rowHeadings = false, columnHeadings = false;
    // The last indexes drawn; -1 with no limit.
    int lastRowLimit = kWksLast, lastColumnLimit = kWksLast;
    // Set when the last column or row is larger than the area and is shown cut off. DrawGridLines
    // then puts its line on the edge of the area instead of leaving it out.
    bool clipLastColumn = false, clipLastRow = false;

private:
    std::map<COLORREF, HBRUSH> m_brushes;
    // Fonts are searched in order with WksFontsEqual, which suits the few that one pass normally
    // uses.
    std::vector<std::pair<LOGFONT, HFONT>> m_fonts;
};

namespace {

// Draws in window pixels with the system's colours. A disabled view gets grey grid lines and
// heading text. The constructor takes the context's clip box, which SetupScreen later replaces
// with the rectangle to paint.
class WksScreenPainter : public WksPainter {
public:
    WksScreenPainter(HDC target, WksView* v) : WksPainter(target, v) {
        bool disabled = v->Disabled();
        gridColour = disabled ? GetSysColor(COLOR_GRAYTEXT) : v->gridLineColour;
        frameColour = GetSysColor(COLOR_WINDOWFRAME);
        headingText = GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
        headingFont = v->headingFont;
        face = background = true;
        faceColour = GetSysColor(COLOR_BTNFACE);
        backgroundColour = GetSysColor(COLOR_BTNSHADOW);
        vLines = (v->flags & kWksViewVerticalLines) != 0;
        hLines = (v->flags & kWksViewHorizontalLines) != 0;
        rowHeadings = (v->flags & kWksViewRowHeadings) != 0;
        columnHeadings = (v->flags & kWksViewColumnHeadings) != 0;
        GetClipBox(dc, &clip);
    }
    // The cell area was filled with the window colour before the grid lines,
    // so cells of that colour need no fill of their own.
    bool prefilled = false;
    void FillBand(const RECT& band, uint32_t colour) override {
        // The shortcut is switched off for a band: one in the window colour would otherwise be
        // skipped, and the grid lines under the running text would show through.
        bool was = prefilled;
        prefilled = false;
        FillCell(band.left, band.top, band.right, band.bottom, colour);
        prefilled = was;
    }
    void FillCell(int l, int t, int r, int b, uint32_t colour) override {
        if (prefilled && colour == kWksSystemColour)
            return;
        RECT rc{l, t, r, b};
        // With grid lines on, the pixel at the left edge belongs to the line before the cell and
        // is spared, and FillRect already stops short of the right edge. Without them the fill
        // takes both. For edges 10 and 74 that is pixels 11 to 73 with lines and 10 to 74 without.
        // The rows work the same way.
        if (vLines)
            rc.left += 1;
        else
            rc.right += 1;
        if (hLines)
            rc.top += 1;
        else
            rc.bottom += 1;
        COLORREF c = colour == kWksSystemColour ? GetSysColor(COLOR_WINDOW) : COLORREF(colour);
        FillRect(dc, &rc, Brush(c));
    }
    void DrawCellText(const WksCellStyle& s, const char* text, RECT r, UINT format,
                      uint32_t colour) override {
        RECT rc{r.left + 2, r.top + 2, r.right - 1, r.bottom - 1};
        SelectFont(s.font);
        // A face taller than the inset box takes the cell's whole inside
        // (between its grid lines), so that accents and descenders stay.
        TEXTMETRIC tm{};
        if (GetTextMetrics(dc, &tm) && rc.bottom - rc.top < tm.tmHeight) {
            rc.bottom = r.bottom;
            // For a cell from 100 to 115 the inset box is 12 high. A face 13 high then gets 102 to
            // 115. A face taller than the cell starts at 101, just below the upper grid line, and
            // is cut.
            rc.top = std::max<LONG>(r.top + 1, rc.bottom - tm.tmHeight);
        }
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, colour == kWksSystemColour ? GetSysColor(COLOR_WINDOWTEXT) : COLORREF(colour));
        CellTextIn(dc, text, rc, format);
    }
    void DrawHeadingText(const std::string& text, RECT r) override {
        SelectObject(dc, headingFont != nullptr ? headingFont : GetStockObject(SYSTEM_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, headingText);
        RECT rc{r.left + 2, r.top + 2, r.right - 1, r.bottom - 1};
        // Centred in the inset box but clipped only by the box's inside, so
        // that a face whose letters reach below the baseline (J) keeps them.
        int saved = SaveDC(dc);
        // The context was saved after the font, mode and colour were set, so restoring it takes
        // back just this narrower clip. Without that, the next heading would be clipped to this
        // one's box.
        IntersectClipRect(dc, r.left + 1, r.top + 1, r.right, r.bottom);
        DrawText(dc, text.c_str(), int(text.size()), &rc,
                 DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
        RestoreDC(dc, saved);
    }
};

// Draws on a page laid out in logical units of about one screen pixel. Lines go out through the
// mapping that DrawRange has set, while fills, outlines and texts are converted to device pixels
// first and drawn with the mapping switched off for the moment.
class WksPrintPainter : public WksPainter {
public:
    WksPrintPainter(HDC target, WksView* v, uint32_t requestFlags)
        : WksPainter(target, v), m_flags(requestFlags) {
        // Without the colour flag the cells get no fill, and grid lines and texts are black.
        m_colours = (requestFlags & kWksDrawColours) != 0;
        gridColour = m_colours ? v->gridLineColour : 0;
        frameColour = 0;
        headingText = 0;
        headingFont = v->headingFont;
        vLines = hLines = (requestFlags & kWksDrawGridLines) != 0;
        m_dpiX = GetDeviceCaps(dc, LOGPIXELSX);
        m_dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    }
    // Converts with the mapping in force at the call. It has to run before a method switches the
    // context to MM_TEXT, after which it would return its input unchanged.
    RECT ToDevice(RECT r) const {
        POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
        LPtoDP(dc, p, 2);
        return RECT{p[0].x, p[0].y, p[1].x, p[1].y};
    }
    // In device pixels, so that the edges fall on the pixels of the grid
    // lines and of the neighbouring boxes (one logical unit is several
    // printer pixels: a frame one unit wider would double every line).
    void Outline(const RECT& box) override {
        RECT d = ToDevice(box);
        int saved = SaveDC(dc);
        // With MM_TEXT and both origins at zero, one unit is one device pixel counted from the
        // corner of the surface, which is what ToDevice returned. RestoreDC brings the page's
        // mapping back for the next step.
        SetMapMode(dc, MM_TEXT);
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        RECT f{d.left, d.top, d.right + 1, d.bottom + 1};
        FrameRect(dc, &f, Brush(frameColour));
        RestoreDC(dc, saved);
    }
    void FillCell(int l, int t, int r, int b, uint32_t colour) override {
        // A cell in the system colour leaves the paper as it is, so just the colours chosen in a
        // style are printed.
        if (!m_colours || colour == kWksSystemColour)
            return;
        RECT d = ToDevice(RECT{l, t, r, b});
        int saved = SaveDC(dc);
        SetMapMode(dc, MM_TEXT);
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        // The same rule as on the screen, applied in device pixels: a fill spares the line before
        // the cell when lines are drawn and covers the edge pixels when they are not.
        if (vLines)
            d.left += 1;
        else
            d.right += 1;
        if (hLines)
            d.top += 1;
        else
            d.bottom += 1;
        FillRect(dc, &d, Brush(COLORREF(colour)));
        RestoreDC(dc, saved);
    }
    // Sets a text in a box given in logical units: the box is cut to the area if asked, converted
    // and inset, the font is scaled to device pixels, and the text is drawn with the mapping off.
    // Cell texts and headings both come through here.
    void DeviceText(const LOGFONT& logical, const char* text, RECT r, UINT format, COLORREF colour) {
        // The last column may reach past the area when it is shown cut off. Its box ends at the
        // area's edge, so centred and right-aligned text is placed within the part that shows.
        if (m_flags & kWksDrawClipColumn)
            r.right = std::min(r.right, area.right);
        if (m_flags & kWksDrawClipRow)
            r.bottom = std::min(r.bottom, area.bottom);
        RECT d = ToDevice(r);
        // The screen painter's inset (2 units left and top, 1 right and
        // bottom) at the page's scale, at least 0.010 and 0.008 inch.
        RECT inset = ToDevice(RECT{0, 0, 2, 2});
        RECT unit = ToDevice(RECT{0, 0, 1, 1});
        // At 600 dots per inch the least insets are 6 pixels across and 5 down. At full scale from
        // a 96 dpi screen the two units on the left come to about 12 pixels, so there the scaled
        // inset is the larger and is used.
        int ix = std::max(1, MulDiv(m_dpiX, 10, 1000)), iy = std::max(1, MulDiv(m_dpiY, 8, 1000));
        d.left += std::max<int>(ix, inset.right - inset.left);
        d.right -= std::max<int>(ix, unit.right - unit.left);
        d.top += std::max<int>(iy, inset.bottom - inset.top);
        d.bottom -= std::max<int>(iy, unit.bottom - unit.top);
        // A cell smaller than its insets has no room for text, and a reversed rectangle must not
        // reach the font fitting or the bitmap below.
        if (d.right <= d.left || d.bottom <= d.top)
            return;
        LOGFONT lf = logical;
        // Height and width are converted as the distance between two points, so the page's origin
        // drops out and a negative lfHeight, which asks for a character height, keeps its sign.
        POINT size[2] = {{0, 0}, {lf.lfWidth, lf.lfHeight}};
        LPtoDP(dc, size, 2);
        lf.lfHeight = size[1].y - size[0].y;
        lf.lfWidth = size[1].x - size[0].x;
        // Wrapped text can break into more lines and keeps its scaled size. A single line has no
        // other way to get narrower.
        if (!(format & DT_WORDBREAK))
            FitToScreenWidth(logical, text, d.right - d.left, &lf);
        HFONT font = CreateFontIndirect(&lf);
        if (font == nullptr) {
            WksReportError(__FILE_NAME__, __LINE__, 0, kWksNotice, "Can't create printer font");
            return;
        }
        int saved = SaveDC(dc);
        SetMapMode(dc, MM_TEXT);
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        // The font is selected after SaveDC, so that RestoreDC takes it out of the context again
        // and it can be deleted.
        SelectObject(dc, font);
        if (m_flags & kWksDrawMasked)
            MaskedText(font, text, d, format, colour);
        else {
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, colour);
            CellTextIn(dc, text, d, format);
        }
        RestoreDC(dc, saved);
        DeleteObject(font);
    }
    // A face's letters at printer size are relatively wider than at screen
    // size, where the columns were laid out: a text that would not fit its
    // `room` on the page is set no wider than the screen font sets it, so
    // that what fits a cell on the screen fits it printed.
    void FitToScreenWidth(const LOGFONT& logical, const char* text, int room, LOGFONT* device) {
        int length = int(std::strlen(text));
        if (length == 0)
            return;
        // Both fonts are measured on a screen context, where one unit is one pixel. The device
        // font already has its height in printer pixels, so its width comes out in printer pixels
        // as well.
        HDC screen = GetDC(nullptr);
        HFONT screenFont = CreateFontIndirect(&logical);
        HFONT deviceFont = CreateFontIndirect(device);
        SIZE onScreen{}, onPage{};
        // If either font can't be created, both widths stay zero and the comparison below leaves
        // the device font unchanged.
        if (screenFont != nullptr && deviceFont != nullptr) {
            HGDIOBJ old = SelectObject(screen, screenFont);
            GetTextExtentPoint32(screen, text, length, &onScreen);
            SelectObject(screen, deviceFont);
            GetTextExtentPoint32(screen, text, length, &onPage);
            SelectObject(screen, old);
        }
        if (screenFont != nullptr)
            DeleteObject(screenFont);
        if (deviceFont != nullptr)
            DeleteObject(deviceFont);
        ReleaseDC(nullptr, screen);
        // The screen width is in logical units and has to be scaled to the page before it can be
        // compared with room and the width on the page.
        RECT wanted = ToDevice(RECT{0, 0, onScreen.cx, 0});
        int target = wanted.right - wanted.left;
        // The text is narrowed no further than it takes to fit the room. With a room of 400, a
        // page width of 440 and a scaled screen width of 380, the target is 400 and a height of
        // -50 becomes -45. With a screen width of 420 the target is 420, and the text runs over as
        // it does on the screen.
        target = std::max(target, room);
        if (onPage.cx > room && onPage.cx > target && target > 0) {
            device->lfHeight = MulDiv(device->lfHeight, target, onPage.cx);
            device->lfWidth = MulDiv(device->lfWidth, target, onPage.cx);
        }
    }
    // Draws text by way of a bitmap and two raster operations instead of directly. The context is
    // already in MM_TEXT when DeviceText calls this, so d is in device pixels and matches the
    // bitmap one to one.
    void MaskedText(HFONT font, const char* text, RECT d, UINT format, COLORREF colour) {
        int w = d.right - d.left, h = d.bottom - d.top;
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bitmap = mem != nullptr ? CreateCompatibleBitmap(dc, w, h) : nullptr;
        if (bitmap == nullptr) {
            WksReportError(__FILE_NAME__, __LINE__, 0, kWksNotice, "Can't create memory DC");
            if (mem != nullptr)
                DeleteDC(mem);
            return;
        }
        HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
        HGDIOBJ oldFont = SelectObject(mem, font);
        RECT local{0, 0, w, h};
        SetBkMode(mem, TRANSPARENT);
        FillRect(mem, &local, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(mem, 0);
        CellTextIn(mem, text, local, format);
        // Black letters on white, combined with AND, turn the page black where the letters are and
        // leave the rest alone, since white keeps what it meets.
        BitBlt(dc, d.left, d.top, w, h, mem, 0, 0, SRCAND);
        // For a colour other than black, the letters are drawn again on a black ground and
        // combined with OR. They fill the black shapes left by the first step, and the ground adds
        // nothing. Black text is finished after the first step.
        if (colour != 0) {
            FillRect(mem, &local, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            SetTextColor(mem, colour);
            CellTextIn(mem, text, local, format);
            BitBlt(dc, d.left, d.top, w, h, mem, 0, 0, SRCPAINT);
        }
        // The font belongs to DeviceText, which deletes it afterwards, so it must not stay
        // selected here. The bitmap likewise has to leave the memory context before it is deleted.
        SelectObject(mem, oldFont);
        SelectObject(mem, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(mem);
    }
    void DrawCellText(const WksCellStyle& s, const char* text, RECT r, UINT format,
                      uint32_t colour) override {
        // Without the colour flag, or for a style that uses the system colour, the text is printed
        // in black and not in the screen's text colour.
        DeviceText(s.font, text, r, format, m_colours && colour != kWksSystemColour ? COLORREF(colour) : 0);
    }
    void DrawHeadingText(const std::string& text, RECT r) override {
        // The heading font exists as a handle made for the screen. Its description is read back so
        // that DeviceText can build the same face at the page's size.
        LOGFONT lf{};
        GetObject(headingFont != nullptr ? static_cast<HGDIOBJ>(headingFont) : GetStockObject(SYSTEM_FONT),
                  sizeof lf, &lf);
        DeviceText(lf, text.c_str(), r, DT_CENTER | DT_VCENTER | DT_NOPREFIX, 0);
    }

private:
    uint32_t m_flags;
    bool m_colours = false;
    int m_dpiX = 96, m_dpiY = 96;
};

// ---- the drawing steps, shared by both targets ----

void DrawGridLines(WksPainter& p) {
    WksView& v = *p.view;
    if (p.vLines) {
        int x = p.area.left;
        // x moves to the right edge of each column and the line is drawn there. If the area ends
        // at 300 and a column runs from 260 to 324, the loop stops without a line, unless
        // clipLastColumn is set and the line goes on 300.
        for (int c = p.firstColumn; c <= p.lastColumnLimit && x <= p.area.right;) {
            int w = v.ColumnPixels(c);
            x += w;
            if (x > p.area.right && !p.clipLastColumn)
                break;
            // A hidden column has no width, and its line would fall on that of the column before
            // it.
            if (w > 0)
                p.Line(std::min(x, int(p.area.right)), p.area.top, std::min(x, int(p.area.right)),
                       p.area.bottom, p.gridColour);
            int next = v.NearestVisible(false, c + 1, 1);
            if (next < 0 || c >= kWksLast)
                break;
            c = next;
        }
        // The other lines lie on right edges, so the left border has to be drawn on its own. Row
        // headings supply it with their outlines when they are shown.
        if (!p.rowHeadings && p.area.left >= p.clip.left && p.area.left < p.clip.right)
            p.Line(p.area.left, p.area.top, p.area.left, p.area.bottom, p.gridColour);
    }
    // The rows follow the rules of the columns above: a line at each bottom edge, the last one on
    // the area's edge when the row is cut, and a top border where no column headings draw it.
    if (p.hLines) {
        int y = p.area.top;
        for (int r = p.firstRow; r <= p.lastRowLimit && y <= p.area.bottom;) {
            int h = v.RowPixels(r);
            y += h;
            if (y > p.area.bottom && !p.clipLastRow)
                break;
            if (h > 0)
                p.Line(p.area.left, std::min(y, int(p.area.bottom)), p.area.right,
                       std::min(y, int(p.area.bottom)), p.gridColour);
            int next = v.NearestVisible(true, r + 1, 1);
            if (next < 0 || r >= kWksLast)
                break;
            r = next;
        }
        if (!p.columnHeadings && p.area.top >= p.clip.top && p.area.top < p.clip.bottom)
            p.Line(p.area.left, p.area.top, p.area.right, p.area.top, p.gridColour);
    }
}

void HeadingBox(WksPainter& p, RECT box, bool hiddenBefore, bool rows, const std::string& label) {
    // Hidden rows or columns just before this one are marked by an extra line. It takes the first
    // pixel of the box, and the box itself starts one further on, so that two lines stand side by
    // side.
    if (hiddenBefore) {
        if (rows)
            p.Line(box.left, box.top, box.right, box.top, p.frameColour);
        else
            p.Line(box.left, box.top, box.left, box.bottom, p.frameColour);
        (rows ? box.top : box.left) += 1;
    }
    RECT outline{box.left, box.top, box.right + 1, box.bottom + 1};
    if (p.face) {
        // The face fills the inside of the outline. For a box from 0 to 50 the outline takes
        // pixels 0 and 50 and the face takes 1 to 49, with the highlight on its first column and
        // row.
        RECT inside{outline.left + 1, outline.top + 1, outline.right - 1, outline.bottom - 1};
        FillRect(p.dc, &inside, p.Brush(p.faceColour));
        COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT);
        p.Line(inside.left, inside.top, inside.left, inside.bottom, hi);
        p.Line(inside.left, inside.top, inside.right, inside.top, hi);
    }
    p.Outline(box);
    p.DrawHeadingText(label, box);
}

void DrawRowHeadings(WksPainter& p) {
    WksView& v = *p.view;
    int y = p.area.top;
    int r = p.firstRow;
    // Tells the end of the sheet from the end of what was asked for. The background is filled
    // below the headings in the first case; stopping at lastRowLimit leaves the space alone.
    bool passed = false;
    while (y < p.clip.bottom && y < p.area.bottom) {
        if (r > v.LimitLast(true) || r > p.lastRowLimit || r < 0) {
            passed = r > v.LimitLast(true) || r < 0;
            break;
        }
        int h = v.RowPixels(r);
        // A row of height 0 directly above means that something is hidden there, since the loop
        // itself steps from one visible row to the next.
        bool hiddenBefore = r > 0 && v.RowPixels(r - 1) == 0;
        HeadingBox(p, RECT{0, y, p.rowHeadingRight, y + h}, hiddenBefore, true, WksRowLabel(r));
        y += h;
        if (r >= kWksLast) {
            passed = true;
            break;
        }
        r = v.NearestVisible(true, r + 1, 1);
    }
    if (passed && p.background && y < p.clip.bottom) {
        // y is the pixel of the last heading's bottom line, so the fill starts one below it.
        RECT rest{0, y + 1, p.rowHeadingRight + 1, p.clip.bottom};
        FillRect(p.dc, &rest, p.Brush(p.backgroundColour));
    }
}

// The counterpart of DrawRowHeadings across the top: the same loop, mark for hidden columns and
// background beyond the sheet's end, with labels as letters or numbers depending on the view's
// flag.
void DrawColumnHeadings(WksPainter& p) {
    WksView& v = *p.view;
    bool numbers = (v.flags & kWksViewNumbers) != 0;
    int x = p.area.left;
    int c = p.firstColumn;
    bool passed = false;
    int top = p.columnHeadingBottom - v.columnHeadingHeight;
    while (x < p.clip.right && x < p.area.right) {
        if (c > v.LimitLast(false) || c > p.lastColumnLimit || c < 0) {
            passed = c > v.LimitLast(false) || c < 0;
            break;
        }
        int w = v.ColumnPixels(c);
        bool hiddenBefore = c > 0 && v.ColumnPixels(c - 1) == 0;
        HeadingBox(p, RECT{x, top, x + w, p.columnHeadingBottom}, hiddenBefore, false,
                   WksColumnLabel(c, numbers));
        x += w;
        if (c >= kWksLast) {
            passed = true;
            break;
        }
        c = v.NearestVisible(false, c + 1, 1);
    }
    if (passed && p.background && x < p.clip.right) {
        RECT rest{x + 1, top, p.clip.right, p.columnHeadingBottom + 1};
        FillRect(p.dc, &rest, p.Brush(p.backgroundColour));
    }
}

void DrawCorner(WksPainter& p) {
    int top = p.columnHeadingBottom - p.view->columnHeadingHeight;
    if (p.face) {
        RECT inside{1, top + 1, p.rowHeadingRight, p.columnHeadingBottom};
        FillRect(p.dc, &inside, p.Brush(p.faceColour));
        COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
        p.Line(inside.left, inside.top, inside.right, inside.top, hi);
        p.Line(inside.left, inside.top, inside.left, inside.bottom, hi);
        // The shadow lines come after the highlights and win the two corner pixels they share, at
        // the top right and the bottom left.
        p.Line(inside.left, inside.bottom - 1, inside.right, inside.bottom - 1, sh);
        p.Line(inside.right - 1, inside.top, inside.right - 1, inside.bottom, sh);
    }
    p.Outline(RECT{0, top, p.rowHeadingRight, p.columnHeadingBottom});
}

// A text that runs over the empty cells right of its own: drawn after all
// cells, over a band of its fill that hides the grid lines it crosses.
struct WksOverflow {
    // Both pointers are borrowed, from the style table and from the cell. Neither may change
    // between the moment a text is put on the list and the end of DrawCells, where the list is
    // drawn.
    const WksCellStyle* style;
    const char* text;
    RECT band;
};

// A cell's own style counts if it is not 0. For style 0, or where no cell is stored, the grid
// works out the style for that position.
int StyleIndexAt(const WksGrid& g, const WksCell* cell, int r, int c) {
    return cell != nullptr && cell->Style() != 0 ? cell->Style() : g.EffectiveStyle(r, c);
}

// The right edge a left-aligned text needs, reached over the following
// empty cells of the same fill within the drawn area; rc.right when it fits
// or cannot run on.
int OverflowRight(WksPainter& p, int r, int c, const RECT& rc, const WksCellStyle& s, const char* text) {
    p.SelectFont(s.font);
    SIZE size{};
    GetTextExtentPoint32(p.dc, text, int(std::strlen(text)), &size);
    // The 3 is the inset of 2 left and 1 right. A text 90 wide in a cell from 100 to 164 needs
    // 193. One empty column of 64 takes it to 228, and the search ends there.
    int needed = rc.left + 3 + size.cx;
    WksView& v = *p.view;
    const WksGrid& g = *v.grid;
    int right = rc.right;
    for (int next = v.NearestVisible(false, c + 1, 1); right < needed && next > c;) {
        if (next > p.lastColumnLimit || right >= p.area.right)
            break;
        const WksCell* cell = g.FindCell(r, next);
        // A neighbour with content or with another fill stops the text. The band is painted in the
        // text's own fill colour and would otherwise cover them.
        if ((cell != nullptr && cell->CellType() != WksCell::kEmpty) ||
            StyleOrDefault(StyleIndexAt(g, cell, r, next)).fillColour != s.fillColour)
            break;
        right += v.ColumnPixels(next);
        if (next >= kWksLast)
            break;
        int after = v.NearestVisible(false, next + 1, 1);
        if (after <= next)
            break;
        next = after;
    }
    // The cut at the area's edge can give less than rc.right for a column that is itself cut off.
    // DrawCell then finds nothing to run over and draws the text in its own cell.
    return std::min<int>(right, p.area.right);
}

// One cell's fill and text, both inside its rectangle rc; a text that runs
// on goes to `later`. With textOnly (a cell left of the paint box) only such
// a text is looked for.
void DrawCell(WksPainter& p, int r, int c, const RECT& rc, std::vector<WksOverflow>* later,
              bool textOnly = false) {
    WksGrid& g = *p.view->grid;
    const WksCell* cell = g.FindCell(r, c);
    const WksCellStyle& s = StyleOrDefault(StyleIndexAt(g, cell, r, c));
    if (!textOnly)
        p.FillCell(rc.left, rc.top, rc.right, rc.bottom, s.fillColour);
    if (cell == nullptr || cell->CellType() == WksCell::kEmpty)
        return;
    // Candidates are unwrapped texts with alignment 0 or 1, both of which start at the left.
    // Numbers are fitted to their cell by their format, and centred or right-aligned texts stay
    // inside it.
    if (later != nullptr && cell->CellType() == WksCell::kText && s.alignment <= 1 && !s.wrap) {
        int right = OverflowRight(p, r, c, rc, s, cell->Text());
        if (right > rc.right) {
            // The text has to wait, because the cells to its right are filled later in the same
            // pass and would cover it.
            later->push_back(WksOverflow{&s, cell->Text(), RECT{rc.left, rc.top, right, rc.bottom}});
            return;
        }
    }
    if (textOnly)
        return;
    UINT format = DT_NOPREFIX | DT_BOTTOM;
    if (s.alignment == 2)
        format |= DT_CENTER;
    else if (s.alignment == 3)
        format |= DT_RIGHT;
    if (cell->CellType() == WksCell::kText) {
        p.DrawCellText(s, cell->Text(), rc, s.wrap ? format | DT_WORDBREAK : format, s.textColour);
    } else {
        // Alignment 0 depends on the content: numbers go to the right here, while a text keeps the
        // left.
        if (s.alignment == 0)
            format |= DT_RIGHT;
        p.DrawCellNumber(s, cell->Number(), cell->CellType() == WksCell::kTypedNumber, rc, format);
    }
}

// On the screen a paint box that starts right of the view's first column
// may hold the run-on of a text from a column left of it.
void OverflowFromTheLeft(WksPainter& p, std::vector<WksOverflow>& later) {
    WksView& v = *p.view;
    if (!p.face)
        return; // a printed range starts at its own first column
    // The walk starts where the view's first column does and adds up widths, so that the texts get
    // their true positions although those lie outside the box being painted.
    int x = v.rowHeadingWidth;
    for (int c = v.NearestVisible(false, v.firstColumn, 1); c >= 0 && c < p.firstColumn;) {
        int w = v.ColumnPixels(c);
        int y = p.area.top;
        for (int r = p.firstRow; y < p.area.bottom && y < p.clip.bottom;) {
            if (r < 0 || r > v.LimitLast(true) || r > p.lastRowLimit)
                break;
            int h = v.RowPixels(r);
            if (y + h + 1 > p.clip.top)
                DrawCell(p, r, c, RECT{x, y, x + w, y + h}, &later, true);
            y += h;
            if (r >= kWksLast)
                break;
            r = v.NearestVisible(true, r + 1, 1);
        }
        x += w;
        int next = c < kWksLast ? v.NearestVisible(false, c + 1, 1) : -1;
        if (next <= c)
            break;
        c = next;
    }
}

void DrawCells(WksPainter& p) {
    WksView& v = *p.view;
    // Texts that run on, collected in column order and drawn once every fill is done.
    std::vector<WksOverflow> later;
    OverflowFromTheLeft(p, later);
    // The positions where the sheet itself ended, or -1 while that has not happened. Reaching a
    // draw limit leaves them at -1, so that no background is painted there.
    int x = p.area.left, passedColumnAt = -1, passedRowAt = -1;
    for (int c = p.firstColumn; x < p.area.right;) {
        if (c < 0 || c > v.LimitLast(false) || c > p.lastColumnLimit) {
            if (c < 0 || c > v.LimitLast(false))
                passedColumnAt = x;
            break;
        }
        int w = v.ColumnPixels(c);
        int y = p.area.top;
        // A cell draws only inside its rectangle and the pixel past its
        // right and bottom edges, so cells off the paint's box are passed
        // over (a strip after a scroll lays out one row's texts, not the
        // window's).
        bool columnShown = x + w + 1 > p.clip.left && x < p.clip.right;
        // Texts left of the box may run into it.
        bool leftOfBox = x + w + 1 <= p.clip.left;
        for (int r = p.firstRow; y < p.area.bottom;) {
            if (r < 0 || r > v.LimitLast(true) || r > p.lastRowLimit) {
                if (r < 0 || r > v.LimitLast(true))
                    passedRowAt = y;
                break;
            }
            int h = v.RowPixels(r);
            if ((columnShown || leftOfBox) && y + h + 1 > p.clip.top && y < p.clip.bottom)
                DrawCell(p, r, c, RECT{x, y, x + w, y + h}, &later, leftOfBox);
            y += h;
            if (r >= kWksLast) {
                passedRowAt = y;
                break;
            }
            r = v.NearestVisible(true, r + 1, 1);
        }
        x += w;
        if (c >= kWksLast) {
            passedColumnAt = x;
            break;
        }
        c = v.NearestVisible(false, c + 1, 1);
    }
    // Each band first hides the grid lines and the empty cells it crosses, then takes the text.
    // The style and the text are those noted by DrawCell.
    for (const WksOverflow& o : later) {
        p.FillBand(o.band, o.style->fillColour);
        p.DrawCellText(*o.style, o.text, o.band, DT_NOPREFIX | DT_BOTTOM, o.style->textColour);
    }
    if (passedColumnAt >= 0 && p.background) {
        // The last line of the sheet lies on passedColumnAt, so the background starts one pixel
        // further and the line is then drawn in the frame colour.
        RECT rest{passedColumnAt + 1, p.area.top, p.clip.right, p.clip.bottom};
        FillRect(p.dc, &rest, p.Brush(p.backgroundColour));
        p.Line(passedColumnAt, p.area.top, passedColumnAt, p.clip.bottom, p.frameColour);
    }
    if (passedRowAt >= 0 && p.background) {
        RECT rest{p.area.left, passedRowAt + 1, p.clip.right, p.clip.bottom};
        FillRect(p.dc, &rest, p.Brush(p.backgroundColour));
        p.Line(0, passedRowAt, p.clip.right, passedRowAt, p.frameColour);
    }
    // Without vertical lines the first column's fill also covers its left edge pixel, which is the
    // right border of the row headings. The border is therefore drawn again after the cells, and
    // the one under the column headings likewise.
    if (!p.vLines && p.rowHeadings)
        p.Line(p.rowHeadingRight, p.area.top, p.rowHeadingRight, p.area.bottom, p.frameColour);
    if (!p.hLines && p.columnHeadings)
        p.Line(p.area.left, p.columnHeadingBottom, p.area.right, p.columnHeadingBottom, p.frameColour);
}

// The row (column) at a paint edge and its top (left) pixel. A row whose
// bottom grid line lies on the edge counts, so that the line is drawn.
std::pair<int, int> FirstAt(const WksView& v, bool rows, int edge) {
    int pos = rows ? v.columnHeadingHeight : v.rowHeadingWidth;
    int i = v.NearestVisible(rows, rows ? v.firstRow : v.firstColumn, 1);
    int last = rows ? v.lastRow : v.lastColumn;
    if (i < 0)
        return {rows ? v.firstRow : v.firstColumn, pos};
    while (i < last) {
        int size = v.Size(rows, i);
        // With the headings 20 high and rows of 17, an edge at 54 gives the second visible row at
        // 37: the first one ends at 37, before the edge, and the second has its bottom line
        // exactly on 54.
        if (pos + size >= edge)
            break;
        int next = v.NearestVisible(rows, i + 1, 1);
        if (next < 0)
            break;
        pos += size;
        i = next;
    }
    return {i, pos};
}

void InvertSelection(WksView& v, HDC dc) {
    // The ranges are joined into one region, so a cell in two overlapping ranges is inverted once.
    // Inverting range by range would turn it back to normal.
    HRGN region = v.SelectionRegion(1);
    if (region != nullptr) {
        InvertRgn(dc, region);
        DeleteObject(region);
    }
}

void FocusMark(WksView& v, HDC dc) {
    RECT r{};
    if (!v.CellRect(v.selection.ActiveRow(), v.selection.ActiveColumn(), &r))
        return;
    // The mark stays off the headings, which the active-cell repaint leaves
    // alone.
    int saved = SaveDC(dc);
    IntersectClipRect(dc, v.rowHeadingWidth, v.columnHeadingHeight, v.ClientWidth(), v.ClientHeight());
    // Within a selected cell this inverts the middle a second time. It looks normal again, and
    // what remains of the selection's colour is a ring along the edges.
    RECT inner{r.left + 2, r.top + 2, r.right - 2 + 1, r.bottom - 2 + 1};
    InvertRect(dc, &inner);
    // An active cell outside the selection has not been inverted before. Inverting a larger box
    // over the inner one restores the middle and leaves a ring four pixels wide. For a cell from
    // 100 to 164 the inner box covers pixels 102 to 162 and the outer 98 to 166.
    if (!v.selection.Contains(v.selection.ActiveRow(), v.selection.ActiveColumn())) {
        RECT outer{inner.left - 4, inner.top - 4, inner.right + 4, inner.bottom + 4};
        InvertRect(dc, &outer);
    }
    RestoreDC(dc, saved);
}

// Finds the row and column at the start of the paint box and sets the area from there to the end
// of the window. The clip is the paint box, so the loops skip what lies outside it.
void SetupScreen(WksPainter& p, const WksView& v, const RECT& paint) {
    auto [row, top] = FirstAt(v, true, paint.top);
    auto [column, left] = FirstAt(v, false, paint.left);
    p.firstRow = row;
    p.firstColumn = column;
    p.rowHeadingRight = v.rowHeadingWidth;
    p.columnHeadingBottom = v.columnHeadingHeight;
    p.area = RECT{left, top, v.ClientWidth(), v.ClientHeight()};
    p.clip = paint;
}

// The order matters: window colour, grid lines, headings, cells, and last the inversions.
// Inverting works on the finished picture, so anything painted after it would lose the selection.
void PaintSteps(WksView& v, HDC dc, const RECT& paint) {
    WksScreenPainter p(dc, &v);
    SetupScreen(p, v, paint);
    bool cells = paint.right > v.rowHeadingWidth && paint.bottom > v.columnHeadingHeight;
    if (v.Disabled())
        FillRect(dc, &paint, GetSysColorBrush(COLOR_BTNFACE));
    if (cells && !v.Disabled()) {
        RECT area{std::max(p.area.left, paint.left), std::max(p.area.top, paint.top),
                  std::min(p.area.right, paint.right), std::min(p.area.bottom, paint.bottom)};
        if (area.right > area.left && area.bottom > area.top) {
            FillRect(dc, &area, p.Brush(GetSysColor(COLOR_WINDOW)));
            // From here on cells in the window colour skip their fill. That holds as long as the
            // whole visible part of the area was filled just before.
            p.prefilled = true;
        }
        DrawGridLines(p);
    }
    // The 1 added takes in the pixel of the heading's border line, which lies at rowHeadingWidth
    // itself. A paint box touching that pixel alone still gets it drawn.
    if (p.rowHeadings && paint.left < v.rowHeadingWidth + 1)
        DrawRowHeadings(p);
    if (p.columnHeadings && paint.top < v.columnHeadingHeight + 1)
        DrawColumnHeadings(p);
    if (p.rowHeadings && p.columnHeadings)
        DrawCorner(p);
    if (!v.Disabled()) {
        if (cells)
            DrawCells(p);
        if (v.flags & kWksViewFocus)
            InvertSelection(v, dc);
    }
    // The mark follows the selection because it relies on the active cell being inverted already
    // when it belongs to the selection.
    if (v.Interactive() && (v.flags & kWksViewFocus))
        FocusMark(v, dc);
}

} // namespace

void WksView::Paint(HDC dc, const RECT& paint) {
    // While a row or column is being resized the picture is built in a bitmap and copied in one
    // go. If the bitmap can't be had, the painting goes straight to dc.
    if (mode == kWksModeRowResize || mode == kWksModeColumnResize) {
        HDC mem = CreateCompatibleDC(dc);
        // The bitmap reaches from the window's corner to the far edges of the paint box, so the
        // same coordinates hold in both and nothing has to be shifted.
        HBITMAP bitmap = mem != nullptr ? CreateCompatibleBitmap(dc, paint.right, paint.bottom) : nullptr;
        if (bitmap != nullptr) {
            HGDIOBJ old = SelectObject(mem, bitmap);
            IntersectClipRect(mem, paint.left, paint.top, paint.right, paint.bottom);
            PaintSteps(*this, mem, paint);
            BitBlt(dc, paint.left, paint.top, paint.right - paint.left, paint.bottom - paint.top, mem,
                   paint.left, paint.top, SRCCOPY);
            SelectObject(mem, old);
            DeleteObject(bitmap);
            DeleteDC(mem);
            return;
        }
        if (mem != nullptr)
            DeleteDC(mem);
    }
    PaintSteps(*this, dc, paint);
}

// A negative first row stands for all rows and a negative first column for all columns. The result
// covers the part of the range in view, or is empty if none of it is.
RECT WksView::RangeRect(const WksRange& range, bool withHeadings) const {
    int r1 = range.firstRow < 0 ? 0 : range.firstRow, c1 = range.firstColumn < 0 ? 0 : range.firstColumn;
    int r2 = range.firstRow < 0 ? kWksLast : range.lastRow,
        c2 = range.firstColumn < 0 ? kWksLast : range.lastColumn;
    int a = std::max(r1, firstRow), b = std::min(r2, lastRow);
    int c = std::max(c1, firstColumn), d = std::min(c2, lastColumn);
    if (a > b || c > d)
        return RECT{0, 0, 0, 0};
    RECT r{Edge(false, c), Edge(true, a), Edge(false, d) + ColumnPixels(d), Edge(true, b) + RowPixels(b)};
    // A range over all columns consists of whole rows, so it reaches left over their headings, and
    // one over all rows reaches up over the column headings.
    if (withHeadings && range.firstColumn < 0)
        r.left = 0;
    if (withHeadings && range.firstRow < 0)
        r.top = 0;
    return r;
}

// Joins the visible parts of the selected ranges. Bit 1 includes the headings of whole rows and
// columns, and bit 2 leaves out the current range. The caller owns the region and has to delete
// it; null means that it could not be created.
HRGN WksView::SelectionRegion(int regionFlags) const {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (region == nullptr)
        return nullptr;
    int current = -1;
    selection.CurrentIndex(&current);
    for (int i = 0; i < selection.Count(); ++i) {
        if ((regionFlags & 2) && i == current)
            continue;
        WksRange r{};
        selection.GetRange(i, &r.firstRow, &r.firstColumn, &r.lastRow, &r.lastColumn);
        RECT rc = RangeRect(r, (regionFlags & 1) != 0);
        if (rc.right <= rc.left)
            continue;
        // One pixel is added because a region leaves out its right and bottom edges, and the
        // closing grid lines belong to the selection.
        HRGN part = CreateRectRgn(rc.left, rc.top, rc.right + 1, rc.bottom + 1);
        CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
    }
    return region;
}

void WksView::InvalidateSelection() {
    HRGN region = SelectionRegion(1);
    if (region != nullptr) {
        InvalidateRgn(drawWindow, region, FALSE);
        DeleteObject(region);
    }
}

// Draws the active cell and its surroundings anew in a bitmap and copies them to dc, with or
// without the focus mark. Removing the mark means drawing the same cells again with withMark
// false.
void WksView::RepaintActiveCell(HDC dc, bool withMark) {
    if (Disabled() || (withMark && !(flags & kWksViewFocus)) || !(flags & kWksViewRedraw))
        return;
    RECT cell{};
    if (!CellRect(selection.ActiveRow(), selection.ActiveColumn(), &cell))
        return;
    // The ring reaches two pixels beyond the cell, so the repaint covers
    // them all.
    RECT area{cell.left - 2, cell.top - 2, cell.right + 3, cell.bottom + 3};
    int w = ClientWidth(), h = ClientHeight();
    HDC mem = CreateCompatibleDC(dc);
    // The bitmap has the size of the window so that the view's coordinates apply without a shift.
    // A window with no extent still gets one pixel each way.
    HBITMAP bitmap = mem != nullptr ? CreateCompatibleBitmap(dc, std::max(1, w), std::max(1, h)) : nullptr;
    if (bitmap == nullptr) {
        if (mem != nullptr)
            DeleteDC(mem);
        return;
    }
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, area.left, area.top, area.right - area.left, area.bottom - area.top, dc, area.left, area.top,
           SRCCOPY);
    {
        // The block ends the painter before its context is deleted, since the destructor still
        // selects a font into it. prefilled stays false: the bitmap holds the old picture, so
        // every cell drawn has to fill itself.
        WksScreenPainter p(mem, this);
        IntersectClipRect(mem, std::max<int>(area.left, rowHeadingWidth),
                          std::max<int>(area.top, columnHeadingHeight), area.right, area.bottom);
        // The clip box now reflects the headings and the ring's area, and it becomes the paint box
        // that SetupScreen finds the first row and column from.
        GetClipBox(mem, &p.clip);
        RECT paint = p.clip;
        SetupScreen(p, *this, paint);
        DrawGridLines(p);
        DrawCells(p);
        if (flags & kWksViewFocus)
            InvertSelection(*this, mem);
        if (withMark && Interactive())
            FocusMark(*this, mem);
    }
    SelectClipRgn(mem, nullptr);
    int l = std::max<int>(area.left, rowHeadingWidth), t = std::max<int>(area.top, columnHeadingHeight);
    // The copy back starts beyond the headings, the same limit the drawing was clipped to.
    BitBlt(dc, l, t, area.right - l, area.bottom - t, mem, l, t, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
}

void WksView::RepaintActiveCellNow(bool withMark) {
    if (drawWindow == nullptr)
        return;
    HDC dc = GetDC(drawWindow);
    RepaintActiveCell(dc, withMark);
    ReleaseDC(drawWindow, dc);
}

// ---------------------------------------------------------------------------
// Drawing a range on a caller's device context

namespace {

struct AxisLayout {
    // Includes the headings' space that the layout started after, since pos begins at start.
    int end;   // the covered end in logical units
    int count; // index difference drawn
    // The index of the last row or column placed, or -1 if none fitted.
    int lastDrawn;
    // full says that the page ended before the rows or columns did; tooBig says that already the
    // first one did not fit.
    bool full, tooBig;
};

// Places rows or columns one after another from start until the sheet, the allowed number or the
// page ends. From start 20 with sizes of 17 and a page end of 60, two fit, up to 54. The third
// would reach 71, so full is set and end is 54 with trim and 60 without.
AxisLayout LayOut(const WksView& v, bool rows, int first, int start, int pageEnd, int maxSteps, bool trim,
                  bool clipFirst) {
    AxisLayout a{start, 0, -1, false, false};
    int pos = start;
    int i = v.NearestVisible(rows, first, 1);
    while (i >= 0 && i <= v.LimitLast(rows)) {
        // The limit is on indexes and includes hidden ones. From first 10 with a limit of 5, the
        // indexes 10 to 14 are looked at, and if 12 is hidden, four are drawn.
        long long steps = (long long)i - first;
        if (maxSteps >= 0 && steps >= maxSteps)
            break;
        int size = v.Size(rows, i);
        if (pos + size > pageEnd) {
            a.full = true;
            break;
        }
        pos += size;
        a.lastDrawn = i;
        a.count = i - first + 1;
        if (i >= kWksLast)
            break;
        i = v.NearestVisible(rows, i + 1, 1);
    }
    if (!a.full) {
        a.end = pos;
        return a;
    }
    if (a.lastDrawn < 0) {
        a.tooBig = true;
        // A first row or column larger than the page is either cut at the page's end and counted,
        // or left out with a count of 0. The caller learns of it through tooBig in both cases.
        if (clipFirst) {
            a.lastDrawn = i;
            a.count = i - first + 1;
            a.end = pageEnd;
            return a;
        }
        a.end = start;
        a.count = 0;
        return a;
    }
    a.end = trim ? pos : pageEnd;
    return a;
}

} // namespace

// Lays out and draws a range on the caller's context. The page rectangle and the used rectangle
// are in tenths of a millimetre, 254 to the inch. Results go back in the request, and the return
// value is 0 if the reference resolution is unusable or the context can't be saved, otherwise 1.
int WksView::DrawRange(WksDrawRangeRequest* q) {
    q->flags &= ~0xFFu;
    // The scale is in percent. The lower bound of 1 also keeps the divisions below from dividing
    // by zero.
    int scaleX = std::clamp(q->scaleX, 1, 1000), scaleY = std::clamp(q->scaleY, 1, 1000);
    HDC target = q->targetDC;
    int refX = GetDeviceCaps(q->referenceDC, LOGPIXELSX), refY = GetDeviceCaps(q->referenceDC, LOGPIXELSY);
    HDC screen = GetDC(nullptr);
    int screenX = GetDeviceCaps(screen, LOGPIXELSX), screenY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    if (refX <= 0 || refY <= 0) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return 0;
    }
    int saved = SaveDC(target);
    if (saved == 0) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return 0;
    }
    // This many logical units make one inch on the page. With a 96 dpi screen and 100 percent it
    // is 96, so one unit is one screen pixel and the view's sizes can be used unchanged. At 200
    // percent it is 48, and everything comes out twice as large.
    int extX = std::max(1, MulDiv(screenX, 100, scaleX)), extY = std::max(1, MulDiv(screenY, 100, scaleY));
    // The mode has to be set before the extents, because the fixed modes ignore them.
    SetMapMode(target, MM_ANISOTROPIC);
    SetWindowOrgEx(target, 0, 0, nullptr);
    SetWindowExtEx(target, extX, extY, nullptr);
    SetViewportOrgEx(target, MulDiv(q->left, refX, 254), MulDiv(q->top, refY, 254), nullptr);
    SetViewportExtEx(target, refX, refY, nullptr);
    // The page size in logical units. A page 1900 wide, which is 190 mm, gives 718 units at 96 to
    // the inch.
    int pageW = MulDiv(q->right - q->left, extX, 254), pageH = MulDiv(q->bottom - q->top, extY, 254);
    bool withColumnHeadings = (q->flags & kWksDrawColumnHeadings) != 0;
    bool withRowHeadings = (q->flags & kWksDrawRowHeadings) != 0;
    int top = withColumnHeadings ? columnHeadingHeight : 0;
    // Rows are laid out before columns, because the width of the row headings depends on the label
    // of the last row drawn, and the columns start after it.
    AxisLayout rows = LayOut(*this, true, q->firstRow, top, pageH, q->maxRows,
                             (q->flags & kWksDrawTrimRows) != 0, (q->flags & kWksDrawClipRow) != 0);
    if (rows.full)
        q->flags |= kWksDrawRowsLeft;
    if (rows.tooBig)
        q->flags |= kWksDrawTallRow;
    int headingRow = q->headingRow >= 0 ? q->headingRow : std::max(rows.lastDrawn, q->firstRow);
    int avg = AverageCharWidth();
    // One average character more than the label has, and at least four: a label of four characters
    // gets five widths, one of two characters gets four. A headingRow given by the caller makes
    // the width independent of the rows on this page.
    int left = withRowHeadings ? std::max((int(WksRowLabel(headingRow).size()) + 1) * avg, 4 * avg) : 0;
    AxisLayout columns = LayOut(*this, false, q->firstColumn, left, pageW, q->maxColumns,
                                (q->flags & kWksDrawTrimColumns) != 0, (q->flags & kWksDrawClipColumn) != 0);
    if (columns.full)
        q->flags |= kWksDrawColumnsLeft;
    if (columns.tooBig)
        q->flags |= kWksDrawWideColumn;
    q->rowCount = rows.count;
    q->columnCount = columns.count;
    // The used rectangle goes through device pixels back to tenths of a millimetre. At 600 dpi a
    // corner at pixel 1200 is reported as 508. The page's own offset is included.
    POINT corners[2] = {{0, 0}, {columns.end, rows.end}};
    LPtoDP(target, corners, 2);
    q->usedLeft = MulDiv(corners[0].x, 254, refX);
    q->usedTop = MulDiv(corners[0].y, 254, refY);
    q->usedRight = MulDiv(corners[1].x, 254, refX);
    q->usedBottom = MulDiv(corners[1].y, 254, refY);
    bool empty = rows.count == 0 || columns.count == 0;
    // The counts, flags and used rectangle are already set at this point, so a request that just
    // measures, or finds nothing to draw, is complete.
    if ((q->flags & kWksDrawMeasureOnly) || empty) {
        RestoreDC(target, saved);
        return 1;
    }
    // Clip regions are in device pixels whatever the mapping, so the converted corners are used,
    // plus one for the closing lines. The context keeps a copy of the region, which can therefore
    // be deleted at once.
    HRGN clip = CreateRectRgn(corners[0].x, corners[0].y, corners[1].x + 1, corners[1].y + 1);
    SelectClipRgn(target, clip);
    DeleteObject(clip);
    {
        // The block makes the painter go before RestoreDC, so that its fonts and brushes are
        // released while the context is still set up.
        WksPrintPainter p(target, this, q->flags);
        p.firstRow = q->firstRow;
        p.firstColumn = q->firstColumn;
        p.rowHeadingRight = left;
        p.columnHeadingBottom = top;
        p.area = RECT{left, top, columns.end, rows.end};
        p.clip = RECT{0, 0, columns.end + 1, rows.end + 1};
        p.rowHeadings = withRowHeadings;
        p.columnHeadings = withColumnHeadings;
        // The drawing steps stop at these indexes. They are what keeps the page from showing a row
        // or column that the layout left out.
        p.lastRowLimit = rows.lastDrawn;
        p.lastColumnLimit = columns.lastDrawn;
        p.clipLastColumn = columns.tooBig;
        p.clipLastRow = rows.tooBig;
        if (q->flags & kWksDrawGridLines)
            DrawGridLines(p);
        if (withRowHeadings)
            DrawRowHeadings(p);
        if (withColumnHeadings) {
            int saveTop = p.area.top;
            DrawColumnHeadings(p);
            p.area.top = saveTop;
        }
        if (withRowHeadings && withColumnHeadings)
            DrawCorner(p);
        DrawCells(p);
        bool frameLines =
            (q->flags & (kWksDrawGridLines | kWksDrawRowHeadings | kWksDrawColumnHeadings)) != 0;
        // Closes the outline of the printed part where neither headings nor grid lines have drawn
        // it.
        if (frameLines) {
            bool lines = (q->flags & kWksDrawGridLines) != 0;
            if (!withRowHeadings)
                p.Line(0, 0, 0, rows.end, 0);
            if (!withColumnHeadings)
                p.Line(0, 0, columns.end, 0, 0);
            // The right edge gets a line if the last column was cut there, or if no grid lines
            // were drawn. The exception is a full page that is not trimmed: its end is the page's
            // edge and not that of a column. The bottom edge follows the same rule.
            bool rightEdge = (columns.tooBig && (q->flags & kWksDrawClipColumn)) ||
                             (!lines && !(columns.full && !(q->flags & kWksDrawTrimColumns)));
            bool bottomEdge = (rows.tooBig && (q->flags & kWksDrawClipRow)) ||
                              (!lines && !(rows.full && !(q->flags & kWksDrawTrimRows)));
            if (rightEdge)
                p.Line(columns.end, 0, columns.end, rows.end + 1, 0);
            if (bottomEdge)
                p.Line(0, rows.end, columns.end + 1, rows.end, 0);
        }
    }
    SelectClipRgn(target, nullptr);
    RestoreDC(target, saved);
    return 1;
}
