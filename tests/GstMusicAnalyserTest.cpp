// The element musicanalyser in a GstHarness: what it takes, that its data files do not depend
// on the buffer sizes and equal musicanalyse's, what it tells the bus and downstream at a
// song's end, and how it treats seeks, several songs, empty streams, failed saves and restarts.
#include <gst/check/gstharness.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GstTestSupport.h"
#include "ScopedEnvironment.h"
#include "ScopedWorkingDirectory.h"
#include "TestSupport.h"
#include "datastore/MusicAnalysisDS.h"
#include "platform/WideString.h"

namespace fs = std::filesystem;
using gsttest::Pcm;

namespace {

// The caps that match a Pcm's samples, which are 16-bit, little-endian and interleaved. Stereo
// adds the mask 0x3, the front left and front right channels; mono goes without one.
std::string CapsFor(const Pcm& pcm) {
    return "audio/x-raw, format=S16LE, layout=interleaved, channels=" +
           std::to_string(pcm.channels) + ", rate=" + std::to_string(pcm.rate) +
           (pcm.channels == 2 ? ", channel-mask=(bitmask)0x3" : "");
}

// What a test needs of a bus message, copied out so that the message itself can be released.
// Copying a Posted copies the pointer in fields and not the structure, which stays with the
// Element that took it.
struct Posted {
    GstMessageType type;
    std::string text;                // an error's or warning's message
    std::string debug;               // and its details
    GQuark domain = 0;               // an error's domain
    int code = 0;                    // an error's code
    GstStructure* fields = nullptr;  // an element message's structure (owned)
};

// One element between the harness's pads, with a bus of its own.
class Element {
  public:
    // An empty location leaves the property unset.
    explicit Element(const std::string& location, const std::string& labels = "") {
        gsttest::InitGStreamer();
        GstElement* element = gst_element_factory_make("musicanalyser", nullptr);
        EXPECT_NE(element, nullptr) << "the plugin is not found";
        // The properties and the bus are set before the harness is made: a harness starts an
        // element that has a sink pad, and the locations have to be known, and the bus listening,
        // when that happens.
        if (!location.empty()) g_object_set(element, "location", location.c_str(), nullptr);
        if (!labels.empty()) g_object_set(element, "labels-location", labels.c_str(), nullptr);
        m_bus = gst_bus_new();
        gst_element_set_bus(element, m_bus);
        m_harness = gst_harness_new_with_element(element, "sink", "src");
        // The harness holds a reference of its own, so the one from the factory is given back here
        // and the element lives until the teardown.
        gst_object_unref(element);
    }
    // TakePosted frees the batch handed out last and fills m_posted again from the bus, so the
    // loop after it frees that second batch. The bus goes last, after the teardown has stopped the
    // element.
    ~Element() {
        // What is still on the bus, and what was taken last, is freed with the element.
        TakePosted();
        for (auto& posted : m_posted)
            if (posted.fields) gst_structure_free(posted.fields);
        gst_harness_teardown(m_harness);
        gst_object_unref(m_bus);
    }

    // Borrowed from the harness: valid as long as this Element, and not to be released by the
    // caller.
    GstElement* element() const { return m_harness->element; }

    // Sends the three events GStreamer requires ahead of any buffer, in their fixed order: stream
    // start, caps, segment. Called again on the same Element it begins another song, and the new
    // stream start is what ends the song before it, without an end of stream.
    void StartSong(const std::string& streamId, const Pcm& pcm) {
        gst_harness_push_event(m_harness, gst_event_new_stream_start(streamId.c_str()));
        gst_harness_push_event(m_harness,
                               gst_event_new_caps(gst_caps_from_string(CapsFor(pcm).c_str())));
        GstSegment segment;
        // A fresh time segment starts at 0, runs at normal speed and has no stop, so no part of
        // the song is clipped.
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_harness_push_event(m_harness, gst_event_new_segment(&segment));
    }

    // Pushes frames [at, at + frames) of `pcm` as one buffer.
    GstFlowReturn PushBuffer(const Pcm& pcm, int64_t at, size_t frames) {
        // A frame is one sample per channel: 4096 stereo frames are 4096 * 2 * 2 = 16384 bytes.
        // For the same reason the position, counted in frames, is multiplied by the channels to
        // index the samples.
        const size_t bytes = frames * pcm.channels * sizeof(int16_t);
        // The buffer carries no timestamp, so the length of a song can be told from its frames
        // alone.
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
        gst_buffer_fill(buffer, 0, pcm.samples.data() + at * pcm.channels, bytes);
        // The push takes over the buffer whatever it returns, so it is not released here even when
        // the element refuses it.
        return gst_harness_push(m_harness, buffer);
    }

