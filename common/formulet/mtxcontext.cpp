// The math text parse context: directives, brace groups, tabs and line
// breaks become positioned runs, one list per line, measured as they are
// cut; the lines are then stacked and aligned.
#include <formulet/MTXContext.h>

#include "mtxcom.h"

#include <platform/base/StringTable.h>
#include <platform/base/Text.h>
#include <toolbase/Memory.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>
#include <string>

namespace hvs {

namespace {

using formulet::TheVocabulary;
using formulet::Vocabulary;

// Every character of the label counts toward the output buffer twice over,
// which leaves room for any directive's output (the longest, date and time,
// write eight characters for the six of their directive).
constexpr size_t kBufferFactor = 2;
// Deeper nesting than this is refused as a brace error: each level is a
// stack frame, and a label must not be able to exhaust the stack.
constexpr int kMaxGroupDepth = 256;
// Room for a face name of up to 255 bytes and its terminator; ParseQuotedString refuses a longer
// one.
constexpr int kFaceBufferSize = 256;
// The place marker shows at most this many bytes before the cursor.
constexpr size_t kMarkerContext = 40;

// Red is the low byte, green the next and blue the third, so Rgb(0, 0, 255) is 0xFF0000.
// ColorByteShift depends on the same layout.
constexpr unsigned long Rgb(unsigned r, unsigned g, unsigned b) {
    return static_cast<unsigned long>(r | (g << 8) | (b << 16));
}

// What has to stand between a directive's word and its terminator: nothing, a run of digits, or a
// quoted string.
enum class Arg { None, Number, Quoted };

// PerformDirective reads the argument by this rule before it acts. The limits are inclusive and
// are checked for Arg::Number alone.
struct DirectiveRule {
    Arg arg;
    int min;
    int max;
};

// Indexed by directive id; slot 0 is never used.
constexpr DirectiveRule kRules[formulet::kDirectiveCount + 1] = {
    {Arg::None, 0, 0},                              // (none)
    {Arg::None, 0, 0},                              // b
    {Arg::None, 0, 0},                              // i
    {Arg::None, 0, 0},                              // strike
    {Arg::None, 0, 0},                              // ul
    {Arg::None, 0, 0},                              // plain
    {Arg::Number, 0, INT_MAX},                      // fs
    {Arg::Number, 0, 255},                          // rgbr
    {Arg::Number, 0, 255},                          // rgbg
    {Arg::Number, 0, 255},                          // rgbb
    {Arg::Number, 0, INT_MAX},                      // up
    {Arg::Number, 0, INT_MAX},                      // dn
    {Arg::Quoted, 0, 0},                            // f
    {Arg::Number, 0, 255},                          // a
    {Arg::None, 0, 0},                              // date
    {Arg::None, 0, 0},                              // time
    {Arg::None, 0, 0},                              // black
    {Arg::None, 0, 0},                              // blue
    {Arg::None, 0, 0},                              // green
    {Arg::None, 0, 0},                              // cyan
    {Arg::None, 0, 0},                              // red
    {Arg::None, 0, 0},                              // magenta
    {Arg::None, 0, 0},                              // yellow
    {Arg::None, 0, 0},                              // white
    {Arg::None, 0, 0},                              // gray
    {Arg::Number, 1, CMTXContext::kSavedPositions}, // sp
    {Arg::Number, 1, CMTXContext::kSavedPositions}, // rp
};

// The named colours, in directive order from black.
constexpr unsigned long kNamedColors[] = {
    Rgb(0, 0, 0),     Rgb(0, 0, 255),   Rgb(0, 255, 0),     Rgb(0, 255, 255),   Rgb(255, 0, 0),
    Rgb(255, 0, 255), Rgb(255, 255, 0), Rgb(255, 255, 255), Rgb(127, 127, 127),
};
// The default case of PerformDirective indexes the table with id - DIR_BLACK, so ids 16 to 24 need
// exactly nine entries.
static_assert(std::size(kNamedColors) == formulet::DIR_GRAY - formulet::DIR_BLACK + 1);

// Bit position of the byte each colour-byte directive replaces.
int ColorByteShift(int id) {
    // The three ids must stay consecutive in this order: red gives 0, green 8 and blue 16.
    return (id - formulet::DIR_RED_BYTE) * 8;
}

// The cast matters because isalpha is undefined for negative values, which the bytes of a UTF-8
// sequence are wherever char is signed.
bool IsLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Appends the current local time in the given strftime form.
void AppendTime(char*& out, const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    // The count leaves out the terminator, and none is copied because Flush adds it. Both formats
    // in use give eight characters, well within text.
    size_t n = std::strftime(text, sizeof text, format, &local);
    std::memcpy(out, text, n);
    out += n;
}

// Appends the character with code n. Codes from 128 are the Latin-1
// characters, written as their UTF-8 sequence; code 0 writes nothing, since
// it would end the run's text early.
void AppendCharCode(char*& out, int code) {
    if (code <= 0)
        return;
    // ASCII takes one byte. Above it the top two bits go into the lead byte and the low six into
    // the second: 233 (0xE9) becomes 0xC3 0xA9. Two bytes are enough because the directive's rule
    // stops at 255.
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
        return;
    }
    *out++ = static_cast<char>(0xC0 | (code >> 6));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
}

// Turns the standard library's allocation failures into the module's own exception. An HVException
// thrown while the item is copied passes through unchanged.
template <typename T> void PushBackOrRaise(std::vector<T>& v, const T& item) {
    try {
        v.push_back(item);
    } catch (const std::bad_alloc&) {
        FORMULET_RAISE(HVException::OUT_OF_GLOBAL_MEMORY);
    } catch (const std::length_error&) {
        FORMULET_RAISE(HVException::OUT_OF_GLOBAL_MEMORY);
    }
}

// Records where a parse error was found; ParserErrorMsg releases it.
#define FORMULET_PARSE_ERROR(id) (HVLockErrorSourceInfo(__FILE_NAME__, __LINE__), ParserErrorMsg(id))

} // namespace

