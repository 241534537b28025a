/*
 * Runs the bar above a chart pane, passing the trader's choices to the pane and showing what the
 * pane reports back. A selection in the combo box becomes an indicator name for SetIndicator,
 * while SetIndicatorName and UpdateLineLabels carry the pane's state into the controls. The simple
 * moving average is "SMA" in the list but "MA" to the pane, so the name is converted in both
 * directions. Without a pane a selection is ignored.
 */
#include "chartwnd/XChartHeadWnd.h"

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/UserDataModels.h"
#include "chart/ChartEx.h"
#include "chartwnd/ChartPaint.h"
#include "chartwnd/ChartWndShell.h"
#include "chartwnd/XIndParamDlg.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/controls/ItemLocator.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace {

// Order matters: the first kMainEntries names are the ones offered on the main pane, so a new
// overlay belongs before "MACD" and raises that count.
const char* const kEntries[] = {"SMA", "EMA", "BOLL", "SAR", "BBI", "ENE", "MACD",
                                "KDJ", "RSI", "ATR", "CCI", "BIAS", "WR"};
constexpr int kMainEntries = 6;
constexpr int kLabels = 7;

// Searches from the start after each removal, so a match formed by joining the remains goes too:
// "OO__" without "O_" ends up empty. The part to remove must not be empty, as the search would
// then never run out of matches.
std::wstring RemoveAll(std::wstring text, std::wstring_view what) {
  for (size_t at; (at = text.find(what)) != std::wstring::npos;) text.erase(at, what.size());
  return text;
}

}  // namespace

XChartHeadWnd::XChartHeadWnd(bool mainPane, std::string layout) : kit::SHostWnd(std::move(layout)), mainPane_(mainPane) {
  OnCommand("btn_setting", [this] {
    if (GetHwnd()) win::PostMessage(GetHwnd(), WM_OPEN_INDICATOR_SETTINGS, 0, 0);
  });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_ind", [this](kit::EventArgs*) {
    OnIndicatorSelected();
    return true;
  });
}

void XChartHeadWnd::OnInit() {
  std::vector<std::string> entries(std::begin(kEntries), std::begin(kEntries) + kMainEntries);
  if (!mainPane_) entries.assign(std::begin(kEntries), std::end(kEntries));
  entries_->SetItems(entries);
  auto* combo = FindChildByName2<kit::SComboBox>("cb_ind");
  if (!combo) return;
  if (kit::SListView* list = combo->GetListView()) list->SetItemLocator(std::make_shared<kit::SListViewItemLocatorFix>(40, 0));
  combo->SetAdapter(entries_);
  combo->SetCurSel(0);
}

void XChartHeadWnd::OnIndicatorSelected() {
  auto* combo = FindChildByName2<kit::SComboBox>("cb_ind");
  if (!combo || !pane_) return;
  const int index = combo->GetCurSel();
  // The combo box position is used directly as an index into the entries, so both no selection
  // (-1) and a position past the end are turned away.
  if (index < 0 || index >= static_cast<int>(GetEntries().size())) return;
  std::string name = GetEntries()[index];
  if (name == "SMA") name = "MA";
  pane_->SetIndicator(std::wstring(name.begin(), name.end()));
}

// Only the shown text is set; the list selection is not touched here.
void XChartHeadWnd::SetIndicatorName(const std::wstring& name) {
  if (kit::SWindow* combo = FindChildByName("cb_ind")) combo->SetWindowText(name == L"MA" ? std::wstring(L"SMA") : name);
}

void XChartHeadWnd::MoveTo(const gfx::CRect& rect) {
  // Does nothing until the bar has a window.
  if (GetHwnd()) win::MoveWindow(GetHwnd(), rect.left, rect.top, rect.Width(), rect.Height(), win::TRUE);
}

// Expects texts in line order, text i going to label i + 1 and taking the style of line i. A line
// without a style counts as enabled, and an empty text hides its label.
void XChartHeadWnd::UpdateLineLabels(const IndicatorSettingsModel& settings, const std::vector<std::wstring>& texts) {
  // Every chart paint lands here, mostly with the labels as they are: only a change relays the
  // bar out and repaints it.
  bool changed = false;
  const size_t styles = settings.styles.size();
  for (size_t i = 0; i < texts.size(); ++i) {
    kit::SWindow* label = FindChildByName("lb_p_" + std::to_string(i + 1));
    if (!label) continue;
    // A line keeps its place when it has no value here, so every label keeps its line's style.
    const bool visible = (i >= styles || settings.styles[i].enable) && !texts[i].empty();
    const std::wstring& text = texts[i];
    const size_t eq = text.find(L'=');
    // Only the name before the first "=" is stripped of "O_" and translated; the value is kept as
    // it came. "O_X=1.5" looks up "X" and appends "=1.5". A text without "=" is shown unchanged.
    const std::wstring shown =
        eq == std::wstring::npos ? text
                                 : kit::SApplication::Get().Translate(RemoveAll(text.substr(0, eq), L"O_")) + L"=" +
                                       text.substr(eq + 1);
    // The comparison has to come before the setters, which overwrite the state it reads.
    if (label->IsVisible() != visible || label->GetWindowText(true) != shown) changed = true;
    label->SetVisible(visible, false);
    label->SetWindowText(shown);
    if (i < styles) {
      const std::string colour = chartwnd::ColorText(settings.styles[i].colorValue);
      if (label->GetAttribute("colorText") != colour) {
        label->SetAttribute("colorText", colour);
        changed = true;
      }
    }
  }
  // Clears labels left over from an indicator with more lines: with 3 texts, "lb_p_4" to "lb_p_7"
  // are emptied. Labels already empty do not count as a change.
  for (size_t i = texts.size(); i < kLabels; ++i)
    if (kit::SWindow* label = FindChildByName("lb_p_" + std::to_string(i + 1)); label && !label->GetWindowText(true).empty()) {
      label->SetWindowText(L"");
      changed = true;
    }
  if (!changed) return;
  if (kit::SWindow* root = GetRoot()) root->RequestRelayout();
  if (GetHwnd()) win::InvalidateRect(GetHwnd(), nullptr, win::FALSE);
}

// The dialog is modal, so the call returns once it is closed; the success tip appears only after
// kOk and only if a tips handler is installed.
void XChartHeadWnd::OnOpenSettings() {
  XIndParamDlg dialog(pane_);
  if (dialog.DoModal(AppServices::GetMainHwnd()) == XIndParamDlg::kOk)
    if (ChartWndShell::Get().tips) ChartWndShell::Get().tips("skin_icon_success", L"9_ind_saved");
}

bool XChartHeadWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                         win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    OnInit();
    result = 0;
    return true;
  }
  if (msg == WM_OPEN_INDICATOR_SETTINGS) {
    OnOpenSettings();
    result = 0;
    return true;
  }
  return kit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
