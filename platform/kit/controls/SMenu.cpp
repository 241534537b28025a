#include "platform/kit/controls/SMenu.h"

#include <algorithm>
#include <memory>

#include <pugixml.hpp>

#include "platform/kit/SApplication.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/Text.h"
#include "platform/kit/UiDefExtras.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace kit {

namespace {

void ReadItems(const pugi::xml_node& node, std::vector<SMenuItemData>& out) {
  for (pugi::xml_node n : node.children()) {
    if (n.type() != pugi::node_element) continue;
    std::string tag = ToLowerAscii(n.name());
    SMenuItemData item;
    if (tag == "sep" || tag == "separator") {
      item.separator = true;
    } else if (tag == "item" || tag == "menuitem") {
      item.id = ParseInt(n.attribute("id").as_string("0")).value_or(0);
      std::string text = n.attribute("text") ? n.attribute("text").as_string() : n.child_value();
      item.text = Utf8ToW(Trim(text));
      item.checked = ParseBool(n.attribute("check").as_string("0"));
      item.disabled = ParseBool(n.attribute("disable").as_string("0"));
      item.radio = ParseBool(n.attribute("radio").as_string("0"));
      for (pugi::xml_node m : n.children()) {
        if (m.type() != pugi::node_element || ToLowerAscii(m.name()) != "mark") continue;
        item.marks.push_back({ParseInt(m.attribute("id").as_string("0")).value_or(0),
                              Utf8ToW(Trim(m.attribute("text").as_string())),
                              ParseBool(m.attribute("visible").as_string("0"))});
      }
      ReadItems(n, item.children);
    } else {
      continue;
    }
    out.push_back(std::move(item));
  }
}

SMenuItemData* Find(std::vector<SMenuItemData>& items, int id) {
  for (auto& it : items) {
    if (!it.separator && it.id == id) return &it;
    if (SMenuItemData* f = Find(it.children, id)) return f;
  }
  return nullptr;
}

bool Erase(std::vector<SMenuItemData>& items, int id) {
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (!it->separator && it->id == id) {
      items.erase(it);
      return true;
    }
    if (Erase(it->children, id)) return true;
  }
  return false;
}

constexpr int kItemHeight = 26, kSepHeight = 7;

class SMenuWnd;
std::vector<SMenuWnd*>& OpenMenus() {
  static std::vector<SMenuWnd*> open;
  return open;
}

// One item of an open menu.
class SMenuItemWnd : public SWindow {
 public:
  SMenuItemWnd(SMenuWnd* menu, const SMenuItemData* data) : m_menu(menu), m_data(data) {
    m_id = data->id;
    m_text = data->text;
    if (data->disabled) m_state |= WndState_Disable;
    if (data->checked) m_state |= WndState_Check;  // so the open menu can be read like any control
  }
  const SMenuItemData* Data() const { return m_data; }
  void OnPaint(IRenderTarget* rt) override {
    if (m_data->separator) {
      int y = m_rect.CenterPoint().y;
      rt->DrawLine(CPoint(m_rect.left + 8, y), CPoint(m_rect.right - 8, y), ThemeColor("divider", RGBA(220, 220, 220)));
      return;
    }
    if ((m_state & WndState_Hover) && !m_data->disabled) rt->FillSolidRect(m_rect, ThemeColor("panel_hover", RGBA(232, 239, 255)));
    COLORREF text = m_data->disabled ? ThemeColor("text_disabled", RGBA(170, 170, 170)) : ThemeColor("text", RGBA(40, 40, 40));
    if (m_data->checked) {
      CRect mark(m_rect.left + 8, m_rect.top + 9, m_rect.left + 16, m_rect.top + 17);
      if (m_data->radio) rt->FillEllipse(mark, text);
      else rt->FillSolidRect(mark, text);
    }
    CRect tr = m_rect;
    tr.DeflateRect(24, 0, 20, 0);
    const std::wstring shown = SApplication::Get().Translate(m_data->text);
    rt->DrawText(shown, tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE, GetFont(), text);
    // Marks follow the text as small badges.
    int x = tr.left + SApplication::Get().MeasureText(shown, GetFont()).cx + 6;
    FontDesc small = GetFont();
    small.size = std::max(9, small.size - 3);
    for (const SMenuMark& mark : m_data->marks) {
      if (!mark.visible) continue;
      const std::wstring label = SApplication::Get().Translate(mark.text);
      const int w = SApplication::Get().MeasureText(label, small).cx + 8;
      const CRect badge(x, m_rect.CenterPoint().y - 7, x + w, m_rect.CenterPoint().y + 7);
      rt->FillSolidRect(badge, ThemeColor("danger", RGBA(242, 54, 69)));
      rt->DrawText(label, badge, DT_CENTER | DT_VCENTER | DT_SINGLELINE, small, RGBA(255, 255, 255));
      x = badge.right + 4;
    }
    if (!m_data->children.empty()) {
      int x = m_rect.right - 12, y = m_rect.CenterPoint().y;
      for (int i = 0; i < 4; ++i) rt->DrawLine(CPoint(x + i, y - 3 + i), CPoint(x + i, y + 4 - i), text);
    }
  }
  void OnMouseMove(CPoint pt, unsigned flags) override;
  void OnLButtonUp(CPoint pt, unsigned flags) override;

