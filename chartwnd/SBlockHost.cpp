/*
 * Keeps a native K-line block in step with a layout element. Size and visibility changes both
 * create the block the first time the element is visible with a non-empty rectangle, and otherwise
 * go to Sync, which moves, shows or hides the native window.
 */
#include "chartwnd/SBlockHost.h"

#include "chart/BlockKLine.h"
#include "chart/ChartApi.h"
#include "chart/ChartColors.h"
#include "platform/kit/SHostWnd.h"
#include "platform/win/Window.h"

SBlockHost::SBlockHost() = default;

SBlockHost::~SBlockHost() { block_.reset(); }

// Both values are read once, when the block is created; a later change does not reach an existing
// block.
kit::HRESULT SBlockHost::OnAttribute(const std::string& n, const std::string& v, bool loading) {
  if (n == "preset") {
    preset_ = v;
    return kit::S_FALSE;
  }
  if (n == "period") {
    period_ = std::atoi(v.c_str());
    return kit::S_FALSE;
  }
  return SWindow::OnAttribute(n, v, loading);
}

chart::CBlockKLine* SBlockHost::GetBlock(bool create) {
  if (!block_ && create) {
    kit::SHostWnd* host = GetHostWnd();
    if (!host || !host->GetHwnd()) return nullptr;
    gfx::CRect rc(m_rect.left, m_rect.top, m_rect.right, m_rect.bottom);
    // A caller may ask for the block before layout has given a size; a later Sync sets the real
    // one.
    if (rc.IsRectEmpty()) rc = gfx::CRect(0, 0, 1, 1);
    block_ = chart::CreateKLineChart(host->GetHwnd(), rc, 0, period_, preset_);
    Sync();
  }
  return block_.get();
}

void SBlockHost::Sync() {
  // The native window can be gone while the object still exists, for instance when its parent was
  // destroyed.
  if (!block_ || !block_->GetHwnd() || !win::IsWindow(block_->GetHwnd())) return;
  const bool shown = IsVisible(true) && !m_rect.IsRectEmpty();
  // A hidden block is not moved; it catches up with the element when shown again.
  if (shown) win::MoveWindow(block_->GetHwnd(), m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), win::TRUE);
  win::ShowWindow(block_->GetHwnd(), shown ? win::SW_SHOWNA : win::SW_HIDE);
}

void SBlockHost::OnSize() {
  if (!block_ && IsVisible(true) && !m_rect.IsRectEmpty()) GetBlock(true);
  else Sync();
}

void SBlockHost::OnHostCreated() {}

void SBlockHost::OnVisibilityChanged() {
  if (!block_ && IsVisible(true) && !m_rect.IsRectEmpty()) GetBlock(true);
  else Sync();
}

void SBlockHost::OnColorizeOrThemeChanged() {
  SWindow::OnColorizeOrThemeChanged();
  // The colours are reloaded first, so the repaint uses the new ones.
  chart::ChartColors::Get().Reload();
  if (block_) block_->Invalidate();
}

void SBlockHost::OnLanguageChanged() {
  SWindow::OnLanguageChanged();
  if (block_) block_->Invalidate();
}

void SBlockHost::OnDestroy() {
  block_.reset();
  SWindow::OnDestroy();
}
