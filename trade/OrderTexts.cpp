#include "trade/OrderTexts.h"

#include "base/UserDataMgr.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "trade/HoldingTexts.h"

namespace order_text {

std::wstring Tr(std::wstring_view id) { return kit::SApplication::Get().Translate(id); }

std::wstring Format(std::wstring_view id, std::initializer_list<std::wstring> values) {
  std::wstring text = Tr(id);
  int index = 0;
  // An empty value (a member the server left out) is put in too: a raw "&value&" never shows.
  for (const std::wstring& value : values) {
    ++index;
    const std::wstring mark = index == 1 ? L"&value&" : L"&value" + std::to_wstring(index) + L"&";
    for (size_t at = text.find(mark); at != std::wstring::npos; at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  }
  return text;
}

bool IsFigure(const std::string& amount) { return amount.find_first_not_of(" -") != std::string::npos; }

std::wstring FreeMarginChoice(const std::string& freeMargin) {
  // Losses can take the free margin below nought: "-$12.00", as every amount is written.
  return IsFigure(freeMargin) ? Format(L"3_18", {holding_text::Money(freeMargin)}) : Tr(L"3_154");
}

bool ColoursReversed() { return CUserDataMgr::GetInstance().RiseFallReversed(); }

const char* UpColour() { return ColoursReversed() ? "@color/fall" : "@color/rise"; }

const char* DownColour() { return ColoursReversed() ? "@color/rise" : "@color/fall"; }

}  // namespace order_text
