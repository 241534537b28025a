/*
 * Exercises the lexer, the character reader beneath it and a few text helpers on short literal
 * inputs. Lexed passes a text through a reader into the lexer, tokenizes it and keeps both the
 * lexer and a copy of the token list, so a test can compare kinds, texts, positions and recorded
 * errors. Tokenizing has to come before tokens or errors are looked at. Malformed input is
 * expected to leave an error beside usable tokens, with the list still closed by TK_END. The last
 * two tests use the reader and the helpers directly, without a lexer.
 */
#include <cmath>

#include "FormulaTestUtil.h"
#include "formula/lang/FormulaTexts.h"
#include "formula/lang/Keywords.h"

namespace {

// The lexer is kept beside the tokens because Errors() returns a reference into it and some tests
// move its cursor afterwards.
struct Lexed {
    std::unique_ptr<Lexer> lexer;
    std::vector<TokenPtr> tokens;
    explicit Lexed(const std::string& text) {
        lexer = std::make_unique<Lexer>(ReaderPtr(new CBufferReader(text)));
        // The whole text is turned into tokens here; the next line copies the finished list, so
        // the order matters.
        lexer->Tokenize();
        tokens = *lexer->GetTokens();
    }
    // Flattens the tokens to their kinds so one comparison checks count, order and the closing
    // TK_END together.
    std::vector<int32_t> Kinds() const {
        std::vector<int32_t> kinds;
        for (const auto& t : tokens) kinds.push_back(t->GetKind());
        return kinds;
    }
    const std::vector<CompileError>& Errors() const { return lexer->GetErrors(); }
};

}  // namespace

TEST(Lexer, AssignmentAcrossCrLfGivesKindsTextsAndPositions) {
    Lexed l("A:=1;\r\nB:A+2;");
    EXPECT_EQ(l.Kinds(), (std::vector<int32_t>{TK_IDENTIFIER, KW_ASSIGN, TK_NUMBER, KW_SEMICOLON, TK_IDENTIFIER,
                                                KW_COLON, TK_IDENTIFIER, KW_PLUS, TK_NUMBER, KW_SEMICOLON, TK_END}));
    EXPECT_EQ(l.tokens[0]->GetText(), "A");
    EXPECT_EQ(l.tokens[2]->GetNumber(), 1.0f);
    EXPECT_EQ(l.tokens[4]->GetText(), "B");
    EXPECT_EQ(l.tokens[4]->GetLine(), 2);
    EXPECT_EQ(l.tokens[4]->GetColumn(), 1);
    EXPECT_EQ(l.tokens[6]->GetColumn(), 3);
    EXPECT_TRUE(l.Errors().empty());
    // Keyword and operator tokens carry no text.
    EXPECT_EQ(l.tokens[1]->GetText(), "");
}

TEST(Lexer, BuiltinNamesAreFunctionsWhateverTheirCase) {
    Lexed l("ma(close,5) Ma mA FOO");
    ASSERT_GE(l.tokens.size(), 8u);
    // Punctuation takes indices too: 0 ma, 1 (, 2 close, 3 comma, 4 the number, 5 ), 6 Ma, 7 mA, 8
    // FOO. Built-in names come back in upper case.
    EXPECT_EQ(l.tokens[0]->GetKind(), TK_FUNCTION);
    EXPECT_EQ(l.tokens[0]->GetText(), "MA");
    EXPECT_EQ(l.tokens[2]->GetKind(), TK_FUNCTION);
    EXPECT_EQ(l.tokens[2]->GetText(), "CLOSE");
    EXPECT_EQ(l.tokens[6]->GetText(), "MA");
    EXPECT_EQ(l.tokens[7]->GetText(), "MA");
    EXPECT_EQ(l.tokens[8]->GetKind(), TK_IDENTIFIER);
}

