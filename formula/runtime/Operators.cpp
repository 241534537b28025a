/*
 * Applies one operator of the formula language to its operands and stores the answer in a result
 * value. ApplyOperator picks a path from the operand types: whole series go through DispatchCode
 * into the loops of Series2 and SeriesNumber, while single bars and plain numbers go through
 * ApplyScalarOperator. Both routes follow Rule or the same plain arithmetic, and empty inputs are
 * dealt with before it is reached. Series results are written where ResultStorage says, so an
 * operand that alone holds its vector may be overwritten and must not be read afterwards for its
 * old values.
 */
#include "formula/runtime/Operators.h"

#include <algorithm>

#include "formula/lang/Keywords.h"

namespace {

// Both bounds are inclusive. An empty number is never near, because comparisons with NaN are
// false.
inline bool Near(float d) { return static_cast<double>(d) <= kCompareTolerance &&
                                   static_cast<double>(d) >= -kCompareTolerance; }

// The table's rule for two valid numbers.
inline float Rule(float a, float b, int code) {
    // Comparisons work on the difference, so 2.000001 against 2 gives 1 for KW_EQ, KW_GE and
    // KW_LE, and 0 for KW_GT and KW_LT. The logical operators apply the same tolerance to zero:
    // 0.000001 is false here, although IsTrue accepts it.
    switch (code) {
    case KW_EQ: return Near(a - b) ? 1.0f : 0.0f;
    case KW_GT: return static_cast<double>(a - b) > kCompareTolerance ? 1.0f : 0.0f;
    case KW_LT: return static_cast<double>(a - b) < -kCompareTolerance ? 1.0f : 0.0f;
    case KW_GE: return static_cast<double>(a - b) >= -kCompareTolerance ? 1.0f : 0.0f;
    case KW_LE: return static_cast<double>(a - b) <= kCompareTolerance ? 1.0f : 0.0f;
    case KW_NE: return Near(a - b) ? 0.0f : 1.0f;
    case KW_PLUS: return a + b;
    case KW_MINUS: return a - b;
    case KW_MUL: return a * b;
    // A divisor within the tolerance counts as zero: 1 / 0.000004 gives empty, not 250000.
    case KW_DIV: return Near(b) ? EmptyValue() : a / b;
    case KW_AND: return !Near(a) && !Near(b) ? 1.0f : 0.0f;
    case KW_OR: return Near(a) && Near(b) ? 0.0f : 1.0f;
    case KW_NOT: return Near(a) ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

// Whole-series kernels, one loop per operator so that the compiler keeps the switch outside.
// `out` may be the left operand's own storage.
template <typename F>
void Series2(float* out, const float* l, const float* r, size_t n, F f) {
    const float empty = EmptyValue();
    for (size_t i = 0; i < n; ++i) {
        // Both inputs are read before out[i] is written, which is what makes working in place
        // possible.
        float a = l[i], b = r[i];
        out[i] = IsEmptyValue(a) || IsEmptyValue(b) ? empty : f(a, b);
    }
}

// f takes the series element alone. The caller has bound the number into f on its proper side and
// has already handled an empty number, so just the elements are tested here.
template <typename F>
void SeriesNumber(float* out, const float* s, size_t n, F f) {
    const float empty = EmptyValue();
    for (size_t i = 0; i < n; ++i) out[i] = IsEmptyValue(s[i]) ? empty : f(s[i]);
}

// Each operator passes a different lambda type, so apply must be generic. The constant code given
// to Rule lets the compiler fold Rule's switch away inside the loop. A new binary operator needs a
// case here as well as in Rule, or whole series yield 0 for it.
template <typename Apply>
void DispatchCode(int code, Apply apply) {
    switch (code) {
    case KW_PLUS: apply([](float a, float b) { return a + b; }); break;
    case KW_MINUS: apply([](float a, float b) { return a - b; }); break;
    case KW_MUL: apply([](float a, float b) { return a * b; }); break;
    case KW_DIV: apply([](float a, float b) { return Rule(a, b, KW_DIV); }); break;
    case KW_EQ: apply([](float a, float b) { return Rule(a, b, KW_EQ); }); break;
    case KW_GT: apply([](float a, float b) { return Rule(a, b, KW_GT); }); break;
    case KW_LT: apply([](float a, float b) { return Rule(a, b, KW_LT); }); break;
    case KW_GE: apply([](float a, float b) { return Rule(a, b, KW_GE); }); break;
    case KW_LE: apply([](float a, float b) { return Rule(a, b, KW_LE); }); break;
    case KW_NE: apply([](float a, float b) { return Rule(a, b, KW_NE); }); break;
    case KW_AND: apply([](float a, float b) { return Rule(a, b, KW_AND); }); break;
    case KW_OR: apply([](float a, float b) { return Rule(a, b, KW_OR); }); break;
    default: apply([](float, float) { return 0.0f; }); break;
    }
}

// Where a result over the operand's series is written: the operand's own storage when nothing
// else holds it (a call's fresh result), else new storage; a whole copy only when the caller
// changes one bar and keeps the rest.
FloatSeries ResultStorage(const CPZVariant& operand, bool keepOthers) {
    // The operand must hold a series, since both fallbacks read it. Uniqueness is tested before
    // returning because the returned holder is itself a second owner.
    const FloatSeries& s = operand.SeriesHolder();
    if (s.IsUnique()) return s;
    // NewFloatSeries leaves its elements unset, so a caller that passes false has to write all of
    // them.
    return keepOthers ? CopyFloatSeries(*s) : NewFloatSeries(s->size());
}

}  // namespace

float ApplyScalarOperator(float a, float b, int code) {
    // Settled first because KW_NOT ignores b; otherwise an empty b would make the answer empty.
    if (code == KW_NOT) return IsEmptyValue(a) ? EmptyValue() : Rule(a, 0, KW_NOT);
    if (IsEmptyValue(a) || IsEmptyValue(b)) return EmptyValue();
    return Rule(a, b, code);
}

int ApplyOperator(CPZVariant* left, CPZVariant* right, int code, CPZVariant& result,
                  int32_t barIndex) {
    if (!left) {
        if (code != KW_NOT || !right) return 0;
        if (right->GetType() == PZ_NUMBER) {
            float v = right->ToNumber();
            // An empty number gives 0 here, whereas ApplyScalarOperator would give empty.
            result.SetNumber(!IsEmptyValue(v) && Near(v) ? 1.0f : 0.0f);
            return 1;
        }
        if (right->GetType() == PZ_SERIES) {
            if (!right->SeriesHolder()) {
                result.SetSeries(FloatSeries());
                return 1;
            }
            const FloatVector& v = *right->SeriesData();
            FloatSeries out = ResultStorage(*right, barIndex >= 0);
            // Over a whole series an empty bar stays empty, while the single-bar path turns it
            // into 0. A bar index past the end changes no element and still succeeds.
            if (barIndex < 0) {
                float* o = out->data();
                for (size_t i = 0; i < v.size(); ++i) {
                    const float x = v[i];
                    o[i] = IsEmptyValue(x) ? x : (Near(x) ? 1.0f : 0.0f);
                }
            } else if (static_cast<size_t>(barIndex) < v.size()) {
                float x = (*out)[barIndex];
                (*out)[barIndex] = !IsEmptyValue(x) && Near(x) ? 1.0f : 0.0f;
            }
            result.SetSeries(out);
            return 1;
        }
        return 0;
    }
    if (!right) return 0;
    const int32_t lt = left->GetType(), rt = right->GetType();

    if (lt == PZ_SERIES && rt == PZ_SERIES) {
        if (!left->SeriesHolder()) return 0;
        const FloatSeries& rs = right->SeriesHolder();
        // A right series without storage makes the left one the answer, shared and not copied.
        if (!rs) {
            result.SetSeries(left->SeriesHolder());
            return 1;
        }
        const FloatVector& l = *left->SeriesData();
        // The result has the left operand's length. With 5 bars on the left and 3 on the right,
        // bars 0 to 2 are computed and bars 3 and 4 keep the left values.
        const size_t n = std::min(l.size(), rs->size());
        FloatSeries out = ResultStorage(*left, barIndex >= 0);
        if (barIndex < 0) {
            const float* r = rs->data();
            DispatchCode(code, [&](auto f) { Series2(out->data(), l.data(), r, n, f); });
            // Bars past the right operand's end keep the left operand's values.
            if (out.Get() != &l) std::copy(l.begin() + static_cast<long>(n), l.end(), out->begin() + static_cast<long>(n));
        } else if (static_cast<size_t>(barIndex) < n) {
            (*out)[barIndex] = ApplyScalarOperator((*out)[barIndex], (*rs)[barIndex], code);
        }
        result.SetSeries(out);
        return 1;
    }

    if ((lt == PZ_SERIES && rt == PZ_NUMBER) || (lt == PZ_NUMBER && rt == PZ_SERIES)) {
        // The side is remembered because order matters: 10 - s and s - 10 differ. Each lambda
        // below puts the number back on its own side.
        const bool seriesLeft = lt == PZ_SERIES;
        CPZVariant& operand = seriesLeft ? *left : *right;
        const float number = seriesLeft ? right->ToNumber() : left->ToNumber();
        if (!operand.SeriesHolder()) return 0;
        const FloatVector& v = *operand.SeriesData();
        FloatSeries out = ResultStorage(operand, barIndex >= 0);
        if (IsEmptyValue(number)) {
            std::fill(out->begin(), out->end(), EmptyValue());
        } else if (barIndex < 0) {
            if (seriesLeft)
                DispatchCode(code, [&](auto f) {
                    SeriesNumber(out->data(), v.data(), v.size(), [&](float x) { return f(x, number); });
                });
            else
                DispatchCode(code, [&](auto f) {
                    SeriesNumber(out->data(), v.data(), v.size(), [&](float x) { return f(number, x); });
                });
        } else if (static_cast<size_t>(barIndex) < v.size()) {
            float x = (*out)[barIndex];
            (*out)[barIndex] = seriesLeft ? ApplyScalarOperator(x, number, code)
                                          : ApplyScalarOperator(number, x, code);
        }
        result.SetSeries(out);
        return 1;
    }

    if (lt == PZ_NUMBER && rt == PZ_NUMBER) {
        result.SetNumber(ApplyScalarOperator(left->ToNumber(), right->ToNumber(), code));
        return 1;
    }

    if (lt == PZ_STRING && rt == PZ_STRING) {
        // Joins the left text before the right one without consulting the code.
        result.SetString(left->GetString() + right->GetString());
        return 1;
    }
    // Other pairings, such as a number with a text, fail here.
    return 0;
}
