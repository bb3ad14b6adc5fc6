// FFmpeg quietly trusts the file size over a WAV header's data size, so a WAV file cut
// short looks complete to it. This reads the header itself to tell how much was promised.
#pragma once

#include <optional>
#include <string>

// The playing time in seconds that the file's "data" chunk header promises, when the file is
// a RIFF WAVE file whose data chunk is longer than what the file holds; nothing otherwise.
std::optional<double> PromisedSecondsOfShortWav(const std::string& path);
