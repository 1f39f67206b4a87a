/*
 * Implements a string class over a std::string of bytes, with int lengths and positions. Null text
 * pointers are mostly taken as empty text, and ranges given to the cutting functions are clamped,
 * while reading or setting a single character out of range throws. Case changes touch only ASCII
 * letters. Callers who write straight into the buffer must finish with ReleaseBuffer, because
 * until then the length is that of the buffer.
 */
#include <platform/base/Numbers.h>
#include <platform/base/StringTable.h>
#include <platform/mfc/AfxString.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace plat {

namespace {

// Works without the locale and leaves bytes from 0x80 up alone, so text in UTF-8 stays whole.
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

int Sign(int value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Clamps [first, first + count) to a string of length size.
void ClampRange(int size, int& first, int& count) {
    if (first < 0)
        first = 0;
    if (first > size)
        first = size;
    if (count < 0)
        count = 0;
    // Compares with what is left rather than adding first and count, which could overflow. For
    // size 5, first 3 and count 10, the count becomes 2.
    if (count > size - first)
        count = size - first;
}

} // namespace

CString::CString(LPCTSTR lpch, int nLength) {
    // Copies exactly nLength bytes, zeros included, so the caller must own that many.
    if (lpch && nLength > 0)
        m_str.assign(lpch, size_t(nLength));
}

CString::CString(TCHAR ch, int nRepeat) {
    if (nRepeat > 0)
        m_str.assign(size_t(nRepeat), ch);
}

CString& CString::operator=(LPCTSTR lpsz) {
    m_str.assign(lpsz ? lpsz : "");
    return *this;
}

CString& CString::operator=(TCHAR ch) {
    m_str.assign(1, ch);
    return *this;
}

TCHAR CString::GetAt(int nIndex) const {
    // The index equal to the length is refused too; the closing zero cannot be read this way.
    if (nIndex < 0 || nIndex >= GetLength())
        AfxThrowInvalidArgException();
    return m_str[size_t(nIndex)];
}

void CString::SetAt(int nIndex, TCHAR ch) {
    if (nIndex < 0 || nIndex >= GetLength())
        AfxThrowInvalidArgException();
    m_str[size_t(nIndex)] = ch;
}

CString& CString::operator+=(LPCTSTR lpsz) {
    if (lpsz)
        m_str += lpsz;
    return *this;
}

void CString::Append(LPCTSTR lpsz, int nLength) {
    if (lpsz && nLength > 0)
        m_str.append(lpsz, size_t(nLength));
}

void CString::SetString(LPCTSTR psz, int nLength) {
    // Null or a length of 0 or less empties the string, where Append leaves it as it was.
    if (psz && nLength > 0)
        m_str.assign(psz, size_t(nLength));
    else
        m_str.clear();
}

int CString::Compare(LPCTSTR lpsz) const {
    // Reduces the result to -1, 0 or 1. The comparison ends at the first zero byte, even if the
    // string holds more.
    return Sign(std::strcmp(m_str.c_str(), lpsz ? lpsz : ""));
}

int CString::CompareNoCase(LPCTSTR lpsz) const {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_str.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(lpsz ? lpsz : "");
    for (;; ++a, ++b) {
        // Compared as unsigned values, so bytes from 0x80 up sort after ASCII. "Ab" against "aC"
        // is equal at a, then b (98) against c (99) gives -1.
        const int ca = static_cast<unsigned char>(AsciiLower(char(*a)));
        const int cb = static_cast<unsigned char>(AsciiLower(char(*b)));
        if (ca != cb || ca == 0)
            return Sign(ca - cb);
    }
}

CString CString::Mid(int nFirst) const {
    // The count is larger than needed when nFirst is above 0, and the clamp cuts it to the rest.
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const {
    ClampRange(GetLength(), nFirst, nCount);
    return CString(m_str.substr(size_t(nFirst), size_t(nCount)));
}

CString CString::Left(int nCount) const {
    return Mid(0, nCount);
}

CString CString::Right(int nCount) const {
    // Clamped before the start is worked out from it: Right(10) of 5 characters starts at 0, not
    // at -5.
    nCount = std::clamp(nCount, 0, GetLength());
    return Mid(GetLength() - nCount, nCount);
}

CString CString::SpanIncluding(LPCTSTR lpszCharSet) const {
    return Left(int(std::strspn(m_str.c_str(), lpszCharSet ? lpszCharSet : "")));
}

CString CString::SpanExcluding(LPCTSTR lpszCharSet) const {
    return Left(int(std::strcspn(m_str.c_str(), lpszCharSet ? lpszCharSet : "")));
}

CString CString::Tokenize(LPCTSTR pszTokens, int& iStart) const {
    // iStart carries the state between calls, and -1 tells the caller that no tokens are left. For
    // "a,,b" with ",", the calls give "a" (iStart 2), "b" (iStart 5), then an empty string and -1.
    if (iStart < 0 || iStart >= GetLength()) {
        iStart = -1;
        return CString();
    }
    const std::string_view tokens(pszTokens ? pszTokens : "");
    // With no separators given, the rest of the string is one token.
    const size_t first = tokens.empty() ? size_t(iStart) : m_str.find_first_not_of(tokens, size_t(iStart));
    if (first == std::string::npos) {
        iStart = -1;
        return CString();
    }
    size_t last = tokens.empty() ? m_str.size() : m_str.find_first_of(tokens, first);
    if (last == std::string::npos)
        last = m_str.size();
    // Steps over the separator. After the last token this lies past the end, which the test at the
    // top turns into -1 next time.
    iStart = int(last) + 1;
    return CString(m_str.substr(first, last - first));
}

CString& CString::MakeUpper() {
    std::transform(m_str.begin(), m_str.end(), m_str.begin(), AsciiUpper);
    return *this;
}

CString& CString::MakeLower() {
    std::transform(m_str.begin(), m_str.end(), m_str.begin(), AsciiLower);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

int CString::Replace(TCHAR chOld, TCHAR chNew) {
    int count = 0;
    for (char& c : m_str)
        if (c == chOld) {
            c = chNew;
            ++count;
        }
    return count;
}

int CString::Replace(LPCTSTR lpszOld, LPCTSTR lpszNew) {
    const std::string_view from(lpszOld ? lpszOld : ""), to(lpszNew ? lpszNew : "");
    // An empty search text would match everywhere without moving on, so the loop would not end.
    if (from.empty())
        return 0;
    std::string out;
    int count = 0;
    size_t at = 0;
    // Searches only the old text, so what is put in is not searched again. Replacing "aa" by "b"
    // in "aaa" hits at 0, goes on from 2 and gives "ba".
    for (size_t hit; (hit = m_str.find(from, at)) != std::string::npos; at = hit + from.size(), ++count)
        out.append(m_str, at, hit - at).append(to);
    // The string changes only now, so arguments that point into its own buffer stay valid
    // throughout the loop.
    if (count) {
        out.append(m_str, at);
        m_str.swap(out);
    }
    return count;
}

int CString::Remove(TCHAR chRemove) {
    const size_t before = m_str.size();
    std::erase(m_str, chRemove);
    return int(before - m_str.size());
}

int CString::Insert(int nIndex, TCHAR ch) {
    return Insert(nIndex, std::string(1, ch).c_str());
}

int CString::Insert(int nIndex, LPCTSTR psz) {
    // A negative index inserts at the front and one past the end appends.
    nIndex = std::clamp(nIndex, 0, GetLength());
    if (psz)
        m_str.insert(size_t(nIndex), psz);
    return GetLength();
}

int CString::Delete(int nIndex, int nCount) {
    ClampRange(GetLength(), nIndex, nCount);
    m_str.erase(size_t(nIndex), size_t(nCount));
    return GetLength();
}

CString& CString::Trim() {
    // Cutting the right end first leaves fewer bytes to move when the left end goes.
    return TrimRight().TrimLeft();
}

CString& CString::Trim(TCHAR chTarget) {
    return TrimRight(chTarget).TrimLeft(chTarget);
}

CString& CString::Trim(LPCTSTR pszTargets) {
    return TrimRight(pszTargets).TrimLeft(pszTargets);
}

CString& CString::TrimLeft() {
    m_str.erase(m_str.begin(), std::find_if_not(m_str.begin(), m_str.end(), IsBlank));
    return *this;
}

CString& CString::TrimLeft(TCHAR chTarget) {
    // If every character is chTarget, the search gives npos, which min turns into the length, so
    // all is erased.
    m_str.erase(0, std::min(m_str.find_first_not_of(chTarget), m_str.size()));
    return *this;
}

CString& CString::TrimLeft(LPCTSTR pszTargets) {
    if (pszTargets && *pszTargets)
        m_str.erase(0, std::min(m_str.find_first_not_of(pszTargets), m_str.size()));
    return *this;
}

CString& CString::TrimRight() {
    // base() of the reverse iterator points just behind the last character to keep, or at the
    // beginning if all are blank.
    m_str.erase(std::find_if_not(m_str.rbegin(), m_str.rend(), IsBlank).base(), m_str.end());
    return *this;
}

CString& CString::TrimRight(TCHAR chTarget) {
    const size_t last = m_str.find_last_not_of(chTarget);
    m_str.erase(last == std::string::npos ? 0 : last + 1);
    return *this;
}

CString& CString::TrimRight(LPCTSTR pszTargets) {
    if (pszTargets && *pszTargets) {
        const size_t last = m_str.find_last_not_of(pszTargets);
        m_str.erase(last == std::string::npos ? 0 : last + 1);
    }
    return *this;
}

int CString::Find(TCHAR ch, int nStart) const {
    // Starting at the end finds nothing here; the overload for text allows it, since an empty text
    // can be found there.
    if (nStart < 0 || nStart >= GetLength())
        return -1;
    const size_t at = m_str.find(ch, size_t(nStart));
    return at == std::string::npos ? -1 : int(at);
}

int CString::Find(LPCTSTR lpszSub, int nStart) const {
    if (lpszSub == nullptr || nStart < 0 || nStart > GetLength())
        return -1;
    const size_t at = m_str.find(lpszSub, size_t(nStart));
    return at == std::string::npos ? -1 : int(at);
}

int CString::ReverseFind(TCHAR ch) const {
    const size_t at = m_str.rfind(ch);
    return at == std::string::npos ? -1 : int(at);
}

int CString::FindOneOf(LPCTSTR lpszCharSet) const {
    if (lpszCharSet == nullptr || *lpszCharSet == 0)
        return -1;
    const size_t at = m_str.find_first_of(lpszCharSet);
    return at == std::string::npos ? -1 : int(at);
}

void CString::Format(LPCTSTR lpszFormat, ...) {
    va_list args;
    va_start(args, lpszFormat);
    FormatV(lpszFormat, args);
    va_end(args);
}

// Formats after the first `keep` bytes of text: through a buffer on the
// stack when the result fits, else straight into the grown string.
static void FormatInto(std::string& text, size_t keep, const char* format, va_list args) {
    if (format == nullptr)
        AfxThrowInvalidArgException();
    const CLocaleScope cLocale;
    va_list again;
    // The first vsnprintf uses up args, so the second pass needs a copy taken beforehand.
    va_copy(again, args);
    char quick[256];
    const int n = std::vsnprintf(quick, sizeof quick, format, args);
    // A formatting error leaves only the text that was to be kept.
    if (n < 0) {
        text.resize(keep);
    } else if (size_t(n) < sizeof quick) {
        // n excludes the closing zero, so 255 characters still fit the stack buffer and 256 take
        // the second pass.
        text.replace(keep, std::string::npos, quick, size_t(n));
    } else {
        text.resize(keep + size_t(n));
        // The extra byte is for the closing zero, which lands on the string's own terminator.
        std::vsnprintf(text.data() + keep, size_t(n) + 1, format, again);
    }
    va_end(again);
}

void CString::FormatV(LPCTSTR lpszFormat, va_list args) {
    FormatInto(m_str, 0, lpszFormat, args);
}

void CString::AppendFormat(LPCTSTR lpszFormat, ...) {
    va_list args;
    va_start(args, lpszFormat);
    FormatInto(m_str, m_str.size(), lpszFormat, args);
    va_end(args);
}

BOOL CString::LoadString(HINSTANCE hInstance, UINT nID) {
    const char* text = FindString(hInstance, nID);
    // A missing entry empties the string as well as returning FALSE.
    m_str.assign(text ? text : "");
    return text ? TRUE : FALSE;
}

LPTSTR CString::GetBuffer(int nMinBufLength) {
    // Only grows, filling with zeros. The pointer holds until the string next changes its size.
    if (nMinBufLength > GetLength())
        m_str.resize(size_t(nMinBufLength));
    return m_str.data();
}

LPTSTR CString::GetBufferSetLength(int nNewLength) {
    m_str.resize(size_t(std::max(nNewLength, 0)));
    return m_str.data();
}

void CString::ReleaseBuffer(int nNewLength) {
    // A negative length means up to the first zero: after GetBuffer(100) and writing "abc", the
    // length becomes 3.
    if (nNewLength < 0)
        nNewLength = int(std::strlen(m_str.c_str()));
    // Never grows the string, so a length larger than the buffer is cut to it.
    m_str.resize(size_t(std::min(nNewLength, GetLength())));
}

void CString::Preallocate(int nLength) {
    if (nLength > 0)
        m_str.reserve(size_t(nLength));
}

CString operator+(const CString& a, const CString& b) {
    return CString(a.str() + b.str());
}

CString operator+(const CString& a, LPCTSTR b) {
    // A null pointer adds nothing, as in operator+=.
    return CString(a.str() + (b ? b : ""));
}

CString operator+(LPCTSTR a, const CString& b) {
    return CString((a ? a : "") + b.str());
}

CString operator+(const CString& a, TCHAR b) {
    return CString(a.str() + b);
}

CString operator+(TCHAR a, const CString& b) {
    return CString(a + b.str());
}

} // namespace plat
