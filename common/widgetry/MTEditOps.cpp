// The edit control's editing operations: insertions, character formatting
// of the selection and of the next letter, undo and redo by whole copies of
// the text, the clipboard in three forms and the context menu.
#include <widgetry/MTEditCtrl.h>

#include "MathTextInternal.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <drawcore/drawcore.h>
#include <platform/base/GlobalMemory.h>
#include <platform/gdi/Gdi.h>
#include <platform/gdi/Metafile.h>
#include <platform/mfc/AfxApp.h>
#include <platform/mfc/AfxArchive.h>
#include <platform/mfc/AfxExcept.h>
#include <platform/mfc/AfxFile.h>
#include <platform/ui/Clipboard.h>
#include <platform/ui/Menu.h>
#include <platform/ui/Window.h>
#include <widgetry/HvcDC.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/widgetry.h>

#include "LibraryResources.h"

namespace hvc {

using plat::CPoint;
using plat::CRect;

namespace {

// Date indices 0 to 26 name formats held as string resources; from 27 on they name custom formats
// kept in the application's profile.
constexpr int kBuiltInDateFormats = 27;
// Blocks others may read; this platform's global memory is always shared.
constexpr unsigned kDdeShare = 0;
// The built-in formats have consecutive string ids, so index 0 loads 17941 and index 26 loads
// 17967.
constexpr unsigned kFirstDateFormat = 17941;
constexpr int kMetafileUnitsPerTextUnit = 35;

// The context menu: one popup of the items below.
const plat::MenuResourceItem kMenu[] = {
    {plat::MF_POPUP | plat::MF_END, 0, "MathText"},
    {plat::MF_STRING, ID_MT_FONT, "字体"},
    {plat::MF_STRING, ID_MT_BACKGROUND, "背景..."},
    {plat::MF_POPUP, 0, "排列"},
    {plat::MF_STRING, ID_MT_ALIGNLEFT, "左齐"},
    {plat::MF_STRING, ID_MT_ALIGNCENTER, "居中"},
    {plat::MF_STRING | plat::MF_END, ID_MT_ALIGNRIGHT, "右齐"},
    {plat::MF_STRING, ID_MT_SUBSCRIPT, "下标"},
    {plat::MF_STRING, ID_MT_SUPERSCRIPT, "上标"},
    {plat::MF_STRING, ID_MT_RESETPOS, "重置位置/大小"},
    {plat::MF_POPUP, 0, "移动"},
    {plat::MF_STRING, ID_MT_UP5, "向上 5"},
    {plat::MF_STRING, ID_MT_UP1, "向上 1"},
    {plat::MF_STRING, ID_MT_DOWN1, "向下 1"},
    {plat::MF_STRING | plat::MF_END, ID_MT_DOWN5, "向下 5"},
    {plat::MF_SEPARATOR, 0, nullptr},
    {plat::MF_STRING, ID_MT_CUT, "剪切"},
    {plat::MF_STRING, ID_MT_COPY, "拷贝"},
    {plat::MF_STRING, ID_MT_PASTE, "粘贴"},
    {plat::MF_SEPARATOR, 0, nullptr},
    {plat::MF_POPUP, 0, "插入"},
    {plat::MF_STRING | plat::MF_END, ID_MT_SYMBOL, "符号"},
    {plat::MF_STRING, ID_MT_DATETIME, "插入日期/时间..."},
    {plat::MF_STRING, ID_MT_TEMPLATE, "模板"},
    {plat::MF_SEPARATOR, 0, nullptr},
    {plat::MF_STRING, ID_MT_UNDO, "撤销"},
    {plat::MF_STRING, ID_MT_REDO, "重做"},
    {plat::MF_POPUP | plat::MF_END, 0, "缩放"},
    {plat::MF_STRING, ID_MT_ZOOM50, "50%"},
    {plat::MF_STRING, ID_MT_ZOOM50 + 1, "100%"},
    {plat::MF_STRING, ID_MT_ZOOM50 + 2, "150%"},
    {plat::MF_STRING, ID_MT_ZOOM50 + 3, "200%"},
    {plat::MF_STRING | plat::MF_END, ID_MT_ZOOM300, "300%"},
};
const plat::ResourceEntry kResources[] = {
    {plat::ResourceType::Menu, kMTEditMenu, nullptr, kMenu, sizeof kMenu}};

// The order must match the zoom items of the menu: entry i belongs to the id ID_MT_ZOOM50 + i, so
// ID_MT_ZOOM50 + 2 means 150. OnContextMenu and OnMenuCommand both rely on this.
constexpr int kZooms[] = {50, 100, 150, 200, 300};

// A global block holding bytes; null when memory runs out.
plat::HGLOBAL GlobalCopy(const void* data, size_t size) {
    // The caller owns the returned block until it hands it on, as DoCopyText does with the data
    // source.
    plat::HGLOBAL block = plat::GlobalAlloc(plat::GMEM_MOVEABLE | kDdeShare, size);
    if (block == nullptr)
        return nullptr;
    std::memcpy(plat::GlobalLock(block), data, size);
    plat::GlobalUnlock(block);
    return block;
}

} // namespace

// ---------------------------------------------------------------------------
// Insertions

void CMTEditCtrl::InsertSymbol(FONTITEM font, int code) {
    // The new letter is a copy of m_cur, the element that carries the formatting for the next
    // letter, with its kind, code and font replaced. Colour, style, height and offset therefore
    // follow the current settings.
    if (m_pCurText == nullptr)
        return;
    // The copy is taken before the selection is deleted, so one undo brings back the replaced
    // letters as well as removing the symbol.
    StoreUndo(true);
    m_pCurText->DeleteSelection(m_caret);
    CMTXElement letter = m_cur;
    letter.kind = MTX_LETTER;
    letter.code = code;
    letter.fontItem = font;
    InsertElement(letter);
    Relayout();
    SendNotification(MTN_TEXTCHANGED);
}

// Inserts a date field that keeps both the index, in code, and the text of its format. The format
// is looked up here, at insertion, from the string resources or from the profile.
void CMTEditCtrl::InsertDate(int index) {
    if (m_pCurText == nullptr || index < 0)
        return;
    CMTXElement field = m_cur;
    StoreUndo(true);
    m_pCurText->DeleteSelection(m_caret);
    field.kind = MTX_DATE;
    field.code = index;
    if (index < kBuiltInDateFormats) {
        field.formatText = LoadResString(kFirstDateFormat + unsigned(index));
    } else {
        // Custom formats are numbered from zero in their own profile section: index 30 reads the
        // key "3". A missing entry, or a process without an application object, gives "M/d/y".
        plat::CString section = Globals().profilePrefix;
        section += "Custom Date Formats";
        plat::CString key;
        key.Format("%d", index - kBuiltInDateFormats);
        plat::CWinApp* app = plat::AfxGetApp();
        field.formatText =
            app != nullptr ? app->GetProfileString(section, key, "M/d/y") : plat::CString("M/d/y");
    }
    InsertElement(field);
    Relayout();
    SendNotification(MTN_TEXTCHANGED);
}

// Accepts the indices 0 to 3. Unlike a date field, a time field carries no format text, just the
// index in code.
void CMTEditCtrl::InsertTime(int index) {
    if (m_pCurText == nullptr || index < 0 || index > 3)
        return;
    CMTXElement field = m_cur;
    StoreUndo(true);
    m_pCurText->DeleteSelection(m_caret);
    field.kind = MTX_TIME;
    field.code = index;
    // The field began as a copy of m_cur, so whatever format text that held is cleared.
    field.formatText.Empty();
    InsertElement(field);
    Relayout();
    SendNotification(MTN_TEXTCHANGED);
}

// A line break is itself an element of kind MTX_LINE. It starts as a copy of m_cur, so the new
// line begins with the current height, font and colour.
void CMTEditCtrl::InsertReturn() {
    if (m_pCurText == nullptr)
        return;
    StoreUndo(true);
    CMTXElement start = m_cur;
    m_pCurText->DeleteSelection(m_caret);
    start.kind = MTX_LINE;
    InsertElement(start);
    Relayout();
    // A text nested inside another element gets three layout passes, the main text one.
    if (m_pCurText != m_pMainText) {
        Relayout();
        Relayout();
    }
    SendNotification(MTN_TEXTCHANGED);
}

// Inserts the first element of the template, fitted to the current height, colour and offset, and
// then moves the caret into its first sub text that can take input. Further elements in the array
// are ignored.
void CMTEditCtrl::InsertTemplate(CMTXArray& templ) {
    // A template without elements (an imported library may hold one) has
    // nothing to insert.
    if (m_pCurText == nullptr || templ.GetSize() == 0)
        return;
    StoreUndo(true);
    m_pCurText->DeleteSelection(m_caret);
    // The work is done on a copy, so the caller's template keeps its own size and colour and can
    // be inserted again.
    CMTXElement element = templ[0];
    element.selected = false;
    {
        // The braces release the device context before the insertion and the layout passes below.
        plat::CClientDC client(this);
        HvcDeviceDC dc(client.GetSafeHdc(), IMAGDC_WINDOW, 0, 0);
        element.ScaleSubTextHeights(m_cur.height);
        element.ChangeHeight(dc, m_cur.height);
    }
    element.SetColor(m_cur.color, true, false);
    element.yOffset = m_cur.yOffset;
    InsertElement(element);
    Relayout();
    Relayout();
    // This relies on m_caret standing on the inserted element after InsertElement. The reference
    // is taken after the insertion, because adding to the array may move its elements.
    CMTXElement& inserted = (*m_pCurText)[m_caret];
    for (INT_PTR s = 0; s < inserted.subTexts.GetSize(); ++s) {
        CMTXArray& sub = inserted.subTexts[s];
        // The first sub text without a rule side becomes the current text. From here m_pCurText
        // points into an element owned by the enclosing array, so it is valid only while that
        // element stays in place. When no sub text qualifies, the caret stays behind the element.
        if (sub.ruleSide == MTX_RULE_NONE) {
            m_pCurText = &sub;
            m_caret = m_anchor = 0;
            SetCaretLtr(m_pCurText, 0);
            DisplayCaret(nullptr);
            break;
        }
    }
    SendNotification(MTN_TEXTCHANGED);
}

// ---------------------------------------------------------------------------
// Formatting

void CMTEditCtrl::SetStyle(int on, int bit) {
    if (m_pCurText == nullptr)
        return;
    const bool selection = HasSelection();
    if (selection)
        StoreUndo(true);
    // Superscript and subscript exclude each other in m_cur: touching one bit drops the other,
    // whether `on` is set or not.
    if (bit == kMTXSuperscript)
        m_cur.style &= ~kMTXSubscript;
    else if (bit == kMTXSubscript)
        m_cur.style &= ~kMTXSuperscript;
    // With a bit of value 4, style 1 becomes 5 when `on` is set, and style 5 becomes 1 when it is
    // not; the other bits stay.
    auto apply = [&](int32_t& style) { style = on ? (style | bit) : (style & ~bit); };
    apply(m_cur.style);
    CMTXArray& t = *m_pCurText;
    for (INT_PTR i = 0; i < t.GetSize(); ++i)
        if (t[i].selected)
            apply(t[i].style);
    // Element 0 is the start element in front of the first letter. When the selection includes
    // that first letter, the start element takes the style too, even if it is not marked itself.
    // The face and colour setters do the same.
    if (t.GetSize() > 1 && t[1].selected)
        apply(t[0].style);
    if (selection) {
        Relayout();
        SendNotification(MTN_TEXTCHANGED);
    }
}

// Works like SetStyle, for the font: m_cur, the selected elements and, where the first letter is
// selected, the start element.
void CMTEditCtrl::SetCharFace(FONTITEM font) {
    if (m_pCurText == nullptr)
        return;
    const bool selection = HasSelection();
    if (selection)
        StoreUndo(true);
    m_cur.fontItem = font;
    CMTXArray& t = *m_pCurText;
    for (INT_PTR i = 0; i < t.GetSize(); ++i)
        if (t[i].selected)
            t[i].fontItem = font;
    if (t.GetSize() > 1 && t[1].selected)
        t[0].fontItem = font;
    if (selection) {
        Relayout();
        Relayout();
    }
}

void CMTEditCtrl::SetCharColor(unsigned long colour) {
    if (m_pCurText == nullptr)
        return;
    const bool selection = HasSelection();
    if (selection)
        StoreUndo(true);
    m_cur.color = COLORREF(colour);
    CMTXArray& t = *m_pCurText;
    // The loop does not test `selected`; every element gets the call, and its flags leave the
    // choice of what to colour to SetColor.
    for (INT_PTR i = 0; i < t.GetSize(); ++i)
        t[i].SetColor(COLORREF(colour), false, true);
    if (t.GetSize() > 1 && t[1].selected)
        t[0].color = COLORREF(colour);
    if (selection) {
        Relayout();
        SendNotification(MTN_TEXTCHANGED);
    }
}

void CMTEditCtrl::SetCharSize(double height) {
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // heights.
    if (m_pCurText == nullptr || !(height > 0))
        return;
    if (HasSelection())
        StoreUndo(true);
    m_cur.height = height;
    CMTXArray& t = *m_pCurText;
    // With the caret on a line element, that element takes the height even when nothing is
    // selected. This is why layout and notification below run in either case.
    if (m_caret >= 0 && m_caret < t.GetSize() && t[m_caret].kind == MTX_LINE)
        t[m_caret].height = height;
    {
        plat::CClientDC client(this);
        HvcDeviceDC dc(client.GetSafeHdc(), IMAGDC_WINDOW, 0, 0);
        const int first = t.GetFirstSelected();
        for (INT_PTR i = 0; i < t.GetSize(); ++i)
            if (t[i].selected)
                t[i].ChangeHeight(dc, height);
        // A line element directly before the selection follows the new height: with the first
        // selected element at 4 and a line element at 3, element 3 changes too. The test for first
        // > 0 keeps the index in range.
        if (first > 0 && t[first - 1].kind == MTX_LINE)
            t[first - 1].ChangeHeight(dc, height);
    }
    Relayout();
    Relayout();
    SendNotification(MTN_TEXTCHANGED);
}

// `position` counts upward while yOffset grows downward, hence the change of sign. The position is
// absolute for m_cur, but the selected elements are shifted by the same distance, so differences
// in height among them survive.
void CMTEditCtrl::SetCharPos(int position) {
    if (m_pCurText == nullptr)
        return;
    const bool selection = HasSelection();
    if (selection)
        StoreUndo(true);
    // Must be worked out before m_cur.yOffset is overwritten. With a current offset of 2 and
    // position 5, d is 7: m_cur goes to -5, a selected letter at 2 goes to -5 and one at 4 goes to
    // -3.
    const double d = position + m_cur.yOffset;
    const double before = m_cur.yOffset;
    m_cur.yOffset = -position;
    m_cur.pos.y += m_cur.yOffset - before;
    CMTXArray& t = *m_pCurText;
    for (INT_PTR i = 0; i < t.GetSize(); ++i)
        if (t[i].selected)
            t[i].yOffset -= d;
    if (selection) {
        Relayout();
        SendNotification(MTN_TEXTCHANGED);
    } else {
        // With no selection, the new offset is passed on as the attribute of the next letter and
        // the caret is redrawn at its new height.
        SetFontAttr();
        DisplayCaret(nullptr);
    }
}

// Turns superscript on or off, changing size and offset along with the style bit. Turning it off
// amounts to the reset and the cleared bit; turning it on shrinks and raises the letters after the
// reset.
void CMTEditCtrl::SetCharSuperscript2(bool on) {
    if (m_pCurText == nullptr)
        return;
    const bool selection = HasSelection();
    if (selection)
        StoreUndo(true);
    // ResetPosition and SetStyle store undo copies of their own. With recording off they add none,
    // so the copy stored above is the single undo step. That copy must come first, since StoreUndo
    // does nothing while recording is off.
    UndoOn(false);
    m_cur.style = on ? (m_cur.style | kMTXSuperscript) : (m_cur.style & ~kMTXSuperscript);
    // Going back to the base height first keeps repeated calls from compounding: a second
    // superscript gives 0.6 of the base height, not 0.36. With a selection the reset also clears
    // both script bits, so SetStyle has to follow it.
    ResetPosition();
    SetStyle(on, kMTXSuperscript);
    if (on) {
        const double h = m_cur.height;
        // With a height of 10 and an offset of 0 after the reset, the letter gets offset -3, which
        // is upward, and height 6.
        const double offset = m_cur.yOffset - 0.3 * h;
        m_cur.yOffset = offset;
        m_cur.height = 0.6 * h;
        CMTXArray& t = *m_pCurText;
        for (INT_PTR i = 0; i < t.GetSize(); ++i)
            if (t[i].selected) {
                t[i].yOffset += offset;
                t[i].height *= 0.6;
            }
    }
    if (selection) {
        Relayout();
        Relayout();
        SendNotification(MTN_TEXTCHANGED);
    }
    // Every path past UndoOn(false) must reach this line, or later edits would store no undo
    // copies.
    UndoOn(true);
}

// The counterpart of SetCharSuperscript2, with the same order of steps and the same single undo
// step; the letters move down instead of up.
void CMTEditCtrl::SetCharSubscript2(bool on) {
    if (m_pCurText == nullptr)
        return;
    const bool selection = HasSelection();
    if (selection)
        StoreUndo(true);
    UndoOn(false);
    m_cur.style = on ? (m_cur.style | kMTXSubscript) : (m_cur.style & ~kMTXSubscript);
    ResetPosition();
    SetStyle(on, kMTXSubscript);
    if (on) {
        const double h = m_cur.height;
        // With a height of 20 and an offset of 0 after the reset, the letter gets offset 5, which
        // is downward, and height 12.
        const double offset = m_cur.yOffset + 0.25 * h;
        m_cur.yOffset = offset;
        m_cur.height = 0.6 * h;
        CMTXArray& t = *m_pCurText;
        for (INT_PTR i = 0; i < t.GetSize(); ++i)
            if (t[i].selected) {
                t[i].yOffset += offset;
                t[i].height *= 0.6;
            }
    }
    if (selection) {
        Relayout();
        Relayout();
        SendNotification(MTN_TEXTCHANGED);
    }
    UndoOn(true);
}

// Returns the selection, or else the next letter, to the height of the start element and to the
// baseline. An empty text has no start element to take the height from, so nothing happens.
void CMTEditCtrl::ResetPosition() {
    if (m_pCurText == nullptr || m_pCurText->GetSize() == 0)
        return;
    const double baseHeight = (*m_pCurText)[0].height;
    // The work goes through the public setters, each of which stores an undo copy unless recording
    // is off, as it is when the script toggles call this method.
    if (HasSelection()) {
        SetCharSize(baseHeight);
        SetCharPos(0);
        SetStyle(0, kMTXSubscript);
        SetStyle(0, kMTXSuperscript);
        Relayout();
        SendNotification(MTN_TEXTCHANGED);
        return;
    }
    // Without a selection the size and offset of m_cur are reset, but its style bits are left
    // alone.
    m_cur.height = baseHeight;
    m_cur.yOffset = 0;
    SetFontAttr();
    {
        plat::CClientDC client(this);
        HvcDeviceDC dc(client.GetSafeHdc(), IMAGDC_WINDOW, 0, 0);
        m_cur.CalcBounds(dc);
    }
    DisplayCaret(nullptr);
}

// Copies the attributes of m_cur into the font, bundle and offset members and tells the owner that
// they changed. The style is narrowed to the 16 bits of the bundle's flags.
void CMTEditCtrl::SetFontAttr() {
    m_curBundle.flags = uint16_t(m_cur.style);
    m_curBundle.height = m_cur.height;
    m_curBundle.color = m_cur.color;
    m_curFont = m_cur.fontItem;
    m_curYOffset = m_cur.yOffset;
    SendNotification(MTN_ATTRCHANGED);
}

// The opposite direction: takes a font and bundle from the caller into m_cur, without sending a
// notification.
void CMTEditCtrl::SetFontAttr(FONTITEM& font, FONTBUNDLE& bundle) {
    m_curFont = font;
    m_curBundle = bundle;
    m_cur.color = bundle.color;
    m_cur.style = bundle.flags;
    m_cur.height = bundle.height;
    m_cur.fontItem = font;
    // The bundle carries no offset, so the one saved by the other overload is used.
    m_cur.yOffset = m_curYOffset;
    // With the caret before the first letter, the start element takes the attributes as well.
    // ResetPosition later reads its base height from there.
    if (m_caret == 0 && m_pCurText != nullptr && m_pCurText->GetSize() > 0) {
        CMTXElement& start = (*m_pCurText)[0];
        start.color = bundle.color;
        start.style = bundle.flags;
        start.height = bundle.height;
        start.fontItem = font;
    }
    {
        plat::CClientDC client(this);
        HvcDeviceDC dc(client.GetSafeHdc(), IMAGDC_WINDOW, 0, 0);
        m_cur.CalcBounds(dc);
    }
    DisplayCaret(nullptr);
}

// ---------------------------------------------------------------------------
// Undo and redo

namespace {

// A copy of the text for undo or redo, the selection cleared; the oldest
// copies go past `levels`.
void Keep(std::vector<CMTXArray::Snapshot>& copies, const CMTXArray& text, int levels) {
    // The selection is cleared on a copy, because clearing it on the live text would lose the
    // user's selection in the middle of an edit.
    CMTXArray copy = text;
    copy.DeselectAll();
    copies.push_back(copy.TakeSnapshot());
    // A negative level count is treated as zero, and with zero levels even the copy just added is
    // dropped. With 3 levels and 4 copies, one is erased from the front.
    const size_t most = size_t(std::max(levels, 0));
    if (copies.size() > most)
        copies.erase(copies.begin(), copies.end() - long(most));
}

} // namespace

// Must be called before the text is changed. A fresh edit passes true, since the copies for redo
// no longer follow from the new text; DoRedo passes false.
void CMTEditCtrl::StoreUndo(bool clearRedo) {
    if (!m_undoRecording || m_pMainText == nullptr)
        return;
    Keep(m_undo, *m_pMainText, m_undoLevels);
    if (clearRedo)
        m_redo.clear();
}

// Shares the level limit with undo but does not depend on m_undoRecording.
void CMTEditCtrl::StoreRedo() {
    if (m_pMainText == nullptr)
        return;
    Keep(m_redo, *m_pMainText, m_undoLevels);
}

// Moves one step back: the present text goes to the redo copies, then the latest undo copy
// replaces it. The caret returns to the start of the main text, not to where the edit took place.
void CMTEditCtrl::DoUndo() {
    if (m_undo.empty() || m_pMainText == nullptr)
        return;
    StoreRedo();
    plat::SetScrollPos(m_hWnd, plat::SB_HORZ, 0, plat::TRUE);
    plat::SetScrollPos(m_hWnd, plat::SB_VERT, 0, plat::TRUE);
    m_pMainText->RestoreSnapshot(m_undo.back());
    m_undo.pop_back();
    // The current text may have been a sub text of an element that the restore replaced, so the
    // pointer goes back to the main text before anything uses it.
    m_pCurText = m_pMainText;
    {
        plat::CClientDC client(this);
        PrepareDC(client);
        SetScrollBars(client);
    }
    m_caret = m_pCurText->FirstLetter(-1);
    Relayout();
    SendNotification(MTN_ATTRCHANGED);
    SendNotification(MTN_TEXTCHANGED);
    Invalidate(plat::FALSE);
}

void CMTEditCtrl::DoRedo() {
    if (m_redo.empty() || m_pMainText == nullptr)
        return;
    // The redo copies must be kept here: clearing them would destroy the very copy restored below,
    // and the further steps behind it.
    StoreUndo(false);
    plat::SetScrollPos(m_hWnd, plat::SB_HORZ, 0, plat::TRUE);
    plat::SetScrollPos(m_hWnd, plat::SB_VERT, 0, plat::TRUE);
    m_pMainText->RestoreSnapshot(m_redo.back());
    m_redo.pop_back();
    m_pCurText = m_pMainText;
    {
        plat::CClientDC client(this);
        PrepareDC(client);
        SetScrollBars(client);
    }
    m_caret = m_pCurText->FirstLetter(-1);
    Relayout();
    SendNotification(MTN_ATTRCHANGED);
    SendNotification(MTN_TEXTCHANGED);
    Invalidate(plat::FALSE);
}

// ---------------------------------------------------------------------------
// Clipboard

void CMTEditCtrl::DoCopyText() {
    if (!HasSelection())
        return;
    CMTXArray copy;
    for (INT_PTR i = 0; i < m_pCurText->GetSize(); ++i)
        if ((*m_pCurText)[i].selected) {
            CMTXElement e = (*m_pCurText)[i];
            e.Deselect();
            copy.Add(e);
        }
    auto source = std::make_unique<plat::COleDataSource>();

    // The private format: the array's record.
    {
        plat::CSharedFile file(plat::GMEM_MOVEABLE | kDdeShare, 4096);
        {
            // The inner braces end the archive, which flushes its buffer into the file, before
            // Detach takes the memory away.
            plat::CArchive ar(&file, plat::CArchive::store, 4096);
            copy.Serialize(ar);
        }
        if (plat::HGLOBAL block = file.Detach())
            source->CacheGlobalData(plat::CLIPFORMAT(CMTXArray::GetClipboardFormat()), block);
    }

    // The picture: the text drawn into a memory metafile, left and top
    // aligned, in text units.
    plat::HDC metaDC = plat::CreateMetaFile(nullptr);
    CRect rect;
    if (metaDC != nullptr) {
        {
            // The drawing wrapper ends with this block, before CloseMetaFile finishes the
            // recording.
            HvcDeviceDC dc(metaDC, IMAGDC_METAFILE, 0, 0);
            copy.alignment = 0;
            // The order matters: the bounds are measured first, then the anchor is found, the
            // elements are placed from it and the rectangle is read last.
            copy.CalcBounds(dc, -1, -1);
            const hvs::tagGPOINT anchor = copy.GetAnchorPos({0, 0}, true);
            copy.CalcPositions(dc, anchor, true);
            rect = copy.GetRectFromAnchor(anchor, nullptr, false);
            const POINT origin{0, 0}, extent{rect.Width(), rect.Height()};
            // Records the text's rectangle as the window of the picture, so the drawing can be
            // scaled to the size that the receiver chooses.
            dc.SetWindow(&origin, &extent);
            copy.Draw(dc, {0, 0}, true);
        }
        plat::HMETAFILE metafile = plat::CloseMetaFile(metaDC);
        if (metafile != nullptr) {
            // The picture states its size in finer units than the text: a width of 100 is given as
            // 3500.
            const plat::METAFILEPICT picture{8, rect.Width() * kMetafileUnitsPerTextUnit,
                                             rect.Height() * kMetafileUnitsPerTextUnit, metafile};
            // The block holds the handle of the metafile, so the metafile goes with it to the
            // clipboard. If the block cannot be made, nothing refers to the metafile any more and
            // it is deleted here.
            if (plat::HGLOBAL block = GlobalCopy(&picture, sizeof picture))
                source->CacheGlobalData(plat::CLIPFORMAT(plat::CF_METAFILEPICT), block);
            else
                plat::DeleteMetaFile(metafile);
        }
    }

    // The plain text with its terminating zero.
    const plat::CString text = copy.GetTextString(false);
    if (plat::HGLOBAL block = GlobalCopy(text.GetString(), size_t(text.GetLength()) + 1))
        source->CacheGlobalData(plat::CLIPFORMAT(plat::CF_TEXT), block);

    // If the clipboard refuses the source, the unique_ptr still owns it and deletes it on return.
    if (source->SetClipboard())
        source.release(); // the clipboard keeps it now
    SendNotification(MTN_ATTRCHANGED);
}

void CMTEditCtrl::DoCutText() {
    if (m_pCurText == nullptr)
        return;
    StoreUndo(true);
    // Copying has to come before the deletion, because it reads the selected elements.
    DoCopyText();
    m_pCurText->DeleteSelection(m_caret);
    SetCaretLtr(m_pCurText, m_caret);
    Relayout();
    if (m_pCurText != m_pMainText)
        Relayout();
    SendNotification(MTN_TEXTCHANGED);
}

// Prefers the private record, which keeps the formatting, over plain text. The pasted elements are
// built completely before the text is touched, so an unreadable or empty clipboard leaves the
// text, the selection and the undo copies as they were.
void CMTEditCtrl::DoPasteText() {
    if (m_pCurText == nullptr)
        return;
    plat::COleDataObject data;
    if (!data.AttachClipboard())
        return;
    CMTXArray pasted;
    const auto privateFormat = plat::CLIPFORMAT(CMTXArray::GetClipboardFormat());
    if (data.IsDataAvailable(privateFormat)) {
        std::unique_ptr<plat::CFile> file(data.GetFileData(privateFormat));
        if (file == nullptr)
            return;
        try {
            plat::CArchive ar(file.get(), plat::CArchive::load, 4096);
            pasted.Serialize(ar);
        } catch (plat::CException* e) {
            // Exceptions of this class library are thrown by pointer, and the handler that ends
            // them has to delete them. By then the archive has been closed, as it was declared
            // inside the try block.
            e->Delete();
            HVC_SOURCE("MTEditCtrl");
            SignalError(kUserError, 17832, "HVMathTextCF");
            return;
        }
    } else if (data.IsDataAvailable(plat::CLIPFORMAT(plat::CF_TEXT))) {
        plat::HGLOBAL block = data.GetGlobalData(plat::CLIPFORMAT(plat::CF_TEXT));
        if (block == nullptr)
            return;
        const size_t size = plat::GlobalSize(block);
        const char* bytes = static_cast<const char*>(plat::GlobalLock(block));
        // Up to the first zero, or the whole block when it holds none.
        const size_t length = bytes != nullptr ? strnlen(bytes, size) : 0;
        const plat::CString text(std::string_view(bytes != nullptr ? bytes : "", length));
        plat::GlobalUnlock(block);
        plat::GlobalFree(block);
        // Plain text takes the current font and bundle. Initialize puts a start element in front,
        // which is removed because the receiving text already has one.
        pasted.Initialize(text, m_curFont, m_curBundle, true);
        if (pasted.GetSize() > 0)
            pasted.RemoveAt(0);
    } else {
        return;
    }
    if (pasted.GetSize() == 0)
        return;
    StoreUndo(true);
    m_pCurText->DeleteSelection(m_caret);
    for (INT_PTR i = 0; i < pasted.GetSize(); ++i) {
        // The offsets are relative to the current one: an element copied at -3 and pasted where
        // the offset is -2 lands at -5.
        pasted[i].yOffset += m_cur.yOffset;
        pasted[i].Deselect();
    }
    // m_caret is the index of the element before the caret, so the insertion goes one place
    // further. With the caret at 4 and three elements pasted, they take places 5 to 7 and the
    // caret ends at 7.
    m_pCurText->InsertAt(m_caret + 1, &pasted);
    m_caret += int(pasted.GetSize());
    SetCaretLtr(m_pCurText, m_caret);
    Relayout();
    Relayout();
    SendNotification(MTN_TEXTCHANGED);
}

// ---------------------------------------------------------------------------
// Context menu

void CMTEditCtrl::OnContextMenu(plat::CWnd*, CPoint point) {
    // A point of (-1, -1) means that the menu was called from the keyboard; it then opens 5 pixels
    // inside the top left corner of the control.
    if (point.x == -1 && point.y == -1) {
        CRect client;
        GetClientRect(&client);
        point = CPoint(client.left, client.top);
        ClientToScreen(&point);
        point.Offset(5, 5);
    }
    plat::CMenu menu;
    if (!menu.LoadMenu(kMTEditMenu))
        return;
    // The loaded menu has a single top item, whose popup holds the actual commands.
    plat::CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr)
        return;
    const bool selection = HasSelection();
    const plat::UINT grayed = plat::MF_BYCOMMAND | plat::MF_GRAYED;
    if (!selection) {
        popup->EnableMenuItem(ID_MT_CUT, grayed);
        popup->EnableMenuItem(ID_MT_COPY, grayed);
    }
    if (!plat::IsClipboardFormatAvailable(plat::CF_TEXT))
        popup->EnableMenuItem(ID_MT_PASTE, grayed);
    if (!IsUndoOn())
        popup->EnableMenuItem(ID_MT_UNDO, grayed);
    if (!IsRedoOn())
        popup->EnableMenuItem(ID_MT_REDO, grayed);
    // A zoom that is not in the table, such as 120, leaves all the zoom items unchecked.
    for (int i = 0; i < 5; ++i)
        if (kZooms[i] == m_zoom)
            popup->CheckMenuItem(ID_MT_ZOOM50 + unsigned(i), plat::MF_BYCOMMAND | plat::MF_CHECKED);
    const int justification = GetTextAlignment();
    // Alignments 0, 1 and 2 map to the left, centre and right items, whose ids must therefore be
    // consecutive. OnMenuCommand does the reverse subtraction.
    if (justification >= 0 && justification <= 2)
        popup->CheckMenuItem(ID_MT_ALIGNLEFT + unsigned(justification),
                             plat::MF_BYCOMMAND | plat::MF_CHECKED);
    if (m_cur.style & kMTXSubscript)
        popup->CheckMenuItem(ID_MT_SUBSCRIPT, plat::MF_BYCOMMAND | plat::MF_CHECKED);
    if (m_cur.style & kMTXSuperscript)
        popup->CheckMenuItem(ID_MT_SUPERSCRIPT, plat::MF_BYCOMMAND | plat::MF_CHECKED);
    popup->TrackPopupMenu(plat::TPM_RIGHTBUTTON, point.x, point.y, this);
}