// ---------------------------------------------------------------------------
// Construction

CMTXContext::CMTXContext(HVTextIF& textIF, double charsPerTab, unsigned short options)
    : m_options(options), m_textStart(nullptr), m_cursor(nullptr), m_charsPerTab(charsPerTab), m_tabWidth(0),
      m_horizExtent(0), m_yUp(false), m_textIF(&textIF) {
    PartialReset();
    tagGRECT blank{0, 0, 0, 0};
    textIF.GetBounds(" ", blank);
    // The top edge of a blank tells which way y grows: a value of zero or more means upward. The
    // up and down directives, the placeholder and the stacked box all depend on this flag.
    m_yUp = blank.top >= 0;
}

// A context cannot be copied: the constructor and the assignment both raise. It borrows the text
// interface by pointer and holds cursors into the text being parsed.
CMTXContext::CMTXContext(const CMTXContext& other)
    : m_options(0), m_textStart(nullptr), m_cursor(nullptr), m_charsPerTab(0), m_tabWidth(0),
      m_horizExtent(0), m_yUp(false), m_textIF(other.m_textIF) {
    FORMULET_RAISE(HVException::INTERNAL_INCONSISTENCY);
}

CMTXContext& CMTXContext::operator=(const CMTXContext&) {
    FORMULET_RAISE(HVException::INTERNAL_INCONSISTENCY);
}

CMTXContext::~CMTXContext() = default;

// Puts the pen at the line origin and clears box, extent and saved positions. It runs at the start
// of a parse and again for each line, so a position saved on one line is not available on the
// next.
void CMTXContext::PartialReset() {
    m_lineOrigin = tagGPOINT{0, 0};
    m_pen = tagGPOINT{0, 0};
    m_box.SetBogus();
    m_horizExtent = 0;
    for (GPoint2& p : m_savedPositions)
        p.Set(0, 0);
}

// Decides whether the text needs the parser at all. The text must not be null; Parse replaces a
// null with an empty string before it asks.
bool CMTXContext::ContainsMathText(const char* text) const {
    const char* set = TheVocabulary().mathSet;
    return set[0] != '\0' && std::strpbrk(text, set) != nullptr;
}

// ---------------------------------------------------------------------------
// Parsing

