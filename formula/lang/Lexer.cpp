/*
 * Turns the bytes of a formula into a token vector and offers a cursor over it. Tokenize calls
 * NextToken until the end token is stored; NextToken skips blanks, line ends and comments, then
 * picks a reader by the first character. The readers look ahead with PeekChar and consume with
 * ReadChar, which also keeps the column, so a name or number ends before the first character that
 * does not belong to it. Keywords and built-in functions are told apart from names here, so both
 * tables have to be filled before Tokenize runs.
 */
#include "formula/lang/Lexer.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "formula/lang/FormulaTexts.h"
#include "formula/lang/Keywords.h"
#include "formula/runtime/BuiltinRegistry.h"


namespace {

// Bytes from 0x80 up are absent, so they count as part of a name. The quote characters are absent
// too: they open a literal only where a token starts.
constexpr char kDelimiters[28] = {'.', '/', '\\', '&', '+', '-', '*', '|', '(', ')', '=', '#', '{', '}',
                                  '[', ']', '<',  '>', '?', ':', ';', ',', '!', '@', ' ', '\t', '\n', '\r'};

bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The four number forms: decimal integer, decimal fraction, hexadecimal, exponent.
bool IsNumberForm(const std::string& s) {
    // Also called on unfinished texts by ReadNumber, so "0x" and "12." already pass while "1e" and
    // "1e+" do not.
    size_t n = s.size(), i = 0;
    if (n >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        for (i = 2; i < n; ++i)
            if (!IsHexDigit((unsigned char)s[i])) return false;
        return true;
    }
    while (i < n && IsDigit((unsigned char)s[i])) ++i;
    if (i == 0) return false;
    if (i == n) return true;
    if (s[i] == '.') {
        ++i;
        while (i < n && IsDigit((unsigned char)s[i])) ++i;
        if (i == n) return true;
    }
    if (s[i] != 'e' && s[i] != 'E') return false;
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = i;
    while (i < n && IsDigit((unsigned char)s[i])) ++i;
    return i == n && i > digits;
}

TokenPtr MakeToken(int32_t kind, int32_t column, int32_t line, std::string text = {}) {
    return TokenPtr(new Token(kind, column, line, std::move(text)));
}

}  // namespace

bool IsDelimiter(int c) {
    for (char d : kDelimiters)
        if (c == d) return true;
    return false;
}

AbstractLexer::AbstractLexer(ReaderPtr reader) : reader_(std::move(reader)), tokens_(new std::vector<TokenPtr>()) {}

// Clamps instead of failing, so the cursor stays on a stored token; with no tokens it is 0.
void AbstractLexer::SetIndex(int32_t index) {
    int32_t count = int32_t(tokens_->size());
    if (index < 0) index_ = 0;
    else if (index >= count) index_ = count > 0 ? count - 1 : 0;
    else index_ = index;
}

TokenPtr AbstractLexer::Next() {
    int32_t count = int32_t(tokens_->size());
    if (index_ + 1 < count) ++index_;
    return Current();
}

TokenPtr AbstractLexer::Current() {
    // Before Tokenize there is no token to return, so an end token is made up at the present
    // position.
    if (tokens_->empty()) return MakeToken(TK_END, column_, line_);
    if (index_ >= int32_t(tokens_->size())) return tokens_->back();
    return (*tokens_)[size_t(index_)];
}

TokenPtr AbstractLexer::TokenAt(int32_t index) {
    // Unlike Next and Current this gives an empty pointer outside the range; NextKind in the
    // parser tests for it.
    if (index < 0 || index >= int32_t(tokens_->size())) return TokenPtr();
    return (*tokens_)[size_t(index)];
}

void AbstractLexer::ReleaseInput() {
    if (reader_) reader_->Close();
    errors_.clear();
}

// The lexer works on bytes 0..255 and -1 for the end, so a 0xFF byte in a formula is a
// byte like any other instead of an early end of the text.
int AbstractLexer::ReadChar() {
    if (!reader_ || reader_->AtEnd()) return -1;
    ++column_;
    return reader_->Read() & 0xFF;
}

int AbstractLexer::PeekChar() {
    if (!reader_ || reader_->AtEnd()) return -1;
    reader_->Mark();
    int c = reader_->Read() & 0xFF;
    reader_->Reset();
    return c;
}

