// The parabolic stop-and-reverse family (SAR, SARSIGN, SARTURN), the chip distribution
// (WINNER, COST) and the unnamed ids of the group.
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

#include "formula/lang/FunctionIds.h"
#include "formula/runtime/BuiltinFunctions.h"
#include "formula/runtime/FormulaRegistry.h"
#include "formula/runtime/FuncFamilies.h"

namespace {

// The bars [first, last] a family computes: the provider's range cut to the bars present.
struct BarRange {
    int32_t first = 0;
    int32_t last = -1;
};

BarRange ProviderRange(const DataProvider& p, size_t bars) {
    BarRange r;
    r.first = std::max(p.GetDataStart(), 0);
    r.last = std::min(p.GetDataEnd(), static_cast<int32_t>(bars)) - 1;
    return r;
}

float SeriesValue(const FloatSeries& s, int32_t i) {
    return s && i >= 0 && static_cast<size_t>(i) < s->size() ? (*s)[static_cast<size_t>(i)]
                                                              : EmptyValue();
}

// ---- SAR ----

void FuncSar(BuiltinCall& c) {
    std::shared_ptr<DataProvider> p = GetDataProvider(c.DataId());
    if (!p) {
        c.ReturnSeries(FloatSeries());
        return;
    }
    const int32_t n = c.I(1);
    const double step = c.I(2) / 100.0;
    const double limit = c.I(3) / 100.0;
    const size_t bars = static_cast<size_t>(GetDataCount(c.DataId()));
    FloatSeries highs = p->GetOwnSeries("HIGH");
    FloatSeries lows = p->GetOwnSeries("LOW");
    const size_t priced = std::min(highs ? highs->size() : 0, lows ? lows->size() : 0);
    const BarRange range = ProviderRange(*p, std::min(bars, priced));
    const int32_t first = range.first, last = range.last;
    if (n < 0 || static_cast<int64_t>(first) + n > last) {
        c.ReturnSeries(FloatSeries());
        return;
    }
    // High and low of every bar of the range, the last bar included, negatives as 0.
    auto clampLow = [](float v) { return !IsEmptyValue(v) && v < 0 ? 0.0f : v; };
    auto H = [&](int32_t j) { return clampLow(SeriesValue(highs, j)); };
    auto L = [&](int32_t j) { return clampLow(SeriesValue(lows, j)); };

    bool up = true;
    int32_t count = 0;
    float previous = 0;
    for (int32_t j = first; j <= first + n; ++j) {
        const float m = (L(j) + H(j)) * 0.5f;
        if (j > first) {
            up = m >= previous;
            count += up ? 1 : -1;
        }
        previous = m;
    }
    if (count > 0) up = true;
    if (count < 0) up = false;

    std::vector<float> sar(bars, EmptyValue());
    std::vector<int32_t> turn(bars, 0), sign(bars, 0);
    // Largest high (at least 0) and smallest positive low of the bars [from, to].
    auto window = [&](int32_t from, int32_t to, double& hmax, double& lmin) {
        hmax = 0;
        lmin = 1e10;
        for (int32_t k = from; k <= to; ++k) {
            const float h = H(k), l = L(k);
            if (!IsEmptyValue(h) && h > hmax) hmax = h;
            if (!IsEmptyValue(l) && l > 0 && l < lmin) lmin = l;
        }
    };
    const int32_t s = first + n;
    double hmax = 0, lmin = 0;
    window(first, s - 1, hmax, lmin);
    sar[s] = static_cast<float>(up ? lmin : hmax);
    turn[s] = up ? 1 : -1;
    double af = step;
    for (int32_t j = s + 1; j <= last; ++j) {
        window(j - n, j - 1, hmax, lmin);
        const double prev = sar[j - 1];
        if (up) {
            if (turn[j - 1] == 0 && prev >= L(j - 1)) {
                up = false;
                af = step;
                sar[j] = static_cast<float>(hmax);
                turn[j] = -1;
            } else {
                if (H(j) > hmax && af + step <= limit) af += step;
                sar[j] = static_cast<float>(prev + af * (hmax - prev));
                sign[j] = 1;
            }
        } else {
            if (turn[j - 1] == 0 && H(j - 1) >= prev) {
                up = true;
                af = step;
                sar[j] = static_cast<float>(lmin);
                turn[j] = 1;
            } else {
                if (lmin > L(j) && af + step <= limit) af += step;
                sar[j] = static_cast<float>(prev + af * (lmin - prev));
                sign[j] = -1;
            }
        }
    }
    FloatSeries out;
    if (c.Id() == FID_SARSIGN)
        out = FloatSeries(new FloatVector(sign.begin(), sign.end()));
    else if (c.Id() == FID_SARTURN)
        out = FloatSeries(new FloatVector(turn.begin(), turn.end()));
    else
        out = FloatSeries(new FloatVector(std::move(sar)));
    c.ReturnSeries(out);
}

// ---- Chip distribution ----

constexpr int32_t kWindowBars = 500;
constexpr int32_t kMaxBuckets = 100;
// Volumes above this would overflow the weighted 64-bit amounts.
constexpr int64_t kMaxVolume = 9000000000000LL;
constexpr int64_t kMaxScaledPrice = 1000000000000000LL;

// Weight of a bar k bars older than the current one, scaled by 1000000 (0.98 per bar).
const std::array<int64_t, kWindowBars>& DecayTable() {
    static const std::array<int64_t, kWindowBars> table = [] {
        std::array<int64_t, kWindowBars> t{};
        double r = 1.0;
        for (int32_t k = 0; k < kWindowBars; ++k) {
            t[k] = std::llround(static_cast<double>(static_cast<float>(r * 1000000)));
            r = r * 980000 / 1000000;
        }
        return t;
    }();
    return table;
}

// A price or volume as a non-negative integer, rounded half away from zero; empty gives 0.
int64_t ScaledNonNegative(float v, double scale, int64_t cap) {
    if (IsEmptyValue(v) || v <= 0) return 0;
    const double x = std::round(static_cast<double>(v) * scale);
    return x >= static_cast<double>(cap) ? cap : static_cast<int64_t>(x);
}

struct ChipBar {
    int64_t high, low, volume;
};

struct Bucket {
    int64_t lower;
    int64_t amount;
};

class ChipDistribution {
public:
    // False without a provider; then the result is no series.
    bool Load(int32_t dataId) {
        std::shared_ptr<DataProvider> p = GetDataProvider(dataId);
        if (!p) return false;
        m_bars = static_cast<size_t>(GetDataCount(dataId));
        FloatSeries highs = p->GetOwnSeries("HIGH");
        FloatSeries lows = p->GetOwnSeries("LOW");
        FloatSeries vols = p->GetOwnSeries("VOL");
        const size_t priced = std::min({highs ? highs->size() : 0, lows ? lows->size() : 0,
                                        vols ? vols->size() : 0, m_bars});
        const BarRange range = ProviderRange(*p, priced);
        m_first = range.first;
        m_last = range.last;
        const float capital = p->GetCapitalValue(*p->GetDataKey());
        const float product = capital * 200.0f;
        // An empty capital stands for no capital: the window is then bounded by bars only.
        m_reach = IsEmptyValue(product) ? -1
                  : product >= 9.0e18f  ? std::numeric_limits<int64_t>::max()
                  : product <= -9.0e18f ? -1
                                        : static_cast<int64_t>(product);
        m_chips.clear();
        m_runs.assign(m_last >= m_first ? static_cast<size_t>(m_last - m_first + 1) : 0, Run{});
        m_next = m_volumeFrom = m_start = m_first;
        for (int32_t i = m_first; i <= m_last; ++i) {
            m_chips.push_back({ScaledNonNegative(SeriesValue(highs, i), 1000, kMaxScaledPrice),
                               ScaledNonNegative(SeriesValue(lows, i), 1000, kMaxScaledPrice),
                               ScaledNonNegative(SeriesValue(vols, i), 1, kMaxVolume)});
        }
        return true;
    }