CMTXContext::RETVAL CMTXContext::Parse(const char* text, CMTXSubStringList& list) {
    std::vector<CMTXSubStringList> lines;
    RETVAL result = Parse(text, lines);
    if (result != MTX_OK)
        return result;
    // Built aside, so that the caller's list is untouched if memory runs out.
    CMTXSubStringList combined(list);
    // The runs already carry stacked and aligned positions when OPT_BOXES is set, so flattening
    // the lines loses nothing needed for drawing.
    for (const CMTXSubStringList& line : lines)
        for (int i = 0; i < line.GetNumItems(); ++i)
            combined.AppendItem(*line.GetItemPtr(i));
    list = combined;
    return MTX_OK;
}

// Appends the parsed lines to the caller's vector and leaves the overall box and extent in the
// context. The box and the line positions are worked out under OPT_BOXES, the extent under either
// measuring option.
CMTXContext::RETVAL CMTXContext::Parse(const char* text, std::vector<CMTXSubStringList>& lines) {
    PartialReset();
    HVTextIF::_TXTMETRICS metrics{};
    m_textIF->GetMetrics(metrics);
    // Fixed here for the whole parse from the attributes in force at the start, so a later size or
    // face directive does not move the tab stops.
    m_tabWidth = metrics.charWidth * m_charsPerTab;
    if (text == nullptr)
        text = "";
    m_textStart = m_cursor = text;

    // Empty text adds no line, so it has to return before CalcListArrayBBox, which raises on an
    // empty array. Its box and extent are measured whatever the options are.
    if (*text == '\0') {
        tagGRECT box{0, 0, 0, 0};
        m_textIF->GetBounds("", box);
        m_box = box;
        tagGPOINT extent{0, 0};
        m_textIF->GetExtent("", extent);
        m_horizExtent = extent.x;
        return MTX_OK;
    }

    std::vector<CMTXSubStringList> parsed;
    RETVAL result = MTX_OK;
    if (!ContainsMathText(text)) {
        CMTXSubStringList line;
        result = AddStringToList(text, line);
        if (result == MTX_OK)
            PushBackOrRaise(parsed, line);
    } else {
        result = ParseMultiLine(parsed);
    }
    if (result == MTX_OK) {
        if (m_options & (OPT_BOXES | OPT_EXTENTS))
            CalcListArrayHorizExtent(parsed, m_horizExtent);
        // The order matters: AlignLines measures each line against m_box.right, so the overall box
        // must exist before any line is moved.
        if (m_options & OPT_BOXES) {
            CalcListArrayBBox(parsed, m_box);
            AlignLines(parsed);
        }
    }
    // After a parse error this still hands over the lines finished before the bad one, neither
    // stacked nor aligned. The single-list Parse drops them.
    for (const CMTXSubStringList& line : parsed)
        PushBackOrRaise(lines, line);
    return result;
}

// Cuts one list for each line until the text ends. A separator at the very end starts one more,
// empty line, so a single word followed by a separator gives two lines.
CMTXContext::RETVAL CMTXContext::ParseMultiLine(std::vector<CMTXSubStringList>& lines) {
    const Vocabulary& v = TheVocabulary();
    for (;;) {
        CMTXSubStringList list;
        PartialReset();
        RETVAL result = RecursiveParser(list);
        if (result != MTX_OK)
            return result;
        char ender = *m_cursor;
        // Stepping over the ender before judging it puts a stray closing brace in front of the
        // marker that PlaceMarker builds.
        if (ender != '\0')
            ++m_cursor;
        if (ender != '\0' && ender != v.lineSeparator)
            return FORMULET_PARSE_ERROR(formulet::IDS_MTX_UNBALANCED_BRACES);
        if (list.GetNumItems() == 0)
            AddPlaceholder(list);
        PushBackOrRaise(lines, list);
        if (ender == '\0')
            return MTX_OK;
    }
}

// An empty line keeps one line's height through a run with no text.
void CMTXContext::AddPlaceholder(CMTXSubStringList& list) {
    CMTXSubString run;
    run.SetPosition(m_pen);
    if (m_options & OPT_BOXES) {
        tagGRECT box{0, 0, 0, 0};
        m_textIF->GetBounds(" ", box);
        double height = m_textIF->GetHeight();
        // Only the top edge is replaced, a full text height away from the bottom: with y upward, a
        // bottom of -2 and a height of 10 give a top of 8.
        box.top = m_yUp ? box.bottom + height : box.bottom - height;
        run.SetBBox(box);
    }
    run.SetHorizExtent(0);
    // RecursiveParser has restored the text state by now, so the run gets the attributes in force
    // outside the line, not those set by directives on it.
    run.SetAttributes(*m_textIF);
    list.AppendItem(run);
}

