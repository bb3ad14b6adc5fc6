/*
 * Holds the analysis results of one song, writes them to disk and reads data files back. The
 * setters only store values or share series; Save takes one snapshot with CollectData and passes
 * it to SaveDataFile and, if asked, to SaveLabelTrack. Both format the whole text first and then
 * publish it through AtomicFileWrite: Begin, write, Commit. Each step runs only while the
 * FileStatus is still good, so the first failure decides the reported reason. Load and LoadText
 * share no state with an instance.
 */
#include "datastore/MusicAnalysisDS.h"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <new>

#include "datastore/AtomicFileWrite.h"
#include "datastore/DataFileFormat.h"
#include "datastore/FileSystemPath.h"
#include "datastore/LabelTrack.h"
#include "datastore/ReadWholeFile.h"
#include "datastore/SampleRange.h"
#include "diagnostics/TavloAssert.h"
#include "platform/WideString.h"

namespace {

// A series that was never set is saved as an empty one.
TimedSeries SeriesOf(const boost::shared_ptr<TimedDataBase>& series) {
    if (!series) return {};
    return {series->GetTimes(), series->GetValues()};
}

// With two failures the text reads "data file: <why>; second file: <why>".
void AddReason(std::string& reasons, const char* file, const std::string& reason) {
    if (!reasons.empty()) reasons += "; ";
    reasons += std::string(file) + ": " + reason;
}

// Tries three tests, cheapest first. Equal strings need no disk access; equivalent recognises
// links to one existing file; weakly_canonical compares resolved names and also works when a file
// does not exist yet. An error from equivalent is deliberately not final, as the next call sets
// the code anew. Names that cannot be resolved count as different.
bool NameTheSameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    if (first == second) return true;
    const std::filesystem::path firstName = FileSystemPath(first);
    const std::filesystem::path secondName = FileSystemPath(second);
    if (std::filesystem::equivalent(firstName, secondName, error)) return true;
    const auto firstPath = std::filesystem::weakly_canonical(firstName, error);
    if (error) return false;
    const auto secondPath = std::filesystem::weakly_canonical(secondName, error);
    return !error && firstPath == secondPath;
}

// For the catch handlers: with memory short, the reason may be lost but nothing escapes.
void AddReasonNoThrow(std::string& reasons, const char* file, const char* reason) noexcept {
    try {
        AddReason(reasons, file, reason);
    } catch (...) {
    }
}

void SetErrorNoThrow(std::string& error, const char* text) noexcept {
    try {
        error = text;
    } catch (...) {
        error.clear();
    }
}

// The host path of a wide file name; a name without a byte form names no file.
FileStatus PathOf(const std::wstring& name, std::string& path) {
    if (TryWideToUtf8(name, path)) return FileStatus::Success();
    return FileStatus::Failure(HRESULT_FROM_WIN32(ERROR_INVALID_NAME),
                               "the file name is not a valid name");
}

HRESULT KeepSeries(boost::shared_ptr<TimedDataBase>& kept,
                   const boost::shared_ptr<TimedDataBase>& series) {
    if (!series) return E_POINTER;
    kept = series;
    return S_OK;
}

}  // namespace

MusicAnalysisDS::MusicAnalysisDS(const std::wstring& fileName) : m_fileName(fileName) {}

MusicAnalysisDS::~MusicAnalysisDS() = default;