    // Pushes frames [from, to) of `pcm` in buffers of `blockFrames` frames; each comes out
    // downstream unchanged.
    void Push(const Pcm& pcm, size_t blockFrames, int64_t from = 0, int64_t to = -1) {
        // A negative end means the end of the song, which lets a test give the start alone to push
        // the rest.
        if (to < 0) to = pcm.Frames();
        for (int64_t at = from; at < to; at += static_cast<int64_t>(blockFrames)) {
            // The last buffer may be shorter: 132300 frames in blocks of 4096 make 32 full buffers
            // and one of 1228 frames.
            const size_t frames = std::min<size_t>(blockFrames, static_cast<size_t>(to - at));
            const size_t bytes = frames * pcm.channels * sizeof(int16_t);
            // ASSERT macros need a function returning void, and a failure leaves Push alone: the
            // test that called it goes on with its next statement.
            ASSERT_EQ(PushBuffer(pcm, at, frames), GST_FLOW_OK) << "at frame " << at;
            // Taken out right after its push, so the buffer compared is the one just sent and none
            // is left over for a later Pull.
            GstBuffer* out = gst_harness_pull(m_harness);
            ASSERT_EQ(gst_buffer_get_size(out), bytes);
            ASSERT_EQ(gst_buffer_memcmp(out, 0, pcm.samples.data() + at * pcm.channels, bytes), 0);
            gst_buffer_unref(out);
        }
    }

    // The next buffer that came out downstream.
    GstBuffer* Pull() { return gst_harness_pull(m_harness); }

    // The harness takes over the event, so callers can build it in the call and need not release
    // it.
    bool PushEvent(GstEvent* event) { return gst_harness_push_event(m_harness, event); }
    bool EndOfStream() { return PushEvent(gst_event_new_eos()); }

    // The events that came out downstream since the last call, by type, in order.
    std::vector<GstEvent*> TakeEvents() {
        // The try form returns null as soon as the queue is empty instead of waiting, so an empty
        // list is a proper answer. Each event comes with a reference that passes to the caller.
        std::vector<GstEvent*> events;
        while (GstEvent* event = gst_harness_try_pull_event(m_harness)) events.push_back(event);
        return events;
    }

    // The errors, warnings and element messages posted since the last call.
    std::vector<Posted> TakePosted() {
        // The structures of the previous batch are freed here, so a Posted from an earlier call
        // must not have its fields read after the next call.
        for (auto& posted : m_posted)
            if (posted.fields) gst_structure_free(posted.fields);
        m_posted.clear();
        // Popping does not wait: it takes what has been posted so far and ends with null. That is
        // enough where the element posts before the push or event returns.
        while (GstMessage* message = gst_bus_pop(m_bus)) {
            Posted posted;
            posted.type = GST_MESSAGE_TYPE(message);
            GError* error = nullptr;
            gchar* debug = nullptr;
            if (posted.type == GST_MESSAGE_ERROR) gst_message_parse_error(message, &error, &debug);
            if (posted.type == GST_MESSAGE_WARNING)
                gst_message_parse_warning(message, &error, &debug);
            // Set for errors and warnings alone. The texts are copied into strings before the
            // GError and the details are freed; details may be missing and then become an empty
            // string.
            if (error) {
                posted.text = error->message;
                posted.domain = error->domain;
                posted.code = error->code;
                posted.debug = debug ? debug : "";
                g_error_free(error);
                g_free(debug);
            }
            // The structure belongs to the message, so it is copied before the message is
            // released.
            if (posted.type == GST_MESSAGE_ELEMENT)
                posted.fields = gst_structure_copy(gst_message_get_structure(message));
            gst_message_unref(message);
            // The error has been freed by now, and just its being non-null is asked. Messages of
            // other kinds, such as state changes, have neither an error nor fields and are
            // dropped, so tests can count the batch exactly.
            if (error || posted.fields) m_posted.push_back(posted);
        }
        // The caller gets a copy of the list, but its fields still point to the structures
        // m_posted owns.
        return m_posted;
    }

    // A null property reads as an empty string, so a test for "no result" need not tell the two
    // apart. g_object_get hands out a copy, which is freed here.
    std::string ResultJson() const {
        gchar* json = nullptr;
        g_object_get(m_harness->element, "result-json", &json, nullptr);
        std::string text = json ? json : "";
        g_free(json);
        return text;
    }

