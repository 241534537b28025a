/*
 * Keeps a list of notices and the index of the one on show: the paging and close handlers change
 * the list or the index, then Refresh redraws the labels and buttons from both. WM_INITDIALOG runs
 * Refresh too, so notices given before the window was created still appear.
 */
#include "quicktrade/XClosePositionPush.h"

#include <algorithm>

#include "platform/kit/Text.h"
#include "platform/win/Window.h"
#include "ctrls/PopupUi.h"

XClosePositionPush::XClosePositionPush() : SHostWnd("LAYOUT:XML_CLOSE_POSITION_WND") {
  OnCommand("btn_next", [this] { ShowNext(); });
  OnCommand("btn_prev", [this] { ShowPrevious(); });
  OnCommandId(2, [this] { CloseCurrent(); });
}

bool XClosePositionPush::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                              win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    Refresh();
    result = 0;
    return true;
  }
  return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void XClosePositionPush::OnFinalMessage(win::HWND hwnd) {
  SHostWnd::OnFinalMessage(hwnd);
  // Must stay last: no member may be touched after it.
  delete this;
}

void XClosePositionPush::SetNotices(std::vector<Json::Value> notices) {
  notices_ = std::move(notices);
  index_ = 0;
  Refresh();
}

void XClosePositionPush::Refresh() {
  const int count = static_cast<int>(notices_.size());
  if (kit::SWindow* prev = FindChildByName("btn_prev")) prev->EnableWindow(index_ >= 1, true);
  if (kit::SWindow* next = FindChildByName("btn_next")) next->EnableWindow(index_ < count - 1, true);
  // With no notice both buttons are already disabled (0 >= 1 and 0 < -1 are false), and the labels
  // keep their old text.
  if (count == 0) return;
  popup_ui::SetText(GetRoot(), "lb_count", std::to_wstring(index_ + 1) + L"/" + std::to_wstring(count));
  const Json::Value& notice = notices_[static_cast<size_t>(index_ % count)];
  popup_ui::SetText(GetRoot(), "lb_title", kit::Utf8ToW(popup_ui::Text(notice, "title")));
  // Each value in its own label: an older notice carries its text as "body" alone.
  const std::string body = popup_ui::Text(notice, "body");
  for (const char* name : {"amount", "loss", "closing_price", "handling_fee"}) {
    std::string text = popup_ui::Text(notice, name);
    if (text.empty() && std::string(name) == "amount") text = body;
    popup_ui::SetText(GetRoot(), name, kit::Utf8ToW(text));
  }
  UpdateLayout();
}

void XClosePositionPush::ShowNext() {
  // The inner max holds the bound at 0 for an empty list, where size - 1 is -1.
  index_ = std::min(index_ + 1, std::max(0, static_cast<int>(notices_.size()) - 1));
  Refresh();
}

void XClosePositionPush::ShowPrevious() {
  index_ = std::max(index_ - 1, 0);
  Refresh();
}

void XClosePositionPush::CloseCurrent() {
  if (notices_.size() == 1) {
    notices_.clear();
    index_ = 0;
    ShowWindow(win::SW_HIDE);
    return;
  }
  if (index_ < 0 || index_ >= static_cast<int>(notices_.size())) return;
  notices_.erase(notices_.begin() + index_);
  if (notices_.empty()) {
    ShowWindow(win::SW_HIDE);
    return;
  }
  // Removing the last of five leaves index 4 for four notices, so min(4, 3) steps back to 3. After
  // a removal further up the index stays and shows the notice that moved into its place.
  index_ = std::min(index_, static_cast<int>(notices_.size()) - 1);
  Refresh();
}
