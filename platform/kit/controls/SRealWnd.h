#pragma once
// "realwnd": a place in a layout for a native window of the program ("wndclass", "wndname",
// "parentname", and an inner <params .../> node). The application's real-window handler creates
// the window when the element is first laid out while shown ("init"="1": at its first layout
// even while hidden), initialises it, and destroys it with the element. The kit keeps the native
// window on the element's rectangle and shows it only while the element is shown.

#include <string>

#include <pugixml.hpp>

#include "platform/kit/SWindow.h"

namespace kit {

class SRealWnd;

class IRealWndHandler {
 public:
  virtual ~IRealWndHandler() = default;
  // The native window for the element, or null.
  virtual win::HWND OnRealWndCreate(SRealWnd* wnd) = 0;
  // Right after a successful create.
  virtual bool OnRealWndInit(SRealWnd* wnd) = 0;
  virtual void OnRealWndDestroy(SRealWnd* wnd) = 0;
  // Return true to size or place the native window yourself.
  virtual bool OnRealWndSize(SRealWnd*) { return false; }
  virtual bool OnRealWndPosition(SRealWnd*, const CRect&) { return false; }
};

class SRealWnd : public SWindow {
 public:
  static constexpr const char* kClassName = "realwnd";
  const char* GetObjectClass() const override { return kClassName; }
  ~SRealWnd() override;

  // Creates the window on demand (when the host window exists) unless create is false.
  win::HWND GetRealHwnd(bool create = true);
  const std::string& GetWndClass() const { return m_wndClass; }
  const std::string& GetWndName() const { return m_wndName; }
  const std::string& GetParentName() const { return m_parentName; }
  // The <params> child (empty node when absent).
  pugi::xml_node GetParams() const { return m_params.child("params"); }
  void* GetData() const { return m_data; }
  void SetData(void* data) { m_data = data; }
  // The element leaves its host for another (a page moved between containers): its window is
  // kept, hidden, instead of ending with the element's removal; EndMove, once the element is in
  // its new host, makes the window a child of that host's window. An element destroyed while
  // moving destroys its window.
  void BeginMove();
  void EndMove();

  void OnVisibilityChanged() override;
  void OnHostCreated() override;

 protected:
  HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  bool CreateChildrenFromXml(const pugi::xml_node& node) override;
  void OnSize() override;
  void OnDestroy() override;

 private:
  void Sync();
  std::string m_wndClass, m_wndName, m_parentName;
  pugi::xml_document m_params;
  bool m_initEarly = false;
  win::HWND m_hwnd = nullptr;
  bool m_createTried = false;
  bool m_moving = false;
  void* m_data = nullptr;
};

}  // namespace kit
