// CResultSet: the result of one calculation (output lines, painting elements and the parameter
// values used). It owns its lines and elements. No lock: the calculation's set lives on the
// calculation thread, the pane's copy under the pane's mutex.
#pragma once

#include <string>
#include <vector>

#include "formula/runtime/OutputLine.h"
#include "formula/runtime/PaintingElement.h"

using OutputLineList = CAutoPtr2<std::vector<OutputLine*>>;
using ElementList = CAutoPtr2<std::vector<IPaintingElement*>>;

struct ResultLabel {
    std::string name;
    float value;
};

class CResultSet final {
public:
    CResultSet();
    ~CResultSet();
    CResultSet(const CResultSet&) = delete;
    CResultSet& operator=(const CResultSet&) = delete;

    // Widens *max/*min over bars [from, to] of every line and element.
    virtual void GetMinMax(int32_t from, int32_t to, float* max, float* min);
    virtual void Clear();

    void ClearLines();
    void ClearElements();
    void ClearLabels() { m_labels.clear(); }
    // Moves the line's series into a new line of this set.
    void AddLine(OutputLine* line);
    void AddElement(IPaintingElement* element);
    void AddLabel(const std::string& name, float value) { m_labels.push_back({name, value}); }

    OutputLineList GetLines() const { return m_lines; }
    ElementList GetElements() const { return m_elements; }
    std::vector<ResultLabel> GetLabels() const { return m_labels; }
    int32_t GetTag() const { return m_tag; }
    void SetTag(int32_t tag) { m_tag = tag; }
    void SetKey(const wchar_t* key) { m_key = key ? key : L""; }
    const std::wstring& GetKey() const { return m_key; }
    void SetMainChart(uint8_t flag) { m_mainChart = flag; }
    bool IsMainChart() const { return m_mainChart != 0; }

    // Replaces the destination's content; lines and elements move (this set keeps them empty).
    void CopyTo(CResultSet* destination) const;

    OutputLine* FindLine(const char* name) const;
    float GetLabelValue(const std::string& name) const;

private:
    OutputLineList m_lines;
    ElementList m_elements;
    std::vector<ResultLabel> m_labels;
    int32_t m_words[3] = {0, 0, 0};
    uint8_t m_mainChart = 0;
    int32_t m_tag = 0;
    std::wstring m_key;
};
