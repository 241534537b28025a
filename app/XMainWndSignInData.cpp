// The loads after every sign-in: reference data, favourites, reminder settings and switches,
// fetched together by a worker and applied on the user-interface thread.
#include <stdexcept>

#include "app/CDravikApp.h"
#include "app/XMainWnd.h"
#include "base/AppMessages.h"
#include "base/JsonUtil.h"
#include "base/UserDataMgr.h"
#include "net/XImageManager.h"
#include "net/XHttpClient.h"
#include "platform/kit/Text.h"
#include "platform/win/System.h"
#include "platform/win/ThreadPool.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/CGoodsZXGManager.h"
#include "quote/IGoods.h"
#include "quote/QuoteShell.h"
#include "base/ReplyModels.h"
#include "trade/CTradeCalculator.h"
#include "trade/CTradeCatalogMgr.h"

namespace {

// Each path is also the key under which the worker files its reply with StoreReply and
// OnLoadProductData fetches it with TakeReply, so both sides must use the same constant.
constexpr char kProducts[] = "/api/trade/product/list";
constexpr char kSwitch[] = "/api/startup/switch";
constexpr char kAccountInfo[] = "/api/user/account/info";
constexpr char kTradeSymbols[] = "/api/quotation/trade/symbols";
constexpr char kFavorites[] = "/api/quotation/favorite/list";
constexpr char kReminders[] = "/api/quotation/reminder/product/setting/list";

}  // namespace

// Splits the work between two threads: a pool task sends the requests, waits for the replies and
// stores them, then a posted message has OnLoadProductData apply them where windows may be
// touched. Without a pool nothing is loaded.
void XMainWnd::RequestSignInData() {
  if (!workerPool_) return;
  // Read here, before the task starts, so that the worker posts to a copy of the handle rather
  // than reading the window's member from its own thread.
  win::HWND self = m_hWnd;
  workerPool_->enqueue([this, self] {
    XHttpClient& http = XHttpClient::GetInstance();
    const Json::Value none;
    // All six requests are started before the first get(), so the wait is about as long as the
    // slowest reply, not the sum of them.
    auto products = http.PostToServerAsync(kProducts, none, 10000);
    auto switches = http.PostToServerAsync(kSwitch, none, 10000);
    auto account = http.PostToServerAsync(kAccountInfo, none, 20000);
    auto symbols = http.PostToServerAsync(kTradeSymbols, none, 10000);
    auto favorites = http.PostToServerAsync(kFavorites, none, 20000);
    auto reminders = http.PostToServerAsync(kReminders, none, 10000);
    try {
      // The replies that must pass CheckWorkerReply. The switches are left out and stored as they
      // come, since OnLoadProductData has defaults for a switch reply that failed.
      std::pair<const char*, std::future<XResponse>*> checked[] = {
          {kAccountInfo, &account}, {kProducts, &products}, {kTradeSymbols, &symbols},
          {kFavorites, &favorites}, {kReminders, &reminders}};
      for (auto& [path, future] : checked) {
        XResponse reply = future->get();
        CheckWorkerReply(reply);
        StoreReply(path, reply);
      }
      StoreReply(kSwitch, switches.get());
      // Posted only once all six replies are stored, because the handler takes them in one go. An
      // exception above skips this line, and then this run applies nothing, not even the replies
      // already stored.
      win::PostMessage(self, WM_LOAD_PRODUCT_DATA, 0, 0);
    } catch (const std::exception& e) {
      win::OutputDebugStringA((std::string(e.what()) + "\n").c_str());
      // The futures still running finish before the task returns.
      for (auto* f : {&products, &switches, &account, &symbols, &favorites, &reminders})
        if (f->valid()) f->wait();
    }
  });
}

