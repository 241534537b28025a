/*
 * Builds an empty panel-coloured child window from a one-element layout made on the spot, and
 * remembers which window class it stands for.
 */
#include "app/XLeastPane.h"

namespace {
std::string LayoutFor(const std::string& name) {
  std::string safe;
  // The name goes into an XML attribute, so only letters, digits and underscores are kept:
  // "pane-1" becomes "pane1", and a quote cannot end the attribute early.
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') safe += c;
  return "<SOUI><root name=\"" + safe + "\" colorBkgnd=\"@color/panel\"/></SOUI>";
}
}  // namespace

XLeastPane::XLeastPane(std::string wndClass, std::string name)
    : SHostWnd(LayoutFor(name)), wndClass_(std::move(wndClass)) {}
