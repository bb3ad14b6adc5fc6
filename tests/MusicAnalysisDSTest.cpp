/*
 * Saves a store and reads the result back, to pin down the contents of the data file, the label
 * track, the save result and the log. The round-trip tests set values, call Save on a path in the
 * fixture's temporary directory and compare what Load returns, by bits where == would hide a
 * difference. They depend on Load as much as on Save; the tests on number format and member names
 * read the file directly instead. The fixture's stream is passed to Save and may serve several
 * saves in a row.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "datastore/MusicAnalysisDS.h"
#include "datastore/SampleRange.h"
#include "platform/WideString.h"

namespace {

namespace fs = std::filesystem;

// The two lists may differ in length: the unequal flash hints case relies on that to hand the
// store a bad series.
boost::shared_ptr<TimedDataBase> MakeSeries(const std::vector<float>& times,
                                            const std::vector<float>& values) {
    boost::shared_ptr<TimedDataBase> series(new TimedDataBase);
    series->SetAll(times, values);
    return series;
}

#ifdef _WIN32
std::wstring Wide(const fs::path& path) { return path.wstring(); }
// A narrow path would be read in the active code page here, so the UTF-8 name is converted to wide
// characters first.
fs::path PathOfName(const char* utf8) { return fs::path(Utf8ToWide(utf8)); }
#else
std::wstring Wide(const fs::path& path) { return Utf8ToWide(path.string()); }
fs::path PathOfName(const char* utf8) { return fs::path(utf8); }
#endif

// Compares bit patterns because 0.0 == -0.0 holds although the bits are 0x00000000 and 0x80000000,
// and a lost sign would go unseen. The size check is an ASSERT that leaves this function before
// the loop can read past the shorter vector.
void ExpectSameBits(const std::vector<float>& actual, const std::vector<float>& expected,
                    const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(std::bit_cast<uint32_t>(actual[i]), std::bit_cast<uint32_t>(expected[i]))
            << what << "[" << i << "]: " << actual[i] << " vs " << expected[i];
    }
}

void ExpectSameBits(const TimedSeries& actual, const TimedSeries& expected, const char* what) {
    ExpectSameBits(actual.time, expected.time, what);
    ExpectSameBits(actual.value, expected.value, what);
}

// Finite floats of every kind of bit pattern, deterministic.
std::vector<float> ScatteredFloats(std::size_t count, uint32_t seed) {
    std::vector<float> values;
    uint32_t state = seed;
    while (values.size() < count) {
        // A linear congruential step; unsigned overflow wraps modulo 2^32, so the sequence is the
        // same everywhere. Seed 1 gives 1664525 + 1013904223 = 1015568748, bits 0x3C88596C, which
        // is a float of about 0.0166.
        state = state * 1664525u + 1013904223u;
        const float value = std::bit_cast<float>(state);
        // Bits with the exponent all ones are infinity or NaN, which Save refuses, so they are
        // passed over and the loop goes on until count is reached.
        if (std::isfinite(value)) values.push_back(value);
    }
    return values;
}

// Values where a careless text conversion loses something. 1 - 2^-24 is the largest float below 1,
// and too few digits would turn it into 1. The last literal, 2^24 + 1, has no float of its own and
// rounds to 16777216.
const std::vector<float> kEdgeFloats = {1.0f - 0x1p-24f,
                                        1e-38f,
                                        1e-40f /* denormal */,
                                        std::numeric_limits<float>::denorm_min(),
                                        FLT_MIN,
                                        FLT_MAX,
                                        -FLT_MAX,
                                        0.1f,
                                        1.0f / 3.0f,
                                        -0.0f,
                                        0.0f,
                                        123.456f,
                                        16777217.0f};

class MusicAnalysisDSTest : public ::testing::Test {
  protected:
    fs::path DataPath() const { return m_dir / "song.mmdf.json"; }
    MusicAnalysisData LoadOrFail(const fs::path& path) {
        MusicAnalysisData data;
        std::string error;
        EXPECT_TRUE(MusicAnalysisDS::Load(Wide(path), data, error)) << error;
        return data;
    }

