/*
 * Draws one pane of the chart engine, with its value axis and crosshair, into an off-screen buffer
 * and copies that to the render target. SetContext has to come first: it makes the pane, the
 * buffer and the hidden window that receives the end of a calculation. The state of the cross
 * lives in the context: the mouse handlers write it there and notify the context's owner, while
 * painting and UpdateInfo read it back.
 */
#include "chartwnd/SChart.h"

#include <algorithm>
#include <cstdio>

#include "chart/BarText.h"
#include "chart/ChartColors.h"
#include "chart/ChartEx.h"
#include "chartwnd/ChartPaint.h"
#include "platform/gfx/Canvas.h"
#include "platform/kit/RenderGfx.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SHostWnd.h"
#include "platform/kit/Text.h"
#include "platform/win/Window.h"
#include "quote/GoodsFieldId.h"
#include "quote/IGoods.h"

namespace {

// ChartColor returns an opaque colour; the drawing calls here take a COLORREF, so the alpha byte
// is cleared.
gfx::COLORREF Color(std::string_view name) { return chartwnd::ChartColor(name) & 0x00FFFFFFu; }

std::string Utf8(const std::u16string& text) { return kit::WToUtf8(std::wstring(text.begin(), text.end())); }

}  // namespace

SChart::SChart() = default;

// The context must still exist here if it was given to SetContext. The listener goes first, so the
// context no longer refers to this element, then the pane, and last the window whose handle the
// pane was given.
SChart::~SChart() {
  if (pane_ && context_) context_->RemoveListener(this);
  pane_.reset();
  if (notify_) win::DestroyWindow(notify_);
}

kit::HRESULT SChart::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "ind") {
    // Handed to the pane in SetContext; setting it later does not change a pane that already
    // exists.
    indicator_ = kit::Utf8ToW(v);
    return kit::S_FALSE;
  }
  if (n == "mainchart") {
    const std::string lower = kit::ToLowerAscii(v);
    // Any value except "0" and "false", in either case of letters, means a main chart.
    mainChart_ = lower != "0" && lower != "false";
    return kit::S_FALSE;
  }
  return SWindow::OnAttribute(n, v, loading);
}

void SChart::SetContext(chart::CChartContext* context) {
  // The first call wins. A second one would otherwise register the listener again and replace the
  // notice window without destroying it.
  if (pane_) return;
  context_ = context;
  // A message-only window is never on screen; it gives the pane a handle to notify, and the notice
  // is handled on the thread that created the window.
  notify_ = win::CreateWindowEx(0, "", "chart pane notices", 0, 0, 0, 0, 0, win::HWND_MESSAGE,
                                [this](win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
                                  if (msg == chart::WM_CHART_CALC_DONE) {
                                    OnCalcDone();
                                    return 0;
                                  }
                                  return win::DefWindowProc(h, msg, wp, lp);
                                });
  pane_ = std::make_unique<chart::CChartEx>(mainChart_ ? 1 : 0, context_, notify_);
  if (context_) context_->AddListener(this);
  pane_->SetIndicator(indicator_);
  // The buffer starts empty and gets its size from Relayout just below.
  buffer_ = kit::SApplication::Get().GetRenderFactory()->CreateRenderTarget(kit::CSize(0, 0));
  Relayout();
}

void SChart::OnCalcDone() {
  if (!pane_) return;
  // The pane takes in the result before the repaint is requested, so the next paint shows it.
  pane_->OnCalcDone();
  Invalidate();
}

void SChart::SetGoods(IGoods* goods) {
  // Setting the same instrument again keeps the calculated result. The pointer is only stored, so
  // the instrument must outlive its use here.
  if (goods == goods_) return;
  goods_ = goods;
  Relayout();
  // Result and calculation data belong to the previous instrument and must not be drawn for the
  // new one.
  if (pane_) pane_->DropResult();
  if (pane_) pane_->ReleaseCalcData();
}

// The pane works in coordinates that start at the element's own corner, the same as the buffer.
// Its range is calculated after the margins and the rectangle are set, and the buffer is resized
// to match.
void SChart::Relayout() {
  if (!pane_) return;
  const kit::CRect r = GetClientRect();
  pane_->SetShowTitle(0);
  pane_->SetMargins(0, kAxisWidth);
  pane_->SetRect(gfx::CRect(0, 0, r.Width(), r.Height()));
  pane_->CalcRange();
  if (buffer_) buffer_->Resize(kit::CSize(r.Width(), r.Height()));
}

// Without a pane the result is 0, which a caller cannot tell from a real position at the top.
int SChart::ValueToY(double price) const { return pane_ ? pane_->ValueToY(price) : 0; }

