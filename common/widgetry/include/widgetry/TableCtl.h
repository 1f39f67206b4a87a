// CTableCtl: an owner-drawn grid of equally tall cells laid out row by row
// in a fixed number of columns, with an optional header over the columns.
// A dialog template places a custom control of class "HV_TableCtl"; the
// dialog's data exchange subclasses it and the owner calls Initialize once.
// The control scrolls in pixels sideways and in whole rows up and down,
// keeps one selected item and tells its parent of selections, clicks,
// double clicks, header clicks and drags through WM_NOTIFY (TABLECTLNOTIFY).
#pragma once

#include <platform/mfc/AfxColl.h>
#include <platform/mfc/AfxDlg.h>
#include <platform/mfc/AfxGeometry.h>
#include <platform/mfc/AfxWin.h>

#include <widgetry/widgetry_export.h>

namespace hvc {

class HvcDC;

// What the control sends its parent: the header, then one value.
struct TABLECTLNOTIFY {
    plat::NMHDR hdr;
    int value;
};

// Notification codes.
inline constexpr unsigned TBLN_SELCHANGE = 1;   // the new selected item
inline constexpr unsigned TBLN_DOUBLECLICK = 2; // the item
inline constexpr unsigned TBLN_HEADERCLICK = 3; // the header column
inline constexpr unsigned TBLN_CLICK = 4;       // the item
inline constexpr unsigned TBLN_DRAG =
    5; // low 16 bits the item dragged from, high 16 bits the item dropped on

// Options of Initialize.
inline constexpr unsigned TBLO_HEADER = 0x1;      // a header control over the columns
inline constexpr unsigned TBLO_DRAG = 0x2;        // a drag from one item to another is reported
inline constexpr unsigned TBLO_SPACEDBLCLK = 0x4; // releasing Space reports a double click, not a click
inline constexpr unsigned TBLO_DIALOGUNITS = 0x8; // the column widths are in dialog units

// Cell state bits of DrawItem.
inline constexpr unsigned TBLS_SELECTED = 0x1;
inline constexpr unsigned TBLS_FOCUS = 0x2;
inline constexpr unsigned TBLS_FACE = 0x4; // fill the interior with the button face (set by derived classes)

class WIDGETRY_API CTableCtl : public plat::CWnd {
public:
    static constexpr const char* kClassName = "HV_TableCtl";
    static constexpr int kHeaderId = 7142;
    static constexpr plat::UINT kHeaderClickMessage = 0x0432;

    CTableCtl();
    ~CTableCtl() override;

    // Registers "HV_TableCtl" once; throws CResourceException on failure.
    static bool Register();
    static bool m_bRegistered;

    // rows < 0: a fixed row height of -rows pixels; widths (pixels, or
    // dialog units with TBLO_DIALOGUNITS) and titles may be null.
    void Initialize(int rows, int columns, int count, const int* widths, const char* const* titles,
                    unsigned options);
    void InsertColumn(int index, int width, const char* title);
    void SetColumnWidth(int column, int width, bool dialogUnits);
    void SetCount(int count);
    int GetCount() const { return m_nCount; }
    int GetCurSel() const { return m_nCurSel; }
    void SetCurSel(int item);
    void EnsureVisible(int item);
    void InvalidateItem(int item);
    void SetBackColor(plat::COLORREF colour) { m_crBack = colour; }

    // Read by tests and derived classes.
    int GetRowsPerPage() const { return m_nRowsPerPage; }
    int GetRowHeight() const { return m_nRowHeight; }
    int GetTopRow() const { return m_nTopRow; }
    int GetHorzPos() const { return m_nHorzPos; }
    int GetColumnCount() const { return m_nColumns; }
    int GetColumnWidth(int column) const;
    const plat::CRect& GetTableRect() const { return m_rcTable; }
    plat::CHeaderCtrl* GetHeader() const { return m_pHeader; }

protected:
    void CalcItemRect(int item, plat::CRect& rect) const;
    void CalcTableRect();
    int Correlate(plat::CPoint point) const;
    int DlgWidthToPix(int width) const;
    // Draws the selected item on or off; a null dc takes a window DC.
    void DrawHilite(plat::HDC dc, bool on);
    void SendNotification(unsigned code, int value);
    // Bit 1 the vertical bar, bit 2 the horizontal one.
    void UpdateScrollInfo(unsigned bars);

    // The cell look; rect is the cell and shrinks to what the base drawing
    // leaves inside it.
    virtual void DrawItem(plat::HDC dc, HvcDC& gdc, int item, plat::CRect& rect, unsigned state);
    virtual void OnHeaderClick(int column);
    virtual void OnClick(int item);
    virtual void OnSelChange(int item);
    virtual void OnDoubleClick(int item);
    virtual void OnDrag(int from, int to);

    afx_msg void OnLButtonDown(plat::UINT flags, plat::CPoint point);
    afx_msg void OnLButtonUp(plat::UINT flags, plat::CPoint point);
    afx_msg void OnLButtonDblClk(plat::UINT flags, plat::CPoint point);
    afx_msg void OnMouseMove(plat::UINT flags, plat::CPoint point);
    afx_msg void OnKeyDown(plat::UINT key, plat::UINT repeat, plat::UINT flags);
    afx_msg void OnKeyUp(plat::UINT key, plat::UINT repeat, plat::UINT flags);
    afx_msg void OnHScroll(plat::UINT code, plat::UINT pos, plat::CScrollBar* bar);
    afx_msg void OnVScroll(plat::UINT code, plat::UINT pos, plat::CScrollBar* bar);
    afx_msg void OnSize(plat::UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnSetFocus(plat::CWnd* old);
    afx_msg void OnKillFocus(plat::CWnd* next);
    afx_msg plat::UINT OnGetDlgCode();
    afx_msg void OnCaptureChanged(plat::CWnd* other);
    afx_msg void OnHeaderItemClick(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg void OnHeaderTrack(plat::NMHDR* header, plat::LRESULT* result);
    afx_msg plat::LRESULT OnMyHeaderClick(plat::WPARAM column, plat::LPARAM);
    DECLARE_MESSAGE_MAP()

    // The font WM_SETFONT gave the window (null: the system font).
    plat::HFONT GetCtlFont() const;
    int TotalWidth() const;
    int RowCount() const;
    void ScrollHorz(int position);
    void ScrollVert(int row);
    void InsertHeaderItem(int index, int width, const char* title);
    void EndDrag();

    unsigned m_nOptions = 0;
    bool m_bHasWidths = false;
    bool m_bFixedRowHeight = false;
    bool m_bDragging = false;
    int m_nPressed = -1;
    plat::HCURSOR m_hOldCursor = nullptr;
    plat::CHeaderCtrl* m_pHeader = nullptr;
    bool m_bFocus = false;
    plat::COLORREF m_crBack = 0xFFFFFF;
    int m_nRowsPerPage = 0;
    int m_nColumns = 0;
    int m_nCharWidth = 10;
    int m_nHorzPos = 0;
    int m_nTopRow = 0;
    int m_nCurSel = -1;
    int m_nCount = 0;
    int m_nRowHeight = 0;
    plat::CRect m_rcTable;
    plat::CDWordArray m_ColumnWidths;
};

} // namespace hvc
