/*
 * Stores and frees everything a compiled indicator consists of. One map owns the named values,
 * while the parameter and output lists hold bare pointers that are dropped without being deleted.
 * Painting elements and the statement list are owned as well, and Clear frees them together with
 * the values, both on request and from the destructor. SaveValues and RestoreValues form a pair
 * around a run: the first fills a second map with copies, the second writes them back and empties
 * it.
 */
#include "formula/runtime/CompileUnit.h"

#include "formula/lang/SyntaxTree.h"
#include "formula/lang/Token.h"

// Each holder gets an empty container here because the methods dereference them without a null
// test.
CompileUnit::CompileUnit()
    : m_variables(new VariableMap()),
      m_saved(new VariableMap()),
      m_parameters(new std::vector<Parameter*>()),
      m_outputs(new std::vector<OutputLine*>()),
      m_elements(new std::vector<IPaintingElement*>()) {}

CompileUnit::~CompileUnit() { Clear(); }

bool CompileUnit::HasVariable(const std::string& name) { return m_variables->count(name) != 0; }

int32_t CompileUnit::GetVariableType(const std::string& name) {
    CPZVariant* v = GetVariable(name);
    // A missing name and a value whose type is PZ_EMPTY give the same answer; HasVariable tells
    // them apart.
    return v ? v->GetType() : PZ_EMPTY;
}

int32_t CompileUnit::GetVariableKind(const std::string& name) {
    CPZVariant* v = GetVariable(name);
    return v ? v->GetKind() : PZ_KIND_PLAIN;
}

CPZVariant* CompileUnit::GetVariable(const std::string& name) {
    auto it = m_variables->find(name);
    return it == m_variables->end() ? nullptr : it->second;
}

void CompileUnit::SetVariable(const std::string& name, CPZVariant* value) {
    if (!value || name.empty()) return;
    // emplace keeps an entry that is already there, so replacing a value takes a DeleteVariable or
    // RemoveVariable first.
    m_variables->emplace(name, value);
}

void CompileUnit::AddParameter(Parameter* parameter) {
    if (parameter) m_parameters->push_back(parameter);
}

void CompileUnit::InsertParameter(int32_t index, Parameter* parameter) {
    if (!parameter) return;
    auto& list = *m_parameters;
    // An index outside the list appends. With three parameters, index 1 inserts before the second,
    // while 3 and -1 both add at the end.
    if (index < 0 || index >= static_cast<int32_t>(list.size()))
        list.push_back(parameter);
    else
        list.insert(list.begin() + index, parameter);
}

void CompileUnit::RemoveVariable(const std::string& name) { m_variables->erase(name); }

void CompileUnit::DeleteVariable(const std::string& name) {
    auto it = m_variables->find(name);
    if (it == m_variables->end()) return;
    CPZVariant* v = it->second;
    m_variables->erase(it);
    delete v;
}

int32_t CompileUnit::GetStatementCount() { return CountStatementList(m_first); }

void CompileUnit::AddReference(void* pointer) {
    if (pointer) m_references.push_back(pointer);
}

OutputLine* CompileUnit::GetOutput(int32_t index) {
    if (index < 0 || index >= GetOutputCount()) return nullptr;
    return (*m_outputs)[static_cast<size_t>(index)];
}

void CompileUnit::AddOutput(OutputLine* output) {
    if (output) m_outputs->push_back(output);
}

void CompileUnit::AddElement(IPaintingElement* element) {
    if (element) m_elements->push_back(element);
}

IPaintingElement* CompileUnit::GetElement(int32_t index) {
    if (index < 0 || index >= GetElementCount()) return nullptr;
    return (*m_elements)[static_cast<size_t>(index)];
}

void CompileUnit::DeleteVariables() {
    for (auto& [name, value] : *m_variables) delete value;
    m_variables->clear();
}

void CompileUnit::SetVariables(const VariableMapHolder& variables) {
    // Without this test, handing the unit its own map would delete and empty the very values it is
    // meant to keep.
    if (m_variables.SharesWith(variables)) return;
    DeleteVariables();
    m_variables = variables;
    if (!m_variables) m_variables.Reset(new VariableMap());
}

void CompileUnit::ClearSaved() {
    for (auto& [name, value] : *m_saved) delete value;
    m_saved->clear();
}

void CompileUnit::Clear() {
    m_parameters->clear();
    ClearSaved();
    m_outputs->clear();
    for (IPaintingElement* e : *m_elements) delete e;
    m_elements->clear();
    DeleteVariables();
    DeleteStatementList(m_first);
    m_first = nullptr;
}

void CompileUnit::SaveValues() {
    ClearSaved();
    for (auto& [name, value] : *m_variables) {
        auto* copy = new CPZVariant();
        copy->LoadFrom(value);
        if (!m_saved->emplace(name, copy).second) delete copy;
    }
}

void CompileUnit::RestoreValues() {
    for (auto& [name, saved] : *m_saved) {
        auto it = m_variables->find(name);
        // Writes into the existing object, so pointers to it stay valid. If A was saved as 5 and
        // the run sets it to 9 and adds B, A returns to 5 and B stays; a saved name that has since
        // been removed is skipped.
        if (it != m_variables->end() && it->second) it->second->Assign(*saved);
    }
    ClearSaved();
}
