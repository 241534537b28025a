/*
 * Rotates a list of server notices through a one-line window, driven by timers and by replies to
 * notice requests. A successful reply replaces the whole list and starts the cycle through
 * Advance; from there the dwell timer hands over to the slide timer, whose last step calls Advance
 * again. At most one of these two runs at a time, while the refresh timer runs beside them.
 * Painting works from index_ and step_ alone, and leaves behind in textArea_ the region that the
 * cursor and click handlers test.
 */
#include "message/CScrollMsgWnd.h"

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "net/XHttpClient.h"
#include "platform/kit/IRenderTarget.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SObjectFactory.h"
#include "ctrls/PopupUi.h"
#include "web/CDlgWebView.h"

namespace {

enum : unsigned { kDwellTimer = 1, kSlideTimer = 2, kRefreshTimer = 3 };
constexpr unsigned kDwellMs = 4000;
constexpr unsigned kSlideStepMs = 20;
constexpr unsigned kRefreshMs = 60000;
constexpr int kIconLeft = 16, kIconSize = 16, kTextLeft = 40;

kit::COLORREF Named(const char* name, kit::COLORREF fallback) { return kit::ParseColor(name).value_or(fallback); }

}  // namespace

CScrollMsgWnd::CScrollMsgWnd() : weak_(std::make_shared<nbase::WeakFlag>()) {}

CScrollMsgWnd::~CScrollMsgWnd() = default;

// Stops the rotation timers without touching index_, step_ or the list. Rotation starts again from
// OnNoticeReply once a successful reply arrives.
void CScrollMsgWnd::Refresh() {
  KillTimer(kRefreshTimer);
  KillTimer(kDwellTimer);
  KillTimer(kSlideTimer);
  RequestNotices();
  SetTimer(kRefreshTimer, kRefreshMs);
  LoadIcons();
}

void CScrollMsgWnd::LoadIcons() {
  const kit::SApplication& app = kit::SApplication::Get();
  icons_[0] = app.LoadImage("IMG:png_icon_msg");
  icons_[1] = app.LoadImage("IMG:png_icon_msg_1");
}

void CScrollMsgWnd::StopRotation() {
  KillTimer(kDwellTimer);
  KillTimer(kSlideTimer);
  sliding_ = false;
  step_ = 0;
}

// Called both to start a standing period and to end a slide; sliding_ tells the two apart, so
// index_ moves on only after a slide. With three notices, index 2 is followed by (2 + 1) % 3 = 0.
// A single notice gets no timer and stays still.
void CScrollMsgWnd::Advance() {
  const int count = static_cast<int>(notices_.size());
  if (count == 0) return;
  if (count == 1) {
    StopRotation();
    index_ = 0;
    return;
  }
  if (sliding_) {
    // A slide has just finished: the next notice stands in the first row.
    KillTimer(kSlideTimer);
    sliding_ = false;
    step_ = 0;
    index_ = (index_ + 1) % count;
  }
  SetTimer(kDwellTimer, kDwellMs);
}

void CScrollMsgWnd::RequestNotices(nbase::PollGate::Ticket ticket) {
  if (AppServices::IsExiting()) return;
  // The callback never reads the ticket but owns it, so the ticket lives as long as the callback
  // does.
  XHttpClient::GetInstance().GetNoticeList(
      weak_, [this, ticket = std::move(ticket)](const XResponse& reply) { OnNoticeReply(reply); });
}

void CScrollMsgWnd::OnNoticeReply(const XResponse& reply) {
  // A failed reply keeps the notices shown: a passing outage should not wipe them.
  if (!reply.IsSuccess()) return;
  const Json::Value data = reply.GetData();
  notices_.clear();
  if (data.isArray())
    for (const Json::Value& item : data) {
      Notice n;
      n.id = popup_ui::Int(item, "id");
      // Entries with id 0 are dropped here, so they are missing from the count posted below as
      // well.
      if (n.id == 0) continue;
      n.importNum = static_cast<int>(popup_ui::Int(item, "importNum"));
      n.title = popup_ui::W(popup_ui::Text(item, "title"));
      n.description = popup_ui::W(popup_ui::Text(item, "description"));
      n.link = popup_ui::Text(item, "link");
      notices_.push_back(std::move(n));
    }
  // A new list starts from its first notice, standing still.
  StopRotation();
  index_ = 0;
  Advance();
  popup_ui::PostToMain(WM_NOTICE_BADGE, notices_.size(), 0);
  Invalidate();
}

