// "scrollmsg": the notice ticker of the main window's bottom bar ("xScrollMsgWnd"). It asks the
// server for its notices ("/api/notice/list") on Refresh and every 60 s after, shows one at a time
// as "title:description" with an icon (important notices in their own colour and icon), lets each
// stand 4 s and then slides the next one up into view (10 steps of 20 ms), and opens a notice's
// page in the web dialog when its text is clicked. After every
// reply it posts 3114 to the main window with the number of notices, for the header's mark.
//
// User-interface thread only; made by the kit from the layout. A reply that arrives after the
// control is gone is dropped (weak flag).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/PollGate.h"
#include "net/WeakFlag.h"
#include "platform/kit/IRenderTarget.h"
#include "platform/kit/SWindow.h"

class XResponse;

class CScrollMsgWnd : public kit::SWindow {
 public:
  static constexpr const char* kClassName = "scrollmsg";
  const char* GetObjectClass() const override { return kClassName; }

  struct Notice {
    int64_t id = 0;
    int importNum = 0;  // 1 or more: important
    std::wstring title;
    std::wstring description;
    std::string link;
  };

  CScrollMsgWnd();
  ~CScrollMsgWnd() override;

  // Asks for the notices again and restarts the timers.
  void Refresh();

  static constexpr int kSlideSteps = 10;

  const std::vector<Notice>& Notices() const { return notices_; }
  int Index() const { return index_; }
  // Slide steps done towards the next notice (0 while it stands still).
  int Step() const { return step_; }

  void OnPaint(kit::IRenderTarget* rt) override;
  void OnLButtonUp(kit::CPoint pt, unsigned flags) override;
  void OnTimer(unsigned id) override;
  void OnLanguageChanged() override;
  void OnColorizeOrThemeChanged() override;
  std::string GetCursorName(kit::CPoint pt) const override;

 protected:
  virtual void DrawNotice(kit::IRenderTarget* rt, int n, const kit::CRect& row);

 private:
  void LoadIcons();
  void StopRotation();
  void Advance();
  // The refresh timer passes its gate's ticket: a turn whose last request is unanswered is
  // skipped. A refresh (a language switch) asks at once.
  void RequestNotices(nbase::PollGate::Ticket ticket = {});
  void OnNoticeReply(const XResponse& reply);
  static std::wstring LineOf(const Notice& n);

  std::vector<Notice> notices_;
  int index_ = 0;
  int step_ = 0;
  bool sliding_ = false;
  kit::BitmapPtr icons_[2];  // ordinary, important
  kit::CRect textArea_;
  nbase::WeakFlagPtr weak_;
  nbase::PollGate refreshPoll_;
};

// Registers the messages' own layout tags with the kit (before the main window's layout loads).
void RegisterMessageControls();
