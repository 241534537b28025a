// "childwnd": a place in a layout for a kit host window of the chart windows ("wndclass"), made
// as a native child of the element's host window when the element is first laid out while shown,
// initialised (WM_INITDIALOG), kept on the element's rectangle, shown only while the element is,
// and destroyed with the element. Classes: "XComparePeriodWnd". An unknown class makes nothing.
//
// User-interface thread only. The element owns the window object.
#pragma once

#include <memory>
#include <string>

#include "platform/kit/SWindow.h"

namespace kit {
class SHostWnd;
}

class SChildWnd : public kit::SWindow {
 public:
  static constexpr const char* kClassName = "childwnd";
  const char* GetObjectClass() const override { return kClassName; }
  SChildWnd();
  ~SChildWnd() override;

  // The window, made on demand when the host window exists.
  kit::SHostWnd* GetWnd(bool create = true);

  void OnVisibilityChanged() override;

 protected:
  kit::HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  void OnSize() override;
  void OnDestroy() override;

 private:
  void Sync();
  std::string class_;
  bool tried_ = false;
  std::unique_ptr<kit::SHostWnd> wnd_;
};
