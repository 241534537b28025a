// Implementations that more than one family of built-ins uses. Each takes and returns series
// holders; a holder without a vector is "no series". None changes its arguments.
#pragma once

#include <cstdint>

#include "formula/runtime/PZVariant.h"

FloatSeries ComputeMA(int32_t dataId, const FloatSeries& x, const FloatSeries& n);
FloatSeries ComputeDMA(const FloatSeries& x, const FloatSeries& a);
FloatSeries ComputeEMA(const FloatSeries& x, const FloatSeries& n);
FloatSeries ComputeSMA(const FloatSeries& x, const FloatSeries& n, const FloatSeries& m);
FloatSeries ComputeREF(const FloatSeries& x, const FloatSeries& n);
FloatSeries ComputeMAX(const FloatSeries& a, const FloatSeries& b);
FloatSeries ComputeMIN(const FloatSeries& a, const FloatSeries& b);
FloatSeries ComputeIF(const FloatSeries& c, const FloatSeries& a, const FloatSeries& b);
FloatSeries ComputeCROSS(const FloatSeries& a, const FloatSeries& b);
FloatSeries ComputeHHV(const FloatSeries& x, const FloatSeries& n);
FloatSeries ComputeLLV(const FloatSeries& x, const FloatSeries& n);
// Variance over N bars around MA(X, N); divisorOffset 1 for the sample variance, 0 for the
// population variance.
FloatSeries ComputeVariance(int32_t dataId, const FloatSeries& x, const FloatSeries& n,
                            int divisorOffset);
// The chart's own price series of the data id ("CLOSE", "HIGH", ...); no series without a
// provider.
FloatSeries GetPriceSeries(int32_t dataId, const char* field);
// The reference index's series of that name ("CLOSE", "ADVANCE", ...), asked with the chart's own
// settings; no series without a provider.
FloatSeries GetReferenceIndexSeries(int32_t dataId, const char* field);