  private:
    GstHarness* m_harness;
    GstBus* m_bus;
    // The batch TakePosted returned last, kept because it owns the structures that the returned
    // copies point to.
    std::vector<Posted> m_posted;
};

int Count(const std::vector<Posted>& posted, GstMessageType type) {
    return static_cast<int>(std::count_if(posted.begin(), posted.end(),
                                          [&](const Posted& p) { return p.type == type; }));
}

// GoogleTest builds a new fixture for each test, so m_dir is a new directory every time and files
// of one test cannot satisfy another.
class GstMusicAnalyserTest : public ::testing::Test {
  protected:
    void SetUp() override { gsttest::InitGStreamer(); }
    tavlotest::TempDir m_dir;
};

// The name becomes part of the test's name, where GoogleTest allows letters, digits and
// underscores.
struct RefusedCaps {
    const char* name;
    const char* caps;
};

class GstMusicAnalyserRefusedCaps : public ::testing::TestWithParam<RefusedCaps> {};

// The refusal is checked in two ways: the pad's answer to the question whether it accepts the
// caps, and the flow return of a buffer sent after the same caps as an event.
TEST_P(GstMusicAnalyserRefusedCaps, IsRefused) {
    tavlotest::TempDir dir;
    Element element((dir / "song.json").string());
    GstPad* sink = gst_element_get_static_pad(element.element(), "sink");
    GstCaps* caps = gst_caps_from_string(GetParam().caps);
    EXPECT_FALSE(gst_pad_query_accept_caps(sink, caps));
    element.PushEvent(gst_event_new_stream_start("refused"));
    element.PushEvent(gst_event_new_caps(caps));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    element.PushEvent(gst_event_new_segment(&segment));
    // Plain 16-bit mono samples in all cases: what is refused is the announced format, not the
    // data. 0.1 s at 44100 Hz are 4410 frames, enough for the one buffer.
    const Pcm pcm = gsttest::Song(44100, 1, 0.1);
    EXPECT_EQ(element.PushBuffer(pcm, 0, 1024), GST_FLOW_NOT_NEGOTIATED);
    gst_object_unref(sink);
}

// Each caps string departs from the accepted format in one point: byte order, sign, number of
// channels, rate or layout. A case that fails therefore names the check that is gone.
INSTANTIATE_TEST_SUITE_P(
    Formats, GstMusicAnalyserRefusedCaps,
    ::testing::Values(RefusedCaps{"BigEndian",
                                  "audio/x-raw, format=S16BE, layout=interleaved, channels=2, "
                                  "rate=44100, channel-mask=(bitmask)0x3"},
                      RefusedCaps{"Unsigned16Bits",
                                  "audio/x-raw, format=U16LE, layout=interleaved, channels=1, "
                                  "rate=44100"},
                      RefusedCaps{"ThreeChannels",
                                  "audio/x-raw, format=S16LE, layout=interleaved, "
                                  "channels=3, rate=44100, channel-mask=(bitmask)0x7"},

                      RefusedCaps{"RateTooLow",
                                  "audio/x-raw, format=S16LE, layout=interleaved, channels=1, "
                                  "rate=1000"},
                      RefusedCaps{"NonInterleaved",
                                  "audio/x-raw, format=S16LE, layout=non-interleaved, "
                                  "channels=2, rate=44100, channel-mask=(bitmask)0x3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GstMusicAnalyserTest, AnyBufferSizeGivesTheDataFileOfMusicanalyse) {
    const Pcm pcm = gsttest::Song(44100, 2, 3.0);
    const std::string reference = gsttest::CliDataFile(pcm, m_dir.path(), "song");
    // 3 s at 44100 Hz are 132300 frames, which none of the three larger sizes divides: blocks of
    // 1152 leave 972 frames for the last buffer, blocks of 10000 leave 2300. So a short last
    // buffer is covered as well as single frames.
    for (size_t blockFrames : {size_t{1}, size_t{1152}, size_t{4096}, size_t{10000}}) {
        // A file for each size, so that one left by an earlier round cannot pass for the result of
        // this one.
        const fs::path file = m_dir / ("blocks-" + std::to_string(blockFrames) + ".json");
        Element element(file.string());
        element.StartSong("song", pcm);
        element.Push(pcm, blockFrames);
        ASSERT_TRUE(element.EndOfStream());
        EXPECT_EQ(tavlotest::ReadFile(file), reference) << blockFrames << "-frame buffers";
        EXPECT_EQ(Count(element.TakePosted(), GST_MESSAGE_ERROR), 0);
    }
}

// The loudness property chooses the scale whatever the switch file says; switch-file (the
// default) leaves it to the switch file. Each gives the data file of the program.
TEST_F(GstMusicAnalyserTest, TheLoudnessPropertyChoosesTheScaleOverTheSwitchFile) {
    const Pcm pcm = gsttest::Song(22050, 1, 3.0);
    const std::string rank = gsttest::CliDataFile(pcm, m_dir.path(), "rank");
    std::string decibel;
    const struct {
        const char* loudness;
        bool switchFile;
        // A reference, because the string for decibel is still empty when this table is built. It
        // gets its text in the block below, before the loop reads it; a copy would stay empty.
        const std::string& expected;
    } cases[] = {{"decibel", false, decibel},
                 {"rank", true, rank},
                 {"switch-file", true, decibel},
                 {"switch-file", false, rank}};
    {
        // The inner block ends this temporary drive, and with it the switch file, before the loop
        // sets up a drive for each case.
        tavlotest::ScopedDriveC drive;
        drive.CreateDebugDir();
        drive.CreateDebugFile("DecibelLoudnessNormalization.txt");
        decibel = gsttest::CliDataFile(pcm, m_dir.path(), "decibel");
    }
    // Were the two files equal, the cases below would pass whichever scale the element chose.
    ASSERT_NE(rank, decibel);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.loudness) + (c.switchFile ? " with the switch file" : ""));
        // A new drive for every round: the cases without the switch file must not see the one the
        // round before created.
        tavlotest::ScopedDriveC drive;
        if (c.switchFile) {
            drive.CreateDebugDir();
            drive.CreateDebugFile("DecibelLoudnessNormalization.txt");
        }
        const fs::path file = m_dir / "element.json";
        Element element(file.string());
        // Converts the text to the property's own type, as a pipeline description would. It is set
        // on an element already started by the harness, but before the song begins.
        gst_util_set_object_arg(G_OBJECT(element.element()), "loudness", c.loudness);
        element.StartSong("song", pcm);
        element.Push(pcm, 4096);
        ASSERT_TRUE(element.EndOfStream());
        EXPECT_EQ(tavlotest::ReadFile(file), c.expected);
    }
}

