/*
 * Runs the voucher wallet window: vouchers on offer, the two history lists and the rules page. A
 * request's reply is read into wallet_, historyIn_ or historyUsed_, and Refresh or the ShowHistory
 * methods then set the adapters' row counts; the adapters' callbacks read those same members by
 * index. Buttons lead to an order, a deposit or a link, and most of them ask for the wallet again
 * afterwards. At most one window is reachable through g_open, and it deletes itself in
 * OnFinalMessage. Weak flags keep late replies and returning dialogs from touching a wallet that
 * is gone.
 */
#include "wallet/MyWalletWnd.h"

#include <cstdio>
#include <map>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/NumberUtil.h"
#include "base/StrCoding.h"
#include "base/TimeUtil.h"
#include "base/UserDataMgr.h"
#include "ctrls/SUrlImage.h"
#include "net/XHttpClient.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/STabCtrl.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "ctrls/PopupUi.h"
#include "wallet/WalletAdapters.h"
#include "wallet/WalletData.h"
#include "wallet/XPayDlg.h"
#include "web/SMBWebView.h"
#include "web/WebShell.h"

using popup_ui::Format;
using popup_ui::Tr;
using popup_ui::W;
using popup_ui::W16;

namespace {

// The wallet that Open reuses and CloseOpen destroys; not an owner. The constructor sets it and
// the destructor clears it, provided it still names that object.
MyWalletWnd* g_open = nullptr;

constexpr int kPageSize = 10;
constexpr win::UINT WM_WALLET_SHOW_OFFERS = 3175;
constexpr win::UINT WM_WALLET_REFRESH = 3176;
// Control ids are a base plus an index: wallet tabs 200 to 204, history tabs 300 and 301, type
// buttons 400 to 404. The index doubles as the page number or the type filter.
constexpr int kFirstWalletTab = 200, kFirstHistoryTab = 300, kFirstTypeButton = 400;

void Track(const char* code) { popup_ui::Track(code); }

// A null root or an absent control is passed over, so callers can hand in the result of a lookup
// untested.
void SetText(kit::SWindow* root, const char* name, const std::wstring& text, bool tip = false) {
  kit::SWindow* w = root ? root->FindChildByName(name) : nullptr;
  if (!w) return;
  w->SetWindowText(text);
  if (tip) w->SetToolTipText(text);
}

void Show(kit::SWindow* root, const char* name, bool shown) { popup_ui::Show(root, name, shown); }

// "-26.00" as "-$26.00", the way every window writes money.
std::wstring SignedDollars(const std::string& amount) {
  // The sign is taken off before the dollar is put on; text without a leading minus, such as
  // "26.00", becomes "$26.00".
  const bool minus = !amount.empty() && amount[0] == '-';
  return (minus ? L"-$" : L"$") + kit::Utf8ToW(minus ? amount.substr(1) : amount);
}

void Check(kit::SWindow* button) {
  if (button) button->SetCheck(true);
}

// Text that cannot be read as a number counts as 0, so one bad figure does not stop the total from
// being shown.
double Number(const std::string& text) {
  double v = 0;
  return StringToDouble(text, &v) ? v : 0;
}

// A date without its year is read as this year's: the year is given outside it.
std::wstring ShortTime(uint64_t t) { return W(FormatDateTimeNearNow(static_cast<int64_t>(t))); }

// Two decimals in every case: 12.5 gives "12.50".
std::wstring Cents(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", v);
  return W(text);
}

}  // namespace

MyWalletWnd::MyWalletWnd() : SHostWnd("LAYOUT:XML_MYWALLET_WND"), alive_(std::make_shared<nbase::WeakFlag>()) {
  g_open = this;
  BindCommands();
}

MyWalletWnd::~MyWalletWnd() {
  if (g_open == this) g_open = nullptr;
}

MyWalletWnd* MyWalletWnd::GetOpen() { return g_open; }

MyWalletWnd* MyWalletWnd::Open(win::HWND owner) {
  if (g_open && g_open->GetHwnd()) {
    // A wallet hidden earlier must come back, not only rise unseen.
    win::ShowWindow(g_open->GetHwnd(), win::SW_SHOW);
    win::SetForegroundWindow(g_open->GetHwnd());
    return g_open;
  }
  auto* wnd = new MyWalletWnd();
  if (!popup_ui::CreateOwnedPopup(*wnd, owner, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW)) {
    // The constructor has already put the object in g_open; deleting it clears that again, so a
    // failed creation does not leave Open with a dead pointer.
    delete wnd;
    return nullptr;
  }
  wnd->CenterWindow(owner);
  win::ShowWindow(wnd->GetHwnd(), win::SW_SHOW);
  return wnd;
}

