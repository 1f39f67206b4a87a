// The scanner of one parse: splits the formula text into tokens, one per call.
#pragma once

#include "Formula.h"

namespace formix {

enum class Token {
    End,
    Plus,
    Minus,
    Times,
    Divide,
    Open,
    Close,
    Comma,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    And,
    Or,
    Xor,
    Not,
    Name,
    Number,
};

class Tokenizer {
public:
    // `text` must be at most kMaxExpression bytes long.
    explicit Tokenizer(const char* text);

    // Reads the next token into `token`. A text that starts no token, or a
    // malformed number, gives false with the parse message id in `error`.
    bool Next(Token& token, unsigned& error);

    const char* Text() const { return text_; }
    // Position just behind the last token read, or at the character refused.
    int Cursor() const { return cursor_; }
    // The last name token, at most kMaxNameToken characters.
    const char* Name() const { return name_; }
    // The value of the last number token.
    double Number() const { return number_; }

private:
    void SkipSpace();
    Token ScanName();
    bool ScanNumber(unsigned& error);
    bool ScanOperator(Token& token);

    char text_[kMaxExpression + 1];
    char name_[kMaxNameToken + 1];
    int cursor_ = 0;
    double number_ = 0.0;
};

} // namespace formix
