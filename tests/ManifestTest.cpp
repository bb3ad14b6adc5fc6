// Manifest lines, the writer that keeps the file to whole lines, merging shard manifests,
// and the SHA-256 digests they carry.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "Manifest.h"
#include "ManifestMerge.h"
#include "Sha256.h"
#include "TestSupport.h"

namespace {

using Json = nlohmann::json;

// The digest must depend only on the bytes fed in, not on how they are split between calls, so one
// text is hashed both whole and in pieces.
TEST(Sha256Hex, MatchesTheStandardTestVectors) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Fed in pieces of every size it gives the same as in one.
    const std::string text(1000, 'q');
    Sha256 pieces;
    // The comma matters: `at` moves on by the piece just fed before `step` grows. Pieces of 1, 2,
    // 3 up to 44 bytes reach 990, and std::min cuts the 45th to the last 10. They meet SHA-256's
    // 64-byte blocks at shifting offsets.
    for (size_t at = 0, step = 1; at < text.size(); at += step, ++step)
        pieces.Update(text.data() + at, std::min(step, text.size() - at));
    EXPECT_EQ(pieces.HexDigest(), Sha256Hex(text));
}

// The same input gives the same entry, so other tests use ManifestLine(OkEntry(x)) as the exact
// text they expect. Changing a value here also means changing the literals checked against it,
// such as the 3 * 0.432 of the merge.
ManifestEntry OkEntry(const std::string& input) {
    ManifestEntry entry;
    entry.input = input;
    // The nanosecond time is above 2^53, where a double no longer holds every integer, so it has
    // to stay an integer all the way to the line.
    entry.stamp = FileStamp{1234, 1700000000123456789};
    entry.pcmSha256 = Sha256Hex("pcm");
    // Filled by position: program version, format version, packet frames, decibel loudness.
    entry.settings = {"1.2.3", 1, 4096, false};
    entry.output = input + ".mmdf.json";
    entry.outputSha256 = Sha256Hex("data");
    entry.status = ManifestStatus::ok;
    entry.tempo = 120.0f;
    entry.durationSeconds = 30.5;
    // Four decimals, so that the rounding to three shows: 0.4321 is written as 0.432.
    entry.seconds = 0.4321;
    return entry;
}

TEST(ManifestLine, IsOneJsonObjectWithEveryKey) {
    const std::string line = ManifestLine(OkEntry("a/song one.mp3"));
    ASSERT_EQ(line.back(), '\n');
    // The first newline is also the last character, so an entry never spreads over two lines and
    // the file can be read line by line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    const Json json = Json::parse(line);
    EXPECT_EQ(json["input"], "a/song one.mp3");
    EXPECT_EQ(json["size"], 1234);
    EXPECT_EQ(json["mtime_ns"], 1700000000123456789);
    EXPECT_EQ(json["pcm_sha256"], Sha256Hex("pcm"));
    EXPECT_EQ(json["program_version"], "1.2.3");
    EXPECT_EQ(json["format_version"], 1);
    EXPECT_EQ(json["packet_frames"], 4096);
    EXPECT_EQ(json["decibel_loudness"], false);
    EXPECT_EQ(json["output"], "a/song one.mp3.mmdf.json");
    EXPECT_EQ(json["output_sha256"], Sha256Hex("data"));
    EXPECT_EQ(json["status"], "ok");
    EXPECT_TRUE(json["error"].is_null());
    EXPECT_EQ(json["tempo"], 120.0);
    EXPECT_EQ(json["duration"], 30.5);
    EXPECT_EQ(json["seconds"], 0.432);
}

// Stamp, digests, tempo and duration are left unset here. They must come out as explicit nulls, so
// that a reader can tell an unknown value from a real 0 or an empty text.
TEST(ManifestLine, AFailureCarriesItsErrorAndNullsForWhatIsUnknown) {
    ManifestEntry entry;
    entry.input = "gone.mp3";
    entry.settings = {"1.2.3", 1, 512, true};
    entry.output = "out/gone.mp3.mmdf.json";
    entry.status = ManifestStatus::failed;
    entry.error = "cannot open: No such file or directory";
    const Json json = Json::parse(ManifestLine(entry));
    EXPECT_EQ(json["status"], "failed");
    EXPECT_EQ(json["error"], entry.error);
    for (const char* key : {"size", "mtime_ns", "pcm_sha256", "output_sha256", "tempo", "duration"})
        EXPECT_TRUE(json[key].is_null()) << key;
    EXPECT_EQ(json["packet_frames"], 512);
    EXPECT_EQ(json["decibel_loudness"], true);
}

TEST(ManifestLine, APathThatIsNotUtf8KeepsItsExactBytes) {
    const Json json = Json::parse(ManifestLine(OkEntry("caf\xe9/a.mp3")));
    // The lone byte E9 is not valid UTF-8, and JSON text must be, so `input` shows U+FFFD (EF BF
    // BD) in its place. That loses the name, which is why `input_bytes` carries all ten bytes in
    // hex, with e9 between 66 and 2f. A valid name needs no such copy and gets null.
    EXPECT_EQ(json["input"], "caf\xEF\xBF\xBD/a.mp3");
    EXPECT_EQ(json["input_bytes"], "636166e92f612e6d7033");
    EXPECT_TRUE(Json::parse(ManifestLine(OkEntry("caf\xc3\xa9.mp3")))["input_bytes"].is_null());
}

