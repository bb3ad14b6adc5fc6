// The time/value series handed to the analysis data store.
#pragma once

#include <cstddef>
#include <vector>

#include "datastore/DataStoreExport.h"

// Root of the store's interface objects; they are destroyed through this destructor.
class TAVLOCDS5_API ITavloInterfaceObject {
  public:
    virtual ~ITavloInterfaceObject();
};

// A read-only view of a series of (time, value) pairs: times in seconds from the start of
// the song, values of the descriptor. Both arrays have the same length in a valid series.
class TAVLOCDS5_API ITimedData : public ITavloInterfaceObject {
  public:
    ~ITimedData() override;
    // The number of times in the series (equal to the number of values when valid).
    virtual std::size_t GetSize() const = 0;
    virtual const std::vector<float>& GetTimes() const = 0;
    virtual const std::vector<float>& GetValues() const = 0;
};

// A series created empty and filled once with SetAll.
class TAVLOCDS5_API TimedDataBase : public ITimedData {
  public:
    TimedDataBase();
    ~TimedDataBase() override;

    // Replaces the series. Arrays of unequal length are reported and kept as given, so
    // that the store can refuse to write them instead of silently cutting one.
    void SetAll(const std::vector<float>& times, const std::vector<float>& values);

    std::size_t GetSize() const override;
    const std::vector<float>& GetTimes() const override;
    const std::vector<float>& GetValues() const override;

  private:
    std::vector<float> m_times;
    std::vector<float> m_values;
};
