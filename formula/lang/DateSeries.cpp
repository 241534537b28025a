/*
 * Keeps named series and their fill rules in two separate registries and lays a series over the
 * times of the bars. There is no locking here, so callers must not use the registries from two
 * threads at once.
 */
#include "formula/lang/DateSeries.h"

#include <map>
#include <utility>

namespace {

// Never destroyed: the calculation thread reads them, and may still do so while the process exits.
std::map<std::string, std::pair<float, int32_t>>& Defaults() {
    static auto* defaults = new std::map<std::string, std::pair<float, int32_t>>();
    return *defaults;
}

std::map<std::string, DateSeriesHolder>& Series() {
    static auto* series = new std::map<std::string, DateSeriesHolder>();
    return *series;
}

}  // namespace

bool AddDateSeriesDefault(const std::string& name, float value, int32_t type) {
    // An existing name keeps its old entry and gives false; remove it first to replace it.
    return Defaults().emplace(name, std::make_pair(value, type)).second;
}

void RemoveDateSeriesDefault(const std::string& name) { Defaults().erase(name); }

bool GetDateSeriesDefault(const std::string& name, float& value, int32_t& type) {
    auto it = Defaults().find(name);
    if (it == Defaults().end()) return false;
    value = it->second.first;
    type = it->second.second;
    return true;
}

bool AddDateSeries(const std::string& name, const DateSeriesHolder& series) {
    // Null holders are kept out, so a null result from GetDateSeries means that the name is not
    // registered.
    if (!series) return false;
    return Series().emplace(name, series).second;
}

void RemoveDateSeries(const std::string& name) { Series().erase(name); }

DateSeriesHolder GetDateSeries(const std::string& name) {
    auto it = Series().find(name);
    return it == Series().end() ? DateSeriesHolder() : it->second;
}

bool HasDateSeries(const std::string& name) { return Series().count(name) != 0; }

FloatSeries AlignDateSeries(const std::string& name, const std::vector<int64_t>& barTimes) {
    DateSeriesHolder records = GetDateSeries(name);
    if (!records || barTimes.empty()) return FloatSeries();
    size_t n = barTimes.size();
    FloatSeries out = MakeFloatSeries(n);
    float fill = 0;
    int32_t defaultType = 0;
    float defaultValue = 0;
    // Bars without a record get 0 when no default is registered, the default value for type 17,
    // and the empty value to begin with for other types.
    if (GetDateSeriesDefault(name, defaultValue, defaultType)) fill = defaultType == 17 ? defaultValue : EmptyValue();
    const std::vector<tagDateData>& r = *records;
    size_t i = 0, j = 0;
    // One pass over two ascending lists. With bars 10, 20, 30, 40 and records 20: 1.5 and 30: 2.5,
    // type 18 gives 1.5, 1.5, 2.5, 2.5, while type 17 with default 0 gives 0, 1.5, 2.5, 0.
    while (i < n && j < r.size()) {
        if (r[j].date < barTimes[i]) {
            ++j;
        } else if (r[j].date == barTimes[i]) {
            (*out)[i] = r[j].value;
            if (defaultType == 18) fill = r[j].value;
            // The record index stays put, so further bars with the same time get the same value.
            ++i;
        } else {
            if (defaultType == 18) {
                (*out)[i] = r[j].value;
                fill = r[j].value;
            } else {
                (*out)[i] = fill;
            }
            ++i;
        }
    }
    for (; i < n; ++i) (*out)[i] = fill;
    return out;
}