CMTXContext::RETVAL CMTXContext::RecursiveParser(CMTXSubStringList& list) {
    if (*m_cursor == '\0')
        return MTX_OK;
    // One buffer serves every level of the line: a level flushes what it
    // holds before an inner level starts and the inner level flushes before
    // it ends, so the outer level resumes with an empty buffer.
    size_t remaining = std::strlen(m_cursor);
    // HVSafeMalloc takes an unsigned size. This bound keeps twice the length plus the terminator
    // from wrapping round to a small buffer.
    if (remaining > (UINT_MAX - 1) / kBufferFactor)
        FORMULET_RAISE(HVException::OUT_OF_GLOBAL_MEMORY);
    HVSafeMalloc holder(static_cast<unsigned>(kBufferFactor * remaining + 1));
    char* buffer = static_cast<char*>(holder.GetMemPtr());
    if (buffer == nullptr)
        FORMULET_RAISE(HVException::OUT_OF_GLOBAL_MEMORY);
    return ParseGroup(list, buffer, 1);
}

// Scopes the text attributes to one brace group, or to the whole line at depth 1. The pen and the
// saved positions are not scoped: a shift made inside a group still holds after it closes.
CMTXContext::RETVAL CMTXContext::ParseGroup(CMTXSubStringList& list, char* buffer, int depth) {
    if (*m_cursor == '\0')
        return MTX_OK;
    m_textIF->PreserveState();
    RETVAL result;
    try {
        result = ParseLevel(list, buffer, depth);
    } catch (...) {
        // The state is restored on this path too, so each PreserveState has its RestoreState even
        // when a raise passes through nested groups.
        m_textIF->RestoreState();
        throw;
    }
    m_textIF->RestoreState();
    return result;
}

// Copies plain characters to the buffer and cuts a run whenever something changes the attributes
// or the pen. Each flush comes before the change, so a run is measured with the attributes it was
// written under.
CMTXContext::RETVAL CMTXContext::ParseLevel(CMTXSubStringList& list, char* buffer, int depth) {
    const Vocabulary& v = TheVocabulary();
    char* out = buffer;
    for (;;) {
        const char c = *m_cursor;
        RETVAL result = MTX_OK;
        // The end of the text is tested first, so a vocabulary character that is zero can match
        // nothing in the branches below.
        if (c == '\0' || c == v.groupClose || c == v.lineSeparator)
            return Flush(buffer, out, list); // the ender stays for the caller
        if (c == v.groupOpen) {
            if ((result = Flush(buffer, out, list)) != MTX_OK)
                return result;
            ++m_cursor;
            // The line itself is depth 1, so 255 groups can be open inside one another and opening
            // the next one is an error.
            if (depth >= kMaxGroupDepth)
                return FORMULET_PARSE_ERROR(formulet::IDS_MTX_UNBALANCED_BRACES);
            if ((result = ParseGroup(list, buffer, depth + 1)) != MTX_OK)
                return result;
            if (*m_cursor != '\0')
                ++m_cursor;
        } else if (c == v.introducer) {
            int id = GetDirectiveID();
            if (id < 0)
                return FORMULET_PARSE_ERROR(formulet::IDS_MTX_UNKNOWN_DIRECTIVE);
            // Zero means an escaped markup character: the cursor stands on it and it is copied as
            // plain text without cutting the run.
            if (id == 0) {
                *out++ = *m_cursor++;
            } else {
                if ((result = Flush(buffer, out, list)) != MTX_OK)
                    return result;
                // The directive gets the freshly emptied buffer, so the output of a character,
                // date or time directive becomes the start of the next run.
                if ((result = PerformDirective(id, out)) != MTX_OK)
                    return result;
            }
        } else if (c == v.tab) {
            if ((result = Flush(buffer, out, list)) != MTX_OK)
                return result;
            ++m_cursor;
            AdvanceTab();
        } else if (c == v.ignored) {
            ++m_cursor;
        } else {
            *out++ = *m_cursor++;
        }
    }
}

