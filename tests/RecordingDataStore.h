// A data store that records what the pin hands it, in order, instead of writing a file.
// The record outlives the store (the pin deletes the store at the end of the hand-off).
#pragma once

#include <boost/weak_ptr.hpp>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "datastore/MusicAnalysisDS.h"
#include "datastore/SampleRange.h"

struct HandOffRecord {
    // Calls in order: "SetTempo", "SetCutHints", ..., "Save", then "~store"; the test may
    // add events of its own (the graph's notices) through Add.
    std::vector<std::string> Events() const {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    void Add(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }

    // How the store behaves.
    HRESULT saveResult = S_OK;
    std::string openOnSave;       // a path Save opens the stream on and leaves open
    std::string throwBadAllocAt;  // a call that runs out of memory

    // What it received.
    int storesCreated = 0;
    std::wstring fileName;
    MusicAnalysisData data;   // the tempo, series, sample range and statistics
    int32_t sampleRange = 0;  // the range as it arrived, both halves in one value
    std::wstring secondFileName;
    std::ofstream* savedStream = nullptr;
    // Whether each series was still held by someone other than the store when the store was
    // destroyed (the pin is to release its references first).
    bool seriesAliveAtStoreDestruction = false;

    mutable std::mutex mutex;
    std::vector<std::string> events;
};

class RecordingDataStore : public MusicAnalysisDS {
  public:
    RecordingDataStore(const std::wstring& fileName, std::shared_ptr<HandOffRecord> record)
        : MusicAnalysisDS(fileName), m_record(std::move(record)) {
        ++m_record->storesCreated;
        m_record->fileName = fileName;
    }
    ~RecordingDataStore() override {
        m_record->seriesAliveAtStoreDestruction =
            !m_cut.expired() || !m_flash.expired() || !m_loudness.expired();
        m_record->Add("~store");
    }

    HRESULT Save(std::ofstream& outStream, const std::wstring& secondFileName) override {
        Enter("Save");
        m_record->secondFileName = secondFileName;
        m_record->savedStream = &outStream;
        if (!m_record->openOnSave.empty()) outStream.open(m_record->openOnSave);
        return m_record->saveResult;
    }
    HRESULT SetTempo(float tempo) override {
        Enter("SetTempo");
        m_record->data.tempo = tempo;
        return S_OK;
    }
    HRESULT SetSampleRange(int32_t range) override {
        Enter("SetSampleRange");
        m_record->sampleRange = range;
        m_record->data.sampleMin = SampleRangeMin(range);
        m_record->data.sampleMax = SampleRangeMax(range);
        return S_OK;
    }
    HRESULT SetPacketStatistics(double meanPacketMean, double meanPacketVar) override {
        Enter("SetPacketStatistics");
        m_record->data.meanPacketMean = meanPacketMean;
        m_record->data.meanPacketVar = meanPacketVar;
        return S_OK;
    }
    HRESULT SetCutHints(const boost::shared_ptr<TimedDataBase>& series) override {
        Enter("SetCutHints");
        m_cut = series;
        m_record->data.cutHints = Copy(*series);
        return S_OK;
    }
    HRESULT SetFlashHints(const boost::shared_ptr<TimedDataBase>& series) override {
        Enter("SetFlashHints");
        m_flash = series;
        m_record->data.flashHints = Copy(*series);
        return S_OK;
    }
    HRESULT SetLoudness(const boost::shared_ptr<TimedDataBase>& series) override {
        Enter("SetLoudness");
        m_loudness = series;
        m_record->data.loudness = Copy(*series);
        return S_OK;
    }

  private:
    void Enter(const std::string& call) {
        if (call == m_record->throwBadAllocAt) throw std::bad_alloc();
        m_record->Add(call);
    }
    static TimedSeries Copy(const TimedDataBase& series) {
        return {series.GetTimes(), series.GetValues()};
    }

    std::shared_ptr<HandOffRecord> m_record;
    // Watched, not held: the pin's own references decide when the series go.
    boost::weak_ptr<TimedDataBase> m_cut, m_flash, m_loudness;
};