TEST(ManifestLine, ATempoInSinglePrecisionIsWrittenShortest) {
    ManifestEntry entry = OkEntry("x.mp3");
    // As a double this is about 123.449997, which a plain double writer would spell out in full.
    // The comma in the text searched for makes sure no digits follow 123.45.
    entry.tempo = double(123.45f);
    const std::string line = ManifestLine(entry);
    EXPECT_NE(line.find("\"tempo\":123.45,"), std::string::npos) << line;
}

TEST(ManifestWriter, ThreadsWritingAtOnceLeaveWholeLines) {
    tavlotest::TempDir dir;
    const std::string path = (dir / "m.jsonl").string();
    // Open has to empty the file: if this line survived, Json::parse below would throw on it.
    std::ofstream(path) << "an older manifest that must go\n";
    std::string why;
    auto writer = ManifestWriter::Open(path, why);
    ASSERT_TRUE(writer) << why;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Each call has its own error text, so the threads share only the writer.
                std::string ignored;
                EXPECT_TRUE(writer->Append(
                    OkEntry(std::to_string(t) + "/" + std::to_string(i) + std::string(300, 'x')),
                    ignored));
            }
        });
    for (auto& thread : threads) thread.join();
    // The writer is still open here, so Append must have put its line in the file by the time it
    // returns.
    std::ifstream in(path);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        EXPECT_EQ(Json::parse(line)["status"], "ok");
    }
    EXPECT_EQ(lines, 200);
}

TEST(ManifestWriter, MakesTheFolderOfTheManifest) {
    tavlotest::TempDir dir;
    std::string why;
    auto writer = ManifestWriter::Open((dir / "new" / "deeper" / "m.jsonl").string(), why);
    ASSERT_TRUE(writer) << why;
    EXPECT_TRUE(writer->Append(OkEntry("a.mp3"), why)) << why;
    EXPECT_EQ(tavlotest::ReadFile(dir / "new" / "deeper" / "m.jsonl"),
              ManifestLine(OkEntry("a.mp3")));
}

TEST(ManifestWriter, AnUnwritablePlaceIsNamed) {
    std::string why;
    // Linux lets nobody create files in /proc, not even root, so this fails whoever runs the
    // tests.
    EXPECT_FALSE(ManifestWriter::Open("/proc/m.jsonl", why));
    EXPECT_NE(why.find("/proc/m.jsonl"), std::string::npos);
}

// Replaces the file. The temporary stream closes at the end of the statement, so the text is on
// hand for the merge that follows.
void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The merge with its lines collected.
struct Merged {
    MergedManifest merged;
    std::vector<std::string> lines;
};
// Merged once within memory and once sorted in parts on disk (each entry a part of its
// own): the two must agree in every line, count and name.
Merged Merge(const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> paths;
    for (const auto& file : files) paths.push_back(file.string());
    Merged results[2];
    for (const size_t memory : {kMergeMemory, size_t{1}}) {
        // The normal limit fills results[0] and the limit of 1 fills results[1].
        Merged& result = results[memory == 1];
        result.merged = MergeManifests(
            paths,
            [&](std::string_view line) {
                // Copied, because the collected lines outlive the merge that hands out the view.
                result.lines.emplace_back(line);
                return true;
            },
            memory);
    }
    const MergedManifest &inMemory = results[0].merged, &onDisk = results[1].merged;
    EXPECT_EQ(results[1].lines, results[0].lines);
    EXPECT_EQ(onDisk.counts.Text(), inMemory.counts.Text());
    // Compared exactly, although adding doubles in another order can change the last bits.
    EXPECT_EQ(onDisk.seconds, inMemory.seconds);
    EXPECT_EQ(onDisk.failures, inMemory.failures);
    EXPECT_EQ(onDisk.duplicated, inMemory.duplicated);
    EXPECT_EQ(onDisk.problems, inMemory.problems);
    return results[0];
}

TEST(MergeManifests, SortsByInputCountsAndNamesFailures) {
    tavlotest::TempDir dir;
    ManifestEntry failed;
    failed.input = "b/missing.mp3";
    failed.status = ManifestStatus::failed;
    failed.error = "cannot open: No such file or directory";
    ManifestEntry skipped = OkEntry("a/old.mp3");
    skipped.status = ManifestStatus::skipped;
    Write(dir / "m0", ManifestLine(OkEntry("c.mp3")) + ManifestLine(failed));
    Write(dir / "m1", ManifestLine(skipped) + ManifestLine(OkEntry("b/here.mp3")));

    const auto [merged, lines] = Merge({dir / "m0", dir / "m1"});
    EXPECT_TRUE(merged.problems.empty());
    EXPECT_TRUE(merged.duplicated.empty());
    std::vector<std::string> inputs;
    for (const auto& line : lines) inputs.push_back(Json::parse(line)["input"]);
    EXPECT_EQ(inputs,
              (std::vector<std::string>{"a/old.mp3", "b/here.mp3", "b/missing.mp3", "c.mp3"}));
    EXPECT_EQ(lines[3], ManifestLine(OkEntry("c.mp3")));
    EXPECT_EQ(merged.counts.Text(), "2 ok, 1 failed, 1 skipped");
    // The ok and skipped entries each add the rounded 0.432 read from their lines, not 0.4321; the
    // failed one adds nothing.
    EXPECT_NEAR(merged.seconds, 3 * 0.432, 1e-9);
    EXPECT_EQ(merged.failures,
              (std::vector<std::string>{"b/missing.mp3: cannot open: No such file or directory"}));
}