void MyWalletWnd::CloseOpen() {
  // The pointer is not used after this call, because destroying the window ends in OnFinalMessage,
  // which deletes the object.
  if (g_open && g_open->GetHwnd()) g_open->DestroyWindow();
}

std::function<void(const std::vector<std::string>&, const std::string&)>& MyWalletWnd::OrderOpener() {
  // One slot shared by all wallets, outliving each of them. It is returned by reference so that
  // the order-opening function can be assigned from outside; while it is empty, OnLimitCreditGo
  // opens no order.
  static std::function<void(const std::vector<std::string>&, const std::string&)> opener;
  return opener;
}

bool MyWalletWnd::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                       win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      break;
    case WM_LOGGED_OUT:
      // The next trader must not see this one's vouchers; a new sign-in opens a fresh wallet.
      win::PostMessage(m_hWnd, win::WM_CLOSE, 0, 0);
      break;
    case WM_WALLET_SHOW_OFFERS:
      SelectWalletTab(3);
      break;
    case WM_WALLET_REFRESH:
      RequestWallet();
      break;
    case WM_OPEN_PAY_DIALOG:
      RunPayDialog(wp, lp);
      break;
    default:
      return false;
  }
  result = 0;
  return true;
}

void MyWalletWnd::OnFinalMessage(win::HWND hwnd) {
  popup_ui::UnregisterWindow(hwnd);
  // Must stay the last statement: no member may be touched once the object is gone. The flags it
  // owned go with it.
  delete this;
}

void MyWalletWnd::OnLanguageChanged() {
  SHostWnd::OnLanguageChanged();
  // The server words the records in the trader's language: everything is asked again.
  RequestWallet();
  RequestAmounts();
  // Restarting, rather than asking for the next page, drops the rows already loaded, so no list
  // mixes two languages.
  RestartHistoryUsed();
  RestartHistoryIn();
}

// The rules are drawn in the theme their address names: kept, they stayed in the old theme while
// the wallet took the new one. Rules never opened are not asked for.
void MyWalletWnd::OnThemeChanged() {
  SHostWnd::OnThemeChanged();
  if (auto* web = FindChildByName2<kit::SMBWebView>("web_rule"); web && !web->GetUrl().empty()) LoadRules();
}

void MyWalletWnd::LoadRules() {
  auto* web = FindChildByName2<kit::SMBWebView>("web_rule");
  // The address comes from the last wallet reply that was read. The common query is built anew at
  // each load, which is what lets a theme change take effect by calling this again.
  const std::string url = kit::WToUtf8(W16(wallet_.rulesUrl));
  if (web && weburl::IsWebAddress(url)) web->LoadUrl(W(weburl::AppendQuery(url, WebShell::Get().CommonQueryFor(url))));
}

// ---- set-up -------------------------------------------------------------------------------------

void MyWalletWnd::BindCommands() {
  // Called from the constructor, before there is a window: the handlers look up m_hWnd and the
  // child controls when they run, not when they are bound.
  OnCommand("wnd_close", [this] { win::PostMessage(m_hWnd, win::WM_CLOSE, 0, 0); });
  OnCommand("btn_mywallet", [this] {
    Track("22_0_1");
    SelectMainPage(0);
  });
  OnCommand("btn_history", [this] {
    Track("22_0_2");
    SelectMainPage(1);
    if (auto* all = FindChildByID(kFirstTypeButton)) Check(all);
    // The filter has to be back at 0 before RestartHistoryIn, which sends it with the first page;
    // otherwise the list would not match the checked button.
    typeFilter_ = 0;
    RequestAmounts();
    RestartHistoryIn();
    RestartHistoryUsed();
  });
  OnCommand("btn_rule", [this] {
    Track("22_0_3");
    SelectMainPage(2);
    LoadRules();
  });
  // Static because the handlers read the table long after this function has returned; they capture
  // only the index.
  static const char* const kTabEvents[] = {"22_1_1", "22_1_8", "22_1_10", "22_1_12", "22_1_14"};
  for (int i = 0; i < 5; ++i)
    OnCommandId(kFirstWalletTab + i, [this, i] {
      Track(kTabEvents[i]);
      SelectWalletTab(i);
      RequestWallet();
    });
  OnCommand("btn_get", [this] {
    Track("22_1_1");
    SelectWalletTab(3);
  });
  OnCommand("btn_Teade", [this] { OnTradeWithCredit(); });
  OnCommandId(kFirstHistoryTab, [this] {
    Track("22_2_1");
    if (auto* tabs = FindChildByName2<kit::STabCtrl>("tb_history")) tabs->SetCurSel(0);
  });
  OnCommandId(kFirstHistoryTab + 1, [this] {
    Track("22_2_7");
    if (auto* tabs = FindChildByName2<kit::STabCtrl>("tb_history")) tabs->SetCurSel(1);
  });
  static const char* const kTypeEvents[] = {"22_2_2", "22_2_3", "22_2_4", "22_2_5", "22_2_6"};
  for (int i = 0; i < 5; ++i)
    OnCommandId(kFirstTypeButton + i, [this, i] {
      Track(kTypeEvents[i]);
      OnTypeButton(i);
    });
}

