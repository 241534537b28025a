#include "platform/kit/TextFit.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <tuple>

#include "platform/kit/IRenderTarget.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/Text.h"
#include "platform/kit/controls/SButton.h"
#include "platform/kit/controls/SComboBox.h"
#include "platform/kit/controls/SEdit.h"
#include "platform/kit/controls/SPanel.h"
#include "platform/kit/controls/SSliderBar.h"
#include "platform/win/Window.h"

namespace kit {

namespace {

// What one call drew, in its window's units (the target's origin added).
struct Drawn {
  IRenderTarget* target = nullptr;
  std::wstring text;
  CRect box, clip;
  uint32_t format = 0;
  FontDesc font;
  CRect ink;  // where the letters lie, by the text's alignment and measured size
  int widest = 0;  // wrapped: its widest word
};

bool Blank(const std::wstring& text) { return text.find_first_not_of(L" \t\r\n\u00A0") == std::wstring::npos; }

CRect InkOf(const CRect& box, uint32_t format, CSize size) {
  CRect ink;
  ink.left = format & DT_CENTER ? box.left + (box.Width() - size.cx) / 2
             : format & DT_RIGHT ? box.right - size.cx
                                 : box.left;
  const bool single = !(format & DT_WORDBREAK);
  ink.top = single && (format & DT_VCENTER) ? box.top + (box.Height() - size.cy) / 2
            : single && (format & DT_BOTTOM) ? box.bottom - size.cy
                                              : box.top;
  ink.right = ink.left + size.cx;
  ink.bottom = ink.top + size.cy;
  return ink;
}

bool IsControl(SWindow* w) {
  return dynamic_cast<SButton*>(w) || dynamic_cast<SComboBox*>(w) || dynamic_cast<SEdit*>(w) ||
         dynamic_cast<SSliderBar*>(w);
}

// The controls under w that lie not wholly in room: the part of their window that what holds
// them leaves in sight. A view that scrolls up and down lets its content run past its top and
// bottom; one that scrolls sideways, any way.
void FindOutOfSight(SWindow* w, const CRect& room, std::vector<TextMisfit>& out) {
  constexpr int kFar = 1 << 28;
  for (int i = 0; i < w->GetChildrenCount(); ++i) {
    SWindow* c = w->GetChild(i);
    const CRect rc = c->GetWindowRect();
    // Left out of its row whole, it is no control of this layout.
    if (!c->IsVisible() || rc.IsRectEmpty()) continue;
    if (IsControl(c)) {
      CRect shown;
      shown.IntersectRect(rc, room);
      if (shown != rc) {
        TextMisfit m;
        m.kind = TextMisfit::Kind::kOutOfSight;
        m.text = c->GetWindowText();
        if (Blank(m.text)) m.text = Utf8ToW(c->GetName());
        m.box = rc;
        const bool across = shown.Width() < rc.Width();
        m.need = across ? rc.Width() : rc.Height();
        m.have = across ? shown.Width() : shown.Height();
        out.push_back(m);
      }
      continue;  // what a control holds goes with it
    }
    CRect inner;
    inner.IntersectRect(rc, room);
    if (auto* view = dynamic_cast<SPanel*>(c)) {
      if (view->GetScrollInfo(false).Needed()) continue;
      const CRect client = view->GetClientRect();
      inner = CRect(std::max(room.left, client.left), -kFar, std::min(room.right, client.right), kFar);
    }
    if (!inner.IsRectEmpty() || dynamic_cast<SPanel*>(c)) FindOutOfSight(c, inner, out);
  }
}

void CollectHosts(SHostWnd& host, bool withPanes, std::vector<SHostWnd*>& out) {
  out.push_back(&host);
  if (!withPanes || !host.GetHwnd()) return;
  for (win::HWND h = win::GetWindow(host.GetHwnd(), win::GW_CHILD); h; h = win::GetWindow(h, win::GW_HWNDNEXT)) {
    if (!win::IsWindowVisible(h)) continue;
    if (SHostWnd* pane = SHostWnd::FromHwnd(h)) CollectHosts(*pane, true, out);
  }
}

}  // namespace

std::string TextMisfit::Describe() const {
  std::ostringstream out;
  out << "\"" << WToUtf8(text) << "\" ";
  switch (kind) {
    case Kind::kCut: out << "is cut: needs " << need << " px, has " << have; break;
    case Kind::kShortened: out << "ends in an ellipsis: needs " << need << " px, has " << have; break;
    case Kind::kHiddenByEdge: out << "is cut by the edge of what holds it: " << have << " of " << need << " px show"; break;
    case Kind::kWordTooLong: out << "has a word wider than its lines: needs " << need << " px, has " << have; break;
    case Kind::kOutOfSight: out << "is out of sight: " << have << " of " << need << " px show"; break;
    case Kind::kRunsInto:
      out << "runs into \"" << WToUtf8(neighbour) << "\": " << have << " px apart, wants " << need;
      break;
  }
  out << " at (" << box.left << "," << box.top << ")-(" << box.right << "," << box.bottom << ")";
  return out.str();
}

std::vector<TextMisfit> TextFitProbe::Look(SHostWnd& host, bool withPanes) {
  std::vector<SHostWnd*> hosts;
  CollectHosts(host, withPanes, hosts);
  std::vector<Drawn> drawn;
  std::set<std::tuple<IRenderTarget*, std::wstring, int, int, int, int>> seen;
  SetTextDrawObserver([&](IRenderTarget& target, const std::wstring& text, const CRect& box, const CRect& clip,
                          uint32_t format, const FontDesc& font) {
    if (Blank(text)) return;
    const CPoint o = target.GetOrigin();
    Drawn d;
    d.target = &target;
    d.text = text;
    d.box = CRect(box.left + o.x, box.top + o.y, box.right + o.x, box.bottom + o.y);
    d.clip = CRect(clip.left + o.x, clip.top + o.y, clip.right + o.x, clip.bottom + o.y);
    d.format = format;
    d.font = font;
    // A part repainted draws its texts again in the same places.
    if (!seen.emplace(d.target, d.text, d.box.left, d.box.top, d.box.right, d.box.bottom).second) return;
    CSize size = target.MeasureText(text, font);
    // Wrapped lines fill the box's width (the measure answers no narrower), unless one line holds
    // the whole text.
    if (format & DT_WORDBREAK) {
      d.widest = target.MeasureWidestWord(text, font);
      const CSize lines = target.MeasureTextWrapped(text, box.Width(), font);
      if (size.cx > box.Width()) size = lines;
      else size.cy = lines.cy;
    }
    d.ink = InkOf(d.box, format, size);
    drawn.push_back(std::move(d));
  });
  for (SHostWnd* h : hosts) h->PaintAll();
  SetTextDrawObserver(nullptr);

  std::vector<TextMisfit> misfits;
  std::vector<const Drawn*> shown;  // drawn whole in their boxes, for the neighbours' check
  for (const Drawn& d : drawn) {
    CRect visible;
    if (visible.IntersectRect(d.box, d.clip).IsRectEmpty()) continue;  // not on screen at all
    TextMisfit m;
    m.text = d.text;
    m.box = d.box;
    const bool wrapped = d.format & DT_WORDBREAK;
    // Lines can be no narrower than their widest word: in a narrower box that word is broken
    // inside itself, shortened or cut, whatever the lines around it do.
    if (wrapped && d.widest > d.box.Width() + 1) {
      m.kind = TextMisfit::Kind::kWordTooLong;
      m.need = d.widest;
      m.have = d.box.Width();
      misfits.push_back(m);
      continue;
    }
    // One pixel of the measure's rounding is no cut.
    if (d.ink.Width() > d.box.Width() + 1 || (wrapped && d.ink.Height() > d.box.Height() + 1)) {
      const bool across = d.ink.Width() > d.box.Width() + 1;
      m.kind = !wrapped && (d.format & DT_END_ELLIPSIS) ? TextMisfit::Kind::kShortened : TextMisfit::Kind::kCut;
      m.need = across ? d.ink.Width() : d.ink.Height();
      m.have = across ? d.box.Width() : d.box.Height();
      misfits.push_back(m);
      continue;
    }
    // Lists scroll their rows past their top and bottom edges; nothing scrolls a line's end away.
    CRect ink = d.ink;
    ink.IntersectRect(ink, d.box);
    if (ink.left < d.clip.left - 1 || ink.right > d.clip.right + 1) {
      m.kind = TextMisfit::Kind::kHiddenByEdge;
      m.need = ink.Width();
      m.have = std::max(0, std::min(ink.right, d.clip.right) - std::max(ink.left, d.clip.left));
      misfits.push_back(m);
      continue;
    }
    shown.push_back(&d);
  }
  for (SHostWnd* h : hosts)
    if (SWindow* root = h->GetRoot(); root && root->IsVisible()) FindOutOfSight(root, root->GetWindowRect(), misfits);
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const Drawn& a = *shown[i];
      const Drawn& b = *shown[j];
      if (a.target != b.target) continue;
      // What shows of each: a line scrolled past its view's top runs into nothing under it.
      CRect inkA, inkB;
      if (inkA.IntersectRect(a.ink, a.clip).IsRectEmpty() || inkB.IntersectRect(b.ink, b.clip).IsRectEmpty()) continue;
      // On one line: they share at least half the height of the lower of the two.
      const int rowOverlap = std::min(inkA.bottom, inkB.bottom) - std::max(inkA.top, inkB.top);
      if (rowOverlap * 2 < std::min(inkA.Height(), inkB.Height())) continue;
      const int gap = std::max(inkA.left, inkB.left) - std::min(inkA.right, inkB.right);
      if (gap >= kMinGap) continue;
      const Drawn& first = inkA.left <= inkB.left ? a : b;
      const Drawn& second = &first == &a ? b : a;
      TextMisfit m;
      m.kind = TextMisfit::Kind::kRunsInto;
      m.text = first.text;
      m.neighbour = second.text;
      m.box = first.box;
      m.need = kMinGap;
      m.have = gap;
      misfits.push_back(m);
    }
  return misfits;
}

}  // namespace kit
