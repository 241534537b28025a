// Reference-counted shared holder used for every series and list of the formula engine.
// Copies share the held object; the last holder deletes it. The count is atomic, the holder
// itself is not safe for concurrent mutation.
#pragma once

#include <atomic>
#include <utility>

template <typename T>
class CAutoPtr2 {
public:
    CAutoPtr2() = default;
    explicit CAutoPtr2(T* p) : m_p(p), m_count(p ? new std::atomic<int>(1) : nullptr) {}
    CAutoPtr2(const CAutoPtr2& other) : m_p(other.m_p), m_count(other.m_count) {
        if (m_count) m_count->fetch_add(1, std::memory_order_relaxed);
    }
    CAutoPtr2(CAutoPtr2&& other) noexcept : m_p(other.m_p), m_count(other.m_count) {
        other.m_p = nullptr;
        other.m_count = nullptr;
    }
    CAutoPtr2& operator=(const CAutoPtr2& other) {
        if (m_count == other.m_count) return *this;
        Release();
        m_p = other.m_p;
        m_count = other.m_count;
        if (m_count) m_count->fetch_add(1, std::memory_order_relaxed);
        return *this;
    }
    CAutoPtr2& operator=(CAutoPtr2&& other) noexcept {
        if (this == &other) return *this;
        if (m_count == other.m_count) {
            other.Release();
            return *this;
        }
        Release();
        m_p = std::exchange(other.m_p, nullptr);
        m_count = std::exchange(other.m_count, nullptr);
        return *this;
    }
    virtual ~CAutoPtr2() { Release(); }

    // Owns p with a fresh count; resetting to the held pointer does nothing.
    void Reset(T* p) {
        if (p && p == m_p) return;
        Release();
        m_p = p;
        m_count = p ? new std::atomic<int>(1) : nullptr;
    }
    void Release() {
        if (m_count) {
            if (m_count->fetch_sub(1, std::memory_order_acq_rel) <= 1) {
                delete m_p;
                delete m_count;
            }
        } else {
            // A pointer without a count never came from this holder's constructors.
        }
        m_p = nullptr;
        m_count = nullptr;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool IsEmpty() const { return m_p == nullptr; }
    int UseCount() const { return m_count ? m_count->load(std::memory_order_relaxed) : 0; }
    bool SharesWith(const CAutoPtr2& other) const { return m_count == other.m_count; }

private:
    T* m_p = nullptr;
    std::atomic<int>* m_count = nullptr;
};
