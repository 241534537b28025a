// Small bar series and helpers shared by the formula runtime tests.
#pragma once

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formula/runtime/FormulaRegistry.h"
#include "formula/runtime/KLineSet.h"
#include "formula/runtime/PZVariant.h"

inline const float E = EmptyValue();

inline FloatSeries Series(std::initializer_list<float> values) {
    return FloatSeries(new FloatVector(values));
}

// A set whose closes are `closes`; open = close - 1, high = close + 1, low = close - 2,
// times 1000, 1060, ...
inline CKLineSet MakeSet(const std::vector<float>& closes) {
    CKLineSet set;
    set.Resize(static_cast<int32_t>(closes.size()));
    for (size_t i = 0; i < closes.size(); ++i) {
        KLineBar bar{};
        bar.time = 1000 + 60 * static_cast<int64_t>(i);
        bar.close = closes[i];
        bar.open = closes[i] - 1;
        bar.high = closes[i] + 1;
        bar.low = closes[i] - 2;
        bar.volume = 100;
        bar.amount = 1000;
        set.SetBar(static_cast<int32_t>(i), bar);
    }
    return set;
}

// Changes bar i of the set the way a chart refilling that bar would.
template <class Edit>
void EditBar(CKLineSet& set, size_t i, Edit edit) {
    KLineBar bar = set.GetBar(static_cast<int32_t>(i));
    edit(bar);
    set.SetBar(static_cast<int32_t>(i), bar);
}

// Binds the set under a fresh key and returns its data id.
inline int32_t BindBars(const CKLineSet& set, const std::string& name = "TEST") {
    static int counter = 0;
    DataKey key;
    key.code = "T" + std::to_string(++counter);
    return BindDataProvider(name, &set, nullptr, nullptr, key, 0, 0, nullptr, 0, set.Count());
}

// Element-wise comparison where empty matches empty and numbers match within 1e-4 relative.
template <class Floats>
::testing::AssertionResult SeriesEqTo(const FloatSeries& actual, const Floats& expected) {
    if (!actual) return ::testing::AssertionFailure() << "no series";
    const FloatVector& a = *actual;
    if (a.size() != expected.size())
        return ::testing::AssertionFailure() << "length " << a.size() << ", expected " << expected.size();
    size_t i = 0;
    for (float e : expected) {
        float v = a[i];
        bool ok = IsEmptyValue(e) ? IsEmptyValue(v)
                                  : !IsEmptyValue(v) && std::fabs(v - e) <= 1e-4f * std::max(1.0f, std::fabs(e));
        if (!ok) return ::testing::AssertionFailure() << "element " << i << " is " << v << ", expected " << e;
        ++i;
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult SeriesEq(const FloatSeries& actual, std::initializer_list<float> expected) {
    return SeriesEqTo(actual, expected);
}
inline ::testing::AssertionResult SeriesEq(const FloatSeries& actual, const std::vector<float>& expected) {
    return SeriesEqTo(actual, expected);
}
