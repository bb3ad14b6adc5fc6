#include "GstMusicAnalyser.h"

#include <gst/audio/audio.h>
#include <gst/base/gstadapter.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "AnalysisSession.h"
#include "LongestSong.h"
#include "MessageText.h"
#include "OutputCheck.h"
#include "PacketFrames.h"
#include "Pcm16Converter.h"
#include "ShortestSong.h"
#include "SongLocation.h"

GST_DEBUG_CATEGORY_STATIC(gst_music_analyser_debug);
#define GST_CAT_DEFAULT gst_music_analyser_debug

namespace {

// A file name or a reason as a message shows it: one line, whatever bytes the name holds.
std::string Shown(std::string_view text) { return EscapeControlCharacters(text); }

enum {
    PROP_0,
    PROP_LOCATION,
    PROP_LABELS_LOCATION,
    PROP_PACKET_FRAMES,
    PROP_MODULE,
    PROP_RESULT_JSON,
    PROP_LOUDNESS,
    N_PROPERTIES
};

// The loudness property's values: the analyser's switch file decides, or the scale itself.
enum Loudness { kLoudnessSwitchFile, kLoudnessRank, kLoudnessDecibel };

GType LoudnessType() {
    static gsize type = 0;
    if (g_once_init_enter(&type)) {
        static const GEnumValue values[] = {
            {kLoudnessSwitchFile,
             "As the analyser's switch file C:\\TavloDebug\\DecibelLoudnessNormalization.txt says",
             "switch-file"},
            {kLoudnessRank, "Each point's rank within the song (0 quietest, 1 loudest)", "rank"},
            {kLoudnessDecibel, "Decibels: the median point 0.5, the loudest 1", "decibel"},
            {0, nullptr, nullptr}};
        g_once_init_leave(&type, g_enum_register_static("GstMusicAnalyserLoudness", values));
    }
    return type;
}

std::optional<TavloLoudnessScale> ScaleOf(int loudness) {
    if (loudness == kLoudnessRank) return TAVLO_LOUDNESS_RANK;
    if (loudness == kLoudnessDecibel) return TAVLO_LOUDNESS_DECIBEL;
    return std::nullopt;
}
GParamSpec* g_properties[N_PROPERTIES] = {};

// What the streaming thread keeps about the run (from READY to PAUSED until back to READY)
// and about its current song. start() and stop() use it too, while no data flows.
struct Run {
    // BeginSong() moves Idle to Analysing, and EndSong() returns any state to Idle. Dropped is
    // also entered when a second song is refused for want of an index, when the session's output
    // is refused, and when the format changes inside a song. FinishSong() leaves it at the next
    // stream start or end of stream.
    enum class Song {
        Idle,       // no audio yet since the last end of a song
        Analysing,  // audio has come, into the song's session
        Dropped,    // cut by a flushing seek: passed through until the next stream start
    };

    std::unique_ptr<AnalyserModule> module;
    std::optional<SongLocation> location, labelsLocation;
    int nextIndex = 0;
    bool savedWithoutIndex = false;  // a file named without "%d" has been written
    std::string streamId;
    int rate = 0, channels = 0;  // the negotiated format
    SampleEncoding encoding = SampleEncoding::S16;

    Song song = Song::Idle;
    int index = 0;
    int songRate = 0, songChannels = 0, packetFrames = kDefaultPacketFrames;
    int loudness = kLoudnessSwitchFile;
    SampleEncoding songEncoding = SampleEncoding::S16;
    // Samples of a wider format brought to 16 bits as the program's decoder brings them.
    std::unique_ptr<Pcm16Converter> converter;
    std::vector<int16_t> converted;
    std::string conversionFailure;  // why the last conversion failed
    // Whole frames received for this song, used for the short-song warning and the reported
    // duration.
    int64_t frames = 0;
    std::string dataFile;
    std::optional<std::string> labelsFile;
    std::unique_ptr<AnalysisSession> session;

    // A song cut by a format change holds its format until the next stream starts.
    bool formatHeld = false;

    void EndSong() {
        session.reset();
        converter.reset();
        conversionFailure.clear();
        song = Song::Idle;
        frames = 0;
        formatHeld = false;
    }
};

}  // namespace

