// The area-code search of the sign-in, registration and phone dialogs: which telephone area
// codes match the text typed in the area-code drop-down, best matches first.
//
// Any thread; no state.
#pragma once

#include <string>
#include <vector>

#include "base/UserDataModels.h"

// The telephone area code of the settings store ("telCode" is kept without "+").
using AreaCodeItem = AreaCodeInfo;

enum class AreaCodeMatch {
  FoldedNames,  // the sign-in dialog: names and codes compared without regard to case
  ExactNames,   // the phone dialog: only the whole-text pass ignores case
};

// An empty text keeps every code in the store's order. Otherwise five passes, each moving the
// matching codes (in list order) to the result: the code or country equal to the text, the
// code beginning with it, the country beginning with it, the code containing it, the country
// containing it. Codes that match no pass are left out; "+44" finds nothing.
std::vector<AreaCodeItem> FilterAreaCodes(const std::vector<AreaCodeItem>& codes, const std::wstring& text,
                                          AreaCodeMatch match);

// "+" and the code's digits, as the area-code boxes and rows show it (one "+", also for a code
// given with its own).
std::wstring AreaCodeText(const std::string& telCode);
