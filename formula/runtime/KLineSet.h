// Data sets: the read-only view of a chart's bars that formulas evaluate over. A K-line set
// holds its bars in columns (prices as the floats formulas read, 40 bytes a bar); copies and
// clones share the columns until one side writes, so handing a set to the data provider
// copies no bar. Series come back sharing those columns: callers never write into them.
// Bar times stay 64-bit all the way so that millisecond stamps and dates past 2038 survive.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "formula/runtime/PZVariant.h"

using TimeVector = std::vector<int64_t>;
using TimeSeries = CAutoPtr2<TimeVector>;

// One bar as the chart hands it over (CKLineSet::SetBar) and reads it back.
struct KLineBar {
    int64_t time;
    double open;
    double high;
    double low;
    double close;
    double amount;
    double volume;
    double orderVolume1[3];
    double orderVolume2[3];
    double orderAmount1[3];
    double orderAmount2[3];
    uint16_t advance;
    uint16_t decline;
    uint32_t tickCount;
};

class CHistorySet {
public:
    virtual ~CHistorySet() = default;
    virtual FloatSeries GetClose(int16_t p1, int16_t p2, int32_t p3, int32_t p4, int32_t p5) = 0;
    virtual FloatSeries GetOpen(int16_t p1, int16_t p2, int32_t p3, int32_t p4, int32_t p5) = 0;
    virtual FloatSeries GetLow(int16_t p1, int16_t p2, int32_t p3, int32_t p4, int32_t p5) = 0;
    virtual FloatSeries GetHigh(int16_t p1, int16_t p2, int32_t p3, int32_t p4, int32_t p5) = 0;
    virtual FloatSeries GetVol(int16_t p1, int16_t p2, int32_t p3, int32_t p4, int32_t p5) = 0;
    virtual FloatSeries GetAmount(int16_t p1, int16_t p2, int32_t p3, int32_t p4, int32_t p5) = 0;
    virtual FloatSeries GetCapital(int32_t goodsId, int16_t p1, int16_t p2, int32_t p3, int32_t p4,
                                   int32_t p5) = 0;
    virtual FloatSeries GetTurnoverRate(int32_t goodsId, int16_t p1, int16_t p2, int32_t p3,
                                        int32_t p4, int32_t p5) = 0;
    virtual TimeSeries GetTimes(int16_t p1, int16_t p2, int32_t p3, int32_t p4, int32_t p5) = 0;
    virtual int32_t GetCount(int16_t p1, int16_t p2, int32_t p3, int32_t p4, int32_t p5) = 0;
    virtual FloatSeries GetBigOrder(int16_t type, int16_t kind, int32_t p3, int32_t p4,
                                    int32_t p5) = 0;
    virtual FloatSeries GetOrderAmt(int16_t type, int16_t kind, int32_t p3, int32_t p4,
                                    int32_t p5) = 0;
    virtual FloatSeries GetAdvance(int16_t p1, int16_t p2, int32_t p3, int32_t p4, int32_t p5) = 0;
    virtual FloatSeries GetDecline(int16_t p1, int16_t p2, int32_t p3, int32_t p4, int32_t p5) = 0;
    virtual FloatSeries GetTickCount(int16_t p1, int16_t p2, int32_t p3, int32_t p4, int32_t p5) = 0;
    virtual FloatSeries GetDispStatus(int16_t p1, int16_t p2, int32_t p3, int32_t p4,
                                      int32_t p5) = 0;
    virtual FloatSeries GetIndexSeries(int32_t market, const std::string& name,
                                       const TimeVector* times) = 0;
    virtual void SetTimeList(const TimeVector& times) = 0;
    virtual const TimeVector* GetTimeList() const = 0;
    virtual float GetCapitalValue() const = 0;
    virtual CHistorySet* GetReferenceSet(int32_t referenceId) = 0;
    virtual CHistorySet* Clone() const = 0;
};

class CKLineSet : public CHistorySet {
public:
    CKLineSet() = default;
    CKLineSet(const CKLineSet& other);
    CKLineSet& operator=(const CKLineSet& other);

