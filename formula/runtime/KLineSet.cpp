#include "formula/runtime/KLineSet.h"

#include <atomic>
#include <cstring>
#include <new>

std::mutex& KLineSetMutex() {
    static std::mutex mutex;
    return mutex;
}

namespace {
std::atomic<CMyDynamicSet::ValueLookup> g_valueLookup{nullptr};
}

void CMyDynamicSet::SetValueLookup(ValueLookup lookup) { g_valueLookup.store(lookup); }

float CMyDynamicSet::GetValue(int32_t goodsId, int16_t field) {
    ValueLookup lookup = g_valueLookup.load();
    return lookup ? lookup(goodsId, field) : 0.0f;
}

CKLineSet::CKLineSet(const CKLineSet& other) : CHistorySet() { CopyFrom(other); }

CKLineSet& CKLineSet::operator=(const CKLineSet& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

CKLineSet::~CKLineSet() { delete[] m_bars; }

void CKLineSet::CopyFrom(const CKLineSet& other) {
    Release();
    m_count = other.m_count;
    m_capital = other.m_capital;
    m_times = other.m_times;
    m_visibleFirst = other.m_visibleFirst;
    m_visibleEnd = other.m_visibleEnd;
    if (m_count > 0) {
        m_bars = new KLineBar[m_count];
        m_capacity = m_count;
        if (other.m_bars)
            std::memcpy(m_bars, other.m_bars, sizeof(KLineBar) * static_cast<size_t>(m_count));
        else
            std::memset(m_bars, 0, sizeof(KLineBar) * static_cast<size_t>(m_count));
    }
}

void CKLineSet::Release() {
    delete[] m_bars;
    m_bars = nullptr;
    m_count = 0;
    m_capacity = 0;
    m_capital = 0;
    m_visibleFirst = -1;
    m_visibleEnd = -1;
}

KLineBar* CKLineSet::Resize(int32_t n) {
    std::lock_guard<std::mutex> lock(KLineSetMutex());
    if (n < 0) n = 0;
    if (n > m_capacity) {
        // The pane sets its visible range before it resizes, so growing keeps the range;
        // dropping it would leave DISPSTATUS without a series after every growth.
        int32_t first = m_visibleFirst, end = m_visibleEnd;
        Release();
        m_visibleFirst = first;
        m_visibleEnd = end;
        m_bars = new KLineBar[n];
        m_capacity = n;
    }
    if (m_bars && n > 0) std::memset(m_bars, 0, sizeof(KLineBar) * static_cast<size_t>(n));
    m_count = n;
    return m_bars;
}

void CKLineSet::SetVisibleRange(int32_t first, int32_t end) {
    m_visibleFirst = first;
    m_visibleEnd = end;
}

int32_t CKLineSet::GetTimeAt(int32_t index) const {
    std::lock_guard<std::mutex> lock(KLineSetMutex());
    if (!m_bars || index < 0 || index >= m_count) return 0;
    return static_cast<int32_t>(m_bars[index].time);
}

FloatSeries CKLineSet::FieldSeries(double KLineBar::*field) const {
    FloatSeries s = MakeFloatSeries(static_cast<size_t>(m_count));
    if (m_bars) {
        float* out = s->data();
        for (int32_t i = 0; i < m_count; ++i) out[i] = static_cast<float>(m_bars[i].*field);
    }
    return s;
}

FloatSeries CKLineSet::GetClose(int16_t, int16_t, int32_t, int32_t, int32_t) {
    FloatSeries s(new FloatVector());
    if (m_bars) {
        s->reserve(static_cast<size_t>(m_count));
        for (int32_t i = 0; i < m_count; ++i) s->push_back(static_cast<float>(m_bars[i].close));
    }
    return s;
}

FloatSeries CKLineSet::GetOpen(int16_t, int16_t, int32_t, int32_t, int32_t) {
    return FieldSeries(&KLineBar::open);
}
FloatSeries CKLineSet::GetLow(int16_t, int16_t, int32_t, int32_t, int32_t) {
    return FieldSeries(&KLineBar::low);
}
FloatSeries CKLineSet::GetHigh(int16_t, int16_t, int32_t, int32_t, int32_t) {
    return FieldSeries(&KLineBar::high);
}
FloatSeries CKLineSet::GetVol(int16_t, int16_t, int32_t, int32_t, int32_t) {
    return FieldSeries(&KLineBar::volume);
}
FloatSeries CKLineSet::GetAmount(int16_t, int16_t, int32_t, int32_t, int32_t) {
    return FieldSeries(&KLineBar::amount);
}

FloatSeries CKLineSet::GetCapital(int32_t, int16_t, int16_t, int32_t, int32_t, int32_t) {
    return MakeFilledFloatSeries(static_cast<size_t>(m_count), m_capital);
}

FloatSeries CKLineSet::GetTurnoverRate(int32_t goodsId, int16_t p1, int16_t p2, int32_t p3,
                                       int32_t p4, int32_t p5) {
    FloatSeries capital = GetCapital(goodsId, p1, p2, p3, p4, p5);
    const bool perBar = capital && static_cast<int32_t>(capital->size()) == m_count;
    FloatSeries s = MakeFloatSeries(static_cast<size_t>(m_count));
    for (int32_t i = 0; i < m_count; ++i) {
        float c = perBar ? (*capital)[i] : m_capital;
        if (static_cast<double>(c) < 5e-6)
            (*s)[i] = 0.0f;
        else if (m_bars)
            (*s)[i] = static_cast<float>(m_bars[i].volume) / c;
    }
    return s;
}

TimeSeries CKLineSet::GetTimes(int16_t, int16_t, int32_t, int32_t, int32_t) {
    TimeSeries s(new TimeVector(static_cast<size_t>(m_count), 0));
    if (m_bars)
        for (int32_t i = 0; i < m_count; ++i) (*s)[i] = m_bars[i].time;
    return s;
}

FloatSeries CKLineSet::OrderSeries(const double (KLineBar::*tiers)[3], int16_t kind,
                                   bool amounts) const {
    FloatSeries s = MakeFloatSeries(static_cast<size_t>(m_count));
    if (!m_bars) return s;
    for (int32_t i = 0; i < m_count; ++i) {
        const KLineBar& b = m_bars[i];
        const double* t = b.*tiers;
        double v;
        if (amounts) {
            switch (kind) {
            case 0: v = b.amount; break;
            case 1: v = t[0] + t[1] + t[2]; break;
            case 2: v = t[1] + t[2]; break;
            case 3: v = t[2]; break;
            default: return FloatSeries();
            }
        } else {
            switch (kind) {
            case 0: v = 1.0; break;
            case 1: v = (t[0] + t[1] + t[2]) / b.volume; break;
            case 2: v = (t[1] + t[2]) / b.volume; break;
            case 3: v = t[2] / b.volume; break;
            default: return FloatSeries();
            }
        }
        (*s)[i] = static_cast<float>(v);
    }
    return s;
}

FloatSeries CKLineSet::GetBigOrder(int16_t type, int16_t kind, int32_t, int32_t, int32_t) {
    if (type == 1) return OrderSeries(&KLineBar::orderVolume1, kind, false);
    if (type == 2) return OrderSeries(&KLineBar::orderVolume2, kind, false);
    return FloatSeries();
}

FloatSeries CKLineSet::GetOrderAmt(int16_t type, int16_t kind, int32_t, int32_t, int32_t) {
    if (type == 1) return OrderSeries(&KLineBar::orderAmount1, kind, true);
    if (type == 2) return OrderSeries(&KLineBar::orderAmount2, kind, true);
    return FloatSeries();
}

FloatSeries CKLineSet::GetAdvance(int16_t, int16_t, int32_t, int32_t, int32_t) {
    std::lock_guard<std::mutex> lock(KLineSetMutex());
    FloatSeries s = MakeFloatSeries(static_cast<size_t>(m_count));
    if (m_bars)
        for (int32_t i = 0; i < m_count; ++i) (*s)[i] = static_cast<float>(m_bars[i].advance);
    return s;
}

FloatSeries CKLineSet::GetDecline(int16_t, int16_t, int32_t, int32_t, int32_t) {
    std::lock_guard<std::mutex> lock(KLineSetMutex());
    FloatSeries s = MakeFloatSeries(static_cast<size_t>(m_count));
    if (m_bars)
        for (int32_t i = 0; i < m_count; ++i) (*s)[i] = static_cast<float>(m_bars[i].decline);
    return s;
}

FloatSeries CKLineSet::GetTickCount(int16_t, int16_t, int32_t, int32_t, int32_t) {
    std::lock_guard<std::mutex> lock(KLineSetMutex());
    FloatSeries s = MakeFloatSeries(static_cast<size_t>(m_count));
    if (m_bars)
        for (int32_t i = 0; i < m_count; ++i) (*s)[i] = static_cast<float>(m_bars[i].tickCount);
    return s;
}

FloatSeries CKLineSet::GetDispStatus(int16_t, int16_t, int32_t, int32_t, int32_t) {
    if (m_visibleFirst < 0 || m_visibleEnd < 0 || m_visibleEnd < m_visibleFirst) return {};
    FloatSeries s = MakeFilledFloatSeries(static_cast<size_t>(m_count), 0.0f);
    int32_t end = std::min(m_visibleEnd, m_count);
    for (int32_t i = m_visibleFirst; i < end; ++i)
        (*s)[i] = i == m_visibleFirst ? 1.0f : (i == m_visibleEnd - 1 ? 2.0f : 0.0f);
    return s;
}

FloatSeries CKLineSet::GetIndexSeries(int32_t, const std::string&, const TimeVector*) {
    std::lock_guard<std::mutex> lock(KLineSetMutex());
    return FloatSeries();
}