 private:
  SMenuWnd* m_menu;
  const SMenuItemData* m_data;
};

class SMenuWnd : public SHostWnd {
 public:
  SMenuWnd(win::HWND root, const std::vector<SMenuItemData>* items, int level)
      : SHostWnd(R"(<SOUI><root layout="vbox" colorBkgnd="#FFFFFF" colorBorder="#C8C8C8" padding="1"/></SOUI>)"),
        m_rootHwnd(root), m_level(level) {
    SetLayout(R"(<SOUI><root layout="vbox" colorBkgnd="#FFFFFF" colorBorder="#C8C8C8" padding="1"/></SOUI>)");
    // A theme with a palette draws its menus in it.
    for (const auto& [attr, name] : {std::pair{"colorBkgnd", "panel"}, std::pair{"colorBorder", "border"}})
      if (SApplication::Get().GetNamedColor(name)) GetRoot()->SetAttribute(attr, std::string("@color/") + name);
    int width = 120;
    for (const auto& item : *items) {
      auto* w = new SMenuItemWnd(this, &item);
      w->SetAttribute("height", std::to_string(item.separator ? kSepHeight : kItemHeight), true);
      GetRoot()->InsertChild(w);
      if (!item.separator) {
        int marks = 0;
        for (const SMenuMark& mark : item.marks)
          if (mark.visible)
            marks += SApplication::Get().MeasureText(SApplication::Get().Translate(mark.text),
                                                     SApplication::Get().GetDefaultFont()).cx + 12;
        width = std::max(width, SApplication::Get().MeasureText(SApplication::Get().Translate(item.text),
                                                                 SApplication::Get().GetDefaultFont()).cx + 60 + marks);
      }
      m_height += item.separator ? kSepHeight : kItemHeight;
    }
    m_width = width;
    m_height += 2;
    OpenMenus().push_back(this);
  }
  ~SMenuWnd() override {
    CloseSub();
    std::erase(OpenMenus(), this);
  }
  bool Open(win::HWND owner, int x, int y) {
    if (!Create(owner, win::WS_POPUP, win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST, x, y, m_width, m_height)) return false;
    if (!m_rootHwnd) m_rootHwnd = GetHwnd();
    win::ShowWindow(GetHwnd(), win::SW_SHOWNA);
    return true;
  }
  void OpenSub(SMenuItemWnd* item) {
    if (m_subFor == item) return;
    CloseSub();
    if (item->Data()->children.empty() || item->Data()->disabled) return;
    m_sub = std::make_unique<SMenuWnd>(m_rootHwnd, &item->Data()->children, m_level + 1);
    win::POINT p{item->GetWindowRect().right, item->GetWindowRect().top};
    win::ClientToScreen(GetHwnd(), &p);
    if (!m_sub->Open(GetHwnd(), p.x, p.y)) m_sub.reset();
    else m_subFor = item;
  }
  void CloseSub() {
    if (m_sub) m_sub->DestroyWindow();
    m_sub.reset();
    m_subFor = nullptr;
  }
  void Choose(int id) { win::EndDialog(m_rootHwnd, id); }
  int Width() const { return m_width; }

 protected:
  void OnKeyDownHost(unsigned vk, unsigned flags) override {
    if (vk == win::VK_ESCAPE) win::EndDialog(m_rootHwnd, 0);
    else SHostWnd::OnKeyDownHost(vk, flags);
  }
  void OnClose() override { win::EndDialog(m_rootHwnd, 0); }

 private:
  win::HWND m_rootHwnd;
  int m_level;
  int m_width = 0, m_height = 0;
  std::unique_ptr<SMenuWnd> m_sub;
  SMenuItemWnd* m_subFor = nullptr;
};

void SMenuItemWnd::OnMouseMove(CPoint pt, unsigned flags) {
  SWindow::OnMouseMove(pt, flags);
  if (!m_data->separator) m_menu->OpenSub(this);
}

void SMenuItemWnd::OnLButtonUp(CPoint pt, unsigned flags) {
  SWindow::OnLButtonUp(pt, flags);
  if (m_data->separator || m_data->disabled || !m_rect.PtInRect(pt)) return;
  if (!m_data->children.empty()) m_menu->OpenSub(this);
  else m_menu->Choose(m_data->id);
}

}  // namespace

bool SMenu::LoadMenu(std::string_view resId) {
  auto buf = SApplication::Get().LoadResource(resId);
  return buf && LoadMenuXml(*buf);
}

bool SMenu::LoadMenuXml(std::string_view xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size()) || !doc.document_element()) return false;
  std::vector<SMenuItemData> items;
  ReadItems(doc.document_element(), items);
  m_items = std::move(items);
  return true;
}

