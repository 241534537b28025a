// The texts of every language in the windows that show them: the signed-in main window with its
// panes and every layout of the theme, painted in each language of the application's table,
// with every text of the language table measured against the box it is drawn in. A translation
// longer than its box is cut on screen (or ends in "…"): shorten it, or give the box room.
//
// With DRAVIK_SHOTS_DIR set, the pictures are kept there (both themes) to be looked at.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <pugixml.hpp>

#include "AppTestEnv.h"
#include "alarm/XAlarmListWnd.h"
#include "app/ProgramWindows.h"
#include "ctrls/SCheckVariants.h"
#include "trade/CEntrustDataMgr.h"
#include "trade/CPositionDataMgr.h"
#include "trade/XWndPopHistory.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SHostDialog.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SButton.h"
#include "platform/kit/controls/SCheckBox.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/win/WindowBackend.h"
#include "quote/XSymbolComboBox.h"

namespace apptest {
namespace {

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

// Whether a text drawn in box shows whole. The box is what the layout gave the text; a part
// hidden by the edge of a scrolled list or a window is no fault of the words.
bool ShowsWhole(kit::IRenderTarget& target, const std::wstring& text, const kit::CRect& box, const kit::CRect& clip,
                uint32_t format, const kit::FontDesc& font, int& need, int& have) {
  kit::CRect visible;
  if (visible.IntersectRect(box, clip).IsRectEmpty()) return true;  // not on screen at all
  if (!(format & kit::DT_WORDBREAK)) {
    need = target.MeasureText(text, font).cx;
    have = box.Width();
  } else {
    need = target.MeasureTextWrapped(text, box.Width(), font).cy;
    have = box.Height();
  }
  return need <= have + 1;
}

class LanguageLayouts : public StartedAppEnv, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    kit::SetTextDrawObserver(nullptr);
    StartedAppEnv::TearDown();
  }

  // Paints the window; what it cut of the table's texts goes to cuts_ under `where`.
  void Look(kit::SHostWnd& host, const std::string& where, bool withChildren) {
    where_ = where;
    look_ = &host;
    withChildren_ = withChildren;
    const char* dir = std::getenv("DRAVIK_SHOTS_DIR");
    const std::string path =
        dir ? (std::filesystem::path(dir) / (app_->GetThemeName() + "-" + where + ".png")).string() : "/dev/null";
    if (dir) std::filesystem::create_directories(dir);
    inks_.clear();
    if (withChildren) kit::TestDriver::SavePngWithChildren(host, path);
    else kit::TestDriver::SavePng(host, path);
    FindTextsRunTogether();
    for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
      if (h == &host || (withChildren && win::IsChild(host.GetHwnd(), h->GetHwnd()))) {
        FindControlsOutsideRows(h->GetRoot());
        FindCrowdedButtons(h->GetRoot());
      }
    look_ = nullptr;
  }

  // A button drawn as a box keeps room between its words and its edges: "Gutscheine" filling
  // its button edge to edge reads as cut even when every letter shows.
  void FindCrowdedButtons(kit::SWindow* w) {
    if (!w || !w->IsVisible(true)) return;
    // Plain choices mark their state beside the words; a tab drawn as a box (a framed radio)
    // holds its words as a button does.
    const bool boxed = (dynamic_cast<kit::SButton*>(w) && !dynamic_cast<kit::SCheckBox*>(w)) ||
                       dynamic_cast<SRadioBox2*>(w);
    if (boxed && w->GetSkin() && w->GetChildrenCount() == 0) {
      const std::wstring text = kit::SApplication::Get().Translate(w->GetWindowText());
      if (texts_.count(text)) {
        constexpr int kInset = 6;  // each side
        const int need = kit::SApplication::Get().MeasureText(text, w->GetFont()).cx + 2 * kInset;
        const int have = w->GetWindowRect().Width();
        if (have > 0 && need > have) {
          std::ostringstream what;
          what << "\"" << kit::WToUtf8(text) << "\" fills its button " << w->GetName() << " (" << have << " px, "
               << need << " with room)";
          cuts_[where_ + ": button " + w->GetName() + " " + kit::WToUtf8(text)] = what.str();
        }
      }
    }
    for (int c = 0; c < w->GetChildrenCount(); ++c) FindCrowdedButtons(w->GetChild(c));
    // A row's buttons are the list's, not its children: "Bearbeiten" in each alert's row.
    if (auto* list = dynamic_cast<kit::SListViewBase*>(w))
      for (int i = list->GetFirstVisibleItem(), end = i + list->GetVisibleCount(); i < end; ++i)
        FindCrowdedButtons(list->GetItemPanel(i));
  }

