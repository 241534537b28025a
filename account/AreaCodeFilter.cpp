/*
 * Ranks area codes by moving them from a list of remaining entries to the result, one pass after
 * another, so an entry appears once, at its best rank. Names and codes are stored as UTF-8 and
 * widened before folding, because case is folded per wide character.
 */
#include "account/AreaCodeFilter.h"

#include <functional>
#include <locale>

#include "base/UserDataMgr.h"
#include "platform/kit/Text.h"

namespace {

const std::locale& TextLocale() {
  // Built once, on first use. When the named locale does not exist the classic one serves, and
  // letters beyond ASCII may then keep their case.
  static const std::locale locale = [] {
    try {
      return std::locale("C.UTF-8");
    } catch (const std::runtime_error&) {
      return std::locale::classic();
    }
  }();
  return locale;
}

std::wstring LowerW(std::wstring text) {
  const auto& ctype = std::use_facet<std::ctype<wchar_t>>(TextLocale());
  ctype.tolower(text.data(), text.data() + text.size());
  return text;
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

// With the codes 34, 44 and 4 and the text "4", the result is 4, 44, 34: equal first, then
// beginning with it, then containing it.
std::vector<AreaCodeItem> FilterAreaCodes(const std::vector<AreaCodeItem>& codes, const std::wstring& text,
                                          AreaCodeMatch match) {
  if (text.empty()) return codes;
  const std::string typed = kit::WToUtf8(text);
  const std::wstring lower = LowerW(text);
  const bool folded = match == AreaCodeMatch::FoldedNames;
  const std::string typedCode = folded ? kit::WToUtf8(lower) : typed;
  // The code compared as typed bytes; the names as wide text, folded for the sign-in dialog.
  const std::wstring probe = folded ? lower : text;
  auto name = [&](const AreaCodeItem& c) {
    std::wstring w = kit::Utf8ToW(c.countryName);
    return folded ? LowerW(w) : w;
  };
  auto code = [&](const AreaCodeItem& c) {
    std::wstring w = kit::Utf8ToW(c.telCode);
    return folded ? LowerW(w) : w;
  };
  // The order of this array is the ranking. The first pass folds both sides in either mode; the
  // later ones follow the mode through typedCode, probe and the two lambdas.
  const std::function<bool(const AreaCodeItem&)> passes[] = {
      [&](const AreaCodeItem& c) {
        return LowerW(kit::Utf8ToW(c.telCode)) == lower || LowerW(kit::Utf8ToW(c.countryName)) == lower;
      },
      [&](const AreaCodeItem& c) { return c.telCode.compare(0, typedCode.size(), typedCode) == 0; },
      [&](const AreaCodeItem& c) { return StartsWith(name(c), probe); },
      [&](const AreaCodeItem& c) { return code(c).find(probe) != std::wstring::npos; },
      [&](const AreaCodeItem& c) { return name(c).find(probe) != std::wstring::npos; },
  };
  std::vector<AreaCodeItem> left = codes, out;
  for (const auto& pass : passes) {
    std::vector<AreaCodeItem> rest;
    // Each entry goes to exactly one list, which prevents duplicates and keeps the list order
    // within a pass.
    for (auto& c : left) (pass(c) ? out : rest).push_back(std::move(c));
    left = std::move(rest);
  }
  return out;
}

std::wstring AreaCodeText(const std::string& telCode) { return L"+" + kit::Utf8ToW(TelCodeDigits(telCode)); }
