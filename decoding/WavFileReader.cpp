/*
 * Reads plain 16-bit PCM WAV files directly, without FFmpeg. OpenPlainWav() checks that the path
 * is a regular file, has ReadLayout() find the format and the sample data, and returns a stream
 * only when the layout is one it fully handles; otherwise it returns null. The stream then owns
 * the descriptor and copies the data bytes straight into the caller's samples, a block per Read(),
 * tracking its position in m_bytesRead.
 */
#include "WavFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "Printf.h"
#include "ReadAt.h"
#include "SampleRateRule.h"

namespace {

uint16_t LittleEndian16(const unsigned char* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t LittleEndian32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

constexpr uint16_t kFormatPcm = 1;
// How far into the file the header's chunks are looked for.
constexpr uint64_t kHeaderLimit = 1 << 20;
// Frames handed over per Read().
constexpr size_t kReadFrames = 16384;

struct PlainLayout {
    int rate = 0;
    int channels = 0;
    uint64_t dataOffset = 0;
    uint64_t dataBytes = 0;
};

// The chunks up to the first "data" chunk: one "fmt " chunk of 16-bit PCM before it, the data
// whole within the file and a whole number of frames. Anything unusual is left to FFmpeg.
std::optional<PlainLayout> ReadLayout(int fd, uint64_t fileSize) {
    unsigned char riff[12];
    if (!ReadAt(fd, 0, riff, sizeof riff)) return std::nullopt;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;
    PlainLayout layout;
    bool haveFormat = false;
    uint64_t offset = sizeof riff;
    // The offset stays below 1 MiB inside the loop and a chunk size has 32 bits, so these 64-bit
    // sums cannot overflow.
    while (offset + 8 <= fileSize && offset < kHeaderLimit) {
        unsigned char chunk[8];
        if (!ReadAt(fd, offset, chunk, sizeof chunk)) return std::nullopt;
        const uint32_t size = LittleEndian32(chunk + 4);
        const uint64_t body = offset + sizeof chunk;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // A second format chunk is refused, as is one too short for the 16 bytes read below.
            // Bytes beyond those 16 are not looked at.
            if (haveFormat || size < 16 || size > 64) return std::nullopt;
            unsigned char format[16];
            if (!ReadAt(fd, body, format, sizeof format)) return std::nullopt;
            const uint16_t tag = LittleEndian16(format);
            const uint16_t channels = LittleEndian16(format + 2);
            const uint32_t rate = LittleEndian32(format + 4);
            const uint16_t blockAlign = LittleEndian16(format + 12);
            const uint16_t bits = LittleEndian16(format + 14);
            if (tag != kFormatPcm || bits != 16 || (channels != 1 && channels != 2) ||
                blockAlign != 2 * channels)
                return std::nullopt;
            // Exactly the rates that DeliveredRateFor() returns unchanged, so this path never has
            // to resample.
            if (rate < kLowestPassedRate || rate > kHighestPassedRate) return std::nullopt;
            layout.rate = static_cast<int>(rate);
            layout.channels = channels;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            const uint64_t frameBytes = 2u * static_cast<uint64_t>(layout.channels);
            // haveFormat is tested first: without a format the channel count is 0, and the
            // remainder would divide by zero.
            if (!haveFormat || size == 0 || size % frameBytes != 0 || body + size > fileSize)
                return std::nullopt;
            layout.dataOffset = body;
            layout.dataBytes = size;
            return layout;
        }
        // RIFF pads chunks to an even length without counting the pad byte in the size: a chunk of
        // 5 bytes is followed by the next one 6 bytes after its body starts.
        offset = body + size + (size & 1);
    }
    return std::nullopt;
}

class PlainWavStream : public PcmStream {
  public:
    // Takes over the descriptor, which the destructor closes.
    PlainWavStream(int fd, const PlainLayout& layout) : m_fd(fd), m_layout(layout) {
        // As FFmpeg describes a plain PCM header, which names no speakers.
        m_origin.description =
            Printf("pcm_s16le, %d Hz, %d channels", layout.rate, layout.channels);
        m_origin.sourceRate = layout.rate;
        m_origin.sourceChannels = layout.channels;
        // Frames times the time base, as FFmpeg states a stream's length.
        m_origin.durationSeconds =
            static_cast<double>(Frames(layout.dataBytes)) * (1.0 / double(layout.rate));
    }
    ~PlainWavStream() override { close(m_fd); }