struct _GstMusicAnalyser {
    GstAudioFilter parent;

    // The properties, under `properties` (a lock the thread sanitizer sees, which GLib's
    // object lock is not: the application's thread sets them, the streaming thread reads).
    std::mutex* properties;
    gchar* location;
    gchar* labelsLocation;
    gint packetFrames;
    gint loudness;
    gchar* module;
    gchar* resultJson;

    // Bytes received but not yet given to the session. Each path that ends or cuts a song clears
    // it, so that no leftover bytes begin the next one.
    GstAdapter* adapter;
    Run* run;
};

G_DEFINE_TYPE(GstMusicAnalyser, gst_music_analyser, GST_TYPE_AUDIO_FILTER)
GST_ELEMENT_REGISTER_DEFINE(musicanalyser, "musicanalyser", GST_RANK_NONE, GST_TYPE_MUSIC_ANALYSER)

namespace {

// What the analyser's pin takes (16 bits), the wider formats decoders deliver (brought to 16
// bits as the program's decoder does), and the rates the pin's check passes.
constexpr const char* kCaps =
    "audio/x-raw, format=(string){S16LE, S24LE, S24_32LE, S32LE, F32LE, F64LE, S8, U8}, "
    "layout=(string)interleaved, channels=(int)[1,2], rate=(int)[1001,99999]";

std::optional<SampleEncoding> EncodingOf(GstAudioFormat format) {
    switch (format) {
        case GST_AUDIO_FORMAT_S16LE:
            return SampleEncoding::S16;
        case GST_AUDIO_FORMAT_S24LE:
            return SampleEncoding::S24Packed;
        case GST_AUDIO_FORMAT_S24_32LE:
            return SampleEncoding::S24In32;
        case GST_AUDIO_FORMAT_S32LE:
            return SampleEncoding::S32;
        case GST_AUDIO_FORMAT_F32LE:
            return SampleEncoding::F32;
        case GST_AUDIO_FORMAT_F64LE:
            return SampleEncoding::F64;
        case GST_AUDIO_FORMAT_S8:
            return SampleEncoding::S8;
        case GST_AUDIO_FORMAT_U8:
            return SampleEncoding::U8;
        default:
            return std::nullopt;
    }
}

std::string TakeString(GstMusicAnalyser* self, gchar* GstMusicAnalyser::*field) {
    std::lock_guard lock(*self->properties);
    return self->*field ? self->*field : "";
}

void SetResultJson(GstMusicAnalyser* self, const gchar* json) {
    {
        std::lock_guard lock(*self->properties);
        g_free(self->resultJson);
        self->resultJson = g_strdup(json);
    }
    g_object_notify_by_pspec(G_OBJECT(self), g_properties[PROP_RESULT_JSON]);
}

gint BytesPerFrame(const Run& run) {
    return run.songChannels * static_cast<gint>(BytesPerSample(run.songEncoding));
}

// The song as messages name it: its data file, or its index when none is written.
std::string Named(const Run& run) {
    if (run.dataFile.empty()) return "song " + std::to_string(run.index);
    return Shown(run.dataFile);
}
std::string Subject(const Run& run) {
    if (run.dataFile.empty()) return Named(run);
    std::string quoted = "\"";
    quoted += Named(run);
    quoted += '"';
    return quoted;
}

// Hands the adapter's whole frames to the session, which cuts them into packets (16-bit ones
// as they are, others converted first). Drained after every buffer, the adapter holds that
// buffer alone (and at most a partial frame before it), so mapping it copies nothing.
bool Drain(GstMusicAnalyser* self) {
    Run& run = *self->run;
    const gsize available = gst_adapter_available(self->adapter);
    const gsize take = available - available % BytesPerFrame(run);
    if (take == 0) return true;
    const void* bytes = gst_adapter_map(self->adapter, take);
    bool taken = false;
    if (!run.converter) {
        taken = run.session->Push(std::span(static_cast<const int16_t*>(bytes), take / 2));
    } else {
        try {
            run.converted.clear();
            run.converter->Convert(bytes, take / BytesPerFrame(run), run.converted);
            taken = run.session->Push(run.converted);
        } catch (const std::exception& error) {
            run.conversionFailure = error.what();
            run.session->Cancel();
        }
    }
    gst_adapter_unmap(self->adapter);
    gst_adapter_flush(self->adapter, take);
    return taken;
}

// Why the data file and the label track of one song cannot be these two names: one file by
// two names, which the label track would replace (the program refuses the same clash).
std::optional<std::string> FilesClash(const std::string& dataFile,
                                      const std::optional<std::string>& labelsFile) {
    if (dataFile.empty() || !labelsFile || SameFileKey(dataFile) != SameFileKey(*labelsFile))
        return std::nullopt;
    return "the data file and the label track would both write " + *labelsFile;
}

// A song that cannot go on: reported, and nothing claims it was analysed.
void FailSong(GstMusicAnalyser* self, const std::string& why) {
    Run& run = *self->run;
    GST_ELEMENT_ERROR(self, STREAM, FAILED, ("The analysis of %s failed.", Subject(run).c_str()),
                      ("%s", Shown(why).c_str()));
    if (run.session) run.session->Cancel();
    gst_adapter_clear(self->adapter);
    run.EndSong();
}

// The first audio of a song: its index and file names, and the refusal of a second song
// that would overwrite the first one's file.
bool BeginSong(GstMusicAnalyser* self) {
    Run& run = *self->run;
    if (run.savedWithoutIndex) {
        GST_ELEMENT_ERROR(self, RESOURCE, WRITE,
                          ("A second song in one stream, but the location has no \"%%d\" for "
                           "the song index."),
                          ("the first song's file %s is kept; stream %s is not analysed",
                           Shown(run.dataFile).c_str(), run.streamId.c_str()));
        run.song = Run::Song::Dropped;
        return false;
    }
    if (run.rate == 0) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("Audio came before its format."), (nullptr));
        return false;
    }
    run.song = Run::Song::Analysing;
    run.index = run.nextIndex++;
    run.frames = 0;
    run.songRate = run.rate;
    run.songChannels = run.channels;
    run.songEncoding = run.encoding;
    {
        std::lock_guard lock(*self->properties);
        run.packetFrames = self->packetFrames;
        run.loudness = self->loudness;
    }
    run.dataFile = run.location ? run.location->For(run.index) : "";
    run.labelsFile.reset();
    if (run.labelsLocation) run.labelsFile = run.labelsLocation->For(run.index);
    if (const auto clash = FilesClash(run.dataFile, run.labelsFile)) {
        GST_ELEMENT_ERROR(
            self, RESOURCE, WRITE,
            ("location and labels-location name the same file for song %d.", run.index),
            ("%s; stream %s is not analysed", Shown(*clash).c_str(), run.streamId.c_str()));
        run.song = Run::Song::Dropped;
        return false;
    }
    GST_INFO_OBJECT(self, "song %d into %s", run.index, Subject(run).c_str());
    return true;
}

