/*
 * Couples a search box to a pop-up list of matching traders. A change of the edit's text reaches
 * OnEditChanged, which shows the pop-up and has Search send a request; the reply refills results_,
 * which the adapter reads directly, and a click or key hands a row index to Select. Select keeps
 * the index, writes the nickname back into the edit and broadcasts, so that receivers can ask for
 * the id. The keyboard moves between two windows, so both post WM_SEARCH_CHECK_FOCUS when they
 * lose it, and CheckFocus then decides whether the list stays.
 */
#include "copytrade/XSearchInput.h"

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "base/NumberUtil.h"
#include "base/StrCoding.h"
#include "net/CUATracker.h"
#include "net/XHttpClient.h"
#include "platform/kit/Events.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/kit/controls/SItemPanel.h"
#include "platform/kit/controls/SMCListView.h"
#include "platform/win/Window.h"

namespace {
using ua::Track;
}  // namespace

// The matching traders, one nickname a row.
class XSearchWizardDlg::ResultAdapter : public kit::SMcAdapterBase {
 public:
  explicit ResultAdapter(XSearchWizardDlg& owner) : owner_(owner) {}
  int getCount() override { return static_cast<int>(owner_.results_.size()); }
  void getView(int position, kit::SItemPanel* panel, const pugi::xml_node& xmlTemplate) override {
    kit::InitPanel(panel, xmlTemplate);
    const bool row = position >= 0 && position < getCount();
    panel->SetVisible(row);
    if (!row) return;
    if (kit::SWindow* nick = panel->FindChildByName("lb_code"))
      nick->SetWindowText(owner_.results_[static_cast<size_t>(position)].nick);
  }
  std::string GetColumnName(int col) const override { return col == 0 ? "lb_code" : ""; }

 private:
  // Rows are read from the owner's results_ when drawn, with no copy here, so a change of results_
  // has to be followed by notifyDataSetChanged.
  XSearchWizardDlg& owner_;
};

XSearchWizardDlg::XSearchWizardDlg(XSearchInput* box) : SHostWnd("LAYOUT:XML_SEARCH_POP_WND"), box_(box) {
  adapter_ = std::make_shared<ResultAdapter>(*this);
  for (int event : {kit::EVT_LV_ITEMCLICK, kit::EVT_LV_ITEMDBCLICK})
    OnEvent(event, "mclv_code", [this](kit::EventArgs* e) {
      Select(static_cast<kit::EventLVItem*>(e)->iItem);
      return true;
    });
}

XSearchWizardDlg::~XSearchWizardDlg() = default;

