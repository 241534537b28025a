// Every window of the program as a trader opens it, in English, German and Spanish: signed in to
// the stand-in at 1440 by 840, with positions, pending orders, alerts, vouchers and mail to show,
// each window opened the way the program opens it (a click, a row's button, the message another
// window posts) and in the states that show other texts (a limit order with its stops, an alert
// being edited). Every text each window draws is measured against its box with the drawing's own
// shaping (platform/kit/TextFit.h): one wider than its box, cut by its holder's edge or run into
// its neighbour is found before a trader sees it. Then every layout of the theme, bare, for the
// windows no place below reaches.
//
// With DRAVIK_SHOTS_DIR set, the pictures of the windows are kept there, to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include <pugixml.hpp>

#include "alarm/XMarketAlarmWnd.h"
#include "app/MainMessages.h"
#include "app/ShellDialogs.h"
#include "app/ProgramWindows.h"
#include "base/AppMessages.h"
#include "base/UserDataMgr.h"
#include "copytrade/CopyTradeMessages.h"
#include "copytrade/XCopyTradeWnd.h"
#include "copytrade/XDocumentaryWnd.h"
#include "ctrls/XTipsWnd.h"
#include "message/XAlertWnd.h"
#include "message/XMailBoxWnd.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SHostDialog.h"
#include "platform/kit/STranslator.h"
#include "platform/kit/Text.h"
#include "platform/kit/TextFit.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/kit/controls/SPanel.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/WindowBackend.h"
#include "quicktrade/XQuickTradeDlg.h"
#include "quicktrade/XQuickTradeWnd.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "tools/broker/BrokerState.h"
#include "tests/app/AppTestEnv.h"
#include "tests/support/WaitLimit.h"
#include "trade/CEntrustDataMgr.h"
#include "trade/CPositionDataMgr.h"
#include "trade/XEntrustHistoryWnd.h"
#include "trade/XEntrustWnd.h"
#include "trade/XOrderWnd.h"
#include "trade/XPositionWnd.h"
#include "trade/XWndPopHistory.h"
#include "wallet/MyWalletWnd.h"

namespace layouttest {
namespace {

using namespace std::chrono_literals;

const std::string kThemeDir = std::string(DRAVIK_SOURCE_DIR) + "/theme/default/";

std::vector<std::pair<std::string, std::string>> TableIds() {  // (context, id)
  std::vector<std::pair<std::string, std::string>> ids;
  pugi::xml_document doc;
  if (!doc.load_file((kThemeDir + "lang/en.xml").c_str())) return ids;
  for (pugi::xml_node n : doc.child("language").children()) {
    if (std::string(n.name()) == "item") ids.emplace_back("", n.attribute("src").value());
    if (std::string(n.name()) == "context")
      for (pugi::xml_node item : n.children("item"))
        ids.emplace_back(n.attribute("name").value(), item.attribute("src").value());
  }
  return ids;
}

std::vector<std::string> Layouts() {
  std::vector<std::string> names;
  pugi::xml_document index;
  if (!index.load_file((kThemeDir + "uires.idx").c_str())) return names;
  for (pugi::xml_node group : index.child("resource").children("LAYOUT"))
    for (pugi::xml_node file : group.children("file")) names.push_back(file.attribute("name").value());
  return names;
}

// The program's shown windows that are no pane of another (a pane is looked at with its window).
std::set<kit::SHostWnd*> ShownTopHosts() {
  std::set<kit::SHostWnd*> shown;
  for (kit::SHostWnd* host : kit::SApplication::Get().Hosts()) {
    const win::HWND h = host->GetHwnd();
    if (h && win::IsWindowVisible(h) && !(win::GetWindowLongPtr(h, win::GWL_STYLE) & win::WS_CHILD)) shown.insert(host);
  }
  return shown;
}

// The handles of the shown top windows: a window is known by its handle, never by its host's
// address, which a host that closes meanwhile gives to the next one made.
std::set<win::HWND> ShownTopWindows() {
  std::set<win::HWND> shown;
  for (kit::SHostWnd* host : ShownTopHosts()) shown.insert(host->GetHwnd());
  return shown;
}

std::string ClassOf(const kit::SHostWnd& host) {
  std::string name = typeid(host).name();
  // The mangled name ends in the class's own: "12XMsgBox" reads "XMsgBox".
  size_t digits = name.find_first_not_of("0123456789N");
  return digits == std::string::npos ? name : name.substr(digits);
}

class WindowTexts : public apptest::StartedAppEnv, public ::testing::WithParamInterface<const char*> {
 protected:
  // A screen of 1440 by 840, so that the main window takes any narrower size a trader gives it.
  void SetUp() override {
    auto screen = std::make_shared<win::HeadlessBackend>();
    screen->SetScreen(win::SIZE{1440, 840}, win::RECT{0, 0, 1440, 840});
    win::SetWindowBackend(screen);
    StartedAppEnv::SetUp();
  }
  void TearDown() override {
    if (strayHook_) win::UnhookWinEvent(strayHook_);
    kit::SMenu::EndMenu();
    StartedAppEnv::TearDown();
    win::SetWindowBackend(nullptr);
  }

  // Signs in through the dialog in code_'s language, the main window's texts in it too.
  void SignInInLanguage() {
    app_->SetLanguage(code_);
    ASSERT_TRUE(SignInThroughDialog(*app_));
    driver_->Advance(std::chrono::milliseconds(200));
    ASSERT_TRUE(HttpSettled());
    main_->ApplyLanguage(code_);
  }

  // Paints the window with its panes and keeps what does not fit under the place's name.
  // A bare layout (bare) is looked at for its texts only: without its data and the size its
  // owner gives it, where its controls end up says nothing.
  void Look(kit::SHostWnd& host, const std::string& place, bool bare = false) {
    ++looked_;
    if (const char* dir = std::getenv("DRAVIK_SHOTS_DIR")) {
      std::filesystem::create_directories(dir);
      kit::TestDriver::SavePngWithChildren(host, (std::filesystem::path(dir) / (code_ + "-" + place + ".png")).string());
    }
    for (const kit::TextMisfit& m : kit::TextFitProbe().Look(host)) {
      // A name or a figure may end in "…" where the layout asks for it; a word of the program's
      // own never.
      if (m.kind == kit::TextMisfit::Kind::kShortened && !texts_.count(m.text)) continue;
      if (bare && m.kind == kit::TextMisfit::Kind::kOutOfSight) continue;
      found_[place + ": " + kit::WToUtf8(m.text) + " " + kit::WToUtf8(m.neighbour)] = place + ": " + m.Describe();
    }
    if (!bare) LookAtCells(host, place);
  }

