/*
 * Stands in for a text drawing interface: it keeps the text attributes in a plain state record,
 * writes each call to a log as one line of text, and makes up text sizes from the height alone.
 * Tests read the log, the recorded draws and the depth and underflow counters. Calls pass through
 * Log before they change anything, so a failure scripted with ThrowOn leaves the state as it was.
 */
#include <testkit/RecordingTextIF.h>

#include <toolbase/Error.h>

#include <platform/base/Numbers.h>

#include <algorithm>
#include <cstring>

namespace testkit {

namespace {

std::string Number(double v) {
    return plat::FormatDouble(v, 6, 'g');
}

// A null text is logged as '(null)' instead of being dereferenced.
std::string Quoted(const char* text) {
    return "'" + std::string(text ? text : "(null)") + "'";
}

} // namespace

RecordingTextIF::~RecordingTextIF() = default;

// Matches the bare name or the name followed by a space, so an operation whose name merely begins
// with another's is not counted with it. A call that threw counts too, since its entry is the name
// plus " (throws)".
int RecordingTextIF::Count(const std::string& operation) const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& call) {
        return call == operation || call.rfind(operation + " ", 0) == 0;
    }));
}

// The attributes, the saved states, the draw counter and a pending ThrowOn stay as they are. As
// Count starts again from zero, ThrowOn is best called after this.
void RecordingTextIF::ClearLog() {
    calls_.clear();
    draws_.clear();
}

// Index 0 means the next call. With three SetFace calls logged, index 0 stores 3, and Log throws
// when it finds three earlier entries.
void RecordingTextIF::ThrowOn(const std::string& operation, int index) {
    throwOn_ = operation;
    throwIndex_ = Count(operation) + index;
}

void RecordingTextIF::Log(const std::string& operation, const std::string& args) {
    if (operation == throwOn_ && Count(operation) == throwIndex_) {
        // The throwing call is logged as well, so the count moves past the target and the call
        // after it goes through.
        calls_.push_back(operation + " (throws)");
        throw HVException(HVException::INTERNAL_INCONSISTENCY, false);
    }
    calls_.push_back(args.empty() ? operation : operation + " " + args);
}

void RecordingTextIF::SetColor(unsigned long color) {
    Log("SetColor", std::to_string(color));
    state.color = color;
}

unsigned long RecordingTextIF::GetColor() {
    Log("GetColor");
    return state.color;
}

void RecordingTextIF::SetFace(const char* face) {
    Log("SetFace", Quoted(face));
    state.face = face ? face : "";
}

// Copies the name with its terminator, so the buffer must have room for both; a null buffer only
// asks for the length. An override of 0 or more replaces the reported length but not the copied
// text.
int RecordingTextIF::GetFace(char* buffer) {
    Log("GetFace", buffer ? "buffer" : "null");
    if (buffer != nullptr)
        std::memcpy(buffer, state.face.c_str(), state.face.size() + 1);
    if (faceLengthOverride_ >= 0)
        return faceLengthOverride_;
    return static_cast<int>(state.face.size());
}

void RecordingTextIF::SetWeight(unsigned int weight) {
    Log("SetWeight", std::to_string(weight));
    state.weight = weight;
}

unsigned int RecordingTextIF::GetWeight() {
    Log("GetWeight");
    return state.weight;
}

void RecordingTextIF::SetStyle(unsigned int style) {
    Log("SetStyle", std::to_string(style));
    state.style = style;
}

unsigned int RecordingTextIF::GetStyle() {
    Log("GetStyle");
    return state.style;
}

void RecordingTextIF::SetCharset(unsigned int charset) {
    Log("SetCharset", std::to_string(charset));
    state.charset = charset;
}

unsigned int RecordingTextIF::GetCharset() {
    Log("GetCharset");
    return state.charset;
}

void RecordingTextIF::SetPitch(unsigned int pitch) {
    Log("SetPitch", std::to_string(pitch));
    state.pitch = pitch;
}

unsigned int RecordingTextIF::GetPitch() {
    Log("GetPitch");
    return state.pitch;
}

void RecordingTextIF::SetFamily(unsigned int family) {
    Log("SetFamily", std::to_string(family));
    state.family = family;
}

unsigned int RecordingTextIF::GetFamily() {
    Log("GetFamily");
    return state.family;
}

void RecordingTextIF::SetHorizAlignment(unsigned int alignment) {
    Log("SetHorizAlignment", std::to_string(alignment));
    state.horiz = alignment;
}

unsigned int RecordingTextIF::GetHorizAlignment() {
    Log("GetHorizAlignment");
    return state.horiz;
}

void RecordingTextIF::SetVertAlignment(unsigned int alignment) {
    Log("SetVertAlignment", std::to_string(alignment));
    state.vert = alignment;
}

unsigned int RecordingTextIF::GetVertAlignment() {
    Log("GetVertAlignment");
    return state.vert;
}

void RecordingTextIF::SetHeight(double height) {
    Log("SetHeight", Number(height));
    state.height = height;
}

double RecordingTextIF::GetHeight() {
    Log("GetHeight");
    return state.height;
}

void RecordingTextIF::PreserveState() {
    Log("PreserveState");
    stack_.push_back(state);
    maxDepth_ = std::max(maxDepth_, Depth());
}

// With nothing saved, the state stays as it is and the underflow is counted, so a test can check
// that saves and restores balance.
void RecordingTextIF::RestoreState() {
    Log("RestoreState");
    if (stack_.empty()) {
        ++underflows_;
        return;
    }
    state = stack_.back();
    stack_.pop_back();
}

// Each byte is half the height wide, with 0.8 of the height above the baseline and 0.2 below.
// Height 10 and "abcd" give left 0, top 8, right 20, bottom -2; with the axis pointing down, top
// is -8 and bottom 2.
void RecordingTextIF::GetBounds(const char* text, hvs::tagGRECT& box) {
    Log("GetBounds", Quoted(text));
    double h = state.height;
    double width = 0.5 * h * static_cast<double>(std::strlen(text));
    double sign = axis_ == YAxis::Down ? -1.0 : 1.0;
    box = hvs::tagGRECT{0, sign * 0.8 * h, width, -sign * 0.2 * h};
}

void RecordingTextIF::GetExtent(const char* text, hvs::tagGPOINT& extent) {
    Log("GetExtent", Quoted(text));
    extent = hvs::tagGPOINT{0.5 * state.height * static_cast<double>(std::strlen(text)), state.height};
}

// The descent and character width use the same shares of the height as GetBounds, so both describe
// the same made-up font.
void RecordingTextIF::GetMetrics(_TXTMETRICS& metrics) {
    Log("GetMetrics");
    metrics = _TXTMETRICS{};
    metrics.unitsPerHeight = 1000;
    metrics.cellHeight = state.height;
    metrics.descent = 0.2 * state.height;
    metrics.charWidth = 0.5 * state.height;
}

bool RecordingTextIF::Draw(const hvs::GPoint2& position, const char* text) {
    Log("Draw", Number(position.x) + "," + Number(position.y) + " " + Quoted(text));
    // The counter moves on every draw that reaches this point, so failDrawAt_ counts from zero and
    // one draw fails. That draw is in the log but not among the recorded draws.
    if (drawCount_++ == failDrawAt_)
        return false;
    draws_.push_back(DrawCall{position, text, state});
    return true;
}

} // namespace testkit