// Ends the pending text and turns it into a run. With nothing pending, AddStringToList adds no
// run, so callers need not check first.
CMTXContext::RETVAL CMTXContext::Flush(char* buffer, char*& out, CMTXSubStringList& list) {
    *out = '\0';
    out = buffer;
    return AddStringToList(buffer, list);
}

// Moves the pen to the next stop, counted from the line origin. With stops 8 apart, a pen at 20
// goes to 24, and a pen exactly on 16 also goes to 24.
void CMTXContext::AdvanceTab() {
    const double w = m_tabWidth;
    // Written as a negated comparison so that a NaN width is refused along with zero and negative
    // ones; the division below needs a positive, finite width.
    if (!(w > 0) || !std::isfinite(w))
        return;
    double stops = std::trunc((m_pen.x - m_lineOrigin.x) / w);
    m_pen.x = m_lineOrigin.x + w * (stops + 1);
}

// Makes one run at the pen and moves the pen by the run's measured width. Without a measuring
// option the pen does not advance, so successive runs share a position unless a directive or tab
// moves it.
CMTXContext::RETVAL CMTXContext::AddStringToList(const char* text, CMTXSubStringList& list) {
    if (*text == '\0')
        return MTX_OK;
    CMTXSubString run;
    run.SetText(text);
    run.SetPosition(m_pen);
    if (m_options & (OPT_BOXES | OPT_EXTENTS)) {
        if (m_options & OPT_BOXES) {
            tagGRECT box{0, 0, 0, 0};
            m_textIF->GetBounds(text, box);
            // This box is relative to the run's own start; CMTXSubStringList::CalcBBox adds the
            // position later.
            run.SetBBox(box);
        }
        tagGPOINT extent{0, 0};
        m_textIF->GetExtent(text, extent);
        run.SetHorizExtent(extent.x);
        m_pen.x += extent.x;
    }
    run.SetAttributes(*m_textIF);
    list.AppendItem(run);
    return MTX_OK;
}

// ---------------------------------------------------------------------------
// Directives

int CMTXContext::GetDirectiveID() {
    // Returns the slot of the word, 0 for an escaped character, or a negative message id. The word
    // ends at the first byte that is not a letter, which leaves a number or quote directly after
    // it for PerformDirective.
    const Vocabulary& v = TheVocabulary();
    ++m_cursor; // the introducer
    char word[formulet::kDirectiveSlot];
    size_t length = 0;
    bool tooLong = false;
    // Letters are lowered before the comparison, so the vocabulary words match when they are
    // stored in lower case. An overlong word is still read to its end but can match nothing.
    for (; IsLetter(*m_cursor); ++m_cursor) {
        if (length + 1 < sizeof word)
            word[length++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*m_cursor)));
        else
            tooLong = true;
    }
    word[length] = '\0';
    if (length == 0) {
        char c = *m_cursor;
        bool escaped = c != '\0' && (c == v.groupOpen || c == v.groupClose || c == v.introducer);
        return escaped ? 0 : -static_cast<int>(formulet::IDS_MTX_UNKNOWN_DIRECTIVE);
    }
    if (!tooLong)
        for (int slot = 1; slot <= formulet::kDirectiveCount; ++slot)
            if (std::strcmp(word, v.words[slot]) == 0)
                return slot;
    return -static_cast<int>(formulet::IDS_MTX_UNKNOWN_DIRECTIVE);
}

// Without any digits the result is 0 and the cursor stays put. A size directive accepts that as
// zero, while the position directives refuse it, their range starting at 1.
int CMTXContext::ParseInteger() {
    // Saturates, so that an overlong number fails the range checks.
    long long value = 0;
    for (; IsDigit(*m_cursor); ++m_cursor)
        value = std::min<long long>(value * 10 + (*m_cursor - '0'), INT_MAX);
    return static_cast<int>(value);
}

