/*
 * Runs a selection box that paints the chosen entry's text and a pop-up list that is built at the
 * first drop, then hidden and shown again. Counts, texts and list rows come from m_adapter, which
 * is either the built-in Items or an adapter the program sets. List clicks, arrow keys and texts
 * set from code end in SetCurSel, which updates m_cur, the box's text and the list's highlight,
 * then fires the change event. The list belongs to m_ownedList until DropDown moves it into the
 * pop-up, so the code reaches it through the raw m_list.
 */
#include "platform/kit/controls/SComboBox.h"

#include <algorithm>

#include <pugixml.hpp>

#include "platform/kit/Events.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/SSkin.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SListView.h"
#include "platform/win/Window.h"

namespace kit {

class SComboBox::Items : public SAdapterBase {
 public:
  struct Item {
    std::wstring text;
    intptr_t data;
  };
  std::vector<Item> items;
  int getCount() override { return static_cast<int>(items.size()); }
  void getView(int position, SItemPanel* pItem, const pugi::xml_node&) override {
    // A row panel gets its text element once; a panel that comes back for another position keeps
    // it and just takes the new text.
    if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(R"(<text name="text" pos="6,0,-0,-0"/>)");
    pItem->FindChildByName("text")->SetWindowText(std::wstring_view(items[static_cast<size_t>(position)].text));
  }
  std::wstring getItemDesc(int position) override { return items[static_cast<size_t>(position)].text; }
  intptr_t getItemData(int position) override { return items[static_cast<size_t>(position)].data; }
};

namespace {

// The drop-down: a pop-up host whose only element is the combo box's list.
class SDropDownWnd : public SHostWnd {
 public:
  // The owner holds this window in m_drop and destroys it in its own destructor, so the raw
  // pointer stays valid for the window's life.
  explicit SDropDownWnd(SComboBox* owner) : SHostWnd(R"(<SOUI><root/></SOUI>)"), m_owner(owner) {}

 protected:
  void OnKeyDownHost(unsigned vk, unsigned flags) override {
    if (vk == win::VK_ESCAPE) m_owner->CloseUp();
    else SHostWnd::OnKeyDownHost(vk, flags);
  }
  // A close request hides the pop-up through the owner, which keeps m_dropped true to what is on
  // screen and lets the next drop reuse the window.
  void OnClose() override { m_owner->CloseUp(); }

 private:
  SComboBox* m_owner;
};

// "@color/<name>" when the theme names that colour, else the fallback.
std::string InputColor(const char* name, const char* fallback) {
  return SApplication::Get().GetNamedColor(name) ? std::string("@color/") + name : std::string(fallback);
}

}  // namespace

SComboBox::SComboBox() : m_items(std::make_shared<Items>()), m_ownedList(std::make_unique<SListView>()) {
  m_list = m_ownedList.get();
  m_adapter = m_items;
  m_list->SetAdapter(m_items);
  m_list->SetAttribute("pos", "0,0,-0,-0", true);
  m_list->SetAttribute("colorBkgnd", "#FFFFFF", true);
  m_list->SetAttribute("colorBorder", "#C8C8C8", true);
  // The rows sit inside the border, so that a drop of whole rows shows them whole.
  m_list->SetAttribute("padding", "1,1,1,1", true);
  // The click arrives inside the pop-up's own message handling, which is why CloseUp hides the
  // window and does not destroy it.
  m_list->SubscribeEvent(EVT_LV_ITEMCLICK, [this](EventArgs* e) {
    SetCurSel(static_cast<EventLVItem*>(e)->iItem);
    CloseUp();
    return true;
  });
  m_textAlign = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
  // The 20 pixels on the right keep the text clear of the arrow, which OnPaint centres 10 pixels
  // from that edge.
  m_padding = CRect(6, 0, 20, 0);
  m_focusable = true;
}

SComboBox::~SComboBox() {
  // The registered closer captures this, so it has to go before the object does.
  SHostWnd::RemoveClickAwayCloser(this);
  if (m_drop) {
    m_drop->DestroyWindow();
    m_drop.reset();
  }
}

void SComboBox::OnDestroy() {
  SHostWnd::RemoveClickAwayCloser(this);
  if (m_drop) m_drop->DestroyWindow();
  m_dropped = false;
  SWindow::OnDestroy();
}

HRESULT SComboBox::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "itemheight") return m_list->SetAttribute("itemHeight", v, loading);
  if (n == "dropheight") {
    auto i = ParseInt(v);
    if (!i || *i <= 0) return E_INVALIDARG;
    m_dropHeight = *i;
    return S_FALSE;
  }
  if (n == "dropwidth") {
    auto i = ParseInt(v);
    if (!i || *i < 0) return E_INVALIDARG;
    m_dropWidth = *i;
    return S_FALSE;
  }
  // The index is stored even when no such item exists yet; CreateChildrenFromXml fills in the text
  // once the items are read.
  if (n == "cursel") {
    auto i = ParseInt(v);
    if (!i) return E_INVALIDARG;
    m_cur = *i;
    if (m_cur >= 0 && m_cur < GetCount()) m_text = GetLBText(m_cur);
    return S_OK;
  }
  return SWindow::OnAttribute(n, v, loading);
}