void AbstractLexer::NewLine(int c) {
    // Takes "\r\n" as one line end, and reads the second byte past ReadChar because the column is
    // reset anyway.
    if (c == '\r' && PeekChar() == '\n') reader_->Read();
    ++line_;
    column_ = 1;
}

void AbstractLexer::SkipLine() {
    for (;;) {
        // A comment on the last line may end with the text; the next ReadChar then returns -1 and
        // yields the end token.
        if (reader_->AtEnd()) return;
        int c = reader_->Read() & 0xFF;
        if (c == '\n') break;
        if (c == '\r') {
            if (PeekChar() == '\n') reader_->Read();
            break;
        }
    }
    ++line_;
    column_ = 1;
}

void AbstractLexer::AddError(int32_t column, int32_t line, std::string message) {
    errors_.push_back(CompileError{column, line, std::move(message)});
}

void Lexer::Tokenize() {
    for (;;) {
        TokenPtr t = NextToken();
        // The end token is stored as well. It gives Next a last place to stay, so a parser running
        // ahead keeps seeing TK_END.
        bool end = t->GetKind() == TK_END;
        tokens_->push_back(std::move(t));
        if (end) break;
    }
}

TokenPtr Lexer::NextToken() {
    for (;;) {
        // Taken before reading, so it is the 1-based column of the token's first character.
        int32_t column = column_;
        int c = ReadChar();
        if (c == -1) return MakeToken(TK_END, column_, line_);
        if (c == ' ' || c == '\t') continue;
        if (c == '\r' || c == '\n') {
            NewLine(c);
            continue;
        }
        if (c == '"' || c == '\'') return ReadLiteral(c, column);
        if (c == '/') {
            if (PeekChar() == '/') {
                SkipLine();
                continue;
            }
            return MakeToken(KW_DIV, column, line_);
        }
        if (c == '{') {
            // Braces do not nest: the first '}' closes the comment, and one left open runs to the
            // end of the text without an error.
            for (;;) {
                int d = ReadChar();
                if (d == -1 || d == '}') break;
                if (d == '\r' || d == '\n') NewLine(d);
            }
            continue;
        }
        if (IsDigit(c)) return ReadNumber(c, column);
        if (!IsLetter(c) && c != '_' && IsDelimiter(c)) return ReadOperator(c, column);
        return ReadName(c, column);
    }
}

TokenPtr Lexer::ReadNumber(int first, int32_t column) {
    std::string text;
    // ".5" reaches here with the point consumed; the leading zero makes it fit IsNumberForm, so
    // the text becomes "0.5".
    if (first == '.') text = "0.";
    else text.push_back(char(first));
    bool exponent = false;
    // Grows the text by one peeked character and keeps it while the result is still a number:
    // "12+3" tries "12+", drops the plus and ends with "12".
    for (;;) {
        int c = PeekChar();
        if (c == -1) break;
        text.push_back(char(c));
        if (IsNumberForm(text)) {
            ReadChar();
            continue;
        }
        // "1e" is no number yet, so the letter and an optional sign are let through once; with
        // "1e-5" the 5 then makes a valid text again.
        if ((c == 'e' || c == 'E') && !exponent) {
            ReadChar();
            exponent = true;
            int sign = PeekChar();
            if (sign == '+' || sign == '-') {
                text.push_back(char(sign));
                ReadChar();
            }
            continue;
        }
        // A delimiter ends a number normally, anything else is an error: "12ab" reports "12a",
        // goes back to "12" and leaves "ab" for the next token.
        if (!IsDelimiter(c)) {
            bool hex = text.size() >= 4 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
            if (hex) AddError(column, line_, kMsgHexInvalid);
            else if (text.find_first_of("eE") == std::string::npos) AddError(column, line_, text + kMsgNotSyntax);
            else AddError(column, line_, kMsgBadExponent);
        }
        text.pop_back();
        break;
    }
    // A dangling exponent letter (and sign) stays in the text; strtod stops before it.
    TokenPtr t = MakeToken(TK_NUMBER, column, line_, text);
    double value = std::strtod(text.c_str(), nullptr);
    // Out-of-range doubles become infinities instead of an undefined narrowing.
    if (value > FLT_MAX) value = HUGE_VAL;
    t->SetNumber(float(value));
    return t;
}

