// Reading the messages a page sends through the query channel.
#pragma once

#include <optional>
#include <string>

namespace pagequery {

// The value of data.close of a JSON query: a number (its integer part), a boolean (0 or 1), or a
// non-empty text (its leading decimal integer, 0 without one). Nothing for a query that is not
// a JSON object or has no data.close of those kinds: such a query asks nothing about closing.
std::optional<long long> CloseValue(const std::string& request);

// The text of member "type" (empty when absent or not text).
std::string Type(const std::string& request);

}  // namespace pagequery