    tavlotest::TempDir m_dir;
    std::ofstream m_stream;
};

TEST_F(MusicAnalysisDSTest, EveryMemberRoundTripsBitForBit) {
    MusicAnalysisData expected;
    expected.tempo = 1.0f - 0x1p-24f;
    // Both lists need the same length, or Save refuses the series; hence the size of kEdgeFloats
    // for the scattered values.
    expected.cutHints = {kEdgeFloats, ScatteredFloats(kEdgeFloats.size(), 1)};
    expected.flashHints = {};  // an empty series
    expected.loudness = {ScatteredFloats(300, 2), ScatteredFloats(300, 3)};
    expected.sampleMin = -5;
    expected.sampleMax = 7;
    expected.meanPacketMean = 0.1;
    expected.meanPacketVar = 1.0 / 3.0;

    MusicAnalysisDS store(Wide(DataPath()));
    store.SetTempo(expected.tempo);
    store.SetCutHints(MakeSeries(expected.cutHints.time, expected.cutHints.value));
    store.SetFlashHints(MakeSeries({}, {}));
    store.SetLoudness(MakeSeries(expected.loudness.time, expected.loudness.value));
    store.SetSampleRange(PackSampleRange(-5, 7));
    store.SetPacketStatistics(expected.meanPacketMean, expected.meanPacketVar);
    ASSERT_EQ(store.Save(m_stream, L""), S_OK) << store.GetLastSaveResult().reason;

    const MusicAnalysisData actual = LoadOrFail(DataPath());
    EXPECT_EQ(std::bit_cast<uint32_t>(actual.tempo), std::bit_cast<uint32_t>(expected.tempo));
    ExpectSameBits(actual.cutHints, expected.cutHints, "cutHints");
    ExpectSameBits(actual.flashHints, expected.flashHints, "flashHints");
    ExpectSameBits(actual.loudness, expected.loudness, "loudness");
    EXPECT_EQ(actual.sampleMin, -5);
    EXPECT_EQ(actual.sampleMax, 7);
    EXPECT_EQ(std::bit_cast<uint64_t>(actual.meanPacketMean), std::bit_cast<uint64_t>(0.1));
    EXPECT_EQ(std::bit_cast<uint64_t>(actual.meanPacketVar), std::bit_cast<uint64_t>(1.0 / 3.0));
}

TEST_F(MusicAnalysisDSTest, DoublesRoundTripBitForBit) {
    // DBL_MAX and 1e300 lie beyond the float range and the smallest denormal below it, so a
    // narrowing to float would turn them into infinity or zero.
    const double doubles[] = {0.1,     1.0 / 3.0, -0.0,  std::numeric_limits<double>::denorm_min(),
                              DBL_MIN, DBL_MAX,   1e300, -123456.789e-200};
    for (const double value : doubles) {
        MusicAnalysisDS store(Wide(DataPath()));
        // The second statistic takes the negated value, so both signs of each number are covered
        // and the two fields cannot be swapped unnoticed.
        store.SetPacketStatistics(value, -value);
        ASSERT_EQ(store.Save(m_stream, L""), S_OK) << store.GetLastSaveResult().reason;
        const MusicAnalysisData actual = LoadOrFail(DataPath());
        EXPECT_EQ(std::bit_cast<uint64_t>(actual.meanPacketMean), std::bit_cast<uint64_t>(value))
            << value;
        EXPECT_EQ(std::bit_cast<uint64_t>(actual.meanPacketVar), std::bit_cast<uint64_t>(-value))
            << value;
    }
}

// Floats are written in their shortest form, so the file stays readable.
TEST_F(MusicAnalysisDSTest, FloatsAreWrittenInShortestForm) {
    MusicAnalysisDS store(Wide(DataPath()));
    // As a double, 0.1f is about 0.100000001490116. The comma in the searched text rules out
    // further digits after 0.1.
    store.SetTempo(0.1f);
    ASSERT_EQ(store.Save(m_stream, L""), S_OK);
    const std::string text = tavlotest::ReadFile(DataPath());
    EXPECT_NE(text.find("\"tempo\": 0.1,"), std::string::npos) << text;
}

