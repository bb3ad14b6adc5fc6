/*
 * Tracks the owner beside a recursive mutex, so that nested locks by one thread count up and
 * ownership can be queried.
 */
#include "platform/dshow/CritSec.h"

void CCritSec::Lock() {
    m_mutex.lock();
    if (m_lockCount++ == 0) m_owner = std::this_thread::get_id();
}

void CCritSec::Unlock() {
    // Cleared before unlocking, or the next owner's id could be erased.
    if (--m_lockCount == 0) m_owner = std::thread::id();
    m_mutex.unlock();
}

bool CCritSec::IsHeldByCurrentThread() const { return m_owner == std::this_thread::get_id(); }

BOOL CritCheckIn(const CCritSec* pcCrit) { return pcCrit->IsHeldByCurrentThread(); }

BOOL CritCheckOut(const CCritSec* pcCrit) { return !pcCrit->IsHeldByCurrentThread(); }