// Works in two passes: the whole list is read first, and only then are the instruments, the code
// list and the trade catalogue changed. Serves both the sign-in load and OnFavoritesChanged.
void XMainWnd::ApplyTradeSymbols(const XResponse& reply) {
  Json::Value list = JsonParse(reply.GetText());
  if (!list.isArray()) return;
  std::vector<TradeSymbol> symbols;
  for (const Json::Value& v : list) {
    TradeSymbol symbol;
    if (!ReadModel(v, &symbol)) return;  // an unreadable list changes nothing
    symbols.push_back(std::move(symbol));
  }
  CGoodsManagerNew& catalogue = CGoodsManagerNew::GetInstance();
  std::vector<std::string> codes;
  for (TradeSymbol& symbol : symbols) {
    // The server sends milliseconds; the instruments keep seconds.
    for (TimeRange& r : symbol.closeTimes) {
      // For example, 1700000000000 becomes 1700000000. The division is done in the symbol itself,
      // so the catalogue that receives the symbols below gets seconds as well.
      r.start /= 1000;
      r.end /= 1000;
    }
    codes.push_back(symbol.code);
    IGoods* goods = catalogue.FindGoodsA(symbol.code);
    // A code the goods catalogue doesn't know only misses its closing times here; it stays in both
    // the code list and the trade catalogue.
    if (!goods) continue;
    std::vector<CloseTimeRange> ranges;
    for (const TimeRange& r : symbol.closeTimes) ranges.push_back({static_cast<int64_t>(r.start), static_cast<int64_t>(r.end)});
    goods->closeTimes = std::move(ranges);
  }
  QuoteShell::Get().tradeSymbols = codes;
  // The symbols are moved away here, so this has to come after the loop that reads them.
  CTradeCatalogMgr::Instance().SetTradeSymbols(std::move(symbols));
  // The four charts chosen before the list came stood empty: they take it now. A chart that shows
  // an instrument (the trader's choice among them) keeps it.
  if (MultipleChartsShown()) FillSmallCharts(true);
}

