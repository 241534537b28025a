/*
 * Lets the user pick one instrument in a pop-up that is also its own list adapter, serving rows
 * from results_. Open creates the window, and OnInitDialog attaches the list and starts the first
 * search. Typed characters go to the search field, whose change notice runs Search again and
 * refreshes the rows. Choose hands the instrument to params_.onSelect and closes. Closing goes
 * through WM_KILLFOCUS, the same path as losing the focus, after which OnFinalMessage deletes the
 * object. s_open allows one box at a time.
 */
#include "quote/XSymbolComboBox.h"

#include <pugixml.hpp>

#include "base/StrCoding.h"
#include "net/CUATracker.h"
#include "platform/kit/Events.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsManagerNew.h"
#include "quote/CGoodsZXGManager.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"
#include "quote/QuoteShell.h"
#include "quote/SearchPopupParts.h"
#include "quote/SymbolSearch.h"

namespace {

constexpr int kCollapsedHeight = 32;
constexpr int kLowHeight = 40;

void SetRowText(kit::SWindow* wnd, const std::u16string& text) {
  if (wnd) wnd->SetWindowText(std::string_view(WideToUtf8(text)));
}

}  // namespace

XSymbolComboBox* XSymbolComboBox::Open(const SymbolComboParams& params, win::HWND owner, int x, int y,
                                       const std::vector<IGoods*>* results) {
  if (s_open) return nullptr;
  auto* box = new XSymbolComboBox(params);
  // Given before opening, because the first search with an empty text keeps results that are
  // already there.
  if (results) box->SetResults(*results);
  if (!OpenSearchPopup(*box, owner, x, y)) {
    delete box;
    return nullptr;
  }
  // Until this is set OnFinalMessage does not delete, so the failure branch above can do so
  // itself.
  box->deleteOnFinal_ = true;
  return box;
}

// The base copies the layout name before params is moved from. catalog_ and favorites_ read
// params_, so params_ must be declared before them. Both are references: objects passed in must
// outlive the box.
XSymbolComboBox::XSymbolComboBox(SymbolComboParams params)
    : SHostWnd(params.layout),
      params_(std::move(params)),
      catalog_(params_.catalog ? *params_.catalog : CGoodsManagerNew::GetInstance()),
      favorites_(params_.favorites ? *params_.favorites : CGoodsZXGManager::GetInstance()) {
  s_open = this;
  OnCommand("bt_clear", [this] {
    if (kit::SWindow* edit = FindChildByName("et_search_code")) edit->SetWindowText(std::wstring_view());
  });
  OnCommand("bt_search", [this] { Choose(list_ ? list_->GetSel() : -1); });
  OnEvent(kit::EVT_RE_NOTIFY, "et_search_code", [this](kit::EventArgs* e) {
    if (static_cast<kit::EventRENotify*>(e)->iNotify != kit::EN_CHANGE) return false;
    OnTextChanged();
    return true;
  });
}

XSymbolComboBox::~XSymbolComboBox() {
  // The list's adapter is this very object, so it is detached before the object goes.
  if (list_) list_->SetAdapter(nullptr);
  if (s_open == this) s_open = nullptr;
}

// Answers the instrument's id, or 0 for a row outside the results.
intptr_t XSymbolComboBox::getItemData(int position) {
  if (position < 0 || position >= getCount()) return 0;
  return results_[static_cast<std::size_t>(position)]->GetId();
}

std::wstring XSymbolComboBox::getItemDesc(int position) {
  if (position < 0 || position >= getCount()) return {};
  return kit::Utf8ToW(WideToUtf8(results_[static_cast<std::size_t>(position)]->GetNameText()));
}

// The template is applied before the range check, so a row beyond the results still gets its
// layout, without texts filled in.
void XSymbolComboBox::getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) {
  kit::InitPanel(panel, xmlTemplate);
  if (position < 0 || position >= getCount()) return;
  IGoods* g = results_[static_cast<std::size_t>(position)];
  SetRowText(panel->FindChildByName("lb_code"), g->GetNameText());
  SetRowText(panel->FindChildByName("lb_type"), g->GetText(GoodsFieldId::kGroupName));
  SetRowText(panel->FindChildByName("lb_webName"), g->GetWebNameText());
}

bool XSymbolComboBox::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM,
                                           win::LRESULT& result) {
  result = 0;
  switch (msg) {
    case win::WM_INITDIALOG:
      OnInitDialog();
      return true;
    case win::WM_KEYDOWN:
      return OnKeyDown(static_cast<unsigned>(wp));
    case win::WM_CHAR:
      if (kit::SWindow* edit = FindChildByName("et_search_code")) edit->OnChar(static_cast<wchar_t>(wp));
      return true;
    case win::WM_KILLFOCUS:
      win::DestroyWindow(hwnd);
      return true;
    default:
      return false;
  }
}

void XSymbolComboBox::OnFinalMessage(win::HWND) {
  if (s_open == this) s_open = nullptr;
  if (deleteOnFinal_) delete this;
}

void XSymbolComboBox::Close() {
  // Posted rather than destroyed on the spot: callers are still inside a key, click or text
  // handler of this object, which the destruction would delete.
  if (GetHwnd()) win::PostMessage(GetHwnd(), win::WM_KILLFOCUS, 0, 0);
}

