// What the formula runtime asks of the indicator catalogue when one formula refers to
// another indicator. The catalogue implements it and publishes itself with
// SetIndicatorCatalog; it is read on the calculation thread without a lock.
#pragma once

#include <string>

class ICompileUnit;
class CPZIndicator;

class IIndicators {
public:
    virtual ~IIndicators() = default;
    // The named indicator's compile unit (compiled on first use); null when unknown or broken.
    virtual ICompileUnit* GetCompileUnit(const std::string& name) = 0;
    virtual bool HasIndicator(const std::string& name) = 0;
    virtual CPZIndicator* FindIndicator(const std::string& name, bool second) = 0;
};
