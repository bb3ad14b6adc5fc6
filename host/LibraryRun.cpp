#include "LibraryRun.h"

#include <cstdio>
#include <filesystem>

#include "MessageText.h"
#include "Printf.h"
#include "Sha256.h"
#include "datastore/ReadWholeFile.h"

namespace {

bool IsFile(const InputPlan& plan) { return !plan.demo && plan.input != "-"; }

}  // namespace

LibraryRun::LibraryRun(const LibraryOptions& options, ResultSettings settings)
    : m_options(options), m_settings(std::move(settings)) {
    // Records and manifests hold hashes: without them the run cannot do what it was asked.
    std::string why;
    if (options.KeepsRecords() && !Sha256::Available(why)) throw LibraryRunError(why);
    if (options.manifest) {
        m_manifest = ManifestWriter::Open(*options.manifest, why);
        if (!m_manifest) throw LibraryRunError(why);
    }
}

LibraryRun::Prepared LibraryRun::Prepare(const InputPlan& plan) const {
    Prepared prepared;
    if (!IsFile(plan)) return prepared;
    // The stamp is taken before the song is read: a file changed while it is analysed is
    // analysed again next time.
    prepared.stamp = StampOf(plan.input);
    if (m_options.keepTreeRoot) {
        // The folders of the tree below the output directory; a failure shows up as the
        // song's failure to write there.
        std::error_code ignored;
        std::filesystem::create_directories(plan.dataFile.parent_path(), ignored);
        if (plan.labelsFile)
            std::filesystem::create_directories(plan.labelsFile->parent_path(), ignored);
        if (plan.plotFile)
            std::filesystem::create_directories(plan.plotFile->parent_path(), ignored);
    }
    if (m_options.skipUpToDate && prepared.stamp)
        prepared.upToDate =
            FindUpToDate({plan.input, plan.dataFile, plan.labelsFile, plan.plotFile, m_settings});
    return prepared;
}

std::string LibraryRun::KeepRecord(const InputPlan& plan, const Prepared& prepared,
                                   const JobResult& result) const {
    UpToDateRecord record;
    record.input = plan.input;
    record.stamp = *prepared.stamp;
    record.settings = m_settings;
    record.dataSha256 = Sha256Hex(result.dataFileText);
    if (plan.labelsFile) {
        std::string labels;
        const FileStatus read = ReadWholeFile(plan.labelsFile->string(), labels);
        if (!read.ok()) return read.reason;
        record.labelsSha256 = Sha256Hex(labels);
    }
    record.pcmSha256 = result.pcmSha256;
    record.tempo = result.data.tempo;
    record.durationSeconds = result.songSeconds;
    return WriteUpToDateRecord(plan.dataFile, record);
}

ManifestEntry LibraryRun::Entry(const InputPlan& plan, const Prepared& prepared,
                                const JobResult& result, double seconds) const {
    ManifestEntry entry;
    entry.input = plan.demo ? plan.display : plan.input;
    entry.stamp = prepared.stamp;
    entry.settings = m_settings;
    entry.output = plan.dataFile.string();
    entry.seconds = seconds;
    if (prepared.upToDate) {
        const UpToDateRecord& record = prepared.upToDate->record;
        entry.status = ManifestStatus::skipped;
        entry.pcmSha256 = record.pcmSha256;
        entry.outputSha256 = record.dataSha256;
        entry.tempo = record.tempo;
        entry.durationSeconds = record.durationSeconds;
    } else if (result.withoutSound) {
        entry.status = ManifestStatus::no_sound;
    } else if (result.ok) {
        entry.status = ManifestStatus::ok;
        entry.pcmSha256 = result.pcmSha256;
        entry.outputSha256 = Sha256Hex(result.dataFileText);
        entry.tempo = result.data.tempo;
        entry.durationSeconds = result.songSeconds;
    } else {
        entry.status = ManifestStatus::failed;
        entry.error = result.error;
    }
    return entry;
}

std::vector<std::string> LibraryRun::Finish(const InputPlan& plan, const Prepared& prepared,
                                            const JobResult& result, double seconds) {
    std::vector<std::string> warnings;
    if (result.ok && !prepared.upToDate && prepared.stamp && m_options.KeepsRecords() &&
        LeavesDataFile(plan)) {
        const std::string error = KeepRecord(plan, prepared, result);
        if (!error.empty())
            warnings.push_back(
                "the up-to-date record could not be kept (the next run analyses "
                "it again): " +
                error);
    }
    const ManifestEntry entry = Entry(plan, prepared, result, seconds);
    {
        std::lock_guard lock(m_mutex);
        m_counts.Add(entry.status);
    }
    std::string why;
    if (m_manifest && !m_manifest->Append(entry, why) && !m_failed.exchange(true))
        std::fputs(("musicanalyse: " + EscapeControlCharacters(why) + "\n").c_str(), stderr);
    return warnings;
}

std::string LibraryRun::Summary(double seconds) const {
    std::lock_guard lock(m_mutex);
    return m_counts.Text() + Printf(" in %.2f s", seconds);
}

std::string SkippedText(const InputPlan& plan) {
    return plan.display + ": up to date, skipped\n  data file: " +
           EscapeControlCharacters(plan.dataFile.string()) + "\n";
}
