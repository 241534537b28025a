#pragma once
// "scrollview": children are laid out in a view of "viewSize" (w,h; -1 = the client's extent,
// "wrap" for the height = what the children need) and scrolled inside the client rectangle.

#include "platform/kit/controls/SPanel.h"

namespace kit {

class SScrollView : public SPanel {
 public:
  static constexpr const char* kClassName = "scrollview";
  const char* GetObjectClass() const override { return kClassName; }
  void SetViewSize(CSize size);
  CSize GetViewSize() const;
  CPoint GetViewOrigin() const { return {m_siHor.pos, m_siVer.pos}; }
  void SetViewOrigin(CPoint pt);
  void UpdateChildrenPosition() override;

 protected:
  HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  void OnScroll(bool vertical, int code, int pos) override;
  void OnSize() override;

 private:
  void UpdateScrollRanges();
  CSize m_viewSpec{-1, -1};  // -1: follow the client; -2: wrap the content
};

}  // namespace kit
