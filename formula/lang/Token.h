#pragma once
// Tokens of the formula lexer and the error record shared by lexer and parser.
// Keywords and operators carry their keyword id (Keywords.h) as kind.

#include <cstdint>
#include <string>

enum TokenKind : int32_t {
    TK_UNKNOWN = 1,     // a delimiter that is no operator: # ? ! @ \ } & |
    TK_END = 2,         // end of the text; always the last token
    TK_STRING = 18,     // "double-quoted" text
    TK_FUNCTION = 19,   // a registered built-in name
    TK_IDENTIFIER = 20, // any other name
    TK_NUMBER = 21,
    TK_QUOTED = 42,     // 'single-quoted' text
};

// One token. Positions are 1-based. Texts are GBK bytes; names are upper-cased.
class Token {
public:
    explicit Token(int32_t kind) : kind_(kind) {}
    Token(int32_t kind, int32_t column, int32_t line) : column_(column), line_(line), kind_(kind) {}
    Token(int32_t kind, int32_t column, int32_t line, std::string text)
        : column_(column), line_(line), kind_(kind), text_(std::move(text)) {}

    int32_t GetColumn() const { return column_; }
    int32_t GetLine() const { return line_; }
    int32_t GetKind() const { return kind_; }
    std::string GetText() const { return text_; }
    const std::string& Text() const { return text_; }
    // Column one past the token's text (at least one past its start) and its line.
    int32_t GetEndColumn() const { return column_ + (text_.empty() ? 1 : int32_t(text_.size())); }

    // Value of a number token (type 17).
    float GetNumber() const { return number_; }
    void SetNumber(float n) { number_ = n; }
    // Value of a quoted token: the literal as written, quotes included and case kept (type 18).
    const std::string& GetLiteral() const { return literal_; }
    void SetLiteral(std::string literal) { literal_ = std::move(literal); }
    // Value type as the formula values number it: 17 number, 18 string, 23 none.
    int32_t GetValueType() const {
        if (kind_ == TK_NUMBER) return 17;
        if (kind_ == TK_STRING || kind_ == TK_QUOTED) return 18;
        return 23;
    }

private:
    int32_t column_ = 0;
    int32_t line_ = 0;
    int32_t kind_;
    std::string text_;
    float number_ = 0;
    std::string literal_;
};

struct CompileError {
    int32_t column = 0;
    int32_t line = 0;
    std::string message;  // GBK
};
