/*
 * Gathers the choices of several filter controls into one JSON filter for the hosted order list,
 * and looks after a web banner and a new-orders hint beside it. Control events only post
 * WM_COPY_FILTER_CHANGED; RebuildFilter then reads the controls together, so the result does not
 * depend on which one changed first. ApplyFilter hands over filter_ as it stands, which is enough
 * when the list must load again with the same choices. The list and the search box are separate
 * windows looked up at each use, and callers accept null for them.
 */
#include "copytrade/XDocumentaryWnd.h"

#include <algorithm>
#include <cctype>

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/UserDataMgr.h"
#include "copytrade/CopyTradeMessages.h"
#include "copytrade/CopyTradeShell.h"
#include "copytrade/XCopyTradeWnd.h"
#include "copytrade/XSearchInput.h"
#include "ctrls/UiText.h"
#include "net/CUATracker.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SListView.h"
#include "platform/kit/controls/SRealWnd.h"
#include "platform/kit/controls/ItemLocator.h"
#include "platform/win/Window.h"
#include "trade/CTradeCatalogMgr.h"
#include "web/SMBWebView.h"
#include "web/WebShell.h"

namespace {

constexpr win::UINT kAccepted = 3145;
constexpr char kAppScheme[] = "zerkit://";

using ua::Track;

// Only the program's own scheme names an in-app command; every other address (data:, blob:,
// about:, a web address in any letter case) is the page's to load.
bool IsAppLink(const std::string& url) {
  const std::string scheme = kAppScheme;
  // The length check must come first, because the comparison reads as many characters of url as
  // the scheme has.
  if (url.size() < scheme.size()) return false;
  return std::equal(scheme.begin(), scheme.end(), url.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Finds the window hosted in an element as the class asked for. The result is null when the
// element is missing, has no window, or holds a window of another class.
template <class T>
T* Hosted(kit::SHostWnd& host, const char* element) {
  auto* e = host.FindChildByName2<kit::SRealWnd>(element);
  win::HWND h = e ? e->GetRealHwnd(true) : nullptr;
  return h ? dynamic_cast<T*>(kit::SHostWnd::FromHwnd(h)) : nullptr;
}

}  // namespace

XDocumentaryWnd::XDocumentaryWnd() : SHostWnd("LAYOUT:WND_FOLLOW_PANEL") {
  // Copied into each handler, so it outlives the constructor; m_hWnd is read when a control
  // changes, by which time the window exists.
  auto changed = [this] { win::PostMessage(m_hWnd, WM_COPY_FILTER_CHANGED, 0, 0); };
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_fl_code", [this, changed](kit::EventArgs*) {
    // FillCodes selects entries itself; such a selection is neither tracked nor turned into a new
    // filter.
    if (filling_) return true;
    Track("11_3_1");
    changed();
    return true;
  });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_fl_status", [changed](kit::EventArgs* e) {
    // Listed by the combo's entries, not by number: entry 1 sends "11_4_3" and entry 2 "11_4_2".
    // An index outside the table sends nothing, but the filter is still rebuilt.
    static const char* const kEvents[] = {"11_4_1", "11_4_3", "11_4_2", "11_4_4"};
    const int index = static_cast<kit::EventCBSelChange*>(e)->nCurSel;
    if (index >= 0 && index < 4) Track(kEvents[index]);
    changed();
    return true;
  });
  OnEvent(kit::EVT_CB_SELCHANGE, "cb_fl_rate", [this, changed](kit::EventArgs* e) {
    static const char* const kEvents[] = {"11_5_1", "11_5_2", "11_5_3", "11_5_4", "11_5_5"};
    const int index = static_cast<kit::EventCBSelChange*>(e)->nCurSel;
    if (index >= 0 && index < 5) Track(kEvents[index]);
    // The sort order is offered from entry 1 on. Hiding the box does not change its check, which
    // RebuildFilter reads either way.
    if (kit::SWindow* sort = FindChildByName("ck_fl_sort_order")) sort->SetVisible(index > 0, true);
    changed();
    return true;
  });
  OnCommand("ck_fl_sort_order", [this, changed] {
    kit::SWindow* sort = FindChildByName("ck_fl_sort_order");
    Track(sort && sort->IsChecked() ? "11_6_1" : "11_6_2");
    changed();
  });
  for (const char* tip : {"txt_tips", "btn_fresh", "wnd_copy_tips"})
    OnCommand(tip, [this] {
      if (XCopyTradeWnd* list = CopyList()) list->RefreshLatest();
      ShowTips(false);
    });
  OnCommand("bt_load_more", [] {});
}

XDocumentaryWnd::~XDocumentaryWnd() = default;

XCopyTradeWnd* XDocumentaryWnd::CopyList() { return Hosted<XCopyTradeWnd>(*this, "xCopyTradeWnd"); }
XSearchInput* XDocumentaryWnd::Search() { return Hosted<XSearchInput>(*this, "cb_user"); }

bool XDocumentaryWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                           win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      result = 0;
      return true;
    case win::WM_SHOWWINDOW:
      // Orders published while the trader was on another page (the trader's own among them) are
      // in the list when it shows again: one read, not one per refresh of the cards.
      if (!wp) {
        // The mark makes the next show reload the list once; a further show message without a hide
        // between finds it cleared and reads nothing.
        hidden_ = true;
      } else if (hidden_) {
        hidden_ = false;
        ShowTips(false);
        if (XCopyTradeWnd* list = CopyList()) list->Reload();
      }
      return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
    case WM_COPY_FILTER_CHANGED:
      RebuildFilter();
      result = 0;
      return true;
    case WM_COPY_STATE_RELOAD:
      ShowTips(false);
      LoadBanner();
      ApplyFilter();
      result = 0;
      return true;
    case WM_FOLLOW_NOTIFY:
      ShowTips(true);
      result = 0;
      return true;
    case WM_VOUCHER_POSITIONS_CLOSED:
      FillCodes();
      result = 0;
      return true;
    case kAccepted:
      result = 0;
      return true;
    default:
      return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
  }
}