void SChart::GetValuesAt(std::vector<std::wstring>& out, int index) {
  // Cleared before the checks, so a missing pane or a negative index gives an empty list and not
  // the labels of an earlier bar.
  out.clear();
  if (pane_ && index >= 0) pane_->GetLineLabels(out, index);
}

// Mouse points arrive in the coordinates of the client rectangle, the pane's begin at zero: with
// the element at (200,50), the point (260,90) becomes (60,40).
kit::CPoint SChart::ToLocal(kit::CPoint pt) const {
  const kit::CRect r = GetClientRect();
  return {pt.x - r.left, pt.y - r.top};
}

// ---- painting --------------------------------------------------------------------------------

void SChart::OnPaint(kit::IRenderTarget* rt) { Draw(rt); }

void SChart::Draw(kit::IRenderTarget* rt) {
  const kit::CRect client = GetClientRect();
  auto* buffer = dynamic_cast<kit::GfxRenderTarget*>(buffer_.get());
  // Until SetContext has made the buffer there is nothing to draw into, and the target is left
  // untouched.
  if (client.IsRectEmpty() || !buffer) return;
  gfx::CDC dc(&buffer->Surface());
  const int w = client.Width(), h = client.Height();
  dc.FillSolidRect(gfx::CRect(0, 0, w, h), Color("x_background"));
  if (pane_) {
    pane_->DrawLayers(&dc);
    // Marks the left edge of the strip that Relayout reserved for the axis.
    gfx::CPen line(gfx::PS_SOLID, 1, Color("x_color_line"));
    gfx::CPen* old = dc.SelectObject(&line);
    dc.MoveTo(w - kAxisWidth, 0);
    dc.LineTo(w - kAxisWidth, h);
    dc.SelectObject(old);
    DrawCrosshair(&dc);
  }
  // Drawing is finished and the surface marked as changed before the copy, so the target receives
  // the complete frame.
  dc.Detach();
  buffer->Surface().MarkDirty();
  rt->BitBlt(client, *buffer, {0, 0});
}

