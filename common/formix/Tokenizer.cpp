/*
 * Splits a private copy of the formula text into tokens, one per call of Next, with the cursor as
 * the only position kept between calls. Next picks the scanner by the first character after white
 * space: names, then numbers, then the end, then the operator table. The token kind goes back to
 * the caller, while the spelling of a name and the value of a number stay in the object until a
 * later token of that kind replaces them. A sign is never part of a number, so "-1" gives Minus
 * and then Number.
 */
#include "Tokenizer.h"

#include "CharClass.h"
#include "Messages.h"

#include <platform/base/Numbers.h>

#include <cmath>
#include <cstring>
#include <string_view>

namespace formix {

namespace {

struct Keyword {
    const char* text;
    Token token;
};

const Keyword kKeywords[] = {
    {"and", Token::And},
    {"or", Token::Or},
    {"xor", Token::Xor},
    {"not", Token::Not},
};

struct Operator {
    const char* text;
    Token token;
};

// Two-character operators first, so that "<=" is not read as "<" and "=".
const Operator kOperators[] = {
    {"<>", Token::NotEqual}, {"<=", Token::LessEqual}, {">=", Token::GreaterEqual}, {"+", Token::Plus},
    {"-", Token::Minus},     {"*", Token::Times},      {"/", Token::Divide},        {"(", Token::Open},
    {")", Token::Close},     {",", Token::Comma},      {"=", Token::Equal},         {"<", Token::Less},
    {">", Token::Greater},
};

// The value of a decimal number, read without regard to the host's locale. A
// value beyond the range of a double becomes infinite (or zero, or a denormal),
// as the C library's conversion has it.
double DecimalValue(const char* first, const char* last) {
    std::string_view text(first, static_cast<size_t>(last - first));
    double value = 0.0;
    plat::ScanDouble(text, value);
    return value;
}

} // namespace

Tokenizer::Tokenizer(const char* text) {
    // The cap bounds the copy to the buffer. The terminator written behind it is what the scanning
    // loops and the one-character lookahead stop at.
    size_t length = strnlen(text, kMaxExpression);
    std::memcpy(text_, text, length);
    text_[length] = '\0';
    name_[0] = '\0';
}

void Tokenizer::SkipSpace() {
    while (IsSpace(text_[cursor_]))
        ++cursor_;
}

bool Tokenizer::Next(Token& token, unsigned& error) {
    SkipSpace();
    char c = text_[cursor_];
    if (IsNameStart(c)) {
        token = ScanName();
        return true;
    }
    if (IsDigit(c) || c == '.') {
        token = Token::Number;
        return ScanNumber(error);
    }
    // The cursor stays on the terminator, so further calls give End again.
    if (c == '\0') {
        token = Token::End;
        return true;
    }
    if (ScanOperator(token))
        return true;
    error = kMsgSyntaxError;
    return false;
}

Token Tokenizer::ScanName() {
    int length = 0;
    // A longer run of name characters is cut here, and its rest is read as the next token.
    while (length < kMaxNameToken && IsNameChar(text_[cursor_]))
        name_[length++] = text_[cursor_++];
    name_[length] = '\0';
    // Keywords are compared with the complete token, so "android" is a name and not "and" followed
    // by more text.
    for (const Keyword& keyword : kKeywords)
        if (SameName(name_, keyword.text))
            return keyword.token;
    return Token::Name;
}

bool Tokenizer::ScanNumber(unsigned& error) {
    const char* start = text_ + cursor_;
    // A point needs a digit behind it when none stands before: ".5" and "5." are numbers, "." is
    // not. The cursor stays on the refused point.
    if (start[0] == '.' && !IsDigit(start[1])) {
        error = kMsgBadNumber;
        return false;
    }
    int at = cursor_;
    while (IsDigit(text_[at]))
        ++at;
    if (text_[at] == '.')
        ++at;
    // A second point ends the number, so "1.2.3" is read as 1.2 and then .3.
    while (IsDigit(text_[at]))
        ++at;
    if (text_[at] == 'e' || text_[at] == 'E') {
        ++at;
        if (text_[at] == '+' || text_[at] == '-')
            ++at;
        int exponent = 0;
        bool tooLarge = false;
        while (IsDigit(text_[at])) {
            exponent = exponent * 10 + (text_[at] - '0');
            tooLarge = tooLarge || exponent > kMaxExponent;
            if (tooLarge)
                exponent = kMaxExponent + 1; // keeps the sum small however many digits follow
            ++at;
        }
        // The limit applies to the digits whatever the sign, so a huge negative exponent is
        // refused too. The cursor moves behind the digits first, unlike in the refusal above.
        if (tooLarge) {
            cursor_ = at;
            error = kMsgBadNumber;
            return false;
        }
    }
    number_ = DecimalValue(start, text_ + at);
    cursor_ = at;
    return true;
}

bool Tokenizer::ScanOperator(Token& token) {
    // The first match wins, which is why the order of the table matters.
    for (const Operator& op : kOperators) {
        size_t length = std::strlen(op.text);
        if (std::strncmp(text_ + cursor_, op.text, length) == 0) {
            cursor_ += static_cast<int>(length);
            token = op.token;
            return true;
        }
    }
    return false;
}

} // namespace formix