TEST(Lexer, ConjunctionSpellingsGiveOneToken) {
    for (const char* text : {"A and B", "A AND B", "A&&B"}) {
        Lexed l(text);
        EXPECT_EQ(l.Kinds(), (std::vector<int32_t>{TK_IDENTIFIER, KW_AND, TK_IDENTIFIER, TK_END})) << text;
    }
    // A single & or | is no operator, yet it is not dropped: it stays in the list as TK_UNKNOWN,
    // so the parser can report it where it stands.
    Lexed single("A&B");
    EXPECT_EQ(single.Kinds(), (std::vector<int32_t>{TK_IDENTIFIER, TK_UNKNOWN, TK_IDENTIFIER, TK_END}));
    Lexed ors("A||B or X | Y");
    EXPECT_EQ(ors.Kinds(), (std::vector<int32_t>{TK_IDENTIFIER, KW_OR, TK_IDENTIFIER, KW_OR, TK_IDENTIFIER, TK_UNKNOWN,
                                                  TK_IDENTIFIER, TK_END}));
}

TEST(Lexer, OperatorsAndUnknownDelimiters) {
    // Spaces keep neighbours apart, since ":" directly before "=" would read as the one token
    // ":=". The first 19 signs have kinds of their own and the last six are unknown. A closing
    // brace without an opening one is among the unknown ones, while "{" is left out because it
    // would start a comment.
    Lexed l(":= : = > < >= <= <> + - * / ( ) ; [ ] , . # ? ! @ \\ }");
    EXPECT_EQ(l.Kinds(),
              (std::vector<int32_t>{KW_ASSIGN, KW_COLON, KW_EQ, KW_GT, KW_LT, KW_GE, KW_LE, KW_NE, KW_PLUS, KW_MINUS,
                                    KW_MUL, KW_DIV, KW_LPAREN, KW_RPAREN, KW_SEMICOLON, KW_LBRACKET, KW_RBRACKET,
                                    KW_COMMA, KW_DOT, TK_UNKNOWN, TK_UNKNOWN, TK_UNKNOWN, TK_UNKNOWN, TK_UNKNOWN,
                                    TK_UNKNOWN, TK_END}));
}

// Token text normally repeats the source, but ".5" gains a leading zero. An exponent mark without
// digits is tolerated: "1e" has the value 1, keeps its text and records no error.
TEST(Lexer, NumberForms) {
    struct Case {
        const char* text;
        float value;
        const char* tokenText;
    } cases[] = {
        {"1.5e3", 1500.0f, "1.5e3"}, {"1e+5", 100000.0f, "1e+5"}, {"0x1F", 31.0f, "0x1F"}, {".5", 0.5f, "0.5"},
        {"42", 42.0f, "42"},         {"3.", 3.0f, "3."},          {"1e", 1.0f, "1e"},     {"2E-2", 0.02f, "2E-2"},
    };
    for (const Case& c : cases) {
        Lexed l(c.text);
        // One number and TK_END: a form split into two tokens would fail here before its value is
        // looked at.
        ASSERT_EQ(l.tokens.size(), 2u) << c.text;
        EXPECT_EQ(l.tokens[0]->GetKind(), TK_NUMBER) << c.text;
        EXPECT_FLOAT_EQ(l.tokens[0]->GetNumber(), c.value) << c.text;
        EXPECT_EQ(l.tokens[0]->GetText(), c.tokenText) << c.text;
        EXPECT_TRUE(l.Errors().empty()) << c.text;
    }
}

// 1e400 is beyond the range of a double as well as a float, so the conversion has to produce
// infinity explicitly or through a well-defined route.
TEST(Lexer, HugeNumberBecomesInfinityNotUndefined) {
    Lexed l("1e400");
    EXPECT_TRUE(std::isinf(l.tokens[0]->GetNumber()));
}

// The number ends at its last good character and the offending one starts the next token. For
// "12ABC" the message quotes "12A", the number token is "12" and the following name is the full
// "ABC", so no character is lost.
TEST(Lexer, MalformedNumbersRecordErrorsAndGoOn) {
    struct Case {
        const char* text;
        std::string error;
        const char* number;
        const char* name;  // the token after the number
    } cases[] = {
        {"0x1G", kMsgHexInvalid, "0x1", "G"},
        {"12ABC", std::string("12A") + kMsgNotSyntax, "12", "ABC"},
        {"5MA", std::string("5M") + kMsgNotSyntax, "5", "MA"},
        {"1e5X", kMsgBadExponent, "1e5", "X"},
    };
    for (const Case& c : cases) {
        Lexed l(c.text);
        ASSERT_EQ(l.Errors().size(), 1u) << c.text;
        EXPECT_EQ(l.Errors()[0].message, c.error) << c.text << ": " << Show(l.Errors()[0].message);
        // The error is placed at the start of the number, not at the character that broke it.
        EXPECT_EQ(l.Errors()[0].column, 1);
        EXPECT_EQ(l.Errors()[0].line, 1);
        ASSERT_EQ(l.tokens.size(), 3u) << c.text;
        EXPECT_EQ(l.tokens[0]->GetText(), c.number);
        EXPECT_EQ(l.tokens[1]->GetText(), c.name);
    }
}

