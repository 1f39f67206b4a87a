// CMTEditCtrl: the WYSIWYG editor of formatted label text. It shows a
// CMTXArray that its caller keeps, lets the user place a caret, select,
// type, delete, format, insert symbols, dates, times, line breaks and
// templates, undo and redo, copy and paste, scroll and zoom, and tells its
// parent of every change (WM_NOTIFY codes MTN_TEXTCHANGED, MTN_ATTRCHANGED).
// A dialog template creates the window of class "HV_MTEditCtrl"; the dialog
// subclasses it with this object and calls Initialize.
#pragma once

#include <vector>

#include <platform/mfc/AfxGdi.h>
#include <platform/mfc/AfxWin.h>

#include <widgetry/MathText.h>
#include <widgetry/widgetry_export.h>

namespace hvc {

// The notification codes a CMTEditCtrl sends its parent.
enum : int {
    MTN_TEXTCHANGED = 1, // the text changed
    MTN_ATTRCHANGED = 2, // the attributes of the next letter changed, or a copy was made
};

// The style bits of superscript and subscript in an element's style word.
inline constexpr int32_t kMTXSuperscript = 0x1000;
inline constexpr int32_t kMTXSubscript = 0x2000;

// The context menu's resource and items.
enum : unsigned {
    kMTEditMenu = 17995,
    ID_MT_FONT = 32768,
    ID_MT_SUBSCRIPT = 32769,
    ID_MT_SUPERSCRIPT = 32770,
    ID_MT_UP1 = 32771,
    ID_MT_UP5 = 32772,
    ID_MT_DOWN1 = 32773,
    ID_MT_DOWN5 = 32774,
    ID_MT_SYMBOL = 32775,
    ID_MT_TEMPLATE = 32778,
    ID_MT_UNDO = 32779,
    ID_MT_REDO = 32780,
    ID_MT_ZOOM50 = 32781,
    ID_MT_ZOOM300 = 32785,
    ID_MT_RESETPOS = 32786,
    ID_MT_BACKGROUND = 32814,
    ID_MT_DATETIME = 32821,
    ID_MT_ALIGNLEFT = 32765,
    ID_MT_ALIGNCENTER = 32766,
    ID_MT_ALIGNRIGHT = 32767,
    ID_MT_COPY = 57634,
    ID_MT_CUT = 57635,
    ID_MT_PASTE = 57637,
};

class WIDGETRY_API CMTEditCtrl : public plat::CWnd {
public:
    CMTEditCtrl();
    ~CMTEditCtrl() override;

    static bool Register();
    static bool m_bRegistered;

    void Initialize(FONTITEM& font, FONTBUNDLE& bundle, CMTXArray& text, plat::CString symbolFace);
    CMTXArray* GetMTText() const { return m_pCurText; }
    void SetMTText(CMTXArray* text) { m_pCurText = text; }
    CMTXArray* GetMainMTText() const { return m_pMainText; }
    FONTITEM GetCurFI() const { return m_curFont; }
    FONTBUNDLE GetCurFB() const { return m_curBundle; }
    double GetCurYOffset() const { return m_curYOffset; }
    void SetPosition(hvs::tagGPOINT position) { m_textPos = position; }
    int GetSubXPos() const;
    int GetSubYPos() const;
    void SetSubXPos(int x);
    void SetSubYPos(int y);
    int GetTextAlignment() const;
    void SetTextAlignment(int justification);

    bool IsUndoOn() const { return !m_undo.empty(); }
    bool IsRedoOn() const { return !m_redo.empty(); }
    void SetUndoLevels(int levels) { m_undoLevels = levels; }
    int GetZoom() const { return m_zoom; }
    void SetZoom(int percent, bool notify);

    // Character formatting of the next letter and the selection.
    void SetStyle(int on, int bit);
    void SetCharBold(int on) { SetStyle(on, 0x10); }
    void SetCharItalic(int on) { SetStyle(on, 0x20); }
    void SetCharUnderline(int on) { SetStyle(on, 0x80); }
    void SetCharStrikethrough(int on) { SetStyle(on, 0x40); }
    void SetCharFace(FONTITEM font);
    void SetCharSize(double height);
    void SetCharPos(int position);
    void SetCharColor(unsigned long colour);
    void SetCharSuperscript2(bool on);
    void SetCharSubscript2(bool on);
    void SetCharSuperscript() {}
    void SetCharSubscript() {}
    void ResetPosition();
    void SetFontAttr();
    void SetFontAttr(FONTITEM& font, FONTBUNDLE& bundle);