    size_t Bars() const { return m_bars; }
    int32_t First() const { return m_first; }
    int32_t Last() const { return m_last; }

    // Builds the buckets of bar j; total is their sum, 1 when that is 0. Bars are built in
    // increasing order: the window's start, its extremes and each bar's bucket run are kept
    // from the previous bar, so a bar costs one weighted pass over its window and no scans.
    void Build(int32_t j) {
        Advance(j);
        const int32_t start = m_start;
        int64_t hmax = m_highs.empty() ? 0 : std::max<int64_t>(0, Chip(m_highs.front()).high);
        int64_t lmin = m_lows.empty() ? std::numeric_limits<int64_t>::max() : Chip(m_lows.front()).low;
        if (hmax < lmin) std::swap(hmax, lmin);
        int64_t d = (hmax - lmin + 98) / 99;
        if (d == 0) d = 1;
        const int64_t width = (d + 9) / 10 * 10;
        const int64_t count = std::min<int64_t>((hmax - lmin) / width + 1, kMaxBuckets);
        if (lmin != m_gridLow || width != m_gridWidth || count != static_cast<int64_t>(m_buckets.size())) {
            m_gridLow = lmin;
            m_gridWidth = width;
            ++m_grid;  // every bar's run in the buckets must be found again
            m_buckets.assign(static_cast<size_t>(count), Bucket{0, 0});
            for (int64_t k = 0; k < count; ++k) m_buckets[static_cast<size_t>(k)].lower = lmin + k * width;
        }
        const auto& decay = DecayTable();
        // Each bar adds one share to a run of buckets: mark the run's ends, sum once.
        m_steps.assign(static_cast<size_t>(count) + 1, 0);
        for (int32_t b = start; b <= j; ++b) {
            Run& run = m_runs[static_cast<size_t>(b - m_first)];
            if (run.grid != m_grid) {
                const ChipBar& bar = Chip(b);
                const int64_t hb = std::clamp<int64_t>((bar.high - lmin) / width, 0, count - 1);
                const int64_t lb = std::max<int64_t>(std::min((bar.low - lmin - 1 + width) / width, hb), 0);
                run = Run{m_grid, static_cast<int32_t>(lb), static_cast<int32_t>(hb), bar.volume / (hb - lb + 1)};
            }
            const int64_t weight = decay[static_cast<size_t>(std::min(j - b, kWindowBars - 1))];
            const int64_t share = run.perBucket * weight / 1000000;
            m_steps[static_cast<size_t>(run.low)] += share;
            m_steps[static_cast<size_t>(run.high) + 1] -= share;
        }
        m_total = 0;
        int64_t running = 0;
        for (size_t k = 0; k < m_buckets.size(); ++k) {
            running += m_steps[k];
            m_buckets[k].amount = running;
            m_total += running;
        }
        if (m_total == 0) m_total = 1;
    }

