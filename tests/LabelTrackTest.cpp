// The second file: the hints as a tab-separated label track for audio editors.
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

#include "TestSupport.h"
#include "datastore/MusicAnalysisDS.h"
#include "platform/WideString.h"

namespace {

namespace fs = std::filesystem;

// Saves hint series through the store and reads the label file back from disk. The fixture builds
// a store for each save, hands it one shared stream and keeps the reason of the last result for
// failure messages. The tests cover the text of the lines, the state of the stream after the save,
// and the cases in which no label file may appear. Several also count the directory's entries or
// load the data file again, to see what else the save left behind.
std::wstring Wide(const fs::path& path) { return Utf8ToWide(path.string()); }

// The two vectors are passed on without a length check, so that a test can hand Save a series
// whose times and values do not match.
boost::shared_ptr<TimedDataBase> MakeSeries(const std::vector<float>& times,
                                            const std::vector<float>& values) {
    boost::shared_ptr<TimedDataBase> series(new TimedDataBase);
    series->SetAll(times, values);
    return series;
}

class LabelTrackTest : public ::testing::Test {
  protected:
    HRESULT SaveHints(const TimedSeries& cut, const TimedSeries& flash) {
        MusicAnalysisDS store(Wide(m_dir / "song.json"));
        store.SetCutHints(MakeSeries(cut.time, cut.value));
        store.SetFlashHints(MakeSeries(flash.time, flash.value));
        store.SetLoudness(MakeSeries({0.0f}, {0.5f}));
        const HRESULT result = store.Save(m_stream, Wide(Labels()));
        // The result belongs to the store, which is gone when this method returns, so the reason
        // is copied out here.
        m_reason = store.GetLastSaveResult().reason;
        return result;
    }
    fs::path Labels() const { return m_dir / "song labels.txt"; }

    // Declared before the stream, so it is destroyed after it and a stream still open is closed
    // first.
    tavlotest::TempDir m_dir;
    std::ofstream m_stream;
    std::string m_reason;
};

TEST_F(LabelTrackTest, OneLinePerHintInTimeOrder) {
    ASSERT_EQ(
        SaveHints({{0.5f, 2.25f, 61.2f}, {0.834f, 1.0f, 0.07f}}, {{1.0f, 2.25f}, {1.0f, 0.5f}}),
        S_OK)
        << m_reason;
    // Strengths are rounded to two decimals (0.834 gives 0.83), while times keep just the digits
    // they need. Where a cut and a flash share a time, as at 2.25, the cut comes first.
    EXPECT_EQ(tavlotest::ReadFile(Labels()),
              "0.5\t0.5\tcut 0.83\n"
              "1\t1\tflash 1.00\n"
              "2.25\t2.25\tcut 1.00\n"
              "2.25\t2.25\tflash 0.50\n"
              "61.2\t61.2\tcut 0.07\n");
}

// Editors read plain decimals; the times must still be the very floats of the data file.
TEST_F(LabelTrackTest, TimesReadBackAsTheSameFloats) {
    // Six significant digits would turn 59.999996 into 60 and 3599.9998 into 3600, and 1e-5 is
    // usually printed with an exponent. The times ascend, so line n belongs to entry n.
    const std::vector<float> times = {1e-5f, 0.1f, 1.0f / 3.0f, 59.999996f, 3599.9998f, 7e4f};
    ASSERT_EQ(SaveHints({times, std::vector<float>(times.size(), 1.0f)}, {}), S_OK) << m_reason;
    std::istringstream lines(tavlotest::ReadFile(Labels()));
    std::string line;
    for (const float time : times) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.find_first_of("eE"), std::string::npos) << line;
        const std::string start = line.substr(0, line.find('\t'));
        EXPECT_EQ(line, start + "\t" + start + "\tcut 1.00");
        // from_chars leaves its target alone when it fails, and 0 is not among the times, so a
        // failed parse shows up as a mismatch.
        float parsed = 0.0f;
        std::from_chars(start.data(), start.data() + start.size(), parsed);
        EXPECT_EQ(parsed, time) << line;
    }
}

TEST_F(LabelTrackTest, NoHintsGiveAnEmptyTrack) {
    ASSERT_EQ(SaveHints({}, {}), S_OK) << m_reason;
    EXPECT_TRUE(fs::exists(Labels()));
    EXPECT_EQ(tavlotest::ReadFile(Labels()), "");
}

// The stream is opened on the file and closed complete before Save returns.
TEST_F(LabelTrackTest, StreamIsClosedWhenSaveReturns) {
    ASSERT_EQ(SaveHints({{3.0f}, {1.0f}}, {}), S_OK) << m_reason;
    EXPECT_FALSE(m_stream.is_open());
    EXPECT_EQ(tavlotest::ReadFile(Labels()), "3\t3\tcut 1.00\n");
    // Two entries are the data file and the labels; a working file left behind would make a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 2);
}

TEST_F(LabelTrackTest, EmptySecondFileNameWritesNoSecondFile) {
    MusicAnalysisDS store(Wide(m_dir / "song.json"));
    store.SetCutHints(MakeSeries({3.0f}, {1.0f}));
    ASSERT_EQ(store.Save(m_stream, L""), S_OK);
    EXPECT_FALSE(store.GetLastSaveResult().secondFileAsked);
    EXPECT_FALSE(m_stream.is_open());
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 1);
}

TEST_F(LabelTrackTest, UnwritableHintsWriteNoLabelFile) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        TimedSeries cut, flash;
    } cases[] = {
        {"infinite cut time", {{inf}, {1.0f}}, {}},
        {"not-a-number flash strength", {}, {{1.0f}, {std::numeric_limits<float>::quiet_NaN()}}},
        {"unequal cut hints", {{1.0f, 2.0f}, {1.0f}}, {}},
    };
    // The cases share one directory, so a label file left by one would also fail those after it.
    for (const auto& c : cases) {
        EXPECT_EQ(SaveHints(c.cut, c.flash), HRESULT_FROM_WIN32(ERROR_INVALID_DATA)) << c.name;
        EXPECT_FALSE(fs::exists(Labels())) << c.name;
        EXPECT_NE(m_reason.find("second file: "), std::string::npos) << m_reason;
    }
}

// Labels written over the data file would lose the data.
TEST_F(LabelTrackTest, SecondFileNamingTheDataFileIsRefused) {
    const fs::path data = m_dir / "song.json";
    // The second spelling names the same file through a "." component, so comparing the two names
    // as plain text would miss it.
    for (const fs::path& second : {data, m_dir / "." / "song.json"}) {
        MusicAnalysisDS store(Wide(data));
        store.SetCutHints(MakeSeries({3.0f}, {1.0f}));
        EXPECT_EQ(store.Save(m_stream, Wide(second)), HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER));
        // The refusal concerns the second file only: the data file is written and must still load
        // afterwards.
        EXPECT_TRUE(store.GetLastSaveResult().dataFileWritten);
        MusicAnalysisData loaded;
        std::string error;
        EXPECT_TRUE(MusicAnalysisDS::Load(Wide(data), loaded, error)) << error;
    }
}

// An open stream belongs to someone else; the store does not take it over.
TEST_F(LabelTrackTest, AlreadyOpenStreamIsRefused) {
    m_stream.open(m_dir / "caller.txt");
    ASSERT_TRUE(m_stream.is_open());
    EXPECT_TRUE(FAILED(SaveHints({{3.0f}, {1.0f}}, {})));
    EXPECT_TRUE(m_stream.is_open());
    EXPECT_FALSE(fs::exists(Labels()));
}

}  // namespace