bool StartSession(GstMusicAnalyser* self) {
    Run& run = *self->run;
    SessionSettings settings;
    settings.format = {run.songRate, run.songChannels};
    settings.packetFrames = run.packetFrames;
    settings.loudness = ScaleOf(run.loudness);
    settings.dataFile = run.dataFile;
    if (run.labelsFile) settings.labelsFile = *run.labelsFile;
    settings.mixToMono = true;  // mixed here as it is cut rather than by the analyser's pin
    try {
        if (run.songEncoding != SampleEncoding::S16)
            run.converter = std::make_unique<Pcm16Converter>(run.songEncoding, run.songChannels);
        run.session = std::make_unique<AnalysisSession>(*run.module, settings);
    } catch (const SessionOutputError& error) {
        // Refused before any analysis: the same error as a save that fails at the end.
        // The writer's own reason, as the program gives it ("it is a pipe, not a regular
        // file"), rather than the code the analyser would answer with.
        GST_ELEMENT_ERROR(self, RESOURCE, WRITE,
                          ("Could not write the data file %s: %s.", Subject(run).c_str(),
                           Shown(error.reason()).c_str()),
                          ("%s", Shown(error.what()).c_str()));
        gst_adapter_clear(self->adapter);
        run.EndSong();
        run.song = Run::Song::Dropped;  // the error said it all; the end of stream adds nothing
        return false;
    } catch (const std::exception& error) {  // SessionError, DecodeError
        FailSong(self, error.what());
        return false;
    }
    return true;
}

