// The host's decoding path on arbitrary bytes taken as an audio file: opening, probing,
// decoding, resampling and the WAV header check. A file must either be refused with a
// DecodeError or give whole frames of mono or stereo PCM at a rate the analyser takes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "AudioDecoder.h"
#include "SampleRateRule.h"
#include "WavHeaderCheck.h"

namespace {

// More than any input of the corpus decodes to, so only a runaway decode is cut short.
constexpr std::size_t kMaxSamples = std::size_t(1) << 26;

void Require(bool condition) {
    if (!condition) std::abort();
}

// The bytes as a file that lives in memory only, by a path FFmpeg can open.
class MemoryFile {
  public:
    MemoryFile(const uint8_t* data, size_t size) : m_fd(memfd_create("fuzz-audio", 0)) {
        Require(m_fd >= 0);
        for (size_t done = 0; done < size;) {
            const ssize_t n = write(m_fd, data + done, size - done);
            Require(n > 0);
            done += static_cast<size_t>(n);
        }
    }
    ~MemoryFile() { close(m_fd); }
    std::string path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

  private:
    int m_fd;
};

void DecodeAll(const std::string& path) {
    AudioDecoder decoder(path);
    const PcmFormat format = decoder.Format();
    Require(format.channels == 1 || format.channels == 2);
    Require(format.rate >= kLowestPassedRate && format.rate <= kHighestPassedRate);
    std::vector<int16_t> interleaved;
    // Counted over the whole decode: each pass starts from an empty block.
    for (size_t decoded = 0; decoded < kMaxSamples && decoder.Read(interleaved);) {
        Require(interleaved.size() % static_cast<size_t>(format.channels) == 0);
        decoded += interleaved.size();
        interleaved.clear();
    }
    (void)decoder.TakeWarnings();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const MemoryFile file(data, size);
    const std::optional<double> promised = PromisedSecondsOfShortWav(file.path());
    Require(!promised || *promised >= 0.0);
    try {
        DecodeAll(file.path());
    } catch (const DecodeError& error) {
        Require(error.what()[0] != '\0');
    }
    return 0;
}