  // A row's controls inside the row: a button wider than its column spills over the column's
  // edge, where the list (or the window) cuts it off.
  void FindControlsOutsideRows(kit::SWindow* w) {
    if (!w || !w->IsVisible(true)) return;
    if (auto* list = dynamic_cast<kit::SListViewBase*>(w)) {
      const int first = list->GetFirstVisibleItem(), end = first + list->GetVisibleCount();
      for (int i = first; i < end; ++i)
        if (kit::SItemPanel* row = list->GetItemPanel(i)) {
          FindOutside(row, row->GetWindowRect(), list->GetName());
          // A column's cell holds what it shows: a direction word wider than its column ran
          // into the profit beside it ("Comprar-$280.00").
          if (dynamic_cast<kit::SMCListView*>(list))
            for (int c = 0; c < row->GetChildrenCount(); ++c)
              if (kit::SWindow* cell = row->GetChild(c); cell->IsVisible())
                FindOutsideCell(cell, cell->GetWindowRect(), list->GetName() + " " + cell->GetName());
        }
    }
    for (int c = 0; c < w->GetChildrenCount(); ++c) FindControlsOutsideRows(w->GetChild(c));
  }
  void FindOutsideCell(kit::SWindow* w, const kit::CRect& cell, const std::string& column) {
    for (int c = 0; c < w->GetChildrenCount(); ++c) {
      kit::SWindow* child = w->GetChild(c);
      if (!child->IsVisible()) continue;
      const kit::CRect rc = child->GetWindowRect();
      if (rc.Width() > 0 && (rc.left < cell.left || rc.right > cell.right + 1))
        cuts_[where_ + ": " + column + " " + child->GetName()] =
            "\"" + kit::WToUtf8(child->GetWindowText()) + "\" reaches past its column " + column;
      FindOutsideCell(child, cell, column);
    }
  }
  void FindOutside(kit::SWindow* w, const kit::CRect& row, const std::string& list) {
    for (int c = 0; c < w->GetChildrenCount(); ++c) {
      kit::SWindow* child = w->GetChild(c);
      if (!child->IsVisible()) continue;
      const kit::CRect rc = child->GetWindowRect();
      if (rc.Width() > 0 && (rc.left < row.left || rc.right > row.right + 1))
        cuts_[where_ + ": " + list + " " + child->GetName()] =
            "\"" + kit::WToUtf8(child->GetWindowText()) + "\" reaches past its row of " + list;
      FindOutside(child, row, list);
    }
  }

  // Where a text's letters lie in its box, by its alignment (the widest line of a wrapped one).
  static kit::CRect InkOf(const kit::CRect& box, uint32_t format, int need) {
    kit::CRect ink = box;
    const int spare = box.Width() - need;
    if (format & kit::DT_RIGHT) ink.left = box.right - need;
    else if (format & kit::DT_CENTER) ink.left = box.left + spare / 2;
    ink.right = ink.left + need;
    return ink;
  }

