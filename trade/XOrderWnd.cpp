#include "trade/XOrderWnd.h"

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/UserDataMgr.h"
#include "ctrls/SGuild.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SScrollView.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "trade/OrderReference.h"
#include "trade/OrderTexts.h"
#include "web/SMBWebView.h"
#include "web/SitePages.h"
#include "web/WebShell.h"

namespace {

// The product's public web site; the banner is its page, whatever API host is configured.
constexpr char kBannerPage[] = "https://www.dravik.example/tovrapcstatic/welfare_center/banner.html";

}  // namespace

XOrderWnd::XOrderWnd() : SHostWnd("LAYOUT:XML_DLG_ORDER_WND"), form_(*this) {
  // After a market order the wallet has changed (vouchers paid, credit earned).
  form_.SetOnPlaced([this](const OrderResult& r) {
    if (!r.Executed()) return;
    RequestVoucherWallet();
    form_.RequestRebates();
  });
}

XOrderWnd::~XOrderWnd() = default;

win::HWND XOrderWnd::CreateChild(win::HWND parent) {
  win::HWND hwnd = Create(parent, win::WS_CHILD | win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN);
  if (hwnd) SendMessageToSelf(win::WM_INITDIALOG);
  return hwnd;
}

bool XOrderWnd::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      return false;
    case win::WM_SIZE:
    case WM_REPOSITION_POPUPS:
      RepositionGuides();
      return msg == WM_REPOSITION_POPUPS;
    case win::WM_TIMER:
      if (wp != kVoucherTimer && wp != kOrderTipsTimer) return false;
      OnTimer(static_cast<unsigned>(wp));
      return true;
    case win::WM_SHOWWINDOW:
      ShowGuidesWithPanel(wp != 0);
      return false;
    case win::WM_MOUSEWHEEL:
      // The wheel scrolls the order form wherever the pointer is (once: the view gets it, not
      // also the element under the pointer, which would pass it up to the view again).
      if (win::GetFocus() != GetHwnd()) win::SetFocus(GetHwnd());
      if (kit::SWindow* view = FindChildByName("mainView")) {
        view->SSendMessage(msg, wp, lp);
        return true;
      }
      return false;
    case WM_ORDER_QUOTE_CHANGED:
      form_.Refresh();
      return true;
    case WM_RISE_FALL_COLOR_CHANGED:
      form_.ApplyDirectionSkins();
      return false;
    case WM_HOLDINGS_UPDATED:
      form_.OnFundsChanged();
      form_.RebuildVouchers();
      balance_.Refresh();
      RefreshNoticeAndChargeTips();
      // The account read tells whether this trader may publish orders; it may come after the
      // product data of a sign-in. Signed out, nobody may.
      if (XHttpClient::GetInstance().IsLogin() && CUserDataMgr::GetInstance().GetCopyType() != copyShown_)
        ApplyCopyControls();
      form_.Refresh();
      return true;
    case WM_POSITIONS_CHANGED:
    case WM_ENTRUSTS_CHANGED:
      form_.OnHoldingsListed();
      return false;
    case WM_SELECT_SYMBOL: {
      IGoods* goods = CGoodsManagerNew::GetInstance().GetGoods(static_cast<int32_t>(wp), 0);
      if (goods) wanted_ = goods == form_.Goods() || SetProduct(goods) ? nullptr : goods;
      return true;
    }
    case WM_LOAD_PRODUCT_DATA:
      RebuildSymbolList();
      ApplyCopyControls();
      form_.Refresh();
      return true;
    case WM_LOGIN_CHANGED:
      OnLoginChanged();
      return true;
    case WM_LOGGED_OUT:
      OnLoggedOut();
      return true;
    case WM_MAIN_TAB_SWITCHED:
      OnMainTabSwitched(wp, lp);
      return true;
    case WM_USE_TRIAL_VOUCHER:
      if (lp == 0) {
        OnBenefitEntry(static_cast<int>(wp));
      } else if (lp == 1) {
        OpenBenefitByType(static_cast<int>(wp));
      }
      return true;
    case WM_NOVICE_GIFT_CHANGED:
      OnNoviceGiftChanged();
      return true;
    case WM_VOUCHER_POSITIONS_CLOSED:
      RequestVoucherList();
      return true;
    case WM_PUSH_NOTIFICATION:
      if (wp == 4) RequestVoucherWallet();
      if (wp == 39) RequestVoucherList();
      return true;
    default:
      return false;
  }
}

