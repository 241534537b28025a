// CKLineLoadingWnd: a small window over a chart while its bars load ("LAYOUT:XML_LOADING_WND"):
// a loading state ("wnd_loading") or a reload state ("wnd_reload") whose button asks the owner to
// load again. It never hides itself: the owner hides or destroys it when the bars are in.
//
// The chart host that shows it owns it. User-interface thread only.
#pragma once

#include <functional>

#include "platform/kit/SHostWnd.h"

class CKLineLoadingWnd : public kit::SHostWnd {
 public:
  // What "btn_reload" asks of the owner.
  class IOwner {
   public:
    virtual ~IOwner() = default;
    virtual void Reload() = 0;
  };

  CKLineLoadingWnd();
  void ShowLoading();
  void ShowReload();
  void SetOwner(IOwner* owner) { owner_ = owner; }

 private:
  void Show(bool loading);
  IOwner* owner_ = nullptr;
};