    // Insertions.
    void InsertSymbol(FONTITEM font, int code);
    void InsertDate(int index);
    void InsertTime(int index);
    void InsertReturn();
    void InsertTemplate(CMTXArray& templ);

    bool IsTextSelected() const;
    void DoCutText();
    void DoCopyText();
    void DoPasteText();
    void DoUndo();
    void DoRedo();

    // Coordinates: one logical unit is zoom / 100 pixels.
    plat::CRect DevRectToLogRect(plat::CRect rect, plat::CDC* dc) const;
    plat::CRect LogRectToDevRect(plat::CRect rect, plat::CDC* dc) const;
    plat::CPoint DevPtToLogPt(plat::CPoint point, plat::CDC* dc) const;
    plat::CPoint LogPtToDevPt(plat::CPoint point, plat::CDC* dc) const;
    hvs::tagGPOINT GetTextPosition(const hvs::tagGPOINT* point) const;
    hvs::tagGPOINT GetTextAnchorPos(const hvs::tagGPOINT* point) const;

    // The caret's place and index, for the dialogs that host the control.
    int GetCaretIndex() const { return m_caret; }
    const CMTXElement& GetCurrentAttributes() const { return m_cur; }

    plat::BOOL PreTranslateMessage(plat::MSG* msg) override;

protected:
    void UndoOn(bool on) { m_undoRecording = on; }
    void StoreUndo(bool clearRedo);
    void StoreRedo();
    void SetCaretLtr(CMTXArray* text, int index);
    void DisplayCaret(plat::CPoint* point);
    void MoveCaret(bool scroll);
    void SetupControl(int from, int to);
    void SetScrollBars(plat::CDC& dc);
    void ScrollToHorzPos(int delta);
    void ScrollToVertPos(int delta);
    void PrepareDC(plat::CDC& dc) const;
    void DrawSelection(plat::CDC& dc);
    void DrawMathText(plat::CDC& dc);
    void SendNotification(int code);

    afx_msg void OnContextMenu(plat::CWnd* wnd, plat::CPoint point);
    afx_msg void OnPaint();
    afx_msg void OnHScroll(plat::UINT code, plat::UINT pos, plat::CScrollBar* bar);
    afx_msg void OnVScroll(plat::UINT code, plat::UINT pos, plat::CScrollBar* bar);
    afx_msg void OnLButtonDown(plat::UINT flags, plat::CPoint point);
    afx_msg void OnLButtonUp(plat::UINT flags, plat::CPoint point);
    afx_msg void OnLButtonDblClk(plat::UINT flags, plat::CPoint point);
    afx_msg void OnMouseMove(plat::UINT flags, plat::CPoint point);
    afx_msg void OnActivate(plat::UINT state, plat::CWnd* other, plat::BOOL minimized);
    afx_msg void OnSetFocus(plat::CWnd* old);
    afx_msg void OnKillFocus(plat::CWnd* next);
    afx_msg void OnKeyDown(plat::UINT key, plat::UINT repeat, plat::UINT flags);
    afx_msg void OnChar(plat::UINT ch, plat::UINT repeat, plat::UINT flags);
    afx_msg plat::UINT OnGetDlgCode();
    afx_msg void OnMenuCommand(plat::UINT id);
    DECLARE_MESSAGE_MAP()

private:
    void Extend();
    void VerticalMove(int targetLine);
    void Relayout() { SetupControl(-1, -1); }
    bool HasSelection() const;
    void InsertElement(CMTXElement& element);
    void ScrollTo(int bar, int position);
    bool FocusInDialog() const;
    void InitialFit(plat::CDC& dc);
    void RemakeBitmap(plat::CDC& dc);

    int m_zoom = 150;
    CMTXElement m_cur;
    plat::CBitmap m_bitmap;
    plat::CSize m_bitmapSize{0, 0};
    CMTXArray* m_pCurText = nullptr;
    CMTXArray* m_pMainText = nullptr;
    int m_caret = 0;
    int m_anchor = -2;
    hvs::tagGPOINT m_textPos{0, 0};
    plat::CString m_symbolFace;
    FONTITEM m_curFont{};
    FONTBUNDLE m_curBundle{};
    double m_curYOffset = 0;
    // Undo and redo copies, oldest first, as records: a fraction of the
    // arrays' own size.
    std::vector<CMTXArray::Snapshot> m_undo;
    std::vector<CMTXArray::Snapshot> m_redo;
    int m_undoLevels = 50;
    bool m_undoRecording = true;
};

} // namespace hvc