  // Two texts of one row whose letters come about as close as a word space read as one phrase:
  // "Copy-Trading" and "Schnellhandel" in neighbouring header buttons, each whole in its box.
  void FindTextsRunTogether() {
    constexpr int kGap = 12;
    for (size_t i = 0; i < inks_.size(); ++i)
      for (size_t j = i + 1; j < inks_.size(); ++j) {
        const Ink& a = inks_[i];
        const Ink& b = inks_[j];
        if (a.target != b.target || a.text == b.text) continue;
        const int rowOverlap = std::min(a.rect.bottom, b.rect.bottom) - std::max(a.rect.top, b.rect.top);
        if (rowOverlap * 2 < std::min(a.rect.Height(), b.rect.Height())) continue;
        const int gap = std::max(a.rect.left, b.rect.left) - std::min(a.rect.right, b.rect.right);
        if (gap >= kGap) continue;
        const Ink& first = a.rect.left <= b.rect.left ? a : b;
        const Ink& second = &first == &a ? b : a;
        std::ostringstream what;
        what << "\"" << kit::WToUtf8(first.text) << "\" runs into \"" << kit::WToUtf8(second.text) << "\" (" << gap
             << " px apart)";
        cuts_[where_ + ": " + kit::WToUtf8(first.text) + " | " + kit::WToUtf8(second.text)] = what.str();
      }
  }

  // Whether target is the back buffer of the window looked at (or of a pane inside it): other
  // windows repaint meanwhile too.
  bool Looked(kit::IRenderTarget& target) const {
    if (!look_) return false;
    for (kit::SHostWnd* h : kit::SApplication::Get().Hosts())
      if (static_cast<kit::IRenderTarget*>(h->GetBackBuffer()) == &target)
        return h == look_ || (withChildren_ && win::IsChild(look_->GetHwnd(), h->GetHwnd()));
    return false;
  }

  struct Ink {
    kit::IRenderTarget* target;
    std::wstring text;
    kit::CRect rect;
  };
  std::vector<Ink> inks_;  // the table's texts drawn whole in the window looked at
  std::set<std::wstring> texts_;  // the current language's texts of the table
  std::map<std::string, std::string> cuts_;
  std::string where_;
  kit::SHostWnd* look_ = nullptr;
  bool withChildren_ = false;
};

// Every element of the name under root, made visible.
void ShowAll(kit::SWindow* root, const std::string& name) {
  if (!root) return;
  if (root->GetName() == name) root->SetVisible(true, false);
  for (int i = 0; i < root->GetChildrenCount(); ++i) ShowAll(root->GetChild(i), name);
}