TEST(MergeManifests, LeavesOutWhatIsNotAWholeEntryAndSaysSo) {
    tavlotest::TempDir dir;
    const std::string whole = ManifestLine(OkEntry("a.mp3"));
    // The second half-line has no newline, as when a run is stopped while writing.
    Write(dir / "cut", whole + whole.substr(0, whole.size() / 2));
    Write(dir / "junk", "not json\n{\"input\":\"x\"}\n" + ManifestLine(OkEntry("b.mp3")));
    const auto [merged, lines] = Merge({dir / "cut", dir / "junk", dir / "absent"});
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(merged.counts.ok, 2u);
    // Problems come in the order of the files and then of their lines. `{"input":"x"}` is valid
    // JSON but lacks the other keys, and a file that is absent is reported without stopping the
    // merge.
    ASSERT_EQ(merged.problems.size(), 4u);
    EXPECT_NE(merged.problems[0].find("cut: line 2 is cut short"), std::string::npos);
    EXPECT_NE(merged.problems[1].find("junk: line 1 is not a manifest entry"), std::string::npos);
    EXPECT_NE(merged.problems[2].find("junk: line 2"), std::string::npos);
    EXPECT_NE(merged.problems[3].find("absent"), std::string::npos);
}

// An input run again (a shard submitted twice, a manifest given twice) counts once, as its
// last line says, and is named.
TEST(MergeManifests, KeepsTheLastLineOfEachInputAndNamesTheDuplicated) {
    tavlotest::TempDir dir;
    ManifestEntry failed = OkEntry("a");
    failed.status = ManifestStatus::failed;
    failed.error = "gone";
    Write(dir / "first", ManifestLine(failed) + ManifestLine(OkEntry("b")));
    Write(dir / "second", ManifestLine(OkEntry("a")));
    // Not UTF-8: compared by its bytes, so that two names shown alike stay two inputs.
    ManifestEntry e9 = OkEntry("caf\xe9"), e8 = OkEntry("caf\xe8");
    Write(dir / "bytes", ManifestLine(e9) + ManifestLine(e8));

    const auto [merged, lines] = Merge({dir / "first", dir / "second", dir / "bytes"});
    EXPECT_TRUE(merged.problems.empty());
    // The ok line for "a" in `second` replaces its failure in `first`, which then appears in
    // neither the counts nor the failures: a, b and the two byte names make 4.
    EXPECT_EQ(merged.counts.Text(), "4 ok, 0 failed, 0 skipped");
    EXPECT_TRUE(merged.failures.empty());
    EXPECT_EQ(merged.duplicated, (std::vector<std::string>{"a"}));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], ManifestLine(OkEntry("a")));

    const auto twice = Merge({dir / "first", dir / "first"});
    EXPECT_EQ(twice.merged.counts.Text(), "1 ok, 1 failed, 0 skipped");
    EXPECT_EQ(twice.merged.duplicated, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(twice.lines.size(), 2u);
}

TEST(ReadManifestLine, RefusesNumbersNoRunWrites) {
    const std::string line = ManifestLine(OkEntry("a"));
    // The unedited line must be accepted first, or the refusals below would prove nothing about
    // the edits. The newline is taken off, as a line reader would.
    ASSERT_TRUE(ReadManifestLine(line.substr(0, line.size() - 1)));
    for (const char* member : {"seconds", "tempo", "duration"}) {
        for (const char* value : {"-1", "-0.5", "1e400", "\"3\"", "true"}) {
            // Put in as text: 1e400 has no double to stand for it.
            Json edited = Json::parse(line);
            edited[member] = "VALUE";
            std::string text = edited.dump();
            // The 7 characters include the quotes around VALUE, so -1 or true lands as a bare JSON
            // value, while "3" brings its own quotes and stays a string.
            text.replace(text.find("\"VALUE\""), 7, value);
            EXPECT_FALSE(ReadManifestLine(text)) << text;
        }
    }
    Json huge = Json::parse(line);
    // This is still a finite double, unlike 1e400, so it takes a limit on the size to refuse it.
    huge["seconds"] = 1e308;  // twice would add up to inf
    EXPECT_FALSE(ReadManifestLine(huge.dump()));
    Json unknown = Json::parse(line);
    unknown["status"] = "done";
    EXPECT_FALSE(ReadManifestLine(unknown.dump()));
}

}  // namespace