TEST_F(MusicAnalysisDSTest, SampleRangeHalvesAreSigned) {
    // The cases cover both ends of the 16-bit range and a minimum above the maximum, which shows
    // that the halves are neither sorted nor checked against each other. -5 is 0xFFFB in 16 bits
    // and would read as 65531 if its sign were dropped.
    const struct {
        int16_t min, max;
    } cases[] = {{-5, 7}, {-32768, 32767}, {0, 0}, {-1, -1}, {32767, -32768}};
    for (const auto& c : cases) {
        MusicAnalysisDS store(Wide(DataPath()));
        store.SetSampleRange(PackSampleRange(c.min, c.max));
        ASSERT_EQ(store.Save(m_stream, L""), S_OK);
        const MusicAnalysisData actual = LoadOrFail(DataPath());
        EXPECT_EQ(actual.sampleMin, c.min);
        EXPECT_EQ(actual.sampleMax, c.max);
    }
    // The low half holds the minimum in two's complement, the high half the maximum.
    EXPECT_EQ(static_cast<uint32_t>(PackSampleRange(-5, 7)), 0x0007FFFBu);
}

TEST_F(MusicAnalysisDSTest, FileHoldsExactlyTheDocumentedMembers) {
    MusicAnalysisDS store(Wide(DataPath()));
    store.SetCutHints(MakeSeries({1.5f}, {0.5f}));
    ASSERT_EQ(store.Save(m_stream, L""), S_OK);
    const auto json = nlohmann::ordered_json::parse(tavlotest::ReadFile(DataPath()));
    std::vector<std::string> names;
    // ordered_json keeps the order of the file, so the comparison covers the order of the members
    // as well as their names.
    for (const auto& item : json.items()) names.push_back(item.key());
    EXPECT_EQ(names,
              (std::vector<std::string>{"format", "version", "tempo", "cutHints", "flashHints",
                                        "loudness", "sampleRange", "packetStatistics"}));
    EXPECT_EQ(json["format"], "MMDF");
    EXPECT_EQ(json["version"], store.GetMMDFVersionNo());
    EXPECT_EQ(json["cutHints"]["time"], nlohmann::json::array({1.5}));
    // Neither the range nor the statistics were set on this store, so the file shows their
    // starting values of zero.
    EXPECT_EQ(json["sampleRange"], (nlohmann::ordered_json{{"min", 0}, {"max", 0}}));
    EXPECT_EQ(json["packetStatistics"],
              (nlohmann::ordered_json{{"meanPacketMean", 0.0}, {"meanPacketVar", 0.0}}));
}

TEST_F(MusicAnalysisDSTest, VersionNeedsNoFileName) {
    MusicAnalysisDS store(L"");
    EXPECT_EQ(store.GetMMDFVersionNo(), 1);
}

TEST_F(MusicAnalysisDSTest, EmptyFileNameIsAFailure) {
    MusicAnalysisDS store(L"");
    const HRESULT result = store.Save(m_stream, L"");
    EXPECT_TRUE(FAILED(result));
    EXPECT_EQ(store.GetLastSaveResult().result, result);
    EXPECT_FALSE(store.GetLastSaveResult().dataFileWritten);
    EXPECT_FALSE(store.GetLastSaveResult().reason.empty());
    EXPECT_TRUE(fs::is_empty(m_dir.path()));
}

TEST_F(MusicAnalysisDSTest, FailureIsWrittenToTheLog) {
    const tavlotest::ScopedDriveC driveC;
    driveC.CreateDebugDir();
    const fs::path log = driveC.CreateDebugFile("Log.txt");
    MusicAnalysisDS store(Wide(m_dir / "absent" / "song.json"));
    ASSERT_TRUE(FAILED(store.Save(m_stream, L"")));
    const std::string text = tavlotest::ReadFile(log);
    EXPECT_NE(text.find("MusicAnalysisDS::Save failed"), std::string::npos) << text;
    // absent is the missing directory in the path, so the log has to say which path failed.
    EXPECT_NE(text.find("absent"), std::string::npos) << text;
}

