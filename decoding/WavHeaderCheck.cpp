#include "WavHeaderCheck.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

uint32_t LittleEndian32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

}  // namespace

std::optional<double> PromisedSecondsOfShortWav(const std::string& path) {
    std::error_code error;
    const auto fileSize = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    unsigned char riff[12];
    if (!file.read(reinterpret_cast<char*>(riff), sizeof riff)) return std::nullopt;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;

    uint32_t bytesPerSecond = 0;
    uint64_t offset = sizeof riff;
    unsigned char chunk[8];
    while (file.read(reinterpret_cast<char*>(chunk), sizeof chunk)) {
        const uint32_t size = LittleEndian32(chunk + 4);
        offset += sizeof chunk;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            unsigned char format[16];
            if (!file.read(reinterpret_cast<char*>(format), sizeof format)) return std::nullopt;
            bytesPerSecond = LittleEndian32(format + 8);
            file.seekg(static_cast<std::streamoff>(size - sizeof format + (size & 1)),
                       std::ios::cur);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // 0 and 0xFFFFFFFF are the streaming writers' "size unknown".
            if (size == 0 || size == 0xFFFFFFFFu || bytesPerSecond == 0) return std::nullopt;
            if (offset + size <= fileSize) return std::nullopt;
            return static_cast<double>(size) / bytesPerSecond;
        } else {
            file.seekg(static_cast<std::streamoff>(size + (size & 1)), std::ios::cur);
        }
        offset += size + (size & 1);
    }
    return std::nullopt;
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
