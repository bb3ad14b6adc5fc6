/*
 * Wraps the analysis of each song in bookkeeping. Prepare runs before the song and its result goes
 * back into Finish, which writes the up-to-date record if one is due, builds a manifest entry and
 * passes it to Count. Folders that could not be read enter at Count directly, so the totals and
 * the manifest see the same entries. The two free functions at the end stand apart: one compares
 * the manifest's path with the run's other files, the other words the message for a skipped song.
 */
#include "LibraryRun.h"

#include <cstdio>
#include <filesystem>

#include "BoundedRead.h"
#include "MessageText.h"
#include "Printf.h"
#include "Sha256.h"

namespace {

// The demo and standard input have no file to stamp, so Prepare returns an empty result for them.
// They are therefore never skipped, and Finish keeps no record for them.
bool IsFile(const InputPlan& plan) { return !plan.demo && plan.input != "-"; }

}  // namespace

LibraryRun::LibraryRun(const LibraryOptions& options, ResultSettings settings,
                       OutputChoices choices)
    : m_options(options), m_settings(std::move(settings)), m_choices(std::move(choices)) {
    // Records and manifests hold hashes: without them the run cannot do what it was asked.
    std::string why;
    if (options.KeepsRecords() && !Sha256::Available(why)) throw LibraryRunError(why);
    if (options.manifest) {
        // Opening here makes an unusable manifest path stop the run with an exception before a
        // song is prepared.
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
        // The error_code overload reports a failure through its argument instead of throwing, so
        // one bad folder does not end the run from here.
        std::filesystem::create_directories(plan.dataFile.parent_path(), ignored);
        if (plan.labelsFile)
            std::filesystem::create_directories(plan.labelsFile->parent_path(), ignored);
        if (plan.plotFile)
            std::filesystem::create_directories(plan.plotFile->parent_path(), ignored);
        if (plan.viewFile)
            std::filesystem::create_directories(plan.viewFile->parent_path(), ignored);
    }
    // A song whose page or marker files are missing, are not as recorded or were made with
    // other options is analysed again to make them.
    if (m_options.skipUpToDate && prepared.stamp)
        prepared.upToDate =
            FindUpToDate({plan.input, plan.dataFile, plan.labelsFile, plan.plotFile,
                          m_choices.plotBeats, PlannedOutputsOf(plan, m_choices), m_settings});
    return prepared;
}

// Returns an empty string on success, otherwise the reason. The caller must have checked that
// prepared.stamp is set, since it is dereferenced without a test. The record is written last, so a
// file that cannot be read for hashing means no new record is written.
std::string LibraryRun::KeepRecord(const InputPlan& plan, const Prepared& prepared,
                                   const JobResult& result) const {
    UpToDateRecord record;
    record.input = plan.input;
    record.stamp = *prepared.stamp;
    record.settings = m_settings;
    // Hashed from the text in memory, unlike the files below, which are read back from disk.
    record.dataSha256 = Sha256Hex(result.dataFileText);
    // The label track, the picture, the page and the marker files as they lie on disk now,
    // so that a file changed or emptied since is not taken for them next time.
    const auto hashOf = [](const std::filesystem::path& file, std::string& hash) {
        std::string bytes, why;
        if (!ReadFileAtMost(file.string(), kLargestResultFile, bytes, why)) return why;
        hash = Sha256Hex(bytes);
        return std::string();
    };
    // Each pair joins an optional path with the optional hash it fills. Without a path the hash
    // stays unset, which differs from the hash of an empty file.
    for (const auto& [file, hash] : {std::pair{&plan.labelsFile, &record.labelsSha256},
                                     {&plan.plotFile, &record.plotSha256}}) {
        if (!*file) continue;
        if (std::string why = hashOf(**file, hash->emplace()); !why.empty()) return why;
    }
    if (plan.plotFile) record.plotBeats = m_choices.plotBeats;
    for (PlannedOutput& output : PlannedOutputsOf(plan, m_choices)) {
        // The planned output is moved into the record first, so the path is read from
        // recorded.planned afterwards and not from the emptied `output`.
        RecordedOutput& recorded =
            record.outputs.emplace_back(RecordedOutput{std::move(output), {}});
        if (std::string why = hashOf(recorded.planned.path, recorded.sha256); !why.empty())
            return why;
    }
    record.pcmSha256 = result.pcmSha256;
    record.tempo = result.data.tempo;
    record.durationSeconds = result.songSeconds;
    return WriteUpToDateRecord(plan.dataFile, record);
}