// Copies the text between two quote characters into buffer, which must hold kFaceBufferSize bytes.
// A missing opening or closing quote and an overlong name all give the same error.
CMTXContext::RETVAL CMTXContext::ParseQuotedString(char* buffer) {
    const char quote = TheVocabulary().quote;
    if (*m_cursor != quote)
        return FORMULET_PARSE_ERROR(formulet::IDS_MTX_NOT_QUOTED);
    ++m_cursor;
    int length = 0;
    for (; *m_cursor != '\0' && *m_cursor != quote; ++m_cursor) {
        if (length == kFaceBufferSize - 1)
            return FORMULET_PARSE_ERROR(formulet::IDS_MTX_NOT_QUOTED);
        buffer[length++] = *m_cursor;
    }
    if (*m_cursor == '\0')
        return FORMULET_PARSE_ERROR(formulet::IDS_MTX_NOT_QUOTED);
    buffer[length] = '\0';
    ++m_cursor;
    return MTX_OK;
}

// Reads and checks the argument, applies the directive, then demands the terminator. The effect
// comes before that last check; on an error ParseGroup still restores the text attributes.
CMTXContext::RETVAL CMTXContext::PerformDirective(int id, char*& out) {
    using namespace formulet;
    if (id < 1 || id > kDirectiveCount)
        FORMULET_RAISE(HVException::INTERNAL_INCONSISTENCY);
    const DirectiveRule& rule = kRules[id];
    int n = 0;
    char face[kFaceBufferSize] = "";
    if (rule.arg == Arg::Number) {
        n = ParseInteger();
        if (n < rule.min || n > rule.max)
            return FORMULET_PARSE_ERROR(IDS_MTX_NUMBER_RANGE);
    } else if (rule.arg == Arg::Quoted) {
        RETVAL result = ParseQuotedString(face);
        if (result != MTX_OK)
            return result;
    }

    HVTextIF& t = *m_textIF;
    switch (id) {
    case DIR_BOLD:
        t.SetWeight(7);
        break;
    case DIR_ITALIC:
        t.SetStyle(t.GetStyle() | 1);
        break;
    case DIR_STRIKE:
        t.SetStyle(t.GetStyle() | 4);
        break;
    case DIR_UNDERLINE:
        t.SetStyle(t.GetStyle() | 2);
        break;
    case DIR_PLAIN:
        t.SetStyle(0);
        t.SetWeight(4);
        break;
    case DIR_SIZE:
        // The number is a percentage of the current height, so sizes compound: 50 inside 50 leaves
        // a quarter.
        t.SetHeight(t.GetHeight() * n * 0.01);
        break;
    case DIR_RED_BYTE:
    case DIR_GREEN_BYTE:
    case DIR_BLUE_BYTE: {
        int shift = ColorByteShift(id);
        // Clears the one byte to be replaced and anything above 24 bits. Setting green to 128 on
        // 0x0000FF gives 0x0080FF.
        unsigned long color = t.GetColor() & 0x00FFFFFFul & ~(0xFFul << shift);
        t.SetColor(color | (static_cast<unsigned long>(n) << shift));
        break;
    }
    case DIR_UP:
    case DIR_DOWN: {
        double shift = t.GetHeight() * n * 0.01;
        bool towardTop = id == DIR_UP;
        // The shift is added when the wanted direction is the one in which y grows, and subtracted
        // otherwise. At height 10, up 50 moves the pen by +5 with y upward and by -5 with y
        // downward.
        m_pen.y += (towardTop == m_yUp) ? shift : -shift;
        break;
    }
    case DIR_FACE:
        t.SetFace(face);
        // The character set, pitch and family described the old face, so they are reset with it.
        t.SetCharset(0);
        t.SetPitch(0);
        t.SetFamily(0);
        break;
    case DIR_CHAR:
        AppendCharCode(out, n);
        break;
    case DIR_DATE:
        AppendTime(out, "%m/%d/%y");
        break;
    case DIR_TIME:
        AppendTime(out, "%H:%M:%S");
        break;
    case DIR_SAVE_POS:
        // Stored relative to the line origin. The range check has kept n between 1 and
        // kSavedPositions, so the index is valid.
        m_savedPositions[n - 1].Set(m_pen.x - m_lineOrigin.x, m_pen.y - m_lineOrigin.y);
        break;
    case DIR_RESTORE_POS:
        // A slot not saved on this line still holds zeros, so restoring it takes the pen back to
        // the line origin.
        m_pen.x = m_savedPositions[n - 1].x + m_lineOrigin.x;
        m_pen.y = m_savedPositions[n - 1].y + m_lineOrigin.y;
        break;
    default: // the named colours
        t.SetColor(kNamedColors[id - DIR_BLACK]);
        break;
    }
    return CheckTerminator();
}

