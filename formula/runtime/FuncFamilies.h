// Registration of the finance/string, drawing, time, SAR/chip and market-data built-ins, and
// the few routines of those families that tests and other families call directly.
#pragma once

#include <cstdint>
#include <string>

#include "formula/runtime/BuiltinDispatch.h"

void RegisterFuncFinance(BuiltinImplTable& table);
void RegisterFuncDrawing(BuiltinImplTable& table);
void RegisterFuncTime(BuiltinImplTable& table);
void RegisterFuncSarWinnerCost(BuiltinImplTable& table);
void RegisterFuncMarketData(BuiltinImplTable& table);

// Days from 1 January 1970 to the given calendar date (proleptic Gregorian, no time zone),
// so that day counts never depend on daylight saving.
int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day);
// The calendar date of a day count from 1 January 1970.
void CivilFromDays(int64_t days, int64_t& year, int32_t& month, int32_t& day);