    FloatSeries GetClose(int16_t, int16_t, int32_t, int32_t, int32_t) override;
    FloatSeries GetOpen(int16_t, int16_t, int32_t, int32_t, int32_t) override;
    FloatSeries GetLow(int16_t, int16_t, int32_t, int32_t, int32_t) override;
    FloatSeries GetHigh(int16_t, int16_t, int32_t, int32_t, int32_t) override;
    FloatSeries GetVol(int16_t, int16_t, int32_t, int32_t, int32_t) override;
    FloatSeries GetAmount(int16_t, int16_t, int32_t, int32_t, int32_t) override;
    FloatSeries GetCapital(int32_t, int16_t, int16_t, int32_t, int32_t, int32_t) override;
    FloatSeries GetTurnoverRate(int32_t, int16_t, int16_t, int32_t, int32_t, int32_t) override;
    TimeSeries GetTimes(int16_t, int16_t, int32_t, int32_t, int32_t) override;
    int32_t GetCount(int16_t, int16_t, int32_t, int32_t, int32_t) override { return m_count; }
    FloatSeries GetBigOrder(int16_t type, int16_t kind, int32_t, int32_t, int32_t) override;
    FloatSeries GetOrderAmt(int16_t type, int16_t kind, int32_t, int32_t, int32_t) override;
    FloatSeries GetAdvance(int16_t, int16_t, int32_t, int32_t, int32_t) override;
    FloatSeries GetDecline(int16_t, int16_t, int32_t, int32_t, int32_t) override;
    FloatSeries GetTickCount(int16_t, int16_t, int32_t, int32_t, int32_t) override;
    FloatSeries GetDispStatus(int16_t, int16_t, int32_t, int32_t, int32_t) override;
    FloatSeries GetIndexSeries(int32_t, const std::string&, const TimeVector*) override;
    void SetTimeList(const TimeVector& times) override;
    const TimeVector* GetTimeList() const override;
    float GetCapitalValue() const override { return m_capital; }
    CHistorySet* GetReferenceSet(int32_t) override { return nullptr; }
    CHistorySet* Clone() const override { return new CKLineSet(*this); }

    virtual void SetVisibleRange(int32_t first, int32_t end);
    // Makes n zeroed bars. Growing resets capital and visible range.
    void Resize(int32_t n);
    // Grows to n bars keeping the ones held (new bars zeroed), as a live bar is added; a
    // smaller n does nothing.
    void Grow(int32_t n);
    // Fills bar `index` (0 .. count - 1); other indexes are ignored.
    void SetBar(int32_t index, const KLineBar& bar);
    // Bar `index` as stored (prices as floats); a zeroed bar outside 0 .. count - 1.
    KLineBar GetBar(int32_t index) const;
    void SetCapital(float capital) { m_capital = capital; }
    void Release();
    int32_t GetTimeAt(int32_t index) const;
    int32_t Count() const { return m_count; }

private:
    template <typename T>
    using Column = CAutoPtr2<std::vector<T>>;
    // Order tiers (4 groups of 3) and the exact volume they are divided by.
    static constexpr size_t kOrderFields = 13;

    // A column's version before the last write that found it held elsewhere, and the first
    // element written to the column since: once nobody else holds it, it is brought up to date
    // from there and written instead of a copy, so a tick copies a bar, not the whole column.
    template <typename T>
    struct Spare {
        CAutoPtr2<std::vector<T>> column;
        size_t writtenFrom = 0;
    };

    FloatSeries OrderSeries(int group, int16_t kind, bool amounts) const;
    void CopyFrom(const CKLineSet& other);
    // Makes every column writable before element `index` is written.
    void DetachColumns(size_t index);
    void DropSpares();

    Column<int64_t> m_time;
    FloatSeries m_open, m_high, m_low, m_close, m_amount, m_volume;
    Column<uint16_t> m_advance, m_decline;
    Column<uint32_t> m_tickCount;
    // Held only once a bar has order figures: the chart gives none, so most sets never do.
    Column<double> m_orders;
    // The columns' spares (never shared with copies), the prices in the order open, high, low,
    // close, amount, volume.
    Spare<int64_t> m_spareTime;
    Spare<float> m_sparePrices[6];
    Spare<uint16_t> m_spareAdvance, m_spareDecline;
    Spare<uint32_t> m_spareTickCount;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    float m_capital = 0;
    TimeSeries m_times;
    int32_t m_visibleFirst = -1;
    int32_t m_visibleEnd = -1;
};

// The one mutex shared by all K-line sets.
std::mutex& KLineSetMutex();

class CDynamicSet {
public:
    virtual ~CDynamicSet() = default;
    virtual float GetValue(int32_t goodsId, int16_t field) = 0;
    virtual int32_t GetReferenceId() = 0;
    virtual std::string GetText(int32_t which) = 0;
    virtual CDynamicSet* Clone() const = 0;
};

// Live instrument values. The chart never hands one over; values come from a lookup hook the
// instrument catalogue may install, 0 without one.
class CMyDynamicSet : public CDynamicSet {
public:
    using ValueLookup = float (*)(int32_t goodsId, int16_t field);
    static void SetValueLookup(ValueLookup lookup);
    float GetValue(int32_t goodsId, int16_t field) override;
    int32_t GetReferenceId() override { return 0; }
    std::string GetText(int32_t) override { return {}; }
    CDynamicSet* Clone() const override { return new CMyDynamicSet(); }
};

class CFinanceSet {
public:
    virtual ~CFinanceSet() = default;
    virtual float GetValue(int32_t a, int32_t b) = 0;
    virtual float GetTotal() = 0;
    virtual CFinanceSet* Clone() const = 0;
};

class CMyFinanceSet : public CFinanceSet {
public:
    float GetValue(int32_t, int32_t) override { return 0; }
    float GetTotal() override { return 0; }
    CFinanceSet* Clone() const override { return new CMyFinanceSet(); }
};
