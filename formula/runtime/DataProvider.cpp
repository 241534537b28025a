/*
 * Answers series, count and text requests from privately owned clones of the chart's sets. SetSets
 * replaces the clones and Snapshot duplicates them for one calculation, so each provider deletes
 * only its own. Methods that touch the clones take the lock once and then call the sets directly;
 * the mutex is not recursive, so a locked method must not call another locking one. The GetOwn
 * methods therefore take no lock themselves and just pass the stored settings to the general
 * requests.
 */
#include "formula/runtime/DataProvider.h"

#include "formula/runtime/FormulaRegistry.h"

DataProvider::~DataProvider() {
    delete m_history;
    delete m_dynamic;
    delete m_finance;
}

int32_t DataProvider::GetCount(DataKey, int16_t a, int16_t b, int32_t c, int32_t d, int32_t e) {
    std::lock_guard<std::mutex> lock(m_lock);
    // The set takes the two int16 arguments in the opposite order, b before a; the other requests
    // that pass them on swap them the same way.
    return m_history ? m_history->GetCount(b, a, c, d, e) : 0;
}

TimeSeries DataProvider::GetTimes(DataKey, int16_t a, int16_t b, int32_t c, int32_t d,
                                  int32_t e) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_history ? m_history->GetTimes(b, a, c, d, e) : TimeSeries();
}

FloatSeries DataProvider::GetSeries(DataKey key, std::string name, int16_t a, int16_t b,
                                    int32_t c, int32_t d, int32_t e) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_history) return {};
    CHistorySet* h = m_history;
    // Names must match exactly, case included; an unknown one falls through to an empty series.
    if (name == "CLOSE") return h->GetClose(b, a, c, d, e);
    if (name == "OPEN") return h->GetOpen(b, a, c, d, e);
    if (name == "LOW") return h->GetLow(b, a, c, d, e);
    if (name == "HIGH") return h->GetHigh(b, a, c, d, e);
    if (name == "VOL") return h->GetVol(b, a, c, d, e);
    if (name == "AMOUNT") return h->GetAmount(b, a, c, d, e);
    if (name == "CAPITAL") return h->GetCapital(key.goodsId, b, a, c, d, e);
    if (name == "TURNOVERRATE") return h->GetTurnoverRate(key.goodsId, b, a, c, d, e);
    if (name == "BIGORDER") return h->GetBigOrder(b, a, c, d, e);
    if (name == "ORDERAMT") return h->GetOrderAmt(b, a, c, d, e);
    if (name == "TICKCOUNT") return h->GetTickCount(b, a, c, d, e);
    if (name == "DISPSTATUS") return h->GetDispStatus(b, a, c, d, e);
    return {};
}

bool DataProvider::GetDynamicValue(DataKey key, int32_t field, DynamicValue* result) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_dynamic || !result) return false;
    // The field number is narrowed to 16 bits here. On a false return the result is left
    // untouched.
    result->value = m_dynamic->GetValue(key.goodsId, static_cast<int16_t>(field));
    return true;
}

FloatSeries DataProvider::GetReferenceSeries(DataKey, std::string name, int16_t a, int16_t b,
                                             int32_t c, int32_t d, int32_t e) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_history || !m_dynamic) return {};
    // The dynamic set names the reference and the history set supplies its bars, which is why both
    // must be present.
    CHistorySet* ref = m_history->GetReferenceSet(m_dynamic->GetReferenceId());
    if (!ref) return {};
    FloatSeries values;
    if (name == "CLOSE") values = ref->GetClose(b, a, c, d, e);
    else if (name == "OPEN") values = ref->GetOpen(b, a, c, d, e);
    else if (name == "LOW") values = ref->GetLow(b, a, c, d, e);
    else if (name == "HIGH") values = ref->GetHigh(b, a, c, d, e);
    else if (name == "VOL") values = ref->GetVol(b, a, c, d, e);
    else if (name == "AMOUNT") values = ref->GetAmount(b, a, c, d, e);
    else return {};
    // The reference may have other bars than the chart, so its values are matched by time to give
    // one entry per own bar.
    return AlignToTimes(values, ref->GetTimes(b, a, c, d, e), m_history->GetTimes(b, a, c, d, e));
}

