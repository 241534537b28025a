#include "net/QuoteCache.h"

#include "base/TimeUtil.h"
#include "platform/kit/SLogger.h"

void QuoteCache::Feed(const char* data, std::size_t length) {
  reader_.Feed(data, length, [this](std::string_view piece) { Handle(piece); });
}

void QuoteCache::Handle(std::string_view piece) {
  QuoteFieldViews fields;
  if (!SplitQuoteRecord(piece, &fields)) return;  // JSON answers and malformed records
  auto it = records_.find(fields[1]);
  if (it == records_.end()) it = records_.emplace(std::string(fields[1]), QuoteRecord{}).first;
  for (std::size_t i = 0; i < kQuoteFieldCount; ++i) it->second.fields[i].assign(fields[i]);
}

bool QuoteCache::ApplyTo(IQuoteCatalog* catalog, int64_t nowSeconds) {
  if (records_.empty()) return false;
  if (catalog) {
    for (const auto& [code, record] : records_) {
      IQuoteGoods* goods = catalog->FindGoodsA(code);
      if (!goods) continue;
      ApplyQuoteRecord(record, *goods);
      const int64_t t = QuoteTimeSeconds(record);
      // A quote from the future tells of a clock out of step; worth a line when debugging.
      if (t > nowSeconds + 100) KIT_LOG(kit::LogLevel::Debug, "channel", code + ", t=" + FormatDateTime(t));
    }
  }
  records_.clear();
  return true;
}