void XOrderWnd::OnInitDialog() {
  form_.Bind();
  copyShown_ = CUserDataMgr::GetInstance().GetCopyType();
  UseAdapter(FindChildByName2<kit::SComboBox>("cb_symbol"), symbols_);
  balance_.BindChildren(FindChildByName("x_panel_balance"));
  // The form's free margin is the panel's, at the same quotes.
  balance_.SetOnQuotes([this] { form_.RefreshCosts(); });
  for (const char* anchor : {"lb_new_order", "lb_trial_title", "balance_text"})
    if (auto* guide = dynamic_cast<SGuild*>(GuideIn(anchor))) guide->SetTarget(GetHwnd(), 0);
  LoadBanner();
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_symbol", [this](kit::EventArgs* e) {
    OnSymbolChanged(static_cast<kit::EventCBSelChange*>(e)->nCurSel);
    return true;
  });
  BindCommands();
  // Nothing to order until the first instrument arrives.
  EnableOrderArea(false);
}

void XOrderWnd::BindCommands() {
  OnCommand("x_symbol", [this] { OnSymbolButtonClick(); });
  OnCommand("ck_expand", [this] { OnExpandClick(); });
  OnCommand("ck_acct", [this] { OnAccountFoldClick(); });
  OnCommand("ck_order", [this] { OnOrderFoldClick(); });
  OnCommand("ck_trial", [this] { OnTrialFoldClick(); });
  OnCommand("btn_close_trial", [this] { OnCloseTrialClick(); });
  OnCommand("bt_trail_info", [this] { OnTrialRuleClick(); });
  OnCommand("ck_gift", [this] { OnGiftFoldClick(); });
  OnCommand("btn_trade", [this] { OnGiftActionClick(); });
  OnCommand("close_charge_tips", [this] { CloseChargeTips(); });
  OnCommand("btn_deposit", [this] { OnDepositClick(); });
  OnCommand("wnd_charge_title", [this] { OnChargeTitleClick(); });
  OnCommand("my_wallet", [this] { OnMyWalletClick(); });
  OnCommand("bt_help", [this] { OnHelpClick(); });
  OnCommand("wnd_protecet", [this] { OnProtectionClick(); });
  OnCommand("close_wnd_benifit", [this] {
    if (kit::SWindow* benefit = FindChildByName("wnd_benefit")) benefit->SetVisible(false, true);
  });
  for (int id : {701, 702, 703}) OnCommandId(id, [this, id] { OnBenefitEntry(id); });
}

void XOrderWnd::LoadBanner() {
  auto* banner = FindChildByName2<kit::SMBWebView>("img_benefit");
  if (!banner) return;
  // Shown with every sign-in: the account's figures come before the page.
  banner->SetWaitsForEngine(true);
  // In-app links of the banner go to the main window; only web pages load in it.
  banner->SetLoadUrlBeginHandler([this](const std::string& url) { return OnBannerRequest(url); });
  // The trade token goes only to the broker's own https pages.
  const std::string page = web::SitePage(kBannerPage);
  banner->LoadUrl(kit::Utf8ToW(weburl::AppendQuery(page, WebShell::Get().CommonQueryFor(page))));
}

bool XOrderWnd::OnBannerRequest(const std::string& url) {
  if (!weburl::IsInAppLink(url)) return false;
  weburl::PostOpenLink(weburl::LinkCommand(url), reinterpret_cast<win::LPARAM>(this));
  return true;
}

bool XOrderWnd::SetProduct(IGoods* goods) {
  if (!form_.SetGoods(goods)) return false;
  wanted_ = nullptr;
  EnableOrderArea(goods->GetTradeFlag() != 0);
  SelectEntry(goods);
  return true;
}

void XOrderWnd::EnableOrderArea(bool enable) {
  if (kit::SWindow* area = FindChildByName("wnd_op_panel")) area->EnableWindow(enable, true);
  // The submit button follows the form (busy, checking, valid stops), never just the area.
  form_.Refresh();
}

void XOrderWnd::SelectEntry(IGoods* goods) {
  auto* symbols = FindChildByName2<kit::SComboBox>("cb_symbol");
  if (!symbols) return;
  int index = -1;
  for (int i = 0; goods && i < symbols->GetCount(); ++i)
    if (symbols->GetItemData(i) == goods->GetId()) index = i;
  // Showing the entry of the instrument shown is no choice of the trader's.
  selectingEntry_ = true;
  symbols->SetCurSel(index);
  selectingEntry_ = false;
}

