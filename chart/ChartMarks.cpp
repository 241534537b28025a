// What a K-line block draws over its panes: the interval selection, alert lines, position
// markers, quick-trade markers, the bid's line (and the ask's while a down quick trade is marked),
// the reference line, the trade bar and the value box; the clicks and hover tests of the
// markers; the chart menu.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "alarm/CAlarmDataMgr.h"
#include "base/AppServices.h"
#include "base/NumberUtil.h"
#include "chart/BarText.h"
#include "chart/BlockKLine.h"
#include "chart/ChartColors.h"
#include "chart/ChartHooks.h"
#include "chart/ChartEx.h"
#include "chart/ChartKLineContext.h"
#include "platform/kit/IToolTip.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/controls/SMenu.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "quote/CGoodsZXGManager.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"

namespace chart {

namespace {

// The ask's line: apart from the bid's blue and from the stop-loss and take-profit lines.
constexpr gfx::COLORREF kAskLineColor = RGB(245, 124, 0);

std::wstring Tr(const wchar_t* id) { return kit::SApplication::Get().Translate(id); }

// Widens byte by byte, so only ASCII text such as prices and amounts keeps its meaning.
std::wstring WideText(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::wstring WideText(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

// Replaces each marker wherever it occurs; a missing value2 simply removes its marker. The search
// starts again from the front after each replacement, so a value must not contain its own marker.
std::wstring Fill(std::wstring text, const std::wstring& value, const std::wstring& value2 = {}) {
  auto put = [&](const std::wstring& key, const std::wstring& v) {
    for (size_t at; (at = text.find(key)) != std::wstring::npos;) text.replace(at, key.size(), v);
  };
  put(L"&value2&", value2);
  put(L"&value&", value);
  return text;
}

// Text that does not parse gives 0, which the callers treat as an ordinary price.
double Number(const std::string& text) {
  double v = 0;
  return StringToDouble(text, &v) ? v : 0;
}

// The last dash is cut at x2: with 8 on and 3 off from 0 to 15, it fills 0 to 8 and 11 to 15.
// Nothing is drawn when x1 is not left of x2, and on + off must be positive or the loop would not
// advance.
void DashedHorizontal(gfx::CDC* dc, int on, int off, int x1, int x2, int y, int width, gfx::COLORREF color) {
  for (int x = x1; x < x2; x += on + off) dc->FillSolidRect(gfx::CRect(x, y, std::min(x + on, x2), y + width), color);
}

// A rounded label tag: the chart's stand-in for a skin image it does not have.
void Tag(gfx::CDC* dc, const gfx::CRect& r, gfx::COLORREF fill) {
  // Two overlapping fills, one inset sideways and one inset vertically, leave out just the four
  // corner pixels.
  dc->FillSolidRect(gfx::CRect(r.left + 1, r.top, r.right - 1, r.bottom), fill);
  dc->FillSolidRect(gfx::CRect(r.left, r.top + 1, r.right, r.bottom - 1), fill);
}

// No hook, no such image and an empty image all come back as null, so callers need a single test
// before falling back to drawn shapes. The surface belongs to whoever installed the hook and is
// not kept here.
const gfx::Surface* SkinImage(const char* name) {
  const auto& hook = ChartHooks::Get().image;
  const gfx::Surface* image = hook ? hook(name) : nullptr;
  return image && !image->IsNull() ? image : nullptr;
}

// The skin image stretched across r with `left` and `right` pixels of its ends kept as drawn;
// the drawn tag in fill when the skin has no such image.
void SkinTag(gfx::CDC* dc, const char* name, const gfx::CRect& r, int left, int right, gfx::COLORREF fill) {
  const gfx::Surface* image = SkinImage(name);
  if (!image) {
    Tag(dc, r, fill);
    return;
  }
  const gfx::CRect src(0, 0, image->Width(), image->Height());
  dc->DrawNinePart(*image, src, gfx::CRect(left, 0, right, 0), r);
}

// The skin image at its own size with its top-left at pt; false when the skin has none.
bool SkinImageAt(gfx::CDC* dc, const char* name, gfx::CPoint pt) {
  const gfx::Surface* image = SkinImage(name);
  if (!image) return false;
  dc->DrawImage(*image, gfx::CRect(pt.x, pt.y, pt.x + image->Width(), pt.y + image->Height()));
  return true;
}

}  // namespace

// The same reference serves to install the function and to call it. It is empty until something is
// assigned, so a caller has to test it first.
OrderDialogOpenerFn& OrderDialogOpener() {
  static OrderDialogOpenerFn opener;
  return opener;
}

// ---- markers -----------------------------------------------------------------------------------

void CBlockKLine::UpdatePositionMarks(const std::vector<ChartPosition>& positions) {
  IGoods* goods = context_->GetGoods();
  if (!goods) return;
  const std::string code = goods->GetCode();
  // Keyed by order id, so an order listed twice ends up as one marker with the later entry's data.
  // The pointers lead into the caller's list and hold only for this call.
  std::map<int64_t, const ChartPosition*> wanted;
  for (const ChartPosition& p : positions)
    if (p.code == code) wanted[p.orderId] = &p;
  // Markers are updated in place rather than rebuilt, so an order that is still open keeps its
  // selection and its rectangles across an update; only those no longer wanted go.
  positionMarks_.erase(std::remove_if(positionMarks_.begin(), positionMarks_.end(),
                                      [&](const Mark& m) { return !wanted.count(m.id); }),
                       positionMarks_.end());
  for (auto& [orderId, p] : wanted) {
    const int64_t id = orderId;  // clang 14 cannot capture a structured binding
    auto it = std::find_if(positionMarks_.begin(), positionMarks_.end(), [&](const Mark& m) { return m.id == id; });
    // The reference is fetched anew for each order because emplace_back may move the vector's
    // elements.
    Mark& m = it != positionMarks_.end() ? *it : positionMarks_.emplace_back();
    m.id = id;
    m.createTime = p->createTime;
    m.price = Number(p->createPrice);
    // Any type other than "1" counts as 2. Direction 1 is later drawn in the Down colour with the
    // letter B, 2 in the Up colour with S.
    m.direction = p->type == "1" ? 1 : 2;
    m.kind = 0;
    m.label = p->label;
    m.code = p->code;
  }
  // Newest first. MarkClicks and MarkHover take the first marker that matches, so where labels
  // overlap the newest one answers; the stable sort keeps equal times in their order.
  std::stable_sort(positionMarks_.begin(), positionMarks_.end(),
                   [](const Mark& a, const Mark& b) { return a.createTime > b.createTime; });
  CBlockChart::Invalidate();
}

void CBlockKLine::UpdateAlertLines(const std::vector<AlarmItem>& alerts) {
  IGoods* goods = context_->GetGoods();
  if (!goods) return;
  const std::string code = goods->GetCode();
  // The list is rebuilt in the alerts' order, so the old marks are set aside by id to carry over
  // what the alert data does not hold: whether the mark is selected and where it was drawn.
  std::map<int64_t, Mark> previous;
  for (const Mark& m : alertMarks_) previous[m.id] = m;
  alertMarks_.clear();
  for (const AlarmItem& a : alerts) {
    if (a.productCode != code) continue;
    Mark m = previous.count(a.pid) ? previous[a.pid] : Mark{};
    m.id = a.pid;
    m.createTime = a.createTime;
    m.price = Number(a.customizedProfit);
    m.direction = a.buyType;
    m.kind = 1;
    m.code = a.productCode;
    m.label = Fill(Tr(L"2_77"), Tr(a.buyType == 1 ? L"2_3" : L"2_4"), WideText(a.customizedProfit));
    alertMarks_.push_back(std::move(m));
  }
  std::stable_sort(alertMarks_.begin(), alertMarks_.end(),
                   [](const Mark& a, const Mark& b) { return a.createTime > b.createTime; });
  CBlockChart::Invalidate();
}

void CBlockKLine::UpdateQuickPositionMarks(const std::vector<ChartQuickPosition>& positions) {
  // Reset before the instrument test, so that levels of earlier trades do not go on stretching the
  // price scale when there is no instrument.
  context_->SetExtraRange(kNoRangeHigh, kNoRangeLow);
  IGoods* goods = context_->GetGoods();
  if (!goods) return;
  quickMarks_.clear();
  double top = kNoRangeHigh, bottom = kNoRangeLow;
  for (ChartQuickPosition p : positions) {
    if (p.contract != goods->GetCode()) continue;
    // Times come in seconds or milliseconds, and bar times are seconds. Anything above
    // 10,000,000,000 is taken as milliseconds: 1600000000000 becomes 1600000000.
    if (p.createTime > 10000000000LL) p.createTime /= 1000;
    p.label = L"$" + WideText(p.amount);
    if (p.aboutClose) p.label += L" | " + Tr(L"13_12");
    // A position without stop-loss or take-profit has no line there: it must not pull the
    // price range down to zero.
    for (double v : {p.stopLossPrice, p.stopProfitPrice}) {
      if (v <= 0) continue;
      top = std::max(top, v);
      bottom = std::min(bottom, v);
    }
    quickMarks_.push_back(std::move(p));
  }
  // When no trade has a level, top and bottom still hold the no-range values and the scale follows
  // the bars alone. The range has to be set before the notification below, on which the panes fit
  // their scales.
  context_->SetExtraRange(top, bottom);
  context_->NotifyDataChanged();
  CBlockChart::Invalidate();
}

// Alert lines are left standing. The areas go together with the quick trades, so a click before
// the next paint cannot hit a trade that is gone.
void CBlockKLine::ClearMarks() {
  positionMarks_.clear();
  quickMarks_.clear();
  quickAreas_.clear();
  CBlockChart::Invalidate();
}

// The price is kept as text because it is shown exactly as given; it is parsed only to find its
// row. Mode 1 adds the live ask, mode 2 the live bid, and any other mode draws nothing.
void CBlockKLine::SetReferencePrice(const std::string& price, int mode) {
  referencePrice_ = price;
  referenceMode_ = mode;
  CBlockChart::Invalidate(false);
}

// At most one position is selected, since MarkClicks clears the whole list before it sets one; -1
// means none.
int64_t CBlockKLine::SelectedPosition() const {
  for (const Mark& m : positionMarks_)
    if (m.selected) return m.id;
  return -1;
}

// Positions are searched before alerts, so an id found in both lists gives the position's button.
// The rectangle is the one from the last paint: empty for a marker that is unselected or off the
// plot.
gfx::CRect CBlockKLine::MarkButtonRect(int64_t id) const {
  for (const auto* list : {&positionMarks_, &alertMarks_})
    for (const Mark& m : *list)
      if (m.id == id) return m.buttonRect;
  return gfx::CRect();
}

int64_t CBlockKLine::SelectedAlert() const {
  for (const Mark& m : alertMarks_)
    if (m.selected) return m.id;
  return -1;
}

// Offers the click to the alerts, then the positions, then the quick trades, and returns true once
// one of them takes it. It works on the rectangles of the last paint, so what can be clicked is
// what was drawn. A click that misses the alerts still clears their selection before the positions
// are tried.
bool CBlockKLine::MarkClicks(gfx::CPoint pt) {
  if (!mainPane_) return false;
  const gfx::CRect plot = mainPane_->GetAxisRect();
  // The marker's row across the whole plot, two pixels either side: a label from 88 to 112 has its
  // centre at 100 and takes rows 98 to 102. An empty label means the marker was not drawn and
  // cannot be hit.
  auto strip = [&](const Mark& m) {
    const int cy = (m.labelRect.top + m.labelRect.bottom) / 2;
    return !m.labelRect.IsRectEmpty() && pt.x >= plot.left && pt.x < plot.right && std::abs(pt.y - cy) <= 2;
  };
  auto clicks = [&](std::vector<Mark>& marks, bool alerts) {
    for (Mark& m : marks) {
      // The button is tested before any selection is cleared, because it belongs to the selected
      // marker alone and the clearing loop below would lose it.
      if (m.selected && m.buttonRect.PtInRect(pt)) {
        if (alerts) win::PostMessage(AppServices::GetMainHwnd(), WM_DELETE_ALERT, static_cast<win::WPARAM>(m.id), 0);
        else
          win::PostMessage(AppServices::GetMainHwnd(), WM_CLOSE_POSITION,
                           reinterpret_cast<win::WPARAM>(new int64_t(m.id)), 1);
        return true;
      }
    }
    // A click beside the markers deselects too, so the earlier state is remembered: a repaint is
    // needed when something was hit or something had been selected, and is spared otherwise.
    bool hit = false, had = false;
    for (Mark& m : marks) {
      had |= m.selected;
      m.selected = false;
    }
    for (Mark& m : marks) {
      if (m.labelRect.PtInRect(pt) || strip(m)) {
        m.selected = true;
        hit = true;
        break;
      }
    }
    if (hit || had) CBlockChart::Invalidate(false);
    return hit;
  };
  // Kinds that are switched off are not tested, since their rectangles may still date from the
  // time they were shown.
  if (options_.showAlerts && clicks(alertMarks_, true)) return true;
  if (options_.showPositions && clicks(positionMarks_, false)) return true;
  return QuickMarkClicks(pt);
}

namespace {

// The first quick-trade area under the point, in drawing order: the tag at the opening, the
// stop-loss tag and line, the take-profit tag and line; null for none.
const CBlockKLine::QuickArea* QuickAreaAt(const std::vector<CBlockKLine::QuickArea>& areas, gfx::CPoint pt,
                                          gfx::CRect* where) {
  // A part that was not drawn has an empty rectangle, which contains no point. The result points
  // into the list, which DrawQuickMarks clears at each paint, so it must not be kept.
  for (const CBlockKLine::QuickArea& a : areas)
    for (const gfx::CRect* r : {&a.tag, &a.stopLoss, &a.stopLossLine, &a.takeProfit, &a.takeProfitLine})
      if (r->PtInRect(pt)) {
        if (where) *where = *r;
        return &a;
      }
  return nullptr;
}

}  // namespace

// A second click on the selected trade deselects it, as does a click beside them, with 0 standing
// for none: with 7 selected, clicking 7 gives 0 and clicking 9 gives 9. The click counts as taken
// whenever an area was hit, even if that only deselected it.
bool CBlockKLine::QuickMarkClicks(gfx::CPoint pt) {
  const QuickArea* hit = QuickAreaAt(quickAreas_, pt, nullptr);
  const int64_t was = selectedQuick_;
  selectedQuick_ = hit && hit->id != selectedQuick_ ? hit->id : 0;
  if (selectedQuick_ != was) CBlockChart::Invalidate(false);
  return hit != nullptr;
}

// Looks for a tip in the same order as MarkClicks: alerts, positions, quick trades. It changes
// nothing; ShowMarkTip puts the result on screen.
CBlockKLine::MarkTip CBlockKLine::MarkHover(gfx::CPoint pt) const {
  MarkTip tip;
  if (!mainPane_) return tip;
  const gfx::CRect plot = mainPane_->GetAxisRect();
  auto test = [&](const std::vector<Mark>& marks, const wchar_t* buttonTip) {
    for (const Mark& m : marks) {
      if (m.labelRect.IsRectEmpty()) continue;
      // The line's part starts 8 pixels past the button when the marker is selected, past the
      // label otherwise, so the label, the button and the line each answer for their own stretch.
      const int from = (m.selected ? m.buttonRect.right : m.labelRect.right) + 8;
      const int cy = (m.labelRect.top + m.labelRect.bottom) / 2;
      // Five rows around the centre, as in MarkClicks; the bottom edge itself is outside the
      // rectangle, hence +3 against -2.
      const gfx::CRect strip(from, cy - 2, plot.right, cy + 3);
      if (m.selected && m.buttonRect.PtInRect(pt)) {
        tip = {true, Tr(buttonTip), m.buttonRect, m.id, true};
      } else if (m.selected && m.labelRect.PtInRect(pt)) {
        continue;  // the selected label shows its text already
      } else if (!m.selected && m.labelRect.PtInRect(pt)) {
        tip = {true, m.label, m.labelRect, m.id, true};
      } else if (strip.PtInRect(pt)) {
        tip = {true, m.label, strip, m.id, true};
      } else {
        continue;
      }
      return true;
    }
    return false;
  };
  if (options_.showAlerts && test(alertMarks_, L"2_78")) return tip;
  if (options_.showPositions && test(positionMarks_, L"3_52")) return tip;
  gfx::CRect where;
  // The area gives the trade's id and the part under the point; the text comes from the quick
  // trade with that id.
  if (const QuickArea* a = QuickAreaAt(quickAreas_, pt, &where)) {
    for (const ChartQuickPosition& q : quickMarks_)
      if (q.id == a->id) tip = {true, q.label, where, q.id, false};
  }
  return tip;
}

void CBlockKLine::ShowMarkTip(const MarkTip& tip, win::UINT msg, unsigned flags, gfx::CPoint pt) {
  if (!tip_) return;
  // The tip control gets the mouse message itself before its tip is changed or cleared below.
  win::MSG m{hwnd_, msg, flags, win::MAKELPARAM(pt.x, pt.y), 0, {}};
  tip_->RelayEvent(&m);
  if (tip.hit && !tip.text.empty()) {
    // One tip per marker and part: moving along a line keeps it up.
    const kit::TIPID id{static_cast<uint32_t>(tip.id >> 32), static_cast<uint32_t>(tip.id) ^ static_cast<uint32_t>(tip.area.left)};
    // The 64-bit id is split over the two halves of the TIPID, and the area's left edge is mixed
    // into the lower one. For id 5, the part at left 16 gives 21 and the part at left 40 gives 45,
    // so moving from one part to another counts as a new tip.
    tip_->UpdateTip(id, kit::CRect(tip.area.left, tip.area.top, tip.area.right, tip.area.bottom), tip.text, 100);
  } else {
    tip_->ClearTip();
  }
}

// ---- drawing -----------------------------------------------------------------------------------

void CBlockKLine::DrawMarks(gfx::CDC* dc) {
  // These record what this paint draws, for LiveAreas to repaint later. They are emptied first so
  // that a line which is switched off or has left the plot does not stay listed.
  priceLineDrawn_ = livePriceDrawn_ = askLineDrawn_ = askTag_ = gfx::CRect();
  if (!context_ || !mainPane_) return;
  DrawSelection(dc);
  const bool bars = context_->GetBarCount() > 0;
  if (options_.showAlerts && bars) DrawMarkLines(dc, alertMarks_, true);
  if (options_.showPositions && bars) DrawMarkLines(dc, positionMarks_, false);
  if (options_.showPriceLine && bars) {
    // The bid goes first: DrawAskLine reads priceLineDrawn_ to learn whether there is a bid tag to
    // keep clear of.
    DrawPriceLine(dc);
    DrawAskLine(dc);
  }
  // Called even without bars, because it also empties the click areas of the last paint.
  // DrawTradeBar and DrawValueBox clear their rectangles in the same way before deciding whether
  // to draw.
  DrawQuickMarks(dc);
  DrawTradeBar(dc);
  if (bars) DrawReferenceLine(dc);
  DrawValueBox(dc);
}

void CBlockKLine::DrawReferenceLine(gfx::CDC* dc) {
  IGoods* goods = context_->GetGoods();
  if ((referenceMode_ != 1 && referenceMode_ != 2) || !goods) return;
  const ChartColors& colors = ChartColors::Get();
  const gfx::CRect plot = mainPane_->GetAxisRect();
  gfx::CFont* oldFont = dc->SelectObject(colors.Font("font_number_12"));
  const int oldMode = dc->SetBkMode(gfx::TRANSPARENT);
  dc->SetTextColor(colors.Color("white"));
  // The live price of the side the copied order trades on, tagged at the right.
  const int16_t field = referenceMode_ == 1 ? GoodsFieldId::kAsk : GoodsFieldId::kBid;
  // ValueToY does not clamp, so a price outside the scale gives a row outside the plot and the
  // test below leaves the line out instead of sticking it to the edge.
  const int liveY = mainPane_->ValueToY(goods->GetValue(field));
  const std::wstring live = WideText(goods->GetText(field));
  if (plot.top < liveY && liveY < plot.bottom) {
    livePriceDrawn_ = LivePriceArea(liveY);
    // The text plus 32 pixels of padding: a text 50 wide makes an 82 pixel tag, which ends 8
    // pixels short of the plot's right edge. The dashes then stop at the tag's left side.
    const int w = dc->GetTextExtent(std::wstring_view(live)).cx + 32;
    gfx::CRect tag(plot.right - 8 - w, liveY - 12, plot.right - 8, liveY + 12);
    if (InPaint(tag)) {
      SkinTag(dc, "k_tip_price", tag, 18, 4, RGB(46, 98, 255));
      dc->DrawText(std::wstring_view(live), &tag, gfx::DT_CENTER | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
    }
    DashedHorizontal(dc, 8, 3, plot.left, tag.left, liveY, 1, RGB(46, 98, 255));
  }
  // The reference price itself, tagged at the left in the side's colour.
  const int refY = mainPane_->ValueToY(Number(referencePrice_));
  if (plot.top < refY && refY < plot.bottom) {
    const std::wstring text = WideText(referencePrice_);
    const int w = dc->GetTextExtent(std::wstring_view(text)).cx;
    const gfx::COLORREF color = referenceMode_ == 1 ? colors.Down() : colors.Up();
    gfx::CRect tag(plot.left + 8, refY - 12, plot.left + 8 + w + 32, refY + 12);
    if (InPaint(tag)) {
      SkinTag(dc, referenceMode_ == 1 ? "k_tip_buy" : "k_tip_sell", tag, 18, 4, color);
      gfx::CRect textRect(tag.left + 24 - 8, tag.top, tag.right, tag.bottom);
      dc->DrawText(std::wstring_view(text), &textRect, gfx::DT_LEFT | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
    }
    // The tag is w + 32 wide, so the line starts 4 pixels past it: with w 50 and the tag at 8, the
    // tag ends at 90 and the dashes begin at 94.
    DashedHorizontal(dc, 8, 3, tag.left + w + 36, plot.right, refY, 1, color);
  }
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldFont);
}

void CBlockKLine::DrawSelection(gfx::CDC* dc) {
  // Either end below zero means there is no complete selection.
  if (selectBegin_ < 0 || selectEnd_ < 0 || !mainPane_) return;
  const gfx::COLORREF color = ChartColors::Get().Color("color_chart_stat_line");
  const gfx::CRect r = mainPane_->GetRect();
  const int x1 = context_->IndexToX(selectBegin_), x2 = context_->IndexToX(selectEnd_);
  gfx::CBrush band;
  // The colour keeps COLORREF's byte order, red lowest, with the alpha put in the top byte: 0x1A
  // is 26 of 255, about a tenth, so the bars stay readable through the band.
  band.CreateSolidBrushAlpha((0x1Au << 24) | (GetBValue(color) << 16) | (GetGValue(color) << 8) | GetRValue(color));
  dc->FillRect(gfx::CRect(x1, r.top, x2, r.bottom), &band);
  for (int x : {x1, x2}) {
    // Three pixels on and three off, the last dash cut at the pane's bottom; the square at half
    // height marks the edge as a handle.
    for (int y = r.top; y < r.bottom; y += 6) dc->FillSolidRect(gfx::CRect(x, y, x + 1, std::min(y + 3, r.bottom)), color);
    const int cy = (r.top + r.bottom) / 2;
    dc->FillSolidRect(gfx::CRect(x - 3, cy - 3, x + 3, cy + 3), color);
  }
}

// Besides drawing, this sets each marker's labelRect and buttonRect, which MarkClicks, MarkHover
// and MarkButtonRect go by until the next paint. The rectangles are therefore set even where
// InPaint skips the drawing.
void CBlockKLine::DrawMarkLines(gfx::CDC* dc, std::vector<Mark>& marks, bool alerts) {
  const ChartColors& colors = ChartColors::Get();
  const gfx::CRect plot = mainPane_->GetAxisRect();
  gfx::CFont* oldFont = dc->SelectObject(colors.Font("font_number_12"));
  const int oldMode = dc->SetBkMode(gfx::TRANSPARENT);
  for (Mark& m : marks) {
    const int y = mainPane_->ValueToY(m.price);
    if (!(plot.top < y && y < plot.bottom)) {
      // A marker off the plot gives up its rectangles, so it answers no click or hover, but it
      // keeps its selection for when the scale brings it back.
      m.labelRect = m.buttonRect = gfx::CRect();
      continue;
    }
    const gfx::COLORREF color = alerts ? colors.Color(m.direction == 1 ? "x_color_alarm_sell" : "x_color_alarm_buy")
                                       : (m.direction == 1 ? colors.Down() : colors.Up());
    // The text starts 24 pixels into the tag, past the left end of the background, which leaves 8
    // at the right.
    const int textW = dc->GetTextExtent(std::wstring_view(m.label)).cx + 32;
    const bool first = m.direction == 1;
    const char* background = alerts ? (first ? "alarm_sell_bg" : "alarm_buy_bg") : (first ? "k_tip_buy" : "k_tip_sell");
    const char* button = alerts ? (first ? "alarm_sell_del" : "alarm_buy_del") : (first ? "btn_close_buy" : "btn_close_sell");
    if (m.selected) {
      m.labelRect = gfx::CRect(plot.left + 16, y - 12, plot.left + 16 + textW, y + 12);
      // A 16 pixel square, 8 pixels to the right of the label and centred in its 24 pixel height.
      m.buttonRect = gfx::CRect(m.labelRect.right + 8, m.labelRect.top + 4, m.labelRect.right + 24, m.labelRect.top + 20);
      const bool label = InPaint(m.labelRect);
      if (label) SkinTag(dc, background, m.labelRect, 18, 4, color);
      // SkinImageAt draws the image as part of the test; only when the skin has none are the plain
      // tag and its cross drawn.
      if (InPaint(m.buttonRect) && !SkinImageAt(dc, button, m.buttonRect.TopLeft())) {
        Tag(dc, m.buttonRect, color);
        dc->SetTextColor(colors.Color("white"));
        gfx::CRect x = m.buttonRect;
        dc->DrawText(std::wstring_view(L"\u00D7"), &x, gfx::DT_CENTER | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
      }
      if (label) {
        dc->SetTextColor(colors.Color("white"));
        gfx::CRect text(m.labelRect.left + 24, m.labelRect.top, m.labelRect.right, m.labelRect.bottom);
        dc->DrawText(std::wstring_view(m.label), &text, gfx::DT_LEFT | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
      }
    } else if (alerts) {
      // An unselected alert shows just its line. The one pixel wide label is there because the hit
      // tests skip a marker whose label is empty: without it the line could not be clicked or
      // hovered.
      m.labelRect = gfx::CRect(plot.left + 16, y - 12, plot.left + 17, y + 12);
      m.buttonRect = gfx::CRect();
    } else {
      // The clickable square is 24 pixels high even where the drawn substitute below is only 16,
      // so the target does not depend on the skin.
      m.labelRect = gfx::CRect(plot.left + 16, y - 12, plot.left + 40, y + 12);
      m.buttonRect = gfx::CRect();
      if (InPaint(m.labelRect) && !SkinImageAt(dc, background, m.labelRect.TopLeft())) {
        Tag(dc, gfx::CRect(m.labelRect.left, y - 8, m.labelRect.right, y + 8), color);
        dc->SetTextColor(colors.Color("white"));
        gfx::CRect t(m.labelRect.left, y - 8, m.labelRect.right, y + 8);
        dc->DrawText(std::wstring_view(first ? L"B" : L"S"), &t, gfx::DT_CENTER | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
      }
    }
    // With the plot at 0, an unselected alert's line starts at 8 and a position's at 48. A
    // selected marker with a 60 pixel text has its label from 16 to 108, its button from 116 to
    // 132 and its line from 140.
    const int from = (m.selected ? m.buttonRect.right : (alerts ? plot.left : m.labelRect.right)) + 8;
    DashedHorizontal(dc, 8, 3, from, plot.right, y, m.selected ? 2 : 1, color);
  }
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldFont);
}

void CBlockKLine::DrawPriceLine(gfx::CDC* dc) {
  IGoods* goods = context_->GetGoods();
  if (!goods) return;
  const gfx::CRect plot = mainPane_->GetAxisRect();
  const int y = mainPane_->ValueToY(goods->GetValue(GoodsFieldId::kBid));
  if (!(plot.top < y && y < plot.bottom)) return;
  // Set only once the line is known to be on the plot, since DrawAskLine and LiveAreas take a
  // filled rectangle to mean that it was drawn.
  priceLineDrawn_ = PriceLineArea(y);
  const gfx::COLORREF blue = RGB(46, 98, 255);
  DashedHorizontal(dc, 4, 3, plot.left, plot.right, y, 1, blue);
  const std::wstring text = WideText(goods->GetText(GoodsFieldId::kBid));
  gfx::CFont* oldFont = dc->SelectObject(ChartColors::Get().Font("font_number_12"));
  const int w = dc->GetTextExtent(std::wstring_view(text)).cx;
  // The tag overlaps the plot by 4 pixels and reaches into the label column: a text 40 wide makes
  // a tag 60 wide.
  gfx::CRect tag(plot.right - 4, y - 9, plot.right + w + 16, y + 9);
  if (InPaint(tag)) {
    SkinTag(dc, "price_bg", tag, 20, 6, blue);
    dc->SetTextColor(RGB(255, 255, 255));
    const int oldMode = dc->SetBkMode(gfx::TRANSPARENT);
    dc->DrawText(std::wstring_view(text), &tag, gfx::DT_CENTER | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
    dc->SetBkMode(oldMode);
  }
  dc->SelectObject(oldFont);
}

bool CBlockKLine::MarksDownTrade() const {
  return std::any_of(quickMarks_.begin(), quickMarks_.end(), [](const ChartQuickPosition& q) { return q.buyType == 1; });
}

// With the bid at row 200, its tag starts at 191. An ask at row 190 would have its tag from 181 to
// 199, so it moves up 8 rows to 173 to 191; an ask at 180 ends at 189 and stays. A negative bidY
// means there is no bid tag to clear.
gfx::CRect CBlockKLine::AskTagArea(int askY, int bidY, int width) const {
  const int right = mainPane_->GetAxisRect().right;
  gfx::CRect tag(right - 4, askY - 9, right + width + 16, askY + 9);
  // The ask lies over the bid: where they are closer than a tag is high, its tag stands on the
  // bid's so that both prices read.
  if (bidY >= 0 && tag.bottom > bidY - 9) tag.OffsetRect(0, bidY - 9 - tag.bottom);
  return tag;
}

void CBlockKLine::DrawAskLine(gfx::CDC* dc) {
  // A down quick trade lives on the ask: its stop and take-profit are reached by the ask, so the
  // ask stands beside them while one is marked.
  IGoods* goods = context_->GetGoods();
  if (!goods || !MarksDownTrade()) return;
  const gfx::CRect plot = mainPane_->GetAxisRect();
  const int y = mainPane_->ValueToY(goods->GetValue(GoodsFieldId::kAsk));
  if (!(plot.top < y && y < plot.bottom)) return;
  // Taken from what this paint drew, not from the option: a bid off the plot has no tag, and -1
  // then leaves the ask's tag centred on its own line.
  const int bidY = priceLineDrawn_.IsRectEmpty() ? -1 : mainPane_->ValueToY(goods->GetValue(GoodsFieldId::kBid));
  DashedHorizontal(dc, 4, 3, plot.left, plot.right, y, 1, kAskLineColor);
  const std::wstring text = WideText(goods->GetText(GoodsFieldId::kAsk));
  gfx::CFont* oldFont = dc->SelectObject(ChartColors::Get().Font("font_number_12"));
  // Kept as a member because DrawMarks clears it with the other drawn areas; the text is drawn
  // into a copy so that the rectangle stays as computed.
  askTag_ = AskTagArea(y, bidY, dc->GetTextExtent(std::wstring_view(text)).cx);
  askLineDrawn_ = AskLineArea(y, bidY);
  if (InPaint(askTag_)) {
    Tag(dc, askTag_, kAskLineColor);
    dc->SetTextColor(RGB(255, 255, 255));
    const int oldMode = dc->SetBkMode(gfx::TRANSPARENT);
    gfx::CRect textRect = askTag_;
    dc->DrawText(std::wstring_view(text), &textRect, gfx::DT_CENTER | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
    dc->SetBkMode(oldMode);
  }
  dc->SelectObject(oldFont);
}

// Only the top matters, so the width passed is 0. With the ask at 190 and the bid at 200 the
// line's own area starts at 181, but the tag was moved up to 173, so the area runs from 173 to
// 200.
gfx::CRect CBlockKLine::AskLineArea(int askY, int bidY) const {
  gfx::CRect area = PriceLineArea(askY);
  area.top = std::min(area.top, AskTagArea(askY, bidY, 0).top);
  return area;
}

gfx::CRect CBlockKLine::PriceLineArea(int y) const {
  // The tag runs from the plot's edge into the label column, as wide as its text.
  win::RECT client{};
  win::GetClientRect(hwnd_, &client);
  // Reaches to the window's right edge rather than to the end of a text, so one area covers both
  // the old and the new price whatever their widths. The rows y - 9 to y + 9 hold the tag and the
  // line.
  return gfx::CRect(mainPane_->GetAxisRect().left, y - 9, client.right, y + 10);
}

gfx::CRect CBlockKLine::LivePriceArea(int y) const {
  const gfx::CRect plot = mainPane_->GetAxisRect();
  return gfx::CRect(plot.left, y - 12, plot.right, y + 13);
}

// Adds the areas a new quote changes: first where the quote-driven parts were drawn last, then
// where they would be drawn now. Both are needed, or a line that moved would leave its old picture
// behind. The areas are appended; what the caller already has in the list stays.
void CBlockKLine::LiveAreas(std::vector<gfx::CRect>* out) {
  for (const gfx::CRect& r : {valueBox_, priceLineDrawn_, livePriceDrawn_, askLineDrawn_})
    if (!r.IsRectEmpty()) out->push_back(r);
  // A trade box's price only where its text or colour moved.
  for (int i = 0; i < 2; ++i)
    if (!tradeButtons_[i].IsRectEmpty() && !(TradePrice(i) == tradeShown_[i])) out->push_back(TradeValueRect(i));
  IGoods* goods = context_ ? context_->GetGoods() : nullptr;
  if (!goods || !mainPane_ || context_->GetBarCount() == 0) return;
  const gfx::CRect plot = mainPane_->GetAxisRect();
  // Gives -1 for a price off the plot, which skips its area and also serves AskLineArea as the
  // sign that no bid tag stands in the way.
  auto at = [&](int16_t field) {
    const int y = mainPane_->ValueToY(goods->GetValue(field));
    return plot.top < y && y < plot.bottom ? y : -1;
  };
  if (options_.showPriceLine) {
    const int bidY = at(GoodsFieldId::kBid);
    if (bidY >= 0) out->push_back(PriceLineArea(bidY));
    // The ask is asked for inside the price line option because DrawMarks draws both lines under
    // it; the conditions here must follow those of the drawing, or a line would appear without its
    // area being repainted.
    if (const int askY = at(GoodsFieldId::kAsk); askY >= 0 && MarksDownTrade()) out->push_back(AskLineArea(askY, bidY));
  }
  if (referenceMode_ == 1 || referenceMode_ == 2)
    if (const int y = at(referenceMode_ == 1 ? GoodsFieldId::kAsk : GoodsFieldId::kBid); y >= 0)
      out->push_back(LivePriceArea(y));
}

// Draws each quick trade's opening tag and its two levels, and records their rectangles in
// quickAreas_ for QuickMarkClicks and MarkHover. The list is emptied before the early return, so
// nothing stays clickable when nothing is drawn.
void CBlockKLine::DrawQuickMarks(gfx::CDC* dc) {
  quickAreas_.clear();
  if (quickMarks_.empty() || !context_->GetBar(context_->GetVisibleBegin()) || context_->GetBarCount() == 0) return;
  const ChartColors& colors = ChartColors::Get();
  const gfx::CRect plot = mainPane_->GetAxisRect();
  const int64_t lastStart = context_->GetBarTime(context_->GetBarCount() - 1);
  const int64_t firstStart = context_->GetBarTime(context_->GetVisibleBegin());
  gfx::CFont* oldFont = dc->SelectObject(colors.Font("font_number_12"));
  const int oldMode = dc->SetBkMode(gfx::TRANSPARENT);
  const std::wstring stopLossText = Tr(L"13_8"), takeProfitText = Tr(L"13_7");
  // Both level tags are as wide as the take-profit text, so the two stand flush.
  const int levelWidth = dc->GetTextExtent(std::wstring_view(takeProfitText)).cx + 16;
  auto height = [](const char* image, int fallback) {
    const gfx::Surface* s = SkinImage(image);
    return s ? s->Height() : fallback;
  };
  for (const ChartQuickPosition& q : quickMarks_) {
    QuickArea area;
    area.id = q.id;
    const bool selected = q.id == selectedQuick_;
    // A trade opened while the last bar is still running is placed on that bar: with the bar
    // starting at 1200, a trade at 1230 is looked up as 1200.
    const int64_t t = std::min(q.createTime, lastStart);
    const int index = context_->TimeToIndex(t);
    const int x = context_->IndexToX(index), y = mainPane_->ValueToY(q.createPrice);
    // Quick trades number up 2 and down 1; without the skin's tags, each in its direction's colour.
    const gfx::COLORREF color = q.buyType == 2 ? colors.Up() : colors.Down();
    // A trade opened at or before the first visible bar gets no opening tag, but its levels below
    // are still drawn, because they run across the whole plot.
    if (options_.showQuickTags && index != -1 && t > firstStart && plot.PtInRect(gfx::CPoint(x, y))) {
      if (selected || q.aboutClose) {
        const int w = dc->GetTextExtent(std::wstring_view(q.label)).cx + 40, h = height("c_r_bg", 24);
        // Right and bottom are computed from left and top, so an odd size is not lost to the
        // halving: a width of 91 gives x - 45 to x + 46.
        area.tag = gfx::CRect(x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h);
        if (InPaint(area.tag)) {
          SkinTag(dc, q.buyType == 2 ? "c_g_bg" : "c_r_bg", area.tag, 32, 12, color);
          dc->SetTextColor(colors.Color("white"));
          gfx::CRect text(area.tag.left + 24, area.tag.top, area.tag.right, area.tag.bottom);
          dc->DrawText(std::wstring_view(q.label), &text, gfx::DT_LEFT | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
        }
      } else {
        const char* dot = q.buyType == 2 ? "g_bg" : "r_bg";
        const gfx::Surface* image = SkinImage(dot);
        const int half = image ? image->Width() / 2 : 5;
        // Without an image the dot is a square 10 pixels wide.
        area.tag = gfx::CRect(x - half, y - half, x + half, y + half);
        if (!image || !SkinImageAt(dc, dot, gfx::CPoint(x - image->Width() / 2, y - image->Height() / 2)))
          dc->FillSolidRect(area.tag, color);
      }
    }
    // A level: its tag at the plot's left edge naming it, then its line to the right edge.
    auto level = [&](double price, bool show, const char* image, const char* imageSelected, const std::wstring& text,
                     gfx::COLORREF strong, gfx::COLORREF soft, gfx::CRect& tag, gfx::CRect& line) {
      // A level that is hidden, unset or off the plot leaves its tag and line rectangles empty, so
      // it cannot be clicked either.
      if (!show || price <= 0) return;
      const int ly = mainPane_->ValueToY(price);
      if (!(plot.top < ly && ly < plot.bottom)) return;
      // The height comes from the selected image in both states, so a tag does not change size
      // when it is clicked.
      const int h = height(imageSelected, 18);
      tag = gfx::CRect(plot.left + 4, ly - h / 2, plot.left + 4 + levelWidth, ly - h / 2 + h);
      if (InPaint(tag)) {
        SkinTag(dc, selected ? imageSelected : image, tag, 12, 12, selected ? strong : soft);
        dc->SetTextColor(selected ? colors.Color("white") : strong);
        gfx::CRect r = tag;
        dc->DrawText(std::wstring_view(text), &r, gfx::DT_CENTER | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
      }
      // Five rows high although the line is drawn only one or two pixels thick, which makes it
      // easier to hit.
      line = gfx::CRect(tag.right + 4, ly - 2, plot.right, ly + 3);
      DashedHorizontal(dc, selected ? 6 : 3, selected ? 3 : 2, tag.right + 4, plot.right, ly, selected ? 2 : 1,
                       selected ? strong : soft);
    };
    level(q.stopLossPrice, options_.showStopLossTags, "m_r", "m_r_h", stopLossText, RGB(250, 43, 73),
          RGB(253, 172, 184), area.stopLoss, area.stopLossLine);
    level(q.stopProfitPrice, options_.showTakeProfitTags, "m_g", "m_g_h", takeProfitText, RGB(0, 170, 101),
          RGB(129, 204, 199), area.takeProfit, area.takeProfitLine);
    quickAreas_.push_back(std::move(area));
  }
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldFont);
}

// Side 0 is the bid and side 1 the ask. DrawTradeBar stores the result as shown and LiveAreas
// compares a fresh one with it, so text and colour must both come from here. Once trading is
// closed the colour is gray whichever way the price moved.
CBlockKLine::ShownPrice CBlockKLine::TradePrice(int side) const {
  IGoods* goods = context_->GetGoods();
  if (!goods) return {};
  const FormattedValue price = goods->Format(side ? GoodsFieldId::kAsk : GoodsFieldId::kBid);
  const ChartColors& colors = ChartColors::Get();
  return {WideText(price.text), goods->IsTradingClosed() ? colors.Color("x_text_gray")
                                                         : colors.Color(std::string(price.color.begin(), price.color.end()))};
}

// The rows under the caption: a box from 32 to 72 has its price from 50 to 70. Keeping the caption
// out lets a new price be repainted without it.
gfx::CRect CBlockKLine::TradeValueRect(int side) const {
  const gfx::CRect& r = tradeButtons_[side];
  return gfx::CRect(r.left, r.top + 18, r.right, r.bottom - 2);
}

void CBlockKLine::DrawTradeBar(gfx::CDC* dc) {
  // Emptied first, so that a bar which is switched off leaves no buttons from an earlier paint.
  tradeButtons_[0] = tradeButtons_[1] = gfx::CRect();
  IGoods* goods = context_->GetGoods();
  if (options_.topBarMode != 1 || !goods || !mainPane_) return;
  const ChartColors& colors = ChartColors::Get();
  const gfx::CRect plot = mainPane_->GetAxisRect();
  const int top = options_.compact ? 8 : 32;
  const int oldMode = dc->SetBkMode(gfx::TRANSPARENT);
  gfx::CFont* oldFont = dc->SelectObject(colors.Font("font_number_12"));
  const wchar_t* ids[2] = {L"2_3", L"2_4"};
  // Two 96 px boxes side by side where the plot holds them; on a narrower plot (a small chart of
  // the four) narrower ones while each holds its words and a price, else one above the other:
  // they ran into the price scale. Prices are not measured, so the boxes keep their place as
  // the quotes move.
  constexpr int kWide = 96, kGap = 2, kMargin = 8, kPrice = 72;
  int narrowest = kPrice;
  for (const wchar_t* id : ids) narrowest = std::max<int>(narrowest, dc->GetTextExtent(std::wstring_view(Tr(id))).cx + 8);
  // With 72 as the narrowest, a plot 300 wide gives 141, cut to 96; 190 gives 86, still side by
  // side; 150 gives 66, which is too narrow, so the boxes are stacked and may be 96 wide again.
  int width = std::min(kWide, (plot.Width() - 2 * kMargin - kGap) / 2);
  const bool stacked = width < narrowest;
  if (stacked) width = std::min(kWide, plot.Width() - 2 * kMargin);
  const int span = stacked ? width : 2 * width + kGap;
  int left = plot.left + kMargin;
  // The boxes move to the right side once the cursor is in the plot's right third. DrawValueBox
  // uses the same two-thirds mark to go to the opposite side, so the two must change together or
  // they would cover each other.
  if (context_->GetShowPrice() && context_->GetCursorPos().x > plot.left + 2 * (plot.Width() / 3))
    left = plot.right - span - 6;
  for (int i = 0; i < 2; ++i) {
    const int x = stacked ? left : left + i * (width + kGap), y = stacked ? top + i * (40 + kGap) : top;
    const gfx::CRect r(x, y, x + width, y + 40);
    // Recorded before the InPaint test: the box has its place even when this paint does not touch
    // it.
    tradeButtons_[i] = r;
    tradeShown_[i] = TradePrice(i);
    if (!InPaint(r)) continue;
    CChartEx::DrawBoxRect(dc, r.left, r.top, r.right, r.bottom, colors.Color("tips_background"), colors.Color("line"));
    dc->SetTextColor(colors.Color("x_text_5"));
    gfx::CRect label(r.left, r.top + 2, r.right, r.top + 18);
    // A price change repaints only the value's rows, and the caption is then neither translated
    // nor drawn again.
    if (InPaint(label)) {
      tradeLabels_[i] = Tr(ids[i]);
      dc->DrawText(std::wstring_view(tradeLabels_[i]), &label, gfx::DT_CENTER | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
    }
    dc->SetTextColor(tradeShown_[i].color);
    gfx::CRect value = TradeValueRect(i);
    dc->DrawText(std::wstring_view(tradeShown_[i].text), &value, gfx::DT_CENTER | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
  }
  dc->SelectObject(oldFont);
  dc->SetBkMode(oldMode);
}

void CBlockKLine::DrawValueBox(gfx::CDC* dc) {
  // Emptied before the conditions, so LiveAreas does not go on listing a box that is no longer
  // shown.
  valueBox_ = gfx::CRect();
  if (!mouseInside_ || !context_->GetShowPrice() || context_->GetBarCount() == 0 || !mainPane_) return;
  const KData* bar = context_->GetBar(context_->GetHoverIndex());
  // A bar without a start time has nothing to put in the heading, so no box is shown for it.
  if (!bar || bar->start == 0) return;
  const ChartColors& colors = ChartColors::Get();
  const gfx::CRect plot = mainPane_->GetAxisRect();
  const int top = options_.compact ? 8 : options_.fixedCrosshair ? 48 : 32;
  const bool right = context_->GetCursorPos().x < plot.left + 2 * (plot.Width() / 3);
  // With a plot from 0 to 900, a cursor at 500 puts the box at 771 to 901 and one at 700 puts it
  // at 0 to 130. The height of 138 is the 18 pixel heading and six rows of 20, so another row
  // below needs it raised.
  valueBox_ = right ? gfx::CRect(plot.right - 129, top, plot.right + 1, top + 138)
                    : gfx::CRect(plot.left, top, plot.left + 130, top + 138);
  CChartEx::DrawBoxRect(dc, valueBox_.left, valueBox_.top, valueBox_.right, valueBox_.bottom,
                        colors.Color("tips_background"), colors.Color("line"));
  const int oldMode = dc->SetBkMode(gfx::TRANSPARENT);
  gfx::CFont* oldFont = dc->SelectObject(colors.Font("font_number_12"));
  const int period = context_->GetPeriod();
  // Periods 0 and 1 show the time of day and those above 7 the date; the ones between use the
  // short time text.
  const std::wstring when = period < 2 ? FormatTimeOfDay(bar->start) : period > 7 ? GetDateText(*bar) : GetShortTimeText(*bar);
  dc->SetTextColor(colors.Color("title"));
  gfx::CRect head(valueBox_.left + 8, valueBox_.top + 2, valueBox_.right - 8, valueBox_.top + 18);
  dc->DrawText(std::wstring_view(when), &head, gfx::DT_LEFT | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
  const std::pair<const wchar_t*, BarText> rows[] = {
      {L"2_12", GetOpenText(*bar)},   {L"2_16", GetHighText(*bar)},  {L"2_17", GetLowText(*bar)},
      {L"2_13", GetCloseText(*bar)}, {L"2_14", GetChangeText(*bar)}, {L"2_154", GetChangePercentText(*bar)}};
  int y = valueBox_.top + 18;
  for (const auto& [id, value] : rows) {
    gfx::CRect r(valueBox_.left + 8, y, valueBox_.right - 8, y + 20);
    dc->SetTextColor(colors.Color("x_text_5"));
    dc->DrawText(std::wstring_view(Tr(id)), &r, gfx::DT_LEFT | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
    dc->SetTextColor(colors.Color(std::string(value.color.begin(), value.color.end())));
    dc->DrawText(std::wstring_view(value.text), &r, gfx::DT_RIGHT | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
    y += 20;
  }
  dc->SelectObject(oldFont);
  dc->SetBkMode(oldMode);
}

// ---- chart menu --------------------------------------------------------------------------------

bool CBlockKLine::BuildChartMenu(kit::SMenu& menu, gfx::CPoint p) {
  IGoods* goods = context_->GetGoods();
  if (quickMode_ || !options_.contextMenu || !goods) return false;
  // Remembered for command 21, which opens the settings of the pane that was clicked. It is reset
  // first so that a click outside every plot does not leave the previous pane chosen.
  menuPane_ = -1;
  for (size_t i = 0; i < panes_.size(); ++i)
    if (panes_[i]->GetAxisRect().PtInRect(p)) menuPane_ = static_cast<int>(i);
  if (menuPane_ < 0) return false;
  if (!menu.LoadMenu("SMenu:kline")) return false;
  const std::string code = goods->GetCode();
  int count = 0;
  CAlarmDataMgr::GetInstance().GetAlarms(code, [&](bool, const std::vector<AlarmItem>& list) {
    count = static_cast<int>(list.size());
  });
  menu.EnableMenuItem(5, count > 0);
  menu.SetItemText(5, Fill(Tr(L"2_66"), std::to_wstring(count)));
  menu.SetItemText(1, Tr(goods->IsFavorite() ? L"2_41" : L"2_40"));
  // Ids carry their value: 30 plus the number of panes, and 41 plus the period. Two panes check
  // item 32, period 0 checks item 41; OnChartMenuCommand subtracts the same numbers, so both must
  // change together.
  menu.CheckMenuItem(paneCount_ + 30, true);
  menu.CheckMenuItem(context_->GetPeriod() + 41, true);
  return true;
}

void CBlockKLine::OnChartMenuCommand(int id) {
  IGoods* goods = context_->GetGoods();
  if (!goods) return;
  const win::HWND main = AppServices::GetMainHwnd();
  if (id == 1) {
    // Read once before the change, so the list and the instrument's own flag are switched by the
    // same earlier state.
    const bool favourite = goods->IsFavorite();
    if (favourite) CGoodsZXGManager::GetInstance().RemoveFavorite(goods->GetCode());
    else CGoodsZXGManager::GetInstance().AddFavorite(goods->GetCode());
    goods->SetFavorite(favourite ? 0 : 1);
  } else if (id == 5) {
    win::PostMessage(main, WM_OPEN_ALERT_PANEL, goods->GetId(), 0);
  } else if (id >= 31 && id <= 33) {
    // The chart applies the choice itself and then tells the main window, here with 1 to 3 for ids
    // 31 to 33; periods below go out as 0 to 8 for 41 to 49.
    SetPaneCount(id - 30);
    win::PostMessage(main, WM_CHART_PANES_CHOSEN, id - 30, 0);
  } else if (id >= 41 && id <= 49) {
    SetPeriod(id - 41);
    win::PostMessage(main, WM_CHART_PERIOD_CHOSEN, id - 41, 0);
  } else if (id == 21 && menuPane_ >= 0 && menuPane_ < static_cast<int>(panes_.size())) {
    // The pane index dates from when the menu was built, so it is checked against the present list
    // before use.
    if (ChartHooks::Get().openIndicatorDialog) ChartHooks::Get().openIndicatorDialog(panes_[static_cast<size_t>(menuPane_)]);
  }
}

void CBlockKLine::OnRButtonDown(int x, int y) {
  kit::SMenu menu;
  if (!BuildChartMenu(menu, gfx::CPoint(x, y))) return;
  // The menu opens a little to the right of and below the pointer, in screen coordinates as
  // TrackPopupMenu needs them.
  win::POINT sp{x + 8, y + 12};
  win::ClientToScreen(hwnd_, &sp);
  // With TPM_RETURNCMD the call returns the chosen id once the menu closes. A menu closed without
  // a choice gives 0, which matches no command.
  OnChartMenuCommand(menu.TrackPopupMenu(kit::TPM_RETURNCMD, sp.x, sp.y, hwnd_));
}

}  // namespace chart
