// The formatted-text (math text) model: a CMTXArray is an ordered array of
// CMTXElements, each one letter, date field, time field or line start with
// its own font, colour, style, height, baseline offset and position. An
// element may carry sub-texts (further arrays placed relative to it), which
// the editor's templates use. An array is built from markup text, lays
// itself out and draws through an HvcDC, is hit-tested and selected, and is
// stored in archives and on the clipboard ("HVMathTextCF").
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <platform/gdi/GdiTypes.h>
#include <platform/mfc/AfxColl.h>
#include <platform/mfc/AfxGeometry.h>
#include <platform/mfc/AfxString.h>
#include <shapemath/Geometry.h>

#include <widgetry/Bundles.h>
#include <widgetry/Tables.h>
#include <widgetry/widgetry_export.h>

namespace plat {
class CDC;
}

namespace hvc {

using plat::BYTE;
using plat::INT_PTR;

class HvcDC;
class CMTXArray;

// Element kinds.
enum : uint16_t { MTX_LETTER = 0, MTX_DATE = 1, MTX_TIME = 2, MTX_LINE = 3 };

// Rule sides of a sub-text.
enum : int {
    MTX_RULE_NONE = -1,
    MTX_RULE_LEFT = 0,
    MTX_RULE_RIGHT = 1,
    MTX_RULE_TOP = 2,
    MTX_RULE_BOTTOM = 3
};

// Archive versions: 10000 has no background, 10001 no date format texts.
inline constexpr int32_t kMTXVersionOldest = 10000;
inline constexpr int32_t kMTXVersion = 10002;
// The deepest nesting of arrays a reader accepts (the outer array counts).
inline constexpr int kMTXMaxDepth = 32;

using CMTXSubTexts = plat::CArray<CMTXArray, CMTXArray&>;

class WIDGETRY_API CMTXElement : public plat::CObject {
    DECLARE_SERIAL(CMTXElement)
public:
    CMTXElement();
    CMTXElement(const CMTXElement& other);
    CMTXElement& operator=(const CMTXElement& other);
    ~CMTXElement() override;

    // Stores at the current version; loads as a version-10002 record.
    void Serialize(plat::CArchive& ar) override;
    // Draws the element's text, its sub-texts and their rules at origin +
    // position.
    virtual void Draw(HvcDC& dc, const hvs::tagGPOINT& origin) const;

    // Loads one element record written by an array of that version; depth
    // is the nesting of the array that holds it. Damaged records throw
    // CArchiveException.
    void Load(plat::CArchive& ar, int32_t version, int depth);
    void Store(plat::CArchive& ar) const;

    // The text the element shows (UTF-8): a letter its character, a date or
    // time field the current date or time in its format, a line start its
    // code (for measuring only). Another kind raises CUserException.
    plat::CString GetText() const;
    // Sets the font, height, colour, alignment and attributes on dc.
    void SetFont(HvcDC& dc) const;
    // Measures the glyph box, the advance and the boxes joined with the
    // sub-texts (which are measured entirely).
    void CalcBounds(HvcDC& dc);
    // The colour, unless selectedOnly and the element is not selected; with
    // recursive, also every element of every sub-text.
    void SetColor(COLORREF colour, bool recursive, bool selectedOnly);
    // A new height: measured again, the sub-text offsets scaled by the
    // change of the glyph box.
    void ChangeHeight(HvcDC& dc, double newHeight);
    // Every sub-text's first element gets newHeight times the ratio of its
    // old height to this element's height.
    void ScaleSubTextHeights(double newHeight);
    // The full (full true) or glyph box at a point, as integers; in device
    // units when dc is given.
    plat::CRect GetRect(const hvs::tagGPOINT& at, const plat::CDC* dc, bool full) const;
    // The hit-test rectangle at an anchor.
    plat::CRect GetHitTestRect(const hvs::tagGPOINT& anchor, const plat::CDC* dc) const;
    void Deselect();

