// Named options and their lists.
#include "Module.h"

#include <toolbase/NamedID.h>

#include <platform/base/Numbers.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace {

// Keeps options as pairs of name and text, reads the text as a number, integer or boolean on
// request, and gathers options in a list with unique names. An option owns two malloc strings that
// are both set after construction; a failed allocation raises instead. With CONTENT_AUTO the kind
// is worked out from the text when it is asked for. The list stores options in raw storage, and
// additions go through MergeID, which replaces an option of the same name or appends, growing
// through Reserve.
constexpr const char* kTrue = "_true_";
constexpr const char* kFalse = "_false_";

char* CopyText(const char* text) {
    // Null is copied as an empty string, so a null result can mean nothing but lack of memory.
    const char* s = text ? text : "";
    size_t n = std::strlen(s) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy != nullptr)
        std::memcpy(copy, s, n);
    return copy;
}

// The number at the start of text, '.' as the decimal point whatever locale
// the host has set; 0 when there is none.
double ReadNumber(const char* text) {
    // The cast matters because isspace is undefined for negative char values.
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    std::string_view rest(text);
    double value = 0;
    return plat::ScanDouble(rest, value) ? value : 0;
}

bool HasDigit(const char* text) {
    for (const char* p = text; *p; ++p)
        if (*p >= '0' && *p <= '9')
            return true;
    return false;
}

} // namespace

HVNamedID::HVNamedID(const char* name, const char* idText, CONTENT_TYPE type) {
    Initialize(name, idText, type);
}

HVNamedID::HVNamedID(const HVNamedID& other) {
    Initialize(other.m_pszName, other.m_pszID, other.m_type);
}

// Takes over the strings without allocating, so it cannot raise, which Reserve depends on. The
// source is left with null strings and is fit only for destruction or a new assignment.
HVNamedID::HVNamedID(HVNamedID&& other) noexcept
    : m_pszName(std::exchange(other.m_pszName, nullptr)), m_pszID(std::exchange(other.m_pszID, nullptr)),
      m_type(other.m_type) {}

HVNamedID& HVNamedID::operator=(const HVNamedID& other) {
    if (this == &other)
        return *this;
    HVNamedID copy(other); // raises before anything of this one changes
    // After the swaps the copy holds the old strings, and its destructor frees them.
    std::swap(m_pszName, copy.m_pszName);
    std::swap(m_pszID, copy.m_pszID);
    m_type = copy.m_type;
    return *this;
}

HVNamedID::~HVNamedID() {
    FreeAll();
}

void HVNamedID::Initialize(const char* name, const char* idText, CONTENT_TYPE type) {
    m_type = type;
    m_pszName = CopyText(name);
    m_pszID = CopyText(idText);
    if (m_pszName == nullptr || m_pszID == nullptr) {
        // The destructor does not run for a constructor that raises, so a string that was
        // allocated must be freed here.
        FreeAll();
        TOOLBASE_RAISE(HVException::OUT_OF_GLOBAL_MEMORY);
    }
}

void HVNamedID::FreeAll() {
    std::free(m_pszName);
    std::free(m_pszID);
    m_pszName = nullptr;
    m_pszID = nullptr;
}

bool HVNamedID::NamesAreSame(const char* name) const {
    return name && std::strcmp(m_pszName, name) == 0;
}

bool HVNamedID::NamesAreSame(const HVNamedID& other) const {
    return NamesAreSame(other.m_pszName);
}

double HVNamedID::GetRealValue() const {
    return ReadNumber(m_pszID);
}