void PostResult(GstMusicAnalyser* self, const SessionResult& result) {
    Run& run = *self->run;
    const guint64 duration =
        gst_util_uint64_scale_int(static_cast<guint64>(run.frames), GST_SECOND, run.songRate);
    GstStructure* fields = gst_structure_new(
        "musicanalyser", "tempo", G_TYPE_DOUBLE, static_cast<double>(result.data.tempo), "duration",
        G_TYPE_UINT64, duration, "cut-hints", G_TYPE_UINT,
        static_cast<guint>(result.data.cutHints.time.size()), "flash-hints", G_TYPE_UINT,
        static_cast<guint>(result.data.flashHints.time.size()), "loudness-points", G_TYPE_UINT,
        static_cast<guint>(result.data.loudness.time.size()), "location", G_TYPE_STRING,
        run.dataFile.c_str(), "json", G_TYPE_STRING, result.dataFileText.c_str(), nullptr);
    // Without a location nothing was written, and no file is named.
    if (run.dataFile.empty()) gst_structure_remove_field(fields, "location");
    gst_element_post_message(GST_ELEMENT(self), gst_message_new_element(GST_OBJECT(self), fields));

    GstTagList* tags =
        gst_tag_list_new(GST_TAG_BEATS_PER_MINUTE, static_cast<double>(result.data.tempo), nullptr);
    gst_pad_push_event(GST_BASE_TRANSFORM_SRC_PAD(self), gst_event_new_tag(tags));
}

// The end of a song, at the end of the stream or at the start of the next one: analysed,
// saved, announced. False when an error was posted.
bool FinishSong(GstMusicAnalyser* self, bool endOfStream) {
    Run& run = *self->run;
    switch (run.song) {
        case Run::Song::Dropped:
            run.EndSong();
            return true;
        case Run::Song::Idle:
            if (endOfStream)
                GST_ELEMENT_WARNING(self, STREAM, FAILED, ("no audio"),
                                    ("the stream ended before any audio; nothing was written"));
            return true;
        case Run::Song::Analysing:
            break;
    }
    // As musicanalyse does, a song shorter than a second is analysed, with a warning.
    if (run.frames < ShortestSongFrames(run.songRate))
        GST_ELEMENT_WARNING(self, STREAM, FAILED,
                            ("%s", ShortSongWarning(run.frames, run.songRate).c_str()),
                            ("%s", Named(run).c_str()));
    Drain(self);  // a graph that gave up says why in Finish()
    gst_adapter_clear(self->adapter);
    if (run.session->Cut())
        GST_ELEMENT_WARNING(self, STREAM, FAILED, ("%s", LongSongWarning().c_str()),
                            ("%s", Named(run).c_str()));
    const SessionResult result = run.session->Finish();
    if (!result.ok) {
        if (result.saveFailed)
            GST_ELEMENT_ERROR(self, RESOURCE, WRITE,
                              ("Could not write the data file %s: %s.", Subject(run).c_str(),
                               DescribeHresult(result.status).c_str()),
                              ("%s", Shown(result.error).c_str()));
        else
            GST_ELEMENT_ERROR(
                self, STREAM, FAILED, ("The analysis of %s failed.", Subject(run).c_str()),
                ("%s", Shown(run.conversionFailure.empty() ? result.error : run.conversionFailure)
                           .c_str()));
        run.EndSong();
        return false;
    }
    if ((run.location && !run.location->HasIndex()) ||
        (run.labelsFile && !run.labelsLocation->HasIndex()))
        run.savedWithoutIndex = true;
    SetResultJson(self, result.dataFileText.c_str());
    PostResult(self, result);
    run.EndSong();
    return true;
}

