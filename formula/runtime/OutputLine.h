// OutputLine: one named or unnamed output of a formula with its drawing attributes.
// CopyFrom moves the series: the source keeps its type but loses its elements.
#pragma once

#include "formula/lang/OutputAttributes.h"
#include "formula/runtime/PZVariant.h"

// Colour value meaning "no colour given".
inline constexpr uint32_t kOutputNoColor = 0x1FFFFFF;

class OutputLine : public CPZVariant {
public:
    OutputLine() { SetKind(PZ_KIND_OUTPUT); }

    virtual int32_t GetKindCode() const { return 33; }
    virtual bool CopyFrom(OutputLine* other);
    // Widens max/min over the elements [from, to]; a number output sets both to the number.
    virtual void GetMinMax(int32_t from, int32_t to, float& max, float& min) const;
    virtual FloatSeries GetSeries() const { return SeriesHolder(); }
    virtual float GetNumber() const { return RawNumber(); }
    virtual std::string GetText() const { return TextRef(); }

    uint32_t GetColor() const { return m_color; }
    void SetColor(uint32_t color) { m_color = color; }
    int32_t GetPrecision() const { return m_precision; }
    void SetPrecision(int32_t precision) { m_precision = precision; }
    int32_t GetStyle() const { return m_style; }
    void SetStyle(int32_t style) { m_style = style; }
    int32_t GetThick() const { return m_thick; }
    void SetThick(int32_t thick) { m_thick = thick; }
    bool IsNumber() const { return GetType() == PZ_NUMBER; }
    bool IsString() const { return GetType() == PZ_STRING; }

private:
    uint32_t m_color = kOutputNoColor;
    int32_t m_precision = 3;
    int32_t m_style = 1;
    int32_t m_thick = 1;
};