// A global, because the count must outlive the objects whose destructors raise it.
int g_destroyed = 0;

struct CountedSeries : TimedDataBase {
    ~CountedSeries() override { ++g_destroyed; }
};

// The store keeps the series it was given after the caller lets go, reads it when saving,
// and releases it when the store goes.
TEST_F(MusicAnalysisDSTest, KeptSeriesLivesAsLongAsTheStore) {
    g_destroyed = 0;
    {
        MusicAnalysisDS store(Wide(DataPath()));
        {
            boost::shared_ptr<TimedDataBase> series(new CountedSeries);
            series->SetAll({2.0f}, {0.25f});
            store.SetLoudness(series);
        }
        // The caller's pointer is gone by now; a count of 0 means the store holds its own share.
        EXPECT_EQ(g_destroyed, 0);
        ASSERT_EQ(store.Save(m_stream, L""), S_OK);
        EXPECT_EQ(LoadOrFail(DataPath()).loudness, (TimedSeries{{2.0f}, {0.25f}}));
    }
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(MusicAnalysisDSTest, MissingSeriesIsRefusedAndTheHeldOneStays) {
    MusicAnalysisDS store(Wide(DataPath()));
    store.SetCutHints(MakeSeries({1.0f}, {1.0f}));
    // A null pointer is turned down with E_POINTER and does not clear the hints; the load below
    // still finds the point 1.0, 1.0.
    EXPECT_EQ(store.SetCutHints(boost::shared_ptr<TimedDataBase>()), E_POINTER);
    ASSERT_EQ(store.Save(m_stream, L""), S_OK);
    EXPECT_EQ(LoadOrFail(DataPath()).cutHints, (TimedSeries{{1.0f}, {1.0f}}));
}

// JSON has no numbers for these, and a series of unequal length has no meaning: the store
// refuses to write rather than write something else.
TEST_F(MusicAnalysisDSTest, UnwritableValuesFailWithoutWriting) {
    // Each entry makes one setting bad and leaves the rest at values that can be written, so the
    // reason can be matched to it.
    const struct {
        const char* name;
        void (*set)(MusicAnalysisDS&);
        const char* reasonMentions;
    } cases[] = {
        {"tempo", [](MusicAnalysisDS& s) { s.SetTempo(std::nanf("")); }, "tempo"},
        {"loudness value",
         [](MusicAnalysisDS& s) {
             // The first value is finite and the second is not, so the index in the reason must be
             // 1.
             s.SetLoudness(
                 MakeSeries({0.0f, 0.5f}, {0.1f, std::numeric_limits<float>::infinity()}));
         },
         "loudness.value[1]"},
        {"cut time",
         [](MusicAnalysisDS& s) {
             s.SetCutHints(MakeSeries({-std::numeric_limits<float>::infinity()}, {1.0f}));
         },
         "cutHints.time[0]"},
        {"packet variance",
         [](MusicAnalysisDS& s) {
             s.SetPacketStatistics(0.0, std::numeric_limits<double>::quiet_NaN());
         },
         "meanPacketVar"},
        {"unequal flash hints",
         [](MusicAnalysisDS& s) {
             s.SetFlashHints(MakeSeries({1.0f, 2.0f}, {1.0f}));
         },
         "flashHints has 2 times but 1 values"},
    };
    for (const auto& c : cases) {
        MusicAnalysisDS store(Wide(DataPath()));
        c.set(store);
        EXPECT_EQ(store.Save(m_stream, L""), HRESULT_FROM_WIN32(ERROR_INVALID_DATA)) << c.name;
        EXPECT_FALSE(store.GetLastSaveResult().dataFileWritten) << c.name;
        EXPECT_NE(store.GetLastSaveResult().reason.find(c.reasonMentions), std::string::npos)
            << c.name << ": " << store.GetLastSaveResult().reason;
        EXPECT_TRUE(fs::is_empty(m_dir.path())) << c.name;
    }
}

// File names are paths as they are: no drive mapping, no escapes.
TEST_F(MusicAnalysisDSTest, FileNameIsUsedAsItIs) {
    // The first name is split into two literals because a hex escape takes in as many hex digits
    // as follow: \xA9 directly before es would swallow the e.
    const std::vector<const char*> names = {
        "donn\xC3\xA9"
        "es \xE2\x99\xAA.json",
#ifndef _WIN32  // there, a path on drive C
        "C:\\TavloDebug\\x.json",
#endif
        "semi;colon %s.json"};
    for (const char* name : names) {
        const fs::path path = m_dir.path() / PathOfName(name);
        MusicAnalysisDS store(Wide(path));
        ASSERT_EQ(store.Save(m_stream, L""), S_OK) << name << store.GetLastSaveResult().reason;
        EXPECT_TRUE(fs::is_regular_file(path)) << name;
        LoadOrFail(path);
    }
    // One entry per name: nothing else was created beside the files, and no two names led to the
    // same file.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(names.size()));
}

// The label track goes through the caller's stream, opened by its wide name where names
// are wide: a name outside ASCII is written as it is too.
TEST_F(MusicAnalysisDSTest, LabelTrackNameIsUsedAsItIs) {
    // In the expected text the hints are merged by time: cut 0.5, flash 1.5, cut 2.25. Each line
    // gives the time twice, then the kind and the value with two decimals, so 1.0 becomes 1.00.
    const TimedSeries cuts{{0.5f, 2.25f}, {0.75f, 1.0f}};
    const TimedSeries flashes{{1.5f}, {0.25f}};
    const std::string expected =
        "0.5\t0.5\tcut 0.75\n"
        "1.5\t1.5\tflash 0.25\n"
        "2.25\t2.25\tcut 1.00\n";
    const char* const names[] = {"\xC3\xA9tiquettes \xE2\x99\xAA.txt",
                                 "\xE6\x9B\xB2 \xF0\x9F\x8E\xB5.txt"};
    for (const char* name : names) {
        const fs::path labels = m_dir.path() / PathOfName(name);
        MusicAnalysisDS store(Wide(DataPath()));
        store.SetCutHints(MakeSeries(cuts.time, cuts.value));
        store.SetFlashHints(MakeSeries(flashes.time, flashes.value));
        ASSERT_EQ(store.Save(m_stream, Wide(labels)), S_OK)
            << name << ": " << store.GetLastSaveResult().reason;
        // Save has to close the stream, since open on a stream that is already open fails and the
        // next name uses the same one.
        EXPECT_FALSE(m_stream.is_open());
        EXPECT_EQ(tavlotest::ReadFile(labels), expected) << name;
    }
    // The data file and the two label tracks, no temporary file left.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 3);
}

TEST_F(MusicAnalysisDSTest, SuccessReportsEveryFileWritten) {
    MusicAnalysisDS store(Wide(DataPath()));
    ASSERT_EQ(store.Save(m_stream, Wide(m_dir / "labels.txt")), S_OK);
    const MusicAnalysisSaveResult& save = store.GetLastSaveResult();
    EXPECT_EQ(save.result, S_OK);
    EXPECT_TRUE(save.dataFileWritten);
    EXPECT_TRUE(save.secondFileAsked);
    EXPECT_TRUE(save.secondFileWritten);
    EXPECT_EQ(save.reason, "");
}

TEST_F(MusicAnalysisDSTest, FailedSecondFileFailsTheSaveButKeepsTheDataFile) {
    MusicAnalysisDS store(Wide(DataPath()));
    // The parent directory does not exist, so the label track cannot be created, while the data
    // file goes to a valid path.
    const HRESULT result = store.Save(m_stream, Wide(m_dir / "missing" / "labels.txt"));
    EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    const MusicAnalysisSaveResult& save = store.GetLastSaveResult();
    EXPECT_TRUE(save.dataFileWritten);
    EXPECT_TRUE(save.secondFileAsked);
    EXPECT_FALSE(save.secondFileWritten);
    EXPECT_EQ(save.reason.rfind("second file: ", 0), 0u) << save.reason;
    // Loading shows that the kept data file is complete, not merely present.
    LoadOrFail(DataPath());
}

}  // namespace
