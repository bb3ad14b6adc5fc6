// The record beside a data file and the decision it supports: what counts as up to date,
// and every change that must lead to a new analysis.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "BoundedRead.h"
#include "Sha256.h"
#include "TestSupport.h"
#include "UpToDateRecord.h"

namespace {

namespace fs = std::filesystem;

// Replaces what the file held. The stream is a temporary and closes at the end of the statement,
// so the bytes are in place before a caller stamps, hashes or reads the file.
void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A song, its data file, label track, picture, page and marker file, and the record of the
// run that made them.
struct Library {
    tavlotest::TempDir dir;
    PlannedResult planned;

    // Builds the state that FindUpToDate accepts, so that a test can spoil one thing in it. The
    // files are written before the record is filled, since the input's stamp is taken from the
    // disk. The hashes are taken from the same texts as the files: a text changed in one place
    // must be changed in the other too.
    Library() {
        fs::create_directories(dir / "out");
        planned.input = (dir / "song.mp3").string();
        planned.dataFile = dir / "out" / "song.mp3.mmdf.json";
        planned.labelsFile = dir / "out" / "song.mp3.labels.txt";
        // In order: program version, format version, packet frames and the decibel loudness
        // switch.
        planned.settings = {"1.0.0", 1, 4096, false};
        planned.plotFile = dir / "out" / "song.mp3.png";
        Write(planned.input, "the song's bytes");
        Write(planned.dataFile, kData);
        Write(*planned.labelsFile, "0.5\t0.5\tcut\n");
        Write(*planned.plotFile, "a picture");
        // An output is asked for by its path and the settings it is made with, and the record must
        // match both. The change cases address the page as index 0 and the marker file as index 1,
        // so the order matters.
        planned.outputs = {
            {dir / "out" / "song.mp3.html", {{"output", "page"}, {"audio", "link"}}},
            {dir / "out" / "song.mp3.csv", {{"output", "markers"}, {"fps", "25/1"}}}};
        Write(planned.outputs[0].path, "a page");
        Write(planned.outputs[1].path, "markers");
        record.input = planned.input;
        // The dereference needs the input to exist, which the first Write above sees to.
        record.stamp = *StampOf(planned.input);
        record.settings = planned.settings;
        record.dataSha256 = Sha256Hex(kData);
        record.labelsSha256 = Sha256Hex("0.5\t0.5\tcut\n");
        record.plotSha256 = Sha256Hex("a picture");
        // Set to false rather than left empty: a picture recorded as having no beat grid differs
        // from one whose grid was never recorded.
        record.plotBeats = false;
        record.outputs = {{planned.outputs[0], Sha256Hex("a page")},
                          {planned.outputs[1], Sha256Hex("markers")}};
        record.tempo = 120;
        // Equals the last cut hint time in kData; FindUpToDate finds nothing when the two
        // disagree.
        record.durationSeconds = 31.5;
        Keep();
    }
    // Writes the record as it now stands over the one on disk; a test that alters the record
    // member must call this for the change to count. It throws because the constructor calls it
    // too, where a fatal gtest assertion cannot be used.
    void Keep() {
        const std::string error = WriteUpToDateRecord(planned.dataFile, record);
        if (!error.empty()) throw std::runtime_error(error);
    }

    // A data file's members that the decision reads: the tempo, and the closing cut hint at
    // the song's end.
    static constexpr const char* kData =
        "{\"tempo\":120.0,\"cutHints\":{\"time\":[1.0,31.5],\"value\":[0.5,1.0]}}";
    UpToDateRecord record;
};

TEST(UpToDateRecord, IsHiddenBesideTheDataFileAndReadsBackAsWritten) {
    Library library;
    EXPECT_EQ(RecordPathFor(library.planned.dataFile),
              library.dir / "out" / ".song.mp3.mmdf.json.source.json");
    const auto record = ReadUpToDateRecord(library.planned.dataFile);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->input, library.planned.input);
    EXPECT_EQ(record->stamp, *StampOf(library.planned.input));
    EXPECT_EQ(record->settings, library.planned.settings);
    EXPECT_EQ(record->labelsSha256, Sha256Hex("0.5\t0.5\tcut\n"));
    // The fixture sets no PCM hash, so this also checks that an empty optional reads back empty.
    EXPECT_FALSE(record->pcmSha256);
    EXPECT_EQ(record->durationSeconds, 31.5);
    EXPECT_EQ(record->plotBeats, false);
    EXPECT_EQ(record->outputs, library.record.outputs);
}

