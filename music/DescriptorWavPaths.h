// The descriptor WAV dump switch (a directory) and the three dump files in it.
#pragma once

inline constexpr const wchar_t* kDescriptorWavDirectory = L"C:\\TavloDebug\\DescriptorWavs";
inline constexpr const wchar_t* kCutHintsWav = L"C:\\TavloDebug\\DescriptorWavs\\CutHints.wav";
inline constexpr const wchar_t* kFlashHintsWav = L"C:\\TavloDebug\\DescriptorWavs\\FlashHints.wav";
inline constexpr const wchar_t* kLoudnessWav = L"C:\\TavloDebug\\DescriptorWavs\\Loudness.wav";
