/*
 * Cuts a quote text into its fields and writes a kept record into an instrument. Splitting works
 * on views into the caller's text; the parser copies them only once the whole piece has passed, so
 * a refused piece leaves the record as it was.
 */
#include "net/QuoteRecord.h"

#include "base/NumberUtil.h"

namespace {

struct FieldTarget {
  std::size_t field;
  int16_t id;
};

// Applied in this order: bid and ask first, then the other prices, change and percent.
constexpr FieldTarget kTargets[] = {
    {2, GoodsFieldId::kBid}, {10, GoodsFieldId::kAsk}, {3, 1}, {4, 0}, {5, 2}, {6, 3},
    {7, GoodsFieldId::kChange}, {8, GoodsFieldId::kChangePercent},
};

}  // namespace

bool SplitQuoteRecord(std::string_view piece, QuoteFieldViews* fields) {
  if (piece.substr(0, kQuoteMarker.size()) != kQuoteMarker) return false;
  std::size_t n = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = piece.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? piece.size() : comma;
    // Equal positions mean an empty field, also after a trailing comma. The count is tested before
    // the store, so a twelfth field is refused instead of written past the array.
    if (end == start || n == kQuoteFieldCount) return false;
    (*fields)[n++] = piece.substr(start, end - start);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return n == kQuoteFieldCount;
}

bool ParseQuoteRecord(std::string_view piece, QuoteRecord* record) {
  QuoteFieldViews views;
  if (!SplitQuoteRecord(piece, &views)) return false;
  for (std::size_t i = 0; i < kQuoteFieldCount; ++i) record->fields[i].assign(views[i]);
  return true;
}

int64_t QuoteTimeSeconds(const QuoteRecord& record) {
  uint64_t ms = 0;
  StringToUint64(record.fields[9], &ms);
  // Whole division: 1999 ms gives 1 s.
  return static_cast<int64_t>(ms / 1000);
}

void ApplyQuoteRecord(const QuoteRecord& record, IQuoteGoods& goods) {
  goods.SetQuoteTime(QuoteTimeSeconds(record));
  for (const FieldTarget& t : kTargets) goods.SetValue(record.fields[t.field], t.id);
}