void XSymbolComboBox::OnInitDialog() {
  list_ = FindChildByName2<kit::SListViewBase>("mclv_symbol");
  if (list_) {
    list_->SetAdapter(UnownedAdapter(this));
    ChooseOnClick(list_, [this](int row) { Choose(row); });
  }
  kit::SWindow* edit = FindChildByName("et_search_code");
  if (edit) edit->SetFocus();
  // Without an initial text the search is run here. With one, setting the field's text raises the
  // change notice, and OnTextChanged does the search, the selection and the hint.
  if (params_.initialText.empty()) {
    Search(u"");
    notifyDataSetChanged();
    if (kit::SWindow* tips = FindChildByName("lb_no_symbol_tips")) tips->SetVisible(results_.empty(), true);
  } else if (edit) {
    edit->SetWindowText(std::string_view(WideToUtf8(params_.initialText)));
    // The first letter typed on the chart opened the box: the next ones follow it.
    if (auto* field = dynamic_cast<kit::SEdit*>(edit)) field->SetSel(-1, -1);
  }
}

bool XSymbolComboBox::OnKeyDown(unsigned key) {
  switch (key) {
    case win::VK_UP:
    case win::VK_DOWN:
      StepSelection(list_, key == win::VK_UP);
      return true;
    case win::VK_RETURN:
      // Enter takes the selected row; after typing that is the first hit, which OnTextChanged
      // selects.
      Choose(list_ ? list_->GetSel() : -1);
      return true;
    case win::VK_ESCAPE:
      Close();
      return true;
    default:
      return false;
  }
}

void XSymbolComboBox::OnTextChanged() {
  kit::SWindow* edit = FindChildByName("et_search_code");
  const std::u16string text = edit ? Utf8ToWide(kit::WToUtf8(edit->GetWindowText(true))) : std::u16string();
  if (kit::SWindow* clear = FindChildByName("bt_clear")) clear->SetVisible(!text.empty(), true);
  // In search-window mode an emptied field closes the box instead of falling back to the
  // favourites; it returns before Search so the results are not touched.
  if (params_.searchWindow && text.empty()) {
    Close();
    return;
  }
  Search(text);
  notifyDataSetChanged();
  if (list_ && !results_.empty()) list_->SetSel(0, false);
  if (kit::SWindow* tips = FindChildByName("lb_no_symbol_tips")) tips->SetVisible(results_.empty(), true);
}

// Keeps the order of the trade-symbol list and drops codes the catalogue does not know. It looks
// them up afresh on each call, so a reloaded list takes effect at the next search.
std::vector<IGoods*> XSymbolComboBox::TradeCandidates() const {
  std::vector<IGoods*> out;
  for (const std::string& code : QuoteShell::Get().tradeSymbols) {
    if (IGoods* g = catalog_.FindGoodsA(code)) out.push_back(g);
  }
  return out;
}

// Answers 0 without a window; SetHeight then does nothing, so the height checks in Search need no
// test of their own.
int XSymbolComboBox::Height() const {
  win::RECT rc{};
  if (GetHwnd()) win::GetWindowRect(GetHwnd(), &rc);
  return rc.bottom - rc.top;
}

void XSymbolComboBox::SetHeight(int height) {
  if (!GetHwnd() || height <= 0) return;
  win::RECT rc{};
  win::GetWindowRect(GetHwnd(), &rc);
  // The position is left alone and the present width is passed back, so the box grows or shrinks
  // at its lower edge.
  win::SetWindowPos(GetHwnd(), nullptr, 0, 0, rc.right - rc.left, height,
                    win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

// Fills results_ from one of two sources. Source mode 0 searches the catalogue and offers the
// favourites for an empty text; other modes stay within the trade-symbol list. The caller
// refreshes the list afterwards.
void XSymbolComboBox::Search(const std::u16string& text) {
  const std::u16string t = AsciiLower(text);
  CUATracker::GetInstance().Track("1_42_15", "");
  kit::SWindow* fav = FindChildByName("lb_fav");
  if (params_.sourceMode == 0) {
    if (!t.empty()) {
      if (fav) fav->SetVisible(false, true);
      std::vector<IGoods*> all;
      catalog_.GetGoodsList(all, 0);
      results_ = FilterGoodsByPasses(t, all);
      // A box collapsed to 32 is below 40 and returns to the layout's height once something is
      // typed; a taller one is left as it is.
      if (params_.searchWindow && Height() < kLowHeight) SetHeight(m_layoutSize.cy);
    } else if (results_.empty()) {
      favorites_.GetFavoriteGoods(results_);
      if (fav) fav->SetVisible(!results_.empty(), true);
      if (params_.searchWindow) {
        // With no favourites to list, the search window shrinks to 32.
        if (results_.empty()) SetHeight(kCollapsedHeight);
        else if (Height() < kLowHeight) SetHeight(m_layoutSize.cy);
      }
    }
    return;
  }
  if (!t.empty()) {
    results_ = FilterGoodsByPasses(t, TradeCandidates());
  } else if (results_.empty()) {
    results_ = TradeCandidates();
  }
}

void XSymbolComboBox::Choose(int row) {
  // A row of -1, as when nothing is selected, or one past the end reports nothing, but the box
  // still closes.
  if (row >= 0 && row < getCount() && params_.onSelect) params_.onSelect(results_[static_cast<std::size_t>(row)]);
  Close();
}
