// Plain WAV files (16-bit PCM, one or two channels, at a rate the analyser takes as it is)
// read straight from the file: their samples are what FFmpeg's decoding would deliver, byte
// for byte, without loading FFmpeg's libraries.
#pragma once

#include <memory>
#include <string>

#include "PcmStream.h"

// The file as a stream when it is such a WAV file, complete and regular; nothing when it is
// anything else (every other kind of file, a WAV file of another encoding, a header whose
// sizes do not fit the file), which FFmpeg then decodes.
std::unique_ptr<PcmStream> OpenPlainWav(const std::string& path);