// Applies the stored replies in a fixed order: products, reminders and symbols go in before the
// windows are told to reload, then come the favourites, the first instrument and the switches. A
// failed reply skips its own part and the rest still runs.
void XMainWnd::OnLoadProductData(win::WPARAM wp, win::LPARAM lp) {
  CDravikApp* app = CDravikApp::Instance();
  RequestHelpline();

  XResponse products = TakeReply(kProducts);
  if (products.IsSuccess()) {
    Json::Value list = JsonParse(products.GetText());
    if (list.isArray())
      for (const Json::Value& v : list) {
        TradeProduct product;
        // An unreadable product is passed over alone, unlike a trade symbol, which rejects its
        // whole list.
        if (ReadModel(v, &product)) CTradeCalculator::Instance().SetProduct(product.code, product);
      }
  }

  XResponse reminders = TakeReply(kReminders);
  if (reminders.IsSuccess()) {
    std::vector<ReminderSetting> list;
    Json::Value data = JsonParse(reminders.GetText());
    if (data.isArray())
      for (const Json::Value& v : data) {
        ReminderSetting r;
        r.code = JsonGetString(v, "code");
        r.excode = JsonGetString(v, "excode");
        r.name = JsonGetString(v, "name");
        r.exname = JsonGetString(v, "exname");
        r.pointListStr = JsonGetString(v, "pointListStr");
        r.limitSize = JsonGetInt(v, "limitSize");
        r.status = JsonGetInt(v, "status");
        list.push_back(r);
      }
    CUserDataMgr::GetInstance().SetReminderSettings(list);
  }

  XResponse symbols = TakeReply(kTradeSymbols);
  if (symbols.IsSuccess()) ApplyTradeSymbols(symbols);

  if (GetRoot()) GetRoot()->SSendMessage(WM_LOAD_PRODUCT_DATA, wp, lp);
  if (app) app->BroadcastMessage(WM_LOAD_PRODUCT_DATA, wp, lp);

  XResponse favorites = TakeReply(kFavorites);
  CGoodsZXGManager& fav = CGoodsZXGManager::GetInstance();
  if (favorites.IsSuccess()) {
    fav.LoadFromJson(favorites.GetText());
    if (app) app->BroadcastMessage(WM_FAVORITES_CHANGED, 0, 0);
  }

  std::vector<IGoods*> first;
  fav.GetFavoriteGoods(first);
  // With no favourites, the first instrument comes from the general goods list instead.
  if (first.empty()) CGoodsManagerNew::GetInstance().GetGoodsList(first, 0);
  // An instrument already chosen is kept, so a repeated load doesn't switch the trader away from
  // it.
  if (!first.empty() && !currentGoods_) {
    win::PostMessage(m_hWnd, WM_SELECT_SYMBOL, static_cast<win::WPARAM>(first.front()->GetId()), 0);
    if (app) app->BroadcastMessage(WM_SELECT_SYMBOL, static_cast<win::WPARAM>(first.front()->GetId()), 999);
  }

  XResponse switches = TakeReply(kSwitch);
  // These stand when the switch reply failed: both buttons are hidden, while the option switch
  // stored earlier is left as it was.
  bool quickTrade = false, welfare = false;
  Json::Value tabs;
  if (switches.IsSuccess()) {
    Json::Value data = switches.GetData();
    quickTrade = JsonGetInt(data, "option") != 0;
    welfare = JsonGetInt(data, "welfareArea") != 0;
    if (data.isObject()) {
      tabs = data["tabs"];
      CUserDataMgr::GetInstance().SetOptionSwitch(quickTrade);
      CUserDataMgr::GetInstance().SetMainTabs(tabs);
      CUserDataMgr::GetInstance().SetWelfareTitleList(data["welfareTitleList"]);
    }
  }
  if (kit::SWindow* b = FindChildByName("btn_quick_trade")) b->SetVisible(quickTrade, true);
  if (kit::SWindow* b = FindChildByName("btn_benefit")) b->SetVisible(welfare, true);
  // Anything but an array counts as no tabs, which hides both buttons below. With one tab, the
  // first button is dressed and the second hidden.
  const int tabCount = tabs.isArray() ? static_cast<int>(tabs.size()) : 0;
  for (int i = 0; i < 2; ++i) {
    kit::SWindow* button = FindChildByName(i == 0 ? "btn_hd_1" : "btn_hd_2");
    if (!button) continue;
    if (i >= tabCount) {
      button->SetVisible(false, true);
      continue;
    }
    const Json::Value& tab = tabs[i];
    const std::string title = JsonGetString(tab, "title");
    const std::string icon = JsonGetString(tab, "icon");
    button->SetToolTipText(kit::Utf8ToW(title));
    if (!icon.empty()) {
      // The tab's picture becomes the button once it has come.
      const std::string name = "btn_hd_" + std::to_string(i + 1);
      // The picture may come much later, so the callback keeps the button's name, not its pointer,
      // and looks it up again.
      XImageManager::GetInstance().RequestImage(icon, weakFlag_, [this, name](const std::string& url,
                                                                              const XImageManager::Picture& picture) {
        kit::SWindow* b = FindChildByName(name);
        if (!b) return;
        // The broker's pictures are strips of the button's four states, one above the other.
        CDravikApp::AddImageListSkin(url, picture.Bytes(), 4, true);  // refused when it is there already
        // The skin is registered under the picture's address, so it has to be added before the
        // button can refer to it.
        b->SetAttribute("bgskin", url);
        b->SetWindowText(std::wstring_view());
        b->SetVisible(true, true);
      });
    } else if (!title.empty()) {
      // No picture: the title names the button.
      button->SetWindowText(std::string_view(title));
      button->SetVisible(true, true);
    }
  }
  // Stays false if the user signed out before the message arrived, and a waiting welfare request
  // is then not opened.
  signInDataApplied_ = app && app->IsLoggedIn();
  if (signInDataApplied_ && welfareWanted_) {
    // Copied before the reset, which destroys the stored string; the reset comes before the
    // opening so that one request opens the centre once.
    const std::string url = *welfareWanted_;
    welfareWanted_.reset();
    OpenWelfareCentre(url);
  }
  if (app) app->BroadcastMessage(WM_VOUCHER_POSITIONS_CLOSED, 0, 0);
}

// Fetches the trade symbols afresh and tells the other windows to reload only after they are
// applied. A failed reply leaves everything as it was.
void XMainWnd::OnFavoritesChanged() {
  XHttpClient::GetInstance().GetTradeSymbols(weakFlag_, [this](const XResponse& reply) {
    if (!reply.IsSuccess()) return;
    ApplyTradeSymbols(reply);
    if (CDravikApp* app = CDravikApp::Instance()) app->BroadcastMessage(WM_LOAD_PRODUCT_DATA, 0, 0);
  });
}
