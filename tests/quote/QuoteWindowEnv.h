// Shared set-up of the catalogue's window tests: the kit with the default theme and the white
// skin, the rise/fall colours the shell publishes, stand-ins for the program's own controls
// while they are not registered, and a catalogue of recognisable instruments.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/kit/SApplication.h"
#include "ctrls/CtrlsRegistry.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"

namespace quotetest {

inline void FreshKit() {
  kit::SApplication::Reset();
  kit::SApplication& app = kit::SApplication::Get();
  app.InitEnv(std::string(DRAVIK_SOURCE_DIR) + "/theme/default");
  app.SetTheme(std::string(DRAVIK_SOURCE_DIR) + "/theme/white");
  app.SetLanguage("en");
  app.SetNamedColor("x_color_up", kit::RGBA(0x00, 0xAA, 0x65));
  app.SetNamedColor("x_color_down", kit::RGBA(0xFA, 0x2B, 0x49));
  // Theme colours the rows use, in case the skin in the tree does not define them yet.
  for (const auto& [name, color] : {std::pair{"x_color_eq", kit::RGBA(0x33, 0x33, 0x33)},
                                    std::pair{"x_color_notrade", kit::RGBA(0x99, 0x99, 0x99)},
                                    std::pair{"x_text_medium", kit::RGBA(0x88, 0x88, 0x88)}}) {
    if (!app.GetNamedColor(name)) app.SetNamedColor(name, color);
  }
  // The program's own controls (tabs, URL images, guide anchors), as the shell registers them.
  RegisterCtrls();
}

struct Product {
  int32_t id;
  const char* name;
  const char* code;
  const char* webName;
  const char* bid;
  const char* ask;
  const char* prevClose;
};

inline IGoods* AddGoods(CGoodsManagerNew& catalog, const Product& p, int32_t type = 1) {
  IGoods* g = catalog.GetGoods(p.id, 1);
  g->SetValue(p.webName, GoodsFieldId::kWebName);
  g->SetType(type);
  g->SetTradeFlag(1);
  g->SetValue(p.name, GoodsFieldId::kName);
  g->SetValue(p.code, GoodsFieldId::kCode);
  g->SetValue(p.ask, GoodsFieldId::kAsk);
  g->SetValue(p.bid, GoodsFieldId::kBid);
  g->SetValue(p.prevClose, GoodsFieldId::kPrevClose);
  return g;
}

// n instruments of group 1 named SYM000, SYM001, ...
inline std::vector<IGoods*> AddMany(CGoodsManagerNew& catalog, int n) {
  std::vector<IGoods*> out;
  for (int i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "SYM%03d", i);
    out.push_back(AddGoods(catalog, {100001 + i, name, name, "Test instrument", "1.10000", "1.10010", "1.09000"}));
  }
  return out;
}

}  // namespace quotetest
