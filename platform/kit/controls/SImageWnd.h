#pragma once
// "img": shows one frame of its skin ("iconIndex", SetIcon) or an image given in code.

#include "platform/kit/IRenderTarget.h"
#include "platform/kit/SWindow.h"

namespace kit {

class SImageWnd : public SWindow {
 public:
  static constexpr const char* kClassName = "img";
  const char* GetObjectClass() const override { return kClassName; }
  void SetIcon(int index);
  int GetIcon() const { return m_iconIndex; }
  void SetImage(BitmapPtr bmp);
  const BitmapPtr& GetImage() const { return m_bmp; }
  void OnPaint(IRenderTarget* rt) override;
  CSize GetDesiredSize(int maxWidth, int maxHeight) override;

 protected:
  HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;

 private:
  int m_iconIndex = 0;
  BitmapPtr m_bmp;
};

}  // namespace kit