void CScrollMsgWnd::OnTimer(unsigned id) {
  if (id == kRefreshTimer) {
    if (auto ticket = refreshPoll_.Take()) RequestNotices(std::move(ticket));
  } else if (id == kDwellTimer) {
    // Killing the timer makes the dwell a one-shot; Advance sets it again when the slide is over.
    KillTimer(kDwellTimer);
    sliding_ = false;
    if (notices_.size() > 1) SetTimer(kSlideTimer, kSlideStepMs);
  } else if (id == kSlideTimer) {
    sliding_ = true;
    // Steps 1 to 9 only repaint; the tenth calls Advance, which resets step_ to 0 before the
    // repaint, so the new notice is drawn at rest.
    if (++step_ >= kSlideSteps) Advance();
    Invalidate();
  }
}

void CScrollMsgWnd::OnLanguageChanged() {
  SWindow::OnLanguageChanged();
  // The server words its notices in the language of the request.
  notices_.clear();
  // Resets step_ and sliding_, which Refresh leaves alone.
  StopRotation();
  Refresh();
  Invalidate();
}

void CScrollMsgWnd::OnColorizeOrThemeChanged() {
  SWindow::OnColorizeOrThemeChanged();
  LoadIcons();
}

std::wstring CScrollMsgWnd::LineOf(const Notice& n) { return n.title + L":" + n.description; }

void CScrollMsgWnd::DrawNotice(kit::IRenderTarget* rt, int n, const kit::CRect& row) {
  const Notice& notice = notices_[static_cast<size_t>(n) % notices_.size()];
  const bool important = notice.importNum >= 1;
  const kit::COLORREF color = important ? Named("@color/x_msg_2", Named("@color/warning", GetTextColor()))
                                        : Named("@color/x_msg_1", GetTextColor());
  // Centres the icon vertically: a row 30 high puts it from 7 to 23 below the row's top.
  const kit::CRect icon(row.left + kIconLeft, row.top + (row.Height() - kIconSize) / 2, row.left + kIconLeft + kIconSize,
                        row.top + (row.Height() + kIconSize) / 2);
  if (const kit::BitmapPtr& bmp = icons_[important ? 1 : 0]) {
    const kit::CSize size = bmp->Size();
    rt->DrawBitmap(icon, *bmp, kit::CRect(0, 0, size.cx, size.cy));
  }
  kit::CRect text(row.left + kTextLeft, row.top, row.right, row.bottom);
  rt->DrawText(LineOf(notice), text, kit::DT_LEFT | kit::DT_VCENTER | kit::DT_SINGLELINE | kit::DT_END_ELLIPSIS, GetFont(),
               color);
}

void CScrollMsgWnd::OnPaint(kit::IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  // Cleared before the early return, so an empty ticker keeps no clickable area from an earlier
  // paint.
  textArea_ = kit::CRect();
  if (m_rect.IsRectEmpty() || notices_.empty()) return;
  const int count = static_cast<int>(notices_.size());
  const int first = index_ < count ? index_ : 0;
  const int h = m_rect.Height();
  // The notice shown slides up and out while the next one comes in from below.
  const int offset = h * step_ / kSlideSteps;
  rt->PushClipRect(m_rect);
  kit::CRect row(m_rect.left, m_rect.top - offset, m_rect.right, m_rect.top - offset + h);
  DrawNotice(rt, first, row);
  if (count > 1) {
    row.OffsetRect(0, h);
    DrawNotice(rt, (first + 1) % count, row);
  }
  rt->PopClip();
  const int width = rt->MeasureText(LineOf(notices_[static_cast<size_t>(index_ % count)]), GetFont()).cx;
  // The area runs from the left edge, icon included, to the end of the text, but not past the
  // control: a text 200 wide ends at 240 if there is room.
  textArea_ = kit::CRect(m_rect.left, m_rect.top, std::min(m_rect.right, m_rect.left + kTextLeft + width), m_rect.bottom);
}

std::string CScrollMsgWnd::GetCursorName(kit::CPoint pt) const {
  if (!notices_.empty() && !sliding_ && textArea_.PtInRect(pt)) return "hand";
  return SWindow::GetCursorName(pt);
}

void CScrollMsgWnd::OnLButtonUp(kit::CPoint pt, unsigned flags) {
  SWindow::OnLButtonUp(pt, flags);
  if (notices_.empty() || !textArea_.PtInRect(pt) || index_ >= static_cast<int>(notices_.size())) return;
  const Notice& n = notices_[static_cast<size_t>(index_)];
  popup_ui::Track("5_9_1");
  // A notice without a page has nothing to open.
  if (!n.link.empty()) ShowWebDialog(LineOf(n), popup_ui::W(n.link));
}

void RegisterMessageControls() { kit::SApplication::Get().GetFactory().RegisterWindowClass<CScrollMsgWnd>(); }
