#pragma once
// Tooltips the program supplies: when the application has a tooltip factory, every host window
// gets a tooltip from it at creation and gives it back when destroyed. The host tells its tooltip
// which element is under the pointer (UpdateTip, ClearTip) and relays every mouse message to it;
// showing, timing and hiding are the tooltip's own.

#include <cstdint>
#include <string>

#include "platform/kit/Types.h"
#include "platform/win/Message.h"

namespace kit {

// Identity of the element a tip belongs to.
struct TIPID {
  uint32_t dwHi = 0;
  uint32_t dwLow = 0;
  bool operator==(const TIPID&) const = default;
};

class IToolTip : public win::IMessageFilter {
 public:
  // rc is the element's rectangle in the host's client coordinates; scale in percent.
  virtual void UpdateTip(const TIPID& id, const CRect& rc, const std::wstring& text, int scale) = 0;
  virtual void ClearTip() = 0;
  virtual void RelayEvent(const win::MSG* msg) = 0;
};

class IToolTipFactory {
 public:
  virtual ~IToolTipFactory() = default;
  // Null when no tooltip can be made; the host then has none.
  virtual IToolTip* CreateToolTip(win::HWND host) = 0;
  virtual void DestroyToolTip(IToolTip* tip) = 0;
};

}  // namespace kit