void MyWalletWnd::MakeAdapters() {
  // A list missing from the layout is skipped, but its adapter is still made, so the code that
  // sets counts does not depend on the layout.
  auto attach = [this](const char* name, std::shared_ptr<kit::ILvAdapter> adapter) {
    if (auto* list = FindChildByName2<kit::SListViewBase>(name)) list->SetAdapter(std::move(adapter));
  };
  // The first callback fills a cell and the second answers its button. Both get an index into
  // shownRegVouchers_, not into wallet_.regVouchers, which is the list that one is derived from.
  regAdapter_ = std::make_shared<PairAdapter>(
      "new_quan",
      [this](size_t i, kit::SWindow* cell, bool) {
        // A layout run between new contents and the list's new count (showing a panel lays the
        // window out at once) binds rows of the old count: they are refilled once the count is set.
        if (i >= shownRegVouchers_.size()) return;
        const RegVoucherModel& v = shownRegVouchers_[i];
        SetText(cell, "text_title", W16(v.remark), true);
        SetText(cell, "text_exptime", Format(L"wallet_valid_until", {W16(v.endTimeText)}), true);
        SetText(cell, "text_amount", L"$" + W16(v.amount));
        struct Look {
          const char* amountColor;
          const char* cellSkin;
          const char* buttonSkin;
          const char* buttonColorName;
          const char* buttonColor;
          bool enabled;
          const wchar_t* text;
        };
        // 1 usable, 4 an order open on it, 5 not valid yet, 100 used.
        static const std::map<int32_t, Look> looks = {
            {1, {"@color/x_color_trail_1", "skn_trial_bg_h", "skn_btn_o", "colorText", "@color/x_text_8", true, L"7_4"}},
            {4, {"@color/x_color_trail_4", "skn_trial_bg_n", "_skin.sys.btn", "colorText", "@color/x_btn_text_normal",
                 true, L"7_6"}},
            {5, {"@color/x_color_trail_1", "skn_trial_bg_h", "skn_btn_o", "colorTextDisable", "@color/text_disable_color",
                 false, L"7_4"}},
            {100, {"@color/x_color_trail_2", "skn_trial_bg_n", "", "colorTextDisable", "@color/x_btn_text_blue", false,
                   L"7_5"}},
        };
        auto look = looks.find(v.status);
        if (look == looks.end()) return;
        const Look& l = look->second;
        if (kit::SWindow* amount = cell->FindChildByName("text_amount")) amount->SetAttribute("colorText", l.amountColor);
        cell->SetAttribute("skin", l.cellSkin);
        kit::SWindow* go = cell->FindChildByName("btn_go");
        if (!go) return;
        go->SetAttribute("skin", l.buttonSkin);
        // The attribute name goes with the enabled state: the two enabled looks set colorText, the
        // two disabled ones colorTextDisable.
        go->SetAttribute(l.buttonColorName, l.buttonColor);
        go->EnableWindow(l.enabled, true);
        go->SetWindowText(Tr(l.text));
        // Stays empty for status 1 and is still set below, so a reused cell does not keep the tip
        // of the voucher it showed before.
        std::wstring tip;
        if (v.status == 4) tip = Tr(L"7_6");
        if (v.status == 5) tip = Format(L"3_27", {ShortTime(v.startTime), ShortTime(v.endTime)});
        if (v.status == 100) tip = Tr(L"7_8");
        go->SetToolTipText(tip);
      },
      [this](size_t i) { OnRegVoucherGo(i); });
  limitAdapter_ = std::make_shared<PairAdapter>(
      "ex_quan",
      [this](size_t i, kit::SWindow* cell, bool) {
        // Guards against a row bound under the old count after wallet_ has been replaced by a
        // shorter list; the offer and "more" adapters do the same.
        if (i >= wallet_.limitCredits.size()) return;
        const VoucherModel& v = wallet_.limitCredits[i];
        SetText(cell, "text_amount", L"$" + W16(v.amount));
        SetText(cell, "text_tip", W16(v.remark), true);
        SetText(cell, "text_exptime", W16(v.expireText), true);
        SetText(cell, "btn_go", Tr(L"14_13"), true);
        // A voucher whose validity has not begun cannot pay for an order yet.
        if (kit::SWindow* go = cell->FindChildByName("btn_go")) go->EnableWindow(v.amount != u"0" && v.inUse, true);
      },
      [this](size_t i) { OnLimitCreditGo(i); });
  offerAdapter_ = std::make_shared<PairAdapter>(
      "tr_quan",
      [this](size_t i, kit::SWindow* cell, bool) {
        if (i >= wallet_.activityCredits.size()) return;
        const ActivityCreditModel& o = wallet_.activityCredits[i];
        SetText(cell, "text_amount", W16(o.title));
        SetText(cell, "text_tip", W16(o.remark), true);
        SetText(cell, "text_exptime", W16(o.expireText), true);
        SetText(cell, "btn_go", Tr(L"5_44"), true);
      },
      [this](size_t i) { OnOfferGo(i); });
  moreAdapter_ = std::make_shared<PairAdapter>(
      "more_quan",
      [this](size_t i, kit::SWindow* cell, bool) {
        if (i >= wallet_.moreCredits.size()) return;
        const MoreCreditModel& m = wallet_.moreCredits[i];
        SetText(cell, "text_title", W16(m.activityName));
        SetText(cell, "btn_go", Tr(L"14_34"), true);
        // The colour sent with the record is applied only when there is one; an empty value leaves
        // the button's colour alone.
        if (kit::SWindow* go = cell->FindChildByName("btn_go"); go && !m.backgroundColor.empty())
          go->SetAttribute(L"colorText", W16(m.backgroundColor));
        if (auto* picture = dynamic_cast<SHttpImage*>(cell->FindChildByName("img_bg"))) picture->SetUrl(m.backgroundImage);
      },
      [this](size_t i) { OnMoreGo(i); });
  // The last callback asks for the next page. It can be called freely, since RequestHistoryIn does
  // nothing while a page is on its way or after the last one.
  inAdapter_ = std::make_shared<HistoryAdapter>(
      "load_more1",
      [this](size_t i, kit::SWindow* row) {
        if (i >= historyIn_.size()) return;
        const HistoryInModel& h = historyIn_[i];
        SetText(row, "lb_title", W(h.type));
        SetText(row, "lb_amount", L"+$" + W(h.amount));
        SetText(row, "lb_exptime", W(FormatDateTime(h.beginTime) + "-" + FormatDateTime(h.endTime)));
        // The order of the tests matters: a record with status 3 gets its own text even when its
        // available amount is "0". The amount is compared as text.
        SetText(row, "lb_av", h.status == 3                 ? Tr(L"14_40")
                              : h.availableAmount == "0"   ? Tr(L"14_39")
                                                           : Format(L"14_30", {L"$" + W(h.availableAmount)}));
      },
      [this] { RequestHistoryIn(); });
  usedAdapter_ = std::make_shared<HistoryAdapter>(
      "load_more2",
      [this](size_t i, kit::SWindow* row) {
        if (i >= historyUsed_.size()) return;
        const HistoryUsedModel& h = historyUsed_[i];
        SetText(row, "lb_title", W(h.buyType + " " + h.contactCode));
        SetText(row, "lb_amount", L"-$" + W(h.usedAmount));
        SetText(row, "lb_exptime", W(FormatDateTime(h.useTime)));
        // The result can be negative, so the sign is placed by SignedDollars; the amount used
        // above always carries a minus.
        SetText(row, "lb_av", Format(L"14_33", {SignedDollars(h.pl)}));
      },
      [this] { RequestHistoryUsed(); });
  attach("lv_new", regAdapter_);
  attach("lv_ex", limitAdapter_);
  attach("lv_tr", offerAdapter_);
  attach("lv_more", moreAdapter_);
  attach("lv_in", inAdapter_);
  attach("lv_used", usedAdapter_);
}

