/*
 * Small helpers for style windows: a replaceable colour dialog callback, conversion between
 * colours and text, a lock box and usage events. The callback is kept in one static that
 * SetDrawToolColorChooser fills and ChooseDrawToolColor calls.
 */
#include "drawtool/DrawToolStyleParts.h"

#include <cstdio>

#include "drawtool/CDrawTool.h"
#include "net/CUATracker.h"
#include "platform/kit/Attr.h"
#include "platform/kit/SApplication.h"

namespace {

DrawToolColorChooser& InstalledColorChooser() {
  static DrawToolColorChooser chooser;
  return chooser;
}

}  // namespace

void SetDrawToolColorChooser(DrawToolColorChooser chooser) { InstalledColorChooser() = std::move(chooser); }

// The chooser is tested first because calling an empty std::function throws.
bool ChooseDrawToolColor(win::HWND owner, gfx::COLORREF* colour) {
  return InstalledColorChooser() && colour && InstalledColorChooser()(owner, colour);
}

namespace drawwnd {

std::string ColorText(gfx::COLORREF c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02xFF", gfx::GetRValue(c), gfx::GetGValue(c), gfx::GetBValue(c));
  return buf;
}

// Text that does not parse gives 0, black, with no sign of the failure.
gfx::COLORREF KitColor(const std::string& text) { return kit::ParseColor(text).value_or(0) & 0x00FFFFFFu; }

void ShowLock(kit::SWindow* box, bool locked) {
  if (!box) return;
  box->SetCheck(!locked);
  box->SetWindowText(kit::SApplication::Get().Translate(locked ? L"2_153" : L"2_152"));
}

// A null tool is allowed and sends an empty name.
void Track(const char* code, const CDrawTool* tool) {
  CUATracker::GetInstance().Track(code, tool ? tool->GetDisplayName().c_str() : "");
}

}  // namespace drawwnd