int HVNamedID::GetIntegerValue() const {
    double v = std::round(GetRealValue()); // half away from zero
    // NaN would fail both range checks below, and casting it to int is undefined.
    if (std::isnan(v))
        return 0;
    // Values out of range are clamped before the cast, so "3000000000" gives INT_MAX.
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

bool HVNamedID::GetBooleanValue() const {
    if (std::strcmp(m_pszID, kTrue) == 0)
        return true;
    // Just the two exact marker texts are accepted. Other text, "1" or an empty string included,
    // raises rather than counting as false.
    if (std::strcmp(m_pszID, kFalse) != 0)
        TOOLBASE_RAISE(HVException::INTERNAL_INCONSISTENCY);
    return false;
}

bool HVNamedID::ContentsAreNumeric() const {
    // AutoDetermineContentType never answers CONTENT_AUTO, so an automatic option always reaches
    // one of the named cases.
    CONTENT_TYPE type = m_type == CONTENT_AUTO ? AutoDetermineContentType() : m_type;
    switch (type) {
    case CONTENT_REAL:
    case CONTENT_INTEGER:
        return true;
    case CONTENT_STRING:
    case CONTENT_BOOLEAN:
        return false;
    default:
        TOOLBASE_RAISE(HVException::INTERNAL_INCONSISTENCY);
    }
}

HVNamedID::CONTENT_TYPE HVNamedID::AutoDetermineContentType() const {
    if (*m_pszID == '\0')
        return CONTENT_STRING;
    // Text without a digit ("-", ".", "e") passes HVIsNumber but is no number
    // a reader of the value would accept.
    if (HVIsNumber(m_pszID) && HasDigit(m_pszID)) {
        double v = GetRealValue();
        // The comparison is negated so that NaN also counts as real. "2.5" is real for its
        // fraction, and "2147483648" because it does not fit an int.
        if (!(std::fabs(v) < 2147483648.0) || v != std::trunc(v))
            return CONTENT_REAL;
        // A decimal point makes the text real even when the value is whole: "5" is an integer,
        // "5.0" is not.
        return std::strchr(m_pszID, '.') ? CONTENT_REAL : CONTENT_INTEGER;
    }
    if (std::strcmp(m_pszID, kTrue) == 0 || std::strcmp(m_pszID, kFalse) == 0)
        return CONTENT_BOOLEAN;
    return CONTENT_STRING;
}

// Checks characters and order, not completeness: an empty text passes, which is why
// AutoDetermineContentType tests for that first. Space is allowed before and after the leading
// sign but not behind the number, so "- 5" passes and "5 " does not. The text must not be null.
bool HVIsNumber(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*p))
        ++p;
    if (*p == '+' || *p == '-') {
        ++p;
        while (std::isspace(*p))
            ++p;
    }
    bool exponent = false, exponentSign = false, point = false;
    for (;; ++p) {
        unsigned char c = *p;
        if (c == '\0')
            return true;
        if (c >= '0' && c <= '9')
            continue;
        if (c == '.') {
            if (point || exponent)
                return false;
            point = true;
        } else if (c == 'D' || c == 'E' || c == 'd' || c == 'e') {
            if (exponent)
                return false;
            exponent = true;
        } else if (c == '+' || c == '-') {
            // A further sign is accepted once, and only after the exponent letter, as in "1e-5";
            // "1-5" fails.
            if (!exponent || exponentSign)
                return false;
            exponentSign = true;
        } else {
            return false;
        }
    }
}

HVNamedIDList::HVNamedIDList() = default;

HVNamedIDList::HVNamedIDList(const HVNamedIDList& other) {
    try {
        for (size_t i = 0; i < other.m_count; ++i)
            MergeID(other.m_items[i]);
    } catch (...) {
        // A constructor that raises gets no destructor call, so the options copied so far are
        // released here before the exception goes on.
        FreeAll();
        throw;
    }
}

HVNamedIDList& HVNamedIDList::operator=(const HVNamedIDList& other) {
    if (this == &other)
        return *this;
    // The full copy is made first, so a raise leaves this list unchanged. The old options go with
    // the copy after the swaps.
    HVNamedIDList copy(other);
    std::swap(m_items, copy.m_items);
    std::swap(m_count, copy.m_count);
    std::swap(m_capacity, copy.m_capacity);
    return *this;
}

HVNamedIDList::~HVNamedIDList() {
    FreeAll();
}

void HVNamedIDList::FreeAll() {
    for (size_t i = 0; i < m_count; ++i)
        m_items[i].~HVNamedID();
    std::free(m_items);
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
}

void HVNamedIDList::Empty() {
    FreeAll();
}

const HVNamedID* HVNamedIDList::GetItemPtr(int index) const {
    // The sign is tested before the cast, which would turn -1 into a huge index. The returned
    // pointer is good until the list grows or is emptied.
    if (index < 0 || size_t(index) >= m_count)
        TOOLBASE_RAISE(HVException::INTERNAL_INCONSISTENCY);
    return &m_items[index];
}

// Compares names exactly, including case. A null name matches nothing and gives -1.
int HVNamedIDList::FindNamedItem(const char* name) const {
    for (size_t i = 0; i < m_count; ++i)
        if (m_items[i].NamesAreSame(name))
            return int(i);
    return -1;
}

bool HVNamedIDList::Reserve(size_t capacity) {
    if (capacity <= m_capacity)
        return true;
    auto* items = static_cast<HVNamedID*>(std::malloc(capacity * sizeof(HVNamedID)));
    if (items == nullptr)
        return false;
    // The moves cannot raise, so the loop never stops with options split between the two arrays.
    for (size_t i = 0; i < m_count; ++i) {
        new (&items[i]) HVNamedID(std::move(m_items[i]));
        m_items[i].~HVNamedID();
    }
    std::free(m_items);
    m_items = items;
    m_capacity = capacity;
    return true;
}

void HVNamedIDList::MergeID(const HVNamedID& id) {
    int found = FindNamedItem(id.GetNamePtr());
    if (found >= 0) {
        m_items[found] = id; // copies first, so a failure leaves the old option
        return;
    }
    // Copying before the array is touched means a raise here or in growing leaves the options as
    // they were; the move below cannot raise.
    HVNamedID copy(id);
    if (m_count == m_capacity && !Reserve(m_capacity == 0 ? 1 : m_capacity * 2))
        TOOLBASE_RAISE(HVException::OUT_OF_GLOBAL_MEMORY);
    new (&m_items[m_count]) HVNamedID(std::move(copy));
    ++m_count;
}
