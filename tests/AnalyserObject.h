// One analyser object created as the class factory creates it, held for a test, with its
// pin handing off to a recording data store.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "RecordingDataStore.h"
#include "filter/MusicAnalyser.h"
#include "filter/MusicAnalyserInputPin.h"

class AnalyserObject {
  public:
    AnalyserObject() {
        HRESULT hr = S_OK;
        m_object = static_cast<CMusicAnalyser*>(CMusicAnalyser::CreateInstance(nullptr, &hr));
        EXPECT_EQ(S_OK, hr);
        m_object->NonDelegatingAddRef();
    }
    ~AnalyserObject() { m_object->NonDelegatingRelease(); }
    AnalyserObject(const AnalyserObject&) = delete;
    AnalyserObject& operator=(const AnalyserObject&) = delete;

    CMusicAnalyser& object() { return *m_object; }
    CMusicAnalyserInputPin& pin() { return *m_object->InputPin(); }
    IFileSinkFilter* fileSink() { return m_object; }
    IMediaAnalyser* analyser() { return m_object; }

    // The pin's stores record into the returned record from now on.
    std::shared_ptr<HandOffRecord> RecordHandOffs() {
        auto record = std::make_shared<HandOffRecord>();
        pin().SetDataStoreFactory([record](const std::wstring& fileName) -> MusicAnalysisDS* {
            if (record->throwBadAllocAt == "create") throw std::bad_alloc();
            return new RecordingDataStore(fileName, record);
        });
        return record;
    }

  private:
    CMusicAnalyser* m_object = nullptr;
};
