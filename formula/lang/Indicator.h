#pragma once
// One indicator definition of the catalogue (CPZIndicator) and its parameter slots.
//
// Compiling is guarded by one process-wide recursive mutex (FormulaCompileMutex), so the
// user-interface thread and the calculation thread never compile or replace the same
// compile unit at once; a definition that is being compiled on this thread reports no
// compile unit, so a formula that refers to itself fails instead of recursing.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "formula/lang/Token.h"

class CompileUnit;

// One input parameter slot: 72 bytes, stored byte for byte in the formula store.
struct IndicatorParam {
    char name[32];
    float defaultValue;
    float minimum;
    float maximum;
    int32_t reserved1;
    int32_t reserved2;
    float values[4];
    int32_t selected;

    IndicatorParam();
    bool IsSet() const { return name[0] != 0; }
    // Zero-fills the name and copies at most 31 bytes; null changes nothing.
    void SetName(const char* text);
    std::string GetName() const;
    // Stores the value clamped to [minimum, maximum]; indexes other than 0..3 are ignored.
    void SetValue(int index, float value);
    // For an index above 3 the selected value.
    float GetValue(int index) const;
    void SetSelected(int index);
    int32_t GetSelected() const { return selected; }
};
static_assert(sizeof(IndicatorParam) == 72, "the store keeps parameter slots byte for byte");

constexpr int kMaxIndicatorParams = 20;

// The stored block: kept through the store, first 14 bytes only.
struct IndicatorStoredBlock {
    int64_t value64 = 0;
    int32_t value32a = 0;
    int32_t value32b = 0;
};

// Recursive mutex held while any definition compiles; a caller that reads another
// definition's compile unit (a reference between indicators) may hold it for as long as it
// uses that unit.
std::recursive_mutex& FormulaCompileMutex();

class CPZIndicator {
public:
    CPZIndicator();
    ~CPZIndicator();
    CPZIndicator(const CPZIndicator&) = delete;
    CPZIndicator& operator=(const CPZIndicator&) = delete;

    // Compiles the formula text; the outcome is kept in the definition (unit, name sets,
    // parameter slots, errors, compile error text). Returns the unit, null on failure.
    CompileUnit* GetCompileUnit();
    // The unit, compiling first when there is none; null when compiling fails or when the
    // definition is being compiled on this thread (a reference to itself).
    CompileUnit* EnsureCompileUnit();
    void ReleaseCompileUnit();
    bool HasCompileUnit() const;

    void GetParamValues(std::map<std::string, float>& values) const;
    void SetParams(const IndicatorParam* slots, int count);
    void SetParam(int index, const IndicatorParam& slot);
    const IndicatorParam* GetParam(int index) const;
    IndicatorParam* GetParam(int index);
    int CountParams() const;

    // Copies everything but the compile unit, the error list and the compile error text.
    void CopyFrom(const CPZIndicator& other);
    // Names of the compile unit's outputs, compiling when needed.
    void GetOutputNames(std::vector<std::string>& names);
    // True when a flag, a stored text (not the compile error) or the stored block differ.
    bool Differs(const CPZIndicator* other) const;
    // Sets name and formula and the category of technical indicators.
    void SetNameAndFormula(const std::string& name, const std::string& formula);

    // Plain store record (see IndicatorStore.cpp); returns the number of bytes appended,
    // 0 when a text is too long for the record.
    size_t Serialize(std::string& buffer) const;
    // Fills the definition from a plain record of that version, then applies the built-in
    // formula texts. False for a record that is missing, truncated or malformed.
    bool Deserialize(const char* record, int32_t length, int16_t version);

    uint8_t GetMainChart() const { return mainChart_; }
    void SetMainChart(uint8_t flag) { mainChart_ = flag; }
    uint8_t GetFlag2() const { return flag2_; }
    void SetFlag2(uint8_t flag) { flag2_ = flag; }
    std::string GetName() const { return name_; }
    void SetName(const std::string& s) { name_ = s; }
    std::string GetCategory() const { return category_; }
    void SetCategory(const std::string& s) { category_ = s; }
    std::string GetGroup() const { return group_; }
    void SetGroup(const std::string& s) { group_ = s; }
    std::string GetFormula() const { return formula_; }
    void SetFormula(const std::string& s) { formula_ = s; }
    std::string GetText5() const { return text5_; }
    void SetText5(const std::string& s) { text5_ = s; }
    std::string GetCompileError() const;
    void SetCompileError(const std::string& s);
    std::string GetText6() const { return text6_; }
    void SetText6(const std::string& s) { text6_ = s; }
    std::string GetText7() const { return text7_; }
    void SetText7(const std::string& s) { text7_ = s; }
    std::string GetText8() const { return text8_; }
    void SetText8(const std::string& s) { text8_ = s; }
    int32_t GetStoredByte() const { return storedByte_; }
    void SetStoredByte(int32_t b) { storedByte_ = b; }
    IndicatorStoredBlock GetStoredBlock() const { return storedBlock_; }
    void SetStoredBlock(const IndicatorStoredBlock& b) { storedBlock_ = b; }
    int32_t GetStoredWord() const { return storedWord_; }
    void SetStoredWord(int32_t w) { storedWord_ = w; }
    int32_t GetKind() const { return kind_; }
    void SetKind(int32_t kind) { kind_ = kind; }
    std::string GetStoredName() const;
    void SetStoredName(const std::string& s);
    std::string GetStoredText() const;
    void SetStoredText(const std::string& s);
    std::vector<CompileError> GetErrors() const;
    std::set<std::string> GetCalledFunctions() const;
    std::set<std::string> GetReferencedIndicators() const;

private:
    CompileUnit* CompileLocked();

    uint8_t mainChart_ = 0;
    uint8_t flag2_ = 0;
    std::string name_;
    std::string category_;
    std::string group_;
    std::string formula_;
    std::string text5_;
    std::string compileError_;
    std::string text6_;
    std::string text7_;
    std::string text8_;
    int32_t storedByte_ = 0;
    IndicatorStoredBlock storedBlock_;
    int32_t storedWord_ = 9;
    IndicatorParam params_[kMaxIndicatorParams];
    CompileUnit* compileUnit_ = nullptr;
    int32_t kind_ = 3;
    char storedName_[32];
    char storedText_[128];
    std::set<std::string> calledFunctions_;
    std::set<std::string> referencedIndicators_;
    std::vector<CompileError> errors_;
    bool compiling_ = false;
};

// Category name by index 0..5; empty for any other index.
std::string CategoryName(int index);
// 1..6 by the same list; 6 for a text not in it.
int CategoryIndex(const std::string& category);
// The program's own formula text for one of the thirteen built-in names; null otherwise.
const char* BuiltinFormulaText(const std::string& name);
