#include "copytrade/XDocumentaryWnd.h"

#include "base/AppMessages.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"

namespace {
// Broadcast by the main window after sign-in and after its copy-state reply.
constexpr win::UINT WM_COPY_RELOAD = 3128;
}  // namespace

XDocumentaryWnd::XDocumentaryWnd(SymbolNames symbolNames)
    : SHostWnd("LAYOUT:WND_FOLLOW_PANEL"), symbolNames_(std::move(symbolNames)) {
  OnCommand("btn_fresh", [this] {
    if (kit::SWindow* tips = FindChildByName("wnd_copy_tips")) tips->SetVisible(false, true);
  });
}

bool XDocumentaryWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                           win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      FillCodes();
      result = 0;
      return true;
    case WM_COPY_RELOAD:
      if (kit::SWindow* tips = FindChildByName("wnd_copy_tips")) tips->SetVisible(false, true);
      result = 0;
      return true;
    case WM_VOUCHER_POSITIONS_CLOSED:
      FillCodes();
      result = 0;
      return true;
    default:
      return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
  }
}

void XDocumentaryWnd::FillCodes() {
  auto* codes = FindChildByName2<kit::SComboBox>("cb_fl_code");
  if (!codes) return;
  std::vector<std::wstring> items{kit::SApplication::Get().Translate(L"2_47")};
  if (symbolNames_)
    for (const std::string& name : symbolNames_()) items.push_back(kit::Utf8ToW(name));
  bool same = codes->GetCount() == static_cast<int>(items.size());
  for (int i = 0; same && i < codes->GetCount(); ++i) same = codes->GetLBText(i) == items[static_cast<size_t>(i)];
  if (!same) {
    // The chosen instrument stays chosen when the new list still has it.
    const int was = codes->GetCurSel();
    const std::wstring chosen = was > 0 ? codes->GetLBText(was) : std::wstring();
    codes->ResetContent();
    int keep = -1;
    for (size_t i = 0; i < items.size(); ++i) {
      codes->AddString(items[i]);
      if (!chosen.empty() && items[i] == chosen) keep = static_cast<int>(i);
    }
    codes->SetCurSel(keep);
  }
  if (codes->GetCurSel() < 0) codes->SetCurSel(0);
  codes->Invalidate();
}

