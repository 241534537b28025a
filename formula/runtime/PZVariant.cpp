/*
 * Keeps a value's type code and its storage fields in step. The setters go through SetType, which
 * drops whatever the new type does not use, and then store their own field. LoadFrom and ShareFrom
 * do the same with another value's contents, differing in whether series are copied or shared. A
 * series type may have a null holder, for example after ClearSeries, so readers test the holder as
 * well as the type.
 */
#include "formula/runtime/PZVariant.h"

#include <cstdarg>

#include "formula/runtime/FormulaRegistry.h"

IntSeries MakeIntSeries(size_t n) { return IntSeries(new std::vector<int32_t>(n, 0)); }

// count must match the number of arguments, and each must be a const char*, since nothing checks
// them. A null pointer becomes an empty text.
StringSeries MakeStringVector(size_t count, ...) {
    auto* v = new std::vector<std::string>();
    v->reserve(count);
    va_list args;
    va_start(args, count);
    for (size_t i = 0; i < count; ++i) {
        const char* s = va_arg(args, const char*);
        v->emplace_back(s ? s : "");
    }
    va_end(args);
    return StringSeries(v);
}

CPZVariant::CPZVariant() : m_number(EmptyValue()) {}

CPZVariant::CPZVariant(float number) : m_number(number), m_type(PZ_NUMBER) {}

CPZVariant::CPZVariant(const std::string& text)
    : m_text(text), m_number(EmptyValue()), m_type(PZ_STRING) {}

CPZVariant::CPZVariant(const FloatSeries& series)
    : m_series(series), m_number(EmptyValue()), m_type(PZ_SERIES) {}

CPZVariant::CPZVariant(const StringSeries& series)
    : m_strings(series), m_number(EmptyValue()), m_type(PZ_STRING_SERIES) {}

void CPZVariant::Assign(const CPZVariant& other) {
    if (this == &other) return;
    m_type = other.m_type;
    m_text = other.m_text;
    m_number = other.m_number;
    m_series = other.m_series;
    m_strings = other.m_strings;
}

void CPZVariant::LoadFrom(const CPZVariant* other) {
    if (!other || other == this) return;
    SetType(other->m_type);
    switch (other->m_type) {
    case PZ_NUMBER:
        m_number = other->m_number;
        break;
    case PZ_STRING:
        m_text = other->m_text;
        break;
    case PZ_SERIES:
    case PZ_ARRAY:
        if (other->m_series)
            m_series = CopyFloatSeries(*other->m_series);
        else
            m_series.Release();
        break;
    case PZ_STRING_SERIES:
        if (other->m_strings) m_strings.Reset(new std::vector<std::string>(*other->m_strings));
        break;
    default:
        break;
    }
}

void CPZVariant::ShareFrom(const CPZVariant* other) {
    if (!other || other == this) return;
    SetType(other->m_type);
    switch (other->m_type) {
    case PZ_NUMBER: m_number = other->m_number; break;
    case PZ_STRING: m_text = other->m_text; break;
    case PZ_SERIES:
    case PZ_ARRAY: m_series = other->m_series; break;
    case PZ_STRING_SERIES:
        if (other->m_strings) m_strings = other->m_strings;
        break;
    default: break;
    }
}

// Other holders keep the old vector; a series held here alone is not copied.
void CPZVariant::MakeSeriesUnique() {
    if (m_series && !m_series.IsUnique()) m_series = CopyFloatSeries(*m_series);
    if (m_strings && !m_strings.IsUnique()) m_strings.Reset(new std::vector<std::string>(*m_strings));
}

// The conversions run first, while the old type and value are still there: a number 5 set to
// PZ_SERIES becomes a series with the single element 5. Switching between PZ_SERIES and PZ_ARRAY
// keeps the storage.
void CPZVariant::SetType(int32_t type) {
    if (m_type == PZ_NUMBER && type == PZ_SERIES) {
        m_series = MakeFilledFloatSeries(1, m_number);
    } else if (m_type == PZ_STRING && type == PZ_STRING_SERIES) {
        m_strings.Reset(new std::vector<std::string>(1, m_text));
    }
    m_type = type;
    if (type != PZ_SERIES && type != PZ_ARRAY) m_series.Release();
    if (type != PZ_STRING_SERIES) m_strings.Release();
    if (type != PZ_NUMBER) m_number = EmptyValue();
    if (type != PZ_STRING && type != PZ_COLOR) m_text.clear();
}

void CPZVariant::SetNumber(float number) {
    SetType(PZ_NUMBER);
    m_number = number;
}

void CPZVariant::SetString(const std::string& text) {
    SetType(PZ_STRING);
    m_text = text;
}

// Setting a series replaces the value; no number-to-series conversion happens here.
void CPZVariant::SetSeries(const FloatSeries& series) {
    SetType(PZ_EMPTY);
    m_series = series;
    m_type = PZ_SERIES;
}

// Passing through PZ_EMPTY, as in SetSeries, avoids building a one-element series from an old text
// just to discard it.
void CPZVariant::SetStringSeries(const StringSeries& series) {
    SetType(PZ_EMPTY);
    m_strings = series;
    m_type = PZ_STRING_SERIES;
}

void CPZVariant::ClearSeries() {
    m_series.Release();
    m_strings.Release();
}

void CPZVariant::FillSeries(int32_t dataId, float number) {
    if (m_type != PZ_SERIES) return;
    float count = GetDataCount(dataId);
    // The comparison is also false for NaN, so an empty count gives a series of length 0.
    size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    m_series = MakeFilledFloatSeries(n, number);
}

// Numbers and texts have length 0, not 1.
int32_t CPZVariant::GetLength() const {
    if (m_type == PZ_SERIES || m_type == PZ_ARRAY)
        return m_series ? static_cast<int32_t>(m_series->size()) : 0;
    if (m_type == PZ_STRING_SERIES) return m_strings ? static_cast<int32_t>(m_strings->size()) : 0;
    return 0;
}
