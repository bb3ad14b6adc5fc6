/*
 * Turns time and value pairs into a track as long as the mono audio and hands both to the stereo
 * writer, audio left and track right. Each time becomes a sample index; with holdValue the stretch
 * between two points repeats the earlier value, otherwise only the point's own sample is set.
 */
#include <algorithm>
#include <cstddef>
#include <utility>

#include "diagnostics/TavloAssert.h"
#include "music/TavloBeatExtract.h"
#include "music/TruncateToInt32.h"
#include "music/WriteStereoWav.h"

void TavloBeatExtract::WriteDescriptorWav(const wchar_t* const& name, const int32_t& sampleRate,
                                          const FloatSeries& monoAudio, const FloatSeries& descTime,
                                          const FloatSeries& descValue, const bool& holdValue) {
    TAVLOASSERT(descTime.size() == descValue.size());

    FloatSeries track(monoAudio.size(), 0.0f);
    const int64_t length = static_cast<int64_t>(track.size());
    int64_t i = 0;
    float held = 0.0f;
    const size_t points = std::min(descTime.size(), descValue.size());
    for (size_t j = 0; j < points; ++j) {
        const int64_t p = TruncateToInt32(double(sampleRate) * double(descTime[j]));
        if (holdValue) {
            // Samples i + 1 up to p carry the held value, within the track.
            const int64_t first = std::max<int64_t>(i + 1, 0);
            const int64_t last = std::min<int64_t>(p, length - 1);
            for (int64_t k = first; k <= last; ++k) track[static_cast<size_t>(k)] = held;
        }
        // Comes after the fill, which reaches p too: held points at 3 and 6 leave the first value
        // on 3 to 5 and the second on 6.
        if (p >= 0 && p < length) track[static_cast<size_t>(p)] = descValue[j];
        held = descValue[j];
        i = p;
    }

    WriteStereoWav(name, sampleRate, monoAudio, std::move(track));
}
