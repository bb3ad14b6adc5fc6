// The checks every array and number from Python passes before it reaches the analyser:
// 16-bit samples in one or two columns, floats only when the caller says how to convert
// them, rates the analyser's input pin takes as they are, packet sizes the front ends allow.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "filter/IMediaAnalyser.h"

namespace py = pybind11;

// Interleaved 16-bit frames taken from an array: a view of the caller's (contiguous) array
// or the samples converted from floats.
class PcmSamples {
  public:
    std::span<const int16_t> Interleaved() const { return {m_data, m_frames * m_channels}; }
    size_t Frames() const { return m_frames; }
    int Channels() const { return m_channels; }

  private:
    friend PcmSamples TakeSamples(py::handle, const py::object&, int);
    py::array m_array;  // holds the buffer m_data points into
    std::vector<int16_t> m_converted;
    const int16_t* m_data = nullptr;
    size_t m_frames = 0;
    int m_channels = 0;
};

// Takes an int16 array of shape (n,), (n, 1) or (n, 2), made contiguous when it is not; a
// float array only with floatInput "scale". `channels` 0 takes either count, 1 or 2 demands
// it. Raises TypeError for any other type (naming it) and ValueError for any other shape
// or floatInput. Needs the GIL.
PcmSamples TakeSamples(py::handle samples, const py::object& floatInput, int channels = 0);

// Whether floats are to be scaled: true for "scale", false for None; ValueError otherwise.
bool TakeFloatInput(const py::object& floatInput);

// The rate as an int within what the analyser takes as it is (1001 to 99999 Hz); TypeError
// for a value that is not an integer, ValueError outside the range.
int TakeRate(const py::object& rate);

// The packet size in frames, at least 256 and at most 2^20; TypeError for a value that is not
// an integer, ValueError outside the range.
int TakePacketFrames(const py::object& packetFrames);

// The loudness scale: None (the analyser's switch file decides), "rank" or "decibel";
// TypeError for a value that is not a str, ValueError for another str.
std::optional<TavloLoudnessScale> TakeLoudness(const py::object& loudness);

// The channel count of a stream: 1 or 2; TypeError for a value that is not an integer,
// ValueError otherwise.
int TakeChannels(const py::object& channels);