CMTXContext::RETVAL CMTXContext::CheckTerminator() {
    // The second test covers a vocabulary whose terminator is zero: the end of the text would
    // match it and the cursor would step past the string.
    if (*m_cursor != TheVocabulary().terminator || *m_cursor == '\0')
        return FORMULET_PARSE_ERROR(formulet::IDS_MTX_BAD_TERMINATOR);
    ++m_cursor;
    return MTX_OK;
}

// ---------------------------------------------------------------------------
// Layout

void CMTXContext::AccumulateBounds(GRect& box, const tagGRECT& add) const {
    GRect r(add);
    r.Normalize();
    box.AccumulatePoint(r.TopLeft());
    box.AccumulatePoint(r.BottomRight());
}

// Finds the box around all lines as they will stand once stacked. AlignLines repeats the same
// shift arithmetic, so the two must be changed together.
void CMTXContext::CalcListArrayBBox(const std::vector<CMTXSubStringList>& lines, GRect& box) const {
    if (lines.empty())
        FORMULET_RAISE(HVException::INTERNAL_INCONSISTENCY);
    box.SetBogus();
    GRect previous = lines[0].CalcBBox();
    AccumulateBounds(box, previous);
    // Each line's top touches the bottom of the line before it.
    double shift = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        GRect current = lines[i].CalcBBox();
        // Both boxes are unshifted, so the steps add up. With y upward and each line from 8 down
        // to -2, the second line moves by -10 and the third by -20.
        shift += previous.bottom - current.top;
        GRect moved = current;
        moved.Offset(0, shift);
        AccumulateBounds(box, moved);
        previous = current;
    }
    if (!m_yUp)
        box.NormalizeYDown();
}

void CMTXContext::CalcListArrayHorizExtent(const std::vector<CMTXSubStringList>& lines,
                                           double& extent) const {
    extent = 0;
    for (const CMTXSubStringList& line : lines)
        extent = std::max(extent, line.CalcHorizExtent());
}

// How far a line moves right inside the overall box for alignments 1 left, 2 centre and 3 right. A
// line ending at 60 in a box ending at 100 moves 0, 20 or 40.
double CMTXContext::HorizOffset(double boxRight, double lineRight) const {
    switch (m_textIF->GetHorizAlignment()) {
    case 1:
        return 0;
    case 2:
        return (boxRight - lineRight) * 0.5;
    case 3:
        return boxRight - lineRight;
    default:
        FORMULET_RAISE(HVException::INTERNAL_INCONSISTENCY);
    }
}

void CMTXContext::AlignLines(std::vector<CMTXSubStringList>& lines) const {
    GRect previous = lines[0].CalcBBox();
    lines[0].OffsetPosition(tagGPOINT{HorizOffset(m_box.right, previous.right), 0});
    double shift = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        // Measured before the line is moved, since moving its runs would change the result and
        // upset the next line's shift.
        GRect current = lines[i].CalcBBox();
        shift += previous.bottom - current.top;
        lines[i].OffsetPosition(tagGPOINT{HorizOffset(m_box.right, current.right), shift});
        previous = current;
    }
}

// Gives the origin at which to draw the parsed runs so that the box meets the anchor as the text
// interface's alignment asks. It needs the box that Parse computes under OPT_BOXES.
tagGPOINT CMTXContext::CalcLeftBaseline(const tagGPOINT& anchor) {
    // The forms hold for either direction of the y axis: each puts the
    // chosen edge of the box at the anchor.
    tagGPOINT start{anchor.x, anchor.y};
    switch (m_textIF->GetVertAlignment()) {
    case 1:
        start.y = anchor.y - m_box.top;
        break;
    case 2:
        break;
    case 3:
        start.y = anchor.y - m_box.bottom;
        break;
    case 4:
        // With the anchor at 100 and a box from 8 to -12, the start is 102, and the drawn box runs
        // from 110 to 90, centred on the anchor.
        start.y = anchor.y - (m_box.top + m_box.bottom) * 0.5;
        break;
    default:
        FORMULET_RAISE(HVException::INTERNAL_INCONSISTENCY);
    }
    switch (m_textIF->GetHorizAlignment()) {
    case 1:
        break;
    case 2:
        start.x = anchor.x - m_box.right * 0.5;
        break;
    case 3:
        start.x = anchor.x - m_box.right;
        break;
    default:
        FORMULET_RAISE(HVException::INTERNAL_INCONSISTENCY);
    }
    return start;
}

