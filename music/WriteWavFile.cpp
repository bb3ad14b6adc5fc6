/*
 * Writes the file through the mmio calls as a RIFF chunk of form WAVE holding a format chunk and
 * then a data chunk. Each chunk is created with size 0, filled, and closed by mmioAscend, which
 * goes back to store the real size. The calls must nest in this order, because each one works at
 * the handle's current position.
 */
#include "music/WriteWavFile.h"

#include <cstddef>

#include "diagnostics/TavloAssert.h"
#include "platform/Mmio.h"
#include "platform/WaveFormat.h"

namespace {

// The record goes out field by field in little-endian order, as RIFF prescribes.
void Put16(unsigned char* p, WORD v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// Lowest byte first: 0x0000AC44 goes out as 44 AC 00 00.
void Put32(unsigned char* p, DWORD v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>((v >> (8 * k)) & 0xFF);
}

}  // namespace

void WriteWavFile(const wchar_t* name, uint32_t numChannels, uint32_t sampleRate,
                  uint32_t bitsPerSample, uint32_t numSamples, const void* sampleData) {
    TAVLOASSERT(name != NULL);
    TAVLOASSERT(numChannels > 0);
    TAVLOASSERT(sampleRate > 0);
    TAVLOASSERT(bitsPerSample > 0 && bitsPerSample % 8 == 0);
    TAVLOASSERT(sampleData != NULL);

    HMMIO hmmio = mmioOpenW(name, nullptr, MMIO_CREATE | MMIO_WRITE);
    TAVLOASSERT(hmmio != NULL);
    // Without a handle there is nothing to close, so this is the one early return; from here on
    // control runs down to mmioClose.
    if (hmmio == NULL) return;

    MMCKINFO riffChunk;
    riffChunk.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    riffChunk.cksize = 0;
    MMRESULT result = mmioCreateChunk(hmmio, &riffChunk, MMIO_CREATERIFF);
    TAVLOASSERT(result == MMSYSERR_NOERROR);

    MMCKINFO fmtChunk;
    fmtChunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    fmtChunk.cksize = 0;
    result = mmioCreateChunk(hmmio, &fmtChunk, 0);
    TAVLOASSERT(result == MMSYSERR_NOERROR);

    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(numChannels);
    format.nSamplesPerSec = sampleRate;
    // Two channels at 44100 Hz and 16 bits give 176400 bytes per second and a block of 4 bytes per
    // frame.
    format.nAvgBytesPerSec = (numChannels * sampleRate * bitsPerSample) / 8;
    format.nBlockAlign = static_cast<WORD>((numChannels * bitsPerSample) / 8);
    format.wBitsPerSample = static_cast<WORD>(bitsPerSample);
    format.cbSize = 0;

    // The offsets below fill 18 bytes, the size of the packed WAVEFORMATEX, so no byte is left
    // unset.
    unsigned char bytes[sizeof(format)];
    Put16(bytes + 0, format.wFormatTag);
    Put16(bytes + 2, format.nChannels);
    Put32(bytes + 4, format.nSamplesPerSec);
    Put32(bytes + 8, format.nAvgBytesPerSec);
    Put16(bytes + 12, format.nBlockAlign);
    Put16(bytes + 14, format.wBitsPerSample);
    Put16(bytes + 16, format.cbSize);

    LONG numWrite = mmioWrite(hmmio, reinterpret_cast<const char*>(bytes), sizeof(format));
    TAVLOASSERT(numWrite == sizeof(format));

    // MMIO_DIRTY tells mmioAscend that the size stored at creation is out of date and must be
    // rewritten.
    fmtChunk.dwFlags |= MMIO_DIRTY;
    result = mmioAscend(hmmio, &fmtChunk, 0);
    TAVLOASSERT(result == MMSYSERR_NOERROR);

    MMCKINFO dataChunk;
    dataChunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    dataChunk.cksize = 0;
    result = mmioCreateChunk(hmmio, &dataChunk, 0);
    TAVLOASSERT(result == MMSYSERR_NOERROR);

    // The length is in bytes, while numSamples counts frames: 1000 stereo 16-bit frames make 4000.
    numWrite = mmioWrite(hmmio, static_cast<const char*>(sampleData),
                         LONG(numSamples * format.nBlockAlign));
    // The check's text is reported as written.
    // clang-format off
    TAVLOASSERT(numWrite == LONG(numSamples*format.nBlockAlign));
    // clang-format on

    dataChunk.dwFlags |= MMIO_DIRTY;
    result = mmioAscend(hmmio, &dataChunk, 0);
    TAVLOASSERT(result == MMSYSERR_NOERROR);

    // Closed last, since its size covers both inner chunks.
    riffChunk.dwFlags |= MMIO_DIRTY;
    result = mmioAscend(hmmio, &riffChunk, 0);
    TAVLOASSERT(result == MMSYSERR_NOERROR);

    result = mmioClose(hmmio, 0);
    TAVLOASSERT(result == MMSYSERR_NOERROR);
}
