// The instrument searches of the search windows, as plain functions over a candidate list (the
// catalogue in id order, or the instruments of the trade-symbol list). Lower case maps only
// "A" to "Z"; matching is a plain substring test. Any thread (reads the instruments only).
#pragma once

#include <string>
#include <vector>

class IGoods;

// "A"-"Z" to "a"-"z"; every other character unchanged.
std::u16string AsciiLower(std::u16string text);

// The symbol box's three passes over the candidates: the symbol (field -1) equal to the text,
// then beginning with it, then the text inside the symbol or the web name (field -3). Each
// candidate is listed once, at its first pass; within a pass the candidates keep their order.
// The text is compared in lower case.
std::vector<IGoods*> FilterGoodsByPasses(const std::u16string& text, const std::vector<IGoods*>& candidates);

// The keyboard search's order: each candidate is keyed by where the text first occurs in its
// symbol, else in its web name, and dropped with neither; rows by ascending key, equal keys in
// candidate order. An empty text lists every candidate.
std::vector<IGoods*> SearchGoodsByPosition(const std::u16string& text, const std::vector<IGoods*>& candidates);
