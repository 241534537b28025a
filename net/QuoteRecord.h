// One quote of the quote channel: 11 comma-separated text fields, field 0 beginning with the
// product marker "DRAVIK", field 1 the instrument code, fields 2 to 8 and 10 values, field 9
// the quote time in milliseconds since 1970. Also the least the channel needs of the
// instrument catalogue, which registers itself through these two interfaces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t kQuoteFieldCount = 11;
inline constexpr std::string_view kQuoteMarker = "DRAVIK";

// Instrument value ids the quote fields are written to.
namespace GoodsFieldId {
inline constexpr int16_t kAsk = 6;
inline constexpr int16_t kBid = 7;
inline constexpr int16_t kChange = -120;
inline constexpr int16_t kChangePercent = -140;
}  // namespace GoodsFieldId

// One instrument as the quote channel writes it. Called on the user-interface thread.
class IQuoteGoods {
 public:
  virtual ~IQuoteGoods() = default;
  // Time of the applied quote in seconds since 1970; written before the values.
  virtual void SetQuoteTime(int64_t seconds) = 0;
  virtual void SetValue(const std::string& text, int16_t id) = 0;
};

// The instrument catalogue as the quote channel looks instruments up.
class IQuoteCatalog {
 public:
  virtual ~IQuoteCatalog() = default;
  // The instrument whose primary or secondary code is `code`; null when absent.
  virtual IQuoteGoods* FindGoodsA(const std::string& code) = 0;
};

struct QuoteRecord {
  std::array<std::string, kQuoteFieldCount> fields;
  const std::string& Code() const { return fields[1]; }
};

using QuoteFieldViews = std::array<std::string_view, kQuoteFieldCount>;

// A record begins with the marker (case-sensitive) and has exactly 11 fields, none empty: an
// empty field would otherwise shift the values after it onto the wrong ids.
bool SplitQuoteRecord(std::string_view piece, QuoteFieldViews* fields);
bool ParseQuoteRecord(std::string_view piece, QuoteRecord* record);

// Quote time of the record in whole seconds (the milliseconds cut off).
int64_t QuoteTimeSeconds(const QuoteRecord& record);
// Writes the quote time, then the values in the order bid, ask, fields 3 to 8.
void ApplyQuoteRecord(const QuoteRecord& record, IQuoteGoods& goods);
