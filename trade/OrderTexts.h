// Texts of the order windows: the language table's texts by id, with "&value&", "&value2&", ...
// filled in, and the in-app form of a link the broker sends with a refusal.
//
// User-interface thread only (the translator is the kit's).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace order_text {

// The translation of a text id (the id itself when the table has none).
std::wstring Tr(std::wstring_view id);
// The translated id with its placeholders replaced by the values in order, empty ones too.
std::wstring Format(std::wstring_view id, std::initializer_list<std::wstring> values);

// Whether an amount of the account's record is a figure: the record holds " -" (or nothing)
// while no account is signed in.
bool IsFigure(const std::string& amount);
// The choice to pay from margin, with the free margin; without the figure while none is known.
std::wstring FreeMarginChoice(const std::string& freeMargin);

// The trader's choice of swapped up and down colours (the setting "rise_fall_color" "1"): then
// up is drawn red and down green, and each side wears the other side's skins.
bool ColoursReversed();
// The colour names of up (a buy) and down (a sell) under that choice.
const char* UpColour();
const char* DownColour();

}  // namespace order_text

// A link that does not start with "http" (any case) loses everything up to its first "://":
// the main window runs the rest as an in-app command.
std::string InAppLink(const std::string& link);
