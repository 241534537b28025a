/*
 * Keeps a chart's bars as one shared column per field and serves them as series to formula
 * evaluation. Resize or Grow sets the bar count, SetBar then fills bars one at a time, and the
 * getters hand out price columns themselves or build fresh series from the others. Copies share
 * columns, so each write first makes the columns its own, using a spare version of each to avoid
 * copying whole columns on every tick. Operations that replace the columns must also drop those
 * spares, because a spare is valid only for the column it was swapped with. One process-wide mutex
 * guards resizing, growing and some of the readers.
 */
#include "formula/runtime/KLineSet.h"

#include <algorithm>
#include <atomic>

// A function-local static is created on first call, so the mutex exists even when a static object
// elsewhere uses it during start-up.
std::mutex& KLineSetMutex() {
    static std::mutex mutex;
    return mutex;
}

namespace {
std::atomic<CMyDynamicSet::ValueLookup> g_valueLookup{nullptr};
}

// Passing null uninstalls the hook, after which GetValue returns 0 again.
void CMyDynamicSet::SetValueLookup(ValueLookup lookup) { g_valueLookup.store(lookup); }

float CMyDynamicSet::GetValue(int32_t goodsId, int16_t field) {
    // Loaded once into a local so that the null test and the call use the same pointer, even if
    // another thread replaces the hook in between.
    ValueLookup lookup = g_valueLookup.load();
    return lookup ? lookup(goodsId, field) : 0.0f;
}

namespace {

template <typename T>
CAutoPtr2<std::vector<T>> ZeroColumn(size_t n) {
    return CAutoPtr2<std::vector<T>>(new std::vector<T>(n, T{}));
}

// A column shared with a copy is copied before this set writes to it.
template <typename T>
void Detach(CAutoPtr2<std::vector<T>>& column) {
    if (column && !column->empty() && !column.IsUnique())
        column = CAutoPtr2<std::vector<T>>(new std::vector<T>(*column));
}

template <typename T>
CAutoPtr2<std::vector<T>> CopyOf(const CAutoPtr2<std::vector<T>>& column) {
    return CAutoPtr2<std::vector<T>>(new std::vector<T>(*column));
}

// This non-template overload is preferred for float columns, so their copies come from the float
// series helper; the template serves the integer and double columns.
FloatSeries CopyOf(const FloatSeries& column) { return CopyFloatSeries(*column); }

// Makes `column` writable before element `index` is written: in place while nobody else holds
// it; else its spare, brought up to date, when nobody holds that; else a copy, the held one
// becoming the spare.
template <typename T, typename S>
void DetachKeeping(CAutoPtr2<std::vector<T>>& column, S& spare, size_t index) {
    // Invariant for what follows: below `writtenFrom` the spare and the column hold equal
    // elements, so only the tail from there can differ.
    if (!column || column->empty()) return;
    if (!column.IsUnique()) {
        CAutoPtr2<std::vector<T>>& other = spare.column;
        // The size must match as well, since the tail copy below writes into the spare at the
        // column's own positions.
        if (other && other.IsUnique() && other->size() == column->size()) {
            // Example with 1000 bars: a first write to bar 999 while a copy is held duplicates the
            // column and leaves `writtenFrom` at 999. At a later write with the column held again
            // and the spare free, only element 999 is copied before the two swap roles.
            const size_t from = std::min(spare.writtenFrom, column->size());
            std::copy(column->begin() + static_cast<std::ptrdiff_t>(from), column->end(),
                      other->begin() + static_cast<std::ptrdiff_t>(from));
            std::swap(column, other);
        } else {
            other = column;
            column = CopyOf(column);
        }
        // Both branches leave spare and column equal throughout, so nothing counts as written yet;
        // the line after the block then lowers the mark to the element about to change.
        spare.writtenFrom = column->size();
    }
    // Also runs when the column was already unique, because writes made in place widen the
    // difference from the spare too. Taking the minimum keeps the earliest written element when
    // bars are written out of order.
    spare.writtenFrom = std::min(spare.writtenFrom, index);
}

// A column of n elements starting with the held ones, the rest zeroed.
template <typename T>
CAutoPtr2<std::vector<T>> Grown(const CAutoPtr2<std::vector<T>>& column, size_t n) {
    CAutoPtr2<std::vector<T>> grown = ZeroColumn<T>(n);
    if (column) std::copy_n(column->begin(), std::min(column->size(), n), grown->begin());
    return grown;
}

FloatSeries Grown(const FloatSeries& column, size_t n) {
    FloatSeries grown = MakeFilledFloatSeries(n, 0.0f);
    if (column) std::copy_n(column->begin(), std::min(column->size(), n), grown->begin());
    return grown;
}

// A column read out element by element into a fresh float series.
template <typename T>
FloatSeries AsFloats(const CAutoPtr2<std::vector<T>>& column, size_t n) {
    FloatSeries s = NewFloatSeries(n);
    for (size_t i = 0; i < n; ++i) (*s)[i] = static_cast<float>((*column)[i]);
    return s;
}

}  // namespace

