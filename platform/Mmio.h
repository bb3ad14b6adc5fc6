// The WinMM multimedia file I/O functions that write RIFF files: open, chunk creation,
// writing, ascending out of a chunk (its true size patched into its header, a pad byte
// after an odd size) and closing. Only what the descriptor WAV writer needs; a file is
// written front to back in one pass.
#pragma once

#ifdef _WIN32
#error "the stand-in's header in a Windows build: platform/win32/include must come first"
#endif

#include "platform/Win32Types.h"

typedef DWORD FOURCC;
typedef UINT MMRESULT;
typedef struct MmioFile* HMMIO;

// Not used by this stand-in: pass nullptr where WinMM takes an MMIOINFO.
struct MMIOINFO;
typedef MMIOINFO* LPMMIOINFO;

constexpr FOURCC MakeFourCC(char c0, char c1, char c2, char c3) {
    return static_cast<FOURCC>(static_cast<BYTE>(c0)) |
           (static_cast<FOURCC>(static_cast<BYTE>(c1)) << 8) |
           (static_cast<FOURCC>(static_cast<BYTE>(c2)) << 16) |
           (static_cast<FOURCC>(static_cast<BYTE>(c3)) << 24);
}
#define mmioFOURCC(c0, c1, c2, c3) MakeFourCC((c0), (c1), (c2), (c3))

constexpr FOURCC FOURCC_RIFF = MakeFourCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = MakeFourCC('L', 'I', 'S', 'T');

struct MMCKINFO {
    FOURCC ckid = 0;         // chunk identifier
    DWORD cksize = 0;        // size of the chunk's data
    FOURCC fccType = 0;      // form or list type (RIFF and LIST chunks only)
    DWORD dwDataOffset = 0;  // file offset of the chunk's data
    DWORD dwFlags = 0;       // MMIO_DIRTY when the size must be written on ascend
};
typedef MMCKINFO* LPMMCKINFO;

// mmioOpenW access and creation flags.
constexpr DWORD MMIO_READ = 0x00000000;
constexpr DWORD MMIO_WRITE = 0x00000001;
constexpr DWORD MMIO_READWRITE = 0x00000002;
constexpr DWORD MMIO_CREATE = 0x00001000;

// mmioCreateChunk flags.
constexpr UINT MMIO_CREATERIFF = 0x0020;
constexpr UINT MMIO_CREATELIST = 0x0040;

// MMCKINFO::dwFlags.
constexpr DWORD MMIO_DIRTY = 0x10000000;

// Results.
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MMIOERR_BASE = 256;
constexpr MMRESULT MMIOERR_FILENOTFOUND = MMIOERR_BASE + 1;
constexpr MMRESULT MMIOERR_CANNOTOPEN = MMIOERR_BASE + 3;
constexpr MMRESULT MMIOERR_CANNOTCLOSE = MMIOERR_BASE + 4;
constexpr MMRESULT MMIOERR_CANNOTREAD = MMIOERR_BASE + 5;
constexpr MMRESULT MMIOERR_CANNOTWRITE = MMIOERR_BASE + 6;
constexpr MMRESULT MMIOERR_CANNOTSEEK = MMIOERR_BASE + 7;

// Opens a file. "C:\..." paths are mapped with HostPathFromWindows; any other path is used
// as a host path. MMIO_CREATE creates the file or truncates an existing one. Returns null
// on failure (the thread's last-error code then tells why).
HMMIO mmioOpenW(const wchar_t* fileName, LPMMIOINFO info, DWORD flags);

// Writes a chunk header at the current position: ckid ("RIFF" or "LIST" with
// MMIO_CREATERIFF / MMIO_CREATELIST, and then fccType), and ck->cksize as provisional size.
// Sets ck->dwDataOffset to the start of the chunk's data and marks the chunk dirty.
MMRESULT mmioCreateChunk(HMMIO hmmio, LPMMCKINFO ck, UINT flags);

// Writes count bytes at the current position; returns the number written, or -1.
LONG mmioWrite(HMMIO hmmio, const char* data, LONG count);

// Leaves a chunk. For a dirty chunk the size of what was written since its data offset
// is stored in ck->cksize and patched into the header, and a zero pad byte follows an odd
// size; the position moves to the end of the chunk (past the pad byte).
MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO ck, UINT flags);

// Flushes and closes the file; the handle is invalid afterwards, whatever the result.
MMRESULT mmioClose(HMMIO hmmio, UINT flags);
