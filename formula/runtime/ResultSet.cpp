/*
 * Collects the outcome of one calculation, passes it on and measures its value range. Adding a
 * line or element builds a new object that takes over the source's data, so the set deletes only
 * objects it made itself. CopyTo uses the same two add methods and thereby empties the source's
 * items, though it is const.
 */
#include "formula/runtime/ResultSet.h"

CResultSet::CResultSet()
    : m_lines(new std::vector<OutputLine*>()), m_elements(new std::vector<IPaintingElement*>()) {}

CResultSet::~CResultSet() { Clear(); }

void CResultSet::Clear() {
    ClearLines();
    ClearLabels();
    ClearElements();
}

void CResultSet::ClearLines() {
    for (OutputLine* l : *m_lines) delete l;
    m_lines->clear();
}

void CResultSet::ClearElements() {
    for (IPaintingElement* e : *m_elements) delete e;
    m_elements->clear();
}

void CResultSet::AddLine(OutputLine* line) {
    if (!line) return;
    auto* copy = new OutputLine();
    if (copy->CopyFrom(line))
        m_lines->push_back(copy);
    else
        delete copy;
}

void CResultSet::AddElement(IPaintingElement* element) {
    if (!element) return;
    IPaintingElement* copy = CreatePaintingElement(element->GetKind());
    if (!copy) return;
    if (copy->CopyFrom(element))
        m_elements->push_back(copy);
    else
        delete copy;
}

void CResultSet::CopyTo(CResultSet* destination) const {
    // Without the test for this, copying a set onto itself would delete its lines before they were
    // read.
    if (!destination || destination == this) return;
    destination->ClearLines();
    for (OutputLine* l : *m_lines)
        if (l) destination->AddLine(l);
    destination->ClearElements();
    for (IPaintingElement* e : *m_elements)
        if (e) destination->AddElement(e);
    // Labels and the fields below are plain copies, so unlike the lines and elements they stay
    // intact in the source.
    destination->m_labels = m_labels;
    for (int i = 0; i < 3; ++i) destination->m_words[i] = m_words[i];
    destination->m_mainChart = m_mainChart;
    destination->m_tag = m_tag;
    destination->m_key = m_key;
}

void CResultSet::GetMinMax(int32_t from, int32_t to, float* max, float* min) {
    if (!max || !min) return;
    // Shared by all items and not reset between them: an item that adds nothing leaves the last
    // values, and merging those again has no effect.
    float wmax = EmptyValue(), wmin = EmptyValue();
    auto merge = [&]() {
        // An empty *max counts as not set yet. Starting empty, items with highs 5, 8 and 6 give 5,
        // 8 and 8.
        if (!IsEmptyValue(wmax) && (IsEmptyValue(*max) || *max < wmax)) *max = wmax;
        if (!IsEmptyValue(wmin) && (IsEmptyValue(*min) || *min > wmin)) *min = wmin;
    };
    for (OutputLine* l : *m_lines) {
        if (!l) continue;
        l->GetMinMax(from, to, wmax, wmin);
        merge();
    }
    for (IPaintingElement* e : *m_elements) {
        if (!e) continue;
        e->GetMinMax(from, to, wmax, wmin);
        merge();
    }
}

OutputLine* CResultSet::FindLine(const char* name) const {
    std::string wanted = name ? name : "";
    for (OutputLine* l : *m_lines)
        if (l && l->NameRef() == wanted) return l;
    return nullptr;
}

float CResultSet::GetLabelValue(const std::string& name) const {
    for (const ResultLabel& l : m_labels)
        if (l.name == name) return l.value;
    return EmptyValue();
}
