/*
 * Keeps the indicator definitions in two maps by name, owns them, and hands their compile units to
 * callers. AddIndicator compiles a definition, files it and then tells the listeners.
 * FindIndicator tries the first map before the second, so a definition in the first hides one of
 * the same name in the second. Removing, renaming and clearing touch the first map alone; what is
 * in the second stays until the catalogue is deleted. GetInstance publishes the catalogue to the
 * runtime, and ReleaseInstance withdraws it before deleting.
 */
#include "formula/lang/IndicatorManager.h"

#include <algorithm>
#include <exception>

#include "formula/lang/FormulaTexts.h"
#include "formula/runtime/BuiltinRegistry.h"
#include "formula/runtime/CompileUnit.h"
#include "formula/runtime/FormulaRegistry.h"

namespace {

CIndicatorManager* g_instance = nullptr;

}  // namespace

CIndicatorManager* CIndicatorManager::GetInstance() {
    // No lock guards this check, so the first call must have finished before a second thread
    // calls.
    if (!g_instance) {
        g_instance = new CIndicatorManager();
        RegisterBuiltinFunctions();
        SetIndicatorCatalog(g_instance);
    }
    return g_instance;
}

void CIndicatorManager::ReleaseInstance() {
    if (!g_instance) return;
    // The pointer is cleared whatever happens, so a second release never deletes twice.
    CIndicatorManager* instance = g_instance;
    g_instance = nullptr;
    try {
        // Withdrawn before the delete below, or the runtime would be left with a dangling pointer.
        // An exception is swallowed so that the delete still runs.
        SetIndicatorCatalog(nullptr);
        ClearFormulaRegistries();
    } catch (const std::exception&) {
    }
    delete instance;
}

// Definition name to output name. Only VOL maps to a different text: its first unnamed output
// becomes VOLUME.
CIndicatorManager::CIndicatorManager()
    : aliases_{{"AD", "AD"},     {"CCI", "CCI"},   {"OBOS", "OBOS"}, {"OBV", "OBV"}, {"SOBV", "SOBV"},
               {"VOL", "VOLUME"}, {"VROC", "VROC"}, {"VRSI", "VRSI"}, {"ZIG", "ZIG"}} {}

CIndicatorManager::~CIndicatorManager() {
    for (auto& [name, indicator] : first_) delete indicator;
    for (auto& [name, indicator] : second_) delete indicator;
}

bool CIndicatorManager::AddIndicator(CPZIndicator* indicator, bool second) {
    if (!indicator) return false;
    std::string name = indicator->GetName();
    if (name.empty()) return false;
    IndicatorMap& map = second ? second_ : first_;
    auto it = map.find(name);
    if (it != map.end()) {
        // A different definition under a taken name is refused and stays with the caller. The same
        // object filed again is only recompiled, with no notification.
        if (it->second != indicator) return false;
        indicator->GetCompileUnit();
        return true;
    }
    indicator->GetCompileUnit();
    // Must follow the compile, because the alias is written into an output of the compile unit.
    if (!second) ApplyAlias(indicator);
    map.emplace(name, indicator);
    Notify(0, indicator);
    return true;
}

void CIndicatorManager::ApplyAlias(CPZIndicator* indicator) {
    if (indicator->GetKind() != 2) return;
    auto alias = aliases_.find(indicator->GetName());
    if (alias == aliases_.end()) return;
    // Held until the output is renamed, so no other thread replaces the unit meanwhile. The mutex
    // is recursive, so compiling on this thread may take it again.
    std::lock_guard lock(FormulaCompileMutex());
    CompileUnit* unit = indicator->EnsureCompileUnit();
    if (!unit) return;
    for (int i = 0; i < unit->GetOutputCount(); ++i) {
        OutputLine* line = unit->GetOutput(i);
        if (line && line->NameRef().empty()) {
            line->SetName(alias->second);
            break;
        }
    }
}

std::string CIndicatorManager::GetAliasOutput(const std::string& name) const {
    auto it = aliases_.find(name);
    return it == aliases_.end() ? std::string() : it->second;
}

