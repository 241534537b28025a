// What the quick-trade windows need of the application shell beyond the pop-ups' shared hooks
// (popup_ui: texts, usage events, the main window, the broadcast set): the addresses of the
// information pages and the web dialog that shows them. The shell fills it at start-up; tests
// set their own. User-interface thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/win/Types.h"

struct QuickTradeShell {
  static QuickTradeShell& Get();

  // The product's web site (the rules page) and the static-content site (the asset guarantee).
  std::string webRoot = "https://www.dravik.example";
  std::string staticRoot = "https://static.dravik.example";
  // Opens (or reloads) the web dialog of the URL with a translated caption; its window or null.
  // Without a hook the web layer's dialog is used.
  std::function<win::HWND(const std::wstring& caption, const std::string& url)> openWebDialog;

  win::HWND OpenWebDialog(const std::wstring& caption, const std::string& url) const;
};

// True while the trader has the up and down colours reversed (setting "rise_fall_color").
bool QuickRiseFallReversed();
