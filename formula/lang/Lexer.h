#pragma once
// Lexer of the indicator formula language. Tokenize reads the whole text once;
// the parser then walks the tokens through the cursor. Problems with numbers and
// literals are collected in the error list; lexing never stops early.
// One lexer belongs to one compile on one thread.

#include <cstdint>
#include <string>
#include <vector>

#include "formula/lang/BufferReader.h"
#include "formula/lang/Token.h"
#include "formula/runtime/AutoPtr2.h"

using TokenPtr = CAutoPtr2<Token>;
using TokenVector = CAutoPtr2<std::vector<TokenPtr>>;
using ReaderPtr = CAutoPtr2<CBufferReader>;

class ILexer {
public:
    virtual ~ILexer() = default;
    virtual void SetIndex(int32_t index) = 0;
    virtual TokenPtr Next() = 0;
    virtual const std::vector<CompileError>& GetErrors() const = 0;
    virtual TokenPtr Current() = 0;
    virtual TokenPtr TokenAt(int32_t index) = 0;
    virtual TokenVector GetTokens() = 0;
    virtual int32_t GetIndex() const = 0;
    virtual void ReleaseInput() = 0;
    virtual void Tokenize() = 0;
};

class AbstractLexer : public ILexer {
public:
    explicit AbstractLexer(ReaderPtr reader);

    void SetIndex(int32_t index) override;
    // Moves one ahead, never past the last token, and returns the token there.
    TokenPtr Next() override;
    const std::vector<CompileError>& GetErrors() const override { return errors_; }
    // The token at the cursor; the last one when the cursor is past the end.
    TokenPtr Current() override;
    TokenPtr TokenAt(int32_t index) override;
    TokenVector GetTokens() override { return tokens_; }
    int32_t GetIndex() const override { return index_; }
    // Frees the formula bytes and the error list; the tokens stay.
    void ReleaseInput() override;

    virtual TokenPtr NextToken() = 0;

protected:
    int ReadChar();
    int PeekChar();
    void NewLine(int c);
    void SkipLine();
    void AddError(int32_t column, int32_t line, std::string message);

    std::vector<CompileError> errors_;
    ReaderPtr reader_;
    TokenVector tokens_;
    int32_t column_ = 1;
    int32_t line_ = 1;
    int32_t index_ = 0;
};

class Lexer : public AbstractLexer {
public:
    explicit Lexer(ReaderPtr reader) : AbstractLexer(std::move(reader)) {}
    // Appends tokens until the end token; call once before any cursor operation.
    void Tokenize() override;
    TokenPtr NextToken() override;

private:
    TokenPtr ReadNumber(int first, int32_t column);
    TokenPtr ReadLiteral(int quote, int32_t column);
    TokenPtr ReadOperator(int c, int32_t column);
    TokenPtr ReadName(int first, int32_t column);
};

// The delimiter set that ends names and numbers.
bool IsDelimiter(int c);

// Text helpers shared by the lexer and the parser.
bool RegexMatch(const std::string& pattern, const std::string& text);
void SplitAny(const std::string& text, const std::string& delimiters, CAutoPtr2<std::vector<std::string>>& out);
bool TextStartsWith(const std::string& text, const std::string& prefix);
// Removes leading and trailing spaces (0x20 only) in place and returns the result.
std::string TrimSpaces(std::string& text);
// ASCII letters upper-cased, other bytes (GBK included) unchanged.
std::string UpperAscii(std::string text);
