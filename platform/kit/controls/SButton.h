#pragma once
// "button": fires the command event (10000) when clicked, or when Space is pressed while it has
// the focus. Its skin is drawn by state (normal, hover, pushed, disabled). "imgbtn" is a button
// whose face is its skin only.

#include "platform/kit/SWindow.h"

namespace kit {

class SButton : public SWindow {
 public:
  static constexpr const char* kClassName = "button";
  const char* GetObjectClass() const override { return kClassName; }
  SButton();
  void OnLButtonUp(CPoint pt, unsigned flags) override;
  bool OnKeyDown(unsigned vk, unsigned flags) override;
  void OnPaint(IRenderTarget* rt) override;
  CSize GetDesiredSize(int maxWidth, int maxHeight) override;

 protected:
  // A click: the command event. Check boxes and radios change their state first.
  virtual void OnClick();
};

class SImageButton : public SButton {
 public:
  static constexpr const char* kClassName = "imgbtn";
  const char* GetObjectClass() const override { return kClassName; }
};

}  // namespace kit
