#pragma once
// Named series of dated values that a formula may name in a plain double-quoted
// reference. Two process-wide registries; nothing in the program registers a series
// today, so both normally stay empty. Registered and read on one thread at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "formula/runtime/PZVariant.h"

struct tagDateData {
    int64_t date;  // same unit as the bar times of the data sets; 64-bit so no date overflows
    float value;
};

using DateSeriesHolder = CAutoPtr2<std::vector<tagDateData>>;

bool AddDateSeriesDefault(const std::string& name, float value, int32_t type);
void RemoveDateSeriesDefault(const std::string& name);
bool GetDateSeriesDefault(const std::string& name, float& value, int32_t& type);

// Records must be in ascending date order.
bool AddDateSeries(const std::string& name, const DateSeriesHolder& series);
void RemoveDateSeries(const std::string& name);
DateSeriesHolder GetDateSeries(const std::string& name);
bool HasDateSeries(const std::string& name);

// The series aligned to the bars; an empty holder when the name has none or there are no bars.
FloatSeries AlignDateSeries(const std::string& name, const std::vector<int64_t>& barTimes);
