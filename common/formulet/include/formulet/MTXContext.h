// The math text parse context: turns label text with backslash directives,
// brace groups, tabs and line breaks into positioned runs of uniform
// attributes, one list per line, measuring every run through a text
// interface, and places the lines under one another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <formulet/HVTextIF.h>
#include <formulet/MTXSubString.h>
#include <formulet/formulet_export.h>
#include <shapemath/Geometry.h>

namespace hvs {

class FORMULET_API CMTXContext {
public:
    enum RETVAL {
        MTX_OK = 0,
        MTX_UNBALANCED_BRACES = 1, // a "}" without its "{"
        MTX_UNKNOWN_DIRECTIVE = 2,
        MTX_BAD_TERMINATOR = 3, // a directive not followed by its blank
        MTX_NUMBER_RANGE = 4,
        MTX_NOT_QUOTED = 5 // the face argument lacks a quote
    };

    // Option bits.
    static constexpr uint16_t OPT_BOXES = 1;   // boxes and extents
    static constexpr uint16_t OPT_EXTENTS = 2; // extents only
    static constexpr uint16_t OPT_REPORT_ERRORS = 4;

    static constexpr int kSavedPositions = 20;

    CMTXContext(HVTextIF& textIF, double charsPerTab, unsigned short options);
    // Copying a context is not supported: both raise an internal error.
    CMTXContext(const CMTXContext& other);
    CMTXContext& operator=(const CMTXContext& other);
    virtual ~CMTXContext();

    // Appends the runs of every line, in order; appends nothing on an error.
    RETVAL Parse(const char* text, CMTXSubStringList& list);
    // Appends one list per line; on an error the lines before the failing
    // one stay appended.
    RETVAL Parse(const char* text, std::vector<CMTXSubStringList>& lines);

    // The start of the first baseline that puts the last parsed text at the
    // anchor with the interface's alignment.
    tagGPOINT CalcLeftBaseline(const tagGPOINT& anchor);

    void SetCharsPerTab(double charsPerTab) { m_charsPerTab = charsPerTab; }
    double GetCharsPerTab() const { return m_charsPerTab; }
    void SetOptions(uint16_t bits) { m_options = static_cast<uint16_t>(m_options | bits); }
    void ClearOptions(uint16_t bits) { m_options = static_cast<uint16_t>(m_options & ~bits); }
    uint16_t GetOptions() const { return m_options; }

    tagGRECT GetBBox() const { return m_box; }
    double GetHorizontalExtent() const { return m_horizExtent; }

protected:
    void PartialReset();
    bool ContainsMathText(const char* text) const;
    RETVAL ParseMultiLine(std::vector<CMTXSubStringList>& lines);
    RETVAL RecursiveParser(CMTXSubStringList& list);
    RETVAL AddStringToList(const char* text, CMTXSubStringList& list);
    int GetDirectiveID();
    RETVAL PerformDirective(int id, char*& out);
    int ParseInteger();
    RETVAL ParseQuotedString(char* buffer);
    void CalcListArrayBBox(const std::vector<CMTXSubStringList>& lines, GRect& box) const;
    void CalcListArrayHorizExtent(const std::vector<CMTXSubStringList>& lines, double& extent) const;
    void AccumulateBounds(GRect& box, const tagGRECT& add) const;
    RETVAL ParserErrorMsg(unsigned messageId);
    RETVAL ErrorCodeToReturnValue(unsigned messageId) const;

private:
    RETVAL ParseGroup(CMTXSubStringList& list, char* buffer, int depth);
    RETVAL ParseLevel(CMTXSubStringList& list, char* buffer, int depth);
    RETVAL Flush(char* buffer, char*& out, CMTXSubStringList& list);
    void AddPlaceholder(CMTXSubStringList& list);
    void AdvanceTab();
    RETVAL CheckTerminator();
    void AlignLines(std::vector<CMTXSubStringList>& lines) const;
    double HorizOffset(double boxRight, double lineRight) const;
    std::string PlaceMarker() const;

    uint16_t m_options;
    const char* m_textStart;
    const char* m_cursor;
    double m_charsPerTab;
    double m_tabWidth;
    tagGPOINT m_lineOrigin;
    tagGPOINT m_pen;
    GRect m_box;
    double m_horizExtent;
    GPoint2 m_savedPositions[kSavedPositions];
    bool m_yUp;
    HVTextIF* m_textIF;
};

} // namespace hvs