// A record of a data file alone is written member for member as it was before pictures'
// beat grids, pages and marker files were recorded, so that the records kept then read, and
// decide, as they did.
TEST(UpToDateRecord, ARecordOfADataFileAloneIsWrittenAsItAlwaysWas) {
    UpToDateRecord record;
    record.input = "a.wav";
    record.stamp = {1234, 5};
    record.settings = {"1.0.0", 1, 4096, false};
    record.dataSha256 = "ab";
    record.tempo = 120.5;
    record.durationSeconds = 3;
    // The members come in alphabetical order. The input appears twice, as text and as the
    // hexadecimal of its bytes: "a.wav" is 61 2e 77 61 76. Hashes that are not set are written as
    // null, while the beat grid and the outputs are left out altogether when there are none.
    EXPECT_EQ(UpToDateRecordText(record),
              "{\"data_sha256\":\"ab\",\"decibel_loudness\":false,\"duration\":3.0,"
              "\"format_version\":1,\"input\":\"a.wav\",\"input_bytes\":\"612e776176\","
              "\"labels_sha256\":null,\"mtime_ns\":5,\"packet_frames\":4096,\"pcm_sha256\":null,"
              "\"plot_sha256\":null,\"program_version\":\"1.0.0\",\"size\":1234,"
              "\"tempo\":120.5}\n");
}

// An output member that is not as a run writes it makes the text no record.
TEST(UpToDateRecord, AnOutputNotAsWrittenIsNoRecord) {
    Library library;
    const std::string text = UpToDateRecordText(library.record);
    // The untouched text must parse, or the refusals below would prove nothing about the changes.
    ASSERT_TRUE(ParseUpToDateRecord(text));
    // Replaces the first match only. A pattern that is not found is reported by itself, so that a
    // change in the written form does not pass for a parser's mistake.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        const size_t at = changed.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) changed.replace(at, from.size(), to);
        return changed;
    };
    // Among the changes are a number as a setting's value, 0 in place of false for the beat grid,
    // and a bare 1 among the outputs. The quote that opens the "sha256" pattern keeps it from
    // matching inside "data_sha256".
    for (const auto& changed :
         {with("\"outputs\":[", "\"outputs\":{\"x\":["),
          with("\"path_bytes\":\"", "\"path_bytes\":\"x"),
          with("\"settings\":{\"audio\":\"link\"", "\"settings\":{\"audio\":1"),
          with("\"settings\":{", "\"settings\":[{"), with("\"sha256\":\"", "\"sha256\":[\""),
          with("\"plot_beats\":false", "\"plot_beats\":0"),
          with("\"outputs\":[{", "\"outputs\":[1,{")})
        EXPECT_FALSE(ParseUpToDateRecord(changed)) << changed;
}

// A record no run would read is not written, and the one there stays.
TEST(UpToDateRecord, ARecordLargerThanRecordsAreReadIsNotWritten) {
    Library library;
    const std::string kept = tavlotest::ReadFile(RecordPathFor(library.planned.dataFile));
    // The paths are only recorded and no such files are made. Twenty names of 4000 characters
    // bring at least 80000 characters into the record.
    for (int i = 0; i < 20; ++i)
        library.record.outputs.push_back(
            {{library.dir / std::string(4000, char('a' + i)), {}}, Sha256Hex("")});
    // An empty string means success, so any text here is the refusal.
    EXPECT_NE(WriteUpToDateRecord(library.planned.dataFile, library.record), "");
    EXPECT_EQ(tavlotest::ReadFile(RecordPathFor(library.planned.dataFile)), kept);
}