TEST(Lexer, CommentsLeaveNoTokensAndBracedCommentsCountLines) {
    Lexed l("A // rest ; of line\n{ one\r\ntwo\nthree } B");
    ASSERT_EQ(l.tokens.size(), 3u);
    EXPECT_EQ(l.tokens[1]->GetText(), "B");
    EXPECT_EQ(l.tokens[1]->GetLine(), 4);
    // An unclosed brace swallows the rest of the text silently; only TK_END follows.
    Lexed unterminated("A { never closed");
    EXPECT_EQ(unterminated.Kinds(), (std::vector<int32_t>{TK_IDENTIFIER, TK_END}));
    EXPECT_TRUE(unterminated.Errors().empty());
}

// Double quotes give TK_STRING, whose text is upper-cased while GetLiteral keeps the source
// spelling with its quotes. Single quotes give TK_QUOTED with the case kept.
TEST(Lexer, Literals) {
    Lexed dq("\"macd.dif\" 'Text'");
    ASSERT_EQ(dq.tokens.size(), 3u);
    EXPECT_EQ(dq.tokens[0]->GetKind(), TK_STRING);
    EXPECT_EQ(dq.tokens[0]->GetText(), "MACD.DIF");
    EXPECT_EQ(dq.tokens[0]->GetLiteral(), "\"macd.dif\"");
    EXPECT_EQ(dq.tokens[1]->GetKind(), TK_QUOTED);
    EXPECT_EQ(dq.tokens[1]->GetText(), "Text");
    // The first literal fills columns 1 to 10 and the space is column 11, so the second opening
    // quote is at 12.
    EXPECT_EQ(dq.tokens[1]->GetColumn(), 12);

    // Running out of text inside a literal records an error but still delivers the token with what
    // was read.
    Lexed open("'x");
    ASSERT_EQ(open.Errors().size(), 1u);
    EXPECT_EQ(open.Errors()[0].message, kMsgEofInString);
    EXPECT_EQ(open.tokens[0]->GetKind(), TK_QUOTED);
    EXPECT_EQ(open.tokens[0]->GetText(), "x");

    Lexed newline("  \"ab\ncd\"");
    // At least one error rather than exactly one, because the quote left after cd can open another
    // literal.
    ASSERT_GE(newline.Errors().size(), 1u);
    EXPECT_EQ(newline.Errors()[0].message, kMsgNewlineInString);
    // The error points at the opening quote, after the two spaces, and the text is cut off at the
    // line break.
    EXPECT_EQ(newline.Errors()[0].column, 3);
    EXPECT_EQ(newline.tokens[0]->GetText(), "AB");
}

// Bytes above 0x7F must pass through unchanged: the name is compared byte for byte, without case
// folding or conversion.
TEST(Lexer, GbkNamesAreIdentifiersWithBytesKept) {
    const std::string name = "\xD6\xB8\xB1\xEA";  // a two-character Chinese name
    Lexed l(name + ":=1;");
    EXPECT_EQ(l.tokens[0]->GetKind(), TK_IDENTIFIER);
    EXPECT_EQ(l.tokens[0]->GetText(), name);
    // GBK aliases of built-ins are functions: the registry knows them.
    Lexed close("\xD7\xEE\xB8\xDF\xBC\xDB");  // "highest price"
    EXPECT_EQ(close.tokens[0]->GetKind(), TK_FUNCTION);
}

TEST(Lexer, ByteFFIsPartOfTheTextNotItsEnd) {
    // As a signed char 0xFF equals -1, the value Read() returns at the end, so a reader that does
    // not widen bytes as unsigned would stop here. The seven tokens are X, colon, 1, semicolon,
    // the name, semicolon and TK_END.
    Lexed l("X:1;\xFFY;");
    ASSERT_EQ(l.tokens.size(), 7u);
    EXPECT_EQ(l.tokens[4]->GetKind(), TK_IDENTIFIER);
    EXPECT_EQ(l.tokens[4]->GetText(), "\xFFY");
    Compiled c("X:1;\xFFY;");
    EXPECT_FALSE(c.Ok());
}