bool SComboBox::CreateChildrenFromXml(const pugi::xml_node& node) {
  for (pugi::xml_node item : node.child("items").children("item")) {
    std::string text = item.attribute("text") ? item.attribute("text").as_string() : item.text().as_string();
    m_items->items.push_back({Utf8ToW(Trim(text)), static_cast<intptr_t>(item.attribute("data").as_llong(0))});
  }
  if (pugi::xml_node t = node.child("template")) m_list->SetTemplate(t);
  if (m_cur >= 0 && m_cur < GetCount()) m_text = GetLBText(m_cur);
  return true;
}

int SComboBox::AddString(std::wstring_view text, intptr_t data) {
  m_items->items.push_back({std::wstring(text), data});
  m_items->notifyDataSetChanged();
  return static_cast<int>(m_items->items.size()) - 1;
}

bool SComboBox::DeleteString(int index) {
  if (index < 0 || index >= static_cast<int>(m_items->items.size())) return false;
  m_items->items.erase(m_items->items.begin() + index);
  // Deleting the chosen entry clears the selection and fires the change event. Deleting one above
  // it just shifts the index: with m_cur 3, deleting 1 leaves m_cur 2, the same entry, and no
  // event.
  if (m_cur == index) SetCurSel(-1);
  else if (m_cur > index) --m_cur;
  m_items->notifyDataSetChanged();
  return true;
}

void SComboBox::ResetContent() {
  m_items->items.clear();
  m_items->notifyDataSetChanged();
  SetCurSel(-1);
}

void SComboBox::SetAdapter(std::shared_ptr<ILvAdapter> adapter) {
  // A null adapter brings back the built-in items. The selection is cleared here without a change
  // event.
  m_adapter = adapter ? std::move(adapter) : std::shared_ptr<ILvAdapter>(m_items);
  m_list->SetAdapter(m_adapter);
  m_cur = -1;
  m_settingText = true;
  SetWindowText(std::wstring_view());
  m_settingText = false;
}

int SComboBox::GetCount() const { return m_adapter ? m_adapter->getCount() : 0; }

std::wstring SComboBox::GetLBText(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  return m_adapter->getItemDesc(index);
}

intptr_t SComboBox::GetItemData(int index) const {
  if (index < 0 || index >= GetCount()) return 0;
  return m_adapter->getItemData(index);
}

bool SComboBox::SetCurSel(int index) {
  if (index < -1 || index >= GetCount()) return false;
  bool changed = index != m_cur;
  m_cur = index;
  // Without this flag OnTextSet would search for the new text and could pick another item: with
  // two entries "A", choosing index 1 would find index 0 and jump there.
  m_settingText = true;
  SetWindowText(std::wstring_view(GetLBText(index)));
  m_settingText = false;
  m_list->SetSel(index, false);
  // The event goes out last, so a handler already sees the new index and text; choosing the
  // current index again fires nothing.
  if (changed) {
    EventCBSelChange evt(this, index);
    FireEvent(evt);
  }
  return true;
}

// The comparison is case-sensitive, a negative start counts as 0, and an empty prefix matches the
// first item looked at.
int SComboBox::FindString(std::wstring_view prefix, int start) const {
  for (int i = std::max(0, start); i < GetCount(); ++i)
    if (GetLBText(i).starts_with(prefix)) return i;
  return -1;
}

void SComboBox::OnTextSet() {
  if (m_settingText) return;
  // An empty text must not reach FindString, where it would match item 0. Otherwise the box takes
  // the whole entry: setting "Ap" with an item "Apple" selects it and shows "Apple".
  int found = m_text.empty() ? -1 : FindString(m_text);
  if (found >= 0 && found != m_cur) {
    std::wstring keep = m_text;
    SetCurSel(found);
  }
}

