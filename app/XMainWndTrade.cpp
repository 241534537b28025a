// What the main window does for the trading windows: closing positions (with the live price in
// the confirmation), the order dialog for other windows, the order confirmation with its funds
// check, and the instrument shown in the trading page.
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

#include "app/CDravikApp.h"
#include "app/XMainWnd.h"
#include "quicktrade/XAddDemoAmountDlg.h"
#include "base/AppMessages.h"
#include "base/NumberUtil.h"
#include "base/StrCoding.h"
#include "base/UserDataMgr.h"
#include "ctrls/XMsgBox.h"
#include "ctrls/XTipsWnd.h"
#include "net/CUATracker.h"
#include "net/QuoteRecord.h"
#include "quote/GoodsFieldId.h"
#include "net/XHttpClient.h"
#include "net/XNetClient.h"
#include "platform/kit/Text.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "trade/COrderSender.h"
#include "trade/CPositionDataMgr.h"
#include "trade/CTrialDlg.h"
#include "trade/XCreatOderDlg.h"
#include "trade/XTradeDlg.h"

namespace {

constexpr char kClosePath[] = "/api/trade/positions/close/V2";

// Closing trades the other side: a buy position (type 1) is closed at the bid, a sell at the ask.
std::string ClosePriceText(const std::string& code, int type) {
  IGoods* goods = CGoodsManagerNew::GetInstance().FindGoodsA(code);
  if (!goods) return {};
  return WideToUtf8(goods->GetText(type == 1 ? GoodsFieldId::kBid : GoodsFieldId::kAsk));
}

// 3138's wParam when the opener names no instrument.
constexpr win::WPARAM kNoInstrument = 99887766;

// Openers of the order dialog ask for 1 to buy, anything else to sell ("trade again" of the loss
// cashback sends 1; the benefit entries and the check-in tasks send 0).
OrderSide SideOfOrderRequest(win::LPARAM lp) { return lp == 1 ? OrderSide::kBuy : OrderSide::kSell; }

int TypeOf(const PositionHoldModelV2& p) {
  double v = 0;
  return StringToDouble(p.type, &v) ? static_cast<int>(v) : 0;
}

std::wstring W(const std::string& s) { return kit::Utf8ToW(s); }

// The whole text is one number ("12abc" is not twelve).
bool ReadAmount(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

}  // namespace

int XMainWnd::OnClosePosition(win::WPARAM wp, win::LPARAM lp) {
  std::unique_ptr<int64_t> owned(reinterpret_cast<int64_t*>(wp));
  const int64_t id = owned ? *owned : 0;
  owned.reset();
  if (lp == 0) {
    ClosePosition(id, false);
    return 0;
  }
  PositionPtr p = CPositionDataMgr::Instance().Find(id);
  if (!p) return 0;
  // The row's Close clicked again while its box is open: that box is the answer.
  if (auto open = closeBoxes_.find(id); open != closeBoxes_.end()) {
    if (win::IsWindow(open->second)) win::SetActiveWindow(open->second);
    return 0;
  }
  const std::string code = p->code;
  const std::string orderNum = p->orderNum;
  const int type = TypeOf(*p);
  const std::wstring caption = CDravikApp::FormatText(L"4_30") + L" " + W(orderNum);
  auto lines = [code, type] {
    return CDravikApp::FormatText(L"3_53", W(code)) + L"\n" +
           CDravikApp::FormatText(L"3_54", W(ClosePriceText(code, type)));
  };
  XMsgBox box(caption, lines(), L"", {}, XMsgBox::kOkCancel, true);
  auto guard = std::make_shared<nbase::WeakFlag>();
  XMsgBox* boxPtr = &box;
  XNetClient::GetInstance().Subscribe(code, guard, [boxPtr, lines] { boxPtr->SetMessage(lines(), L""); });
  // Over the main window, as every other box; its own record is dropped however it ends.
  if (!box.Create(m_hWnd, win::WS_POPUP | win::WS_CLIPCHILDREN, 0)) return 0;
  closeBoxes_[id] = box.GetHwnd();
  struct Forget {
    std::map<int64_t, win::HWND>& boxes;
    int64_t id;
    ~Forget() { boxes.erase(id); }
  } forget{closeBoxes_, id};
  const int result = static_cast<int>(box.DoModal(m_hWnd));
  guard.reset();  // no more price updates for a box that is gone
  if (result == 1) {
    CUATracker::GetInstance().Track("3_6_3", "");
    // Its stop or the broker may have closed it while the box was open: nothing is left to close.
    if (!CPositionDataMgr::Instance().Find(id))
      ShowTipsWnd("skin_icon_warn", L"hold_edit_position_gone", W(orderNum), L"");
    else
      ClosePosition(id, lp == 1);
  }
  return result;
}

void XMainWnd::ClosePosition(int64_t id, bool whole) {
  if (id == 0) return;
  PositionPtr p = CPositionDataMgr::Instance().Find(id);
  if (!p) return;
  struct Kept {
    int64_t id;
    std::string profit, code, orderNum;
    bool voucher, whole;
  };
  Kept kept{id, p->realTimeProfitLoss, p->code, p->orderNum, p->isJuan == 1, whole};
  const int type = TypeOf(*p);
  XHttpClient::GetInstance().DoClosePosition(
      whole ? 1 : 0, p->orderId, p->code, type, p->productId, ClosePriceText(p->code, type), weakFlag_,
      [this, kept](const XResponse& reply) {
        if (reply.IsSuccess()) {
          OnPositionClosed(reply, kept.code, kept.profit, kept.voucher, kept.whole);
          return;
        }
        if (ReplyLostAfterSending(reply, kClosePath)) {
          // The broker may have closed it: say so, and tell the trader what the holdings show.
          ShowTipsWnd("skin_icon_failed", L"4_33", L"", L"");
          // Only a reload asked for from now on can show it.
          closeChecks_[kept.id] = {kept.orderNum, holdingsIssued_.load() + 1};
          win::PostMessage(m_hWnd, WM_REFRESH_ACCOUNT_AFTER_TRADE, 0, 0);
          return;
        }
        XMsgBox box(CDravikApp::FormatText(L"4_30") + L" " + W(kept.orderNum), CDravikApp::FormatText(L"3_92"),
                    W(reply.GetErrorInfo()), {}, XMsgBox::kOk, true);
        box.DoModal(m_hWnd);
      });
}

void XMainWnd::OnPositionClosed(const XResponse& reply, const std::string& code, const std::string& profitText,
                                bool voucher, bool whole) {
  const std::string msg = reply.GetDataString("msg");
  const std::string closePrice = reply.GetDataString("closePrice");
  const std::string dialogUrl = reply.GetDataString("pushDlgUrl");
  const Json::Value data = reply.GetData();
  const Json::Value compensation = data.isObject() ? data["compensationModel"] : Json::Value();
  const bool noCompensation =
      compensation.isNull() || ((compensation.isArray() || compensation.isObject()) && compensation.empty());
  if (noCompensation)
    ShowTipsWnd("skin_icon_success", W(msg), W(code + "@" + closePrice), L"");
  else if (auto* copy = new Json::Value(compensation);
           !win::PostMessage(m_hWnd, WM_SHOW_TRADE_LOSS, reinterpret_cast<win::WPARAM>(copy), 0))
    delete copy;
  double profit = 0;
  if (!StringToDouble(profitText, &profit)) profit = 0;
  if (whole) {
    win::PostMessage(m_hWnd, WM_REFRESH_ACCOUNT_AFTER_TRADE, 0, 0);
    if (voucher && profit < 3.0)
      if (CDravikApp* app = CDravikApp::Instance()) app->BroadcastMessage(WM_PUSH_NOTIFICATION, 39, 1);
  }
  if (!dialogUrl.empty()) {
    auto* url = new std::string(dialogUrl);
    if (!win::PostMessage(m_hWnd, WM_OPEN_WEB_DIALOG, reinterpret_cast<win::WPARAM>(url), 0)) delete url;
  }
}

void XMainWnd::ReportCloseChecks(int64_t appliedGeneration) {
  for (auto it = closeChecks_.begin(); it != closeChecks_.end();) {
    if (it->second.fromGeneration > appliedGeneration) {
      ++it;
      continue;
    }
    const bool closed = !CPositionDataMgr::Instance().Find(it->first);
    ShowTipsWnd(closed ? "skin_icon_success" : "skin_icon_failed", closed ? L"4_34" : L"4_35",
                W(it->second.orderNum), L"");
    it = closeChecks_.erase(it);
  }
}

void XMainWnd::OnOpenOrderDialog(win::WPARAM wp, win::LPARAM lp) {
  XTradeDlg dlg;
  std::string code;
  if (wp != kNoInstrument) {
    IGoods* goods = CGoodsManagerNew::GetInstance().GetGoods(static_cast<int32_t>(wp), 0);
    if (!goods) goods = currentGoods_;
    if (goods) code = goods->GetCode();
  }
  // Without an instrument the side still waits for the one the trader picks.
  dlg.SetProduct(code, SideOfOrderRequest(lp));
  dlg.DoModal(m_hWnd);
}

void XMainWnd::OnOpenOrderDialogByCode(win::WPARAM wp, win::LPARAM lp) {
  std::unique_ptr<std::string> code(reinterpret_cast<std::string*>(wp));
  std::unique_ptr<std::wstring> title(reinterpret_cast<std::wstring*>(lp));
  XTradeDlg dlg;
  if (title) dlg.SetTaskTitle(*title);
  // lParam is the title, so this message carries no side: a task's order opens as a buy.
  if (IGoods* goods = code ? CGoodsManagerNew::GetInstance().FindGoodsA(*code) : nullptr)
    dlg.SetProduct(goods->GetCode(), OrderSide::kBuy);
  dlg.DoModal(m_hWnd);
}

void XMainWnd::OnOpenOrderForCode(win::WPARAM wp) {
  std::unique_ptr<std::map<std::string, std::string>> params(reinterpret_cast<std::map<std::string, std::string>*>(wp));
  std::map<std::string, std::string> task = params ? std::move(*params) : std::map<std::string, std::string>();
  params.reset();
  if (currentGoods_ && !task.count("code")) task["code"] = currentGoods_->GetCode();
  // The task's "type" names a volume option, not a side.
  XTradeDlg dlg;
  dlg.SetTaskInfo(std::move(task));
  dlg.DoModal(m_hWnd);
}

void XMainWnd::OnShowTrialTrade(win::LPARAM lp) { RunTrialTrade(static_cast<int32_t>(lp), m_hWnd); }

int XMainWnd::OnShowOrderNotice(win::WPARAM wp, win::LPARAM lp) {
  std::unique_ptr<Json::Value> owned(reinterpret_cast<Json::Value*>(wp));
  const Json::Value notice = owned && owned->isObject() ? *owned : Json::Value(Json::objectValue);
  owned.reset();
  const bool demo = lp != 0;
  const bool market = notice.get("IsMarket", true).asBool();
  CUserDataMgr& store = CUserDataMgr::GetInstance();
  double amount = 0, funds = 0;
  const bool amountKnown = notice["amount"].isString() && ReadAmount(notice["amount"].asString(), &amount);
  const bool fundsKnown = ReadAmount(demo ? store.GetDemoBalance() : store.GetAccountBalance().freeMargin, &funds);
  // An order whose cost or funds cannot be read is not confirmed blind: the funds are reloaded
  // and the trader asked to try again.
  if ((demo || market) && (!amountKnown || !fundsKnown)) {
    win::PostMessage(m_hWnd, WM_REFRESH_ACCOUNT, 0, 0);
    XMsgBox box(CDravikApp::FormatText(L"3_169"), CDravikApp::FormatText(L"4_36"), L"", "skin_icon_warn",
                XMsgBox::kOk, true);
    box.DoModal(m_hWnd);
    return 0;
  }
  if (demo && amount > funds) {
    XMsgBox box(CDravikApp::FormatText(L"5_110"), CDravikApp::FormatText(L"13_50"), CDravikApp::FormatText(L"13_51"),
                "skin_icon_warn", XMsgBox::kOk, true);
    box.SetButtonText(CDravikApp::FormatText(L"13_37"), L"");
    if (box.DoModal(m_hWnd) == win::IDOK) {
      XAddDemoAmountDlg topUp(true);
      topUp.SetBalanceText(kit::Utf8ToW(store.GetDemoBalance()), "");
      topUp.DoModal(m_hWnd);
    }
    return 0;
  }
  if (!demo && market && amount > funds) {
    win::PostMessage(m_hWnd, WM_OPEN_DEPOSIT, 2, 0);
    return 0;
  }
  CUATracker& tracker = CUATracker::GetInstance();
  tracker.Track(market ? "2_11_1" : "2_11_6", "");
  if (demo) tracker.Track("19_6_1", "");
  const int result = RunOrderConfirmation(notice, false, m_hWnd);
  if (result == 8) {
    tracker.Track(market ? "2_11_5" : "2_11_10", "");
    if (demo) tracker.Track("19_6_5", "");
  } else if (result == 1) {
    tracker.Track(market ? "2_11_2" : "2_11_7", "");
    if (demo) tracker.Track("19_6_2", "");
  }
  return result;
}

void XMainWnd::OnSelectSymbol(win::WPARAM wp, win::LPARAM lp) {
  if (lp == 999) {
    if (kit::SWindow* trade = FindChildByName("btn_trade")) {
      trade->SetCheck(true);
      trade->FireCommand();
    }
  }
  IGoods* goods = CGoodsManagerNew::GetInstance().GetGoods(static_cast<int32_t>(wp), 0);
  if (!goods) return;
  currentGoods_ = goods;
  ShowInChartArea(goods);
}