TEST_F(GstMusicAnalyserTest, OneMessageAndTheTempoTagComeBeforeTheEndOfStream) {
    const Pcm pcm = gsttest::Song(48000, 1, 3.0);
    const fs::path file = m_dir / "song.json";
    Element element(file.string());
    int notified = 0;
    // The plus sign turns the lambda, which captures nothing, into the plain function pointer that
    // G_CALLBACK can cast; the counter reaches it as the user data.
    g_signal_connect(
        element.element(), "notify::result-json",
        G_CALLBACK(+[](GObject*, GParamSpec*, gpointer count) { ++*static_cast<int*>(count); }),
        &notified);
    element.StartSong("song", pcm);
    element.Push(pcm, 4800);
    // Takes away the events of the song's start, so that the list compared at the end holds just
    // what the end of stream sent.
    element.TakeEvents();
    // Pushing the whole song announces nothing: the result appears once, when the stream ends.
    EXPECT_EQ(notified, 0);
    ASSERT_TRUE(element.EndOfStream());
    EXPECT_EQ(notified, 1);

    MusicAnalysisData data;
    std::string why;
    // The saved file is read back through the data store's own loader, and its values are what the
    // message's fields are compared with below.
    ASSERT_TRUE(MusicAnalysisDS::Load(Utf8ToWide(file.string()), data, why)) << why;
    const std::string text = tavlotest::ReadFile(file);

    const auto posted = element.TakePosted();
    ASSERT_EQ(Count(posted, GST_MESSAGE_ELEMENT), 1);
    EXPECT_EQ(Count(posted, GST_MESSAGE_WARNING) + Count(posted, GST_MESSAGE_ERROR), 0);
    // Points into the structures the Element owns, so it is good until the next TakePosted. The
    // element message is the front one because the batch holds no warning or error.
    const GstStructure* fields = posted.front().fields;
    EXPECT_TRUE(gst_structure_has_name(fields, "musicanalyser"));
    double tempo = 0;
    guint64 duration = 0;
    guint cuts = 0, flashes = 0, loudness = 0;
    // Returns false when a field is missing or has another type, so this one call also fixes the
    // names and types a bus listener relies on.
    ASSERT_TRUE(gst_structure_get(fields, "tempo", G_TYPE_DOUBLE, &tempo, "duration", G_TYPE_UINT64,
                                  &duration, "cut-hints", G_TYPE_UINT, &cuts, "flash-hints",
                                  G_TYPE_UINT, &flashes, "loudness-points", G_TYPE_UINT, &loudness,
                                  nullptr));
    // Compared exactly: the message has to carry the very number the file gives back, merely
    // widened to double.
    EXPECT_EQ(tempo, static_cast<double>(data.tempo));
    EXPECT_GT(tempo, 0);
    // In nanoseconds: 144000 frames at 48000 Hz are 3000000000.
    EXPECT_EQ(duration, 3 * GST_SECOND);
    EXPECT_EQ(cuts, data.cutHints.time.size());
    EXPECT_EQ(flashes, data.flashHints.time.size());
    EXPECT_EQ(loudness, data.loudness.time.size());
    EXPECT_STREQ(gst_structure_get_string(fields, "location"), file.string().c_str());
    // With a std::string on one side this compares the text, not the pointers: the message holds
    // the file's content byte for byte.
    EXPECT_EQ(gst_structure_get_string(fields, "json"), text);
    EXPECT_EQ(element.ResultJson(), text);

    // Downstream: the tempo as a tag, then the end of the stream.
    const auto events = element.TakeEvents();
    std::vector<GstEventType> types;
    double taggedTempo = 0;
    for (GstEvent* event : events) {
        types.push_back(GST_EVENT_TYPE(event));
        if (GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
            // The tag list stays the event's, so the tempo is read before the event is released.
            GstTagList* tags = nullptr;
            gst_event_parse_tag(event, &tags);
            EXPECT_TRUE(gst_tag_list_get_double(tags, GST_TAG_BEATS_PER_MINUTE, &taggedTempo));
        }
        gst_event_unref(event);
    }
    // Comparing the whole list fixes the order and also rules out a second tag or any other event
    // in between.
    EXPECT_EQ(types, (std::vector<GstEventType>{GST_EVENT_TAG, GST_EVENT_EOS}));
    EXPECT_EQ(taggedTempo, tempo);
}

