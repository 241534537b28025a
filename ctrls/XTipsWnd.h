#pragma once
// Transient notices that never take the focus.
//
// ShowTipsWnd: a tips window ("LAYOUT:XML_TIPS_WND": icon, title, body, optional credit amount)
// that drops in 60 px below the top of the main window, or 4 px below the newest tips window
// still open, and closes itself after two seconds. The window owns and deletes itself.
// ShowLastingTipsWnd: the same window for news the trader must not miss; it stays until its OK
// closes it, in the main window's lower left corner, and takes no part in the stacking. Its
// texts are language-table ids (the body's placeholders filled with the values given): a
// language switch while it stands tells it anew in the new language, at the height that takes.
//
// ShowOrderWordTips: what became of an order whose reply was lost. A storm of lost replies
// re-tells many orders within seconds, and a window each flooded the screen: while one such
// notice is open, every word joins it (a later word of the same order takes its earlier one's
// place), each word stays four seconds after it came, and the notice closes when the last has
// gone. It lists the newest words first, names how many orders it holds and, past the lines it
// has room for, how many more there are.
//
// The toast ("LAYOUT:XML_TOAST_WND"): one borderless window per process, made by CreateToast
// when the main window is created and destroyed by DestroyToast with it; ShowToast centres a
// short text over a window for two seconds (a second call restarts the two seconds).
// UI thread only; the timers are window timers on the driven clock.

#include <cstdint>
#include <string>
#include <vector>

#include "net/ChangeFate.h"
#include "platform/kit/SHostWnd.h"

class XTipsWnd : public kit::SHostWnd {
 public:
  XTipsWnd(std::wstring title, std::wstring content);
  ~XTipsWnd() override;

  // The newest transient tips window whose native window exists, or null.
  static XTipsWnd* Current();

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;
  void OnFinalMessage(win::HWND hwnd) override;
  bool _HandleEvent(kit::EventArgs* evt) override;
  void OnLanguageChanged() override;

  // The open notice of orders' words, or null.
  static XTipsWnd* OrderWords();
  // How many orders its words are about.
  std::size_t OrderWordCount() const { return m_words.size(); }

 private:
  friend void ShowOrderWordTips(uint64_t, const std::string&, const std::wstring&, const std::wstring&);
  friend void ShowTipsWnd(const std::string&, const std::wstring&, const std::wstring&, const std::wstring&);
  friend void ShowLastingTipsWnd(const std::string&, const std::wstring&, const std::wstring&,
                                 std::vector<std::wstring>);
  // The window opened, or null.
  static XTipsWnd* Open(const std::string& iconSkin, const std::wstring& title, const std::wstring& content,
                   const std::wstring& creditAmount, bool lasting, std::vector<std::wstring> values = {});
  void Fill();
  // The height the texts take at the window's width.
  int MeasuredHeight();
  // Where a lasting notice of that height stands: the main window's lower left corner.
  static win::POINT LastingPlace(int height);

  std::wstring m_title, m_content, m_creditAmount;
  std::vector<std::wstring> m_values;  // put in for the body's placeholders, in the language shown
  std::string m_iconSkin;
  bool m_lasting = false;

  struct OrderWord {
    uint64_t order;
    std::string iconSkin;
    std::wstring title, content;
    uint64_t untilMs;  // process clock
  };
  std::vector<OrderWord> m_words;  // newest first; only the notice of orders' words has any
  bool m_gathers = false;
  void AddOrderWord(OrderWord word);
  // The words still standing as the notice's icon and texts, and its close timer at the next
  // word's end; false when none is left.
  bool ComposeOrderWords();
  void FitHeight();
};

// iconSkin: "skin_icon_success" or "skin_icon_failed"; texts may be language-table ids; an empty
// credit amount hides the credit line.
void ShowTipsWnd(const std::string& iconSkin, const std::wstring& title, const std::wstring& content,
                 const std::wstring& creditAmount);
// A notice that everything the trader set was lost, say: read at leisure, clear of the dialogs
// centred over the main window (the sign-in first of all) and of the tips that drop in at its top.
void ShowLastingTipsWnd(const std::string& iconSkin, const std::wstring& title, const std::wstring& content,
                        std::vector<std::wstring> values = {});

// `order` tells one order's words from another's (OrderResult::order); the texts are as the
// trader reads them.
void ShowOrderWordTips(uint64_t order, const std::string& iconSkin, const std::wstring& title,
                       const std::wstring& content);

// The icon that goes with a lost reply's fate: success, failure, or warning while in doubt.
const char* FateIcon(ChangeFate fate);
// A lost reply's fate told in a tips window: its sentence under the title, with its icon.
// Nothing for ChangeFate::kAnswered and kStillNotCarriedOut.
void ShowFateTips(ChangeFate fate, const std::wstring& title);

void CreateToast();
// Nothing when the toast does not exist.
void ShowToast(win::HWND owner, const std::wstring& text);
void DestroyToast();
// The toast's host window, or null (for tests and the shell's screenshots).
kit::SHostWnd* GetToast();