// Fills a local result and stores it at the end, whatever happened, so GetLastSaveResult describes
// this call and nothing of an earlier one. An exception changes the result code and adds a reason,
// but keeps the flags and identities already set: a data file written before the label track threw
// is still reported as written.
HRESULT MusicAnalysisDS::Save(std::ofstream& outStream, const std::wstring& secondFileName) {
    MusicAnalysisSaveResult save;
    // A fresh result starts with the text "no save has run", which would otherwise precede the
    // real reasons.
    save.reason.clear();
    try {
        save.secondFileAsked = !secondFileName.empty();
        // One snapshot serves both files, so their hints agree even if a shared series changes
        // during the save.
        const MusicAnalysisData data = CollectData();

        std::string reason;
        save.result = SaveDataFile(data, reason, save.dataFileIdentity);
        save.dataFileWritten = SUCCEEDED(save.result);
        if (!save.dataFileWritten) AddReason(save.reason, "data file", reason);

        // The label track is attempted even when the data file failed; the two outcomes are
        // recorded separately.
        if (save.secondFileAsked) {
            reason.clear();
            const HRESULT labelResult =
                SaveLabelTrack(data, outStream, secondFileName, reason, save.secondFileIdentity);
            save.secondFileWritten = SUCCEEDED(labelResult);
            if (!save.secondFileWritten) {
                AddReason(save.reason, "second file", reason);
                // The data file's error takes precedence; the label track's code is returned only
                // if the data file was written.
                if (SUCCEEDED(save.result)) save.result = labelResult;
            }
        }
    } catch (const std::bad_alloc&) {
        save.result = E_OUTOFMEMORY;
        AddReasonNoThrow(save.reason, "save", "out of memory");
    } catch (const std::exception& e) {
        save.result = E_FAIL;
        AddReasonNoThrow(save.reason, "save", e.what());
    } catch (...) {
        save.result = E_FAIL;
        AddReasonNoThrow(save.reason, "save", "unexpected failure");
    }
    m_lastSave = std::move(save);
    if (FAILED(m_lastSave.result)) {
        WriteDebugLog(__FILE__, __LINE__, "MusicAnalysisDS::Save failed", "%s",
                      m_lastSave.reason.c_str());
    }
    return m_lastSave.result;
}

// Any value is accepted here; a tempo that is not finite makes a later Save fail with
// ERROR_INVALID_DATA.
HRESULT MusicAnalysisDS::SetTempo(float tempo) {
    m_data.tempo = tempo;
    return S_OK;
}

// Unpacks two signed 16-bit values: 0x00C8FF9C holds 0xFF9C, a minimum of -100, in the low half
// and 0x00C8, a maximum of 200, in the high half.
HRESULT MusicAnalysisDS::SetSampleRange(int32_t range) {
    m_data.sampleMin = SampleRangeMin(range);
    m_data.sampleMax = SampleRangeMax(range);
    return S_OK;
}

// As with the tempo, values that are not finite are stored and refused only when saving.
HRESULT MusicAnalysisDS::SetPacketStatistics(double meanPacketMean, double meanPacketVar) {
    m_data.meanPacketMean = meanPacketMean;
    m_data.meanPacketVar = meanPacketVar;
    return S_OK;
}

// Shares the series and does not copy it, so changes made after this call still reach the file
// until Save runs.
HRESULT MusicAnalysisDS::SetCutHints(const boost::shared_ptr<TimedDataBase>& series) {
    return KeepSeries(m_cutHints, series);
}

HRESULT MusicAnalysisDS::SetFlashHints(const boost::shared_ptr<TimedDataBase>& series) {
    return KeepSeries(m_flashHints, series);
}

HRESULT MusicAnalysisDS::SetLoudness(const boost::shared_ptr<TimedDataBase>& series) {
    return KeepSeries(m_loudness, series);
}

int32_t MusicAnalysisDS::GetMMDFVersionNo() { return kMMDFVersion; }

// The series members of m_data are never set; the copy gets them from the shared pointers, read at
// this moment.
MusicAnalysisData MusicAnalysisDS::CollectData() const {
    MusicAnalysisData data = m_data;
    data.cutHints = SeriesOf(m_cutHints);
    data.flashHints = SeriesOf(m_flashHints);
    data.loudness = SeriesOf(m_loudness);
    return data;
}

// The name is converted and the text formatted before AtomicFileWrite is involved, so data that
// cannot be written fails without touching the disk.
HRESULT MusicAnalysisDS::SaveDataFile(const MusicAnalysisData& data, std::string& reason,
                                      FileIdentity& published) {
    std::string text;
    std::string path;
    FileStatus status = PathOf(m_fileName, path);
    if (status.ok()) status = FormatDataFile(data, text);
    if (status.ok()) {
        AtomicFileWrite file(path);
        status = file.Begin();
        if (status.ok()) status = file.Write(text);
        if (status.ok()) status = file.Commit();
        published = file.Published();
    }
    reason = status.reason;
    return status.result;
}