// A number member that is no integer of its type's range makes the text no record, rather
// than a record of some other value.
TEST(UpToDateRecord, IntegerMembersOutOfRangeOrFractionalAreNoRecord) {
    UpToDateRecord record;
    record.input = "a.wav";
    // A negative time is valid, as the parse of the unchanged text below shows; only the range and
    // the form are at stake.
    record.stamp = {1234, -5};
    record.settings = {"1.0", 1, 4096, false};
    record.dataSha256 = "ab";
    const std::string text = UpToDateRecordText(record);
    ASSERT_TRUE(ParseUpToDateRecord(text));
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    // The times lie just outside a signed 64-bit integer: 9223372036854775808 is 2^63, one above
    // the largest. 4294971392 is 2^32 + 4096, which cut to 32 bits would read as the right 4096.
    // 1e0 equals 1 but is not written as an integer.
    for (const auto& changed :
         {with("\"size\":1234", "\"size\":1234.5"), with("\"size\":1234", "\"size\":-1"),
          with("\"mtime_ns\":-5", "\"mtime_ns\":-9223372036859775808"),
          with("\"mtime_ns\":-5", "\"mtime_ns\":9223372036854775808"),
          with("\"packet_frames\":4096", "\"packet_frames\":4294971392"),
          with("\"format_version\":1", "\"format_version\":1e0")})
        EXPECT_FALSE(ParseUpToDateRecord(changed)) << changed;
}

// The baseline for the change cases below: the same Library, unchanged, is accepted, so a refusal
// there comes from the change.
TEST(FindUpToDate, AnUnchangedInputWithItsFilesInPlaceIsUpToDate) {
    Library library;
    const auto found = FindUpToDate(library.planned);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->dataFileText, Library::kData);
    EXPECT_EQ(found->record.tempo, 120);
    EXPECT_EQ(found->record.durationSeconds, 31.5);
}

// What a skipped input reports comes from the data file, whatever the record says.
TEST(FindUpToDate, TheTempoIsTheDataFilesAndTheRecordedDurationMustAgreeWithIt) {
    Library library;
    // The false 999 goes unnoticed because the result takes its tempo, 120, from the data file.
    library.record.tempo = 999;
    library.Keep();
    const auto found = FindUpToDate(library.planned);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->record.tempo, 120);
    // The data file's last cut hint is at 31.5, so a recorded 99 contradicts it and the song is
    // analysed again.
    library.record.durationSeconds = 99;
    library.Keep();
    EXPECT_FALSE(FindUpToDate(library.planned));
}

// A change may touch the files, the plan or the record. The name becomes part of the test's name,
// so it may hold only letters, digits and underscores.
struct ChangeCase {
    const char* name;
    std::function<void(Library&)> change;
};

class FindUpToDateAfter : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(FindUpToDateAfter, AChangeMeansAnalysingAgain) {
    Library library;
    GetParam().change(library);
    EXPECT_FALSE(FindUpToDate(library.planned));
}

