// Reference-counted shared holder used for every series and list of the formula engine.
// Copies share the held object; the last holder deletes it, or hands it to the recycler it
// was made with (the series pool). The count is atomic, the holder itself is not safe for
// concurrent mutation.
#pragma once

#include <atomic>
#include <utility>

template <typename T>
class CAutoPtr2 {
public:
    using Recycler = void (*)(T*);

    CAutoPtr2() = default;
    explicit CAutoPtr2(T* p, Recycler recycler = nullptr)
        : m_p(p), m_control(p ? new Control{{1}, recycler} : nullptr) {}
    CAutoPtr2(const CAutoPtr2& other) : m_p(other.m_p), m_control(other.m_control) {
        if (m_control) m_control->count.fetch_add(1, std::memory_order_relaxed);
    }
    CAutoPtr2(CAutoPtr2&& other) noexcept : m_p(other.m_p), m_control(other.m_control) {
        other.m_p = nullptr;
        other.m_control = nullptr;
    }
    CAutoPtr2& operator=(const CAutoPtr2& other) {
        if (m_control == other.m_control) return *this;
        Release();
        m_p = other.m_p;
        m_control = other.m_control;
        if (m_control) m_control->count.fetch_add(1, std::memory_order_relaxed);
        return *this;
    }
    CAutoPtr2& operator=(CAutoPtr2&& other) noexcept {
        if (this == &other) return *this;
        if (m_control == other.m_control) {
            other.Release();
            return *this;
        }
        Release();
        m_p = std::exchange(other.m_p, nullptr);
        m_control = std::exchange(other.m_control, nullptr);
        return *this;
    }
    virtual ~CAutoPtr2() { Release(); }

    // Owns p with a fresh count; resetting to the held pointer does nothing.
    void Reset(T* p) {
        if (p && p == m_p) return;
        Release();
        m_p = p;
        m_control = p ? new Control{{1}, nullptr} : nullptr;
    }
    void Release() {
        if (m_control && m_control->count.fetch_sub(1, std::memory_order_acq_rel) <= 1) {
            if (m_control->recycler)
                m_control->recycler(m_p);
            else
                delete m_p;
            delete m_control;
        }
        m_p = nullptr;
        m_control = nullptr;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool IsEmpty() const { return m_p == nullptr; }
    int UseCount() const { return m_control ? m_control->count.load(std::memory_order_acquire) : 0; }
    // True when this is the only holder, so the object may be changed in place.
    bool IsUnique() const { return UseCount() == 1; }
    bool SharesWith(const CAutoPtr2& other) const { return m_control == other.m_control; }

private:
    struct Control {
        std::atomic<int> count;
        Recycler recycler;
    };

    T* m_p = nullptr;
    Control* m_control = nullptr;
};
