/*
 * Maps the fixed spellings of the formula language to their ids and back through one process-wide
 * map. FillKeywordTable has to run before the first lookup: until then, and again after
 * ClearKeywordTable, no text is a keyword.
 */
#include "formula/lang/Keywords.h"

#include <map>

namespace {

// Never destroyed: the calculation thread compiles, and may still do so while the process exits.
std::map<std::string, int16_t>& Table() {
    static auto* table = new std::map<std::string, int16_t>();
    return *table;
}

}  // namespace

int16_t GetKeywordId(const std::string& text) {
    const auto& table = Table();
    auto it = table.find(text);
    return it == table.end() ? int16_t(-1) : it->second;
}

std::string GetKeywordName(int id) {
    // Two ids have two spellings, and the map order decides which is returned: 39 gives "&&"
    // because '&' sorts before 'A', while 40 gives "OR" because 'O' sorts before '|'.
    for (const auto& [text, kw] : Table())
        if (kw == id) return text;
    return {};
}

bool IsKeyword(const std::string& text) { return Table().count(text) != 0; }

void FillKeywordTable() {
    static const struct {
        const char* text;
        int16_t id;
    } kEntries[] = {
        {"IF", KW_IF},       {"THEN", KW_THEN},         {"ELSE", KW_ELSE},       {"DO", KW_DO},
        {"WHILE", KW_WHILE}, {"BREAK", KW_BREAK},       {"BEGIN", KW_BEGIN},     {"END", KW_END},
        {"FOR", KW_FOR},     {"TO", KW_TO},             {"DOWNTO", KW_DOWNTO},   {"VARIABLE", KW_VARIABLE},
        {"INPUT", KW_INPUT}, {"REFLINE", KW_REFLINE},   {":", KW_COLON},         {":=", KW_ASSIGN},
        {"=", KW_EQ},        {">", KW_GT},              {"<", KW_LT},            {">=", KW_GE},
        {"<=", KW_LE},       {"<>", KW_NE},             {"+", KW_PLUS},          {"-", KW_MINUS},
        {"*", KW_MUL},       {"/", KW_DIV},             {"(", KW_LPAREN},        {")", KW_RPAREN},
        {";", KW_SEMICOLON}, {"[", KW_LBRACKET},        {"]", KW_RBRACKET},      {"AND", KW_AND},
        {"&&", KW_AND},      {"OR", KW_OR},             {"||", KW_OR},           {",", KW_COMMA},
        {".", KW_DOT},       {"NOT", KW_NOT},
    };
    auto& table = Table();
    // Makes a second fill start afresh; emplace alone would keep an older entry with the same
    // text.
    table.clear();
    for (const auto& e : kEntries) table.emplace(e.text, e.id);
}

void ClearKeywordTable() { Table().clear(); }