// ---------------------------------------------------------------------------
// Parse errors

CMTXContext::RETVAL CMTXContext::ErrorCodeToReturnValue(unsigned messageId) const {
    if (messageId < formulet::IDS_MTX_UNBALANCED_BRACES || messageId > formulet::IDS_MTX_NOT_QUOTED)
        FORMULET_RAISE(HVException::INTERNAL_INCONSISTENCY);
    // The message ids and the error values of RETVAL must run in the same order: 24600 gives 1 and
    // 24604 gives 5.
    return static_cast<RETVAL>(messageId - formulet::IDS_MTX_UNBALANCED_BRACES + 1);
}

// Builds the text that shows the user where parsing stopped: up to 40 bytes before the cursor,
// then an arrow. With the cursor at byte 100 it starts at byte 60, behind an ellipsis.
std::string CMTXContext::PlaceMarker() const {
    size_t before = static_cast<size_t>(m_cursor - m_textStart);
    size_t start = before > kMarkerContext ? before - kMarkerContext : 0;
    while (start < before && (static_cast<unsigned char>(m_textStart[start]) & 0xC0) == 0x80)
        ++start; // never begin inside a UTF-8 sequence
    std::string marker = "\r\n\r\n";
    if (before > kMarkerContext)
        marker += "...";
    marker.append(m_textStart + start, before - start);
    marker += "<---\r\n";
    return marker;
}

// The step that found the error holds the error-source lock; every way out
// of here releases it exactly once.
CMTXContext::RETVAL CMTXContext::ParserErrorMsg(unsigned messageId) {
    using namespace formulet;
    // Checked here although ErrorCodeToReturnValue checks as well, because its raise would take
    // the error-source lock a second time.
    if (messageId < IDS_MTX_UNBALANCED_BRACES || messageId > IDS_MTX_NOT_QUOTED)
        HVRaiseLockedException(HVException::INTERNAL_INCONSISTENCY, kModuleName, kModuleId, kEventId);
    RETVAL result = ErrorCodeToReturnValue(messageId);
    if (!(m_options & OPT_REPORT_ERRORS)) {
        HVUnlockErrorSourceInfo();
        return result;
    }
    const char* format = plat::FindString(LibraryModule(), messageId);
    if (format == nullptr)
        HVRaiseLockedException(HVException::OUT_OF_GLOBAL_MEMORY, kModuleName, kModuleId, kEventId);
    std::string message;
    try {
        message = plat::Format(format, PlaceMarker().c_str());
    } catch (const std::bad_alloc&) {
        HVRaiseLockedException(HVException::OUT_OF_GLOBAL_MEMORY, kModuleName, kModuleId, kEventId);
    }
    char sourceFile[256] = "";
    // The recorded file name is copied while the lock is still held, since it may change once the
    // lock is released.
    if (const char* recorded = HVGetErrorSourceFilePtr())
        std::snprintf(sourceFile, sizeof sourceFile, "%s", recorded);
    int sourceLine = HVGetErrorSourceLine();
    HVUnlockErrorSourceInfo();

    _HVERRINFO info{};
    info.wFlags = 0x8001;
    info.wMessageID = static_cast<uint16_t>(messageId);
    info.wModuleID = kModuleId;
    info.wEventID = kEventId;
    info.hInstance = LibraryModule();
    info.pszModule = kModuleName;
    info.pszSourceFile = sourceFile;
    info.nSourceLine = sourceLine;
    // The record points at locals of this function, so its strings are valid only until the call
    // below returns.
    info.pszMessage = message.c_str();
    info.pszHelpFile = nullptr;
    HVCallErrorFunc(info); // the result does not depend on the answer
    return result;
}

} // namespace hvs
