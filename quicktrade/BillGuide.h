// The bill guide ("13_20": the trader's quick trades and what they closed at are listed here).
// The page shows it beside its bill once the first quick trade is placed, and the order panel
// under its close prices when they are opened; to the trader it is one step with one text, so
// dealt with in either place it is over in both, also after a restart: each place keeps its own
// per-user key ("quick_hold_click", "quick_sl_click"), and both are set together.
//
// User-interface thread only (the per-user settings store is).
#pragma once

// Whether the trader has dealt with the step, in either place.
bool BillGuideDone();
// Records the step as dealt with, for both places.
void EndBillGuide();