    uint16_t kind = MTX_LINE;
    COLORREF color = 0;
    FONTITEM fontItem{};
    int32_t style = 4;
    double height = 12.0;
    int32_t code = 0;
    hvs::tagGPOINT pos{0, 0};
    double yOffset = 0; // baseline offset, negative upward
    plat::CString formatText;
    CMTXSubTexts subTexts;
    hvs::tagGRECT glyphBox{0, 0, 0, 0};
    hvs::tagGRECT fullBox{0, 0, 0, 0};
    hvs::tagGRECT hitBox{0, 0, 0, 0};
    hvs::tagGRECT outerBox{0, 0, 0, 0};
    double advance = 0;
    bool selected = false;
};

class WIDGETRY_API CMTXArray : public plat::CArray<CMTXElement, CMTXElement&> {
    DECLARE_SERIAL(CMTXArray)
public:
    CMTXArray();
    CMTXArray(const plat::CString& text, const FONTITEM& font, const FONTBUNDLE& bundle, bool markup);
    CMTXArray(const CMTXArray& other);
    CMTXArray& operator=(const CMTXArray& other);
    ~CMTXArray() override;

    // Storing writes the whole record; loading reads a record into a new
    // array and takes it only when all of it is sound, so a damaged record
    // (CArchiveException) leaves this array as it was.
    void Serialize(plat::CArchive& ar) override;
    virtual void Draw(HvcDC& dc, const hvs::tagGPOINT& at, bool background) const;
    virtual void DrawBackground(HvcDC& dc, const hvs::tagGPOINT& at) const;
    // Edits the text in the text editor dialog; true on OK.
    virtual bool Edit(FONTITEM font, FONTBUNDLE bundle, plat::CString text, BYTE flag);
    virtual void SetColor(COLORREF colour);

    // Rebuilds the array from text and lays it out on a screen context.
    void Initialize(const plat::CString& text, const FONTITEM& font, const FONTBUNDLE& bundle, bool markup);
    // Initialize's work on a given drawing context.
    void Build(HvcDC& dc, const plat::CString& text, const FONTITEM& font, const FONTBUNDLE& bundle,
               bool markup);
    plat::CString GetTextString(bool selectedOnly) const;
    bool GetTextAttr(FONTITEM& font, FONTBUNDLE& bundle) const;

    bool IsEmpty() const { return GetSize() < 2; }
    void Empty() { RemoveAll(); }
    double Width() const;
    double Height() const;
    hvs::tagGRECT GetBounds() const { return bounds; }
    hvs::tagGRECT GetHitBounds() const { return hitBounds; }
    plat::CRect GetRect() const;
    plat::CRect GetHitRect() const;
    hvs::tagGPOINT GetAnchorPt() const { return anchor; }
    void SetAnchorPt(hvs::tagGPOINT point) { anchor = point; }

    // Layout.
    void CalcBounds(HvcDC& dc, int from, int to);
    void CalcPositions(HvcDC& dc, hvs::tagGPOINT anchorPoint, bool full);
    void SetBOLPos(HvcDC& dc, int index, hvs::tagGPOINT point);
    hvs::tagGPOINT GetAnchorPos(hvs::tagGPOINT point, bool relative) const;
    void DrawSubBoxes(HvcDC& dc, hvs::tagGPOINT at, plat::CSize origin, bool placeholder) const;
    plat::CRect GetAbsRect(hvs::tagGPOINT point, const plat::CDC* dc) const;
    plat::CRect GetRectFromAnchor(hvs::tagGPOINT point, const plat::CDC* dc, bool hit) const;

    // Lines.
    int GetLineCount() const;
    int GetLine(int index) const;
    int GetFirstLineLtr(int line) const;
    int GetLastLineLtr(int line) const;
    hvs::tagGRECT GetLineBox(int line) const;
    plat::CRect GetLineBox(int line, hvs::tagGPOINT point) const;

