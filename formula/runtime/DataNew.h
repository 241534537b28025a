// CDataNew: a reference-counted market data object with listeners. Nothing in the program
// creates one today (the chart context always requests its bars), so only the base
// operations the chart context would call are kept, with the one derived want-count type.
#pragma once

#include <cstdint>
#include <vector>

class CDataNew;

class IDataListenerNew {
public:
    virtual ~IDataListenerNew() = default;
    virtual void OnDataChanged(CDataNew* data) = 0;
    virtual void OnDataDestroyed(CDataNew* data) = 0;
};

// The owner that would hand such objects out and take them back.
class IDataNewProvider {
public:
    virtual ~IDataNewProvider() = default;
    virtual void ReleaseData(CDataNew* data) = 0;
    virtual int32_t GetIdentity() const = 0;
};

class CDataNew {
public:
    CDataNew() = default;
    virtual ~CDataNew();
    CDataNew(const CDataNew&) = delete;
    CDataNew& operator=(const CDataNew&) = delete;

    virtual void Refresh1() {}
    virtual void Refresh2() {}
    virtual void Refresh3() {}
    virtual void Init(IDataNewProvider* provider, int16_t code, int32_t kind);
    virtual void SetOptionA(int32_t value) { m_optionA = value; }
    virtual void SetOptionB(int32_t value) { m_optionB = value; }
    virtual void Hook1(int32_t) {}
    virtual int32_t Query1() const { return 0; }
    virtual void Hook2(int32_t) {}
    virtual int32_t Query2() const { return 0; }
    virtual int32_t Query3() const { return 0; }

    // Appends a new listener and tells it at once that the data changed; null is ignored.
    void AddListener(IDataListenerNew* listener);
    // True when no listener is left.
    bool RemoveListener(IDataListenerNew* listener);
    // Data changed, to every listener from the last added to the first.
    void NotifyListeners();
    // Hands the object back to its provider, then deletes it when nobody holds a reference.
    void DetachAndDelete();
    int32_t InvokeProvider() const { return m_provider ? m_provider->GetIdentity() : 0; }
    int32_t GetState() const { return m_state[0]; }
    void AddRef() { ++m_useCount; }
    // Deletes the object when the last reference goes and it has been detached.
    void ReleaseRef();
    int16_t GetCode() const { return m_code; }
    int32_t GetKind() const { return m_kind; }

private:
    IDataNewProvider* m_provider = nullptr;
    int16_t m_code = 0;
    int32_t m_kind = 0;
    int32_t m_useCount = 0;
    int32_t m_state[3] = {0, 0, 0};
    int32_t m_optionB = 0;
    std::vector<IDataListenerNew*> m_listeners;
    int32_t m_optionA = 0;
    bool m_detached = false;
};

class CDataNewComplexWant : public CDataNew {
public:
    void Refresh1() override { m_counters[1] = m_counters[2] = 0; }
    void Hook2(int32_t want) override { m_counters[0] = want; }
    int32_t Query1() const override { return m_counters[0]; }
    int32_t GetThird() const { return m_counters[2]; }

private:
    int32_t m_counters[3] = {0, 0, 0};
};
