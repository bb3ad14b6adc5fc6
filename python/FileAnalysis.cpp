#include "FileAnalysis.h"

#include "AnalysisFailure.h"
#include "AudioDecoder.h"
#include "CompressedAudioEncoder.h"
#include "PushAnalysis.h"
#include "ShortestSong.h"
#include "WavFileReader.h"

namespace {

// A plain WAV file is read directly, as the program reads it; anything else by FFmpeg.
std::unique_ptr<PcmStream> OpenFile(const std::string& path, const std::atomic<bool>* cancel,
                                    int decodeThreads) {
    std::unique_ptr<PcmStream> decoder = OpenPlainWav(path);
    try {
        SplitOptions split;
        split.threads = decodeThreads;
        if (!decoder) decoder = std::make_unique<AudioDecoder>(path, cancel, split);
    } catch (const DecodeError& error) {
        if (error.SystemError() != 0)
            throw AnalysisFailure(FailureKind::System, error.what(), error.SystemError());
        throw AnalysisFailure(FailureKind::Decode, error.what());
    }
    return decoder;
}

}  // namespace

AnalysisOutcome AnalyseFile(const AnalyserModule& module, const std::string& path, int packetFrames,
                            const std::atomic<bool>* cancel, int decodeThreads,
                            std::optional<TavloLoudnessScale> loudness) {
    std::unique_ptr<PcmStream> decoder = OpenFile(path, cancel, decodeThreads);
    const PcmFormat format = decoder->Format();
    PushAnalysis analysis(module, StreamFormat{format.rate, format.channels}, packetFrames, cancel,
                          loudness);
    std::vector<std::string> warnings;
    std::vector<int16_t> chunk;
    for (bool more = true; more;) {
        chunk.clear();
        try {
            more = decoder->Read(chunk);
        } catch (const std::exception& error) {
            // What was decoded before, this chunk's part included, is still worth analysing.
            warnings.push_back(std::string("decoding stopped early: ") + error.what());
            more = false;
        }
        analysis.Push(chunk);
        if (analysis.Cut()) break;  // the rest would be dropped
    }
    for (auto& warning : decoder->TakeWarnings()) warnings.push_back(std::move(warning));
    // A file that gave not a single frame holds no audio to decode.
    if (analysis.FramesPushed() == 0) throw AnalysisFailure(FailureKind::Decode, kNoAudioToAnalyse);
    AnalysisOutcome outcome = analysis.Finish();
    outcome.sourceFile = path;
    warnings.insert(warnings.end(), outcome.warnings.begin(), outcome.warnings.end());
    outcome.warnings = std::move(warnings);
    return outcome;
}

CompressedSong CompressFile(const std::string& path) {
    std::unique_ptr<PcmStream> decoder = OpenFile(path, nullptr, 1);
    try {
        const PcmFormat format = decoder->Format();
        auto encoder = OpenCompressedAudioEncoder(format.rate, format.channels);
        std::vector<int16_t> chunk;
        // Past the most a page embeds the page is refused anyway.
        for (bool more = true; more && encoder->Size() <= kMostEmbeddedAudioBytes;) {
            chunk.clear();
            more = decoder->Read(chunk);
            encoder->Feed(chunk);
        }
        return {encoder->Finish(), kCompressedAudioMimeType};
    } catch (const DecodeError& error) {
        throw AnalysisFailure(FailureKind::Decode, error.what());
    }
}