TEST(Lexer, EndsWithoutErrorsAfterNumberNameOrNewline) {
    // None of these texts ends in a delimiter. Even the empty one yields TK_END, which is what
    // makes tokens.back() valid.
    for (const char* text : {"12", "ABC", "A\n", "", "   "}) {
        Lexed l(text);
        EXPECT_TRUE(l.Errors().empty()) << text;
        EXPECT_EQ(l.tokens.back()->GetKind(), TK_END) << text;
    }
    Lexed tab("ABC\tD");
    EXPECT_EQ(tab.tokens[0]->GetText(), "ABC");
}

// The cursor is held within the list. With A, B and TK_END at indices 0 to 2, Next() stops at 2,
// index 1000 lands on TK_END and -5 becomes 0. TokenAt does not clamp; it returns an empty pointer
// instead.
TEST(Lexer, CursorStaysOnTheLastToken) {
    Lexed l("A B");
    EXPECT_EQ(l.lexer->Current()->GetText(), "A");
    l.lexer->Next();
    l.lexer->Next();
    EXPECT_EQ(l.lexer->Current()->GetKind(), TK_END);
    EXPECT_EQ(l.lexer->Next()->GetKind(), TK_END);
    l.lexer->SetIndex(1000);
    EXPECT_EQ(l.lexer->Current()->GetKind(), TK_END);
    l.lexer->SetIndex(-5);
    EXPECT_EQ(l.lexer->GetIndex(), 0);
    EXPECT_FALSE(l.lexer->TokenAt(99));
    // Tokens outlive the input: after the release, the cursor still reads A at index 0.
    l.lexer->ReleaseInput();
    EXPECT_EQ(l.lexer->Current()->GetText(), "A");
}

// A mark serves one Reset(). The second fails, sets the error text and leaves the position alone,
// so the next character is 'b' and not 'a'.
TEST(BufferReader, ReadMarkReset) {
    CBufferReader r("ab");
    r.Mark();
    EXPECT_EQ(r.Read(), 'a');
    EXPECT_TRUE(r.Reset());
    EXPECT_EQ(r.Read(), 'a');
    EXPECT_FALSE(r.Reset());
    EXPECT_EQ(r.GetError(), "The stream has never been marked, or if the mark has been invalidated");
    EXPECT_EQ(r.Read(), 'b');
    EXPECT_EQ(r.Read(), -1);
    // A null buffer reads as empty even though a length of 5 is given.
    CBufferReader empty(nullptr, 5);
    EXPECT_EQ(empty.Read(), -1);
    // A file that cannot be opened still gives a reader; the failure shows only in GetError().
    CBufferReader missing = CBufferReader::FromFile("/nonexistent/formula.txt");
    EXPECT_EQ(missing.GetError(), "open Indicator file failed");
}

TEST(TextHelpers, SplitTrimStartsWithRegex) {
    CAutoPtr2<std::vector<std::string>> out;
    // The empty piece between the two $ signs is dropped, leaving two parts and not three.
    SplitAny("SH600000$$CLOSE", "$", out);
    EXPECT_EQ(*out, (std::vector<std::string>{"SH600000", "CLOSE"}));
    std::string s = " \tab  ";
    // Only spaces are trimmed, so the tab survives. The argument itself is changed and the same
    // text is returned.
    EXPECT_EQ(TrimSpaces(s), "\tab");
    EXPECT_EQ(s, "\tab");
    std::string blank = "   ";
    EXPECT_EQ(TrimSpaces(blank), "");
    EXPECT_TRUE(TextStartsWith("COLORRED", "COLOR"));
    EXPECT_FALSE(TextStartsWith("COL", "COLOR"));
    EXPECT_TRUE(RegexMatch("N_[0-9]+", "N_27"));
    // The pattern has to cover the whole text, so a trailing X fails, and an invalid pattern gives
    // false instead of an exception.
    EXPECT_FALSE(RegexMatch("N_[0-9]+", "N_27X"));
    EXPECT_FALSE(RegexMatch("([", "x"));
}
