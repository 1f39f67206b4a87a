// Runs of laid-out math text and run lists.
#include <formulet/MTXSubString.h>

#include "mtxcom.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace hvs {

namespace {

// SetAttributes accepts a face name of up to 255 bytes plus the terminator.
constexpr int kFaceBufferSize = 256;
constexpr const char* kDefaultFace = "Arial";

// Returns a malloc'd copy that the caller must release with free; a null counts as an empty
// string.
char* CopyText(const char* text) {
    if (text == nullptr)
        text = "";
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy == nullptr)
        FORMULET_RAISE(HVException::OUT_OF_GLOBAL_MEMORY);
    std::memcpy(copy, text, n);
    return copy;
}

// Replaces *slot with a copy of text; the old string stays when the copy fails.
void ReplaceText(char*& slot, const char* text) {
    // Copying before freeing also lets text point into the very string being replaced.
    char* copy = CopyText(text);
    std::free(slot);
    slot = copy;
}

} // namespace

// ---------------------------------------------------------------------------
// CMTXSubString

CMTXSubString::CMTXSubString() : m_text(nullptr), m_face(nullptr) {
    // The pointers are null before this call because Initialize ends by freeing whatever they
    // hold. The numbers after the face are weight, style, character set, pitch, family and colour.
    Initialize("", tagGPOINT{0, 0}, tagGRECT{0, 0, 0, 0}, 0.0, 0.0, kDefaultFace, 4, 0, 1, 2, 2, 0);
}

CMTXSubString::CMTXSubString(const CMTXSubString& other) : m_text(nullptr), m_face(nullptr) {
    Initialize(other);
}

// Initialize copies both strings before it changes the run, so a failed assignment leaves the old
// contents in place.
CMTXSubString& CMTXSubString::operator=(const CMTXSubString& other) {
    if (this != &other)
        Initialize(other);
    return *this;
}

CMTXSubString::~CMTXSubString() {
    FreeAll();
}

void CMTXSubString::Initialize(const CMTXSubString& other) {
    Initialize(other.m_text, other.m_position, other.m_box, other.m_horizExtent, other.m_height, other.m_face,
               other.m_weight, other.m_style, other.m_charset, other.m_pitch, other.m_family, other.m_color);
}

void CMTXSubString::Initialize(const char* text, const tagGPOINT& position, const tagGRECT& box,
                               double horizExtent, double height, const char* face, int weight, int style,
                               int charset, int pitch, int family, unsigned long color) {
    // Both copies are made before anything changes, so a failure leaves the
    // run as it was.
    char* newText = CopyText(text);
    char* newFace;
    // If the second copy fails, the first belongs to nobody yet and has to be released here.
    try {
        newFace = CopyText(face);
    } catch (...) {
        std::free(newText);
        throw;
    }
    FreeAll();
    m_text = newText;
    m_face = newFace;
    m_position = position;
    m_box = box;
    m_horizExtent = horizExtent;
    m_height = height;
    m_weight = weight;
    m_style = style;
    m_charset = charset;
    m_pitch = pitch;
    m_family = family;
    m_color = color;
}

void CMTXSubString::SetText(const char* text) {
    ReplaceText(m_text, text);
}

void CMTXSubString::SetFace(const char* face) {
    ReplaceText(m_face, face);
}

// Nulls the pointers after freeing, so a second call does no harm. Both strings are gone until
// Initialize sets new ones.
void CMTXSubString::FreeAll() {
    std::free(m_text);
    std::free(m_face);
    m_text = nullptr;
    m_face = nullptr;
}

void CMTXSubString::OffsetPosition(const tagGPOINT& offset) {
    m_position.x += offset.x;
    m_position.y += offset.y;
}

// Takes a snapshot of the text interface's current attributes, so that the run can be drawn later
// when the interface holds others. Text, position and measurements are not touched.
void CMTXSubString::SetAttributes(HVTextIF& textIF) {
    int length = textIF.GetFace(nullptr);
    // The null call asks for the length alone. The name is fetched only once it is known to fit
    // with its terminator.
    if (length < 0 || length >= kFaceBufferSize)
        FORMULET_RAISE(HVException::INTERNAL_INCONSISTENCY);
    char face[kFaceBufferSize] = "";
    textIF.GetFace(face);
    face[kFaceBufferSize - 1] = '\0';
    SetFace(face);
    m_color = textIF.GetColor();
    m_weight = static_cast<int>(textIF.GetWeight());
    m_style = static_cast<int>(textIF.GetStyle());
    m_charset = static_cast<int>(textIF.GetCharset());
    m_pitch = static_cast<int>(textIF.GetPitch());
    m_family = static_cast<int>(textIF.GetFamily());
    m_height = textIF.GetHeight();
}