    // Share of the distribution at or below the price (scaled by 1000).
    float Winner(int64_t price) const {
        int64_t cum = 0;
        for (const Bucket& b : m_buckets) {
            if (b.lower > price) break;
            cum += b.amount;
        }
        return static_cast<float>(static_cast<double>(cum) / static_cast<double>(m_total));
    }

    // Lower price of the bucket where the running sum reaches percent of the total; the
    // highest bucket when it never does.
    float Cost(int32_t percent) const {
        const int64_t target = static_cast<int64_t>(
            static_cast<__int128>(m_total) * percent / 100);
        int64_t sum = 0;
        for (const Bucket& b : m_buckets) {
            sum += b.amount;
            if (sum >= target) return static_cast<float>(static_cast<double>(b.lower) / 1000);
        }
        return m_buckets.empty() ? EmptyValue()
                                 : static_cast<float>(static_cast<double>(m_buckets.back().lower) / 1000);
    }

private:
    const ChipBar& Chip(int32_t i) const { return m_chips[static_cast<size_t>(i - m_first)]; }

    // Moves the window to end at bar j. Its start is the latest of: kWindowBars bars back,
    // the latest bar from which the volumes up to j reach m_reach, the first bar. Both only
    // move forward as j does, so the start keeps a running volume sum and the extremes
    // keep queues of candidates (each better than every later one).
    void Advance(int32_t j) {
        for (; m_next <= j; ++m_next) {
            const ChipBar& bar = Chip(m_next);
            m_volume += bar.volume;
            while (!m_highs.empty() && Chip(m_highs.back()).high <= bar.high) m_highs.pop_back();
            m_highs.push_back(m_next);
            while (!m_lows.empty() && Chip(m_lows.back()).low >= bar.low) m_lows.pop_back();
            m_lows.push_back(m_next);
        }
        int32_t start = std::max(m_first, j - (kWindowBars - 1));
        if (m_reach > 0) {
            while (m_volumeFrom < j && m_volume - Chip(m_volumeFrom).volume >= m_reach) {
                m_volume -= Chip(m_volumeFrom).volume;
                ++m_volumeFrom;
            }
            if (m_volume >= m_reach) start = std::max(start, m_volumeFrom);
        }
        m_start = start;
        while (!m_highs.empty() && m_highs.front() < start) m_highs.pop_front();
        while (!m_lows.empty() && m_lows.front() < start) m_lows.pop_front();
    }

