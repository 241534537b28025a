/*
 * Finds instruments by symbol or web name with two rankings: one by quality of match, one by where
 * the match begins. Both fold text and names with AsciiLower, skip null candidates and return the
 * callers' pointers without owning them.
 */
#include "quote/SymbolSearch.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"

std::u16string AsciiLower(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

std::vector<IGoods*> FilterGoodsByPasses(const std::u16string& text, const std::vector<IGoods*>& candidates) {
  const std::u16string t = AsciiLower(text);
  struct Candidate {
    IGoods* goods;
    std::u16string symbol;
    bool taken = false;
  };
  std::vector<Candidate> rest;
  rest.reserve(candidates.size());
  for (IGoods* g : candidates) {
    if (g) rest.push_back({g, AsciiLower(g->GetNameText())});
  }
  std::vector<IGoods*> out;
  // For "usd" over eurusd, usdjpy, usd the passes give usd, usdjpy, eurusd; taken stops a later
  // pass from listing one again.
  auto pass = [&](auto matches) {
    for (Candidate& c : rest) {
      if (!c.taken && matches(c)) {
        c.taken = true;
        out.push_back(c.goods);
      }
    }
  };
  pass([&](const Candidate& c) { return c.symbol == t; });
  // A symbol shorter than the text is compared whole and so fails.
  pass([&](const Candidate& c) { return c.symbol.compare(0, t.size(), t) == 0; });
  pass([&](const Candidate& c) {
    return c.symbol.find(t) != std::u16string::npos ||
           AsciiLower(c.goods->GetWebNameText()).find(t) != std::u16string::npos;
  });
  return out;
}

std::vector<IGoods*> SearchGoodsByPosition(const std::u16string& text, const std::vector<IGoods*>& candidates) {
  std::vector<IGoods*> out;
  if (text.empty()) {
    for (IGoods* g : candidates) {
      if (g) out.push_back(g);
    }
    return out;
  }
  const std::u16string q = AsciiLower(text);
  std::vector<std::pair<std::size_t, IGoods*>> keyed;
  for (IGoods* g : candidates) {
    if (!g) continue;
    std::size_t key = AsciiLower(g->GetNameText()).find(q);
    // The web name counts only when the symbol lacks the text, yet its key ranks equally: a web
    // name hit at 0 precedes a symbol hit at 3.
    if (key == std::u16string::npos) key = AsciiLower(g->GetWebNameText()).find(q);
    if (key != std::u16string::npos) keyed.emplace_back(key, g);
  }
  // Must stay stable, or equal keys would lose the candidates' order.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  out.reserve(keyed.size());
  for (const auto& [key, g] : keyed) out.push_back(g);
  return out;
}
