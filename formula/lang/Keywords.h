#pragma once
// Keyword ids of the formula language. The lexer hands them out as token kinds,
// the syntax tree stores them as operator codes, so the numbering is shared.
//
// The table is filled on the user-interface thread at start-up (through
// RegisterBuiltinFunctions) and emptied at shutdown; in between it is only read
// and needs no lock.

#include <cstdint>
#include <string>

enum KeywordId : int16_t {
    KW_IF = 3,
    KW_THEN = 4,
    KW_ELSE = 5,
    KW_DO = 6,
    KW_WHILE = 7,
    KW_BREAK = 8,
    KW_BEGIN = 10,
    KW_END = 11,
    KW_FOR = 12,
    KW_TO = 13,
    KW_DOWNTO = 14,
    KW_VARIABLE = 15,
    KW_INPUT = 16,
    KW_REFLINE = 17,
    KW_COLON = 22,         // ":"
    KW_ASSIGN = 23,        // ":="
    KW_EQ = 24,            // "="
    KW_GT = 25,            // ">"
    KW_LT = 26,            // "<"
    KW_GE = 27,            // ">="
    KW_LE = 28,            // "<="
    KW_NE = 29,            // "<>"
    KW_PLUS = 30,          // "+"
    KW_MINUS = 31,         // "-"
    KW_MUL = 32,           // "*"
    KW_DIV = 33,           // "/"
    KW_LPAREN = 34,        // "("
    KW_RPAREN = 35,        // ")"
    KW_SEMICOLON = 36,     // ";"
    KW_LBRACKET = 37,      // "["
    KW_RBRACKET = 38,      // "]"
    KW_AND = 39,           // "AND", "&&"
    KW_OR = 40,            // "OR", "||"
    KW_COMMA = 41,         // ","
    KW_DOT = 43,           // "."
    KW_NOT = 44,           // "NOT"
};

// Keyword id of an exact (already upper-cased) text; -1 when it is no keyword.
int16_t GetKeywordId(const std::string& text);
// Text of the first entry in byte order carrying the id; empty when none does.
std::string GetKeywordName(int id);
bool IsKeyword(const std::string& text);

// Empties the table and inserts its 38 entries.
void FillKeywordTable();
void ClearKeywordTable();