    // Where a bar's share goes in the buckets of grid `grid`.
    struct Run {
        uint64_t grid = 0;
        int32_t low = 0, high = 0;
        int64_t perBucket = 0;
    };

    size_t m_bars = 0;
    int32_t m_first = 0;
    int32_t m_last = -1;
    int64_t m_reach = -1;
    std::vector<ChipBar> m_chips;
    std::vector<Bucket> m_buckets;
    std::vector<int64_t> m_steps;
    int64_t m_total = 1;
    std::vector<Run> m_runs;
    uint64_t m_grid = 0;
    int64_t m_gridLow = -1, m_gridWidth = 0;
    int32_t m_next = 0, m_start = 0, m_volumeFrom = 0;
    __int128 m_volume = 0;  // volumes of [m_volumeFrom, m_next): may pass the 64-bit range
    std::deque<int32_t> m_highs, m_lows;
};

void FuncWinner(BuiltinCall& c) {
    FloatSeries price = c.S(1);
    ChipDistribution chips;
    if (!price || !chips.Load(c.DataId())) {
        c.ReturnSeries(FloatSeries());
        return;
    }
    FloatSeries out = MakeFloatSeries(chips.Bars());
    for (int32_t j = chips.First(); j <= chips.Last(); ++j) {
        // A shorter price argument keeps its last value; an empty price has no share.
        const float p = HasData(price) ? At(*price, static_cast<size_t>(j)) : EmptyValue();
        if (IsEmptyValue(p)) continue;
        chips.Build(j);
        const double scaled = std::round(static_cast<double>(p) * 1000);
        const int64_t limit = scaled >= 9.0e18 ? std::numeric_limits<int64_t>::max()
                              : scaled <= -9.0e18 ? std::numeric_limits<int64_t>::min()
                                                  : static_cast<int64_t>(scaled);
        (*out)[static_cast<size_t>(j)] = chips.Winner(limit);
    }
    c.ReturnSeries(out);
}

void FuncCost(BuiltinCall& c) {
    ChipDistribution chips;
    if (!chips.Load(c.DataId())) {
        c.ReturnSeries(FloatSeries());
        return;
    }
    const int32_t percent = c.I(1);
    FloatSeries out = MakeFloatSeries(chips.Bars());
    if (percent == std::numeric_limits<int32_t>::min()) {
        c.ReturnSeries(out);
        return;
    }
    for (int32_t j = chips.First(); j <= chips.Last(); ++j) {
        chips.Build(j);
        (*out)[static_cast<size_t>(j)] = chips.Cost(percent);
    }
    c.ReturnSeries(out);
}

void FuncWinnerB(BuiltinCall& c) { c.ReturnSeries(FloatSeries()); }

void FuncCostB(BuiltinCall& c) {
    if (c.I(1) < 0) {
        c.ReturnSeries(FloatSeries());
        return;
    }
    c.ReturnSeries(MakeFloatSeries(static_cast<size_t>(GetDataCount(c.DataId()))));
}

void FuncSysParam(BuiltinCall& c) { c.ReturnNumber(0); }

}  // namespace

void RegisterFuncSarWinnerCost(BuiltinImplTable& t) {
    t.Set(FID_SAR, &FuncSar);
    t.Set(FID_SARSIGN, &FuncSar);
    t.Set(FID_SARTURN, &FuncSar);
    t.Set(FID_WINNER, &FuncWinner);
    t.Set(FID_WINNERB, &FuncWinnerB);
    t.Set(FID_COST, &FuncCost);
    t.Set(FID_COSTB, &FuncCostB);
    t.Set(FID_SYSPARAM, &FuncSysParam);
}