  // Each cell of a list's rows holds what it shows: a mark after a word (the copy mark after
  // "Verkaufen") ran past its column, where the list cut it off; no text measure sees an icon.
  void LookAtCells(kit::SHostWnd& host, const std::string& place) {
    std::function<void(kit::SWindow*)> walk = [&](kit::SWindow* w) {
      if (!w->IsVisible(true)) return;
      if (auto* list = dynamic_cast<kit::SMCListView*>(w))
        for (int i = list->GetFirstVisibleItem(), end = i + list->GetVisibleCount(); i < end; ++i) {
          kit::SItemPanel* row = list->GetItemPanel(i);
          for (int c = 0; row && c < row->GetChildrenCount(); ++c) {
            kit::SWindow* cell = row->GetChild(c);
            if (!cell->IsVisible()) continue;
            const kit::CRect room = cell->GetWindowRect();
            for (int k = 0; k < cell->GetChildrenCount(); ++k) {
              kit::SWindow* shown = cell->GetChild(k);
              const kit::CRect at = shown->GetWindowRect();
              if (!shown->IsVisible() || at.IsRectEmpty() || (at.left >= room.left && at.right <= room.right + 1)) continue;
              found_[place + ": " + list->GetName() + " " + cell->GetName() + " " + shown->GetName()] =
                  place + ": " + shown->GetName() + " of column " + cell->GetName() + " in " + list->GetName() + " at " +
                  std::to_string(at.left) + "-" + std::to_string(at.right) + " reaches past the column's " +
                  std::to_string(room.left) + "-" + std::to_string(room.right);
            }
          }
        }
      for (int c = 0; c < w->GetChildrenCount(); ++c) walk(w->GetChild(c));
    };
    for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
      if (h == &host || (h->GetHwnd() && win::IsWindowVisible(h->GetHwnd()) && win::IsChild(host.GetHwnd(), h->GetHwnd())))
        walk(h->GetRoot());
  }

  // Looks at the window, then at the list of each of its drop-down boxes that has entries, and at
  // each other page of each of its tab controls, and shows the pages it showed before again.
  void LookAtPages(kit::SHostWnd& host, const std::string& place, bool bare = false) {
    Look(host, place, bare);
    std::vector<kit::STabCtrl*> tabs;
    std::vector<kit::SComboBox*> boxes;
    std::function<void(kit::SWindow*)> collect = [&](kit::SWindow* w) {
      if (auto* t = dynamic_cast<kit::STabCtrl*>(w)) tabs.push_back(t);
      if (auto* b = dynamic_cast<kit::SComboBox*>(w); b && b->IsVisible(true) && b->GetCount() > 0) boxes.push_back(b);
      for (int i = 0; i < w->GetChildrenCount(); ++i) collect(w->GetChild(i));
    };
    collect(host.GetRoot());
    for (kit::SComboBox* box : boxes) {
      box->DropDown();
      if (kit::SHostWnd* list = box->GetDropDownWnd(); list && box->IsDropped())
        Look(*list, place + "-list-" + box->GetName(), bare);
      box->CloseUp();
    }
    for (kit::STabCtrl* t : tabs) {
      const int shown = t->GetCurSel();
      for (int page = 0; page < t->GetItemCount(); ++page) {
        if (page == shown) continue;
        t->SetCurSel(page);
        host.UpdateLayout();
        Look(host, place + "-" + t->GetName() + "-" + std::to_string(page), bare);
      }
      t->SetCurSel(shown);
      host.UpdateLayout();
    }
  }

  // Runs trigger, then looks at every window that opened because of it once the replies it asked
  // for are told (and ready() holds), and closes it again: a modal one from inside its own loop.
  // The look is asked for when a window shows and taken once the loop running then is idle. A
  // window that does not settle is looked at as it stands after a while and closed all the same:
  // a modal one left open would hold the walk for good.
  // With insideMain, each window that opens lies whole inside the main window, as a menu of the
  // header's does under its button.
  void LookAtWhatOpens(const std::string& place, const std::function<void()>& trigger,
                       const std::function<bool()>& ready = {}, bool insideMain = false) {
    const std::set<win::HWND> before = ShownTopWindows();
    const auto deadline = std::chrono::steady_clock::now() + dravik_test::WaitLimit();
    bool done = false, seen = false, armed = false;
    std::function<void()> arm;
    std::function<void()> poll = [&] {
      armed = false;
      if (done) return;
      std::vector<kit::SHostWnd*> fresh;
      std::vector<win::HWND> freshWindows;
      for (kit::SHostWnd* h : ShownTopHosts())
        if (!before.count(h->GetHwnd())) {
          fresh.push_back(h);
          freshWindows.push_back(h->GetHwnd());
        }
      const bool late = std::chrono::steady_clock::now() > deadline;
      if (!fresh.empty() && (late || (XHttpClient::GetInstance().SettledForTesting() && (!ready || ready())))) {
        seen = done = true;
        EXPECT_FALSE(late) << place << " did not settle; looked at as it stood";
        for (kit::SHostWnd* h : fresh) {
          const std::string where = place + (fresh.size() > 1 ? "-" + ClassOf(*h) : "");
          win::RECT at{}, room{};
          win::GetWindowRect(h->GetHwnd(), &at);
          win::GetWindowRect(main_->GetHwnd(), &room);
          if (insideMain && (at.left < room.left || at.right > room.right || at.top < room.top || at.bottom > room.bottom))
            found_[where + ": the window"] = where + ": the window at " + std::to_string(at.left) + "-" +
                                             std::to_string(at.right) + " reaches past the main window's " +
                                             std::to_string(room.left) + "-" + std::to_string(room.right);
          LookAtPages(*h, where);
        }
        kit::SMenu::EndMenu();
        for (win::HWND hwnd : freshWindows) {
          // Closing one may take another with it (a guide bubble goes with its window).
          kit::SHostWnd* h = win::IsWindow(hwnd) ? kit::SApplication::Get().HostOf(hwnd) : nullptr;
          if (!h) continue;
          if (auto* dlg = dynamic_cast<kit::SHostDialog*>(h); dlg && dlg->IsInModalLoop()) dlg->EndDialog(win::IDCANCEL);
          else win::ShowWindow(h->GetHwnd(), win::SW_HIDE);  // as its own close button does
        }
        return;
      }
      // A modal loop that nothing else wakes: look again shortly. Each look moves the driven clock
      // on by 10 ms; while replies are out it keeps to the real one, as the program's would: run
      // ahead, its timers asked for more (a holdings reload every few of its seconds) and the
      // window never settled.
      if (win::MessageLoop::Current()) {
        std::this_thread::sleep_for(XHttpClient::GetInstance().SettledForTesting() ? 1ms : 10ms);
        arm();
      }
    };
    arm = [&] {
      if (armed || done) return;
      armed = true;
      driver_->RunWhenIdle([&] { poll(); });
    };
    const win::HWINEVENTHOOK hook = win::SetWinEventHook([&](win::DWORD event, win::HWND) {
      if (event == win::EVENT_OBJECT_SHOW) arm();
    });
    walking_ = true;
    trigger();
    const bool ended = PumpUntil([&] {
      // Out here replies wake the pump; the clock stands while they are out.
      if (XHttpClient::GetInstance().SettledForTesting() || std::chrono::steady_clock::now() > deadline) arm();
      return done;
    }, dravik_test::WaitLimit() + 5s);
    done = true;
    walking_ = false;
    win::UnhookWinEvent(hook);
    EXPECT_TRUE(ended && seen) << place << " opened no window";
    driver_->PumpUntilIdle();
  }