void DropSong(GstMusicAnalyser* self, const char* why) {
    Run& run = *self->run;
    if (run.song != Run::Song::Analysing) return;
    GST_ELEMENT_WARNING(self, STREAM, FAILED,
                        ("The song was not analysed: %s came in the middle of it.", why),
                        ("%s was not written; audio passes through unanalysed until the next "
                         "stream start",
                         Named(run).c_str()));
    if (run.session) run.session->Cancel();
    gst_adapter_clear(self->adapter);
    run.EndSong();
    run.song = Run::Song::Dropped;
}

gboolean Start(GstBaseTransform* trans) {
    auto* self = GST_MUSIC_ANALYSER(trans);
    Run& run = *self->run;
    run = Run{};
    gst_adapter_clear(self->adapter);
    SetResultJson(self, nullptr);

    const std::string location = TakeString(self, &GstMusicAnalyser::location);
    const std::string labels = TakeString(self, &GstMusicAnalyser::labelsLocation);
    const std::string module = TakeString(self, &GstMusicAnalyser::module);
    std::string why;
    if (!location.empty()) run.location = SongLocation::Parse(location, why);
    if (!location.empty() && !run.location) {
        GST_ELEMENT_ERROR(
            self, RESOURCE, SETTINGS,
            ("Invalid location \"%s\": %s.", Shown(location).c_str(), Shown(why).c_str()),
            (nullptr));
        return FALSE;
    }
    if (!labels.empty()) {
        run.labelsLocation = SongLocation::Parse(labels, why);
        if (!run.labelsLocation) {
            GST_ELEMENT_ERROR(
                self, RESOURCE, SETTINGS,
                ("Invalid labels-location \"%s\": %s.", Shown(labels).c_str(), Shown(why).c_str()),
                (nullptr));
            return FALSE;
        }
    }
    // The first song's names: a clash there is a clash of the settings themselves (later
    // songs' names are judged as each begins).
    if (run.location && run.labelsLocation) {
        if (const auto clash = FilesClash(run.location->For(0), run.labelsLocation->For(0))) {
            GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS,
                              ("location and labels-location name the same file."),
                              ("%s", Shown(*clash).c_str()));
            return FALSE;
        }
    }
    try {
        run.module = module.empty()
                         ? std::make_unique<AnalyserModule>(AnalyserModule::Find())
                         : std::make_unique<AnalyserModule>(std::filesystem::path(module));
    } catch (const ModuleError& error) {
        GST_ELEMENT_ERROR(self, LIBRARY, INIT, ("Cannot load the music analyser module."),
                          ("%s", Shown(error.what()).c_str()));
        return FALSE;
    }
    GST_INFO_OBJECT(self, "analyser module %s", Shown(run.module->Path().string()).c_str());
    return TRUE;
}

// An unfinished song is dropped: the analyser never sees its end and saves nothing.
gboolean Stop(GstBaseTransform* trans) {
    auto* self = GST_MUSIC_ANALYSER(trans);
    Run& run = *self->run;
    if (run.session) run.session->Cancel();
    // The session was built on *run.module and must go first. Assigning a fresh Run replaces
    // members in declaration order, which would destroy the module while the session still
    // existed.
    run.session.reset();
    gst_adapter_clear(self->adapter);
    run = Run{};
    return TRUE;
}

gboolean Setup(GstAudioFilter* filter, const GstAudioInfo* info) {
    auto* self = GST_MUSIC_ANALYSER(filter);
    Run& run = *self->run;
    const int rate = GST_AUDIO_INFO_RATE(info);
    const int channels = GST_AUDIO_INFO_CHANNELS(info);
    const std::optional<SampleEncoding> encoding = EncodingOf(GST_AUDIO_INFO_FORMAT(info));
    if (!encoding) return FALSE;  // not in the pad template's formats
    const bool held = run.song == Run::Song::Analysing || run.formatHeld;
    if (held &&
        (rate != run.songRate || channels != run.songChannels || *encoding != run.songEncoding)) {
        GST_ELEMENT_ERROR(
            self, CORE, NEGOTIATION, ("The audio format changed in the middle of a song."),
            ("from %d Hz, %d channel(s) to %d Hz, %d channel(s) (%s); a song is "
             "analysed in one format",
             run.songRate, run.songChannels, rate, channels, GST_AUDIO_INFO_NAME(info)));
        // The song is cut: nothing of it is saved.
        if (run.session) run.session->Cancel();
        gst_adapter_clear(self->adapter);
        run.EndSong();
        run.song = Run::Song::Dropped;
        run.formatHeld = true;
        return FALSE;
    }
    run.rate = rate;
    run.channels = channels;
    run.encoding = *encoding;
    return TRUE;
}

