// The window side of the worksheet: the view of one "HVWorksheet" frame, its
// draw window, edit bar, in-cell editor and thumb tracker, the mouse and
// keyboard modes, and the painters that draw a sheet on the screen or on a
// caller's device context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <platform/gdi/Gdi.h>
#include <platform/ui/Ui.h>
#include <sheetgrid/Worksheet.h>

#include "grid.h"
#include "select.h"

class WksView;

// The host side of a grid with windows: notifications go to the host with
// the first view's frame, redraws to the views (the grid keeps the list).
class WksGridViews : public WksGridHost {
public:
    WksGrid* grid = nullptr;
    int Notify(int code, void* data) override;
    void Redraw(const WksRange& range, int flags) override;
};

// Makes an empty grid with its view list, registered with the context.
WksGrid* WksNewGrid();
// Frees the grid and its view list when no view uses it any more.
void WksReleaseGrid(WksGrid* grid);
WksGridViews* WksViewsOf(const WksGrid* grid);

// The drawing window's message and class names.
inline constexpr const char* kWksFrameClass = "HVWorksheet";
inline constexpr const char* kWksDrawClass = "HVWorksheetDraw";
inline constexpr const char* kWksEditBarClass = "HVWorksheetEditBar";
inline constexpr const char* kWksEditCellClass = "HVWorksheetEditCell";
inline constexpr const char* kWksThumbClass = "HVWorksheetThumbTracker";
inline constexpr const char* kWksEditBarProp = "WksEditBarProp";

// View state bits.
enum : uint32_t {
    kWksViewEditBar = 0x0001,
    kWksViewRedraw = 0x0002,
    kWksViewInteractive = 0x0004,
    kWksViewColumnHeadings = 0x0008,
    kWksViewRowHeadings = 0x0010,
    kWksViewVerticalLines = 0x0020,
    kWksViewVScroll = 0x0040,
    kWksViewHScroll = 0x0080,
    kWksViewNumbers = 0x0100,
    kWksViewThumbTracker = 0x0200,
    kWksViewHorizontalLines = 0x0400,
    kWksViewDisabled = 0x0800,
    kWksViewKeepEdit = 0x4000,
    kWksViewFocus = 0x8000,
};

// Interaction modes.
enum : int {
    kWksModeIdle = 0,
    kWksModeEnding = 1,
    kWksModePending = 2,
    kWksModeSelecting = 3,
    kWksModeRowResize = 4,
    kWksModeColumnResize = 5,
    kWksModeEditing = 6,
};

// The view's own hit codes inside the draw window.
enum : int {
    kWksHitNothing = 0,
    kWksHitCell = 2,
    kWksHitRowBorder = 3,
    kWksHitColumnBorder = 4,
    kWksHitHiddenRowBorder = 5,
    kWksHitHiddenColumnBorder = 6,
    kWksHitCorner = 7,
    kWksHitRowHeading = 8,
    kWksHitColumnHeading = 9,
};

// Cursor and icon resource ids of the component.
enum : unsigned {
    kWksIcon = 2000,
    kWksCursorSheet = 2001,
    kWksCursorColumnBorder = 2002,
    kWksCursorRowBorder = 2003,
    kWksCursorHiddenColumn = 2004,
    kWksCursorHiddenRow = 2005,
};

inline constexpr plat::UINT kWksErrorRecordMessage = plat::WM_USER + 100;
inline constexpr plat::UINT kWksThumbMeasure = plat::WM_USER + 100;

class WksEditBar {
public:
    static constexpr uint32_t kMagic = 64180;
    uint32_t magic = kMagic;
    WksView* view = nullptr;
    plat::HWND bar = nullptr;
    plat::HWND contents = nullptr;
    plat::HWND reference = nullptr;
    plat::WNDPROC contentsProc = nullptr;
    plat::WNDPROC referenceProc = nullptr;
    int height = 0;
    int referenceWidth = 0;
    int gap = 0;
    plat::HFONT font = nullptr;
    bool arrowsEnd = false;

    ~WksEditBar();
    bool Create(plat::HWND frame, int id);
    void BeginEdit(int kind);
    int EndEdit(int kind);
    std::string GetText() const;
    int GetCaret() const;
    void Enable(bool on);
    int HitTest(POINT screen) const;
    void ResetMetrics();
    void Layout(int width, int height);
    void Paint();
    bool ContentsHasFocus() const { return contents != nullptr && plat::GetFocus() == contents; }
};