TokenPtr Lexer::ReadLiteral(int quote, int32_t column) {
    int32_t line = line_;
    std::string content;
    std::string literal(1, char(quote));
    for (;;) {
        int c = ReadChar();
        if (c == quote) {
            literal.push_back(char(quote));
            break;
        }
        if (c == '\n') {
            AddError(column, line, kMsgNewlineInString);
            break;
        }
        if (c == -1) {
            AddError(column, line, kMsgEofInString);
            break;
        }
        content.push_back(char(c));
        literal.push_back(char(c));
    }
    TokenPtr t;
    // Only the text of a double-quoted literal is upper-cased; SetLiteral keeps the spelling as
    // written, with its quotes, for ParseQuotedReference.
    if (quote == '"') t = MakeToken(TK_STRING, column, line, UpperAscii(content));
    else t = MakeToken(TK_QUOTED, column, line, content);
    t->SetLiteral(std::move(literal));
    return t;
}

TokenPtr Lexer::ReadOperator(int c, int32_t column) {
    auto twoChar = [&](int next, int32_t kind, int32_t otherwise) {
        if (PeekChar() == next) {
            ReadChar();
            return MakeToken(kind, column, line_);
        }
        return MakeToken(otherwise, column, line_);
    };
    switch (c) {
    // A single '&' or '|' has no meaning and becomes TK_UNKNOWN, which the parser reports.
    case '&': return twoChar('&', KW_AND, TK_UNKNOWN);
    case '|': return twoChar('|', KW_OR, TK_UNKNOWN);
    case ':': return twoChar('=', KW_ASSIGN, KW_COLON);
    case '>': return twoChar('=', KW_GE, KW_GT);
    case '<': {
        int next = PeekChar();
        if (next == '=') {
            ReadChar();
            return MakeToken(KW_LE, column, line_);
        }
        if (next == '>') {
            ReadChar();
            return MakeToken(KW_NE, column, line_);
        }
        return MakeToken(KW_LT, column, line_);
    }
    case '.':
        if (IsDigit(PeekChar())) return ReadNumber('.', column);
        return MakeToken(KW_DOT, column, line_);
    case '(': return MakeToken(KW_LPAREN, column, line_);
    case ')': return MakeToken(KW_RPAREN, column, line_);
    case '*': return MakeToken(KW_MUL, column, line_);
    case '+': return MakeToken(KW_PLUS, column, line_);
    case ',': return MakeToken(KW_COMMA, column, line_);
    case '-': return MakeToken(KW_MINUS, column, line_);
    case '/': return MakeToken(KW_DIV, column, line_);
    case ';': return MakeToken(KW_SEMICOLON, column, line_);
    case '=': return MakeToken(KW_EQ, column, line_);
    case '[': return MakeToken(KW_LBRACKET, column, line_);
    case ']': return MakeToken(KW_RBRACKET, column, line_);
    default: return MakeToken(TK_UNKNOWN, column, line_);
    }
}

TokenPtr Lexer::ReadName(int first, int32_t column) {
    std::string name(1, char(first));
    for (;;) {
        int c = PeekChar();
        if (c == -1 || IsDelimiter(c)) break;
        ReadChar();
        name.push_back(char(c));
    }
    name = UpperAscii(std::move(name));
    // Keywords win over functions, and their token carries no text; the parser goes by the kind
    // alone.
    int16_t keyword = GetKeywordId(name);
    if (keyword >= 0) return MakeToken(keyword, column, line_);
    return MakeToken(IsBuiltinFunction(name) ? TK_FUNCTION : TK_IDENTIFIER, column, line_, name);
}

void SplitAny(const std::string& text, const std::string& delimiters, CAutoPtr2<std::vector<std::string>>& out) {
    // An existing vector is appended to. Runs of delimiters give no empty pieces: "A..B" split at
    // '.' gives A and B.
    if (!out) out.Reset(new std::vector<std::string>());
    std::string piece;
    for (char c : text) {
        if (delimiters.find(c) != std::string::npos) {
            if (!piece.empty()) out->push_back(std::move(piece));
            // A moved-from string has an unspecified value, so it has to be cleared before reuse.
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    if (!piece.empty()) out->push_back(std::move(piece));
}

bool TextStartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string TrimSpaces(std::string& text) {
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) {
        text.clear();
        return text;
    }
    size_t end = text.find_last_not_of(' ');
    text = text.substr(begin, end - begin + 1);
    return text;
}

std::string UpperAscii(std::string text) {
    // Compares the range directly rather than with toupper, so the result does not depend on the
    // locale and bytes from 0x80 up stay as they are.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}