CKLineSet::CKLineSet(const CKLineSet& other) : CHistorySet() { CopyFrom(other); }

CKLineSet& CKLineSet::operator=(const CKLineSet& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

// Shares every column by handle, so the cost does not depend on the number of bars. Clone, the
// copy constructor and assignment all end up here.
void CKLineSet::CopyFrom(const CKLineSet& other) {
    m_time = other.m_time;
    m_open = other.m_open;
    m_high = other.m_high;
    m_low = other.m_low;
    m_close = other.m_close;
    m_amount = other.m_amount;
    m_volume = other.m_volume;
    m_advance = other.m_advance;
    m_decline = other.m_decline;
    m_tickCount = other.m_tickCount;
    m_orders = other.m_orders;
    m_count = other.m_count;
    m_capacity = other.m_count;
    m_capital = other.m_capital;
    m_times = other.m_times;
    m_visibleFirst = other.m_visibleFirst;
    m_visibleEnd = other.m_visibleEnd;
    // The old spares match the columns just replaced. If one were kept and had the same size,
    // DetachKeeping would refresh only its tail and mix bars of two different sets.
    DropSpares();
}

// Takes no lock itself: Resize calls it while holding the mutex, which is not recursive. The list
// given to SetTimeList stays.
void CKLineSet::Release() {
    // Iterates over pointers so that the members themselves are released, not copies of their
    // handles.
    for (FloatSeries* c : {&m_open, &m_high, &m_low, &m_close, &m_amount, &m_volume}) c->Release();
    m_time.Release();
    m_advance.Release();
    m_decline.Release();
    m_tickCount.Release();
    m_orders.Release();
    DropSpares();
    m_count = 0;
    m_capacity = 0;
    m_capital = 0;
    m_visibleFirst = -1;
    m_visibleEnd = -1;
}

void CKLineSet::Resize(int32_t n) {
    std::lock_guard<std::mutex> lock(KLineSetMutex());
    if (n < 0) n = 0;
    // Capacity is only a high-water mark that decides whether the capital is reset, since the
    // columns are allocated anew either way. After 500 bars, Resize(300) and then Resize(400) keep
    // the capital, while Resize(600) sets it to 0.
    if (n > m_capacity) {
        // The pane sets its visible range before it resizes, so growing keeps the range;
        // dropping it would leave DISPSTATUS without a series after every growth.
        int32_t first = m_visibleFirst, end = m_visibleEnd;
        Release();
        m_visibleFirst = first;
        m_visibleEnd = end;
        m_capacity = n;
    }
    // Fresh columns: the old ones may still be read through a copy.
    const size_t count = static_cast<size_t>(n);
    m_time = ZeroColumn<int64_t>(count);
    for (FloatSeries* c : {&m_open, &m_high, &m_low, &m_close, &m_amount, &m_volume})
        *c = MakeFilledFloatSeries(count, 0.0f);
    m_advance = ZeroColumn<uint16_t>(count);
    m_decline = ZeroColumn<uint16_t>(count);
    m_tickCount = ZeroColumn<uint32_t>(count);
    m_orders.Release();
    // Needed even when n equals the old count: a spare of the same size would pass the size test
    // in DetachKeeping and bring old bars back.
    DropSpares();
    m_count = n;
}

// Unlike Resize, this keeps capital, time list and visible range along with the bars.
void CKLineSet::Grow(int32_t n) {
    if (n <= m_count) return;
    std::lock_guard<std::mutex> lock(KLineSetMutex());
    // New columns rather than growing the held ones: a copy handed to the calculation may
    // still be reading them.
    const size_t count = static_cast<size_t>(n);
    m_time = Grown(m_time, count);
    for (FloatSeries* c : {&m_open, &m_high, &m_low, &m_close, &m_amount, &m_volume}) *c = Grown(*c, count);
    m_advance = Grown(m_advance, count);
    m_decline = Grown(m_decline, count);
    m_tickCount = Grown(m_tickCount, count);
    // Order figures are stored bar after bar, 13 to a bar, so extending the end leaves every held
    // bar at its offset.
    if (m_orders) m_orders = Grown(m_orders, kOrderFields * count);
    DropSpares();
    m_count = n;
    m_capacity = std::max(m_capacity, n);
}

// Must run before any element is written, because it may replace the column objects; a reference
// or data pointer taken earlier could point into the version a reader holds.
void CKLineSet::DetachColumns(size_t index) {
    DetachKeeping(m_time, m_spareTime, index);
    FloatSeries* prices[6] = {&m_open, &m_high, &m_low, &m_close, &m_amount, &m_volume};
    for (size_t k = 0; k < 6; ++k) DetachKeeping(*prices[k], m_sparePrices[k], index);
    DetachKeeping(m_advance, m_spareAdvance, index);
    DetachKeeping(m_decline, m_spareDecline, index);
    DetachKeeping(m_tickCount, m_spareTickCount, index);
    // Order figures have no spare, so a write while they are shared copies the whole column.
    Detach(m_orders);
}

void CKLineSet::DropSpares() {
    m_spareTime = {};
    for (Spare<float>& spare : m_sparePrices) spare = {};
    m_spareAdvance = {};
    m_spareDecline = {};
    m_spareTickCount = {};
}

void CKLineSet::SetBar(int32_t index, const KLineBar& bar) {
    if (index < 0 || index >= m_count) return;
    const size_t i = static_cast<size_t>(index);
    DetachColumns(i);
    (*m_time)[i] = bar.time;
    (*m_open)[i] = static_cast<float>(bar.open);
    (*m_high)[i] = static_cast<float>(bar.high);
    (*m_low)[i] = static_cast<float>(bar.low);
    (*m_close)[i] = static_cast<float>(bar.close);
    (*m_amount)[i] = static_cast<float>(bar.amount);
    (*m_volume)[i] = static_cast<float>(bar.volume);
    (*m_advance)[i] = bar.advance;
    (*m_decline)[i] = bar.decline;
    (*m_tickCount)[i] = bar.tickCount;
    const double* groups[4] = {bar.orderVolume1, bar.orderVolume2, bar.orderAmount1, bar.orderAmount2};
    bool anyOrder = false;
    for (const double* g : groups) anyOrder = anyOrder || g[0] != 0 || g[1] != 0 || g[2] != 0;
    // Once the order column exists, a bar without order figures must still be written, or the
    // values from an earlier SetBar at this index would remain.
    if (!anyOrder && !m_orders) return;
    if (!m_orders) {
        // Created on the first bar with order figures. Slot 12 of each bar is seeded from the
        // float volumes, so the bars already held have their divisor.
        m_orders = ZeroColumn<double>(kOrderFields * static_cast<size_t>(m_count));
        for (size_t b = 0; b < static_cast<size_t>(m_count); ++b)
            (*m_orders)[b * kOrderFields + 12] = (*m_volume)[b];
    }
    // Bar i starts at i * 13, with group g, tier t at offset g * 3 + t. For bar 5, group 2, tier 0
    // that is 65 + 6 = 71.
    double* o = m_orders->data() + i * kOrderFields;
    for (int g = 0; g < 4; ++g)
        for (int t = 0; t < 3; ++t) o[g * 3 + t] = groups[g][t];
    // Replaces the seeded float with the double as given: a volume of 16777217 would be rounded to
    // 16777216 in the float column.
    o[12] = bar.volume;
}

KLineBar CKLineSet::GetBar(int32_t index) const {
    KLineBar bar{};
    if (index < 0 || index >= m_count) return bar;
    const size_t i = static_cast<size_t>(index);
    bar.time = (*m_time)[i];
    bar.open = (*m_open)[i];
    bar.high = (*m_high)[i];
    bar.low = (*m_low)[i];
    bar.close = (*m_close)[i];
    bar.amount = (*m_amount)[i];
    bar.volume = (*m_volume)[i];
    bar.advance = (*m_advance)[i];
    bar.decline = (*m_decline)[i];
    bar.tickCount = (*m_tickCount)[i];
    if (m_orders) {
        const double* o = m_orders->data() + i * kOrderFields;
        double* groups[4] = {bar.orderVolume1, bar.orderVolume2, bar.orderAmount1, bar.orderAmount2};
        for (int g = 0; g < 4; ++g)
            for (int t = 0; t < 3; ++t) groups[g][t] = o[g * 3 + t];
        // Overrides the rounded float volume read above, so a bar written after the order column
        // exists returns its volume unchanged.
        bar.volume = o[12];
    }
    return bar;
}

// Stored unchecked; `end` is exclusive and a negative value means no range. GetDispStatus does the
// validation, so the range may be set before the bars exist.
void CKLineSet::SetVisibleRange(int32_t first, int32_t end) {
    m_visibleFirst = first;
    m_visibleEnd = end;
}

// Allocates a new list instead of changing the held one, which copies of this set may share.
void CKLineSet::SetTimeList(const TimeVector& times) { m_times = TimeSeries(new TimeVector(times)); }

// Never returns null: without a list it points to a static empty one. Otherwise the set holds the
// list, so the pointer should not be kept across a SetTimeList call.
const TimeVector* CKLineSet::GetTimeList() const {
    static const TimeVector none;
    return m_times ? m_times.Get() : &none;
}

int32_t CKLineSet::GetTimeAt(int32_t index) const {
    std::lock_guard<std::mutex> lock(KLineSetMutex());
    if (index < 0 || index >= m_count) return 0;
    return static_cast<int32_t>((*m_time)[static_cast<size_t>(index)]);
}

namespace {

// A column as the series callers read: shared, or a length-0 series for a set without bars.
FloatSeries Shared(const FloatSeries& column) { return column ? column : FloatSeries(new FloatVector()); }

}  // namespace

// These six ignore their arguments and return the column itself. The returned handle makes the
// column non-unique, so a later SetBar writes to another version and the caller's series keeps its
// values.
FloatSeries CKLineSet::GetClose(int16_t, int16_t, int32_t, int32_t, int32_t) { return Shared(m_close); }
FloatSeries CKLineSet::GetOpen(int16_t, int16_t, int32_t, int32_t, int32_t) { return Shared(m_open); }
FloatSeries CKLineSet::GetLow(int16_t, int16_t, int32_t, int32_t, int32_t) { return Shared(m_low); }
FloatSeries CKLineSet::GetHigh(int16_t, int16_t, int32_t, int32_t, int32_t) { return Shared(m_high); }
FloatSeries CKLineSet::GetVol(int16_t, int16_t, int32_t, int32_t, int32_t) { return Shared(m_volume); }
FloatSeries CKLineSet::GetAmount(int16_t, int16_t, int32_t, int32_t, int32_t) { return Shared(m_amount); }

// A constant series, one element per bar, built anew on each call.
FloatSeries CKLineSet::GetCapital(int32_t, int16_t, int16_t, int32_t, int32_t, int32_t) {
    return MakeFilledFloatSeries(static_cast<size_t>(m_count), m_capital);
}

FloatSeries CKLineSet::GetTurnoverRate(int32_t goodsId, int16_t p1, int16_t p2, int32_t p3,
                                       int32_t p4, int32_t p5) {
    FloatSeries capital = GetCapital(goodsId, p1, p2, p3, p4, p5);
    // GetCapital is virtual, so a derived set may supply capital bar by bar; a null series or one
    // of another length falls back to the single stored capital.
    const bool perBar = capital && static_cast<int32_t>(capital->size()) == m_count;
    FloatSeries s = MakeFloatSeries(static_cast<size_t>(m_count));
    for (int32_t i = 0; i < m_count; ++i) {
        float c = perBar ? (*capital)[i] : m_capital;
        // Capital of practically zero gives a rate of 0 instead of a division. Otherwise a volume
        // of 5000 over a capital of 100000 gives 0.05.
        if (static_cast<double>(c) < 5e-6)
            (*s)[i] = 0.0f;
        else
            (*s)[i] = (*m_volume)[i] / c;
    }
    return s;
}

TimeSeries CKLineSet::GetTimes(int16_t, int16_t, int32_t, int32_t, int32_t) {
    return m_time ? m_time : TimeSeries(new TimeVector());
}

// Kinds 1 to 3 are cumulative from the top: all three tiers, the upper two, the last alone. With
// tiers 10, 20, 30 and volume 120 the shares are 0.5, about 0.417 and 0.25. Kind 0 is the whole: 1
// for shares, the bar's amount for amounts.
FloatSeries CKLineSet::OrderSeries(int group, int16_t kind, bool amounts) const {
    // An unknown kind gives a null series when there are bars, but an empty one when there are
    // none.
    if (kind < 0 || kind > 3) return m_count > 0 ? FloatSeries() : MakeFloatSeries(0);
    FloatSeries s = NewFloatSeries(static_cast<size_t>(m_count));
    for (int32_t i = 0; i < m_count; ++i) {
        const size_t b = static_cast<size_t>(i);
        // Without an order column all tiers count as 0, and the divisor comes from the float
        // volume.
        const double* t = m_orders ? m_orders->data() + b * kOrderFields + group * 3 : nullptr;
        const double volume = m_orders ? m_orders->data()[b * kOrderFields + 12] : (*m_volume)[b];
        const double t0 = t ? t[0] : 0, t1 = t ? t[1] : 0, t2 = t ? t[2] : 0;
        double v;
        if (amounts) {
            switch (kind) {
            case 0: v = (*m_amount)[b]; break;
            case 1: v = t0 + t1 + t2; break;
            case 2: v = t1 + t2; break;
            default: v = t2; break;
            }
        } else {
            switch (kind) {
            case 0: v = 1.0; break;
            case 1: v = (t0 + t1 + t2) / volume; break;
            case 2: v = (t1 + t2) / volume; break;
            default: v = t2 / volume; break;
            }
        }
        (*s)[b] = static_cast<float>(v);
    }
    return s;
}

// Types 1 and 2 select the two volume groups, 0 and 1, returned as shares of volume; another type
// gives a null series.
FloatSeries CKLineSet::GetBigOrder(int16_t type, int16_t kind, int32_t, int32_t, int32_t) {
    if (type == 1) return OrderSeries(0, kind, false);
    if (type == 2) return OrderSeries(1, kind, false);
    return FloatSeries();
}

// Types 1 and 2 select the amount groups 2 and 3, returned as sums, not shares.
FloatSeries CKLineSet::GetOrderAmt(int16_t type, int16_t kind, int32_t, int32_t, int32_t) {
    if (type == 1) return OrderSeries(2, kind, true);
    if (type == 2) return OrderSeries(3, kind, true);
    return FloatSeries();
}

// Unlike prices, these counts are stored as integers, so each call converts them into a new series
// the caller shares with nobody. The lock keeps Resize and Grow from replacing the column during
// the conversion.
FloatSeries CKLineSet::GetAdvance(int16_t, int16_t, int32_t, int32_t, int32_t) {
    std::lock_guard<std::mutex> lock(KLineSetMutex());
    return AsFloats(m_advance, static_cast<size_t>(m_count));
}

FloatSeries CKLineSet::GetDecline(int16_t, int16_t, int32_t, int32_t, int32_t) {
    std::lock_guard<std::mutex> lock(KLineSetMutex());
    return AsFloats(m_decline, static_cast<size_t>(m_count));
}

// Counts above 16777216 may be rounded, as a float holds 24 significant bits.
FloatSeries CKLineSet::GetTickCount(int16_t, int16_t, int32_t, int32_t, int32_t) {
    std::lock_guard<std::mutex> lock(KLineSetMutex());
    return AsFloats(m_tickCount, static_cast<size_t>(m_count));
}

FloatSeries CKLineSet::GetDispStatus(int16_t, int16_t, int32_t, int32_t, int32_t) {
    // An unset or reversed range gives a null series, not one of zeros.
    if (m_visibleFirst < 0 || m_visibleEnd < 0 || m_visibleEnd < m_visibleFirst) return {};
    FloatSeries s = MakeFilledFloatSeries(static_cast<size_t>(m_count), 0.0f);
    int32_t end = std::min(m_visibleEnd, m_count);
    // Marks the first visible bar 1 and the last 2. Range 2 to 5 over six bars gives 0, 0, 1, 0,
    // 2, 0. A one-bar range gets 1, and when the range ends beyond the held bars no bar is marked
    // 2.
    for (int32_t i = m_visibleFirst; i < end; ++i)
        (*s)[i] = i == m_visibleFirst ? 1.0f : (i == m_visibleEnd - 1 ? 2.0f : 0.0f);
    return s;
}

FloatSeries CKLineSet::GetIndexSeries(int32_t, const std::string&, const TimeVector*) {
    std::lock_guard<std::mutex> lock(KLineSetMutex());
    return FloatSeries();
}
