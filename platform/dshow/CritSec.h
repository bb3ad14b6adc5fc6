// The base classes' critical section (recursive, like a Windows critical section) and its
// scoped lock. CritCheckIn tells whether the calling thread holds a section.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/Win32Types.h"

class CCritSec {
  public:
    CCritSec() = default;
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;

    void Lock();
    void Unlock();
    bool IsHeldByCurrentThread() const;

  private:
    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_lockCount = 0;  // touched only by the owner
};

class CAutoLock {
  public:
    explicit CAutoLock(CCritSec* plock) : m_pLock(plock) { m_pLock->Lock(); }
    ~CAutoLock() { m_pLock->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

  private:
    CCritSec* m_pLock;
};

BOOL CritCheckIn(const CCritSec* pcCrit);
BOOL CritCheckOut(const CCritSec* pcCrit);
