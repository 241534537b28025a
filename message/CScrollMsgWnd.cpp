#include "message/CScrollMsgWnd.h"

#include "base/AppMessages.h"
#include "base/AppServices.h"
#include "net/XHttpClient.h"
#include "platform/kit/IRenderTarget.h"
#include "platform/kit/SApplication.h"
#include "platform/kit/SObjectFactory.h"
#include "wallet/PopupUi.h"
#include "web/CDlgWebView.h"

namespace {

enum : unsigned { kDwellTimer = 1, kRefreshTimer = 3 };
constexpr unsigned kDwellMs = 4000;
constexpr unsigned kRefreshMs = 60000;
constexpr int kMarkLeft = 16, kMarkSize = 8, kTextLeft = 40;

kit::COLORREF Named(const char* name, kit::COLORREF fallback) { return kit::ParseColor(name).value_or(fallback); }

}  // namespace

CScrollMsgWnd::CScrollMsgWnd() : weak_(std::make_shared<nbase::WeakFlag>()) {}

CScrollMsgWnd::~CScrollMsgWnd() = default;

void CScrollMsgWnd::Refresh() {
  KillTimer(kRefreshTimer);
  KillTimer(kDwellTimer);
  RequestNotices();
  SetTimer(kRefreshTimer, kRefreshMs);
}

void CScrollMsgWnd::RequestNotices() {
  if (AppServices::IsExiting()) return;
  XHttpClient::GetInstance().GetNoticeList(weak_, [this](const XResponse& reply) { OnNoticeReply(reply); });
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
      if (n.id == 0) continue;
      n.importNum = static_cast<int>(popup_ui::Int(item, "importNum"));
      n.title = popup_ui::W(popup_ui::Text(item, "title"));
      n.description = popup_ui::W(popup_ui::Text(item, "description"));
      n.link = popup_ui::Text(item, "link");
      notices_.push_back(std::move(n));
    }
  index_ = 0;
  KillTimer(kDwellTimer);
  if (notices_.size() > 1) SetTimer(kDwellTimer, kDwellMs);
  popup_ui::PostToMain(WM_NOTICE_BADGE, notices_.size(), 0);
  Invalidate();
}

void CScrollMsgWnd::OnTimer(unsigned id) {
  if (id == kRefreshTimer) {
    RequestNotices();
  } else if (id == kDwellTimer && !notices_.empty()) {
    index_ = (index_ + 1) % static_cast<int>(notices_.size());
    Invalidate();
  }
}

void CScrollMsgWnd::OnLanguageChanged() {
  SWindow::OnLanguageChanged();
  // The server words its notices in the language of the request.
  notices_.clear();
  Refresh();
  Invalidate();
}

std::wstring CScrollMsgWnd::LineOf(const Notice& n) { return n.title + L":" + n.description; }

void CScrollMsgWnd::OnPaint(kit::IRenderTarget* rt) {
  DrawBackground(rt, m_rect);
  textArea_ = kit::CRect();
  if (m_rect.IsRectEmpty() || notices_.empty()) return;
  const Notice& n = notices_[index_ % notices_.size()];
  const kit::COLORREF color = n.importNum >= 1 ? Named("@color/x_msg_2", Named("@color/warning", GetTextColor()))
                                               : Named("@color/x_msg_1", GetTextColor());
  const int middle = m_rect.top + m_rect.Height() / 2;
  rt->FillEllipse(kit::CRect(m_rect.left + kMarkLeft, middle - kMarkSize / 2, m_rect.left + kMarkLeft + kMarkSize,
                             middle + kMarkSize / 2),
                  color);
  const std::wstring line = LineOf(n);
  kit::CRect text(m_rect.left + kTextLeft, m_rect.top, m_rect.right, m_rect.bottom);
  rt->DrawText(line, text, kit::DT_LEFT | kit::DT_VCENTER | kit::DT_SINGLELINE | kit::DT_END_ELLIPSIS, GetFont(), color);
  const int width = rt->MeasureText(line, GetFont()).cx;
  textArea_ = kit::CRect(m_rect.left, m_rect.top, std::min(m_rect.right, m_rect.left + kTextLeft + width), m_rect.bottom);
}

std::string CScrollMsgWnd::GetCursorName(kit::CPoint pt) const {
  if (!notices_.empty() && textArea_.PtInRect(pt)) return "hand";
  return SWindow::GetCursorName(pt);
}

void CScrollMsgWnd::OnLButtonUp(kit::CPoint pt, unsigned flags) {
  SWindow::OnLButtonUp(pt, flags);
  if (notices_.empty() || !textArea_.PtInRect(pt)) return;
  const Notice& n = notices_[index_ % notices_.size()];
  popup_ui::Track("5_9_1");
  // A notice without a page has nothing to open.
  if (!n.link.empty()) ShowWebDialog(LineOf(n), popup_ui::W(n.link));
}

void RegisterMessageControls() { kit::SApplication::Get().GetFactory().RegisterWindowClass<CScrollMsgWnd>(); }
