// One tradable instrument as every price display, list row, chart and order window reads it.
// The catalogue (CGoodsManagerNew) creates and owns every instrument and deletes them at exit;
// nobody else creates, removes or re-identifies one, so an IGoods* stays valid for the run.
//
// Threads: created, filled, updated by the quote pump and read on the user-interface thread.
// The lock (Lock/Unlock, Reset, Touch) is for callers that bracket several reads; SetValue and
// the readers do not take it themselves.
//
// Values are kept as the texts the server sent (a displayed price is never re-formatted) with
// the number read from them. Colours of Format: "@color/x_color_up", "_down", "_eq" against the
// previous close (against zero for the change and change percent), "@color/x_color_notrade"
// while the instrument lies in a closing period; the codes are always "_eq".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/QuoteRecord.h"

// Closed from start (inclusive) to end (exclusive), Unix seconds.
struct CloseTimeRange {
  int64_t start = 0;
  int64_t end = 0;
};

// A stored value with the skin colour name it is shown in; both empty when the id is absent.
struct FormattedValue {
  std::u16string text;
  std::u16string color;
};

inline constexpr char16_t kColorUp[] = u"@color/x_color_up";
inline constexpr char16_t kColorDown[] = u"@color/x_color_down";
inline constexpr char16_t kColorEq[] = u"@color/x_color_eq";
inline constexpr char16_t kColorNoTrade[] = u"@color/x_color_notrade";

class IGoods : public IQuoteGoods {
 public:
  // Copied from the product record ("startTime", "endTime"); nothing here reads them.
  int64_t productStartTime = 0;
  int64_t productEndTime = 0;
  // Unix seconds of the last quote applied.
  int64_t quoteTime = 0;
  // Replaced as a whole from the trade-symbol list.
  std::vector<CloseTimeRange> closeTimes;

  // Clears the favourite mark (under the lock).
  virtual void Reset() = 0;
  virtual int32_t GetId() const = 0;
  // id / 100000000; 255 until an id is set.
  virtual uint8_t GetMarket() const = 0;
  virtual std::u16string GetCodeText() const = 0;  // field -2
  virtual std::u16string GetNameText() const = 0;  // field -1
  // Stores a field (UTF-8 text); -207 sets the group name instead.
  void SetValue(const std::string& text, int16_t id) override = 0;
  void SetQuoteTime(int64_t seconds) override { quoteTime = seconds; }
  // The number of the field, 0.0 when absent or not a number.
  virtual double GetValue(int16_t id) const = 0;
  // The text of the field as received; -207 gives the group name; empty when absent.
  virtual std::u16string GetText(int16_t id) const = 0;
  // Takes and releases the lock (waits for a caller that holds it).
  virtual void Touch() = 0;
  // Orders by market, group type and id; direction 0 counts as 1. The id argument is unused.
  virtual int8_t Compare(const IGoods& other, int16_t id, int8_t direction) const = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual void SetFavorite(int favorite) = 0;  // keeps the low byte
  virtual bool IsFavorite() const = 0;
  virtual int32_t GetType() const = 0;  // the exchange group's type
  virtual void SetType(int32_t type) = 0;
  virtual int32_t GetTradeFlag() const = 0;
  virtual void SetTradeFlag(int32_t flag) = 0;
  // Digits after the first "." of the ask's text; 0 without a point or an ask.
  virtual int GetDecimals() const = 0;
  virtual std::string GetCode() const = 0;  // narrow field -2
  virtual std::string GetName() const = 0;  // narrow field -1
  virtual FormattedValue Format(int16_t id) const = 0;
  // True while the current time lies in one of the closing periods.
  virtual bool IsTradingClosed() const = 0;
  // "2_49" with the end of the current closing period (local "%m-%d-%Y %H:%M"); empty when open.
  virtual std::string GetStatusText() const = 0;
  virtual std::string GetWebName() const = 0;         // narrow field -3 (UTF-8)
  virtual std::u16string GetWebNameText() const = 0;  // field -3 decoded

  // The closing test at a given time, for callers that hold their own clock.
  bool IsClosedAt(int64_t nowSeconds) const {
    for (const CloseTimeRange& r : closeTimes) {
      const auto now = static_cast<uint64_t>(nowSeconds);
      if (static_cast<uint64_t>(r.start) <= now && now < static_cast<uint64_t>(r.end)) return true;
    }
    return false;
  }
};

// What a subscriber of an instrument's quotes gets after the pump stored new values.
using GoodsUpdateCallback = std::function<void(IGoods*)>;
