// Decodes any audio file or stream FFmpeg reads into interleaved signed 16-bit PCM at the
// stream's own rate (brought into the analyser's range when outside it), mono kept mono and
// everything with more channels mixed to stereo.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "DecodeError.h"
#include "PcmStream.h"
#include "SplitOptions.h"

// The reason given for a file that holds no audio stream (a video without a sound track).
inline constexpr const char* kNoAudioStreamReason = "contains no audio stream";

// The largest single allocation FFmpeg may make once a decoder has been made (for the whole
// process: FFmpeg has one such limit). Far above what songs need: a FLAC picture block of its
// largest size (16 MiB), the frames of a 4K video beside a film's sound track; and one claim
// this large still stays below 100 MiB above a normal run. The one table that grows with the
// length, an MP4 file's sample index (24 bytes per AAC frame), reaches it after about 16 hours.
constexpr size_t kLargestFfmpegAllocation = size_t(64) << 20;

class AudioDecoder : public PcmStream {
  public:
    // Opens `path` ("-" for standard input) and decodes up to the first audio frame, so that
    // the format is known. Throws DecodeError when that is not possible. Once `cancel` is
    // set, waiting for input ends: opening fails and reading ends as at the stream's end.
    // With `split.threads` above one, a long MP3 or Vorbis file is decoded on that many
    // threads in segments, each proven to give the samples of decoding on one thread, and
    // decoders with frame threads (FLAC, ...) use two.
    explicit AudioDecoder(const std::string& path, const std::atomic<bool>* cancel = nullptr,
                          const SplitOptions& split = {});
    ~AudioDecoder() override;

    PcmFormat Format() const override;
    PcmOrigin Origin() const override;
    bool Read(std::vector<int16_t>& interleaved) override;
    std::vector<std::string> TakeWarnings() override;
    // What the split decoding did so far.
    SplitReport Split() const;

  private:
    struct State;
    std::unique_ptr<State> m_state;
};
