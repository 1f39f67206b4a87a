// A text interface for the math text parser's tests: fixed metrics, a log of
// every call, a state stack that counts its depth, and failures on demand
// (a Draw that answers false, an operation that throws).
//
// Metrics at height h: every byte advances 0.5 h; the box of a text reaches
// 0.8 h above the baseline and 0.2 h below it; the line height is h.
#pragma once

#include <string>
#include <vector>

#include <formulet/HVTextIF.h>

namespace testkit {

struct TextState {
    unsigned long color = 0;
    std::string face = "Arial";
    unsigned weight = 4;
    unsigned style = 0;
    unsigned charset = 1;
    unsigned pitch = 2;
    unsigned family = 2;
    unsigned horiz = 1;
    unsigned vert = 2;
    double height = 10;

    bool operator==(const TextState&) const = default;
};

struct DrawCall {
    hvs::GPoint2 position;
    std::string text;
    TextState state; // as it was when Draw was called
};

class RecordingTextIF : public hvs::HVTextIF {
public:
    enum class YAxis { Down, Up };

    explicit RecordingTextIF(YAxis axis = YAxis::Down) : axis_(axis) {}
    virtual ~RecordingTextIF();

    // The current attributes; tests may set them before a parse.
    TextState state;

    // Every call by operation name and arguments, e.g. "SetWeight 7",
    // "GetBounds 'ab'", "Draw 0,0 'ab'".
    const std::vector<std::string>& Calls() const { return calls_; }
    int Count(const std::string& operation) const;
    const std::vector<DrawCall>& Draws() const { return draws_; }
    void ClearLog();

    int Depth() const { return static_cast<int>(stack_.size()); }
    int MaxDepth() const { return maxDepth_; }
    // RestoreState calls made with an empty stack.
    int Underflows() const { return underflows_; }

    // Draw number `index` (from 0) answers false without drawing.
    void FailDrawAt(int index) { failDrawAt_ = index; }
    // The operation's call number `index` (from 0), counted from now, throws
    // HVException.
    void ThrowOn(const std::string& operation, int index = 0);
    void SetFaceLengthOverride(int length) { faceLengthOverride_ = length; }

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
    void PreserveState() override;
    void RestoreState() override;
    void GetBounds(const char* text, hvs::tagGRECT& box) override;
    void GetExtent(const char* text, hvs::tagGPOINT& extent) override;
    void GetMetrics(_TXTMETRICS& metrics) override;
    bool Draw(const hvs::GPoint2& position, const char* text) override;

private:
    void Log(const std::string& operation, const std::string& args = {});

    YAxis axis_;
    std::vector<std::string> calls_;
    std::vector<DrawCall> draws_;
    std::vector<TextState> stack_;
    int maxDepth_ = 0;
    int underflows_ = 0;
    int failDrawAt_ = -1;
    int drawCount_ = 0;
    std::string throwOn_;
    int throwIndex_ = -1;
    int faceLengthOverride_ = -1;
};

} // namespace testkit
