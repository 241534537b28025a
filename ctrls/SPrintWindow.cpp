#include "ctrls/SPrintWindow.h"

#include "platform/kit/SApplication.h"

using namespace kit;

void SPrintWindow::Renew() {
  SWindow* tab = GetParent();
  if (!tab) return;
  const CRect rc = tab->GetWindowRect();
  if (rc.IsRectEmpty()) return;
  auto picture = SApplication::Get().GetRenderFactory()->CreateRenderTarget(rc.Size());
  if (!picture) return;
  picture->SetOrigin(CPoint(-rc.left, -rc.top));
  tab->PaintTree(picture.get(), rc);
  picture->SetOrigin(CPoint());
  m_picture = std::move(picture);
}

void SPrintWindow::DrawTo(IRenderTarget* target, const CRect& rc) {
  if (m_picture && target) target->BitBlt(rc, *m_picture, CPoint(0, 0), 255);
}
