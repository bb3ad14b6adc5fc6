/*
 * Holds a series as two parallel arrays that SetAll copies in and the getters lend out by
 * reference, so a later SetAll changes what earlier callers see.
 */
#include "datastore/TimedDataBase.h"

#include "diagnostics/TavloAssert.h"

ITavloInterfaceObject::~ITavloInterfaceObject() = default;

ITimedData::~ITimedData() = default;

TimedDataBase::TimedDataBase() = default;

TimedDataBase::~TimedDataBase() = default;

void TimedDataBase::SetAll(const std::vector<float>& times, const std::vector<float>& values) {
    TAVLOASSERT(times.size() == values.size(), "times %zu, values %zu", times.size(),
                values.size());
    m_times = times;
    m_values = values;
}

// Counts times only, so after a SetAll with unequal lengths it differs from the number of values.
std::size_t TimedDataBase::GetSize() const { return m_times.size(); }

const std::vector<float>& TimedDataBase::GetTimes() const { return m_times; }

const std::vector<float>& TimedDataBase::GetValues() const { return m_values; }