TEST_F(GstMusicAnalyserTest, AFlushingSeekDropsTheSongAndTheNextIsAnalysedWhole) {
    const Pcm first = gsttest::Song(44100, 2, 4.0, 1);
    const Pcm second = gsttest::Song(44100, 2, 3.0, 2);
    // There is a reference for the second song alone, as the first is never finished.
    const std::string reference = gsttest::CliDataFile(second, m_dir.path(), "second");
    const fs::path file = m_dir / "song.json";
    Element element(file.string());
    element.StartSong("first", first);
    element.Push(first, 4096, 0, first.Frames() / 2);
    // Clears the bus, so that the warning counted below comes from the flush.
    element.TakePosted();
    ASSERT_TRUE(element.PushEvent(gst_event_new_flush_start()));
    // TRUE resets the running time. A flush also discards the segment, so a new one has to be sent
    // before the next buffer.
    ASSERT_TRUE(element.PushEvent(gst_event_new_flush_stop(TRUE)));
    const auto posted = element.TakePosted();
    ASSERT_EQ(Count(posted, GST_MESSAGE_WARNING), 1);
    EXPECT_NE(posted.front().text.find("flushing seek"), std::string::npos) << posted.front().text;
    // The rest of the song passes through, unanalysed.
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    element.PushEvent(gst_event_new_segment(&segment));
    // No stream start came after the flush, so these frames still belong to the dropped song. Push
    // checks that they come out unchanged, and the missing file shows that they were not analysed.
    element.Push(first, 4096, first.Frames() / 2);
    EXPECT_FALSE(fs::exists(file));

    element.StartSong("second", second);
    element.Push(second, 1000);
    ASSERT_TRUE(element.EndOfStream());
    // Equality with the program's file for the second song alone shows that no frame of the first
    // reached this analysis.
    EXPECT_EQ(tavlotest::ReadFile(file), reference);
    const auto after = element.TakePosted();
    EXPECT_EQ(Count(after, GST_MESSAGE_ELEMENT), 1);
    EXPECT_EQ(Count(after, GST_MESSAGE_ERROR), 0);
}

TEST_F(GstMusicAnalyserTest, TwoSongsWithAnIndexInTheLocationGiveTwoFiles) {
    const Pcm first = gsttest::Song(44100, 2, 3.0, 1);
    const Pcm second = gsttest::Song(22050, 1, 2.0, 2);
    const std::string firstReference = gsttest::CliDataFile(first, m_dir.path(), "first");
    const std::string secondReference = gsttest::CliDataFile(second, m_dir.path(), "second");
    // Both locations count from 0, each in its own format: %02d gives song-00.json and
    // song-01.json, %d gives song-0.txt and song-1.txt.
    Element element((m_dir / "song-%02d.json").string(), (m_dir / "song-%d.txt").string());
    element.StartSong("first", first);
    element.Push(first, 4410);
    // Clears the first song's opening events, so that events[0] below is the first thing the
    // second stream start brought about.
    element.TakeEvents();
    element.StartSong("second", second);
    // The first song was announced before the second stream started.
    const auto events = element.TakeEvents();
    // At least two, since the caps and the segment of the second song follow its stream start.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(GST_EVENT_TYPE(events[0]), GST_EVENT_TAG);
    EXPECT_EQ(GST_EVENT_TYPE(events[1]), GST_EVENT_STREAM_START);
    for (GstEvent* event : events) gst_event_unref(event);
    // The first file is complete here, although no end of stream has been sent: the new stream
    // start saved it.
    EXPECT_EQ(tavlotest::ReadFile(m_dir / "song-00.json"), firstReference);

    element.Push(second, 2205);
    ASSERT_TRUE(element.EndOfStream());
    EXPECT_EQ(tavlotest::ReadFile(m_dir / "song-01.json"), secondReference);
    EXPECT_TRUE(fs::exists(m_dir / "song-0.txt"));
    EXPECT_TRUE(fs::exists(m_dir / "song-1.txt"));
    const auto posted = element.TakePosted();
    EXPECT_EQ(Count(posted, GST_MESSAGE_ELEMENT), 2);
    EXPECT_EQ(Count(posted, GST_MESSAGE_ERROR), 0);
}

// Without an index both songs would go to the same file. The first is saved at the second's stream
// start, and the second is refused at its first buffer, before it can replace anything.
TEST_F(GstMusicAnalyserTest, ASecondSongWithoutAnIndexIsAnErrorAndTheFirstFileIsKept) {
    const Pcm first = gsttest::Song(44100, 2, 3.0, 1);
    const Pcm second = gsttest::Song(44100, 2, 3.0, 2);
    const std::string reference = gsttest::CliDataFile(first, m_dir.path(), "first");
    const fs::path file = m_dir / "song.json";
    Element element(file.string());
    element.StartSong("first", first);
    element.Push(first, 4096);
    element.StartSong("second", second);
    EXPECT_EQ(element.PushBuffer(second, 0, 4096), GST_FLOW_ERROR);
    EXPECT_EQ(tavlotest::ReadFile(file), reference);
    const auto posted = element.TakePosted();
    // The clash is reported once and not again for later steps.
    ASSERT_EQ(Count(posted, GST_MESSAGE_ERROR), 1);
}

TEST_F(GstMusicAnalyserTest, AnEndOfStreamWithoutAudioWarnsAndWritesNothing) {
    const fs::path file = m_dir / "song.json";
    Element element(file.string());
    // A song of no length: the stream start, caps and segment arrive, but no buffer follows.
    element.StartSong("empty", gsttest::Song(44100, 2, 0.0));
    ASSERT_TRUE(element.EndOfStream());
    const auto posted = element.TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    // A warning and not an error, and the end of stream above was accepted, so an empty stream
    // does not stop a pipeline.
    EXPECT_EQ(posted[0].type, GST_MESSAGE_WARNING);
    EXPECT_EQ(posted[0].text, "no audio");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(element.ResultJson(), "");
}

