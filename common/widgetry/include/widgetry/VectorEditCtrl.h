// The drawing surface of the pattern editor's vector page: straight
// segments on a 250 x 250 canvas (one unit a thousandth of an inch) with a
// 5-unit snapping grid, selection, deletion, clearing and five levels of
// undo. It turns its segments into a vector pattern item and back, and
// tells its parent of changes and of the pointer position.
#pragma once

#include <cstdint>
#include <vector>

#include <platform/mfc/AfxWin.h>

#include <widgetry/Tables.h>
#include <widgetry/widgetry_export.h>

namespace hvc {

struct VectorSegment {
    int32_t kind; // the polyline kind (line width) of the pattern
    int32_t x1, y1, x2, y2;
};
static_assert(sizeof(VectorSegment) == 20);

// Notification codes (WM_NOTIFY with the control's id).
inline constexpr plat::UINT VEN_CHANGED = 1;
inline constexpr plat::UINT VEN_POSITION = 2;

// VEN_POSITION: the canvas coordinates of the snapped pointer.
struct NMVECTORPOSITION {
    plat::NMHDR hdr;
    int x;
    int y;
};

inline constexpr const char* kVectorEditClass = "HV_VectorEditCtrl";
// The context menu and its delete command.
inline constexpr unsigned kVectorEditMenu = 21039;
inline constexpr unsigned kVectorDeleteCommand = 32822;
inline constexpr unsigned kVectorEditCursor = 17854;

// Registers the window class; throws CResourceException on failure.
WIDGETRY_API void RegisterVectorEditCtrl(plat::HINSTANCE module);
WIDGETRY_API bool VectorEditCtrlRegistered();

class WIDGETRY_API CVectorEditCtrl : public plat::CWnd {
public:
    enum Mode { kIdle = 0, kDrawing = 1, kSelect = 3 };
    static constexpr int kCanvas = 250;
    static constexpr int kGrid = 5;
    static constexpr int kMargin = 3;
    static constexpr int kUndoLevels = 5;

    CVectorEditCtrl();
    ~CVectorEditCtrl() override;

    // The off-screen bitmap of the client size and the scroll ranges.
    void InitView();
    // Loads the segments of a vector item with data; other items are
    // ignored. The undo levels stay.
    void SetPattern(const PATITEM& item);
    // A vector item of the name: the segments, or no data without any.
    PATITEM GetPattern(const char* name) const;
    void SetMode(int mode);
    int GetMode() const { return m_nMode; }
    bool CanUndo() const { return m_nUndoCount != 0; }
    int GetSelection() const { return m_nSelected; }
    void ClearSegments();
    void DeleteSelected();
    void DeleteNearest();
    void Undo();

    const std::vector<VectorSegment>& Segments() const { return m_Segments; }

    // The window point on the grid nearest to p (clamped to the canvas).
    plat::CPoint SnapPoint(plat::CPoint p) const;
    // The segment within 4 units of the snapped point, -1 for none.
    int HitTest(plat::CPoint p) const;
    static int SegmentDistance2(plat::CPoint point, const VectorSegment& segment);

    plat::BOOL PreTranslateMessage(plat::MSG* pMsg) override;

protected:
    afx_msg void OnPaint();
    afx_msg void OnSize(plat::UINT type, int cx, int cy);
    afx_msg void OnHScroll(plat::UINT code, plat::UINT pos, plat::CScrollBar* bar);
    afx_msg void OnVScroll(plat::UINT code, plat::UINT pos, plat::CScrollBar* bar);
    afx_msg void OnLButtonDown(plat::UINT flags, plat::CPoint point);
    afx_msg void OnLButtonUp(plat::UINT flags, plat::CPoint point);
    afx_msg void OnLButtonDblClk(plat::UINT flags, plat::CPoint point);
    afx_msg void OnMouseMove(plat::UINT flags, plat::CPoint point);
    afx_msg plat::BOOL OnSetCursor(plat::CWnd* wnd, plat::UINT hitTest, plat::UINT message);
    afx_msg void OnContextMenu(plat::CWnd* wnd, plat::CPoint point);
    afx_msg void OnDeleteCommand();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    plat::CPoint ToCanvas(plat::CPoint window) const;
    void PushUndo();
    void AddSegment(plat::CPoint start, plat::CPoint end);
    void Notify(plat::UINT code);
    void NotifyPosition();
    void DrawRubberBand();
    void Repaint();
    void MakeOffscreen();
    void FreeOffscreen();
    void SetScrollRanges();
    void Scroll(int bar, plat::UINT code, plat::UINT pos);
    void EndDrawing();

    int m_nMode = kIdle;
    int m_nZoom = 200;
    plat::HBITMAP m_hOffscreen = nullptr;
    plat::CSize m_offscreenSize;
    std::vector<VectorSegment> m_Undo[kUndoLevels];
    int m_nUndoCount = 0;
    std::vector<VectorSegment> m_Segments;
    int m_nSelected = -1;
    plat::CPoint m_position;
    plat::CPoint m_anchor;
    plat::CPoint m_lineEnd;
};

} // namespace hvc