// A case a language: each walks every window and layout, which takes a minute under the
// sanitizers on a loaded machine.
TEST_P(LanguageLayouts, NoTextOfAnyLanguageIsCutInTheMainWindowOrTheLayouts) {
  // A position and a pending order: their rows hold the lists' own buttons.
  broker_->WithState([](broker::Market&, broker::Book& book) {
    for (const broker::Spec& s : book.Specs())
      if (s.code == "EURUSD") {
        book.Open(s.id, broker::kBuy, 1, 0, 0, 0);
        book.PlaceOrder(s.id, broker::kBuy, 1, 90000, 0, 0, 0);
        return;
      }
  });
  ASSERT_TRUE(SignInThroughDialog(*app_));
  driver_->Advance(std::chrono::milliseconds(200));
  ASSERT_TRUE(PumpUntil([] { return CPositionDataMgr::Instance().Count() == 1 && CEntrustDataMgr::Instance().Count() == 1; }));
  ASSERT_TRUE(HttpSettled());
  // Places whose texts the bare layouts and the main window as it opens do not show: the bill
  // panel's other pages with rows (the stand-in's account has alerts), the pop-up history, the
  // order panel's trial vouchers with their badge.
  kit::SWindow* billTabs = main_->FindChildByName("panel_tab_bill");
  ASSERT_NE(billTabs, nullptr);
  XWndPopHistory* popHistory = main_->PopHistory();
  ASSERT_NE(popHistory, nullptr);
  struct Place {
    const char* name;
    std::function<kit::SHostWnd*()> show;
  };
  // An alert list is made when its page first shows, and its rows come with the store's reply.
  auto withAlerts = [&](kit::SHostWnd* host, const char* pane) {
    EXPECT_TRUE(PumpUntil([&] {
      auto* alerts = dynamic_cast<XAlarmListWnd*>(PaneOf(host->FindChildByName2<kit::SRealWnd>(pane)));
      return alerts && !alerts->GetRows().empty();
    })) << pane << " shows no alerts";
    return host;
  };
  const Place places[] = {
      {"main-orders", [&] { driver_->Click(billTabs->FindChildByID(102)); return main_; }},
      {"main-position-history", [&] { driver_->Click(billTabs->FindChildByID(103)); return main_; }},
      {"main-order-history", [&] { driver_->Click(billTabs->FindChildByID(104)); return main_; }},
      {"main-alerts", [&] {
         driver_->Click(billTabs->FindChildByID(105));
         return withAlerts(main_, "xAlarmListWnd");
       }},
      {"pop-up-positions", [&] {
         driver_->Click(billTabs->FindChildByID(101));
         win::ShowWindow(popHistory->GetHwnd(), win::SW_SHOW);
         popHistory->SelectPage(101);
         return static_cast<kit::SHostWnd*>(popHistory);
       }},
      {"pop-up-orders", [&] { popHistory->SelectPage(102); return static_cast<kit::SHostWnd*>(popHistory); }},
      {"pop-up-position-history", [&] { popHistory->SelectPage(103); return static_cast<kit::SHostWnd*>(popHistory); }},
      {"pop-up-order-history", [&] { popHistory->SelectPage(104); return static_cast<kit::SHostWnd*>(popHistory); }},
      {"pop-up-alerts", [&] {
         popHistory->SelectPage(105);
         return withAlerts(popHistory, "xpop_alarm");
       }},
  };
  const auto ids = TableIds();
  ASSERT_GT(ids.size(), 100u);
  const std::vector<std::string> layouts = Layouts();
  ASSERT_GT(layouts.size(), 20u);
  kit::SetTextDrawObserver([this](kit::IRenderTarget& target, const std::wstring& text, const kit::CRect& box,
                                  const kit::CRect& clip, uint32_t format, const kit::FontDesc& font) {
    if (!texts_.count(text) || !Looked(target)) return;
    int need = 0, have = 0;
    if (ShowsWhole(target, text, box, clip, format, font, need, have)) {
      kit::CRect visible;
      const int width = format & kit::DT_WORDBREAK ? target.MeasureTextWrapped(text, box.Width(), font).cx : need;
      if (!visible.IntersectRect(box, clip).IsRectEmpty()) inks_.push_back({&target, text, InkOf(box, format, width)});
      return;
    }
    std::ostringstream what;
    what << "\"" << kit::WToUtf8(text) << "\" needs " << need << " px, has " << have;
    cuts_[where_ + ": " + kit::WToUtf8(text)] = what.str();
  });
  const bool shots = std::getenv("DRAVIK_SHOTS_DIR") != nullptr;
  for (const char* theme : {"black", "white"}) {
    if (!shots && std::string(theme) == "white") break;  // the measure does not depend on colours
    ASSERT_TRUE(app_->SetTheme(theme));
    {
      const std::string code = CDravikApp::GetLanguageCode(GetParam());
      app_->SetLanguage(code);
      driver_->PumpUntilIdle();
      texts_.clear();
      const kit::STranslator& tr = kit::SApplication::Get().GetTranslator();
      for (const auto& [context, id] : ids) texts_.insert(tr.Translate(kit::Utf8ToW(id), context));
      Look(*main_, code + "-main", true);
      // The header's controls stay inside the window at its smallest size.
      if (kit::SWindow* header = main_->FindChildByName("wnd_header")) {
        const kit::CRect row = header->GetWindowRect();
        for (int c = 0; c < header->GetChildrenCount(); ++c) {
          kit::SWindow* w = header->GetChild(c);
          const kit::CRect rc = w->GetWindowRect();
          if (w->IsVisible() && rc.Width() > 0 && (rc.left < row.left || rc.right > row.right))
            cuts_[code + "-main: header " + w->GetName()] = "the header has no room for " + w->GetName();
        }
      }
      for (const Place& place : places) {
        kit::SHostWnd* host = place.show();
        driver_->PumpUntilIdle();
        Look(*host, code + "-" + place.name, true);
      }
      win::ShowWindow(popHistory->GetHwnd(), win::SW_HIDE);
      driver_->Click(billTabs->FindChildByID(101));
      {
        kit::SHostDialog order("LAYOUT:XML_DLG_ORDER_WND");
        if (driver_->Open(order)) {
          ShowAll(order.GetRoot(), "trial_panel");
          ShowAll(order.FindChildByName("trial_panel"), "img_new");
          order.UpdateLayout();
          Look(order, code + "-order-trial-vouchers", false);
          order.DestroyWindow();
        }
      }
      // The order confirmation names the side the program sets, either of them.
      for (const wchar_t* side : {L"3_4", L"3_5"}) {
        kit::SHostDialog confirm("LAYOUT:XML_ODER_CREATE_DLG");
        if (driver_->Open(confirm)) {
          if (kit::SWindow* direction = confirm.FindChildByName("direction"))
            direction->SetWindowText(kit::SApplication::Get().Translate(side));
          confirm.UpdateLayout();
          Look(confirm, code + "-order-confirmation-" + kit::WToUtf8(side), false);
          confirm.DestroyWindow();
        }
      }
      for (const std::string& layout : layouts) {
        if (layout == "XML_MAIN_WND") continue;
        kit::SHostDialog host("LAYOUT:" + layout);
        if (!driver_->Open(host)) continue;
        Look(host, code + "-" + layout, false);
        host.DestroyWindow();
      }
    }
  }
  std::string list;
  for (const auto& [where, what] : cuts_) list += "\n  " + where.substr(0, where.find(':')) + ": " + what;
  EXPECT_TRUE(cuts_.empty()) << cuts_.size() << " texts cut:" << list;
  app_->SetLanguage("en-US");
  app_->SetTheme("black");
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, LanguageLayouts, ::testing::Range(0, 9),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string code = CDravikApp::GetLanguageCode(info.param);
                           for (char& c : code)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return code;
                         });

