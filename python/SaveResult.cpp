/*
 * Writes an analysis to its data file, and to a label track if one is asked for, through
 * MusicAnalysisDS. Each output is checked and its earlier existence noted before the store is
 * filled and saved. Failures caught here are returned, not thrown, after the files this call
 * created have been removed. No Python is used, so the caller may release the GIL around it.
 */
#include "SaveResult.h"

#include <boost/make_shared.hpp>
#include <filesystem>
#include <fstream>
#include <vector>

#include "AnalyserModule.h"
#include "OutputCheck.h"
#include "datastore/AtomicFileWrite.h"
#include "datastore/MusicAnalysisDS.h"
#include "datastore/SampleRange.h"
#include "platform/WideString.h"

namespace {

namespace fs = std::filesystem;

AnalysisFailure SaveFailure(const std::string& message) {
    return AnalysisFailure(FailureKind::Save, message);
}

boost::shared_ptr<TimedDataBase> SeriesFor(const TimedSeries& series) {
    auto timed = boost::make_shared<TimedDataBase>();
    timed->SetAll(series.time, series.value);
    return timed;
}

}  // namespace

std::optional<AnalysisFailure> SaveResult(const MusicAnalysisData& data,
                                          const std::string& dataFile,
                                          const std::optional<std::string>& labelsFile) {
    // Whether each output was missing before, and which file the save put there: a failure
    // takes away only a file this call created and that is still the one it wrote, never one
    // another process has put at the name since.
    std::vector<std::string> outputs = {dataFile};
    if (labelsFile) outputs.push_back(*labelsFile);
    // Runs parallel to outputs. It starts as false so that an output not yet examined when a
    // failure comes is left alone.
    std::vector<bool> wasMissing(outputs.size(), false);
    MusicAnalysisSaveResult written;
    // Captures by reference, so it sees the identities as they stand when it runs. Their order has
    // to match outputs: data file first, labels second.
    const auto removeCreated = [&] {
        const FileIdentity published[] = {written.dataFileIdentity, written.secondFileIdentity};
        for (size_t i = 0; i < outputs.size(); ++i)
            if (wasMissing[i]) RemoveIfStillOwned(outputs[i], published[i]);
    };
    try {
        for (size_t i = 0; i < outputs.size(); ++i) {
            if (auto why = WhyCannotWrite(outputs[i])) throw SaveFailure(*why);
            std::error_code error;
            // When the existence test itself fails, the file counts as already there, so the
            // cleanup will not remove it.
            wasMissing[i] = !fs::exists(outputs[i], error) && !error;
        }
        MusicAnalysisDS store(Utf8ToWide(dataFile));
        store.SetTempo(data.tempo);
        store.SetSampleRange(PackSampleRange(data.sampleMin, data.sampleMax));
        store.SetPacketStatistics(data.meanPacketMean, data.meanPacketVar);
        store.SetCutHints(SeriesFor(data.cutHints));
        store.SetFlashHints(SeriesFor(data.flashHints));
        store.SetLoudness(SeriesFor(data.loudness));
        std::ofstream labelStream;
        const HRESULT hr = store.Save(labelStream, labelsFile ? Utf8ToWide(*labelsFile) : L"");
        // Fetched before the result is tested, because after a failed save removeCreated needs the
        // identities of what was already written.
        written = store.GetLastSaveResult();
        if (FAILED(hr)) throw SaveFailure("cannot save " + dataFile + ": " + DescribeHresult(hr));
        return std::nullopt;
    } catch (const AnalysisFailure& failure) {
        removeCreated();
        return failure;
    } catch (const std::bad_alloc&) {
        removeCreated();
        return SaveFailure("cannot save " + dataFile + ": out of memory");
    }
}