// Sets the access time along with the modification time. The nanoseconds must stay within 0 to
// 999999999, or the call fails and the test with it.
void SetMtime(const std::string& path, long seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FindUpToDateAfter,
    ::testing::Values(
        ChangeCase{"touched",
                   [](Library& l) {
                       // Moves the time by one nanosecond, with the content untouched. At
                       // 999999999 it goes back to 0 within the same second, which still differs
                       // and stays in the valid range.
                       const auto stamp = *StampOf(l.planned.input);
                       SetMtime(l.planned.input, long(stamp.mtimeNs / 1000000000),
                                long(stamp.mtimeNs % 1000000000) + 1 < 1000000000
                                    ? long(stamp.mtimeNs % 1000000000) + 1
                                    : 0);
                   }},
        ChangeCase{"same_size_new_content_and_new_mtime",
                   [](Library& l) {
                       // The stamp is read before the write, which sets a new time itself. Both
                       // texts have 16 bytes, so the size cannot give the change away; the time is
                       // put a second later explicitly rather than left to the clock.
                       const auto stamp = *StampOf(l.planned.input);
                       Write(l.planned.input, "THE SONG'S BYTES");
                       SetMtime(l.planned.input, long(stamp.mtimeNs / 1000000000) + 1, 0);
                   }},
        ChangeCase{"resized_same_mtime",
                   [](Library& l) {
                       // The old time is put back after the write, so the size alone, 24 bytes
                       // instead of 16, has to tell.
                       const auto stamp = *StampOf(l.planned.input);
                       Write(l.planned.input, "the song's bytes, longer");
                       SetMtime(l.planned.input, long(stamp.mtimeNs / 1000000000),
                                long(stamp.mtimeNs % 1000000000));
                   }},
        ChangeCase{"input_removed", [](Library& l) { fs::remove(l.planned.input); }},
        ChangeCase{"other_packet_frames",
                   [](Library& l) { l.planned.settings.packetFrames = 512; }},
        ChangeCase{"loudness_switch",
                   [](Library& l) { l.planned.settings.decibelLoudness = true; }},
        ChangeCase{"other_program_version",
                   [](Library& l) { l.planned.settings.programVersion = "1.0.1"; }},
        ChangeCase{"other_format_version",
                   [](Library& l) { l.planned.settings.formatVersion = 2; }},
        ChangeCase{"other_input_path",
                   [](Library& l) { l.planned.input = "./" + l.planned.input; }},
        ChangeCase{"data_file_edited",
                   [](Library& l) { Write(l.planned.dataFile, "{\"the\":\"DATA\"}"); }},
        ChangeCase{"data_file_removed", [](Library& l) { fs::remove(l.planned.dataFile); }},
        ChangeCase{"label_track_removed", [](Library& l) { fs::remove(*l.planned.labelsFile); }},
        ChangeCase{"label_track_edited", [](Library& l) { Write(*l.planned.labelsFile, "x"); }},
        ChangeCase{"picture_asked_for_but_missing",
                   [](Library& l) { l.planned.plotFile = l.dir / "out" / "song.png"; }},
        ChangeCase{"picture_emptied", [](Library& l) { Write(*l.planned.plotFile, ""); }},
        ChangeCase{"picture_asked_for_but_not_recorded",
                   [](Library& l) {
                       // The picture itself stays on disk; without a recorded hash nothing ties it
                       // to this run.
                       l.record.plotSha256.reset();
                       l.Keep();
                   }},
        ChangeCase{"picture_with_the_beat_grid_asked_for",
                   [](Library& l) { l.planned.plotBeats = true; }},
        ChangeCase{"picture_from_before_its_beat_grid_was_recorded",
                   [](Library& l) {
                       // The picture's hash still matches, but whether it shows the grid is
                       // unknown, so it does not serve even a plan without one.
                       l.record.plotBeats.reset();
                       l.Keep();
                   }},
        ChangeCase{"page_removed", [](Library& l) { fs::remove(l.planned.outputs[0].path); }},
        ChangeCase{"page_emptied", [](Library& l) { Write(l.planned.outputs[0].path, ""); }},
        ChangeCase{"marker_file_edited",
                   [](Library& l) { Write(l.planned.outputs[1].path, "Markers"); }},
        ChangeCase{"output_with_another_setting",
                   [](Library& l) { l.planned.outputs[1].settings["fps"] = "30/1"; }},
        ChangeCase{"output_with_a_setting_more",
                   [](Library& l) { l.planned.outputs[0].settings["min_gap"] = "0"; }},
        ChangeCase{"output_in_another_place",
                   [](Library& l) {
                       // The copy has the recorded bytes, so only its path differs from the
                       // record.
                       const fs::path moved = l.dir / "out" / "moved.csv";
                       fs::copy_file(l.planned.outputs[1].path, moved);
                       l.planned.outputs[1].path = moved;
                   }},
        ChangeCase{"output_asked_for_but_not_recorded",
                   [](Library& l) {
                       // Drops the marker file from the record while the file stays in place and
                       // asked for.
                       l.record.outputs.pop_back();
                       l.Keep();
                   }},
        ChangeCase{"outputs_from_before_they_were_recorded",
                   [](Library& l) {
                       l.record.outputs.clear();
                       l.Keep();
                   }},
        ChangeCase{"data_file_without_a_tempo",
                   [](Library& l) {
                       Write(l.planned.dataFile, "{}");
                       // The hash is brought in line with the new text, so the refusal comes from
                       // what the data file lacks and not from a mismatch.
                       l.record.dataSha256 = Sha256Hex("{}");
                       l.Keep();
                   }},
        ChangeCase{"record_beyond_any_record_size",
                   [](Library& l) {
                       // JSON allows leading spaces, so the record would still parse and only its
                       // size speaks against it. The old text is read while the arguments are
                       // evaluated, before Write empties the file.
                       Write(RecordPathFor(l.planned.dataFile),
                             std::string(kLargestRecord + 1, ' ') +
                                 tavlotest::ReadFile(RecordPathFor(l.planned.dataFile)));
                   }},
        ChangeCase{"record_removed",
                   [](Library& l) { fs::remove(RecordPathFor(l.planned.dataFile)); }},
        ChangeCase{"record_damaged",
                   [](Library& l) { Write(RecordPathFor(l.planned.dataFile), "{\"input\":"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindUpToDate, APathThatIsNotUtf8IsMatchedByItsBytes) {
    tavlotest::TempDir dir;
    PlannedResult planned;
    // A lone e9 byte is not valid UTF-8, so the path as JSON text cannot carry it exactly; the
    // hexadecimal copy of the bytes can.
    planned.input = (dir / "caf\xe9.wav").string();
    planned.dataFile = dir / "caf\xe9.wav.mmdf.json";
    planned.settings = {"1.0.0", 1, 4096, false};
    Write(planned.input, "song");
    // No cut hints here and no duration or tempo in the record below: such a pair is still
    // accepted.
    Write(planned.dataFile, "{\"tempo\":100.0}");
    UpToDateRecord record;
    record.input = planned.input;
    record.stamp = *StampOf(planned.input);
    record.settings = planned.settings;
    record.dataSha256 = Sha256Hex("{\"tempo\":100.0}");
    ASSERT_EQ(WriteUpToDateRecord(planned.dataFile, record), "");
    EXPECT_TRUE(FindUpToDate(planned));
    // Another path with the same look once cleaned is not the same input.
    planned.input = (dir / "caf\xe8.wav").string();
    Write(planned.input, "song");
    EXPECT_FALSE(FindUpToDate(planned));
}

// Each file is removed together with the request for it, while the record goes on naming it. What
// is recorded beyond the plan does not count against it.
TEST(FindUpToDate, AFileNotAskedForIsNotChecked) {
    Library library;
    fs::remove(*library.planned.labelsFile);
    library.planned.labelsFile.reset();
    fs::remove(*library.planned.plotFile);
    library.planned.plotFile.reset();
    library.planned.plotBeats = true;  // (of no picture)
    fs::remove(library.planned.outputs[0].path);
    // Leaves the marker file as the only output asked for, though the record lists the page first:
    // outputs are not matched by their position.
    library.planned.outputs.erase(library.planned.outputs.begin());
    EXPECT_TRUE(FindUpToDate(library.planned));
    library.planned.outputs.clear();
    EXPECT_TRUE(FindUpToDate(library.planned));
}

// Records from before the beat grid and the outputs were kept decide as they did for what
// they cover.
TEST(FindUpToDate, ARecordFromBeforeOutputsWereKeptStillServesTheDataFile) {
    Library library;
    // Gives the record its older form, without the beat grid and the outputs. The plan then asks
    // only for the data file and the label track, which that form covers.
    library.record.plotBeats.reset();
    library.record.outputs.clear();
    library.Keep();
    library.planned.plotFile.reset();
    library.planned.outputs.clear();
    EXPECT_TRUE(FindUpToDate(library.planned));
}

}  // namespace