void CMTEditCtrl::OnMenuCommand(plat::UINT id) {
    // The move commands are relative, but SetCharPos takes an absolute upward position, so the
    // current offset is subtracted. At offset -3, up 5 asks for position 8 and gives offset -8,
    // while down 1 asks for position 2 and gives -2.
    const int t = mtx::TruncInt(m_cur.yOffset);
    switch (id) {
    case ID_MT_ALIGNLEFT:
    case ID_MT_ALIGNCENTER:
    case ID_MT_ALIGNRIGHT:
        SetTextAlignment(int(id - ID_MT_ALIGNLEFT));
        break;
    case ID_MT_SUBSCRIPT:
        // Passes the opposite of the current state, so the same item switches the style on and
        // off.
        SetCharSubscript2((m_cur.style & kMTXSubscript) == 0);
        break;
    case ID_MT_SUPERSCRIPT:
        SetCharSuperscript2((m_cur.style & kMTXSuperscript) == 0);
        break;
    case ID_MT_RESETPOS:
        ResetPosition();
        break;
    case ID_MT_UP5:
        SetCharPos(5 - t);
        break;
    case ID_MT_UP1:
        SetCharPos(1 - t);
        break;
    case ID_MT_DOWN1:
        SetCharPos(-1 - t);
        break;
    case ID_MT_DOWN5:
        SetCharPos(-5 - t);
        break;
    case ID_MT_CUT:
        DoCutText();
        break;
    case ID_MT_COPY:
        DoCopyText();
        break;
    case ID_MT_PASTE:
        DoPasteText();
        break;
    case ID_MT_UNDO:
        DoUndo();
        break;
    case ID_MT_REDO:
        DoRedo();
        break;
    default:
        // The range test also keeps the index inside kZooms, given that ID_MT_ZOOM300 is the fifth
        // id in a row.
        if (id >= ID_MT_ZOOM50 && id <= ID_MT_ZOOM300)
            SetZoom(kZooms[id - ID_MT_ZOOM50], true);
        // The font, background, symbol, template and date dialogs come with
        // the text editor's dialogs.
        break;
    }
}

// Must run before the context menu is opened; until the menu resource is known, LoadMenu cannot
// find it and OnContextMenu returns without showing anything.
void RegisterMTEditOpsResources(plat::ModuleHandle module) {
    plat::RegisterResources(module, kResources, std::size(kResources));
}

} // namespace hvc