void DataProvider::SetSets(const CHistorySet* history, const CDynamicSet* dynamic,
                           const CFinanceSet* finance) {
    // Clone outside the lock: the chart's sets are not ours.
    CHistorySet* h = history ? history->Clone() : nullptr;
    CDynamicSet* dy = dynamic ? dynamic->Clone() : nullptr;
    CFinanceSet* f = finance ? finance->Clone() : nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    // The old clones are deleted under the lock, so no request can still be reading them. A null
    // argument leaves that set absent.
    delete m_history;
    delete m_dynamic;
    delete m_finance;
    m_history = h;
    m_dynamic = dy;
    m_finance = f;
}

float DataProvider::GetCapitalValue(DataKey) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_history ? m_history->GetCapitalValue() : EmptyValue();
}

FloatSeries DataProvider::GetIndexSeries(DataKey key, std::string name, int16_t, int16_t, int32_t,
                                         int32_t, int32_t) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_history) return {};
    // Uses the set's whole time list; the period and range arguments play no part.
    return m_history->GetIndexSeries(key.market, name, m_history->GetTimeList());
}

std::string DataProvider::GetDynamicText(DataKey, int32_t which) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_dynamic ? m_dynamic->GetText(which) : std::string();
}

std::shared_ptr<DataProvider> DataProvider::Snapshot() {
    auto copy = std::make_shared<DataProvider>();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Only the source's lock is needed, as nobody else can see the new provider yet.
        copy->m_history = m_history ? m_history->Clone() : nullptr;
        copy->m_dynamic = m_dynamic ? m_dynamic->Clone() : nullptr;
        copy->m_finance = m_finance ? m_finance->Clone() : nullptr;
    }
    copy->m_dataStart = m_dataStart;
    copy->m_dataEnd = m_dataEnd;
    copy->m_tag = m_tag;
    copy->m_period = m_period;
    copy->m_key = m_key;
    copy->m_refPeriod = m_refPeriod;
    copy->m_name = m_name;
    return copy;
}

FloatSeries DataProvider::GetOwnSeries(const std::string& name) {
    // The period goes in as a and the reference period as b. With m_period 5 and m_refPeriod 1,
    // the set is called with 1, then 5. Only the low 32 bits of the tag are passed on.
    return GetSeries(m_key, name, m_period, static_cast<int16_t>(m_refPeriod),
                     static_cast<int32_t>(reinterpret_cast<intptr_t>(m_tag)), m_dataStart,
                     m_dataEnd);
}

TimeSeries DataProvider::GetOwnTimes() {
    return GetTimes(m_key, m_period, static_cast<int16_t>(m_refPeriod),
                    static_cast<int32_t>(reinterpret_cast<intptr_t>(m_tag)), m_dataStart,
                    m_dataEnd);
}

int32_t DataProvider::GetOwnCount() {
    return GetCount(m_key, m_period, static_cast<int16_t>(m_refPeriod),
                    static_cast<int32_t>(reinterpret_cast<intptr_t>(m_tag)), m_dataStart,
                    m_dataEnd);
}

// Walks both time lists once, so both must be in ascending order. Reference times 10, 20, 40
// against own times 10, 30, 40 fill the first and third bars from values 0 and 2; the bar at 30
// finds no equal time.
FloatSeries AlignToTimes(const FloatSeries& values, const TimeSeries& referenceTimes,
                         const TimeSeries& ownTimes) {
    if (!values || !referenceTimes || !ownTimes) return {};
    const TimeVector& ref = *referenceTimes;
    const TimeVector& own = *ownTimes;
    FloatSeries out = MakeFloatSeries(own.size());
    size_t i = 0;
    for (size_t j = 0; j < own.size(); ++j) {
        while (i < ref.size() && ref[i] < own[j]) ++i;
        // The reference has run out, so no later own bar can match.
        if (i >= ref.size()) break;
        // The index i stays put after a match, so a repeated own time gets the same value. The
        // size test covers a value series shorter than its times.
        if (ref[i] == own[j] && i < values->size()) (*out)[j] = (*values)[i];
    }
    return out;
}
