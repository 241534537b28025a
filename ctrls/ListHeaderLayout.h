// The per-user column layout of a list (holdings, histories, price alerts): after the trader
// drags a column, the list stores the header's order, widths, weights and captions under its
// settings key, and every list of that kind applies the stored value again (on its
// header-changed broadcast and at sign-in).
//
// Stored value: compact JSON array, one object per header item in item index order: "o" display
// position, "x" width, "w" weight (kept, not applied), "t" raw caption. A value that is not such
// an array, or whose positions are not each item's place exactly once, or whose widths are
// negative, leaves the header as the layout made it: a damaged setting never scrambles a list.
// Extra elements beyond the header's items are ignored. User-interface thread only.
#pragma once

#include <string>

namespace kit {
class SHeaderCtrl;
}

// Stores the header's layout under the key; returns the usage text (each caption and "|").
std::string SaveHeaderLayout(const kit::SHeaderCtrl* header, const std::string& settingsKey);
// Applies the stored layout; false (header unchanged) when there is none or it is not valid.
bool LoadHeaderLayout(kit::SHeaderCtrl* header, const std::string& settingsKey);
