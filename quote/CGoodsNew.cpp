/*
 * Holds one instrument's quote fields and turns them into coloured display text. SetValue keeps a
 * field as wide text, as a double and, where the text allows, as an exact decimal; the readers
 * look it up again by id. FormatEx takes the stored text, checks the closing hours and picks a
 * colour by comparing the value with the previous close or with zero. Storing a code or name also
 * moves a counter shared by all instruments, by which code indexes notice that they are stale.
 */
#include "quote/CGoodsNew.h"

#include "base/NumberUtil.h"
#include "base/StrCoding.h"
#include "base/TimeUtil.h"
#include "quote/GoodsFieldId.h"
#include "quote/QuoteText.h"

namespace {

// Eighteen digits always fit an int64_t, and such a mantissa scaled by up to 10^18 stays below
// 10^36, well inside __int128.
constexpr int kMaxExactDigits = 18;

__int128 Pow10(int n) {
  __int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

}  // namespace

// An early return leaves exact false, which sends the comparison to the doubles. "-1.50" gives
// mantissa -150 and scale 2; "1.5%" stops at the percent sign. Zeros after the point count as
// digits, so 0.05 uses two.
CGoodsNew::Decimal CGoodsNew::ReadDecimal(const std::string& text) {
  Decimal d;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int digits = 0, scale = 0;
  bool point = false, any = false;
  int64_t mantissa = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return d;
    any = true;
    if (mantissa == 0 && c == '0' && !point) continue;  // leading zeros carry nothing
    if (++digits > kMaxExactDigits) return d;
    mantissa = mantissa * 10 + (c - '0');
    if (point) ++scale;
  }
  if (!any) return d;
  d.mantissa = negative ? -mantissa : mantissa;
  d.scale = static_cast<int8_t>(scale);
  d.exact = true;
  return d;
}

int CGoodsNew::CompareDecimals(const Decimal& a, double aNumber, const Decimal& b, double bNumber) {
  if (a.exact && b.exact) {
    // Both scaled to the larger decimal count: 1.1 against 1.09 is 110 against 109.
    const int scale = a.scale > b.scale ? a.scale : b.scale;
    const __int128 x = static_cast<__int128>(a.mantissa) * Pow10(scale - a.scale);
    const __int128 y = static_cast<__int128>(b.mantissa) * Pow10(scale - b.scale);
    return x > y ? 1 : (x < y ? -1 : 0);
  }
  return aNumber > bNumber ? 1 : (aNumber < bNumber ? -1 : 0);
}

void CGoodsNew::Reset() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  favorite_ = 0;
}

void CGoodsNew::Touch() { std::lock_guard<std::recursive_mutex> guard(lock_); }

void CGoodsNew::SetValue(const std::string& text, int16_t id) {
  if (id == GoodsFieldId::kGroupName) {
    groupName_ = Utf8ToWide(text);
    return;
  }
  GoodsValue& v = values_[id];
  v.text = Utf8ToWide(text);
  v.number = 0.0;
  StringToDouble(text, &v.number);
  v.decimal = (id == GoodsFieldId::kName || id == GoodsFieldId::kCode) ? Decimal{} : ReadDecimal(text);
  // A copy, so FormatEx needs no second lookup. Until one is stored the reference is an inexact
  // 0.0 and prices are compared with it as doubles.
  if (id == GoodsFieldId::kPrevClose) reference_ = v;
  if (id == GoodsFieldId::kCode || id == GoodsFieldId::kName) {
    (id == GoodsFieldId::kCode ? code_ : name_) = text;
    codeGeneration_.fetch_add(1, std::memory_order_relaxed);
  } else if (id == GoodsFieldId::kWebName) {
    webName_ = text;
  }
}

double CGoodsNew::GetValue(int16_t id) const {
  auto it = values_.find(id);
  return it == values_.end() ? 0.0 : it->second.number;
}

