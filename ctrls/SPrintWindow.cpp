#include "ctrls/SPrintWindow.h"

#include "platform/kit/SApplication.h"
#include "platform/kit/SHostWnd.h"

using namespace kit;

void SPrintWindow::Renew() {
  SWindow* tab = GetParent();
  if (!tab) return;
  const CRect rc = tab->GetWindowRect();
  if (rc.IsRectEmpty()) return;
  // As dense as the window it shows in, so that the picture is not stretched there.
  SHostWnd* host = GetHostWnd();
  auto picture = SApplication::Get().GetRenderFactory()->CreateRenderTarget(rc.Size(), host ? host->GetScale() : 100);
  if (!picture) return;
  picture->SetOrigin(CPoint(-rc.left, -rc.top));
  tab->PaintTree(picture.get(), rc);
  picture->SetOrigin(CPoint());
  m_picture = std::move(picture);
}

void SPrintWindow::DrawTo(IRenderTarget* target, const CRect& rc) {
  if (m_picture && target) target->BitBlt(rc, *m_picture, CPoint(0, 0), 255);
}
