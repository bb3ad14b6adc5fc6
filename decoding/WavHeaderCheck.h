// FFmpeg quietly trusts the file size over a WAV header's data size, so a WAV file cut
// short looks complete to it; and it believes the sizes of the chunks ahead of the data,
// allocating what a tag inside them claims. This reads the header itself to tell how much
// was promised and whether the header's claims fit the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The playing time in seconds that the file's "data" chunk header promises, when the file is
// a RIFF WAVE file whose data chunk is longer than what the file holds; nothing otherwise.
std::optional<double> PromisedSecondsOfShortWav(const std::string& path);

// Why a WAV file (RIFF, RF64 or BW64) is refused before FFmpeg reads it: a chunk ahead of its
// "data" chunk claims more bytes than the whole file holds, so the audio cannot be found
// behind it, and a reader that trusts the claim allocates it. Nothing for every other file,
// and for a data chunk longer than the file (a file cut short: what is there is read) or of
// a streaming writer's unknown size.
std::optional<std::string> OverreachingWavChunk(const std::string& path);

// A writer that streams a WAV file cannot come back to patch its sizes, so it states a
// placeholder near 2 GiB (sox writes 0x7FFFF000) for a data chunk of unknown length, and
// FFmpeg would stop reading there, 3 h 22 min into a 44.1 kHz stereo stream. When `bytes`,
// the start of a stream, hold a RIFF WAVE header whose data chunk states such a size, this
// rewrites it in place to 0xFFFFFFFF, the size a reader takes as "to the end of the stream",
// and returns true. Anything else is left as it is.
bool UnboundPlaceholderDataSize(uint8_t* bytes, size_t length);
