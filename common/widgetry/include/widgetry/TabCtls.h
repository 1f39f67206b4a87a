// The attribute table controls: grids over the global colour, fill pattern
// and line style tables and over the 224 symbols of a symbol set. Callers
// speak in their own terms (a colour, an id of their own pattern or line
// style table); a value the global table lacks is appended to it, and a
// selection read back is appended to the caller's table when it lacks it.
#pragma once

#include <widgetry/TableCtl.h>
#include <widgetry/Tables.h>
#include <widgetry/widgetry_export.h>

namespace hvc {

class WIDGETRY_API CColorTabCtl : public CTableCtl {
public:
    CColorTabCtl() = default;
    // flags: the table control's options (TBLO_DRAG reorders the global table).
    void Initialize(int rows, int columns, int labelId, COLORREF colour, unsigned flags);
    void SetColor(COLORREF colour);
    COLORREF GetColor() const;

protected:
    void DrawItem(plat::HDC dc, HvcDC& gdc, int item, plat::CRect& rect, unsigned state) override;
    void OnSelChange(int item) override;
    void OnDrag(int from, int to) override;

    int m_nLabelID = 0;
};

class WIDGETRY_API CFillPatternTabCtl : public CTableCtl {
public:
    CFillPatternTabCtl() = default;
    // filter: 0 every pattern, 2 the bitmaps, 3 the vectors of the global table.
    void Initialize(int rows, int columns, int labelId, int typeLabelId, int enableId, int pattern,
                    CFillPatternTable& source, int filter, unsigned flags);
    void SetPattern(int pattern);
    // A stock id, or the index in the source table.
    int GetPattern();
    // Global table indexes.
    int GetCurSel() const;
    void SetCurSel(int index);

protected:
    void DrawItem(plat::HDC dc, HvcDC& gdc, int item, plat::CRect& rect, unsigned state) override;
    void OnSelChange(int item) override;
    void OnDrag(int from, int to) override;

    int m_nLabelID = 0;
    int m_nTypeLabelID = 0;
    int m_nEnableID = 0;
    int m_nFilter = 0;
    CFillPatternTable* m_pSourceTable = nullptr;
};

class WIDGETRY_API CLineStyleTabCtl : public CTableCtl {
public:
    CLineStyleTabCtl() = default;
    void Initialize(int rows, int columns, int labelId, int style, CLineStyleTable& source, unsigned flags);
    void SetStyle(int style);
    // 0 to 5 stock, 1000 + the index in the source table.
    int GetStyle();

protected:
    void DrawItem(plat::HDC dc, HvcDC& gdc, int item, plat::CRect& rect, unsigned state) override;
    void OnSelChange(int item) override;
    void OnDrag(int from, int to) override;

    int m_nLabelID = 0;
    CLineStyleTable* m_pSourceTable = nullptr;
};

class WIDGETRY_API CMarkerTabCtl : public CTableCtl {
public:
    static constexpr int kSymbols = 224;

    CMarkerTabCtl() = default;
    // font: -1 the built-in symbols, else an index of drawcore's font list.
    void Initialize(int rows, int columns, int labelId, int font, int marker, unsigned flags);
    void SetColor(COLORREF colour);
    void SetFont(int font);
    void SetMarker(int index) { CTableCtl::SetCurSel(index); }
    int GetMarker() const { return CTableCtl::GetCurSel(); }

protected:
    void DrawItem(plat::HDC dc, HvcDC& gdc, int item, plat::CRect& rect, unsigned state) override;
    void OnSelChange(int item) override;

    int m_nLabelID = 0;
    int m_nFont = -1;
    COLORREF m_Color = 0;
};

} // namespace hvc
