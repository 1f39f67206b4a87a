// Owner-drawn buttons that show one graphic attribute each. The drop-down
// ones (colour, fill pattern, line style) open a palette under themselves
// when pressed or on Space, take the value picked there, redraw and send
// their parent WM_NOTIFY code 1 (kAttribChanged); the others only show
// what the owner gives them. All attach to BS_OWNERDRAW buttons of a
// template through DDX_Control.
#pragma once

#include <platform/mfc/AfxDlg.h>

#include <widgetry/Bundles.h>
#include <widgetry/Tables.h>
#include <widgetry/widgetry_export.h>

namespace hvc {

// The one notification code the buttons send.
inline constexpr unsigned kAttribChanged = 1;

class WIDGETRY_API C3DButton : public plat::CButton {
public:
    // Draws the 3-D frame and leaves the content rectangle, clipped, in the
    // record's item rectangle.
    void DrawItem(plat::LPDRAWITEMSTRUCT item) override;
};

class WIDGETRY_API CDropButton : public C3DButton {
public:
    void DrawItem(plat::LPDRAWITEMSTRUCT item) override;
    // Opens the palette; true when a new value was taken.
    virtual bool DoDropDown() { return false; }
    // Moves the palette under the button (or above it, or left, to stay on
    // the screen).
    void PositionDropDown(plat::CWnd* palette);
    void SendNotification(int code);
    bool IsDropped() const { return m_bDropped != 0; }

protected:
    afx_msg void OnLButtonDown(plat::UINT flags, plat::CPoint point);
    afx_msg void OnKeyDown(plat::UINT key, plat::UINT repeat, plat::UINT flags);
    DECLARE_MESSAGE_MAP()
    void DropDown();

    int m_bDropped = 0;
};

class WIDGETRY_API CColorButton : public CDropButton {
public:
    void Initialize(COLORREF colour, plat::DWORD parentId);
    void SetColor(COLORREF colour) { m_Color = colour; }
    int GetColor() const { return int(m_Color); }
    plat::DWORD ParentID() const { return m_dwParentID; }
    void DrawItem(plat::LPDRAWITEMSTRUCT item) override;
    bool DoDropDown() override;

protected:
    COLORREF m_Color = 0xFFFFFF;
    plat::DWORD m_dwParentID = 0;
};

class WIDGETRY_API CFillPatternButton : public CDropButton {
public:
    void Initialize(int pattern, CFillPatternTable& table, plat::DWORD parentId);
    // Always tells the parent, changed or not.
    void SetPattern(int pattern, bool redraw);
    int GetPattern() const { return m_nPattern; }
    plat::DWORD ParentID() const { return m_dwParentID; }
    void DrawItem(plat::LPDRAWITEMSTRUCT item) override;
    bool DoDropDown() override;

protected:
    CFillPatternTable* m_pTable = nullptr;
    plat::DWORD m_dwParentID = 0;
    int m_nPattern = -2;
};

class WIDGETRY_API CLineStyleButton : public CDropButton {
public:
    void Initialize(int style, CLineStyleTable& table, plat::DWORD parentId);
    // Always tells the parent, changed or not.
    void SetStyle(int style, bool redraw);
    int GetStyle() const { return m_nStyle; }
    plat::DWORD ParentID() const { return m_dwParentID; }
    void DrawItem(plat::LPDRAWITEMSTRUCT item) override;
    bool DoDropDown() override;

protected:
    CLineStyleTable* m_pTable = nullptr;
    int m_nStyle = 0;
    plat::DWORD m_dwParentID = 0;
};

class WIDGETRY_API CFillButton : public C3DButton {
public:
    CFillButton();
    void SetFill(FILLBUNDLE& fill, CFillPatternTable& table);
    void SetColor(COLORREF colour, CFillPatternTable& table);
    const FILLBUNDLE& GetFill() const { return m_Fill; }
    void DrawItem(plat::LPDRAWITEMSTRUCT item) override;

protected:
    FILLBUNDLE m_Fill;
    CFillPatternTable* m_pTable = nullptr;
};

class WIDGETRY_API CLineButton : public C3DButton {
public:
    CLineButton();
    void SetLine(LINEBUNDLE& line, CLineStyleTable& table);
    void SetColor(COLORREF colour, CLineStyleTable& table);
    const LINEBUNDLE& GetLine() const { return m_Line; }
    void DrawItem(plat::LPDRAWITEMSTRUCT item) override;

protected:
    LINEBUNDLE m_Line;
    CLineStyleTable* m_pTable = nullptr;
};

class WIDGETRY_API CMarkerButton : public C3DButton {
public:
    CMarkerButton();
    void SetMarker(MARKERBUNDLE& marker, CFontTable& table);
    const MARKERBUNDLE& GetMarker() const { return m_Marker; }
    void DrawItem(plat::LPDRAWITEMSTRUCT item) override;

protected:
    MARKERBUNDLE m_Marker;
    CFontTable* m_pTable = nullptr;
};

} // namespace hvc
