#pragma once
// SPrintWindow: the picture of a browser tab for its drag. A hidden child element of the tab that
// holds an off-screen copy of what the tab's window shows in the tab's rectangle (the tab's
// top-left corner at the copy's (0, 0)). The tab renews it when the left button goes down on it;
// nothing renews it during a drag. UI thread only.

#include <memory>

#include "platform/kit/SWindow.h"

class SPrintWindow : public kit::SWindow {
 public:
  static constexpr const char* kClassName = "printwindow";
  const char* GetObjectClass() const override { return kClassName; }
  SPrintWindow() { m_visible = false; }

  // Paints the parent (the tab) with its children into a new picture of the tab's size.
  void Renew();
  // Copies the picture, from its (0, 0), into rc of the target.
  void DrawTo(kit::IRenderTarget* target, const kit::CRect& rc);
  kit::IRenderTarget* GetPicture() const { return m_picture.get(); }

 private:
  std::unique_ptr<kit::IRenderTarget> m_picture;
};