  // A modal dialog the walk did not open itself (the sign-in aside) is looked at and closed: left
  // open, its loop would hold the walk for good. Asked for when a window shows, this runs from the
  // loop of the dialog that showed.
  void CloseStrayDialogs() {
    strayCheckOut_ = false;
    for (kit::SHostWnd* h : ShownTopHosts()) {
      auto* dlg = dynamic_cast<kit::SHostDialog*>(h);
      if (!dlg || !dlg->IsInModalLoop() || dynamic_cast<XLoginDlg*>(h)) continue;
      const std::string place = "unasked-" + ClassOf(*h);
      std::fprintf(stderr, "the walk met %s and closes it\n", place.c_str());
      Look(*dlg, place);
      dlg->EndDialog(win::IDCANCEL);
    }
  }

  // Waits for the replies asked for so far, then looks at the main window as it stands.
  void LookAtMain(const std::string& place, const std::function<bool()>& ready = {}) {
    driver_->PumpUntilIdle();
    ASSERT_TRUE(PumpUntil([&] { return XHttpClient::GetInstance().SettledForTesting() && (!ready || ready()); }))
        << place << " never settled";
    Look(*main_, place);
  }

  kit::SWindow* InMain(const char* name) {
    kit::SWindow* w = main_->FindChildByName(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Clicks the element of the host; a missing one fails the case, not the run.
  void ClickIn(kit::SHostWnd* host, const char* name) {
    kit::SWindow* w = host ? host->FindChildByName(name) : nullptr;
    ASSERT_NE(w, nullptr) << name;
    driver_->Click(w);
  }
  // The button of the first row of a pane's list (a position's, an order's, an alert's).
  kit::SWindow* RowButton(const char* pane, const char* list, const char* button) {
    kit::SHostWnd* host = main_->PaneWindow(pane);
    auto* rows = host ? host->FindChildByName2<kit::SListViewBase>(list) : nullptr;
    kit::SWindow* row = rows ? rows->GetItemPanel(0) : nullptr;
    kit::SWindow* w = row ? row->FindChildByName(button) : nullptr;
    EXPECT_NE(w, nullptr) << pane << " " << list << " " << button;
    return w;
  }

  bool walking_ = false;  // inside LookAtWhatOpens, which closes what it opens
  win::HWINEVENTHOOK strayHook_ = 0;
  bool strayCheckOut_ = false;
  std::string code_;
  std::set<std::wstring> texts_;  // the language's texts of the table
  std::map<std::string, std::string> found_;
  int looked_ = 0;
};

TEST_P(WindowTexts, NoTextIsCutOrRunsIntoAnother) {
  code_ = GetParam();
  // Rows in every list: a position and a pending order on each instrument, the orders of the
  // largest contract the account affords, so that prices and amounts run from a few digits to
  // many (the stand-in's account has alerts on EURUSD, and vouchers, mail and history of its own).
  int positions = 0, orders = 0;
  broker_->WithState([&](broker::Market& market, broker::Book& book) {
    std::vector<broker::Spec> specs = book.Specs();
    std::stable_sort(specs.begin(), specs.end(), [](const broker::Spec& a, const broker::Spec& b) { return a.lots > b.lots; });
    std::set<std::string> held, ordered;
    for (const broker::Spec& s : specs) {
      const broker::Quote* quote = market.GetQuote(s.code);
      if (quote && !ordered.count(s.code) && book.PlaceOrder(s.id, broker::kSell, 1, quote->bid + quote->bid / 50, 0, 0, 0).ok)
        ordered.insert(s.code);
    }
    // First in the lists, a sell that copies another trader's order and one that others copy:
    // each row marks it after its direction, the column's longest word.
    for (const bool master : {false, true})
      for (const broker::Spec& s : specs)
        if (book.Open(s.id, broker::kSell, 1, 0, 0, master ? 0 : 7001, master).ok) {
          ++positions;
          break;
        }
    for (auto s = specs.rbegin(); s != specs.rend(); ++s)
      if (!held.count(s->code) && book.Open(s->id, broker::kBuy, 1, 0, 0, 0).ok) held.insert(s->code);
    positions += static_cast<int>(held.size());
    orders = static_cast<int>(ordered.size());
  });
  ASSERT_GT(positions, 3) << "the stand-in took fewer positions than it has instruments";
  ASSERT_GT(orders, 1) << "the stand-in took fewer pending orders than it has instruments";
  // The sign-in dialog, already asked for, opens in the language chosen now.
  app_->SetLanguage(code_);
  {
    const kit::STranslator& tr = kit::SApplication::Get().GetTranslator();
    for (const auto& [context, id] : TableIds()) texts_.insert(tr.Translate(kit::Utf8ToW(id), context));
  }
  win::SetWindowPos(main_->GetHwnd(), nullptr, 0, 0, 1440, 840, win::SWP_NOZORDER);
  WhenSignInOpens([this](XLoginDlg& dlg) {
    Look(dlg, "sign-in");
    driver_->Type(dlg.FindChildByName("et_account"), L"demo");
    driver_->Type(dlg.FindChildByName("et_pwd"), L"demo1234");
    driver_->Click(dlg.FindChildByName("bt_login"));
  });
  ASSERT_TRUE(PumpUntil([&] { return app_->IsLoggedIn(); }));
  // Signed in, the account's own language is taken: the trader chooses again, as in the
  // preferences, and the lists come again in it.
  driver_->Advance(200ms);
  ASSERT_TRUE(HttpSettled());
  main_->ApplyLanguage(code_);
  ASSERT_TRUE(PumpUntil([&] {
    return CPositionDataMgr::Instance().Count() == positions && CEntrustDataMgr::Instance().Count() == orders;
  }));
  ASSERT_TRUE(HttpSettled());
  strayHook_ = win::SetWinEventHook([this](win::DWORD event, win::HWND) {
    if (event != win::EVENT_OBJECT_SHOW || walking_ || strayCheckOut_) return;
    strayCheckOut_ = true;
    driver_->RunLater([this] { CloseStrayDialogs(); });
  });
  LookAtMain("main");

  // The order panel: a limit order with both stops, then back to a market order.
  auto* order = dynamic_cast<XOrderWnd*>(main_->PaneWindow("xOrderWnd"));
  ASSERT_NE(order, nullptr);
  ASSERT_TRUE(order->SetProduct(CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD")));
  driver_->Click(order->FindChildByName("rd_lmt"));
  driver_->Click(order->FindChildByName("ck_stop_loss"));
  driver_->Click(order->FindChildByName("ck_take_profit"));
  LookAtMain("order-limit-with-stops");
  driver_->Click(order->FindChildByName("rd_mkt"));

  // The start's notice that nothing set can be kept (a home closed to the trader), which stays
  // until its OK: the order panel stays in sight meanwhile. In German it lay over Place order.
  ShowLastingTipsWnd("skin_icon_failed", L"settings_unkept",
                     CDravikApp::FormatText(L"settings_unkept_text", L"/home/trader/.config/dravik"));
  XTipsWnd* notice = nullptr;
  for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
    if (auto* tips = dynamic_cast<XTipsWnd*>(h); tips && tips->GetHwnd() && win::IsWindowVisible(tips->GetHwnd())) notice = tips;
  ASSERT_NE(notice, nullptr) << "no notice shown";
  Look(*notice, "settings-unkept");
  {
    win::RECT at{}, panel{}, both{};
    win::GetWindowRect(notice->GetHwnd(), &at);
    win::GetWindowRect(order->GetHwnd(), &panel);
    EXPECT_FALSE(win::IntersectRect(&both, &at, &panel))
        << "the notice at " << at.left << "," << at.top << "-" << at.right << "," << at.bottom << " covers the order panel at "
        << panel.left << "," << panel.top << "-" << panel.right << "," << panel.bottom;
  }
  driver_->Click(notice->FindChildByName("btn_close"));
  driver_->PumpUntilIdle();

  // The account's trial vouchers, each a card at the foot of the order panel, scrolled into sight.
  ASSERT_TRUE(PumpUntil([&] {
    kit::SWindow* card = order->FindChildByName("trail_item_2");
    return card && card->IsVisible(true) && XHttpClient::GetInstance().SettledForTesting();
  })) << "the order panel shows no trial voucher";
  {
    auto* view = order->FindChildByName2<kit::SPanel>("mainView");
    ASSERT_NE(view, nullptr);
    const int top = order->FindChildByName("trial_title")->GetWindowRect().top - view->GetClientRect().top;
    driver_->Scroll(view, view->GetScrollPos(true) + top);
    LookAtMain("order-trial-vouchers");
    driver_->Scroll(view, 0);
  }
  // The novice offers, as the check after a sign-in brings them: the trial vouchers' dialog, then
  // (the vouchers gone) the deposit gift's.
  broker_->WithApiState([](broker::BrokerState& s) { s.noviceGift = false; });
  LookAtWhatOpens("novice-vouchers", [&] { win::PostMessage(main_->GetHwnd(), WM_DELAYED_CHECK, 0, 0); });
  std::map<std::string, int> trialVouchers;
  broker_->WithApiState([&](broker::BrokerState& s) {
    trialVouchers.swap(s.trialVouchers);
    s.noviceGift = true;
  });
  LookAtWhatOpens("novice-gift", [&] { win::PostMessage(main_->GetHwnd(), WM_DELAYED_CHECK, 0, 0); });
  broker_->WithApiState([&](broker::BrokerState& s) { s.trialVouchers = trialVouchers; });

  // The price alerts of EURUSD, with their rows, then with one being edited.
  IGoods* eurusd = CGoodsManagerNew::GetInstance().FindGoodsA("EURUSD");
  ASSERT_NE(eurusd, nullptr);
  XMarketAlarmWnd* alerts = main_->PriceAlertPanel();
  ASSERT_NE(alerts, nullptr);
  LookAtWhatOpens("price-alerts", [&] {
    win::PostMessage(main_->GetHwnd(), WM_OPEN_PRICE_ALERT, static_cast<win::WPARAM>(eurusd->GetId()), 0);
  }, [&] { return alerts->GetRows().size() >= 2; });
  win::PostMessage(main_->GetHwnd(), WM_OPEN_PRICE_ALERT, static_cast<win::WPARAM>(eurusd->GetId()), 0);
  ASSERT_TRUE(PumpUntil([&] { return win::IsWindowVisible(alerts->GetHwnd()) && alerts->GetRows().size() >= 2; }));
  if (auto* rows = alerts->FindChildByName2<kit::SListViewBase>("lv_alert_list"); rows && rows->GetItemPanel(0))
    driver_->Click(rows->GetItemPanel(0)->FindChildByName("btn_edit"));
  ASSERT_TRUE(PumpUntil([&] { return alerts->EditedPid() != 0 && XHttpClient::GetInstance().SettledForTesting(); }));
  Look(*alerts, "price-alert-edited");
  win::ShowWindow(alerts->GetHwnd(), win::SW_HIDE);

  // The pages of the main window, each with what its panes load.
  // Quick trade first introduces the demo account, in a dialog of its own.
  LookAtWhatOpens("quick-trade-demo-account", [&] { ClickIn(main_, "btn_quick_trade"); });
  const char* const pages[] = {"btn_quick_trade", "btn_follow", "btn_news", "btn_benefit", "btn_trade"};
  for (const char* page : pages) {
    // The welfare centre offers today's gift in a pop-up of its own over the page.
    if (std::string(page) == "btn_benefit") LookAtWhatOpens("daily-gift", [&] { ClickIn(main_, page); });
    else ClickIn(main_, page);
    LookAtMain(std::string("page-") + page);
  }
  // The bill panel's pages with their rows, in the main window and in its floating window.
  kit::SWindow* billTabs = InMain("panel_tab_bill");
  ASSERT_NE(billTabs, nullptr);
  const std::pair<int, const char*> bills[] = {{101, "positions"}, {102, "orders"}, {103, "position-history"},
                                               {104, "order-history"}, {105, "alerts"}};
  for (const auto& [id, name] : bills) {
    driver_->Click(billTabs->FindChildByID(id));
    LookAtMain(std::string("bill-") + name);
  }
  driver_->Click(billTabs->FindChildByID(101));
  if (XWndPopHistory* pop = main_->PopHistory()) {
    win::ShowWindow(pop->GetHwnd(), win::SW_SHOW);
    for (const auto& [id, name] : bills) {
      pop->SelectPage(id);
      driver_->PumpUntilIdle();
      ASSERT_TRUE(HttpSettled());
      Look(*pop, std::string("pop-up-") + name);
    }
    win::ShowWindow(pop->GetHwnd(), win::SW_HIDE);
  }

  // The pages again in the narrower windows a trader gives the program, the bill panel's with
  // their filters, buttons and columns on less room.
  for (const int width : {1280, 1024}) {
    win::SetWindowPos(main_->GetHwnd(), nullptr, 0, 0, width, 840, win::SWP_NOZORDER);
    const std::string at = "-" + std::to_string(width);
    for (const char* page : pages) {
      ClickIn(main_, page);
      LookAtMain(std::string("page-") + page + at);
    }
    for (const auto& [id, name] : bills) {
      driver_->Click(billTabs->FindChildByID(id));
      LookAtMain(std::string("bill-") + name + at);
    }
    // The header's menus on a screen wider than the window: none reaches past its right edge
    // (at 1440 on a wider screen Spanish help's "NUEVO" was cut there).
    for (const char* button : {"btn_skin", "btn_help", "btn_about"})
      LookAtWhatOpens(std::string("header-") + button + at, [&] { ClickIn(main_, button); }, {}, true);
  }
  win::SetWindowPos(main_->GetHwnd(), nullptr, 0, 0, 1440, 840, win::SWP_NOZORDER);

  // A row's buttons: the position's edit and close, the order's edit and delete.
  driver_->Click(billTabs->FindChildByID(101));
  driver_->PumpUntilIdle();
  LookAtWhatOpens("position-edit", [&] { driver_->Click(RowButton("xPositionWnd", "lv_op", "btn_edit")); });
  LookAtWhatOpens("position-close", [&] { driver_->Click(RowButton("xPositionWnd", "lv_op", "btn_del")); });
  driver_->Click(billTabs->FindChildByID(102));
  driver_->PumpUntilIdle();
  LookAtWhatOpens("order-edit", [&] { driver_->Click(RowButton("xEntrustWnd", "lv_op", "btn_edit")); });
  LookAtWhatOpens("order-delete", [&] { driver_->Click(RowButton("xEntrustWnd", "lv_op", "btn_del")); });
  driver_->Click(billTabs->FindChildByID(105));
  ASSERT_TRUE(PumpUntil([&] {
    auto* list = main_->PaneWindow("xAlarmListWnd");
    auto* rows = list ? list->FindChildByName2<kit::SListViewBase>("lv_op") : nullptr;
    return rows && rows->GetItemPanel(0) != nullptr;
  })) << "the alert list shows no rows";
  LookAtWhatOpens("alert-edit", [&] { driver_->Click(RowButton("xAlarmListWnd", "lv_op", "btn_edit")); });
  driver_->Click(billTabs->FindChildByID(101));

  // The order panel's own dialogs, and an order placed with its result told under the button.
  LookAtWhatOpens("order-vouchers", [&] {
    driver_->Click(order->FindChildByName("rd_wallet"));
    driver_->Click(order->FindChildByName("btn_yhq"));
  });
  driver_->Click(order->FindChildByName("rd_all_margin"));
  driver_->Click(order->FindChildByName("btn_submit"));
  ASSERT_TRUE(PumpUntil([&] {
    return CPositionDataMgr::Instance().Count() == positions + 1 && order->FindChildByName("lb_order_notice")->IsVisible(true);
  }))
      << "the order was not placed";
  LookAtMain("order-placed");
  LookAtWhatOpens("order-dialog", [&] {
    win::PostMessage(main_->GetHwnd(), WM_OPEN_ORDER_DIALOG, static_cast<win::WPARAM>(eurusd->GetId()), 0);
  });

  // The header's windows and menus.
  for (const char* button : {"btn_acct", "signin_btn", "task_btn", "btn_msg", "btn_wallet", "btn_setting",
                             "skn_bt_deposit", "btn_skin", "btn_about", "btn_help"})
    LookAtWhatOpens(std::string("header-") + button, [&] { ClickIn(main_, button); }, {}, true);
  // The chart head's windows and menus.
  for (const char* button : {"btn_vs", "bt_show", "x_charts", "x_draw_tool", "cb_period"})
    LookAtWhatOpens(std::string("chart-") + button, [&] { ClickIn(main_, button); });

  // The update prompt's pages as the version check shows them, with the server's notes: none
  // newer (asked from the about menu), a newer version, and one the trader must take.
  if (CDlgCheckUpdate* prompt = main_->UpdatePrompt()) {
    const std::string path = "/api/startup/auto/update/version";
    struct Version {
      const char* place;
      int update, forced, page;
    };
    const Version versions[] = {{"update-latest", 0, 0, 1}, {"update-newer", 1, 0, 2}, {"update-forced", 1, 1, 3}};
    for (const Version& v : versions) {
      Json::Value data;
      data["update"] = v.update;
      data["isForcibly"] = v.forced;
      data["v"] = "2.4.0";
      data["message"] = "Charts open faster, alerts can repeat, and the order panel remembers the last volume of "
                        "each instrument. Several fixes to the bill lists.";
      broker_->WithApiState([&](broker::BrokerState& s) { s.cannedData[path] = data; });
      main_->CheckForUpdate(true);
      ASSERT_TRUE(PumpUntil([&] { return win::IsWindowVisible(prompt->GetHwnd()) && prompt->ShownPage() == v.page; }))
          << v.place << " was not shown";
      Look(*prompt, v.place);
      // As its buttons would, without quitting for the forced one.
      win::ShowWindow(prompt->GetHwnd(), win::SW_HIDE);
      win::EnableWindow(main_->GetHwnd(), win::TRUE);
    }
    broker_->WithApiState([&](broker::BrokerState& s) { s.cannedData.erase(path); });
  } else {
    ADD_FAILURE() << "no update prompt";
  }

  // The order panel's lists, and a new alert in the price alerts' editor.
  for (const char* list : {"cb_trade_type", "cb_trade_vol", "cb_symbol"})
    LookAtWhatOpens(std::string("order-list-") + list, [&] { ClickIn(order, list); });
  win::PostMessage(main_->GetHwnd(), WM_OPEN_PRICE_ALERT, static_cast<win::WPARAM>(eurusd->GetId()), 0);
  ASSERT_TRUE(PumpUntil([&] { return win::IsWindowVisible(alerts->GetHwnd()) && alerts->GetRows().size() >= 2; }));
  ClickIn(alerts, "btn_add");
  ASSERT_TRUE(PumpUntil([&] { return alerts->EditedPid() == -2 && XHttpClient::GetInstance().SettledForTesting(); }));
  Look(*alerts, "price-alert-new");
  ClickIn(alerts, "btn_cancel");
  win::ShowWindow(alerts->GetHwnd(), win::SW_HIDE);

  // A pushed notice in its pop-up.
  PushUntilListed();
  if (XAlertWnd* notices = main_->AlertPopup()) {
    ASSERT_TRUE(HttpSettled());
    Look(*notices, "pushed-notice");
    win::ShowWindow(notices->GetHwnd(), win::SW_HIDE);
  }

  // Quick trade's order panel, floating over its chart, folded and unfolded; copy trading's trader
  // and copy order.
  ClickIn(main_, "btn_quick_trade");
  ASSERT_TRUE(HttpSettled());
  if (auto* quick = dynamic_cast<XQuickTradeWnd*>(main_->PaneWindow("xQuickTradeWnd"))) {
    XQuickTradeDlg& panel = quick->GetOrderPanel();
    ASSERT_TRUE(PumpUntil([&] { return panel.GetHwnd() && win::IsWindowVisible(panel.GetHwnd()); }))
        << "the quick-trade order panel is not shown";
    ASSERT_TRUE(HttpSettled());
    Look(panel, "quick-trade-order");
    ClickIn(&panel, "ck_expand");
    ASSERT_TRUE(HttpSettled());
    Look(panel, "quick-trade-order-unfolded");
    ClickIn(&panel, "ck_expand");
  } else {
    ADD_FAILURE() << "no quick-trade page";
  }
  ClickIn(main_, "btn_follow");
  ASSERT_TRUE(HttpSettled());
  if (auto* follow = dynamic_cast<XDocumentaryWnd*>(main_->PaneWindow("xDocumentaryWnd")); follow && follow->CopyList()) {
    XCopyTradeWnd* cards = follow->CopyList();
    auto* tiles = cards->FindChildByName2<kit::SListViewBase>("tvCopyList");
    ASSERT_TRUE(PumpUntil([&] { return tiles && tiles->GetItemPanel(0) != nullptr; })) << "no trader to copy";
    LookAtWhatOpens("copy-detail", [&] { driver_->Click(tiles->GetItemPanel(0)->FindChildByName("wnd_Data")); });
    // The card's own button, which the stand-in's closed markets may disable, asks for this.
    LookAtWhatOpens("copy-order", [&] { win::PostMessage(cards->GetHwnd(), WM_COPY_ORDER, 1, 0); });
  } else {
    ADD_FAILURE() << "no copy-trading list";
  }
  ClickIn(main_, "btn_trade");
  driver_->PumpUntilIdle();

  // Windows of several pages, each page with what it loads.
  struct Pages {
    const char* place;
    const char* open;                              // the header's button
    std::vector<std::pair<const char*, int>> tabs;  // (holder, id) of each page's tab
  };
  const Pages paged[] = {
      {"mailbox", "btn_msg", {{"wnd_tab_box", 101}, {"wnd_tab_box", 102}, {"wnd_tab_box", 103}, {"wnd_tab_box", 104}, {"wnd_tab_box", 105}}},
      {"wallet", "btn_wallet", {{"tb_wallet_main", 200}, {"tb_wallet_main", 202}, {"tb_wallet_main", 203}, {"tb_wallet_main", 204},
                                {"btn_history", 0}, {"tb_wallet_main", 301}}},
      {"tasks", "task_btn", {{"rd_task_2", 0}, {"rd_task_3", 0}}},
  };
  // The header's pass above left them hidden; a click on a hidden one's button may close it.
  XMailBoxWnd::CloseOpen();
  MyWalletWnd::CloseOpen();
  driver_->PumpUntilIdle();
  for (const Pages& p : paged) {
    const std::set<win::HWND> before = ShownTopWindows();
    ClickIn(main_, p.open);
    kit::SHostWnd* window = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      for (kit::SHostWnd* h : ShownTopHosts())
        if (!before.count(h->GetHwnd()) && h->FindChildByName(p.tabs.front().first)) window = h;
      return window != nullptr;
    })) << p.place << " did not open";
    for (const auto& [holder, id] : p.tabs) {
      kit::SWindow* tab = window->FindChildByName(holder);
      if (tab && id) tab = tab->FindChildByID(id);
      ASSERT_NE(tab, nullptr) << p.place << " " << holder << " " << id;
      driver_->Click(tab);
      ASSERT_TRUE(HttpSettled());
      Look(*window, std::string(p.place) + "-" + holder + (id ? "-" + std::to_string(id) : ""));
    }
    win::ShowWindow(window->GetHwnd(), win::SW_HIDE);
    driver_->PumpUntilIdle();
  }

  // Every layout of the theme, bare, each page of its tabs: the windows no place above reaches.
  for (const std::string& layout : Layouts()) {
    if (layout == "XML_MAIN_WND") continue;
    kit::SHostDialog host("LAYOUT:" + layout);
    if (!driver_->Open(host)) continue;
    LookAtPages(host, layout, true);
    host.DestroyWindow();
  }

  EXPECT_GT(looked_, 100) << "the walk looked at few windows";
  std::string list;
  for (const auto& [key, what] : found_) list += "\n  " + what;
  EXPECT_TRUE(found_.empty()) << found_.size() << " texts cannot be read whole in " << code_ << " (" << looked_
                              << " windows looked at):" << list;
}

// Each bill list's pop-out (↗) opens a window titled after the list it shows, whichever list it was
// opened from: the main window's five and quick trade's two. Opened from the price alerts, it was
// titled "position history".
TEST_P(WindowTexts, EachPopOutIsTitledAfterTheListItShows) {
  code_ = GetParam();
  SignInInLanguage();
  if (HasFatalFailure()) return;
  // Quick trade's page without its demo account's introduction, a dialog of its own.
  CUserDataMgr::GetInstance().SetUserValue("demo_acct_dlg", "1");
  ASSERT_TRUE(HttpSettled());
  const int lang = code_ == "de-DE" ? 1 : code_ == "es-ES" ? 2 : 0;
  struct PopOut {
    const char* page;   // the main window's page button
    const char* tabs;   // the holder of the list's tab
    int tab;
    const char* pane;   // the list that holds the ↗
    const char* title[3];  // English, German, Spanish
  };
  const PopOut popOuts[] = {
      {"btn_trade", "panel_tab_bill", 101, "xPositionWnd", {"Positions", "Positionen", "Posiciones"}},
      {"btn_trade", "panel_tab_bill", 102, "xEntrustWnd", {"Pending orders", "Pending Orders", "Órdenes pendientes"}},
      {"btn_trade", "panel_tab_bill", 103, "xPositionHistoryWnd", {"Position history", "Positionsverlauf", "Historial de posiciones"}},
      {"btn_trade", "panel_tab_bill", 104, "xEntrustHistoryWnd", {"Pending-order history", "Orderverlauf", "Historial de órdenes"}},
      {"btn_trade", "panel_tab_bill", 105, "xAlarmListWnd", {"Price alerts", "Preisalarme", "Alertas de precio"}},
      {"btn_quick_trade", "panel_quick_bill", 101, "xQuickPosition", {"Quick-trade positions", "Schnellhandel-Positionen", "Posiciones rápidas"}},
      {"btn_quick_trade", "panel_quick_bill", 102, "xQuickHistory", {"Quick-trade history", "Schnellhandel-Verlauf", "Historial rápido"}},
  };
  for (const PopOut& p : popOuts) {
    SCOPED_TRACE(std::string(p.pane) + " in " + code_);
    ClickIn(main_, p.page);
    // The quick-trade lists are panes of the quick-trade page's own window.
    kit::SHostWnd* holder = main_;
    if (std::string(p.page) == "btn_quick_trade") {
      ASSERT_TRUE(PumpUntil([&] { return main_->PaneWindow("xQuickTradeWnd") != nullptr; }));
      holder = main_->PaneWindow("xQuickTradeWnd");
    }
    kit::SWindow* tabs = holder->FindChildByName(p.tabs);
    ASSERT_NE(tabs, nullptr);
    driver_->Click(tabs->FindChildByID(p.tab));
    kit::SHostWnd* list = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      list = PaneOf(holder->FindChildByName2<kit::SRealWnd>(p.pane));
      return list && list->FindChildByName("btn_pop_history") && list->FindChildByName("btn_pop_history")->IsVisible(true);
    })) << "the list shows no ↗";
    driver_->Click(list->FindChildByName("btn_pop_history"));
    kit::SHostWnd* pop = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      for (kit::SHostWnd* h : ShownTopHosts())
        if (h->FindChildByName("tb_his") && h != main_ && h != holder) pop = h;
      return pop != nullptr;
    })) << "the ↗ opened no window";
    EXPECT_EQ(win::GetWindowText(pop->GetHwnd()), p.title[lang])
        << "the pop-out shows page " << pop->FindChildByName2<kit::STabCtrl>("tb_his")->GetCurSel();
    win::ShowWindow(pop->GetHwnd(), win::SW_HIDE);  // as its own × does
    driver_->PumpUntilIdle();
  }
}

