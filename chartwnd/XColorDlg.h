// XColorDlg: the colour dialog of the chart windows ("LAYOUT:XML_COLOR_DLG"). It offers a palette
// of 48 colours and a "#RRGGBB" field, shows the colour chosen so far beside the colour it opened
// with, and answers the chosen colour when the user confirms; Cancel and the close button keep the
// caller's colour.
//
// Choose runs it modally; the dialog lives on the caller's stack. User-interface thread only.
#pragma once

#include <optional>
#include <string>

#include "ctrls/XDlg.h"
#include "platform/gfx/Canvas.h"

class XColorDlg : public XDlg {
 public:
  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;
  static constexpr int kSwatches = 48;
  // Ids of the palette's buttons: kFirstSwatch + index.
  static constexpr int kFirstSwatch = 100;

  // Runs the dialog over owner starting at *colour (0x00BBGGRR); true with *colour set when the
  // user confirms.
  static bool Choose(win::HWND owner, gfx::COLORREF* colour);
  // The dialog running now, or null.
  static XColorDlg* GetRunning();

  explicit XColorDlg(gfx::COLORREF initial);
  ~XColorDlg() override;

  gfx::COLORREF GetColor() const { return colour_; }
  // The palette's colour at an index (0x00BBGGRR).
  static gfx::COLORREF Swatch(int index);
  // "#RRGGBB" or "RRGGBB", either case; nothing for any other text.
  static std::optional<gfx::COLORREF> ParseHex(const std::wstring& text);
  static std::string HexText(gfx::COLORREF colour);

  bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                            win::LRESULT& result) override;

 private:
  void OnInit();
  void Select(gfx::COLORREF colour, bool updateField);

  gfx::COLORREF initial_;
  gfx::COLORREF colour_;
  bool typing_ = false;
};
