// The formula language's operators over numbers, float series and texts. A series result is
// written into the left (or the series) operand's vector when no one else holds it, else
// into new storage: operands may share their series with variables and the bars.
#pragma once

#include <cstdint>

#include "formula/runtime/PZVariant.h"

// Comparison tolerance, compared in double precision.
inline constexpr double kCompareTolerance = 0.000005;

// The number rule of `code` for two numbers; empty when either is empty.
float ApplyScalarOperator(float a, float b, int code);

// left/right null stand for a missing or failed operand. barIndex -1 works on whole series,
// otherwise only element barIndex changes. Returns 1 on success, 0 (result untouched) else.
int ApplyOperator(CPZVariant* left, CPZVariant* right, int code, CPZVariant& result,
                  int32_t barIndex = -1);
