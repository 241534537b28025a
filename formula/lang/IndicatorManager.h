#pragma once
// The indicator catalogue: every indicator definition by name, loaded once at start-up
// from the formula store. Filled on the user-interface thread at start-up and released at
// shutdown; in between both threads only read it (compiling is guarded, see Indicator.h).

#include <map>
#include <string>
#include <vector>

#include "formula/lang/Indicator.h"
#include "formula/runtime/IIndicators.h"

class IIndicatorListener {
public:
    virtual ~IIndicatorListener() = default;
    // event 0 after a definition was added, 1 before one is deleted.
    virtual void OnIndicatorChanged(int event, CPZIndicator* indicator, int extra) = 0;
};

class CIndicatorManager : public IIndicators {
public:
    using IndicatorMap = std::map<std::string, CPZIndicator*>;

    // Creates the catalogue on first use, fills the keyword table and built-in registry and
    // publishes the catalogue to the runtime.
    static CIndicatorManager* GetInstance();
    // Unpublishes, empties the runtime registries and deletes the catalogue.
    static void ReleaseInstance();

    CIndicatorManager();
    ~CIndicatorManager() override;

    // Reads a formula store; with remember set the path is kept and every definition goes
    // into the second map. False, and *fault saying why ("<path> is a FIFO"), when what is there
    // is no plain file, is larger than a store may be, or is no store.
    bool LoadFile(const char* path, bool remember, std::string* fault = nullptr);
    // Writes the second map; false when the file cannot be written or a definition does
    // not fit a store record (the file is then left as it was).
    bool SaveFile(const char* path);

    // Files a definition; true when the catalogue owns it afterwards, false when the caller
    // keeps it.
    bool AddIndicator(CPZIndicator* indicator, bool second);
    CPZIndicator* FindIndicator(const std::string& name, bool secondOnly) override;
    ICompileUnit* GetCompileUnit(const std::string& name) override;
    bool HasIndicator(const std::string& name) override;
    void RemoveIndicator(const std::string& name);
    void RemoveIndicator(CPZIndicator* indicator);

    void AddListener(IIndicatorListener* listener);
    void RemoveListener(IIndicatorListener* listener);

    void GetNamesByKind(int kind, std::vector<std::string>& names) const;
    void GetNamesInGroup(const std::string& group, std::vector<std::string>& names) const;
    void GetGroupsOfCategory(const std::string& category, std::vector<std::string>& groups) const;
    CPZIndicator* FindInMap(const std::string& name, bool second) const;
    void ClearFirstMap();
    void RenameIndicator(const std::string& oldName, const std::string& newName);
    void GetKindThreeMap(IndicatorMap& out) const;

    const std::string& GetPath() const { return path_; }
    // Output name given to the first unnamed output of a kind-2 definition of this name.
    std::string GetAliasOutput(const std::string& name) const;

private:
    void Notify(int event, CPZIndicator* indicator);
    void ApplyAlias(CPZIndicator* indicator);

    std::string path_;
    IndicatorMap first_;
    IndicatorMap second_;
    std::map<std::string, std::string> aliases_;
    std::vector<IIndicatorListener*> listeners_;
};