SMenuItemData* SMenu::FindItem(int id) { return Find(m_items, id); }

bool SMenu::CheckMenuItem(int id, bool check) {
  SMenuItemData* it = FindItem(id);
  return it && ((it->checked = check), true);
}

bool SMenu::EnableMenuItem(int id, bool enable) {
  SMenuItemData* it = FindItem(id);
  return it && ((it->disabled = !enable), true);
}

bool SMenu::SetItemText(int id, std::wstring_view text) {
  SMenuItemData* it = FindItem(id);
  return it && ((it->text = text), true);
}

bool SMenu::ShowItemMark(int itemId, int markId, bool show) {
  SMenuItemData* it = FindItem(itemId);
  if (!it) return false;
  for (SMenuMark& mark : it->marks)
    if (mark.id == markId) return (mark.visible = show), true;
  return false;
}

bool SMenu::DeleteMenu(int id) { return Erase(m_items, id); }

bool SMenu::AppendItem(int parentId, const SMenuItemData& item) {
  if (parentId == 0) {
    m_items.push_back(item);
    return true;
  }
  SMenuItemData* parent = FindItem(parentId);
  return parent && (parent->children.push_back(item), true);
}

int SMenu::TrackPopupMenu(unsigned flags, int x, int y, win::HWND owner, int) {
  if (m_items.empty()) return 0;
  SMenuWnd menu(nullptr, &m_items, 0);
  if (!menu.Open(owner, flags & TPM_RIGHTALIGN ? x - menu.Width() : x, y)) return 0;
  // A press in a window that is not one of the menu's dismisses it.
  win::HWND root = menu.GetHwnd();
  SHostWnd::AddClickAwayCloser(&menu, root, [root] { win::EndDialog(root, 0); });
  // As in the platform's menu loop, the keyboard drives the innermost open menu whichever
  // window holds the focus (menus open without taking it).
  struct KeysToMenu : win::IMessageFilter {
    win::BOOL PreTranslateMessage(win::MSG* m) override {
      if (m->message >= win::WM_KEYFIRST && m->message <= win::WM_KEYLAST && !OpenMenus().empty())
        m->hwnd = OpenMenus().back()->GetHwnd();
      return win::FALSE;
    }
  } keys;
  win::MessageLoop loop;
  loop.AddMessageFilter(&keys);
  win::INT_PTR result = loop.RunModal(menu.GetHwnd());
  SHostWnd::RemoveClickAwayCloser(&menu);
  menu.DestroyWindow();
  return static_cast<int>(result == win::IDCANCEL && !FindItem(win::IDCANCEL) ? 0 : result);
}

SHostWnd* SMenu::GetActivePopup() { return OpenMenus().empty() ? nullptr : OpenMenus().back(); }

void SMenu::EndMenu() {
  if (!OpenMenus().empty()) win::EndDialog(static_cast<SHostWnd*>(OpenMenus().front())->GetHwnd(), 0);
}

}  // namespace kit