bool XSearchWizardDlg::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                            win::LRESULT& result) {
  switch (msg) {
    case win::WM_INITDIALOG:
      flag_ = std::make_shared<nbase::WeakFlag>();
      if (auto* list = FindChildByName2<kit::SMCListView>("mclv_code")) list->SetAdapter(adapter_);
      result = 0;
      return true;
    case win::WM_KEYDOWN:
      if (OnKey(static_cast<unsigned>(wp))) {
        result = 0;
        return true;
      }
      break;
    case win::WM_CHAR:
      // Typing goes on in the box while the pop-up has the keyboard.
      if (edit_) {
        edit_->SSendMessage(win::WM_CHAR, wp, lp);
        edit_->Invalidate();
      }
      result = 0;
      return true;
    case win::WM_KILLFOCUS:
      // With lastKey_ empty, the same text is searched anew when the focus comes back.
      lastKey_.clear();
      // Posted, not called: the focus is still changing hands during WM_KILLFOCUS, and CheckFocus
      // must see where it ended up.
      win::PostMessage(hwnd, WM_SEARCH_CHECK_FOCUS, 0, 0);
      break;
    case WM_SEARCH_CHECK_FOCUS:
      CheckFocus();
      result = 0;
      return true;
    default:
      break;
  }
  return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XSearchWizardDlg::SetEdit(kit::SEdit* edit) {
  edit_ = edit;
  if (!edit_) return;
  edit_->SubscribeEvent(kit::EVT_RE_NOTIFY, [this](kit::EventArgs* e) {
    const int code = static_cast<kit::EventRENotify*>(e)->iNotify;
    // Select writes the chosen nickname into the edit; without choosing_ that change would start a
    // search for it and bring the pop-up back.
    if (code == kit::EN_CHANGE && !choosing_) OnEditChanged();
    if (code == kit::EN_SETFOCUS && m_hWnd) win::PostMessage(m_hWnd, WM_SEARCH_CHECK_FOCUS, 0, 0);
    return false;
  });
}

void XSearchWizardDlg::OnEditChanged() {
  const std::wstring text = edit_->GetWindowText(true);
  kit::SWindow* clear = box_ ? box_->FindChildByName("bt_clear") : nullptr;
  // An emptied box means nobody is chosen. The index is reset before the broadcast, so a receiver
  // that asks for the id gets 0.
  if (text.empty()) {
    selected_ = -1;
    if (clear) clear->SetVisible(false, true);
    Hide();
    AppServices::BroadcastMessage(WM_COPY_FILTER_CHANGED, 0, 0);
    return;
  }
  if (m_hWnd && !win::IsWindowVisible(m_hWnd)) Place();
  if (clear) clear->SetVisible(true, true);
  Search(text);
}

void XSearchWizardDlg::Search(const std::wstring& key) {
  // The two keys live differently: lastKey_ stops a repeat of the same request and is cleared on
  // focus loss and on a choice, while newestKey_ stays, so a reply still under way is accepted
  // after such a clearing. Type "a", then "ab": newestKey_ is "ab", and the reply for "a" is
  // dropped even if it comes last.
  if (key.empty() || key == lastKey_) return;
  lastKey_ = key;
  newestKey_ = key;
  Json::Value params(Json::objectValue);
  params["key"] = kit::WToUtf8(key);
  XHttpClient::GetInstance().PostAsync(
      "/api/trade/copyorder/select/cowuser", params, flag_,
      [this, key](const XResponse& reply) {
        // Typing sends a search per key: an older one answering late must not win.
        if (key != newestKey_) return;
        // A failed reply empties the list too, but leaves the no-match text as it was; a
        // successful one without an array counts as no match.
        results_.clear();
        if (reply.IsSuccess()) {
          const Json::Value data = reply.GetData();
          if (data.isArray())
            for (const Json::Value& v : data) {
              Result r;
              // The id is taken as a number or as a string; in another form it stays 0, the value
              // that also stands for nobody chosen.
              r.cowUserId = v["cowUserId"].isIntegral() ? v["cowUserId"].asInt64() : 0;
              if (v["cowUserId"].isString()) StringToInt64(v["cowUserId"].asString(), &r.cowUserId);
              r.nick = kit::Utf8ToW(v["nick"].isString() ? v["nick"].asString() : std::string());
              results_.push_back(std::move(r));
            }
          if (kit::SWindow* none = FindChildByName("lb_no_symbol_tips")) none->SetVisible(results_.empty(), true);
        }
        adapter_->notifyDataSetChanged();
        if (auto* list = FindChildByName2<kit::SMCListView>("mclv_code"); list && !results_.empty()) list->SetSel(0, false);
        if (GetRoot()) GetRoot()->Invalidate();
      },
      false);
}

void XSearchWizardDlg::Select(int index) {
  lastKey_.clear();
  selected_ = index;
  if (index < 0 || index >= static_cast<int>(results_.size())) return;
  if (edit_) {
    choosing_ = true;
    edit_->SetWindowText(results_[static_cast<size_t>(index)].nick);
    choosing_ = false;
  }
  // The index and the text are set by now, because receivers read GetSelectedUserId on this
  // message.
  AppServices::BroadcastMessage(WM_COPY_FILTER_CHANGED, 0, 0);
  Hide();
}

int64_t XSearchWizardDlg::GetSelectedUserId() const {
  return selected_ >= 0 && selected_ < static_cast<int>(results_.size()) ? results_[static_cast<size_t>(selected_)].cowUserId
                                                                        : 0;
}

void XSearchWizardDlg::Hide() {
  if (m_hWnd) win::ShowWindow(m_hWnd, win::SW_HIDE);
}

void XSearchWizardDlg::Place() {
  if (!m_hWnd || !edit_ || !box_) return;
  // The edit's rectangle is relative to the box, while a pop-up is placed in screen coordinates.
  // With the edit's left at 10 and bottom at 30, in a box whose client area starts at (200, 100)
  // on the screen, the corner is (10, 34) and becomes (210, 134). SWP_NOACTIVATE leaves the
  // keyboard in the edit, so typing goes on.
  const kit::CRect rc = edit_->GetWindowRect();
  kit::CPoint corner(rc.left, rc.bottom + 4);
  box_->ClientToScreen(corner);
  win::SetWindowPos(m_hWnd, nullptr, corner.x, corner.y, 0, 0,
                    win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_SHOWWINDOW);
}

void XSearchWizardDlg::CheckFocus() {
  const win::HWND focus = win::GetFocus();
  if (!m_hWnd || (focus != m_hWnd && (!box_ || focus != box_->GetHwnd()))) {
    Hide();
    return;
  }
  const std::wstring text = edit_ ? edit_->GetWindowText(true) : std::wstring();
  if (text.empty()) {
    Hide();
    return;
  }
  if (!win::IsWindowVisible(m_hWnd)) Place();
  Search(text);
}

// True means the key is used up here and does not reach the base class. The arrows stop at the
// ends: with 3 rows, Down on row 2 stays there, and with an empty list -1 + 1 < 0 fails, so
// nothing is selected. Enter is used up even when there is no row to choose.
bool XSearchWizardDlg::OnKey(unsigned vk) {
  auto* list = FindChildByName2<kit::SMCListView>("mclv_code");
  switch (vk) {
    case win::VK_BACK:
      if (!edit_) return false;
      edit_->SSendMessage(win::WM_KEYDOWN, vk, 0);
      if (edit_->GetWindowText(true).empty()) Hide();
      return true;
    case win::VK_RETURN:
      Track("11_2_4");
      if (list && list->GetSel() >= 0 && list->GetSel() < static_cast<int>(results_.size())) Select(list->GetSel());
      return true;
    case win::VK_UP:
      if (list && list->GetSel() > 0) {
        list->SetSel(list->GetSel() - 1, false);
        list->EnsureVisible(list->GetSel());
      }
      return true;
    case win::VK_DOWN:
      if (list && list->GetSel() + 1 < static_cast<int>(results_.size())) {
        list->SetSel(list->GetSel() + 1, false);
        list->EnsureVisible(list->GetSel());
      }
      return true;
    default:
      return false;
  }
}

XSearchInput::XSearchInput() : SHostWnd("LAYOUT:XML_SEARCH_WND"), popup_(this) {
  OnCommand("bt_clear", [this] {
    Track("11_2_2");
    popup_.ClearSelection();
    if (kit::SWindow* edit = FindChildByName("et_search_code")) edit->SetWindowText(L"");
    AppServices::BroadcastMessage(WM_COPY_FILTER_CHANGED, 0, 0);
  });
  OnCommand("bt_search", [this] {
    Track("11_2_3");
    popup_.Select(0);
  });
  OnEvent(kit::EVT_RE_NOTIFY, "et_search_code", [this](kit::EventArgs* e) {
    const int code = static_cast<kit::EventRENotify*>(e)->iNotify;
    if (code == kit::EN_SETFOCUS) Track("11_2_1");
    // Focus that went to the pop-up itself needs no check; for other targets the pop-up looks
    // again once the change is complete.
    if (code == kit::EN_KILLFOCUS && popup_.GetHwnd() && win::GetFocus() != popup_.GetHwnd())
      win::PostMessage(popup_.GetHwnd(), WM_SEARCH_CHECK_FOCUS, 0, 0);
    return false;
  });
}

XSearchInput::~XSearchInput() {
  // Done while popup_ is still whole: messages sent during the window's destruction still find its
  // members, which are destroyed after this body.
  if (popup_.GetHwnd()) popup_.DestroyWindow();
}

bool XSearchInput::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                        win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    OnInitDialog();
    result = 0;
    return true;
  }
  return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XSearchInput::OnInitDialog() {
  // WM_INITDIALOG is sent by hand because the pop-up's list gets its adapter there; SetEdit
  // follows, so the first keystroke already finds a list to fill.
  if (popup_.Create(m_hWnd, win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW))
    win::SendMessage(popup_.GetHwnd(), win::WM_INITDIALOG, 0, 0);
  auto* edit = FindChildByName2<kit::SEdit>("et_search_code");
  if (!edit) return;
  edit->SetAttribute("cueText", "9_13");
  popup_.SetEdit(edit);
}
