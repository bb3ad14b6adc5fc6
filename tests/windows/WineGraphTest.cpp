// The analyser in graphs that Wine's filter graph manager builds and runs: File Source
// (Async) and WAVE Parser in front of it, or the project's push source delivering 4096-frame
// packets; the results compared byte for byte with the Linux musicanalyse on the same WAV.
#include <gtest/gtest.h>

#include "PcmPushSource.h"
#include "WineSupport.h"
#include "platform/WideString.h"

namespace {

using winetest::AnalyserGraph;

// The name is the stem that ties the files together: song-8000-1 stands for the input
// song-8000-1.wav and the expected linux\song-8000-1.mmdf.json.
struct Song {
    const wchar_t* name;
    DWORD rate;
    WORD channels;
};
// Tests further down take kSongs[0] and kSongs[3] by index, so a new order here changes which song
// they push.
const Song kSongs[] = {
    {L"song-44100-2", 44100, 2},
    {L"song-22050-1", 22050, 1},
    {L"song-48000-2", 48000, 2},
    {L"song-8000-1", 8000, 1},
};
// gtest allows letters, digits and underscores in a parameter's name, and wants each name unique.
// The first five characters, "song-", are cut and the remaining hyphens replaced: song-44100-2
// becomes Rate44100_2. A song name must therefore be at least five characters long, or substr
// throws.
std::string NameOf(const testing::TestParamInfo<Song>& info) {
    std::string name = "Rate" + WideToUtf8(info.param.name).substr(5);
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

std::wstring OutputFile(const std::wstring& name) {
    // Beside the inputs, fresh for each case.
    const std::wstring path = winetest::DataFile(L"out-" + name + L".mmdf.json");
    // A file left by an earlier run could pass for this run's result. The return value is not
    // looked at, because having no file to delete is the usual case.
    DeleteFileW(path.c_str());
    return path;
}

// A result that cannot be opened comes back as an empty string, the same as an output that was not
// written. The song-by-song tests check that it is not empty before they compare, so that two
// absent files do not count as a match.
std::string LinuxResult(const std::wstring& song) {
    return winetest::ReadBytes(winetest::DataFile(L"linux\\" + song + L".mmdf.json"));
}

class WaveParserGraph : public testing::TestWithParam<Song> {};

// Packet statistics depend on the parser's packet sizes; everything else is the same bytes.
TEST_P(WaveParserGraph, RunsToCompletionWithTheLinuxResults) {
    const Song& song = GetParam();
    const std::wstring out = OutputFile(std::wstring(L"parser-") + song.name);
    AnalyserGraph g;
    // The graph is left with its default event handling here, which is what WaitForCompletion
    // further down relies on.
    ASSERT_HRESULT_SUCCEEDED(winetest::MakeAnalyserGraph(out, &g));
    ComRef<IPin> parserOutput;
    ASSERT_HRESULT_SUCCEEDED(winetest::AddWaveParser(
        &g, winetest::DataFile(std::wstring(song.name) + L".wav"), parserOutput.Put()));
    // ConnectDirect puts no converter between the two pins, so the analyser has to take the
    // parser's own format. The null media type leaves the choice of type to the pins.
    ASSERT_HRESULT_SUCCEEDED(
        g.graph->ConnectDirect(parserOutput.Get(), g.analyserInput.Get(), nullptr));

    ASSERT_HRESULT_SUCCEEDED(g.control->Run());
    long code = 0;
    EXPECT_EQ(winetest::WaitForCompletion(g.events.Get(), &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    g.control->Stop();

    // Not const, because operator[] is used on both maps below. A member that the Windows file
    // lacks reads as an empty string and so shows up as a mismatch.
    auto windows = winetest::TopLevelMembers(winetest::ReadBytes(out));
    auto linux = winetest::TopLevelMembers(LinuxResult(song.name));
    ASSERT_FALSE(linux.empty());
    // The texts are compared raw, with indentation, line break and any trailing comma, so a number
    // formatted differently fails even when its value is equal.
    for (const char* member :
         {"format", "version", "tempo", "cutHints", "flashHints", "loudness", "sampleRange"}) {
        ASSERT_TRUE(linux.count(member)) << member;
        EXPECT_EQ(windows[member], linux[member]) << member;
    }
}

// The graph's positions reach the parser through the analyser's pass-through.
TEST_P(WaveParserGraph, TheGraphAnswersTheDurationOfTheWav) {
    const Song& song = GetParam();
    AnalyserGraph g;
    ASSERT_HRESULT_SUCCEEDED(
        winetest::MakeAnalyserGraph(OutputFile(std::wstring(L"duration-") + song.name), &g));
    ComRef<IPin> parserOutput;
    ASSERT_HRESULT_SUCCEEDED(winetest::AddWaveParser(
        &g, winetest::DataFile(std::wstring(song.name) + L".wav"), parserOutput.Put()));
    ASSERT_HRESULT_SUCCEEDED(
        g.graph->ConnectDirect(parserOutput.Get(), g.analyserInput.Get(), nullptr));

    // make-wine-data's songs are 10 s long.
    ComRef<IMediaSeeking> seeking;
    // The graph has not been run: a connected graph is enough for the duration to be asked.
    ASSERT_HRESULT_SUCCEEDED(g.graph->QueryInterface(IID_IMediaSeeking, seeking.PutVoid()));
    LONGLONG duration = 0;
    ASSERT_HRESULT_SUCCEEDED(seeking->GetDuration(&duration));
    // IMediaSeeking counts in units of 100 ns by default: 10 s * 10000000 = 100000000.
    EXPECT_EQ(duration, 100000000);

    // The same duration through the older interface, which gives seconds as a double; 10.0 is
    // exact in binary, so plain equality will do.
    ComRef<IMediaPosition> position;
    ASSERT_HRESULT_SUCCEEDED(g.graph->QueryInterface(IID_IMediaPosition, position.PutVoid()));
    REFTIME seconds = 0;
    ASSERT_HRESULT_SUCCEEDED(position->get_Duration(&seconds));
    EXPECT_EQ(seconds, 10.0);
}

INSTANTIATE_TEST_SUITE_P(Songs, WaveParserGraph, testing::ValuesIn(kSongs), NameOf);

// The project's push source in Wine's graph, cutting the PCM as the Linux host does.
struct PushedGraph {
    AnalyserGraph g;
    // A counted reference held as a raw pointer and given back in the destructor. It stays null if
    // Build throws while reading the WAV.
    PcmPushSource* source = nullptr;
    winetest::WavSamples wav;

    // The graph is stopped while the source still exists, and only then is the source's reference
    // dropped. Either pointer may be null when Build ended early. The interfaces in g go last,
    // since members are destroyed after this body has run.
    ~PushedGraph() {
        if (g.control) g.control->Stop();
        if (source != nullptr) source->Release();
    }
    // Reads the WAV, builds the analyser's graph and joins the source to it; the first failing
    // HRESULT skips the remaining steps and is returned. cancelDefault decides whose EC_COMPLETE
    // the test can read: the analyser's own when true, the graph's when false.
    HRESULT Build(const Song& song, const std::wstring& out, bool cancelDefault = true) {
        wav = winetest::ReadWav(winetest::DataFile(std::wstring(song.name) + L".wav"));
        HRESULT hr = winetest::MakeAnalyserGraph(out, &g);
        // 4096 * 2 * 2 = 16384 bytes is one full packet of stereo 16-bit frames; a mono packet
        // fills half of that. The source is created even if the graph failed, and the destructor
        // releases it in both cases.
        source = PcmPushSource::Create(PcmMediaType(wav.channels, wav.rate), 4096 * 2 * 2);
        if (SUCCEEDED(hr)) hr = g.graph->AddFilter(source, L"Push Source");
        if (SUCCEEDED(hr)) {
            hr = g.graph->ConnectDirect(source->OutputPin(), g.analyserInput.Get(), nullptr);
        }
        // Under default handling the graph manager keeps the renderers' EC_COMPLETE to itself, and
        // WaitForAnalyserComplete would wait for an event that does not come.
        if (SUCCEEDED(hr) && cancelDefault) hr = g.events->CancelDefaultHandling(EC_COMPLETE);
        return hr;
    }
    // Frames [first, end) in packets of 4096 frames stamped frame * 10^7 / rate.
    HRESULT Push(int64_t first, int64_t end) {
        // The last packet may be short: 80000 frames make 19 packets of 4096 and one of 2176. An
        // empty range pushes nothing and returns S_OK.
        for (int64_t a = first; a < end; a += 4096) {
            const int64_t b = std::min<int64_t>(a + 4096, end);
            // Samples are interleaved, so a frame number is multiplied by the channel count to
            // find its place. The caller keeps the range within Frames(), as the iterators are not
            // checked.
            const std::vector<int16_t> packet(wav.samples.begin() + a * wav.channels,
                                              wav.samples.begin() + b * wav.channels);
            // Both times are computed from the frame number and not added up packet by packet, so
            // rounding does not build up and each packet starts exactly where the one before
            // ended. At 44100 Hz frame 4096 gives 928798 (0.0928798 s), the fraction cut off.
            const HRESULT hr =
                source->Push(packet, a * 10000000 / wav.rate, b * 10000000 / wav.rate);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    // Valid after Build has read a WAV with a format chunk; until then the channel count is 0 and
    // the division is undefined.
    int64_t Frames() const { return static_cast<int64_t>(wav.samples.size() / wav.channels); }
};

class PushSourceGraph : public testing::TestWithParam<Song> {};

TEST_P(PushSourceGraph, WritesTheLinuxDataFileByteForByte) {
    const Song& song = GetParam();
    const std::wstring out = OutputFile(std::wstring(L"push-") + song.name);
    PushedGraph p;
    ASSERT_HRESULT_SUCCEEDED(p.Build(song, out));
    ASSERT_HRESULT_SUCCEEDED(p.g.control->Run());
    ASSERT_HRESULT_SUCCEEDED(p.Push(0, p.Frames()));
    // The end of the stream is what leads to the save. Without it the wait below would go on, as
    // it has no overall time limit.
    ASSERT_HRESULT_SUCCEEDED(p.source->PushEndOfStream());
    // The file is read after this returns, because the analyser's completion carries the status of
    // a save already attempted.
    EXPECT_EQ(winetest::WaitForAnalyserComplete(p.g.events.Get(), p.g.analyser.Get()), S_OK);
    const std::string linux = LinuxResult(song.name);
    ASSERT_FALSE(linux.empty());
    EXPECT_EQ(winetest::ReadBytes(out), linux);
}

INSTANTIATE_TEST_SUITE_P(Songs, PushSourceGraph, testing::ValuesIn(kSongs), NameOf);

TEST(WineGraphFailures, AnUnwritableDataFileGivesTheAnalysersFailureStatus) {
    const std::wstring out = OutputFile(L"readonly");
    {
        FILE* file = _wfopen(out.c_str(), L"wb");
        ASSERT_NE(file, nullptr);
        // Known contents, so that the check at the end can tell an untouched file from one that
        // was emptied or partly overwritten.
        fputs("earlier", file);
        fclose(file);
    }
    // Opening a read-only file for writing fails with ERROR_ACCESS_DENIED, the very code expected
    // back through the event's first parameter.
    ASSERT_TRUE(SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        // The inner block takes the whole graph down before the file is examined and deleted.
        PushedGraph p;
        ASSERT_HRESULT_SUCCEEDED(p.Build(kSongs[3], out));
        ASSERT_HRESULT_SUCCEEDED(p.g.control->Run());
        ASSERT_HRESULT_SUCCEEDED(p.Push(0, p.Frames()));
        ASSERT_HRESULT_SUCCEEDED(p.source->PushEndOfStream());
        EXPECT_EQ(winetest::WaitForAnalyserComplete(p.g.events.Get(), p.g.analyser.Get()),
                  HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(winetest::ReadBytes(out), "earlier");
    // Windows refuses to delete a read-only file, so the attribute is cleared first; otherwise the
    // file would remain and get in the way of the next run.
    SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(out.c_str());
}

// A read-only data file that the analyser leaves as it was, for the failing save.
std::wstring ReadOnlyOutput(const std::wstring& name) {
    const std::wstring out = OutputFile(name);
    FILE* file = _wfopen(out.c_str(), L"wb");
    // gtest's ASSERT macros need a function returning void, so a failed open hands back the plain
    // path and leaves it to the caller's expectations to show the trouble.
    if (file == nullptr) return out;
    fputs("earlier", file);
    fclose(file);
    SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_READONLY);
    return out;
}

// The name serves both as the gtest parameter name and as part of the output file's name, so it
// has to suit both: letters, digits and underscores.
struct EventHandlingCase {
    const char* name;
    bool cancelDefault;
    bool saveFails;
};
// All four pairings of the two switches.
const EventHandlingCase kEventHandlingCases[] = {
    {"DefaultSaved", false, false},
    {"DefaultNotSaved", false, true},
    {"CancelledSaved", true, false},
    {"CancelledNotSaved", true, true},
};

class EventHandlingGraph : public testing::TestWithParam<EventHandlingCase> {};

// With default handling the application gets one EC_COMPLETE of the graph's own, S_OK
// whatever the analyser reported; without it, the analyser's own with the save's status,
// and the graph never completes for WaitForCompletion.
TEST_P(EventHandlingGraph, TheApplicationSeesTheSavesStatusOnlyWithoutDefaultHandling) {
    const EventHandlingCase& c = GetParam();
    const std::wstring name = std::wstring(L"events-") + Utf8ToWide(c.name);
    const std::wstring out = c.saveFails ? ReadOnlyOutput(name) : OutputFile(name);
    {
        PushedGraph p;
        ASSERT_HRESULT_SUCCEEDED(p.Build(kSongs[3], out, c.cancelDefault));
        ASSERT_HRESULT_SUCCEEDED(p.g.control->Run());
        ASSERT_HRESULT_SUCCEEDED(p.Push(0, p.Frames()));
        ASSERT_HRESULT_SUCCEEDED(p.source->PushEndOfStream());
        // What the analyser should report. It can be observed in the cancelled cases alone; under
        // default handling the graph's own event carries S_OK even when the save failed.
        const HRESULT saved = c.saveFails ? HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) : S_OK;
        // Starts at a value that is no event code, so that EC_COMPLETE must really have been
        // written by the wait.
        long ending = -1;
        if (c.cancelDefault) {
            EXPECT_EQ(winetest::WaitForAnalyserComplete(p.g.events.Get(), p.g.analyser.Get()),
                      saved);
            // A time-out of 0 makes this a poll: E_ABORT says the graph does not count itself
            // complete, although the analyser's event has already been read.
            EXPECT_EQ(p.g.events->WaitForCompletion(0, &ending), E_ABORT);
        } else {
            EXPECT_EQ(winetest::WaitForCompletion(p.g.events.Get(), &ending), S_OK);
            EXPECT_EQ(ending, EC_COMPLETE);
        }
        // Everything queued, read to the end.
        int completions = 0;
        long code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        // With a time-out of 0 an empty queue ends the loop at once. The parameters are used after
        // being freed, which is sound here because param1 is a plain status and param2 is compared
        // with 0 and not dereferenced.
        while (p.g.events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
            p.g.events->FreeEventParams(code, param1, param2);
            if (code != EC_COMPLETE) continue;
            ++completions;
            EXPECT_EQ(static_cast<HRESULT>(param1), S_OK);
            EXPECT_EQ(param2, 0);  // the graph's own, not a filter's
        }
        // In the cancelled cases WaitForAnalyserComplete has already taken the one completion off
        // the queue. WaitForCompletion leaves the graph's event in it, so one is still found in
        // the default cases.
        EXPECT_EQ(completions, c.cancelDefault ? 0 : 1);
    }
    if (c.saveFails) {
        EXPECT_EQ(winetest::ReadBytes(out), "earlier");
        SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_NORMAL);
    } else {
        EXPECT_EQ(winetest::ReadBytes(out), LinuxResult(kSongs[3].name));
    }
    DeleteFileW(out.c_str());
}

// The case names need no conversion as the song names do, since they hold nothing but letters.
INSTANTIATE_TEST_SUITE_P(Modes, EventHandlingGraph, testing::ValuesIn(kEventHandlingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stream stopped before its end is not saved; a new graph afterwards runs as any other.
TEST(WineGraphFailures, StopBeforeTheEndSavesNothingAndANewGraphRunsWhole) {
    const std::wstring out = OutputFile(L"stopped");
    {
        PushedGraph p;
        ASSERT_HRESULT_SUCCEEDED(p.Build(kSongs[0], out));
        ASSERT_HRESULT_SUCCEEDED(p.g.control->Run());
        // Half of the song and no end of stream, so the analyser has data in hand when the stop
        // comes.
        ASSERT_HRESULT_SUCCEEDED(p.Push(0, p.Frames() / 2));
        ASSERT_HRESULT_SUCCEEDED(p.g.control->Stop());
        // After the stop the pin takes nothing more.
        EXPECT_TRUE(FAILED(p.Push(p.Frames() / 2, p.Frames() / 2 + 4096)));
    }
    // OutputFile removed any earlier file, so having no attributes here means that the stopped
    // graph created none.
    EXPECT_EQ(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES);

    // The same song and the same path as the stopped graph, which the block above has already
    // destroyed; anything it had left behind would show in the byte comparison.
    PushedGraph again;
    ASSERT_HRESULT_SUCCEEDED(again.Build(kSongs[0], out));
    ASSERT_HRESULT_SUCCEEDED(again.g.control->Run());
    ASSERT_HRESULT_SUCCEEDED(again.Push(0, again.Frames()));
    ASSERT_HRESULT_SUCCEEDED(again.source->PushEndOfStream());
    EXPECT_EQ(winetest::WaitForAnalyserComplete(again.g.events.Get(), again.g.analyser.Get()),
              S_OK);
    EXPECT_EQ(winetest::ReadBytes(out), LinuxResult(kSongs[0].name));
}

// 8-bit PCM straight from the parser: the pin refuses it, the connection fails cleanly.
TEST(WineGraphFailures, EightBitPcmOfferedDirectlyIsRefused) {
    AnalyserGraph g;
    ASSERT_HRESULT_SUCCEEDED(winetest::MakeAnalyserGraph(OutputFile(L"eightbit"), &g));
    ComRef<IPin> parserOutput;
    ASSERT_HRESULT_SUCCEEDED(winetest::AddWaveParser(
        &g, winetest::DataFile(L"song-22050-1-8bit.wav"), parserOutput.Put()));
    const HRESULT hr = g.graph->ConnectDirect(parserOutput.Get(), g.analyserInput.Get(), nullptr);
    // Either code is a proper refusal: the first is the receiving pin's answer to one type, the
    // second the outcome when none of the types tried was accepted.
    EXPECT_TRUE(hr == VFW_E_TYPE_NOT_ACCEPTED || hr == VFW_E_NO_ACCEPTABLE_TYPES) << std::hex << hr;
    // A refused connection must not leave the input pin half connected.
    ComRef<IPin> connected;
    EXPECT_EQ(g.analyserInput->ConnectedTo(connected.Put()), VFW_E_NOT_CONNECTED);
}

}  // namespace
