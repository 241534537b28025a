#pragma once
// The program's tooltip. SToolTipFactory is set on the kit application at start-up; every host
// window then gets an STipCtrl2 (a borderless top-most tool window of its own, never activated,
// outside the window manager) that the host tells
// which element is under the pointer and relays its mouse messages to. The tip shows 50 ms
// after the pointer rests inside the element, stays 5 s, hides on any button and when the
// pointer leaves the element, follows the pointer 18 px below it and keeps 10 px inside the
// work area's right edge. "\n" written as two characters in a tip text breaks the line.
// UI thread only. A tooltip deletes itself when its window is destroyed, which only its factory
// does: a close from the desktop (WM_CLOSE) hides it, the host keeps it for the next tip.

#include <set>
#include <string>

#include "platform/kit/IToolTip.h"
#include "platform/kit/SHostWnd.h"

class STipCtrl2 : public kit::IToolTip, public kit::SHostWnd {
 public:
  STipCtrl2();
  ~STipCtrl2() override;

  win::BOOL PreTranslateMessage(win::MSG*) override { return 0; }
  void UpdateTip(const kit::TIPID& id, const kit::CRect& rc, const std::wstring& text, int scale) override;
  void ClearTip() override;
  void RelayEvent(const win::MSG* msg) override;
  void ShowTip(bool show);

  const std::wstring& GetText() const { return m_text; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnFinalMessage(win::HWND hwnd) override;

 protected:
  void OnClose() override;

 private:
  uint32_t m_lastTick = 0;
  bool m_armedOnce = false;
  int m_showDelay = 50;
  int m_showTime = 5000;
  std::wstring m_text;
  kit::CRect m_tipRect;
  kit::TIPID m_tipId;
  kit::SWindow* m_textElement = nullptr;
};

class SToolTipFactory : public kit::IToolTipFactory {
 public:
  ~SToolTipFactory() override;
  kit::IToolTip* CreateToolTip(win::HWND host) override;
  void DestroyToolTip(kit::IToolTip* tip) override;
  size_t Count() const { return m_tips.size(); }

 private:
  std::set<STipCtrl2*> m_tips;
  bool m_creating = false;
};