class WksEditCell {
public:
    static constexpr uint32_t kMagic = 0xED17CE11;
    uint32_t magic = kMagic;
    WksView* view = nullptr;
    plat::HWND window = nullptr;
    bool shown = false;
    plat::HBITMAP background = nullptr;
    int caret = -1;
    int previousCaret = -1;
    int firstShown = 0;

    ~WksEditCell();
    bool Create(plat::HWND drawWindow, int id);
    void SetText(const char* text, int caretIndex);
    void Show();
    void Hide();
    void Place();
    void Paint();
    void FreeBackground();
};

class WksThumbTracker {
public:
    plat::HWND popup = nullptr;
    plat::HWND owner = nullptr;
    int orientation = 0; // 0 columns, 1 rows
    int position = 0;

    ~WksThumbTracker();
    bool Create(plat::HWND drawWindow);
    void Prepare(int orient, int coordinate, const std::string& longest);
    void Show(const std::string& label);
    void Hide();
    bool Visible() const { return popup != nullptr && plat::IsWindowVisible(popup); }
};

struct WksPendingDrag {
    int kind; // 3 selecting, 4 row resize, 5 column resize
    int row, column;
    int x, y;
};

struct WksSelectDrag {
    int hLevel = 0, vLevel = 0;
    bool timer = false;
    bool intervalChanged = false;
    bool wholeRows = false, wholeColumns = false;
};

// A row or column resize: live sizes in pixels (-1 the default) from
// `first` to `last`.
struct WksResizeDrag {
    std::vector<int> live;
    int first = 0, last = 0;
    int pos = -100000;
    bool guideDrawn = false;
    bool headingChanged = false;
};

class WksView {
public:
    static constexpr uint32_t kMagic = 0xBADBEEF;

    uint32_t magic = kMagic;
    WksGrid* grid = nullptr;
    plat::HWND frame = nullptr;
    plat::HWND drawWindow = nullptr;
    WksEditBar* editBar = nullptr;
    WksEditCell* editCell = nullptr;
    WksThumbTracker* thumbTracker = nullptr;
    WksSelection selection;
    uint32_t flags = 0;
    int scrolling = 0;
    int mode = kWksModeIdle;
    void* modeObject = nullptr;
    int firstColumn = 0, firstRow = 0;
    int lastColumn = 0, lastRow = 0;
    int rowHeadingWidth = 0;
    int columnHeadingHeight = 0;
    plat::HFONT headingFont = nullptr;
    plat::COLORREF gridLineColour = 0x808080;
    uint32_t frameStyle = 0; // the scroll-bar styles taken off the frame

    ~WksView();

    // --- view.cpp: life, metrics, labels, notifications ---
    static WksView* FromFrame(plat::HWND frame);
    bool Interactive() const { return (flags & kWksViewInteractive) && !(flags & kWksViewDisabled); }
    bool Disabled() const { return (flags & kWksViewDisabled) != 0; }
    int Notify(int code, void* data = nullptr);
    bool OnCreate(uint32_t style);
    void OnDestroy();
    void SetRedraw(bool on);
    void SetDisabled(bool disabled);
    bool AttachGrid(WksGrid* source);
    bool EndEdits();
    int Undo(bool redo);
    void SetModified(bool on);
    void ShowReference(int kind);
    void ShowContents(int row, int column);
    std::string ContentsText(int row, int column) const;
    void InvalidateRange(int changeFlags, const WksRange& range);
    void Layout();
    void OnSettingsChange();
    void OnFocusGain();
    void OnFocusLoss(plat::HWND next);
    int HitTest(int screenX, int screenY);
    void ResetMetrics();

    // Sizes in pixels: live sizes during a resize, 0 for hidden.
    int ColumnPixels(int column) const;
    int RowPixels(int row) const;
    int Size(bool rows, int index) const { return rows ? RowPixels(index) : ColumnPixels(index); }
    int LimitFirst(bool rows) const { return rows ? grid->firstVisibleRow : grid->firstVisibleColumn; }
    int LimitLast(bool rows) const { return rows ? grid->lastVisibleRow : grid->lastVisibleColumn; }
    // The next non-hidden index from `index` (itself included) in `dir`
    // (+1, -1), or -1 when there is none.
    int NearestVisible(bool rows, int index, int dir) const;
    // `steps` non-hidden steps from `index`; -1 when they cannot all be made.
    int StepVisible(bool rows, int index, int steps) const;
    int ClientWidth() const;
    int ClientHeight() const;
    int AverageCharWidth() const;
    int RowHeadingWidthFor(int row) const;
    void ComputeLastRow();
    void ComputeLastColumn();
    int Count(bool rows, bool indexForm) const;
    // The cell rectangle of a visible cell (false when it is not visible).
    bool CellRect(int row, int column, RECT* r) const;
    // The pixel edge of a visible index (left or top), -1 when not visible.
    int Edge(bool rows, int index) const;

