/*
 * Keeps the process-wide map from data id to provider and hands the providers out as shared
 * pointers. Binding finds or creates an entry under the map's mutex. A lookup asks the calling
 * thread's pins first and the map second, so a pinned calculation goes on reading its snapshot
 * while other threads rebind or release the id. The indicator catalogue is a plain pointer outside
 * that mutex, and questions about it get null or false until one is set.
 */
#include "formula/runtime/FormulaRegistry.h"

#include <map>
#include <mutex>
#include <vector>

#include "formula/lang/Keywords.h"
#include "formula/runtime/BuiltinRegistry.h"
#include "formula/runtime/IIndicators.h"

namespace {

struct ProviderMap {
    std::mutex mutex;
    std::map<int32_t, std::shared_ptr<DataProvider>> providers;
    // Not reset when the map is cleared, so a stale id finds nothing rather than a newer provider.
    int32_t nextId = 0;
};

// Never destroyed: a calculation still running while the process exits reads its provider.
ProviderMap& Providers() {
    static ProviderMap* map = new ProviderMap();
    return *map;
}

IIndicators* g_catalog = nullptr;

struct Pin {
    int32_t dataId;
    std::shared_ptr<DataProvider> snapshot;
};
// One list per thread: it needs no lock, and a pin has no effect on lookups from other threads.
thread_local std::vector<Pin> t_pins;

const Pin* FindPin(int32_t dataId) {
    for (const Pin& p : t_pins)
        if (p.dataId == dataId) return &p;
    return nullptr;
}

}  // namespace

int32_t BindDataProvider(const std::string& name, const CHistorySet* history,
                         const CDynamicSet* dynamic, const CFinanceSet* finance,
                         const DataKey& key, int16_t refPeriod, int16_t period, void* tag,
                         int32_t dataStart, int32_t dataEnd) {
    ProviderMap& m = Providers();
    std::lock_guard<std::mutex> lock(m.mutex);
    std::shared_ptr<DataProvider> provider;
    int32_t id = -1;
    for (auto& [pid, p] : m.providers) {
        if (!p) continue;
        // The tag tells callers apart: two charts of one instrument hold bars of their own.
        if (*p->GetDataKey() == key && p->GetRefPeriod() == static_cast<int32_t>(refPeriod) &&
            p->GetPeriod() == period && *p->GetName() == name && p->GetTag() == tag) {
            provider = p;
            id = pid;
            break;
        }
    }
    if (!provider) {
        provider = std::make_shared<DataProvider>();
        id = m.nextId++;
        m.providers[id] = provider;
    }
    // Runs for a found provider too: rebinding keeps the id and updates the same object in place,
    // which whoever holds the shared pointer then sees.
    provider->SetName(name);
    provider->SetDataStart(dataStart);
    provider->SetDataEnd(dataEnd);
    provider->SetPeriod(period);
    provider->SetRefPeriod(refPeriod);
    provider->SetDataKey(key);
    provider->SetSets(history, dynamic, finance);
    provider->SetTag(tag);
    return id;
}

std::shared_ptr<DataProvider> GetDataProvider(int32_t dataId) {
    if (const Pin* pin = FindPin(dataId)) return pin->snapshot;
    ProviderMap& m = Providers();
    std::lock_guard<std::mutex> lock(m.mutex);
    auto it = m.providers.find(dataId);
    return it == m.providers.end() ? nullptr : it->second;
}

DataProviderPin::DataProviderPin(int32_t dataId) {
    // An outer pin already answers for this id. m_pinned stays false, so the inner destructor pops
    // nothing.
    if (FindPin(dataId)) return;
    std::shared_ptr<DataProvider> snapshot;
    {
        ProviderMap& m = Providers();
        std::lock_guard<std::mutex> lock(m.mutex);
        auto it = m.providers.find(dataId);
        if (it == m.providers.end() || !it->second) return;
        // Taken under the mutex that BindDataProvider holds while it sets the fields, so the
        // snapshot can't mix old and new settings.
        snapshot = it->second->Snapshot();
    }
    t_pins.push_back({dataId, std::move(snapshot)});
    m_pinned = true;
}

DataProviderPin::~DataProviderPin() {
    // Removes the newest entry without looking at its id, so pins must end in reverse order of
    // creation, as scoped locals do.
    if (m_pinned) t_pins.pop_back();
}

void ReleaseDataProvider(int32_t dataId) {
    // Declared before the lock and so destroyed after it: if this is the last reference, the
    // provider is freed with the mutex already released.
    std::shared_ptr<DataProvider> released;
    ProviderMap& m = Providers();
    std::lock_guard<std::mutex> lock(m.mutex);
    auto it = m.providers.find(dataId);
    if (it == m.providers.end()) return;
    released = std::move(it->second);
    m.providers.erase(it);
}

void ClearDataProviders() {
    ProviderMap& m = Providers();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.providers.clear();
}

void ClearFormulaRegistries() {
    ClearKeywordTable();
    ClearBuiltinFunctions();
    ClearDataProviders();
}

void SetIndicatorCatalog(IIndicators* catalog) { g_catalog = catalog; }
IIndicators* GetIndicatorCatalog() { return g_catalog; }

float GetDataCount(int32_t dataId) {
    std::shared_ptr<DataProvider> p = GetDataProvider(dataId);
    return p ? static_cast<float>(p->GetOwnCount()) : 0.0f;
}

ICompileUnit* GetIndicatorCompileUnit(const std::string& name) {
    return g_catalog ? g_catalog->GetCompileUnit(name) : nullptr;
}

bool HasIndicatorNamed(const std::string& name) {
    return g_catalog ? g_catalog->HasIndicator(name) : false;
}
