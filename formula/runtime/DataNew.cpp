/*
 * Keeps the listener list and decides when the object deletes itself, which takes both a detach
 * and a use count of zero, in either order.
 */
#include "formula/runtime/DataNew.h"

#include <algorithm>

CDataNew::~CDataNew() {
    for (auto it = m_listeners.rbegin(); it != m_listeners.rend(); ++it) (*it)->OnDataDestroyed(this);
}

void CDataNew::Init(IDataNewProvider* provider, int16_t code, int32_t kind) {
    m_provider = provider;
    m_code = code;
    m_kind = kind;
}

void CDataNew::AddListener(IDataListenerNew* listener) {
    if (!listener) return;
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
    // A listener that is already in the list is not added twice but is still told again.
    listener->OnDataChanged(this);
}

bool CDataNew::RemoveListener(IDataListenerNew* listener) {
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it != m_listeners.end()) m_listeners.erase(it);
    return m_listeners.empty();
}

void CDataNew::NotifyListeners() {
    // A listener may remove itself while being told; walk a copy.
    std::vector<IDataListenerNew*> listeners = m_listeners;
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) (*it)->OnDataChanged(this);
}

void CDataNew::DetachAndDelete() {
    if (m_provider) m_provider->ReleaseData(this);
    m_provider = nullptr;
    m_detached = true;
    // With two references held, the object outlives this call and the second ReleaseRef deletes
    // it; with none it goes here.
    if (m_useCount <= 0) delete this;
}

void CDataNew::ReleaseRef() {
    if (--m_useCount <= 0 && m_detached) delete this;
}