// Puts the snapshot back on the text interface and does not restore what was there before.
// Alignments 1 and 2 make the drawing point the left end of the baseline, which is what run
// positions denote.
void CMTXSubString::SetTextIFAttributes(HVTextIF& textIF) const {
    textIF.SetHorizAlignment(1);
    textIF.SetVertAlignment(2);
    textIF.SetFace(m_face);
    textIF.SetColor(m_color);
    textIF.SetWeight(static_cast<unsigned>(m_weight));
    textIF.SetStyle(static_cast<unsigned>(m_style));
    textIF.SetCharset(static_cast<unsigned>(m_charset));
    textIF.SetPitch(static_cast<unsigned>(m_pitch));
    textIF.SetFamily(static_cast<unsigned>(m_family));
    textIF.SetHeight(m_height);
}

// Sets no attributes itself; SetTextIFAttributes has to come first, as the list's Draw does it.
bool CMTXSubString::Draw(HVTextIF& textIF, const GPoint2& origin) const {
    return textIF.Draw(GPoint2(origin.x + m_position.x, origin.y + m_position.y), m_text);
}

// ---------------------------------------------------------------------------
// CMTXSubStringList

CMTXSubStringList::CMTXSubStringList() = default;

CMTXSubStringList::CMTXSubStringList(const CMTXSubStringList& other) {
    try {
        m_items = other.m_items;
    } catch (const std::bad_alloc&) {
        FORMULET_RAISE(HVException::OUT_OF_GLOBAL_MEMORY);
    }
}

CMTXSubStringList& CMTXSubStringList::operator=(const CMTXSubStringList& other) {
    if (this == &other)
        return *this;
    try {
        // The copy is completed before the swap, so a failure leaves this list unchanged.
        std::vector<CMTXSubString> copy(other.m_items);
        m_items.swap(copy);
    } catch (const std::bad_alloc&) {
        FORMULET_RAISE(HVException::OUT_OF_GLOBAL_MEMORY);
    }
    return *this;
}

CMTXSubStringList::~CMTXSubStringList() = default;

int CMTXSubStringList::GetNumItems() const {
    return static_cast<int>(m_items.size());
}

// The pointer refers into the list's own array: appending, assigning or freeing can make it
// invalid. The run can be changed through it even though the method is const.
CMTXSubString* CMTXSubStringList::GetItemPtr(int index) const {
    if (index < 0 || index >= GetNumItems())
        FORMULET_RAISE(HVException::INTERNAL_INCONSISTENCY);
    return &m_items[static_cast<size_t>(index)];
}

void CMTXSubStringList::AppendItem(const CMTXSubString& item) {
    try {
        // A full array grows by its count, or by one when empty.
        if (m_items.size() == m_items.capacity())
            m_items.reserve(m_items.size() + std::max<size_t>(m_items.size(), 1));
        m_items.push_back(item);
    } catch (const std::bad_alloc&) {
        FORMULET_RAISE(HVException::OUT_OF_GLOBAL_MEMORY);
    } catch (const std::length_error&) {
        FORMULET_RAISE(HVException::OUT_OF_GLOBAL_MEMORY);
    }
}

void CMTXSubStringList::FreeAll() {
    // Swapping with an empty vector gives the memory back, which clear would not do.
    std::vector<CMTXSubString>().swap(m_items);
}

tagGRECT CMTXSubStringList::CalcBBox() const {
    // Starting from the origin keeps the list's baseline start inside the box.
    GRect result(0, 0, 0, 0);
    bool yDown = false;
    for (const CMTXSubString& run : m_items) {
        tagGPOINT p = run.GetPosition();
        tagGRECT b = run.GetBBox();
        double y1 = p.y + b.top;
        double y2 = p.y + b.bottom;
        // Corners are accumulated with the larger y first. A run from -8 to 2 has its top below
        // its bottom in value, so y grows downward; the edges are swapped here and the finished
        // box is turned over at the end.
        if (y1 < y2) {
            yDown = true;
            std::swap(y1, y2);
        }
        result.AccumulatePoint(tagGPOINT{p.x + b.left, y1});
        result.AccumulatePoint(tagGPOINT{p.x + b.right, y2});
    }
    if (yDown)
        result.NormalizeYDown();
    return result;
}

// Adds up the widths of the runs. Pen moves made by tabs or restored positions are not part of the
// sum.
double CMTXSubStringList::CalcHorizExtent() const {
    double sum = 0.0;
    for (const CMTXSubString& run : m_items)
        sum += run.GetHorizExtent();
    return sum;
}

// Moves all runs by the same amount, keeping their places relative to one another; AlignLines uses
// it to stack and align a line.
void CMTXSubStringList::OffsetPosition(const tagGPOINT& offset) const {
    for (CMTXSubString& run : m_items)
        run.OffsetPosition(offset);
}

// Draws the runs in list order and stops at the first failure, leaving earlier runs drawn. The
// text interface keeps the attributes of the last run tried.
bool CMTXSubStringList::Draw(HVTextIF& textIF, const GPoint2& origin) const {
    for (const CMTXSubString& run : m_items) {
        run.SetTextIFAttributes(textIF);
        if (!run.Draw(textIF, origin))
            return false;
    }
    return true;
}

} // namespace hvs
