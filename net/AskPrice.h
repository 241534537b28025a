// Reply model of the price request "/api/trade/ask/price": the server's buy and sell prices and
// the time of the quote, which an order carries back so the server can check it.
#pragma once

#include <cstdint>
#include <string>

struct AskPrice {
  std::string buy;
  std::string sell;
  int64_t requestTime = 0;
  int32_t status = 0;
  bool hasRequestTime = false;

  // Fills the members whose keys the text's JSON object holds. Throws std::runtime_error when
  // the text is not a JSON object.
  void ReadFrom(const std::string& text);
};
