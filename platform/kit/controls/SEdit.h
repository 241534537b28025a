#pragma once
// "edit" / "richedit": a text field. Single line unless "multiLines" (lines end at '\n'; Enter
// starts a new one, Up/Down/Home/End move within lines); "password" masks the text;
// "number" accepts digits and one decimal point, with at most "decimals" places when that is set
// (a keystroke that would break the rule is refused; a paste with more decimals is cut to them);
// "upperCase" turns typed letters upper-case;
// "maxLength" caps the text; "readOnly"; "cueText" shows while empty and unfocused.
// Every change of the text fires EVT_RE_NOTIFY with EN_CHANGE; gaining and losing the focus fire
// EN_SETFOCUS / EN_KILLFOCUS besides the kit's focus events. An error state draws skin frame 4.

#include <string>

#include "platform/kit/SWindow.h"

namespace kit {

enum : unsigned { EM_SETSEL = 0x00B1, EM_REPLACESEL = 0x00C2 };

class SEdit : public SWindow {
 public:
  static constexpr const char* kClassName = "edit";
  const char* GetObjectClass() const override { return kClassName; }
  SEdit();

  // start == end places the caret; -1 means the end of the text.
  void SetSel(int start, int end);
  void SelectAll() { SetSel(0, -1); }
  std::pair<int, int> GetSel() const;
  // Replaces the selection (inserts at the caret) as if typed, but without the typing filters.
  void ReplaceSel(std::wstring_view text);
  int GetCaret() const { return m_caret; }
  void SetErrorState(bool error);
  bool GetErrorState() const { return m_error; }
  bool IsPassword() const { return m_password; }
  void SetNumberMode(bool number, int decimals = -1);
  // Text as shown (masked for passwords).
  std::wstring GetDisplayText() const;

  int StateIndex() const override;
  void OnPaint(IRenderTarget* rt) override;
  void OnLButtonDown(CPoint pt, unsigned flags) override;
  void OnMouseMove(CPoint pt, unsigned flags) override;
  bool OnKeyDown(unsigned vk, unsigned flags) override;
  bool OnChar(wchar_t ch) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  std::string GetCursorName(CPoint) const override { return "ibeam"; }
  win::LRESULT SSendMessage(win::UINT msg, win::WPARAM wp = 0, win::LPARAM lp = 0, bool* handled = nullptr) override;
  CSize GetDesiredSize(int maxWidth, int maxHeight) override;

  // Text changes from code (SetWindowText) notify too.
  void OnTextChangedByCode();
  void OnTextSet() override { OnTextChangedByCode(); }

 protected:
  HRESULT OnAttribute(const std::string& lname, const std::string& value, bool loading) override;
  // Whether text may replace the current selection when typed.
  bool AcceptTyped(std::wstring_view text) const;
  // A number pasted over the selection: without the white space around it, and cut to the
  // decimals allowed when it brings more (the caret then follows what was kept).
  std::wstring FitPastedNumber(std::wstring text) const;
  void ReplaceRange(int start, int end, std::wstring_view text, bool notify);
  void Notify(int code);
  int CaretFromPoint(CPoint pt) const;
  int TextWidth(int upto) const;
  int LineWidth(int index) const;
  int LineHeight() const;

  int m_caret = 0;
  int m_anchor = 0;
  bool m_password = false;
  wchar_t m_passwordChar = L'*';
  bool m_number = false;
  int m_decimals = -1;
  bool m_upper = false;
  int m_maxLength = 0;
  bool m_readOnly = false;
  bool m_multiLine = false;
  bool m_error = false;
  bool m_selecting = false;
  int m_scrollX = 0;
  int m_scrollY = 0;
  std::wstring m_cue;
  std::wstring m_lastNotified;
};

class SRichEdit : public SEdit {
 public:
  static constexpr const char* kClassName = "richedit";
  const char* GetObjectClass() const override { return kClassName; }
};

}  // namespace kit