void MyWalletWnd::OnInitDialog() {
  // One flag for each kind of request. Replacing a flag drops the replies still awaited for that
  // kind and leaves the others alone.
  walletFlag_ = std::make_shared<nbase::WeakFlag>();
  amountsFlag_ = std::make_shared<nbase::WeakFlag>();
  inFlag_ = std::make_shared<nbase::WeakFlag>();
  usedFlag_ = std::make_shared<nbase::WeakFlag>();
  popup_ui::RegisterWindow(m_hWnd);
  MakeAdapters();
  RequestWallet();
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  // Chooses the opening tab from stored values, before the first reply arrives. Refresh writes
  // "wallet_limit_tab" when the trader has no registration vouchers; tab 1 is then opened, unless
  // the first tab is visible.
  if (store.GetUserValue("wallet_limit_tab") == "1" || store.GetVoucherListByStatus().empty()) {
    kit::SWindow* first = FindChildByID(kFirstWalletTab);
    if (!first || !first->IsVisible()) SelectWalletTab(1);
  }
  // Comes after the choice above so that the offers tab wins when both apply.
  if (store.GetUserValue("wallet_red") == "1") {
    SelectWalletTab(3);
    store.SetUserValue("wallet_red", "0");
  }
}

// ---- requests ------------------------------------------------------------------------------------