// Uses pane_ unchecked; Draw calls it only when there is one.
void SChart::DrawCrosshair(gfx::CDC* dc) {
  if (!context_ || !context_->GetShowPrice()) return;
  const gfx::CRect plot = pane_->GetAxisRect();
  const gfx::CPoint cursor = context_->GetCursorPos();
  const gfx::COLORREF cross = Color("color_chart_cross_line");
  gfx::CPen dash(gfx::PS_DASH, 1, cross);
  gfx::CPen* old = dc->SelectObject(&dash);
  // A cleared cross (the pointer left the control) has no bar to mark.
  if (context_->GetCrossIndex() >= 0) {
    // The vertical line snaps to the bar of the cross index, while the horizontal one follows the
    // pointer itself.
    const int x = context_->IndexToX(context_->GetCrossIndex());
    dc->MoveTo(x, plot.top + 1);
    dc->LineTo(x, plot.bottom - 1);
  }
  // Right and bottom are excluded, so a pointer over the axis strip gets neither a horizontal line
  // nor a price tip.
  const bool inside = cursor.x >= plot.left && cursor.x < plot.right && cursor.y >= plot.top && cursor.y < plot.bottom;
  if (inside) {
    dc->MoveTo(plot.left, cursor.y);
    dc->LineTo(plot.right - 1, cursor.y);
  }
  dc->SelectObject(old);
  if (!inside) return;
  // The tip fills the axis strip beside the pointer: with plot.right 540, a width of 600 and the
  // pointer at y 100 it spans 544 to 596 and 90 to 110.
  const gfx::CRect tip(plot.right + 4, cursor.y - 10, GetClientRect().Width() - 4, cursor.y + 10);
  dc->FillSolidRect(tip, Color("color_price_tips_bg"));
  gfx::CBrush frame(cross);
  dc->FrameRect(tip, &frame);
  char text[64];
  std::snprintf(text, sizeof text, pane_->GetValueFormat().c_str(), pane_->YToValue(cursor.y));
  gfx::CFont* oldFont = dc->SelectObject(chart::ChartColors::Get().Font("font_number_12"));
  dc->SetBkMode(gfx::TRANSPARENT);
  dc->SetTextColor(Color("x_text_normal"));
  gfx::CRect box = tip;
  dc->DrawText(std::string_view(text), &box, gfx::DT_CENTER | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
  dc->SelectObject(oldFont);
}

// ---- mouse -----------------------------------------------------------------------------------

void SChart::OnLButtonDown(kit::CPoint pt, unsigned) { OnClick(ToLocal(pt)); }

// The second press of a quick pair arrives as a double click, so it has to toggle as well; two
// fast clicks end in the state they began with.
void SChart::OnLButtonDblClk(kit::CPoint pt, unsigned) { OnClick(ToLocal(pt)); }

void SChart::OnClick(kit::CPoint local) {
  if (!context_) return;
  if (context_->GetShowPrice()) {
    context_->SetShowPrice(0);
  } else {
    // The position is set before the cross is switched on, so it never appears at an old place.
    TrackCross(local);
    context_->SetShowPrice(1);
  }
  context_->NotifyOwner();
  Invalidate();
}

void SChart::TrackCross(kit::CPoint local) {
  // Off the plot the index is -1, which the clamp turns into the first bar of the data.
  const int i = std::clamp(context_->XToIndex(local.x), context_->GetDataBegin(),
                           std::max(context_->GetDataBegin(), context_->GetBarCount() - 1));
  // With data beginning at 5 and 200 bars, index 250 becomes 199. The std::max above keeps the
  // upper limit from falling below the lower one when there are no bars, as std::clamp requires.
  context_->SetCrossIndex(i);
  context_->SetCursorPos(gfx::CPoint(local.x, local.y));
  context_->SetAnchorPos(gfx::CPoint(local.x, local.y));
}

void SChart::OnMouseMove(kit::CPoint pt, unsigned) {
  // Moving the pointer matters only while the cross is on; a click switches it.
  if (!context_ || !context_->GetShowPrice()) return;
  TrackCross(ToLocal(pt));
  context_->NotifyOwner();
  Invalidate();
}

void SChart::OnMouseLeave() {
  if (!context_ || !context_->GetShowPrice()) return;
  // Only the position is cleared. The cross stays switched on, so the next move over the element
  // brings it back without a click.
  context_->SetCrossIndex(-1);
  context_->SetCursorPos(gfx::CPoint(-1, -1));
  context_->SetAnchorPos(gfx::CPoint(-1, -1));
  context_->NotifyOwner();
  Invalidate();
}

// ---- labels ----------------------------------------------------------------------------------

void SChart::UpdateInfo() {
  // Without an instrument the labels and the price window stay as they are.
  if (!goods_) return;
  auto setPrice = [this](const char* name, int16_t field) {
    kit::SWindow* label = FindChildByName(name);
    if (!label) return;
    const FormattedValue v = goods_->Format(field);
    // While trading is closed the prices are greyed, whatever their direction.
    label->SetAttribute("colorText", goods_->IsTradingClosed() ? std::string("#7989A9") : Utf8(v.color));
    label->SetWindowText(std::wstring(v.text.begin(), v.text.end()));
  };
  setPrice("lb_bid", GoodsFieldId::kBid);
  setPrice("lb_ask", GoodsFieldId::kAsk);
  kit::SWindow* price = FindChildByName("wnd_price");
  if (!price) return;
  // The price window follows the cross: it is hidden whenever the cross is off, or before there is
  // a context or a pane.
  if (!context_ || !context_->GetShowPrice() || !pane_) {
    price->SetVisible(false);
    return;
  }
  price->SetVisible(true);
  // The window sits on the side away from the pointer.
  const gfx::CRect paneRect = pane_->GetRect();
  // For a pane from 0 to 600, a pointer at 100 puts the window at 480 and a pointer at 400 puts it
  // at 4.
  const int x = context_->GetCursorPos().x < (paneRect.left + paneRect.right) / 2 ? paneRect.right - 120 : 4;
  // Placed through its layout position too, so that the next relayout keeps it there.
  price->SetAttribute("pos", std::to_string(x) + ",32,@120,@148");
  const kit::CRect client = GetClientRect();
  // Move takes the coordinates of the client rectangle, hence the added origin; "pos" is relative
  // to the element. The size 120 by 148 must agree in both.
  price->Move(kit::CRect(client.left + x, client.top + 32, client.left + x + 120, client.top + 32 + 148));
  const KData* bar = context_->GetBar(context_->GetCrossIndex());
  // With no bar under the cross the window stays visible and its labels keep their last text.
  if (!bar) return;
  if (kit::SWindow* time = price->FindChildByName("lb_time")) time->SetWindowText(chart::GetTimeText(*bar));
  // Looks only inside the price window and skips a label that the layout does not have.
  auto set = [price](const char* name, const chart::BarText& text) {
    kit::SWindow* label = price->FindChildByName(name);
    if (!label) return;
    label->SetWindowText(text.text);
    label->SetAttribute("colorText", Utf8(text.color));
  };
  set("lb_open", chart::GetOpenText(*bar));
  set("lb_high", chart::GetHighText(*bar));
  set("lb_low", chart::GetLowText(*bar));
  set("lb_close", chart::GetCloseText(*bar));
  set("lb_zd", chart::GetChangeText(*bar));
  set("lb_zdf", chart::GetChangePercentText(*bar));
}