    PcmFormat Format() const override { return {m_layout.rate, m_layout.channels}; }
    PcmOrigin Origin() const override { return m_origin; }

    bool Read(std::vector<int16_t>& interleaved) override {
        if (m_done) return false;
        const uint64_t left = m_layout.dataBytes - m_bytesRead;
        // At most 16384 frames, which is 65536 bytes in stereo. The data is a whole number of
        // frames and m_bytesRead advances by whole frames, so `want` is one too. 40000 stereo
        // frames arrive as 16384, 16384 and 7232, and the fourth call returns false.
        const size_t want = static_cast<size_t>(
            std::min<uint64_t>(left, kReadFrames * 2u * static_cast<uint64_t>(m_layout.channels)));
        const size_t before = interleaved.size();
        interleaved.resize(before + want / 2);
        auto* target = reinterpret_cast<unsigned char*>(interleaved.data() + before);
        size_t got = 0;
        while (got < want) {
            // pread may return less than asked for, hence the loop, and it takes an explicit
            // position, so the descriptor's own offset plays no part.
            const ssize_t n = pread(m_fd, target + got, want - got,
                                    static_cast<off_t>(m_layout.dataOffset + m_bytesRead + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                m_warnings.push_back(std::string("reading stopped early: ") + std::strerror(errno));
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // Whole frames only; the file is little-endian, as is this machine's int16_t.
        got -= got % (2u * static_cast<size_t>(m_layout.channels));
        // Gives back the room that was not filled, so the caller sees no zeros in place of samples
        // that were not read.
        interleaved.resize(before + got / 2);
        m_bytesRead += got;
        // ReadLayout() made sure the data fitted in the file, so a short read means an I/O error
        // or a file that has shrunk since. The frames that did arrive are still delivered, and the
        // next call returns false.
        if (got < want) {
            m_done = true;
            // After a read error the warning above already gives the reason, so the truncation is
            // not reported as well.
            if (m_warnings.empty())
                m_warnings.push_back(
                    Printf("truncated: its header promises %.2f s, only %.2f s could be decoded",
                           m_origin.durationSeconds,
                           static_cast<double>(Frames(m_bytesRead)) / m_layout.rate));
            return got > 0;
        }
        if (m_bytesRead == m_layout.dataBytes) m_done = true;
        return true;
    }

    std::vector<std::string> TakeWarnings() override { return std::exchange(m_warnings, {}); }

  private:
    uint64_t Frames(uint64_t bytes) const {
        return bytes / (2u * static_cast<uint64_t>(m_layout.channels));
    }

    int m_fd;
    PlainLayout m_layout;
    PcmOrigin m_origin;
    uint64_t m_bytesRead = 0;
    bool m_done = false;
    std::vector<std::string> m_warnings;
};

}  // namespace

// Null stands for every reason not to read the file here, a missing file included; no error is
// reported.
std::unique_ptr<PcmStream> OpenPlainWav(const std::string& path) {
    static_assert(sizeof(int16_t) == 2);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    return nullptr;  // the samples would need swapping: FFmpeg does that
#endif
    if (path == "-") return nullptr;
    struct stat info {};
    // Looking before opening keeps pipes and devices from being opened at all, since opening them
    // can have effects of its own.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    // Not blocking, in case the name has become a pipe since.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    // The name may point to something else by now, so the check is repeated on the descriptor, and
    // the size used below is that of the file actually opened.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    const auto layout = ReadLayout(fd, static_cast<uint64_t>(info.st_size));
    if (!layout) {
        close(fd);
        return nullptr;
    }
    // From here on the stream closes the descriptor; the failing paths above close it themselves.
    return std::make_unique<PlainWavStream>(fd, *layout);
}
