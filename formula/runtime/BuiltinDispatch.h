// Built-in dispatch: CFunction::Call hands one call to the implementation registered for its
// function id. Each family of built-ins lives in its own file (FuncMovingAverage.cpp, ...) and
// registers its implementations from one function listed in BuiltinDispatch.cpp. Everything
// runs on the calculation thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formula/runtime/PZVariant.h"

class IPaintingElement;

// The inputs of one call in the forms the implementations take, and its result.
class BuiltinCall {
public:
    BuiltinCall(int32_t id, int32_t dataId, const std::vector<CPZVariant>& args,
                IPaintingElement* element, CPZVariant& result)
        : m_id(id), m_dataId(dataId), m_args(args), m_element(element), m_result(result) {}

    int32_t Id() const { return m_id; }                 // id
    int32_t DataId() const { return m_dataId; }         // D
    IPaintingElement* Element() const { return m_element; }  // E
    size_t ArgCount() const { return m_args.size(); }
    // Argument k (from 1): S shared series, I/U truncated integer, F float, T text.
    FloatSeries S(size_t k) const;
    int32_t I(size_t k) const;
    uint32_t U(size_t k) const;
    float F(size_t k) const;
    std::string T(size_t k) const;

    void ReturnSeries(const FloatSeries& series) { m_result.SetSeries(series); }
    void ReturnNumber(float number) { m_result.SetNumber(number); }
    void ReturnText(const std::string& text) { m_result.SetString(text); }

private:
    int32_t m_id;
    int32_t m_dataId;
    const std::vector<CPZVariant>& m_args;
    IPaintingElement* m_element;
    CPZVariant& m_result;
};

using BuiltinImpl = void (*)(BuiltinCall& call);

class BuiltinImplTable {
public:
    static constexpr int32_t kMaxId = 180;
    void Set(int32_t id, BuiltinImpl impl) {
        if (id >= 1 && id <= kMaxId) m_impl[id] = impl;
    }
    BuiltinImpl Get(int32_t id) const { return id >= 1 && id <= kMaxId ? m_impl[id] : nullptr; }

private:
    BuiltinImpl m_impl[kMaxId + 1] = {};
};

// The table, filled once on first use from every family's registration function.
const BuiltinImplTable& GetBuiltinImplTable();

// Float truncated toward zero; the empty value and out-of-range numbers give INT32_MIN.
int32_t TruncToInt(float value);
// A at bar i: element i, or the last element when A is shorter.
inline float At(const FloatVector& a, size_t i) { return i < a.size() ? a[i] : a.back(); }
// True when the holder has a vector with at least one element.
inline bool HasData(const FloatSeries& s) { return s && !s->empty(); }

// Family registration functions; each family file defines one.
void RegisterFuncPriceMath(BuiltinImplTable& table);
void RegisterFuncMovingAverage(BuiltinImplTable& table);
void RegisterFuncLogical(BuiltinImplTable& table);
void RegisterFuncStatistics(BuiltinImplTable& table);
void RegisterFuncCounting(BuiltinImplTable& table);
