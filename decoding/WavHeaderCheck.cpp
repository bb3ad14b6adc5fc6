#include "WavHeaderCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "Printf.h"
#include "ReadAt.h"

namespace {

uint32_t LittleEndian32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// A regular file read at offsets. It is opened without blocking and only kept when it is a
// regular file, so that a name that has become a pipe is never waited on.
class HeaderFile {
  public:
    explicit HeaderFile(const std::string& path)
        : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        struct stat info {};
        if (m_fd >= 0 && (fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            close(m_fd);
            m_fd = -1;
        }
        m_size = m_fd >= 0 ? static_cast<uint64_t>(info.st_size) : 0;
    }
    ~HeaderFile() {
        if (m_fd >= 0) close(m_fd);
    }
    HeaderFile(const HeaderFile&) = delete;
    HeaderFile& operator=(const HeaderFile&) = delete;

    uint64_t Size() const { return m_size; }

    bool Read(uint64_t offset, unsigned char* bytes, size_t length) const {
        if (m_fd < 0 || offset > m_size || length > m_size - offset) return false;
        return ReadAt(m_fd, offset, bytes, length);
    }

  private:
    int m_fd;
    uint64_t m_size = 0;
};

struct Chunk {
    unsigned char tag[4];
    uint32_t size;
    uint64_t body;  // where its contents start

    bool Is(const char* name) const { return std::memcmp(tag, name, 4) == 0; }
    uint64_t End() const { return body + size; }
};

// Calls `visit` on each chunk of a WAV file in order, up to and including its first "data"
// chunk, as long as `visit` returns true. Chunks of an odd size are followed by a pad byte.
template <typename Visit>
void VisitChunksUpToData(const HeaderFile& file, Visit visit) {
    unsigned char riff[12];
    if (!file.Read(0, riff, sizeof riff)) return;
    const bool riffLike = std::memcmp(riff, "RIFF", 4) == 0 || std::memcmp(riff, "RF64", 4) == 0 ||
                          std::memcmp(riff, "BW64", 4) == 0;
    if (!riffLike || std::memcmp(riff + 8, "WAVE", 4) != 0) return;
    uint64_t offset = sizeof riff;
    unsigned char header[8];
    while (file.Read(offset, header, sizeof header)) {
        Chunk chunk{};
        std::memcpy(chunk.tag, header, 4);
        chunk.size = LittleEndian32(header + 4);
        chunk.body = offset + sizeof header;
        if (!visit(chunk) || chunk.Is("data")) return;
        offset = chunk.End() + (chunk.size & 1);
    }
}

// A chunk's tag for a message: its letters, and any other byte as \xNN.
std::string PrintableTag(const unsigned char (&tag)[4]) {
    std::string text;
    for (unsigned char c : tag)
        text += c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : Printf("\\x%02X", c);
    return text;
}

}  // namespace

std::optional<double> PromisedSecondsOfShortWav(const std::string& path) {
    const HeaderFile file(path);
    uint32_t bytesPerSecond = 0;
    std::optional<double> promised;
    VisitChunksUpToData(file, [&](const Chunk& chunk) {
        if (chunk.Is("fmt ") && chunk.size >= 16) {
            unsigned char format[16];
            if (!file.Read(chunk.body, format, sizeof format)) return false;
            bytesPerSecond = LittleEndian32(format + 8);
        } else if (chunk.Is("data")) {
            // 0 and 0xFFFFFFFF are the streaming writers' "size unknown".
            if (chunk.size == 0 || chunk.size == 0xFFFFFFFFu || bytesPerSecond == 0) return false;
            if (chunk.End() > file.Size())
                promised = static_cast<double>(chunk.size) / bytesPerSecond;
        }
        return true;
    });
    return promised;
}

std::optional<std::string> OverreachingWavChunk(const std::string& path) {
    const HeaderFile file(path);
    std::optional<std::string> reason;
    VisitChunksUpToData(file, [&](const Chunk& chunk) {
        if (chunk.Is("data") || chunk.End() <= file.Size()) return true;
        reason = Printf(
            "a WAV file cut short or damaged: its \"%s\" chunk claims %u bytes, but the whole file "
            "holds %llu",
            PrintableTag(chunk.tag).c_str(), chunk.size,
            static_cast<unsigned long long>(file.Size()));
        return false;
    });
    return reason;
}

bool UnboundPlaceholderDataSize(uint8_t* bytes, size_t length) {
    // Real data chunks this close to the 4 GiB limit do not come through a pipe whole.
    constexpr uint32_t kPlaceholderFloor = 0x7FFF0000u;
    if (length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    size_t offset = 12;
    while (offset + 8 <= length) {
        const uint32_t size = LittleEndian32(bytes + offset + 4);
        if (std::memcmp(bytes + offset, "data", 4) == 0) {
            if (size < kPlaceholderFloor || size == 0xFFFFFFFFu) return false;
            std::memset(bytes + offset + 4, 0xFF, 4);
            return true;
        }
        const uint64_t next = uint64_t(offset) + 8 + size + (size & 1);
        if (next > length) return false;
        offset = static_cast<size_t>(next);
    }
    return false;
}