CPZIndicator* CIndicatorManager::FindIndicator(const std::string& name, bool secondOnly) {
    if (!secondOnly) {
        auto it = first_.find(name);
        if (it != first_.end()) return it->second;
    }
    auto it = second_.find(name);
    return it == second_.end() ? nullptr : it->second;
}

ICompileUnit* CIndicatorManager::GetCompileUnit(const std::string& name) {
    CPZIndicator* indicator = FindIndicator(name, false);
    return indicator ? indicator->EnsureCompileUnit() : nullptr;
}

bool CIndicatorManager::HasIndicator(const std::string& name) { return FindIndicator(name, false) != nullptr; }

void CIndicatorManager::RemoveIndicator(const std::string& name) {
    auto it = first_.find(name);
    if (it == first_.end()) return;
    CPZIndicator* indicator = it->second;
    // Listeners are told while the definition is still filed and alive; the entry goes next and
    // the object last.
    Notify(1, indicator);
    first_.erase(it);
    delete indicator;
}

void CIndicatorManager::RemoveIndicator(CPZIndicator* indicator) {
    if (indicator) RemoveIndicator(indicator->GetName());
}

void CIndicatorManager::AddListener(IIndicatorListener* listener) {
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void CIndicatorManager::RemoveListener(IIndicatorListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void CIndicatorManager::Notify(int event, CPZIndicator* indicator) {
    // A copy: a listener may unregister itself while being notified.
    std::vector<IIndicatorListener*> listeners = listeners_;
    // A listener removed by another one during this round is still called from the copy, so it
    // must outlive the round.
    for (IIndicatorListener* l : listeners) l->OnIndicatorChanged(event, indicator, 0);
}

void CIndicatorManager::GetNamesByKind(int kind, std::vector<std::string>& names) const {
    // Kinds 1 and 2 are looked up in the second map only, kind 3 in the first only; any other kind
    // adds nothing.
    if (kind == 1 || kind == 2) {
        for (const auto& [name, indicator] : second_) {
            if (indicator->GetKind() != kind) continue;
            std::string category = indicator->GetCategory();
            if (kind == 1 && (category == kCategoryStockPicking || category == kCategoryColorKLine)) continue;
            names.push_back(name);
        }
    } else if (kind == 3) {
        for (const auto& [name, indicator] : first_)
            if (indicator->GetKind() == 3) names.push_back(name);
    }
}

void CIndicatorManager::GetNamesInGroup(const std::string& group, std::vector<std::string>& names) const {
    // Names are appended without duplicates, so one vector can collect several groups over
    // repeated calls.
    for (const auto& [name, indicator] : second_)
        if (indicator->GetGroup() == group && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
}

void CIndicatorManager::GetGroupsOfCategory(const std::string& category, std::vector<std::string>& groups) const {
    for (const auto& [name, indicator] : second_) {
        if (indicator->GetCategory() != category) continue;
        std::string group = indicator->GetGroup();
        if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
    }
}

CPZIndicator* CIndicatorManager::FindInMap(const std::string& name, bool second) const {
    const IndicatorMap& map = second ? second_ : first_;
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

void CIndicatorManager::ClearFirstMap() {
    for (auto& [name, indicator] : first_) delete indicator;
    first_.clear();
}

void CIndicatorManager::RenameIndicator(const std::string& oldName, const std::string& newName) {
    if (oldName == newName) return;
    auto it = first_.find(oldName);
    if (it == first_.end() || first_.count(newName)) return;
    CPZIndicator* indicator = it->second;
    // Only the key moves: the object and its own name stay as they are, and no listener is told. A
    // taken new name leaves everything unchanged.
    first_.erase(it);
    first_.emplace(newName, indicator);
}

void CIndicatorManager::GetKindThreeMap(IndicatorMap& out) const {
    // The pointers remain owned by the catalogue, and a name already in the output map keeps its
    // old entry.
    for (const auto& [name, indicator] : first_)
        if (indicator->GetKind() == 3) out.emplace(name, indicator);
}
