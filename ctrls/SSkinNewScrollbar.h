#pragma once
// "newScrollbar": the program's scroll-bar skin. Two images, "srcVert" and "srcHorz", hold only
// the thumb and the rail: the vertical image has one column per state ("states") and two rows
// (thumb, rail); the horizontal one is the same turned. Arrows, corner and gripper are not
// drawn; "hasGripper" gives the nine-patch margin along the bar. Nothing is drawn unless both
// images load. UI thread only.

#include <string>

#include "platform/kit/SSkin.h"
#include "platform/kit/UiDefExtras.h"

class SSkinNewScrollbar : public kit::ISkinObj {
 public:
  static constexpr const char* kClassName = "newScrollbar";
  const char* GetObjectClass() const override { return kClassName; }

  kit::HRESULT SetAttribute(const std::string& lname, const std::string& value) override;
  kit::CSize GetSkinSize() const override { return {}; }
  int GetStates() const override { return m_states; }

  // The part's rectangle in its image (pixels); empty for arrows, corner and gripper.
  kit::CRect GetPartRect(int part, int state, bool vertical) const;
  void Reload();

 protected:
  // state: kit::PackScrollBarState(part, state, vertical).
  void OnDraw(kit::IRenderTarget* rt, const kit::CRect& rc, int state, uint8_t alpha) const override;
  void OnScale(kit::ISkinObj& copy) const override;

 private:
  // An image of this skin resampled for another scale.
  kit::BitmapPtr ForScale(const kit::BitmapPtr& image, bool vertical, int scale) const;

  std::string m_vertName, m_horzName;
  kit::BitmapPtr m_vert, m_horz;
  int m_states = 1;
  int m_margin = 0;  // in the images' pixels
  bool m_tile = false;
};
