// One audio file through the analyser, decoded as the command-line host decodes it.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "AnalysisOutcome.h"
#include "filter/IMediaAnalyser.h"
#include "view/ViewPage.h"

class AnalyserModule;

// Throws AnalysisFailure: FailureKind::System when the file cannot be read,
// FailureKind::Decode when it holds no audio that can be decoded. The message is the
// reason alone; the caller names the file. A long MP3 or Vorbis file may be decoded on up to
// `decodeThreads` threads, with the same samples as on one.
AnalysisOutcome AnalyseFile(const AnalyserModule& module, const std::string& path, int packetFrames,
                            const std::atomic<bool>* cancel, int decodeThreads = 1,
                            std::optional<TavloLoudnessScale> loudness = std::nullopt);

// The file decoded once more and compressed for a page (Result.save_view(audio="embed") of a
// song that browsers cannot play as it is). Throws AnalysisFailure as AnalyseFile does.
CompressedSong CompressFile(const std::string& path);
