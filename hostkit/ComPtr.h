// Holds one reference to a COM interface and releases it when it goes.
#pragma once

#include <utility>

#include "platform/com/Unknown.h"

template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    // Takes over a reference the caller already holds.
    static ComPtr Adopt(T* p) {
        ComPtr ptr;
        ptr.m_p = p;
        return ptr;
    }
    ~ComPtr() { SafeRelease(m_p); }
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            SafeRelease(m_p);
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For out-parameters: releases what is held and hands out the slot.
    T** put() {
        SafeRelease(m_p);
        return &m_p;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    template <class U>
    HRESULT As(REFIID iid, ComPtr<U>& other) const {
        if (!m_p) return E_POINTER;
        return m_p->QueryInterface(iid, other.put_void());
    }

  private:
    T* m_p = nullptr;
};
