// A source of interleaved signed 16-bit PCM, read chunk by chunk: the decoder of a file or
// the generated demo song.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PcmFormat {
    int rate = 0;      // frames per second delivered
    int channels = 0;  // 1 or 2
};

// What the stream knows about where its audio came from, for the summary.
struct PcmOrigin {
    std::string description;       // e.g. "mp3, 44100 Hz, stereo"
    int sourceRate = 0;            // rate before any resampling
    int sourceChannels = 0;        // channels before any mixing
    double durationSeconds = 0.0;  // expected length; 0 when unknown (a pipe)
};

class PcmStream {
  public:
    virtual ~PcmStream() = default;
    virtual PcmFormat Format() const = 0;
    virtual PcmOrigin Origin() const = 0;
    // Appends the next decoded frames to `interleaved`; false once the stream has ended.
    virtual bool Read(std::vector<int16_t>& interleaved) = 0;
    // Problems met on the way that did not stop the stream (corrupt packets, truncation).
    virtual std::vector<std::string> TakeWarnings() { return {}; }
};
