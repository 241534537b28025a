// CPZVariant: every value of the formula engine (number, text, colour, float series, float
// array, string series or empty) and the series holders it shares. Copying a value shares
// its series; LoadFrom makes an independent deep copy. A shared series is never written:
// a writer first makes its own copy (MakeSeriesUnique). Not thread-safe.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "formula/runtime/AutoPtr2.h"

// The engine's missing number: a quiet NaN with these exact bits. Any NaN counts as empty.
inline constexpr uint32_t kEmptyValueBits = 0x7FC00001u;
inline float EmptyValue() { return std::bit_cast<float>(kEmptyValueBits); }
inline bool IsEmptyValue(float x) { return x != x; }
// A condition's value: neither empty nor zero.
inline bool IsTrue(float v) { return !IsEmptyValue(v) && v != 0.0f; }

// Value type codes, shared with the parser, the built-ins and the painting elements.
enum PZValueType : int32_t {
    PZ_NUMBER = 17,
    PZ_STRING = 18,
    PZ_SERIES = 19,
    PZ_STRING_SERIES = 20,
    PZ_ARRAY = 21,
    PZ_COLOR = 22,
    PZ_EMPTY = 23,
};

// Role of a named value.
enum PZValueKind : int32_t {
    PZ_KIND_PLAIN = 1,
    PZ_KIND_PARAMETER = 17,
    PZ_KIND_VARIABLE = 18,
    PZ_KIND_OUTPUT = 19,
};

using FloatVector = std::vector<float>;
using FloatSeries = CAutoPtr2<FloatVector>;
using IntSeries = CAutoPtr2<std::vector<int32_t>>;
using StringSeries = CAutoPtr2<std::vector<std::string>>;

// Float series storage. Long series come from a process-wide pool and go back to it when
// their last holder lets go, so a calculation reuses the memory the previous one touched.
// After each calculation the pool gives back to the allocator what it holds beyond the most
// the last few calculations held at once (SeriesPoolCalculation).
// n empty values:
FloatSeries MakeFloatSeries(size_t n);
FloatSeries MakeFilledFloatSeries(size_t n, float value);
// n elements of no particular value: for callers that write every element.
FloatSeries NewFloatSeries(size_t n);
FloatSeries CopyFloatSeries(const FloatVector& values);
IntSeries MakeIntSeries(size_t n);
StringSeries MakeStringVector(size_t count, ...);

// Marks one calculation for the series pool, on the thread that runs it; nested marks count
// as the outermost one.
class SeriesPoolCalculation {
public:
    SeriesPoolCalculation();
    ~SeriesPoolCalculation();
    SeriesPoolCalculation(const SeriesPoolCalculation&) = delete;
    SeriesPoolCalculation& operator=(const SeriesPoolCalculation&) = delete;

private:
    int64_t m_start = 0;
};
// Bytes of free series the pool holds.
size_t SeriesPoolFreeBytes();

class CPZVariant {
public:
    CPZVariant();
    explicit CPZVariant(float number);
    explicit CPZVariant(const std::string& text);
    explicit CPZVariant(const FloatSeries& series);
    explicit CPZVariant(const StringSeries& series);
    CPZVariant(const CPZVariant& other) = default;
    CPZVariant& operator=(const CPZVariant& other) = default;
    virtual ~CPZVariant() = default;

    // Takes the value (type, text, number, shared series) but keeps this value's kind and name.
    void Assign(const CPZVariant& other);
    // Deep copy of the value by the other's type; kind and name stay.
    void LoadFrom(const CPZVariant* other);
    // LoadFrom's value, sharing the other's series instead of copying them.
    void ShareFrom(const CPZVariant* other);
    // Gives this value its own copy of a series it shares, before the series is written.
    void MakeSeriesUnique();
    void SetType(int32_t type);

    void SetNumber(float number);
    void SetString(const std::string& text);
    void SetSeries(const FloatSeries& series);
    void SetStringSeries(const StringSeries& series);
    void ClearSeries();
    // For a float series: a new series of the data id's bar count, every element `number`.
    void FillSeries(int32_t dataId, float number);

    int32_t GetType() const { return m_type; }
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    std::string GetName() const { return m_name; }
    const std::string& NameRef() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }

    float ToNumber() const { return m_type == PZ_NUMBER ? m_number : EmptyValue(); }
    FloatSeries GetSeries() const { return m_type == PZ_SERIES ? m_series : FloatSeries(); }
    StringSeries GetStringSeries() const {
        return m_type == PZ_STRING_SERIES ? m_strings : StringSeries();
    }
    std::string GetString() const { return m_type == PZ_STRING ? m_text : std::string(); }
    int32_t GetLength() const;

    // Raw storage access for the evaluator and the built-ins (no type test).
    FloatVector* SeriesData() const { return m_series.Get(); }
    std::vector<std::string>* StringData() const { return m_strings.Get(); }
    const FloatSeries& SeriesHolder() const { return m_series; }
    const std::string& TextRef() const { return m_text; }
    float RawNumber() const { return m_number; }
    // Replaces the float storage without touching the type (float arrays keep 21).
    void SetSeriesHolder(const FloatSeries& series) { m_series = series; }
    void SetStringHolder(const StringSeries& series) { m_strings = series; }

private:
    int32_t m_kind = PZ_KIND_PLAIN;
    std::string m_text;
    FloatSeries m_series;
    StringSeries m_strings;
    float m_number;
    std::string m_name;
    int32_t m_type = PZ_EMPTY;
};
