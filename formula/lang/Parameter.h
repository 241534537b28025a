#pragma once
// The value object of an INPUT parameter: its default, bounds, number and step. The
// evaluator uses a supplied value when it lies within [lower, upper] and the default
// otherwise.

#include "formula/runtime/PZVariant.h"

class Parameter : public CPZVariant {
public:
    Parameter() {
        SetKind(PZ_KIND_PARAMETER);
        SetType(PZ_NUMBER);
    }

    float GetDefault() const { return default_; }
    void SetDefault(float v) { default_ = v; }
    float GetMax() const { return upper_; }
    void SetMax(float v) { upper_ = v; }
    float GetMin() const { return lower_; }
    void SetMin(float v) { lower_ = v; }
    int32_t GetIndex() const { return number_; }
    void SetIndex(int32_t n) { number_ = n; }
    float GetStep() const { return step_; }
    void SetStep(float v) { step_ = v; }

private:
    float default_ = 0;
    float upper_ = 0;
    float lower_ = 0;
    int32_t number_ = -1;
    float step_ = 1.0f;
};