std::u16string CGoodsNew::GetText(int16_t id) const {
  if (id == GoodsFieldId::kGroupName) return groupName_;
  auto it = values_.find(id);
  return it == values_.end() ? std::u16string() : it->second.text;
}

// The field id plays no part: market, type and id are packed into one number, so market 0, type 2,
// id 200003 gives 2200003. Direction 0 counts as 1, and -1 reverses the order.
int8_t CGoodsNew::Compare(const IGoods& other, int16_t, int8_t direction) const {
  if (direction == 0) direction = 1;
  auto key = [](const IGoods& g) {
    return static_cast<int32_t>(static_cast<uint32_t>(g.GetMarket()) * 10000000u +
                                static_cast<uint32_t>(g.GetType()) * 1000000u + static_cast<uint32_t>(g.GetId()));
  };
  const int32_t mine = key(*this), theirs = key(other);
  if (mine > theirs) return direction;
  if (mine < theirs) return static_cast<int8_t>(-direction);
  return 0;
}

// Counts the characters after the point in the ask text, trailing zeros included: "1.0850" gives
// 4. Without an ask or a point the answer is 0.
int CGoodsNew::GetDecimals() const {
  auto it = values_.find(GoodsFieldId::kAsk);
  if (it == values_.end()) return 0;
  const std::u16string& text = it->second.text;
  const std::size_t point = text.find(u'.');
  return point == std::u16string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

bool CGoodsNew::IsTradingClosed() const {
  return !closeTimes.empty() && IsClosedAt(GetCurrentTimeMs() / 1000);
}

std::string CGoodsNew::GetStatusText() const {
  const int64_t now = GetCurrentTimeMs() / 1000;
  // The first range holding the present second wins; its start is included, its end is not.
  // Compared as unsigned, a negative end lies later than any present time.
  for (const CloseTimeRange& r : closeTimes) {
    if (static_cast<uint64_t>(r.start) <= static_cast<uint64_t>(now) &&
        static_cast<uint64_t>(now) < static_cast<uint64_t>(r.end)) {
      return FormatTextA("2_49", FormatUsDateTime(r.end));
    }
  }
  return {};
}

std::u16string CGoodsNew::GetWebNameText() const { return Utf8ToWide(webName_); }

void CGoodsNew::SetId(int32_t id) {
  id_ = id;
  market_ = static_cast<uint8_t>(static_cast<uint32_t>(id) / 100000000u);
}

void CGoodsNew::SetIdShort(int32_t id) {
  id_ = id;
  market_ = static_cast<uint8_t>(static_cast<uint32_t>(id) / 1000000u);
}

void CGoodsNew::SetAux(int index, int32_t value) {
  if (index == 0 || index == 1) aux_[index] = value;
}

int32_t CGoodsNew::GetAux(int index) const { return index == 0 || index == 1 ? aux_[index] : 0; }

FormattedValue CGoodsNew::FormatEx(int16_t id, bool force) const {
  FormattedValue out;
  auto it = values_.find(id);
  if (it == values_.end()) return out;
  out.text = it->second.text;
  if (id == GoodsFieldId::kName || id == GoodsFieldId::kCode) {
    out.color = kColorEq;
    return out;
  }
  if (!force && IsTradingClosed()) {
    out.color = kColorNoTrade;
    return out;
  }
  // A change is judged by its sign, other fields against the previous close. The zero is exact, so
  // "-0.00" reads as mantissa 0 and gets the unchanged colour.
  const bool againstZero = id == GoodsFieldId::kChange || id == GoodsFieldId::kChangePercent;
  static const GoodsValue kZero{u"0", 0.0, Decimal{0, 0, true}};
  const GoodsValue& base = againstZero ? kZero : reference_;
  const int c = CompareDecimals(it->second.decimal, it->second.number, base.decimal, base.number);
  out.color = c > 0 ? kColorUp : (c < 0 ? kColorDown : kColorEq);
  return out;
}
