#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "formula/runtime/PZVariant.h"

namespace {

// Below this length the allocator serves from memory it already holds; above it, a fresh
// series would be mapped from the system and fault in page by page on first touch, which
// costs more than the calculation that fills it.
constexpr size_t kPooledLength = 32768;
constexpr size_t kPoolBytes = size_t{128} << 20;
// How many calculations' needs decide what the pool keeps.
constexpr size_t kRememberedCalculations = 4;

struct Pool {
    std::mutex mutex;
    std::deque<FloatVector*> free;  // oldest first
    size_t bytes = 0;
    std::deque<size_t> needs;  // the pooled bytes the last calculations held at most at once
};

// Never destroyed: series held by static objects are released after static destruction.
Pool& ThePool() {
    static Pool* pool = new Pool();
    return *pool;
}

// Pooled bytes this thread took and has not given back, and their peak since the outermost
// calculation began.
thread_local int64_t t_held = 0;
thread_local int64_t t_peak = 0;
thread_local int t_depth = 0;

size_t Bytes(const FloatVector* v) { return v->capacity() * sizeof(float); }

void Trim(Pool& pool, size_t keep) {
    while (pool.bytes > keep && !pool.free.empty()) {
        FloatVector* v = pool.free.front();
        pool.free.pop_front();
        pool.bytes -= Bytes(v);
        delete v;
    }
}

void Recycle(FloatVector* v) {
    t_held -= static_cast<int64_t>(Bytes(v));
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (pool.bytes + Bytes(v) <= kPoolBytes) {
            pool.free.push_back(v);
            pool.bytes += Bytes(v);
            return;
        }
    }
    delete v;
}

// The smallest free vector that holds n without wasting more than half of itself.
FloatVector* Take(size_t n) {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    auto best = pool.free.end();
    for (auto it = pool.free.begin(); it != pool.free.end(); ++it) {
        const size_t c = (*it)->capacity();
        if (c >= n && c / 2 <= n && (best == pool.free.end() || c < (*best)->capacity())) best = it;
    }
    if (best == pool.free.end()) return nullptr;
    FloatVector* v = *best;
    pool.free.erase(best);
    pool.bytes -= Bytes(v);
    return v;
}

}  // namespace

FloatSeries NewFloatSeries(size_t n) {
    if (n < kPooledLength) return FloatSeries(new FloatVector(n));
    FloatVector* v = Take(n);
    if (v)
        v->resize(n);
    else
        v = new FloatVector(n);
    t_held += static_cast<int64_t>(Bytes(v));
    t_peak = std::max(t_peak, t_held);
    return FloatSeries(v, &Recycle);
}

FloatSeries MakeFilledFloatSeries(size_t n, float value) {
    FloatSeries s = NewFloatSeries(n);
    std::fill(s->begin(), s->end(), value);
    return s;
}

FloatSeries MakeFloatSeries(size_t n) { return MakeFilledFloatSeries(n, EmptyValue()); }

FloatSeries CopyFloatSeries(const FloatVector& values) {
    FloatSeries s = NewFloatSeries(values.size());
    std::copy(values.begin(), values.end(), s->begin());
    return s;
}

SeriesPoolCalculation::SeriesPoolCalculation() {
    if (t_depth++ > 0) return;
    m_start = t_held;
    t_peak = t_held;
}

SeriesPoolCalculation::~SeriesPoolCalculation() {
    if (--t_depth > 0) return;
    const size_t need = static_cast<size_t>(std::max<int64_t>(0, t_peak - m_start));
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.needs.push_back(need);
    if (pool.needs.size() > kRememberedCalculations) pool.needs.pop_front();
    Trim(pool, *std::max_element(pool.needs.begin(), pool.needs.end()));
}

size_t SeriesPoolFreeBytes() {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.bytes;
}