// The main window on a 1440x840 desktop, where it opens at its layout's 1280x800 and keeps the
// layout's smallest size: signed in, with the welfare page and two pages of the broker's own,
// the header holds more than the window is wide.
class HeaderFit : public AppEnv {
 protected:
  void SetUp() override {
    auto screen = std::make_shared<win::HeadlessBackend>();
    screen->SetScreen(win::SIZE{1440, 840}, win::RECT{0, 0, 1440, 840});
    win::SetWindowBackend(screen);
    AppEnv::SetUp();
    app_ = &NewApp();
    ASSERT_EQ(Start(*app_), 1);
    main_ = app_->GetMainWnd();
  }
  void TearDown() override {
    AppEnv::TearDown();
    win::SetWindowBackend(nullptr);
  }

  // The client area's width after asking for this one: the window takes no less than its smallest.
  int ResizeTo(int width, int height) {
    win::SetWindowPos(main_->GetHwnd(), nullptr, 0, 0, width, height, win::SWP_NOMOVE | win::SWP_NOZORDER);
    driver_->PumpUntilIdle();
    win::RECT rc;
    win::GetClientRect(main_->GetHwnd(), &rc);
    return rc.right - rc.left;
  }

  CDravikApp* app_ = nullptr;
  XMainWnd* main_ = nullptr;
};