// The chosen bill tab names itself whenever the strip has room for its name, and shows its icon
// and count as the others do when not: named in a narrow window, it pushed the last tabs out of
// the strip. A window widened again, or the order panel hidden, gives the name back.
TEST_P(WindowTexts, TheChosenBillTabIsNamedWheneverTheStripHasRoomForIt) {
  code_ = GetParam();
  SignInInLanguage();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(HttpSettled());
  kit::SWindow* tabs = InMain("panel_tab_bill");
  kit::SWindow* hideRight = InMain("ck_hide_right");
  ASSERT_TRUE(tabs && hideRight);
  auto named = [](kit::SWindow* tab) {
    kit::SWindow* label = tab->FindChildByName("lb_text");
    return label ? label->IsVisible() : tab->GetWindowText() == tab->GetToolTipText();
  };
  struct Room {
    const char* what;
    int width;
    bool orderPanel;
    bool roomy;  // wide enough for any tab's name in any of the languages
  };
  const Room rooms[] = {{"wide", 1440, true, true},
                        {"narrow", 1024, true, false},
                        {"narrow without the order panel", 1024, false, true},
                        {"narrow again", 1024, true, false},
                        {"wide again", 1440, true, true}};
  for (int id = 101; id <= 105; ++id) {
    kit::SWindow* chosen = tabs->FindChildByID(id);
    ASSERT_NE(chosen, nullptr);
    driver_->Click(chosen);
    for (const Room& room : rooms) {
      SCOPED_TRACE(std::string(room.what) + ", tab " + std::to_string(id) + " in " + code_);
      win::SetWindowPos(main_->GetHwnd(), nullptr, 0, 0, room.width, 840, win::SWP_NOZORDER);
      if (hideRight->IsChecked() == room.orderPanel) driver_->Click(hideRight);
      driver_->PumpUntilIdle();
      const kit::CRect strip = tabs->GetClientRect();
      for (int i = 0; i < tabs->GetChildrenCount(); ++i) {
        const kit::CRect at = tabs->GetChild(i)->GetWindowRect();
        EXPECT_TRUE(at.left >= strip.left && at.right <= strip.right)
            << "tab " << tabs->GetChild(i)->GetID() << " at " << at.left << "-" << at.right << " is not whole in the strip's "
            << strip.left << "-" << strip.right;
      }
      if (room.roomy) {
        EXPECT_TRUE(named(chosen)) << "the chosen tab does not name itself with room to spare";
      }
    }
  }
}

