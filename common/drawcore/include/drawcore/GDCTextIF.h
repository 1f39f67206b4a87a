// CGDCTextIF: the math text parser's text interface over a drawing handle.
// Every operation is the handle's own text operation (attributes packed into
// the handle's attribute, pitch-and-family and alignment words), and the
// saved states live in the object, so a parse can change the text state
// freely and put it back.
#pragma once

#include <cstdint>
#include <vector>

#include <drawcore/GDC.h>
#include <drawcore/drawcore_export.h>
#include <formulet/HVTextIF.h>

class DRAWCORE_API CGDCTextIF final : public hvs::HVTextIF {
public:
    // One saved text state.
    struct _TXTSTATE {
        double height;
        int32_t alignment;
        char face[32];
        int32_t attributes;
        int32_t pitchAndFamily;
        uint32_t colour;
    };

    // Attaches the handle; no text state is read or changed.
    explicit CGDCTextIF(_GDC* gdc);
    // Detaches the handle, which outlives the object; states still saved are
    // dropped.
    ~CGDCTextIF();
    CGDCTextIF(const CGDCTextIF&) = delete;
    CGDCTextIF& operator=(const CGDCTextIF&) = delete;

    void SetColor(unsigned long color) override;
    unsigned long GetColor() override;
    void SetFace(const char* face) override;
    int GetFace(char* buffer) override;
    void SetWeight(unsigned int weight) override;
    unsigned int GetWeight() override;
    void SetStyle(unsigned int style) override;
    unsigned int GetStyle() override;
    void SetCharset(unsigned int charset) override;
    unsigned int GetCharset() override;
    void SetPitch(unsigned int pitch) override;
    unsigned int GetPitch() override;
    void SetFamily(unsigned int family) override;
    unsigned int GetFamily() override;
    void SetHorizAlignment(unsigned int alignment) override;
    unsigned int GetHorizAlignment() override;
    void SetVertAlignment(unsigned int alignment) override;
    unsigned int GetVertAlignment() override;
    void SetHeight(double height) override;
    double GetHeight() override;
    // Raise HVException: a face too long to save (internal), no memory for
    // the stack, or a restore without a saved state (internal).
    void PreserveState() override;
    void RestoreState() override;
    void GetBounds(const char* text, hvs::tagGRECT& box) override;
    void GetExtent(const char* text, hvs::tagGPOINT& extent) override;
    void GetMetrics(_TXTMETRICS& metrics) override;
    bool Draw(const hvs::GPoint2& position, const char* text) override;

    size_t SavedStates() const { return m_states.size(); }

private:
    CGDC m_gdc;
    std::vector<_TXTSTATE> m_states;
};