// Pushes the song in packets of 4096 frames until the element refuses one or the song ends;
// the last flow return.
GstFlowReturn PushUntilRefused(Element& element, const Pcm& pcm) {
    GstFlowReturn flow = GST_FLOW_OK;
    // A refusal ends the loop at once, so the returned value is that of the buffer refused, or
    // GST_FLOW_OK when the whole song went through.
    for (int64_t at = 0; at < pcm.Frames() && flow == GST_FLOW_OK; at += 4096) {
        flow = element.PushBuffer(pcm, at, std::min<int64_t>(4096, pcm.Frames() - at));
        // Pulled only after a successful push: a refused buffer does not come out, and the pull
        // would wait for it.
        if (flow == GST_FLOW_OK) gst_buffer_unref(element.Pull());
    }
    return flow;
}

TEST_F(GstMusicAnalyserTest, AFailedSaveIsAWriteErrorNamingTheFileAndNothingClaimsSuccess) {
    const Pcm pcm = gsttest::Song(44100, 2, 2.0);
    // The parent directory is not created, so the file cannot be written although its name is a
    // proper one.
    const fs::path file = m_dir / "no-such-directory" / "song.json";
    Element element(file.string());
    element.StartSong("song", pcm);
    // Refused once the song is long enough to be analysed, before its analysis starts.
    EXPECT_EQ(PushUntilRefused(element, pcm), GST_FLOW_ERROR);
    element.TakeEvents();
    // An end of stream after the failure must add nothing: the batch taken next holds the one
    // error, with no second message and no result.
    element.EndOfStream();
    const auto posted = element.TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].type, GST_MESSAGE_ERROR);
    EXPECT_EQ(posted[0].domain, GST_RESOURCE_ERROR);
    EXPECT_EQ(posted[0].code, GST_RESOURCE_ERROR_WRITE);
    EXPECT_NE(posted[0].text.find(file.string()), std::string::npos) << posted[0].text;
    // The system's reason follows the file name, so a user learns why the file could not be
    // written.
    EXPECT_NE(posted[0].text.find(": No such file or directory."), std::string::npos)
        << posted[0].text;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(element.ResultJson(), "");
    // The tempo tag would tell elements downstream that the song had been analysed.
    for (GstEvent* event : element.TakeEvents()) {
        EXPECT_NE(GST_EVENT_TYPE(event), GST_EVENT_TAG);
        gst_event_unref(event);
    }
}

