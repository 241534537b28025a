/*
 * Turns list positions into records and binds them to row panels. A panel is built from the
 * template and its buttons hooked once; each later binding only shows, hides and fills it. The
 * setters store the new counts before they notify the list, because getCount and getView read
 * them.
 */
#include "wallet/WalletAdapters.h"

#include "platform/kit/Events.h"
#include "platform/kit/SWindow.h"
#include "platform/kit/controls/SItemPanel.h"

namespace {

// Builds a fresh panel; true when it was built now (its buttons need their handlers).
bool Build(kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) {
  // Counted before InitPanel fills the panel: counted after, a new panel would pass for a reused
  // one and its buttons would get no handlers.
  const bool fresh = item->GetChildrenCount() == 0;
  kit::InitPanel(item, xmlTemplate);
  return fresh;
}

void OnClick(kit::SWindow* button, std::function<void(kit::SWindow*)> handler) {
  if (!button) return;
  // The handler gets the button itself, so it can read the user data as it stands when pressed.
  button->GetEventSet().Subscribe(kit::EVT_CMD, [button, handler](kit::EventArgs*) {
    handler(button);
    return true;
  });
}

}  // namespace

PairAdapter::PairAdapter(std::string cellPrefix, FillCell fill, Go go)
    : prefix_(std::move(cellPrefix)), fill_(std::move(fill)), go_(std::move(go)) {}

void PairAdapter::SetCount(size_t records) {
  records_ = records;
  notifyDataSetChanged();
}

void PairAdapter::getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) {
  const bool fresh = Build(item, xmlTemplate);
  for (int side = 0; side < 2; ++side) {
    kit::SWindow* cell = item->FindChildByName(prefix_ + std::to_string(side + 1));
    if (!cell) continue;
    // With 5 records there are 3 rows: position 2 holds record 4 on the left, and record 5 is out
    // of range, so the right cell is hidden.
    const size_t record = static_cast<size_t>(position) * 2 + static_cast<size_t>(side);
    // Hooked only on a fresh panel, since a second subscription would call go_ twice for one
    // press. The index is read at the press and checked against records_, as the list may have
    // shrunk since the binding.
    if (fresh) OnClick(cell->FindChildByName("btn_go"), [this](kit::SWindow* button) {
      const auto index = static_cast<size_t>(button->GetUserData());
      if (index < records_ && go_) go_(index);
    });
    cell->SetVisible(record < records_, true);
    if (record >= records_) continue;
    if (kit::SWindow* go = cell->FindChildByName("btn_go")) go->SetUserData(static_cast<intptr_t>(record));
    if (fill_) fill_(record, cell, side == 0);
  }
}

HistoryAdapter::HistoryAdapter(std::string buttonName, FillRow fill, std::function<void()> loadMore)
    : button_(std::move(buttonName)), fill_(std::move(fill)), loadMore_(std::move(loadMore)) {}

void HistoryAdapter::Set(size_t records, Footer footer) {
  records_ = records;
  footer_ = footer;
  notifyDataSetChanged();
}

void HistoryAdapter::getView(int position, kit::SItemPanel* item, const pugi::xml_node& xmlTemplate) {
  const bool fresh = Build(item, xmlTemplate);
  kit::SWindow* button = item->FindChildByName(button_);
  if (fresh) OnClick(button, [this](kit::SWindow* b) {
    // Hidden and disabled until the page has been answered: one request at a time.
    b->EnableWindow(false, true);
    b->SetVisible(false, true);
    if (loadMore_) loadMore_();
  });
  // With 3 records, positions 0 to 2 are rows and 3 is the foot; an empty list has the foot alone
  // at position 0.
  const bool footer = static_cast<size_t>(position) >= records_;
  if (kit::SWindow* row = item->FindChildByName("wnd_row")) row->SetVisible(!footer, true);
  if (kit::SWindow* foot = item->FindChildByName("wnd_foot")) foot->SetVisible(footer, true);
  if (button) {
    // Set on every binding, because a press hides and disables the button and only a rebinding
    // with kMore brings it back.
    button->SetVisible(footer && footer_ == Footer::kMore, true);
    button->EnableWindow(footer && footer_ == Footer::kMore, true);
  }
  if (kit::SWindow* loading = item->FindChildByName("lb_loading"))
    loading->SetVisible(footer && footer_ == Footer::kLoading, true);
  if (kit::SWindow* none = item->FindChildByName("lb_none"))
    none->SetVisible(footer && footer_ == Footer::kEnd && records_ == 0, true);
  if (!footer && fill_) fill_(static_cast<size_t>(position), item);
}
