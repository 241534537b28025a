/*
 * Builds its palette at run time and shows one current colour in three places: the preview, the
 * marked swatch and the hex field. A click on a swatch and a change of the field both end in
 * Select, the one place that stores the colour after construction. The typing_ flag keeps Select's
 * own write to the field from coming back as user input. Choose reads the colour once DoModal has
 * returned kOk.
 */
#include "chartwnd/XColorDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwctype>

#include "platform/kit/Events.h"

namespace {

XColorDlg* g_running = nullptr;

// "#rrggbbFF" of a COLORREF, as the kit's colour attributes take it.
std::string Attr(gfx::COLORREF c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02xFF", gfx::GetRValue(c), gfx::GetGValue(c), gfx::GetBValue(c));
  return buf;
}

// A colour of hue h (degrees), saturation s and lightness l (0..1).
gfx::COLORREF Hsl(double h, double s, double l) {
  // Each channel samples the same curve at its own offset n. For h 0, s 0.85, l 0.5, a is 0.425:
  // offset 0 gives 0.925, so red 236, while offsets 8 and 4 give 0.075, so green and blue 19.
  auto channel = [&](double n) {
    const double k = std::fmod(n + h / 30.0, 12.0);
    const double a = s * std::min(l, 1 - l);
    const double v = l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
    return static_cast<int>(v * 255 + 0.5);
  };
  return gfx::RGB(channel(0), channel(8), channel(4));
}

}  // namespace

gfx::COLORREF XColorDlg::Swatch(int index) {
  if (index < 0 || index >= kSwatches) return 0;
  const int row = index / 8, column = index % 8;
  // The first row goes from white to black; the others are eight hues from light to deep.
  if (row == 0) {
    // Integer division still hits both ends: column 0 gives 255, column 1 gives 219, column 7
    // gives 0.
    const int v = 255 - column * 255 / 7;
    return gfx::RGB(v, v, v);
  }
  static const double kHues[8] = {0, 30, 55, 120, 175, 210, 265, 320};
  static const double kLightness[5] = {0.8, 0.65, 0.5, 0.38, 0.25};
  // Row 0 is the grey row, so lightness starts at row 1: index 17 is row 2, column 1, hue 30 at
  // lightness 0.65.
  return Hsl(kHues[column], 0.85, kLightness[row - 1]);
}

std::optional<gfx::COLORREF> XColorDlg::ParseHex(const std::wstring& text) {
  std::wstring t = text;
  if (!t.empty() && t[0] == L'#') t.erase(0, 1);
  if (t.size() != 6) return std::nullopt;
  unsigned v = 0;
  for (wchar_t c : t) {
    if (!std::iswxdigit(static_cast<wint_t>(c))) return std::nullopt;
    // The first digit ends up highest: "1A2B3C" becomes 0x1A2B3C, so red is 0x1A, although a
    // COLORREF keeps red in its lowest byte.
    v = v * 16 + static_cast<unsigned>(std::iswdigit(static_cast<wint_t>(c)) ? c - L'0' : std::towlower(c) - L'a' + 10);
  }
  return gfx::RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

std::string XColorDlg::HexText(gfx::COLORREF c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", gfx::GetRValue(c), gfx::GetGValue(c), gfx::GetBValue(c));
  return buf;
}

bool XColorDlg::Choose(win::HWND owner, gfx::COLORREF* colour) {
  if (!colour) return false;
  XColorDlg dialog(*colour & 0xFFFFFF);
  if (dialog.DoModal(owner) != kOk) return false;
  *colour = dialog.GetColor();
  return true;
}

XColorDlg* XColorDlg::GetRunning() { return g_running; }

XColorDlg::XColorDlg(gfx::COLORREF initial) : XDlg("LAYOUT:XML_COLOR_DLG"), initial_(initial), colour_(initial) {
  OnCommand("bt_ok", [this] { EndDialog(kOk); });
  OnCommandId(2, [this] { EndDialog(kCancel); });
  OnEvent(kit::EVT_CMD, "sw", [this](kit::EventArgs* e) {
    // Button ids carry the palette index: id 117 selects swatch 17.
    Select(Swatch(e->idFrom - kFirstSwatch), true);
    return true;
  });
  OnEvent(kit::EVT_RE_NOTIFY, "et_hex", [this](kit::EventArgs* e) {
    if (typing_ || static_cast<kit::EventRENotify*>(e)->iNotify != kit::EN_CHANGE) return false;
    // Half-typed text keeps the last whole colour.
    if (auto c = ParseHex(e->sender->GetWindowText())) Select(*c, false);
    return true;
  });
}

XColorDlg::~XColorDlg() {
  // The comparison keeps a dialog that never reached OnInit from clearing another one's entry.
  if (g_running == this) g_running = nullptr;
}

void XColorDlg::OnInit() {
  g_running = this;
  if (kit::SWindow* palette = FindChildByName("wnd_swatches")) {
    std::string xml;
    for (int row = 0; row < kSwatches / 8; ++row) {
      xml += "<window layout=\"hbox\" height=\"22\" interval=\"6\">";
      for (int column = 0; column < 8; ++column) {
        const int i = row * 8 + column;
        xml += "<button name=\"sw\" id=\"" + std::to_string(kFirstSwatch + i) + "\" width=\"28\" height=\"22\" colorBkgnd=\"" +
               Attr(Swatch(i)) + "\" border=\"2\" colorBorder=\"@color/border\" cursor=\"hand\"/>";
      }
      xml += "</window>";
    }
    // The buttons must exist before the Select below, which finds them by id to mark the opening
    // colour.
    palette->CreateChildren(xml);
  }
  if (kit::SWindow* before = FindChildByName("wnd_initial")) before->SetAttribute("colorBkgnd", Attr(initial_));
  Select(colour_, true);
}

void XColorDlg::Select(gfx::COLORREF colour, bool updateField) {
  colour_ = colour & 0xFFFFFF;
  if (kit::SWindow* now = FindChildByName("wnd_current")) now->SetAttribute("colorBkgnd", Attr(colour_));
  // The palette marks the chosen colour when it holds it.
  for (int i = 0; i < kSwatches; ++i)
    if (kit::SWindow* swatch = FindChildByID(kFirstSwatch + i))
      swatch->SetAttribute("colorBorder", Swatch(i) == colour_ ? "@color/accent" : "@color/border");
  if (!updateField) return;
  if (kit::SWindow* field = FindChildByName("et_hex")) {
    // Setting the text can raise EN_CHANGE; with typing_ set the handler ignores it instead of
    // calling Select again.
    typing_ = true;
    field->SetWindowText(HexText(colour_));
    typing_ = false;
  }
}

bool XColorDlg::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                     win::LRESULT& result) {
  if (msg == win::WM_INITDIALOG) {
    // The base class handles the message before OnInit looks up and fills the controls.
    XDlg::ProcessWindowMessage(hwnd, msg, wp, lp, result);
    OnInit();
    return true;
  }
  return XDlg::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
