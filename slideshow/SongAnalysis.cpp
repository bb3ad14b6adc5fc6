/*
 * Decodes a song chunk by chunk and hands each chunk to both the level meter and the analyser's
 * session, then gathers their results, the song's length and the warnings in one SongAnalysis. The
 * session sets the order of calls: push until the song ends, signal the end of the stream, wait
 * for completion, then take the result. Failures to open the song or to analyse it leave as
 * SongError, while an error in the middle of decoding only becomes a warning.
 */
#include "SongAnalysis.h"

#include <optional>

#include "AnalysisSession.h"
#include "AudioDecoder.h"
#include "LongestSong.h"
#include "ShortestSong.h"
#include "WavFileReader.h"

namespace fs = std::filesystem;

namespace {

// A null stream from the WAV reader means that the file is not one it takes, so the decoder gets
// its turn. The decoder is given the address of `cancel`, so the flag has to outlive the returned
// stream.
std::unique_ptr<PcmStream> OpenSong(const fs::path& song, const std::atomic<bool>& cancel) {
    std::unique_ptr<PcmStream> decoder = OpenPlainWav(song.string());
    if (decoder) return decoder;
    try {
        SplitOptions split;
        split.threads = 3;
        return std::make_unique<AudioDecoder>(song.string(), &cancel, split);
    } catch (const DecodeError& error) {
        throw SongError(error.what());
    }
}

}  // namespace

SongAnalysis AnalyseSong(const AnalyserModule& module, const fs::path& song,
                         const std::atomic<bool>& cancel,
                         const std::function<void(double, double)>& progress) {
    std::unique_ptr<PcmStream> decoder = OpenSong(song, cancel);
    const PcmFormat format = decoder->Format();
    const double expected = decoder->Origin().durationSeconds;

    // Optional only so that it can be built inside the try block and still be used after it.
    std::optional<AnalysisSession> session;
    try {
        session.emplace(module, SessionSettings{{format.rate, format.channels},
                                                4096,
                                                /*dataFile=*/{},
                                                std::nullopt,
                                                /*mixToMono=*/true,
                                                std::nullopt});
    } catch (const SessionError& error) {
        throw SongError(error.what());
    }

    SongAnalysis analysis;
    analysis.level = SongLevel(format.rate);
    analysis.rate = format.rate;
    analysis.channels = format.channels;
    std::vector<int16_t> chunk;
    for (bool more = true; more;) {
        if (cancel) {
            session->Cancel();
            throw SongError("interrupted");
        }
        chunk.clear();
        try {
            more = decoder->Read(chunk);
        } catch (const std::exception& error) {
            // What was decoded before is still the song as far as it goes.
            analysis.warnings.push_back(std::string("decoding stopped early: ") + error.what());
            // Ends the loop after this pass; whatever the failed read left in the chunk is still
            // measured and pushed below.
            more = false;
        }
        analysis.level.Feed(chunk, format.channels);
        if (!session->Push(chunk)) break;  // Finish() says why
        if (session->Cut()) break;
        progress(double(session->FramesPushed()) / format.rate, expected);
    }
    // Collected after the loop, when reading can add no more of them.
    for (auto& warning : decoder->TakeWarnings()) analysis.warnings.push_back(std::move(warning));
    if (session->Cut()) analysis.warnings.push_back(LongSongWarning());
    const int64_t frames = session->FramesPushed();
    if (frames == 0) {
        session->Cancel();
        throw SongError(kNoAudioToAnalyse);
    }
    session->EndOfStream();
    // Each wait is bounded so that `cancel` is looked at between waits.
    while (!session->WaitForCompletion(100)) {
        if (cancel) {
            session->Cancel();
            throw SongError("interrupted");
        }
    }
    SessionResult result = session->Finish();
    if (!result.ok) throw SongError(result.error);
    analysis.data = std::move(result.data);
    // For example, 441000 frames at 44100 Hz make 10 seconds.
    analysis.seconds = double(frames) / format.rate;
    if (frames < ShortestSongFrames(format.rate))
        analysis.warnings.push_back(ShortSongWarning(frames, format.rate));
    return analysis;
}