void XDocumentaryWnd::OnLanguageChanged() {
  SHostWnd::OnLanguageChanged();
  // Entry 0 is a translated text, so a new language usually makes the lists differ and FillCodes
  // builds the combo again. The filter holds no translated text and can be applied as it is.
  FillCodes();
  LoadBanner();
  ApplyFilter();
}

// The banner is the server's page, drawn in the theme its address names: kept, it stayed in the
// old theme while the rest of the page took the new one.
void XDocumentaryWnd::OnThemeChanged() {
  SHostWnd::OnThemeChanged();
  LoadBanner();
}

void XDocumentaryWnd::OnInitDialog() {
  flag_ = std::make_shared<nbase::WeakFlag>();
  if (auto* codes = FindChildByName2<kit::SComboBox>("cb_fl_code"); codes && codes->GetListView())
    codes->GetListView()->SetItemLocator(std::make_shared<kit::SListViewItemLocatorFix>(32, 0));
  // The codes are filled before RebuildFilter, which reads the selection made here and starts the
  // list's first filtered load.
  FillCodes();
  LoadBanner();
  RebuildFilter();
}

void XDocumentaryWnd::ShowTips(bool shown) {
  if (kit::SWindow* tips = FindChildByName("wnd_copy_tips")) tips->SetVisible(shown, true);
}

void XDocumentaryWnd::FillCodes() {
  auto* codes = FindChildByName2<kit::SComboBox>("cb_fl_code");
  if (!codes) return;
  std::vector<std::wstring> items{ui_text::Tr(L"2_47")};
  for (const TradeSymbol& symbol : CTradeCatalogMgr::Instance().GetTradeSymbols()) items.push_back(kit::Utf8ToW(symbol.name));
  // Compares the new entries with those shown and leaves the combo alone when they are equal, so
  // the selection survives.
  bool same = codes->GetCount() == static_cast<int>(items.size());
  for (int i = 0; same && i < codes->GetCount(); ++i) same = codes->GetLBText(i) == items[static_cast<size_t>(i)];
  // Refilling chooses by code, not by the trader's change: no filter is applied for it.
  auto select = [&](int index) {
    filling_ = true;
    codes->SetCurSel(index);
    filling_ = false;
  };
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
    // keep is still -1 when nothing was chosen or the instrument has gone; the check below then
    // selects entry 0.
    select(keep);
  }
  if (codes->GetCurSel() < 0) select(0);
  codes->Invalidate();
}

void XDocumentaryWnd::RebuildFilter() {
  XSearchInput* search = Search();
  // 0 stands for no trader chosen, also when the search box has no window.
  const int64_t trader = search ? search->GetSelectedUserId() : 0;
  auto* codes = FindChildByName2<kit::SComboBox>("cb_fl_code");
  const std::string contract = codes && codes->GetCurSel() > 0 ? kit::WToUtf8(codes->GetLBText(codes->GetCurSel())) : "";
  auto index = [this](const char* name) {
    auto* combo = FindChildByName2<kit::SComboBox>(name);
    return combo ? combo->GetCurSel() : 0;
  };
  kit::SWindow* sort = FindChildByName("ck_fl_sort_order");
  filter_["status"] = std::to_string(index("cb_fl_status"));
  filter_["filterType"] = std::to_string(index("cb_fl_rate"));
  // A checked box, or a missing one, gives "0" and an unchecked one "1".
  filter_["sortType"] = !sort || sort->IsChecked() ? "0" : "1";
  // filter_ lives on between calls, so a choice taken back must be removed: left alone, the former
  // contract or trader would go on narrowing the list.
  if (contract.empty())
    filter_.removeMember("contract");
  else
    filter_["contract"] = contract;
  if (trader == 0)
    filter_.removeMember("cowUserId");
  else
    filter_["cowUserId"] = Json::Int64(trader);
  ApplyFilter();
}

void XDocumentaryWnd::ApplyFilter() {
  if (XCopyTradeWnd* list = CopyList()) list->SetFilter(filter_);
}

void XDocumentaryWnd::LoadBanner() {
  auto* web = FindChildByName2<kit::SMBWebView>("__web");
  if (!web) return;
  std::string url = CopyTradeShell::Get().webRoot + (CUserDataMgr::GetInstance().GetCopyType()
                                                        ? "/tovrapcstatic/rechargebanner/master_trader.html"
                                                        : "/tovrapcstatic/rechargebanner/learn.html");
  const std::string query = WebShell::Get().CommonQueryFor(url);
  // Joined with "?" or, when the address already has a query, with "&": "learn.html" and "a=1"
  // give "learn.html?a=1".
  if (!query.empty()) url += (url.find('?') == std::string::npos ? "?" : "&") + query;
  // An unchanged address is not loaded again, so callers can use this freely. The handler below is
  // set before LoadUrl, so that the first request passes through it too.
  if (kit::Utf8ToW(url) == web->GetUrl()) return;
  web->SetLoadUrlBeginHandler([this](const std::string& request) { return OnBannerRequest(request); });
  web->LoadUrl(kit::Utf8ToW(url));
}

bool XDocumentaryWnd::OnBannerRequest(const std::string& url) {
  if (!IsAppLink(url)) return false;
  weburl::PostOpenLink(url.substr(std::char_traits<char>::length(kAppScheme)), reinterpret_cast<win::LPARAM>(this));
  return true;
}