// The window's own buttons and the account's controls stay whole inside the window at every
// width it can take, in every language; what gives way (the search box, the page buttons from
// the last) is left out whole, never cut by the window's edge or drawn over its neighbours. At
// 1280 the signed-in header pushed maximise and close past the window's right edge.
TEST_F(HeaderFit, TheWindowsOwnButtonsAndTheAccountsControlsStayInsideAtEverySizeInEveryLanguage) {
  broker_->WithApiState([](broker::BrokerState& s) {
    for (const char* title : {"Promotions", "Academy"}) {
      Json::Value tab;
      tab["url"] = "/promo";
      tab["title"] = title;
      s.mainTabs.append(tab);
    }
  });
  ASSERT_TRUE(SignInThroughDialog(*app_));
  ASSERT_TRUE(PumpUntil([&] {
    for (const char* name : {"btn_quick_trade", "btn_benefit", "btn_hd_1", "btn_hd_2"})
      if (!main_->FindChildByName(name)->IsVisible()) return false;
    return true;
  })) << "the signed-in page buttons never showed";
  kit::SWindow* header = main_->FindChildByName("wnd_header");
  ASSERT_NE(header, nullptr);
  const char* const kKept[] = {"lb_product", "skn_bt_deposit", "btn_draw", "btn_wallet", "signin_btn",
                               "task_btn", "btn_msg", "btn_acct", "btn_skin", "btn_setting", "btn_kf",
                               "btn_help", "btn_about", "btn_app_min", "btn_app_max", "btn_app_close"};
  const int smallest = ResizeTo(1, 1);
  for (int language = 0; language < 9; ++language) {
    const std::string code = CDravikApp::GetLanguageCode(language);
    app_->SetLanguage(code);
    for (const int width : {smallest, 1280, 1440, 1920}) {
      ASSERT_EQ(ResizeTo(width, 800), width);
      const std::string where = code + " at " + std::to_string(width) + " px: ";
      const kit::CRect row = header->GetWindowRect();
      EXPECT_EQ(row.Width(), width) << where;
      for (const char* name : kKept) {
        const kit::CRect rc = main_->FindChildByName(name)->GetWindowRect();
        EXPECT_TRUE(rc.Width() > 0 && rc.left >= row.left && rc.right <= row.right)
            << where << name << " is not whole inside the window: " << rc.left << ".." << rc.right;
      }
      kit::CRect before;
      for (int c = 0; c < header->GetChildrenCount(); ++c) {
        kit::SWindow* w = header->GetChild(c);
        const kit::CRect rc = w->GetWindowRect();
        if (!w->IsVisible()) continue;
        // Nothing gives way where there is room, as on a wide screen.
        if (width == 1920) {
          EXPECT_TRUE(rc.Width() > 0 || w->GetLayoutParam().weight > 0) << where << w->GetName() << " left out";
        }
        if (rc.Width() == 0) continue;
        EXPECT_TRUE(rc.left >= row.left && rc.right <= row.right)
            << where << w->GetName() << " is cut by the window's edge: " << rc.left << ".." << rc.right;
        EXPECT_GE(rc.left, before.right) << where << w->GetName() << " lies over the element before it";
        before = rc;
      }
    }
  }

  // With its box left out, a key typed over the chart still opens the search where the box
  // stood: right of the page buttons, left of the deposit button.
  app_->SetLanguage("en-US");
  ASSERT_EQ(ResizeTo(smallest, 800), smallest);
  ASSERT_EQ(main_->FindChildByName("wnd_search")->GetWindowRect().Width(), 0) << "the search box has room at " << smallest;
  win::SetForegroundWindow(main_->GetHwnd());
  win::MSG key{};
  key.hwnd = main_->GetHwnd();
  key.message = win::WM_CHAR;
  key.wParam = L'e';
  main_->PreTranslateMessage(&key);
  driver_->PumpUntilIdle();
  XSymbolComboBox* search = XSymbolComboBox::GetOpenInstance();
  ASSERT_NE(search, nullptr) << "a key typed over the chart opened no search";
  win::RECT at{};
  win::GetWindowRect(search->GetHwnd(), &at);
  win::POINT from{main_->FindChildByName("btn_follow")->GetWindowRect().right, 0};
  win::POINT to{main_->FindChildByName("skn_bt_deposit")->GetWindowRect().left, 0};
  win::ClientToScreen(main_->GetHwnd(), &from);
  win::ClientToScreen(main_->GetHwnd(), &to);
  EXPECT_TRUE(at.left > from.x && at.left <= to.x) << "the search opened at " << at.left << ", not between " << from.x
                                                   << " and " << to.x;
  driver_->Key(*search, win::VK_ESCAPE);
  EXPECT_TRUE(PumpUntil([] { return XSymbolComboBox::GetOpenInstance() == nullptr; }));
}

}  // namespace
}  // namespace apptest