// No bill list stands filtered by a filter out of sight. In a narrow window a filter that shows
// everything gives way first; one the trader chose keeps its place while something else can go
// (close-all, which the popped-up list keeps, or a filter that shows everything), and one that
// must go all the same lets go of its choice: the list then shows everything, as the filter does
// when the window widens again. The pop-up button stays whole in view throughout. A direction
// chosen in a wide window stood hidden in a narrow one, its list still filtered.
TEST_P(WindowTexts, NoBillListStandsFilteredByAFilterOutOfSight) {
  code_ = GetParam();
  // A position and a pending order, so that the lists' symbol filters have an instrument to offer.
  broker_->WithState([&](broker::Market& market, broker::Book& book) {
    for (const broker::Spec& s : book.Specs()) {
      const broker::Quote* quote = market.GetQuote(s.code);
      if (!quote || !book.Open(s.id, broker::kBuy, 1, 0, 0, 0).ok) continue;
      book.PlaceOrder(s.id, broker::kSell, 1, quote->bid + quote->bid / 50, 0, 0, 0);
      break;
    }
  });
  SignInInLanguage();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PumpUntil([] { return CPositionDataMgr::Instance().Count() > 0 && CEntrustDataMgr::Instance().Count() > 0; }));
  ASSERT_TRUE(HttpSettled());
  kit::SWindow* tabs = InMain("panel_tab_bill");
  ASSERT_NE(tabs, nullptr);

  // Whether the pane's list is filtered by the filter of that name, as the pane itself holds it.
  auto filtering = [](kit::SHostWnd* pane, const std::string& filter) {
    if (auto* history = dynamic_cast<XEntrustHistoryWnd*>(pane))
      return filter == "cb_symbol" ? !history->FilterCode().empty()
             : filter == "cb_dir"  ? history->FilterDirection() != 0
                                   : history->FilterStatus() != 0;
    if (auto* positions = dynamic_cast<XPositionWnd*>(pane))
      return filter == "cb_symbol" ? !positions->SymbolFilter().empty() : positions->DirectionFilter() != 0;
    if (auto* orders = dynamic_cast<XEntrustWnd*>(pane))
      return filter == "cb_symbol" ? !orders->SymbolFilter().empty() : orders->DirectionFilter() != 0;
    ADD_FAILURE() << "no filters known of this pane";
    return false;
  };
  auto inSight = [](kit::SWindow* w) {
    const kit::CRect at = w->GetWindowRect(), row = w->GetParent()->GetWindowRect();
    return w->IsVisible(true) && at.Width() > 0 && at.left >= row.left && at.right <= row.right;
  };

  struct Case {
    const char* what;
    int tab;
    const char* pane;
    std::vector<std::pair<std::string, int>> chosen;  // (filter, item) chosen in a wide window
    std::set<std::string> letGo;                       // the choices a narrow window has no room for
  };
  const Case cases[] = {
      {"positions by direction", 101, "xPositionWnd", {{"cb_dir", 1}}, {}},
      {"positions by symbol and direction", 101, "xPositionWnd", {{"cb_symbol", 1}, {"cb_dir", 2}}, {}},
      {"pending orders by direction", 102, "xEntrustWnd", {{"cb_dir", 2}}, {}},
      {"order history by status", 104, "xEntrustHistoryWnd", {{"cb_status", 1}}, {}},
      {"order history by direction and status", 104, "xEntrustHistoryWnd", {{"cb_dir", 1}, {"cb_status", 2}}, {}},
      {"order history by symbol, direction and status", 104, "xEntrustHistoryWnd",
       {{"cb_symbol", 1}, {"cb_dir", 2}, {"cb_status", 1}}, {"cb_status"}},
  };
  for (const Case& c : cases) {
    win::SetWindowPos(main_->GetHwnd(), nullptr, 0, 0, 1440, 840, win::SWP_NOZORDER);
    driver_->Click(tabs->FindChildByID(c.tab));
    kit::SHostWnd* pane = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (pane = main_->PaneWindow(c.pane)) && win::IsWindowVisible(pane->GetHwnd()); }))
        << c.what << ": the list is not shown";
    std::vector<std::string> filters;
    for (const char* name : {"cb_symbol", "cb_dir", "cb_status"})
      if (auto* box = pane->FindChildByName2<kit::SComboBox>(name)) {
        filters.push_back(name);
        driver_->Select(box, 0);
      }
    for (const auto& [name, item] : c.chosen) ASSERT_TRUE(driver_->Select(pane->FindChildByName(name), item)) << c.what << " " << name;
    ASSERT_TRUE(HttpSettled());

    const int widths[] = {1440, 1024, 1440};
    for (size_t step = 0; step < std::size(widths); ++step) {
      const int width = widths[step];
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(width) + " px in " + code_);
      win::SetWindowPos(main_->GetHwnd(), nullptr, 0, 0, width, 840, win::SWP_NOZORDER);
      driver_->PumpUntilIdle();
      ASSERT_TRUE(HttpSettled());
      EXPECT_TRUE(inSight(pane->FindChildByName("btn_pop_history"))) << "the pop-up button is out of sight";
      for (const std::string& name : filters) {
        auto* box = pane->FindChildByName2<kit::SComboBox>(name);
        const bool shows = box->GetCurSel() > 0;
        EXPECT_EQ(filtering(pane, name), shows) << name << " shows item " << box->GetCurSel() << ", not what filters the list";
        if (shows) {
          EXPECT_TRUE(inSight(box)) << name << " filters the list out of sight";
        }
      }
      // A choice kept while the row could make room otherwise; one let go stays so once widened.
      for (const auto& [name, item] : c.chosen)
        EXPECT_EQ(pane->FindChildByName2<kit::SComboBox>(name)->GetCurSel(), step == 0 || !c.letGo.count(name) ? item : 0)
            << name << (c.letGo.count(name) ? " kept a choice it had no room for" : " lost its choice");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowTexts, ::testing::Values("en-US", "de-DE", "es-ES"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(0, 2);
                         });

}  // namespace
}  // namespace layouttest
