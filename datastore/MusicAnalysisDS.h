// The analysis data store: keeps one song's analysis results and saves them to the
// analysis data file (FORMAT.md) and, when asked, the hints to a label track.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <fstream>
#include <string>

#include "datastore/DataStoreExport.h"
#include "datastore/MusicAnalysisData.h"
#include "datastore/MusicAnalysisSaveResult.h"
#include "datastore/TimedDataBase.h"
#include "platform/Win32Types.h"

class TAVLOCDS5_API MusicAnalysisDS {
  public:
    // The file name is the path of the data file, used as it is.
    explicit MusicAnalysisDS(const std::wstring& fileName);
    virtual ~MusicAnalysisDS();
    MusicAnalysisDS(const MusicAnalysisDS&) = delete;
    MusicAnalysisDS& operator=(const MusicAnalysisDS&) = delete;

    // Writes the data file (atomically: a file that was there stays untouched unless the new
    // one is complete) and, for a non-empty second file name, opens outStream on a temporary
    // file beside it, writes the label track, closes the stream and renames it into place.
    // Returns S_OK only when every asked file was written; GetLastSaveResult says which were
    // and why not. Never throws.
    virtual HRESULT Save(std::ofstream& outStream, const std::wstring& secondFileName);
    virtual HRESULT SetTempo(float tempo);
    // sampleMin in the low 16 bits, sampleMax in the high 16 bits (see SampleRange.h).
    virtual HRESULT SetSampleRange(int32_t range);
    virtual HRESULT SetPacketStatistics(double meanPacketMean, double meanPacketVar);
    // The store shares ownership of the series and reads it when saving. A missing series is
    // refused with E_POINTER and leaves the one held before.
    virtual HRESULT SetCutHints(const boost::shared_ptr<TimedDataBase>& series);
    virtual HRESULT SetFlashHints(const boost::shared_ptr<TimedDataBase>& series);
    virtual HRESULT SetLoudness(const boost::shared_ptr<TimedDataBase>& series);
    virtual int32_t GetMMDFVersionNo();

    const MusicAnalysisSaveResult& GetLastSaveResult() const { return m_lastSave; }

    // Reads and validates a data file. Refuses another format or version, a truncated file,
    // series of unequal length or anything else this store would not have written; then
    // returns false, leaves data alone and says why in error. Never throws.
    static bool Load(const std::wstring& fileName, MusicAnalysisData& data, std::string& error);
    // The same checks on a data file's bytes already read (`name` says in error whose they are).
    static bool LoadText(const std::string& text, const std::string& name, MusicAnalysisData& data,
                         std::string& error);

  private:
    // The record to write: the values held, with the series as they are now.
    MusicAnalysisData CollectData() const;
    HRESULT SaveDataFile(const MusicAnalysisData& data, std::string& reason,
                         FileIdentity& published);
    HRESULT SaveLabelTrack(const MusicAnalysisData& data, std::ofstream& outStream,
                           const std::wstring& secondFileName, std::string& reason,
                           FileIdentity& published);

    std::wstring m_fileName;
    // The tempo, the sample range and the packet statistics; the series are read from the
    // shared ones below when saving.
    MusicAnalysisData m_data;
    boost::shared_ptr<TimedDataBase> m_cutHints;
    boost::shared_ptr<TimedDataBase> m_flashHints;
    boost::shared_ptr<TimedDataBase> m_loudness;
    MusicAnalysisSaveResult m_lastSave;
};
