// What a copy order's card in the copy-order list and the trader detail dialog show alike, from
// the order's record: the trader (weekly profit, name, picture), the order (profit, prices,
// direction, age, the amounts of the tips button), the trader's positions copied from it and
// whether the copy button may be pressed. A child the layout lacks is skipped.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "trade/JsonRecordList.h"

class IGoods;
namespace kit {
class SWindow;
}

namespace copy_card {

// A member of the record as display text (numbers written out; empty when missing).
std::wstring Text(const JsonRecord& r, const char* member);
// The order's direction: 2 sells, anything else buys.
int Direction(const JsonRecord& r);
// The record's instrument in the catalogue; null when the catalogue does not know it.
IGoods* Goods(const JsonRecord& r);

// "$" after a leading sign, else in front; an empty amount stays empty.
std::wstring Dollar(const std::wstring& amount);
// How long ago an order opened (both in seconds), by the local calendar: "9_43" under a minute,
// "9_41" minutes, "9_42" hours of today, "9_44" and the time for yesterday, else the date.
std::wstring AgeText(int64_t createdSeconds, int64_t nowSeconds);

void FillTrader(kit::SWindow& root, const JsonRecord& r);
void FillOrder(kit::SWindow& root, const JsonRecord& r);
// "lb_time": the order's age now, by the program's clock.
void FillAge(kit::SWindow& root, const JsonRecord& r);
// "lb_myPositon" with the trader's positions copied from the order ("9_22"), hidden without
// any; answers their number.
int FillMyPositions(kit::SWindow& root, const JsonRecord& r);
// "btn_copy": pressable unless the instrument is closed or the order is the trader's own; its
// tooltip says which, and on the trader's own order its text says so.
void FillCopyButton(kit::SWindow& root, const JsonRecord& r, IGoods* goods);

}  // namespace copy_card