void MyWalletWnd::RequestWallet() {
  // Numbers the request so that replies can be put in order: several may be out at once, as tabs,
  // actions and language changes all ask without waiting.
  const uint64_t asked = ++walletAsked_;
  XHttpClient::GetInstance().PostAsync("/api/user/voucher/wallet/v2", Json::Value(), walletFlag_,
                                       [this, asked](const XResponse& r) { OnWalletReply(asked, r); }, false);
}

void MyWalletWnd::RequestAmounts() {
  XHttpClient::GetInstance().PostAsync("/api/user/voucher/amounts", Json::Value(), amountsFlag_,
                                       [this](const XResponse& r) { OnAmountsReply(r); }, false);
}

void MyWalletWnd::RequestHistoryIn() {
  // One page at a time: a second call while loading would ask for the same page number and add its
  // rows twice.
  if (inPager_.loading || !inPager_.more) return;
  inPager_.loading = true;
  // Shows the loading footer before the request goes out; the reply calls the same method to
  // replace it.
  ShowHistoryIn();
  Json::Value params;
  params["pageSize"] = kPageSize;
  params["page"] = inPager_.next;
  params["type"] = typeFilter_;
  XHttpClient::GetInstance().PostAsync("/api/user/voucher/receive/history", params, inFlag_,
                                       [this](const XResponse& r) { OnHistoryInReply(r); }, false);
}

void MyWalletWnd::RequestHistoryUsed() {
  if (usedPager_.loading || !usedPager_.more) return;
  usedPager_.loading = true;
  ShowHistoryUsed();
  Json::Value params;
  // Unlike the received history, this list takes no type filter, so the type buttons leave it
  // alone.
  params["pageSize"] = kPageSize;
  params["page"] = usedPager_.next;
  XHttpClient::GetInstance().PostAsync("/api/user/voucher/used/history", params, usedFlag_,
                                       [this](const XResponse& r) { OnHistoryUsedReply(r); }, false);
}

void MyWalletWnd::RestartHistoryIn() {
  inFlag_ = std::make_shared<nbase::WeakFlag>();  // a page of the old list is no use now
  // The fresh pager also clears loading. Without that, RequestHistoryIn would return at once if a
  // page of the old list was still awaited, and its dropped reply could never clear the flag.
  inPager_ = Pager{};
  historyIn_.clear();
  if (auto* list = FindChildByName2<kit::SListViewBase>("lv_in")) list->ScrollToTop();
  RequestHistoryIn();
}

void MyWalletWnd::RestartHistoryUsed() {
  usedFlag_ = std::make_shared<nbase::WeakFlag>();
  usedPager_ = Pager{};
  // The adapter still holds the old row count until RequestHistoryUsed sets it; rows bound in
  // between find the list empty and are passed over by the index test.
  historyUsed_.clear();
  if (auto* list = FindChildByName2<kit::SListViewBase>("lv_used")) list->ScrollToTop();
  RequestHistoryUsed();
}

// ---- replies -------------------------------------------------------------------------------------

