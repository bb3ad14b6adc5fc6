// One song pushed into the analyser through a host session that keeps no data file: Push hands it
// frames of any number, Finish ends the stream and gives what the filter saved.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <span>

#include "AnalysisOutcome.h"
#include "StreamFormat.h"
#include "filter/IMediaAnalyser.h"

class AnalyserModule;

class PushAnalysis {
  public:
    // Throws AnalysisFailure when the analyser cannot be set up. Once `cancel` is set, Push
    // and Finish give up with an "interrupted" failure.
    // `loudness`: the loudness curve's scale; none: the analyser's switch file decides.
    PushAnalysis(const AnalyserModule& module, StreamFormat format, int packetFrames,
                 const std::atomic<bool>* cancel = nullptr,
                 std::optional<TavloLoudnessScale> loudness = std::nullopt);
    // Drops a song not finished.
    ~PushAnalysis();
    PushAnalysis(const PushAnalysis&) = delete;
    PushAnalysis& operator=(const PushAnalysis&) = delete;

    // Whole interleaved frames; waits while the analyser is behind. Throws AnalysisFailure
    // once the analysis has stopped.
    void Push(std::span<const int16_t> interleaved);
    // Ends the stream, waits for the analysis and reads the data file back. A stream without
    // a single frame is refused; a song shorter than a second gets its warning. Once only.
    AnalysisOutcome Finish();

    int64_t FramesPushed() const;
    // The song is longer than the longest analysed: frames beyond it were dropped.
    bool Cut() const;

  private:
    struct State;
    std::unique_ptr<State> m_state;
};