void XOrderWnd::RebuildSymbolList() {
  auto* symbols = FindChildByName2<kit::SComboBox>("cb_symbol");
  if (!symbols) return;
  std::vector<IGoods*> found;
  for (const TradeSymbol& s : order_ref::GetTradeSymbols())
    if (IGoods* g = CGoodsManagerNew::GetInstance().FindGoodsA(s.code)) found.push_back(g);
  SelectEntry(nullptr);
  symbols_->SetSymbols(found);
  // An instrument the trader chose before its product was known comes first.
  IGoods* wanted = wanted_;
  if (wanted && SetProduct(wanted)) {
    symbolsFilled_ = true;
  } else if (!symbolsFilled_ && !found.empty() && !form_.Goods()) {
    // Only the first product data after the panel was made picks an instrument; later ones keep
    // it. The pick stands in for the trader's choice until that one's product comes.
    symbolsFilled_ = true;
    for (IGoods* g : found)
      if (SetProduct(g)) {
        wanted_ = wanted;
        return;
      }
  }
  SelectEntry(form_.Goods());
  form_.RefreshSpecTexts();
}

void XOrderWnd::ApplyCopyControls() {
  const bool copy = CUserDataMgr::GetInstance().GetCopyType();
  form_.ApplyCopyTexts();
  if (kit::SWindow* pub = FindChildByName("wnd_pub_copy")) pub->SetVisible(copy, true);
  copyShown_ = copy;
  form_.SetCopyWanted(copy);
}

void XOrderWnd::OnLanguageChanged() {
  SHostWnd::OnLanguageChanged();
  form_.Retranslate();
  form_.ApplyCopyTexts();
  form_.UpdateAllowCopy();
  // The stored lists are drawn again at once; the replies in the new language follow.
  UpdateTrialPanel();
  UpdateGiftPanel();
  RefreshNoticeAndChargeTips();
  voucherListDigest_.clear();
  walletDigest_.clear();
  if (XHttpClient::GetInstance().IsLogin()) {
    RequestVoucherPopup();
    RequestVoucherList();
    RequestVoucherWallet();
  }
  form_.RequestRebates();
  ReshowBalanceGuide();
  // The banner's address carries the language: it is built anew, never edited in place.
  LoadBanner();
}

void XOrderWnd::OnThemeChanged() {
  SHostWnd::OnThemeChanged();
  LoadBanner();
}

void XOrderWnd::OnSymbolChanged(int index) {
  if (selectingEntry_) return;
  CUATracker::GetInstance().Track("2_1_4", "");
  auto* symbols = FindChildByName2<kit::SComboBox>("cb_symbol");
  if (!symbols || index < 0) return;
  IGoods* goods = CGoodsManagerNew::GetInstance().GetGoods(static_cast<int32_t>(symbols->GetItemData(index)), 0);
  if (goods && goods != form_.Goods()) SetProduct(goods);
}

void XOrderWnd::OnSymbolButtonClick() {
  OpenSymbolBox(*this, [this](IGoods* goods) { SetProduct(goods); });
}

// ---- folds --------------------------------------------------------------------------------

void XOrderWnd::OnExpandClick() {
  kit::SWindow* expand = FindChildByName("ck_expand");
  const bool folded = expand && expand->IsChecked();
  if (kit::SWindow* view = FindChildByName("mainView")) view->SetVisible(!folded, true);
  if (kit::SWindow* bg = GetRoot()) bg->SetAttribute("skin", folded ? "skin_order_mini_bg" : "skn_order_bg");
}

void XOrderWnd::OnAccountFoldClick() {
  kit::SWindow* fold = FindChildByName("ck_acct");
  if (kit::SWindow* funds = FindChildByName("x_panel_balance")) funds->SetVisible(!fold || !fold->IsChecked(), true);
  RefreshNoticeAndChargeTips();
}

void XOrderWnd::OnOrderFoldClick() {
  kit::SWindow* fold = FindChildByName("ck_order");
  const bool open = !fold || !fold->IsChecked();
  if (kit::SWindow* order = FindChildByName("wnd_order")) order->SetVisible(open, true);
  if (!open) return;
  if (kit::SWindow* pub = FindChildByName("wnd_pub_copy")) pub->SetVisible(copyShown_, true);
  form_.Refresh();
}
