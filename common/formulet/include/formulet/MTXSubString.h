// Runs of laid-out math text and the list of runs of one line. A run is a
// stretch of text drawn with one set of attributes at one position; both
// classes are plain values (copies are deep).
#pragma once

#include <vector>

#include <formulet/HVTextIF.h>
#include <formulet/formulet_export.h>
#include <shapemath/Geometry.h>

namespace hvs {

class FORMULET_API CMTXSubString {
public:
    CMTXSubString();
    CMTXSubString(const CMTXSubString& other);
    CMTXSubString& operator=(const CMTXSubString& other);
    virtual ~CMTXSubString();

    void SetText(const char* text);
    const char* GetTextPtr() const { return m_text; }

    void SetPosition(const tagGPOINT& position) { m_position = position; }
    tagGPOINT GetPosition() const { return m_position; }
    void OffsetPosition(const tagGPOINT& offset);

    void SetBBox(const tagGRECT& box) { m_box = box; }
    tagGRECT GetBBox() const { return m_box; }
    void SetHorizExtent(double extent) { m_horizExtent = extent; }
    double GetHorizExtent() const { return m_horizExtent; }

    unsigned long GetColor() const { return m_color; }
    const char* GetFacePtr() const { return m_face; }
    int GetWeight() const { return m_weight; }
    int GetStyle() const { return m_style; }
    int GetCharset() const { return m_charset; }
    int GetPitch() const { return m_pitch; }
    int GetFamily() const { return m_family; }
    double GetHeight() const { return m_height; }

    // Copies the interface's current face, colour, weight, style, charset,
    // pitch, family and height into the run.
    void SetAttributes(HVTextIF& textIF);
    // Makes the interface draw this run: left on the baseline, then the
    // run's attributes.
    void SetTextIFAttributes(HVTextIF& textIF) const;
    // Draws the text at origin + position; does not set attributes.
    bool Draw(HVTextIF& textIF, const GPoint2& origin) const;

protected:
    void Initialize(const CMTXSubString& other);
    void Initialize(const char* text, const tagGPOINT& position, const tagGRECT& box, double horizExtent,
                    double height, const char* face, int weight, int style, int charset, int pitch,
                    int family, unsigned long color);
    void SetFace(const char* face);
    void FreeAll();

private:
    char* m_text;
    tagGPOINT m_position;
    tagGRECT m_box;
    double m_horizExtent;
    unsigned long m_color;
    char* m_face;
    int m_weight;
    int m_style;
    int m_charset;
    int m_pitch;
    int m_family;
    double m_height;
};

class FORMULET_API CMTXSubStringList {
public:
    CMTXSubStringList();
    CMTXSubStringList(const CMTXSubStringList& other);
    CMTXSubStringList& operator=(const CMTXSubStringList& other);
    ~CMTXSubStringList();

    int GetNumItems() const;
    // The run at index; an index outside [0, count) is an internal error.
    CMTXSubString* GetItemPtr(int index) const;
    void AppendItem(const CMTXSubString& item);
    void Empty() { FreeAll(); }

    // The box of the runs, always holding the list's origin; oriented for
    // y down when any run's box is.
    tagGRECT CalcBBox() const;
    // The sum of the runs' advances (gaps from tabs and moves not counted).
    double CalcHorizExtent() const;
    void OffsetPosition(const tagGPOINT& offset) const;
    // Sets each run's attributes and draws it; false at the first run that
    // is not drawn.
    bool Draw(HVTextIF& textIF, const GPoint2& origin) const;

protected:
    void FreeAll();

private:
    // Mutable so that the const OffsetPosition can move the runs.
    mutable std::vector<CMTXSubString> m_items;
};

} // namespace hvs
