// What the catalogue's windows need of other subsystems, set by the application shell at
// start-up (tests set their own): the trading reference data (exchange groups and the
// trade-symbol list), the open-position count of a symbol and the stored price alerts of a code.
// A hook the shell has not installed answers 0.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "net/ChangeFate.h"
#include "platform/win/Types.h"
#include "quote/GoodsModels.h"

namespace kit {
class SWindow;
}

class QuoteShell {
 public:
  static QuoteShell& Get();

  // The exchange groups of the last product-list reply (FillCatalog's answer), in its order.
  // After a reload the shell broadcasts 3109 and the symbol panes rebuild their tabs.
  std::vector<ExchangeGroup> exchangeGroups;
  // The instrument codes of the trade-symbol list, in its order: what the order windows'
  // symbol boxes offer.
  std::vector<std::string> tradeSymbols;

  // Open positions of a symbol (the instrument's trade code is passed).
  std::function<int(const std::string& code)> countPositions;
  // Stored price alerts of a code.
  std::function<int(const std::string& code)> countAlarms;
  // Tells the trader what became of a favourites change whose reply was lost (the program's tips
  // window lives above this library).
  std::function<void(ChangeFate fate)> tellLostFavorites;

  // The guide anchors ("guild") of the quick-entry buttons belong to the program's controls,
  // which sit above this library: the shell reaches them through these. showGuide points the
  // anchor's bubble at target (placement 0-3) with a text and a next-step caption (text ids);
  // next runs when the user goes past the step.
  std::function<void(kit::SWindow* guide, win::HWND target, int placement, const std::wstring& content,
                     const std::wstring& nextCaption, std::function<void()> next)>
      showGuide;
  std::function<void(kit::SWindow* guide)> hideGuide;
  std::function<bool(kit::SWindow* guide)> isGuideVisible;

  int CountPositions(const std::string& code) const { return countPositions ? countPositions(code) : 0; }
  int CountAlarms(const std::string& code) const { return countAlarms ? countAlarms(code) : 0; }
};
