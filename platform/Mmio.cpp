/*
 * Writes RIFF chunks through a stdio stream. A chunk's header goes out with a provisional size,
 * the data follows, and ascending works out the true size from the file position and patches it
 * in. The caller's MMCKINFO carries the data offset and the dirty mark between the two steps, so
 * it must be kept until then. Nested chunks have to be ascended innermost first, so that the outer
 * size takes in the inner chunks and their pad bytes.
 */
#include "platform/Mmio.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/HostPath.h"
#include "platform/LastError.h"
#include "platform/RegularFile.h"

struct MmioFile {
    std::FILE* file = nullptr;
};

namespace {

// RIFF sizes are little-endian, so the bytes are split off by shifts whatever the host's order:
// 0x12345678 goes out as 78 56 34 12.
bool WriteDword(std::FILE* file, DWORD value) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value & 0xFF),
                                    static_cast<unsigned char>((value >> 8) & 0xFF),
                                    static_cast<unsigned char>((value >> 16) & 0xFF),
                                    static_cast<unsigned char>((value >> 24) & 0xFF)};
    return std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
}

DWORD Win32ErrorFromErrno(int err) {
    switch (err) {
        case ENOENT:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOSPC:
            return ERROR_DISK_FULL;
        // Takes in the EINVAL that OpenRegularFile sets for a pipe or a device.
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

}  // namespace

HMMIO mmioOpenW(const wchar_t* fileName, LPMMIOINFO /*info*/, DWORD flags) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string host = HostPathFromWindows(fileName);
    const bool create = (flags & MMIO_CREATE) != 0;
    const bool readWrite = (flags & MMIO_READWRITE) != 0;
    const bool write = readWrite || (flags & MMIO_WRITE) != 0;
    // Both "w" modes empty an existing file; "r+b" keeps its contents and fails when it is
    // missing. MMIO_READ is zero and cannot be tested, so reading is what remains when no other
    // flag is set.
    const char* mode = create ? (readWrite ? "w+b" : "wb") : (write ? "r+b" : "rb");
    // Only a file of its own: a pipe or a device at the name would block or take the bytes.
    std::FILE* file = OpenRegularFile(host, mode);
    if (file == nullptr) {
        SetLastError(Win32ErrorFromErrno(errno));
        return nullptr;
    }
    return new MmioFile{file};
}

MMRESULT mmioCreateChunk(HMMIO hmmio, LPMMCKINFO ck, UINT flags) {
    if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
    if (ck == nullptr) return MMSYSERR_INVALPARAM;
    std::FILE* file = hmmio->file;
    const long start = std::ftell(file);
    if (start < 0) return MMIOERR_CANNOTSEEK;
    if (flags & MMIO_CREATERIFF) ck->ckid = FOURCC_RIFF;
    if (flags & MMIO_CREATELIST) ck->ckid = FOURCC_LIST;
    const bool hasType = (flags & (MMIO_CREATERIFF | MMIO_CREATELIST)) != 0;
    // For a RIFF chunk at offset 0 the identifier fills bytes 0 to 3, the size 4 to 7 and the type
    // 8 to 11; dwDataOffset becomes 8 while writing goes on at 12.
    if (!WriteDword(file, ck->ckid) || !WriteDword(file, ck->cksize) ||
        (hasType && !WriteDword(file, ck->fccType))) {
        return MMIOERR_CANNOTWRITE;
    }
    // The form or list type is part of the chunk's data.
    ck->dwDataOffset = static_cast<DWORD>(start) + 8;
    ck->dwFlags = MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}

LONG mmioWrite(HMMIO hmmio, const char* data, LONG count) {
    if (hmmio == nullptr || count < 0 || (data == nullptr && count > 0)) return -1;
    if (count == 0) return 0;
    const size_t written = std::fwrite(data, 1, static_cast<size_t>(count), hmmio->file);
    return written == static_cast<size_t>(count) ? count : -1;
}

MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO ck, UINT /*flags*/) {
    if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
    if (ck == nullptr) return MMSYSERR_INVALPARAM;
    std::FILE* file = hmmio->file;
    if (ck->dwFlags & MMIO_DIRTY) {
        const long end = std::ftell(file);
        // A position before the data would make the unsigned subtraction below wrap to a huge
        // size.
        if (end < 0 || static_cast<unsigned long>(end) < ck->dwDataOffset) {
            return MMIOERR_CANNOTSEEK;
        }
        ck->cksize = static_cast<DWORD>(end) - ck->dwDataOffset;
        // The size field is the four bytes just before the data.
        if (std::fseek(file, static_cast<long>(ck->dwDataOffset) - 4, SEEK_SET) != 0) {
            return MMIOERR_CANNOTSEEK;
        }
        if (!WriteDword(file, ck->cksize)) return MMIOERR_CANNOTWRITE;
        if (std::fseek(file, end, SEEK_SET) != 0) return MMIOERR_CANNOTSEEK;
        // The pad byte is not counted in this chunk's size: 5 bytes of data store 5 but take 6 in
        // the file.
        if (ck->cksize & 1) {
            if (std::fputc(0, file) == EOF) return MMIOERR_CANNOTWRITE;
        }
        ck->dwFlags &= ~MMIO_DIRTY;
        return MMSYSERR_NOERROR;
    }
    // A clean chunk already has its size, so leaving it is only a seek past its data and padding.
    const long target = static_cast<long>(ck->dwDataOffset) + static_cast<long>(ck->cksize) +
                        static_cast<long>(ck->cksize & 1);
    return std::fseek(file, target, SEEK_SET) == 0 ? MMSYSERR_NOERROR : MMIOERR_CANNOTSEEK;
}

MMRESULT mmioClose(HMMIO hmmio, UINT /*flags*/) {
    if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
    // Both calls are made before their results are combined, so a failed flush does not keep the
    // stream from being closed.
    const bool flushed = std::fflush(hmmio->file) == 0;
    const bool closed = std::fclose(hmmio->file) == 0;
    delete hmmio;
    return flushed && closed ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}