    // --- keys.cpp: modes, keys, editing ---
    bool BeginMode(int dragMode, int row, int column, int x, int y);
    void SetMode(int newMode, int notification, void* data);
    void EndMode(int endFlags);
    void OnKeyDown(int vk, int repeat);
    void OnKeyUp(int vk);
    void OnDoubleClick(int x, int y);
    void BeginEdit(int kind);
    void EndEdit(int kind);
    void MoveOrExtend(int row, int column);
    void SetActiveCell(int row, int column);
    void MoveWithinSelection(bool enter, bool backwards);
    void MoveArrow(int dx, int dy, bool ctrl, bool shift);
    void MovePage(int pages);
    void MoveHomeEnd(bool end, bool ctrl);
    void TypeCharacter(int vk);

    // --- scroll.cpp ---
    void OnScroll(bool vertical, int code, int pos);
    void ScrollToIndex(bool rows, int index);
    void ScrollBy(int dx, int dy);
    void ScrollTo(int row, int column);
    void RefreshScroll(bool vertical, unsigned mask);
    void RefreshScrollBars() {
        RefreshScroll(true, plat::SIF_ALL);
        RefreshScroll(false, plat::SIF_ALL);
    }

    // --- mouse.cpp ---
    int HitCell(int x, int y, int* row, int* column) const;
    void SetCursorAt(int x, int y);
    void OnButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnTimer(uintptr_t id);
    void MouseSelect(int row, int column);
    void ExtendTo(int row, int column);
    bool SelectRange(int r1, int c1, int r2, int c2);
    void ClearSelection();
    void ContextSelect(int x, int y);
    void EndPending(bool startDrag);
    void EndSelectDrag(bool accept);
    void EndResize(bool accept);
    void KeepActiveCellVisible(bool rows);
    void ApplyResize(int pos);
    // The left (top) edge, by live sizes, of the column (row) under `pos`.
    int LiveEdgeBefore(int pos) const;
    void SelectStep();
    void DrawGuide();
    WksResizeDrag* Resize() const {
        return mode == kWksModeRowResize || mode == kWksModeColumnResize
                   ? static_cast<WksResizeDrag*>(modeObject)
                   : nullptr;
    }
    bool ResizingRows() const { return mode == kWksModeRowResize; }
    bool ResizingColumns() const { return mode == kWksModeColumnResize; }

    // --- paint.cpp ---
    void Paint(plat::HDC dc, const RECT& paint);
    int DrawRange(WksDrawRangeRequest* request);
    void RepaintActiveCell(plat::HDC dc, bool withMark);
    void RepaintActiveCellNow(bool withMark);
    plat::HRGN SelectionRegion(int regionFlags) const;
    void InvalidateSelection();
    // The visible pixel rectangle of a range, clipped to the cell area
    // (headings with `withHeadings` for whole rows or columns).
    RECT RangeRect(const WksRange& r, bool withHeadings) const;
};

// Switches every view's redraw off over a run of changes (an undo step, an
// import, slot 39) so that the grid holds its updates back; at the end each
// view gets its former setting, and the grid, drawing again, repaints once
// when a change arrived meanwhile.
class WksRedrawSuspender {
public:
    explicit WksRedrawSuspender(WksGrid* grid);
    ~WksRedrawSuspender() { Release(); }
    WksRedrawSuspender(const WksRedrawSuspender&) = delete;
    WksRedrawSuspender& operator=(const WksRedrawSuspender&) = delete;
    void Release();

private:
    std::vector<std::pair<WksView*, bool>> m_states;
};

// Labels of rows and columns.
std::string WksColumnLabel(int column, bool numbers);
std::string WksRowLabel(int row);
std::string WksCellReference(int row, int column, bool numbers);

// Window classes and the view slots of the function table.
bool WksRegisterWindowClasses();
void WksFillViewSlots(WksFunctionTable* table);
plat::HINSTANCE WksModule();
plat::HCURSOR WksCursor(unsigned id);

// The text a number shows in the edit box.
std::string WksEditText(const WksGrid& grid, int row, int column);
