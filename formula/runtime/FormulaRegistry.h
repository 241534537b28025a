// Process-wide registries of the formula runtime: data providers by data id (one mutex) and
// the published indicator catalogue (written at start-up and shutdown only, no lock).
// Providers are handed out shared, so a chart that releases or rebinds its id on the
// user-interface thread never frees a provider a calculation is still reading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "formula/runtime/DataProvider.h"

class IIndicators;
class ICompileUnit;

int32_t BindDataProvider(const std::string& name, const CHistorySet* history,
                         const CDynamicSet* dynamic, const CFinanceSet* finance,
                         const DataKey& key, int16_t refPeriod, int16_t period, void* tag,
                         int32_t dataStart, int32_t dataEnd);
std::shared_ptr<DataProvider> GetDataProvider(int32_t dataId);
// While a pin lives, GetDataProvider on its thread answers its data id with a snapshot taken
// when the pin was made: one calculation reads one set of bars and settings, however the
// chart rebinds or releases the id meanwhile. Pins of the same id nest.
class DataProviderPin {
public:
    explicit DataProviderPin(int32_t dataId);
    ~DataProviderPin();
    DataProviderPin(const DataProviderPin&) = delete;
    DataProviderPin& operator=(const DataProviderPin&) = delete;

private:
    bool m_pinned = false;
};
void ReleaseDataProvider(int32_t dataId);
void ClearDataProviders();
// Empties the keyword table, the built-in registry and the provider map.
void ClearFormulaRegistries();

void SetIndicatorCatalog(IIndicators* catalog);
IIndicators* GetIndicatorCatalog();
ICompileUnit* GetIndicatorCompileUnit(const std::string& name);
bool HasIndicatorNamed(const std::string& name);

// Bar count of the data id's provider as a float; 0 without one.
float GetDataCount(int32_t dataId);