GstFlowReturn TransformIp(GstBaseTransform* trans, GstBuffer* buffer) {
    auto* self = GST_MUSIC_ANALYSER(trans);
    Run& run = *self->run;
    if (run.song == Run::Song::Dropped) return GST_FLOW_OK;
    const gsize size = gst_buffer_get_size(buffer);
    if (size == 0) return GST_FLOW_OK;
    if (run.song == Run::Song::Idle && !BeginSong(self)) return GST_FLOW_ERROR;

    gst_adapter_push(self->adapter, gst_buffer_ref(buffer));
    run.frames += static_cast<int64_t>(size / BytesPerFrame(run));
    if (!run.session && !StartSession(self)) return GST_FLOW_ERROR;
    if (!Drain(self)) {
        const SessionResult result = run.session->Finish();
        FailSong(self, run.conversionFailure.empty() ? result.error : run.conversionFailure);
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

gboolean SinkEvent(GstBaseTransform* trans, GstEvent* event) {
    auto* self = GST_MUSIC_ANALYSER(trans);
    Run& run = *self->run;
    bool ok = true;
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_STREAM_START: {
            const gchar* id = nullptr;
            gst_event_parse_stream_start(event, &id);
            // The id belongs to the event, so it is copied before the event is passed on or
            // released.
            const std::string streamId = id ? id : "";
            // The same stream announced again is not a new song.
            if (run.song == Run::Song::Analysing && streamId == run.streamId) break;
            // Reached with the same id too when the song is Idle or Dropped, so announcing a
            // stream again after a flushing seek is enough to resume analysis.
            ok = FinishSong(self, false);
            run.streamId = streamId;
            break;
        }
        case GST_EVENT_EOS:
            ok = FinishSong(self, true);
            break;
        case GST_EVENT_FLUSH_STOP:
            DropSong(self, "a flushing seek");
            // DropSong() returns early unless a song is being analysed, so the adapter is cleared
            // here for the other states.
            gst_adapter_clear(self->adapter);
            break;
        default:
            break;
    }
    // This handler owns the event and must release it when it does not pass it on. A song that
    // failed at its end therefore stops the end of stream or stream start from going downstream.
    if (!ok) {
        gst_event_unref(event);
        return FALSE;
    }
    // The base class takes ownership of the event. Caps events must get through to it, because its
    // handling of them is what leads to Setup().
    return GST_BASE_TRANSFORM_CLASS(gst_music_analyser_parent_class)->sink_event(trans, event);
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    auto* self = GST_MUSIC_ANALYSER(object);
    std::lock_guard lock(*self->properties);
    switch (id) {
        case PROP_LOCATION:
            g_free(self->location);
            self->location = g_value_dup_string(value);
            break;
        case PROP_LABELS_LOCATION:
            g_free(self->labelsLocation);
            self->labelsLocation = g_value_dup_string(value);
            break;
        case PROP_PACKET_FRAMES:
            self->packetFrames = g_value_get_int(value);
            break;
        case PROP_LOUDNESS:
            self->loudness = g_value_get_enum(value);
            break;
        case PROP_MODULE:
            g_free(self->module);
            self->module = g_value_dup_string(value);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
            break;
    }
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    auto* self = GST_MUSIC_ANALYSER(object);
    std::lock_guard lock(*self->properties);
    switch (id) {
        case PROP_LOCATION:
            g_value_set_string(value, self->location);
            break;
        case PROP_LABELS_LOCATION:
            g_value_set_string(value, self->labelsLocation);
            break;
        case PROP_PACKET_FRAMES:
            g_value_set_int(value, self->packetFrames);
            break;
        case PROP_LOUDNESS:
            g_value_set_enum(value, self->loudness);
            break;
        case PROP_MODULE:
            g_value_set_string(value, self->module);
            break;
        case PROP_RESULT_JSON:
            g_value_set_string(value, self->resultJson);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
            break;
    }
}

void Finalize(GObject* object) {
    auto* self = GST_MUSIC_ANALYSER(object);
    delete self->run;
    delete self->properties;
    g_object_unref(self->adapter);
    g_free(self->location);
    g_free(self->labelsLocation);
    g_free(self->module);
    g_free(self->resultJson);
    G_OBJECT_CLASS(gst_music_analyser_parent_class)->finalize(object);
}

}  // namespace

