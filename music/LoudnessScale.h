// The two normalisations of the loudness curve, for a choice made by the caller instead of
// the diagnostic switch file.
#pragma once

enum class LoudnessScale { rank, decibel };
