#include <algorithm>
#include <mutex>
#include <vector>

#include "formula/runtime/PZVariant.h"

namespace {

// Below this length the allocator serves from memory it already holds; above it, a fresh
// series would be mapped from the system and fault in page by page on first touch, which
// costs more than the calculation that fills it.
constexpr size_t kPooledLength = 32768;
constexpr size_t kPoolBytes = size_t{128} << 20;

struct Pool {
    std::mutex mutex;
    std::vector<FloatVector*> free;
    size_t bytes = 0;
};

// Never destroyed: series held by static objects are released after static destruction.
Pool& ThePool() {
    static Pool* pool = new Pool();
    return *pool;
}

void Recycle(FloatVector* v) {
    Pool& pool = ThePool();
    const size_t bytes = v->capacity() * sizeof(float);
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (pool.bytes + bytes <= kPoolBytes) {
            pool.free.push_back(v);
            pool.bytes += bytes;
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
    *best = pool.free.back();
    pool.free.pop_back();
    pool.bytes -= v->capacity() * sizeof(float);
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
