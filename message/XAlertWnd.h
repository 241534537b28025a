// The pushed-notice pop-up ("LAYOUT:XML_ALERT_WND"): a small top-most window at the bottom right
// that shows one queued item at a time (a pushed notice's title and body, or an option order's
// result), with a counter, "btn_prev"/"btn_next" to page and the close button (id 8).
//
// The main window owns the one pop-up: it creates the window hidden, top-most and without
// activation, and hands it pushed notices, option results and, at sign-out, ClearMessages. The
// pop-up shows itself when it has something to show and hides when its queue empties. Clicking a
// notice opens its "accessUrl" in the shared web dialog, or brings the main window up (3113). An
// option result is reported to the server ("/api/option/notify/show") when it is first shown.
//
// Pushed notices are queued in the order the server made them ("createTime"): one read back
// late goes before those pushed after it. New items turn the pop-up to the newest, but never under the trader's hand: not while a mouse
// button is held down in it (the turn waits for the release), and a close within kAimMs of a turn
// the pop-up made by itself closes the item that was in view before that turn, the one the
// trader aimed at; the new item stays in view.
// User-interface thread only.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "message/AlertEntry.h"
#include "net/WeakFlag.h"
#include "platform/kit/SHostWnd.h"

class XAlertWnd : public kit::SHostWnd {
 public:
  static constexpr uint64_t kAimMs = 700;

  XAlertWnd();
  ~XAlertWnd() override;

  // Each object becomes a pushed-notice entry; the newest is shown. An empty list changes nothing.
  void PushMessages(const std::vector<Json::Value>& messages);
  // Queues the entries whose id and kind are not queued yet; the newest is shown.
  void PushAlertEntries(const std::vector<AlertEntry>& entries);
  // Empties the queue and hides the pop-up.
  void ClearMessages();
  // Told after the trader closed an item.
  void SetClosedCallback(std::function<void()> closed) { closed_ = std::move(closed); }

  const std::vector<AlertEntry>& Entries() const { return queue_; }
  int PageIndex() const { return page_; }

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  bool IsQueued(const AlertEntry& entry) const;
  void Queue(AlertEntry entry);
  // Shows the newest item, unless a press in the pop-up holds the page.
  void TurnToNewest();
  bool Pressed() const;
  void ShowPage();
  void ShowNotice(const AlertEntry& entry);
  void ShowOptionResult(AlertEntry& entry);
  void ReportShown(const AlertEntry& entry);
  void OnNext();
  void OnPrev();
  void OnClose() override;
  void OnOpenContent();

  std::vector<AlertEntry> queue_;
  int page_ = 0;
  nbase::WeakFlagPtr weak_;
  std::function<void()> closed_;
  uint64_t nextSerial_ = 1;
  bool pressed_ = false;     // a mouse button went down in the pop-up and is not up yet
  bool turnWaits_ = false;   // items came under the press: the newest is shown at its release
  uint64_t turnedAtMs_ = 0;  // the last turn the pop-up made by itself; 0 after a close
  uint64_t seenSerial_ = 0;  // the item in view before that turn (before the first of a quick run)
};