// Unlike the data file, the labels go through the caller's stream. AtomicFileWrite supplies the
// temporary file, gives up its descriptor, and renames the file once the stream has written and
// closed it.
HRESULT MusicAnalysisDS::SaveLabelTrack(const MusicAnalysisData& data, std::ofstream& outStream,
                                        const std::wstring& secondFileName, std::string& reason,
                                        FileIdentity& published) {
    std::string path;
    std::string dataPath;
    std::string text;
    FileStatus status = PathOf(secondFileName, path);
    if (status.ok()) status = FormatLabelTrack(data.cutHints, data.flashHints, text);
    // Compared by file and not just by spelling, so a link or a relative path to the data file is
    // caught too.
    if (status.ok() && PathOf(m_fileName, dataPath).ok() && NameTheSameFile(path, dataPath)) {
        // Writing the labels there would replace the data file just written.
        status = FileStatus::Failure(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER),
                                     "'" + path + "' is the data file");
    }
    if (status.ok() && outStream.is_open()) {
        // The stream belongs to the caller; one already in use is not taken over.
        status = FileStatus::Failure(E_UNEXPECTED, "the output stream is already open");
    }
    // Constructed even after a failure because the later lines refer to it; Begin then does not
    // run.
    AtomicFileWrite file(path);
    bool opened = false;
    if (status.ok()) status = file.Begin();
    if (status.ok()) status = file.ReleaseDescriptor();
    if (status.ok()) {
        outStream.clear();
        outStream.open(FileSystemPath(file.TempPath()),
                       std::ios::out | std::ios::trunc | std::ios::binary);
        opened = outStream.is_open();
        // The message names the final path the caller asked for, not the temporary one.
        if (!opened) status = FileStatus::FromErrno(errno, "cannot open", path);
    }
    if (status.ok()) {
        // Stream calls report no error code of their own, so errno is cleared first and read right
        // after the flush, before close can change it. If it is still 0, FromErrno reports EIO.
        errno = 0;
        outStream.write(text.data(), static_cast<std::streamsize>(text.size()));
        outStream.flush();
        const int writeError = errno;
        // Closed here: the file must be complete before it is renamed into place.
        outStream.close();
        // A stream keeps its failure state, so this one test covers the write, the flush and the
        // close.
        if (outStream.fail()) status = FileStatus::FromErrno(writeError, "cannot write", path);
    }
    if (status.ok()) status = file.Commit();
    published = file.Published();
    if (opened && outStream.is_open()) outStream.close();
    reason = status.reason;
    return status.result;
}

namespace {

// Runs a reading step; what it throws becomes the error message.
template <typename Step>
bool ReadingNoThrow(std::string& error, Step step) noexcept {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        SetErrorNoThrow(error, "out of memory while reading the data file");
    } catch (const std::exception& e) {
        SetErrorNoThrow(error, e.what());
    } catch (...) {
        SetErrorNoThrow(error, "unexpected failure while reading the data file");
    }
    return false;
}

}  // namespace

bool MusicAnalysisDS::Load(const std::wstring& fileName, MusicAnalysisData& data,
                           std::string& error) {
    return ReadingNoThrow(error, [&] {
        std::string path;
        std::string text;
        FileStatus read = PathOf(fileName, path);
        if (read.ok()) read = ReadWholeFile(path, text);
        if (!read.ok()) {
            error = read.reason;
            return false;
        }
        return LoadText(text, path, data, error);
    });
}

// `name` is only a label for messages and is not opened. ParseDataFile assigns data last, so a
// false result leaves it unchanged.
bool MusicAnalysisDS::LoadText(const std::string& text, const std::string& name,
                               MusicAnalysisData& data, std::string& error) {
    return ReadingNoThrow(error, [&] {
        if (!ParseDataFile(text, data, error)) {
            error = "'" + name + "': " + error;
            return false;
        }
        return true;
    });
}