void MyWalletWnd::OnWalletReply(uint64_t asked, const XResponse& reply) {
  // Drops a reply older than the one shown. If request 5 was answered first, walletShown_ is 5 and
  // the late reply to 4 is ignored; if 4 comes first it is shown, and 5 then replaces it.
  if (!reply.IsSuccess() || asked < walletShown_) return;
  WalletContents read;
  // A reply that cannot be read whole changes nothing: the lists shown and stored stay together.
  if (!wallet_data::Read(reply.GetData(), &read)) return;
  walletShown_ = asked;
  wallet_ = std::move(read);
  wallet_data::Store(wallet_);
  // Derived again before Refresh, which takes both the row count and the "nothing here" panel from
  // it.
  shownRegVouchers_ = ShownRegVouchers(wallet_.regVouchers);
  Refresh();
}

void MyWalletWnd::OnAmountsReply(const XResponse& reply) {
  if (!reply.IsSuccess()) return;
  const Json::Value data = reply.GetData();
  // A missing figure becomes "0", not empty text: an empty used_ is how ShowAvailable knows that
  // the totals have not arrived.
  used_ = W(popup_ui::Text(data, "used", "0"));
  expired_ = W(popup_ui::Text(data, "expire", "0"));
  ShowAvailable();
}

void MyWalletWnd::ShowAvailable() {
  // What the vouchers can pay now, read from the records order entry spends from: the head and
  // the history tell one figure, and the history's total is what its three figures add up to.
  const double available = SpendableVoucherAmount(wallet_.CreditList(), "");
  // Runs after the wallet reply and after the totals, in whichever order they come, so the later
  // of the two completes the history figures.
  active_ = Cents(available);
  SetText(FindChildByName("panel_wallet"), "av_amount", L"$" + active_);
  if (used_.empty()) return;  // the totals have not come yet
  // With 30 available, "12.50" used and "7.50" expired, the total shown is 50.00.
  total_ = Cents(available + Number(kit::WToUtf8(used_)) + Number(kit::WToUtf8(expired_)));
  kit::SWindow* panel = FindChildByName("panel_wallet_history");
  SetText(panel, "total_amonut", L"$" + total_);
  SetText(panel, "av_amount", L"$" + active_);
  SetText(panel, "used_amount", L"$" + used_);
  SetText(panel, "exp_amount", L"$" + expired_);
}

void MyWalletWnd::OnHistoryInReply(const XResponse& reply) {
  inPager_.loading = false;
  // An empty optional means failure and an empty list means a page without rows; the two must stay
  // apart, because only the second moves the pager on.
  const auto rows = reply.IsSuccess() ? ReadHistoryInPage(reply.GetData()) : std::nullopt;
  // A page that failed or cannot be read is asked again by the button; it is not skipped.
  if (rows) {
    historyIn_.insert(historyIn_.end(), rows->begin(), rows->end());
    // A full page suggests another: 10 rows keep the button, 7 end the list. When the count is an
    // exact multiple of 10, one further empty page ends it.
    inPager_.more = rows->size() >= static_cast<size_t>(kPageSize);
    ++inPager_.next;
  }
  ShowHistoryIn();
}

void MyWalletWnd::OnHistoryUsedReply(const XResponse& reply) {
  usedPager_.loading = false;
  const auto rows = reply.IsSuccess() ? ReadHistoryUsedPage(reply.GetData()) : std::nullopt;
  if (rows) {
    historyUsed_.insert(historyUsed_.end(), rows->begin(), rows->end());
    usedPager_.more = rows->size() >= static_cast<size_t>(kPageSize);
    ++usedPager_.next;
  }
  ShowHistoryUsed();
}

void MyWalletWnd::ShowHistoryIn() {
  if (!inAdapter_) return;
  // Loading is tested first, because more is still true while a page is being fetched.
  inAdapter_->Set(historyIn_.size(), inPager_.loading ? HistoryAdapter::Footer::kLoading
                                     : inPager_.more  ? HistoryAdapter::Footer::kMore
                                                      : HistoryAdapter::Footer::kEnd);
}

void MyWalletWnd::ShowHistoryUsed() {
  if (!usedAdapter_) return;
  usedAdapter_->Set(historyUsed_.size(), usedPager_.loading ? HistoryAdapter::Footer::kLoading
                                         : usedPager_.more  ? HistoryAdapter::Footer::kMore
                                                            : HistoryAdapter::Footer::kEnd);
}

