// Character classes and name comparison of the formula language. They follow the
// C library's default locale whatever locale the host has set: white space,
// ASCII letters and digits; bytes of other scripts are none of these.
#pragma once

namespace formix {

inline bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
inline bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool IsNameStart(char c) {
    return IsLetter(c) || c == '_';
}
inline bool IsNameChar(char c) {
    return IsNameStart(c) || IsDigit(c);
}

inline char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whole-name equality without regard to case.
inline bool SameName(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (LowerAscii(*a) != LowerAscii(*b))
            return false;
    return *a == *b;
}

// Whether `name` starts with a letter or '_' and continues with letters, digits or '_'.
inline bool IsWellFormedName(const char* name) {
    if (!IsNameStart(*name))
        return false;
    for (++name; *name != '\0'; ++name)
        if (!IsNameChar(*name))
            return false;
    return true;
}

} // namespace formix
