#include "alarm/XMarketAlarmWnd.h"

#include <ctime>
#include <cstdio>

#include "base/AppMessages.h"
#include "net/CUATracker.h"
#include "net/XNetClient.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Window.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "quote/QuoteText.h"

namespace {

std::wstring Tr(const wchar_t* id) { return kit::SApplication::Get().Translate(id); }

void SetText(kit::SWindow* w, const std::wstring& text) {
  if (w) w->SetWindowText(text);
}

std::wstring ExpiryText(int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  wchar_t buf[32];
  std::swprintf(buf, 32, L"%02d/%02d %02d:%02d", local.tm_mday, local.tm_mon + 1, local.tm_hour, local.tm_min);
  return buf;
}

}  // namespace

// The rows of the list: one alert each.
class XMarketAlarmWnd::RowAdapter : public kit::SAdapterBase {
 public:
  explicit RowAdapter(XMarketAlarmWnd& owner) : owner_(owner) {}
  int getCount() override { return static_cast<int>(owner_.rows_.size()); }
  void getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) override {
    kit::InitPanel(panel, xmlTemplate);
    if (position < 0 || position >= getCount()) return;
    const AlarmItem& a = owner_.rows_[static_cast<size_t>(position)];
    if (kit::SWindow* type = panel->FindChildByName("lb_buy_type")) {
      type->SetWindowText(Tr(a.buyType == 1 ? L"2_3" : L"2_4"));
      type->SetAttribute("colorText", a.buyType == 2 ? "@color/x_color_up" : "@color/x_color_down");
    }
    SetText(panel->FindChildByName("lb_alarm_price"), kit::Utf8ToW(a.customizedProfit));
    SetText(panel->FindChildByName("lb_float_pips"),
            Tr(L"2_71") + L" " + kit::Utf8ToW(a.floatUpProfit) + Tr(L"3_13"));
    SetText(panel->FindChildByName("lb_expire_time"), Tr(L"3_62") + L" " + ExpiryText(a.expirationTime));
  }

 private:
  XMarketAlarmWnd& owner_;
};

XMarketAlarmWnd::XMarketAlarmWnd(CAlarmDataMgr* store, XNetClient* quotes)
    : XWndEx("LAYOUT:XML_MARKET_ALERT"), store_(store), quotes_(quotes) {
  adapter_ = std::make_shared<RowAdapter>(*this);
  OnCommand("btn_hide", [this] {
    CUATracker::GetInstance().Track("1_28_1", "");
    OnHide();
  });
}

XMarketAlarmWnd::~XMarketAlarmWnd() = default;

bool XMarketAlarmWnd::CreateHidden(win::HWND owner) {
  if (!Create(owner, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW)) return false;
  SendMessageToSelf(win::WM_INITDIALOG, 0, 0);
  return true;
}

bool XMarketAlarmWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                           win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInit();
      result = 0;
      return true;
    case WM_ALERTS_CHANGED:
    case WM_QUERY_TAKES_KEYS:
      // The panel reads the store only through its own reloads.
      result = 0;
      return true;
    default:
      return XWndEx::ProcessWindowMessage(hwnd, msg, wp, lp, result);
  }
}

void XMarketAlarmWnd::OnInit() {
  if (auto* list = FindChildByName2<kit::SListViewBase>("lv_alert_list")) list->SetAdapter(adapter_);
  Reload();
}

void XMarketAlarmWnd::SetGoods(IGoods* goods) {
  goods_ = goods;
  if (kit::SWindow* add = FindChildByName("btn_add")) {
    add->SetWindowText(Tr(L"2_67"));
    add->SetVisible(true, true);
  }
  if (kit::SWindow* title = FindChildByName("lb_alert_title")) title->SetVisible(true, true);
  if (goods_) Reload();
}

void XMarketAlarmWnd::SetSymbol(const std::string& code) {
  symbol_ = code;
  UpdateHeader();
}

void XMarketAlarmWnd::Reload() {
  if (!goods_) return;
  rows_.clear();
  ShowStatus(kLoading);
  CAlarmDataMgr& store = store_ ? *store_ : CAlarmDataMgr::GetInstance();
  store.GetAlarms(goods_->GetCode(), flag_, [this](bool, const std::vector<AlarmItem>& list) { rows_ = list; });
  if (rows_.empty())
    ShowStatus(kNoData, Tr(L"2_155"));
  else
    HideStatus();
  // Quotes of the instrument shown before are no longer wanted.
  flag_ = std::make_shared<nbase::WeakFlag>();
  XNetClient& channel = quotes_ ? *quotes_ : XNetClient::GetInstance();
  channel.Subscribe(goods_->GetCode(), flag_, [this] { UpdateHeader(); });
  UpdateHeader();
  adapter_->notifyDataSetChanged();
}

void XMarketAlarmWnd::UpdateHeader() {
  if (goods_) {
    SetText(FindChildByName("lb_code"), symbol_.empty() ? kit::Utf8ToW(goods_->GetName()) : kit::Utf8ToW(symbol_));
    for (auto [name, field] : {std::pair{"lb_bid", GoodsFieldId::kBid}, std::pair{"lb_ask", GoodsFieldId::kAsk}}) {
      kit::SWindow* label = FindChildByName(name);
      if (!label) continue;
      const FormattedValue v = goods_->Format(field);
      if (!v.color.empty()) label->SetAttribute("colorText", std::string(v.color.begin(), v.color.end()));
      label->SetWindowText(std::wstring(v.text.begin(), v.text.end()));
    }
  }
  SetText(FindChildByName("lb_alert_title"), FormatTextW("2_66", std::to_wstring(rows_.size())));
}

void XMarketAlarmWnd::OnHide() {
  if (kit::SWindow* add = FindChildByName("btn_add")) add->SetWindowText(Tr(L"2_67"));
  rows_.clear();
  adapter_->notifyDataSetChanged();
  flag_ = std::make_shared<nbase::WeakFlag>();
  win::ShowWindow(m_hWnd, win::SW_HIDE);
}

void XMarketAlarmWnd::OnLanguageChanged() {
  XWndEx::OnLanguageChanged();
  UpdateHeader();
  adapter_->notifyDataSetChanged();
}