// ---- views ---------------------------------------------------------------------------------------

void MyWalletWnd::Refresh() {
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  kit::SWindow* regTab = FindChildByID(kFirstWalletTab);
  // Tests the full list, while the empty-panel test further down uses the shown one; the tab can
  // thus be visible with no cells in it.
  if (!wallet_.regVouchers.empty()) {
    if (regTab) regTab->SetVisible(true, true);
  } else {
    if (kit::SWindow* limitTab = FindChildByID(kFirstWalletTab + 1)) limitTab->SetAttribute("bgskin", "skn_tab_l");
    store.SetUserValue("wallet_limit_tab", "1");
  }
  const VoucherModel& normal = wallet_.normalCredit;
  Show(GetRoot(), "un_quan", normal.amount != u"0");
  ShowAvailable();
  if (kit::SWindow* head = FindChildByName("panel_wallet")) {
    // Amounts are compared with the text "0", not as numbers; here and for the amount still to be
    // received, that text hides the related controls.
    const bool expiring = normal.recentExpireAmount != u"0";
    Show(head, "img_tip", expiring);
    SetText(head, "text_be", Format(L"14_35", {W16(normal.recentExpireAmount)}));
    SetText(head, "text_ar", Format(L"14_36", {ShortTime(normal.expireDate)}));
    SetText(head, "wait_amount", L"$" + W16(normal.waitReceiveAmount));
    Show(head, "btn_get", normal.waitReceiveAmount != u"0");
  }
  if (kit::SWindow* card = FindChildByName("un_quan")) {
    SetText(card, "text_amount", L"$" + W16(normal.amount));
    SetText(card, "text_tip", Tr(L"14_12"), true);
    SetText(card, "text_exptime", W16(normal.expireText));
    SetText(card, "btn_Teade", Tr(L"14_13"));
    if (kit::SWindow* go = card->FindChildByName("btn_Teade")) go->EnableWindow(normal.amount != u"0", true);
  }
  Show(GetRoot(), "not_new_quan", shownRegVouchers_.empty());
  Show(GetRoot(), "not_ex_quan", wallet_.limitCredits.empty());
  Show(GetRoot(), "not_un_quan", normal.amount == u"0");
  Show(GetRoot(), "not_tr_quan", wallet_.activityCredits.empty());
  Show(GetRoot(), "not_more_quan", wallet_.moreCredits.empty());
  // The counts are set last, after the panels have been shown or hidden, so cells laid out on the
  // way are bound again from the new contents.
  if (regAdapter_) regAdapter_->SetCount(shownRegVouchers_.size());
  if (limitAdapter_) limitAdapter_->SetCount(wallet_.limitCredits.size());
  if (offerAdapter_) offerAdapter_->SetCount(wallet_.activityCredits.size());
  if (moreAdapter_) moreAdapter_->SetCount(wallet_.moreCredits.size());
}

void MyWalletWnd::SelectMainPage(int page) {
  if (auto* tabs = FindChildByName2<kit::STabCtrl>("tb_wallet_main")) tabs->SetCurSel(page);
  // The page is used as an index without a test, so callers must pass 0, 1 or 2.
  static const char* const kButtons[] = {"btn_mywallet", "btn_history", "btn_rule"};
  Check(FindChildByName(kButtons[page]));
}

void MyWalletWnd::SelectWalletTab(int index) {
  Check(FindChildByID(kFirstWalletTab + index));
  if (auto* tabs = FindChildByName2<kit::STabCtrl>("tb_wallet")) tabs->SetCurSel(index);
  // Opening the offers by any route, a click, a posted message or the start, puts out the red mark
  // and its stored value, so it does not return with the next wallet.
  if (index == 3) {
    Show(GetRoot(), "img_icon_head_red", false);
    CUserDataMgr::GetInstance().SetUserValue("wallet_red", "0");
  }
}

void MyWalletWnd::OnTypeButton(int type) {
  // Stored before the restart, whose first request already carries it. The value remains for the
  // later pages of the same list.
  typeFilter_ = type;
  RestartHistoryIn();
}

// ---- actions -------------------------------------------------------------------------------------

void MyWalletWnd::OnRegVoucherGo(size_t index) {
  if (index >= shownRegVouchers_.size()) return;
  const int32_t type = shownRegVouchers_[index].voucherType;
  // A negative type is not broadcast, and no refresh follows.
  if (type < 0) return;
  AppServices::BroadcastMessage(WM_USE_TRIAL_VOUCHER, static_cast<win::WPARAM>(type), 1);
  win::PostMessage(m_hWnd, WM_WALLET_REFRESH, 0, 0);
}

