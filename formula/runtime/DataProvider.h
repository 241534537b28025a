// DataProvider: one registered chart data id. Holds its own copies of the chart's data sets
// (a K-line set's copy shares the chart's bar columns, so binding copies no bar) and answers
// the runtime's series requests on the calculation thread. Operations that touch the set
// copies hold the provider's lock; the plain getters and setters do not. A calculation reads
// a snapshot taken when it starts (see FormulaRegistry.h), so the chart may bind new bars
// while one runs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "formula/runtime/KLineSet.h"

struct DataKey {
    int32_t market = 17;
    std::string code;
    int32_t goodsId = 0;
    bool operator==(const DataKey& o) const {
        return market == o.market && code == o.code && goodsId == o.goodsId;
    }
};

struct DynamicValue {
    float value = 0;
};

class IDataProvider {
public:
    virtual ~IDataProvider() = default;
    virtual int32_t GetCount(DataKey key, int16_t a, int16_t b, int32_t c, int32_t d, int32_t e) = 0;
    virtual TimeSeries GetTimes(DataKey key, int16_t a, int16_t b, int32_t c, int32_t d,
                                int32_t e) = 0;
    virtual bool HasData(int32_t) = 0;
    virtual bool HasDataFor(DataKey key, int32_t, int32_t) = 0;
    virtual FloatSeries GetSeries(DataKey key, std::string name, int16_t a, int16_t b, int32_t c,
                                  int32_t d, int32_t e) = 0;
    virtual bool GetDynamicValue(DataKey key, int32_t field, DynamicValue* result) = 0;
    virtual FloatSeries GetReferenceSeries(DataKey key, std::string name, int16_t a, int16_t b,
                                           int32_t c, int32_t d, int32_t e) = 0;
    virtual void SetSets(const CHistorySet* history, const CDynamicSet* dynamic,
                         const CFinanceSet* finance) = 0;
    virtual float GetCapitalValue(DataKey key) = 0;
    virtual FloatSeries GetIndexSeries(DataKey key, std::string name, int16_t a, int16_t b,
                                       int32_t c, int32_t d, int32_t e) = 0;
    virtual std::string GetDynamicText(DataKey key, int32_t which) = 0;
    virtual const DataKey* GetDataKey() const = 0;
    virtual int32_t GetDataStart() const = 0;
    virtual int16_t GetPeriod() const = 0;
    virtual int32_t GetDataEnd() const = 0;
    virtual int32_t GetRefPeriod() const = 0;
    virtual void SetDataStart(int32_t start) = 0;
    virtual void SetPeriod(int16_t period) = 0;
    virtual void SetDataEnd(int32_t end) = 0;
    virtual void SetTag(void* tag) = 0;
    virtual void* GetTag() const = 0;
    virtual void SetDataKey(const DataKey& key) = 0;
    virtual void SetRefPeriod(int32_t period) = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual const std::string* GetName() const = 0;
};

class DataProvider : public IDataProvider {
public:
    DataProvider() = default;
    ~DataProvider() override;
    DataProvider(const DataProvider&) = delete;
    DataProvider& operator=(const DataProvider&) = delete;

    int32_t GetCount(DataKey key, int16_t a, int16_t b, int32_t c, int32_t d, int32_t e) override;
    TimeSeries GetTimes(DataKey key, int16_t a, int16_t b, int32_t c, int32_t d,
                        int32_t e) override;
    bool HasData(int32_t) override { return true; }
    bool HasDataFor(DataKey, int32_t, int32_t) override { return true; }
    FloatSeries GetSeries(DataKey key, std::string name, int16_t a, int16_t b, int32_t c,
                          int32_t d, int32_t e) override;
    bool GetDynamicValue(DataKey key, int32_t field, DynamicValue* result) override;
    FloatSeries GetReferenceSeries(DataKey key, std::string name, int16_t a, int16_t b, int32_t c,
                                   int32_t d, int32_t e) override;
    void SetSets(const CHistorySet* history, const CDynamicSet* dynamic,
                 const CFinanceSet* finance) override;
    float GetCapitalValue(DataKey key) override;
    FloatSeries GetIndexSeries(DataKey key, std::string name, int16_t a, int16_t b, int32_t c,
                               int32_t d, int32_t e) override;
    std::string GetDynamicText(DataKey key, int32_t which) override;
    const DataKey* GetDataKey() const override { return &m_key; }
    int32_t GetDataStart() const override { return m_dataStart; }
    int16_t GetPeriod() const override { return m_period; }
    int32_t GetDataEnd() const override { return m_dataEnd; }
    int32_t GetRefPeriod() const override { return m_refPeriod; }
    void SetDataStart(int32_t start) override { m_dataStart = start; }
    void SetPeriod(int16_t period) override { m_period = period; }
    void SetDataEnd(int32_t end) override { m_dataEnd = end; }
    void SetTag(void* tag) override { m_tag = tag; }
    void* GetTag() const override { return m_tag; }
    void SetDataKey(const DataKey& key) override { m_key = key; }
    void SetRefPeriod(int32_t period) override { m_refPeriod = period; }
    void SetName(const std::string& name) override {
        if (&name != &m_name) m_name = name;
    }
    const std::string* GetName() const override { return &m_name; }

    // A provider with the same settings and copies of the same sets, for one calculation.
    std::shared_ptr<DataProvider> Snapshot();

    // The provider's own settings in the order the series requests take them.
    FloatSeries GetOwnSeries(const std::string& name);
    TimeSeries GetOwnTimes();
    int32_t GetOwnCount();

private:
    CHistorySet* m_history = nullptr;
    CDynamicSet* m_dynamic = nullptr;
    CFinanceSet* m_finance = nullptr;
    int32_t m_dataStart = 0;
    int32_t m_dataEnd = 0;
    void* m_tag = nullptr;
    int16_t m_period = 0;
    DataKey m_key;
    int32_t m_refPeriod = 0;
    std::string m_name;
    std::mutex m_lock;
};

// Values placed on the own bars that have an exactly equal reference time; others stay empty.
FloatSeries AlignToTimes(const FloatSeries& values, const TimeSeries& referenceTimes,
                         const TimeSeries& ownTimes);
