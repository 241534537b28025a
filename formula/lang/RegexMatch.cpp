// std::regex trips a false -Wmaybe-uninitialized inside libstdc++'s own headers with
// optimisation on; the warning concerns library internals, not this code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <regex>

#include "formula/lang/Lexer.h"

bool RegexMatch(const std::string& pattern, const std::string& text) {
    try {
        return std::regex_match(text, std::regex(pattern, std::regex::ECMAScript));
    } catch (const std::regex_error&) {
        return false;
    }
}
