/*
 * Looks trade symbols up in the stored list, turns the server's symbol array into records and
 * splits the reminder's point text. ReadTradeSymbols does not touch the store: its caller hands
 * the result to SetTradeSymbols.
 */
#include "trade/CTradeCatalogMgr.h"

#include "base/JsonUtil.h"
#include "base/StrCoding.h"

CTradeCatalogMgr& CTradeCatalogMgr::Instance() {
  static CTradeCatalogMgr instance;
  return instance;
}

TradeSymbol CTradeCatalogMgr::FindTradeSymbol(const std::string& code) const {
  for (const TradeSymbol& s : symbols_) {
    if (s.code == code) return s;
  }
  return {};
}

bool ReadTradeSymbols(const std::string& dataText, std::vector<TradeSymbol>* out) {
  const Json::Value data = ParseJson(dataText);
  if (!data.isArray()) return false;
  std::vector<TradeSymbol> symbols;
  symbols.reserve(data.size());
  for (const Json::Value& item : data) {
    TradeSymbol s;
    if (!ReadModel(item, &s)) return false;
    for (TimeRange& r : s.closeTimes) {
      r.start /= 1000;
      r.end /= 1000;
    }
    symbols.push_back(std::move(s));
  }
  *out = std::move(symbols);
  return true;
}

std::vector<std::u16string> GetReminderPointList(const ReminderSetting& setting) {
  std::vector<std::u16string> points;
  const std::u16string text = Utf8ToWide(setting.pointListStr);
  size_t start = 0;
  // For "10,,20" start goes 0, 3, 4: the comma found at 3 makes an empty part, which is dropped.
  // The last part sets start to 7, past the size of 6, and ends the loop.
  while (start <= text.size()) {
    size_t comma = text.find(u',', start);
    if (comma == std::u16string::npos) comma = text.size();
    if (comma > start) points.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return points;
}