    // Hit test, selection and caret movement.
    CMTXArray* HitTest(plat::CPoint point, hvs::tagGPOINT anchorPoint, plat::CSize origin, int& index,
                       const plat::CDC* dc, CMTXArray* limit);
    bool SetSelection(int from, int to);
    int GetFirstSelected() const;
    void SelectAll();
    void DeselectAll();
    bool DeleteSelection(int& index);
    int FirstLetter(int line) const;
    int LastLetter(int line) const;
    int NextLetter(int index) const;
    int PrevLetter(int index) const;
    int NextWord(int index) const;
    int PrevWord(int index) const;

    // Loads one array record at the given nesting (1 for the outermost);
    // damaged records throw CArchiveException.
    void Load(plat::CArchive& ar, int depth);
    void Store(plat::CArchive& ar) const;

    // What undo keeps of a text: its record in memory, and back. Restoring
    // takes the anchor the record leaves out from the snapshot, everything
    // else as loading does; a relayout recomputes the rest (each element's
    // outer box and advance), so a restored text laid out again equals the
    // original laid out again.
    // A text its record could not give back (a letter that is no Unicode
    // scalar, say, typed as a lone surrogate) is kept whole instead.
    struct Snapshot {
        std::vector<uint8_t> record;
        hvs::tagGPOINT anchor{0, 0};
        std::shared_ptr<const CMTXArray> whole;
    };
    Snapshot TakeSnapshot() const;
    void RestoreSnapshot(const Snapshot& snapshot);

    static plat::UINT GetClipboardFormat();
    static void SetEditMode(bool on);
    static bool GetEditMode();

    int alignment = 4;              // bits 0-1 horizontal, 2-3 vertical anchor
    uint16_t lineJustification = 0; // 0 left, 1 centre, 2 right
    hvs::tagGPOINT offset{0, 0};
    int ruleSide = MTX_RULE_NONE;
    FILLBUNDLE background{};
    hvs::tagGRECT bounds{0, 0, 0, 0};
    hvs::tagGRECT hitBounds{0, 0, 0, 0};
    hvs::tagGPOINT anchor{0, 0};

    static plat::UINT m_cfPrivate;

private:
    void ResetFields();
    void CopyFields(const CMTXArray& other);
    bool Flipped(const HvcDC& dc) const;

    // The lines as the last CalcPositions left them, which lets HitTest pick
    // a line from their extents instead of measuring every element: the
    // line start elements, per line the least and greatest y of its glyph
    // boxes in text units, and the elements that have sub-texts. Trusted
    // while the array keeps the storage and size it was made for and no
    // CalcBounds or SetBOLPos came since; a copy starts without one.
    // Elements moved or given sub-texts by hand are laid out again before
    // they are hit-tested, as every edit is.
    struct LineIndex {
        const CMTXElement* data = nullptr;
        INT_PTR size = -1;
        std::vector<int> starts;
        std::vector<int> nested; // the elements with sub-texts
        std::vector<double> low, high;
        double reach = 0; // the largest magnitude of a glyph box y or position y
    };
    void IndexLines();
    CMTXArray* FindCandidate(hvs::tagGPOINT at, plat::CSize origin, plat::CPoint point, const plat::CDC* dc);
    const LineIndex* UsableLineIndex(double anchorY) const;
    LineIndex m_lines;
};

// What the collections' own Serialize reaches (a CMTXSubTexts stored or
// loaded on its own): the records as the arrays write them.
WIDGETRY_API plat::CArchive& operator<<(plat::CArchive& ar, const CMTXElement& element);
WIDGETRY_API plat::CArchive& operator>>(plat::CArchive& ar, CMTXElement& element);
WIDGETRY_API plat::CArchive& operator<<(plat::CArchive& ar, const CMTXArray& text);
WIDGETRY_API plat::CArchive& operator>>(plat::CArchive& ar, CMTXArray& text);

// The background a new array has: fore 0, back white, mode 1, no pattern.
WIDGETRY_API FILLBUNDLE DefaultMTXBackground();

} // namespace hvc