void MyWalletWnd::OnLimitCreditGo(size_t index) {
  Track("22_1_9");
  if (index >= wallet_.limitCredits.size()) return;
  // A copy, because wallet_ can be replaced by a reply while the order dialog runs, and the id is
  // still needed for the call.
  const VoucherModel v = wallet_.limitCredits[index];
  std::vector<std::string> codes;
  // Empty pieces are dropped, so "A,,B" gives two codes; a voucher that names no contract passes
  // an empty list.
  for (const std::string& code : SplitString(v.contracts, ","))
    if (!code.empty()) codes.push_back(code);
  const nbase::WeakFlagGuard alive = alive_;
  if (OrderOpener()) OrderOpener()(codes, v.voucherId);
  // The order may have spent it (unless the wallet went while the order dialog ran).
  if (!alive.expired()) win::PostMessage(m_hWnd, WM_WALLET_REFRESH, 0, 0);
}

void MyWalletWnd::OnOfferGo(size_t index) {
  Track("22_1_13");
  if (index >= wallet_.activityCredits.size()) return;
  const ActivityCreditModel o = wallet_.activityCredits[index];
  // Taken before the calls below, which can run for as long as a dialog is open; afterwards it is
  // the one thing that can be asked without touching this object.
  const nbase::WeakFlagGuard alive = alive_;
  if (CUserDataMgr::GetInstance().GetAboutYouStatus()) {
    auto* package = new Json::Value(Json::objectValue);
    (*package)["amount"] = kit::WToUtf8(W16(o.amount));
    (*package)["currency"] = o.currency;
    (*package)["voucherId"] = Json::UInt64(o.rechargeVoucherId);
    (*package)["packageId"] = o.packageId;
    // Sent, not posted: the call returns once RunPayDialog has finished, so the refresh below
    // follows the deposit. RunPayDialog takes over the package and frees it.
    win::SendMessage(m_hWnd, WM_OPEN_PAY_DIALOG, 0, reinterpret_cast<win::LPARAM>(package));
  } else {
    // The account document comes before any deposit.
    popup_ui::SendToMain(WM_OPEN_PROFILE_DOCUMENT, 0, 0);
  }
  if (!alive.expired()) win::PostMessage(m_hWnd, WM_WALLET_REFRESH, 0, 0);
}

void MyWalletWnd::OnMoreGo(size_t index) {
  for (const char* code : {"22_1_14", "22_1_15", "22_1_16", "22_1_17"}) Track(code);
  if (index >= wallet_.moreCredits.size()) return;
  const std::string link = wallet_.moreCredits[index].link;
  if (weburl::IsWebAddress(link)) return;
  auto* param = new AppCommandParam;
  param->link = weburl::LinkCommand(link);
  // Once posted, the parameter belongs to the receiver; if posting fails nobody else will free it.
  if (!popup_ui::PostToMain(WM_OPEN_LINK, reinterpret_cast<win::WPARAM>(param), 0)) delete param;
}

void MyWalletWnd::OnTradeWithCredit() {
  Track("22_1_11");
  // Allocated for the main window, which takes it over with the message; without a main window it
  // is freed here.
  auto* params = new std::map<std::string, std::string>{{"vid", std::to_string(wallet_.normalCredit.voucherIdValue)}};
  const nbase::WeakFlagGuard alive = alive_;
  if (popup_ui::HasMain()) {
    popup_ui::SendToMain(WM_OPEN_ORDER_FOR_CODE, reinterpret_cast<win::WPARAM>(params), 0);
  } else {
    delete params;
  }
  if (!alive.expired()) RequestWallet();
}

void MyWalletWnd::RunPayDialog(win::WPARAM wp, win::LPARAM lp) {
  // Takes ownership of both message parameters, so they must be heap objects that the sender does
  // not use again. Either may be null, as the first one is from OnOfferGo, and an empty value then
  // stands in for it.
  std::unique_ptr<Json::Value> channels(reinterpret_cast<Json::Value*>(wp));
  std::unique_ptr<Json::Value> package(reinterpret_cast<Json::Value*>(lp));
  Track("7_16_1");
  XPayDlg dlg(channels ? *channels : Json::Value(), package ? *package : Json::Value());
  dlg.DoModal(m_hWnd);
  Track("7_16_2");
}