void SComboBox::DropDown() {
  if (m_dropped) return;
  SHostWnd* host = GetHostWnd();
  if (!host || !host->GetHwnd()) return;
  if (!m_drop) {
    m_drop = std::make_unique<SDropDownWnd>(this);
    m_drop->SetLayout(R"(<SOUI><root/></SOUI>)");
    // Ownership of the list passes to the pop-up's root here, once; later drops find m_drop set
    // and skip this.
    m_drop->GetRoot()->InsertChild(m_ownedList.release());
  }
  // Whole rows, as many as "dropHeight" holds: a list cut at a row's middle opened on the chosen
  // entry scrolled by part of a row, the first entry cut in half under the box.
  const int rowH = std::max(1, m_list->GetItemLocator()->GetItemHeight(0) + m_list->GetItemLocator()->GetDividerSize());
  // The 2 is the list's padding, one pixel above and one below. With dropHeight 200 and rows of
  // 25, (200 - 2) / 25 gives 7 rows and a height of 177; three items give 77, and an empty list
  // still gets one row. The inner max keeps clamp's upper bound from falling below its lower one.
  const int rows = std::clamp(GetCount(), 1, std::max(1, (m_dropHeight - 2) / rowH));
  const int height = rows * rowH + 2;
  // A list wider than its box grows leftwards: such a box stands at its panel's right edge.
  const int width = std::max(m_rect.Width(), m_dropWidth);
  // A box from 100 to 220 with dropWidth 200 puts the left edge at 20.
  win::POINT pt{m_rect.right - width, m_rect.bottom};
  win::ClientToScreen(host->GetHwnd(), &pt);
  if (!m_drop->GetHwnd())
    m_drop->Create(host->GetHwnd(), win::WS_POPUP | win::WS_CLIPCHILDREN, win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST, pt.x,
                   pt.y, width, height);
  else
    win::SetWindowPos(m_drop->GetHwnd(), win::HWND_TOPMOST, pt.x, pt.y, width, height, win::SWP_NOACTIVATE);
  // After a failed creation m_dropped is still false, so the next call tries again.
  if (!m_drop->GetHwnd()) return;
  m_dropped = true;
  // The list takes the theme's input colours when it has them (a dark theme's text is light).
  m_list->SetAttribute("colorBkgnd", InputColor("input_bg", "#FFFFFF"), true);
  m_list->SetAttribute("colorBorder", InputColor("input_border", "#C8C8C8"), true);
  m_list->SetSel(m_cur, false);
  m_drop->UpdateLayout();
  // This follows UpdateLayout because scrolling to the entry depends on the list's new size.
  if (m_cur >= 0) m_list->EnsureVisible(m_cur);
  // SW_SHOWNA does not activate the pop-up, so the host window stays active.
  win::ShowWindow(m_drop->GetHwnd(), win::SW_SHOWNA);
  // A press anywhere else closes the list; a press on the box itself toggles it in OnLButtonDown.
  SHostWnd::AddClickAwayCloser(this, m_drop->GetHwnd(), [this] {
    // The number of this press is kept so that OnLButtonDown can recognise the same press if it
    // lands on the box.
    m_closedAtPress = SHostWnd::PressSequence();
    CloseUp();
  });
  Invalidate();
  EventArgs evt(EVT_CB_DROPDOWN, this);
  FireEvent(evt);
}

void SComboBox::CloseUp() {
  if (!m_dropped) return;
  // Cleared first, so a nested call returns at once.
  m_dropped = false;
  SHostWnd::RemoveClickAwayCloser(this);
  // Hidden, not destroyed: this may run inside the drop-down's own message handling.
  if (m_drop && m_drop->GetHwnd()) win::ShowWindow(m_drop->GetHwnd(), win::SW_HIDE);
  Invalidate();
}

void SComboBox::OnLButtonDown(CPoint pt, unsigned flags) {
  SWindow::OnLButtonDown(pt, flags);
  // The press that just closed the list (it landed on this box) must not open it again.
  bool justClosed = m_closedAtPress == SHostWnd::PressSequence();
  if (m_dropped) CloseUp();
  else if (!justClosed) DropDown();
}

bool SComboBox::OnKeyDown(unsigned vk, unsigned flags) {
  int count = GetCount();
  if (count > 0 && (vk == win::VK_DOWN || vk == win::VK_UP)) {
    // With nothing chosen, either arrow picks the first entry. At the ends the index stays put,
    // and SetCurSel then fires no event.
    int next = m_cur < 0 ? 0 : std::clamp(m_cur + (vk == win::VK_DOWN ? 1 : -1), 0, count - 1);
    SetCurSel(next);
    return true;
  }
  // Enter takes the highlighted entry (the arrows already chose it) and closes the list.
  if ((vk == win::VK_ESCAPE || vk == win::VK_RETURN) && m_dropped) {
    CloseUp();
    return true;
  }
  return SWindow::OnKeyDown(vk, flags);
}

void SComboBox::OnPaint(IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  if (m_skin) m_skin->Draw(rt, m_rect, m_dropped ? 2 : StateIndex());
  else if (!m_crBkgnd && !m_bgSkin) {
    const SApplication& app = SApplication::Get();
    rt->FillSolidRect(m_rect, app.GetNamedColor("input_bg").value_or(RGBA(255, 255, 255)));
    rt->DrawRectangle(m_rect, app.GetNamedColor("input_border").value_or(RGBA(200, 200, 200)));
  }
  std::wstring text = GetWindowText();
  if (!text.empty()) DrawTextIn(rt, text, GetClientRect());
  // The arrow.
  int cx = m_rect.right - 10, cy = m_rect.CenterPoint().y;
  // Four lines, each two pixels shorter than the one above, from 8 down to 2, make a triangle
  // pointing down.
  for (int i = 0; i < 4; ++i) rt->DrawLine(CPoint(cx - 4 + i, cy - 2 + i), CPoint(cx + 4 - i, cy - 2 + i), GetTextColor());
}

}  // namespace kit
