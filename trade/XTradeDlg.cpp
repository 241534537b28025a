/*
 * Runs an order dialog by joining an order form and a chart around one chosen instrument. What the
 * opener sets is only stored until the window exists; WM_INITDIALOG then binds the events once and
 * calls Setup, which turns the stored choice into form and chart state. Later choices go through
 * Setup or SetGoods without binding again. Quote and holdings messages refresh both parts, and an
 * executed order ends the modal loop.
 */
#include "trade/XTradeDlg.h"

#include <algorithm>

#include "base/AppMessages.h"
#include "ctrls/SGuild.h"
#include "net/CUATracker.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/Text.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/IGoods.h"
#include "trade/HoldingsUi.h"
#include "trade/OrderReference.h"

namespace {

std::wstring W(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

XTradeDlg::XTradeDlg(std::string layout) : SHostDialog(std::move(layout)), form_(*this), chart_(*this) {
  form_.SetUsage(OrderUsage::Dialog());
  // Orders of at least this much free margin may be published for copying from the dialog.
  form_.SetCopyMarginFloor(40.0);
  form_.SetOnPlaced([this](const OrderResult& r) {
    // An order that did not execute leaves the dialog open, and EndDialog is called only while the
    // modal loop runs.
    if (r.Executed() && IsInModalLoop()) EndDialog(1);
  });
}

XTradeDlg::~XTradeDlg() = default;

void XTradeDlg::SetProduct(const std::string& code, OrderSide side) {
  code_ = code;
  side_ = side;
  // Before the window exists the values just wait for OnInitDialog; afterwards they are applied at
  // once.
  if (GetHwnd()) Setup();
}

void XTradeDlg::SetTaskInfo(std::map<std::string, std::string> task) {
  task_ = std::move(task);
  if (GetHwnd()) Setup();
}

void XTradeDlg::AddVoucherId(const std::string& id) {
  if (!id.empty()) presetVouchers_.push_back(id);
}

std::string XTradeDlg::Task(const char* key) const {
  auto it = task_.find(key);
  return it == task_.end() ? std::string() : it->second;
}

// A true result stops further handling. The cases that return false do their work here and let
// normal processing continue.
bool XTradeDlg::ProcessWindowMessage(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM lp, win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      return false;
    case WM_ORDER_QUOTE_CHANGED:
    case WM_HOLDINGS_UPDATED:
      form_.Refresh();
      chart_.UpdateQuoteLabels();
      result = 0;
      return true;
    case WM_RISE_FALL_COLOR_CHANGED:
      ApplyStyle();
      return false;
    case win::WM_SIZE:
      chart_.Place();
      return false;
    case win::WM_MOVE:
      if (!taskTitle_.empty())
        if (kit::SWindow* submit = FindChildByName("btn_submit"))
          if (kit::SWindow* guide = submit->FindChildByName("wnd_guild")) guide->SSendMessage(WM_REPOSITION_POPUPS);
      return false;
    case win::WM_MOUSEWHEEL:
      // The wheel scrolls the order area wherever the pointer is over the dialog's own elements.
      if (win::GetFocus() != GetHwnd()) win::SetFocus(GetHwnd());
      if (kit::SWindow* area = FindChildByName("wnd_op_panel")) {
        area->SSendMessage(msg, wp, lp);
        return true;
      }
      return false;
    case win::WM_DESTROY:
      // The chart is a child of this window: it goes first.
      chart_.Destroy();
      if (HoldingsShell::Get().registerWindow) HoldingsShell::Get().registerWindow(GetHwnd(), false);
      return false;
    default:
      return false;
  }
}

void XTradeDlg::OnInitDialog() {
  BindOnce();
  Setup();
}

void XTradeDlg::BindOnce() {
  if (bound_) return;
  // Guards against binding twice, which would make one click act twice.
  bound_ = true;
  if (HoldingsShell::Get().registerWindow) HoldingsShell::Get().registerWindow(GetHwnd(), true);
  form_.Bind();
  chart_.Bind();
  OnCommand("x_symbol", [this] { OnSymbolButtonClick(); });
}

void XTradeDlg::Setup() {
  if (!task_.empty()) {
    code_ = Task("code");
    if (!Task("vid").empty()) presetVouchers_.push_back(Task("vid"));
    if (!Task("taskTitle").empty()) taskTitle_ = kit::Utf8ToW(Task("taskTitle"));
  }
  std::vector<std::string> codes = codes_;
  if (codes.empty()) {
    for (const TradeSymbol& s : order_ref::GetTradeSymbols()) codes.push_back(s.code);
  } else if (std::find(codes.begin(), codes.end(), code_) == codes.end()) {
    // With codes A and B and a chosen C, the dialog opens with A; a chosen B stays. An empty list
    // skips this and offers all trade symbols.
    code_ = codes.front();
  }
  CGoodsManagerNew& catalog = CGoodsManagerNew::GetInstance();
  // Replaces a shown code by the catalogue's own code. This comes after the list check, which
  // compares the code as it was given.
  if (IGoods* known = catalog.FindGoodsA(code_)) code_ = known->GetCode();
  goodsList_.clear();
  for (const std::string& code : codes)
    if (IGoods* g = catalog.FindGoodsA(code)) goodsList_.push_back(g);

  form_.SetSide(side_);
  IGoods* goods = catalog.FindGoodsA(code_);
  // An instrument the catalogue does not know leaves the form empty until one is picked.
  if (!goods) return;
  // The instrument goes in before the task's volume option, vouchers and pending mode, which are
  // applied to the form as it then stands.
  SetGoods(goods);
  if (!Task("type").empty()) form_.ChooseSpecByPrice(Task("type"));
  for (const std::string& id : presetVouchers_) form_.AddVoucherId(id);
  if (!copyMode_) CUATracker::GetInstance().Track("2_6_3", "");
  ShowTaskGuide();
  if (Task("credit") == "1") form_.PayWithVouchers();
  if (Task("place") == "1") form_.SetMarket(false);
  ApplyStyle();
}

void XTradeDlg::SetGoods(IGoods* goods) {
  // If the form does not take the instrument, the labels and the chart keep the previous one.
  if (!goods || !form_.SetGoods(goods)) return;
  if (kit::SWindow* symbol = FindChildByName("x_symbol")) symbol->SetWindowText(W(goods->GetNameText()));
  if (kit::SWindow* name = FindChildByName("lb_webName")) name->SetWindowText(W(goods->GetWebNameText()));
  chart_.Show(goods);
  ApplyStyle();
}

void XTradeDlg::ApplyStyle() { form_.ApplyDirectionSkins(); }

void XTradeDlg::OnSymbolButtonClick() {
  // A pick takes the same path as the opener's choice, so form, labels and chart change together.
  // The box gets a pointer to goodsList_, which Setup fills.
  OpenSymbolBox(*this, [this](IGoods* goods) { SetGoods(goods); }, &goodsList_);
}

void XTradeDlg::ShowTaskGuide() {
  kit::SWindow* submit = FindChildByName("btn_submit");
  // A missing button or an element of another type gives null, and the guide is then skipped.
  auto* guide = submit ? dynamic_cast<SGuild*>(submit->FindChildByName("wnd_guild")) : nullptr;
  if (taskTitle_.empty() || !guide) return;
  // Copied into the callback by value, because the callback can run after this method has
  // returned.
  const std::string taskId = Task("taskId");
  guide->SetTarget(GetHwnd(), 2);
  CUATracker::GetInstance().Track("9_7_3", taskId.c_str());
  guide->ShowGuide(taskTitle_, L"11_15", 2, [taskId] { CUATracker::GetInstance().Track("9_7_3", taskId.c_str()); });
}
