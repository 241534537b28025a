/*
 * Transfers one output's value and drawing attributes to another, and finds the value range an
 * output covers.
 */
#include "formula/runtime/OutputLine.h"

bool OutputLine::CopyFrom(OutputLine* other) {
    if (!other || other->GetKindCode() != 33) return false;
    Assign(*other);
    m_color = other->m_color;
    m_style = other->m_style;
    SetName(other->NameRef());
    m_precision = other->m_precision;
    m_thick = other->m_thick;
    // Assign shared the series, so this drops just the source's hold on it.
    other->ClearSeries();
    return true;
}

void OutputLine::GetMinMax(int32_t from, int32_t to, float& max, float& min) const {
    if (GetType() == PZ_NUMBER) {
        max = RawNumber();
        min = RawNumber();
        return;
    }
    const FloatVector* s = SeriesData();
    // A range not wholly inside the series leaves max and min as they were.
    if (!s || from < 0 || from > to || to >= static_cast<int32_t>(s->size())) return;
    for (int32_t i = from; i <= to; ++i) {
        float v = (*s)[i];
        if (IsEmptyValue(v)) continue;
        if (IsEmptyValue(max) || max < v) max = v;
        if (IsEmptyValue(min) || min > v) min = v;
    }
}
