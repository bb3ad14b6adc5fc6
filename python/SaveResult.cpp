#include "SaveResult.h"

#include <boost/make_shared.hpp>
#include <filesystem>
#include <fstream>
#include <vector>

#include "AnalyserModule.h"
#include "OutputCheck.h"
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
    std::vector<fs::path> created;
    try {
        std::vector<fs::path> outputs = {dataFile};
        if (labelsFile) outputs.emplace_back(*labelsFile);
        for (const auto& output : outputs) {
            if (auto why = WhyCannotWrite(output)) throw SaveFailure(*why);
            std::error_code error;
            if (!fs::exists(output, error)) created.push_back(output);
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
        if (FAILED(hr)) throw SaveFailure("cannot save " + dataFile + ": " + DescribeHresult(hr));
        return std::nullopt;
    } catch (const AnalysisFailure& failure) {
        std::error_code ignored;
        for (const auto& file : created) fs::remove(file, ignored);
        return failure;
    } catch (const std::bad_alloc&) {
        std::error_code ignored;
        for (const auto& file : created) fs::remove(file, ignored);
        return SaveFailure("cannot save " + dataFile + ": out of memory");
    }
}