// A location that is no regular file is refused with the writer's reason, as the program gives
// it, before the song is analysed.
TEST_F(GstMusicAnalyserTest, ALocationThatIsNoRegularFileIsRefusedWithItsReason) {
    const Pcm pcm = gsttest::Song(44100, 2, 2.0);
    const fs::path fifo = m_dir / "fifo.json";
    // Nobody reads from this pipe, and opening such a pipe for writing waits for a reader. The
    // element must look at the kind of file before opening it, or this test would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path directory = m_dir / "folder.json";
    fs::create_directory(directory);
    // One location of each kind: a pipe, a directory and a device. The reason must name the kind,
    // so a general failure text does not pass.
    const std::pair<fs::path, const char*> cases[] = {
        {fifo, "it is a pipe, not a regular file"},
        {directory, "it is a directory, not a regular file"},
        {"/dev/null", "it is a character device, not a regular file"}};
    for (const auto& [file, reason] : cases) {
        Element element(file.string());
        element.StartSong("song", pcm);
        EXPECT_EQ(PushUntilRefused(element, pcm), GST_FLOW_ERROR) << file;
        element.TakeEvents();
        element.EndOfStream();
        const auto posted = element.TakePosted();
        // One message although the end of stream came after the refusal: the failure is not
        // reported a second time.
        ASSERT_EQ(posted.size(), 1u) << file;
        EXPECT_EQ(posted[0].code, GST_RESOURCE_ERROR_WRITE);
        EXPECT_NE(posted[0].text.find("Could not write the data file \"" + file.string() +
                                      "\": " + reason + "."),
                  std::string::npos)
            << posted[0].text;
        for (GstEvent* event : element.TakeEvents()) gst_event_unref(event);
    }
    // Shows that the pipe is still there and was not replaced by a regular file under the same
    // name.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A location with a newline or a terminal's escape in it is named with them written out, so
// that the error stays one line.
TEST_F(GstMusicAnalyserTest, ControlCharactersInTheLocationAreWrittenOutInMessages) {
    const Pcm pcm = gsttest::Song(44100, 2, 2.0);
    // The directory does not exist, so the save is refused and the error has to name this
    // location. The hexadecimal escape ends before the bracket, which is no hexadecimal digit.
    const fs::path file = m_dir / "no\nsuch\x1b[2J" / "song.json";
    Element element(file.string());
    element.StartSong("song", pcm);
    EXPECT_EQ(PushUntilRefused(element, pcm), GST_FLOW_ERROR);
    const auto posted = element.TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    // The doubled backslashes put the written-out form into the expected text: a backslash and an
    // n for the newline, and \x1B, with a capital B, for the escape.
    const std::string shown = (m_dir / "no\\nsuch\\x1B[2J" / "song.json").string();
    // GStreamer puts a line of its own (where the error was raised) before the details.
    const std::string& debug = posted[0].debug;
    // The search starts after the first newline of the details. Without one, find returns npos,
    // and adding 1 wraps to 0, so the whole text is checked.
    for (const std::string& line : {posted[0].text, debug.substr(debug.find('\n') + 1)}) {
        EXPECT_NE(line.find(shown), std::string::npos) << line;
        // Neither raw character may be left, even where the written-out form is present too.
        EXPECT_EQ(line.find_first_of("\n\x1b"), std::string::npos) << line;
    }
    for (GstEvent* event : element.TakeEvents()) gst_event_unref(event);
}

TEST_F(GstMusicAnalyserTest, EachRunFromNullToPlayingIsIndependent) {
    const Pcm first = gsttest::Song(44100, 2, 3.0, 1);
    const Pcm second = gsttest::Song(48000, 2, 2.0, 2);
    const std::string secondReference = gsttest::CliDataFile(second, m_dir.path(), "second");
    const fs::path file = m_dir / "song.json";
    Element element(file.string());
    element.StartSong("first", first);
    element.Push(first, 4096);
    ASSERT_TRUE(element.EndOfStream());
    const std::string firstResult = element.ResultJson();
    ASSERT_FALSE(firstResult.empty());

    // Down to NULL ends the first run and up to PLAYING begins another on the same element, with
    // the properties it was given before.
    ASSERT_EQ(gst_element_set_state(element.element(), GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    ASSERT_EQ(gst_element_set_state(element.element(), GST_STATE_PLAYING),
              GST_STATE_CHANGE_SUCCESS);
    // The result of the last run is gone as soon as the new one starts, before any song arrives.
    EXPECT_EQ(element.ResultJson(), "");
    element.StartSong("second", second);
    element.Push(second, 4096);
    ASSERT_TRUE(element.EndOfStream());
    // The same file is written again without an index and without an error: the clash between
    // songs counts within one run, not across runs.
    EXPECT_EQ(tavlotest::ReadFile(file), secondReference);
    EXPECT_EQ(element.ResultJson(), secondReference);
    // Makes the comparisons above mean something: a result left over from the first run could not
    // have passed them.
    EXPECT_NE(firstResult, secondReference);
    EXPECT_EQ(Count(element.TakePosted(), GST_MESSAGE_ERROR), 0);
}

// New caps without a stream start leave the song open, and one analysis cannot span two rates. The
// second format is acceptable in itself; its place in the middle of a song is what is refused.
TEST_F(GstMusicAnalyserTest, ACapsChangeInTheMiddleOfASongIsRefused) {
    const Pcm pcm = gsttest::Song(44100, 2, 2.0);
    const Pcm other = gsttest::Song(48000, 2, 1.0);
    Element element((m_dir / "song.json").string());
    element.StartSong("song", pcm);
    element.Push(pcm, 4096, 0, pcm.Frames() / 2);
    element.PushEvent(gst_event_new_caps(gst_caps_from_string(CapsFor(other).c_str())));
    // Any flow return but OK will do; the reason is checked in the message below.
    EXPECT_NE(element.PushBuffer(other, 0, 4800), GST_FLOW_OK);
    // The song was cut: even an end of stream does not save its first half.
    element.EndOfStream();
    EXPECT_FALSE(fs::exists(m_dir / "song.json"));
    const auto posted = element.TakePosted();
    // At least one, because the refused buffer and the end of stream may each add an error; the
    // first in order must name the cause.
    ASSERT_GE(Count(posted, GST_MESSAGE_ERROR), 1);
    EXPECT_NE(posted.front().text.find("format changed in the middle of a song"), std::string::npos)
        << posted.front().text;
}

// Settings with which the element must not start, and the error expected for them. A null pointer
// leaves a property unset, so each case sets just what it is about.
struct StartRefusal {
    const char* name;
    const char* location;  // null: not set
    const char* module;    // null: found as usual
    GQuark domain;
    int code;
    const char* named;             // what the error names
    const char* labels = nullptr;  // labels-location; null: not set
};

class GstMusicAnalyserStart : public ::testing::TestWithParam<StartRefusal> {};

// What keeps the element from starting is an error when it starts, not a failure later.
TEST_P(GstMusicAnalyserStart, IsRefusedWithAClearError) {
    gsttest::InitGStreamer();
    const StartRefusal& c = GetParam();
    // Built without a harness, which would start the element itself: here the return of the state
    // change is what is tested.
    GstElement* element = gst_element_factory_make("musicanalyser", nullptr);
    ASSERT_NE(element, nullptr);
    if (c.location) g_object_set(element, "location", c.location, nullptr);
    if (c.module) g_object_set(element, "module", c.module, nullptr);
    if (c.labels) g_object_set(element, "labels-location", c.labels, nullptr);
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(element, bus);
    // Going to PAUSED is enough: the failure must show in the state change itself, before any caps
    // or buffer.
    EXPECT_EQ(gst_element_set_state(element, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    // Skips and drops the other messages before the first error, and returns null at once if there
    // is none.
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    ASSERT_NE(message, nullptr);
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    EXPECT_EQ(error->domain, c.domain);
    EXPECT_EQ(error->code, c.code);
    // The message and its details are searched together, so the name may stand in either.
    const std::string text = std::string(error->message) + " " + (debug ? debug : "");
    EXPECT_NE(text.find(c.named), std::string::npos) << text;
    g_error_free(error);
    g_free(debug);
    gst_message_unref(message);
    // A failed state change can leave an element part of the way up, and GStreamer wants it back
    // in NULL before its last reference goes.
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
    gst_object_unref(bus);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, GstMusicAnalyserStart,
    ::testing::Values(StartRefusal{"FormatInTheLocation", "/tmp/song-%s.json", nullptr,
                                   GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SETTINGS, "song-%s.json"},
                      StartRefusal{"TwoIndexesInTheLocation", "/tmp/%d-%d.json", nullptr,
                                   GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SETTINGS, "only once"},
                      StartRefusal{"MissingModule", "/tmp/song.json",
                                   "/nonexistent/musicanalyser.so", GST_LIBRARY_ERROR,
                                   GST_LIBRARY_ERROR_INIT, "/nonexistent/musicanalyser.so"},
                      // The label track would replace the data file: the first song's names,
                      // %d expanded, by any spelling.
                      StartRefusal{"LabelsLocationIsTheLocation", "/tmp/song.json", nullptr,
                                   GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SETTINGS,
                                   "would both write /tmp/./song.json", "/tmp/./song.json"},
                      StartRefusal{"LabelsLocationIsTheFirstSongsLocation", "/tmp/song-%d.json",
                                   nullptr, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SETTINGS,
                                   "would both write /tmp/song-0.json", "/tmp/song-0.json"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a location the song is analysed as with one, its results go to the bus, downstream
// and result-json, and no file is left: not in the working directory, not in $TMPDIR.
TEST_F(GstMusicAnalyserTest, WithoutALocationTheResultsArePostedAndNoFileIsLeft) {
    const Pcm pcm = gsttest::Song(44100, 2, 3.0, 5);
    // Made before the working directory and TMPDIR change, so that nothing the program leaves
    // behind can be counted against the element.
    const std::string reference = gsttest::CliDataFile(pcm, m_dir.path(), "song");
    tavlotest::ScopedWorkingDirectory cwd;
    const fs::path temporary = m_dir / "tmp";
    fs::create_directory(temporary);
    // Points temporary files to a directory of the test's own, set before the element exists; one
    // left there would be found at the end.
    tavlotest::ScopedEnvironment tmpdir("TMPDIR", temporary.string());
    Element element("");
    // Two songs: without a file name a second one is no clash. The first ends at the second's
    // stream start, the second at the end of the stream.
    element.StartSong("first", pcm);
    element.Push(pcm, 4096);
    element.StartSong("second", pcm);
    element.Push(pcm, 4096);
    ASSERT_TRUE(element.EndOfStream());
    const auto posted = element.TakePosted();
    ASSERT_EQ(posted.size(), 2u);
    for (const Posted& message : posted) {
        ASSERT_EQ(message.type, GST_MESSAGE_ELEMENT);
        // Both songs are the same samples, so one reference serves for both; a result that carried
        // over frames of the first song would differ in the second.
        EXPECT_EQ(gst_structure_get_string(message.fields, "json"), reference);
        // The field is left out altogether and not set to an empty name, so a listener can tell
        // that no file was written.
        EXPECT_FALSE(gst_structure_has_field(message.fields, "location"));
    }
    EXPECT_EQ(element.ResultJson(), reference);
    int tags = 0;
    for (GstEvent* event : element.TakeEvents()) {
        // The comparison counts as 0 or 1, so this adds one for each tag: one tempo per song.
        tags += GST_EVENT_TYPE(event) == GST_EVENT_TAG;
        gst_event_unref(event);
    }
    EXPECT_EQ(tags, 2);
    EXPECT_TRUE(fs::is_empty(temporary));
    // Asked while cwd is still in scope, so the directory looked at is the one the element ran in.
    EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

// As musicanalyse does, a song shorter than a second is analysed, with a warning.
TEST_F(GstMusicAnalyserTest, ASongShorterThanASecondIsAnalysedWithAWarning) {
    const Pcm pcm = gsttest::Song(44100, 2, 0.5);
    const std::string reference = gsttest::CliDataFile(pcm, m_dir.path(), "short");
    const fs::path file = m_dir / "song.json";
    Element element(file.string());
    element.StartSong("short", pcm);
    element.Push(pcm, 4096);
    ASSERT_TRUE(element.EndOfStream());
    const auto posted = element.TakePosted();
    // Two messages in this order: the warning comes first, and the result is still posted, as for
    // a longer song.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].type, GST_MESSAGE_WARNING);
    EXPECT_EQ(posted[0].text, "shorter than a second (0.5 s): its tempo and hints mean little");
    EXPECT_EQ(posted[1].type, GST_MESSAGE_ELEMENT);
    // Short does not mean different: the 22050 frames give the same file as the program, and the
    // warning leaves no trace in it.
    EXPECT_EQ(tavlotest::ReadFile(file), reference);
}

}  // namespace
