// CompileUnit: one compiled indicator. Owns its statements, every named value (parameters,
// variables, outputs) in one map, and its painting elements. The parser fills it, the
// evaluator runs it on the calculation thread; no lock. The idle flag stops a unit from being
// run again while it runs (an indicator that refers to itself).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formula/runtime/OutputLine.h"
#include "formula/runtime/PaintingElement.h"

class Parameter;
class Statement;

using VariableMap = std::map<std::string, CPZVariant*>;
using VariableMapHolder = CAutoPtr2<VariableMap>;
using ParameterList = CAutoPtr2<std::vector<Parameter*>>;
using OutputList = CAutoPtr2<std::vector<OutputLine*>>;
using UnitElementList = CAutoPtr2<std::vector<IPaintingElement*>>;

// The abstract face of a compiled indicator. Its virtual destructor lets a unit be deleted through
// this type, which still reaches CompileUnit's Clear.
class ICompileUnit {
public:
    virtual ~ICompileUnit() = default;
    virtual VariableMapHolder GetVariables() = 0;
    virtual bool HasVariable(const std::string& name) = 0;
    virtual int32_t GetVariableType(const std::string& name) = 0;
    virtual int32_t GetVariableKind(const std::string& name) = 0;
    virtual CPZVariant* GetVariable(const std::string& name) = 0;
    virtual void SetVariable(const std::string& name, CPZVariant* value) = 0;
    virtual void AddParameter(Parameter* parameter) = 0;
    virtual void InsertParameter(int32_t index, Parameter* parameter) = 0;
    virtual int32_t GetParameterCount() = 0;
    // Drops the entry but leaves the value alive, so a caller that wants to keep or delete the
    // value must fetch its pointer beforehand.
    virtual void RemoveVariable(const std::string& name) = 0;
    // Drops the entry and deletes the value; pointers to it obtained earlier are dangling
    // afterwards. An unknown name does nothing.
    virtual void DeleteVariable(const std::string& name) = 0;
    // Sets the head of the statement list, which Clear later deletes from that head on.
    virtual void SetFirstStatement(Statement* statement) = 0;
    virtual Statement* GetFirstStatement() = 0;
    virtual int32_t GetStatementCount() = 0;
    virtual std::vector<void*>& GetReferences() = 0;
    virtual void AddReference(void* pointer) = 0;
    virtual ParameterList GetParameters() = 0;
    virtual OutputList GetOutputs() = 0;
    // Null when the index is negative or not below GetOutputCount.
    virtual OutputLine* GetOutput(int32_t index) = 0;
    virtual int32_t GetOutputCount() = 0;
    virtual void AddOutput(OutputLine* output) = 0;
    virtual UnitElementList GetElements() = 0;
    virtual void AddElement(IPaintingElement* element) = 0;
    virtual int32_t GetElementCount() = 0;
    virtual IPaintingElement* GetElement(int32_t index) = 0;
    // Deletes the values held so far and adopts the given map, whose values this unit deletes from
    // then on. A null holder leaves the unit with a new empty map.
    virtual void SetVariables(const VariableMapHolder& variables) = 0;
    virtual void Clear() = 0;
    virtual void SaveValues() = 0;
    virtual void RestoreValues() = 0;
    virtual int32_t IsIdle() = 0;
    virtual void SetIdle(int32_t idle) = 0;
};

class CompileUnit : public ICompileUnit {
public:
    CompileUnit();
    ~CompileUnit() override;
    // Not copyable, since two units holding the same raw pointers would both delete them.
    CompileUnit(const CompileUnit&) = delete;
    CompileUnit& operator=(const CompileUnit&) = delete;

    VariableMapHolder GetVariables() override { return m_variables; }
    bool HasVariable(const std::string& name) override;
    int32_t GetVariableType(const std::string& name) override;
    int32_t GetVariableKind(const std::string& name) override;
    CPZVariant* GetVariable(const std::string& name) override;
    // Inserts only when the name is new; an existing entry stays and `value` is not taken.
    void SetVariable(const std::string& name, CPZVariant* value) override;
    void AddParameter(Parameter* parameter) override;
    void InsertParameter(int32_t index, Parameter* parameter) override;
    int32_t GetParameterCount() override { return static_cast<int32_t>(m_parameters->size()); }
    void RemoveVariable(const std::string& name) override;
    void DeleteVariable(const std::string& name) override;
    void SetFirstStatement(Statement* statement) override { m_first = statement; }
    Statement* GetFirstStatement() override { return m_first; }
    int32_t GetStatementCount() override;
    std::vector<void*>& GetReferences() override { return m_references; }
    void AddReference(void* pointer) override;
    ParameterList GetParameters() override { return m_parameters; }
    OutputList GetOutputs() override { return m_outputs; }
    OutputLine* GetOutput(int32_t index) override;
    // The signed count lets GetOutput compare it with a signed index and turn away negative ones
    // before the cast to size_t.
    int32_t GetOutputCount() override { return static_cast<int32_t>(m_outputs->size()); }
    void AddOutput(OutputLine* output) override;
    UnitElementList GetElements() override { return m_elements; }
    void AddElement(IPaintingElement* element) override;
    int32_t GetElementCount() override { return static_cast<int32_t>(m_elements->size()); }
    IPaintingElement* GetElement(int32_t index) override;
    void SetVariables(const VariableMapHolder& variables) override;
    void Clear() override;
    // Deep copies of every named value, taken before a run and given back after it.
    void SaveValues() override;
    // Uses up the saved copies, so a second call without another SaveValues changes nothing.
    void RestoreValues() override;
    int32_t IsIdle() override { return m_idle; }
    // Only stores the flag: the code that runs the unit has to clear it before the run and set it
    // again afterwards.
    void SetIdle(int32_t idle) override { m_idle = idle; }

private:
    void ClearSaved();
    void DeleteVariables();

    // Owns its values. A map iterates by name and not by order of insertion, so the order of
    // parameters and outputs is kept in their own lists.
    VariableMapHolder m_variables;
    // Owned copies, filled by SaveValues and emptied by RestoreValues, Clear or the next
    // SaveValues.
    VariableMapHolder m_saved;
    // Untyped pointers kept as given; the unit does not delete what they point to.
    std::vector<void*> m_references;
    Statement* m_first = nullptr;
    // Pointers in parameter order. Clear empties the list without deleting the objects, and the
    // same holds for m_outputs.
    ParameterList m_parameters;
    OutputList m_outputs;
    // Owned, unlike the two lists above: Clear deletes each element.
    UnitElementList m_elements;
    // Nonzero means free to run, so a new unit starts out idle.
    int32_t m_idle = 1;
};