static void gst_music_analyser_class_init(GstMusicAnalyserClass* klass) {
    GST_DEBUG_CATEGORY_INIT(gst_music_analyser_debug, "musicanalyser", 0, "music analyser");
    auto* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;
    objectClass->finalize = Finalize;

    // The file names and the module are taken when the element starts, the packet size at
    // the start of each song.
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                GST_PARAM_MUTABLE_READY);
    const auto songFlags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                    GST_PARAM_MUTABLE_PLAYING);
    g_properties[PROP_LOCATION] = g_param_spec_string(
        "location", "Location",
        "The data file to write for each song (written whole or not at all); may hold one %d "
        "(or %0Nd), replaced by the song's index from 0, for streams of several songs. "
        "Without it no data file is written: the results are in the element message, the tag "
        "and result-json",
        nullptr, flags);
    g_properties[PROP_LABELS_LOCATION] = g_param_spec_string(
        "labels-location", "Labels location",
        "A label track to write beside the data file (optional); may hold %d as location does",
        nullptr, flags);
    g_properties[PROP_PACKET_FRAMES] = g_param_spec_int(
        "packet-frames", "Packet frames",
        "Frames per packet handed to the analyser, whatever the upstream buffer sizes (the "
        "packet statistics depend on it; musicanalyse's default is the same)",
        kFewestPacketFrames, kMostPacketFrames, kDefaultPacketFrames, songFlags);
    g_properties[PROP_LOUDNESS] = g_param_spec_enum(
        "loudness", "Loudness",
        "The loudness curve's scale: rank or decibel, as musicanalyse --loudness; switch-file "
        "leaves it to the analyser's switch file, asked at the end of each song",
        LoudnessType(), kLoudnessSwitchFile, songFlags);
    g_properties[PROP_MODULE] = g_param_spec_string(
        "module", "Module",
        "Path of the analyser module (default: beside the plugin, where an installation puts "
        "it, or the one in the filter registry)",
        nullptr, flags);
    g_properties[PROP_RESULT_JSON] = g_param_spec_string(
        "result-json", "Result JSON",
        "The last data file written, as written (JSON); notified when a song has been saved",
        nullptr, static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
    g_object_class_install_properties(objectClass, N_PROPERTIES, g_properties);

    auto* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(
        elementClass, "Music analyser", "Filter/Analyzer/Audio",
        "Analyses each song for tempo, cut and flash hints and loudness and writes its data "
        "file; posts a \"musicanalyser\" element message and a beats-per-minute tag at its end",
        "musicanalyser developers");

    GstCaps* caps = gst_caps_from_string(kCaps);
    gst_audio_filter_class_add_pad_templates(GST_AUDIO_FILTER_CLASS(klass), caps);
    gst_caps_unref(caps);

    auto* transformClass = GST_BASE_TRANSFORM_CLASS(klass);
    transformClass->start = Start;
    transformClass->stop = Stop;
    transformClass->transform_ip = TransformIp;
    transformClass->sink_event = SinkEvent;
    transformClass->passthrough_on_same_caps = FALSE;
    transformClass->transform_ip_on_passthrough = TRUE;
    GST_AUDIO_FILTER_CLASS(klass)->setup = Setup;
}

static void gst_music_analyser_init(GstMusicAnalyser* self) {
    self->properties = new std::mutex;
    self->packetFrames = kDefaultPacketFrames;
    self->loudness = kLoudnessSwitchFile;
    self->adapter = gst_adapter_new();
    self->run = new Run;
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), TRUE);
    gst_base_transform_set_in_place(GST_BASE_TRANSFORM(self), TRUE);
}