// Exactly one status is chosen, and the order of the tests matters: up to date, then without
// sound, then ok, then failed.
ManifestEntry LibraryRun::Entry(const InputPlan& plan, const Prepared& prepared,
                                const JobResult& result, double seconds) const {
    ManifestEntry entry;
    entry.input = plan.demo ? plan.display : plan.input;
    entry.stamp = prepared.stamp;
    entry.settings = m_settings;
    entry.output = plan.dataFile.string();
    entry.seconds = seconds;
    if (prepared.upToDate) {
        // A skipped song takes its hashes, tempo and duration from the stored record, so its
        // manifest line is as full as that of an analysed one.
        const UpToDateRecord& record = prepared.upToDate->record;
        entry.status = ManifestStatus::skipped;
        entry.pcmSha256 = record.pcmSha256;
        entry.outputSha256 = record.dataSha256;
        entry.tempo = record.tempo;
        entry.durationSeconds = record.durationSeconds;
    } else if (result.withoutSound) {
        // Tested before `ok`, so a result with both flags set is counted as no_sound and carries
        // no hashes or tempo.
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
    // A record needs a fresh success, a stamp taken beforehand, an option that keeps records and a
    // data file to lie beside. A skipped song keeps the record it already has.
    if (result.ok && !prepared.upToDate && prepared.stamp && m_options.KeepsRecords() &&
        LeavesDataFile(plan)) {
        const std::string error = KeepRecord(plan, prepared, result);
        if (!error.empty())
            warnings.push_back(
                "the up-to-date record could not be kept (the next run analyses "
                "it again): " +
                error);
    }
    // Runs whether or not the record could be kept: a song whose record failed still counts as ok
    // and only gains a warning.
    Count(Entry(plan, prepared, result, seconds));
    return warnings;
}

void LibraryRun::Count(const ManifestEntry& entry) {
    {
        // The inner scope releases the lock before the manifest is written; m_mutex guards the
        // counts alone.
        std::lock_guard lock(m_mutex);
        m_counts.Add(entry.status);
    }
    std::string why;
    // exchange runs only after a failed Append and returns the earlier value. The first failure
    // gets false and prints the reason; a second gets true and stays silent, though later entries
    // are still tried.
    if (m_manifest && !m_manifest->Append(entry, why) && !m_failed.exchange(true))
        std::fputs(("musicanalyse: " + EscapeControlCharacters(why) + "\n").c_str(), stderr);
}

// The entry has no stamp or output, but it raises the failed count like a song.
void LibraryRun::FinishUnreadable(const UnreadableFolder& folder) {
    ManifestEntry entry;
    entry.input = folder.path;
    entry.settings = m_settings;
    entry.status = ManifestStatus::failed;
    entry.error = folder.reason;
    Count(entry);
}

// Takes the lock so that the totals are not read while Count is changing them.
std::string LibraryRun::Summary(double seconds) const {
    std::lock_guard lock(m_mutex);
    return m_counts.Text() + Printf(" in %.2f s", seconds);
}

std::optional<std::string> WhyManifestClashesWithRun(const CommandLine& line,
                                                     const std::vector<InputPlan>& plans) {
    const LibraryOptions& library = line.library;
    if (!library.manifest) return std::nullopt;
    std::vector<RunFile> files;
    // A list read from standard input has no path that could clash.
    if (library.filesFrom && *library.filesFrom != "-")
        files.push_back({*library.filesFrom, "the --files-from list"});
    for (const auto& input : line.inputs)
        if (input != "-") files.push_back({input, "the input " + input});
    for (const auto& plan : plans) {
        const std::string of = " of " + plan.display;
        // Plans that only print their data leave no data file, and so no record beside it either.
        if (!plan.dataFile.empty() && !plan.dataOnlyPrinted) {
            files.push_back({plan.dataFile.string(), "the data file" + of});
            if (library.KeepsRecords())
                files.push_back(
                    {RecordPathFor(plan.dataFile).string(), "the up-to-date record" + of});
        }
        if (plan.labelsFile) files.push_back({plan.labelsFile->string(), "the label track" + of});
        if (plan.plotFile) files.push_back({plan.plotFile->string(), "the picture" + of});
        if (plan.viewFile) files.push_back({plan.viewFile->string(), "the page" + of});
        for (const auto& marker : plan.markerFiles)
            files.push_back({marker.path.string(), "a marker file" + of});
    }
    return WhyManifestClashes(*library.manifest, files);
}

std::string SkippedText(const InputPlan& plan) {
    return plan.display + ": up to date, skipped\n  data file: " +
           EscapeControlCharacters(plan.dataFile.string()) + "\n";
}
